/*
 * Covers the picture with a white or black fade that follows keyed timelines read from a set
 * list's folder, and keeps the blur, level and particles that go with the positive or negative
 * state. Setup stores the output, makes the effects and subscribes to the blur event. Update moves
 * the timelines, SubmitTransition copies opacity and colour into members, and DrawTransition draws
 * from those copies alone. Blur events and ApplyTransitionState fill one post-effect record, which
 * DrawPostEffect hands to the bloom.
 */
#include "video/video_transition.h"
#include "video/video_gl_program.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "core/xml/xml_parse.h"
#include "core/xml/xml_value.h"
#include "storage/asset/asset.h"
#include "video/track_video_session.h"
#include "video/video_descriptor.h"
#include "video/video_settings.h"
#include "core/string/number_text.h"

#include <GLES3/gl3.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// The whole text must be one finite number: "1.5" passes, while "1.5s", "inf" and an empty or null
// text fail and leave out untouched.
bool ParseFloat(const char* text, f32& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    const double v = NumberText::ToDouble(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(v)) return false;
    out = f32(v);
    return true;
}

// Entry i fills timeline i in LoadSetlistTransitions, so this order decides which file drives
// which fade.
const char* const kTimelineFiles[CSetlistTransitionController::kTimelines] = {
    "Setlists/%s/SetListWhiteOut.xml", "Setlists/%s/SetListBlackOut.xml", "Setlists/%s/SetListNegativePulse.xml"};

// Needs no vertex buffer: gl_VertexID 0 to 3 gives the corners (-1,-1), (1,-1), (-1,1) and (1,1),
// which a triangle strip joins over the whole viewport.
const char* kVertex =
    "#version 300 es\n"
    "void main() {\n"
    "  vec2 p = vec2(float((gl_VertexID & 1) * 2 - 1), float((gl_VertexID >> 1) * 2 - 1));\n"
    "  gl_Position = vec4(p, 0.0, 1.0);\n"
    "}\n";
const char* kFragment =
    "#version 300 es\n"
    "precision mediump float;\n"
    "uniform vec4 u_colour;\n"
    "out vec4 o_colour;\n"
    "void main() { o_colour = u_colour; }\n";

}  // namespace

// Keys are gathered in a local array and reach the members only after every check has passed, so a
// failed read leaves the earlier timeline as it was.
bool CTransitionTimeline::Read(const char* text, size_t size, std::string& error) {
    XmlDocument doc;
    std::vector<char> copy;
    const XmlElement* root =
        VideoDescriptor::ParseSmallDocument(text, size, kMaxSize, "timeline", "timeline", doc, copy, error);
    if (!root) return false;
    f32 length = 0.0f;
    if (!ParseFloat(XmlNode::GetAttributeValue(root, "length"), length) || length <= 0.0f || length > 600.0f) {
        error = "length is not a number of seconds above 0 and at most 600";
        return false;
    }
    SKey keys[kMaxKeys];
    u32 n = 0;
    for (const XmlElement* k = root->first_node(); k; k = k->next_sibling()) {
        if (!XmlNode::NameEquals(k, "key")) continue;
        // Tested before the write: one key too many fails the whole read instead of running past
        // the array.
        if (n == kMaxKeys) {
            error = "more than 64 keys";
            return false;
        }
        SKey key;
        if (!ParseFloat(XmlNode::GetAttributeValue(k, "time"), key.time) ||
            !ParseFloat(XmlNode::GetAttributeValue(k, "value"), key.value)) {
            error = "a key lacks a numeric time or value";
            return false;
        }
        if (key.time < 0.0f || key.time > length || key.value < 0.0f || key.value > 1.0f) {
            error = "a key lies outside the timeline or 0..1";
            return false;
        }
        // Equal times are allowed and make a step: with keys (0, 0), (1, 0), (1, 1), (2, 1),
        // ValueAt gives 0 at t = 1 and 1 just after.
        if (n > 0 && key.time < keys[n - 1].time) {
            error = "keys are not in time order";
            return false;
        }
        keys[n++] = key;
    }
    if (n == 0) {
        error = "no keys";
        return false;
    }
    std::memcpy(m_aKeys, keys, sizeof keys);
    m_uKeys = n;
    m_fLength = length;
    m_fTime = 0.0f;
    return true;
}

