/*
 * Connects the front end's channel panels to the session record, the message feed, the kill
 * switch, the song leaderboard and the user registry, through two hook objects and one plain
 * function. Install sets the hooks before the panels go in, and Uninstall clears them once the
 * panels are out. The session and the services are looked up again on each call, so the panels may
 * ask before a session exists. Leaderboard rows travel the other way: a request queues a query,
 * and its delegate later pushes the rows into the non-playing model.
 */
#include "app/channel_panels_hooks.h"

#include "channel/session/session_state.h"
#include "core/user/user_profile_registry.h"
#include "game/services/game_data.h"
#include "game/services/persistent_records.h"
#include "game/session/player_services.h"
#include "multiplayer/rivals/season_query.h"
#include "online/clients/overview_feed.h"
#include "online/clients/service_kill_switch.h"
#include "ui/frontend/channel_nonplaying_model.h"
#include "ui/frontend/channel_panels.h"
#include "ui/frontend/rivals_arena_ui_state.h"

#include <memory>

namespace {

// The one instance is static, so m_pFeed is null before Install and after Uninstall; whatever
// reads the feed has to allow for that.
class CServices final : public NonPlayingHooks::IServices {
public:
    // The award rows come from the results' standings once they publish
    // them; until then the totems show the defaults.
    u32 ReadAwardRows(NonPlayingHooks::SAwardRow*, u32) override { return 0; }
    bool IsGameTypeActive() override { return CQBTVSessionState::Instance() != nullptr; }
    // The message panel's feed: its message, its frame and its change mark.
    bool ReadFeedMessage(NonPlayingHooks::SFeedMessage& out) override {
        // On false the caller's record is left as it was, so only the return value tells whether
        // there is a message.
        if (!m_pFeed || !m_pFeed->IsValid()) return false;
        const CCRMItem& record = m_pFeed->GetRecord();
        const SCrmData& display = record.m_tDisplay;
        // Starts from defaults so that nothing of an earlier message survives in a record the
        // caller uses again.
        out = NonPlayingHooks::SFeedMessage();
        out.m_uKind = u32(record.m_iMessageType);
        for (u32 i = 0; i < 4; ++i) out.m_aszText[i].Assign(display.m_aszTexts[i].c_str());
        for (u32 i = 0; i < 3; ++i) out.m_aszImage[i].Assign(display.m_aEntries[i].m_szImagePath.c_str());
        out.m_abFlags[0] = m_pFeed->IsText2Present() ? 1 : 0;
        out.m_abFlags[1] = m_pFeed->IsText1Present() ? 1 : 0;
        return true;
    }
    void UpdateFeed(f32) override {
        if (m_pFeed) m_pFeed->Update();
    }
    bool TakeFeedChange() override {
        // Asking consumes the mark: the first call after a change returns true, and the next
        // returns false until the feed is marked changed again.
        if (!m_pFeed || !m_pFeed->IsChanged()) return false;
        m_pFeed->ClearChanged();
        return true;
    }
    // Made with the panels' services, gone with them: its pending queries
    // and pictures must not outlive the inventory and asset manager.
    void MakeFeed() {
        m_pFeed = std::make_unique<COverviewFeed>();
        m_pFeed->ConfigureTile(kFeedTile, kFeedSlot, kFeedKind);
    }
    void DropFeed() { m_pFeed.reset(); }
    COverviewFeed* GetFeed() const { return m_pFeed.get(); }
    bool ReadCurrentTrack(NonPlayingHooks::SCurrentTrack& out) override {
        CQBTVSessionState* session = CQBTVSessionState::Instance();
        // A missing session and a session without a scheduled track give the same answer, false
        // with the output untouched.
        const SScheduledTrack* track = session ? session->GetCurrentScheduledTrack() : nullptr;
        if (!track) return false;
        out.m_szTitle.Assign(track->m_szTitle.c_str());
        out.m_szArtist.Assign(track->m_szArtist.c_str());
        out.m_uMode = track->m_bIsRivalsMarker ? 3 : 0;
        out.m_uTrackId = track->m_uTrackId;
        // The cast turns an id of -1 into 0xFFFFFFFF, the value RequestSongLeaderboard refuses as
        // no board.
        out.m_uLeaderboardId = u32(track->m_iLeaderboardId);
        out.m_bFlag = track->m_bNoContent;
        out.m_uImageRevision = track->m_uCoverImageRevision;
        return true;
    }
    void OpenSongDialog() override {
        if (CQBTVSessionState* session = CQBTVSessionState::Instance()) session->OpenSongDialog();
    }
    void AddToFavourites() override {
        if (CQBTVSessionState* session = CQBTVSessionState::Instance()) session->AddOfferedSongToFavourites();
    }
    void ReloadFavourites() override {
        if (CQBTVSessionState* session = CQBTVSessionState::Instance()) session->LoadFavourites();
    }
    bool IsServiceAvailable(u32 index) override {
        const CServiceKillSwitch* kill = CServiceKillSwitch::Find();
        // Without a kill switch object nothing has been switched off, so every index counts as
        // available.
        return !kill || kill->IsServiceAvailable(index);
    }
    // The first ten rows of the board through the channel's song adapter,
    // only while that adapter is idle (fewer than its twenty queries
    // waiting, neither a read nor a write in flight) and the game has an
    // active user; the model hears the rows.
    i32 RequestSongLeaderboard(u32 leaderboardId) override {
        CQBTVLeaderboardAdapter* adapter = SongAdapter();
        if (!adapter || leaderboardId == 0xFFFFFFFFu || CPlayerServices::Get().GetPrimaryUser() == CPlayerServices::kNoUser)
            return -1;
        // Must come before the checks below, which judge the query and write states as this call
        // leaves them.
        adapter->RefreshResults();
        // Nineteen waiting queries still let this one in as the twentieth; with twenty waiting the
        // request is refused with -1.
        if (adapter->QueuedQueries() >= kSongQueries ||
            adapter->GetQueryResult().m_uState != CRequestResultState::kNone ||
            adapter->GetWriteResult().m_uState != CRequestResultState::kNone)
            return -1;
        CQBTVLeaderboardAdapter::Query query;
        query.m_iKind = ELeaderboardQueryKind_Range;
        query.m_iLeaderboardId = i32(leaderboardId);
        query.m_uStart = 0;
        query.m_uCount = kSongRows;
        // The delegate is bound to the static services object, not to the model, so its target
        // outlives panels that are removed while the query is waiting.
        query.m_delegate = CQBTVLeaderboardAdapter::QueryDelegate(this, &CServices::OnSongRows);
        return adapter->AddQuery(query, kSongPriority);
    }
    void OnSongRows(u32 success, const CQBTVLeaderboardAdapter::Rows& rows) {
        // Looked up when the rows arrive, because the panels may have gone since the request; the
        // rows are then dropped.
        CQBTVNonPlayingModel* model = ChannelFrontEndPanels::Get().GetNonPlayingModel();
        if (!model) return;
        NonPlayingHooks::SLeaderboardRow out[kSongRows];
        u32 count = 0;
        // Bounded by both sides: 14 rows received fill 10 entries, 3 received fill 3.
        for (u32 i = 0; i < rows.Count() && count < kSongRows; ++i) {
            NonPlayingHooks::SLeaderboardRow& row = out[count++];
            row.m_szName.Assign(rows[i].m_szUserName.c_str());
            row.m_uRank = u32(rows[i].m_uRank);
            row.m_iDifficulty = rows[i].m_iMenuDifficulty;
            row.m_uScore = u64(rows[i].m_iScoreColumn);
        }
        // Runs for failed and empty results too, then with null and a count of 0. The rows live on
        // this function's stack, so the model has to copy what it keeps.
        model->OnSongLeaderboard(success, count ? out : nullptr, count);
    }

private:
    static constexpr u32 kFeedTile = 4;
    static constexpr u32 kFeedSlot = 6;
    static constexpr u32 kFeedKind = COverviewFeed::kNewMusic;
    static constexpr u32 kSongRows = 10;
    static constexpr u32 kSongQueries = 20;
    static constexpr i32 kSongPriority = 2;
    // Fetched anew for each request because the adapter belongs to the game data block; null while
    // there is no game data or no block.
    static CQBTVLeaderboardAdapter* SongAdapter() {
        CGameData* game = CGameData::Get();
        CPersistentGameData* block = game ? game->GetGameDataBlock() : nullptr;
        return block ? &block->GetQBTVLeaderboardAdapter() : nullptr;
    }
    std::unique_ptr<COverviewFeed> m_pFeed;
};

// A signed-in user may take rival challenges; one who is not gets the
// refusal, a user the registry does not know starts no check.
class CPermissions final : public RivalsArenaHooks::IPermissionSource {
public:
    bool HasUser(u32 user) override { return UserProfileRegistry::Get().FindById(user) != nullptr; }
    void StartPermissionTask(u32) override {}
    // Answers at once from the registry, which is why starting the task does nothing. An unknown
    // user is a failed task with error 1, while a signed-out user is a finished one.
    SAsyncResult ReadPermissionTask(u32 user) override {
        SAsyncResult r;
        const SUserProfileEntry* entry = UserProfileRegistry::Get().FindById(user);
        if (!entry) {
            r.m_uState = SAsyncResult::kFailed;
            r.m_iError = 1;
            return r;
        }
        r.m_uState = SAsyncResult::kDone;
        // 0 grants and 1 refuses, the reverse of a boolean reading.
        r.m_iValue = entry->m_bSignedIn ? 0 : 1;
        return r;
    }
};

// Writes id only when it returns true.
bool CurrentSeason(i32& id) {
    const CSeasonData* season = RivalsSeasonQuery::GetCurrentSeason();
    if (!season) return false;
    id = season->m_iSeasonId;
    return true;
}

CServices g_services;
CPermissions g_permissions;

}  // namespace

namespace AppChannelPanels {
// The feed is made first, so the services are never reachable without it, and the panels come
// last, when all their hooks are set.
void Install() {
    g_services.MakeFeed();
    NonPlayingHooks::SetServices(&g_services);
    RivalsArenaHooks::SetPermissionSource(&g_permissions);
    RivalsArenaHooks::SetSeasonQuery(&CurrentSeason);
    ChannelFrontEndPanels::Install();
}
// Undoes Install in reverse: the feed goes only after the services pointer has been cleared.
void Uninstall() {
    ChannelFrontEndPanels::Uninstall();
    RivalsArenaHooks::SetSeasonQuery(nullptr);
    RivalsArenaHooks::SetPermissionSource(nullptr);
    NonPlayingHooks::SetServices(nullptr);
    g_services.DropFeed();
}
// The feed stays owned by the services, so a pointer taken here must not be kept past Uninstall.
COverviewFeed* MessageFeed() { return g_services.GetFeed(); }
}  // namespace AppChannelPanels
