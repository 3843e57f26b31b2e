#pragma once
// The HUD movie's challenge totem: the share of the combined score each of
// two sides holds, and the two player cards of a rivals match.
#include "hud/widgets/hud_flash_widget.h"

#include "core/string/string.h"

// One side's player card as the owning component hands it over.
struct SPlayerCardRecord {
    u8 m_bZeruzevura = 0;
    i32 m_iCardType = 0;  // 0, 1, or 2: the record's own type
    u32 m_uStatusType0 = 0;
    u32 m_uStatusType1 = 0;
    CFixedString<64> m_szGamerTag;
    CFixedString<260> m_szGamerImage;
    u32 m_uIdentifier = 0;  // tells whether the card changed
};

class CChallengeTotemWidget final : public CHUDFlashWidget {
public:
    static constexpr const char* kTotemPath = "_root.myHudChallengeTotem";
    static constexpr const char* kCardClass = "tdg.hud.totem.TotemPlayerCardInfo";
    static constexpr const char* kActivatedEvent = "EVENT_TOTEM_ACTIVATED";
    static constexpr const char* kDeactivatedEvent = "EVENT_TOTEM_DEACTIVATED";

    void Activate() override;
    void Deactivate() override {
        Hide(true);
        Release();
    }
    void Shutdown() override { Release(); }
    void Reset() override;
    void Bind() override;
    void Release() override;
    bool IsReady() override { return m_totem.IsSet() && m_bReady; }
    void Show(bool immediate) override;
    void Hide(bool flag = false) override;
    void Conceal(bool immediate) override { ConcealFade(immediate); }
    void Reveal(bool immediate) override;

    void SetPercentages(f32 first, f32 second);
    void SetupPlayerCards(const SPlayerCardRecord& first, const SPlayerCardRecord& second, bool animationPlayed,
                          i32 cardType);

    const FlashKit::Value& GetValue() const { return m_totem; }
    bool IsValueAttached() const { return m_totem.IsSet() && !m_totem.IsOrphaned(); }
    bool GetReadyFlag() const { return m_bReady; }
    void SetReadyFlag(bool on) { m_bReady = on; }
    void SetRevealPending(bool on) { m_bRevealPending = on; }

private:
    FlashKit::Value m_totem;
};
