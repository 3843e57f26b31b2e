// The game layer's named values as the telemetry layer makes them:
// directory providers of their kind, what they take back from stored
// session data, and the routes' sinks their writes mark.
#include "game/config/track_listing.h"
#include "game/services/calibration_telemetry.h"
#include "telemetry/sessions/game_value_bridge.h"
#include "tests/telemetry/telemetry_fixture.h"

namespace {

class GameValuesTest : public TelemetryTest {
protected:
    void SetUp() override {
        TelemetryTest::SetUp();
        IGameTelemetryValues::Install(&bridge);
    }
    void TearDown() override {
        IGameTelemetryValues::Install(nullptr);
        TelemetryTest::TearDown();
    }
    static std::string LE32(std::initializer_list<u32> values) {
        std::string out;
        for (u32 v : values)
            for (u32 i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
        return out;
    }
    static u32 Named(const char* name) {
        struct SCount {
            u32 n = 0;
            void On(TelemetryProvider*) { ++n; }
        } count;
        TelemetryDirectory::Find()->ForEachProviderNamed(name, TelemetryDirectory::ProviderDelegate(&count, &SCount::On));
        return count.n;
    }
    CGameTelemetryValueBridge bridge;
};

// Stored bytes are outside input: a value takes back only bytes of its own
// size (a text shorter than its capacity, an array a whole number of
// elements within its capacity), and only when it is loadable.
TEST_F(GameValuesTest, StoredBytesComeBackOnlyIntoLoadableValuesTheyFit) {
    const struct {
        const char* what;
        EGameValueKind kind;
        u32 capacity;  // 0: a single value
        bool loadable;
        std::string bytes;
        bool taken;
        std::vector<u32> after;  // the single value, or the array's elements
    } cases[] = {
        {"an unsigned", EGameValueKind::Unsigned, 0, true, LE32({7}), true, {7}},
        {"not loadable", EGameValueKind::Unsigned, 0, false, LE32({7}), false, {0}},
        {"three bytes", EGameValueKind::Unsigned, 0, true, std::string("\x01\x02\x03", 3), false, {0}},
        {"a boolean from any non-zero byte", EGameValueKind::Bool, 0, true, std::string("\x02", 1), true, {1}},
        {"a signed", EGameValueKind::Int, 0, true, LE32({0xFFFFFFFEu}), true, {0xFFFFFFFEu}},
        {"two of five elements", EGameValueKind::Unsigned, 5, true, LE32({3, 4}), true, {3, 4}},
        {"six of five elements", EGameValueKind::Unsigned, 5, true, LE32({1, 2, 3, 4, 5, 6}), false, {}},
        {"half an element", EGameValueKind::Unsigned, 5, true, LE32({1}).substr(0, 3), false, {}},
        {"an array not loadable", EGameValueKind::Unsigned, 5, false, LE32({3}), false, {}},
        {"no elements", EGameValueKind::Unsigned, 5, true, "", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<IGameTelemetryValue> v(c.capacity ? bridge.MakeArray(c.kind, c.capacity, c.loadable)
                                                          : bridge.MakeValue(c.kind, c.loadable));
        ASSERT_NE(v, nullptr);
        TelemetryProvider* p = CGameTelemetryValueBridge::ProviderOf(*v);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->LoadStored(reinterpret_cast<const u8*>(c.bytes.data()), u32(c.bytes.size())), c.taken);
        if (c.capacity) {
            ASSERT_EQ(v->Count(), u32(c.after.size()));
            for (u32 i = 0; i < c.after.size(); ++i) EXPECT_EQ(v->GetAt(i).As(EGameValueKind::Unsigned).v.u, c.after[i]);
        } else {
            EXPECT_EQ(v->Get().As(EGameValueKind::Unsigned).v.u, c.after[0]);
        }
        // What it hands over for storage: its bytes when loadable, nothing otherwise.
        std::string saved;
        p->SaveStored(saved);
        EXPECT_EQ(saved.empty(), !c.loadable || (c.capacity && c.after.empty()));
    }
    // A text: shorter than its capacity, and only when loadable.
    std::unique_ptr<IGameTelemetryValue> text(bridge.MakeValue(EGameValueKind::Text, true));
    TelemetryProvider* p = CGameTelemetryValueBridge::ProviderOf(*text);
    EXPECT_TRUE(p->LoadStored(reinterpret_cast<const u8*>("Song3"), 5));
    EXPECT_STREQ(text->Get().text.c_str(), "Song3");
    const std::string longer(40, 'x');
    EXPECT_FALSE(p->LoadStored(reinterpret_cast<const u8*>(longer.data()), u32(longer.size())));
    EXPECT_STREQ(text->Get().text.c_str(), "Song3");
    EXPECT_EQ(bridge.MakeArray(EGameValueKind::Text, 3, true), nullptr) << "no arrays of texts";
    EXPECT_EQ(bridge.MakeArray(EGameValueKind::Unsigned, 0, true), nullptr);
}

// Edge: a live track registered twice has each of its five values
// registered once, every element 0 and every routed sink marked changed.
TEST_F(GameValuesTest, ALiveTrackRegisteredTwiceIsRegisteredOnceWithEverySinkChanged) {
    const char* names[] = {"TELEMETRY_LIVE_TRACK_UNLOCKED", "TELEMETRY_LIVE_TRACK_MAX_STARS_ACHIEVED_PER_DIFFICULTY",
                           "TELEMETRY_LIVE_TRACK_MAX_NOTES_HIT_PER_DIFFICULTY",
                           "TELEMETRY_LIVE_TRACK_MAX_LONGEST_STREAK_PER_DIFFICULTY",
                           "TELEMETRY_LIVE_TRACK_MAX_SCORE_PER_DIFFICULTY"};
    std::string routes = "<Telemetry><Session Name=\"TRK\">";
    for (const char* n : names)
        routes += std::string("<Element Name=\"") + n +
                  "\"><Destination DispatcherName=\"KeyArchive\"/><Destination DispatcherName=\"EventLog\"/></Element>";
    routes += "</Session></Telemetry>";
    ASSERT_NO_FATAL_FAILURE(Apply(routes));
    STrackRecord track;
    SLiveTrackStatistics& stats = track.liveStats;
    stats.Register("TRK");
    ASSERT_TRUE(stats.maxNotesHit.SetAt(1, 40u));
    // Read by both sinks: nothing changed for them any more.
    for (const char* n : names) {
        TelemetryProvider* p = TelemetryDirectory::Find()->GetProvider(n, "TRK");
        ASSERT_NE(p, nullptr) << n;
        for (u32 sink : {4u, 5u}) {
            u32 code = 0;
            bool changed = false;
            p->BeginRead(code, sink, changed);
            p->EndRead(sink);
            EXPECT_FALSE(p->IsChanged(sink)) << n;
        }
    }
    stats.Register("TRK");
    EXPECT_TRUE(stats.registered);
    for (const char* n : names) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Named(n), 1u);
        TelemetryProvider* p = TelemetryDirectory::Find()->GetProvider(n, "TRK");
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->IsChanged(4));
        EXPECT_TRUE(p->IsChanged(5));
    }
    for (TGameTelemetryArray<u32, 5>* a : {&stats.maxStars, &stats.maxNotesHit, &stats.maxStreak, &stats.maxScore}) {
        ASSERT_EQ(a->Count(), 5u) << a->Name();
        for (u32 d = 0; d < 5; ++d) EXPECT_EQ(a->GetAt(d), 0u) << a->Name();
    }
    EXPECT_FALSE(stats.unlocked.Get());
}

