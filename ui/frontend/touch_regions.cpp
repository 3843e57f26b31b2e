/*
 * Turns touches into menu codes, closure calls and UI events by testing them against a fixed table
 * of slots. Movies fill the table through the callbacks at the end; rectangles are converted from
 * stage units to screen pixels once, on registration, so both passes compare touches with the
 * stored corners directly. Create hooks the menu pass into the front end's input, and the HUD pass
 * is called on its own. Both read the touches of player 0's map and walk the slots in index order,
 * so when several slots set a code, the last one wins.
 */
#include "ui/frontend/touch_regions.h"

#include "core/event/event_manager.h"
#include "core/event/post_event.h"
#include "game/front/player_setup.h"
#include "input/feature_set.h"
#include "platform/display_host.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/dialog_scaleform_data.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/frontend_menu_input.h"

using FlashKit::CallParams;
using FlashKit::Value;

namespace {

// Owned by Create and Destroy and null outside that span, so the hook and the callbacks test it
// before use.
CTouchRegionRegistry* g_pRegistry = nullptr;

// Only the first touch of a touch screen counts.
constexpr u32 kTouches = 1;

// The two scales are inverses: sx and sy turn registered corners into pixels, tx and ty turn swipe
// distances back into stage units. A visible stage 1280 wide on a 1920 screen gives sx 1.5 and tx
// about 0.667.
struct SScale {
    f32 sx = 1.0f, sy = 1.0f;  // screen pixels per stage unit
    f64 tx = 1.0, ty = 1.0;    // stage units per screen pixel
    f32 ox = 0.0f, oy = 0.0f;  // stage units cut off each side
};

// The movie's stage against the touch screen; without a screen the stage
// is taken as the screen.
SScale ScaleOf(u32 movieId) {
    SScale s;
    const f32 vw = f32(CScaleformManager::GetVisibleStageWidth(movieId));
    const f32 vh = f32(CScaleformManager::GetVisibleStageHeight(movieId));
    const f32 aw = f32(CScaleformManager::GetAuthoredStageWidth(movieId));
    const f32 ah = f32(CScaleformManager::GetAuthoredStageHeight(movieId));
    u32 w = 0, h = 0;
    // A failed query and a zero size both count as no screen, which leaves the scales at 1 and
    // keeps the divisions below away from zero.
    const bool screen = DisplayHost::GetFrameBufferDimensions(DisplayHost::GetMainScreenIndex(), w, h) && w && h;
    if (vw > 0.0f && screen) {
        s.sx = f32(w) / vw;
        s.tx = f64(vw) / f64(w);
    }
    if (vh > 0.0f && screen) {
        s.sy = f32(h) / vh;
        s.ty = f64(vh) / f64(h);
    }
    // The visible stage is taken as centred in the authored one. Authored 1280 and visible 960
    // give ox 160, so stage x 160 lands on pixel 0.
    s.ox = (aw - vw) * 0.5f;
    s.oy = (ah - vh) * 0.5f;
    return s;
}

// The offset is in stage units, so it comes off before scaling: with ox 160 and sx 1.5, x 400
// becomes 360. Works in place, so it must run just once for each corner.
void StageToScreen(const SScale& s, f32 p[4]) {
    p[0] = s.sx * (p[0] - s.ox);
    p[1] = s.sy * (p[1] - s.oy);
}

// The comparisons are strict: a point on the edge is outside, and a rectangle of no size holds no
// point. The lo corner must be the smaller one on both axes.
bool Inside(const SVec4& p, const f32 lo[4], const f32 hi[4]) {
    return p.x > lo[0] && p.x < hi[0] && p.y > lo[1] && p.y < hi[1];
}

// A function value: the movies pass closures as objects that can be called.
bool IsClosure(const Value& v) { return v.IsObject() && v.HasMember("call") && v.HasMember("apply"); }

// Goes through the function's own "call" method, whose first argument is the "this" object; null
// is passed there and the real arguments follow. There is room for three of them. Returns false
// without calling when the value is no object or is orphaned.
bool CallClosure(const Value& fn, Value* result, const Value* args = nullptr, u32 count = 0) {
    if (!fn.IsObject() || fn.IsOrphaned()) return false;
    Value all[4];
    all[0] = Value::Null();
    for (u32 i = 0; i < count && i < 3; ++i) all[i + 1] = args[i];
    return fn.Invoke("call", result, all, count + 1);
}

// A closure that returns nothing, or something other than a number, reads as 0. That lies between
// the -1 and 1 thresholds of the passes, so it picks no direction.
f64 Numeric(const Value& v) {
    const u32 t = v.GetType();
    return t == FlashKit::VT_Int || t == FlashKit::VT_UInt || t == FlashKit::VT_Number ? v.GetNumeric() : 0.0;
}

// Leaves the option alone, so an option set by an earlier slot in the same pass stays beside the
// new code.
void SetCode(SMenuInput& out, u32 code) { out.code = code; }
void SetCode(SMenuInput& out, u32 code, i32 option) {
    out.code = code;
    // Callers come here only with a navigation value of 0 or more, so the cast does not wrap.
    out.option = u32(option);
}

// The type is checked before each cast. A result of 0 means no filter: the pass then accepts the
// regions of every movie.
u32 FilterMovie(const IRenderData* r) {
    if (!r) return 0;
    if (r->GetTypeInfo()->IsKindOf(CMenuScaleformData::s_TypeInfo.NameHash()))
        return static_cast<const CMenuScaleformData*>(r)->GetMovieId();
    if (r->GetTypeInfo()->IsKindOf(CDialogScaleformData::s_TypeInfo.NameHash()))
        return static_cast<const CDialogScaleformData*>(r)->GetMovieId();
    return 0;
}

const CFeatureSet* PlayerZeroMap() {
    const CPlayerSetupState* setup = CPlayerSetupState::Get();
    return setup ? setup->GetUIControlMap(0) : nullptr;
}

void MenuPass(i32 port, IMenuRenderData* data, SMenuInput& record) {
    if (g_pRegistry) g_pRegistry->MenuTouchPass(port, data, record);
}
// Has the argument order the menu input's hook expects and swaps it for MenuPass.
void MenuPassHook(SMenuInput& record, IMenuRenderData* data, i32 port) { MenuPass(port, data, record); }

}  // namespace

