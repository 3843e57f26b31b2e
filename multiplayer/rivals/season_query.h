#pragma once
// Which rivals-arena season runs now, or ended last, by server time. The
// front end and the channel guide show the arena and its season from these
// answers; callers ask the kill switch for "RivalsSeasons" first.
#include "core/base/types.h"

class CSeasonData;
class CPersistentRivalsArenaSeasonsData;

class RivalsSeasonQuery {
public:
    // The first season of the list with start <= now <= end; none (and the
    // no-current-season flag set) when none qualifies or there is no time.
    static CSeasonData* GetCurrentSeason(CPersistentRivalsArenaSeasonsData& seasons);
    // Among the seasons whose end lies before now, the latest end (the first
    // of equal ones); none without a time, seasons or an ended one.
    static CSeasonData* GetLastEndedSeason(CPersistentRivalsArenaSeasonsData& seasons);
    // The same over the game's own seasons; none without game data.
    static CSeasonData* GetCurrentSeason();
    static CSeasonData* GetLastEndedSeason();

    // Set by the last current-season question that found none.
    static bool HasNoCurrentSeason();
};
