#pragma once
// Which rows of a leaderboard a menu shows: all of them from the top, the
// rows around the player, or the player's friends.
#include "core/base/types.h"

class CLeaderboardFilterSelector {
public:
    enum EFilter : u32 { kAll = 0, kPlayer = 1, kFriends = 2, kCount = 3 };

    // The filter's string key; "" past the last.
    static const char* GetName(u32 filter) {
        static const char* const kNames[kCount] = {"STR_LEADERBOARD_FILTER_ALL", "STR_LEADERBOARD_FILTER_PLAYER",
                                                   "STR_LEADERBOARD_FILTER_FRIENDS"};
        return filter < kCount ? kNames[filter] : "";
    }
    // An index past the last is refused (false, unchanged).
    bool Select(u32 filter) {
        if (filter >= kCount) return false;
        m_uCurrent = filter;
        return true;
    }
    u32 GetCurrent() const { return m_uCurrent; }
    const char* GetCurrentName() const { return GetName(m_uCurrent); }

private:
    u32 m_uCurrent = kAll;
};
