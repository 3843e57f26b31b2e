// The game-to-HUD bridge: the per-slot records it builds from its inputs,
// the vocal window, activation by the song events, and the failed markup.
#include "game/component/gameponent_set.h"
#include "game/payload/track_payloads.h"
#include "game/rules/rulesets.h"
#include "game/rules/scoring_gameponent.h"
#include "game/session/game_time.h"
#include "game/session/game_to_hud.h"
#include "tests/songstates/song_session_fixture.h"

namespace {

// Song session host whose answers a test sets before an update: a failed markup state for the
// error test, a scroll speed for the vocal window test. The defaults report state -1 and speed 0,
// and with those the vocal window comes out at its unscaled width.
class CBridgeHost final : public CTestSessionHost {
public:
    i32 markupState = -1;
    f32 scrollSpeed = 0.0f;
    i32 GetMarkupRecordState() override { return markupState; }
    const char* GetMarkupRecordPath() override { return "Tracks/Song/Markup.xmk"; }
    f32 GetVocalScrollSpeed() override { return scrollSpeed; }
};

class GameToHUD : public ::testing::Test {
protected:
    void SetUp() override {
        // The event manager is a singleton that TearDown leaves running, so later tests find it
        // initialised and must skip Init. Listeners left subscribed would therefore outlive their
        // test, which is why the tests that link inputs call UnsubscribeAll at their end.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        players = CGamePlayers::Create();
        time = CreateGameTimeRecord();
        // The host, the player list and the time record are in place before the bridge
        // initialises. TearDown goes the other way and shuts the bridge down first, while all
        // three still exist.
        ISongSessionHost::Install(&host);
        ASSERT_EQ(bridge.Initialise(nullptr), 0u);
    }
    void TearDown() override {
        bridge.Shutdown();
        ISongSessionHost::Install(nullptr);
        DestroyGameTimeRecord();
        CGamePlayers::Destroy();
    }
    // Posts the song begin event; `counts` decides whether it can activate the bridge. The payload
    // is the address of a local, so it is valid only during Post, and listeners must take what
    // they need from it before Post returns.
    void Begin(bool counts) {
        CEventDataSongBegin e;
        e.m_bStageSong = counts;
        EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&e));
    }
    // Builds a score line whose values tell both line and field: field i holds base + i + 1, so
    // Score(200) has 205 in fields[4], which the header shows as score5. The flag keeps just the
    // low byte of base: 200 stays 200, while 500 would become 244.
    static CScoreData Score(u32 base) {
        CScoreData s;
        for (u32 i = 0; i < 9; ++i) s.fields[i] = base + i + 1;
        s.flag = u8(base);
        return s;
    }
    CBridgeHost host;
    CGamePlayers* players = nullptr;
    CGameTimeRecord* time = nullptr;
    CGameponentGameToHUD bridge;
};

