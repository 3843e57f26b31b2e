// Remote play: an online rival joins the free second guitar slot, its
// updates decide which chords its generated input plays through the real
// judgement, its modifiers and reported difficulties reach its player, and
// the slot is given back when the round stops.
#include "game/rules/remote_guitar_play.h"

#include "game/rules/score/player_statistics.h"
#include "game/rules/score/score_state.h"
#include "game/session/player_data.h"
#include "tests/support/rival_play_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <optional>

namespace {

using namespace RivalPlay;

// Drives CGameponentGuitarRemotePlay by posted events: a join takes slot 1, updates steer the
// playback and the player's difficulties, and a stop or the player's deactivation gives the slot
// back. Tests of the slot call Initialise before the join and Shutdown at the end, while the two
// that judge chords hand the component to Play and join from its set-up callback. Event captures
// are made before the step they watch, since they see only what is posted while they live. The
// levels in g_levels reach the component through an installed query.
constexpr u64 kRival = 4242;

// The modifier levels the options give a rival, through the installed query.
std::optional<std::array<u32, 3>> g_levels;
// Answers only for kRival and only when a test has set levels. On false the array is left
// unwritten, so the caller needs its own defaults; the "no option" case below expects level 1 for
// each.
bool Levels(u64 user, u32 (&levels)[3]) {
    if (!g_levels || user != kRival) return false;
    for (u32 i = 0; i < 3; ++i) levels[i] = (*g_levels)[i];
    return true;
}

class RemotePlay : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        g_levels.reset();
        RemoteGuitarPlayHooks::SetRivalModifierQuery(&Levels);
        remote = std::make_unique<CGameponentGuitarRemotePlay>();
    }
    void TearDown() override {
        // The component goes first, while the query and the base fixture's objects it works with
        // still exist.
        remote.reset();
        RemoteGuitarPlayHooks::SetRivalModifierQuery(nullptr);
        Fixture::TearDown();
    }
    static void Join(u64 id) {
        CEventDataRivalsPlayer e;
        e.m_uRivalID = id;
        Post("EVENT_RIVALS_PLAYER_JOINED", e);
    }
    // The rival's update: hit state a from chord b on, the menu difficulty
    // d and difficulty e, at the rival's song time f.
    static void Update(f32 time, i32 hit, u32 firstChord, i32 menu = kExpert, i32 difficulty = kExpert,
                       u64 user = kRival) {
        CEventDataRemotePlayerUpdateData e;
        e.m_tUserID = UserID(user);
        e.m_tUpdate.m_fF = time;
        e.m_tUpdate.m_iA = hit;
        e.m_tUpdate.m_uB = firstChord;
        e.m_tUpdate.m_iD = menu;
        e.m_tUpdate.m_iE = difficulty;
        e.m_tUpdate.m_uFlag2 = 1;
        Post("EVENT_RIVALS_GAMEPLAY_PLAYER_UPDATE", e);
    }
    static const CPlayerDataRemote& Remote(const CPlayer* p) { return *p->Find<CPlayerDataRemote>(); }
    static void TuneTables(CRivalGuitarPlayBase& c) {
        XmlDocument doc;
        std::string text =
            "<GuitarModifiers><BaseScore><Modifier Value='1.0'/><Modifier Value='1.5'/><Modifier Value='2'/>"
            "<Modifier Value='2.5'/><Modifier Value='3'/></BaseScore>"
            "<MaxMultiplier><Modifier Value='4'/><Modifier Value='5'/><Modifier Value='6'/></MaxMultiplier>"
            "<StreakCounter><Modifier Value='10'/><Modifier Value='8'/><Modifier Value='6'/></StreakCounter>"
            "<VantaPower><Modifier Value='1'/><Modifier Value='2'/></VantaPower></GuitarModifiers>";
        // The parser works in place: it writes into the buffer and its nodes point into it. The
        // text is therefore a mutable string that must live until Read is done.
        doc.parse<0>(text.data());
        c.GetModifierTables().Read(doc.first_node());
    }

    // Made once the event manager runs: its generators subscribe at once.
    std::unique_ptr<CGameponentGuitarRemotePlay> remote;
};

