/*
 * Lets the game's send distributor and reward monitor reach the online dispatchers without owning
 * them. Install hands over one static services object, which makes a stateless accessor for a
 * requested service; the accessor passes its delay to whichever dispatcher is registered at that
 * moment. Whether the last reward send worked is asked through a separate function hook, set by
 * the same call.
 */
#include "telemetry/features/send_delay_accessors.h"

#include "game/rules/event_sequence.h"
#include "game/rules/send_distribution.h"
#include "online/clients/rewards_dispatcher.h"
#include "online/clients/service_kill_switch.h"
#include "online/time_provider.h"
#include "telemetry/features/telemetry_features.h"

namespace {
// Each accessor looks its dispatcher up at every call: the registry may be
// rebuilt while the distributor lives on.
class CKeyArchiveSendDelay final : public ISendDelayAccessor {
public:
    void SetSendDelay(f32 seconds) override {
        // With no dispatcher registered the delay is dropped, not stored, so one created later
        // does not receive it.
        if (CKeyArchiveDispatcher* d = CKeyArchiveDispatcher::Find()) d->HoldBackSends(seconds);
    }
};

class CRewardsSendDelay final : public ISendDelayAccessor {
public:
    void SetSendDelay(f32 seconds) override {
        if (CRewardsDispatcher* d = CRewardsDispatcher::Find()) d->SetTimer(seconds);
    }
};

class CEventLogSendDelay final : public ISendDelayAccessor {
public:
    void SetSendDelay(f32 seconds) override {
        if (CEventLogDispatcher* d = CEventLogDispatcher::Find()) d->HoldBackSends(seconds);
    }
};

class COnlineSendServices final : public IOnlineSendServices {
public:
    // Nothing here keeps a pointer to the accessor, so it belongs to the caller.
    ISendDelayAccessor* CreateAccessor(EService service) override {
        switch (service) {
            case kKeyArchive:
                return new CKeyArchiveSendDelay();
            case kRewards:
                return new CRewardsSendDelay();
            case kTelemetry:
                return new CEventLogSendDelay();
        }
        // Reached for a value outside the three cases, so the caller must be ready for null.
        return nullptr;
    }
    CTimeValue GetTime() override { return TimeProvider::GetTime(Clock::Get()); }
    bool GetUserBucket(u32& bucket) override { return CServiceKillSwitch::ComputeUserBucket(bucket); }
    // Without a kill switch nothing is killed.
    bool IsServiceAvailable(u32 service) override {
        const CServiceKillSwitch* kill = CServiceKillSwitch::Find();
        return !kill || kill->IsServiceAvailable(service);
    }
};

COnlineSendServices g_services;

// Without a dispatcher no send has failed.
bool LastRewardSendSucceeded() {
    const CRewardsDispatcher* d = CRewardsDispatcher::Find();
    return !d || d->IsLastSendSuccessful();
}
}  // namespace

namespace OnlineSendServices {
void Install(bool on) {
    OnlineSendHooks::Install(on ? &g_services : nullptr);
    RewardServiceHooks::SetLastSendSucceededQuery(on ? &LastRewardSendSucceeded : nullptr);
}
}  // namespace OnlineSendServices
