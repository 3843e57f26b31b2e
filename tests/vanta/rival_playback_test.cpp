// A rival's guitar play replayed from its samples: which updates are kept,
// and the answer for each chord of the replayed window.
#include "game/rules/rival_guitar_playback.h"

#include "core/event/event_manager.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/guitar/gem_stream.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "game/session/players.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Feeds a rival's updates to the playback through events and asks it chord by chord whether the
// rival hits. The fixture has two guitarists: the owner, whose highway replays the play, and the
// rival, known by this online user id. A test first announces the rival with Activate, then sends
// samples with Update and sets the current judgement time with PublishGuitar, and only then calls
// ShouldHit. Answers may use up samples, so the order of the calls and the sample count between
// them are part of what is checked.
constexpr u64 kRival = 777;

class RivalPlayback : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        players = CGamePlayers::Create();
        owner = players->AddPlayer(1, 1u << kRoleGuitar, 5);
        owner->SetDifficulty(3, true);
        owner->Activate();
        rival = players->AddPlayer(2, 1u << kRoleGuitar, 6);
        rival->SetOnlineUserID(kRival);
        // Built last, because it is handed the owner and the chord state table.
        playback = std::make_unique<CRivalGuitarPlayback>(owner, &chordStates);
    }
    // The playback goes before the players, as it was constructed with a pointer to one of them.
    void TearDown() override {
        playback.reset();
        CGamePlayers::Destroy();
    }
    void Post(const char* name, IObject& payload) {
        EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&payload));
    }
    void Activate() {
        CEventDataPlayer e(rival->GetPlayerIndex(), rival);
        Post("EVENT_RIVALS_PLAYER_ACTIVATED", e);
    }
    // The defaults describe an update that the tracked rival sends at the owner's difficulty with
    // data present, so a test spells out only what differs. A hit of 0 is a miss and 1 is a hit.
    void Update(f32 time, i32 hit, u32 firstChord = 0, i32 difficulty = 3, u64 user = kRival, u8 hasData = 1,
                std::vector<u32> listed = {}, u32 lastSection = 0) {
        CEventDataRemotePlayerUpdateData e;
        e.m_tUserID = UserID(user);
        e.m_tUpdate.m_fF = time;
        e.m_tUpdate.m_iA = hit;
        e.m_tUpdate.m_uB = firstChord;
        e.m_tUpdate.m_iE = difficulty;
        e.m_tUpdate.m_uG = lastSection;
        e.m_tUpdate.m_uFlag2 = hasData;
        for (u32 c : listed) e.m_tUpdate.AddListed(c);
        Post("EVENT_RIVALS_GAMEPLAY_PLAYER_UPDATE", e);
    }
    // The owner's guitar record as the guitar gameponent publishes it.
    void PublishGuitar(f32 judgementTime, f32 windowStart = FLT_MAX, f32 windowEnd = -FLT_MAX) {
        CGuitarGameponentData data;
        data.count = 1;
        data.guitarists[0].m_fJudgementTime = judgementTime;
        data.guitarists[0].m_pGems = &gems;
        // Null unless the test has built a stream; only the vanta section test does.
        data.guitarists[0].m_pGemStream = stream.get();
        // The default window starts at FLT_MAX and ends at -FLT_MAX. Its start lies after its end,
        // so no time falls inside it and no section is open.
        data.guitarists[0].m_afSectionWindow[0] = windowStart;
        data.guitarists[0].m_afSectionWindow[1] = windowEnd;
        EventManager::Instance().Post(CEventName(CGuitarGameponent::kPublishName), SEventArg::Payload(&data));
    }
    SChordRecord Chord(u32 firstGem) {
        SChordRecord c;
        c.m_uFirst = u16(firstGem);
        return c;
    }

    CGamePlayers* players = nullptr;
    CPlayer* owner = nullptr;
    CPlayer* rival = nullptr;
    CChordStateTable chordStates;
    SGemArray gems;
    std::unique_ptr<CGemStream> stream;
    std::unique_ptr<CRivalGuitarPlayback> playback;
};

