#pragma once
// One error of the marketplace request queue: a queued request that ended
// without completing. Registered, so that telemetry reads it by its field
// names ("criticality", "request state", "time stamp").
#include "core/string/string.h"
#include "core/type/object.h"
#include "shop/marketplace/request_queue.h"

class CQbtvMarketPlaceRequestQueueError : public IObject {
    ENGINE_TYPE(CQbtvMarketPlaceRequestQueueError)
public:
    CQbtvMarketPlaceRequestQueueError() = default;
    CQbtvMarketPlaceRequestQueueError(ECriticalityValue criticality, EMarketplaceRequestStateValue state,
                                      const char* stamp);

    ECriticalityValue m_eCriticality = CMarketplaceRequest::kNotCritical;
    EMarketplaceRequestStateValue m_eRequestState = CMarketplaceRequest::kStateNone;
    CFixedString<32> m_szTimeStamp;
};