// May be called again: the existing registry and its slots are kept, and the hook is simply set
// once more.
CTouchRegionRegistry* CTouchRegionRegistry::Create() {
    if (!g_pRegistry) g_pRegistry = new CTouchRegionRegistry();
    CFrontEndMenuInput::SetTouchPass(&MenuPassHook);
    return g_pRegistry;
}

// The hook goes first, so the menu input holds no pass while the registry is being deleted.
void CTouchRegionRegistry::Destroy() {
    CFrontEndMenuInput::SetTouchPass(nullptr);
    delete g_pRegistry;
    g_pRegistry = nullptr;
}

CTouchRegionRegistry* CTouchRegionRegistry::Get() { return g_pRegistry; }

// The slot count is the size of the whole table, not the number in use; a slot is free when its
// kind is kFree.
CTouchRegionRegistry::CTouchRegionRegistry() : m_uSlotCount(kSlots) {}

CTouchRegionRegistry::~CTouchRegionRegistry() {
    for (SSlot& s : m_aSlots) s.callback.Release();
    m_uSlotCount = 0;
}

// Resets everything a later registration might not set itself. Clearing the region bit matters
// most: left on, a new slot without a rectangle would be tested against the zeroed corners and
// never be hit.
void CTouchRegionRegistry::Free(SSlot& s) {
    s.kind = kFree;
    s.player = -1;
    s.movieId = 0;
    s.callback.SetNull();
    s.navigation = -1;
    s.anyMovie = 0;
    for (u32 i = 0; i < 4; ++i) s.topLeft[i] = s.bottomRight[i] = 0.0f;
    s.flags &= u8(~kHasRegion);
}

