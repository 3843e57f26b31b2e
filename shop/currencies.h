#pragma once
// The inventory unit's small vocabulary: the currencies with their name
// tables, the serialisable currency amount, and the request queue's error
// record. Tables are {value, name} pairs scanned in order; a name matches
// exactly, and a value has a name only when exactly one pair holds it.
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/type/attribute_binder.h"
#include "core/type/object.h"
#include "core/type/type_info.h"
#include "game/rules/shop_item_types.h"

// "@now" of the SQL statements is bound by BindNowParameter
// (game/rules/inventory.h), which the lower layers' queries share.

// ECurrency and its names are the front end's as well (game/rules).

enum ECriticality : i32 { ECritical = 0, ENotCritical = 1 };

enum EMarketplaceRequestState : i32 {
    EMarketplaceRequestStateNone = 0,
    EMarketplaceRequestNotStarted = 1,
    EMarketplaceRequestInitialising = 2,
    EMarketplaceRequestProcessing = 3,
    EMarketplaceRequestCompleted = 4,
    EMarketplaceRequestCancelled = 5,
    EMarketplaceRequestFailedToStart = 6,
    EMarketplaceRequestFailed = 7,
    EMarketplaceRequestTimedOut = 8,
    EMarketplaceRequestStateMax = 9,
};

namespace Currencies {
const SEnumTable& CurrencyTable();
const SEnumTable& CriticalityTable();
const SEnumTable& RequestStateTable();
// The value of the first pair named exactly so; false (value untouched)
// when none is.
bool ValueOf(const SEnumTable& table, const char* name, i32& value);
// The name of the one pair holding the value; null for none or several.
const char* NameOf(const SEnumTable& table, i32 value);
}  // namespace Currencies

// An amount of one currency, as documents and messages name it.
class CCurrency : public IObject {
    ENGINE_TYPE(CCurrency)
public:
    CCurrency() = default;
    ~CCurrency() override = default;
    static void DeclareFields(FieldList& fields);

    ECurrency m_eCurrencyType = ECURRENCY_INVALID;  // "CurrencyType"
    u32 m_uCurrencyValue = 0xFFFFFFFFu;            // "CurrencyValue": not set
};

// One error of the marketplace request queue.
class CQbtvMarketPlaceRequestQueueError : public IObject {
    ENGINE_TYPE(CQbtvMarketPlaceRequestQueueError)
public:
    CQbtvMarketPlaceRequestQueueError() = default;
    ~CQbtvMarketPlaceRequestQueueError() override = default;
    static void DeclareFields(FieldList& fields);
    // Cut to the 31 characters the record holds.
    void SetTimeStamp(const char* text) { m_szTimeStamp.Format("%s", text ? text : ""); }

    ECriticality m_eCriticality = ENotCritical;                          // "criticality"
    EMarketplaceRequestState m_eRequestState = EMarketplaceRequestStateNone;  // "request state"
    CFixedString<32> m_szTimeStamp;                                      // "time stamp"
};
