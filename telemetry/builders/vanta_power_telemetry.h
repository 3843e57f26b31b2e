#pragma once
// One player's vanta power use in a song: sections completed and failed,
// activations, stacked uses and the power's name, the values of the user's
// "SESSION_VANTAPOWER" session; "DATASET_VANTAPOWER" is posted when vanta
// power is disabled during play (on the next frame) and when a counted song
// ends, and the counters start again from 0 after each post. The player's
// statistics hold one per player; a remote or avatar player's does nothing.
//
// Game-loop thread only.
#include "game/rules/score/player_telemetry.h"
#include "telemetry/directory/telemetry_values.h"

class CPlayer;

class VantaPowerTelemetry final : public IVantaPowerRecorder {
public:
    static constexpr const char* kSession = "SESSION_VANTAPOWER";
    static constexpr const char* kDataSet = "DATASET_VANTAPOWER";

    explicit VantaPowerTelemetry(CPlayer* player);
    ~VantaPowerTelemetry() override;
    VantaPowerTelemetry(const VantaPowerTelemetry&) = delete;
    VantaPowerTelemetry& operator=(const VantaPowerTelemetry&) = delete;

    void Begin() override;
    void Update() override;
    void Post() override;
    void End() override;

    bool IsEnabled() const { return m_bEnabled; }
    bool IsBound() const { return m_bBound; }
    bool IsPostPending() const { return m_bPostPending; }
    i32 GetPlayerIndex() const { return m_iPlayerIndex; }
    u32 GetPostCount() const { return m_uPosts; }

private:
    void OnDisabled(u32, u32, u32, uptr);
    void OnActivated(u32, u32, u32, uptr);
    void OnSectionCompleted(u32, u32, u32, uptr);
    void OnSectionFailed(u32, u32, u32, uptr);
    void OnPublishData(u32, u32, u32, uptr);
    void Unregister();

    CPlayer* m_pPlayer;
    i32 m_iPlayerIndex = -1;
    bool m_bEnabled;
    bool m_bBound = false;
    bool m_bPostPending = false;
    bool m_bSubscribed = false;
    u32 m_uPosts = 0;

    TelemetryString<32> m_name;            // 1
    TelemetryString<32> m_playerIndex;     // 2
    TelemetryString<32> m_role;            // 3
    TelemetryValue<u32> m_completed;       // 4
    TelemetryValue<u32> m_failed;          // 5
    TelemetryValue<u32> m_activations;     // 6
    TelemetryValue<u32> m_stackedUses;     // 7
    TelemetryString<32> m_powerName;       // 8
};
