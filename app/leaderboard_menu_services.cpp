#include "app/leaderboard_menu_services.h"

#include "app/results_menu_hooks.h"
#include "core/service/service_registry.h"
#include "game/rules/online/leaderboard_adapter.h"
#include "game/session/player_services.h"
#include "online/clients/config_listeners.h"
#include "online/clients/friends.h"
#include "online/corvent_processor.h"
#include "online/features/online_features.h"

namespace {

// The menu asks for up to 30 rows and keeps one read in flight.
template <class Row>
using CMenuRowsAdapter = CLeaderboardAdapter<Row, SLeaderboardMenuQuery::kMaxIds, 4, SLeaderboardMenuQuery::kMaxIds, 1>;

// Concert rows carry score and difficulty; song rows also the crowd
// rating, which the channel row keeps as its stars.
void CopyColumns(const CLeaderboardQuery& in, SLeaderboardMenuRow& out) {
    out.score = u64(in.m_iScoreColumn);
    out.difficulty = in.m_iMenuDifficulty;
}
void CopyColumns(const CLeaderboardRowsQuery& in, SLeaderboardMenuRow& out) {
    out.score = u64(in.m_iScoreColumn);
    out.difficulty = in.m_iMenuDifficulty;
    out.crowdRating = u32(in.m_iStars);
}

template <class Row>
class CMenuAdapter final : public ILeaderboardMenuAdapter {
public:
    using Adapter = CMenuRowsAdapter<Row>;

    explicit CMenuAdapter(u32 user) : m_adapter(user == CPlayerServices::kNoUser ? -1 : i32(user), 0) {}

    i32 Query(const SLeaderboardMenuQuery& q, const Callback& callback) override {
        m_callback = callback;
        if (!AppResultsMenuHooks::IsOnline()) {
            OnRows(0, m_none);
            return -1;
        }
        typename Adapter::Query record;
        record.m_iKind = i32(q.kind);
        record.m_iLeaderboardId = q.leaderboardId;
        record.m_uStart = q.startRank;
        record.m_uCount = q.count;
        for (u32 i = 0; i < q.idCount && i < SLeaderboardMenuQuery::kMaxIds; ++i) record.AddOnlineUser(q.ids[i]);
        if (q.kind == SLeaderboardMenuQuery::kAroundUser) record.AddLocalUser(q.user);
        record.m_delegate = typename Adapter::QueryDelegate(this, &CMenuAdapter::OnRows);
        return m_adapter.AddQuery(record, q.priority);
    }
    // A running read is dropped as well: its rows belong to a page the
    // menu no longer shows.
    void CheckQueryPriority(i32 id) override {
        if (id >= 0) m_adapter.CancelQuery(id);
    }
    void EndRequest() override { m_adapter.CancelAllQueries(); }
    u32 GetTotalCount() const override { return m_adapter.GetLastTotal(); }
    bool HasFailed() const override { return m_bFailed; }
    void ClearFailure() override { m_bFailed = false; }

    const Adapter& GetAdapter() const { return m_adapter; }

private:
    void OnRows(u32 success, const typename Adapter::Rows& rows) {
        if (success != 1) m_bFailed = true;
        SLeaderboardMenuRow out[SLeaderboardMenuQuery::kMaxIds];
        u32 n = 0;
        for (; success == 1 && n < rows.Count() && n < SLeaderboardMenuQuery::kMaxIds; ++n) {
            const Row& row = rows[n];
            out[n].rank = row.m_uRank;
            out[n].userId = row.m_userId.m_uId;
            out[n].name.Assign(row.m_szUserName.c_str());
            CopyColumns(row, out[n]);
        }
        // The callback may ask again, which replaces the one kept.
        const Callback callback = m_callback;
        if (callback) callback(success, out, n);
    }

    Adapter m_adapter;
    typename Adapter::Rows m_none;
    Callback m_callback;
    bool m_bFailed = false;
};

CAppLeaderboardMenuServices g_services;

}  // namespace

ILeaderboardMenuAdapter* CAppLeaderboardMenuServices::CreateAdapter(u32 kind) {
    const u32 user = CPlayerServices::Get().GetPrimaryUser();
    if (kind == CLeaderboardMenu::kSong) return new CMenuAdapter<CLeaderboardRowsQuery>(user);
    return new CMenuAdapter<CLeaderboardQuery>(user);
}

bool CAppLeaderboardMenuServices::IsOnline() { return AppResultsMenuHooks::IsOnline(); }

bool CAppLeaderboardMenuServices::IsOffline() {
    const CorventProcessor* processor = CorventProcessor::Find();
    return !processor || processor->IsOffline();
}

void CAppLeaderboardMenuServices::RetryConnection() {
    if (ServiceRegistry* registry = ServiceRegistry::Instance()) registry->ReconnectOnline();
}

// Nothing on this platform keeps the availability check's state, the
// processor's ready state or the profile flag: only the connection and the
// platform's sign-in are known.
SOnlineAvailability CAppLeaderboardMenuServices::GetAvailability() {
    SOnlineAvailability s;
    s.online = IsOnline();
    s.platformSignedIn = PlatformProcessor::IsSignedIn();
    return s;
}

void CAppLeaderboardMenuServices::RefreshFriendsIfDue() {
    FriendsRefreshTimer::Get().RefreshIfDue();
}

u32 CAppLeaderboardMenuServices::GetFriendCount() {
    const Friends* friends = Friends::Find();
    return friends ? friends->GetCount() : 0;
}

// A friend without an online account names nobody: 0, which the menu skips.
u64 CAppLeaderboardMenuServices::GetFriendId(u32 index) {
    const Friends* friends = Friends::Find();
    FriendEntry entry;
    if (!friends || !friends->GetEntry(index, entry) || entry.m_tUserId.m_uId == CCorventUserID::kInvalid) return 0;
    return entry.m_tUserId.m_uId;
}

namespace AppLeaderboardMenuServices {
void Install() { LeaderboardMenus::Install(&g_services); }
void Uninstall() {
    if (LeaderboardMenus::Get() == &g_services) LeaderboardMenus::Install(nullptr);
}
CAppLeaderboardMenuServices& Get() { return g_services; }
}  // namespace AppLeaderboardMenuServices
