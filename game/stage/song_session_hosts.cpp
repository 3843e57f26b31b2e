/*
 * Connects song-session code to the game's global systems by answering its host interfaces from
 * the track ring, HUD, setlist, results host, channel session and configuration. One owning object
 * holds the four adapters and installs them as the current hosts while it lives. Most calls look
 * up their singleton afresh and return a neutral value such as false, 0, -1 or null when it is
 * missing. Little state survives between calls: the results-menu flag, the channel fade with its
 * layer, the slot noted at lead-in for the clock, the calibration values and a copied asset path.
 */
#include "game/stage/song_session_hosts.h"

#include "audio/game_audio.h"
#include "core/platformhooks/platform_hooks.h"
#include "game/config/game_config.h"
#include "game/config/track_listing.h"
#include "game/game.h"
#include "game/game_host.h"
#include "game/payload/content_data.h"
#include "game/rules/hud_access.h"
#include "game/services/game_data.h"
#include "game/session/game_type_host.h"
#include "game/session/game_types.h"
#include "game/session/pause_controller.h"
#include "game/session/song_state_machine.h"
#include "render/pass/frame_pass.h"
#include "render/system/render_system.h"
#include "game/setlist/setlist_manager.h"
#include "game/track/track.h"
#include "storage/fs/file_system_manager.h"
#include "game/track/song_video.h"

#include <cfloat>
#include <cstring>

namespace {
CTrackManager* Ring() { return CTrackManager::Get(); }
// Null covers two cases, no ring and a ring without a current track, so the methods below need one
// check for both.
CTrack* CurrentTrack() {
    CTrackManager* ring = Ring();
    return ring ? ring->GetCurrentTrack() : nullptr;
}
}  // namespace

// One slot of the ring as the channel change resets it.
class CTrackRingSessionHost::CTrackView final : public ISongSessionTrack {
public:
    // Keeps the slot number rather than a track pointer. The track is resolved on each call, so a
    // view stays usable while the ring is absent or its slot is empty.
    explicit CTrackView(u32 slot) : m_uSlot(slot) {}
    i32 GetLoadState() const override {
        const CTrack* t = Track();
        return t ? t->GetLoadState() : kLoadInvalid;
    }
    void RestorePreviousPlayState() override {}
    void Reset() override {
        if (CTrack* t = Track()) t->Reset(true);
    }

private:
    CTrack* Track() const {
        CTrackManager* ring = Ring();
        return ring ? ring->GetTrack(i32(m_uSlot)) : nullptr;
    }
    u32 m_uSlot;
};

CTrackRingSessionHost::CTrackRingSessionHost() {
    // The views are made once for fixed slots and do not need the ring to exist yet; the
    // destructor deletes them.
    for (u32 i = 0; i < kTracks; ++i) m_apTracks[i] = new CTrackView(i);
}

CTrackRingSessionHost::~CTrackRingSessionHost() {
    ReleaseChannelFade();
    for (CTrackView*& t : m_apTracks) {
        delete t;
        t = nullptr;
    }
}

void CTrackRingSessionHost::ActivateHUD() { HUDAccess::ActivateHUD(); }
// The session's end takes the HUD down with it: a later session activates
// it afresh.
void CTrackRingSessionHost::ResetHUDSessionEnd() { HUDAccess::DeactivateHUD(); }
void CTrackRingSessionHost::ResetHUD() { HUDAccess::ResetHUDSession(); }

