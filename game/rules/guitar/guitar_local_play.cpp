#include "game/rules/guitar/guitar_local_play.h"

#include "core/event/event_manager.h"
#include "game/config/guitar_config.h"
#include "game/rules/guitar/guitar_traits.h"
#include "game/session/players.h"
#include "input/feature_set.h"

#include <atomic>

namespace {
std::atomic<CGameponentGuitarLocalPlay::ControlSource> g_source{nullptr};

const SButton* Control(const CFeatureSet* set, u32 i) {
    return set && i < set->m_aButtons.Count() ? &set->m_aButtons[i] : nullptr;
}
}  // namespace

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
    for (u32 slot = 0; slot < CGuitarPlayerInputGameponentData::kSlots; ++slot) {
        CPlayer* p = players->GetPlayerAtIndex(i32(slot));
        if (!p || !p->HasRole(kRoleGuitar)) continue;
        bool acted = false;
        SGuitarPlayerInput in = ReadGuitar(*p, source ? source(slot) : nullptr, &acted);
        in.valid = 1;
        m_output.entries[slot] = in;
        if (acted && EventManager::Instance().IsInitialised())
            EventManager::Instance().Post(CEventName("EVENT_GAMEPLAY_PLAYER_INPUT_RECEIVED"), EventArgNone);
    }
    return 0;
}
