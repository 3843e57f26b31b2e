#pragma once
// The player's way through the front end: each change of screen (entering
// gameplay counts as a change to "**GAME**") becomes one transition event
// with the time spent on the screen left and the marketing message acted
// on there, queued under "TELEMETRY_UI_TRANSITION" of "SESSION_UI"; each
// start of a scheduled asset becomes a dynamic-content event under
// "TELEMETRY_DYNAMIC_CONTENT" of "SESSION_GAME". It holds no values and
// opens no session, so it is never bound.
#include "core/time/ticks.h"
#include "game/payload/ui_payloads.h"
#include "telemetry/builders/telemetry_builder.h"
#include "telemetry/builders/telemetry_stopwatch.h"

class UITelemetryBuilder final : public TelemetryBuilder {
public:
    static constexpr const char* kGameScreen = "**GAME**";
    static constexpr const char* kTransitionItem = "TELEMETRY_UI_TRANSITION";
    static constexpr const char* kTransitionSession = "SESSION_UI";
    static constexpr const char* kDynamicContentItem = "TELEMETRY_DYNAMIC_CONTENT";
    static constexpr const char* kDynamicContentSession = "SESSION_GAME";
    static constexpr u32 kMaxMessages = 6;

    explicit UITelemetryBuilder(const STelemetryBuilderContext& context);
    // The screen time is read from the given ticks.
    UITelemetryBuilder(const STelemetryBuilderContext& context, ITickSource& ticks);
    ~UITelemetryBuilder() override;

    // Folds the screen time up to now.
    void Update(f32 dt) override;

    void OnEnteredMenu(u32 context, u32 kind, u32 reserved, uptr value);
    void OnActiveGameplay(u32 context, u32 kind, u32 reserved, uptr value);
    void OnCrmDataRequested(u32 context, u32 kind, u32 reserved, uptr value);
    void OnCrmDataReceived(u32 context, u32 kind, u32 reserved, uptr value);
    void OnOptionSelected(u32 context, u32 kind, u32 reserved, uptr value);
    void OnScheduledAssetStart(u32 context, u32 kind, u32 reserved, uptr value);

    // The option value a marketing location stands for; -1 for none.
    static i32 OptionOfLocation(i32 location);
    // The fields of a marketing payload the transitions report.
    static u64 MessageId(const CEventDataCRM& m);
    static i32 Location(const CEventDataCRM& m);
    static i32 ItemId(const CEventDataCRM& m);
    static i32 Action(const CEventDataCRM& m);

    const char* GetCurrentScreen() const { return m_szCurrentScreen.c_str(); }
    bool IsInGameplay() const { return m_bInGameplay; }
    u32 GetMessageCount() const { return m_uMessageCount; }
    u32 GetImpressionCount() const { return m_uImpressionIdCount; }
    f64 GetScreenSeconds() const { return m_screen.GetSeconds(); }

private:
    struct SPending {
        i32 m_iLocationId = -1;
        i32 m_iItemId = 0;
        i32 m_iModule = 0;
        i32 m_iAction = 0;
        f32 m_fRelevanceScore = -999.0f;
        u64 m_uMessageId = 0;
        i32 m_iSelectedOption = 0;
    };

    void PostTransition(const CFixedString<128>& from, const CFixedString<128>& to);
    void RestartStopwatch();
    void ClearMessages();
    bool AppendMessage(const CEventDataCRM& message);
    void Subscribe(bool on);

    CFixedString<128> m_szCurrentScreen;
    bool m_bInGameplay = false;
    // Runs from construction; nothing stops it.
    TelemetryStopwatch m_screen;
    SPending m_pending;
    CEventDataCRM m_aMessages[kMaxMessages];
    u32 m_uMessageCount = 0;
    u64 m_auImpressionIds[kMaxMessages] = {};
    u32 m_uImpressionIdCount = 0;
    f32 m_afImpressionScores[kMaxMessages] = {};
    u32 m_uImpressionScoreCount = 0;
    bool m_bOptionSelected = false;
    bool m_bSubscribed = false;
};

// The host's maker of slot 1.
TelemetryBuilder* MakeUITelemetryBuilder(const STelemetryBuilderContext& context);
