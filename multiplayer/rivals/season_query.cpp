/*
 * Picks a season by comparing the clock's milliseconds with each season's start and end in one
 * pass over the list. The overloads without a list fetch the game's own and hand it to the others.
 * Current-season questions also leave their outcome in one process-wide flag; last-ended questions
 * never touch it.
 */
#include "multiplayer/rivals/season_query.h"

#include "game/services/game_data.h"
#include "game/services/persistent_records.h"
#include "online/time_provider.h"

#include <atomic>

namespace {

// Starts false, so before the first question it does not mean that a season is running.
std::atomic<bool> g_noCurrentSeason{false};

bool Now(i64& now) {
    Clock* time = Clock::Get();
    CTimeValue t;
    if (!time || !time->GetTime(t)) return false;
    now = t.GetMs();
    return true;
}

CPersistentRivalsArenaSeasonsData* GameSeasons() {
    CGameData* data = CGameData::Get();
    CPersistentGameData* block = data ? data->GetGameDataBlock() : nullptr;
    return block ? &block->GetRivalsSeasons() : nullptr;
}

}  // namespace

CSeasonData* RivalsSeasonQuery::GetCurrentSeason(CPersistentRivalsArenaSeasonsData& seasons) {
    i64 now = 0;
    if (Now(now)) {
        for (u32 i = 0; i < seasons.GetCount(); ++i) {
            CSeasonData* s = seasons.GetSeason(i);
            // Both ends count: with seasons 100-200 and 200-300, a time of 200 gives whichever
            // stands first in the list.
            if (s->m_iStartTimeMs <= now && now <= s->m_iEndTimeMs) {
                g_noCurrentSeason.store(false);
                return s;
            }
        }
    }
    g_noCurrentSeason.store(true);
    return nullptr;
}

CSeasonData* RivalsSeasonQuery::GetLastEndedSeason(CPersistentRivalsArenaSeasonsData& seasons) {
    i64 now = 0;
    if (!Now(now)) return nullptr;
    CSeasonData* last = nullptr;
    for (u32 i = 0; i < seasons.GetCount(); ++i) {
        CSeasonData* s = seasons.GetSeason(i);
        // Strict on both sides: an end equal to now is not over yet, and with ends 100, 300, 300
        // at time 400 the first 300 stays.
        if (s->m_iEndTimeMs < now && (!last || s->m_iEndTimeMs > last->m_iEndTimeMs)) last = s;
    }
    return last;
}

CSeasonData* RivalsSeasonQuery::GetCurrentSeason() {
    CPersistentRivalsArenaSeasonsData* seasons = GameSeasons();
    if (!seasons) {
        // The overload that normally sets the flag is not reached without a list.
        g_noCurrentSeason.store(true);
        return nullptr;
    }
    return GetCurrentSeason(*seasons);
}

CSeasonData* RivalsSeasonQuery::GetLastEndedSeason() {
    CPersistentRivalsArenaSeasonsData* seasons = GameSeasons();
    return seasons ? GetLastEndedSeason(*seasons) : nullptr;
}

bool RivalsSeasonQuery::HasNoCurrentSeason() { return g_noCurrentSeason.load(); }