bool CTrackRingSessionHost::HasCurrentTrack() { return CurrentTrack() != nullptr; }
// Tests the slot index alone, not whether a track sits there. A negative index means no slot is
// current.
bool CTrackRingSessionHost::HasCurrentSlot() {
    CTrackManager* ring = Ring();
    return ring && ring->GetCurrentSlot() >= 0;
}
i32 CTrackRingSessionHost::GetMusicRecordState() {
    const CTrack* t = CurrentTrack();
    return t ? t->GetRecord(kAssetMusic).status : kAssetUnset;
}
// The text is borrowed from the track's record, not copied, so use it before the record changes.
// Without a track it is an empty string, not null.
const char* CTrackRingSessionHost::GetMusicRecordPath() {
    const CTrack* t = CurrentTrack();
    return t ? t->GetRecord(kAssetMusic).path.c_str() : "";
}
// Having no track is not the same as having ended: the answer is then false.
bool CTrackRingSessionHost::HasTrackAudioEnded() {
    CTrack* t = CurrentTrack();
    return t && t->GetTrackAudio().IsEnded();
}
void CTrackRingSessionHost::RestartTrackAudio() {
    if (CTrack* t = CurrentTrack()) t->GetTrackAudio().Restart(0, 0);
}
i32 CTrackRingSessionHost::GetCurrentTrackMode() {
    const CTrack* t = CurrentTrack();
    return t ? t->GetMode() : -1;
}
i32 CTrackRingSessionHost::GetCurrentTrackPlayState() {
    const CTrack* t = CurrentTrack();
    return t ? t->GetPlayState() : kPlayInvalid;
}
// The 0 returned without a track is not a real end. A play time of 5 seconds would already lie
// past it, so check for a current track before comparing.
f32 CTrackRingSessionHost::GetCurrentTrackEnd() {
    const CTrack* t = CurrentTrack();
    return t ? t->GetTiming().trackEnd : 0.0f;
}
f32 CTrackRingSessionHost::GetEndOfTrackTolerance() {
    const CTrack* t = CurrentTrack();
    return t ? t->GetEndOfTrackTolerance() : 0.0f;
}
i32 CTrackRingSessionHost::GetMarkupRecordState() {
    const CTrack* t = CurrentTrack();
    return t ? t->GetRecord(kAssetMarkup).status : kAssetUnset;
}
const char* CTrackRingSessionHost::GetMarkupRecordPath() {
    const CTrack* t = CurrentTrack();
    return t ? t->GetRecord(kAssetMarkup).path.c_str() : "";
}
f32 CTrackRingSessionHost::GetVocalScrollSpeed() {
    const CTrack* t = CurrentTrack();
    // The listing can be missing even when a track is current, so it gets its own null check.
    const STrackRecord* listing = t ? t->GetLoaderListing() : nullptr;
    return listing ? listing->vocalScrollSpeed : 0.0f;
}
void CTrackRingSessionHost::EndAndUnload() {
    CTrackManager* ring = Ring();
    if (ring) ring->EndAndUnload();
}
void CTrackRingSessionHost::ReleaseTrackRing() {
    CTrackManager* ring = Ring();
    if (!ring) return;
    // The shared video is reached through the ring, so it is fetched and stopped before the ring
    // is reset.
    if (CTrackVideo* shared = ring->GetSharedVideo()) shared->Stop();
    ring->Reset();
}
void CTrackRingSessionHost::EndSong() {
    CTrackManager* ring = Ring();
    // The slot is checked first so that a negative index never reaches the ring's EndSong.
    if (ring && ring->GetCurrentSlot() >= 0) ring->EndSong(true, ring->GetCurrentSlot());
}
// Null means an index out of range or no ring. A returned view does not promise a track in its
// slot: its load state is then kLoadInvalid and its Reset does nothing.
ISongSessionTrack* CTrackRingSessionHost::GetTrack(u32 index) {
    return index < kTracks && Ring() ? m_apTracks[index] : nullptr;
}
bool CTrackRingSessionHost::IsFileLoaderIdle() {
    CTrackManager* ring = Ring();
    // A missing ring counts as idle, so a caller waiting for loading to finish is not held up by
    // it.
    return !ring || ring->IsIdle();
}
i32 CTrackRingSessionHost::GetSetlistSongIndex() {
    const CSetlistManager* m = CSetlistManager::GetCurrent();
    return m ? m->GetCurrentIndex() : -1;
}
void CTrackRingSessionHost::ResetSetlist() {
    if (CSetlistManager* m = CSetlistManager::GetCurrent()) m->ResetForChannelChange();
}
i32 CTrackRingSessionHost::GetUserInterfaceIdiom() {
    const SPlatformShell& shell = Platform::GetShell();
    // The shell entry is a function pointer that may be unset; 0 is the answer in that case.
    return shell.getUserInterfaceIdiom ? shell.getUserInterfaceIdiom() : 0;
}
// The kill switch speaks through the session hooks; without them the
// service counts as unavailable, as the mode's reward sequencer takes it.
bool CTrackRingSessionHost::IsServiceAvailable(u32 service) {
    IGameSessionHooks* hooks = GameHost::GetSessionHooks();
    return hooks && hooks->IsServiceAvailable(service);
}
// No pointer is kept here, so the caller owns the new controller.
ISongPauseController* CTrackRingSessionHost::CreatePauseController() { return new CGamePauseController(); }

