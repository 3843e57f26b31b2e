#pragma once
// The channel mode's first-time tour. The schedule holds onboarding
// (tutorial) channels whose programme is a fixed run of tutorial tracks; the
// component waits until every one of them knows when its first tutorial
// track starts, tunes the player to the tour's channel and shifts the
// channel clock so that the tour begins at its first track, or where the
// player last stopped (the save point). It holds the schedule's track
// populator back around the change, records save points, asks the
// marketplace for the onboarding token when the tour is completed or
// skipped, and puts a normal channel back when it ends.
#include "core/string/string.h"
#include "core/time/time_value.h"
#include "game/rules/channel_gameponents.h"
#include "game/session/event_callback.h"
#include "game/session/game_clock.h"
#include "game/session/game_mode_base.h"

#include <map>

class CGameParameters;

// What the tour needs of the layers above the game: the schedule (of the
// schedule selector) and its channels, the channel session, the welcome
// screen, the menus' input sources and the marketplace. The app installs
// the real answers; without them the schedule is never there and every
// call does nothing.
class IQBTVOnboardingHost {
public:
    virtual ~IQBTVOnboardingHost() = default;
    static IQBTVOnboardingHost& Current();
    // Null uninstalls.
    static void Install(IQBTVOnboardingHost* host);
    static IQBTVOnboardingHost* Installed();

    static constexpr u32 kNoChannel = 0xFFFFFFFFu;

    // A channel of the schedule as the tour reads it.
    struct SChannel {
        u32 m_uId = kNoChannel;
        bool m_bTutorial = false;
        CTimeValue m_tFirstTutorialTrackStart;
        u32 m_uQueuedTracks = 0;
        bool m_bHasClock = false;
    };

    // The schedule: present, loaded with its channels.
    virtual bool HasSchedule() { return false; }
    virtual bool IsScheduleLoaded() { return false; }
    virtual u32 GetChannelCount() { return 0; }
    // False past the list.
    virtual bool GetChannelAt(u32 index, SChannel& out) {
        (void)index, (void)out;
        return false;
    }
    // False for a channel the schedule does not know.
    virtual bool FindChannel(u32 channelId, SChannel& out) {
        (void)channelId, (void)out;
        return false;
    }
    // False without a current channel.
    virtual bool GetCurrentChannel(SChannel& out) {
        (void)out;
        return false;
    }
    // The tutorial channel starts again at its first track; false when
    // the query could not be issued.
    virtual bool RequestFirstTutorialTrackStart(u32 channelId) {
        (void)channelId;
        return false;
    }
    virtual bool ChangeChannel(u32 channelId, u32 reason) {
        (void)channelId, (void)reason;
        return false;
    }
    // The channel's clock (a channel without one is left alone).
    virtual void SetChannelTime(u32 channelId, const CTimeValue& time) { (void)channelId, (void)time; }

    // The channel session: the channel shown, the one asked for, and the
    // vanta-power selection's block flags.
    virtual u32 GetAppliedChannelId() { return kNoChannel; }
    virtual u32 GetRequestedChannelId() { return kNoChannel; }
    // Both the applied and the requested channel.
    virtual void SetSessionChannel(u32 channelId) { (void)channelId; }
    virtual void ClearVantaPowerBlockFlags(u32 bits) { (void)bits; }
    // The welcome screen counts as shown for this run.
    virtual void MarkWelcomeShown() {}

    // The onboarding's menu input source, made and destroyed by the host.
    virtual void* CreateInputSource() { return nullptr; }
    virtual void DestroyInputSource(void* source) { (void)source; }
    // Whether the game UI has the menu system "Guide".
    virtual bool HasGuideMenuSystem() { return false; }
    // To (or from) "Guide" and the dialog manager's menu system, each
    // when present.
    virtual void AddInputSource(void* source) { (void)source; }
    virtual void RemoveInputSource(void* source) { (void)source; }
    // The game UI's handling of the onboarding's menu-option events.
    virtual void SetOnboardingMenuOptions(bool on) { (void)on; }

    // One unit of the SKU granted under the item id (marketplace kind 18).
    virtual void QueueTokenGrant(i32 skuId, i32 itemId) { (void)skuId, (void)itemId; }
};

