#pragma once
// The real-money shop behind a platform-neutral commerce feature. Two
// features stand side by side: CCommerce, whose platform object buys through
// the store and hands each receipt to the online marketplace, and
// CNonCVNCommerce, which only serves localised store prices while the
// online service is away.
#include "core/base/types.h"
#include "core/containers/fixed_array.h"
#include "core/type/object.h"
#include "core/service/service_registry.h"
#include "core/string/string.h"
#include "core/type/type_info.h"
#include "game/rules/commerce_products.h"
#include "online/clients/store_product_sync.h"
#include "platform/store/store.h"

class CiOSCommerce;
class CiOSNonCVNCommerce;
class IAllocPool;

using PurchasableProducts = CFixedArray<SFirstPartyProductType, 128>;

// The product catalogue's records: the game layer's commerce product list,
// which the channel shop copies whole.
using SCommercePriceDetails = SPriceEntry;
using SCommerceProductOffer = SProductOffer;
using SCommerceProductDetails = SCommerceProduct;
using CCommerceProductDetailsArray = CommerceProductList;

// The operation table both commerce features share, in slot order. The
// unnamed ones do nothing on this platform; callers elsewhere rely on
// their places.
class ICommerce {
public:
    virtual ~ICommerce() = default;
    virtual void Initialise(IAllocPool* heap) = 0;
    virtual void Update(f32 timeStep) = 0;
    virtual void Shutdown() = 0;
    virtual void SetUserId(u32 userId) = 0;
    // Three channel-mode shop menus call it after their kill-switch check.
    virtual void SetShopActive(bool /*active*/) {}
    // The inventory lifecycle calls it once platform commerce is allowed.
    virtual void OnPlatformCommerceAllowed() {}
    virtual bool IsRestoreInProgress() { return false; }
    virtual CCommerceProductDetailsArray* GetProductDetails() = 0;
    virtual void Purchase(const CString& productId) = 0;
    virtual void RestorePurchases() {}
    virtual bool IsPurchaseAllowed() { return true; }
    virtual bool IsPurchaseInProgress() { return false; }
    virtual void ValidateProducts(const PurchasableProducts& products) = 0;
    // The telemetry set-up asks for these; both stay as they are here.
    virtual void GetFirstPartyEntitlementId(CFixedString<128>* /*id*/) {}
    virtual void GetFirstPartyOfferId(CFixedString<128>* /*id*/) {}
    virtual void ClearPendingPurchase() {}
};

// The fields and the product-request hand-over both features share.
class CCommerceBase : public ICommerce,
                      public IRegistered,
                      public IUpdatable,
                      public IFirstPartyProductRequests {
public:
    static constexpr u32 kNoUser = 0xFFFFFFFFu;
    ~CCommerceBase() override;

    // The registry's life cycle goes to the commerce operations.
    CCommerceProductDetailsArray* GetProductDetails() override { return &m_productDetails; }
    // The store product sync's hand-over: the user, then the products.
    void RequestFirstPartyProducts(const SFirstPartyProductType* products, u32 count, u32 userHandle,
                                   const SUserProfileEntry& profile) override;

    u32 GetUserId() const { return m_uUserId; }
    IAllocPool* GetHeap() const { return m_pHeap; }
    bool AreProductsValidated() const { return m_bProductsValidated; }
    void SetProductsValidated(bool validated) { m_bProductsValidated = validated; }
    PurchasableProducts& GetPurchasableProducts() { return m_aPurchasableProducts; }
    const PurchasableProducts& GetPurchasableProducts() const { return m_aPurchasableProducts; }

protected:
    // The first signed-in user's handle, or kNoUser.
    static u32 FirstSignedInUser();
    void CopyProducts(const PurchasableProducts& products);

    u32 m_uUserId = kNoUser;
    IAllocPool* m_pHeap = nullptr;
    bool m_bProductsValidated = false;
    PurchasableProducts m_aPurchasableProducts;
    CCommerceProductDetailsArray m_productDetails;
};

class CCommerce final : public CCommerceBase {
public:
    static const RegistryTypeInfo kKey;  // "CommerceRef_featureTypeInfo"
    CCommerce() = default;
    ~CCommerce() override;
    static CCommerce* Find();

    void Initialise(IAllocPool* heap) override;
    void Update(f32 timeStep) override;
    void Shutdown() override;
    void SetUserId(u32 userId) override;
    void Purchase(const CString& productId) override;
    void ValidateProducts(const PurchasableProducts& products) override;

    CiOSCommerce* GetPlatformObject() const { return m_pPlatform; }

private:
    CiOSCommerce* m_pPlatform = nullptr;
};

class CNonCVNCommerce final : public CCommerceBase {
public:
    static const RegistryTypeInfo kKey;  // "NonCVNCommerceRef_featureTypeInfo"
    CNonCVNCommerce() = default;
    ~CNonCVNCommerce() override;
    static CNonCVNCommerce* Find();

    void Initialise(IAllocPool* heap) override;
    void Update(f32 timeStep) override;
    void Shutdown() override;
    void SetUserId(u32 userId) override;
    void Purchase(const CString& productId) override;
    void ValidateProducts(const PurchasableProducts& products) override;

    // The localised store price; the output keeps its text when the store
    // does not know the product. May block the caller up to 5000 ms.
    void GetLocalisedPrice(CString& price, const CString& productId);

    CiOSNonCVNCommerce* GetPlatformObject() const { return m_pPlatform; }

private:
    CiOSNonCVNCommerce* m_pPlatform = nullptr;
};

// Payload of "EVENT_PLATFORM_COMMERCE_FINISHED": 1 the store completed the
// purchase (before its receipt reaches the service), 2 it failed.
class CCommercePlatformCommerceEventData : public IObject {
    ENGINE_TYPE(CCommercePlatformCommerceEventData)
public:
    enum : u32 { kCompleted = 1, kFailed = 2 };
    CCommercePlatformCommerceEventData() = default;
    explicit CCommercePlatformCommerceEventData(u32 result) : m_uResult(result) {}
    u32 m_uResult = 0;
};

// A price-details payload other platforms fill; only its factory makes it
// here.
class CEventDataMarketPlacePriceDetails : public IObject {
    ENGINE_TYPE(CEventDataMarketPlacePriceDetails)
};