void CTrackRingSessionHost::GetResultsSessionValues(SResultsSessionValues& out) {
    // Clears the caller's struct first, so a target left from an earlier call cannot survive when
    // there is no festival menu.
    out = SResultsSessionValues();
    const CGame* game = CGame::GetInstance();
    const CFestival* festival = game ? game->m_pCurrentFestival : nullptr;
    // Target and menu name are set together or not at all. The name points into the festival's own
    // string.
    if (festival && !festival->m_szResultsMenu.IsEmpty()) {
        out.namedTarget = festival;
        out.namedTargetMenu = festival->m_szResultsMenu.c_str();
    }
    const CGameData* data = CGameData::Get();
    out.leaveToGuide = data && data->m_bOnboardingSetlist;
}

// The results host decides when there is one. Without it, the existence of the file stands in for
// a successful load, and a null path fails.
bool CTrackRingSessionHost::LoadResultsMenuSystem(const char* path) {
    if (ISongResultsHost* results = ISongResultsHost::Get()) {
        m_bResultsMenu = results->LoadResultsMenuSystem(path);
        return m_bResultsMenu;
    }
    FileSystemManager* files = FileSystemManager::Get();
    m_bResultsMenu = path && files && files->Exists(path);
    return m_bResultsMenu;
}
void CTrackRingSessionHost::DeleteResultsMenuSystem() {
    if (ISongResultsHost* results = ISongResultsHost::Get()) results->DeleteResultsMenuSystem();
    // Cleared even without a results host, because the load above can set the flag without one
    // too.
    m_bResultsMenu = false;
}
bool CTrackRingSessionHost::GiveResultsMenuData(const char* menu, const CGameponentDataSetlist* data) {
    ISongResultsHost* results = ISongResultsHost::Get();
    // False means either that no results host exists or that the host turned the data down.
    return results && results->GiveResultsMenuData(menu, data);
}
void CTrackRingSessionHost::SetResultsBackground(const char* childMenu, const char* imagePath) {
    if (ISongResultsHost* results = ISongResultsHost::Get()) results->SetResultsBackground(childMenu, imagePath);
}
void CTrackRingSessionHost::AddInputSource(u32 source) {
    if (ISongResultsHost* results = ISongResultsHost::Get()) results->AddInputSource(source);
}
void CTrackRingSessionHost::RegisterMenuSystem(const char* name) {
    if (ISongResultsHost* results = ISongResultsHost::Get()) results->RegisterMenuSystem(name);
}
void CTrackRingSessionHost::UnregisterMenuSystem(const char* name) {
    if (ISongResultsHost* results = ISongResultsHost::Get()) results->UnregisterMenuSystem(name);
}
void CTrackRingSessionHost::GoToMenu(const char* menu) {
    if (ISongResultsHost* results = ISongResultsHost::Get()) results->GoToMenu(menu);
}
void CTrackRingSessionHost::OpenGuide() {
    if (CGame* game = CGame::GetInstance()) game->OpenGuide(false);
}
void CTrackRingSessionHost::ResetLastEvent() {
    if (CGame* game = CGame::GetInstance()) game->ResetLastEvent();
}
const char* CTrackRingSessionHost::FindCurrentSongSetlistName() {
    const CSetlistManager* m = CSetlistManager::GetCurrent();
    // An unnamed setlist gives null rather than an empty string, so callers have a single test for
    // "no name".
    return m && !m->GetSetlist().m_szName.IsEmpty() ? m->GetSetlist().m_szName.c_str() : nullptr;
}

