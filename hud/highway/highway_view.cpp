/*
 * Runs the fade, shake, position, particle effects and model placement of a highway. Requests such
 * as enter, exit, pause and resume set the fade timer's state. Tick then advances the fade and,
 * for a loaded highway on screen, calls Update, which works out the shake offset and passes the
 * fade's output to the effects as opacity. World positions add that offset to the configured
 * place, read afresh through Tuning. Effects sit in lists with a lock apiece: frame work skips a
 * list that is busy, while creating and clearing wait for it.
 */
#include "hud/highway/highway_view.h"

#include "core/hash/hash_name.h"
#include "core/commit/context_table.h"
#include "core/log/log.h"
#include "core/memory/heap_manager.h"
#include "game/config/game_config.h"
#include "game/config/guitar_hud_type.h"
#include "game/config/hud_common_config.h"
#include "game/config/vanta_power_hud_config.h"
#include "game/session/players.h"
#include "hud/hud_system.h"
#include "hud/scene/hud_scene.h"
#include "hud/views/hud_game_link.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace {
// The tolerance lets a fade value that ends a rounding step short of 1 or 0 count as arrived, so
// the starts below do not begin a fade with nothing left to cover.
bool NearlyOne(f32 v) { return v >= 0.99999f && v <= 1.00001f; }
bool NearlyZero(f32 v) { return v >= -0.00001f && v <= 0.00001f; }

// A lock a frame may find busy: taken when free (TryLock answers busy).
class CTryLock {
public:
    explicit CTryLock(CMutex& m) : m_lock(m), m_bTaken(!m.TryLock()) {}
    ~CTryLock() {
        if (m_bTaken) m_lock.Unlock();
    }
    bool Taken() const { return m_bTaken; }

private:
    CMutex& m_lock;
    bool m_bTaken;
};

SParticleVec4 ToParticle(const HudTypes::SVec4& v) { return SParticleVec4{v.v[0], v.v[1], v.v[2], v.v[3]}; }
}  // namespace

namespace {
IHUDHighwayGame g_neutralGame;
std::atomic<IHUDHighwayGame*> g_pGame{nullptr};
}  // namespace

IHUDHighwayGame& IHUDHighwayGame::Get() {
    // The acquire pairs with the release in Set: a thread that sees the new pointer also sees what
    // was written to the object before it was set. With nothing set, callers get the neutral game
    // and need no null test.
    IHUDHighwayGame* g = g_pGame.load(std::memory_order_acquire);
    return g ? *g : g_neutralGame;
}
void IHUDHighwayGame::Set(IHUDHighwayGame* game) { g_pGame.store(game, std::memory_order_release); }

CHUDRenderContextScope::CHUDRenderContextScope() {
    if (ContextTable* t = ContextTable::Get()) m_uId = t->Acquire();
}

CHUDRenderContextScope::~CHUDRenderContextScope() {
    // Nothing is written under the id, so a release the table cannot record
    // (it logs that) loses nothing.
    if (ContextTable* t = m_uId > 1 ? ContextTable::Get() : nullptr) t->Release(m_uId);
}

namespace HighwayRules {
f32 SafeDivisor(f32 value, const char* name) {
    // The test also fails for NaN, so zero, negative and NaN values all end in kSmallestDivisor.
    // The lock is reached just on that path; a good value returns without it.
    if (value > 0.0f) return value;
    static std::mutex s_lock;
    // Looked up without making a string: a configuration's 0 divides every
    // line and gem of every frame, and a frame allocates nothing.
    static std::set<std::string, std::less<>> s_logged;
    {
        std::lock_guard<std::mutex> hold(s_lock);
        if (s_logged.find(std::string_view(name)) == s_logged.end()) {
            s_logged.emplace(name);
            Log::Print(1, "HUD", "%s is %g; the highway divides by %g instead\n", name, double(value),
                       double(kSmallestDivisor));
        }
    }
    return kSmallestDivisor;
}

CPlayer* PlayerOfGuitarIndex(i32 index) {
    CGamePlayers* players = CGamePlayers::Get();
    // The sign is tested before the cast: -1 as a u32 would ask for player 4294967295.
    return players && index >= 0 ? players->GetPlayerForRole(kRoleGuitar, u32(index)) : nullptr;
}
}  // namespace HighwayRules

