/*
 * Fills the payloads of online events from pushed data and registers their classes with the type
 * registry. The Fill methods copy into fixed arrays and strings, so a payload keeps no pointer to
 * the caller's lists. RegisterAll gives the classes their name, factory and declared fields, and
 * sets a whole-object copy on those that can be created. The static at the end of the file starts
 * this before main, and the static inside RegisterTypes keeps it to a single run.
 */
#include "online/clients/online_event_data.h"

#include "game/types/unit_statics.h"

#include <cstring>

// Statics of one source file are initialised in the order they are written, so these records must
// stay above the registration static at the end, which has them filled in.
CTypeInfo COnlineFileDownloadedEventData::s_TypeInfo;
CTypeInfo CActionData::s_TypeInfo;
CTypeInfo CCorventProcessorEventData::s_TypeInfo;
CTypeInfo CCoinGrantedEvent::s_TypeInfo;
CTypeInfo CItemsGrantedEvent::s_TypeInfo;
CTypeInfo CGenericRewardEvent::s_TypeInfo;
CTypeInfo CEventDataCorventSessionInvite::s_TypeInfo;
CTypeInfo CEventDataCorventSessionPlayer::s_TypeInfo;

COnlineFileDownloadedEventData::COnlineFileDownloadedEventData(const CString& fileName) {
    // The capacity counts the terminator: a name of 1500 characters keeps its first 1023.
    const u32 n = fileName.Length() < kNameCapacity - 1 ? fileName.Length() : kNameCapacity - 1;
    m_szFileName.Assign(fileName.c_str(), n);
}

void CCoinGrantedEvent::Fill(u64 userId, const SCorventCurrencyGrant* grants, u32 count) {
    m_uUserId = userId;
    // Starting from a fresh array lets an event be filled again without keeping amounts of the
    // previous push. With six grants the first four are stored and the count ends at 4; null
    // grants leave it at 0.
    m_amountsIssued = TCorventPairArray<kMaxAmounts>();
    for (u32 i = 0; grants && i < count && m_amountsIssued.m_uCount < kMaxAmounts; ++i)
        m_amountsIssued.m_aItems[m_amountsIssued.m_uCount++] = {u32(grants[i].m_uCurrency), grants[i].m_uAmount};
}

void CItemsGrantedEvent::Fill(u64 userId, const char* context, const u32* itemIds, const u32* quantities,
                              u32 count) {
    // User, context and an emptied list are set before the lists are checked, so a push lacking
    // either list still gives a valid event with no items.
    m_uUserId = userId;
    m_szContext.Assign(context ? context : "");
    m_itemsGranted = TCorventPairArray<kMaxItems>();
    if (!itemIds || !quantities) return;
    for (u32 i = 0; i < count && m_itemsGranted.m_uCount < kMaxItems; ++i)
        m_itemsGranted.m_aItems[m_itemsGranted.m_uCount++] = {itemIds[i], quantities[i]};
}

// The JSON is stored as plain text and not parsed here, so a text that was cut may no longer be
// complete JSON.
void CGenericRewardEvent::Fill(u64 userId, const char* context, const char* json) {
    m_uUserId = userId;
    m_szContext.Assign(context ? context : "");
    m_szJSONPayload.Assign(json ? json : "");
}

// All eight bytes are compared whatever the size says. Two ids of size 4 that differ only in their
// last four bytes are unequal, so unused bytes must be filled consistently.
bool SCorventSessionId::operator==(const SCorventSessionId& o) const {
    return m_uSize == o.m_uSize && std::memcmp(m_auBytes, o.m_auBytes, kSize) == 0;
}