void CTrackRingSessionHost::InvokeIfAvailable(const char* movie, const char* function) {
    IGameTypeHost* types = IGameTypeHost::Get();
    // The null checks must precede strcmp, which requires valid strings. Calls for another movie
    // name are dropped silently, and the match is case-sensitive.
    if (types && movie && function && std::strcmp(movie, "QBTV") == 0) types->InvokeChannelMovie(function);
}

void CTrackRingSessionHost::SetBlockBits(u32 bits, i32 player, bool on) {
    // The sign is tested before the cast: player -1 would otherwise become 4294967295 as an
    // unsigned index.
    if (CGameData* data = CGameData::Get(); data && player >= 0) data->SetBlockBits(on ? 1 : 0, bits, u32(player));
}

bool CTrackRingSessionHost::HasChannelSession() {
    ISongChannelSession* session = ISongChannelSession::Get();
    return session && session->HasChannelSession();
}

i32 CTrackRingSessionHost::GetOnAirState() {
    ISongChannelSession* session = ISongChannelSession::Get();
    return session ? session->GetOnAirState() : 0;
}

i32 CTrackRingSessionHost::RequestScheduledChannel() {
    ISongChannelSession* session = ISongChannelSession::Get();
    // -1 stands for no channel session, leaving 0 free as a real result.
    return session ? session->RequestScheduledChannel() : -1;
}

const void* CTrackRingSessionHost::GetScheduleSelectorSchedule() {
    ISongChannelSession* session = ISongChannelSession::Get();
    return session ? session->GetScheduleSelectorSchedule() : nullptr;
}

i32 CTrackRingSessionHost::GetScheduleCurrentChannel() {
    ISongChannelSession* session = ISongChannelSession::Get();
    return session ? session->GetScheduleCurrentChannel() : -1;
}

void CTrackRingSessionHost::StartChannelFade() {
    // Set-up runs only on the first start after construction or a release. Later starts reuse the
    // same fade and layer and just begin the fade again.
    if (!m_pChannelFade) {
        m_pChannelFade = std::make_unique<CScreenFade>();
        // The game draws into "Scene" and composes it onto "Main"; without
        // scene targets it draws into "Main" itself.
        CRenderSystem* render = CRenderSystem::Get();
        CFramePass* pass = CFramePass::Get();
        CRenderLayerManager* layers = pass ? pass->GetLayerManager() : nullptr;
        if (render && layers) {
            Pointer<CTexture> colour = render->FindRenderTarget("Scene");
            Pointer<CTexture> depth = render->FindRenderTarget("SceneDepth");
            // The targets are replaced as a pair. If "Scene" exists but "SceneDepth" does not,
            // both come from "Main", so colour and depth are never mixed between the two sets.
            if (!colour || !depth) {
                colour = render->FindRenderTarget("Main");
                depth = render->FindRenderTarget("MainDepth");
            }
            m_pFadeLayer = layers->AddLayer("Fade2", colour.Get(), depth.Get(), 0, 128, CRenderLayer::DrawCallback(), 0);
            // The fade receives a plain pointer, while m_pFadeLayer holds the reference to the
            // layer. The member must therefore stay set for as long as the fade is in use.
            m_pChannelFade->UseLayer(m_pFadeLayer.Get());
        }
    }
    static constexpr f32 kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    m_pChannelFade->FadeTo(0.0f, kBlack, 1.0f, 0.0f, false);
}

void CTrackRingSessionHost::UpdateChannelFade(f32 step) {
    // Does nothing before StartChannelFade or after a release, so it may be called each frame
    // regardless.
    if (m_pChannelFade) m_pChannelFade->Update(step);
}

void CTrackRingSessionHost::RenderChannelFade() {
    if (m_pChannelFade) m_pChannelFade->Submit();
}

