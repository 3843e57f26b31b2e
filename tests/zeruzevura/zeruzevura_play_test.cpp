// Zeruzevura play: a zeruzevura joins a free guitar slot with its published
// record; the record's decisions pick the chords its generated input plays
// through the real judgement, its modifiers reach its statistics, its vanta
// activations fire one per frame, and once per song it takes the record's
// difficulty and announces its vanta power.
#include "game/rules/remote_guitar_play.h"

#include "game/rules/score/player_statistics.h"
#include "game/rules/score/score_state.h"
#include "game/session/player_data.h"
#include "tests/support/rival_play_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace RivalPlay;

constexpr u64 kZeruzevura = 9001;

class ZeruzevuraPlay : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        play = std::make_unique<CGameponentZeruzevuraPlay>();
        record.m_userId = CCorventUserID(kZeruzevura);
        record.m_uBuiltIn = 0;
        record.m_pDecisions = decisions.data();
        record.m_pActivations = &activations;
        record.m_uDifficulty = u32(kExpert);
        record.m_bResultReady = 1;
    }
    void TearDown() override {
        play.reset();
        Fixture::TearDown();
    }
    // The join as the round flow (flag 1) or the player-one zeruzevura
    // (flag 0) posts it, for the player of that index.
    void Join(i32 playerIndex, u32 flag = 1, const CZeruzevuraRecord* r = nullptr) {
        CEventDataZeruzevuraPlayer e;
        e.m_iIndex = playerIndex;
        e.m_pRecord = r ? r : &record;
        e.m_bJoined = flag;
        Post("EVENT_RIVALS_ZERUZEVURA_JOINED", e);
    }
    // One frame of the component alone at song time t.
    const SGuitarPlayerInput& Frame(f32 t, u32 slot = 1) {
        clock->SetTime(t);
        play->Update(kStep);
        return play->GetOutput().entries[slot];
    }
    static const CPlayerDataRemote& Remote(const CPlayer* p) { return *p->Find<CPlayerDataRemote>(); }

    std::unique_ptr<CGameponentZeruzevuraPlay> play;
    std::vector<u8> decisions = std::vector<u8>(CZeruzevuraRecord::kDecisions, 0);
    SZeruzevuraActivationList activations;
    CZeruzevuraRecord record;
};

// Decisions 1, 0, 1, 1: the judgement takes chords 0, 2 and 3 as hit and
// chord 1 as missed.
TEST_F(ZeruzevuraPlay, ItsSimulatedChordsArePlayedThroughTheJudgement) {
    decisions[0] = decisions[2] = decisions[3] = 1;
    // The set-up hands remote play the chart references; zeruzevura play
    // copies them.
    CGameponentGuitarRemotePlay remote;
    const SPlayed r = Play(
        *play,
        [&](const GuitarRoleRecords::Table& refs) {
            remote.SetUpGenerators(refs);
            play->CopyRoleRecords(remote);
        },
        FourChords(), 3.6f, [&](f32 t) {
            if (std::abs(t - 0.2f) < kStep / 2) Join(1);
        });
    // The join came after the song began: the decider still reads this
    // song's gems.
    EXPECT_EQ(r.hit, (std::set<i32>{0, 2, 3}));
    EXPECT_EQ(r.missed, (std::set<i32>{1}));
}

TEST_F(ZeruzevuraPlay, AJoinedZeruzevuraBecomesTheRemoteGuitaristOfItsSlot) {
    for (u32 flag : {0u, 1u}) {
        SCOPED_TRACE(flag);
        CGameponentZeruzevuraPlay fresh;
        ASSERT_EQ(fresh.Initialise(nullptr), 0u);
        CCapture<CEventDataSetDropInDropOutEnabled> drops("EVENT_PLAYER_SET_DROP_OUT_ENABLED");
        CEventCount activated("EVENT_RIVALS_PLAYER_ACTIVATED"), rulesets("EVENT_NEW_RULESET");
        Join(1, flag);
        EXPECT_TRUE(fresh.IsServed(1));
        EXPECT_EQ(fresh.GetRecord(1), &record);
        EXPECT_EQ(fresh.GetRecordCount(), 1u);
        EXPECT_TRUE(second->IsActivated());
        EXPECT_EQ(second->CopyUserID(), kZeruzevura);
        EXPECT_EQ(Remote(second).m_bRemote, 1);
        EXPECT_EQ(Remote(second).m_uRemoteWord, 1u) << "a zeruzevura";
        ASSERT_EQ(drops.seen.size(), 1u);
        EXPECT_FALSE(drops.seen[0].m_bEnabled);
        EXPECT_EQ(activated.count, flag) << "announced only when the round flow asks";
        EXPECT_EQ(rulesets.count, 0u) << "a zeruzevura keeps its ruleset";
        Post("EVENT_RIVALS_STOP");
        EXPECT_FALSE(fresh.IsServed(1));
        EXPECT_EQ(fresh.GetRecordCount(), 0u);
        EXPECT_FALSE(second->IsActivated());
        EXPECT_EQ(second->CopyUserID(), 0u);
        EXPECT_EQ(Remote(second).m_bRemote, 0);
        ASSERT_EQ(drops.seen.size(), 2u);
        EXPECT_TRUE(drops.seen[1].m_bEnabled);
        EXPECT_EQ(rulesets.count, 0u);
        EXPECT_EQ(fresh.Shutdown(), 0u);
    }
}

