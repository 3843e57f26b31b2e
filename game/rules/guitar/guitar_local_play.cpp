/*
 * Turns each guitar player's raw input into one SGuitarPlayerInput record per frame and keeps it
 * in the published output. Update picks the path once for all slots: ReadTouch over the touch
 * screen's records while touch play is active, otherwise ReadGuitar over the control map that the
 * installed source returns. Both readers are static and begin from a neutral record, so nothing
 * carries over from the frame before. Both also report through acted whether the player did
 * something, and Update turns that into the input-received event.
 */
#include "game/rules/guitar/guitar_local_play.h"

#include "core/event/event_manager.h"
#include "game/config/guitar_config.h"
#include "game/config/touch_play.h"
#include "core/platformhooks/platform_hooks.h"
#include "input/input_manager.h"
#include "input/touchscreen_template.h"
#include "input/type_ids.h"
#include "platform/display_host.h"
#include "game/rules/guitar/guitar_traits.h"
#include "game/session/players.h"
#include "input/feature_set.h"

#include <atomic>
#include <cmath>

namespace {
// Update loads this once per frame, so that all slots of a frame read from the same source. While
// it is null, ReadGuitar gets no controls.
std::atomic<CGameponentGuitarLocalPlay::ControlSource> g_source{nullptr};

// Gives null for a missing map and for an index past its buttons, so a map with fewer controls
// simply lacks the later ones.
const SButton* Control(const CFeatureSet* set, u32 i) {
    return set && i < set->m_aButtons.Count() ? &set->m_aButtons[i] : nullptr;
}

void PostInputReceived() {
    if (EventManager::Instance().IsInitialised())
        EventManager::Instance().Post(CEventName("EVENT_GAMEPLAY_PLAYER_INPUT_RECEIVED"), EventArgNone);
}
}  // namespace

// The peripheral's type is checked before the downcast; no manager, no peripheral or another type
// all give null, which Update treats as zero touches.
const CTouchscreenIOSTemplate* CGameponentGuitarLocalPlay::FindTouchScreen() {
    InputManager* m = InputManager::Get();
    if (!m) return nullptr;
    const u32 id = InputType::kTouchscreenIOS;
    CHWPeripheral* p = m->FindPeripheral(&id, 0);
    if (!p || !p->IsKindOf(CTouchscreenIOSTemplate::s_TypeInfo)) return nullptr;
    return static_cast<const CTouchscreenIOSTemplate*>(p);
}

// Tests each touch twice: its current position for holds and taps, then its start and travel for a
// swipe. One touch can therefore set both.
SGuitarPlayerInput CGameponentGuitarLocalPlay::ReadTouch(const CPlayer& player, const STouchRecord* touches, u32 count,
                                                         const STouchZone& z, bool* acted) {
    SGuitarPlayerInput in;
    *acted = false;
    if (!player.IsActivated() || !touches) return in;
    *acted = count != 0;
    constexpr u32 kTouchLanes = 4;
    for (u32 i = 0; i < count; ++i) {
        const STouchRecord& t = touches[i];
        // Phases numbered above stationary add nothing to the record, although such a touch has
        // already set acted.
        if (t.m_uPhase > TOUCH_PHASE_STATIONARY) continue;
        bool onLane = false;
        if (z.y <= t.m_fY && t.m_fY <= z.y + z.height) {
            // Lanes are half open here, so a shared edge belongs to the right-hand lane only: with
            // x 0 and width 100, a touch at 100 holds lane 1.
            for (u32 k = 0; k < kTouchLanes; ++k)
                if (z.x + f32(k) * z.width <= t.m_fX && t.m_fX < z.x + f32(k + 1) * z.width) {
                    in.Hold(k);
                    if (t.m_uPhase == TOUCH_PHASE_BEGAN) in.tapMask |= 1u << k;
                    onLane = true;
                    break;
                }
        }
        // The squared distance is compared with the squared minimum, which saves a square root.
        // The vertical limit keeps steep movements from counting as swipes.
        if (z.y <= t.m_fPrevY && t.m_fPrevY <= z.y + z.height &&
            t.StartDistanceSquared() >= z.minSwipeDistance * z.minSwipeDistance &&
            std::fabs(t.m_fY - t.m_fStartY) <= z.maxVerticalTravel) {
            // The start may lie on a lane's right edge: that lane takes it.
            for (u32 k = 0; k < kTouchLanes; ++k)
                if (z.x + f32(k) * z.width <= t.m_fStartX && t.m_fStartX <= z.x + f32(k + 1) * z.width) {
                    // The direction comes from the whole travel since the start, not from this
                    // frame's movement.
                    if (t.m_fX - t.m_fStartX < 0.0f) in.swipeLeftMask |= 1u << k;
                    else in.swipeRightMask |= 1u << k;
                    break;
                }
        }
        if (onLane) {
            // The largest movement of any touch on a lane wins: with a maximum of 10, a movement
            // of 5 gives 0.5. The test for a positive maximum keeps the division from a zero
            // divisor.
            const f32 m2 = t.MoveLengthSquared();
            if (m2 > z.minWiggle * z.minWiggle && z.maxWiggle > 0.0f)
                in.whammy = std::max(in.whammy, std::sqrt(m2) / z.maxWiggle);
        }
    }
    return in;
}

