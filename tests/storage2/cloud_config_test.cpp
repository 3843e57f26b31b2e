/*
 * Exercises the cloud configuration document: who is told of which element, what a failed load
 * leaves behind, and how files come from disk or from a web server. Recorders keep every callback
 * they get, so the tests compare whole histories rather than single calls. On the online path a
 * config hands its request to a watcher, a posted trigger event puts it in the download queue, and
 * the queue's Update delivers the result on the calling thread. The fixture counts
 * EVENT_FILE_DOWNLOADED, which is posted for a request that failed as well as for one that
 * succeeded.
 */
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "storage/cloud/cloud_config.h"
#include "tests/storage2/log_capture.h"
#include "tests/storage2/nginx_server.h"
#include "tests/storage2/storage_fixture.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

// Both callbacks write to the same list, the value form under the prefix "value:", so a test sees
// which of the two was used and in what order. Only the element form notes its thread.
struct CRecorder final : ICloudConfigListener {
    std::vector<std::string> seen;  // "<element name>=<value>"
    std::vector<std::thread::id> threads;
    void OnCloudConfigChanged(const XmlElement* e) override {
        seen.push_back(std::string(e->name()) + "=" + e->value());
        threads.push_back(std::this_thread::get_id());
    }
    void OnCloudConfigValue(const char* v) override { seen.push_back(std::string("value:") + v); }
};

// HUD stands both inside the root and beside it, and Extra only beside it, so the order of the
// lookup shows in the results. The second document has neither Extra nor Telemetry, which shows
// whether a load replaces or merges.
const char kDoc1[] = "<Config><HUD>one</HUD><Telemetry>t1</Telemetry></Config><HUD>top</HUD><Extra>x</Extra>";
const char kDoc2[] = "<Config><HUD>two</HUD></Config>";

struct SEventCount {
    int posts = 0;
    void On(u32, u32, u32, uptr) { ++posts; }
};

class CloudConfigTest : public StorageTest {
protected:
    void SetUp() override {
        StorageTest::SetUp();
        // The manager is a singleton that may still be initialised from an earlier test, so Init
        // runs only when it is needed.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        ASSERT_TRUE(EventManager::Instance().Subscribe("EVENT_FILE_DOWNLOADED", Downloaded()));
    }
    void TearDown() override {
        // The delegate points at a member of this fixture, so it has to be withdrawn before the
        // fixture is destroyed.
        EventManager::Instance().Unsubscribe("EVENT_FILE_DOWNLOADED", Downloaded());
        StorageTest::TearDown();
    }
    EventDelegate Downloaded() { return EventDelegate(&downloaded, &SEventCount::On); }
    SEventCount downloaded;
};

}  // namespace

TEST_F(CloudConfigTest, ListenersGetTheirElementBeforeAndAfterLoadsAndNeverAfterRemoval) {
    CloudConfig config;
    CRecorder early, late, top, value, missing;
    EXPECT_FALSE(config.IsLoaded());
    ASSERT_TRUE(config.AddListener(&early, "HUD"));
    ASSERT_TRUE(config.AddListener(&top, "Extra"));
    // The third argument asks for the element's text through OnCloudConfigValue instead of the
    // element itself.
    ASSERT_TRUE(config.AddListener(&value, "Telemetry", true));
    ASSERT_TRUE(config.AddListener(&missing, "Nothing"));
    EXPECT_TRUE(early.seen.empty());  // nothing held yet
    // The size leaves out the literal's terminating zero.
    ASSERT_TRUE(config.LoadText(kDoc1, sizeof kDoc1 - 1, "doc1"));
    EXPECT_TRUE(config.IsLoaded());
    // This listener arrives after the load and is told from within AddListener; no further load
    // happens before its history is checked.
    ASSERT_TRUE(config.AddListener(&late, "HUD"));
    struct Case {
        const char* name;
        CRecorder* listener;
        std::vector<std::string> seen;
    };
    const Case afterFirst[] = {
        {"early: the root's child before the top-level one", &early, {"HUD=one"}},
        {"late: at once", &late, {"HUD=one"}},
        {"top level when the root has none", &top, {"Extra=x"}},
        {"value listener", &value, {"value:t1"}},
        {"absent key", &missing, {}},
    };
    for (const Case& c : afterFirst) EXPECT_EQ(c.listener->seen, c.seen) << c.name;

    config.RemoveListener(&early, "HUD");
    config.RemoveListener(&early, "HUD");  // nothing registered: nothing happens
    // The new document replaces the old one whole. Extra is gone with it, so its listener hears
    // nothing and GetValue returns null.
    ASSERT_TRUE(config.LoadText(kDoc2, sizeof kDoc2 - 1, "doc2"));
    const Case afterSecond[] = {
        {"removed", &early, {"HUD=one"}},
        {"again on reload", &late, {"HUD=one", "HUD=two"}},
        {"section gone", &top, {"Extra=x"}},
    };
    // Histories carry over from the first load: the removed listener still shows its one old
    // entry, the late one shows both.
    for (const Case& c : afterSecond) EXPECT_EQ(c.listener->seen, c.seen) << c.name;
    EXPECT_STREQ(config.GetValue("HUD"), "two");
    EXPECT_EQ(config.GetValue("Extra"), nullptr);
}

