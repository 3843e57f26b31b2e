#include "app/hud_game_link.h"

#include "channel/session/session_state.h"
#include "core/platformhooks/platform_hooks.h"
#include "game/config/touch_play.h"
#include "game/config/track_listing.h"
#include "game/game.h"
#include "game/rules/guitar/gem_stream.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "game/session/game_time.h"
#include "game/session/game_type_host.h"
#include "game/session/game_types.h"
#include "game/session/song_data.h"
#include "game/session/song_state_machine.h"
#include "game/track/track.h"
#include "input/guitar_status.h"
#include "platform/display_host.h"
#include "shell/app_delegate.h"

namespace {

CAppHUDGameLink g_link;

const CTrack* CurrentTrack() {
    const CTrackManager* ring = CTrackManager::Get();
    return ring ? ring->GetCurrentTrack() : nullptr;
}

// The current track's listing once the track is ready; null before.
const STrackRecord* ReadyListing() {
    const CTrack* track = CurrentTrack();
    return track && track->GetLoadState() == kLoadReady ? track->GetLoaderListing() : nullptr;
}

// The listing as the chart's values come from it: there once the loading
// thread has delivered the song (loaded on the thread, synced, ready), so
// also while EVENT_TRACK_LOADED is posted, just before the track turns
// ready, and after a seek; null while the song loads or stops.
const STrackRecord* ChartListing() {
    const CTrack* track = CurrentTrack();
    if (!track) return nullptr;
    const i32 state = track->GetLoadState();
    return state == kLoadBuffering || state == kLoadSyncedWaiting || state == kLoadReady ? track->GetLoaderListing()
                                                                                          : nullptr;
}

// FNV-1a over the track's name, its slot and its chart's archive path: a
// new song in a reused slot gets a new key, also once a failed load has
// taken the name away.
u32 TrackKey(const CTrack& track, const char* chartPath) {
    u32 h = 2166136261u;
    for (const char* c = track.GetName(); *c; ++c) h = (h ^ u8(*c)) * 16777619u;
    for (const char* c = chartPath; *c; ++c) h = (h ^ u8(*c)) * 16777619u;
    return (h ^ u32(track.GetSlot() + 1)) * 16777619u;
}

}  // namespace

f32 CAppHUDGameLink::GetGameTime(u32 kind) { return GetGameTimeWithOffset(CGameTimeRecord::Get(), kind); }
bool CAppHUDGameLink::IsGameTypeCurrent() { return CurrentGameType != nullptr; }
bool CAppHUDGameLink::IsChannelGameType() { return CurrentGameType && IsQBTVGameType(); }
bool CAppHUDGameLink::IsGuideShowing() {
    IGameTypeHost* host = IGameTypeHost::Get();
    return host && host->IsInGuide();
}
// The channel session's guide: idle only while closed; closing or leaving,
// the guide still covers the play as an overlay.
bool CAppHUDGameLink::IsGuideIdle() { return CQBTVSessionState::Get().GetGuide().IsIdle(false); }
bool CAppHUDGameLink::IsGuideInOverlay() {
    const i32 state = CQBTVSessionState::Get().GetGuide().GetState();
    return state == CQBTVGuideState::kClosing || state == CQBTVGuideState::kLeaving;
}
bool CAppHUDGameLink::GameTypeHasNoSetlist() { return CurrentGameType && CurrentGameType->HasNoSetlist(); }
// The session's pause state: while the player has a menu or dialog of its
// own open (neither 0 nor 6) and no pause over every player is in force,
// the play stands still, so a new difficulty's speed needs no transition.
bool CAppHUDGameLink::AppliesDifficultyAtOnce(i32 playerIndex) {
    const CSongStateMachine* machine = CSongStateMachine::Get();
    const ISongPauseController* pause = machine ? machine->GetPauseController() : nullptr;
    if (!pause || pause->IsMultiPause() || playerIndex < 0 || u32(playerIndex) >= ISongPauseController::kPlayers)
        return false;
    const i32 state = pause->GetPlayerPauseState(u32(playerIndex));
    return state != 0 && state != 6;
}
i32 CAppHUDGameLink::GetCurrentUser() {
    const CGame* game = CGame::GetInstance();
    return game ? game->GetPrimaryUser() : -1;
}
bool CAppHUDGameLink::IsGameplayActive() { return ::IsGameplayActive(); }

