/*
 * Stands in for both neighbours of a leaderboard menu, so that a test can send it an online answer
 * and read back what it drew. On one side a scripted movie turns the menu's calls into text in
 * root.calls; on the other the services hand out adapters that record a query and do nothing more
 * until the test calls Answer. Answer sets the total and runs the stored callback, which brings
 * the rows to the menu. The services hold the query counter and the slots that adapters write to,
 * so they must outlive the adapters.
 */
#pragma once
// What the leaderboard suites share: the leaderboard movie, whose member
// writes down every call and every busy change it gets, with the rows of
// the option list it is handed; the menu file; and a primary user with a
// name and an online id.
#include "core/user/user_profile_registry.h"
#include "game/session/player_services.h"
#include "platform/display_host.h"
#include "ui/frontend/leaderboard_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace boardtest {

constexpr u32 kMe = 3;
// Must not be 0: OnlineId gives 0 for other users and Row gives id 0 by default, so a row without
// an id cannot pass for the player's.
constexpr u64 kMyOnlineId = 0xA11CE;

// Object keys are sorted so that the logged text does not depend on the order in which members
// were set. The busy member is an accessor because a plain field would lose the assignments
// between two reads. OptionVector returns an array, so an option vector works with filter and map.
const char* const kBoardMovie = R"JS(
root.calls = [];
function show(v) {
  if (v === undefined) return 'undefined';
  if (v === null) return 'null';
  if (v instanceof UInt) return String(v.value);
  if (v instanceof Int) return String(v.value);
  if (Array.isArray(v)) return '[' + v.map(show).join(', ') + ']';
  if (typeof v === 'object') {
    return '{' + Object.keys(v).sort().map(function (k) { return k + ':' + show(v[k]); }).join(' ') + '}';
  }
  return String(v);
}
// The visible rows of an option list: rank, name, score, difficulty, "*" for the player.
function rows(v) {
  return '[' + v.filter(function (o) { return o.m_bVisible; }).map(function (o) {
    var r = o.m_item || o.m_details || {};
    return show(r.m_uRank) + ' ' + r.m_sPlayer + ' ' + show(r.m_uScore) + ' ' + r.m_sDifficulty + (r.m_bIsMe ? ' *' : '');
  }).join(', ') + ']';
}
defineClass('Vector.<tdg.ui.menusystem::MenuOption>', function OptionVector() { return []; });
defineClass('tdg.ui.menusystem.MenuOption', function MenuOption() {});
defineClass('tdg.frontend.menus.options.QPLeaderboardOption', function QPLeaderboardOption() { this.m_item = {}; });
defineClass('tdg.qbtv.songs.options.LeaderboardOption', function LeaderboardOption() { this.m_details = {}; });
var m = new Sprite();
m.name = 'leaderboard';
m.statsItem = {};
m.m_trackDetailItem = { m_bandDetailData: {}, m_trackDetails: {} };
['buildTrackDetails', 'setLeaderboardHeader', 'setFilterButtonText', 'setPlayerMessage', 'pageScrollInfo'].forEach(function (f) {
  m[f] = function () { root.calls.push(f + '(' + Array.prototype.map.call(arguments, show).join(', ') + ')'); };
});
m.updateOptions = function (v) { root.calls.push('updateOptions' + rows(v)); };
m.populateOptions = function (v) { root.calls.push('populateOptions' + rows(v)); };
var busy = false;
Object.defineProperty(m, 'leaderboardBusy', {
  get: function () { return busy; },
  set: function (b) { busy = b; root.calls.push('leaderboardBusy=' + b); }
});
root.leaderboard = root.addChild(m);
)JS";

// The primary user's profile: the name "Me".
class CProfiles final : public IUserProfileRegistry {
public:
    void Initialise(IAllocPool*) override {}
    void Update(f32) override {}
    void Shutdown() override {}
    bool IsInitialised() const override { return true; }
    const char* GetUserName(u32 user) const override { return user == kMe ? "Me" : nullptr; }
};

inline u64 OnlineId(u32 user) { return user == kMe ? kMyOnlineId : 0; }

// A menu file of the front end's record: the menu drawn by the movie's
// "leaderboard" member.
inline std::string BoardMenuFile(const std::string& id, const std::string& movie) {
    // Both arguments go into the XML unescaped, so they must not hold markup characters.
    return "<Menu><Class Type=\"CQBLiveSerialisableMenu\"><Property Name=\"Class\"><Class Type=\"CLeaderboardMenu\">"
           "</Class></Property><Property Name=\"ID\">" +
           id + "</Property><Property Name=\"Scaleform Movie\">" + movie +
           "</Property><Property Name=\"Scaleform Member\">leaderboard</Property></Class></Menu>";
}

// One kind's adapter: every query kept with its callback, answered by the
// test.
class CTestAdapter final : public ILeaderboardMenuAdapter {
public:
    struct SAsked {
        SLeaderboardMenuQuery query;
        Callback callback;
        i32 id = -1;
        bool dropped = false;
    };
    CTestAdapter(CTestAdapter** slot, u32& counter) : queries(counter), m_slot(slot) {}
    // Clears the services' slot, so a test sees null instead of a pointer to a deleted adapter.
    ~CTestAdapter() override { *m_slot = nullptr; }
    i32 Query(const SLeaderboardMenuQuery& q, const Callback& callback) override {
        ++queries;
        asked.push_back({q, callback, nextId, false});
        // The stored id and the returned one are the same, counting up from 100. The callback is
        // not run here, so the menu stays in its waiting state until Answer.
        return nextId++;
    }
    // This is how the menu hands a query back. The entry is marked and not erased, so positions in
    // the list stay valid for the tests.
    void CheckQueryPriority(i32 id) override {
        for (SAsked& a : asked)
            if (a.id == id) a.dropped = true;
    }
    u32 GetTotalCount() const override { return total; }
    void EndRequest() override { ++ended; }
    SLeaderboardFailure GetFailure() const override { return failure; }
    bool HasFailed() const override { return failed; }
    void ClearFailure() override { failed = false; }

