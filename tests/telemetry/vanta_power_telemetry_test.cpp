// A player's vanta power use over the real telemetry layer: the session its
// statistics open for each song, the counters, the posts of
// "DATASET_VANTAPOWER" and what they carry.
#include "game/session/game_to_hud.h"
#include "tests/telemetry/player_recorder_fixture.h"

#include <gtest/gtest.h>

#include <json/value.h>

namespace {

// Gives null when the statistics have no recorder or one of another class, so a test should check
// the result before it relies on it.
VantaPowerTelemetry* VantaOf(const CPlayerStatistics& s) {
    return dynamic_cast<VantaPowerTelemetry*>(s.GetVantaPowerRecorder());
}

class VantaPowerTest : public PlayerRecorderTest {
protected:
    // The activation event carries the player's index inside its slot info, while the failed
    // section's event has it as a direct member. Each helper has to fill the place that its own
    // event uses.
    void Activate(i32 index) {
        CEventDataGuitarPlayerVantaPower e;
        e.m_tSlotInfo.m_iPlayerIndex = index;
        Post("EVENT_VANTAPOWER_ACTIVATED", &e);
    }
    void Fail(i32 index) {
        CEventDataVantaPowerSectionData e;
        e.m_iPlayerIndex = index;
        Post("EVENT_VANTAPOWER_SECTION_FAILED", &e);
    }
    void Complete(i32 index) { PostPlayer("EVENT_VANTAPOWER_SECTION_COMPLETED", index); }
    // The data set's record as its post builds it now.
    Json::Value Record() {
        // With no such data set the result stays a null JSON value, whose members read as 0. A
        // check for 0 therefore proves little alone; the test below also expects a 2 and a 1 from
        // the same record.
        EventLogDefinition d;
        Json::Value v;
        if (log->GetDefinition(VantaPowerTelemetry::kDataSet, d)) log->FillRecord(d, v);
        return v;
    }
};

TEST_F(VantaPowerTest, ACountedSongPostsItsCountersOnceAndTheyStartAgainFromZero) {
    VantaPowerTelemetry* vanta = VantaOf(*stats);
    ASSERT_NE(vanta, nullptr);
    BeginTrack();
    EXPECT_TRUE(tracker.IsOpen(kVantaGroup));
    // Twelve values are in the group while the session is open, and the end of the song must take
    // every one out again.
    EXPECT_EQ(GroupSize(kVantaGroup), 4u + 8u);
    Activate(0);
    Activate(0);
    Fail(0);
    // The recorder belongs to player 0. Three activations are posted but two counted, and the
    // completion for player 2 leaves that counter at 0.
    Activate(1);  // another player's
    Complete(2);
    const Json::Value record = Record();
    EXPECT_EQ(record["activations"].asUInt(), 2u);
    EXPECT_EQ(record["failed"].asUInt(), 1u);
    EXPECT_EQ(record["completed"].asUInt(), 0u);

    // The queue is compared with its length just before the post, so entries queued earlier do not
    // matter.
    const u32 queued = log->GetQueueCount();
    vanta->Post();
    EXPECT_EQ(log->GetQueueCount(), queued + 1);
    EXPECT_EQ(vanta->GetPostCount(), 1u);
    for (const char* key : {"TELEMETRY_VANTAPOWER_ACTIVATIONS", "TELEMETRY_VANTAPOWER_SECTIONS_FAILED",
                            "TELEMETRY_VANTAPOWER_SECTIONS_COMPLETED", "TELEMETRY_VANTAPOWER_STACKED_USES"})
        EXPECT_EQ(UInt(key, kVantaGroup), 0u) << key;
    EXPECT_EQ(Text("TELEMETRY_VANTAPOWER", kVantaGroup), "VantaPower") << "the texts keep their values";

    Complete(0);
    // The first argument says whether the song counts. Here it does, so the end of the track makes
    // the second post before the recorder is unbound.
    EndTrack(true, true);
    EXPECT_EQ(vanta->GetPostCount(), 2u) << "the counted song's end posts again";
    EXPECT_FALSE(vanta->IsBound());
    EXPECT_FALSE(tracker.IsOpen(kVantaGroup));
    EXPECT_EQ(GroupSize(kVantaGroup), 0u);
}

TEST_F(VantaPowerTest, DisabledMidSongPostsOnTheNextFrameAndTheSessionStaysOpen) {
    BeginTrack();
    Activate(0);
    const u32 queued = log->GetQueueCount();
    // The event merely marks a post as pending; the next Update makes it. The counters then go
    // back to zero, while the session stays open and goes on counting.
    Post("EVENT_VANTAPOWER_DISABLED");
    EXPECT_TRUE(VantaOf(*stats)->IsPostPending());
    EXPECT_EQ(log->GetQueueCount(), queued) << "not before the frame";
    stats->Update(0.016f);
    EXPECT_EQ(log->GetQueueCount(), queued + 1);
    EXPECT_FALSE(VantaOf(*stats)->IsPostPending());
    EXPECT_EQ(UInt("TELEMETRY_VANTAPOWER_ACTIVATIONS", kVantaGroup), 0u);
    EXPECT_TRUE(tracker.IsOpen(kVantaGroup));
    Activate(0);
    EXPECT_EQ(UInt("TELEMETRY_VANTAPOWER_ACTIVATIONS", kVantaGroup), 1u);
    // One activation has been counted since the last post, but the song does not count, so it is
    // dropped without a post.
    EndTrack(false, true);
    EXPECT_EQ(log->GetQueueCount(), queued + 1) << "an uncounted song posts nothing";
}

TEST_F(DirectRecorderTest, APostWhileUnboundStaysPendingUntilTheRecorderIsBound) {
    // The recorder listens from its construction on, before Begin binds it, so the event is noted
    // at once. Two updates while unbound must neither post nor forget it; the first update after
    // Begin makes the one post.
    VantaPowerTelemetry vanta(player);
    Post("EVENT_VANTAPOWER_DISABLED");
    const u32 queued = log->GetQueueCount();
    vanta.Update();
    vanta.Update();
    EXPECT_TRUE(vanta.IsPostPending());
    EXPECT_EQ(log->GetQueueCount(), queued);
    vanta.Begin();
    vanta.Update();
    EXPECT_FALSE(vanta.IsPostPending());
    EXPECT_EQ(vanta.GetPostCount(), 1u);
    vanta.End();
}

TEST_F(DirectRecorderTest, TheIndexAndRoleAreNamedFromThePlayer) {
    CPlayer* second = players->AddPlayer(1, 1u << kRoleGuitar, 2);
    CPlayer* third = players->AddPlayer(2, 1u << kRoleVocals, 3);
    ASSERT_TRUE(second && third);
    const struct {
        CPlayer* player;
        const char* group;
        const char* index;
        const char* role;
    } cases[] = {{second, "SESSION_VANTAPOWER2", "Player2", "Guitar"}, {third, "SESSION_VANTAPOWER3", "Player3", "Vocals"}};
    for (const auto& c : cases) {
        VantaPowerTelemetry vanta(c.player);
        vanta.Begin();
        Pump();
        EXPECT_TRUE(tracker.IsOpen(c.group));
        EXPECT_EQ(Text("TELEMETRY_PLAYERINDEX", c.group), c.index);
        EXPECT_EQ(Text("TELEMETRY_PLAYERROLE", c.group), c.role);
        vanta.End();
        Pump();
        EXPECT_FALSE(tracker.IsOpen(c.group));
    }
}

TEST_F(DirectRecorderTest, PublishedDataTakesThePlayersGuitarBlockAndCutsItsName) {
    CPlayer* second = players->AddPlayer(1, 1u << kRoleGuitar, 2);
    CPlayer* singer = players->AddPlayer(2, 1u << kRoleVocals, 3);
    ASSERT_TRUE(second && singer);
    VantaPowerTelemetry vanta(second);
    VantaPowerTelemetry vocal(singer);
    CGameponentVantaPowerData published;
    published.count = 2;
    published.records[0].m_name = "First";
    published.records[0].slot.m_uStackedUses = 1;
    published.records[1].m_name = "A vanta power whose name runs past thirty-one";
    published.records[1].slot.m_uStackedUses = 3;
    // Data published before Begin is lost, unlike a pending post, which is kept. The same data has
    // to be published again once the recorders are bound.
    Post("EVENT_GAMEPONENT_DATA_PUBLISH_VANTA_POWER", &published);
    vanta.Begin();
    vocal.Begin();
    EXPECT_EQ(Text("TELEMETRY_VANTAPOWER_NAME", "SESSION_VANTAPOWER2"), "") << "nothing taken while unbound";
    Post("EVENT_GAMEPONENT_DATA_PUBLISH_VANTA_POWER", &published);
    // The block is chosen by the player's place among the guitars, so this player takes records[1]
    // with its 3 uses, not the 1 of the first record. The singer takes neither.
    EXPECT_EQ(UInt("TELEMETRY_VANTAPOWER_STACKED_USES", "SESSION_VANTAPOWER2"), 3u) << "the second guitar's block";
    // The name is cut after 31 characters, in the middle of the word "past", without an ellipsis.
    EXPECT_EQ(Text("TELEMETRY_VANTAPOWER_NAME", "SESSION_VANTAPOWER2"), "A vanta power whose name runs p");
    EXPECT_EQ(Text("TELEMETRY_VANTAPOWER_NAME", "SESSION_VANTAPOWER2").size(), 31u);
    EXPECT_EQ(UInt("TELEMETRY_VANTAPOWER_STACKED_USES", "SESSION_VANTAPOWER3"), 0u) << "not a guitar player";
    EXPECT_EQ(Text("TELEMETRY_VANTAPOWER_NAME", "SESSION_VANTAPOWER3"), "");
    vocal.End();
    vanta.End();
}

}  // namespace
