// The event-log dispatcher against the tests' lobby server: the batches it
// submits, when it submits them, and the local diagnostics document.
#include "core/event/event_manager.h"
#include "online/corvent_core.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "telemetry/dispatchers/event_log_dispatcher.h"
#include "telemetry/directory/telemetry_values.h"
#include "tests/onlinesdk/lobby_service_fixture.h"
#include "tests/support/online_rig.h"
#include "tests/support/task_wire.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <json/value.h>

#include <string>
#include <vector>

namespace {

using servicetest::Bool;
using servicetest::Head;
using servicetest::Request;
using taskwire::Wire;

// A text record as the batch carries it: the category, a false flag, then the string. The flag
// tells the two record forms apart, since BlobEventWire sends true and a blob instead.
Wire EventWire(uint32_t category, const std::string& text) { return Wire().u32(category).append(Bool(false)).str(text); }
Wire BlobEventWire(uint32_t category, const std::vector<uint8_t>& data) {
    return Wire().u32(category).append(Bool(true)).blob(data);
}
// compressBound gives the worst-case size, so compress2 cannot run out of room; size goes in as
// the capacity and comes back as the bytes written. The test compares whole requests, so the level
// used here must give the same bytes as the dispatcher's own compression.
std::vector<uint8_t> Deflated(const std::string& text) {
    std::vector<uint8_t> out(compressBound(text.size()));
    uLongf size = out.size();
    EXPECT_EQ(compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size(),
                        Z_DEFAULT_COMPRESSION),
              Z_OK);
    out.resize(size);
    return out;
}

// Three data sets, one per way out. DATASET_PLAIN goes online as text under category 7, and
// DATASET_PACKED goes compressed under category 8. DATASET_LOCAL has no CorventId, so its record
// stays out of the batch and lands in the local document under "songDiag".
const char* const kSection =
    "<EventLogDispatcher>"
    "<TelemetryItem Name=\"DATASET_PLAIN\" CorventId=\"7\">"
    "<Session Name=\"SESSION_SONG\"><Element Name=\"TELEMETRY_SCORE\" DispatchName=\"score\"/></Session>"
    "</TelemetryItem>"
    "<TelemetryItem Name=\"DATASET_PACKED\" CorventId=\"8\" CorventCompression=\"true\">"
    "<Session Name=\"SESSION_SONG\"><Element Name=\"TELEMETRY_SONG\" DispatchName=\"song\"/></Session>"
    "</TelemetryItem>"
    "<TelemetryItem Name=\"DATASET_LOCAL\" OnlineDiagnosticsId=\"songDiag\">"
    "<Session Name=\"SESSION_SONG\"><Element Name=\"TELEMETRY_SCORE\" DispatchName=\"score\"/></Session>"
    "</TelemetryItem>"
    "</EventLogDispatcher>";

class EventLogOnline : public ::testing::Test {
protected:
    void SetUp() override {
        // The event manager is one instance for the whole process, so only the first test that
        // finds it uninitialised may call Init.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        ASSERT_NO_FATAL_FAILURE(rig.Start(registry));
        ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
        // After the rig's frames: only the test updates the dispatcher.
        directory = TelemetryStart::CreateDirectory(registry, config, listener);
        ASSERT_NE(directory, nullptr);
        log = new CEventLogDispatcher();
        IRegistered* r = log;
        ASSERT_EQ(registry.RegisterService(CEventLogDispatcher::kKey, &r), 1u);
        // The parser works in place on a writable buffer and its nodes point into it. The section
        // is therefore copied to a member, declared before doc so that it also outlives the
        // document.
        text = kSection;
        doc.parse<0>(text.data());
        log->LoadSettings(doc.first_node());
        // The names and the session must match the Element and Session entries of kSection, which
        // is how a posted data set finds its values.
        score.Publish("TELEMETRY_SCORE", "SESSION_SONG", 1200);
        song.Publish("TELEMETRY_SONG", "SESSION_SONG", CFixedString<32>("Opening"));
    }
    void TearDown() override {
        // As the registry's shutdown does for its services: the batch in
        // flight goes while the SDK still stands.
        log->Shutdown();
        score.Unregister();
        song.Unregister();
        rig.Stop();
        // The listener is declared after the config and is destroyed first, so it is taken off
        // here while both still exist.
        config.RemoveListener(&listener, "Telemetry");
        lobbytest::ResetWallClock();
    }
    // Answers one batch by its transaction number and pumps the lobby so the reply arrives. The
    // numbers count up from 1 within a test, one per batch sent. The dispatcher lets go of its
    // upload task only in its next Update.
    void Answer(uint64_t transaction) {
        ASSERT_TRUE(rig.lobby().sendData(1, taskwire::RecordsReply(transaction, 0).bytes));
        onlinerig::COnlineRig::PumpLobby();
    }