// The rival hits chords 0 and 1, misses chord 2 and hits again from chord
// 3: its generated input gets exactly that judged, and the local player's
// role plays nothing.
TEST_F(RemotePlay, AJoiningRivalsChordsArePlayedBackAsItsUpdatesSay) {
    const SPlayed r = Play(
        *remote,
        [&](const GuitarRoleRecords::Table& refs) {
            remote->SetUpGenerators(refs);
            Join(kRival);
        },
        FourChords(), 3.6f,
        [&](f32 t) {
            // Song time moves in steps of kStep and need not land on 0.5 exactly, so half a step
            // either way picks the nearest frame. An update holds from its first chord until the
            // next update takes over: the one at 0.5 covers chords 0 and 1, the one at 1.7 chord
            // 2, the one at 2.5 chord 3.
            if (std::abs(t - 0.5f) < kStep / 2) Update(0.5f, 1, 0);
            if (std::abs(t - 1.7f) < kStep / 2) Update(1.7f, 0, 2);
            if (std::abs(t - 2.5f) < kStep / 2) Update(2.5f, 1, 3);
        });
    EXPECT_EQ(r.hit, (std::set<i32>{0, 1, 3}));
    EXPECT_EQ(r.missed, (std::set<i32>{2}));
    EXPECT_FALSE(local->IsActivated());
}

// Without any update the playback has no data and the rival plays nothing.
TEST_F(RemotePlay, ARivalThatSendsNoUpdatesMissesEveryChord) {
    const SPlayed r = Play(
        *remote,
        [&](const GuitarRoleRecords::Table& refs) {
            remote->SetUpGenerators(refs);
            Join(kRival);
        },
        FourChords(), 3.6f);
    EXPECT_TRUE(r.hit.empty());
    EXPECT_EQ(r.missed, (std::set<i32>{0, 1, 2, 3}));
}

TEST_F(RemotePlay, SetUpGivesEachGeneratorThePlayerOfItsRole) {
    players->RemovePlayer(1);
    GuitarRoleRecords::Table refs;
    CChordStateTable chords;
    refs[0] = {nullptr, 0, &chords, nullptr};
    refs[1] = {nullptr, 1, nullptr, nullptr};
    remote->SetUpGenerators(refs);
    ASSERT_NE(remote->GetGenerator(0), nullptr);
    ASSERT_NE(remote->GetGenerator(1), nullptr);
    EXPECT_EQ(remote->GetGenerator(0)->GetPlayer(), local);
    EXPECT_EQ(remote->GetGenerator(1)->GetPlayer(), nullptr) << "no guitarist of role 1";
    // The component keeps the role record with the caller's pointer in it, so the chord table must
    // outlive its use there.
    EXPECT_EQ(remote->GetRoleRecord(0).m_pChordStates, &chords);
    EXPECT_EQ(remote->GetRoleRecord(1).m_uRole, 1u);
    EXPECT_EQ(remote->GetGenerator(2), nullptr);
    EXPECT_EQ(remote->GetDecider(1), nullptr) << "a decider comes with a rival";
}

