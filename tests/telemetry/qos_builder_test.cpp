// The QoS builder against the real online-service processor: bandwidth
// samples at the cloud configuration's interval of online time and a
// report at every online error, each a "DATASET_QOS" post from its own
// session.
#include "game/payload/ui_payloads.h"
#include "storage/stream/streamed_content.h"
#include "telemetry/builders/qos_telemetry_builder.h"
#include "tests/support/online_rig.h"
#include "tests/telemetry/builder_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using B = QosTelemetryBuilder;

// Sample fills the same nine keys, and the first test also walks this list to see that End removed
// a provider for each.
const std::vector<const char*> kKeys = {B::kEstimatedBandwidth, B::kConfidence,   B::kAverageError,
                                        B::kSampleDuration,     B::kErrorTitle,   B::kErrorMessage,
                                        B::kErrorSeverity,      B::kErrorType,    B::kErrorNumber};
constexpr u32 kQosId = 23;

// The type travels in m_iSource and the priority in m_iValueC. m_iCode stays 0 in these tests; the
// number in a report is the builder's count of errors, not this code.
CEventDataOnlineError OnlineError(i32 type, i32 priority, const char* title, const char* message) {
    CEventDataOnlineError e;
    e.m_iSource = type;
    e.m_iCode = 0;
    e.m_iValueC = priority;
    e.m_szOptionKey.Assign(title);
    e.m_szDescriptionKey.Assign(message);
    return e;
}

// Adds to the online rig what the bandwidth samples need: a stream cache with two known samples
// and a cloud configuration that tests can load text into. Time passes for the builder only
// through Frames, while the online state comes from the rig, so a test can let any number of
// seconds go by in either state.
class QosBuilder : public ::testing::Test, public CEventLogSets {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        ASSERT_NO_FATAL_FAILURE(rig.Start(registry));
        ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
        directory = TelemetryStart::CreateDirectory(registry, config, listener);
        ASSERT_NE(directory, nullptr);
        log = new CEventLogDispatcher();
        IRegistered* r = log;
        ASSERT_EQ(registry.RegisterService(CEventLogDispatcher::kKey, &r), 1u);
        // The rig's frames update the dispatcher too: it keeps its records.
        log->DelayDispatch(1e9f);
        // Offers the fixture's own config through the registry, so the document loaded by
        // ApplyCloud reaches the builder.
        IRegistered* cloud = new CloudConfigFeatures::CFeature(config);
        ASSERT_EQ(registry.RegisterFeature(CloudConfigRef_featureTypeInfo, &cloud), 1u);
        LoadDataSets(DataSet(B::kDataSet, kQosId, B::kSession, kKeys));
        tracker.Init(nullptr);
        // The stream system has to exist before its cache can be fetched; TearDown undoes the two
        // in the opposite order.
        ASSERT_TRUE(SS::CreateSystem(nullptr, nullptr, nullptr));
        cache = SS::GetStreamCache();
        ASSERT_NE(cache, nullptr);
        // 2 MB in 1 s, then in 2 s: 16 and 8 Mbit/s.
        cache->AddSample(2000000, 1.0);
        cache->AddSample(2000000, 2.0);
        builder = std::make_unique<B>(Context());
    }
    // The builder goes before the cache it samples, and the cache is released before the system
    // that handed it out is shut down.
    void TearDown() override {
        builder.reset();
        SS::ReleaseStreamCache(cache);
        SS::Shutdown();
        tracker.Shutdown();
        rig.Stop();
        config.RemoveListener(&listener, "Telemetry");
        lobbytest::ResetWallClock();
    }
    // The cloud configuration document, applied as a download would be.
    void ApplyCloud(const std::string& body) {
        const std::string doc = "<CloudConfig>" + body + "</CloudConfig>";
        ASSERT_TRUE(config.LoadText(doc.c_str(), doc.size(), "cloudconfig.xml"));
    }
    // With the default step of one second, the number of frames reads as the number of seconds.
    void Frames(u32 n, f32 dt = 1.0f) {
        for (u32 i = 0; i < n; ++i) builder->Update(dt);
    }
    // The record expected from a regular sample: bandwidth figures as the cache holds them now,
    // and empty error texts. It matches an earlier post only while the cache is unchanged, which
    // holds here because samples are added in SetUp alone. Tests overwrite single values for the
    // other kinds of record.
    Json::Value Sample(f32 duration, u32 errors) {
        Json::Value v;
        v[B::kEstimatedBandwidth] = double(cache->estimatedBandwidth);
        v[B::kConfidence] = double(cache->confidence);
        v[B::kAverageError] = double(cache->averageError);
        v[B::kSampleDuration] = double(duration);
        v[B::kErrorTitle] = "";
        v[B::kErrorMessage] = "";
        v[B::kErrorSeverity] = "";
        v[B::kErrorType] = "";
        v[B::kErrorNumber] = errors;
        return v;
    }

    ServiceRegistry registry;
    CloudConfig config{"TestCloudConfig"};
    CTelemetryConfigListener listener;
    onlinerig::COnlineRig rig;
    TelemetryDirectory* directory = nullptr;
    TelemetrySessionTracker tracker;
    CStreamCache* cache = nullptr;
    std::unique_ptr<B> builder;
};