    ServiceRegistry registry;
    CloudConfig config{"TestCloudConfig"};
    CTelemetryConfigListener listener;
    onlinerig::COnlineRig rig;
    TelemetryDirectory* directory = nullptr;
    CEventLogDispatcher* log = nullptr;
    std::string text;
    XmlDocument doc;
    TelemetryValue<i32> score;
    TelemetryString<32> song;
};

TEST_F(EventLogOnline, ABatchGoesOutWhenTheCountdownRunsOutAndTheNextOneIntervalAfterIt) {
    ASSERT_TRUE(log->PostSession("DATASET_PLAIN"));
    ASSERT_TRUE(log->PostSession("DATASET_PACKED"));
    // The first countdown is fifteen seconds: 14.5 leaves half a second, during which both records
    // stay queued, and the 0.5 below uses it up.
    log->Update(14.5f);
    EXPECT_TRUE(rig.IsQuiet());
    EXPECT_EQ(log->GetQueueCount(), 2u);
    log->Update(0.5f);
    // Both records share one request, in posting order. Each JSON text ends in a newline, and for
    // the packed record that newline is inside the compressed data.
    EXPECT_EQ(rig.NextRequest(),
              Request(Head(67, 5), Wire()
                                       .u32(2)
                                       .append(EventWire(7, "{\"score\":1200}\n"))
                                       .append(BlobEventWire(8, Deflated("{\"song\":\"Opening\"}\n")))));
    EXPECT_EQ(log->GetQueueCount(), 0u);
    EXPECT_EQ(log->GetCountdown(), 15.0f);
    ASSERT_TRUE(log->HasUploadTask());

    // While the batch is pending nothing is consumed, however late.
    score.SetValue(1300);
    ASSERT_TRUE(log->PostSession("DATASET_PLAIN"));
    log->Update(1.0f);
    // These 101 seconds run the countdown out while the batch is still unanswered. That is why a
    // step of zero is enough to send the waiting record once the answer is in.
    log->Update(100.0f);
    EXPECT_EQ(log->GetQueueCount(), 1u);
    EXPECT_TRUE(rig.IsQuiet());

    // Done: the next update releases the task and, the countdown spent,
    // sends the record queued meanwhile.
    ASSERT_NO_FATAL_FAILURE(Answer(1));
    log->Update(0.0f);
    EXPECT_EQ(rig.NextRequest(), Request(Head(67, 5), Wire().u32(1).append(EventWire(7, "{\"score\":1300}\n"))));
    EXPECT_EQ(log->GetCountdown(), 15.0f);

    // A record posted one second after a dispatch goes out fifteen seconds
    // after the dispatch, not after the post.
    ASSERT_NO_FATAL_FAILURE(Answer(2));
    log->Update(1.0f);
    EXPECT_FALSE(log->HasUploadTask());
    ASSERT_TRUE(log->PostSession("DATASET_PLAIN"));
    // One second has already passed since the dispatch, so 13.5 makes 14.5 and the last half
    // second completes the fifteen. Had the post restarted the countdown, the record would still
    // be waiting.
    log->Update(13.5f);
    EXPECT_TRUE(rig.IsQuiet());
    log->Update(0.5f);
    EXPECT_EQ(rig.NextRequest(), Request(Head(67, 5), Wire().u32(1).append(EventWire(7, "{\"score\":1300}\n"))));
}