TEST_F(RemotePlay, AJoinedRivalBecomesTheRemoteSecondGuitarist) {
    ASSERT_EQ(remote->Initialise(nullptr), 0u);
    // Made after Initialise and before the join, so each list holds just what the join posts.
    // CCapture keeps the payloads, CEventCount the number of events and the last one's argument.
    CCapture<CEventDataRulesetChanged> rulesets("EVENT_NEW_RULESET");
    CCapture<CEventDataSetDropInDropOutEnabled> drops("EVENT_PLAYER_SET_DROP_OUT_ENABLED");
    CCapture<CEventDataPlayer> activated("EVENT_RIVALS_PLAYER_ACTIVATED");
    CEventCount rulesetKind("EVENT_NEW_RULESET"), activatedKind("EVENT_RIVALS_PLAYER_ACTIVATED"),
        dropKind("EVENT_PLAYER_SET_DROP_OUT_ENABLED");
    Join(kRival);
    EXPECT_EQ(rulesetKind.lastKind, 4u) << "the ruleset change carries argument 4";
    EXPECT_EQ(activatedKind.lastKind, 5u);
    EXPECT_EQ(dropKind.lastKind, 5u);
    EXPECT_TRUE(remote->IsServed(1));
    EXPECT_EQ(remote->GetRivalSlot(), 1);
    EXPECT_EQ(remote->GetRivalRoleIndex(), 1);
    EXPECT_EQ(remote->GetRivalUserId(), kRival);
    EXPECT_TRUE(second->IsActivated());
    EXPECT_EQ(second->CopyUserID(), kRival);
    EXPECT_EQ(Remote(second).m_bRemote, 1);
    EXPECT_EQ(Remote(second).m_uRemoteWord, 0u) << "a human rival";
    EXPECT_FALSE(second->IsLocal());
    ASSERT_EQ(rulesets.seen.size(), 1u);
    EXPECT_EQ(rulesets.seen[0].m_iPlayerIndex, 1);
    // The ruleset and the drop-out flag change together: the join sends this name and false, the
    // release sends STR_DIVUDEROVOZ_RULESET and true.
    EXPECT_STREQ(rulesets.seen[0].m_szRuleset.c_str(), "STR_REMOTE_DIVUDEROVOZ_RULESET");
    ASSERT_EQ(drops.seen.size(), 1u);
    EXPECT_EQ(drops.seen[0].m_pPlayer, second);
    EXPECT_FALSE(drops.seen[0].m_bEnabled);
    EXPECT_EQ(drops.seen[0].m_uRequester, 32u);
    ASSERT_EQ(activated.seen.size(), 1u);
    EXPECT_EQ(activated.seen[0].m_pPlayer, second);
    ASSERT_NE(remote->GetDecider(1), nullptr);
    EXPECT_EQ(remote->GetDecider(1)->GetPlayback().GetTrackedUser(), kRival)
        << "the rival's playback follows this user's updates";
    EXPECT_EQ(remote->Shutdown(), 0u);
}

// A join that finds no free guitarist in slot 1, or names nobody, changes
// nothing.
TEST_F(RemotePlay, AJoinWithoutAFreeSecondGuitaristOrWithoutAUserIsIgnored) {
    struct SCase {
        const char* name;
        // Run between Initialise and the join, so the component must look at the slot when the
        // join arrives and not rely on what it saw at the start.
        std::function<void(CGamePlayers*, CPlayer*)> arrange;
        u64 id;
    };
    const SCase cases[] = {
        {"null id", [](CGamePlayers*, CPlayer*) {}, 0},
        {"invalid id", [](CGamePlayers*, CPlayer*) {}, ~u64(0)},
        {"slot 1 already playing", [](CGamePlayers*, CPlayer* p) { p->Activate(); }, kRival},
        {"slot 1 no guitarist", [](CGamePlayers* all, CPlayer*) { all->AddPlayer(1, 1u << kRoleVocals, 11); }, kRival},
        {"slot 1 empty", [](CGamePlayers* all, CPlayer*) { all->RemovePlayer(1); }, kRival},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The players are rebuilt for each case because arrange may activate, replace or remove
        // the one in slot 1; local and second are set again, as the old pointers die with the old
        // players.
        CGamePlayers::Destroy();
        players = CGamePlayers::Create();
        local = players->AddPlayer(0, 1u << kRoleGuitar, 10);
        second = players->AddPlayer(1, 1u << kRoleGuitar, 11);
        CGameponentGuitarRemotePlay fresh;
        ASSERT_EQ(fresh.Initialise(nullptr), 0u);
        c.arrange(players, second);
        CEventCount activated("EVENT_RIVALS_PLAYER_ACTIVATED"), rulesets("EVENT_NEW_RULESET");
        Join(c.id);
        EXPECT_FALSE(fresh.IsServed(1));
        EXPECT_EQ(activated.count, 0u);
        EXPECT_EQ(rulesets.count, 0u);
        // Looked up again, since arrange may have replaced or removed the player behind second.
        // The empty slot gives null and has no id to compare.
        CPlayer* p = players->GetPlayerAtIndex(1);
        if (p) {
            EXPECT_NE(p->CopyUserID(), kRival);
        }
        EXPECT_EQ(fresh.Shutdown(), 0u);
    }
}