// Time only moves forward here and stops at the length, so a finished timeline holds its end value
// until it is rewound or read again.
void CTransitionTimeline::Advance(f32 dt) {
    if (dt <= 0.0f) return;
    m_fTime += dt;
    if (m_fTime > m_fLength) m_fTime = m_fLength;
}

// Holds the first value before the first key and the last value after the last key, with straight
// lines between: keys (0, 0) and (2, 1) give 0.25 at t = 0.5.
f32 CTransitionTimeline::ValueAt(f32 t) const {
    if (m_uKeys == 0) return 0.0f;
    if (t <= m_aKeys[0].time) return m_aKeys[0].value;
    for (u32 i = 1; i < m_uKeys; ++i) {
        const SKey& a = m_aKeys[i - 1];
        const SKey& b = m_aKeys[i];
        if (t <= b.time) {
            const f32 span = b.time - a.time;
            return span > 0.0f ? a.value + (b.value - a.value) * (t - a.time) / span : b.value;
        }
    }
    return m_aKeys[m_uKeys - 1].value;
}

// Clamps to the 0..1 range that Read demands, so 1.7 is stored as 1. Key times stay as they are,
// which keeps their order valid.
bool CTransitionTimeline::SetValue(u32 key, f32 value) {
    if (key >= m_uKeys || !std::isfinite(value)) return false;
    m_aKeys[key].value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    return true;
}

namespace {
// While this is null, Read reports failure and OnBlur drops the event.
std::atomic<VideoBlurEvent::Reader> g_blurReader{nullptr};
}

void VideoBlurEvent::SetReader(Reader reader) { g_blurReader.store(reader); }

bool VideoBlurEvent::Read(u32 kind, uptr value, SVideoBlurRequest& out) {
    // Loaded once, so a SetReader on another thread cannot change the pointer between the test and
    // the call.
    const Reader reader = g_blurReader.load();
    return reader && reader(kind, value, out);
}

CSetlistTransitionController::CSetlistTransitionController() = default;

// Unsubscribes with the same object and method as Setup, so no event reaches a destroyed
// controller. The event manager may already be shut down, hence the second test.
CSetlistTransitionController::~CSetlistTransitionController() {
    if (m_bListening && EventManager::Instance().IsInitialised())
        EventManager::Instance().Unsubscribe(VideoBlurEvent::kEvent,
                                             EventDelegate(this, &CSetlistTransitionController::OnBlur));
}

// A null output fails before anything changes. Calling again replaces the sources, keeps effects
// already made and does not subscribe twice; if the event manager was not up the first time, a
// later call subscribes.
bool CSetlistTransitionController::Setup(CVideoOutput* output, const Pointer<CVideoObject>& first,
                                         const Pointer<CVideoObject>& second) {
    if (!output) return false;
    m_pOutput = output;
    m_aSources[0] = first;
    m_aSources[1] = second;
    MakeParticleEffects();
    EventManager& events = EventManager::Instance();
    if (!m_bListening && events.IsInitialised())
        m_bListening = events.Subscribe(VideoBlurEvent::kEvent,
                                        EventDelegate(this, &CSetlistTransitionController::OnBlur));
    return true;
}

void CSetlistTransitionController::MakeParticleEffects() {
    if (!m_pParticles) return;
    for (u32 i = 0; i < 2; ++i) {
        // An effect that failed to load stays null, so the next Setup tries it again while the
        // other is kept.
        if (m_aEffects[i]) continue;
        const char* path = kParticleFiles[i];
        if (!m_pParticles->FindSystem(path)) {
            Pointer<CGenericFileContainer> file = CGenericFileHandler::ReadWholeFile(path);
            if (!file || !m_pParticles->LoadSystemFromMemory(path, file->GetBuffer(), u32(file->GetSize()))) {
                Log::Print(1, "video", "set-list particle effect \"%s\" not loaded: %s", path,
                           file ? "it is not a particle system" : "it cannot be read");
                continue;
            }
        }
        m_aEffects[i] = m_pParticles->CreateInstance(path, {0.0f, 0.0f, 0.0f, 1.0f}, 0);
    }
    ShowParticleEffect();
}

