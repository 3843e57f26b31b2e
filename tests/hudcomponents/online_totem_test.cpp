// The channel mode's online score totem: ranks among equal scores and
// against the local player, the rank events and medals, the limits of the
// source list, deferred activation, the movie's rows, and the refresh time
// from the cloud configuration.
#include "tests/hudcomponents/totem_fixture.h"

#include "core/service/service_registry.h"
#include "game/services/game_feature_objects.h"

#include <cstring>
#include <functional>

namespace {

using Strings = std::vector<std::string>;

// The list the totem reads in place of live players. It is global because the query is installed
// as a plain function, which has no fixture to reach.
std::vector<STotemSourceEntry> g_source;
// Copies no more than the caller has room for and returns the number copied, so an empty g_source
// answers 0 and leaves out untouched.
u32 Source(STotemSourceEntry* out, u32 capacity) {
    u32 n = 0;
    for (; n < g_source.size() && n < capacity; ++n) out[n] = g_source[n];
    return n;
}

// This id ties the local player together: SetUp puts it in the link as the current user, and
// Local() writes it into the entry. Entry() numbers its users from 100 up, so the small ids used
// here do not meet it.
constexpr u32 kLocalUser = 7;

// An id of 0 stands for a player without an online identifier. Such an entry is expected in the
// ranking when counts is set, as the source list test shows.
STotemSourceEntry Entry(const char* name, u32 score, u64 id, bool ai = false, bool counts = false) {
    STotemSourceEntry e;
    e.SetName(name);
    e.m_uScore = score;
    e.m_tOnlineId.m_uId = id;
    e.m_uGameUserId = 100 + u32(id);
    e.m_auFlags[2] = ai ? 1 : 0;
    e.m_auFlags[3] = counts ? 1 : 0;
    return e;
}
// Starts from an ordinary entry and then replaces the game user id, so the entry matches the
// link's current user. The online id 999 keeps it apart from the small ids of the opponents.
STotemSourceEntry Local(u32 score) {
    STotemSourceEntry e = Entry("me", score, 999);
    e.m_uGameUserId = kLocalUser;
    e.m_auFlags[0] = 1;
    return e;
}

class OnlineTotem : public TotemTest {
protected:
    void SetUp() override {
        TotemTest::SetUp();
        // The list outlives a single test, so it is emptied before the query that reads it is
        // installed.
        g_source.clear();
        OnlineTotemHooks::SetPlayerListQuery(&Source);
        link.currentUser = i32(kLocalUser);
    }
    CHUDOnlineTotemComponent& Totem() { return Component<CHUDOnlineTotemComponent>(); }
    // Ranks without a movie or a running HUD. The list has to be rebuilt first, since
    // ComputeRanks() works on the entries that the rebuild took in.
    void Rank() {
        Totem().RebuildRanking(0.0f);
        Totem().ComputeRanks();
    }
    // In the channel, the HUD active, the channel movie loaded and the totem
    // shown through the appear window.
    void ShowTotem() {
        // Without a Local() entry in g_source this ends with the show still pending rather than
        // with the totem on screen. Tests set the list before they call it, and some rely on that
        // pending state.
        EnterChannel();
        LoadChannelMovie();
        AddScoredGuitarist(0);
        Activate();
        hud->Update(0.25f);  // the widget binds the movie loaded after the HUD began
        PostNothing("EVENT_GUITAR_HUD_APPEAR_WINDOW_ENTER");
        hud->Update(0.25f);
    }
};

}  // namespace

