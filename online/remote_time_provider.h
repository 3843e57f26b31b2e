#pragma once
// The online service's clock, learnt once per run of the program: once the
// service is online and the lobby connected, one server-time request; from
// its reply on, the server's seconds plus what the monotonic clock counted
// since. A failed request leaves the time unknown for the run; a Stop (the
// registry's shutdown) lets a later update ask again. One of the registry's
// core services, updated in group 1, and a source of the time-provider
// registry, available exactly while synchronised. Game-loop thread.
#include "core/base/types.h"
#include "core/service/service_registry.h"
#include "core/time/ticks.h"
#include "core/time/time_value.h"
#include "online/remote_task_handle.h"
#include "online/sdk/services/lk_utilities.h"
#include "online/time_provider.h"

class RemoteTimeProvider final : public IRegistered, public IUpdatable, public ITimeProvider {
public:
    static const RegistryTypeInfo kKey;  // "RemoteTimeProviderRef_serviceTypeInfo"

    enum EState : u32 {
        kSynchronised = 0,
        kFailed = 1,
        kWaiting = 2,
        kNotRequested = 3,
    };

    RemoteTimeProvider();
    ~RemoteTimeProvider() override;
    RemoteTimeProvider(const RemoteTimeProvider&) = delete;
    RemoteTimeProvider& operator=(const RemoteTimeProvider&) = delete;

    static RemoteTimeProvider* Find();

    bool IsSynchronised() const { return m_uState == kSynchronised; }
    // The server's seconds and milliseconds plus the time offset plus the
    // seconds counted since the reply, in milliseconds.
    void GetServerTime(CTimeValue& out) const;
    // Added to every time reported; 0 at creation (the server overrides set it).
    void SetTimeOffset(CTimeValue offset) { m_tTimeOffset = offset; }
    CTimeValue GetTimeOffset() const { return m_tTimeOffset; }
    u32 GetState() const { return m_uState; }

    // IUpdatable: nothing to set up; Update advances the local count and
    // runs the request; Shutdown is Stop.
    void Initialise(IAllocPool*) override {}
    void Update(f32 timeStep) override;
    void Shutdown() override { Stop(); }
    // Drops a request under way; a later update asks again.
    void Stop();

    // ITimeProvider.
    bool IsAvailable() override { return IsSynchronised(); }
    CTimeValue GetTime() override;

    // Where the monotonic clock is read (null: the system's); tests move
    // their own. The count starts again from the new source's now.
    void SetTickSource(ITickSource* source);

private:
    u64 m_uServerSeconds = 0;
    u32 m_uMilliseconds = 0;
    CTimeValue m_tTimeOffset;
    u32 m_uState = kNotRequested;
    f64 m_fElapsed = 0.0;
    ITickSource* m_pTicks;
    u64 m_uTicksPerSecond;
    u64 m_uLastTicks;
    RemoteTaskHandle m_task;
    lkTimeStamp m_result;
};