// The current state's effect emits; the other's particles fade out.
void CSetlistTransitionController::ShowParticleEffect() {
    // The effect's index is compared with the state itself, so kParticleFiles must be in state
    // order.
    for (i32 i = 0; i < 2; ++i)
        if (m_aEffects[i]) m_aEffects[i]->SetEnabled(i == m_iState ? 1u : 0u);
}

void CSetlistTransitionController::OnBlur(u32, u32 kind, u32, uptr value) {
    SVideoBlurRequest data;
    if (!VideoBlurEvent::Read(kind, value, data)) return;
    m_postEffect.blurOn = data.blurOn;
    m_postEffect.blurValue = data.value;
    m_postEffect.changed = true;
}

void CSetlistTransitionController::ResetTransitions() {
    if (m_bLocked) return;
    for (CTransitionTimeline& t : m_aTimelines) t.Rewind();
    m_uCurrent = kBlackOut;
}

// One loaded timeline is enough, so LoadSetlistTransitions does not run again even after a partial
// load.
bool CSetlistTransitionController::AreTimelinesLoaded() const {
    for (const CTransitionTimeline& t : m_aTimelines)
        if (t.IsLoaded()) return true;
    return false;
}

bool CSetlistTransitionController::LoadSetlistTransitions(const char* setlist) {
    if (AreTimelinesLoaded() || !setlist || !*setlist) return false;
    // The name becomes a folder: it may not climb out of "Setlists/".
    if (std::strlen(setlist) > 63 || std::strstr(setlist, "..") || std::strpbrk(setlist, "/\\:%")) {
        Log::Print(1, "video", "refused set list name \"%s\"", setlist);
        return false;
    }
    bool all = true;
    for (u32 i = 0; i < kTimelines; ++i) {
        // The name has at most 63 characters, so the longest path is 9 + 63 + 25 = 97 and fits.
        char path[160];
        std::snprintf(path, sizeof path, kTimelineFiles[i], setlist);
        Pointer<CGenericFileContainer> file = CGenericFileHandler::ReadWholeFile(path);
        std::string error;
        if (!file) {
            error = "it cannot be read";
        } else if (m_aTimelines[i].Read(file->GetBuffer(), file->GetSize(), error)) {
            continue;
        }
        Log::Print(1, "video", "transition timeline \"%s\" not loaded: %s", path, error.c_str());
        all = false;
    }
    return all;
}

// Any non-zero state means positive. A repeated state returns early, so each event marks a real
// change. While suspended, the state and particles still switch but no event is posted, and Resume
// does not make up for it.
void CSetlistTransitionController::SetState(i32 state) {
    state = state ? kPositive : kNegative;
    if (state == m_iState) return;
    m_iState = state;
    ShowParticleEffect();
    EventManager& events = EventManager::Instance();
    if (IsSetUp() && !m_bSuspended && events.IsInitialised())
        events.Post(CEventName(state == kPositive ? kPositiveStarted : kNegativeStarted), EventArgNone);
}

// SetState leaves the level alone; this call sets it, full for negative and half for positive.
void CSetlistTransitionController::ApplyTransitionState() {
    m_postEffect.level = m_iState == kNegative ? kFullLevel : kFullLevel * 0.5f;
    m_postEffect.changed = true;
}

void CSetlistTransitionController::SelectTimeline(i32 which) { m_uCurrent = which == 0 ? kWhiteOut : kBlackOut; }

bool CSetlistTransitionController::SetTimelineValue(u32 key, f32 value) {
    return m_aTimelines[m_uCurrent].SetValue(key, value);
}

// Suspensions nest: only the first one freezes the effects, and two calls need two Resumes before
// anything moves again.
void CSetlistTransitionController::Suspend() {
    if (m_uSuspendCount++ != 0) return;
    m_bSuspended = true;
    for (Pointer<CParticleSystemInstance>& e : m_aEffects)
        if (e) e->SetFrozen(true);
}

