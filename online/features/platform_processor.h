#pragma once
// Whether the device can reach the network and whether a platform player is
// signed in. Once a second it reads the online platform's reachability
// flags and turns them into a state, and checks the authenticated local
// player; it posts "EVENT_PLATFORM_CONNECTED" and
// "EVENT_PLATFORM_DISCONNECTED" when the network comes and goes or a player
// signs in, signs out or changes, and "EVENT_NETWORK_QUALITY_CHANGED" when
// the kind of connection or the cellular radio technology changes. The
// registry's start creates it and updates it in group 1. Game-loop thread.
#include "core/string/string.h"
#include "game/services/feature_stand_in.h"

class PlatformProcessor final : public CFeatureStandIn {
public:
    static const RegistryTypeInfo kKey;

    enum : u32 { kStateUnknown = 0, kStateUnreachable = 1, kStateReachable = 2, kStateCellular = 3 };
    // Kinds of "EVENT_NETWORK_QUALITY_CHANGED".
    enum : i32 {
        kChangeLost = 1,
        kChangeUp = 2,
        kChangeUpCellular = 3,
        kChangeToCellular = 4,
        kChangeFromCellular = 5,
        kChangeTechnology = 6,
    };
    static constexpr f32 kPollSeconds = 1.0f;
    static constexpr u32 kMaxPlayerId = 256;  // terminator included

    // Tracks the player unless the platform says this is an enterprise build.
    PlatformProcessor();
    ~PlatformProcessor() override;
    PlatformProcessor(const PlatformProcessor&) = delete;
    PlatformProcessor& operator=(const PlatformProcessor&) = delete;

    static PlatformProcessor* Find();

    // Listens to the game being suspended and resumed.
    void Initialise(IAllocPool* heap) override;
    // Polls when the countdown runs out (the first update polls at once).
    void Update(f32 timeStep) override;
    void Shutdown() override;

    // The network is reachable (state 2 or 3).
    bool IsConnected() const { return m_uState == kStateReachable || m_uState == kStateCellular; }
    // Looks the processor up; false without one.
    static bool IsPlatformConnected();
    // What the front end has always asked: the same answer.
    static bool IsSignedIn() { return IsPlatformConnected(); }
    // Nothing is restricted on this platform.
    u32 IsRestricted() const { return 0; }

    // The state the flags stand for (1, 2 or 3).
    static u32 StateFromFlags(u32 flags);
    // The quality posted for a radio technology; 0 outside the table.
    static i32 QualityOf(i32 technology);

    // Moves from the old state to the new one, posting what changed.
    void OnReachabilityFlags(u32 newState, u32 oldState);
    // Picks up a player who signed in, drops one who signed out or changed.
    void CheckLocalPlayer();
    void OnGameResuming(u32 context, u32 kind, u32 reserved, uptr value);
    void OnGameSuspended(u32 context, u32 kind, u32 reserved, uptr value);

    u32 GetState() const { return m_uState; }
    // Tests and the stage runs stand in for the network with it; the next
    // poll moves on from the state set.
    void SetState(u32 state) { m_uState = state; }
    i32 GetRadioTechnology() const { return m_iRadioTechnology; }
    bool IsTrackingPlayer() const { return m_bTrackPlayer; }
    bool IsPlayerSignedIn() const { return m_bPlayerSignedIn; }

private:
    // The platform's player id as the processor keeps it; false (and empty)
    // while no player is authenticated.
    static bool ReadPlayerId(CFixedString<kMaxPlayerId>& out);
    static bool ReadPlayerId(CFixedString<kMaxPlayerId>& out, std::string& id);
    static void PostQuality(i32 kind, i32 quality);
    void Subscribe(bool on);

    f32 m_fPollCountdown = 0.0f;
    u32 m_uState = kStateUnknown;
    i32 m_iRadioTechnology = 0;
    bool m_bTrackPlayer = true;
    bool m_bPlayerSignedIn = false;
    bool m_bSubscribed = false;
    CFixedString<kMaxPlayerId> m_szPlayerId;
    std::string m_sPlayerIdText;  // the platform's answer, read into kept storage
};