// An opponent's rank is one more than the number of players placed above it. With opponents at 10,
// 30 and 20 and the local player at 20, the 30 is first, the opponent at 20 second, the local
// player third and the 10 fourth. The local player loses a tie even though its entry comes last in
// the source.
TEST_F(OnlineTotem, RanksCountHigherScoresAndEqualScoresFavourTheLaterEntry) {
    struct Case {
        const char* what;
        u32 local;
        std::vector<std::pair<const char*, u32>> opponents;
        std::vector<u32> ranks;
        // An opponent level with the local player counts as ahead, in keeping with the rank it
        // gets: at 100 against 100 the flag is 1.
        std::vector<u8> ahead;
        u32 localRank;
    } cases[] = {
        {"two level opponents", 50, {{"a", 100}, {"b", 100}}, {2, 1}, {1, 1}, 3},
        {"three level opponents", 0, {{"a", 10}, {"b", 10}, {"c", 10}}, {3, 2, 1}, {1, 1, 1}, 4},
        {"level with the local player", 100, {{"a", 100}, {"c", 50}}, {1, 3}, {1, 0}, 2},
        {"spread", 70, {{"a", 30}, {"b", 90}, {"c", 60}}, {4, 1, 3}, {0, 1, 0}, 2},
        {"alone", 10, {}, {}, {}, 1},
        // Names are no identities: players of one name rank as any others.
        {"one name, a higher and a lower score", 200, {{"Guest", 300}, {"Guest", 100}}, {1, 3}, {1, 0}, 2},
        {"one name, level scores", 50, {{"Guest", 100}, {"Guest", 100}}, {2, 1}, {1, 1}, 3},
        {"no names", 20, {{"", 10}, {"", 30}, {"", 20}}, {4, 1, 2}, {0, 1, 1}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_source.clear();
        // Identifiers start at 1 and differ, even where names repeat. An identifier of 0 or a
        // repeated one would drop the entry from the list and change the ranks.
        u64 id = 1;
        for (const auto& [name, score] : c.opponents) g_source.push_back(Entry(name, score, id++));
        g_source.push_back(Local(c.local));
        Rank();
        ASSERT_EQ(Totem().GetOpponentCount(), c.ranks.size());
        for (u32 i = 0; i < c.ranks.size(); ++i) {
            EXPECT_EQ(Totem().GetOpponent(i).m_uRank, c.ranks[i]) << "opponent " << i;
            EXPECT_EQ(Totem().GetOpponent(i).m_bAhead, c.ahead[i]) << "opponent " << i;
        }
        EXPECT_EQ(Totem().GetLocalPlayer().m_uRank, c.localRank);
        EXPECT_EQ(Totem().GetLocalPlayer().m_uScore, c.local);
        EXPECT_EQ(Totem().GetLocalPlayer().m_bNoLocalEntry, 0);
    }
}

// The opponents stand at 400, 300 and 200, so the local score alone sets the rank: 500 gives 1,
// 350 gives 2, 250 gives 3 and 100 gives 4. The steps share one totem, and each one starts from
// the rank the step before it left.
TEST_F(OnlineTotem, RankChangesPostTheirEventsAndMedalsOnlyOnTheWayUp) {
    CPlayer* first = AddScoredGuitarist(0);
    g_source = {Entry("a", 400, 1), Entry("b", 300, 2), Entry("c", 200, 3), Local(0)};
    struct Step {
        u32 local;
        Strings events;
        // The first step expects 10 as the previous rank, so going to 4 is already a rise, though
        // 4 earns no medal. The step without events holds -2 in both fields, and these are not
        // compared.
        i32 previous, rank;
    } steps[] = {
        {100, {"EVENT_TOTEM_PLAYER_RANK_INCREASED"}, 10, 4},  // first ranking after a reset
        {500, {"EVENT_TOTEM_PLAYER_RANK_INCREASED", "EVENT_TOTEM_PLAYER_RANK_GOLD"}, 4, 1},
        {350, {"EVENT_TOTEM_PLAYER_RANK_DECREASED"}, 1, 2},
        {350, {}, -2, -2},
        {250, {"EVENT_TOTEM_PLAYER_RANK_DECREASED"}, 2, 3},
        {310, {"EVENT_TOTEM_PLAYER_RANK_INCREASED", "EVENT_TOTEM_PLAYER_RANK_SILVER"}, 3, 2},
        {100, {"EVENT_TOTEM_PLAYER_RANK_DECREASED"}, 2, 4},
        {250, {"EVENT_TOTEM_PLAYER_RANK_INCREASED", "EVENT_TOTEM_PLAYER_RANK_BRONZE"}, 4, 3},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.local);
        // A new log for each step keeps the events of earlier steps out of the comparison.
        CRankEventLog log;
        // The local entry was put last in g_source, so back() is the local player's score.
        g_source.back().m_uScore = s.local;
        Rank();
        EXPECT_EQ(log.Names(), s.events);
        if (s.events.empty()) continue;
        // The rank change is posted before the medal, so the first event is the one that carries
        // the previous and the new rank in each step that posts something.
        const SRankEvent& e = log.events.front();
        EXPECT_EQ(e.previous, s.previous);
        EXPECT_EQ(e.rank, s.rank);
        EXPECT_EQ(e.player, first->GetPlayerIndex());
        EXPECT_EQ(e.guitar, 0);
    }
}

