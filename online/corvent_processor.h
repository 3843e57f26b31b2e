#pragma once
// The game's connection to the online service. Each frame it moves one
// attempt through its phases: waiting for the start-up arguments, idle,
// preparing and starting the SDK's net layer, the three connect steps, and
// connected. One attempt once online use is enabled, one more per later
// request; no automatic retries. It is also the lobby's push handler: five
// kinds of push become game events. Game-loop thread.
#include "core/base/types.h"
#include "core/service/service_registry.h"
#include "game/services/feature_stand_in.h"
#include "online/connect_steps.h"
#include "online/sdk/lobby/lk_lobby_connection.h"
#include "online/sdk/lobby/lk_lobby_event_handler.h"

class lkLobbyService;

class CorventProcessor final : public CFeatureStandIn,
                               public lkLobbyEventHandler,
                               public lkLobbyConnectionListener,
                               public IOnlineConnection {
public:
    static const RegistryTypeInfo kKey;

    enum EPhase : u32 {
        kWaitForArgs = 0,
        kIdle = 1,
        kPrepareNet = 2,
        kStartNet = 3,
        kConnectSteps = 4,
        kConnected = 5,
    };
    static constexpr u32 kMaxSteps = 3;
    // The net layer could not be created or failed to start; the connect
    // steps record codes of their own.
    static constexpr u32 kFailureNetStart = 16;
    // The pushes keep at most this many grants and items.
    static constexpr u32 kMaxCurrencyGrants = 4;

    CorventProcessor();
    ~CorventProcessor() override;
    static CorventProcessor* Find();

    // IUpdatable.
    void Initialise(IAllocPool* heap) override;
    void Update(f32 timeStep) override;
    void Shutdown() override;

    void RequestReconnect() override;
    void Disconnect() override;
    // The online flag: 1 only while connected with the lobby ready.
    bool IsOnline() const override { return m_bOnline != 0; }
    // 1 while an attempt is under way (connecting, or waiting in phase 0).
    u32 IsConnecting() const { return m_bConnecting ? 1 : (m_uPhase == kWaitForArgs ? 1 : 0); }
    u32 IsReady() const { return IsOnline() ? 1 : 0; }
    // What the front end's dialogs call "offline": still busy connecting.
    bool IsOffline() const override { return IsConnecting() != 0; }
    // The registry's restart is a reconnect request; the shutdown of the
    // front end's sign-in flow is a disconnect; enabling the service or its
    // automatic connection enables online use, after a disconnect when the
    // offline flag is set (the "pending shutdown"), which it then clears.
    void RestartConnection() override { RequestReconnect(); }
    void StartShutdown() override { Disconnect(); }
    bool FinishPendingShutdown() override;
    void SetServiceEnabled(bool enabled) override { SetOnlineEnabled(enabled); }
    bool IsServiceEnabled() const override { return m_bOnlineEnabled != 0; }
    void SetAutoConnect(bool on) override { SetOnlineEnabled(on); }
    // 1 and the code and detail when a failure has been recorded; 0 and the
    // out values untouched otherwise.
    u32 GetLastConnectFailure(u32& code, u32& detail) const;

    // The game's switch for online use; nothing clears it, so false
    // changes nothing.
    void SetOnlineEnabled(bool enabled) {
        if (enabled) m_bOnlineEnabled = 1;
    }
    u8 IsOnlineEnabled() const { return m_bOnlineEnabled; }
    u32 GetOfflineFlag() const { return m_uOfflineFlag; }
    void ClearOfflineFlag() { m_uOfflineFlag = 0; }
    u32 GetPhase() const { return m_uPhase; }
    // Attempts started since the last reset, and how many are allowed.
    i32 GetAttempts() const { return m_iAttempts; }
    i32 GetAttemptBudget() const { return m_iAttemptBudget; }
    i32 GetNatType() const { return m_iNatType; }

    // Disconnects and deletes the lobby service, then the authenticator,
    // clearing both globals. Needs no processor: the online core's shutdown
    // calls it too.
    static void TearDownLobby();

    // Lobby pushes that become game events.
    void onSessionInvite(const lkSessionInvite& invite) override;
    void onSessionPlayerLeft(uint64_t userId, const lkSessionID& sessionId) override;
    void onCurrenciesGranted(const lkUserAccountID& account, uint32_t count,
                             const lkMarketplaceCurrency* currencies) override;
    void onItemsGranted(const lkUserAccountID& account, const char* context, uint32_t count,
                        const uint32_t* firstValues, const uint32_t* secondValues) override;
    void onRewardEvent(const lkUserAccountID& account, const char* context, const lkRewardEventJSON& event) override;

private:
    void UpdateWaitForArgs();
    void UpdateIdle();
    void UpdateNetStart();
    void UpdateConnectSteps();
    void ReadNatInfo();
    void PumpNet();
    void UpdateReady();
    void SetPhase(u32 phase);
    void BeginStep(i32 index);
    void Subscribe(bool on);
    void OnPlatformConnected(u32 context, u32 kind, u32 reserved, uptr value);
    void OnPlatformDisconnected(u32 context, u32 kind, u32 reserved, uptr value);
    void RecordFailure(u32 code, u32 detail);
    void ResetAttempt();

    u8 m_bOnlineEnabled = 0;
    u8 m_bReconnectRequested = 0;
    u32 m_uPhase = kIdle;
    u8 m_bOnline = 0;
    f32 m_fPhaseTimer = 0.0f;
    u8 m_bConnecting = 0;
    i32 m_iAttempts = 0;
    i32 m_iAttemptBudget = 1;
    u32 m_uLobbyStatus = 4;
    IConnectStep* m_apSteps[kMaxSteps] = {};
    u32 m_uStepCount = 0;
    i32 m_iCurrentStep = -1;
    u32 m_uSequenceFailed = 0;
    u32 m_uOfflineFlag = 0;
    IAllocPool* m_pHeap = nullptr;
    u8 m_bFailureSet = 0;
    u32 m_uFailureCode = 0;
    u32 m_uFailureDetail = 0;
    i32 m_iNatType = 0;
    bool m_bSubscribed = false;
    AuthenticateStep m_authenticate;
    ResolveHostsStep m_resolveHosts;
    LobbyConnectStep m_lobbyConnect;
};
