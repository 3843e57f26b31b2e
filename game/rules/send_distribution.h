#pragma once
// Spreads the online sends that follow a playable channel song: each
// service (key archive, rewards, telemetry, user storage) gets a send time
// inside its own window after the song end, placed by the user's bucket so
// that the devices of one bucket send together and the hundred buckets fill
// the window.
#include "core/containers/fixed_array.h"
#include "core/event/event_manager.h"
#include "core/time/time_value.h"
#include "core/base/types.h"

class COnlineServicesParameterAdapter;

// Holds back the next send of one online service.
class ISendDelayAccessor {
public:
    virtual ~ISendDelayAccessor() = default;
    virtual void SetSendDelay(f32 seconds) = 0;
};

// The user-storage accessor: it has no dispatcher to reach, so it posts
// EVENT_ONLINE_USER_STORAGE_DELAY with the seconds.
class CUserStorageSendDelayAccessor final : public ISendDelayAccessor {
public:
    void SetSendDelay(f32 seconds) override;
};

// What the distributor needs of the online layers above the game: the
// dispatchers of the other three services, the current time, the user's
// bucket and the kill switch. Installed from the composition root.
class IOnlineSendServices {
public:
    virtual ~IOnlineSendServices() = default;
    enum EService : u32 { kKeyArchive = 0, kRewards = 1, kTelemetry = 2 };
    // A new accessor of the service's dispatcher (owned by the caller), or
    // null when the layer has none.
    virtual ISendDelayAccessor* CreateAccessor(EService service) = 0;
    // The current time (signed milliseconds); 0 without a time source.
    virtual CTimeValue GetTime() = 0;
    // The signed-in user's bucket, 0 to 99; false (out untouched) without
    // a user identity.
    virtual bool GetUserBucket(u32& bucket) = 0;
    virtual bool IsServiceAvailable(u32 service) = 0;
};

namespace OnlineSendHooks {
// Null uninstalls. The services must outlive every distributor made while
// they are installed.
void Install(IOnlineSendServices* services);
IOnlineSendServices* Get();
}  // namespace OnlineSendHooks

struct SServiceSendWindow {
    SServiceSendWindow() = default;
    SServiceSendWindow(ISendDelayAccessor* accessor, CTimeValue start) : m_pAccessor(accessor), m_tWindowStart(start) {}
    ISendDelayAccessor* m_pAccessor = nullptr;  // owned by the distributor
    // Start of the last window given to the service.
    CTimeValue m_tWindowStart;
};

class COnlineServicesDistributor {
public:
    enum EService : u32 { kKeyArchive = 0, kRewards = 1, kTelemetry = 2, kUserStorage = 3, kServiceCount = 4 };
    // The kill switch's service that turns the spreading off.
    static constexpr u32 kResultsSpreadService = 5;

    COnlineServicesDistributor();
    ~COnlineServicesDistributor();
    COnlineServicesDistributor(const COnlineServicesDistributor&) = delete;
    COnlineServicesDistributor& operator=(const COnlineServicesDistributor&) = delete;

    // Counts the user-storage gate down.
    void Update(f32 fTimeStep);
    bool IsUserStorageDelayElapsed() const { return m_fUserStorageDelay <= 0.0f; }
    // Stops the parameters' cloud-configuration listening; called at
    // teardown, before the distributor goes.
    void UnregisterParameters();

    void OnSongEnd(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnQBTVStarted(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnQBTVEnded(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnUserStorageDelay(u32 context, u32 kind, u32 reserved, uptr payload);

    const SServiceSendWindow& GetWindow(u32 service) const { return m_aWindows[service]; }
    COnlineServicesParameterAdapter& GetParameters() { return *m_pParameters; }
    bool IsQBTVActive() const { return m_bQBTVActive; }
    f32 GetUserStorageDelay() const { return m_fUserStorageDelay; }

private:
    void DistributeSends();
    void ResetSendWindows();
    void Subscribe(bool on);

    CFixedArray<SServiceSendWindow, kServiceCount> m_aWindows;
    COnlineServicesParameterAdapter* m_pParameters = nullptr;  // owned
    bool m_bQBTVActive = false;
    f32 m_fUserStorageDelay = 0.0f;
    bool m_bSubscribed = false;
};