TEST_F(RemotePlay, ASecondJoinIsIgnoredWhileSlotOneIsServed) {
    ASSERT_EQ(remote->Initialise(nullptr), 0u);
    Join(kRival);
    // Made after the first join, whose activation would otherwise be counted.
    CEventCount activated("EVENT_RIVALS_PLAYER_ACTIVATED");
    Join(kRival + 1);
    EXPECT_EQ(activated.count, 0u);
    EXPECT_EQ(second->CopyUserID(), kRival);
    EXPECT_EQ(remote->GetRivalUserId(), kRival);
    EXPECT_EQ(remote->Shutdown(), 0u);
}

// The round's end (or leaving play) gives the slot back; a second end, or
// an end with nobody served, changes nothing.
TEST_F(RemotePlay, StoppingReleasesTheRivalOnceAndNothingWithoutOne) {
    // Both events must lead to the same release. The second pass joins the same slot again, which
    // works only if the first pass freed it.
    for (const char* stop : {"EVENT_RIVALS_STOP", "EVENT_STATE_PLAYING_EXIT"}) {
        SCOPED_TRACE(stop);
        CGameponentGuitarRemotePlay fresh;
        ASSERT_EQ(fresh.Initialise(nullptr), 0u);
        {
            // Watches a stop with nobody served. The inner block drops these counters before the
            // join, which posts both events itself.
            CEventCount rulesets("EVENT_NEW_RULESET"), drops("EVENT_PLAYER_SET_DROP_OUT_ENABLED");
            Post(stop);
            EXPECT_EQ(fresh.GetRivalSlot(), -1);
            EXPECT_EQ(rulesets.count, 0u);
            EXPECT_EQ(drops.count, 0u);
        }
        Join(kRival);
        ASSERT_TRUE(fresh.IsServed(1));
        CCapture<CEventDataRulesetChanged> rulesets("EVENT_NEW_RULESET");
        CCapture<CEventDataSetDropInDropOutEnabled> drops("EVENT_PLAYER_SET_DROP_OUT_ENABLED");
        Post(stop);
        EXPECT_FALSE(fresh.IsServed(1));
        EXPECT_EQ(fresh.GetRivalSlot(), -1);
        EXPECT_EQ(fresh.GetRivalRoleIndex(), -1);
        EXPECT_EQ(fresh.GetRivalUserId(), 0u);
        EXPECT_FALSE(second->IsActivated());
        EXPECT_EQ(second->CopyUserID(), 0u);
        EXPECT_EQ(Remote(second).m_bRemote, 0);
        EXPECT_EQ(fresh.GetDecider(1), nullptr);
        ASSERT_EQ(drops.seen.size(), 1u);
        EXPECT_TRUE(drops.seen[0].m_bEnabled);
        ASSERT_EQ(rulesets.seen.size(), 1u);
        EXPECT_STREQ(rulesets.seen[0].m_szRuleset.c_str(), "STR_DIVUDEROVOZ_RULESET");
        // With the slot already free this stop has no rival to release, so both lists keep their
        // one entry.
        Post(stop);
        EXPECT_EQ(drops.seen.size(), 1u) << "idempotent";
        EXPECT_EQ(rulesets.seen.size(), 1u);
        EXPECT_EQ(fresh.Shutdown(), 0u);
    }
}

TEST_F(RemotePlay, TheRivalsDeactivationReleasesItsSlot) {
    ASSERT_EQ(remote->Initialise(nullptr), 0u);
    Join(kRival);
    CEventCount drops("EVENT_PLAYER_SET_DROP_OUT_ENABLED");
    // The local player goes through an activation and deactivation too, so the component has to
    // match the deactivated player against the slot it serves.
    local->Activate();
    local->Deactivate();
    EXPECT_TRUE(remote->IsServed(1)) << "another player's deactivation";
    EXPECT_EQ(drops.count, 0u);
    // Frames later the activation is no longer pending; the deactivation
    // is announced once the player is deactivated.
    second->Update(kStep);
    second->Deactivate();
    EXPECT_FALSE(remote->IsServed(1));
    EXPECT_EQ(drops.count, 1u);
    EXPECT_EQ(second->CopyUserID(), 0u);
    // Its slot is free for the next rival.
    Join(kRival + 1);
    EXPECT_TRUE(remote->IsServed(1));
    EXPECT_EQ(second->CopyUserID(), kRival + 1);
    EXPECT_EQ(remote->Shutdown(), 0u);
}

