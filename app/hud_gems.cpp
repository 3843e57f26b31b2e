#include "app/hud_gems.h"

#include "game/config/touch_play.h"
#include "game/rules/guitar/gem_stream.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "game/session/game_time.h"
#include "game/session/game_types.h"
#include "game/session/players.h"
#include "hud/highway/custom_guitar_highway_view.h"
#include "hud/hud_system.h"
#include "hud/views/hud_views.h"

namespace {

// A role's gem states as the highway asks for them.
class CRoleHighlighter final : public IGemHighlighter {
public:
    explicit CRoleHighlighter(u32 role) : m_uRole(role) {}
    u32 GetPlayState(u32 gem) const override {
        const CGemStateTable* t = Table();
        if (!t) return 0;
        if (t->GetHit(i32(gem))) return 2;
        return t->GetState(i32(gem)) == CGemStateTable::kFinished ? 3 : 1;
    }
    bool IsHit(u32 gem) const override {
        const CGemStateTable* t = Table();
        return t && t->GetHit(i32(gem));
    }
    u32 GetStreak(u32 gem) const override {
        const CGemStateTable* t = Table();
        return t ? t->GetValue(i32(gem)) : 0;
    }
    // Every gem of the role takes the active look while the role's power
    // runs: the HUD's vanta-power view follows its activation and its end.
    bool IsVantaPowerActive(u32) const override {
        const CHUDSystem* hud = CHUDSystem::Get();
        const CHUDVantaPowerView* view = hud ? hud->GetViewAs<CHUDVantaPowerView>(HUD_VIEW_VANTA_POWER) : nullptr;
        return view && view->IsActive(m_uRole);
    }
    bool IsVantaPowerGem(u32 gem) const override {
        const CGemStateTable* t = Table();
        return t && t->GetVantaGem(i32(gem));
    }

private:
    const CGemStateTable* Table() const { return CGuitarGameponent::GetGemStateTable(m_uRole); }
    u32 m_uRole;
};

class CAppHUDGems final : public IHUDCustomGems {
public:
    const SGemArray* GetGems(i32 role) override {
        if (role < 0 || role > 1) return nullptr;
        const CGemStream* stream = CGuitarGameponent::GetGemStream(u32(role));
        const SGemArray* gems = stream ? &stream->GetSongGems() : nullptr;
        return gems && gems->m_uCount && gems->m_ppGems ? gems : nullptr;
    }
    const IGemHighlighter* GetHighlighter(i32 role) override {
        return role == 0 ? &m_highlighters[0] : role == 1 ? &m_highlighters[1] : nullptr;
    }
    bool IsDifficultyInForce(i32 role, u32 difficulty, f32 time) override {
        const CPlayer* p = HighwayRules::PlayerOfGuitarIndex(role);
        if (!p) return false;
        // A switch already scheduled for the gem's time shows the gems of
        // the coming difficulty up the highway before it applies.
        const CPlayerDataDifficulty* d = p->Find<CPlayerDataDifficulty>();
        return (d ? d->GetDifficultyAt(time) : p->GetDifficulty()) == i32(difficulty);
    }
    // Gems at or before the player came in are not the player's to play.
    f32 GetActivationTime(i32 role) override {
        const CPlayer* p = HighwayRules::PlayerOfGuitarIndex(role);
        return p ? p->GetActivationTime() : CCustomGuitarHighwayView::kNoTime;
    }
    f32 GetGameTimeWithOffset() override { return ::GetGameTimeWithOffset(CGameTimeRecord::Get(), 0); }
    bool IsTouchGuitarEnabled() override { return TouchPlay::IsActive(); }
    i32 FindLinkedGem(i32 role, u32 gem) override {
        const CPlayer* p = HighwayRules::PlayerOfGuitarIndex(role);
        const CGemStream* stream = role >= 0 && role <= 1 ? CGuitarGameponent::GetGemStream(u32(role)) : nullptr;
        if (!p || !stream) return -1;
        const SGemArray& gems = stream->GetSongGems();
        const GemRecord* g = gems.Get(i32(gem));
        i32 partner = -1;
        // An end gem's entry is -1; a partner is a later gem of the chart.
        if (!g || !stream->FindPartner(u32(p->GetDifficulty()), g->m_uId, &partner) || partner <= 0 ||
            u32(partner) >= gems.m_uCount || !gems.Get(partner))
            return -1;
        return partner;
    }
    i32 GetPersonalBestGem(i32 role) override {
        const SChordRecord* best = CurrentGameType && role >= 0 ? CurrentGameType->GetPersonalBest(u32(role)) : nullptr;
        return best ? GemIndexTable::Lookup(*best, 0) : -1;
    }
    bool GetCollectWindow(i32 role, f32 window[3]) override {
        const CGuitaristData* r = Record(role);
        if (!r) return false;
        window[0] = r->m_afSectionWindow[0];
        window[1] = r->m_afSectionWindow[1];
        window[2] = r->m_fChargedAt;
        return true;
    }
    // The HUD's own section-gems view keeps each role's flag from the
    // published blocks.
    bool IsSectionFlagSet(i32 role) override {
        const CHUDSystem* hud = CHUDSystem::Get();
        const CHUDSectionGemsView* view = hud ? hud->GetViewAs<CHUDSectionGemsView>(HUD_VIEW_SECTION_GEMS) : nullptr;
        return view && role >= 0 && view->IsSectionFlagSet(u32(role));
    }
    bool GetTrailInput(i32 role, f32& value, u32 flags[5]) override {
        const CGuitaristData* r = Record(role);
        if (!r) return false;
        value = r->m_fWhammyOutput;
        // A highway lane counts as held while the player holds a sustain on
        // it. A guitar lane is the two buttons of its up and down gems; a
        // touch lane is one of the play rules' lanes.
        const bool touch = TouchPlay::IsActive();
        for (u32 k = 0; k < 5; ++k) {
            const bool held = touch ? r->m_auHeldCopy[k] != 0
                                    : r->m_auHeldCopy[GemTypes::ButtonOfPlace(2 * k)] ||
                                          r->m_auHeldCopy[GemTypes::ButtonOfPlace(2 * k + 1)];
            flags[k] = r->m_uSustainHeld && held ? 1u : 0u;
        }
        return true;
    }

private:
    static const CGuitaristData* Record(i32 role) {
        const CPlayContext* c = role >= 0 && role <= 1 ? CGuitarGameponent::GetPlayContext(u32(role)) : nullptr;
        return c ? c->GetRecord() : nullptr;
    }

    CRoleHighlighter m_highlighters[2] = {CRoleHighlighter(0), CRoleHighlighter(1)};
};

CAppHUDGems g_gems;

}  // namespace

namespace AppHUDGems {
void Install() { IHUDCustomGems::Set(&g_gems); }
void Uninstall() {
    if (&IHUDCustomGems::Get() == &g_gems) IHUDCustomGems::Set(nullptr);
}
}  // namespace AppHUDGems