    // Answers the query of that position (the last by default).
    void Answer(u32 status, const std::vector<SLeaderboardMenuRow>& rows, u32 entries, i32 which = -1) {
        ASSERT_FALSE(asked.empty());
        // With two queries asked, the default -1 picks index 1, the latest.
        SAsked& a = asked[which < 0 ? asked.size() - 1 : u32(which)];
        // Set before the callback runs, because the menu may ask for the total while it handles
        // the rows.
        total = entries;
        // Copied because the callback may send another query: the push into the list can move its
        // entries, which would leave the reference dangling and destroy the function while it
        // runs.
        const Callback cb = a.callback;
        cb(status, rows.data(), u32(rows.size()));
    }
    // Needs at least one query. The reference holds until the next Query, which may move the
    // entries.
    const SLeaderboardMenuQuery& Last() const { return asked.back().query; }

    u32& queries;  // every adapter's, kept by the services
    std::vector<SAsked> asked;
    i32 nextId = 100;
    u32 total = 0;
    bool failed = false;
    SLeaderboardFailure failure;
    u32 ended = 0;

private:
    CTestAdapter** m_slot;
};

class CTestServices final : public ILeaderboardMenuServices {
public:
    ILeaderboardMenuAdapter* CreateAdapter(u32 kind) override {
        // Kind 1 takes slot 1 and every other value slot 0. The slot is bound by reference so that
        // its address can go to the adapter.
        CTestAdapter*& slot = adapters[kind == 1 ? 1 : 0];
        slot = new CTestAdapter(&slot, queries);
        return slot;
    }
    bool IsOnline() override { return online; }
    bool IsOffline() override { return offline; }
    void RetryConnection() override { ++retries; }
    SOnlineAvailability GetAvailability() override {
        // The online flag overrides the one in the prepared availability, so the two cannot
        // disagree.
        SOnlineAvailability a = availability;
        a.online = online;
        return a;
    }
    u32 GetFriendCount() override { return u32(friends.size()); }
    u64 GetFriendId(u32 i) override { return i < friends.size() ? friends[i] : 0; }

    CTestAdapter* adapters[2] = {};
    u32 queries = 0;
    // Two separate flags, not opposites: with both false the game is not online but has not been
    // told it is offline either, the state in which the menu retries.
    bool online = true;
    bool offline = false;
    u32 retries = 0;
    SOnlineAvailability availability;
    std::vector<u64> friends;
};

inline SLeaderboardMenuRow Row(u64 rank, const char* name, u64 score = 0, i32 difficulty = -1, u64 id = 0, u32 crowd = 0) {
    SLeaderboardMenuRow r;
    r.rank = rank;
    r.name.Assign(name);
    r.score = score;
    r.difficulty = difficulty;
    r.userId = id;
    r.crowdRating = crowd;
    return r;
}

// Ranks first..first+n-1 named "P<rank>".
inline std::vector<SLeaderboardMenuRow> Ranks(u64 first, u32 n) {
    std::vector<SLeaderboardMenuRow> rows;
    // Ranks(41, 10) gives at index 4 rank 45, name "P45", score 450. Difficulty 2 is the one the
    // menu shows as STR_REGULAR, which Shown relies on.
    for (u32 i = 0; i < n; ++i) rows.push_back(Row(first + i, ("P" + std::to_string(first + i)).c_str(), 10 * (first + i), 2));
    return rows;
}

// The shown rows as the movie wrote them for "[r1..r2]" with names P<r>.
inline std::string Shown(u64 first, u32 n) {
    // Repeats the formulas of Ranks: Shown(11, 2) is "[11 P11 110 STR_REGULAR, 12 P12 120
    // STR_REGULAR]", and a count of 0 gives "[]".
    std::string s = "[";
    for (u32 i = 0; i < n; ++i)
        s += (i ? ", " : "") + std::to_string(first + i) + " P" + std::to_string(first + i) + " " +
             std::to_string(10 * (first + i)) + " STR_REGULAR";
    return s + "]";
}

// A screen whose external display is on or off.
class CScreens final : public IDisplayHost {
public:
    // Registered for exactly its own lifetime, so a test declares one as a local and needs no
    // teardown.
    CScreens() { DisplayHost::Install(this); }
    ~CScreens() override { DisplayHost::Remove(this); }
    bool HasMainView() override { return true; }
    bool SetCurrentGLContext(i32) override { return false; }
    void ReleaseGLContext() override {}
    bool BindFrameBuffer(i32) override { return false; }
    void Display(i32) override {}
    bool GetFrameBufferDimensions(i32, u32& w, u32& h) override {
        w = 1280;
        h = 720;
        return true;
    }
    i32 GetMainScreenIndex() override { return 0; }
    // Agrees with IsExternalDisplayActive: index 1 while the flag is set, otherwise -1 for none.
    i32 GetExternalScreenIndex() override { return external ? 1 : -1; }
    bool IsExternalDisplayActive() override { return external; }
    void SetOrientation(i32, i32) override {}
    i32 GetStatusBarOrientation() override { return orientation; }
    void WaitForDisplayChange() override {}
    bool ConfigureDrawable(i32, const SDrawableFormat&) override { return false; }
    bool external = false;
    i32 orientation = 3;  // landscape
};

}  // namespace boardtest