TEST_F(RivalPlayback, OnlyTheTrackedRivalsChangesInTimeOrderAreStored) {
    Update(1.0f, 0);
    EXPECT_EQ(playback->GetSampleCount(), 0u) << "no rival tracked yet";
    Activate();
    EXPECT_EQ(playback->GetTrackedUser(), kRival);
    // The rows build on one another and must stay in this order. The update at 2.0 with an
    // unchanged hit is not stored, yet it moves the time on: the later ones at 2.0 and 1.5 are
    // refused although the stored sample is from 1.0. The other user's update at 3.0 does not move
    // it, so the rival's own at 3.0 is kept.
    struct SCase {
        const char* what;
        f32 time;
        i32 hit;
        u64 user;
        u32 count;
    } cases[] = {
        {"a change", 1.0f, 0, kRival, 1},
        {"the same hit value", 2.0f, 0, kRival, 1},
        {"the same time", 2.0f, 1, kRival, 1},
        {"an earlier time", 1.5f, 1, kRival, 1},
        {"another user", 3.0f, 1, 999, 1},
        {"the next change", 3.0f, 1, kRival, 2},
    };
    for (const SCase& c : cases) {
        Update(c.time, c.hit, 0, 3, c.user);
        EXPECT_EQ(playback->GetSampleCount(), c.count) << c.what;
    }
    EXPECT_EQ(playback->GetSample(1).hit, 1);
    EXPECT_FLOAT_EQ(playback->GetSample(1).time, 3.0f);

    // The has-data flag follows even an update that is not kept.
    Update(0.5f, 0, 0, 3, 999, 0);
    EXPECT_FALSE(playback->HasData());

    // The rival leaving forgets the samples.
    CEventDataRivalsPlayer left;
    left.m_tUserID = UserID(kRival);
    Post("EVENT_RIVALS_PLAYER_LEFT", left);
    EXPECT_EQ(playback->GetSampleCount(), 0u);
    // With no samples the current state falls back to hitting, with section -1 for none.
    EXPECT_EQ(playback->GetCurrent().hit, 1);
    EXPECT_EQ(playback->GetCurrent().section, -1);
}

TEST_F(RivalPlayback, TheHundredAndFirstChangeEmptiesTheStoreAndStaysAlone) {
    Activate();
    // The hit value alternates so that each update counts as a change and is stored. The last one,
    // i = 99, is at 100 s and hits, which makes the miss at 500 s a change as well.
    for (u32 i = 0; i < 100; ++i) Update(1.0f + f32(i), i32(i % 2 == 0 ? 0 : 1), i);
    ASSERT_EQ(playback->GetSampleCount(), 100u);
    Update(500.0f, 0, 4242);  // the 100th was hitting
    // A full store is dropped whole; it does not just lose its oldest entry to make room.
    ASSERT_EQ(playback->GetSampleCount(), 1u);
    EXPECT_EQ(playback->GetSample(0).firstChord, 4242u);
}

TEST_F(RivalPlayback, ChordsAreAnsweredFromTheSamplesInTurn) {
    Activate();
    // A judgement time of 10 s puts the samples at 1 s and 2 s in the past.
    PublishGuitar(10.0f);
    Update(1.0f, 0, 0, 3, kRival, 1);
    Update(2.0f, 1, 0, 3, kRival, 1);
    ASSERT_EQ(playback->GetSampleCount(), 2u);
    EXPECT_FALSE(playback->ShouldHit(3, Chord(0))) << "the first sample: missing";
    EXPECT_TRUE(playback->ShouldHit(4, Chord(1))) << "the second: hitting";
    EXPECT_EQ(playback->GetSampleCount(), 0u) << "each answer takes a sample";

    // Chords below the current sample's first chord were hit.
    Update(3.0f, 0, 8, 3, kRival, 1);
    EXPECT_TRUE(playback->ShouldHit(7, Chord(0)));
    EXPECT_EQ(playback->GetSampleCount(), 1u) << "that answer takes none";
    // Chord 8 is not below the sample's first chord of 8, so this time the sample itself answers,
    // with a miss.
    EXPECT_FALSE(playback->ShouldHit(8, Chord(0)));
}

TEST_F(RivalPlayback, SamplesOfAnotherDifficultyFromThePastAreDropped) {
    Activate();
    // The owner plays difficulty 3 and these samples say 1. At 5 s the ones from 1 s and 2 s are
    // discarded; the one from 9 s stays, gives the answer and is taken, which leaves none.
    Update(1.0f, 0, 0, 1);
    Update(2.0f, 1, 0, 1);
    Update(9.0f, 0, 0, 1);
    PublishGuitar(5.0f);
    EXPECT_FALSE(playback->ShouldHit(0, Chord(0))) << "the 9 s sample is not past yet";
    EXPECT_EQ(playback->GetSampleCount(), 0u);
}