namespace QBTVOnboardingEvents {
constexpr const char* kSetSavePoint = "EVENT_ONBOARDING_SET_SAVE_POINT";
constexpr const char* kSavePointHasBeenSet = "EVENT_ONBOARDING_SAVE_POINT_HAS_BEEN_SET";
constexpr const char* kChannelChangeRequested = "EVENT_QBTV_CHANNEL_CHANGE_REQUESTED";
constexpr const char* kSetSkipped = "EVENT_ONBOARDING_SET_SKIPPED";
constexpr const char* kSetComplete = "EVENT_ONBOARDING_SET_COMPLETE";
constexpr const char* kStartTimeKnown = "EVENT_START_TIME_OF_FIRST_TUTORIAL_TRACK_REQUEST_COMPLETED";
constexpr const char* kStarted = "EVENT_QBTV_ONBOARDING_STARTED";
constexpr const char* kEnded = "EVENT_QBTV_ONBOARDING_ENDED";
constexpr const char* kPopulatorBlock = "EVENT_SCHEDULED_POPULATOR_REQUEST_BLOCK";
constexpr const char* kPopulatorUnblock = "EVENT_SCHEDULED_POPULATOR_REQUEST_UNBLOCK";
constexpr const char* kResetCustomisations = "EVENT_QBTV_ONBOARDING_RESET_CUSTOMISATIONS";
constexpr const char* kRebootRequested = "EVENT_GAMEMODE_REBOOT_REQUESTED";
constexpr const char* kOffsetRequested = "EVENT_GAMEPLAY_DATE_TIME_OFFSET_REQUESTED";
constexpr const char* kOnlineError = "ERROR_ONLINE";
constexpr const char* kErrorTitle = "STR_DIALOGOPTION_CONNECTION_ERROR";
constexpr const char* kErrorMessage = "STR_DIALOGDESCRIPTION_MARKETPLACE_ERROR";
constexpr const char* kErrorArgument = "Roduv";
}  // namespace QBTVOnboardingEvents

class CGameponentQBTVOnboarding : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentQBTVOnboarding)
public:
    static constexpr const char* kInitialChannelKey = "InitialOnboardingChannelID";
    static constexpr const char* kTokenIdParameter = "OnboardingTokenID";
    static constexpr const char* kTokenSkuParameter = "OnboardingTokenSkuID";
    // The tour's states.
    enum EState : u32 { kCollect = 0, kQuery = 1, kTune = 2, kRunning = 3 };
    // A map entry's request state.
    enum ERequest : u32 { kNotRequested = 0, kRequested = 1, kStartKnown = 2 };
    // Channel-change reasons.
    static constexpr u32 kReasonLeaveTour = 3;
    static constexpr u32 kReasonTune = 4;
    // The bits the tour holds or lets go.
    static constexpr u32 kPauseMenuBlockBit = 8;
    static constexpr u32 kLockBit = 1;
    static constexpr u32 kGuideLockMask = 3;
    static constexpr u32 kVantaPowerSelectBit = 4;

    CGameponentQBTVOnboarding();
    ~CGameponentQBTVOnboarding() override;
    CGameponentQBTVOnboarding(const CGameponentQBTVOnboarding&) = delete;
    CGameponentQBTVOnboarding& operator=(const CGameponentQBTVOnboarding&) = delete;

    u32 Initialise(IAllocPool* pool) override;
    u32 Shutdown() override;
    u32 Update(f32 frameTime) override;
    // The mode starts and stops the tour.
    void OnActivate() override;
    void OnDeactivate() override;

    void OnSetSavePoint(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnChannelChangeRequested(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnSetSkipped(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnSetComplete(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnStartTimeKnown(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnParametersChanged(CGameParameters* parameters);
    // The cloud value "InitialOnboardingChannelID" (a signed number).
    void ApplyInitialChannel(const XmlElement* element);
    // The date-time offset that shifts the clock to (or back from) the
    // requested channel's tutorial.
    void ApplyOnboardingTimeOffset(u32 channelId);

    u32 GetState() const { return m_eState; }
    u32 GetInitialChannelId() const { return m_uInitialChannelId; }
    i32 GetTokenId() const { return m_iTokenId; }
    i32 GetTokenSkuId() const { return m_iTokenSkuId; }
    const CTimeValue& GetAppliedDelta() const { return m_tAppliedDelta; }
    const CTimeValue& GetFirstTrackStart() const { return m_tFirstTrackStart; }
    bool IsSavePointPending() const { return m_bSavePointPending != 0; }
    // The request state of an onboarding channel; -1 for one not entered.
    i32 GetRequestState(u32 channelId) const;
    u32 GetRequestCount() const;
    const CCloudConfigSectionListener& GetInitialChannelListener() const { return m_InitialChannelSetting; }
    bool HasInputSource() const { return m_InputSource != nullptr; }

    CCloudConfigSectionListener m_InitialChannelSetting;
    u32 m_uInitialChannelId = 0xFFFFFFFFu;
    CGameponentDateTimeData m_DateTimeInput;
    CTimeValue m_tAppliedDelta;

private:
    void Subscribe(bool on);
    void QueueTokenRequest();
    void OnInventoryUpdated();
    void PostOffset(const CTimeValue& offset);
    // The save point's channel, or the tour's own channel while none is saved.
    u32 SavePointChannel() const;

    void* m_InputSource = nullptr;
    CTimeValue m_tFirstTrackStart;
    u8 m_bSavePointPending = 0;
    InventoryUpdatedCallback m_InventoryCallback;
    // Onboarding channel id -> request state: five buckets (by the id
    // modulo five), walked in bucket order, each in key order.
    static constexpr u32 kBuckets = 5;
    std::map<u32, u32> m_ChannelRequests[kBuckets];
    u32 m_eState = kCollect;
    i32 m_iTokenId = -1;
    i32 m_iTokenSkuId = -1;
    bool m_bSubscribed = false;
    bool m_bParametersListened = false;
    bool m_bStarted = false;
};
