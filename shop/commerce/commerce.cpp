/*
 * Two store features forward their work to platform objects and keep the state those objects use:
 * the current user, the product list and a validated flag. Initialise rebuilds the platform object
 * and adopts the first signed-in user. A product request then sets the user, copies the products
 * into the feature's own list and hands the platform object the address of that list. The platform
 * object also holds the address of m_uUserId, so it has to be destroyed before the feature's
 * fields are.
 */
#include "shop/commerce/commerce.h"

#include "core/containers/pod_array.h"
#include "core/user/user_profile_registry.h"
#include "shop/commerce/store_commerce.h"

#include <cstring>

const RegistryTypeInfo CCommerce::kKey{"CommerceRef_featureTypeInfo"};
const RegistryTypeInfo CNonCVNCommerce::kKey{"NonCVNCommerceRef_featureTypeInfo"};

namespace {
// No declared fields; the whole copy carries the result to listeners on
// other threads.
CTypeInfo* RegisterCommerceFinished() {
    CTypeInfo* r = RegisterType(CCommercePlatformCommerceEventData::s_TypeInfo, "CCommercePlatformCommerceEventData",
                                nullptr, 0, &MakeInstance<CCommercePlatformCommerceEventData>, &DeclareNoFields);
    r->SetCopyFunction(&CopyInstance<CCommercePlatformCommerceEventData>);
    return r;
}
}  // namespace

CTypeInfo CCommercePlatformCommerceEventData::s_TypeInfo;
// Statics in one source file are initialised in the order they are defined, so s_TypeInfo has to
// stay above this line, whose initialiser registers it.
static CTypeInfo* const s_registerCommerceFinished = RegisterCommerceFinished();
ENGINE_REGISTER_TYPE(CEventDataMarketPlacePriceDetails, nullptr, 0, &MakeInstance<CEventDataMarketPlacePriceDetails>,
                     &DeclareNoFields);

// Runs after the derived destructor, which has by then destroyed the platform object that was
// given the address of the product list cleared here.
CCommerceBase::~CCommerceBase() {
    m_productDetails.Empty();
    m_aPurchasableProducts.Clear();
}

// Takes the registry's order as it comes: with active handles {invalid, 7, 9} the answer is 7, and
// with no active user at all it is kNoUser.
u32 CCommerceBase::FirstSignedInUser() {
    const IUserProfileRegistry& users = UserProfileRegistry::Get();
    PodArray<u32> handles;
    users.GetActiveUsers(handles);
    // The signed-in users are the active ones with a valid handle.
    for (u32 handle : handles)
        if (users.IsValidHandle(handle)) return handle;
    return kNoUser;
}

void CCommerceBase::CopyProducts(const PurchasableProducts& products) {
    // GetPurchasableProducts hands out this very list, so a caller may pass it back in; without
    // this test Clear would empty the source before the loop reads it.
    if (&products == &m_aPurchasableProducts) return;
    m_aPurchasableProducts.Clear();
    for (const SFirstPartyProductType& p : products) m_aPurchasableProducts.PushBack(p);
}

void CCommerceBase::RequestFirstPartyProducts(const SFirstPartyProductType* products, u32 count, u32 userHandle,
                                              const SUserProfileEntry&) {
    // The user goes to the platform object first, so that the validation below runs for that user.
    SetUserId(userHandle);
    // Held by the heap, not the stack: the list is some 4.6 KB.
    auto list = std::make_unique<PurchasableProducts>();
    // A null array counts as an empty list, which still goes through validation and replaces the
    // previous products.
    if (!products) count = 0;
    // Products beyond the list's capacity are dropped: of 130 entries the first 128 are kept.
    for (u32 i = 0; i < count && !list->IsFull(); ++i) list->PushBack(products[i]);
    ValidateProducts(*list);
}

// ---- CCommerce

CCommerce::~CCommerce() { CiOSCommerce::Destroy(&m_pPlatform); }

CCommerce* CCommerce::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<CCommerce*>(r->GetFeature(kKey)) : nullptr;
}

void CCommerce::Initialise(IAllocPool* heap) {
    m_pHeap = heap;
    m_uUserId = kNoUser;
    m_bProductsValidated = false;
    CiOSCommerce::Destroy(&m_pPlatform);  // a second Initialise starts afresh
    m_pPlatform = CiOSCommerce::Create(&m_uUserId, this);
    const u32 user = FirstSignedInUser();
    // Has to follow Create, because SetUserId passes the id on to m_pPlatform.
    if (user != kNoUser) SetUserId(user);
}

void CCommerce::Update(f32) { CiOSCommerce::Update(m_pPlatform); }

void CCommerce::Shutdown() { CiOSCommerce::Destroy(&m_pPlatform); }

void CCommerce::SetUserId(u32 userId) {
    m_uUserId = userId;
    CiOSCommerce::SetUserId(m_pPlatform, &m_uUserId);
}

void CCommerce::Purchase(const CString& productId) { CiOSCommerce::Purchase(m_pPlatform, productId.c_str(), ""); }

void CCommerce::ValidateProducts(const PurchasableProducts& products) {
    CopyProducts(products);
    // The platform object gets the member list and not the argument, since the caller's list may
    // be gone on return, as the one in RequestFirstPartyProducts is.
    CiOSCommerce::ValidateProducts(m_pPlatform, &m_aPurchasableProducts);
}

// ---- CNonCVNCommerce

CNonCVNCommerce::~CNonCVNCommerce() { CiOSNonCVNCommerce::Destroy(&m_pPlatform); }

CNonCVNCommerce* CNonCVNCommerce::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<CNonCVNCommerce*>(r->GetFeature(kKey)) : nullptr;
}

void CNonCVNCommerce::Initialise(IAllocPool* heap) {
    m_pHeap = heap;
    m_uUserId = kNoUser;
    m_bProductsValidated = false;
    CiOSNonCVNCommerce::Destroy(&m_pPlatform);
    m_pPlatform = CiOSNonCVNCommerce::Create(&m_uUserId, this);
    const u32 user = FirstSignedInUser();
    if (user != kNoUser) SetUserId(user);
}

void CNonCVNCommerce::Update(f32) { CiOSNonCVNCommerce::Update(m_pPlatform); }

void CNonCVNCommerce::Shutdown() { CiOSNonCVNCommerce::Destroy(&m_pPlatform); }

void CNonCVNCommerce::SetUserId(u32 userId) {
    m_uUserId = userId;
    CiOSNonCVNCommerce::SetUserId(m_pPlatform, &m_uUserId);
}

// The store is reached for prices only on this path.
void CNonCVNCommerce::Purchase(const CString&) {}

void CNonCVNCommerce::ValidateProducts(const PurchasableProducts& products) {
    if (m_pPlatform) {
        // The platform object edits the list on its callback thread.
        std::lock_guard<std::recursive_mutex> hold(m_pPlatform->GetImpl()->GetLock());
        CopyProducts(products);
    } else {
        CopyProducts(products);
    }
    CiOSNonCVNCommerce::ValidateProducts(m_pPlatform, &m_aPurchasableProducts);
}

void CNonCVNCommerce::GetLocalisedPrice(CString& price, const CString& productId) {
    CiOSNonCVNCommerce::GetLocalisedPrice(m_pPlatform, price, productId);
}
