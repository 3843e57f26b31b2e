/*
 * Advances the song clock from the current track's media and derives its two calibration offsets.
 * Update picks one source a frame: a playing video, else ready and playing music, else the frame
 * time added to the last raw time. It needs a song state machine and an installed IGameClockMedia;
 * the calibration path does without its source. The raw time carries over between frames, and the
 * base offset is added only to the published time. The free functions at the end forward to the
 * record and accept a null one.
 */
#include "game/session/game_time.h"

#include "core/event/event_manager.h"
#include "game/config/game_config.h"
#include "game/payload/track_payloads.h"
#include "game/session/game_types.h"
#include "game/session/players.h"
#include "game/session/song_state_machine.h"
#include "platform/display_host.h"

#include <atomic>
#include <cmath>

namespace {
CGameTimeRecord* g_pGameTime = nullptr;
// Neither source is owned: Install swaps the pointer and deletes nothing. These two are atomic
// while g_pGameTime is plain, so Create and Destroy must not overlap with other threads using the
// record.
std::atomic<IGameClockMedia*> g_pMedia{nullptr};
std::atomic<IGameTimeCalibration*> g_pCalibration{nullptr};

// Error kind 0 marks the music asset; the HUD bridge posts the same event with kind 1 for the
// markup record. A null path goes out as an empty string.
void PostMusicError(const char* path) {
    if (!EventManager::Instance().IsInitialised()) return;
    CEventDataTrackAssetError payload;
    payload.m_szPath = path ? path : "";
    payload.m_iErrorKind = 0;
    EventManager::Instance().Post(CEventName(PlayerEvents::kTrackAssetError), SEventArg::Payload(&payload));
}
}  // namespace

IGameClockMedia* IGameClockMedia::Get() { return g_pMedia.load(); }
void IGameClockMedia::Install(IGameClockMedia* media) { g_pMedia.store(media); }
IGameTimeCalibration* IGameTimeCalibration::Get() { return g_pCalibration.load(); }
void IGameTimeCalibration::Install(IGameTimeCalibration* calibration) { g_pCalibration.store(calibration); }

CGameTimeRecord* CGameTimeRecord::Get() { return g_pGameTime; }

// The old record is deleted first, so a pointer kept from an earlier Get dangles after this call.
CGameTimeRecord* CGameTimeRecord::Create() {
    delete g_pGameTime;
    g_pGameTime = new CGameTimeRecord();
    return g_pGameTime;
}

void CGameTimeRecord::Destroy() {
    delete g_pGameTime;
    g_pGameTime = nullptr;
}

// A pending resync also survives, so the first music time taken after a reset may still set a new
// drift.
void CGameTimeRecord::Reset() {
    m_fDrift = 0.0f;
    m_fBaseOffset = 0.0f;
    m_bRebase = 0;
    m_fFrameStep = m_fFrameStepCopy = 0.0f;
    m_fTime = m_fPreviousTime = m_fRawTime = m_fTimeCopy = 0.0f;
    m_uFrames = 0;
}

// Each value is chosen in three steps: the player's record when it is set, else the launcher
// configuration when its override is on, else the stored setting. Without configuration or source
// the defaults stay 0.
void CGameTimeRecord::ApplyCalibration() {
    IGameTimeCalibration* source = IGameTimeCalibration::Get();
    f32 defaults[IGameTimeCalibration::kValues] = {};
    const CGameConfig* config = GameConfig::Get();
    if (config && config->OverrideSavedValuesWithGameLauncherValues) {
        defaults[IGameTimeCalibration::kHitWindow] = config->HitWindowOffset_IOS;
        defaults[IGameTimeCalibration::kAudioVideo] = config->AudioVideoOffset;
        defaults[IGameTimeCalibration::kVocals] = config->VocalsCalibration;
    } else if (source) {
        for (u32 i = 0; i < IGameTimeCalibration::kValues; ++i) defaults[i] = source->GetSetting(i);
    }
    f32 record[IGameTimeCalibration::kValues] = {};
    if (source) source->GetRecord(record);
    // The magnitude decides, so negative offsets count as set: a record of -30 ms wins over the
    // default, while 0.005 ms is taken as unset.
    auto chosen = [&](u32 i) { return std::fabs(record[i]) > kCalibrationThreshold ? record[i] : defaults[i]; };
    const f32 hitWindow = chosen(IGameTimeCalibration::kHitWindow);
    const f32 audioVideo = chosen(IGameTimeCalibration::kAudioVideo);
    // The chosen values go back into the player's record except on the touch guitar. Vocals are
    // written from the defaults, not from the record read above.
    if (source && !source->IsTouchGuitar()) {
        const f32 back[IGameTimeCalibration::kValues] = {hitWindow, audioVideo, defaults[IGameTimeCalibration::kVocals]};
        source->SetRecord(back);
    }
    SetCalibrationOffsets(hitWindow, audioVideo);
}