TEST_F(OnlineTotem, TheSourceListIsCutToTenEntriesAndNineOpponents) {
    // Builds p1 to p10 with scores and identifiers to match. The identifiers start at 1, so no
    // entry is dropped for want of one.
    auto tenOpponents = [] {
        std::vector<STotemSourceEntry> out;
        for (u64 i = 1; i <= 10; ++i) out.push_back(Entry(("p" + std::to_string(i)).c_str(), u32(i), i));
        return out;
    };
    // The cut counts source entries before opponents. With the local entry fifth, the first ten
    // hold p1 to p9 and the local player. With it eleventh, the first ten are p1 to p10: the local
    // player is cut off, and p10 goes as the tenth opponent.
    struct Case {
        const char* what;
        std::vector<STotemSourceEntry> source;
        u32 opponents;
        bool localFound;
        std::string lastName;
    } cases[] = {
        {"local entry inside the first ten", [&] { auto s = tenOpponents(); s.insert(s.begin() + 4, Local(5)); return s; }(),
         9, true, "p9"},
        {"local entry eleventh", [&] { auto s = tenOpponents(); s.push_back(Local(5)); return s; }(), 9, false, "p9"},
        {"no online identifier, and a repeated one",
         {Entry("anon", 5, 0), Entry("a", 5, 1), Entry("again", 6, 1), Local(1)}, 1, true, "a"},
        {"no online identifier but counted", {Entry("ai", 5, 0, true, true), Local(1)}, 1, true, "ai"},
        {"nobody", {}, 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_source = c.source;
        Totem().RebuildRanking(0.0f);
        EXPECT_EQ(Totem().GetOpponentCount(), c.opponents);
        // The flag says that no local entry was found, so it is compared in reverse. The empty
        // list sets it too.
        EXPECT_EQ(Totem().GetLocalPlayer().m_bNoLocalEntry == 0, c.localFound);
        if (c.opponents) { EXPECT_STREQ(Totem().GetOpponent(c.opponents - 1).m_szName, c.lastName.c_str()); }
    }
    // The last case left the source empty, so the AI entry is put back to check that its flag
    // reaches the ranking.
    g_source = {Entry("ai", 5, 0, true, true), Local(1)};
    Totem().RebuildRanking(0.0f);
    EXPECT_EQ(Totem().GetOpponent(0).m_bAI, 1);
}

TEST_F(OnlineTotem, TheRulesetStandingsReplaceTheRealTimeTotemWhenConfigured) {
    g_source = {Entry("live", 5, 1), Local(1)};
    CGameponentGameToHUDData data;
    CRulesetStandingsData standings;
    // The opponents' names tell the two sources apart, and both lists hold a local entry, so the
    // local player is found whichever one is used.
    standings.entries[0] = Entry("standing", 9, 4);
    standings.entries[1] = Local(3);
    data.standings = &standings;
    Activate();
    // The bridge always hands over its ruleset standings; outside the
    // on-demand channel they stay empty, and an empty list is no list.
    const struct {
        u8 show;
        u32 standingsCount;
        const char* opponent;
    } cases[] = {{1, 2, "standing"}, {0, 2, "live"}, {1, 0, "live"}, {0, 0, "live"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "show " << int(c.show) << ", standings " << c.standingsCount);
        // The two entries stay in place while only the count changes. With a count of 0 the totem
        // must go back to the live list and not read the entries behind it.
        standings.count = c.standingsCount;
        PostPayload(CGameponentGameToHUDData::kPublishName, data);
        GameConfig::Get()->ShowZeruzevurasOnTotem = c.show;
        // The published data and the setting both have to be in place before the rebuild, which is
        // where the source is chosen.
        Totem().RebuildRanking(0.0f);
        ASSERT_EQ(Totem().GetOpponentCount(), 1u);
        EXPECT_STREQ(Totem().GetOpponent(0).m_szName, c.opponent);
        EXPECT_EQ(Totem().GetLocalPlayer().m_bNoLocalEntry, 0);
    }
}

TEST_F(OnlineTotem, ActivationWaitsForTheLocalEntryThenWritesTheRows) {
    CRankEventLog log;
    // The local player is missing on purpose: the appear window has opened, yet the show has to
    // wait for that entry.
    g_source = {Entry("a", 300, 1, true), Entry("b", 100, 2)};
    ShowTotem();
    EXPECT_TRUE(Totem().IsActivatePending());
    EXPECT_EQ(Calls("Activate"), 0);
    EXPECT_TRUE(log.totem.empty());

    g_source.push_back(Local(200));
    // No second appear event is posted. The update finds the local entry and carries out the
    // pending show by itself, with one movie call and one totem event.
    hud->Update(0.25f);
    EXPECT_FALSE(Totem().IsActivatePending());
    EXPECT_EQ(Calls("Activate"), 1);
    EXPECT_EQ(log.totem.size(), 1u);
    // One more update runs before the rows are read. With scores of 300, 200 and 100 the local
    // player is second, between a and b.
    hud->Update(0.25f);
    EXPECT_STREQ(ReadChannel("_root.myOnlineTotem.m_localPlayerData.name").GetString(), "me");
    EXPECT_EQ(ReadChannel("_root.myOnlineTotem.m_localPlayerData.rank").GetNumeric(), 2);
    EXPECT_EQ(ReadChannel("_root.myOnlineTotem.m_localPlayerData.score").GetNumeric(), 200);
    struct Expected {
        const char* name;
        u32 score, rank;
        bool ahead, ai;
    } rows[] = {{"a", 300, 1, true, true}, {"b", 100, 3, false, false}};
    for (u32 i = 0; i < 2; ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_STREQ(Row(i, "m_szName").GetString(), rows[i].name);
        EXPECT_EQ(Row(i, "m_uScore").GetNumeric(), rows[i].score);
        EXPECT_EQ(Row(i, "m_uRank").GetNumeric(), rows[i].rank);
        EXPECT_EQ(Row(i, "m_bAheadOfLocalPlayer").GetBool(), rows[i].ahead);
        EXPECT_EQ(Row(i, "m_bAIPlayer").GetBool(), rows[i].ai);
    }
    // Rows beyond the list stay as they were.
    EXPECT_STREQ(Row(2, "m_szName").GetString(), "");

    PostNothing("EVENT_GUITAR_HUD_APPEAR_WINDOW_EXIT");
    EXPECT_EQ(Calls("Deactivate"), 1);
    // The second event belongs to the totem's leaving; the first came with its show.
    EXPECT_EQ(log.totem.size(), 2u);
    EXPECT_FALSE(Totem().GetWidget().IsOnScreen());
}

// Players leave the channel while the totem is shown: the rows they held are
// blanked as the movie's own reset leaves them, not kept with their scores.
TEST_F(OnlineTotem, PlayersWhoLeaveTheListLeaveNoRowsBehind) {
    g_source = {Entry("a", 300, 1), Entry("b", 200, 2), Entry("c", 100, 3), Local(150)};
    ShowTotem();
    hud->Update(0.25f);
    ASSERT_TRUE(Totem().GetWidget().IsOnScreen());
    // Row 2 has to hold a player first, or the blank rows checked below would prove nothing.
    ASSERT_STREQ(Row(2, "m_szName").GetString(), "c");

    struct SStep {
        std::vector<STotemSourceEntry> source;
        // Rows are filled from the top, so when a and c leave, b moves from row 1 to row 0 and the
        // two rows after it are blanked. The last step fills rows again that had been emptied.
        std::vector<std::string> names;  // the nine rows' names afterwards
    } steps[] = {
        {{Entry("b", 200, 2), Local(150)}, {"b", "", "", "", "", "", "", "", ""}},
        {{Local(150)}, {"", "", "", "", "", "", "", "", ""}},
        {{Entry("d", 50, 4), Entry("e", 60, 5), Local(150)}, {"d", "e", "", "", "", "", "", "", ""}},
    };
    for (const SStep& step : steps) {
        SCOPED_TRACE(std::to_string(step.source.size() - 1) + " opponents");
        g_source = step.source;
        hud->Update(0.25f);
        for (u32 i = 0; i < 9; ++i) {
            SCOPED_TRACE(i);
            EXPECT_STREQ(Row(i, "m_szName").GetString(), step.names[i].c_str());
            // For a row in use the name is enough here. An empty one must also have lost its
            // score, rank and flags.
            if (!step.names[i].empty()) continue;
            EXPECT_EQ(Row(i, "m_uScore").GetNumeric(), 0);
            EXPECT_EQ(Row(i, "m_uRank").GetNumeric(), 0);
            EXPECT_FALSE(Row(i, "m_bAheadOfLocalPlayer").GetBool());
            EXPECT_FALSE(Row(i, "m_bAIPlayer").GetBool());
        }
    }
}

// The play around the shown totem, one step after another: each step's
// event, what the totem then is, and the movie calls it made.
TEST_F(OnlineTotem, TheTotemFreezesLeavesAndComesBackWithThePlay) {
    g_source = {Entry("a", 3, 1), Local(1)};
    ShowTotem();
    ASSERT_EQ(Calls("Activate"), 1);
    CPlayer* player = CGamePlayers::Get()->GetPlayerChecked(0);
    ASSERT_NE(player, nullptr);
    // A frozen totem still counts as on screen: kFrozen expects both IsOnScreen() and IsFrozen(),
    // while kOff expects neither.
    enum EState { kOff, kShown, kFrozen };
    const struct Step {
        const char* what;
        std::function<void()> act;
        EState state;
        const char* call;  // the one movie call the step makes, or none
    } steps[] = {
        {"asleep", [&] { player->SendToSleep(); }, kFrozen, "Hide"},
        {"awake", [&] { player->WakeUp(); }, kShown, "Unhide"},
        {"guide entered", [] { PostNothing("EVENT_QBTV_MENU_GUIDE_ENTERED"); }, kFrozen, "Hide"},
        {"guide exited", [] { PostNothing("EVENT_QBTV_MENU_GUIDE_EXITED"); }, kShown, "Unhide"},
        {"results", [] { PostNothing("EVENT_STATE_RESULTS_ENTER"); }, kOff, "Deactivate"},
        {"appear window", [] { PostNothing("EVENT_GUITAR_HUD_APPEAR_WINDOW_ENTER"); }, kShown, "Activate"},
        {"premium show", [] { PostNothing("EVENT_QBTV_PREMIUM_SHOW_STARTED"); }, kOff, "Deactivate"},
        {"render slot while allowed", [] { PostNothing("EVENT_HUD_GUITAR_RENDERSLOT_ASSIGNED"); }, kShown, "Activate"},
        {"channel change asked", [] { PostNothing("EVENT_QBTV_CHANNEL_CHANGE_REQUESTED"); }, kOff, "Deactivate"},
        // The change took the permission to appear away.
        {"player activated", [&] { PostPlayerEvent("EVENT_PLAYER_ACTIVATED", player); }, kOff, nullptr},
        {"appear window again", [] { PostNothing("EVENT_GUITAR_HUD_APPEAR_WINDOW_ENTER"); }, kShown, "Activate"},
        {"guide entered without a set list",
         [&] {
             // The flag stays set for the remaining steps. Without a set list the guide no longer
             // conceals the totem, so this step expects no movie call.
             link.noSetlist = true;
             PostNothing("EVENT_QBTV_MENU_GUIDE_ENTERED");
         },
         kShown, nullptr},
        {"hide note", [] { PostNothing("EVENT_GUITAR_HIDE_NOTE_ENTER"); }, kFrozen, "Hide"},
        {"appear window ends", [] { PostNothing("EVENT_GUITAR_HUD_APPEAR_WINDOW_EXIT"); }, kOff, "Deactivate"},
    };
    const char* const kCalls[] = {"Activate", "Deactivate", "Hide", "Unhide"};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        i32 before[4];
        // Calls() gives a running total, so the counts are taken before the step and compared as
        // differences after it.
        for (u32 i = 0; i < 4; ++i) before[i] = Calls(kCalls[i]);
        step.act();
        // The update comes before the checks, so the step is judged by its event and the frame
        // that follows it.
        hud->Update(0.25f);
        const COnlineTotemWidget& w = Totem().GetWidget();
        EXPECT_EQ(w.IsOnScreen(), step.state != kOff);
        EXPECT_EQ(w.IsFrozen(), step.state == kFrozen);
        for (u32 i = 0; i < 4; ++i) {
            // All four calls are compared, not just the expected one, so a step that also made a
            // second call would fail.
            const bool made = step.call && std::strcmp(step.call, kCalls[i]) == 0;
            EXPECT_EQ(Calls(kCalls[i]) - before[i], made ? 1 : 0) << kCalls[i];
        }
    }
}

