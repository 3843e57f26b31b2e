#pragma once
// What the channel modes need of the layers above the game: the channel
// session record and its guide, the schedule, the channel movie, the online
// service's remote-task count and clock, the inventory's play access and
// bank, and the multiplayer controller's data channels. The channel layer
// installs the real answers; without it every query answers the quiet value
// and every call does nothing.
#include "core/base/types.h"

class CQBTVMatchmakingStarter;
struct SScheduledTrack;

class IChannelModeHost {
public:
    virtual ~IChannelModeHost() = default;
    static IChannelModeHost& Current();
    static void Install(IChannelModeHost* host);
    static IChannelModeHost* Installed();

    // The channel session record.
    virtual i32 GetSessionState() { return 0; }
    virtual void SetSessionState(i32 state) { (void)state; }
    virtual const char* GetUIVersion() { return ""; }
    virtual void SetUIVersion(const char* version) { (void)version; }
    virtual void PrepareGuideDialogs() {}
    // The channel object's load request, committed (it becomes active).
    virtual void CommitChannelLoad() {}
    // 0 scheduled, 1 custom set list, 2 premium entry requirements, 3 premium show.
    virtual i32 GetChannelModeKind() { return 0; }
    virtual i32 GetPreviousChannelModeKind() { return 0; }
    // Keeps the old kind as the previous one when it changes.
    virtual void SetChannelModeKind(i32 kind) { (void)kind; }
    // The scheduled song the session plays now; null when it has none.
    virtual const SScheduledTrack* GetCurrentScheduledTrack() { return nullptr; }
    // The kind becomes the previous kind and the kind 0, without a channel change.
    virtual void ClearChannelModeKind() {}
    virtual bool IsOnDemand() { return false; }
    virtual void SetOnDemand(bool on) { (void)on; }
    // Previous kind := kind, kind := 0, back to the scheduled channel (reason 5).
    virtual void ResetSchedule() {}
    virtual void UpdateSchedule() {}
    virtual void LeaveGuide() {}
    // An entry of the guide taken for its first menu player: 0 leaves the
    // guide so that the channel plays on.
    virtual void SelectEntry(i32 value) { (void)value; }
    virtual bool IsGuideShowing() { return false; }
    // path: a null-terminated list of menu names, or null.
    virtual void OpenGuide(i32 user, const char* const* path) {
        (void)user;
        (void)path;
    }

    // The schedule.
    virtual bool HasCurrentChannel() { return false; }
    virtual i32 GetCurrentChannelNumber() { return -1; }
    virtual const void* GetCurrentChannelAssets() { return nullptr; }
    virtual i32 GetSelectorChannelNumber() { return -1; }
    // Loaded and with a current channel.
    virtual bool IsScheduleLoaded() { return false; }
    virtual i32 GetChannelCursor() { return 0; }
    virtual void SetChannelCursor(i32 cursor) { (void)cursor; }
    virtual void ChangeChannel(i32 channel, i32 reason) {
        (void)channel;
        (void)reason;
    }
    // On-demand programmes on the current channel; each posts
    // "EVENT_QBTV_PREMIUM_LAST_TRACK_SET".
    virtual void QueuePremiumShow(i32 a, i32 b, i32 c, i32 d, i64 offsetMs) {
        (void)a, (void)b, (void)c, (void)d, (void)offsetMs;
    }
    virtual void QueueEntryRequirements(i32 a, i32 b, i64 offsetMs) { (void)a, (void)b, (void)offsetMs; }
    virtual void QueueCustomProgramme(const u32* trackIds, u32 count, i64 offsetMs) {
        (void)trackIds, (void)count, (void)offsetMs;
    }

    // The channel movie.
    virtual bool IsMovieLoaded(const char* movie) {
        (void)movie;
        return false;
    }
    virtual void LoadMovie(const char* movie) { (void)movie; }
    virtual void UnloadMovie(const char* movie) { (void)movie; }
    // An ActionScript function of a movie; its text answer ("" when none).
    virtual const char* CallMovieFunction(const char* movie, const char* function) {
        (void)movie;
        (void)function;
        return "";
    }

    // The online service.
    virtual f32 GetRemoteTaskCounter() { return 0.0f; }
    virtual i64 GetTimeMs() { return 0; }
    virtual bool IsExternalDisplayActive() { return false; }
    // 0 phone, 1 pad.
    virtual i32 GetUserInterfaceIdiom() { return 0; }

    // The inventory: 1 when the song may be played, else 0.
    virtual i32 QueryPlayAccess(u32 trackId) {
        (void)trackId;
        return 0;
    }
    virtual void QueueBankRequest(u32 amount) { (void)amount; }

    // The multiplayer controller.
    virtual void WireDataChannels() {}
    virtual void UnwireDataChannels() {}
    virtual void StopMultiplayer() {}
    // The starter's permission checks; it starts or stops matchmaking.
    virtual void RunMatchmaking(CQBTVMatchmakingStarter& starter) { (void)starter; }
    // Whether the running session no longer matches the starter's request
    // (with no session every request is unmatched).
    virtual bool IsMatchmakingRequestStale() { return true; }
    // Whether the starter's rivals permission check was granted.
    virtual bool IsRivalsPermissionGranted(CQBTVMatchmakingStarter& starter) {
        (void)starter;
        return false;
    }
    // Tells the rivals whether challenges are open to the local player.
    virtual void PostRivalsEnabled(bool pairing) { (void)pairing; }
};