// With an external display, a hit window of 40 ms and an audio/video offset of 100 ms give offset
// 1 = -0.04 s, and offset 0 = 0.1 s, or 0.06 s when the calibration switch is 0. Display and
// switch are read only here, so a change of either takes effect at the next call.
void CGameTimeRecord::SetCalibrationOffsets(f32 hitWindowMs, f32 audioVideoMs) {
    const bool external = DisplayHost::IsExternalDisplayActive();
    const f32 hs = external ? hitWindowMs * kMillisecond : 0.0f;
    const f32 vs = external ? audioVideoMs * kMillisecond : 0.0f;
    m_fVideoOffset = vs;
    m_fHitWindowOffset = hs;
    m_fOffset0 = m_uCalibrationSwitch == 0 ? vs - hs : vs;
    m_fOffset1 = -hs;
    // The settings keep the milliseconds as given even when no external display is active and the
    // offsets are 0.
    if (IGameTimeCalibration* source = IGameTimeCalibration::Get()) {
        source->StoreSetting(IGameTimeCalibration::kHitWindow, hitWindowMs);
        source->StoreSetting(IGameTimeCalibration::kAudioVideo, audioVideoMs);
    }
}

void CGameTimeRecord::Update(f32 dt) {
    const CSongStateMachine* machine = CSongStateMachine::Get();
    if (!machine) return;
    const i32 state = machine->GetCurrentIndex();
    using namespace SongStates;
    if (state != kLeadIn && state != kPlaying && state != kPaused && state != kLeadOut && state != kNonePlaying)
        return;
    IGameClockMedia* media = IGameClockMedia::Get();
    // Returning before any field is written keeps the previous time, frame step and frame count as
    // they were through the pause.
    if (IsGameplayActive() && state == kPaused) return;
    if (!media || !media->HasCurrentTrack()) return;

    m_fPreviousTime = m_fTime;
    ++m_uFrames;
    f32 r = m_fRawTime;
    bool freeRun = true;

    // In the lead-out the song is over and the ring may already play the
    // next song's video: that video's time is not this song's clock.
    IGameClockMedia::SVideo video;
    if (state != kLeadOut) media->ReadVideo(video);
    if (video.present && video.playing) {
        const f32 m = video.position;
        // The raw time counts from the song's start, the media time from the video's: a position
        // of 12.5 with a start offset of 2 gives 10.5. OnVideoTime gets the unshifted 12.5.
        r = m - video.startOffset;
        media->OnVideoTime(m);
        freeRun = false;
    } else {
        IGameClockMedia::SMusic music;
        media->ReadMusic(music);
        if (music.assetState == IGameClockMedia::kAssetReady) {
            if (state != kLeadIn && state != kLeadOut && music.playing) {
                freeRun = false;
                // Without a time from the music the clock stands: the kept
                // time holds last frame's drift already, so adding it again
                // would run the clock ahead by it every frame, and a gap
                // measured against it would be none.
                const bool stands = !music.loaded || music.held;
                if (!stands) {
                    if (CurrentGameType && CurrentGameType->KeepsOwnClock())
                        r = m_fTime + m_fOffset1;
                    else
                        r = music.position;
                    if (m_bResync) {
                        // Keeps the clock continuous when the music takes over. With a raw time of
                        // 10.020, music at 10.000 and a step of 0.016, the drift is 0.036 and this
                        // frame's time is 10.036, one step on; the drift then shrinks by 0.001 a
                        // frame. A gap above 1 s is not smoothed and the clock jumps to the music.
                        const f32 d = m_fRawTime - r;
                        m_fDrift = std::fabs(d) <= kDriftLimit ? d + dt : 0.0f;
                        m_bResync = 0;
                    }
                    r += m_fDrift;
                    // The last step lands on 0: stepping past it would leave
                    // the clock swinging a millisecond back and forth, every
                    // other frame behind the one before.
                    if (std::fabs(m_fDrift) <= kDriftStep)
                        m_fDrift = 0.0f;
                    else if (m_fDrift > 0.0f)
                        m_fDrift -= kDriftStep;
                    else
                        m_fDrift += kDriftStep;
                }
            }
        } else if (music.assetState == IGameClockMedia::kAssetFailed) {
            // The clock still runs freely after a failure, and the error is posted again each
            // frame that takes this branch.
            PostMusicError(music.path);
        }
    }
    if (freeRun) {
        r += dt;
        // Only free running in the lead-in or lead-out asks for a resync; a gap in the middle of
        // play does not.
        if (state == kLeadIn || state == kLeadOut) m_bResync = 1;
    }
    // The raw time is stored without the base offset, or free running would add that offset again
    // every frame.
    m_fTime = r + m_fBaseOffset;
    m_fTimeCopy = m_fTime;
    m_fRawTime = r;
    m_fFrameStep = m_fFrameStepCopy = dt;
}

CGameTimeRecord* CreateGameTimeRecord() { return CGameTimeRecord::Create(); }
void DestroyGameTimeRecord() { CGameTimeRecord::Destroy(); }
f32 GetGameTimeOffset(const CGameTimeRecord* record, u32 kind) { return record ? record->GetOffset(kind) : 0.0f; }
f32 GetGameTimeWithOffset(const CGameTimeRecord* record, u32 kind) {
    return record ? record->GetGameTimeWithOffset(kind) : 0.0f;
}
void ApplyGameTimeCalibration(CGameTimeRecord* record) {
    if (record) record->ApplyCalibration();
}
void SetGameTimeCalibrationOffsets(CGameTimeRecord* record, f32 hitWindowMs, f32 audioVideoMs) {
    if (record) record->SetCalibrationOffsets(hitWindowMs, audioVideoMs);
}
void UpdateGameTimeRecord(CGameTimeRecord* record, f32 step) {
    if (record) record->Update(step);
}
void ResetGameTimeRecord(CGameTimeRecord* record) {
    if (record) record->Reset();
}
