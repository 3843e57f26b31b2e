// The cloud configuration's listeners over a real configuration document
// and registry: the key store's salt, the EULA check over the game data's
// record, the telemetry directory, and the two dispatchers (readers of the
// test's own that keep what reached them). Then the friends refresh timer
// against the real friends feature and platform processor, and the flag
// record.
#include "online/clients/config_listeners.h"

#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "game/services/game_data.h"
#include "game/services/game_features.h"
#include "game/services/game_storage.h"
#include "online/clients/friends.h"
#include "online/features/online_features.h"
#include "online/features/platform_processor.h"
#include "progression/eula/eula_check.h"
#include "storage/cloud/cloud_config.h"
#include "storage/crypt/key_store.h"
#include "telemetry/directory/telemetry_directory.h"
#include "telemetry/features/telemetry_features.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The dispatchers' settings readers: what reached which reader, as
// "<reader> <element name>".
std::vector<std::string> g_reads;

// The registry holds this through IRegistered and the listener calls it through the reader
// interface, so it derives from both. The prefix in each entry shows which of the two methods was
// called.
class CKeyArchiveReader final : public IRegistered, public IKeyArchiveSettingsReader {
public:
    void LoadSettings(const XmlElement* e) override { g_reads.push_back("settings " + std::string(e->name())); }
    void LoadTelemetry(const XmlElement* e) override { g_reads.push_back("telemetry " + std::string(e->name())); }
};
class CEventLogReader final : public IRegistered, public IEventLogSettingsReader {
public:
    void LoadSettings(const XmlElement* e) override { g_reads.push_back("event log " + std::string(e->name())); }
};

// One parsed element of a small document.
class CElement {
public:
    // The parser works in place: it needs a terminating zero, and the nodes point into this
    // buffer. The zero is added before data() is taken, because push_back may move the storage.
    explicit CElement(const std::string& xml) : m_text(xml.begin(), xml.end()) {
        m_text.push_back('\0');
        m_doc.parse<0>(m_text.data());
    }
    // The root element, owned by m_doc; it is valid only while this CElement lives, so tests keep
    // the object in a variable during the call.
    const XmlElement* Get() const { return m_doc.first_node(); }

private:
    std::vector<char> m_text;
    XmlDocument m_doc;
};

class ConfigListenersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The event manager is one instance shared by all tests of the process, so only the first
        // test to get here initialises it.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        g_reads.clear();
        events.Subscribe("EVENT_EULA_UPDATED", EventDelegate(this, &ConfigListenersTest::OnEula));
    }
    void TearDown() override {
        // Delivers what is still queued while the handler is subscribed, so that no post of this
        // test is counted in the next one.
        events.Dispatch();
        events.Unsubscribe("EVENT_EULA_UPDATED", EventDelegate(this, &ConfigListenersTest::OnEula));
        // Tests install checks that are local variables; the global pointer must not keep such an
        // address once the test body has ended.
        ConfigListeners::SetEulaVersionCheck(nullptr);
        registry.Shutdown();
    }
    // Registers the object through its IRegistered base and returns the concrete pointer, which
    // the tests use but do not delete. EXPECT is used because the ASSERT macros return without a
    // value and cannot stand in a function that returns one.
    template <typename T>
    T* AddService(const char* key) {
        T* object = new T();
        IRegistered* r = object;
        EXPECT_EQ(registry.RegisterService(RegistryTypeInfo{key}, &r), 1u);
        return object;
    }
    // As AddService, but for the registry's features and with a complete key, so the constants of
    // the real features can be passed.
    template <typename T>
    T* AddFeature(const RegistryTypeInfo& key) {
        T* object = new T();
        IRegistered* r = object;
        EXPECT_EQ(registry.RegisterFeature(key, &r), 1u);
        return object;
    }
    void Load(const std::string& xml) { ASSERT_TRUE(config.LoadText(xml.data(), xml.size(), "test")); }
    // Runs the queued events through OnEula, then returns the posts counted since the last call
    // and starts again at 0. Each call therefore speaks only for the step before it.
    u32 TakeEulaPosts() {
        events.Dispatch();
        const u32 n = m_uEulaPosts;
        m_uEulaPosts = 0;
        return n;
    }

    EventManager& events = EventManager::Instance();
    ServiceRegistry registry;
    // A document of the test's own, so that the listeners added here stay apart from those of
    // CloudConfig::Main.
    CloudConfig config{"ListenerTest"};