TEST_F(QosBuilder, BeginOpensItsSessionWithNineEmptyValuesAndEndClosesIt) {
    // Taken before Begin, since other listeners may already be registered; the checks below look
    // only at the difference the builder makes.
    const u32 listeners = config.GetListenerCount();
    builder->Begin();
    Pump();
    ASSERT_TRUE(builder->IsBound());
    EXPECT_TRUE(tracker.IsOpen(B::kSession));
    Json::Value empty = Sample(0.0f, 0);
    // Begin does not read the cache, so the three figures Sample took from it are put back to 0.
    empty[B::kEstimatedBandwidth] = 0.0;
    empty[B::kConfidence] = 0.0;
    empty[B::kAverageError] = 0.0;
    EXPECT_EQ(Current(B::kDataSet), empty);
    EXPECT_EQ(config.GetListenerCount(), listeners + 1);
    EXPECT_EQ(builder->GetSampleDuration(), 300.0f) << "no cloud value";
    builder->Begin();
    EXPECT_EQ(config.GetListenerCount(), listeners + 1) << "a second Begin changes nothing";

    builder->End();
    Pump();
    EXPECT_FALSE(builder->IsBound());
    EXPECT_FALSE(tracker.IsOpen(B::kSession));
    EXPECT_EQ(config.GetListenerCount(), listeners);
    for (const char* k : kKeys) EXPECT_EQ(directory->GetProvider(k, B::kSession), nullptr) << k;
    // Unbound, errors and frames are ignored.
    auto error = OnlineError(0, 2, "STR_T", "STR_M");
    Post(B::kOnlineError, &error);
    // More than the 300 s interval: if unbound frames counted, a sample would have been posted.
    Frames(400);
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(builder->GetElapsed(), 0.0f);
}

TEST_F(QosBuilder, TheFirstSampleComesAfterThreeHundredSecondsOfOnlineTime) {
    builder->Begin();
    // One second short of the interval; the next frame reaches exactly 300 s, and reaching it is
    // enough.
    Frames(299);
    EXPECT_TRUE(Posted().empty());
    Frames(1);
    std::vector<SPosted> posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].id, kQosId);
    EXPECT_EQ(posted[0].record, Sample(300.0f, 0)) << posted[0].record.toStyledString();
    // Sample reads the same cache as the builder, so the comparison above would also hold if both
    // were 0. This shows that there is a real estimate behind it.
    EXPECT_GT(posted[0].record[B::kEstimatedBandwidth].asDouble(), 11.9);
    EXPECT_EQ(builder->GetElapsed(), 0.0f);

    // Frames that pass the interval: the sample carries the whole elapsed time.
    Frames(2, 200.5f);
    posted = Posted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].record[B::kSampleDuration].asDouble(), 401.0);
}

TEST_F(QosBuilder, AnErrorReportsAtOnceAndRestartsTheInterval) {
    builder->Begin();
    Frames(100);
    // Type 0 and priority 2 become "OnlineError: Marketplace" and "High Priority" in the report.
    auto error = OnlineError(0, 2, "STR_DIALOGTITLE_MARKETPLACE_ERROR", "STR_DIALOGDESCRIPTION_MARKETPLACE_ERRORCODE");
    Post(B::kOnlineError, &error);
    std::vector<SPosted> posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    // The duration is the 100 s since Begin, and the count already includes this error.
    Json::Value report = Sample(100.0f, 1);
    // The bandwidth figures are not sampled by an error.
    report[B::kEstimatedBandwidth] = 0.0;
    report[B::kConfidence] = 0.0;
    report[B::kAverageError] = 0.0;
    report[B::kErrorTitle] = "STR_DIALOGTITLE_MARKETPLACE_ERROR";
    report[B::kErrorMessage] = "STR_DIALOGDESCRIPTION_MARKETPLACE_ERRORCODE";
    report[B::kErrorSeverity] = "High Priority";
    report[B::kErrorType] = "OnlineError: Marketplace";
    EXPECT_EQ(posted[0].record, report) << posted[0].record.toStyledString();

    // The next sample comes 300 s after the error, its texts emptied and the
    // error count kept.
    Frames(299);
    EXPECT_EQ(Posted().size(), 1u);
    Frames(1);
    posted = Posted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].record, Sample(300.0f, 1)) << posted[1].record.toStyledString();

    // A second error counts on; another payload class on the event is ignored.
    CEventDataMarketplaceConsumeResponse other;
    Post(B::kOnlineError, &other);
    // An event with no payload is ignored as well.
    Post(B::kOnlineError);
    EXPECT_EQ(Posted().size(), 2u);
    auto fatal = OnlineError(1, 3, "STR_CONNECTIONERROR_TITLE", "STR_CONNECTIONERROR_SCHEDULE_MESSAGE");
    // The ignored events did not restart the interval either: the 5 s reported below run from the
    // last sample.
    Frames(5);
    Post(B::kOnlineError, &fatal);
    posted = Posted();
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[2].record[B::kErrorNumber], 2u);
    EXPECT_EQ(posted[2].record[B::kSampleDuration], 5.0);
    EXPECT_EQ(posted[2].record[B::kErrorSeverity], "Fatal Priority");
    EXPECT_EQ(posted[2].record[B::kErrorType], "OnlineError: Schedule");
    // An error leaves the bandwidth figures as they were: 0 in the first report, because no sample
    // had come before it, and the last sample's figures here.
    EXPECT_EQ(posted[2].record[B::kEstimatedBandwidth], double(cache->estimatedBandwidth)) << "from the sample";

    // A new Begin after End counts the errors from 0 again.
    builder->End();
    builder->Begin();
    EXPECT_EQ(Current(B::kDataSet)[B::kErrorNumber], 0u);
    EXPECT_EQ(Current(B::kDataSet)[B::kSampleDuration], 5.0) << "the duration keeps its value";
}

