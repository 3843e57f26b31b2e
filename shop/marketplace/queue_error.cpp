/*
 * Registers the queue's error record with the type system and binds its three fields to the names
 * and value tables it is read by. The tables pair each enum number with a text, so a record with
 * state 7 reads as "Request failed".
 */
#include "shop/marketplace/queue_error.h"

#include "core/type/attribute_binder.h"

namespace {
const SEnumName kCriticalityNames[] = {EnumName(0, "ECritical"), EnumName(1, "ENotCritical")};
// The numbers must follow the request state enum. OperationResult adds 2 to an operation's state,
// so 2 arrives here as 4, the completed entry.
const SEnumName kRequestStateNames[] = {
    EnumName(0, "Request state none"),          EnumName(1, "Request has not started"),
    EnumName(2, "Request is still initialising"), EnumName(3, "Request is still processing"),
    EnumName(4, "Request has completed"),       EnumName(5, "Request has been cancelled"),
    EnumName(6, "Request failed to start"),     EnumName(7, "Request failed"),
    EnumName(8, "Request has timed out"),       EnumName(9, "Request state max"),
};

void DeclareQueueError(FieldList& l) {
    using C = CQbtvMarketPlaceRequestQueueError;
    Attributes::Enum<C>(l, "criticality", &C::m_eCriticality, MakeEnumTable(kCriticalityNames));
    Attributes::Enum<C>(l, "request state", &C::m_eRequestState, MakeEnumTable(kRequestStateNames));
    Attributes::Declare<C>(l, "time stamp", &C::m_szTimeStamp);
}
}  // namespace

ENGINE_REGISTER_TYPE(CQbtvMarketPlaceRequestQueueError, nullptr, 0, &MakeInstance<CQbtvMarketPlaceRequestQueueError>,
                     &DeclareQueueError);

CQbtvMarketPlaceRequestQueueError::CQbtvMarketPlaceRequestQueueError(ECriticalityValue criticality,
                                                                     EMarketplaceRequestStateValue state,
                                                                     const char* stamp)
    : m_eCriticality(criticality), m_eRequestState(state) {
    // The stamp is an argument, not the format, so a percent sign in it stays text; null gives an
    // empty stamp.
    m_szTimeStamp.Format("%s", stamp ? stamp : "");
}
