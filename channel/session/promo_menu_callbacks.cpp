// The promotion menu's answers from the marketing data and the premium-show
// query.
#include "channel/session/welcome_state.h"

#include "storage/sql/sql_statement.h"

#include <cstring>

bool SPremiumShowList::AppendShow(const char* title, i32 showId, i64 start, i64 duration, i32 leaderboardId) {
    if (m_uCount >= kMaxShows) return false;
    SPremiumShowList::SPremiumShowEntry& entry = m_aEntries[m_uCount++];
    // The slot may have held an earlier show, so it is set back to defaults first. That also puts
    // the artist count back to the default before AddArtist uses it.
    entry = SPremiumShowList::SPremiumShowEntry();
    entry.m_szTitle.Assign(title ? title : "");
    entry.m_iShowId = showId;
    entry.m_iStart = start;
    entry.m_iDuration = duration;
    entry.m_iLeaderboardId = leaderboardId;
    return true;
}

void SPremiumShowList::AddArtist(i32 showId, const char* artist) {
    if (!artist || !*artist) return;
    // The first pass looks through the entries of this show for the same name, so a repeated
    // artist is added once. The second pass puts a new name into the first entry with room, and
    // drops it when there is none.
    for (u32 i = 0; i < m_uCount; ++i) {
        const SPremiumShowList::SPremiumShowEntry& e = m_aEntries[i];
        if (e.m_iShowId != showId) continue;
        for (u32 a = 0; a < e.m_uArtistCount; ++a)
            if (std::strcmp(e.m_aszArtists[a].c_str(), artist) == 0) return;
    }
    for (u32 i = 0; i < m_uCount; ++i) {
        SPremiumShowList::SPremiumShowEntry& e = m_aEntries[i];
        if (e.m_iShowId != showId || e.m_uArtistCount >= SPremiumShowList::SPremiumShowEntry::kMaxArtists) continue;
        e.m_aszArtists[e.m_uArtistCount++].Assign(artist);
        return;
    }
}

const SPremiumShowList::SPremiumShowEntry* SPremiumShowList::Find(i32 showId) const {
    for (u32 i = 0; i < m_uCount; ++i)
        if (m_aEntries[i].m_iShowId == showId) return &m_aEntries[i];
    return nullptr;
}

void SPremiumShowList::Clear() {
    for (u32 i = 0; i < m_uCount; ++i) m_aEntries[i] = SPremiumShowList::SPremiumShowEntry();
    m_uCount = 0;
}

u32 CQBTVPromoMenu::OnCrmItem(const SOverviewCrmItem& item) {
    if (m_uCrmItems >= kMaxCrmItems) return 0;
    m_aCrmItems[m_uCrmItems++] = item;
    // The return value tells whether there is room for another item. The item that fills the last
    // slot is stored and still answers 0.
    return m_uCrmItems < kMaxCrmItems ? 1u : 0u;
}

void CQBTVPromoMenu::OnCrmComplete(u32 success) {
    for (u32 f = 0; f < kFeeds; ++f) {
        IOverviewFeed* feed = m_apFeeds[f];
        if (!feed) continue;
        // kMaxCrmItems is no valid index and stands for "not found". If the request failed it
        // stays so for each feed, and they all build their tiles without an item.
        u32 found = kMaxCrmItems;
        if (success == 1)
            for (u32 i = 0; i < m_uCrmItems && found == kMaxCrmItems; ++i)
                if (m_aCrmItems[i].placement == kFeedPlacements[f]) found = i;
        if (found == kMaxCrmItems) {
            feed->BuildTiles();
            continue;
        }
        feed->QueryCatalog(m_aCrmItems[found]);
        // The item taken is removed by moving the later ones down, which keeps their order. Of
        // three items with the second taken, the third moves to index 1, index 2 is blanked and
        // the count becomes 2. Two feeds with the same placement thus get different items.
        for (u32 i = found; i + 1 < m_uCrmItems; ++i) m_aCrmItems[i] = m_aCrmItems[i + 1];
        m_aCrmItems[--m_uCrmItems] = SOverviewCrmItem();
    }
    // What no feed took goes, with its record.
    for (u32 i = 0; i < m_uCrmItems; ++i) m_aCrmItems[i] = SOverviewCrmItem();
    m_uCrmItems = 0;
}

u32 CQBTVPromoMenu::OnPremiumShowRow(SqlStatement* row, SPremiumShowList& list) {
    if (!row) return 1;
    CFixedString<128> title(row->GetTextOrEmpty(0));
    const i32 showId = row->GetInt(1);
    const i64 start = row->GetInt64(2);
    const i64 duration = row->GetInt64(3);
    const i32 leaderboardId = row->GetInt(4);
    CFixedString<128> artist(row->GetTextOrEmpty(5));
    // Rows with the same show id are folded into one entry. The title, times and leaderboard come
    // from the first row, and later rows add only their artist. When the list is full, rows of new
    // shows are dropped, yet the answer stays 1.
    if (list.Find(showId)) {
        list.AddArtist(showId, artist.c_str());
    } else if (list.AppendShow(title.c_str(), showId, start, duration, leaderboardId)) {
        list.AddArtist(showId, artist.c_str());
    }
    return 1;
}

void CQBTVPromoMenu::OnPremiumShowsComplete(const SPremiumShowList& list) {
    m_shows.Clear();
    for (u32 i = 0; i < list.m_uCount && i < SPremiumShowList::kMaxShows; ++i) m_shows.m_aEntries[i] = list.m_aEntries[i];
    // The count is limited just like the copy above, so it never exceeds the entries of the array.
    m_shows.m_uCount = list.m_uCount < SPremiumShowList::kMaxShows ? list.m_uCount : SPremiumShowList::kMaxShows;
    UpdateOptions(0);
}
