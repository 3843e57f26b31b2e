// The score statistics through the real telemetry layer: their sessions
// open in the session tracker, their items are providers of the directory
// in the session's group, and the guitar modifiers reach the score state.
#include "core/xml/xml_value.h"
#include "game/rules/guitar_modifiers.h"
#include "game/rules/score/setlist_stats.h"
#include "tests/scoringlink/score_session_fixture.h"

namespace {

class ScoreTelemetryBridgeTest : public ScoreSessionTest {
protected:
    // The delegate holds the address of the local counter, so the walk has to be over when
    // ForEachProviderInGroup returns. A group without providers gives 0.
    u32 GroupSize(const char* group) {
        struct SCount {
            u32 n = 0;
            void Add(u32, TelemetryProvider*) { ++n; }
        } c;
        directory->ForEachProviderInGroup(Telemetry::HashName(group), TelemetryDirectory::GroupDelegate(&c, &SCount::Add));
        return c.n;
    }
};

TEST_F(ScoreTelemetryBridgeTest, TheSetlistItemsAreDirectoryValuesOfTheUsersSessionWhileItIsOpen) {
    const CFixedString<85> group = CScoreTelemetryBridge::GroupOf(1, "SESSION_SETLIST");
    EXPECT_STREQ(group.c_str(), "SESSION_SETLIST1");
    stats->Begin(false);
    Post("EVENT_STATE_PLAYING_ENTER");
    // Pumped before the tracker is read, so that whatever the posted event has queued is delivered
    // first.
    Pump();
    EXPECT_TRUE(tracker.IsOpen(group.c_str()));
    // The session adds its four meta values itself and they have no mirror in the bridge, so the
    // group's count lies 4 above the mirror count.
    EXPECT_EQ(GroupSize(group.c_str()), 4u + CSetlistStats::kItems) << "the four meta values and every item";
    EXPECT_EQ(bridge.GetMirrorCount(), CSetlistStats::kItems);
    bool found = false;
    // Read back as unsigned, the default of -1 shows as 0xFFFFFFFF. The found flag tells a
    // registered item from a missing one.
    EXPECT_EQ(directory->GetValueUInt32("TELEMETRY_SETLIST_GUITAR_HIGHEST_STREAK_DIFFICULTY", group.c_str(), found),
              0xFFFFFFFFu);
    EXPECT_TRUE(found) << "registered with its default of -1";

    CEventDataSongBegin begin;
    begin.m_bStageSong = true;
    Post("EVENT_SONG_BEGIN", &begin);
    // The set list's figures come from the record, so it is filled before the lead-out and the end
    // of the song are posted.
    state->Record().SetScore(4321);
    state->Record().SetNotesHit(3);
    Post("EVENT_STATE_LEADOUT_ENTER");
    CEventDataSongEnd end;
    Post("EVENT_SONG_END", &end);
    Pump();
    EXPECT_EQ(directory->GetValueUInt32("TELEMETRY_SETLIST_GUITAR_SCORE", group.c_str(), found), 4321u);
    EXPECT_EQ(directory->GetValueUInt32("TELEMETRY_SETLIST_SONGS_PLAYED", group.c_str(), found), 1u);
    // Three hits and no recorded miss make 100 percent.
    EXPECT_EQ(directory->GetValueUInt32("TELEMETRY_SETLIST_GUITAR_HIT_PERCENTAGE", group.c_str(), found), 100u);

    // Leaving the results closes the session before End is called. The group then counts 0, so the
    // meta values go along with the items.
    Post("EVENT_STATE_RESULTS_EXIT");
    Pump();
    EXPECT_FALSE(tracker.IsOpen(group.c_str()));
    EXPECT_EQ(bridge.GetMirrorCount(), 0u) << "every mirror given back";
    EXPECT_EQ(GroupSize(group.c_str()), 0u);
    stats->End();
}

TEST_F(ScoreTelemetryBridgeTest, APlayerWithoutAUserOpensNoSessionAndMirrorsNothing) {
    CPlayer nobody(true);
    ASSERT_EQ(nobody.GetUserID(), CPlayerServices::kNoUser);
    // This player needs statistics of its own, because the fixture's stats report for user 1.
    CSetlistStats s(nullptr);
    s.Start(&nobody, false);
    s.BeginSession();
    Pump();
    EXPECT_TRUE(s.IsOpen()) << "the figures are still kept";
    EXPECT_EQ(tracker.GetOpenCount(), 0u);
    EXPECT_EQ(bridge.GetMirrorCount(), 0u);
    s.Stop();
}

// ---------------------------------------------------------- guitar modifiers

TEST_F(ScoringTest, TheGuitarModifiersReachTheScoreStateOnlyWhileALevelIsOwned) {
    CGameponentGuitarModifiers modifiers;
    // A source left over from an earlier test would make the installation check below worthless.
    ASSERT_EQ(IGuitarModifierSource::Get(), nullptr);
    ASSERT_EQ(modifiers.Initialise(nullptr), 0u);
    modifiers.OnGameModeStarted();
    XmlDocument doc;
    std::string text = "<GuitarModifiers><MaxMultiplier><Modifier Value='4'/><Modifier Value='5'/>"
                       "<Modifier Value='6'/></MaxMultiplier><StreakCounter><Modifier Value='10'/>"
                       "<Modifier Value='8'/></StreakCounter></GuitarModifiers>";
    // The parse works in place: it writes into text and the nodes point there, so text is a
    // mutable string that must outlive the Read.
    doc.parse<0>(text.data());
    modifiers.GetCloudValues().Read(doc.first_node());
    BeginSong();
    stats->Update(0.016f);
    EXPECT_EQ(state->GetMaxMultiplier(), 4u) << "the streak configuration's";
    ASSERT_NE(IGuitarModifierSource::Get(), nullptr) << "installed by the initialised gameponent";
    SGuitarModifierRecord record;
    EXPECT_FALSE(IGuitarModifierSource::Get()->GetCurrentRecord(player, record)) << "every level at its default";

    CEventDataGuitarModifierChanged change;
    change.m_iPlayerIndex = 0;
    change.m_pPlayer = player;
    // Levels are positions in the lists above, counted from 0: level 2 of 4, 5, 6 gives a maximum
    // multiplier of 6, and level 1 of 10, 8 gives 8 notes per level.
    change.m_auModifiers[2] = 2;  // max multiplier
    change.m_auModifiers[3] = 1;  // streak counter
    Post(CGameponentGuitarModifiers::kChanged, &change);
    ASSERT_TRUE(IGuitarModifierSource::Get()->GetCurrentRecord(player, record));
    stats->Update(0.016f);
    EXPECT_EQ(state->GetMaxMultiplier(), 6u) << "the bought level's";
    EXPECT_EQ(state->GetNotesPerLevel(), 8u);
    const SGuitarModifierValues* values = modifiers.GetCurrentValues();
    ASSERT_NE(values, nullptr);
    // The record offered to the score state and the gameponent's own values name the same figures
    // differently, so they are compared field by field.
    EXPECT_EQ(record.maxMultiplier, values->maxMultiplier);
    EXPECT_EQ(record.notesPerLevel, values->streakPerMultiplierLevel);
    EXPECT_FLOAT_EQ(record.scoreMultiplier, values->baseScoreFactor);
    CPlayer* second = players->AddPlayer(1, 1u << kRoleGuitar, 2);
    EXPECT_FALSE(IGuitarModifierSource::Get()->GetCurrentRecord(second, record)) << "player index 0's record only";

    // The source must be gone from the global before modifiers leaves its scope. With none
    // installed, the next Update falls back to the configuration's 4.
    modifiers.Shutdown();
    EXPECT_EQ(IGuitarModifierSource::Get(), nullptr);
    stats->Update(0.016f);
    EXPECT_EQ(state->GetMaxMultiplier(), 4u) << "back to the configuration";
    EndSong();
}

}  // namespace