TEST_F(OnlineTotem, WithoutTheChannelMovieNothingIsCalledAndEachUpdateRetries) {
    g_source = {Local(1)};
    EnterChannel();
    AddScoredGuitarist(0);
    Activate();
    PostNothing("EVENT_GUITAR_HUD_APPEAR_WINDOW_ENTER");
    hud->Update(0.25f);
    // A movie key of 0 means that the widget is not bound, and the show that was asked for leaves
    // nothing on screen.
    EXPECT_EQ(Totem().GetWidget().GetMovieKey(), 0);
    EXPECT_FALSE(Totem().GetWidget().IsOnScreen());
    // The movie arrives: the next update binds, and the pending show goes.
    LoadChannelMovie();
    hud->Update(0.25f);
    EXPECT_NE(Totem().GetWidget().GetMovieKey(), 0);
    // The window event is posted again once the movie is bound. The count of 1 shows that the
    // earlier request, made without a movie, adds no call of its own.
    PostNothing("EVENT_GUITAR_HUD_APPEAR_WINDOW_ENTER");
    hud->Update(0.25f);
    EXPECT_EQ(Calls("Activate"), 1);
}

// The HUD's end lets the channel movie go; the next channel song's HUD finds
// it again as it activates, so a show asked for before its first update is
// made, not dropped as done.
TEST_F(OnlineTotem, TheNextChannelSongsTotemShowsWhenAskedBeforeItsFirstUpdate) {
    CRankEventLog log;
    g_source = {Entry("a", 3, 1), Local(1)};
    ShowTotem();
    ASSERT_EQ(Calls("Activate"), 1);
    hud->Deactivate();
    // Deactivate() and then the reset are what lies between two songs. The channel movie itself
    // stays loaded, so its call counts run on.
    hud->ResetViewsAndComponents();
    Activate();
    // No update has run since Activate(), so the binding must have come from the activation
    // itself. Waiting for the first update would be too late for the show asked for next.
    EXPECT_NE(Totem().GetWidget().GetMovieKey(), 0);
    // Drops the events of the first song, so the one expected below belongs to the second show.
    log.totem.clear();
    PostNothing("EVENT_GUITAR_HUD_APPEAR_WINDOW_ENTER");
    hud->Update(0.25f);
    hud->Update(0.25f);
    EXPECT_TRUE(Totem().GetWidget().IsOnScreen());
    EXPECT_FALSE(Totem().IsActivatePending());
    // One call for each song, as the count runs over both.
    EXPECT_EQ(Calls("Activate"), 2);
    EXPECT_EQ(log.totem.size(), 1u);
    EXPECT_STREQ(Row(0, "m_szName").GetString(), "a");
}