TEST_F(RemotePlay, AfterShutdownNoRivalJoins) {
    ASSERT_EQ(remote->Initialise(nullptr), 0u);
    EXPECT_EQ(remote->Shutdown(), 0u);
    Join(kRival);
    EXPECT_FALSE(remote->IsServed(1));
    EXPECT_FALSE(second->IsActivated());
}

// The rival's options pick the table entries of its player's statistics:
// none at all is level 1 each, a level of 6 or more is level 0.
TEST_F(RemotePlay, TheRivalsModifierLevelsPickTheTableValuesOfItsStatistics) {
    struct SCase {
        const char* name;
        std::optional<std::array<u32, 3>> levels;  // base, max, streak
        f32 base;
        u32 max, streak;
    };
    // Each level indexes its own table. For 2 0 1 the base score is entry 2, which is 2.0, the
    // maximum entry 0, which is 4, and the streak entry 1, which is 8. Levels 6 and 9 fall back to
    // entry 0, while 5 lies past the end of all three tables but below 6 and takes the last entry:
    // 3.0, 6 and 6.
    const SCase cases[] = {
        {"no option", std::nullopt, 1.5f, 5, 8},
        {"levels 2 0 1", std::array<u32, 3>{2, 0, 1}, 2.0f, 4, 8},
        {"level 6 and 9", std::array<u32, 3>{6, 9, 2}, 1.0f, 4, 6},
        {"level 5 of a short table", std::array<u32, 3>{5, 5, 5}, 3.0f, 6, 6},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Must exist for second before the join, which writes the modifiers into it.
        CPlayerStatistics stats(second);
        ASSERT_NE(stats.GetGuitarStatistics(), nullptr);
        g_levels = c.levels;
        CGameponentGuitarRemotePlay fresh;
        TuneTables(fresh);
        ASSERT_EQ(fresh.Initialise(nullptr), 0u);
        Join(kRival);
        ASSERT_TRUE(fresh.IsServed(1));
        const SGuitarModifierRecord m = stats.GetGuitarStatistics()->GetMultiplierParams();
        EXPECT_FLOAT_EQ(m.scoreMultiplier, c.base);
        EXPECT_EQ(m.maxMultiplier, c.max);
        EXPECT_EQ(m.notesPerLevel, c.streak);
        EXPECT_EQ(m.fourth, 0u) << "a human rival's vanta value is 0";
        // Frees slot 1, or the next case's join would be ignored.
        Post("EVENT_RIVALS_STOP");
        EXPECT_EQ(fresh.Shutdown(), 0u);
    }
}

TEST_F(RemotePlay, WithoutStatisticsTheModifiersAreSkipped) {
    // No CPlayerStatistics is made for the player here, so the join must get through the
    // activation without one.
    ASSERT_EQ(remote->Initialise(nullptr), 0u);
    Join(kRival);
    EXPECT_TRUE(remote->IsServed(1)) << "the rival still plays";
    EXPECT_EQ(remote->Shutdown(), 0u);
}

