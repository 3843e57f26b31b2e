/*
 * Drives a guitar player's highway in the HUD: it loads the models and effects, scrolls and places
 * the surface, draws bar and beat lines, runs the flashes and posts events as the highway enters,
 * pauses or leaves. Activate loads everything and then subscribes to screen rotation; Deactivate
 * undoes both. In a frame, Update advances the scroll offset, flashes and highway placement, and
 * Render turns that stored state into submitted models. UpdateFade runs the base fade first and
 * then compares its state with latches from the previous call, so an event is posted on a change
 * and not on every frame.
 */
#include "hud/highway/guitar_highway_view.h"

#include "core/hash/hash_name.h"
#include "core/memory/heap_manager.h"
#include "game/chart/tempo_map.h"
#include "game/config/guitar_hud_type.h"
#include "game/config/hud_common_config.h"
#include "game/payload/player_payloads.h"
#include "game/session/players.h"
#include "hud/hud_system.h"
#include "hud/scene/hud_scene.h"
#include "hud/views/hud_game_link.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
constexpr f32 kPi = 3.14159265f;

Pointer<CMSBModelInstance> FindModelDefault(const char* name) { return CMSBModelInstance::Find(name); }
// Shared by all views. It is never null: SetModelFinder puts the default back when given null, so
// FindModel can call it unchecked.
CHUDGuitarHighwayView::ModelFinder g_finder = &FindModelDefault;

// Rose and Fell compare this frame's condition with its latch from the last stored frame, so a
// condition that merely holds gives neither.
bool Rose(bool now, u8 before) { return now && !before; }
bool Fell(bool now, u8 before) { return !now && before; }

void SetNodeVisible(CMSBModelInstance* model, u32 hash, bool visible) {
    // A hash of 0 means the configuration names no node, so it is skipped rather than looked up.
    if (!model || !hash) return;
    if (CSceneNode* n = model->FindNode(hash)) CMSBModelInstance::SetNodeVisibility(n, visible ? 1 : 2);
}

const SHUDCommonSettings* Settings() {
    const CHUDCommonConfig* c = HUDCommonConfig::Get();
    return c ? &c->settings : nullptr;
}

CSceneLayer* SceneTarget(const CHUDSystem* system) {
    const CHUDScene* scene = system ? system->GetScene() : nullptr;
    return scene ? scene->GetSceneLayer() : nullptr;
}
}  // namespace

// Affects later lookups only; models a view already holds stay as they are.
void CHUDGuitarHighwayView::SetModelFinder(ModelFinder finder) { g_finder = finder ? finder : &FindModelDefault; }

Pointer<CMSBModelInstance> HighwayRules::FindModel(const char* name) {
    return name && name[0] ? g_finder(name) : Pointer<CMSBModelInstance>();
}

// ---------------------------------------------------------------------------
// Flashes

void SHighwayFlash::Start(f32 startPosition, f32 startPeriod) {
    // Only an idle flash takes the new start; any other (a finished one
    // included, which has not reset yet) restarts from its own phase.
    if (state == kIdle) {
        // The phase is not set here: it follows from position and period at the first advance, two
        // steps from now, because the next Step only zeroes the output and moves on to kOnce.
        position = startPosition;
        period = startPeriod;
        state = kStartOnce;
    } else {
        // A flash in the looping kRunning state also comes through here, and since kRestart leads
        // to kOnce it then plays out once and ends.
        state = kRestart;
    }
}

