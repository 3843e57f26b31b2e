/*
 * Takes a snapshot of the players and their guitar figures for the multiplayer stream. The
 * delegate calls Take on one shared object, which rebuilds the whole snapshot in place, so a
 * reader sees its contents change at the next read.
 */
#include "game/rules/score/song_samples.h"

#include "game/rules/score/player_statistics.h"
#include "game/rules/score/score_state.h"
#include "game/session/game_time.h"
#include "game/session/players.h"

CSongSampleSource& CSongSampleSource::Get() {
    static CSongSampleSource source;
    return source;
}

CEventDataMultiplayerRoundReset::SampleSource CSongSampleSource::Delegate() {
    return CEventDataMultiplayerRoundReset::SampleSource(&Get(), &CSongSampleSource::Take);
}

const IObject* CSongSampleSource::Take() {
    const CGameTimeRecord* time = CGameTimeRecord::Get();
    // Without a time record the clock reads 0.
    Fill(CGamePlayers::Get(), time ? time->GetGameTimeWithOffset(1) : 0.0f);
    return this;
}

void CSongSampleSource::Fill(const CGamePlayers* players, f32 clock) {
    m_fClock = clock;
    m_uPlayerCount = 0;
    // Clears the previous snapshot first, so a player who has left keeps no old figures.
    for (u32 s = 0; s < kSlots; ++s) {
        m_abActive[s] = m_abFlags[s] = false;
        for (auto& table : m_auValues) table[s] = 0;
    }
    if (!players) return;
    for (u32 i = 0; i < CGamePlayers::kSlots && m_uPlayerCount < kSlots; ++i) {
        const CPlayer* player = players->GetPlayerAtIndex(i32(i));
        if (!player) continue;
        const i32 index = player->GetPlayerIndex();
        if (index < 0 || index >= i32(kSlots)) continue;
        const u32 slot = u32(index);
        // This list is packed, while the value tables are indexed by player index: players 0 and 2
        // take entries 0 and 1 here, but columns 0 and 2 there.
        m_aPlayers[m_uPlayerCount++] = {player->GetRoleMask(), player->GetUserID(), slot};
        const CPlayerStatistics* stats = CPlayerStatistics::Of(player);
        const CGuitarTrackScoreState* score = stats ? stats->GetGuitarStatistics() : nullptr;
        // Such a player stays listed, with zero values and marked inactive.
        if (!score || !player->IsActivated()) continue;
        // The same figures the zeruzevuras are shown with: score, best
        // streak, notes-hit percentage and stars.
        const IGuitarStatsRecord& record = score->Record();
        // A negative score becomes 0; a plain cast would wrap it to a huge number.
        m_auValues[0][slot] = u32(record.GetScore() > 0 ? record.GetScore() : 0);
        m_auValues[1][slot] = record.GetHighestStreak();
        m_auValues[2][slot] = score->GetNotesHitPercentage();
        m_auValues[3][slot] = record.GetStars();
        m_abActive[slot] = true;
        // Whether the player takes part in the song in play.
        m_abFlags[slot] = score->IsActive();
    }
}