namespace {

// Factory passed to RegisterType; as a template it gives each class its own function with one
// common signature.
template <class T>
IObject* MakeDefault() {
    return new T();
}

void DeclareProcessorEventData(FieldList& l) {
    using C = CCorventProcessorEventData;
    Attributes::Declare<C>(l, "NATType", &C::m_uNATType);
}

void DeclareCoinGranted(FieldList& l) {
    using C = CCoinGrantedEvent;
    Attributes::Declare<C>(l, "UserId", &C::m_uUserId);
    // The pairs have no registered class, so the array needs its own binder. Without flags or a
    // setter, writes by index go straight into the array.
    l.PushBack(new TCorventPairArrayBinder<C, C::kMaxAmounts>("AmountsIssued", &C::m_amountsIssued));
}

void DeclareItemsGranted(FieldList& l) {
    using C = CItemsGrantedEvent;
    Attributes::Declare<C>(l, "UserId", &C::m_uUserId);
    Attributes::Declare<C>(l, "Context", &C::m_szContext);
    // The binder takes its capacity from the class, so a change to kMaxItems also moves the limit
    // for writes by index, now 63.
    l.PushBack(new TCorventPairArrayBinder<C, C::kMaxItems>("ItemsGranted", &C::m_itemsGranted));
}

void DeclareGenericReward(FieldList& l) {
    using C = CGenericRewardEvent;
    Attributes::Declare<C>(l, "UserId", &C::m_uUserId);
    Attributes::Declare<C>(l, "Context", &C::m_szContext);
    Attributes::Declare<C>(l, "JSONPayload", &C::m_szJSONPayload);
}

// A null record is passed over here; take has already noted the failure.
template <class T>
void CopyWhole(CTypeInfo* record) {
    if (record) record->SetCopyFunction(&CopyInstance<T>);
}

bool RegisterAll() {
    bool ok = true;
    // Notes a failure but still returns the record, so one failed registration does not stop those
    // after it. Once false, ok stays false, and a null record is ruled out before its name hash is
    // read.
    auto take = [&ok](CTypeInfo* r) {
        ok = ok && r && r->NameHash().Value() != 0;
        return r;
    };
    // Payloads are posted and may be queued for threaded listeners: they
    // copy as a whole.
    CopyWhole<COnlineFileDownloadedEventData>(take(RegisterType(COnlineFileDownloadedEventData::s_TypeInfo,
                                                                "COnlineFileDownloadedEventData", nullptr, 0,
                                                                &MakeDefault<COnlineFileDownloadedEventData>,
                                                                &DeclareNoFields)));
    // Known by name only: kept out of the by-name lookup, never created.
    take(RegisterType(CActionData::s_TypeInfo, "CActionData", nullptr, 1, &MakeNothing, &DeclareNoFields));
    // No fields are declared for the user id, so it cannot be read by field name, only through its
    // class.
    CopyWhole<CCorventUserID>(take(RegisterType(CCorventUserID::s_TypeInfo, "CCorventUserID", nullptr, 0,
                                                &MakeDefault<CCorventUserID>, &DeclareNoFields)));
    CopyWhole<CCorventProcessorEventData>(take(RegisterType(CCorventProcessorEventData::s_TypeInfo,
                                                            "CCorventProcessorEventData", nullptr, 0,
                                                            &MakeDefault<CCorventProcessorEventData>,
                                                            &DeclareProcessorEventData)));
    CopyWhole<CCoinGrantedEvent>(take(RegisterType(CCoinGrantedEvent::s_TypeInfo, "CCoinGrantedEvent", nullptr, 0,
                                                   &MakeDefault<CCoinGrantedEvent>, &DeclareCoinGranted)));
    CopyWhole<CItemsGrantedEvent>(take(RegisterType(CItemsGrantedEvent::s_TypeInfo, "CItemsGrantedEvent", nullptr,
                                                    0, &MakeDefault<CItemsGrantedEvent>, &DeclareItemsGranted)));
    CopyWhole<CGenericRewardEvent>(take(RegisterType(CGenericRewardEvent::s_TypeInfo, "CGenericRewardEvent",
                                                     nullptr, 0, &MakeDefault<CGenericRewardEvent>,
                                                     &DeclareGenericReward)));
    // The invitation and the player payload below declare no fields either. A copy made field by
    // field would carry nothing, so they depend on the whole-object copy.
    CopyWhole<CEventDataCorventSessionInvite>(take(RegisterType(CEventDataCorventSessionInvite::s_TypeInfo,
                                                                "CEventDataCorventSessionInvite", nullptr, 0,
                                                                &MakeDefault<CEventDataCorventSessionInvite>,
                                                                &DeclareNoFields)));
    CopyWhole<CEventDataCorventSessionPlayer>(take(RegisterType(CEventDataCorventSessionPlayer::s_TypeInfo,
                                                                "CEventDataCorventSessionPlayer", nullptr, 0,
                                                                &MakeDefault<CEventDataCorventSessionPlayer>,
                                                                &DeclareNoFields)));
    return ok;
}

}  // namespace

namespace OnlineEventData {
bool RegisterTypes() {
    // The first call does the work and its answer is kept: after a failure, later calls return
    // false again without another try.
    static const bool s_registered = RegisterAll();
    return s_registered;
}
// Returns the shared constant itself, not a temporary, so a caller may hold on to the reference.
const CCorventUserID& NoUser() { return UnitStatics::kNullUserId; }
}  // namespace OnlineEventData

// At program start, as the other payload classes register.
static const bool s_onlineEventDataRegistered = OnlineEventData::RegisterTypes();