// Moves the flash one frame along its state machine. The start and restart states use up a whole
// step without advancing, and kOnce needs one step to become kFinished and another to reset, so
// the last output stays up until then. kRunning never tests the phase and goes on until something
// else changes the state.
void SHighwayFlash::Step(f32 dt, bool fail, f32 songTime) {
    auto advance = [&] {
        if (fail) {
            // A duration of practically 0 would divide by zero, so the ramp stays at 0 and the
            // amplitude is full at once.
            if (duration >= -0.00001f && duration <= 0.00001f) {
                ramp = 0.0f;
                amplitude = 1.0f;
            } else {
                ramp = std::fmin((songTime - startTime) / duration, 1.0f);
            }
            // The pulse speeds up as the ramp fills: at ramp 0 the position moves at normal speed,
            // at 0.5 at 3.5 times and at 1 at 6 times.
            position += (1.0f + 5.0f * ramp) * dt;
            if (amplitude < 1.0f) amplitude = std::fmin(amplitude + 0.1f * dt, 1.0f);
            phase = period > 0.0f ? position / period : 1.0f;
            // The cube flattens the top of the pulse. With amplitude 1, phase 0 gives d = -1 and
            // output 0, and phase 0.5 gives d = 0 and output 1. At phase 1/6 the sine is 0.5, so d
            // = -0.5 and the output is already 0.875.
            const f32 d = amplitude * std::sin(kPi * phase) - 1.0f;
            output = 1.0f + d * d * d;
        } else {
            position += dt;
            // A period of 0 or less counts as a completed pulse, which avoids the division and
            // lets kOnce finish on its next step.
            phase = period > 0.0f ? position / period : 1.0f;
            output = std::sin(kPi * phase);
        }
    };
    switch (state) {
    case kStart:
        output = 0.0f;
        state = kRunning;
        break;
    case kStartOnce:
        output = 0.0f;
        state = kOnce;
        break;
    case kRestart:
        // Past the peak the phase is mirrored to the rising side, where the sine has the same
        // value: 0.8 becomes 0.2. The flash brightens again from its present level instead of
        // jumping, and position is recomputed because the next advance derives the phase from it.
        if (phase > 0.5f) {
            phase = 1.0f - phase;
            position = phase * period;
        }
        state = kOnce;
        break;
    case kOnce:
    case kOnce2:
        if (phase >= 1.0f) state = kFinished;
        else advance();
        break;
    case kRunning:
        advance();
        break;
    case kFinished:
        Reset();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Markers

void HighwayMarkers::BeatsOfSignature(u32 n, u32 d, u32& beats, bool& pattern) {
    // Gives the number of beat divisions in a measure: 4/4 gives 4, 6/8 gives 2, 4/8 gives 2, and
    // 7/8 gives 7 with the pattern set. Denominators other than 4 and 8 give 0, which the caller
    // takes as no beat lines. The n % 3 test must come before the plain halving, or 6/8 would give
    // 3.
    pattern = false;
    if (d == 4) beats = n;
    else if (d == 8 && n % 3 == 0) beats = n / 3;
    else if (d == 8 && (n == 5 || n == 7)) beats = n, pattern = true;
    else if (d == 8) beats = n / 2;
    else beats = 0;
}

// Says whether division j of k gets a line, for measures of 5 or 7 eighths. With k = 7 it allows 2
// and 4, grouping the measure as 2+2+3; with k = 5 it allows only 2, giving 2+3. Each answer
// depends on the one before, so the loop replays from 1.
bool HighwayMarkers::PatternAllows(u32 j, u32 k) {
    // Beat 1 never is; a later one only when the one before was not and it
    // is not one of the measure's last two.
    bool previous = false, allowed = false;
    for (u32 i = 1; i <= j; ++i) {
        allowed = i > 1 && i - 1 + 2 < k && !previous;
        previous = allowed;
    }
    return allowed;
}

// Turns the view distances into song times around now. At speed 10, a viewFuture of 20 reaches 2
// seconds ahead. Without a positive speed both ends are now, so the window is empty rather than
// infinite.
void CHUDGuitarHighwayView::LookWindow(f32& lo, f32& hi) const {
    const SHighwayTuning t = Tuning();
    const auto* data = reinterpret_cast<const CHUDGuitarDataView*>(m_pWindow);
    const f32 now = data ? data->GetSongTime() : 0.0f;
    const f32 speed = m_pCustom && m_iPlayerIndex >= 0 ? m_pCustom->GetSpeed(u32(m_iPlayerIndex)) : 0.0f;
    const f32 behind = speed > 0.0f ? t.viewPast / speed : 0.0f;
    const f32 ahead = speed > 0.0f ? t.viewFuture / speed : 0.0f;
    lo = now - behind;
    hi = now + ahead;
}

void CHUDGuitarHighwayView::DrawMarkers(CMSBModelInstance* bar, CMSBModelInstance* beat, u32 sortKey, f32 intensity) {
    // Both lists are per frame and keep their capacity when cleared, which is what lets Draw add
    // to them without allocating.
    m_drawnBars.clear();
    m_drawnBeats.clear();
    DrawTempoMarkers(bar, beat, sortKey, intensity);
    DrawChartMarkers(bar, beat, sortKey, intensity);
}

namespace {
// A measure number from the tempo map, clamped: a window stretched by a
// tiny speed can reach measures no 32-bit integer holds.
i64 MeasureIndex(f32 v) {
    // Written as a negated comparison so that NaN lands here too and becomes 0. The upper bound
    // rounds to 2147483648 as a float, so values from there on are clamped.
    if (!(v > -2147483648.0f)) return v != v ? 0 : INT32_MIN;
    if (v >= 2147483647.0f) return INT32_MAX;
    return i64(v);
}
}  // namespace

void CHUDGuitarHighwayView::DrawTempoMarkers(CMSBModelInstance* bar, CMSBModelInstance* beat, u32 sortKey, f32 intensity) {
    m_uTempoLinesConsidered = 0;
    IHUDHighwayGame& game = IHUDHighwayGame::Get();
    const CTempoMap* map = game.GetTempoMap();
    if (!map) return;
    f32 lo, hi;
    LookWindow(lo, hi);
    // This is the measure that contains lo, so its bar line may lie before the window; the loop
    // therefore tests t >= lo before drawing the bar but still walks its beats.
    const i64 first = MeasureIndex(std::floor(map->TimeToMeasure(lo)));
    // Every measure after the first has its bar line in the window, so a
    // speed near 0 could ask for any number of them: a frame draws the
    // lines of at most kNotedLines measures and kNotedLines beats.
    // Floored like the first: before the song's start a measure cut toward
    // 0 would be the next one, its bar past the window's far end.
    const i64 last = std::min(MeasureIndex(std::floor(map->TimeToMeasure(hi))), first + i64(kNotedLines) - 1);
    u32 beats = 0;
    // The counter is 64-bit so that adding kNotedLines to a clamped first measure cannot overflow.
    // Since last is clamped as well, m still fits the 32-bit cast below.
    for (i64 m = first; m <= last; ++m) {
        const f32 t = map->MeasureToTime(f32(m));
        ++m_uTempoLinesConsidered;
        // A computed line is left out where the chart has a kNoComputedLine marker at that time.
        // The beat lines below follow the same rule.
        if (bar && t >= lo && !game.HasMarkerAt(HighwayMarkers::kNoComputedLine, t)) Draw(t, bar, sortKey, intensity, m_drawnBars);
        const SXmkTimeSignature ts = map->GetTimeSignatureAtMeasure(i32(m));
        u32 k = 0;
        bool pattern = false;
        HighwayMarkers::BeatsOfSignature(ts.m_uNumerator, ts.m_uDenominator, k, pattern);
        // Must not be called with k = 0, as it divides by k. That holds because end is then 1,
        // which skips the search, and the walk's j + 1 <= k fails at once.
        auto beatTime = [&](u32 j) {
            ++m_uTempoLinesConsidered;
            return map->MeasureToTime(f32(m) + f32(j) / f32(k));
        };
        // Beat times rise with j: the first one not before lo is searched
        // for, since a chart's numerator can give a measure any number of
        // beats, and the walk ends at the first one at or past hi.
        u32 j = 1, end = k > 0 ? k : 1;
        while (j < end) {
            const u32 mid = j + (end - j) / 2;
            if (beatTime(mid) < lo) j = mid + 1;
            else end = mid;
        }
        // Division k would be the next measure's bar line, so the walk stops at k - 1: 4/4 draws
        // beats at 1/4, 2/4 and 3/4 of the measure. The beats count runs across all measures of
        // the frame, not per measure.
        for (; j + 1 <= k && beats < kNotedLines; ++j) {
            const f32 bt = beatTime(j);
            if (!(bt < hi)) break;
            const bool allowed = !pattern || HighwayMarkers::PatternAllows(j, k);
            if (allowed && bt >= lo && !game.HasMarkerAt(HighwayMarkers::kNoComputedLine, bt)) {
                Draw(bt, beat, sortKey, intensity, m_drawnBeats);
                ++beats;
            }
        }
    }
}

// Draws the lines the chart places itself, which are not checked against the computed ones.
void CHUDGuitarHighwayView::DrawChartMarkers(CMSBModelInstance* bar, CMSBModelInstance* beat, u32 sortKey, f32 intensity) {
    IHUDHighwayGame& game = IHUDHighwayGame::Get();
    f32 lo, hi;
    LookWindow(lo, hi);
    f32 times[HighwayMarkers::kMaxChartLines];
    u32 n = game.FindMarkers(HighwayMarkers::kBarLine, lo, hi, times, HighwayMarkers::kMaxChartLines);
    // The second bound keeps the read inside the array even if the count returned were larger than
    // the space offered.
    for (u32 i = 0; i < n && i < HighwayMarkers::kMaxChartLines; ++i) Draw(times[i], bar, sortKey, intensity, m_drawnBars);
    n = game.FindMarkers(HighwayMarkers::kBeatLine, lo, hi, times, HighwayMarkers::kMaxChartLines);
    for (u32 i = 0; i < n && i < HighwayMarkers::kMaxChartLines; ++i) Draw(times[i], beat, sortKey, intensity, m_drawnBeats);
}

// A missing model is neither drawn nor noted, so the drawn lists hold only times that were passed
// on for drawing.
void CHUDGuitarHighwayView::Draw(f32 time, CMSBModelInstance* model, u32 sortKey, f32 intensity, std::vector<f32>& drawn) {
    if (!model) return;
    // Room for a frame's lines was made at construction: a frame allocates
    // nothing, and lines past it are drawn but not noted.
    if (drawn.size() < drawn.capacity()) drawn.push_back(time);
    DrawBarMarker(time, model, sortKey, intensity);
}

void CHUDGuitarHighwayView::DrawBarMarker(f32 time, CMSBModelInstance* model, u32 sortKey, f32 intensity) {
    CModelRootNode* root = model ? model->Root() : nullptr;
    if (!root) return;
    const SHighwayTuning t = Tuning();
    const f32 s = t.touch ? t.touchScale : t.scaleX;
    f32 p[4];
    GetPositionAtTime(p, time, false);
    // A range of 0 (the configuration's default) fades nothing.
    const f32 range = HighwayRules::SafeDivisor(t.gemFadeRange, "GemFadeDownZRange");
    // Fades by depth: with a start of 10 and a range of 5, a line at z = 12 gets 0.4, one at 10 or
    // nearer gets 0 and one at 15 or beyond gets 1. The result is then multiplied by the highway's
    // own fade.
    const f32 fade = (p[2] - t.gemFadeStart) / range;
    const f32 f = fade < 0.0f ? 0.0f : std::fmin(fade, 1.0f);
    const f32 ys = t.touch ? s : 1.0f;
    // Outside touch play only the width is scaled; in touch play all three axes are. The position
    // sits in the last row.
    const f32 m[16] = {s, 0, 0, 0, 0, ys, 0, 0, 0, 0, ys, 0, p[0], p[1], p[2], 1};
    root->SetPlacement(m);
    root->m_afFrameVector[0] = f * intensity;
    root->m_afFrameVector[1] = 0.3f;
    root->m_afFrameVector[2] = 0.0f;
    root->m_afFrameVector[3] = 1.0f;
    const bool drawn = SetModelRenderSlot(model, m_iRenderSlot);
    // One model serves many lines in a frame, so it is updated with a step of 0: a real step would
    // advance its animation once per line.
    model->Update(0.0f);
    if (drawn) SubmitHighwayModel(model, SceneTarget(m_pSystem), sortKey);
}

// ---------------------------------------------------------------------------
// Life cycle

CHUDGuitarHighwayView::~CHUDGuitarHighwayView() {
    // The delegate holds a raw pointer to this view, so it must be gone before the object is.
    if (m_bRotationSubscribed && EventManager::Instance().IsInitialised())
        EventManager::Instance().Unsubscribe(HighwayEvents::kScreenRotating,
                                             EventDelegate(this, &CHUDGuitarHighwayView::OnScreenRotating));
    m_pStrings.Reset();
    m_pBeat.Reset();
    m_pBar.Reset();
    m_pHighway.Reset();
}

void CHUDGuitarHighwayView::Attach(i32 playerIndex, CHUDSystem* system) {
    LockedBind(playerIndex, system);
    CScopedLock hold(m_lock);
    m_pSecond = reinterpret_cast<CHUDView*>(m_pWindow);
}

void CHUDGuitarHighwayView::Activate() {
    CHUDHighwayView::Activate();
    Load();
    // Stored before subscribing, because SubscribeRotation reads it to choose the thread that
    // receives the event.
    m_uRotationThread.store(Thread::GetCurrentId());
    SubscribeRotation();
}

void CHUDGuitarHighwayView::SubscribeRotation() {
    // Leaves the flag unset when the event manager is not up yet, so a later call can still
    // subscribe; once set, it prevents a second subscription.
    if (m_bRotationSubscribed || !EventManager::Instance().IsInitialised()) return;
    // The shell posts the rotation from its own thread; the effects are the
    // game thread's, which hears of it when it pumps the events.
    const ThreadId activated = m_uRotationThread.load();
    EventManager::Instance().SubscribeEx(HighwayEvents::kScreenRotating,
                                         EventDelegate(this, &CHUDGuitarHighwayView::OnScreenRotating),
                                         activated ? activated : Thread::GetCurrentId());
    m_bRotationSubscribed = true;
}

// For a caller that may be on another thread: the event still goes to the thread stored by
// Activate. The owner's flag is read with the lock held, so a change made while waiting for it is
// noticed.
void CHUDGuitarHighwayView::LockedSubscribeRotation(const std::atomic<bool>& ownerActive) {
    CScopedLock hold(m_lock);
    if (ownerActive.load()) SubscribeRotation();
}

void CHUDGuitarHighwayView::Deactivate() {
    m_uOwnerWord = 0;
    Unload();
    if (m_bRotationSubscribed && EventManager::Instance().IsInitialised()) {
        EventManager::Instance().Unsubscribe(HighwayEvents::kScreenRotating,
                                             EventDelegate(this, &CHUDGuitarHighwayView::OnScreenRotating));
        m_bRotationSubscribed = false;
    }
    CHUDHighwayView::Deactivate();
}

void CHUDGuitarHighwayView::Detach() {
    CScopedLock hold(m_lock);
    // With the index at -1, OnScreenRotating returns at once and the speed lookups fall back to 0.
    m_iPlayerIndex = -1;
    ClearViews();
    m_bLoaded = 0;
}

void CHUDGuitarHighwayView::Reset() {
    // D and E (indices 3 and 4) stay latched.
    for (u32 i : {0u, 1u, 2u, 5u, 6u}) m_abLatch[i] = 0;
    // With this and latch A cleared, a highway that is still active and visible posts its
    // activated, enter-started and shown events again after a reset.
    m_bShown = 0;
    CHUDHighwayView::Reset();
    for (SHighwayFlash& f : m_aFlashes) f.Reset();
    m_fScrollOffset = 0.0f;
}

void CHUDGuitarHighwayView::Load() {
    if (IsLoaded()) return;
    CreateEffects(0);
    CreateEffects(1);
    LoadModels();
    LoadExtras();
    // Set last, after everything is in place, while Unload clears it first; code that asks
    // IsLoaded, such as the visibility check, then never counts a half-built highway as shown.
    m_bLoaded = 1;
}

void CHUDGuitarHighwayView::Unload() {
    m_bLoaded = 0;
    ReleaseModels();
    ClearEffects(0);
    ClearEffects(1);
}

void CHUDGuitarHighwayView::ReleaseModels() {
    m_pHighway.Reset();
    m_pBar.Reset();
    m_pBeat.Reset();
    m_pStrings.Reset();
}

void CHUDGuitarHighwayView::LoadModels() {
    // A freshly loaded model has neither edge style applied, so the mark left by the previous one
    // must go.
    m_bEdgeStyled = 0;
    const SGuitarHUDType* rec = HighwayRecord();
    if (!rec) return;
    // The beat and bar models are looked up only when a highway model is named, whereas the
    // strings model below depends on its own name alone.
    if (!rec->highwayModel.IsEmpty()) {
        m_pHighway = HighwayRules::FindModel(rec->highwayModel.c_str());
        if (m_pHighway) {
            SetModelRenderSlot(m_pHighway.Get(), m_iRenderSlot);
            if (const SHUDCommonSettings* s = Settings()) {
                // The flash nodes start hidden. From then on SubmitHighway sets their visibility
                // every frame from the flash states, including the streak node that is not touched
                // here.
                SetNodeVisible(m_pHighway.Get(), s->highwayNodeIds[SHUDCommonSettings::FailFlash], false);
                SetNodeVisible(m_pHighway.Get(), s->highwayNodeIds[SHUDCommonSettings::PositiveStrum], false);
                SetNodeVisible(m_pHighway.Get(), s->highwayNodeIds[SHUDCommonSettings::NegativeStrum], false);
                if (CSceneNode* bar = m_pHighway->FindNode(s->highwayNodeIds[SHUDCommonSettings::Bar])) bar->m_uLayer = 4;
                if (CSceneNode* sh = m_pHighway->FindNode(s->highwayNodeIds[SHUDCommonSettings::HighwayShadow]))
                    sh->m_uLayer = 9;
            }
            PrepareHighwayNodes(m_pHighway.Get());
        }
        m_pBeat = HighwayRules::FindModel(rec->highwayBeatmarkerModel.c_str());
        m_pBar = HighwayRules::FindModel(rec->highwayBarmarkerModel.c_str());
        SetModelRenderSlot(m_pBeat.Get(), m_iRenderSlot);
        SetModelRenderSlot(m_pBar.Get(), m_iRenderSlot);
    }
    if (!rec->highway4StringsModel.IsEmpty()) {
        m_pStrings = HighwayRules::FindModel(rec->highway4StringsModel.c_str());
        SetModelRenderSlot(m_pStrings.Get(), m_iRenderSlot);
    }
}

void CHUDGuitarHighwayView::CreateEffects(u32 list) {
    CHUDRenderContextScope context;
    if (list == 0) {
        // Effect 0 needs a device tier above 2; effect 4 is created on every tier.
        if (IHUDHighwayGame::Get().GetDeviceTier() > 2) CreateEffect(0, 0);
        CreateEffect(0, 4);
    } else if (list == 2) {
        if (Tuning().hideVantaPowerIcon) return;
        HeapManager* heaps = HeapManager::Instance();
        char name[48];
        // Role numbers in heap names start at 1, so player index 0 looks for "VantaPowerGPU (Role
        // 1)".
        std::snprintf(name, sizeof name, "VantaPowerGPU (Role %d)", m_iPlayerIndex + 1);
        IAllocPool* heap = heaps ? heaps->FindHeap(name) : nullptr;
        // The push and the pop test the same pointer so that they stay paired. Without such a heap
        // the effects are created from whichever heap the thread already uses.
        if (heap) heaps->PushThreadHeap(heap);
        for (i32 id = 40; id <= 46; ++id) CreateEffect(2, id);
        if (heap) heaps->PopThreadHeap();
    }
}

void CHUDGuitarHighwayView::UseSinglePlayerEdge() {
    const SHUDCommonSettings* s = Settings();
    if (!m_pHighway || !s) return;
    // Set even when the node ids below turn out to be missing: it records that a style was chosen,
    // not that nodes changed.
    m_bEdgeStyled = 1;
    const u32 edge = s->highwayNodeIds[SHUDCommonSettings::Edge], multi = s->highwayNodeIds[SHUDCommonSettings::EdgeMultiPlayer];
    if (!edge || !multi) return;
    SetNodeVisible(m_pHighway.Get(), edge, true);
    SetNodeVisible(m_pHighway.Get(), multi, false);
}

void CHUDGuitarHighwayView::UseMultiplayerEdge() {
    const SHUDCommonSettings* s = Settings();
    if (!m_pHighway || !s) return;
    m_bEdgeStyled = 1;
    const u32 edge = s->highwayNodeIds[SHUDCommonSettings::Edge], multi = s->highwayNodeIds[SHUDCommonSettings::EdgeMultiPlayer];
    const u32 main = s->highwayMaterialIds[4], secondary = s->highwayMaterialIds[5];
    if (!edge || !multi || !main || !secondary) return;
    SetNodeVisible(m_pHighway.Get(), edge, false);
    SetNodeVisible(m_pHighway.Get(), multi, true);
    // Player index 0 keeps the main material by passing a null override; other players get the
    // secondary one.
    CMeshMaterialInstance* override = m_iPlayerIndex != 0 ? m_pHighway->FindMaterialInstance(secondary).Get() : nullptr;
    OverrideModelMaterial(m_pHighway.Get(), main, override);
}

// Places the existing effects again for the new screen layout, without creating any. It does
// nothing for a view that has no render slot or no player.
void CHUDGuitarHighwayView::OnScreenRotating(u32, u32, u32, uptr) {
    if (FindRenderSlot() < 0 || m_iPlayerIndex < 0) return;
    const u32 n = HeldSlotCount();
    for (i32 id = 40; id <= 48; ++id) PlaceEffect(id, FindEffect(2, id).Get(), u32(m_iPlayerIndex), n, true);
    for (i32 id = 0; id <= 6; ++id) PlaceEffect(id, FindEffect(0, id).Get(), u32(m_iPlayerIndex), n, true);
}

// ---------------------------------------------------------------------------
// Frame

void CHUDGuitarHighwayView::Update(f32 dt) {
    CHUDHighwayView::Update(dt);
    // Scrolling and flashes stop while the highway has no render slot or its fade is frozen, and
    // then continue from where they were.
    if (m_iRenderSlot >= 0 && m_fade.m_iState != CHUDFadeTimer::kFrozen) {
        ScrollSurface(dt);
        const f32 song = IHUDHighwayGame::Get().GetSongTime();
        for (u32 i = 0; i < kFlashes; ++i) m_aFlashes[i].Step(dt, i == kFailFlash, song);
    }
    // Placed once a frame, active or not: a second placement would run the
    // model's own update twice and its animations at double speed.
    PlaceHighwayModel(dt);
}

void CHUDGuitarHighwayView::PlaceHighwayModel(f32 dt) {
    CModelRootNode* root = m_pHighway ? m_pHighway->Root() : nullptr;
    if (!root) return;
    const SHighwayTuning t = Tuning();
    f32 m[16];
    // Outside touch play the model's current scale and rotation are kept and only the translation
    // is replaced. Touch play overwrites the whole matrix with a uniform scale at the origin.
    std::memcpy(m, root->m_afPlacement, sizeof m);
    if (t.touch) {
        const f32 s = t.touchScale;
        const f32 u[16] = {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1};
        std::memcpy(m, u, sizeof m);
    } else {
        f32 p[4];
        GetHighwayPosition(p);
        m[12] = p[0], m[13] = p[1], m[14] = p[2], m[15] = 1.0f;
    }
    root->SetPlacement(m);
    m_pHighway->Update(dt);
}

void CHUDGuitarHighwayView::ScrollSurface(f32 dt) {
    const SGuitarHUDType* rec = HighwayRecord();
    const f32 tiles = rec ? rec->floorTextureNumTiles : 0.0f;
    IHUDHighwayGame& game = IHUDHighwayGame::Get();
    f32 step = game.GetFrameStep();
    // A negative frame step means the game supplies none, so the HUD's own step is used. A step of
    // 0 is valid and holds the surface still.
    if (step < 0.0f) step = dt;
    if (game.GetSongStateId() == 8) step = 0.0f;
    const SHighwayTuning t = Tuning();
    const f32 speed = m_pCustom && m_iPlayerIndex >= 0 ? m_pCustom->GetSpeed(u32(m_iPlayerIndex)) : 0.0f;
    // A speed of 0 leaves no window to scroll over: the surface takes the
    // smallest one instead of dividing by zero.
    const f32 window = HighwayRules::SafeDivisor(speed > 0.0f ? t.viewFuture / speed : 0.0f, "The highway's scroll window");
    // The floor's tiles pass by once per look-ahead window: 4 tiles, a viewFuture of 20 and a
    // speed of 10 give a 2 second window and 2 tiles per second. This keeps the texture moving
    // with the gems.
    f32 k = tiles / window;
    // The touch model is enlarged by this scale, and its tiles with it, so fewer of them must pass
    // per second for the same apparent speed.
    if (t.touch) k /= HighwayRules::SafeDivisor(t.touchScale, "TouchHighwayScale");
    const f32 scroll = m_pWindow ? m_pWindow->GetScrollOverride() : 1.0f;
    m_fScrollOffset -= step * (k * scroll);
    // Keep the offset small: the texture repeats every whole unit.
    m_fScrollOffset -= std::floor(m_fScrollOffset);
    SetMaterialScalars2Y(m_pHighway.Get(), m_fScrollOffset);
}

void CHUDGuitarHighwayView::UpdateFade(f32 dt) {
    // The base call moves the fade on first, so both checks below see this frame's state and
    // value.
    CHUDHighwayView::UpdateFade(dt);
    PostStateEvents();
    PostVisibilityEvents();
}

i32 CHUDGuitarHighwayView::PlayerId() const {
    CPlayer* p = HighwayRules::PlayerOfGuitarIndex(m_iPlayerIndex);
    return p ? p->GetPlayerIndex() : -1;
}

void CHUDGuitarHighwayView::Post(const char* name, u32 argument) {
    if (!EventManager::Instance().IsInitialised()) return;
    // The player goes by its id alone (no pointer): listeners look it up.
    CEventDataGuitarPlayer payload;
    payload.m_iPlayerIndex = PlayerId();
    payload.m_iGuitarIndex = m_iPlayerIndex;
    EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&payload, argument));
}

