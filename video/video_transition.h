#pragma once
// The set list's video transitions: three timelines (white-out, black-out and
// the negative pulse) that fade the crowd video through white or black, the
// post effect whose level follows the crowd's state, the blur the interface
// switches, and the transition state the game reads.
//
// Timeline files ("Setlists/NAME/SetListWhiteOut.xml" and its two twins) are
// our own format: a length in seconds and keys whose values are linear
// between them, 0 transparent to 1 opaque.
//
//   <timeline length="2.0">
//     <key time="0.0" value="0.0"/>
//     <key time="1.0" value="1.0"/>
//   </timeline>
//
// Keys in rising time order, times within 0..length, values within 0..1, at
// most 64 keys; length above 0 and at most 600 seconds.
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "render/particle/particle_manager.h"
#include "video/video_bloom.h"
#include "video/video_manager.h"

#include <memory>
#include <string>

class CTransitionTimeline {
public:
    static constexpr u32 kMaxKeys = 64;
    static constexpr size_t kMaxSize = 16 * 1024;

    // False with the reason; the timeline is left as it was.
    bool Read(const char* text, size_t size, std::string& error);
    bool IsLoaded() const { return m_uKeys > 0; }
    void Clear() { m_uKeys = 0; m_fTime = 0.0f; }
    void Rewind() { m_fTime = 0.0f; }
    void Advance(f32 dt);
    f32 GetTime() const { return m_fTime; }
    f32 GetLength() const { return m_fLength; }
    bool IsDone() const { return m_fTime >= m_fLength; }
    f32 GetValue() const { return ValueAt(m_fTime); }
    f32 ValueAt(f32 t) const;
    u32 GetKeyCount() const { return m_uKeys; }
    // Sets a key's value (0..1); false for a key it lacks.
    bool SetValue(u32 key, f32 value);

private:
    struct SKey {
        f32 time = 0.0f;
        f32 value = 0.0f;
    };
    SKey m_aKeys[kMaxKeys];
    u32 m_uKeys = 0;
    f32 m_fLength = 0.0f;
    f32 m_fTime = 0.0f;
};

// EVENT_UI_CHANGE_TRANSITION_BLUR_STATE carries the game's payload object,
// which this layer cannot see: the game installs the reader that takes the
// blur out of it, so that every poster reaches the game and the video alike.
struct SVideoBlurRequest {
    bool blurOn = false;
    i32 value = 0;
};
namespace VideoBlurEvent {
constexpr const char* kEvent = "EVENT_UI_CHANGE_TRANSITION_BLUR_STATE";
using Reader = bool (*)(u32 kind, uptr value, SVideoBlurRequest& out);
void SetReader(Reader reader);
// False without a reader or for an argument that is not the payload.
bool Read(u32 kind, uptr value, SVideoBlurRequest& out);
}  // namespace VideoBlurEvent

// What the bloom post effect draws with: its level, whether it changed since
// the renderer last took it, and the blur.
struct SVideoPostEffect {
    f32 level = 0.0f;
    bool changed = false;
    bool blurOn = false;
    i32 blurValue = 0;
};

class CSetlistTransitionController {
public:
    enum ETimeline : u32 { kWhiteOut = 0, kBlackOut = 1, kNegativePulse = 2, kTimelines = 3 };
    enum EState : i32 { kNegative = 0, kPositive = 1 };
    static constexpr f32 kFullLevel = 1.0f;
    static constexpr const char* kPositiveStarted = "EVENT_VIDEO_TRANSITION_CROWD_POSITIVE_STARTED";
    static constexpr const char* kNegativeStarted = "EVENT_VIDEO_TRANSITION_CROWD_NEGATIVE_STARTED";

    CSetlistTransitionController();
    ~CSetlistTransitionController();

    // The particle effects of the crowd's two states.
    static constexpr const char* kParticleFiles[2] = {"Particles/SetlistCrowdNegative.xml",
                                                      "Particles/SetlistCrowdPositive.xml"};