TEST_F(OnlineTotem, TheMovieRefreshesOncePerRefreshTimeAndNeverWhileConcealed) {
    ServiceRegistry registry;
    ASSERT_TRUE(CloudConfigFeatures::Register(registry));
    // The registration must succeed, so the cloud configuration feature is registered first. The
    // loads that follow then reach the totem's own listener.
    ASSERT_TRUE(Totem().GetRefreshListener().Register());
    // LoadText() reads the value through the cloud configuration, so the totem gets it the way it
    // would in play and not through a setter.
    auto load = [](const char* value) {
        const std::string doc = std::string("<Config><HUD><TotemRefreshTime>") + value + "</TotemRefreshTime></HUD></Config>";
        return CloudConfig::Main().LoadText(doc.c_str(), doc.size(), "test");
    };
    g_source = {Entry("a", 3, 1), Local(1)};
    ShowTotem();
    ASSERT_EQ(Calls("Activate"), 1);
    EXPECT_EQ(Calls("Update"), 1);  // the show's own refresh
    struct Case {
        const char* value;
        f32 time;
        i32 updatesIn2s;  // eight frames of 0.25 s
    } cases[] = {
        {"1.0", 1.0f, 2},
        {"0.5", 0.5f, 4},
        {"0", 5.0f, 0},  // refused: it would refresh every frame
        {"-1", 5.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // A frame at a refresh time of one frame starts the clock at 0,
        // then 5 s is the time a refused value leaves.
        ASSERT_TRUE(load("0.25"));
        hud->Update(0.25f);
        ASSERT_TRUE(load("5"));
        ASSERT_TRUE(load(c.value));
        EXPECT_FLOAT_EQ(Totem().GetRefreshTime(), c.time);
        const i32 before = Calls("Update");
        // Eight frames make 2 s. A refresh time of 1.0 gives two refreshes and 0.5 gives four. A
        // refused value leaves 5 s, which these frames do not reach.
        for (u32 f = 0; f < 8; ++f) hud->Update(0.25f);
        EXPECT_EQ(Calls("Update") - before, c.updatesIn2s);
    }
    // Concealed by a hide-note section: no refresh at all, then one as it
    // comes back.
    ASSERT_TRUE(load("0.25"));
    PostNothing("EVENT_GUITAR_HIDE_NOTE_ENTER");
    ASSERT_TRUE(Totem().GetWidget().IsFrozen());
    EXPECT_EQ(Calls("Hide"), 1);
    // Counted after the totem is concealed. At a refresh time of 0.25 s each of the eight frames
    // would otherwise refresh, so an unchanged count means that concealment stops them.
    const i32 before = Calls("Update");
    for (u32 f = 0; f < 8; ++f) hud->Update(0.25f);
    EXPECT_EQ(Calls("Update"), before);
    PostNothing("EVENT_GUITAR_HIDE_NOTE_EXIT");
    EXPECT_EQ(Calls("Unhide"), 1);
    hud->Update(0.25f);
    EXPECT_EQ(Calls("Update"), before + 1);
    // The main configuration is shared by the tests, so an empty document takes this one's value
    // out again. The 9 is the length of the text.
    CloudConfig::Main().LoadText("<Config/>", 9, "test");
    registry.Shutdown();
}

TEST_F(OnlineTotem, TheRefreshTimeTakesOnlyPositiveNumbers) {
    ServiceRegistry registry;
    ASSERT_TRUE(CloudConfigFeatures::Register(registry));
    // One listener goes through all the cases, so a refused value is expected to leave the last
    // accepted one and not the 5.0 it began with: 0 after 1.0 still reads 1.0.
    CTotemRefreshTimeListener listener(5.0f);
    ASSERT_TRUE(listener.Register());
    struct Case {
        const char* element;
        f32 expected;
    } cases[] = {
        {"<TotemRefreshTime>7.5</TotemRefreshTime>", 7.5f},
        {"<TotemRefreshTime></TotemRefreshTime>", 7.5f},  // empty: kept
        {"", 7.5f},                                        // missing: kept
        {"<TotemRefreshTime>1.0</TotemRefreshTime>", 1.0f},
        {"<TotemRefreshTime>0</TotemRefreshTime>", 1.0f},
        {"<TotemRefreshTime>-3.5</TotemRefreshTime>", 1.0f},
        // Eight characters without a decimal point are the float's bits in
        // hexadecimal: 0 here, so refused...
        {"<TotemRefreshTime>00000000</TotemRefreshTime>", 1.0f},
        // ...and the bits of -2.0 as well.
        {"<TotemRefreshTime>C0000000</TotemRefreshTime>", 1.0f},
        {"<TotemRefreshTime>0x40A00000</TotemRefreshTime>", 5.0f},
        {"<TotemRefreshTime>12.0</TotemRefreshTime>", 12.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        const std::string doc = std::string("<Config><HUD>") + c.element + "</HUD></Config>";
        // Loading succeeds even for values that are refused, because the document itself is valid.
        // The refusal shows only in the listener's time.
        ASSERT_TRUE(CloudConfig::Main().LoadText(doc.c_str(), doc.size(), "test"));
        EXPECT_FLOAT_EQ(listener.GetRefreshTime(), c.expected);
    }
    CloudConfig::Main().LoadText("<Config/>", 9, "test");
    registry.Shutdown();
}

TEST_F(OnlineTotem, TheRefreshTimeListenerFindsTheCloudConfigWhicheverLayerRegisteredIt) {
    struct Case {
        const char* what;
        bool (*registerFeature)(ServiceRegistry&);
    } cases[] = {
        // What the running game registers: its own feature row's object.
        {"the game's feature row",
         [](ServiceRegistry& r) {
             // The registry takes the object over when it accepts it. When it refuses, the object
             // still belongs to this function and is deleted here.
             IRegistered* feature = new CCloudConfigFeature(CloudConfig::Main());
             if (r.RegisterFeature(CCloudConfigFeature::kCloudKey, &feature)) return true;
             delete feature;
             return false;
         }},
        {"the storage layer's registration", &CloudConfigFeatures::Register},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A registry and a listener of its own for each case, so the second cannot find the
        // configuration through what the first registered.
        ServiceRegistry registry;
        ASSERT_TRUE(c.registerFeature(registry));
        EXPECT_EQ(CCloudConfigFeature::FindCloudConfig(), &CloudConfig::Main());
        CTotemRefreshTimeListener listener(5.0f);
        ASSERT_TRUE(listener.Register());
        // sizeof counts the terminating zero of the array, so one is taken off to get the length
        // of the text.
        const char doc[] = "<Config><HUD><TotemRefreshTime>7.5</TotemRefreshTime></HUD></Config>";
        ASSERT_TRUE(CloudConfig::Main().LoadText(doc, sizeof(doc) - 1, "test"));
        EXPECT_FLOAT_EQ(listener.GetRefreshTime(), 7.5f);
        CloudConfig::Main().LoadText("<Config/>", 9, "test");
        registry.Shutdown();
    }
}

TEST_F(OnlineTotem, ATotemMadeBeforeTheFeaturesRegistersItsRefreshTimeWhenTheHUDActivates) {
    // The game makes the HUD and its components before its features.
    ServiceRegistry registry;
    IRegistered* feature = new CCloudConfigFeature(CloudConfig::Main());
    ASSERT_TRUE(registry.RegisterFeature(CCloudConfigFeature::kCloudKey, &feature));
    EnterChannel();
    // Register() is not called by hand here. The totem was made in SetUp(), before this registry
    // existed, so the activation has to register the listener for the load below to reach it.
    Activate();
    const char doc[] = "<Config><HUD><TotemRefreshTime>2.5</TotemRefreshTime></HUD></Config>";
    ASSERT_TRUE(CloudConfig::Main().LoadText(doc, sizeof(doc) - 1, "test"));
    EXPECT_FLOAT_EQ(Totem().GetRefreshTime(), 2.5f);
    CloudConfig::Main().LoadText("<Config/>", 9, "test");
    registry.Shutdown();
}

TEST_F(OnlineTotem, OnboardingHighlightsAndHidesTheTotemOfFeatureTwoOnly) {
    g_source = {Local(1)};
    ShowTotem();
    // Feature 1 goes first and must change nothing. Both events are posted for both features, so a
    // single onboardingHide call in the end means that one of the two was passed over.
    for (u32 feature : {1u, 2u}) {
        CEventDataOnboardingHUDFeatureIntroEntered intro;
        intro.m_uFeature = feature;
        intro.m_fValue = 0.75f;
        PostPayload("EVENT_ONBOARDING_HUD_FEATURE_INTRO_ENTERED", intro);
        CEventDataOnboardingHUDFeatureSetVisible visible;
        visible.m_uFeature = feature;
        PostPayload("EVENT_ONBOARDING_HUD_FEATURE_SET_VISIBLE", visible);
    }
    FlashKit::Value h = ReadChannel("_root.myOnlineTotem.highlight");
    FlashKit::Value on, value;
    // The highlight arrives in the movie as an array, with the switch in element 0 and the
    // strength in element 1.
    ASSERT_TRUE(h.GetElement(0, &on) && h.GetElement(1, &value));
    EXPECT_EQ(on.GetNumeric(), 1.0);
    EXPECT_EQ(value.GetNumeric(), 0.75) << "the payload's float, not a whole number";
    EXPECT_EQ(Calls("onboardingHide"), 1);
}

// A show deferred for want of the local entry waits only while the totem
// may still appear: whatever would have taken a shown totem away also
// drops the deferred show, so a late local entry brings up nothing.
TEST_F(OnlineTotem, ADeferredShowIsDroppedByWhatWouldTakeTheTotemAway) {
    const struct Case {
        const char* what;
        // The player is passed in because each pass makes a new one, and a pointer captured before
        // the loop could not know it.
        std::function<void(CPlayer*)> act;
    } cases[] = {
        {"appear window ends", [](CPlayer*) { PostNothing("EVENT_GUITAR_HUD_APPEAR_WINDOW_EXIT"); }},
        {"results", [](CPlayer*) { PostNothing("EVENT_STATE_RESULTS_ENTER"); }},
        {"premium show", [](CPlayer*) { PostNothing("EVENT_QBTV_PREMIUM_SHOW_STARTED"); }},
        {"channel change asked", [](CPlayer*) { PostNothing("EVENT_QBTV_CHANNEL_CHANGE_REQUESTED"); }},
        {"hide note", [](CPlayer*) { PostNothing("EVENT_GUITAR_HIDE_NOTE_ENTER"); }},
        {"asleep", [](CPlayer* p) { p->SendToSleep(); }},
        {"player deactivated", [](CPlayer* p) { p->Deactivate(); }},
        {"render slot while the guide shows",
         [this](CPlayer*) {
             // The flag belongs to the fixture's link and would last into the next case, so the
             // end of the loop clears it.
             link.guide = true;
             PostNothing("EVENT_HUD_GUITAR_RENDERSLOT_ASSIGNED");
         }},
        {"the next song's reset", [this](CPlayer*) { hud->ResetViewsAndComponents(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_source = {Entry("a", 3, 1)};
        ShowTotem();
        CPlayer* player = CGamePlayers::Get()->GetPlayerChecked(0);
        ASSERT_NE(player, nullptr);
        // Without this check a case could pass simply because no show had been deferred.
        ASSERT_TRUE(Totem().IsActivatePending());
        c.act(player);
        // The missing entry arrives after the act. This is what would complete a show that was
        // still pending, and two updates give it the chance.
        g_source.push_back(Local(1));
        hud->Update(0.25f);
        hud->Update(0.25f);
        EXPECT_FALSE(Totem().IsActivatePending());
        EXPECT_FALSE(Totem().GetWidget().IsOnScreen());
        EXPECT_EQ(Calls("Activate"), 0);
        hud->Deactivate();
        hud->ResetViewsAndComponents();  // as the next song starts
        link.guide = false;
        // ShowTotem() adds a player and loads the movie anew in each pass, so the players, their
        // statistics and the channel movie are all taken away first.
        players->RemoveAllPlayers();
        m_stats.clear();
        UnloadChannelMovie();
    }
}

TEST_F(OnlineTotem, AChannelSongsHUDEndedAfterTheNextGameTypeTookOverStillTakesTheTotemDown) {
    g_source = {Entry("a", 3, 1), Local(1)};
    ShowTotem();
    ASSERT_TRUE(Totem().GetWidget().IsOnScreen());
    // Taken before the HUD ends, so that only the reset made by Deactivate() is counted.
    const i32 resets = Calls("Reset");
    // A newer session's concert type is current before the channel song's
    // HUD ends.
    CurrentGameType = &concert;
    // By now the current game type is no longer the channel's. The totem has to be taken down
    // because it is up, not because of the type that is current.
    hud->Deactivate();
    EXPECT_EQ(Calls("Reset") - resets, 1);
    EXPECT_EQ(Totem().GetWidget().GetMovieKey(), 0);
    EXPECT_FALSE(Totem().GetWidget().IsOnScreen());
    // The concert song: the totem no longer listens, shows or ranks.
    CRankEventLog log;
    hud->ResetViewsAndComponents();
    Activate();
    hud->Update(0.25f);
    PostNothing("EVENT_GUITAR_HUD_APPEAR_WINDOW_ENTER");
    hud->Update(0.25f);
    hud->Update(0.25f);
    EXPECT_FALSE(Totem().GetWidget().IsOnScreen());
    // The log was made after the channel song ended, so an empty one shows that the concert song
    // brought neither a totem event nor a rank event.
    EXPECT_TRUE(log.totem.empty());
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(Calls("Activate"), 1);  // the channel song's show only
}

// What the widget writes is only what it is handed: an empty list leaves
// every row of a fresh totem as the movie holds it, and a totem without its
// data members makes both writes do nothing.
TEST_F(OnlineTotem, AnEmptyListWritesNoRowAndATotemWithoutItsMembersNothing) {
    ASSERT_NE(LoadChannelMovie(), nullptr);
    // The widget is driven directly, without the HUD or the ranking, so what it writes depends
    // only on the lists handed to it here.
    COnlineTotemWidget widget;
    widget.Bind();
    widget.Activate();
    ASSERT_TRUE(widget.IsReady());
    FlashKit::Value rows, row;
    ASSERT_TRUE(m_channelMovie->GetVariable(&rows, "_root.myOnlineTotem.m_vOnlinePlayers"));
    ASSERT_TRUE(rows.GetElement(0, &row));
    // Marks row 0 with values that the reset of a row would not leave, so that any write to it
    // would show.
    row.SetMember("m_szName", FlashKit::Value("held"));
    row.SetMember("m_uScore", FlashKit::Value::UInt(7));
    widget.SetOnlinePlayers(STotemPlayerList());
    EXPECT_STREQ(Row(0, "m_szName").GetString(), "held");
    EXPECT_EQ(Row(0, "m_uScore").GetNumeric(), 7);

    // The totem's members taken away before it is bound again.
    FlashKit::Value totem;
    ASSERT_TRUE(m_channelMovie->GetVariable(&totem, "_root.myOnlineTotem"));
    totem.SetMember("m_localPlayerData", FlashKit::Value::Null());
    totem.SetMember("m_vOnlinePlayers", FlashKit::Value::Null());
    // The widget may still hold what it found at the first binding. Releasing it makes Activate()
    // look the members up again, when they are already null.
    widget.Release();
    widget.Activate();
    ASSERT_TRUE(widget.IsReady());
    STotemPlayerRecord me;
    std::strcpy(me.m_szName, "me");
    me.m_uScore = 40;
    widget.SetLocalPlayer(me);
    STotemPlayerList list;
    list.m_aEntries[0] = me;
    list.m_uCount = 1;
    widget.SetOnlinePlayers(list);
    // Both members are still null, so the writes have neither failed the test nor made new objects
    // in their place.
    EXPECT_EQ(ReadChannel("_root.myOnlineTotem.m_localPlayerData").GetType(), FlashKit::VT_Null);
    EXPECT_EQ(ReadChannel("_root.myOnlineTotem.m_vOnlinePlayers").GetType(), FlashKit::VT_Null);
    FlashKit::Value held;
    // The row value taken earlier still reaches the old row object, although the totem has let go
    // of its array.
    ASSERT_TRUE(row.GetMember("m_szName", &held));
    EXPECT_STREQ(held.GetString(), "held") << "the row the totem no longer holds is left alone";
}