// The rival's reported difficulties: a new menu difficulty resets the
// highway's visible range, a new difficulty is reported once; the same
// values again, or another user's, change nothing.
TEST_F(RemotePlay, TheRivalsDifficultyChangesAreCopiedOnce) {
    ASSERT_EQ(remote->Initialise(nullptr), 0u);
    // Matches the menu difficulty in the first update, so that update changes the difficulty
    // alone.
    second->SetMenuDifficulty(kExpert);
    Join(kRival);
    CCapture<CEventDataGuitarPlayer> ranges("EVENT_HUD_RESET_VISIBLE_RANGE");
    CCapture<CEventDataPlayer> changed("EVENT_PLAYER_CHANGED_DIFFICULTY");
    Update(1.0f, 1, 0, kExpert, 2);
    EXPECT_EQ(second->GetDifficulty(), 2);
    EXPECT_EQ(changed.seen.size(), 1u);
    ASSERT_FALSE(changed.seen.empty());
    EXPECT_EQ(changed.seen[0].m_pPlayer, second);
    EXPECT_TRUE(ranges.seen.empty()) << "the menu difficulty did not change";
    Update(1.1f, 1, 0, kExpert, 2);
    EXPECT_EQ(changed.seen.size(), 1u) << "the same difficulty again";
    Update(1.2f, 1, 0, kExpert, 3, kRival + 7);
    EXPECT_EQ(second->GetDifficulty(), 2) << "another user's update";
    // Both values change in one update: the menu difficulty goes from kExpert to 1, which gives
    // the one range reset, and the difficulty from 2 to 1.
    Update(1.3f, 1, 0, 1, 1);
    EXPECT_EQ(second->GetMenuDifficulty(), 1);
    EXPECT_EQ(second->GetDifficulty(), 1);
    ASSERT_EQ(ranges.seen.size(), 1u);
    EXPECT_EQ(ranges.seen[0].m_pPlayer, second);
    Update(1.4f, 1, 0, 1, 1);
    EXPECT_EQ(ranges.seen.size(), 1u);
    EXPECT_EQ(local->GetMenuDifficulty(), players->GetPlayerAtIndex(0)->GetMenuDifficulty());
    EXPECT_EQ(remote->Shutdown(), 0u);
}

// Runs without the fixture, so it brings up the event manager and the players itself and destroys
// the players at the end.
TEST(PlayerDifficultyReport, ASameOrOutOfRangeValueIsNoChange) {
    if (!EventManager::Instance().IsInitialised()) {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
    }
    CGamePlayers* players = CGamePlayers::Create();
    CPlayer* p = players->AddPlayer(0, 1u << kRoleGuitar, 10);
    p->SetDifficulty(3, true);
    CEventCount changed("EVENT_PLAYER_CHANGED_DIFFICULTY");
    // 3 is already held, and -1 and 5 are out of range; each is dropped with no event and no
    // change, whereas 0 below is a valid value and goes through.
    for (i32 same : {3, -1, 5}) p->ReportDifficultyChanged(same);
    EXPECT_EQ(changed.count, 0u);
    EXPECT_EQ(p->GetDifficulty(), 3);
    p->ReportDifficultyChanged(0);
    EXPECT_EQ(changed.count, 1u);
    EXPECT_EQ(p->GetDifficulty(), 0);
    CGamePlayers::Destroy();
}

TEST_F(RemotePlay, ResetClearsTheThreeInputRecords) {
    ASSERT_EQ(remote->Initialise(nullptr), 0u);
    remote->Reset(0.0f);
    EXPECT_EQ(remote->GetOutput().count, 3u);
    // The count stays at three with no rival joined, so a reader has to go by valid and not by
    // count.
    for (const SGuitarPlayerInput& e : remote->GetOutput().entries) EXPECT_EQ(e.valid, 0);
    EXPECT_STREQ(remote->GetOutput().GetPublishName(), "EVENT_GAMEPONENT_DATA_PUBLISH_GUITAR_PLAYER_INPUT_DATA");
    EXPECT_EQ(remote->Shutdown(), 0u);
}

TEST(RivalModifierTables, ListenToTheCloudWhileTheComponentLives) {
    // The main configuration is shared and may have other listeners, so the test compares with the
    // count found at the start.
    const u32 before = CloudConfig::Main().GetListenerCount();
    {
        // Construction alone adds the listener, with no Initialise, and the end of the block must
        // take it out again, or the configuration would be left with a listener whose object is
        // gone.
        CGameponentGuitarRemotePlay remote;
        EXPECT_EQ(CloudConfig::Main().GetListenerCount(), before + 1);
    }
    EXPECT_EQ(CloudConfig::Main().GetListenerCount(), before);
}

}  // namespace