// Arguments are told apart by type, so only the order within a type counts. An unsigned 1, the
// integers 0 and 5 and a function make a tap for player 0 with navigation 5; without the integers
// both stay -1, meaning any player and no navigation.
void CTouchRegionRegistry::Register(const CallParams& p) {
    u32 kind = kFree;
    bool kindSeen = false;
    i32 ints[2] = {-1, -1};
    u32 intCount = 0;
    bool anyMovie = false;
    const Value* region = nullptr;
    const Value* callback = nullptr;
    for (u32 i = 0; p.pArgs && i < p.uArgCount; ++i) {
        const Value& a = p.pArgs[i];
        switch (a.GetType()) {
        case FlashKit::VT_UInt:
            // The first unsigned value is the kind; later ones are ignored.
            if (!kindSeen) kind = a.GetUInt();
            kindSeen = true;
            break;
        case FlashKit::VT_Int:
            // The first integer is the player, the second the navigation value, and further ones
            // are dropped.
            if (intCount < 2) ints[intCount++] = a.GetInt();
            break;
        case FlashKit::VT_Boolean: anyMovie = a.GetBool(); break;
        case FlashKit::VT_Object:
        case FlashKit::VT_DisplayObject:
            // An object with a "topLeft" member is the rectangle, whatever else it has; otherwise
            // it must look like a function. If several fit, the last one is used.
            if (a.HasMember("topLeft"))
                region = &a;
            else if (IsClosure(a))
                callback = &a;
            break;
        default: break;
        }
    }
    if (kind == kFree) return;

    u32 movieId = 0;
    CScaleformManager::FindMovieId(p.pMovie, &movieId);
    // The overload clears the slot before filling it, so the callback and region can only be
    // stored after it returns.
    const i32 index = Register(kind, ints[0], movieId, ints[1], anyMovie);
    if (index < 0) {
        if (p.pResult) p.pResult->SetInt(-1);
        return;
    }
    SSlot* slot = &m_aSlots[index];
    slot->callback = callback ? *callback : Value::Null();
    if (region) {
        // The refresh comes before ScaleOf reads the stage sizes. The pixel corners are not worked
        // out again here if the stage or the screen changes later.
        CScaleformManager::RefreshStageSize(movieId);
        slot->flags |= kHasRegion;
        CScaleformManager::ReadRect(*region, slot->topLeft, slot->bottomRight);
        const SScale s = ScaleOf(movieId);
        StageToScreen(s, slot->topLeft);
        StageToScreen(s, slot->bottomRight);
    }
    if (p.pResult) p.pResult->SetInt(index);
}

// Takes the lowest free slot, so an index is handed out again after it has been freed. A caller
// must drop its index once it unregisters, or it could free someone else's region.
i32 CTouchRegionRegistry::Register(u32 kind, i32 player, u32 movieId, i32 navigation, bool anyMovie) {
    if (kind == kFree) return -1;
    for (u32 i = 0; i < m_uSlotCount; ++i) {
        SSlot& s = m_aSlots[i];
        if (s.kind != kFree) continue;
        Free(s);
        s.kind = kind;
        s.player = player;
        s.movieId = movieId;
        s.navigation = navigation;
        s.anyMovie = anyMovie ? 1 : 0;
        return i32(i);
    }
    return -1;
}

void CTouchRegionRegistry::Unregister(i32 slot) {
    if (slot >= 0 && u32(slot) < m_uSlotCount) Free(m_aSlots[slot]);
}

// There is one blocked rectangle for all movies; a second call replaces the first.
void CTouchRegionRegistry::EnableBlockedRegion(const Value& rect, u32 movieId) {
    CScaleformManager::ReadRect(rect, m_afBlockedTopLeft, m_afBlockedBottomRight);
    // Tested against touches, so in the same screen pixels as the regions.
    const SScale s = ScaleOf(movieId);
    StageToScreen(s, m_afBlockedTopLeft);
    StageToScreen(s, m_afBlockedBottomRight);
    m_uBlocked = 1;
}