void CHUDGuitarHighwayView::PostVisibility(const char* name, bool visible) {
    if (!EventManager::Instance().IsInitialised()) return;
    CEventDataGuitarPlayerHighwayVisibility payload;
    payload.m_iPlayerIndex = PlayerId();
    payload.m_iGuitarIndex = m_iPlayerIndex;
    payload.m_bVisible = visible;
    EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&payload, 5));
}

void CHUDGuitarHighwayView::ConfirmInactive() { Post(HighwayEvents::kInactiveConfirmed, 4); }
void CHUDGuitarHighwayView::ConfirmActive() { Post(HighwayEvents::kActiveConfirmed, 4); }

void CHUDGuitarHighwayView::PostStateEvents() {
    // Returning before the latches are stored keeps a change pending: if the player appears later,
    // the edge is still seen and posted then.
    if (PlayerId() == -1) return;
    const i32 s = m_fade.m_iState, p = m_fade.m_iPreviousState, n = m_fade.m_iNextState;
    // The unsigned cast turns negative states into huge numbers, so only states 0 to 5 count as
    // active.
    const bool A = u32(s) <= 5u;
    const bool B = (p == -1 || p == -2) && n == 3;
    const bool C = n == -1;
    const bool D = n == 0;
    const bool E = s == 0;
    const bool G = n == 1;
    const bool H = p == 1 && s == 2;
    u8* L = m_abLatch;  // A, B, C, D, E, G, H
    auto store = [&] {
        L[0] = A, L[1] = B, L[2] = C, L[3] = D, L[4] = E, L[5] = G, L[6] = H;
    };
    // Activation outranks everything else: other edges of the same frame are latched without an
    // event of their own.
    if (Rose(A, L[0])) {
        Post(HighwayEvents::kActivated, 4);
        Post(HighwayEvents::kEnterStarted, 4);
        return store();
    }
    // This first chain posts the specific event, for the first matching edge only. The empty
    // branches for E and D post nothing but still end the chain, so control reaches the second
    // one. Branches that return have already posted their enter event or found no edge at all.
    if (Fell(A, L[0])) Post(HighwayEvents::kDeactivated, 4);
    else if (Rose(E, L[4])) {
    } else if (Fell(B, L[1])) Post(HighwayEvents::kActivationComplete, 4);
    else if (Rose(C, L[2])) Post(HighwayEvents::kDeactivationStarted, 4);
    else if (Rose(D, L[3])) {
    } else if (Rose(G, L[5])) Post(HighwayEvents::kPauseStarted, 4);
    else if (Fell(G, L[5])) Post(HighwayEvents::kPauseComplete, 4);
    else if (Rose(H, L[6])) {
        Post(HighwayEvents::kUnpauseStarted, 4);
        Post(HighwayEvents::kEnterStarted, 4);
        return store();
    } else if (Fell(H, L[6])) {
        Post(HighwayEvents::kUnpauseComplete, 4);
        Post(HighwayEvents::kEnterComplete, 4);
        return store();
    } else {
        return store();
    }
    // The second chain adds the general enter or exit event. When the next state becomes 1, G
    // rises and kPauseStarted is followed by kExitStarted; when it leaves 1, kPauseComplete is
    // followed by kExitComplete, unless an earlier test matches in the same frame.
    if (Rose(H, L[6])) Post(HighwayEvents::kEnterStarted, 4);
    else if (Fell(B, L[1]) || Fell(H, L[6])) Post(HighwayEvents::kEnterComplete, 4);
    else if (Rose(G, L[5]) || Rose(C, L[2])) Post(HighwayEvents::kExitStarted, 4);
    else if (Rose(E, L[4]) || Fell(A, L[0]) || Fell(G, L[5])) Post(HighwayEvents::kExitComplete, 4);
    store();
}