// A listener told of a load that removes or destroys another listener (one
// that leaves the list as it goes): the one removed is not told of that
// load; one added meanwhile hears it once, from its own addition.
TEST_F(CloudConfigTest, ListenersChangedByAListenerDuringALoad) {
    struct SHooked final : ICloudConfigListener {
        SHooked(CloudConfig& c, std::string* l, char w) : config(c), log(l), who(w) {}
        // A listener destroyed while the config is walking its list changes that list from inside
        // the walk, the same as an explicit removal does.
        ~SHooked() override { config.RemoveListener(this, "HUD"); }
        void OnCloudConfigChanged(const XmlElement*) override {
            *log += who;
            // The call goes through a copy, so the function stays alive even if the hook replaces
            // or destroys the one in the member.
            if (const std::function<void()> h = then) h();
        }
        void OnCloudConfigValue(const char*) override {}
        CloudConfig& config;
        std::string* log;
        char who;
        std::function<void()> then;
    };
    for (int change : {0, 1, 2}) {  // A removes B, A destroys B, A adds D
        // The config is declared before its listeners and so destroyed after them, as their
        // destructors call into it.
        CloudConfig config;
        std::string log;
        auto a = std::make_unique<SHooked>(config, &log, 'A');
        auto b = std::make_unique<SHooked>(config, &log, 'B');
        auto c = std::make_unique<SHooked>(config, &log, 'C');
        SHooked d(config, &log, 'D');
        for (SHooked* l : {a.get(), b.get(), c.get()}) ASSERT_TRUE(config.AddListener(l, "HUD"));
        bool once = false;
        a->then = [&] {
            if (once) return;
            once = true;
            if (change == 0) config.RemoveListener(b.get(), "HUD");
            if (change == 1) b.reset();
            if (change == 2) config.AddListener(&d, "HUD");
        };
        ASSERT_TRUE(config.LoadText(kDoc1, sizeof kDoc1 - 1, "doc1"));
        // With change 2 the document is already held when A adds D, so D is told inside
        // AddListener, between A and B, and not again at the end of the walk: "ADBC". With changes
        // 0 and 1 B is gone before its turn, which leaves "AC".
        EXPECT_EQ(log, change == 2 ? "ADBC" : "AC") << change;
    }
}

