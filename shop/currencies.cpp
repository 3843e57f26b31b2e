/*
 * Answers name and value look-ups on three enum tables and declares the fields of two small
 * records. The Currencies functions and the DeclareFields methods use the same tables, so a
 * look-up and an enum field agree on the names. The tables are constant, so no order of calls is
 * needed.
 */
#include "shop/currencies.h"

namespace {
const SEnumName kCriticalityNames[] = {EnumName(ECritical, "ECritical"), EnumName(ENotCritical, "ENotCritical")};
// The texts are data as well as labels: the "request state" field is matched against them, so
// rewording one changes what the record accepts. The end marker has a pair too, so "Request state
// max" is found as 9.
const SEnumName kRequestStateNames[] = {
    EnumName(EMarketplaceRequestStateNone, "Request state none"),
    EnumName(EMarketplaceRequestNotStarted, "Request has not started"),
    EnumName(EMarketplaceRequestInitialising, "Request is still initialising"),
    EnumName(EMarketplaceRequestProcessing, "Request is still processing"),
    EnumName(EMarketplaceRequestCompleted, "Request has completed"),
    EnumName(EMarketplaceRequestCancelled, "Request has been cancelled"),
    EnumName(EMarketplaceRequestFailedToStart, "Request failed to start"),
    EnumName(EMarketplaceRequestFailed, "Request failed"),
    EnumName(EMarketplaceRequestTimedOut, "Request has timed out"),
    EnumName(EMarketplaceRequestStateMax, "Request state max"),
};
const SEnumTable& kCurrencies = CurrencyNames::kTable;
constexpr SEnumTable kCriticalities = MakeEnumTable(kCriticalityNames);
constexpr SEnumTable kRequestStates = MakeEnumTable(kRequestStateNames);
}  // namespace

namespace Currencies {
const SEnumTable& CurrencyTable() { return kCurrencies; }
const SEnumTable& CriticalityTable() { return kCriticalities; }
const SEnumTable& RequestStateTable() { return kRequestStates; }

bool ValueOf(const SEnumTable& table, const char* name, i32& value) {
    // A null name is refused before the table is scanned.
    return name && AttributeDetail::FindValue(table, name, value);
}

const char* NameOf(const SEnumTable& table, i32 value) {
    // The result of FindUniqueName decides: in kRequestStates 7 gives "Request failed", while 10
    // is held by no pair and gives null.
    const char* name = nullptr;
    return AttributeDetail::FindUniqueName(table, value, name) ? name : nullptr;
}
}  // namespace Currencies

void CCurrency::DeclareFields(FieldList& fields) {
    Attributes::Enum<CCurrency>(fields, "CurrencyType", &CCurrency::m_eCurrencyType, kCurrencies);
    Attributes::Declare<CCurrency>(fields, "CurrencyValue", &CCurrency::m_uCurrencyValue);
}

void CQbtvMarketPlaceRequestQueueError::DeclareFields(FieldList& fields) {
    using C = CQbtvMarketPlaceRequestQueueError;
    Attributes::Enum<C>(fields, "criticality", &C::m_eCriticality, kCriticalities);
    Attributes::Enum<C>(fields, "request state", &C::m_eRequestState, kRequestStates);
    Attributes::Declare<C>(fields, "time stamp", &C::m_szTimeStamp);
}

// Both records register with the shop unit (shop/shop_registrations.cpp).