void CHUDGuitarHighwayView::PostVisibilityEvents() {
    if (PlayerId() == -1) return;
    // Being loaded is not enough: the fade must be above 0 and a render slot held, so losing the
    // slot alone posts kHidden.
    const bool visible = IsLoaded() && m_fade.m_fValue > 0.0f && FindRenderSlot() != -1;
    if (!m_bShown && visible) PostVisibility(HighwayEvents::kShown, true);
    else if (m_bShown && !visible) PostVisibility(HighwayEvents::kHidden, false);
    m_bShown = visible;
}

void CHUDGuitarHighwayView::Render() {
    const SHighwayTuning t = Tuning();
    if (t.hideHighway) return;
    const bool taken = !m_lock.TryLock();
    if (t.touch && m_pHighway) {
        // Touch play shows just the neck and the edge. This has to come before SubmitHighway,
        // which turns the nodes of running flashes back on.
        m_pHighway->HideAll();
        SetNodeVisible(m_pHighway.Get(), HashName("highway_neck_node").Value(), true);
        SetNodeVisible(m_pHighway.Get(), HashName("highway_edge_node").Value(), true);
    }
    SubmitHighway(5, m_fade.m_fOutput);
    if (m_pBar && m_pBeat) DrawMarkers(m_pBar.Get(), m_pBeat.Get(), 8, m_fade.m_fOutput);
    if (taken) m_lock.Unlock();
}