// Fills inputs that are indexed in different ways, so that a mixed-up index gives a wrong number.
// Score lines and guitar input go by slot, Vanta power and guitar records by position among the
// guitar players, and standings by user id. The singer in slot 1 makes slot 2 differ from guitar
// position 1.
TEST_F(GameToHUD, GuitarSlotsReadTheScoreLineOfTheirSlot) {
    // Guitar players in slots 0 and 2: positions 0 and 1 of the list.
    players->AddPlayer(0, 1u << kRoleGuitar, 11);
    players->AddPlayer(1, 1u << kRoleVocals, 12);
    players->AddPlayer(2, 1u << kRoleGuitar, 13);
    bridge.m_scoring.scores[0] = Score(100);
    bridge.m_scoring.scores[1] = Score(150);
    bridge.m_scoring.scores[2] = Score(200);
    bridge.m_scoring.count = 3;
    // The standings list user 13 ahead of user 11, the reverse of their slots. Slot 2 must
    // therefore get position 0 and slot 0 position 1, which neither slot order nor list order
    // would give.
    bridge.m_ruleset.entries[0].m_uGameUserId = 13;
    bridge.m_ruleset.entries[1].m_uGameUserId = 11;
    bridge.m_ruleset.count = 2;
    bridge.m_vantaPower.records[1].energy = 0.5f;
    // A value that must not arrive: the energy of this record is copied to slot 2, but its
    // playerIndex has to stay at the output's own -1.
    bridge.m_vantaPower.records[1].playerIndex = 9;
    bridge.m_guitarInput.entries[1].strum = 77;
    bridge.m_guitar.guitarists[1].hitCount = 2;
    bridge.m_guitar.guitarists[1].hits[1].m_iChordIndex = 5;
    Begin(true);
    bridge.Update(0.0f);
    const CGameponentGameToHUDData& out = bridge.GetOutput();
    EXPECT_EQ(out.GetPlayerData(0).header.score5, 105u);
    EXPECT_EQ(out.GetPlayerData(2).header.score5, 205u) << "slot 2 reads line 2, not its list position 1";
    EXPECT_EQ(out.GetPlayerData(2).header.score3, 203u);
    EXPECT_EQ(out.GetPlayerData(2).header.score9, 209u);
    EXPECT_EQ(out.GetPlayerData(2).header.scoreFlag, 200);
    EXPECT_EQ(out.GetPlayerData(0).header.standingsPosition, 1u);
    EXPECT_EQ(out.GetPlayerData(2).header.standingsPosition, 0u);
    EXPECT_FLOAT_EQ(out.GetPlayerData(2).vantaPower.energy, 0.5f);
    EXPECT_EQ(out.GetPlayerData(2).vantaPower.playerIndex, -1) << "the first two fields stay";
    EXPECT_EQ(out.GetPlayerData(2).guitar.hitCount, 2u);
    EXPECT_EQ(out.GetPlayerData(2).guitar.hits[1].m_iChordIndex, 5);
    // The singer's slot gets no header but its guitar input entry.
    EXPECT_EQ(out.GetPlayerData(1).header.score5, 0u);
    EXPECT_EQ(out.GetPlayerData(1).guitarInput.strum, 77u);
    // The output points at the bridge's own ruleset and rock meter inputs instead of copying them.
    // A reader therefore sees later publishes through these pointers at once, and must not use
    // them after the bridge is gone.
    EXPECT_EQ(out.standings, &bridge.m_ruleset);
    EXPECT_EQ(out.rockMeter, &bridge.m_rockMeter);
}

// Scoring source that gives each player's user id as the multiplier. The number that reaches
// score9 then shows which player it was fetched for: 4 for slot 0 and 7 for slot 2.
class CLiveMultipliers final : public IScoringSources {
public:
    bool GetGuitarStatistics(const CPlayer& player, SGuitarStatisticsView& out) override {
        out.m_bLive = true;
        out.m_uMultiplier = player.GetUserID();
        return true;
    }
    bool GetLastPlayableGemEnd(const CGameponentDataTrack&, f32&) override { return false; }
};