// Goes by the registering movie alone, so regions open to any movie are freed as well. An id of 0
// matches the slots registered without a movie; slots already free are just cleared again.
void CTouchRegionRegistry::FreeMovieRegions(u32 movieId) {
    for (u32 i = 0; i < m_uSlotCount; ++i)
        if (m_aSlots[i].movieId == movieId) Free(m_aSlots[i]);
}

// Runs each slot that fits the player and movie against each touch screen. Without a touch screen
// nothing runs, not even the polled closures.
void CTouchRegionRegistry::MenuTouchPass(i32 player, const IRenderData* renderData, SMenuInput& out) {
    const u32 filter = FilterMovie(renderData);
    const CFeatureSet* map = PlayerZeroMap();
    if (!map || map->m_aTouchScreens.Count() == 0) return;
    // Read once, so a callback that switches the block on or off affects the next pass. The
    // rectangle itself is read live.
    const bool blocked = m_uBlocked != 0;
    for (u32 t = 0; t < map->m_aTouchScreens.Count(); ++t) {
        const STouchScreen& screen = map->m_aTouchScreens[t];
        // Comes to 1 or 0. With no touch the slots are still visited, which matters only to kPoll.
        const u32 n = kTouches < screen.m_uTouchCount ? kTouches : screen.m_uTouchCount;
        for (u32 i = 0; i < m_uSlotCount; ++i) {
            SSlot& s = m_aSlots[i];
            if (s.kind == kFree) continue;
            if (s.player >= 0 && s.player != player) continue;
            if (!s.anyMovie && filter != 0 && s.movieId != filter) continue;
            const bool region = s.HasRegion();
            // A slot without a region accepts every point.
            auto in = [&](const SVec4& p) { return !region || Inside(p, s.topLeft, s.bottomRight); };
            auto inBlocked = [&](const SVec4& p) {
                return blocked && Inside(p, m_afBlockedTopLeft, m_afBlockedBottomRight);
            };
            // Press test; the blockable kinds do not count a touch held in
            // the blocked rectangle.
            auto pressed = [&](bool blockable) {
                // Both the start and the current point must be inside: sliding off the button
                // stops the press, and sliding onto it from elsewhere does not begin one.
                for (u32 k = 0; k < n; ++k) {
                    const STouch& touch = screen.m_aTouches[k];
                    if (!touch.IsDown() || !in(touch.m_start) || !in(touch.m_current)) continue;
                    if (blockable && inBlocked(touch.m_current)) continue;
                    return true;
                }
                return false;
            };
            auto pressEffect = [&]() {
                // A navigation value overrides the kind's own effect: a kPressBack slot with
                // navigation 3 gives kPointerSelect with option 3 and no back. The closure runs
                // either way.
                if (s.navigation >= 0) {
                    SetCode(out, SMenuInput::kPointerSelect, s.navigation);
                } else {
                    switch (s.kind) {
                    case kPressBack: SetCode(out, SMenuInput::kBack); break;
                    case kPress15: SetCode(out, 15); break;
                    case kPress16: SetCode(out, 16); break;
                    case kPressPairing: PostEvent("EVENT_UI_PAIRING_BUTTON_PRESSED"); break;
                    case kPressQBTV: PostEvent("EVENT_UI_QBTV_BUTTON_PRESSED"); break;
                    case kPressReplay: PostEvent("EVENT_UI_REPLAY_BUTTON_PRESSED"); break;
                    default: break;
                    }
                }
                if (s.callback.IsObject()) CallClosure(s.callback, nullptr);
            };

            switch (s.kind) {
            case kTap:
                for (u32 k = 0; k < n; ++k) {
                    const STouch& touch = screen.m_aTouches[k];
                    const f32 held = touch.m_fHeldTime;
                    // A held time of about zero marks the pass in which the touch begins, so a tap
                    // fires once and not for as long as the finger stays down.
                    const bool begun = touch.IsDown() && held <= 0.00001f && held >= -0.00001f;
                    if (!begun || !in(touch.m_start) || inBlocked(touch.m_start)) continue;
                    if (s.callback.IsObject()) CallClosure(s.callback, nullptr);
                    if (s.navigation >= 0) SetCode(out, SMenuInput::kPointerHighlight, s.navigation);
                    break;
                }
                break;
            case kSwipe:
                if (!s.callback.IsObject()) break;
                for (u32 k = 0; k < n; ++k) {
                    const STouch& touch = screen.m_aTouches[k];
                    const f32 dx = touch.m_current.x - touch.m_start.x, dy = touch.m_current.y - touch.m_start.y;
                    // Counts on release only. The limit is a squared distance, so moving more than
                    // 0.01 pixel is enough and only a still release is turned away.
                    if (!touch.IsReleased() || dx * dx + dy * dy <= 0.0001f) continue;
                    if (!in(touch.m_start) || !in(touch.m_current)) continue;
                    // Set before the call as the default; the closure's result may replace it. A
                    // result of 1 or more means previous, -1 or less means next, and anything
                    // between keeps kPointer10.
                    SetCode(out, SMenuInput::kPointer10);
                    const SScale sc = ScaleOf(s.movieId);
                    // The closure gets stage units: at tx 0.667 a swipe of 300 pixels arrives as
                    // about 200.
                    const Value args[2] = {Value(sc.tx * dx), Value(sc.ty * dy)};
                    Value result;
                    CallClosure(s.callback, &result, args, 2);
                    const f64 r = Numeric(result);
                    if (r >= 1.0) SetCode(out, SMenuInput::kPointerPrevious);
                    if (r <= -1.0) SetCode(out, SMenuInput::kPointerNext);
                    break;
                }
                break;
            case kHold:
                for (u32 k = 0; k < n; ++k) {
                    const STouch& touch = screen.m_aTouches[k];
                    // Only the start point is tested, so the closure goes on being called each
                    // pass even after the finger has slid out.
                    if (!touch.IsDown() || !in(touch.m_start)) continue;
                    if (s.callback.IsObject()) CallClosure(s.callback, nullptr);
                    break;
                }
                break;
            case kDrop:
                // Without a region every start point would count as inside, and the test below
                // could never pass.
                if (!region) break;
                for (u32 k = 0; k < n; ++k) {
                    const STouch& touch = screen.m_aTouches[k];
                    // The finger must come from outside and be lifted inside, as when something is
                    // dragged onto a target.
                    if (!touch.IsReleased() || !in(touch.m_current) || in(touch.m_start)) continue;
                    if (s.callback.IsObject()) CallClosure(s.callback, nullptr);
                    if (s.navigation >= 0) SetCode(out, SMenuInput::kPointer13, s.navigation);
                    break;
                }
                break;
            case kPressBlockable:
            case kPress16:
                if (pressed(true)) pressEffect();
                break;
            case kPressBack:
            case kPress15:
            case kPressPairing:
            case kPressQBTV:
            case kPressReplay:
                if (pressed(false)) pressEffect();
                break;
            case kDrag:
                if (!region || !s.callback.IsObject()) break;
                for (u32 k = 0; k < n; ++k) {
                    const STouch& touch = screen.m_aTouches[k];
                    const f32 dx = touch.m_current.x - touch.m_start.x, dy = touch.m_current.y - touch.m_start.y;
                    // More than 3 pixels of travel, compared squared: 2 and 2 give 8 and do not
                    // count, 3 and 1 give 10 and do.
                    if (!touch.IsDown() || dx * dx + dy * dy <= 9.0f) continue;
                    if (!in(touch.m_start) || !in(touch.m_current)) continue;
                    SetCode(out, SMenuInput::kPointer10);
                    // Unlike a swipe, the distances stay in screen pixels, measured from the start
                    // of the touch and not from the last pass. The third argument is the
                    // navigation value, -1 if none was registered.
                    const Value args[3] = {Value(f64(dx)), Value(f64(dy)), Value::Int(s.navigation)};
                    CallClosure(s.callback, nullptr, args, 3);
                    break;
                }
                break;
            case kPoll:
                // Needs no touch: the closure is asked on every pass, once for each touch screen,
                // and its result is read as for a swipe.
                if (s.callback.IsObject()) {
                    Value result;
                    CallClosure(s.callback, &result);
                    const f64 r = Numeric(result);
                    if (r >= 1.0) SetCode(out, SMenuInput::kPointerPrevious);
                    if (r <= -1.0) SetCode(out, SMenuInput::kPointerNext);
                }
                break;
            default: break;  // the HUD's kind and unknown kinds
            }
        }
    }
}

