// The geo-location service against the tests' lobby server: one lookup per
// connection the real processor reports, the country published in the real
// telemetry directory (cut to 63 characters), a failed lookup asked again,
// a connection during a lookup asking once more, and a new connection
// overwriting the value.
#include "online/clients/geo_location.h"

#include "core/event/post_event.h"
#include "core/service/service_registry.h"
#include "online/corvent_core.h"
#include "online/corvent_processor.h"
#include "online/remote_time_provider.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "telemetry/directory/telemetry_directory.h"
#include "telemetry/features/online_telemetry_text.h"
#include "tests/online/relay_fixture.h"
#include "tests/support/online_rig.h"
#include "tests/support/task_wire.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using relaytest::Bytes;
using relaytest::Float;
using relaytest::Head;
using relaytest::Request;
using taskwire::Wire;

Wire LocationRecord(const std::string& country) {
    return Wire()
        .str("GB")
        .str(country)
        .str("England")
        .str("London")
        .append(Float(51.5f))
        .append(Float(-0.125f))
        .u32(826)
        .str("EU");
}

const Bytes kLookup = Request(Head(27, 2), Wire());

class GeoLocationService : public ::testing::Test {
protected:
    void SetUp() override {
        OnlineTelemetryText::Install(true);
        ASSERT_NO_FATAL_FAILURE(rig.Start(registry));
        IUpdatable* time = RemoteTimeProvider::Find();
        ASSERT_NE(time, nullptr);
        ASSERT_TRUE(registry.RemoveUpdatable(&time));
        directory = new TelemetryDirectory();
        IRegistered* d = directory;
        ASSERT_EQ(registry.RegisterFeature(TelemetryDirectoryRef_featureTypeInfo, &d), 1u);
        geo = new GeoLocation();
        IRegistered* g = geo;
        ASSERT_EQ(registry.RegisterService(GeoLocation::kKey, &g), 1u);
        geo->Initialise(nullptr);
    }
    void TearDown() override {
        if (geo) geo->Shutdown();
        rig.Stop();
        OnlineTelemetryText::Install(false);
        lobbytest::ResetWallClock();
    }
    static void PumpLobby() {
        if (lkLobbyService* lobby = GetLobbyService()) lobby->pump();
    }
    void Frame() {
        PumpLobby();
        geo->Update(1.0f / 60.0f);
        PumpLobby();
    }
    Bytes NextRequest() {
        PumpLobby();
        lobbytest::DataFrame frame;
        EXPECT_TRUE(rig.lobby().readDataFrame(frame));
        EXPECT_TRUE(frame.macOk);
        return frame.payload;
    }
    bool Quiet() {
        PumpLobby();
        return rig.lobby().available() == 0;
    }
    void Reply(const Wire& reply) {
        ASSERT_TRUE(rig.lobby().sendData(1, reply.bytes));
        PumpLobby();
    }
    void ReplyCountry(const std::string& country) {
        ASSERT_NO_FATAL_FAILURE(Reply(taskwire::RecordsReply(1, 1, LocationRecord(country))));
    }
    // The published value, or null when none is registered.
    const char* Published() {
        bool found = false;
        const char* text = directory->GetValueText("GeoLocCountry", "Online Data", found);
        return found ? text : nullptr;
    }

    ServiceRegistry registry;
    onlinerig::COnlineRig rig;
    TelemetryDirectory* directory = nullptr;  // the registry's
    GeoLocation* geo = nullptr;               // the registry's
};

TEST_F(GeoLocationService, NoValueBeforeTheFirstLookupThenTheCountryOfTheConnection) {
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_FALSE(geo->IsRequestPending());
    EXPECT_EQ(Published(), nullptr);
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    EXPECT_TRUE(geo->IsRequestPending()) << "the processor reported the connection";
    Frame();
    EXPECT_FALSE(geo->IsRequestPending());
    EXPECT_NE(geo->GetTask().Get(), nullptr);
    EXPECT_EQ(NextRequest(), kLookup);
    Frame();
    EXPECT_EQ(Published(), nullptr) << "not while the lookup runs";
    ASSERT_NO_FATAL_FAILURE(ReplyCountry("United Kingdom"));
    Frame();
    ASSERT_NE(Published(), nullptr);
    EXPECT_STREQ(Published(), "United Kingdom");
    EXPECT_STREQ(geo->GetCountry().c_str(), "United Kingdom");
    EXPECT_EQ(geo->GetTask().Get(), nullptr);
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_TRUE(Quiet()) << "once per connection";
}

TEST_F(GeoLocationService, ACountryLongerThan63CharactersIsCutTo63) {
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    Frame();
    ASSERT_EQ(NextRequest(), kLookup);
    ASSERT_NO_FATAL_FAILURE(ReplyCountry(std::string(64, 'c')));
    Frame();
    ASSERT_NE(Published(), nullptr);
    EXPECT_EQ(std::string(Published()), std::string(63, 'c'));
}