// Gathers the settings anew at each call, so a changed configuration shows at the next one. Where
// a configuration is absent, the fields it would fill keep the defaults of SHighwayTuning; the
// touch state comes from the game link and is filled in either way.
SHighwayTuning CHUDHighwayView::Tuning() {
    SHighwayTuning t;
    if (const CHUDCommonConfig* c = HUDCommonConfig::Get()) {
        const SHUDCommonSettings& s = c->settings;
        t.fadeTime = s.HUDFadeInOutTime;
        t.posX = s.HUDCommonHighwayPosX, t.posY = s.HUDCommonHighwayPosY, t.posZ = s.HUDCommonHighwayPosZ;
        t.laneWidth = s.HighwayLaneWidth;
        t.laneLength = s.HighwayLaneLength;
        t.scaleX = s.HighwayScaleX;
        t.touchScale = s.TouchHighwayScale;
        t.gemFadeStart = s.GemFadeDownZStart;
        t.gemFadeRange = s.GemFadeDownZRange;
        t.touch = IHUDGameLink::Get().IsTouchPlay();
        t.offset[0] = t.touch ? s.TouchHighwayOffsetX : s.HighwayOffsetX;
        t.offset[1] = t.touch ? s.TouchHighwayOffsetY : s.HighwayOffsetY;
        t.offset[2] = t.touch ? s.TouchHighwayOffsetZ : s.HighwayOffsetZ;
    } else {
        t.touch = IHUDGameLink::Get().IsTouchPlay();
    }
    if (const CGameConfig* g = GameConfig::Get()) {
        t.viewPast = g->HighwayViewPast;
        t.viewFuture = g->HighwayViewFuture;
        t.hideHighway = g->HideGuitarHighway != 0;
        t.hideCatchers = g->HideGuitarCatchers != 0;
        t.hideVantaPowerIcon = g->HideGuitarVantaPowerIcon != 0;
    }
    return t;
}

CHUDHighwayView::CHUDHighwayView() = default;

CHUDHighwayView::~CHUDHighwayView() {
    // The lists are emptied one at a time under their own locks, from the last to the first, so a
    // thread still going through a list is waited for.
    for (i32 k = kLists - 1; k >= 0; --k) {
        CScopedLock hold(m_aListLocks[k]);
        m_aEffects[k].clear();
    }
}

void CHUDHighwayView::BindViews(CHUDSystem* system) {
    m_pSystem = system;
    if (!system) return ClearViews();
    m_pCamera = system->GetViewAs<CHUDCameraView>(HUD_VIEW_CAMERA);
    m_pWindow = system->GetViewAs<CHUDHighwayWindowView>(HUD_VIEW_HIGHWAY_WINDOW);
    m_pCustom = system->GetViewAs<CHUDCustomGuitarView>(HUD_VIEW_CUSTOM_GUITAR);
    m_pSlots = system->GetViewAs<CHUDRenderSlotView>(HUD_VIEW_RENDER_SLOT);
    m_pVantaPower = system->GetViewAs<CHUDVantaPowerView>(HUD_VIEW_VANTA_POWER);
    m_pArchives = system->GetViewAs<CHUDArchiveView>(HUD_VIEW_ARCHIVE);
}

void CHUDHighwayView::ClearViews() {
    m_pCamera = nullptr;
    m_pWindow = nullptr;
    m_pCustom = nullptr;
    m_pSlots = nullptr;
    m_pSecond = nullptr;
    m_pVantaPower = nullptr;
    m_pArchives = nullptr;
}

void CHUDHighwayView::LockedBind(i32 playerIndex, CHUDSystem* system) {
    CScopedLock hold(m_lock);
    m_iPlayerIndex = playerIndex;
    BindViews(system);
}

void CHUDHighwayView::Initialise(CHUDSystem* system) { BindViews(system); }

// Answers the place in the slot table where this player's index stands, or -1 without a system, a
// player or a held slot. The loop is bounded by the array's size as well as by the count the table
// reports, so a count that is too large cannot read past the array.
i32 CHUDHighwayView::FindRenderSlot() const {
    if (!m_pSystem || m_iPlayerIndex < 0) return -1;
    const CHUDRenderSlots& slots = m_pSystem->GetRenderSlots();
    for (u32 i = 0; i < slots.m_uSlotCount && i < CHUDRenderSlots::kSlots; ++i)
        if (slots.m_aiSlots[i] == m_iPlayerIndex) return i32(i);
    return -1;
}

u32 CHUDHighwayView::HeldSlotCount() const { return m_pSystem ? m_pSystem->GetRenderSlots().CountHeld() : 0; }

const SGuitarHUDType* CHUDHighwayView::HighwayRecord() const {
    // A record set on the view itself goes before the one bound to the player's role.
    if (m_pRecord) return m_pRecord;
    const auto* data = reinterpret_cast<const CHUDGuitarDataView*>(m_pWindow);
    return data && m_iPlayerIndex >= 0 ? data->GetRoleBinding(u32(m_iPlayerIndex)) : nullptr;
}

void CHUDHighwayView::Activate() {
    // Requests left waiting from an earlier activation are dropped, or UpdateFade would perform
    // them in this one.
    m_bResumePending = 0;
    m_bEnterPending = 0;
    m_iRenderSlot = FindRenderSlot();
    const SHighwayTuning t = Tuning();
    m_uLaneCount = t.touch ? 4 : 3;
    m_afOffset[0] = t.offset[0], m_afOffset[1] = t.offset[1], m_afOffset[2] = t.offset[2], m_afOffset[3] = 1.0f;
}