// Looks at two kinds only and ignores the slot's player, its navigation value and the blocked
// rectangle. kPressQBTV is served by the menu pass too, while kHUDPause has an effect only here.
void CTouchRegionRegistry::HUDTouchPass(SMenuInput& out, u32 movieId) {
    const CFeatureSet* map = PlayerZeroMap();
    if (!map) return;
    for (u32 t = 0; t < map->m_aTouchScreens.Count(); ++t) {
        const STouchScreen& screen = map->m_aTouchScreens[t];
        const u32 n = kTouches < screen.m_uTouchCount ? kTouches : screen.m_uTouchCount;
        for (u32 i = 0; i < m_uSlotCount; ++i) {
            SSlot& s = m_aSlots[i];
            if (s.kind != kPressQBTV && s.kind != kHUDPause) continue;
            if (movieId != 0 && !s.anyMovie && s.movieId != movieId) continue;
            bool pressed = false;
            for (u32 k = 0; k < n && !pressed; ++k) {
                const STouch& touch = screen.m_aTouches[k];
                pressed = touch.IsDown() &&
                          (!s.HasRegion() ||
                           (Inside(touch.m_start, s.topLeft, s.bottomRight) &&
                            Inside(touch.m_current, s.topLeft, s.bottomRight)));
            }
            if (!pressed) continue;
            if (s.kind == kPressQBTV) {
                PostEvent("EVENT_UI_QBTV_BUTTON_PRESSED");
            } else {
                out.code = 17;
                if (s.callback.IsObject()) CallClosure(s.callback, nullptr);
            }
        }
    }
}

