#pragma once
// The programme guide's channel list: one option per listed channel with
// the programmes on now and next, the time-slot header, the "now" line, the
// programme playing on each channel, and the channel change (or, during
// on-demand play, the question whether to leave it) when a channel is
// picked. While the channel onboarding runs the guide offers the onboarding
// channels instead of the regular ones. It is a menu, the players unit's
// eleventh row, which Install hands its record, its parent's and its
// factory.
#include "core/base/types.h"
#include "game/payload/payload_records.h"
#include "ui/menus/menu.h"

#include <vector>

class CDialogRequest;

// The schedule's channels as the guide lists them. Installed by the
// schedule's owner; without one the guide lists nothing.
class IGuideSchedule {
public:
    struct SChannel {
        u32 id = 0;
        u32 kind = 0;  // bit 1 marks a premium-show channel
        bool tutorial = false;
        const void* channel = nullptr;  // the schedule's record
        const std::vector<SScheduledTrack>* tracks = nullptr;
        const std::vector<SChannelProgramme>* programmes = nullptr;
    };
    virtual ~IGuideSchedule() = default;
    static IGuideSchedule* Current();
    static void Install(IGuideSchedule* schedule);
    virtual u32 GetChannelCount() = 0;
    // False when no channel is at the index.
    virtual bool GetChannel(u32 index, SChannel& out) = 0;
    // The index of the current channel; -1 none.
    virtual i32 GetCurrentChannelIndex() = 0;
    // The session's set-list kind: 1 and above are on-demand set lists.
    virtual i32 GetSetlistType() { return 0; }
};

class CEPGDisplay : public CMenu {
    ENGINE_TYPE(CEPGDisplay)
public:
    static constexpr const char* kScheduleLoaded = "EVENT_QBTV_SCHEDULE_LOADED";
    static constexpr const char* kOnboardingStarted = "EVENT_QBTV_ONBOARDING_STARTED";
    static constexpr const char* kOnboardingEnded = "EVENT_QBTV_ONBOARDING_ENDED";
    static constexpr const char* kChannelChange = "EVENT_QBTV_CHANNEL_CHANGE";
    static constexpr const char* kSetlistExitRequested = "EVENT_CUSTOM_SETLIST_EXIT_REQUESTED";
    static constexpr const char* kScheduleDataClass = "tdg.qbtv.discover.items.ScheduleData";
    static constexpr u32 kDefaultSlots = 10;
    static constexpr u32 kDefaultSlotLengthMs = 1800000;
    static constexpr u32 kOptionYes = 128;
    static constexpr u32 kOptionNo = 1024;
    static constexpr i32 kSelectCode = 5;

    // A channel the guide may list.
    struct SChannel {
        i32 id = -1;
        bool onboarding = false;
    };
    // An option of the guide: its channel and whether onboarding was on.
    struct SOption {
        i32 channelId = -1;
        bool onboarding = false;
    };

    // Subscribes the three handlers (schedule loaded, onboarding started,
    // onboarding ended), each with flags 0.
    CEPGDisplay();
    // Unsubscribes them in the reverse order.
    ~CEPGDisplay() override;
    CEPGDisplay(const CEPGDisplay&) = delete;
    CEPGDisplay& operator=(const CEPGDisplay&) = delete;

    void OnScheduleLoaded(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnOnboardingStarted(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnOnboardingEnded(u32 context, u32 kind, u32 reserved, uptr payload);

    // The options for the channels: during onboarding only the onboarding
    // channels but the one it started on, otherwise every regular channel.
    std::vector<SOption> PopulateOptions(const std::vector<SChannel>& channels) const;
    // One option per listed channel of the schedule, then the schedule
    // header, the time line and the highlight.
    void PopulateOptions(i32 player) override;
    void Update(f32 dt, i32 player) override;
    void SetupLegend(i32 player) override { CMenu::SetupLegend(player); }
    void OnIntroComplete(CMenu* menu, i32 player) override { CMenu::OnIntroComplete(menu, player); }
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    // The slot count and length the movie's schedule object asks for.
    void ReadScheduleSettings(u32& slots, u32& slotLengthMs);
    void PopulateSchedule(i64 startMs, u32 slots, u32 slotLengthMs);
    void UpdateCurrentTime();
    void RefreshCurrentProgramme();
    void HighlightOption(i32 player, u32 index);
    void ShowQuitOnDemandDialog(i32 controller);
    void OnQuitOnDemandChoice(CDialogRequest* request, u32 choice);
    void ChangeChannel(u32 channelIndex);

    bool IsOnboardingActive() const { return m_bOnboardingActive; }
    i32 GetOnboardingChannelId() const { return m_iOnboardingChannelId; }
    bool IsSubscribed() const { return m_bSubscribed; }
    i64 GetStartTime() const { return m_iStartTime; }

    // Installs the guide's row into the players unit (once; false after).
    static bool Install();

    // The guide's own members in their order, as the factory leaves them;
    // the onboarding flag and channel are the three handlers' to write.
    FlashKit::Value m_slot;
    i32 m_aiValues[3] = {-1, -1, -1};
    u32 m_uWord = 0;
    bool m_bOnboardingActive = false;
    i32 m_iOnboardingChannelId = -1;
    f32 m_fTimeUpdateCountdown = 1.0f;
    f32 m_fTimeUpdateInterval = 15.0f;
    f32 m_fHighlightDelay = 0.0f;
    u32 m_uHighlightOption = 0;
    f32 m_fProgrammeRefreshCountdown = 1.0f;
    f32 m_fProgrammeRefreshInterval = 5.0f;
    u32 m_uPendingQuitChannelId = u32(-1);

private:
    bool m_bSubscribed = false;
    i64 m_iStartTime = 0;
};