void CHUDHighwayView::Deactivate() {
    m_afOffset[0] = m_afOffset[1] = m_afOffset[2] = 0.0f;
    m_afOffset[3] = 1.0f;
    m_iRenderSlot = -1;
    m_uLaneCount = 0;
}

void CHUDHighwayView::Detach() {
    CScopedLock hold(m_lock);
    m_pVantaPower = nullptr;
    m_pArchives = nullptr;
    m_bLoaded = 0;
    m_pWindow = nullptr;
    m_pCustom = nullptr;
    m_pCamera = nullptr;
    m_pSlots = nullptr;
}

void CHUDHighwayView::Reset() {
    // A resume or enter still waiting for the load was asked before the
    // reset: performed after it, it would bring the highway on before the
    // owner enters it again.
    m_bResumePending = 0;
    m_bEnterPending = 0;
    for (u32 k = 0; k < kLists; ++k) ResetEffects(k);
    m_fShakeElapsed = m_fShakeAmplitude = m_fShakeDuration = m_fShakePhase = 0.0f;
    m_iShakeCount = 0;
    m_bShaking = 0;
    m_afOffset[0] = m_afOffset[1] = m_afOffset[2] = 0.0f;
    m_afOffset[3] = 1.0f;
    m_fade.m_fScale = 1.0f;
    m_fade.m_fOutput = 0.0f;
    m_fade.m_fValue = 0.0f;
    m_fade.m_fDuration = 0.0f;
    // The next state goes back as well: StartResume takes a kFrozen left there as the sign of a
    // pause that was fading out, and would then keep the old elapsed time.
    m_fade.m_iState = m_fade.m_iPreviousState = m_fade.m_iNextState = CHUDFadeTimer::kNeverShown;
    m_fade.m_fElapsed = 0.0f;
}

void CHUDHighwayView::LockedReset() {
    CScopedLock hold(m_lock);
    Reset();
}

void CHUDHighwayView::LockedActivate() {
    CScopedLock hold(m_lock);
    Activate();
}

void CHUDHighwayView::LockedDeactivate() {
    CScopedLock hold(m_lock);
    Deactivate();
}

void CHUDHighwayView::LockedLoad() {
    CScopedLock hold(m_lock);
    // The test is made under the same hold as the load, so a second caller waits for the first to
    // finish and tests after it.
    if (!IsLoaded()) Load();
}

// Creates the effects of lists 0 and 1. List 2 is not touched here or in Unload: its creation
// expects the role's vanta-power heap to be pushed by the caller.
void CHUDHighwayView::Load() {
    CreateEffects(0);
    CreateEffects(1);
    LoadModels();
    LoadExtras();
}

void CHUDHighwayView::Unload() {
    // The flag drops before the models and effects go, so nothing that tests it afterwards takes
    // the highway for loaded while it is being taken apart.
    m_bLoaded = 0;
    ReleaseModels();
    ClearEffects(0);
    ClearEffects(1);
}

// The fade goes first for two reasons: it still moves in song state 5, where the rest of the frame
// is skipped, and UpdateEffects reads the output it has just computed. In the other order the
// effects would show the opacity of the frame before.
void CHUDHighwayView::Tick(f32 dt) {
    UpdateFade(dt);
    if (IHUDHighwayGame::Get().GetSongStateWord() == 5) return;
    if (m_fade.IsOnScreen() && IsLoaded()) Update(dt);
}

void CHUDHighwayView::UpdateFade(f32 dt) {
    if (IsLoaded()) {
        // A waiting resume goes before a waiting enter; if both wait, the enter is performed in
        // the next frame. StartResume clears its own flag, while StartEnter does not, so that one
        // is cleared here.
        if (m_bResumePending) {
            StartResume(false);
        } else if (m_bEnterPending) {
            StartEnter(false);
            m_bEnterPending = 0;
        }
    }
    m_fade.Update(dt);
    // In kFadingIn2 the value runs over a part of the range: with base 0.3, range 0.7 and value
    // 0.5 the output is 0.65. In the other states it is scaled from 0: value 0.5 at scale 1 gives
    // 0.5.
    m_fade.m_fOutput = m_fade.m_iState == CHUDFadeTimer::kFadingIn2 ? m_fade.m_fBase + m_fade.m_fValue * m_fade.m_fRange
                                                                     : m_fade.m_fValue * m_fade.m_fScale;
}

void CHUDHighwayView::StartEnter(bool immediate) {
    CHUDFadeTimer& f = m_fade;
    // A configured fade time of 0 becomes 0.00001, so the duration of a fade in stays above zero.
    f.m_fDuration = std::fmax(Tuning().fadeTime, 0.00001f);
    f.m_fScale = 1.0f;
    f.m_iPreviousState = f.m_iState;
    // A highway already at full value settles at once, and the value is set to exactly 1 to drop
    // the tolerance NearlyOne allows. Otherwise the value is left alone, so an enter during a fade
    // out does not jump to 0 here.
    if (NearlyOne(f.m_fValue) || immediate) {
        f.m_fValue = 1.0f;
        f.m_iState = CHUDFadeTimer::kSettled;
    } else {
        f.m_iState = CHUDFadeTimer::kFadingIn;
        f.m_iNextState = CHUDFadeTimer::kSettled;
    }
    f.m_fElapsed = 0.0f;
}