TEST_F(CloudConfigTest, LimitsRefuseTheNext) {
    CloudConfig config;
    // The vector gets its full size at once, since growing it would move recorders whose addresses
    // are registered.
    std::vector<CRecorder> listeners(CloudConfig::kMaxListeners + 1);
    for (u32 i = 0; i < CloudConfig::kMaxListeners; ++i) ASSERT_TRUE(config.AddListener(&listeners[i], "K")) << i;
    EXPECT_FALSE(config.AddListener(&listeners.back(), "K"));
    // The limit counts listeners held now, not all those ever added, so one removal makes room for
    // one more.
    config.RemoveListener(&listeners[0], "K");
    EXPECT_TRUE(config.AddListener(&listeners.back(), "K"));
    // A separate config, because the first is full again and its refusal would say nothing about
    // the name's length. Names of up to 127 characters are taken.
    CloudConfig other;
    CRecorder r;
    EXPECT_TRUE(other.AddListener(&r, std::string(127, 'k').c_str()));
    EXPECT_FALSE(other.AddListener(&r, std::string(128, 'k').c_str()));
}

TEST_F(CloudConfigTest, LocalFilesMissingFilesAndMalformedXml) {
    // The three bytes in front are the UTF-8 byte order mark, which the loader has to skip. The
    // name on disk is in lower case while the load below uses capitals, so the lookup must also
    // ignore case.
    Write("cloud/cloudconfig.xml", std::string("\xEF\xBB\xBF") + kDoc1);
    Write("cloud/broken.xml", "<Config><HUD>");
    CloudConfig config;
    CRecorder r;
    config.AddListener(&r, "HUD");
    // A missing file makes Load return false but still leaves the config marked as loaded.
    EXPECT_FALSE(config.Load("cloud/missing.xml"));
    EXPECT_TRUE(config.IsLoaded());  // loaded and empty
    EXPECT_TRUE(r.seen.empty());
    EXPECT_TRUE(config.Load("cloud/CloudConfig.xml"));
    EXPECT_EQ(r.seen, (std::vector<std::string>{"HUD=one"}));
    CLogCapture log;
    EXPECT_FALSE(config.Load("cloud/broken.xml"));
    EXPECT_TRUE(log.Contains("cloud/broken.xml"));
    EXPECT_STREQ(config.GetValue("HUD"), "one");  // nothing loaded is lost

    // The local setting serves an online request from a local file.
    config.SetUseLocalCloudConfig(true, "cloud");
    CLogCapture log2;
    // With the local setting the whole request is served inside this call. The trigger named here
    // is never posted in this test, so nothing waits for it.
    config.RequestOnlineFile(CFixedString<260>("CloudConfig.xml"), "EVENT_BOOT_DONE", 0);
    EXPECT_TRUE(log2.Contains("Preparing to download online file CloudConfig.xml"));
    EXPECT_TRUE(log2.Contains("Downloaded online file CloudConfig.xml, download was successful"));
    EXPECT_EQ(downloaded.posts, 1);
    // One entry is from the load of CloudConfig.xml and one from the local request; the missing
    // and the broken file added none.
    EXPECT_EQ(r.seen.size(), 2u);
}

// A file that arrives but is not XML changes nothing, and the log says so
// rather than that the download was successful.
TEST_F(CloudConfigTest, AnArrivedFileThatIsNotXmlIsNotLoggedAsASuccess) {
    Write("cloud/killswitches.xml", "<Config><ServiceAvailability>");
    CloudConfig killswitches("KillswitchConfig");
    CRecorder service;
    killswitches.AddListener(&service, "ServiceAvailability");
    killswitches.SetUseLocalCloudConfig(true, "cloud");
    CLogCapture log;
    killswitches.RequestOnlineFile(CFixedString<260>("killswitches.xml"), "EVENT_BOOT_DONE", 0);
    EXPECT_TRUE(log.Contains("killswitches.xml is malformed XML"));
    EXPECT_FALSE(log.Contains("download was successful"));
    // The flag is true although no document could be parsed, so it tells that the config has its
    // answer and not that the answer was usable.
    EXPECT_TRUE(killswitches.IsLoaded());
    EXPECT_EQ(downloaded.posts, 1);  // the request has its answer
    EXPECT_TRUE(service.seen.empty());
}