// The sheet as the scoring gameponent publishes it, through the bridge's
// own link: each guitar slot's header carries what was written for it.
TEST_F(GameToHUD, TheHeadersCarryThePublishedSheetOfEachGuitarSlot) {
    players->AddPlayer(0, 1u << kRoleGuitar, 4);
    players->AddPlayer(1, 1u << kRoleVocals, 5);
    players->AddPlayer(2, 1u << kRoleGuitar, 7);
    for (i32 slot : {0, 2}) players->GetPlayerAtIndex(slot)->Activate();
    CLiveMultipliers sources;
    // The installed pointer refers to a local, so the test has to install null again before it
    // returns. The source must be in place before publishing, since the multipliers expected in
    // score9 come from it.
    IScoringSources::Install(&sources);
    CScoringGameponent scoring;
    ASSERT_EQ(scoring.Initialise(nullptr), 0u);
    // The score rules write the line of their player's slot.
    scoring.GetScoreSheet().GetScoreData(2).SetScore(500);
    scoring.GetScoreSheet().GetScoreData(0).SetScore(300);
    CGameponentSet set;
    ASSERT_EQ(set.Initialise(1, nullptr), 0u);
    ASSERT_EQ(CGameponentGameToHUD::LinkScoringData(bridge, set.GetListenerGroup()), 0u);
    // Subscribing has to come before the publishes, because a post reaches just the listeners
    // present at that moment. The bridge is still inactive here: its inputs fill regardless, and
    // the output follows with the first Update after the song begins.
    set.GetListenerGroup().SubscribeAll();
    // The multipliers are written after the first post.
    ASSERT_EQ(scoring.PublishOutputData(), 0u);
    // This second publish carries the multipliers that were written after the first one, so the
    // score9 checks below depend on it.
    ASSERT_EQ(scoring.PublishOutputData(), 0u);
    Begin(true);
    bridge.Update(0.0f);
    const CGameponentGameToHUDData& out = bridge.GetOutput();
    EXPECT_EQ(out.GetPlayerData(0).header.score5, 300u);
    EXPECT_EQ(out.GetPlayerData(0).header.score9, 4u);
    EXPECT_EQ(out.GetPlayerData(2).header.score5, 500u);
    EXPECT_EQ(out.GetPlayerData(2).header.score9, 7u);
    set.GetListenerGroup().UnsubscribeAll();
    scoring.Shutdown();
    IScoringSources::Install(nullptr);
}

// The guitar data holds one record per guitar role index, two at most: a
// third guitar player's slot gets none, and a publish never reads past two.
TEST_F(GameToHUD, GuitarRecordsStopAtTheTwoGuitarRoleIndices) {
    for (u32 slot = 0; slot < 3; ++slot) players->AddPlayer(slot, 1u << kRoleGuitar, 11 + slot);
    CGuitarGameponentData published;
    published.count = 5;  // a stray count is held to the capacity
    for (u32 i = 0; i < CGuitarGameponentData::kGuitarists; ++i) {
        published.guitarists[i].m_iPlayerIndex = i32(i);
        published.guitarists[i].hitCount = 1;
        published.guitarists[i].hits[0].m_iChordIndex = i32(40 + i);
    }
    // Hands the data straight to the input, with its address as the payload argument, so no link
    // or subscription is needed. The stray count of 5 must be stored as 2, or a loop over the
    // records would run past the array.
    bridge.m_guitar.Receive(0, kEventArgPayload, 0, reinterpret_cast<uptr>(&published));
    EXPECT_EQ(bridge.m_guitar.count, 2u);
    EXPECT_EQ(bridge.m_guitar.guitarists[1].m_iPlayerIndex, 1);
    Begin(true);
    bridge.Update(0.0f);
    const CGameponentGameToHUDData& out = bridge.GetOutput();
    EXPECT_EQ(out.GetPlayerData(0).guitar.hits[0].m_iChordIndex, 40);
    EXPECT_EQ(out.GetPlayerData(1).guitar.m_iPlayerIndex, 1);
    EXPECT_EQ(out.GetPlayerData(1).guitar.hits[0].m_iChordIndex, 41);
    // Slot 2 has guitar position 2, for which no record exists. Its output keeps the defaults,
    // index -1 and no hits, rather than repeating the record of another player.
    EXPECT_EQ(out.GetPlayerData(2).guitar.m_iPlayerIndex, -1);
    EXPECT_EQ(out.GetPlayerData(2).guitar.hitCount, 0u);
}