void CHUDHighwayView::StartExit(bool immediate) {
    // A resume or enter still waiting for the load was asked before this
    // exit: performed after it, it would bring back a highway that left.
    m_bResumePending = 0;
    m_bEnterPending = 0;
    CHUDFadeTimer& f = m_fade;
    f.m_fDuration = Tuning().fadeTime;
    // A highway that is not loaded, has no value above 0 or holds no render slot cannot be seen,
    // so there is nothing to fade: the exit goes straight to kHidden. A fade time near 0 does the
    // same, which is why the duration needs no lower bound here.
    const bool unseen = !IsLoaded() || !(f.m_fValue > 0.0f) || FindRenderSlot() == -1;
    f.m_iPreviousState = f.m_iState;
    f.m_fElapsed = 0.0f;
    if (NearlyZero(f.m_fValue) || unseen || immediate || NearlyZero(f.m_fDuration)) {
        f.m_fValue = 0.0f;
        f.m_iState = CHUDFadeTimer::kHidden;
    } else {
        f.m_iState = CHUDFadeTimer::kFadingOut;
        f.m_iNextState = CHUDFadeTimer::kHidden;
    }
}

void CHUDHighwayView::StartShow(bool immediate) {
    CHUDFadeTimer& f = m_fade;
    f.m_fDuration = Tuning().fadeTime;
    // A value clearly above 0 is kept unless the show is immediate, so a partly visible highway
    // goes on from where it stands.
    if (NearlyZero(f.m_fValue) || immediate) f.m_fValue = 0.0f;
    f.m_iPreviousState = f.m_iState;
    f.m_iState = CHUDFadeTimer::kShown;
    f.m_fElapsed = 0.0f;
}

void CHUDHighwayView::StartPause(bool immediate) {
    // As for an exit: the pause is the later request.
    m_bResumePending = 0;
    m_bEnterPending = 0;
    CHUDFadeTimer& f = m_fade;
    f.m_fDuration = Tuning().fadeTime;
    f.m_iPreviousState = f.m_iState;
    // A visible highway fades out first and has kFrozen as its next state; one that is already
    // invisible freezes at once. An immediate pause leaves the value as it is: paused at 1, it is
    // still 1 when frozen.
    if (!NearlyZero(f.m_fValue) && !immediate) {
        f.m_iState = CHUDFadeTimer::kFadingOut;
        f.m_iNextState = CHUDFadeTimer::kFrozen;
    } else {
        f.m_iState = CHUDFadeTimer::kFrozen;
    }
    f.m_fElapsed = 0.0f;
}

void CHUDHighwayView::StartResume(bool immediate) {
    // Before the load a resume is merely noted, and UpdateFade repeats it once the highway is
    // loaded. The repeat passes false, so a resume asked as immediate fades in if it had to wait.
    if (!IsLoaded()) {
        m_bResumePending = 1;
        return;
    }
    CHUDFadeTimer& f = m_fade;
    f.m_fDuration = std::fmax(Tuning().fadeTime, 0.00001f);
    f.m_fScale = 1.0f;
    f.m_iPreviousState = f.m_iState;
    // Read before the next state is overwritten below. After a pause that had to fade, the elapsed
    // time is kept; in the other cases the fade counts from 0.
    const bool wasPausing = f.m_iNextState == CHUDFadeTimer::kFrozen;
    if (NearlyOne(f.m_fValue) || immediate) {
        f.m_iState = CHUDFadeTimer::kSettled;
        if (!wasPausing) f.m_fElapsed = 0.0f;
    } else {
        f.m_iState = CHUDFadeTimer::kFadingIn;
        if (!wasPausing) f.m_fElapsed = 0.0f;
        f.m_iNextState = CHUDFadeTimer::kSettled;
    }
    m_bResumePending = 0;
}