TEST_F(ZeruzevuraPlay, AJoinWithoutARecordOrAFreeGuitaristIsIgnored) {
    ASSERT_EQ(play->Initialise(nullptr), 0u);
    CEventDataZeruzevuraPlayer none;
    none.m_iIndex = 1;
    Post("EVENT_RIVALS_ZERUZEVURA_JOINED", none);
    EXPECT_FALSE(play->IsServed(1)) << "no record";
    Join(2);
    EXPECT_FALSE(play->IsServed(1)) << "no player 2";
    second->Activate();
    Join(1);
    EXPECT_FALSE(play->IsServed(1)) << "slot 1 is playing";
    second->Deactivate();
    Join(1);
    ASSERT_TRUE(play->IsServed(1));
    CZeruzevuraRecord other = record;
    Join(1, 1, &other);
    EXPECT_EQ(play->GetRecord(1), &record) << "a second join while served";
    second->Update(kStep);  // the activation is no longer pending
    second->Deactivate();
    EXPECT_FALSE(play->IsServed(1)) << "its deactivation releases the slot";
    EXPECT_EQ(play->Shutdown(), 0u);
    Join(1);
    EXPECT_FALSE(play->IsServed(1)) << "after shutdown";
}

// Modifier values {base, vanta, max, streak} of the record select table
// entries; 6 or more is level 0.
TEST_F(ZeruzevuraPlay, TheRecordsModifierLevelsPickItsStatisticsValues) {
    struct SCase {
        const char* name;
        i32 levels[4];  // base score, vanta power, max multiplier, streak counter
        f32 base;
        u32 vanta, max, streak;
    };
    const SCase cases[] = {
        {"levels 1 2 0 1", {1, 2, 0, 1}, 1.5f, 3, 4, 8},
        {"levels 6 7 9 2", {6, 7, 9, 2}, 1.0f, 1, 4, 6},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPlayerStatistics stats(second);
        CGameponentZeruzevuraPlay fresh;
        XmlDocument doc;
        std::string text =
            "<GuitarModifiers><BaseScore><Modifier Value='1.0'/><Modifier Value='1.5'/></BaseScore>"
            "<MaxMultiplier><Modifier Value='4'/><Modifier Value='5'/></MaxMultiplier>"
            "<StreakCounter><Modifier Value='10'/><Modifier Value='8'/><Modifier Value='6'/></StreakCounter>"
            "<VantaPower><Modifier Value='1'/><Modifier Value='2'/><Modifier Value='3'/></VantaPower>"
            "</GuitarModifiers>";
        doc.parse<0>(text.data());
        fresh.GetModifierTables().Read(doc.first_node());
        ASSERT_EQ(fresh.Initialise(nullptr), 0u);
        for (u32 i = 0; i < 4; ++i) record.m_aiModifiers[i] = c.levels[i];
        Join(1);
        ASSERT_TRUE(fresh.IsServed(1));
        const SGuitarModifierRecord m = stats.GetGuitarStatistics()->GetMultiplierParams();
        EXPECT_FLOAT_EQ(m.scoreMultiplier, c.base);
        EXPECT_EQ(m.fourth, c.vanta);
        EXPECT_EQ(m.maxMultiplier, c.max);
        EXPECT_EQ(m.notesPerLevel, c.streak);
        Post("EVENT_RIVALS_STOP");
        EXPECT_EQ(fresh.Shutdown(), 0u);
    }
}