TEST_F(CloudConfigTest, OnlineFilesArriveThroughTheWatcherOnTheGameLoop) {
    NginxServer server(dir.Path() / "nginx");
    ASSERT_TRUE(server.Running());
    server.Put("live/cloudconfig.xml", kDoc2);
    // Queue, watcher and configs are declared in this order so that they go in reverse: each is
    // destroyed before the object it points to.
    FilteredFileDownloadQueue queue;
    SDownloadSettings s;
    s.baseUrl = server.Base() + "live/";
    queue.Configure(s);
    FileWatcher watcher;
    watcher.SetQueue(&queue);
    CloudConfig config, killswitches("KillswitchConfig");
    config.SetWatcher(&watcher);
    killswitches.SetWatcher(&watcher);
    CRecorder hud, service;
    config.AddListener(&hud, "HUD");
    killswitches.AddListener(&service, "ServiceAvailability");
    ASSERT_TRUE(config.LoadText(kDoc1, sizeof kDoc1 - 1, "boot"));

    CLogCapture log;
    config.RequestOnlineFile(CFixedString<260>("cloudconfig.xml"), "EVENT_NETWORK_UP", 0);
    // This file was never put on the server, so one of the two requests has to end in an error.
    killswitches.RequestOnlineFile(CFixedString<260>("missing.xml"), "EVENT_NETWORK_UP", 0);
    EXPECT_FALSE(config.IsLoaded());  // a new document is on its way
    EXPECT_TRUE(log.Contains("Preparing to download online file cloudconfig.xml"));
    // Both requests name the same event and share one trigger.
    EXPECT_EQ(watcher.GetTriggerCount(), 1u);
    EXPECT_EQ(queue.GetLiveCount(), 0u);  // nothing before the trigger
    // Subscribers run inside Post, so both downloads are in the queue when it returns.
    EventManager::Instance().Post(CEventName("EVENT_NETWORK_UP"), EventArgNone);
    EXPECT_EQ(queue.GetLiveCount(), 2u);
    // The loop stops as soon as both downloads have ended; 400 rounds of 5 ms are the upper bound,
    // so a stuck download fails the checks below instead of hanging the test.
    for (int i = 0; i < 400 && queue.GetLiveCount() > 0; ++i) {
        queue.Update();  // the game loop's frame
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(hud.seen, (std::vector<std::string>{"HUD=one", "HUD=two"}));
    ASSERT_EQ(hud.threads.size(), 2u);
    EXPECT_EQ(hud.threads[1], std::this_thread::get_id());  // never the fetching thread
    EXPECT_TRUE(config.IsLoaded());
    EXPECT_TRUE(log.Contains("Downloaded online file cloudconfig.xml, download was successful"));
    EXPECT_TRUE(log.Contains("Tried to download online file missing.xml, error was 1"));
    // One post for the file that arrived and one for the file that failed.
    EXPECT_EQ(downloaded.posts, 2);
    EXPECT_TRUE(service.seen.empty());
}

TEST_F(CloudConfigTest, TriggerEventsAreKeptUpToFour) {
    FileWatcher watcher;
    for (const char* e : {"E1", "E2", "E3", "E4"}) EXPECT_TRUE(watcher.AddTriggerEvent(e)) << e;
    EXPECT_TRUE(watcher.AddTriggerEvent("E2"));  // present: only marked
    // E2, given twice, took no second slot, so it is the fifth different event that is refused.
    EXPECT_FALSE(watcher.AddTriggerEvent("E5"));
    EXPECT_EQ(watcher.GetTriggerCount(), 4u);
}

TEST_F(CloudConfigTest, TheTwoInstancesAreFoundAsFeaturesOfTheRegistry) {
    EXPECT_EQ(CloudConfigFeatures::Find(CloudConfigRef_featureTypeInfo), nullptr);  // no registry yet
    {
        ServiceRegistry registry;
        EXPECT_EQ(CloudConfigFeatures::Find(CloudConfigRef_featureTypeInfo), nullptr);
        ASSERT_TRUE(CloudConfigFeatures::Register(registry));
        EXPECT_EQ(CloudConfigFeatures::Find(CloudConfigRef_featureTypeInfo), &CloudConfig::Main());
        EXPECT_EQ(CloudConfigFeatures::Find(KillswitchConfigRef_featureTypeInfo), &CloudConfig::Killswitches());
        // The keys are taken: a second registration fails and changes nothing.
        EXPECT_FALSE(CloudConfigFeatures::Register(registry));
        EXPECT_EQ(CloudConfigFeatures::Find(CloudConfigRef_featureTypeInfo), &CloudConfig::Main());
        registry.Shutdown();
        // Shutdown withdraws the registered features, and Find goes back to null while the
        // registry object still exists.
        EXPECT_EQ(CloudConfigFeatures::Find(CloudConfigRef_featureTypeInfo), nullptr);
    }
    // The instances outlive the registry.
    CRecorder r;
    ASSERT_TRUE(CloudConfig::Main().AddListener(&r, "HUD"));
    CloudConfig::Main().RemoveListener(&r, "HUD");
}

namespace {
// Told of its file's failure, it runs what the test gave it: a receiver
// that reacts to a failure by asking for or dropping files.
struct CReactingReceiver final : IFileWatcherReceiver {
    // All four receivers of a case write to one list, so the order across receivers is recorded
    // too.
    std::vector<std::string>* told = nullptr;
    std::function<void()> onFailed;
    void OnFileArrived(const char*, const u8*, u64) override {}
    void OnFileFailed(const char* name, u32) override {
        told->push_back(name);
        if (onFailed) {
            // The function is taken out of the member before it runs, so it runs once even if its
            // effects lead back to this receiver. The member is then cleared explicitly because a
            // moved-from std::function has an unspecified value.
            const std::function<void()> run = std::move(onFailed);
            onFailed = nullptr;
            run();
        }
    }
};
}  // namespace

// Without a queue every file of the trigger fails at once, inside the
// trigger's post; the receivers change the watcher's lists from there.
TEST_F(CloudConfigTest, ReceiversMayRequestAndDropFilesWhileATriggerStartsThem) {
    struct Case {
        const char* name;
        std::function<void(FileWatcher&, CReactingReceiver (&)[4])> react;
        std::vector<std::string> told;  // in the trigger's round
    };
    const Case cases[] = {
        {"a new file under a new trigger waits for its own",
         [](FileWatcher& w, CReactingReceiver (&r)[4]) { w.RequestFile("d.xml", &r[3], "EVENT_LATE_NET"); },
         {"a.xml", "b.xml", "c.xml"}},
        {"a dropped file is not told",
         [](FileWatcher& w, CReactingReceiver (&r)[4]) { w.RemoveReceiver(&r[1]); },
         {"a.xml", "c.xml"}},
        {"its own file dropped, the rest are told",
         [](FileWatcher& w, CReactingReceiver (&r)[4]) { w.RemoveReceiver(&r[0]); },
         {"a.xml", "b.xml", "c.xml"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> told;
        CReactingReceiver r[4];
        for (CReactingReceiver& one : r) one.told = &told;
        // Declared after the receivers and so destroyed before them, since it holds pointers to
        // them. It is given no queue, which makes its files fail at once.
        FileWatcher watcher;
        ASSERT_TRUE(watcher.RequestFile("a.xml", &r[0], "EVENT_NET"));
        ASSERT_TRUE(watcher.RequestFile("b.xml", &r[1], "EVENT_NET"));
        ASSERT_TRUE(watcher.RequestFile("c.xml", &r[2], "EVENT_NET"));
        // Only the first file's receiver reacts, so the lists change while b.xml and c.xml are
        // still to come in the same round.
        r[0].onFailed = [&] { c.react(watcher, r); };
        EventManager::Instance().Post(CEventName("EVENT_NET"), EventArgNone);
        EXPECT_EQ(told, c.told);
        told.clear();
        EventManager::Instance().Post(CEventName("EVENT_LATE_NET"), EventArgNone);
        // Two triggers exist only in the case that asked for d.xml. There the second post has to
        // report that file; in the other cases it must tell nobody.
        const bool requested = watcher.GetTriggerCount() == 2;
        EXPECT_EQ(told, requested ? std::vector<std::string>{"d.xml"} : std::vector<std::string>{});
    }
}