void CHUDHighwayView::Update(f32 dt) {
    m_iRenderSlot = FindRenderSlot();
    if (m_iRenderSlot == -1) return;
    // While frozen, neither the shake's clock nor the offset moves, so a shake goes on after the
    // pause from the point it had reached. The effects below are still updated, since that is
    // where they learn of the freeze.
    if (m_fade.m_iState != CHUDFadeTimer::kFrozen) {
        const SHighwayTuning t = Tuning();
        m_uLaneCount = t.touch ? 4 : 3;
        m_fShakeElapsed += dt;
        // This branch also serves the frames without a shake: the duration is then 0, so the
        // offset follows the tuning each time and the division below is not reached with a
        // duration of 0.
        if (m_fShakeElapsed >= m_fShakeDuration) {
            m_fShakeAmplitude = m_fShakeDuration = m_fShakePhase = 0.0f;
            m_iShakeCount = 0;
            m_bShaking = 0;
            m_afOffset[0] = t.offset[0], m_afOffset[1] = t.offset[1], m_afOffset[2] = t.offset[2];
            m_afOffset[3] = 1.0f;
        } else {
            // The shake makes m_iShakeCount full sine swings whose size falls in a straight line
            // to 0. With amplitude 2, count 3 and duration 1, at 0.25 the phase is 0.75 of a turn,
            // the sine is -1 and a is 0.75 * 2 * -1 = -1.5: x moves by -1.5 and y also by -1.5.
            // Because y takes the absolute value, it dips on both halves of a swing and does not
            // rise above its configured offset.
            m_fShakePhase = (m_fShakeElapsed / m_fShakeDuration) * f32(m_iShakeCount) * 6.2831855f;
            const f32 s = std::sin(m_fShakePhase);
            const f32 a = (m_fShakeDuration - m_fShakeElapsed) * (m_fShakeAmplitude / m_fShakeDuration) * s;
            m_afOffset[0] = t.offset[0] + a;
            m_afOffset[1] = t.offset[1] - std::fabs(a);
            m_afOffset[2] = t.offset[2];
            m_afOffset[3] = 1.0f;
        }
    }
    for (u32 k = 0; k < kLists; ++k) UpdateEffects(k);
}

// Replaces a shake still under way. The elapsed time must go back to 0, because Update keeps
// adding to it between shakes and would otherwise end the new one in its first frame.
void CHUDHighwayView::StartShake(f32 amplitude, i32 count, f32 duration) {
    m_fShakeAmplitude = amplitude;
    m_iShakeCount = count;
    m_fShakeDuration = duration;
    m_fShakeElapsed = 0.0f;
    m_bShaking = 1;
}

void CHUDHighwayView::GetHighwayPosition(f32 out[4]) const {
    const SHighwayTuning t = Tuning();
    // m_afOffset already holds the configured offset plus the shake, so the tuning's own offset
    // must not be added again.
    out[0] = t.posX + m_afOffset[0];
    out[1] = t.posY + m_afOffset[1];
    out[2] = t.posZ + m_afOffset[2];
    out[3] = 1.0f;
}

void CHUDHighwayView::GetPositionAtTime(f32 out[4], f32 time, bool secondClock) const {
    GetHighwayPosition(out);
    const SHighwayTuning t = Tuning();
    const auto* data = reinterpret_cast<const CHUDGuitarDataView*>(m_pWindow);
    const f32 now = data ? data->GetSongTime() : 0.0f;
    const f32 t0 = secondClock && data ? data->GetGameTime() : now;
    const f32 speed = m_pCustom && m_iPlayerIndex >= 0 ? m_pCustom->GetSpeed(u32(m_iPlayerIndex)) : 0.0f;
    // The speed shortens the window: a viewFuture of 4 at speed 2 looks 2 ahead. Without a custom
    // view or a player the speed counts as 0, and so does the window.
    const f32 ahead = speed > 0.0f ? t.viewFuture / speed : 0.0f;
    // With no look-ahead window (a highway speed of 0) the window would be
    // empty and the depth a division by zero: it takes the smallest span.
    f32 span = (now + ahead) - t0;
    if (!(span > 0.0f)) span = HighwayRules::SafeDivisor(span, "The highway's look-ahead window");
    // Depth is linear in time: t0 lies at the highway's own z and the end of the window one lane
    // length further. With a lane length of 10, a window of 2 and now at 30, time 31 lands 5
    // along. On the second clock at 29.5 the span is 2.5, so the same time lands at 10 * 1.5 / 2.5
    // = 6. Times before t0 land behind the origin.
    out[2] = out[2] + t.laneLength * (time - t0) / span;
    out[3] = 1.0f;
}

// ---------------------------------------------------------------------------
// Effects

bool CHUDHighwayView::FindEffectPosition(i32 id, u32 s, u32 n, HudTypes::SVec4& out) const {
    // This origin is what the caller gets when an id lies in a known range but its record is
    // absent; the answer is still true then. False means that the id belongs to none of the three
    // ranges.
    out = HudTypes::SVec4{{0, 0, 0, 1}};
    // Role i holds slot i, so slot 1 may be held alone: the layout goes by
    // the slot's place among the held slots, as its viewport does.
    const u32 place = m_pSystem ? m_pSystem->GetRenderSlots().PlaceOf(s) : s;
    const u32 layout = HighwayRules::LayoutIndex(place, n);
    // The id alone tells where a position comes from: 0 to 6 the common layout, 7 to 39 the role's
    // highway record, 40 to 48 the vanta-power record. The records count from 0, so id 7 is their
    // entry 0 and id 40 is entry 0 of the other. CreateEffect takes names by the same offsets.
    if (id >= 0 && id <= 6) {
        GetHUDHighwayLayout(out, u32(id), n, place);
        return true;
    }
    if (id >= 7 && id <= 39) {
        const SGuitarHUDType* rec = HighwayRecord();
        if (rec && layout < HudNames::kLayoutSlots) out = rec->particleOffset[layout][id - 7];
        return true;
    }
    if (id >= 40 && id <= 48) {
        // The record's place for the layout plus its offset for this screen.
        const SVantaPowerHUD* rec = VantaPowerRecord();
        if (rec && layout < HudNames::kLayoutSlots) {
            const u32 k = u32(id - 40);
            const SVec4& variant = rec->screenParticleOffset[layout][GetHUDLayoutVariant()][k];
            out = rec->particleOffset[layout][k];
            for (u32 c = 0; c < 3; ++c) out.v[c] += variant.v[c];
        }
        return true;
    }
    return false;
}