TEST_F(GeoLocationService, AFailedLookupIsAskedAgainAtTheNextUpdate) {
    const struct {
        const char* what;
        Wire reply;
    } cases[] = {
        {"an error reply", Wire().u64(1).u32(102)},
        {"a record that ends after the second float",
         taskwire::RecordsReply(1, 1, Wire().str("GB").str("c").str("s").str("t").append(Float(1)).append(Float(2)))},
    };
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    Frame();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(NextRequest(), kLookup);
        ASSERT_NO_FATAL_FAILURE(Reply(c.reply));
        Frame();
        EXPECT_TRUE(geo->IsRequestPending());
        EXPECT_EQ(geo->GetTask().Get(), nullptr);
        EXPECT_EQ(Published(), nullptr);
        Frame();
        EXPECT_FALSE(geo->IsRequestPending()) << "asked again at once";
    }
    ASSERT_EQ(NextRequest(), kLookup);
    ASSERT_NO_FATAL_FAILURE(ReplyCountry("Norway"));
    Frame();
    EXPECT_STREQ(Published(), "Norway");
}

TEST_F(GeoLocationService, AConnectionDuringALookupAsksOnceMoreWhateverItsOutcome) {
    const struct {
        const char* what;
        Wire reply;
    } outcomes[] = {
        {"success", taskwire::RecordsReply(1, 1, LocationRecord("Spain"))},
        {"failure", Wire().u64(1).u32(102)},
    };
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    for (const auto& c : outcomes) {
        SCOPED_TRACE(c.what);
        Frame();
        ASSERT_EQ(NextRequest(), kLookup);
        PostEvent("EVENT_CORVENT_CONNECTED");
        EXPECT_TRUE(geo->IsRequestPending());
        Frame();
        EXPECT_TRUE(Quiet()) << "not while the first runs";
        ASSERT_NO_FATAL_FAILURE(Reply(c.reply));
        Frame();
        Frame();
        ASSERT_EQ(NextRequest(), kLookup) << "one more";
        ASSERT_NO_FATAL_FAILURE(ReplyCountry("Portugal"));
        Frame();
        EXPECT_STREQ(Published(), "Portugal");
        for (int i = 0; i < 3; ++i) Frame();
        ASSERT_TRUE(Quiet()) << "and only one";
        PostEvent("EVENT_CORVENT_CONNECTED");
    }
}

TEST_F(GeoLocationService, ANewConnectionLooksUpAgainAndOverwritesTheValue) {
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    Frame();
    ASSERT_EQ(NextRequest(), kLookup);
    ASSERT_NO_FATAL_FAILURE(ReplyCountry("France"));
    Frame();
    ASSERT_STREQ(Published(), "France");
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(false));
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    EXPECT_TRUE(geo->IsRequestPending());
    Frame();
    ASSERT_EQ(NextRequest(), kLookup);
    ASSERT_NO_FATAL_FAILURE(ReplyCountry("Japan"));
    Frame();
    EXPECT_STREQ(Published(), "Japan");
}

TEST_F(GeoLocationService, WithoutALobbyTheRequestWaits) {
    PostEvent("EVENT_CORVENT_CONNECTED");
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_TRUE(geo->IsRequestPending());
    EXPECT_EQ(geo->GetTask().Get(), nullptr);
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    CorventProcessor::TearDownLobby();
    Frame();
    EXPECT_TRUE(geo->IsRequestPending());
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(false));
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    Frame();
    EXPECT_EQ(NextRequest(), kLookup);
}

TEST_F(GeoLocationService, ShutdownTakesTheValueOutAndDropsTheRunningLookup) {
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    Frame();
    ASSERT_EQ(NextRequest(), kLookup);
    ASSERT_NO_FATAL_FAILURE(ReplyCountry("Italy"));
    Frame();
    ASSERT_STREQ(Published(), "Italy");
    PostEvent("EVENT_CORVENT_CONNECTED");
    Frame();
    ASSERT_EQ(NextRequest(), kLookup);
    const lkReference<lkRemoteTask> task(geo->GetTask().Get());
    ASSERT_TRUE(task);
    geo->Shutdown();
    EXPECT_EQ(Published(), nullptr);
    EXPECT_EQ(task->getStatus(), LK_FAILED_TO_START);
    ASSERT_NO_FATAL_FAILURE(ReplyCountry("Greece"));
    PostEvent("EVENT_CORVENT_CONNECTED");
    EXPECT_FALSE(geo->IsRequestPending()) << "no longer listening";
    EXPECT_STREQ(geo->GetCountry().c_str(), "Italy");
}

}  // namespace