TEST_F(QosBuilder, TheCloudValueSetsTheInterval) {
    // Loaded before Begin, so the builder has to pick up a value that is already there, not only
    // later changes.
    ASSERT_NO_FATAL_FAILURE(ApplyCloud("<QoSTelemetrySampleDuration>60</QoSTelemetrySampleDuration>"));
    builder->Begin();
    EXPECT_EQ(builder->GetSampleDuration(), 60.0f);
    Frames(180);
    std::vector<SPosted> posted = Posted();
    // 180 s at an interval of 60 s.
    ASSERT_EQ(posted.size(), 3u);
    for (const SPosted& p : posted) EXPECT_EQ(p.record[B::kSampleDuration], 60.0);

    // A later document changes it; one without the value leaves it.
    ASSERT_NO_FATAL_FAILURE(ApplyCloud("<QoSTelemetrySampleDuration>120</QoSTelemetrySampleDuration>"));
    // The new interval applies while the builder is bound, with no new Begin.
    EXPECT_EQ(builder->GetSampleDuration(), 120.0f);
    ASSERT_NO_FATAL_FAILURE(ApplyCloud("<Other>5</Other>"));
    EXPECT_EQ(builder->GetSampleDuration(), 120.0f);
    // Unbound, the builder no longer listens.
    builder->End();
    ASSERT_NO_FATAL_FAILURE(ApplyCloud("<QoSTelemetrySampleDuration>30</QoSTelemetrySampleDuration>"));
    // End keeps the last interval: it neither takes the 30 nor falls back to the default of 300.
    EXPECT_EQ(builder->GetSampleDuration(), 120.0f);
}

TEST_F(QosBuilder, OfflineTimeDoesNotCountButErrorsAreStillReported) {
    builder->Begin();
    Frames(200);
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(false));
    // Together with the 200 s online this would pass the interval twice, yet the elapsed time
    // stays at 200.
    Frames(500);
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(builder->GetElapsed(), 200.0f);
    auto error = OnlineError(7, 3, "STR_SERVICE_DOWN", "STR_SERVICE_DOWN_MESSAGE");
    // The report needs no connection: it carries the 200 s of online time collected so far and
    // restarts the interval.
    Post(B::kOnlineError, &error);
    std::vector<SPosted> posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].record[B::kSampleDuration], 200.0);
    EXPECT_EQ(posted[0].record[B::kErrorType], "OnlineError: Service Down");
    EXPECT_EQ(builder->GetElapsed(), 0.0f);

    // Connecting is not online either.
    ASSERT_NO_FATAL_FAILURE(rig.SetConnecting());
    Frames(400);
    EXPECT_EQ(Posted().size(), 1u);
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    // A full 300 s are needed again, because the error reset the time and the 400 s of connecting
    // added nothing.
    Frames(300);
    EXPECT_EQ(Posted().size(), 2u);
}

TEST(QosNames, PrioritiesAndTypesHaveANameOnlyWhenTheTableHoldsThem) {
    // Covers both tables and one number past each end. Priorities run from -1 to 3 and types from
    // -1 to 9, so 4 to 9 name a type but no priority.
    const struct {
        i32 number;
        const char* priority;
        const char* type;
    } cases[] = {
        {-2, "", ""},
        {-1, "Online Error Priority Not Set", "OnlineError: Type Not Set"},
        {0, "Low Priority", "OnlineError: Marketplace"},
        {1, "Medium Priority", "OnlineError: Schedule"},
        {2, "High Priority", "OnlineError: Data"},
        {3, "Fatal Priority", "OnlineError: Scheduled Asset"},
        {4, "", "OnlineError: Multiplayer"},
        {5, "", "OnlineError: Reward"},
        {6, "", "OnlineError: Connection CVN"},
        {7, "", "OnlineError: Service Down"},
        {8, "", "OnlineError: Permission Error"},
        {9, "", "OnlineError: InActivity"},
        {10, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        // EXPECT_STREQ tells a null pointer from an empty string, so an unknown number must give
        // "" and not null.
        EXPECT_STREQ(QosTelemetryBuilder::PriorityName(c.number), c.priority);
        EXPECT_STREQ(QosTelemetryBuilder::TypeName(c.number), c.type);
    }
}

}  // namespace