TEST_F(GameToHUD, InactiveUntilACountingSongBeginsAndAfterItEnds) {
    players->AddPlayer(0, 1u << kRoleGuitar, 11);
    bridge.m_scoring.scores[0] = Score(100);
    Begin(false);
    bridge.Update(0.0f);
    EXPECT_FALSE(bridge.IsActive());
    // The score line is already filled, so an active bridge would show 105 here. The 0 proves that
    // Update writes no header while the bridge is inactive.
    EXPECT_EQ(bridge.GetOutput().GetPlayerData(0).header.score5, 0u);
    Begin(true);
    Begin(false);
    EXPECT_TRUE(bridge.IsActive()) << "a begin without the flag keeps an active bridge";
    EventManager::Instance().Post(CEventName("EVENT_SONG_END"), EventArgNone);
    EXPECT_FALSE(bridge.IsActive());
    // Activates the bridge again after the song end, so that the next check shows ResetDataStreams
    // clearing the active state by itself.
    Begin(true);
    bridge.ResetDataStreams();
    EXPECT_FALSE(bridge.IsActive());
}

TEST_F(GameToHUD, VocalWindowTakesNotesEndingInsideItAndDropsPastTheLimit) {
    players->AddPlayer(1, 1u << kRoleVocals, 12);
    CSingerAnalysisBlock block;
    // Window at t = 10, scale 1: [9, 14.5].
    block.notes.push_back({8.0f, 9.5f, 60.0f, 1, 0});    // started before, ends inside
    block.notes.push_back({8.0f, 8.5f, 61.0f, 2, 0});    // over before the window
    // Twenty short notes starting from 10.0 to 11.9, all inside the window. With the note of word
    // 1 ahead of them that makes 21 candidates for 16 places, so the first 15 of these fit and the
    // last five are dropped.
    for (u32 i = 0; i < 20; ++i) block.notes.push_back({10.0f + 0.1f * f32(i), 10.05f + 0.1f * f32(i), 62.0f, 3, 0});
    block.notes.push_back({15.0f, 16.0f, 70.0f, 4, 0});  // after the window
    block.phrases.push_back({});
    block.phrases[0].start = 9.5f;
    block.phrases[0].end = 12.0f;
    block.hasMarkup = true;
    block.sections.push_back({0.0f, 1});
    block.sections.push_back({9.0f, 7});
    block.timed.push_back({0, 20.0f, 21.0f, 0, 0, 0.0f});
    // Taken because it starts at 14.0, before the window ends at 14.5, although it runs on to 21.
    // The entry ahead of it starts at 20 and is skipped, so this one lands at index 0 of the
    // output.
    block.timed.push_back({0, 14.0f, 21.0f, 0, 0, 0.0f});
    // The input holds a pointer to the block, not a copy, so clearing hasMarkup further down
    // reaches the next Update without another publish. The singer records are indexed by position
    // among the vocal players: the singer in slot 1 reads singers[0].
    bridge.m_singingLogic.blocks = &block;
    bridge.m_singingLogic.blockCount = 1;
    bridge.m_singingLogic.singers[0].value = 5;
    bridge.m_singingScoring.singers[0].values[2] = 8;
    time->SetTime(10.0f);
    Begin(true);
    bridge.Update(0.0f);
    const CGameToHUDVocalData& v = bridge.GetOutput().GetPlayerData(1).vocal;
    EXPECT_FLOAT_EQ(v.windowBehind, 9.0f);
    EXPECT_FLOAT_EQ(v.windowAhead, 14.5f);
    ASSERT_EQ(v.noteCount, 16u);
    EXPECT_EQ(v.notes[0].word, 1u);
    EXPECT_EQ(v.notes[1].word, 3u);
    EXPECT_FLOAT_EQ(v.firstNotePitch, 60.0f);
    ASSERT_EQ(v.phraseCount, 1u);
    EXPECT_EQ(v.phrases[0].section, 7u);
    ASSERT_EQ(v.timedCount, 1u);
    EXPECT_FLOAT_EQ(v.timed[0].start, 14.0f);
    EXPECT_EQ(v.logicValue, 5u);
    EXPECT_EQ(v.scoringValues[2], 8u);
    // Without markup the sections read 255; with scroll speed 2 the window
    // narrows to [9.5, 12.25].
    block.hasMarkup = false;
    host.markupState = 0;
    // The window reaches 1 / speed behind the current time and 4.5 / speed ahead of it. At t = 10
    // and speed 2 that is 10 - 0.5 = 9.5 and 10 + 2.25 = 12.25.
    host.scrollSpeed = 2.0f;
    bridge.Update(0.0f);
    EXPECT_FLOAT_EQ(v.windowBehind, 9.5f);
    EXPECT_FLOAT_EQ(v.windowAhead, 12.25f);
    EXPECT_EQ(v.phrases[0].section, 255u);
    // Without the vocal player the view keeps its content.
    players->RemovePlayer(1);
    // The time moves on so that a refresh would be noticed: with a vocal player still present the
    // window would now start at 29.5 instead of 9.5.
    time->SetTime(30.0f);
    bridge.Update(0.0f);
    EXPECT_FLOAT_EQ(v.windowBehind, 9.5f);
}