SVantaPowerHUD* CHUDHighwayView::VantaPowerRecord() const {
    return m_pVantaPower && m_iPlayerIndex >= 0 ? m_pVantaPower->GetRoleVantaPower(u32(m_iPlayerIndex)) : nullptr;
}

void CHUDHighwayView::PlaceEffect(i32 id, CParticleSystemInstance* instance, u32 s, u32 n, bool positionOnly) {
    if (!instance) return;
    HudTypes::SVec4 p;
    FindEffectPosition(id, s, n, p);
    instance->SetPosition(ToParticle(p));
    if (positionOnly) return;
    BindEffect(instance, s);
}

void CHUDHighwayView::BindEffect(CParticleSystemInstance* instance, u32 s) const {
    CHUDScene* scene = m_pSystem ? m_pSystem->GetScene() : nullptr;
    if (!instance || !scene) return;
    // A slot the scene does not have falls back to slot 0, which keeps the lookups below in range.
    if (s >= CHUDScene::kSlots) s = 0;
    // The system's own settings say which camera it is seen through and
    // which layer it belongs to; without them it is a highway effect of
    // the slot's view.
    const CParticleSystem* system = instance->GetSystem();
    const CParticleSystemSettings* d = system ? system->GetSettings() : nullptr;
    const bool ui = d && d->m_eCameraType == 1;
    u32 layer = 1, material = 0;
    // The render layer decides before the camera type does. Just the last case depends on the
    // slot, with a view per slot; the others use the first view of their target.
    if (d && d->m_eRenderLayer == 2) material = 3;
    else if (d && d->m_eRenderLayer == 1) material = 2;
    else if (ui) material = 1;
    else layer = s + 1;
    instance->SetCamera(scene->GetEffectTarget(ui ? 1 : 0, s));
    CSceneLayer* target = scene->GetEffectMaterial(material);
    instance->SetSceneLayer(target);
    // Layer n is the target's n-th view: its mask selects it.
    const u32 view = layer - 1;
    // Slot 1 of a plain highway effect has layer 2 and so view 1. If the target has that view its
    // own mask is used, otherwise the bit 1 << 1 = 2.
    instance->SetRenderMask(target && view < target->GetViewCount() ? target->GetView(view).uViewMask : 1u << view);
}

void CHUDHighwayView::CreateEffect(u32 list, i32 id) {
    if (list >= kLists || m_iPlayerIndex < 0) return;
    // The name stays empty when the list's record is absent or the id lies outside its table, and
    // an empty name ends the creation further down without an effect. Names of more than 127
    // characters are cut.
    char name[128] = {};
    if (list == 0) {
        const CHUDCommonConfig* c = HUDCommonConfig::Get();
        if (c && id >= 0 && u32(id) < HudNames::kCommonParticleCount)
            std::snprintf(name, sizeof name, "%s", c->settings.particleNames[id].c_str());
    } else if (list == 1) {
        const SGuitarHUDType* rec = HighwayRecord();
        if (rec && id >= 7 && u32(id - 7) < HudNames::kTypeParticleCount)
            std::snprintf(name, sizeof name, "%s", rec->particleName[id - 7].c_str());
    } else if (SVantaPowerHUD* rec = VantaPowerRecord(); rec && id >= 40 && u32(id - 40) < HudNames::kVantaParticleCount) {
        const u32 k = u32(id - 40);
        if (Tuning().touch) {
            // The touch name falls back to the normal one.
            if (rec->iosParticleName[k].IsEmpty()) rec->iosParticleName[k].Assign(rec->particleName[k].c_str());
            std::snprintf(name, sizeof name, "%s", rec->iosParticleName[k].c_str());
        } else {
            std::snprintf(name, sizeof name, "%s", rec->particleName[k].c_str());
        }
    }
    if (name[0] == 0) return;
    CHUDScene* scene = m_pSystem ? m_pSystem->GetScene() : nullptr;
    CParticleManager* particles = scene ? scene->GetParticleManager() : nullptr;
    if (!particles) return;
    HeapManager* heaps = HeapManager::Instance();
    IAllocPool* heap = nullptr;
    if (heaps && list < 2) {
        char heapName[32];
        // Heap names count players from 1, so player 0 takes HUDInstanceGPU1. Without a heap
        // manager the heap stays null.
        std::snprintf(heapName, sizeof heapName, "HUDInstanceGPU%d", m_iPlayerIndex + 1);
        heap = heaps->FindHeap(heapName);
    }
    // List 2: the caller has pushed the role's vanta-power heap.
    if (!particles->FindSystem(name)) particles->LoadSystem(name, heap);
    const u32 n = HeldSlotCount();
    Pointer<CParticleSystemInstance> instance =
        particles->CreateInstance(name, SParticleVec4{0, 0, 0, 1}, 0, heap);
    if (!instance) return;
    // The player's index stands in for the slot, as role i holds slot i. This works before the
    // player holds a slot, when FindRenderSlot would answer -1; RepositionEffects later goes by
    // the slot actually held.
    PlaceEffect(id, instance.Get(), u32(m_iPlayerIndex), n);
    // The list is locked for the push alone. Were the lock held through the loading above, the
    // frame's try-locks would find the list busy all that time and skip its effects.
    CScopedLock hold(m_aListLocks[list]);
    m_aEffects[list].push_back(SHUDEffectEntry{instance, id});
}