TEST_F(EventLogOnline, DelayDispatchHoldsTheNextBatchBack) {
    ASSERT_TRUE(log->PostSession("DATASET_PLAIN"));
    log->Update(15.0f);
    (void)rig.NextRequest();
    ASSERT_NO_FATAL_FAILURE(Answer(1));
    log->Update(2.0f);
    // Two seconds after the dispatch 13 remain, and the first call raises that to 60. The second
    // call asks for less than what remains and changes nothing. The batch goes after 59.5 + 0.5 =
    // 60 seconds, neither at 5 nor at 13 + 60 = 73.
    log->DelayDispatch(60.0f);
    log->DelayDispatch(5.0f);
    ASSERT_TRUE(log->PostSession("DATASET_PLAIN"));
    log->Update(59.5f);
    EXPECT_TRUE(rig.IsQuiet());
    log->Update(0.5f);
    EXPECT_EQ(rig.NextRequest(), Request(Head(67, 5), Wire().u32(1).append(EventWire(7, "{\"score\":1200}\n"))));
}

TEST_F(EventLogOnline, DiagnosticRecordsMakeTheLocalDocument) {
    log->SetMultiplayerSessionId("");
    ASSERT_TRUE(log->PostSession("DATASET_LOCAL"));
    ASSERT_TRUE(log->PostSession("DATASET_PLAIN"));
    log->Update(15.0f);
    // Only the record with a category id goes online.
    EXPECT_EQ(rig.NextRequest(), Request(Head(67, 5), Wire().u32(1).append(EventWire(7, "{\"score\":1200}\n"))));
    const Json::Value* doc = log->GetLocalDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE((*doc)["build"]["game"].isString());
    EXPECT_TRUE((*doc)["build"]["stream"].isString());
    const Json::Value& d = (*doc)["diagnostics"];
    EXPECT_EQ(d["versionMajor"].asInt(), 0);
    EXPECT_EQ(d["versionMinor"].asInt(), 2);
    EXPECT_EQ(d["platform"].asString(), "iOS");
    EXPECT_EQ(d["sessionid"].asString(), CEventLogDispatcher::GetSessionId());
    ASSERT_TRUE(d.isMember("mpsid"));
    EXPECT_EQ(d["mpsid"].asString(), "");
    // Two records were posted but only one is listed: a data set without an OnlineDiagnosticsId
    // has no place in the local document. The entry is an object keyed by that id, with the
    // dispatch names inside.
    ASSERT_EQ((*doc)["eventLog"].size(), 1u);
    EXPECT_EQ((*doc)["eventLog"][0]["songDiag"]["score"].asInt(), 1200);
    EXPECT_TRUE(log->IsLocalUploadIdle());

    // With no user signed in the gamertag is "Unknown"; the mpsid follows
    // the multiplayer code.
    ASSERT_NE(rig.profiles(), nullptr);
    rig.profiles()->Shutdown();
    log->SetMultiplayerSessionId("QUJDREVGR0g=");
    // The first batch must be answered before the second diagnostic record can be taken, because
    // nothing leaves the queue while an upload is pending.
    ASSERT_NO_FATAL_FAILURE(Answer(1));
    ASSERT_TRUE(log->PostSession("DATASET_LOCAL"));
    log->Update(15.0f);
    // Fetched again after the update instead of reusing the earlier pointer, since the new batch
    // makes a new document.
    doc = log->GetLocalDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ((*doc)["diagnostics"]["gamertag"].asString(), "Unknown");
    EXPECT_EQ((*doc)["diagnostics"]["mpsid"].asString(), "QUJDREVGR0g=");
    log->SetMultiplayerSessionId("");
}

}  // namespace
