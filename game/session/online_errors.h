#pragma once
// What happens when an online failure is reported while a channel or
// on-demand session plays: the reports arrive as CEventDataOnlineError
// records on the registered error events, are handled at once or queued
// until the next section marker, channel change or ten-second tick, and the
// most important one's policy runs: nothing, a dialog, back to the guide,
// or the choice between the guide and a reboot of the mode.
//
// The record's fields, in the order the reports fill them: m_iSource the
// error type, m_iCode the deferred value (0: at once), m_iValueC the
// priority, m_iValueD the policy, m_szOptionKey the title key and
// m_szDescriptionKey the message key.
#include "game/payload/ui_payloads.h"
#include "game/session/game_dialogs.h"
#include "game/session/game_mode_base.h"

#include <atomic>

enum EOnlineErrorType : i32 {
    kOnlineErrorTypeNotSet = -1,
    kOnlineErrorMarketplace = 0,
    kOnlineErrorSchedule = 1,
    kOnlineErrorData = 2,
    kOnlineErrorScheduledAsset = 3,
    kOnlineErrorMultiplayer = 4,
    kOnlineErrorReward = 5,
    kOnlineErrorConnectionCVN = 6,
    kOnlineErrorServiceDown = 7,
    kOnlineErrorPermission = 8,
    kOnlineErrorInActivity = 9,
};
enum EOnlineErrorPriority : i32 {
    kOnlineErrorPriorityNotSet = -1, kOnlineErrorLow = 0, kOnlineErrorMedium = 1, kOnlineErrorHigh = 2,
    kOnlineErrorFatal = 3,
};
enum EOnlineErrorPolicyType : i32 {
    kOnlineErrorPolicyNotSet = -1, kOnlineErrorLogToTTY = 0, kOnlineErrorThrowDialog = 1, kOnlineErrorQuitToFEM = 2,
    kOnlineErrorQuitToFEMOrReboot = 3, kOnlineErrorPolicyMax = 4,
};

namespace OnlineErrorText {
// The display text of a value; null for a value with none.
const char* Type(i32 value);
const char* Priority(i32 value);
const char* Policy(i32 value);
}  // namespace OnlineErrorText

// -1 when a's priority is greater, 1 otherwise.
i32 OnlineErrorEntryCompare(const CEventDataOnlineError& a, const CEventDataOnlineError& b);

class COnlineErrorPolicyHandler {
public:
    virtual ~COnlineErrorPolicyHandler() = default;
    virtual void Handle(const CEventDataOnlineError& error) = 0;
    bool IsBusy() const { return m_bBusy != 0; }
    void SetBusy(bool busy) { m_bBusy = busy ? 1 : 0; }

protected:
    // A "GenericDialog" for player 0 with the error's title and message.
    static SSessionDialog MakeDialog(const CEventDataOnlineError& error, i32 priority);
    static u32 Show(const SSessionDialog& dialog);
    u8 m_bBusy = 0;
};

class COnlineErrorLogPolicy final : public COnlineErrorPolicyHandler {
public:
    void Handle(const CEventDataOnlineError&) override {}
};

// One option (1); priority 0, no callback.
class COnlineErrorDialogPolicy final : public COnlineErrorPolicyHandler {
public:
    void Handle(const CEventDataOnlineError& error) override;
};

// Once in the gameponent's life: the other dialogs closed, the guide opened
// without a fade and the error shown at priority 100, the stream cache's
// bandwidth figures logged.
class COnlineErrorQuitPolicy final : public COnlineErrorPolicyHandler {
public:
    void Handle(const CEventDataOnlineError& error) override;
};