// Null means either that the list has no such effect or that another thread holds the list. A
// trigger or stop that meets a busy list is therefore dropped, not repeated later.
Pointer<CParticleSystemInstance> CHUDHighwayView::FindEffect(u32 list, i32 id) {
    if (list >= kLists) return nullptr;
    CTryLock hold(m_aListLocks[list]);
    if (!hold.Taken()) return nullptr;
    for (SHUDEffectEntry& e : m_aEffects[list])
        if (e.id == id) return e.instance;
    return nullptr;
}

void CHUDHighwayView::TriggerEffect(u32 list, i32 id, bool force) {
    Pointer<CParticleSystemInstance> i = FindEffect(list, id);
    // Without force, an effect that is still emitting is left to run on, so triggering it in
    // successive frames does not start it over.
    if (i && (force || !i->IsEmitting())) {
        i->SetEnabled(1);
        i->Restart();
    }
}

void CHUDHighwayView::StopEffect(u32 list, i32 id, bool immediate) {
    Pointer<CParticleSystemInstance> i = FindEffect(list, id);
    if (!i) return;
    i->SetEnabled(0);
    // Without immediate, the particles already out are not cleared here.
    if (immediate) i->ClearParticles();
}

void CHUDHighwayView::ResetEffects(u32 list) {
    if (list >= kLists) return;
    CTryLock hold(m_aListLocks[list]);
    if (!hold.Taken()) return;
    for (SHUDEffectEntry& e : m_aEffects[list]) {
        if (!e.instance) continue;
        // The freeze is lifted as well, so an effect reset during a pause does not stay frozen
        // when it is next triggered.
        e.instance->SetFrozen(false);
        e.instance->SetEnabled(0);
        e.instance->ClearParticles();
    }
}

// UpdateEffects sets the frozen flag again from the fade state, so this pause holds just while the
// fade is in kFrozen or Update does not run.
void CHUDHighwayView::PauseEffects(u32 list) {
    if (list >= kLists) return;
    CTryLock hold(m_aListLocks[list]);
    if (!hold.Taken()) return;
    for (SHUDEffectEntry& e : m_aEffects[list])
        if (e.instance) e.instance->SetFrozen(true);
}

void CHUDHighwayView::UpdateEffects(u32 list) {
    if (list >= kLists) return;
    CTryLock hold(m_aListLocks[list]);
    if (!hold.Taken()) return;
    for (SHUDEffectEntry& e : m_aEffects[list]) {
        if (!e.instance) continue;
        e.instance->SetFrozen(m_fade.m_iState == CHUDFadeTimer::kFrozen);
        e.instance->SetOpacity(m_fade.m_fOutput);
    }
}

void CHUDHighwayView::RepositionEffects(u32 list) {
    if (list >= kLists) return;
    CTryLock hold(m_aListLocks[list]);
    if (!hold.Taken()) return;
    const i32 r = FindRenderSlot();
    // Without a held slot there is no view to place the effects for, so they stay where they were.
    if (r < 0) return;
    const u32 n = HeldSlotCount();
    for (SHUDEffectEntry& e : m_aEffects[list]) PlaceEffect(e.id, e.instance.Get(), u32(r), n);
}

void CHUDHighwayView::ClearEffects(u32 list) {
    if (list >= kLists) return;
    // Declared before the lock, the context outlives it: the instances are released inside the
    // context, and the lock is given up before the context is. The lock waits here, because a
    // clear that was skipped would leave the instances alive.
    CHUDRenderContextScope context;
    CScopedLock hold(m_aListLocks[list]);
    m_aEffects[list].clear();
}

