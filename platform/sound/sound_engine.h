#pragma once
// Our sound engine. Banks give events, sounds, switch containers, dialogue
// events and game parameters; events play on registered game objects. All
// mixing is float stereo at one rate. The game thread calls in under the
// engine lock; rendering runs on the sink's thread, or on the caller's for
// the stepped sinks (null and WAV), whose clock is the frames rendered.
#include "platform/sound/sound_types.h"

namespace Snd {

enum ESink : u32 {
    SINK_NULL = 0,    // stepped by the caller, output dropped
    SINK_PACED = 1,   // a thread renders on the monotonic clock, output dropped
    SINK_WAV = 2,     // stepped by the caller, output written to a WAV file
    SINK_DEVICE = 3,  // SDL2 audio; paced when no device opens
};

struct SInitSettings {
    u32 uSampleRate = 48000;
    u32 uBufferFrames = 1024;
    ESink eSink = SINK_NULL;
    const char* pWavPath = nullptr;   // SINK_WAV
    bool bPaced = false;              // SINK_WAV: a thread renders on the monotonic clock instead of the caller
    u32 uStreamWaitMs = 0;            // stepped sinks: how long a short stream waits for its read
    const char* pCaptureWav = nullptr;  // capture fed from this WAV, looping
    i32 iLoopbackDelay = -1;          // >= 0: capture is the output, delayed by this many frames
    bool bCaptureDevice = false;      // SDL2 capture when a device exists
};

// Streams read through streamHook; banks through bankHook (streamHook when null).
Result Init(const SInitSettings& settings, IIOHook* streamHook, IIOHook* bankHook = nullptr);
// Opens the SDL devices the settings ask for (output, capture) on a thread
// of its own and returns at once; a sink without a device becomes paced.
Result StartDevices();
// Returns once the devices StartDevices asked for are open (or refused).
void WaitForDevices();
// Frees what SDL keeps for the calling thread; for a thread about to end.
void ReleaseThreadState();
void Term();
bool IsInitialized();
// The WAV sink's file lost a write or its close since Init (logged once,
// naming the file): it is not whole.
bool HasWavFailed();
u32 GetSampleRate();
ESink GetSink();

Result RegisterGameObj(GameObjectId object);
Result UnregisterGameObj(GameObjectId object);
bool IsGameObjRegistered(GameObjectId object);

// Loads through the hook (blocking). Errors name the file on log channel 1.
Result LoadBank(const char* fileName, UniqueId& bankId);
Result LoadBankMemory(const void* data, size_t size, const char* nameForErrors, UniqueId& bankId);
Result UnloadBank(UniqueId bankId);
u32 GetLoadedBankCount();
bool HasEvent(UniqueId eventId);

PlayingId PostEvent(UniqueId eventId, GameObjectId object, u32 flags = 0, EventCallbackFn callback = nullptr,
                    void* cookie = nullptr, u32 externalCount = 0, const SExternalSource* externals = nullptr);
PlayingId PostDialogueEvent(UniqueId eventId, const u32* args, u32 argCount, GameObjectId object, u32 flags = 0,
                            EventCallbackFn callback = nullptr, void* cookie = nullptr);
void StopPlayingId(PlayingId id);

Result SetRTPCValue(UniqueId param, f32 value, GameObjectId object = kNoGameObject, u32 rampMs = 0,
                    ECurve curve = CURVE_LINEAR);
// The value a voice on the object hears: its own, else the global, else the default.
Result GetRTPCValue(UniqueId param, GameObjectId object, f32& value);
Result SetSwitch(UniqueId group, UniqueId state, GameObjectId object);
Result SetState(UniqueId group, UniqueId state);
UniqueId GetState(UniqueId group);

void SetAudioInputCallbacks(AudioInputSamplesFn samples, AudioInputFormatFn format);

// Streamed sources of a playing event move together.
struct SPlayingStatus {
    bool bActive = false;    // still playing (or paused)
    bool bPaused = false;
    bool bBuffered = false;  // every stream opened and its buffer full; once playing, not starving
    bool bStarving = false;  // a stream ran dry while playing
    bool bEnded = false;     // played out (still active while held at its end)
    bool bFailed = false;    // a stream failed to open or decode
    u64 uPosition = 0;       // in frames of the first stream (the song), at uSourceRate
    u32 uSourceRate = 0;     // the first stream's rate, once it is open
    u64 uLength = 0;         // the longest stream's length, in those frames
    u64 uRendered = 0;       // the engine's frames rendered when this was taken
};
Result GetPlayingStatus(PlayingId id, SPlayingStatus& out);
Result PausePlayingId(PlayingId id);
Result ResumePlayingId(PlayingId id);
Result SeekPlayingId(PlayingId id, u64 frame);
Result SetPlayingTempo(PlayingId id, f32 tempo);  // 1 plays at speed; pitch is kept
// Puts id on leader's clock (0: off it again). Once the leader is let go,
// id's position moves by what the leader plays from where each stood when
// linked or last sought, whether or not id's own output keeps up: output
// that falls behind (a late start, a stall) is skipped, output ahead waits
// for the leader (so a paused leader holds id too). Before the leader is
// first let go, once it has ended, or while it has failed, id runs on its
// own. A leader follows nobody and a follower leads nobody.
Result FollowPlayingId(PlayingId id, PlayingId leader);
// A follower's seek paired with a point of its leader's clock: id at frame
// goes with the leader at leaderFrame (in the leader's frames), however far
// the leader has played meanwhile. Without a leader, a plain seek.
Result SeekPlayingIdWith(PlayingId id, u64 frame, u64 leaderFrame);
u32 GetActiveVoiceCount();

// Stepped sinks: mix frames (stereo, interleaved) into out, or into the sink.
void RenderFrames(f32* out, u32 frames);
void Step(u32 frames);
// Opens and reads streams without rendering (waiting at most waitMs per read).
void PumpStreams(u32 waitMs);
// The game marks each of its frames; the paced sink then keeps in step
// with them (it stops waiting for a game that marks none for a second).
void MarkGameFrame();
u64 GetRenderedFrames();

// Capture: mono float blocks from the device, the WAV feeder or the loopback.
using CaptureListenerFn = void (*)(void* cookie, const f32* mono, u32 frames, u64 firstFrame);
void SetCaptureListener(CaptureListenerFn listener, void* cookie);
bool HasCaptureSource();

// First frame at which a voice of the playing id produced output, or ~0.
u64 GetPlayingStartFrame(PlayingId id);

}  // namespace Snd
