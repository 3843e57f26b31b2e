#pragma once
// The online service's count of remote-task assignments: raised by 1.0 for
// every task handed to the service. A channel mode's loading waits while it
// is at half its limit or more (and gives up after its own time-out).
#include "core/base/types.h"

#include <mutex>

class CRemoteTaskCounter {
public:
    static constexpr f32 kLimit = 60.0f;

    static CRemoteTaskCounter& Get();
    void OnTaskAssigned();
    f32 GetValue() const;
    void Reset();

private:
    mutable std::mutex m_lock;
    f32 m_fValue = 0.0f;
};