// ------------------------------------------------------------ the callbacks

void TouchRegionCallbacks::RegisterTouchEvent(const CallParams& p) {
    if (g_pRegistry)
        g_pRegistry->Register(p);
    else if (p.pResult)
        p.pResult->SetInt(-1);
}

void TouchRegionCallbacks::UnregisterTouchEvent(const CallParams& p) {
    if (!g_pRegistry || !p.pArgs || p.uArgCount < 1) return;
    const Value& a = p.pArgs[0];
    const u32 t = a.GetType();
    if (t != FlashKit::VT_Int && t != FlashKit::VT_UInt && t != FlashKit::VT_Number) return;
    const f64 v = a.GetNumeric();
    // The range is checked before the cast, since converting a number too large for the integer is
    // undefined; NaN fails the check as well. Fractions are cut off, so 3.7 frees slot 3.
    if (v >= 0.0 && v < f64(CTouchRegionRegistry::kSlots)) g_pRegistry->Unregister(i32(v));
}

void TouchRegionCallbacks::EnableBlockedTouchRegion(const CallParams& p) {
    // A missing or unsuitable argument leaves an earlier block as it was.
    if (!g_pRegistry || !p.pArgs || p.uArgCount < 1 || !p.pArgs[0].IsObject()) return;
    u32 movieId = 0;
    CScaleformManager::FindMovieId(p.pMovie, &movieId);
    g_pRegistry->EnableBlockedRegion(p.pArgs[0], movieId);
}

void TouchRegionCallbacks::DisableBlockedTouchRegion(const CallParams&) {
    if (g_pRegistry) g_pRegistry->DisableBlockedRegion();
}