    // The particle manager Setup makes the effects with (null: none).
    void SetParticleManager(CParticleManager* particles) { m_pParticles = particles; }
    // Takes the output and the two video sources (positive, negative),
    // makes the two particle effects (the current state's emitting) and
    // starts listening for the blur event.
    bool Setup(CVideoOutput* output, const Pointer<CVideoObject>& first, const Pointer<CVideoObject>& second);
    // The effect of a state (0 negative, 1 positive); null when not made.
    CParticleSystemInstance* GetParticleEffect(i32 state) const { return m_aEffects[state ? 1 : 0].Get(); }
    bool IsSetUp() const { return m_pOutput != nullptr; }
    // Rewinds the three timelines, the black-out current; not while locked.
    void ResetTransitions();
    void SetLocked(bool locked) { m_bLocked = locked; }
    // Loads the set list's three timelines when none are loaded and the name
    // is a plain folder name.
    bool LoadSetlistTransitions(const char* setlist);
    bool AreTimelinesLoaded() const;
    // The crowd's state: a change posts the started event of the new one.
    void SetState(i32 state);
    i32 GetState() const { return m_iState; }
    // Full level in state 0, half in state 1; marks the effect changed.
    void ApplyTransitionState();
    // 0 the white-out, anything else the black-out.
    void SelectTimeline(i32 which);
    u32 GetCurrentTimeline() const { return m_uCurrent; }
    bool SetTimelineValue(u32 key, f32 value);
    CTransitionTimeline& GetTimeline(u32 which) { return m_aTimelines[which < kTimelines ? which : 0]; }
    void Suspend();
    void Resume();
    bool IsSuspended() const { return m_bSuspended; }
    u32 GetSuspendCount() const { return m_uSuspendCount; }
    // Overrides the pulse with 1 - (1 - base) x level until cleared.
    void SetNegativePulse(f32 level);
    void ClearNegativePulse();
    bool IsNegativePulseOverridden() const { return m_bPulseOverride; }
    f32 GetNegativePulseValue() const;
    // Advances the current timeline and the pulse (not while suspended).
    void Update(f32 dt);
    // The overlay this frame: its colour (white or black) and opacity.
    void SubmitTransition();
    f32 GetSubmittedOpacity() const { return m_fSubmitted; }
    u32 GetSubmittedColour() const { return m_uSubmittedColour; }
    // Draws the overlay over the bound frame buffer; tier 0 devices draw
    // none. GL context current.
    void DrawTransition(u32 deviceTier);
    // Draws the video frame (a GL texture) with the bloom post effect at the
    // level and blur set last, over the bound frame buffer.
    bool DrawPostEffect(u32 texture, u32 width, u32 height);
    // Deletes the GL objects (GL context current).
    void ReleaseGpuObjects();
    SVideoPostEffect& GetPostEffect() { return m_postEffect; }

private:
    void OnBlur(u32 context, u32 kind, u32 reserved, uptr value);

    void MakeParticleEffects();
    void ShowParticleEffect();

    CVideoOutput* m_pOutput = nullptr;
    CParticleManager* m_pParticles = nullptr;
    Pointer<CParticleSystemInstance> m_aEffects[2];
    Pointer<CVideoObject> m_aSources[2];
    CTransitionTimeline m_aTimelines[kTimelines];
    u32 m_uCurrent = kBlackOut;
    bool m_bLocked = false;
    i32 m_iState = kNegative;
    bool m_bSuspended = false;
    u32 m_uSuspendCount = 0;
    bool m_bPulseOverride = false;
    f32 m_fPulseLevel = 0.0f;
    f32 m_fSubmitted = 0.0f;
    u32 m_uSubmittedColour = 0;
    bool m_bListening = false;
    SVideoPostEffect m_postEffect;
    CVideoBloomPass m_bloom;
    u32 m_uProgram = 0;
    i32 m_iColourUniform = -1;
};

class CTrackVideoSession;

// The transition state the game reads.
class CVideoTransitionManager {
public:
    // 0 while videos are off or the transition is disabled, else 1 while the
    // positive version shows: the session's switch handler says so when a
    // session is set, else the value set last.
    i32 GetTransitionState() const;
    void SetEnabled(bool enabled) { m_bEnabled = enabled; }
    bool IsEnabled() const { return m_bEnabled; }
    void SetPositive(bool positive) { m_bPositive = positive; }
    void SetSession(const CTrackVideoSession* session) { m_pSession = session; }
    // Seconds the positive version has shown, advanced by the caller.
    f32 positiveTime = 0.0f;

private:
    bool m_bEnabled = true;
    bool m_bPositive = false;
    const CTrackVideoSession* m_pSession = nullptr;
};

// The video channel's output: the manager's output the channel shows now,
// and the transition sets made for it (set up on that output with the
// manager's video objects of slots 3 and 1).
class CVideoChannelOutput {
public:
    explicit CVideoChannelOutput(Pointer<CVideoManager> manager) : m_pManager(std::move(manager)) {}
    // The output shown now, or null without a manager.
    CVideoOutput* GetCurrentOutput() const { return m_pManager ? &m_pManager->GetOutput() : nullptr; }
    CVideoManager* GetManager() const { return m_pManager.Get(); }
    // A new transition set for this output (its particle effects made with
    // the manager given, if any); null without a video manager.
    std::unique_ptr<CSetlistTransitionController> CreateTransitionSet(CParticleManager* particles = nullptr) const;

private:
    Pointer<CVideoManager> m_pManager;
};
