/*
 * Runs one guitar player's scoring state and the HUD system side by side, so that a test can
 * change the score and look at the HUD movie. The constructor sets the streak configuration, the
 * current game type and the movie layer, then creates the HUD. Start adds the player, attaches
 * statistics to a song and posts the events that bring up the display, after which the setters
 * write to those statistics and Frames updates and renders the HUD. The setters and getters
 * dereference statistics made in Start, so they need a Start that found a player and no Stop
 * since.
 */
#include "tests/hudcomponents/score_play.h"

#include "game/config/score_config.h"
#include "game/rules/score/player_statistics.h"
#include "game/session/game_types.h"
#include "hud/components/guitar_score_component.h"
#include "hud/hud_movie.h"

#include <memory>

struct CScorePlay::SState {
    std::unique_ptr<CHUDFlashMovieLayer> movies;
    CGamePlayers* players = nullptr;
    CPlayer* player = nullptr;
    std::unique_ptr<CPlayerStatistics> stats;
    CGameType_ViredArozaz concert;
    CHUDSystem* hud = nullptr;
};

CScorePlay::CScorePlay() : m_p(new SState()) {
    CStreakConfig* streak = StreakConfig::Create();
    streak->StreakPerMultiplierLevel = 10;
    streak->MaxMultiplier = 4;
    streak->MaxStreakValue = 100000;
    m_p->movies = std::make_unique<CHUDFlashMovieLayer>();
    m_p->players = CGamePlayers::Create();
    m_p->concert.SetTypeIndex(0);
    // The global borrows the address of a member of the state, so Stop has to clear it before the
    // destructor deletes that state.
    CurrentGameType = &m_p->concert;
    CHUDSystem::SetMovieLayer(m_p->movies.get());
    m_p->hud = CHUDSystem::Create();
    m_p->hud->Initialise();
}

CScorePlay::~CScorePlay() {
    // Stop may already have been called by the test; it checks or nulls what it releases, so a
    // second run finds nothing left to delete.
    Stop();
    delete m_p;
}

FlashKit::Loader* CScorePlay::Loader() const { return m_p->movies ? m_p->movies->GetLoader() : nullptr; }

FlashKit::Movie* CScorePlay::Start() {
    // The role goes in as a bit mask with the guitar bit set. Without a player, Start returns
    // before any statistics exist.
    m_p->player = m_p->players->AddPlayer(0, 1u << kRoleGuitar, 1);
    if (!m_p->player) return nullptr;
    m_p->player->Activate();
    m_p->stats = std::make_unique<CPlayerStatistics>(m_p->player);
    m_p->stats->GetGuitarStatistics()->AttachToSong("TST0001");
    m_p->hud->Activate();
    EventManager& e = EventManager::Instance();
    e.Post(CEventName("EVENT_GUITAR_HUD_APPEAR_WINDOW_ENTER"), EventArgNone);
    CEventDataPlayer p(m_p->player->GetPlayerIndex(), m_p->player);
    e.Post(CEventName(HUDSystemEvents::kHighwayActivated), SEventArg::Payload(&p, 5));
    return m_p->movies->GetMovie(m_p->hud->GetMovieHandle());
}

void CScorePlay::Frames() {
    for (u32 i = 0; i < 2; ++i) {
        m_p->hud->Update(1.0f / 30);
        m_p->hud->Render();
    }
}

void CScorePlay::SetMultiplier(u32 m) { m_p->stats->GetGuitarStatistics()->SetMultiplier(m); }
void CScorePlay::AddScore(i32 points) { m_p->stats->GetGuitarStatistics()->AddScore(points); }
void CScorePlay::SetScore(i32 score) { m_p->stats->GetGuitarStatistics()->Record().SetScore(score); }
void CScorePlay::BreakStreak() {
    CGuitarTrackScoreState& state = *m_p->stats->GetGuitarStatistics();
    // Read before the streak drops, because the event has to carry the multiplier from both sides
    // of the reset.
    const u32 before = state.GetMultiplier();
    state.OnStreakDropped();
    // The concert keeps its multiplier events quiet; the display hears of
    // the reset as it does in the channel.
    CEventDataMultiplierChange e;
    e.m_pPlayer = m_p->player;
    e.m_iPreviousMultiplier = i32(before);
    e.m_iMultiplier = i32(state.GetMultiplier());
    EventManager::Instance().Post(CEventName("EVENT_STATS_MULTIPLIER_RESET"), SEventArg::Payload(&e, 5));
}

u32 CScorePlay::GetMultiplier() const { return m_p->stats->GetGuitarStatistics()->GetEffectiveMultiplier(); }

i32 CScorePlay::GetScore() const { return m_p->stats->GetGuitarStatistics()->Record().GetScore(); }

void CScorePlay::Stop() {
    // The HUD goes first, while the players, statistics and movie layer still exist. The
    // statistics were built on the player pointer, so they go before the players.
    if (m_p->hud) {
        delete m_p->hud;
        m_p->hud = nullptr;
    }
    m_p->stats.reset();
    if (m_p->players) {
        CGamePlayers::Destroy();
        m_p->players = nullptr;
    }
    CurrentGameType = nullptr;
    CHUDSystem::SetMovieLayer(nullptr);
    if (m_p->movies) {
        if (FlashKit::Loader* l = m_p->movies->GetLoader()) l->ClearStates();
        m_p->movies.reset();
    }
}