void CSetlistTransitionController::Resume() {
    // An unmatched Resume is ignored, since counting below zero would upset the nesting.
    if (m_uSuspendCount == 0) return;
    if (--m_uSuspendCount != 0) return;
    m_bSuspended = false;
    for (Pointer<CParticleSystemInstance>& e : m_aEffects)
        if (e) e->SetFrozen(false);
}

void CSetlistTransitionController::SetNegativePulse(f32 level) {
    if (!std::isfinite(level)) return;
    m_bPulseOverride = true;
    m_fPulseLevel = level;
}

void CSetlistTransitionController::ClearNegativePulse() { m_bPulseOverride = false; }

// The override scales the pulse's distance from 1: base 0.4 at level 0.5 gives 1 - 0.6 * 0.5 =
// 0.7. Level 0 gives a flat 1, level 1 the timeline's own value.
f32 CSetlistTransitionController::GetNegativePulseValue() const {
    const f32 base = m_aTimelines[kNegativePulse].GetValue();
    return m_bPulseOverride ? 1.0f - (1.0f - base) * m_fPulseLevel : base;
}

void CSetlistTransitionController::Update(f32 dt) {
    if (m_bSuspended) return;
    m_aTimelines[m_uCurrent].Advance(dt);
    // The pulse runs beside the selected fade. SelectTimeline and ResetTransitions pick only white
    // or black out, so it does not advance twice.
    m_aTimelines[kNegativePulse].Advance(dt);
}

void CSetlistTransitionController::SubmitTransition() {
    // A suspended controller submits opacity 0, which DrawTransition skips, so the fade vanishes
    // rather than freezing on screen.
    m_fSubmitted = m_bSuspended ? 0.0f : m_aTimelines[m_uCurrent].GetValue();
    m_uSubmittedColour = m_uCurrent == kWhiteOut ? 0xFFFFFFu : 0x000000u;
}

void CSetlistTransitionController::DrawTransition(u32 deviceTier) {
    if (deviceTier == 0 || m_fSubmitted <= 0.0f) return;
    // Linked at the first visible draw, with the GL context current. A failed link leaves the
    // program 0, so the next draw tries again.
    if (m_uProgram == 0) {
        const GLuint p = VideoGL::LinkProgram(kVertex, kFragment, "transition overlay");
        if (!p) return;
        m_uProgram = p;
        m_iColourUniform = glGetUniformLocation(p, "u_colour");
    }
    // Both submitted colours are grey levels, so one number serves all three channels. White at
    // opacity 0.25 over 0.4 gives 0.25 + 0.75 * 0.4 = 0.55.
    const f32 c = m_uSubmittedColour ? 1.0f : 0.0f;
    glUseProgram(m_uProgram);
    glUniform4f(m_iColourUniform, c, c, c, m_fSubmitted);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisable(GL_BLEND);
    glUseProgram(0);
}

bool CSetlistTransitionController::DrawPostEffect(u32 texture, u32 width, u32 height) {
    // Handed over before the draw, so changes made since the last one count in this picture.
    m_bloom.Take(m_postEffect);
    return m_bloom.Draw(texture, width, height);
}

void CSetlistTransitionController::ReleaseGpuObjects() {
    m_bloom.ReleaseGpuObjects();
    if (m_uProgram) glDeleteProgram(m_uProgram);
    // Zero makes a second call skip the delete and lets DrawTransition link the program afresh.
    m_uProgram = 0;
}

// Videos being off or the manager disabled gives 0 whatever else is set. After that a session
// decides, and the manager's own flag counts only without one.
i32 CVideoTransitionManager::GetTransitionState() const {
    if (!VideoSettings::AreVideosEnabled() || !m_bEnabled) return 0;
    if (m_pSession) return m_pSession->IsPositive() ? 1 : 0;
    return m_bPositive ? 1 : 0;
}

std::unique_ptr<CSetlistTransitionController> CVideoChannelOutput::CreateTransitionSet(CParticleManager* particles) const {
    if (!m_pManager) return nullptr;
    auto set = std::make_unique<CSetlistTransitionController>();
    // Must come before Setup, which makes the particle effects and skips them when there is no
    // particle manager.
    set->SetParticleManager(particles);
    set->Setup(&m_pManager->GetOutput(), m_pManager->GetVideoObject(3), m_pManager->GetVideoObject(1));
    return set;
}