// Inside a vanta section the rival has not completed, every chord is hit,
// unless the rival sends no data at all.
TEST_F(RivalPlayback, AnOpenVantaSectionIsHitOnlyWhileTheRivalSendsData) {
    CGemStateTable gemStates[2];
    CChordStateTable chords[2];
    stream = std::make_unique<CGemStream>(&gemStates[0], &gemStates[1], &chords[0], &chords[1], 7500, false);
    // The gem at 4.0 lies inside the section from 3.5 to 4.5, the same span that is published as
    // the window below.
    GemRecord gem{0, 41u | (3u << 11), 4.0f, 4.0f};
    GemRecord section{0, 38u | (3u << 11), 3.5f, 4.5f};
    const GemRecord* gemList[] = {&gem};
    const GemRecord* sectionList[] = {&section};
    gems = SGemArray{gemList, 1};
    stream->SetSections(SGemArray{sectionList, 1});
    Activate();
    Update(1.0f, 0, 0, 3, kRival, 0, {}, 5);
    PublishGuitar(4.0f, 3.5f, 4.5f);
    EXPECT_FALSE(playback->ShouldHit(0, Chord(0))) << "no data";
    Update(2.0f, 1, 0, 3, kRival, 1, {}, 5);
    Update(2.5f, 0, 0, 3, kRival, 1, {}, 5);
    // Counted right before the question, so the comparison shows that the section answers without
    // touching the samples.
    const u32 stored = playback->GetSampleCount();
    EXPECT_TRUE(playback->ShouldHit(0, Chord(0)));
    EXPECT_EQ(playback->GetSampleCount(), stored) << "a section answer takes no sample";
    // Once the rival reports the section completed, the samples answer.
    Update(3.0f, 0, 0, 3, kRival, 1, {}, 0);
    EXPECT_FALSE(playback->ShouldHit(0, Chord(0)));
}

// A held chord the rival already finished and listed is not struck again;
// the listed count from the wire never exceeds the six entries it holds.
TEST_F(RivalPlayback, AFinishedListedHeldChordIsNotStruckAgain) {
    GemRecord held{0, GemRecord::kSustainBit, 1.0f, 3.0f};
    GemRecord plain{1, 0, 1.0f, 1.0f};
    const GemRecord* gemList[] = {&held, &plain};
    gems = SGemArray{gemList, 2};
    // State 5 stands for finished. Chords 4 and 5 get it, while chord 6 keeps its initial state
    // for the last row.
    chordStates.SetState(4, 5);
    chordStates.SetState(5, 5);
    Activate();
    PublishGuitar(10.0f);
    struct SCase {
        const char* what;
        u32 chord;
        u32 firstGem;
        std::vector<u32> listed;
        bool hit;
    } cases[] = {
        {"held, finished and listed", 4, 0, {4}, false},
        {"held and finished, not listed", 4, 0, {9}, true},
        {"finished and listed, not held", 5, 1, {5}, true},
        {"held and listed, not finished", 6, 0, {6}, true},
    };
    f32 time = 1.0f;
    for (const SCase& c : cases) {
        // Each row needs a pair of samples: a miss, taken by the first question, then a hit that
        // carries the list. Alternating values and rising times keep both from being refused as
        // repeats or as late.
        Update(time, 0, 0, 3);
        Update(time + 0.5f, 1, 0, 3, kRival, 1, c.listed);
        time += 1.0f;
        ASSERT_FALSE(playback->ShouldHit(c.chord, Chord(c.firstGem))) << c.what;
        // The sample in turn says hit, so a false answer in the first row comes from the finished
        // and listed chord, not from the sample.
        EXPECT_EQ(playback->ShouldHit(c.chord, Chord(c.firstGem)), c.hit) << c.what;
    }

    CEventDataRemotePlayerUpdateData e;
    e.m_tUserID = UserID(kRival);
    // Later than the last row's update at 4.5 s, so it is in order.
    e.m_tUpdate.m_fF = 100.0f;
    e.m_tUpdate.m_iA = 0;
    e.m_tUpdate.m_uFlag2 = 1;
    // The entries are written directly, not through AddListed, so that the count can be set apart
    // from them: 4294967280 claimed, 6 held.
    for (u32 i = 0; i < 6; ++i) e.m_tUpdate.m_auListed[i] = 20 + i;
    e.m_tUpdate.m_uListedCount = 0xFFFFFFF0u;
    Post("EVENT_RIVALS_GAMEPLAY_PLAYER_UPDATE", e);
    EXPECT_EQ(playback->GetListedCount(), 6u);
    EXPECT_TRUE(playback->HasData());
}

}  // namespace
