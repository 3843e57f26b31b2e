// The HUD system's components: made once at initialisation, in list order
// (the list visits them newest first: popups, vanta slots, the score, then
// the totems when enabled, then the highway owners).
#include "game/config/game_config.h"
#include "hud/components/challenge_totem_component.h"
#include "hud/components/guitar_score_component.h"
#include "hud/components/online_totem_component.h"
#include "hud/components/popup_message_component.h"
#include "hud/components/track_info_component.h"
#include "hud/components/vanta_power_slots_component.h"

void CHUDSystem::CreateComponents() {
    if (m_components.GetCount() != 0) return;
    CreateHighwayOwners();
    // The totems exist only when the game configuration enables them.
    const CGameConfig* config = GameConfig::Get();
    if (config && config->EnableTwoPlayerScoreTotem) AppendComponent(new CHUDChallengeTotemComponent());
    if (config && config->EnableSinglePlayerScoreTotem) AppendComponent(new CHUDOnlineTotemComponent());
    auto* score = new CHUDGuitarScoreComponent();
    m_pStreakComponent = score;
    AppendComponent(score);
    // Kept out of the list: activated with it, never deactivated.
    if (!m_pTrackInfoComponent) m_pTrackInfoComponent = new CHUDTrackInfoComponent();
    AppendComponent(new CHUDVantaPowerSlotsComponent());
    AppendComponent(new CHUDPopupMessageComponent());
}

void CHUDSystem::ResetStreakMeter(u32 position) {
    if (position >= CHUDGuitarScoreComponent::kMeters || !m_pStreakComponent) return;
    static_cast<CHUDGuitarScoreComponent*>(m_pStreakComponent)->GetMeter(position).Reset();
}