void CHUDGuitarHighwayView::SubmitHighway(u32 sortKey, f32 fade) {
    if (!m_pHighway) return;
    const SHUDCommonSettings* s = Settings();
    static const u32 kDiffuse = HashName("m_afDiffuse").Value();
    // Flash nodes and materials in the order FailFlash, StreakFlash,
    // PositiveStrum, NegativeStrum.
    static constexpr u32 kNodes[kFlashes] = {SHUDCommonSettings::FailFlash, SHUDCommonSettings::StreakFlash,
                                            SHUDCommonSettings::PositiveStrum, SHUDCommonSettings::NegativeStrum};
    // Indices into highwayMaterialIds, parallel to kNodes and to the flash array; a change in the
    // order of one needs the same change in the others.
    static constexpr u32 kMaterials[kFlashes] = {2, 3, 0, 1};
    for (u32 i = 0; s && i < kFlashes; ++i) {
        const bool visible = m_aFlashes[i].state != SHighwayFlash::kIdle;
        SetNodeVisible(m_pHighway.Get(), s->highwayNodeIds[kNodes[i]], visible);
        // The flash's output goes into the fourth component of its material's diffuse vector; the
        // other three are left alone.
        if (visible && s->highwayMaterialIds[kMaterials[i]])
            SetMaterialVectorComponent(m_pHighway->FindMaterialInstance(s->highwayMaterialIds[kMaterials[i]]).Get(),
                                       kDiffuse, 3, m_aFlashes[i].output);
    }
    const f32 scalar = m_pCustom ? m_pCustom->GetCurrentChartHighwayScalar() : 1.0f;
    const f32 colour[4] = {scalar * fade, 0.3f, 0.0f, 1.0f};
    // Slot 0 gives 1 and slot 1 gives 2; any other slot gives 0, and then nothing is submitted.
    const u32 mask = m_iRenderSlot >= 0 && m_iRenderSlot < 2 ? 1u << m_iRenderSlot : 0u;
    CSceneLayer* target = SceneTarget(m_pSystem);
    auto submit = [&](CMSBModelInstance* model) {
        CModelRootNode* root = model ? model->Root() : nullptr;
        if (!root || !mask) return;
        // The strings model takes the same vector as the highway, so the two fade together.
        std::memcpy(root->m_afFrameVector, colour, sizeof colour);
        SetModelRenderSlot(model, m_iRenderSlot);
        SubmitHighwayModel(model, target, sortKey);
    };
    submit(m_pHighway.Get());
    if (Tuning().touch) submit(m_pStrings.Get());
}