// ---------------------------------------------------------------------------
// Model placement

bool SetModelRenderSlot(CMSBModelInstance* model, i32 slot) {
    if (!model) return false;
    const bool drawn = slot >= 0 && slot < 2;
    // Slot 1 gives mask 2 and shift 1. A slot outside 0 and 1 gives mask 0, which matches no view,
    // and the caller learns from the false answer not to submit the model.
    model->m_uViewMask = drawn ? 1u << slot : 0u;
    // The mesh instances' pass bit moves to the slot's view bit.
    if (CModelRootNode* root = model->Root()) root->m_iPassShift = drawn ? slot : 32;
    return drawn;
}

void PrepareHighwayNodes(CMSBModelInstance* model) {
    if (!model) return;
    // The highway's meshes sort by the depth of the model's own plane (z
    // collapsed to 0), not by how far down the highway they reach.
    model->SetSortAnchor(0, 0, 2, 0);
    // The root itself draws and is picked up by the next transform update;
    // the nodes under it keep the visibility set before.
    if (CModelRootNode* root = model->Root()) {
        root->SetVisibility(1);
        root->m_uFlags |= SceneNodeFlags::kChanged;
    }
}

void PrepareCatcherNodes(CMSBModelInstance* model) {
    // A catcher sorts by the middle of its height.
    if (model) model->SetSortAnchor(0, 1, 0, 0);
}

void BindModelMaterials(CMSBModelInstance* model) {
    if (!model) return;
    model->ForEachNodeOfKind(MsbFormat::NODE_MESH, [&](CSceneNode* n) {
        auto* mesh = static_cast<CMeshNode*>(n);
        for (u32 i = 0; i < mesh->m_uInstanceCount; ++i) {
            CMeshComponentInstance* inst = mesh->m_ppInstances[i];
            if (!inst || !inst->m_pComponent) continue;
            const u32 index = inst->m_pComponent->m_uMaterialIndex;
            // Pointing the instance back at the model's own material undoes an earlier override.
            // An index beyond the material list, or an empty entry, leaves the instance as it was.
            if (index < model->m_materials.size() && model->m_materials[index]) inst->m_pMaterial = model->m_materials[index];
        }
    });
}

void OverrideModelMaterial(CMSBModelInstance* model, u32 nameHash, CMeshMaterialInstance* override) {
    if (!model) return;
    model->ForEachNodeOfKind(MsbFormat::NODE_MESH, [&](CSceneNode* n) {
        auto* mesh = static_cast<CMeshNode*>(n);
        for (u32 i = 0; i < mesh->m_uInstanceCount; ++i) {
            CMeshComponentInstance* inst = mesh->m_ppInstances[i];
            if (!inst || !inst->m_pComponent) continue;
            const u32 index = inst->m_pComponent->m_uMaterialIndex;
            if (index >= model->m_materials.size()) continue;
            CMeshMaterialInstance* own = model->m_materials[index].Get();
            // The name is compared with the model's own material, not with the one now in use, so
            // an instance that is already overridden is still found. A null override puts the own
            // material back.
            if (own && own->m_uNameHash == nameHash) inst->m_pMaterial = override ? override : own;
        }
    });
}

void SubmitHighwayModel(CMSBModelInstance* model, CSceneLayer* target, u32 priority) {
    if (!model || !target) return;
    target->RecordBatch(*model, priority, ConditionCallback(), 0);
}

bool CHighwayModel::Setup(CMSBModelInstance* model, CSceneLayer* target, u32 priority, const f32 transform[16],
                          f32 fade, i32 slot, const SOverrideSet& overrides, const SDrawOptions& options) {
    if (!model) return false;
    if (overrides.count) {
        // The own materials go back first, so an override used in an earlier call but absent from
        // this set does not linger. With an empty set this step is skipped and the materials stay
        // as they are. If two pairs name the same material, the later one wins.
        BindModelMaterials(model);
        for (u32 i = 0; i < overrides.count && i < 8; ++i)
            OverrideModelMaterial(model, overrides.pairs[i].nameHash, overrides.pairs[i].material.Get());
    }
    CModelRootNode* root = model->Root();
    if (!root) return false;
    root->SetPlacement(transform);
    root->m_afFrameVector[0] = fade;
    root->m_afFrameVector[1] = 1.0f;
    root->m_afFrameVector[2] = 0.0f;
    root->m_afFrameVector[3] = 1.0f;
    const bool drawn = SetModelRenderSlot(model, slot);
    // Comes after the placement, the fade in the frame vector and the slot's mask, so the update
    // works with this frame's values. It runs before the two tests below, so a model that is not
    // drawn is updated too.
    model->Update(0.0f);
    // The draw test is decided for this frame on the game side, where the
    // state it reads lives.
    if (options.Any() && !options.test(options.user, options.argument)) return false;
    if (!drawn) return false;
    SubmitHighwayModel(model, target, priority);
    return true;
}
