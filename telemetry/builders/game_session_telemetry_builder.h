#pragma once
// The game-wide session "SESSION_GAME" of the primary user: who plays, on
// what, when and in which game mode, with the guitar-modifier levels and
// the reserved values of the session's data sets. Once the online service
// is connected and ready, the A/B test group is known and the account
// sign-in flow has ended, it names the online user and posts
// "DATASET_PLAYER" and "DATASET_MAIN", once per connection; superstar
// statistics and both customisation asset ids make "DATASET_QBTV_STARTED".
// Every finished online file download becomes a telemetry event of its own.
#include "telemetry/builders/telemetry_builder.h"
#include "telemetry/directory/telemetry_values.h"

class OnlineUserService;

class GameSessionTelemetryBuilder final : public TelemetryBuilder {
public:
    static constexpr const char* kSession = "SESSION_GAME";
    static constexpr const char* kPlayerDataSet = "DATASET_PLAYER";
    static constexpr const char* kMainDataSet = "DATASET_MAIN";
    static constexpr const char* kChannelStartedDataSet = "DATASET_QBTV_STARTED";
    static constexpr const char* kSessionStartedEvent = "EVENT_TELEMETRY_GAME_SESSION_STARTED";
    static constexpr const char* kDownloadElement = "CTelemetryEvent_FileDownloads";
    static constexpr const char* kDownloadSession = "TELEMETRY_FILE_DOWNLOAD";
    // The built-in cloud configuration's version, as the game start asks
    // for it online, and this build's branch.
    static constexpr const char* kCloudConfigVersion = "103";
    static constexpr const char* kBranchName = "main";
    static constexpr u32 kValueCount = 42;
    static constexpr u32 kMemoryPlaceholders = 22;  // 02 to 23

    explicit GameSessionTelemetryBuilder(const STelemetryBuilderContext& context);
    ~GameSessionTelemetryBuilder() override;

    void Update(f32 dt) override;
    void Begin() override;
    void End() override;

    void OnCorventReady(u32 context, u32 kind, u32 reserved, uptr value);
    void OnCorventConnected(u32 context, u32 kind, u32 reserved, uptr value);
    void OnCorventDisconnected(u32 context, u32 kind, u32 reserved, uptr value);
    void OnGameModeStarted(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSuperstarStatsReady(u32 context, u32 kind, u32 reserved, uptr value);
    void OnCustomisationAssetIdReady(u32 context, u32 kind, u32 reserved, uptr value);
    void OnGuitarModifierChanged(u32 context, u32 kind, u32 reserved, uptr value);
    void OnQEXSignInCompleted(u32 context, u32 kind, u32 reserved, uptr value);
    void OnQEXSignInCancelled(u32 context, u32 kind, u32 reserved, uptr value);
    void OnFileDownloaded(u32 context, u32 kind, u32 reserved, uptr value);
    void OnABTestGroupAssigned(u32 context, u32 kind, u32 reserved, uptr value);

    // "d%02Xm" of the device model, then the device identifier's sixteen
    // bytes as upper-case hexadecimal, cut to 31 characters.
    static CFixedString<32> BuildConsoleId(u32 modelId, const u8 (&identifier)[16]);

    // What the tests read.
    u64 GetCvnId() const { return m_cvnId.GetLocked(); }
    u64 GetTimestamp() const { return m_timestamp.GetLocked(); }
    i32 GetGameMode() const { return m_iGameMode; }
    bool AreGameDataSetsPosted() const { return m_bGameDataSetsPosted; }

private:
    void PostGameDataSets();
    void UpdateSessionId();
    void Subscribe(bool on);
    u32 CurrentUser() const;
    OnlineUserService* UserService();

    TelemetryValue<u64> m_writeDateTime;
    TelemetryValue<u64> m_timestamp;
    TelemetryValue<u64> m_cvnId;
    TelemetryString<64> m_sessionId;
    TelemetryString<8> m_abTestGroup;
    TelemetryCleverEnum m_gameModeValue;
    TelemetryValue<u32> m_changelist;
    TelemetryString<32> m_consoleId;
    TelemetryString<32> m_osVersion;
    TelemetryValue<u32> m_cloudConfigVersion;
    TelemetryString<64> m_gamerTag;
    TelemetryValue<u32> m_vantaSectionsLevel;
    TelemetryValue<u32> m_maxMultiplierLevel;
    TelemetryValue<u32> m_multStreakCounterLevel;
    TelemetryValue<u32> m_baseScoreLevel;
    TelemetryString<32> m_branchName;
    TelemetryValue<u64> m_qexId;
    TelemetryString<8> m_language;
    TelemetryValue<i32> m_playerPlaceholder4;
    TelemetryString<32> m_purchasesPlaceholder3;
    TelemetryString<32> m_amMemoryPlaceholders[kMemoryPlaceholders];

    bool m_bConnected = false;
    bool m_bOnlineReady = false;
    bool m_bSignInFinished = false;
    bool m_bGameDataSetsPosted = false;
    bool m_bSuperstarStatsReady = false;
    bool m_bFirstAssetIdReady = false;
    bool m_bSecondAssetIdReady = false;
    bool m_bABGroupAssigned = false;
    i32 m_iGameMode = -1;
    bool m_bSubscribed = false;
};

// The host's maker of slot 0.
TelemetryBuilder* MakeGameSessionTelemetryBuilder(const STelemetryBuilderContext& context);