void CGameponentGuitarLocalPlay::SetControlSource(ControlSource source) { g_source.store(source); }

u32 CGameponentGuitarLocalPlay::Initialise(IAllocPool* heap) {
    CGameponent_Base::Initialise(heap);
    m_output.SetPublishName(kPublishName);
    return GetOutputStream()->Add(&m_output);
}

u32 CGameponentGuitarLocalPlay::Reset(f32) {
    m_output.ClearRecords();
    return 0;
}

SGuitarPlayerInput CGameponentGuitarLocalPlay::ReadGuitar(const CPlayer& player, const CFeatureSet* controls,
                                                          bool* acted) {
    SGuitarPlayerInput in;
    *acted = false;
    if (!player.IsActivated()) return in;
    if (controls) {
        const CGuitarConfig* cfg = GuitarJudgementConfig::Get();
        // Flipping folds the eleven frets onto three lanes at difficulty 1: control 4 acts as lane
        // 1, and control 10 does too.
        const bool flip = cfg && cfg->AllowBeginnerButtonFlipping && player.GetDifficulty() == 1;
        for (u32 k = 0; k < kFretControls; ++k) {
            const SButton* b = Control(controls, k);
            if (!b) continue;
            const u32 lane = flip ? k % 3 : k;
            if (b->IsHeld()) in.Hold(lane);
            if (b->IsPressed()) {
                in.Press(lane);
                *acted = true;
            }
        }
        // Strum is a bit mask, 2 for down and 1 for up, so both in one frame give 3.
        if (const SButton* b = Control(controls, kStrumDown); b && b->IsPressed()) {
            in.strum |= 2;
            *acted = true;
        }
        if (const SButton* b = Control(controls, kStrumUp); b && b->IsPressed()) {
            in.strum |= 1;
            *acted = true;
        }
        if (const SButton* b = Control(controls, kWhammy)) in.whammy = b->m_fValue;
        if (const SButton* b = Control(controls, kPower); b && b->IsPressed()) {
            in.powerButton = 1;
            *acted = true;
        }
    }
    // Other guitar types use lanes 0 to 5. The arrays and the masks are cut together so that they
    // keep agreeing; 0x3F keeps bits 0 to 5.
    if (player.GetGuitarType() != kGuitarTypeWithAllLanes) {
        for (u32 l = 6; l < SGuitarPlayerInput::kLanes; ++l) in.held[l] = in.pressed[l] = 0;
        in.heldMask &= 0x3Fu;
        in.pressedMask &= 0x3Fu;
    }
    return in;
}

u32 CGameponentGuitarLocalPlay::Update(f32) {
    CGamePlayers* players = CGamePlayers::Get();
    if (!players) return 0;
    ControlSource source = g_source.load();
    const bool touchPlay = TouchPlay::IsActive();
    const CTouchscreenIOSTemplate* screen = FindTouchScreen();
    const STouchRecord* touches = screen ? screen->GetTouchRecords().Data() : nullptr;
    const u32 touchCount = screen ? screen->GetTouchRecords().Count() : 0;
    STouchZone zone;
    // Without the shell's idiom callback the idiom is 0, the phone. The zone is worked out once,
    // as it is the same for every slot.
    if (touchPlay && screen)
        zone = TouchZoneFor(Platform::GetShell().getUserInterfaceIdiom ? Platform::GetShell().getUserInterfaceIdiom() : 0,
                            DisplayHost::GetStatusBarOrientation() <= Orientation::kPortraitUpsideDown);
    for (u32 slot = 0; slot < CGuitarPlayerInputGameponentData::kSlots; ++slot) {
        CPlayer* p = players->GetPlayerAtIndex(i32(slot));
        if (!p || !p->HasRole(kRoleGuitar)) continue;
        bool acted = false;
        SGuitarPlayerInput in;
        if (touchPlay) {
            in = ReadTouch(*p, touches, touchCount, zone, &acted);
        } else {
            in = ReadGuitar(*p, source ? source(slot) : nullptr, &acted);
        }
        // Set for a neutral record too, so a guitar player who gave no input still has a valid
        // entry.
        in.valid = 1;
        m_output.entries[slot] = in;
        if (acted) PostInputReceived();
        // A touch on the screen also keeps a guitar player from idling.
        if (!touchPlay && touchCount != 0) PostInputReceived();
    }
    return 0;
}