i32 CAppHUDGameLink::GetChartState(CFixedString<260>& assetPath, u32& trackKey) {
    const CTrack* track = CurrentTrack();
    if (!track) return kChartNone;
    // The chart's own record tells its error and the archive it came from;
    // a song whose music failed has no chart to use, but no chart error.
    const STrackAssetRecord chart = track->PeekRecord(kAssetMarkup);
    trackKey = TrackKey(*track, chart.path.c_str());
    if (chart.status == kAssetFailed) {
        assetPath.Assign(chart.path.c_str());
        return kChartAssetError;
    }
    assetPath.Assign(track->GetName());
    return ChartListing() ? kChartUsable : kChartNone;
}

f32 CAppHUDGameLink::GetChartHighwaySpeed(i32 difficulty) {
    const STrackRecord* listing = ChartListing();
    if (!listing || difficulty < 0 || difficulty >= i32(ConfigNames::kDifficultyCount)) return 1.0f;
    // A listing without a speed for the difficulty plays at the standard one.
    const f32 speed = listing->highwaySpeed[difficulty];
    return speed > 0.0f ? speed : 1.0f;
}

f32 CAppHUDGameLink::GetChartVocalSpeed() {
    const STrackRecord* listing = ChartListing();
    return listing && listing->vocalScrollSpeed > 0.0f ? listing->vocalScrollSpeed : 1.0f;
}

f32 CAppHUDGameLink::GetChartHighwayScalar() {
    // The track's own opacity multiplier of its highway ("Highway" of its
    // configuration); 0 is kept: the track asks for no highway colour.
    const STrackRecord* listing = ChartListing();
    return listing ? listing->highwayOpacityMultiplier : 1.0f;
}

const GemRecord* CAppHUDGameLink::GetChartFirstGem() {
    // The song's gems are the ready track's chart; a track still loading has
    // none of its own yet.
    if (!ReadyListing()) return nullptr;
    const CGemStream* stream = CGuitarGameponent::GetGemStream(0);
    return stream ? stream->GetSongGems().Get(0) : nullptr;
}

bool CAppHUDGameLink::IsTouchPlay() { return TouchPlay::IsActive(); }
u32 CAppHUDGameLink::GetControllerField() {
    const CGame* game = CGame::GetInstance();
    return game ? game->GetControllerField() : 0;
}
bool CAppHUDGameLink::IsExternalDisplayActive() { return DisplayHost::IsExternalDisplayActive(); }
bool CAppHUDGameLink::IsTablet() {
    // Every idiom but the phone's takes the tablet layout, whether or not a
    // second screen is in use (callers ask about that apart).
    const SPlatformShell& shell = Platform::GetShell();
    return (shell.getUserInterfaceIdiom ? shell.getUserInterfaceIdiom() : 0) != 0;
}

bool CAppHUDGameLink::IsPortrait() {
    // Without a shell's screens there is no orientation to follow: the HUD
    // keeps its landscape layout.
    if (!DisplayHost::IsPresent()) return false;
    const i32 o = DisplayHost::GetStatusBarOrientation();
    return o == Orientation::kPortrait || o == Orientation::kPortraitUpsideDown;
}

bool CAppHUDGameLink::GetScreenSize(f32& width, f32& height) {
    u32 w = 0, h = 0;
    if (!DisplayHost::GetFrameBufferDimensions(DisplayHost::GetMainScreenIndex(), w, h) || !w || !h) return false;
    width = f32(w);
    height = f32(h);
    return true;
}

bool CAppHUDGameLink::GetTouchScreenSize(f32& width, f32& height) {
    u32 w = 0, h = 0;
    AppDelegate::GetTouchscreenDimensions(w, h);
    if (!w || !h) return false;
    width = f32(w);
    height = f32(h);
    return true;
}

u32 CAppHUDGameLink::GetFretMask(u32 guitar) {
    u8 frets = 0;
    GetBleGuitarFrets(guitar, &frets);
    return frets & 0x3Fu;
}

namespace AppHUDGameLink {
void Install() { IHUDGameLink::Set(&g_link); }
void Uninstall() {
    if (&IHUDGameLink::Get() == &g_link) IHUDGameLink::Set(nullptr);
}
CAppHUDGameLink& Get() { return g_link; }
}  // namespace AppHUDGameLink
