#pragma once
// The channel session record: the session's state, the UI version the
// channel movie reports, the on-demand flag, the channel-mode kind with the
// kind before it, the guide, and the schedule as the channel modes see it
// (the current channel and the on-demand programme queued on it). One record
// for the process; it answers the channel modes' host interface for what
// belongs to the channel layer.
#include "core/string/string.h"
#include "channel/session/guide_state.h"
#include "game/stage/channel_mode_host.h"

#include <mutex>
#include <vector>

class CQBTVSessionState : public IChannelModeHost {
public:
    static constexpr const char* kLastTrackSet = "EVENT_QBTV_PREMIUM_LAST_TRACK_SET";
    static constexpr u32 kMaxProgrammeTracks = 20;
    // What the schedule was last asked to play on demand.
    struct SProgramme {
        enum EKind : i32 { kNone = -1, kCustom = 0, kEntryRequirements = 1, kPremiumShow = 2 };
        i32 m_iKind = kNone;
        i32 m_aiNumbers[4] = {-1, -1, -1, -1};
        u32 m_auTracks[kMaxProgrammeTracks] = {};
        u32 m_uTracks = 0;
        i64 m_iOffsetMs = 0;
    };

    // The process's record (made on first use).
    static CQBTVSessionState& Get();

    i32 GetSessionState() override { return m_iState; }
    void SetSessionState(i32 state) override { m_iState = state; }
    const char* GetUIVersion() override { return m_szUIVersion.c_str(); }
    void SetUIVersion(const char* version) override { m_szUIVersion.Assign(version ? version : ""); }
    void PrepareGuideDialogs() override { ++m_uGuideDialogPreparations; }
    void CommitChannelLoad() override { m_bChannelLoadActive = true; }
    i32 GetChannelModeKind() override { return m_iKind; }
    i32 GetPreviousChannelModeKind() override { return m_iPreviousKind; }
    void SetChannelModeKind(i32 kind) override;
    void ClearChannelModeKind() override { SetChannelModeKind(0); }
    bool IsOnDemand() override { return m_bOnDemand; }
    void SetOnDemand(bool on) override { m_bOnDemand = on; }
    // Previous kind := kind, kind := 0, back to the scheduled channel (reason 5).
    void ResetSchedule() override;
    // The schedule's update when its data is ready, then the record's own step.
    void UpdateSchedule() override;
    void LeaveGuide() override { m_guide.SetGuideVisible(0, -1, nullptr); }
    // 0: a guide that shows is left, with EVENT_QBTV_MENU_GUIDE_EXITED.
    void SelectEntry(i32 value) override;
    bool IsGuideShowing() override { return m_guide.IsInGuide(); }
    void OpenGuide(i32 user, const char* const* path) override { m_guide.SetGuideVisible(1, user, path); }

    // The schedule: the channel feature's current channel when it has one.
    bool HasCurrentChannel() override;
    i32 GetCurrentChannelNumber() override;
    i32 GetSelectorChannelNumber() override { return GetCurrentChannelNumber(); }
    bool IsScheduleLoaded() override { return HasCurrentChannel(); }
    i32 GetChannelCursor() override { return m_iCursor; }
    void SetChannelCursor(i32 cursor) override { m_iCursor = cursor; }
    void ChangeChannel(i32 channel, i32 reason) override;
    void QueuePremiumShow(i32 a, i32 b, i32 c, i32 d, i64 offsetMs) override;
    void QueueEntryRequirements(i32 a, i32 b, i64 offsetMs) override;
    void QueueCustomProgramme(const u32* trackIds, u32 count, i64 offsetMs) override;

    // The channel movie as the channel layer loaded it.
    bool IsMovieLoaded(const char* movie) override;
    void LoadMovie(const char* movie) override;
    void UnloadMovie(const char* movie) override;

    // The record's own view.
    void SetCurrentChannel(i32 channel) { m_iOwnChannel = channel; }
    CQBTVGuideState& GetGuide() { return m_guide; }
    const SProgramme& GetProgramme() const { return m_programme; }
    i32 GetLastChangeChannel() const { return m_iChangeChannel; }
    i32 GetLastChangeReason() const { return m_iChangeReason; }
    u32 GetScheduleSteps() const { return m_uScheduleSteps; }
    bool IsChannelLoadActive() const { return m_bChannelLoadActive; }
    // Everything back to a new record's values.
    void Reset();

private:
    void Queued();

    mutable std::recursive_mutex m_lock;
    i32 m_iState = 0;
    CFixedString<32> m_szUIVersion;
    bool m_bOnDemand = false;
    i32 m_iKind = 0;
    i32 m_iPreviousKind = 0;
    CQBTVGuideState m_guide;
    i32 m_iOwnChannel = -1;
    i32 m_iCursor = -1;
    i32 m_iChangeChannel = -1;
    i32 m_iChangeReason = -1;
    SProgramme m_programme;
    u32 m_uScheduleSteps = 0;
    u32 m_uGuideDialogPreparations = 0;
    bool m_bChannelLoadActive = false;
    bool m_bChannelMovie = false;
};