// No player is added, yet a single Update posts three errors, so the report goes by slot and does
// not depend on who is playing.
TEST_F(GameToHUD, FailedMarkupIsReportedOncePerSlotPerFrame) {
    host.markupState = 2;
    CEventRecorder errors({"EVENT_TRACK_ASSET_ERROR"});
    Begin(true);
    bridge.Update(0.0f);
    ASSERT_EQ(errors.names.size(), 3u);
    EXPECT_EQ(errors.texts[0], "Tracks/Song/Markup.xmk 1");
}

TEST_F(GameToHUD, InputsCopyOnlyTheirOwnClassThroughTheLinks) {
    CGameponentSet set;
    ASSERT_EQ(set.Initialise(4, nullptr), 0u);
    ASSERT_EQ(CGameponentGameToHUD::LinkAllInputs(bridge, set.GetListenerGroup()), 0u);
    EXPECT_EQ(set.GetListenerGroup().GetCount(), 7u);
    set.GetListenerGroup().SubscribeAll();
    CScoringGameponentData scoring;
    scoring.SetPublishName("EVENT_GAMEPONENT_DATA_PUBLISH_SCORING");
    scoring.scores[0] = Score(500);
    scoring.count = 1;
    scoring.PostPublished(EventManager::Instance());
    EXPECT_EQ(bridge.m_scoring.scores[0].fields[0], 501u);
    // Another class under the scoring name is not taken for scores.
    const f32 meterBefore = bridge.m_rockMeter.m_fValue;
    CGameponentRockMeterData other;
    other.SetPublishName("EVENT_GAMEPONENT_DATA_PUBLISH_SCORING");
    other.m_fValue = 0.1f;
    other.PostPublished(EventManager::Instance());
    EXPECT_EQ(bridge.m_scoring.scores[0].fields[0], 501u);
    EXPECT_FLOAT_EQ(bridge.m_rockMeter.m_fValue, meterBefore);
    set.GetListenerGroup().UnsubscribeAll();
    set.Shutdown();
}

