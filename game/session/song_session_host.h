#pragma once
// What the song session needs of the parts beside and above it: the HUD
// system, the session's pause controller, the track ring, the set list,
// the game object, the results menus and the channel session. The game
// object (or a game mode) installs a host; with none installed every query
// answers false, 0 or -1 and every call does nothing, so that the song
// states run on what exists.
#include "core/base/types.h"

class CPlayer;
class CGameponentDataSetlist;

// The session's pause controller, created and destroyed by the song state
// machine through the host.
class ISongPauseController {
public:
    static constexpr u32 kPlayers = 3;
    virtual ~ISongPauseController() = default;
    // A pause over every player is in force.
    virtual bool IsMultiPause() const = 0;
    // 0 none; 6 a pause that blocks nobody; others a menu or dialog of the
    // player's own.
    virtual i32 GetPlayerPauseState(u32 player) const = 0;
    // Pauses the game for the player, without options.
    virtual void Pause(i32 player) = 0;
    // Closes the player's pause overlays, which resumes its play.
    virtual void CloseOverlays(i32 /*player*/) {}
    // The player's resume countdown has ended: the player plays on.
    virtual void EndCountdown(i32 /*player*/) {}
    virtual void Update(f32 /*step*/) {}
    virtual void Render() {}
    virtual void RestartReset() {}
    virtual void LoadSessionMenus() {}
    // 1 while the application has lost focus during this session.
    void SetFocusLost(u32 lost) { m_uFocusLost = lost; }
    u32 IsFocusLost() const { return m_uFocusLost; }

private:
    u32 m_uFocusLost = 0;
};

// One track of the ring of four, as the channel change resets them.
// Implementations read the load state under the track's state lock, which
// its loading thread writes under.
class ISongSessionTrack {
public:
    virtual ~ISongSessionTrack() = default;
    virtual i32 GetLoadState() const = 0;
    // The play state goes back to the previous one, which becomes 0.
    virtual void RestorePreviousPlayState() = 0;
    // A full reset (the loading thread lets go of the track).
    virtual void Reset() = 0;
};

// The values of the game layer the results read.
struct SResultsSessionValues {
    const void* namedTarget = nullptr;  // a set-list record with a results menu
    const char* namedTargetMenu = nullptr;
    const void* backgroundSetlist = nullptr;
    const char* backgroundSetlistName = nullptr;
    bool leaveToGuide = false;
    bool channelResults = false;
};

// The results' menu system, which the menu layer owns: the running game's
// session host hands its results calls on to the one installed, and with
// none answers as if there were no results flow.
class ISongResultsHost {
public:
    virtual ~ISongResultsHost() = default;
    static ISongResultsHost* Get();
    static void Install(ISongResultsHost* host);

    // Loads the flow's menu system; false (and none kept) when it cannot.
    virtual bool LoadResultsMenuSystem(const char* path) = 0;
    virtual void DeleteResultsMenuSystem() = 0;
    // The named menu of the loaded system gets the set list just played;
    // false when there is no such results menu.
    virtual bool GiveResultsMenuData(const char* menu, const CGameponentDataSetlist* data) = 0;
    virtual void SetResultsBackground(const char* /*childMenu*/, const char* /*imagePath*/) {}
    virtual void AddInputSource(u32 source) = 0;
    virtual void RegisterMenuSystem(const char* name) = 0;
    virtual void UnregisterMenuSystem(const char* name) = 0;
    virtual void GoToMenu(const char* menu) = 0;
};

// The channel session and its schedule as the song states ask for them;
// the channel layer's composition installs it. Without one there is no
// channel session.
class ISongChannelSession {
public:
    virtual ~ISongChannelSession() = default;
    static ISongChannelSession* Get();
    static void Install(ISongChannelSession* session);

    virtual bool HasChannelSession() = 0;
    // Tells the schedule the session's requested channel with its reason;
    // the channel asked for.
    virtual i32 RequestScheduledChannel() = 0;
    // The schedule selector's schedule as the channel-change event carries
    // it (the current channel's asset list), or null.
    virtual const void* GetScheduleSelectorSchedule() = 0;
    // The schedule's current channel (-1 none).
    virtual i32 GetScheduleCurrentChannel() = 0;
    // 1 a song is on, 2 nothing on air, 0 outside a channel session.
    virtual i32 GetOnAirState() { return 0; }
};

class ISongSessionHost {
public:
    static constexpr u32 kTracks = 4;
    virtual ~ISongSessionHost() = default;

    static ISongSessionHost* Get();
    // The host in force: the installed one, else one that does nothing.
    static ISongSessionHost& Current();
    static void Install(ISongSessionHost* host);