// Options 0x10000 (to the guide, the default) and 2048 (reboot the mode);
// again only once the player has answered, or once its dialog went
// unanswered or was never shown.
class COnlineErrorQuitOrRebootPolicy final : public COnlineErrorPolicyHandler {
public:
    static constexpr u32 kQuitOption = 0x10000;
    static constexpr u32 kRebootOption = 2048;
    COnlineErrorQuitOrRebootPolicy() = default;
    COnlineErrorQuitOrRebootPolicy(const COnlineErrorQuitOrRebootPolicy&) = delete;
    COnlineErrorQuitOrRebootPolicy& operator=(const COnlineErrorQuitOrRebootPolicy&) = delete;
    // An error dialog outlives the mode that showed it: an unanswered one
    // is withdrawn, so its answer never reaches a freed handler.
    ~COnlineErrorQuitOrRebootPolicy() override;
    void Handle(const CEventDataOnlineError& error) override;
    u32 OnOptionChosen(u32 option);

private:
    void OnAnswer(const SSessionDialog&, u32 option) { OnOptionChosen(option); }
    u32 m_uDialog = 0;
};

class COnlineErrorHandlingGameponent : public CGameModeGameponentBase {
    ENGINE_TYPE(COnlineErrorHandlingGameponent)
public:
    static constexpr u32 kMaxEvents = 10;
    static constexpr u32 kMaxErrors = 10;
    static constexpr f64 kProcessInterval = 10.0;
    static constexpr const char* kErrorEvent = "ERROR_ONLINE";
    static constexpr const char* kProcessRequested = "EVENT_ERRORHANDLER_ONLINE_PROCESS_ERRORS_REQUESTED";
    static constexpr const char* kGameResuming = "EVENT_GAME_RESUMING";
    static constexpr const char* kChannelChangeCompleted = "EVENT_QBTV_CHANNEL_CHANGE_COMPLETED";
    static constexpr const char* kSectionMarkerHit = "EVENT_GEMSTREAM_SECTIONMARKER_HIT";

    // The platform time base in ticks; settable for tests.
    using TickFn = u64 (*)();
    static void SetTickSource(TickFn ticks, u64 ticksPerSecond);

    COnlineErrorHandlingGameponent();
    ~COnlineErrorHandlingGameponent() override;

    u32 Shutdown() override;
    u32 Update(f32 frameTime) override;
    void OnActivate() override;
    void OnDeactivate() override;

    // Records the name and subscribes the report handler; a name already
    // recorded, or an eleventh one, changes nothing (false).
    bool AddErrorEvent(const CFixedString<128>& name);
    void OnOnlineError(u32 context, u32 kind, u32 reserved, uptr payload);
    void ProcessErrors(u32 context, u32 kind, u32 reserved, uptr payload);
    // False (nothing stored) when ten are queued.
    bool AppendError(const CEventDataOnlineError& error);
    // Highest priority first, equal priorities in their order.
    void SortErrors();
    void DiscardErrors() { m_uErrorCount = 0; }

    u32 GetEventCount() const { return m_uEventCount; }
    u32 GetErrorCount() const { return m_uErrorCount; }
    const CEventDataOnlineError& GetError(u32 i) const { return m_aErrors[i < kMaxErrors ? i : 0]; }
    f64 GetAccumulatedTime() const { return m_fAccumulated; }
    bool IsTimerStopped() const { return m_bStopped != 0; }
    bool IsResuming() const { return m_bResuming != 0; }
    COnlineErrorPolicyHandler* GetHandler(i32 policy);

private:
    void OnGameResuming(u32, u32, u32, uptr) { m_bResuming = 1; }
    void Listen(bool on);
    void Handle(const CEventDataOnlineError& error);

    CFixedString<128> m_aszEvents[kMaxEvents];
    u32 m_uEventCount = 0;
    CEventDataOnlineError m_aErrors[kMaxErrors];
    u32 m_uErrorCount = 0;
    f64 m_fAccumulated = 0.0;
    u8 m_bStopped = 0;
    u64 m_uLastSample = 0;
    // Set on the shell's thread, which posts the resume; read by the reports.
    std::atomic<u8> m_bResuming{0};
    bool m_bListening = false;
    COnlineErrorLogPolicy m_log;
    COnlineErrorDialogPolicy m_dialog;
    COnlineErrorQuitPolicy m_quit;
    COnlineErrorQuitOrRebootPolicy m_quitOrReboot;
};