// Every input takes only its own class: a larger data object of another class
// published under an input's name changes nothing (read as the input's class
// it would hand over whatever bytes it holds there).
TEST_F(GameToHUD, EachInputRefusesAnotherClassUnderItsName) {
    CGameponentSet set;
    ASSERT_EQ(set.Initialise(4, nullptr), 0u);
    ASSERT_EQ(CGameponentGameToHUD::LinkAllInputs(bridge, set.GetListenerGroup()), 0u);
    // The ruleset input gets its link by hand here, in addition to those made by LinkAllInputs, so
    // that its name can be tested in the loop below.
    ASSERT_EQ(Gameponent::LinkData("EVENT_GAMEPONENT_DATA_PUBLISH_RULESET", &bridge.m_ruleset,
                                   set.GetListenerGroup()),
              0u);
    set.GetListenerGroup().SubscribeAll();
    // Each input gets a recognisable value that differs from what the stranger would leave behind.
    // The singing logic is left untouched, and the loop checks its initial state of no blocks and
    // a count of 1.
    bridge.m_vantaPower.count = 1;
    bridge.m_vantaPower.records[0].energy = 0.25f;
    bridge.m_singingScoring.singers[0].values[0] = 9;
    bridge.m_guitarInput.entries[0].strum = 5;
    bridge.m_guitar.count = 1;
    bridge.m_guitar.guitarists[0].m_iPlayerIndex = 2;
    bridge.m_rockMeter.m_fValue = 0.75f;
    bridge.m_ruleset.count = 1;
    bridge.m_ruleset.entries[0].m_uGameUserId = 42;
    CGameponentGameToHUDData stranger;
    for (CGameToHUDData& r : stranger.players) {
        r.header.score5 = 0xA5A5A5A5u;
        r.vocal.noteCount = 7;
        r.guitarInput.strum = 3;
        r.guitarInput.valid = 1;
    }
    const char* const names[] = {
        "EVENT_GAMEPONENT_DATA_PUBLISH_GUITAR",         "EVENT_GAMEPONENT_DATA_PUBLISH_GUITAR_PLAYER_INPUT_DATA",
        "EVENT_GAMEPONENT_DATA_PUBLISH_VANTA_POWER",    "EVENT_GAMEPONENT_DATA_PUBLISH_SINGING_LOGIC",
        "EVENT_GAMEPONENT_DATA_PUBLISH_SINGING_SCORING", "EVENT_GAMEPONENT_DATA_PUBLISH_ROCK_METER",
        "EVENT_GAMEPONENT_DATA_PUBLISH_RULESET",
    };
    // All the inputs are checked after each name, so data that lands in the wrong input is caught
    // too. The trace adds the name in use to a failure message.
    for (const char* name : names) {
        SCOPED_TRACE(name);
        stranger.SetPublishName(name);
        stranger.PostPublished(EventManager::Instance());
        EXPECT_EQ(bridge.m_vantaPower.count, 1u);
        EXPECT_FLOAT_EQ(bridge.m_vantaPower.records[0].energy, 0.25f);
        EXPECT_EQ(bridge.m_singingLogic.blocks, nullptr);
        EXPECT_EQ(bridge.m_singingLogic.count, 1u);
        EXPECT_EQ(bridge.m_singingScoring.singers[0].values[0], 9u);
        EXPECT_EQ(bridge.m_guitarInput.entries[0].strum, 5u);
        EXPECT_EQ(bridge.m_guitar.count, 1u);
        EXPECT_EQ(bridge.m_guitar.guitarists[0].m_iPlayerIndex, 2);
        EXPECT_FLOAT_EQ(bridge.m_rockMeter.m_fValue, 0.75f);
        EXPECT_EQ(bridge.m_ruleset.count, 1u);
        EXPECT_EQ(bridge.m_ruleset.entries[0].m_uGameUserId, 42u);
    }
    set.GetListenerGroup().UnsubscribeAll();
    set.Shutdown();
}