// The calibration values publish under their names in the session's group
// while registered; a write then marks the routed sinks, and out of the
// session a write is skipped.
TEST_F(GameValuesTest, CalibrationValuesAreWrittenOnlyWhileRegistered) {
    ASSERT_NO_FATAL_FAILURE(Apply("<Telemetry><Session Name=\"CAL\"><Element Name=\"TELEMETRY_CALIBRATION_STAGE\">"
                                  "<Destination DispatcherName=\"EventLog\"/></Element></Session></Telemetry>"));
    CCalibrationTelemetryGroup group;
    EXPECT_FALSE(group.stage.Set("early"));
    group.RegisterAll("CAL");
    bool found = false;
    EXPECT_FLOAT_EQ(TelemetryDirectory::Find()->GetValueFloat("TELEMETRY_MIC_CALIBRATION", "CAL", found), -20.0f);
    EXPECT_TRUE(found);
    TelemetryProvider* stage = TelemetryDirectory::Find()->GetProvider("TELEMETRY_CALIBRATION_STAGE", "CAL");
    ASSERT_NE(stage, nullptr);
    EXPECT_TRUE(group.stage.Set("Song2"));
    EXPECT_TRUE(stage->IsChanged(5));
    EXPECT_STREQ(TelemetryDirectory::Find()->GetValueText("TELEMETRY_CALIBRATION_STAGE", "CAL", found), "Song2");
    ASSERT_TRUE(group.strums.Set(4u));
    EXPECT_EQ(TelemetryDirectory::Find()->GetValueUInt32("TELEMETRY_CALIBRATION_NUM_STRUMS", "CAL", found), 4u);
    group.UnregisterAll();
    EXPECT_EQ(TelemetryDirectory::Find()->GetProvider("TELEMETRY_CALIBRATION_STAGE", "CAL"), nullptr);
    EXPECT_FALSE(group.strums.Set(9u));
    EXPECT_EQ(group.strums.Get(), 4u);
}

}  // namespace