void CTrackRingSessionHost::ReleaseChannelFade() {
    // The fade goes before the layer it points to. Both resets accept an empty pointer, so
    // releasing twice, or without a start, has no effect.
    m_pChannelFade.reset();
    m_pFadeLayer.Reset();
}

// This query also keeps state: it notes the ring's slot during lead-in, so it has to be called
// then for the later comparison to work. Say slot 1 is noted at lead-in; if the ring moves to slot
// 2 while the session is still playing, the answer is false until the next lead-in notes slot 2.
bool CTrackRingClockMedia::HasCurrentTrack() {
    CTrackManager* ring = Ring();
    if (!ring || !ring->GetCurrentTrack()) {
        // Losing the track forgets the noted slot. With -1 the comparison below is skipped, and a
        // current track is accepted until a lead-in notes a slot again.
        m_iSessionSlot = -1;
        return false;
    }
    // At a song's end the ring moves on to the next song, and starts its
    // media, a frame or two before the session leaves play: that media is
    // not the ending song's clock, which stands until the lead-out.
    const CSongStateMachine* machine = CSongStateMachine::Get();
    const i32 state = machine ? machine->GetCurrentIndex() : -1;
    if (state == SongStates::kLeadIn) {
        m_iSessionSlot = ring->GetCurrentSlot();
    } else if ((state == SongStates::kPlaying || state == SongStates::kPaused) && m_iSessionSlot >= 0 &&
               ring->GetCurrentSlot() != m_iSessionSlot) {
        return false;
    }
    return true;
}

void CTrackRingClockMedia::ReadVideo(SVideo& out) {
    out = SVideo();
    const CTrack* t = CurrentTrack();
    const CTrackVideo* video = t ? t->GetVideo() : nullptr;
    // A video object alone is not enough; its record must be loaded too. Otherwise the output
    // keeps its defaults, with present left as the struct initialises it.
    if (!video || t->GetRecord(kAssetVideo).status != kAssetLoaded) return;
    out.present = true;
    out.playing = video->IsPlaying();
    // A crowd video loops under a longer song: the clock follows its played
    // time, which does not start again with each round.
    out.position = f32(video->GetPlayedTime());
    // The position is filled in regardless, but counts as valid only while the video is playing,
    // so readers must check this flag.
    out.positionValid = out.playing;
    // Negative starts are clamped: -2 gives 0, while 1.5 stays 1.5.
    out.startOffset = t->GetTiming().videoStart > 0.0f ? t->GetTiming().videoStart : 0.0f;
}

void CTrackRingClockMedia::ReadMusic(SMusic& out) {
    out = SMusic();
    CTrack* t = CurrentTrack();
    if (!t) return;
    const STrackAssetRecord& record = t->GetRecord(kAssetMusic);
    out.assetState = record.status;
    out.path = record.path.c_str();
    CTrackAudio& audio = t->GetTrackAudio();
    out.playing = audio.IsActive();
    // Started audio counts as loaded only once it is buffered as well. The same test decides below
    // whether the position may be used.
    out.loaded = audio.IsStarted() && audio.IsBuffered();
    CSongStateMachine* machine = CSongStateMachine::Get();
    // Any non-zero hold value in the session record marks the music as held, whatever the audio
    // itself reports.
    out.held = machine && machine->GetSessionRecord().m_uHold != 0;
    out.position = f32(audio.GetPositionSeconds());
    out.positionValid = out.loaded;
}

void CTrackRingClockMedia::OnVideoTime(f32 seconds) {
    // The audio parameter and the analysis cursor receive the same time, which keeps the two in
    // step.
    SetGlobalAudioParameter(CGameTimeRecord::kMediaTimeParameter, seconds);
    CGameAudio::Get()->GetAnalysisCursor().Update(seconds);
}

CConfigTimeCalibration::CConfigTimeCalibration() = default;