// Two activation times already past fire on two consecutive frames, one
// each; a new song starts the list again.
TEST_F(ZeruzevuraPlay, PastActivationsFireOnePerFrame) {
    activations.m_afTimes[0] = 0.1f;
    activations.m_afTimes[1] = 0.2f;
    activations.m_afTimes[2] = 5.0f;
    activations.m_uCount = 3;
    ASSERT_EQ(play->Initialise(nullptr), 0u);
    Join(1);
    BeginSong();
    EXPECT_EQ(Frame(1.0f).powerButton, 1);
    EXPECT_EQ(play->GetNextActivation(1), 1u);
    EXPECT_EQ(Frame(1.0f + kStep).powerButton, 1);
    const SGuitarPlayerInput& third = Frame(1.0f + 2 * kStep);
    EXPECT_EQ(third.powerButton, 0) << "the third is still to come";
    EXPECT_EQ(third.valid, 1) << "the record is the player's input all the same";
    EXPECT_EQ(Frame(5.0f).powerButton, 1);
    EXPECT_EQ(Frame(6.0f).powerButton, 0);
    BeginSong();
    EXPECT_EQ(play->GetNextActivation(1), 0u);
    EXPECT_EQ(Frame(1.0f).powerButton, 1);
    EXPECT_EQ(play->Shutdown(), 0u);
}

TEST_F(ZeruzevuraPlay, NothingIsGeneratedWhileNoSongPlays) {
    activations.m_afTimes[0] = 0.1f;
    activations.m_uCount = 1;
    ASSERT_EQ(play->Initialise(nullptr), 0u);
    Join(1);
    EXPECT_EQ(Frame(1.0f).valid, 0) << "before any song";
    BeginSong(false);
    EXPECT_FALSE(play->IsSongPlaying());
    EXPECT_EQ(Frame(1.0f).valid, 0) << "a song that does not really begin";
    BeginSong(true);
    EXPECT_EQ(Frame(1.0f).valid, 1);
    EXPECT_EQ(play->Shutdown(), 0u);
}

// Once the record's result is ready, each song: its difficulty becomes the
// player's menu difficulty and its vanta power is announced, never for
// power id -1 and never on player index 0.
TEST_F(ZeruzevuraPlay, OncePerSongTheRecordsDifficultyAndVantaPowerAreTaken) {
    struct SCase {
        const char* name;
        i32 playerIndex;
        i32 power;
        u32 announced;
    };
    const SCase cases[] = {
        {"power 7 on player 1", 1, 7, 1},
        {"no power", 1, -1, 0},
        {"power 7 on player 0", 0, 7, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CGameponentZeruzevuraPlay fresh;
        ASSERT_EQ(fresh.Initialise(nullptr), 0u);
        CPlayer* p = players->GetPlayerAtIndex(c.playerIndex);
        p->SetMenuDifficulty(kExpert);
        record.m_iVantaPowerId = c.power;
        record.m_uDifficulty = 2;
        record.m_bResultReady = 0;
        Join(c.playerIndex);
        const u32 slot = u32(p->GetRoleIndex(kRoleGuitar));
        ASSERT_TRUE(fresh.IsServed(slot));
        CCapture<CEventDataZeruzevuraRivalVantaPowerUpdated> powers("EVENT_RIVALS_ZERUZEVURA_VANTA_POWER_UPDATED");
        BeginSong();
        clock->SetTime(1.0f);
        fresh.Update(kStep);
        EXPECT_EQ(p->GetMenuDifficulty(), kExpert) << "the result is not ready yet";
        record.m_bResultReady = 1;
        fresh.Update(kStep);
        fresh.Update(kStep);
        EXPECT_EQ(p->GetMenuDifficulty(), 2);
        ASSERT_EQ(powers.seen.size(), c.announced);
        if (c.announced) {
            EXPECT_EQ(powers.seen[0].m_pPlayer, p);
            EXPECT_EQ(powers.seen[0].m_iVantaPowerID, 7);
        }
        // The next song's record is taken again.
        record.m_uDifficulty = 3;
        BeginSong();
        fresh.Update(kStep);
        EXPECT_EQ(p->GetMenuDifficulty(), 3);
        EXPECT_EQ(powers.seen.size(), 2 * c.announced);
        Post("EVENT_RIVALS_STOP");
        EXPECT_FALSE(fresh.IsServed(slot));
        EXPECT_EQ(fresh.Shutdown(), 0u);
    }
}

TEST_F(ZeruzevuraPlay, ShutdownForgetsTheServedRecords) {
    ASSERT_EQ(play->Initialise(nullptr), 0u);
    Join(1);
    ASSERT_EQ(play->GetRecordCount(), 1u);
    EXPECT_EQ(play->Shutdown(), 0u);
    EXPECT_EQ(play->GetRecordCount(), 0u);
    EXPECT_EQ(play->GetRecord(1), nullptr);
}

}  // namespace