    // Session set-up and teardown.
    virtual ISongPauseController* CreatePauseController() { return nullptr; }
    virtual void DestroyPauseController(ISongPauseController* controller) { delete controller; }

    // HUD system.
    virtual void ActivateHUD() {}
    virtual void ResetHUDSessionEnd() {}
    virtual void ResetHUD() {}

    // Players' rules: the vanta-power and booster resets of one player.
    virtual void ResetPlayerPowers(CPlayer* /*player*/) {}

    // Track ring.
    virtual bool HasCurrentTrack() { return false; }
    virtual bool HasCurrentSlot() { return false; }
    // The current track's music asset record: 0 fine, 2 failed.
    virtual i32 GetMusicRecordState() { return -1; }
    virtual const char* GetMusicRecordPath() { return ""; }
    virtual bool HasTrackAudioEnded() { return false; }
    virtual void RestartTrackAudio() {}
    // The current track's mode: 0 scheduled, 1 unscheduled online, 2 concert.
    virtual i32 GetCurrentTrackMode() { return -1; }
    virtual i32 GetCurrentTrackPlayState() { return -1; }
    virtual f32 GetCurrentTrackEnd() { return 0.0f; }
    virtual f32 GetEndOfTrackTolerance() { return 0.0f; }
    // The current track's markup asset record (0 fine, 2 failed, -1 none),
    // its path, and the "vocalScrollSpeed" of its channel track record (0
    // when it has none).
    virtual i32 GetMarkupRecordState() { return -1; }
    virtual const char* GetMarkupRecordPath() { return ""; }
    virtual f32 GetVocalScrollSpeed() { return 0.0f; }
    // Ends the current song and unloads the four tracks.
    virtual void EndAndUnload() {}
    // Stops the audio of the current slot's song.
    virtual void EndSong() {}
    virtual ISongSessionTrack* GetTrack(u32 /*index*/) { return nullptr; }
    // Not held and nothing pending.
    virtual bool IsFileLoaderIdle() { return true; }
    // Stops and releases the shared video player; no current slot or track.
    virtual void ReleaseTrackRing() {}

    // The current set list.
    virtual i32 GetSetlistSongIndex() { return -1; }
    virtual void ResetSetlist() {}

    // Game object.
    virtual void ResetLastEvent() {}
    virtual void OpenGuide() {}
    virtual void SetBlockBits(u32 /*bits*/, i32 /*player*/, bool /*on*/) {}
    // 0 phone, 1 tablet.
    virtual i32 GetUserInterfaceIdiom() { return 0; }
    virtual bool IsServiceAvailable(u32 /*service*/) { return false; }

    // Results.
    virtual void GetResultsSessionValues(SResultsSessionValues& /*out*/) {}
    // Loads the results flow as a menu system; false when it cannot.
    virtual bool LoadResultsMenuSystem(const char* /*path*/) { return false; }
    virtual void DeleteResultsMenuSystem() {}
    // Gives the menu (by name) the latest set-list data; false when there is
    // no such results menu.
    virtual bool GiveResultsMenuData(const char* /*menu*/, const CGameponentDataSetlist* /*data*/) { return false; }
    // Sets the image in the "Live" movie's "Background" element: in the child
    // named like the menu, or (menu null) in the first child named
    // "QuickplayResults" or "LiveResults".
    virtual void SetResultsBackground(const char* /*childMenu*/, const char* /*imagePath*/) {}
    // The set list whose record lists the current song (named), or null.
    virtual const char* FindCurrentSongSetlistName() { return nullptr; }
    // The results' two menu input sources (0 and 1) join the menu system.
    virtual void AddInputSource(u32 /*source*/) {}
    virtual void RegisterMenuSystem(const char* /*name*/) {}
    virtual void UnregisterMenuSystem(const char* /*name*/) {}
    virtual void GoToMenu(const char* /*menu*/) {}

    // Channel session.
    virtual bool HasChannelSession() { return false; }
    // 1 a song is on, 2 nothing on air, 0 outside a channel session.
    virtual i32 GetOnAirState() { return 0; }
    // Tells the schedule the requested channel and its reason; the channel.
    virtual i32 RequestScheduledChannel() { return -1; }
    virtual const void* GetScheduleSelectorSchedule() { return nullptr; }
    virtual i32 GetScheduleCurrentChannel() { return -1; }
    virtual void InvokeIfAvailable(const char* /*movie*/, const char* /*function*/) {}
    // The channel change's own fade over the "Fade2" layer.
    virtual void StartChannelFade() {}
    virtual void UpdateChannelFade(f32 /*step*/) {}
    virtual void RenderChannelFade() {}
    virtual void ReleaseChannelFade() {}
};
