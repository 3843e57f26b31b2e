#pragma once
// The song session's hosts over the real ring of four tracks: what the song
// states ask of the track ring and the set list, what the game clock reads
// of the current track's audio and video, and where the calibration offsets
// come from. The game object installs one set of them for its life.
#include "game/session/game_time.h"
#include "game/session/player_data.h"
#include "game/session/song_session_host.h"
#include "render/fade/screen_fade.h"

#include <memory>

class CTrack;

class CTrackRingSessionHost final : public ISongSessionHost {
public:
    CTrackRingSessionHost();
    ~CTrackRingSessionHost() override;

    // The HUD system, when the game made one.
    void ActivateHUD() override;
    void ResetHUDSessionEnd() override;
    void ResetHUD() override;
    bool HasCurrentTrack() override;
    bool HasCurrentSlot() override;
    i32 GetMusicRecordState() override;
    const char* GetMusicRecordPath() override;
    bool HasTrackAudioEnded() override;
    void RestartTrackAudio() override;
    i32 GetCurrentTrackMode() override;
    i32 GetCurrentTrackPlayState() override;
    f32 GetCurrentTrackEnd() override;
    f32 GetEndOfTrackTolerance() override;
    // The current track's markup record and its listing's vocal scroll speed.
    i32 GetMarkupRecordState() override;
    const char* GetMarkupRecordPath() override;
    f32 GetVocalScrollSpeed() override;
    void EndAndUnload() override;
    void EndSong() override;
    ISongSessionTrack* GetTrack(u32 index) override;
    bool IsFileLoaderIdle() override;
    // After a channel change: the shared video stopped, no current slot or track.
    void ReleaseTrackRing() override;
    i32 GetSetlistSongIndex() override;
    void ResetSetlist() override;
    i32 GetUserInterfaceIdiom() override;
    bool IsServiceAvailable(u32 service) override;
    // The results go to the installed results host, which loads the flow's
    // menu system; without one the flow is only a file of the bundle, and
    // there is no menu system.
    // The game's current festival names the results menu; a game forced to
    // be an onboarding game leaves for the guide instead.
    void GetResultsSessionValues(SResultsSessionValues& out) override;
    bool LoadResultsMenuSystem(const char* path) override;
    void DeleteResultsMenuSystem() override;
    bool GiveResultsMenuData(const char* menu, const CGameponentDataSetlist* data) override;
    void SetResultsBackground(const char* childMenu, const char* imagePath) override;
    void AddInputSource(u32 source) override;
    void RegisterMenuSystem(const char* name) override;
    void UnregisterMenuSystem(const char* name) override;
    void GoToMenu(const char* menu) override;
    // The game object's way to the channel guide, without a fade.
    void OpenGuide() override;
    // The game object's last event, which each lead-in clears.
    void ResetLastEvent() override;
    // The session's pause controller, with the "GamePause" menus behind the
    // installed pause host.
    ISongPauseController* CreatePauseController() override;
    bool HasResultsMenuSystem() const { return m_bResultsMenu; }
    const char* FindCurrentSongSetlistName() override;
    // The channel's movie "QBTV" is called through the game types' host,
    // which calls it only while it is loaded.
    void InvokeIfAvailable(const char* movie, const char* function) override;
    // The players' block masks live in the persistent game data.
    void SetBlockBits(u32 bits, i32 player, bool on) override;

    // The channel session, through the one installed.
    bool HasChannelSession() override;
    i32 GetOnAirState() override;
    i32 RequestScheduledChannel() override;
    const void* GetScheduleSelectorSchedule() override;
    i32 GetScheduleCurrentChannel() override;
    // The channel change's fade: its own "Fade2" layer over the game's
    // scene, covered at once in black.
    void StartChannelFade() override;
    void UpdateChannelFade(f32 step) override;
    void RenderChannelFade() override;
    void ReleaseChannelFade() override;
    const CScreenFade* GetChannelFade() const { return m_pChannelFade.get(); }
    CRenderLayer* GetChannelFadeLayer() const { return m_pFadeLayer.Get(); }

private:
    class CTrackView;
    CTrackView* m_apTracks[kTracks];
    bool m_bResultsMenu = false;
    std::unique_ptr<CScreenFade> m_pChannelFade;
    Pointer<CRenderLayer> m_pFadeLayer;
};

class CTrackRingClockMedia final : public IGameClockMedia {
public:
    bool HasCurrentTrack() override;
    void ReadVideo(SVideo& out) override;
    void ReadMusic(SMusic& out) override;
    // The sound engine's media-time parameter follows the video's time.
    void OnVideoTime(f32 seconds) override;

private:
    // The ring slot of the song the session plays, taken in its lead-in.
    i32 m_iSessionSlot = -1;
};

// The player's calibration record (milliseconds) and the game data's
// settings, which start from the game configuration's values.
class CConfigTimeCalibration final : public IGameTimeCalibration {
public:
    CConfigTimeCalibration();
    void GetRecord(f32 (&values)[kValues]) override;
    void SetRecord(const f32 (&values)[kValues]) override;
    f32 GetSetting(u32 which) override;
    bool IsTouchGuitar() override;
    void StoreSetting(u32 which, f32 ms) override;

private:
    f32 m_afRecord[kValues] = {};
    f32 m_afSettings[kValues] = {};
    bool m_bSettingsRead = false;
};

// What a player's activation in a channel song judges its start by: the
// ring's current track while the channel type plays with a song state
// machine, and the game object's song-start timing state. The track's asset
// state is its first failed asset record, else its music record; its song
// start is the loaded song's track start (none while unknown).
class CTrackRingSongStart final : public ISongStartContext {
public:
    bool GetCurrentTrack(STrack& out) override;
    i32 GetSongStartTimingState() override;

private:
    CFixedString<260> m_szAssetPath;  // the text out.assetName points at
};

// The four, installed together; the last one made is in force, and its
// destruction uninstalls what it installed.
class CSongSessionHosts {
public:
    CSongSessionHosts();
    ~CSongSessionHosts();
    CSongSessionHosts(const CSongSessionHosts&) = delete;
    CSongSessionHosts& operator=(const CSongSessionHosts&) = delete;
    CTrackRingSessionHost& GetSessionHost() { return m_session; }

private:
    CTrackRingSessionHost m_session;
    CTrackRingClockMedia m_media;
    CConfigTimeCalibration m_calibration;
    CTrackRingSongStart m_songStart;
};
