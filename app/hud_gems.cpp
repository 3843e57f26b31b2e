#include "app/hud_gems.h"

#include "game/config/touch_play.h"
#include "game/rules/guitar/gem_stream.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "game/session/players.h"
#include "hud/highway/custom_guitar_highway_view.h"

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
    bool IsVantaPowerActive(u32) const override { return false; }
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
    bool IsDifficultyInForce(i32 role, u32 difficulty, f32) override {
        const CPlayer* p = HighwayRules::PlayerOfGuitarIndex(role);
        return p && p->GetDifficulty() == i32(difficulty);
    }
    bool IsTouchGuitarEnabled() override { return TouchPlay::IsActive(); }

private:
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