// The array reference fixes the size at compile time, so an array of another length is rejected.
void CConfigTimeCalibration::GetRecord(f32 (&values)[kValues]) {
    for (u32 i = 0; i < kValues; ++i) values[i] = m_afRecord[i];
}
void CConfigTimeCalibration::SetRecord(const f32 (&values)[kValues]) {
    for (u32 i = 0; i < kValues; ++i) m_afRecord[i] = values[i];
}
f32 CConfigTimeCalibration::GetSetting(u32 which) {
    // The configuration is copied on the first call only; from then on the stored values answer,
    // including those set through StoreSetting.
    if (!m_bSettingsRead) {
        // The game data's settings start from the configuration's values.
        if (const CGameConfig* c = GameConfig::Get()) {
            m_afSettings[kHitWindow] = c->HitWindowOffset_IOS;
            m_afSettings[kAudioVideo] = c->AudioVideoOffset;
            m_afSettings[kVocals] = c->VocalsCalibration;
        }
        m_bSettingsRead = true;
    }
    return which < kValues ? m_afSettings[which] : 0.0f;
}
bool CConfigTimeCalibration::IsTouchGuitar() { return TrackLayout::IsTouchScreenPlay(); }
void CConfigTimeCalibration::StoreSetting(u32 which, f32 ms) {
    if (which >= kValues) return;
    // Called for its side effect, with the result ignored. Without it, storing 12 before any read
    // would be lost, since the first later GetSetting would copy the configuration's value over
    // it.
    GetSetting(which);
    m_afSettings[which] = ms;
}

CSongSessionHosts::CSongSessionHosts() {
    // The interfaces receive the addresses of members, so this object must stay in place while it
    // is installed.
    ISongSessionHost::Install(&m_session);
    IGameClockMedia::Install(&m_media);
    IGameTimeCalibration::Install(&m_calibration);
    ISongStartContext::Install(&m_songStart);
}

CSongSessionHosts::~CSongSessionHosts() {
    // Each host is removed only if it is still this object's own, so one installed since by
    // someone else stays in place.
    if (ISongSessionHost::Get() == &m_session) ISongSessionHost::Install(nullptr);
    if (IGameClockMedia::Get() == &m_media) IGameClockMedia::Install(nullptr);
    if (IGameTimeCalibration::Get() == &m_calibration) IGameTimeCalibration::Install(nullptr);
    if (ISongStartContext::Get() == &m_songStart) ISongStartContext::Install(nullptr);
}

bool CTrackRingSongStart::GetCurrentTrack(STrack& out) {
    const CTrackManager* ring = CTrackManager::Get();
    const CTrack* track = ring ? ring->GetCurrentTrack() : nullptr;
    // On failure the output is left untouched, so its contents mean something only when the method
    // returns true.
    if (!CSongStateMachine::Get() || !IsQBTVGameType() || !track) return false;
    out = STrack();
    out.loadState = u32(track->GetLoadState());
    // Record 0 is reported unless a record has failed. The loop then takes the failed one with the
    // lowest index: if 1 and 2 both failed, kind is 1.
    STrackAssetRecord record = track->PeekRecord(0);
    u32 kind = 0;
    for (u32 k = 0; k < kAssetRecords; ++k) {
        STrackAssetRecord r = track->PeekRecord(k);
        if (r.status == kAssetFailed) {
            record = r;
            kind = k;
            break;
        }
    }
    // The chosen record is a local copy that dies on return, so its path is kept in a member. The
    // name handed out stays good until the next call overwrites it.
    m_szAssetPath.Assign(record.path.c_str());
    out.assetState = u32(record.status);
    out.assetName = m_szAssetPath.c_str();
    out.assetValue = kind;
    const f32 start = track->GetTiming().trackStart;
    // A start of -FLT_MAX means no timing is known. Zero and ordinary negative starts such as -1.5
    // are real times and pass through unchanged.
    out.hasTiming = start > -FLT_MAX;
    out.songStartTime = out.hasTiming ? start : 0.0f;
    return true;
}

i32 CTrackRingSongStart::GetSongStartTimingState() {
    const CGame* game = CGame::GetInstance();
    return game ? game->GetSongStartTimingState() : 0;
}