private:
    void OnEula(u32, u32 kind, u32, uptr value) {
        EXPECT_EQ(value, 0u) << "no payload";
        (void)kind;
        ++m_uEulaPosts;
    }
    u32 m_uEulaPosts = 0;
};

// The whole name has to match apart from case: TelemetryExtra is too long and Telemetr too short,
// and neither is read. A match picks LoadTelemetry or LoadSettings, and other names are ignored.
TEST_F(ConfigListenersTest, TheKeyArchiveReadsTelemetryOrItsSettingsByTheElementsNameIgnoringCase) {
    AddService<CKeyArchiveReader>("CKeyArchiveDispatcherRef_serviceTypeInfo");
    CKeyArchiveConfigListener listener;
    struct {
        const char* xml;
        const char* read;  // null: nothing
    } const cases[] = {
        {"<Telemetry/>", "telemetry Telemetry"},
        {"<telemetry/>", "telemetry telemetry"},
        {"<TELEMETRY><Session Name=\"a\"/></TELEMETRY>", "telemetry TELEMETRY"},
        {"<TelemetryExtra/>", nullptr},
        {"<Telemetr/>", nullptr},
        {"<KeyArchiveDispatcher TimerInterval=\"4\"/>", "settings KeyArchiveDispatcher"},
        {"<keyarchivedispatcher/>", "settings keyarchivedispatcher"},
        {"<EventLogDispatcher/>", nullptr},
        {"<Other/>", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        g_reads.clear();
        CElement e(c.xml);
        listener.OnCloudConfigChanged(e.Get());
        // The reader is handed the element itself, so the recorded name keeps the document's
        // spelling.
        EXPECT_EQ(g_reads, c.read ? std::vector<std::string>{c.read} : std::vector<std::string>{});
    }
}

TEST_F(ConfigListenersTest, EachDispatcherHearsOnlyItsOwnElementsOfTheDocument) {
    AddService<CKeyArchiveReader>("CKeyArchiveDispatcherRef_serviceTypeInfo");
    AddService<CEventLogReader>("CEventLogDispatcherRef_serviceTypeInfo");
    CKeyArchiveConfigListener keyArchive;
    CEventLogConfigListener eventLog;
    // As the game registers them.
    ASSERT_TRUE(config.AddListener(&keyArchive, "Telemetry"));
    // One listener may stand under several section names; it is called once for each matching
    // element, in document order.
    ASSERT_TRUE(config.AddListener(&keyArchive, "KeyArchiveDispatcher"));
    ASSERT_TRUE(config.AddListener(&eventLog, "EventLogDispatcher"));
    Load("<CloudConfig><Telemetry/><KeyArchiveDispatcher/><EventLogDispatcher/></CloudConfig>");
    EXPECT_EQ(g_reads, (std::vector<std::string>{"telemetry Telemetry", "settings KeyArchiveDispatcher",
                                                 "event log EventLogDispatcher"}));
    // Whatever element the event log's listener is handed, it is read.
    g_reads.clear();
    CElement other("<KeyArchiveDispatcher/>");
    // This listener does not look at the name, unlike the key archive's. Only the name it is
    // registered under keeps other sections away from it.
    eventLog.OnCloudConfigChanged(other.Get());
    EXPECT_EQ(g_reads, std::vector<std::string>{"event log KeyArchiveDispatcher"});
    // The listeners are locals and die before the fixture's config, so every registration is taken
    // back first, one call per section name.
    config.RemoveListener(&keyArchive, "Telemetry");
    config.RemoveListener(&keyArchive, "KeyArchiveDispatcher");
    config.RemoveListener(&eventLog, "EventLogDispatcher");
}

TEST_F(ConfigListenersTest, ADispatcherRegisteredAfterTheFirstElementIsFoundAtTheNext) {
    CKeyArchiveConfigListener keyArchive;
    CEventLogConfigListener eventLog;
    CElement settings("<KeyArchiveDispatcher/>");
    CElement log("<EventLogDispatcher/>");
    // With no reader registered the element is dropped. It is not kept for later, as the final
    // list holds only the second delivery.
    keyArchive.OnCloudConfigChanged(settings.Get());
    eventLog.OnCloudConfigChanged(log.Get());
    EXPECT_TRUE(g_reads.empty());
    AddService<CKeyArchiveReader>("CKeyArchiveDispatcherRef_serviceTypeInfo");
    AddService<CEventLogReader>("CEventLogDispatcherRef_serviceTypeInfo");
    // The same listener objects now find their readers, so a failed lookup must not be remembered.
    keyArchive.OnCloudConfigChanged(settings.Get());
    eventLog.OnCloudConfigChanged(log.Get());
    EXPECT_EQ(g_reads, (std::vector<std::string>{"settings KeyArchiveDispatcher", "event log EventLogDispatcher"}));
}

// The telemetry layer's own dispatchers are the readers the game's listeners find.
TEST_F(ConfigListenersTest, TheTelemetryDispatchersReadTheirSections) {
    auto* keyArchive = AddService<CKeyArchiveDispatcher>("CKeyArchiveDispatcherRef_serviceTypeInfo");
    auto* eventLog = AddService<CEventLogDispatcher>("CEventLogDispatcherRef_serviceTypeInfo");
    CKeyArchiveConfigListener keyArchiveListener;
    CEventLogConfigListener eventLogListener;
    CElement telemetry(
        "<Telemetry><Session Name=\"SESSION_A\"><Element Name=\"TELEMETRY_X\">"
        "<Destination DispatcherName=\"KeyArchive\" Key=\"3\" Action=\"max\"/></Element></Session></Telemetry>");
    CElement settings("<KeyArchiveDispatcher><TimerInterval>4</TimerInterval></KeyArchiveDispatcher>");
    CElement log("<EventLogDispatcher MinimumInterval=\"5\"/>");
    keyArchiveListener.OnCloudConfigChanged(telemetry.Get());
    keyArchiveListener.OnCloudConfigChanged(settings.Get());
    eventLogListener.OnCloudConfigChanged(log.Get());
    // The nested Destination element is what makes an entry; its Key attribute of 3 becomes the
    // entry's key.
    ASSERT_EQ(keyArchive->GetEntries().size(), 1u);
    EXPECT_EQ(keyArchive->GetEntries()[0].m_uKey, 3u);
    // The interval comes from the text of a child element, whereas the event log's setting below
    // is an attribute of the section element.
    EXPECT_EQ(keyArchive->GetTimerInterval(), 4.0f);
    EXPECT_EQ(eventLog->GetDeliveryCount(), 1u);
    EXPECT_STREQ(eventLog->GetAttribute("MinimumInterval"), "5");
}

TEST_F(ConfigListenersTest, TheTelemetryElementReachesTheDirectory) {
    auto* directory = AddFeature<TelemetryDirectory>(TelemetryDirectoryRef_featureTypeInfo);
    CTelemetryConfigListener listener;
    ASSERT_TRUE(config.AddListener(&listener, "Telemetry"));
    Load("<CloudConfig><Telemetry>"
         "<Session Name=\"SESSION_A\"><Element Name=\"DATASET_X\"><Destination DispatcherName=\"Rewards\"/></Element>"
         "</Session><Session Name=\"SESSION_B\"><Element Name=\"DATASET_Y\"/></Session>"
         "</Telemetry></CloudConfig>");
    // Both sessions count, although the element in SESSION_B has no destination.
    EXPECT_EQ(directory->GetSessionCount(), 2u);
    config.RemoveListener(&listener, "Telemetry");
}

TEST_F(ConfigListenersTest, TheNetworkKeySaltIsTheElementsTextOrEmpty) {
    auto* keys = AddFeature<CEncryptionKeyStoreFeature>(CEncryptionKeyStoreFeature::kKey);
    CNetworkKeySaltListener listener;
    // The rows share one key store and run in order, so a row that changes nothing shows the salt
    // of the row before. The 40-digit text is cut to 31 characters, and NetworkKeySaltOld then
    // leaves that value in place. The text with percent signs must arrive unchanged, not be taken
    // as a format.
    struct {
        const char* xml;
        const char* salt;
    } const cases[] = {
        {"<NetworkKeySalt>pepper</NetworkKeySalt>", "pepper"},
        {"<networkkeysalt>lower</networkkeysalt>", "lower"},
        {"<NetworkKeySalt/>", ""},
        {"<NetworkKeySalt>0123456789012345678901234567890123456789</NetworkKeySalt>",
         "0123456789012345678901234567890"},
        {"<NetworkKeySaltOld>kept</NetworkKeySaltOld>", "0123456789012345678901234567890"},
        {"<NetworkKeySalt>%s%n%x</NetworkKeySalt>", "%s%n%x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        CElement e(c.xml);
        listener.OnCloudConfigChanged(e.Get());
        EXPECT_STREQ(keys->Store().GetNetworkKeySalt(), c.salt);
    }
}

// Records the versions it was offered and answers as told.
class CRecordingEulaCheck final : public IEulaVersionCheck {
public:
    bool CheckEulaVersion(i32 version) override {
        // Recorded before answering, so a version that is refused still shows as offered.
        offered.push_back(version);
        return answer;
    }
    std::vector<i32> offered;
    bool answer = true;
};

TEST_F(ConfigListenersTest, TheEulaVersionIsReadAsABase10NumberAndOfferedToTheCheck) {
    CRecordingEulaCheck check;
    ConfigListeners::SetEulaVersionCheck(&check);
    CEulaVersionListener listener;
    // An empty optional means that the check is not called at all, as for an element without text.
    // That differs from 0, which the text abc gives. Parsing stops at the first non-digit, so
    // 12abc gives 12, and a leading zero does not mean octal: 010 gives 10.
    struct {
        const char* xml;
        std::optional<i32> offered;
    } const cases[] = {
        {"<EULAVersion>7</EULAVersion>", 7},
        {"<eulaversion>8</eulaversion>", 8},
        {"<EULAVersion>12abc</EULAVersion>", 12},
        {"<EULAVersion>abc</EULAVersion>", 0},
        {"<EULAVersion>-3</EULAVersion>", -3},
        {"<EULAVersion>010</EULAVersion>", 10},
        {"<EULAVersion></EULAVersion>", std::nullopt},
        {"<EULAVersion/>", std::nullopt},
        {"<EULAVersion Value=\"9\"/>", std::nullopt},
        {"<EULAVersionX>9</EULAVersionX>", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        check.offered.clear();
        CElement e(c.xml);
        listener.OnCloudConfigChanged(e.Get());
        EXPECT_EQ(check.offered, c.offered ? std::vector<i32>{*c.offered} : std::vector<i32>{});
        // The check answers yes here, so each version offered must lead to exactly one event.
        EXPECT_EQ(TakeEulaPosts(), c.offered ? 1u : 0u);
    }
    check.answer = false;
    CElement e("<EULAVersion>7</EULAVersion>");
    // The check is still asked, but its no keeps the event from being posted.
    listener.OnCloudConfigChanged(e.Get());
    EXPECT_EQ(TakeEulaPosts(), 0u) << "not newer";
    // Without a check installed nothing is posted.
    ConfigListeners::SetEulaVersionCheck(nullptr);
    listener.OnCloudConfigChanged(e.Get());
    EXPECT_EQ(TakeEulaPosts(), 0u);
}

TEST(EulaVersionCheck, ANewerVersionThanTheAcceptedOneAsksAgain) {
    // A version above the accepted one gives yes, and with bMarkOutdated set the stored number is
    // negated: accepted 3, offered 7, stored -3. A negative number is thus already outdated and
    // gives no, even though 7 is greater than -3.
    struct {
        const char* what;
        bool loaded;
        i32 accepted;
        bool markOutdated;
        i32 version;
        bool answer;
        i32 storedAfter;
    } const cases[] = {
        {"newer", true, 3, false, 7, true, 3},
        {"newer, marked outdated", true, 3, true, 7, true, -3},
        {"the same", true, 7, true, 7, false, 7},
        {"older", true, 9, true, 7, false, 9},
        {"already outdated", true, -3, true, 7, false, -3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SEulaRecord record;
        // Gives this test its own changed flag, playing the part of the code that saves the
        // record.
        const u32 saver = record.tAcceptedVersion.AddChangedFlag();
        record.tAcceptedVersion.SetReady(c.loaded);
        record.tAcceptedVersion.Set(c.accepted);
        // Clears the flag that Set may have raised, so that the later TakeChanged reports only
        // what CheckEulaVersion changed.
        record.tAcceptedVersion.TakeChanged(saver);
        record.bMarkOutdated = c.markOutdated;
        EXPECT_EQ(CheckEulaVersion(record, c.version), c.answer);
        EXPECT_EQ(record.tAcceptedVersion.Get(), c.storedAfter);
        // Only the row that goes from 3 to -3 may raise the flag; rewriting an equal value must
        // not cause a save.
        EXPECT_EQ(record.tAcceptedVersion.TakeChanged(saver), c.storedAfter != c.accepted) << "the saver is told";
        EXPECT_FALSE(record.bVersionRemembered);
    }
}

TEST(EulaVersionCheck, BeforeTheRecordLoadsTheFirstVersionIsRememberedAndTheAnswerIsNo) {
    SEulaRecord record;
    EXPECT_FALSE(CheckEulaVersion(record, 5));
    // The second version does not replace the first: 5 stays remembered although 6 is higher.
    EXPECT_FALSE(CheckEulaVersion(record, 6));
    EXPECT_TRUE(record.bVersionRemembered);
    EXPECT_EQ(record.iRememberedVersion, 5);
}

// The progression layer's check over the game data, as the boot installs it.
TEST_F(ConfigListenersTest, TheInstalledCheckReadsTheGameDatasRecord) {
    auto data = std::make_unique<CGameData>();
    // Constructing the object is enough to make it the one that Get returns, which is how the
    // installed check can reach this record.
    ASSERT_EQ(CGameData::Get(), data.get());
    SEulaRecord& record = data->EulaRecord();
    record.tAcceptedVersion.SetReady(true);
    record.tAcceptedVersion.Set(2);
    EulaVersionCheck::Install();
    CEulaVersionListener listener;
    ASSERT_TRUE(config.AddListener(&listener, "EULAVersion"));
    // Version 4 is above the accepted 2, so the whole path from document to listener to check ends
    // in one event. Version 2 in the next document is not newer and posts nothing.
    Load("<CloudConfig><EULAVersion>4</EULAVersion></CloudConfig>");
    EXPECT_EQ(TakeEulaPosts(), 1u);
    Load("<CloudConfig><EULAVersion>2</EULAVersion></CloudConfig>");
    EXPECT_EQ(TakeEulaPosts(), 0u);
    config.RemoveListener(&listener, "EULAVersion");
    // Done while the game data still exists, so the check is no longer installed when its record
    // goes away.
    EulaVersionCheck::Uninstall();
    EXPECT_EQ(ConfigListeners::GetEulaVersionCheck(), nullptr);
}

// The game's feature table makes the five listeners from the makers this
// layer installs.
TEST(ConfigListenerMakers, EverySectionListenerOfTheTableIsMadeHere) {
    // The makers are shared by the whole process; resetting them before and after keeps this test
    // and others from seeing each other's.
    CGameFeatures::ResetFactories();
    ConfigListeners::Install();
    CloudConfig& main = CloudConfig::Main();
    // The main document may already have listeners, so the test compares with this count rather
    // than with 0.
    const u32 before = main.GetListenerCount();
    {
        CGameFeatures features;
        features.Create();
        // "Telemetry" twice, "KeyArchiveDispatcher", "EventLogDispatcher",
        // "EULAVersion", "NetworkKeySalt".
        EXPECT_EQ(main.GetListenerCount(), before + 6);
        features.Release();
    }
    // Release has to take back every registration that Create made, including both for Telemetry.
    EXPECT_EQ(main.GetListenerCount(), before);
    CGameFeatures::ResetFactories();
}

// A fetch that has started keeps the friends feature busy: offline, it
// waits for the service; its reset ends it.
void StartFetch(Friends& friends) {
    friends.SetLocalUser(1);
    friends.RequestRefresh(0);
    // The request alone does not start anything; this update picks it up and makes the feature
    // busy.
    friends.Update(0.0f);
    ASSERT_TRUE(friends.IsBusy());
}
void EndFetch(Friends& friends) {
    // The fetch would otherwise go on waiting, so shutting the feature down is the way to make it
    // idle.
    friends.Shutdown();
    ASSERT_FALSE(friends.IsBusy());
}

class FriendsRefreshTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        friends = new Friends();
        IRegistered* f = friends;
        ASSERT_EQ(registry.RegisterFeature(Friends::kKey, &f), 1u);
        platform = new PlatformProcessor();
        IRegistered* p = platform;
        ASSERT_EQ(registry.RegisterService(RegistryTypeInfo{"PlatformProcessorRef_serviceTypeInfo"}, &p), 1u);
        // The lookup must return this very object, or the state set below would not be the one the
        // timer sees.
        ASSERT_EQ(PlatformProcessor::Find(), platform);
        platform->SetState(PlatformProcessor::kStateReachable);
    }
    void TearDown() override { registry.Shutdown(); }
    // A due refresh shows as a request on the resolver. No Update follows it in these tests, so it
    // stays visible and no fetch starts.
    bool Requested() const { return friends->GetResolver().IsRefreshRequested(); }
    ServiceRegistry registry;
    Friends* friends = nullptr;
    PlatformProcessor* platform = nullptr;
    // A fresh timer for each test, not the shared one from Get, so each count starts at 0.
    FriendsRefreshTimer timer;
};

TEST_F(FriendsRefreshTimerTest, TheCountStopsAtAMinuteAndOnlyGrowsWhileNoRequestRuns) {
    // The steps add up on one timer: 59.8 + 0.5 would be 60.3 but is held at 60, and ten more
    // seconds change nothing.
    struct {
        f32 advance;
        f32 after;
    } const steps[] = {
        {30.0f, 30.0f}, {29.8f, 59.8f}, {0.5f, 60.0f}, {10.0f, 60.0f},
    };
    for (const auto& s : steps) {
        timer.Advance(s.advance);
        EXPECT_FLOAT_EQ(timer.GetSeconds(), s.after) << s.advance;
    }
    FriendsRefreshTimer other;
    other.Advance(20.0f);
    ASSERT_NO_FATAL_FAILURE(StartFetch(*friends));
    // These seconds are lost, not saved up: the count stays at 20 instead of reaching 40.
    other.Advance(20.0f);
    EXPECT_FLOAT_EQ(other.GetSeconds(), 20.0f) << "a request is running";
}

TEST_F(FriendsRefreshTimerTest, ADueRefreshNeedsAConnectedPlatformAndAnIdleFriendsList) {
    timer.Advance(59.99f);
    EXPECT_FALSE(timer.RefreshIfDue());
    EXPECT_FALSE(Requested());
    timer.Advance(0.01f);
    ASSERT_FLOAT_EQ(timer.GetSeconds(), 60.0f);

    // Disconnected: the count waits at a minute.
    platform->SetState(PlatformProcessor::kStateUnreachable);
    EXPECT_FALSE(timer.RefreshIfDue());
    EXPECT_FLOAT_EQ(timer.GetSeconds(), 60.0f);
    // A request running: it waits as well.
    platform->SetState(PlatformProcessor::kStateCellular);
    ASSERT_NO_FATAL_FAILURE(StartFetch(*friends));
    EXPECT_FALSE(timer.RefreshIfDue());
    ASSERT_NO_FATAL_FAILURE(EndFetch(*friends));
    friends->SetLocalUser(FriendListResolver::kNoUser);
    // No request is left over from the fetch, so the one seen after the next check must be the
    // timer's own.
    EXPECT_FALSE(Requested());

    // The first check once both are back asks for one refresh.
    EXPECT_TRUE(timer.RefreshIfDue());
    EXPECT_TRUE(Requested());
    EXPECT_FLOAT_EQ(timer.GetSeconds(), 0.0f);
    // The next one after at least another minute.
    timer.Advance(59.0f);
    EXPECT_FALSE(timer.RefreshIfDue());
    timer.Advance(1.0f);
    EXPECT_TRUE(timer.RefreshIfDue());
}

TEST(FriendsRefreshTimerAlone, WithoutAPlatformProcessorOrAFriendsListNothingIsAsked) {
    // Each pass registers just one of the two objects the timer needs and leaves the other out.
    for (const bool withFriends : {true, false}) {
        SCOPED_TRACE(withFriends ? "no platform processor" : "no friends list");
        ServiceRegistry registry;
        Friends* list = nullptr;
        if (withFriends) {
            list = new Friends();
            IRegistered* f = list;
            ASSERT_EQ(registry.RegisterFeature(Friends::kKey, &f), 1u);
        } else {
            auto* platform = new PlatformProcessor();
            platform->SetState(PlatformProcessor::kStateReachable);
            IRegistered* p = platform;
            ASSERT_EQ(registry.RegisterService(RegistryTypeInfo{"PlatformProcessorRef_serviceTypeInfo"}, &p), 1u);
        }
        FriendsRefreshTimer timer;
        timer.Advance(60.0f);
        EXPECT_FALSE(timer.RefreshIfDue());
        if (list) {
            EXPECT_FALSE(list->GetResolver().IsRefreshRequested());
        }
        // The count reached a minute in both passes and is kept, so the refresh stays due until
        // both objects are there.
        EXPECT_FLOAT_EQ(timer.GetSeconds(), 60.0f);
        // Each pass ends with its own registry shut down, so the next lookup cannot find this
        // pass's object.
        registry.Shutdown();
    }
}

TEST(FriendsRefreshTimerGame, TheGameHasOneTimer) {
    FriendsRefreshTimer& timer = FriendsRefreshTimer::Get();
    // Compares addresses: two calls must give the same timer, not two equal ones.
    EXPECT_EQ(&timer, &FriendsRefreshTimer::Get());
}

TEST(FlagRecord, TheFlagIsClearAtConstructionAndKeepsWhatIsSet) {
    std::unique_ptr<CFlagRecord> record = std::make_unique<CFlagRecord>();
    EXPECT_EQ(record->GetFlagByte(), 0u);
    record->SetFlagByte(1);
    EXPECT_EQ(record->GetFlagByte(), 1u);
    record->SetFlagByte(0);
    EXPECT_EQ(record->GetFlagByte(), 0u);
}

}  // namespace