// The ruleset publishes its standings by online id: the local players
// whose online ids the entries carry get their standings positions, and an
// entry without an id (or with the invalid one) is nobody's.
TEST_F(GameToHUD, TheRulesetsStandingsRankLocalPlayersByTheirOnlineIds) {
    players->AddPlayer(0, 1u << kRoleGuitar, 11)->SetOnlineUserID(0x1000000AAull);
    players->AddPlayer(1, 1u << kRoleGuitar, 12)->SetOnlineUserID(0x1000000BBull);
    players->AddPlayer(2, 1u << kRoleGuitar, 13);  // no online id
    CGameponentSet set;
    ASSERT_EQ(set.Initialise(4, nullptr), 0u);
    ASSERT_EQ(Gameponent::LinkData("EVENT_GAMEPONENT_DATA_PUBLISH_RULESET", &bridge.m_ruleset,
                                   set.GetListenerGroup()),
              0u);
    set.GetListenerGroup().SubscribeAll();
    CRulesetGameponentData ruleset;
    ruleset.SetPublishName("EVENT_GAMEPONENT_DATA_PUBLISH_RULESET");
    const struct {
        u64 id;
        u32 score;
        const char* name;
    } entries[] = {{0x2000000CCull, 900, "remote"},
                   {CCorventUserID::kNull, 850, "nobody"},
                   {CCorventUserID::kInvalid, 820, "invalid"},
                   {0x1000000BBull, 800, "second"},
                   {0x1000000AAull, 700, "first"}};
    for (const auto& e : entries) {
        SPlayerEntry entry;
        entry.m_userId = CCorventUserID(e.id);
        entry.SetScore(e.score);
        entry.m_szName.Assign(e.name);
        // Add is expected to return 1 here, unlike Initialise and the link calls, where the tests
        // expect 0.
        ASSERT_EQ(ruleset.m_standings.Add(entry), 1u);
    }
    ruleset.PostPublished(EventManager::Instance());
    ASSERT_EQ(bridge.m_ruleset.count, 5u);
    EXPECT_EQ(bridge.m_ruleset.entries[0].m_tOnlineId.m_uId, 0x2000000CCull);
    EXPECT_EQ(bridge.m_ruleset.entries[0].m_uScore, 900u);
    EXPECT_STREQ(bridge.m_ruleset.entries[0].m_szName, "remote");
    EXPECT_FALSE(bridge.m_ruleset.entries[0].IsLocal());
    // Receiving the standings turns online ids into local user ids: 0x1000000BB belongs to the
    // player with user id 12, so this entry counts as local. Update then finds each slot's
    // position through that user id.
    EXPECT_EQ(bridge.m_ruleset.entries[3].m_uGameUserId, 12u);
    EXPECT_TRUE(bridge.m_ruleset.entries[3].IsLocal());
    EXPECT_EQ(bridge.m_ruleset.entries[1].m_uGameUserId, 0u) << "the null id matches the player without one";
    EXPECT_EQ(bridge.m_ruleset.entries[2].m_uGameUserId, 0u);
    Begin(true);
    bridge.Update(0.0f);
    const CGameponentGameToHUDData& out = bridge.GetOutput();
    EXPECT_EQ(out.GetPlayerData(0).header.standingsPosition, 4u);
    EXPECT_EQ(out.GetPlayerData(1).header.standingsPosition, 3u);
    EXPECT_EQ(out.GetPlayerData(2).header.standingsPosition, 0u) << "not in the standings: as the leader";
    // A shorter list later replaces the longer one.
    ruleset.m_standings.Clear();
    SPlayerEntry only;
    only.m_userId = CCorventUserID(0x1000000AAull);
    ASSERT_EQ(ruleset.m_standings.Add(only), 1u);
    ruleset.PostPublished(EventManager::Instance());
    bridge.Update(0.0f);
    // The count drops from 5 to 1, so the old entries no longer rank anyone. Slot 0 is now truly
    // first, while slot 1 falls from 3 to 0 because it is missing: position 0 alone does not tell
    // a leader from an unlisted player.
    EXPECT_EQ(bridge.m_ruleset.count, 1u);
    EXPECT_EQ(out.GetPlayerData(0).header.standingsPosition, 0u);
    EXPECT_EQ(out.GetPlayerData(1).header.standingsPosition, 0u);
    set.GetListenerGroup().UnsubscribeAll();
    set.Shutdown();
}

// A phrase that begins on a section's start belongs to that section, not
// the one before; before the first section there is none.
TEST(SingerSections, ATimeOnASectionsStartIsInThatSection) {
    CSingerAnalysisBlock block;
    // Needed for the lookup to give real sections: a block without markup reports 255, as the
    // vocal window test shows.
    block.hasMarkup = true;
    block.sections = {{0.0f, 1}, {9.0f, 7}, {12.0f, 3}};
    const struct {
        f32 t;
        u32 section;
    } cases[] = {{-1.0f, 255}, {0.0f, 1}, {8.99f, 1}, {9.0f, 7}, {11.5f, 7}, {12.0f, 3}, {100.0f, 3}};
    for (const auto& c : cases) EXPECT_EQ(block.SectionAt(c.t), c.section) << c.t;
}

}  // namespace
