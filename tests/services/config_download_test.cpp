/*
 * Takes configuration downloads through their cycle of request, fetch, load and ready or failed,
 * against a local server, and checks the state, document and key that each step leaves. The
 * fixture mounts the game's storage over that server, Serve places an enciphered document on it,
 * and Run plays frames until a download has settled. A download moves on in Update, so its waiting
 * time is the time passed in by the test. Some cases switch to a server that never answers, to
 * hold a fetch or a read in place, and put the real base back before they end. Further cases cover
 * the text check, the paths and the key settings without a server.
 */
#include "app/game_features_setup.h"
#include "core/event/event_manager.h"
#include "game/services/config_download.h"
#include "game/services/game_storage.h"
#include "online/features/online_features.h"
#include "platform/settings.h"
#include "storage/cache/cache_device.h"
#include "storage/crypt/enciphered_format.h"
#include "storage/stream/streamed_content.h"
#include "tests/storage2/nginx_server.h"
#include "tests/storage2/storage_fixture.h"
#include "tests/core/no_new_threads.h"

#include <cstring>

namespace {

// Serve enciphers with this key and counter and WithKeys gives the same texts to the download, so
// the two sides must stay equal for a document to be deciphered. Each text has the 32 hex digits
// of 16 bytes.
constexpr const char* kKeyHex = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
constexpr const char* kCounterHex = "00000000000000000000000000000100";
// Paths as the server knows them: the download's own path adds the /streamed_data/ prefix in front
// and the query with the key's name behind.
constexpr const char* kGamePath = "misc/live/config/v1/r1/iOS/config.xml";
constexpr const char* kOnlinePath = "misc/live/config/v1/r3/iOS/configcorvent.xml";

// Blanks after the end are skipped, and the last byte before them must be '>'. Of the control
// bytes, tab, CR and LF pass. Sequences of several bytes must be complete, in their shortest form
// and inside the Unicode range.
TEST(ConfigText, OnlyPlausibleStrictUtf8TextEndingInACloseIsAccepted) {
    struct Case {
        // A std::string, because the length counts: the case with a zero byte inside is built with
        // its full length of 18 (8 + 1 + 9), where a plain literal would stop at the zero.
        std::string text;
        bool ok;
    } cases[] = {
        {"<Config/>", true},
        {"<Config/> \t\r\n\n", true},
        {"<Config/>x", false},
        {"<Config/>\n.", false},
        {"", false},
        {"  \n", false},
        {"<Config>\x01</Config>", false},
        {std::string("<Config>\0</Config>", 18), false},
        {"<Config>\t\r\n</Config>", true},
        {"<Config>caf\xc3\xa9</Config>", true},              // two bytes
        {"<Config>\xe2\x82\xac \xf0\x9f\x8e\xb8</Config>", true},  // three and four bytes
        {"<Config>\xc3</Config>", false},                     // lead byte without its follower
        {"<Config>\x80</Config>", false},                     // stray continuation byte
        {"<Config>\xc0\xaf</Config>", false},                 // over-long "/"
        {"<Config>\xe0\x80\xaf</Config>", false},             // over-long three-byte form
        {"<Config>\xed\xa0\x80</Config>", false},             // surrogate
        {"<Config>\xf4\x90\x80\x80</Config>", false},         // past U+10FFFF
        {"<Config>\xf5\x80\x80\x80</Config>", false},
        {"<Config>\xe2\x82</Config>", false},                 // cut short
    };
    for (const Case& c : cases)
        EXPECT_EQ(CConfigDownload::IsPlausibleXml(reinterpret_cast<const u8*>(c.text.data()), c.text.size()), c.ok)
            << c.text;
}

TEST(ConfigPaths, TheTemplateIsFilledAndNamesItsKey) {
    CFixedString<260> path;
    // The key's name is an argument and the template decides how it is joined: after '?' when it
    // is the first parameter, after '&' when the online template already has one.
    CConfigDownload::BuildPath(SConfigDownloadDesc::GameConfig(), "x0", path);
    EXPECT_STREQ(path.c_str(), "/streamed_data/misc/live/config/v1/r1/iOS/config.xml?keyname=x0");
    CConfigDownload::BuildPath(SConfigDownloadDesc::OnlineServiceConfig(), "dc0", path);
    EXPECT_STREQ(path.c_str(),
                 "/streamed_data/misc/live/config/v1/r3/iOS/configcorvent.xml?notoken=true&keyname=dc0");
}

// The whole chain: the game's mounts over a real nginx serving enciphered
// documents.
class ConfigDownloadTest : public StorageTest {
protected:
    void SetUp() override {
        StorageTest::SetUp();
        // The manager is shared by the whole process and may be running already, so it is started
        // here only when it is not.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        ASSERT_TRUE(server.Running());
        IRegistered* r = new CEncryptionKeyStoreFeature;
        ASSERT_EQ(registry.RegisterFeature(CEncryptionKeyStoreFeature::kKey, &r), 1u);
        // All folders lie in the test's temporary directory, which keeps one test's cached
        // documents out of the next.
        settings.tQbtvFolder.Assign(dir.Path().string().c_str());
        settings.tSqlFolder.Assign((dir.Path() / "sql").string().c_str());
        settings.tStreamCacheFolder.Assign((dir.Path() / "cache").string().c_str());
        settings.tServerA.Assign(server.Base().c_str());
        ASSERT_TRUE(storage.SetupStorage(&fsm, 1, settings));
        // Looked up and not created, so the feature has to be registered first. The fixture
        // borrows the pointer and does not delete it.
        keys = CEncryptionKeyStoreFeature::Find();
    }
    void TearDown() override {
        // The storage was set up after the key store was registered, so it goes down before the
        // registry does.
        storage.Shutdown(&fsm);
        registry.Shutdown();
        StorageTest::TearDown();
    }
    void Serve(const char* path, const std::string& plain) {
        u8 key[16], counter[16];
        // A failed ASSERT leaves this helper but not the test that called it; the test is marked
        // as failed and goes on.
        ASSERT_TRUE(EncryptionKeyStore::ParseHex16(kKeyHex, key));
        ASSERT_TRUE(EncryptionKeyStore::ParseHex16(kCounterHex, counter));
        std::vector<u8> file;
        ASSERT_TRUE(Enciphered::Encipher(reinterpret_cast<const u8*>(plain.data()), plain.size(), key, counter, 8,
                                         file));
        server.Put(path, std::string(file.begin(), file.end()));
    }
    // Works on its own copy of the description and replaces just the two key texts, so the
    // template and the other settings stay as the factory made them.
    static SConfigDownloadDesc WithKeys(SConfigDownloadDesc d) {
        d.tKeyHex.Assign(kKeyHex);
        d.tCounterHex.Assign(kCounterHex);
        return d;
    }
    // Frames until the download leaves its fetch and load states.
    static u32 Run(CConfigDownload& d) {
        // Gives up after 3000 rounds of at least 1 ms and returns the unfinished state, so the
        // caller's comparison fails instead of hanging. The state is read after an Update, so a
        // caller must request first: started from READY, the loop would return after one frame
        // with the earlier result.
        for (int i = 0; i < 3000; ++i) {
            SS::Pump();
            d.Update(0.016f);
            const u32 s = d.GetState();
            if (s == CConfigDownload::STATE_READY || s == CConfigDownload::STATE_FAILED) return s;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return d.GetState();
    }
    // A server on loopback that takes connections and never answers: its
    // socket (closed by the caller) and its address as a server base.
    static void ListenSilently(int& fd, std::string& base) {
        // The results go out through references because ASSERT needs a void function. Callers wrap
        // the call in ASSERT_NO_FATAL_FAILURE to stop when it fails.
        fd = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        // Zeroed, so the port is 0 and bind picks a free one; getsockname then tells which.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t n = sizeof a;
        ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n), 0);
        // Nothing calls accept: the kernel completes connections into the backlog, so a client
        // gets connected and then waits for an answer.
        ASSERT_EQ(listen(fd, 8), 0);
        base = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/";
    }
    static std::string RootText(const std::shared_ptr<const XmlDocument>& doc) {
        // A missing document and a missing element give different marks, so a failed comparison
        // shows which of the two it was.
        if (!doc || !doc->first_node()) return "<none>";
        const auto* ios = doc->first_node()->first_node("iOS");
        const auto* v = ios ? ios->first_node("RequiredGameBuildVersion") : nullptr;
        return v ? v->value() : "<no value>";
    }
    ServiceRegistry registry;
    // Starts with the fixture object, before SetUp, which checks that it runs. The directory
    // belongs to the base class and so exists before this member is made.
    NginxServer server{dir.Path() / "nginx"};
    SGameStorageSettings settings;
    CGameStorage storage;
    EncryptionKeyStore* keys = nullptr;
    std::function<bool()> signedIn = [] { return true; };
};

}  // namespace

TEST_F(ConfigDownloadTest, AValidDocumentIsFetchedDecipheredAndKept) {
    Serve(kGamePath, "<Config><iOS><RequiredGameBuildVersion>42</RequiredGameBuildVersion></iOS></Config>\n");
    // Held by pointer so that the test can end the download early and then see whether its key has
    // left the store.
    auto owned = std::make_unique<CConfigDownload>(WithKeys(SConfigDownloadDesc::GameConfig()), &fsm, keys);
    CConfigDownload& d = *owned;
    d.SetSignedInQuery(signedIn);
    EXPECT_EQ(d.GetState(), CConfigDownload::STATE_IDLE);
    // Time alone starts nothing in IDLE; it takes a Request.
    d.Update(1.0f);
    EXPECT_EQ(d.GetState(), CConfigDownload::STATE_IDLE);
    d.Request();
    ASSERT_EQ(Run(d), CConfigDownload::STATE_READY);
    EXPECT_TRUE(d.IsReady());
    EXPECT_STREQ(d.GetPath(), "/streamed_data/misc/live/config/v1/r1/iOS/config.xml?keyname=x0");
    EXPECT_EQ(RootText(d.GetDocument()), "42");
    u8 k[16], c[16];
    EXPECT_TRUE(keys->Find("x0", k, c));
    owned.reset();
    EXPECT_FALSE(keys->Find("x0", k, c));  // the key lives as long as its download
}

TEST_F(ConfigDownloadTest, BadDocumentsFailKeepThePreviousOneAndRetryAfterSixtySeconds) {
    Serve(kGamePath, "<Config><iOS><RequiredGameBuildVersion>1</RequiredGameBuildVersion></iOS></Config>");
    CConfigDownload d(WithKeys(SConfigDownloadDesc::GameConfig()), &fsm, keys);
    d.SetSignedInQuery(signedIn);
    d.Request();
    ASSERT_EQ(Run(d), CConfigDownload::STATE_READY);
    // The reader's share keeps this document alive after the download has dropped its own, which
    // it does in each failing case below.
    std::shared_ptr<const XmlDocument> held = d.GetDocument();

    struct Case {
        const char* what;
        std::string plain;
        bool encipher;
    } cases[] = {{"lower-case root", "<config><iOS/></config>", true},
                 {"not ending in >", "<Config/>trailing", true},
                 {"control byte", "<Config>\x01</Config>", true},
                 {"loose UTF-8", "<Config>\xc0\xaf</Config>", true},
                 {"not enciphered", "<Config/>", false},
                 {"broken XML", "<Config><a></Config>", true}};
    for (const Case& c : cases) {
        // Serve enciphers and server.Put does not, so the plain text reaches the deciphering as it
        // stands.
        if (c.encipher)
            Serve(kGamePath, c.plain);
        else
            server.Put(kGamePath, c.plain);
        d.Request();
        EXPECT_EQ(Run(d), CConfigDownload::STATE_FAILED) << c.what;
        EXPECT_FALSE(d.IsReady()) << c.what;
        EXPECT_EQ(d.GetDocument(), nullptr) << c.what;
    }
    // The document a reader took is still whole.
    EXPECT_EQ(RootText(held), "1");

    // The wait adds up what Update is given, and no real time has to pass: 59.0 + 0.5 = 59.5 is
    // still short of sixty seconds, and 0.6 more makes 60.1 and asks again.
    d.Update(59.0f);
    EXPECT_EQ(d.GetState(), CConfigDownload::STATE_FAILED);
    d.Update(0.5f);
    EXPECT_EQ(d.GetState(), CConfigDownload::STATE_FAILED);
    d.Update(0.6f);
    EXPECT_EQ(d.GetState(), CConfigDownload::STATE_REQUESTED);
    Serve(kGamePath, "<Config><iOS><RequiredGameBuildVersion>2</RequiredGameBuildVersion></iOS></Config>");
    ASSERT_EQ(Run(d), CConfigDownload::STATE_READY);
    EXPECT_EQ(RootText(d.GetDocument()), "2");
    EXPECT_EQ(RootText(held), "1");
}

// A loader thread the system cannot make fails that load, as an unreadable
// file would; the next request, with threads to be had, loads the document.
TEST_F(ConfigDownloadTest, ALoaderThatCannotBeMadeFailsTheLoadAndTheNextRequestLoads) {
    Serve(kGamePath, "<Config><iOS><RequiredGameBuildVersion>7</RequiredGameBuildVersion></iOS></Config>");
    CConfigDownload d(WithKeys(SConfigDownloadDesc::GameConfig()), &fsm, keys);
    d.SetSignedInQuery(signedIn);
    d.Request();
    {
        // The fetch thread was made with the mounts; the server's base is a
        // numeric address, so the transfer makes no thread of its own.
        const CNoNewThreads noThreads;
        EXPECT_EQ(Run(d), CConfigDownload::STATE_FAILED);
    }
    EXPECT_EQ(d.GetDocument(), nullptr);
    // The guard has left its scope, so the loader's thread can be made again.
    d.Request();
    ASSERT_EQ(Run(d), CConfigDownload::STATE_READY);
    EXPECT_EQ(RootText(d.GetDocument()), "7");
}

TEST_F(ConfigDownloadTest, NotSignedInOrNoAnswerInTimeFailsUntilTheRetry) {
    Serve(kGamePath, "<Config/>");
    CConfigDownload d(WithKeys(SConfigDownloadDesc::GameConfig()), &fsm, keys);
    // The query captures this by reference, so changing it later changes the answer without
    // setting a new query.
    bool online = false;
    d.SetSignedInQuery([&] { return online; });
    d.Request();
    // The document is there to be had, so this failure comes from the sign-in answer.
    EXPECT_EQ(Run(d), CConfigDownload::STATE_FAILED);

    // A server that takes the connection and never answers.
    int silent = -1;
    std::string base;
    ASSERT_NO_FATAL_FAILURE(ListenSilently(silent, base));
    CStreamedContentSystem* system = SS::GetSystem();
    ASSERT_NE(system, nullptr);
    // Short enough to run out within the rounds that Run allows, so the result is the download's
    // own failure and not Run giving up.
    system->SetTimeout(300);
    SS::SetServerBase(base.c_str());
    online = true;
    // Past the sixty seconds, so the failed download asks again by itself. The user is signed in
    // now, which leaves the silent server as the cause of the next failure.
    d.Update(61.0f);
    EXPECT_EQ(Run(d), CConfigDownload::STATE_FAILED);
    close(silent);

    SS::SetServerBase(server.Base().c_str());
    system->SetTimeout(20000);
    // Pairs with GetSystem above; the pointer is not used after this.
    SS::ReleaseSystem(system);
    d.Update(61.0f);
    EXPECT_EQ(Run(d), CConfigDownload::STATE_READY);
}

TEST_F(ConfigDownloadTest, TheOnlineCopyKeepsItsKeyAndIsRequestedOnResumeOnlyUntilObtained) {
    Serve(kOnlinePath, "<Config><Online/></Config>");
    Serve(kGamePath, "<Config/>");
    CConfigDownload online(WithKeys(SConfigDownloadDesc::OnlineServiceConfig()), &fsm, keys);
    CConfigDownload game(WithKeys(SConfigDownloadDesc::GameConfig()), &fsm, keys);
    online.SetSignedInQuery(signedIn);
    game.SetSignedInQuery(signedIn);
    // Both downloads hear the event during Post: their states are read right after it, with no
    // dispatch or Update between.
    EventManager::Instance().Post(CEventName("EVENT_GAME_RESUMED"), EventArgNone);
    EXPECT_EQ(online.GetState(), CConfigDownload::STATE_REQUESTED);  // never obtained
    EXPECT_EQ(game.GetState(), CConfigDownload::STATE_REQUESTED);
    // Run updates the one download it is given, so game stays requested until its own turn.
    ASSERT_EQ(Run(online), CConfigDownload::STATE_READY);
    ASSERT_EQ(Run(game), CConfigDownload::STATE_READY);
    EXPECT_STREQ(online.GetPath(),
                 "/streamed_data/misc/live/config/v1/r3/iOS/configcorvent.xml?notoken=true&keyname=dc0");
    // Both hold a document now. The online one lets the resume pass, while the game's asks again
    // to pick up a newer version.
    EventManager::Instance().Post(CEventName("EVENT_GAME_RESUMED"), EventArgNone);
    EXPECT_EQ(online.GetState(), CConfigDownload::STATE_READY);
    EXPECT_EQ(game.GetState(), CConfigDownload::STATE_REQUESTED);
    u8 k[16], c[16];
    EXPECT_TRUE(keys->Find("dc0", k, c));
}

TEST_F(ConfigDownloadTest, AKeySettingThatIsNotHexLoadsNothing) {
    Serve(kGamePath, "<Config/>");
    SConfigDownloadDesc desc = SConfigDownloadDesc::GameConfig();
    desc.tKeyHex.Assign("not a key");
    // The counter is a proper one, so the failure can come from the key's text alone.
    desc.tCounterHex.Assign(kCounterHex);
    CConfigDownload d(desc, &fsm, keys);
    d.SetSignedInQuery(signedIn);
    d.Request();
    EXPECT_EQ(Run(d), CConfigDownload::STATE_FAILED);
}

TEST_F(ConfigDownloadTest, TheGameConfigurationFetchesOnlyOnTheCacheDevice) {
    Serve(kGamePath, "<Config/>");
    Serve(kOnlinePath, "<Config/>");
    // The cache matters to the game's configuration alone: without it no fetch is made, while the
    // online one fetches either way.
    struct SCase {
        bool game;
        bool cacheMounted;
        bool fetches;
    } const cases[] = {
        {true, true, true},
        {false, true, true},
        {true, false, false},
        {false, false, true},
    };
    // The order of the cases matters. The third unmounts the cache and nothing mounts it again, so
    // the cases that need it have to come first, and the fourth finds it already gone.
    for (const SCase& c : cases) {
        if (!c.cacheMounted && CGameStorage::GetCacheDevice(&fsm)) {
            ASSERT_EQ(fsm.Unmount(CGameStorage::GetStreamCacheMountId()), 0u);
        }
        ASSERT_EQ(bool(CGameStorage::GetCacheDevice(&fsm)), c.cacheMounted);
        CConfigDownload d(
            WithKeys(c.game ? SConfigDownloadDesc::GameConfig() : SConfigDownloadDesc::OnlineServiceConfig()), &fsm,
            keys);
        d.SetSignedInQuery(signedIn);
        d.Request();
        d.Update(0.016f);
        // The state is FETCHING even when no fetch was made, so HasFetch has to tell the two
        // apart.
        EXPECT_EQ(d.GetState(), CConfigDownload::STATE_FETCHING) << c.game << c.cacheMounted;
        EXPECT_EQ(d.HasFetch(), c.fetches) << c.game << c.cacheMounted;
        // Without the cache the case ends here, and the download is destroyed in the middle of its
        // cycle.
        if (c.cacheMounted) {
            EXPECT_EQ(Run(d), CConfigDownload::STATE_READY) << c.game;
        }
    }
}

TEST_F(ConfigDownloadTest, WithoutAQueryThePlatformsSignInDecides) {
    Serve(kGamePath, "<Config/>");
    AppGameFeatures::Install();
    // The destructor uninstalls the features on each way out, also when an ASSERT returns early.
    struct SUninstall {
        ~SUninstall() { AppGameFeatures::Uninstall(); }
    } uninstall;
    // Of the states tried, 2 and 3 count as signed in. Having no processor counts as not signed
    // in.
    struct SCase {
        bool processor;
        u32 state;
        u32 outcome;
    } const cases[] = {
        {false, 0, CConfigDownload::STATE_FAILED}, {true, 0, CConfigDownload::STATE_FAILED},
        {true, 1, CConfigDownload::STATE_FAILED},  {true, 2, CConfigDownload::STATE_READY},
        {true, 3, CConfigDownload::STATE_READY},   {true, 4, CConfigDownload::STATE_FAILED},
    };
    PlatformProcessor* platform = nullptr;
    for (const SCase& c : cases) {
        // Made when a case first needs it and then reused with a new state. It stays registered
        // from then on, so the case without a processor has to come first.
        if (c.processor && !platform) {
            platform = new PlatformProcessor();
            IRegistered* r = platform;
            ASSERT_EQ(registry.RegisterService(PlatformProcessor::kKey, &r), 1u);
        }
        if (platform) platform->SetState(c.state);
        EXPECT_EQ(PlatformProcessor::IsSignedIn(), c.outcome == CConfigDownload::STATE_READY);
        CConfigDownload d(WithKeys(SConfigDownloadDesc::GameConfig()), &fsm, keys);
        d.Request();
        EXPECT_EQ(Run(d), c.outcome) << c.processor << " " << c.state;
    }
}

// Frames until the download reaches the state, or gives up.
static bool UpdateUntil(CConfigDownload& d, u32 state) {
    // Stops at any state asked for, also one that Run would pass by, such as LOADING. The state is
    // checked after each Update and before the sleep, so one that lasts a single frame is still
    // caught. If the state is there already, no frame is played.
    for (int i = 0; i < 3000 && d.GetState() != state; ++i) {
        SS::Pump();
        d.Update(0.016f);
        if (d.GetState() == state) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return d.GetState() == state;
}

TEST_F(ConfigDownloadTest, ARequestWhileTheLoadRunsOutlivesThatLoadsFailure) {
    Serve(kGamePath, "<Config><iOS><RequiredGameBuildVersion>7</RequiredGameBuildVersion></iOS></Config>");
    CConfigDownload d(WithKeys(SConfigDownloadDesc::GameConfig()), &fsm, keys);
    d.SetSignedInQuery(signedIn);
    // A server that takes the connection and never answers: the fetch and
    // then the load's read wait for the time-out.
    int silent = -1;
    std::string base;
    ASSERT_NO_FATAL_FAILURE(ListenSilently(silent, base));
    CStreamedContentSystem* system = SS::GetSystem();
    ASSERT_NE(system, nullptr);
    // This wait is served twice, once by the fetch and once by the load's read, so it is kept
    // small.
    system->SetTimeout(400);
    SS::SetServerBase(base.c_str());
    d.Request();
    // Reached once the fetch has timed out: the load is tried even though the fetch brought
    // nothing.
    ASSERT_TRUE(UpdateUntil(d, CConfigDownload::STATE_LOADING));
    // The game resumes while the read waits.
    EventManager::Instance().Post(CEventName("EVENT_GAME_RESUMED"), EventArgNone);
    EXPECT_EQ(d.GetState(), CConfigDownload::STATE_REQUESTED);
    // The read times out meanwhile; the resume's request stands.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    // No Update ran during the sleep, and 1200 ms is three times the time-out, so the abandoned
    // read is over. Its failure must not show in the state.
    EXPECT_EQ(d.GetState(), CConfigDownload::STATE_REQUESTED);
    close(silent);
    SS::SetServerBase(server.Base().c_str());
    system->SetTimeout(20000);
    SS::ReleaseSystem(system);
    // If the old load's failure were taken for the new request's result, Run would return FAILED
    // here.
    ASSERT_EQ(Run(d), CConfigDownload::STATE_READY);
    EXPECT_EQ(RootText(d.GetDocument()), "7");
}

TEST_F(ConfigDownloadTest, ADocumentLoadedBeforeANewRequestIsNotTakenAsTheNewOne) {
    Serve(kGamePath, "<Config><iOS><RequiredGameBuildVersion>1</RequiredGameBuildVersion></iOS></Config>");
    CConfigDownload d(WithKeys(SConfigDownloadDesc::GameConfig()), &fsm, keys);
    d.SetSignedInQuery(signedIn);
    d.Request();
    // From here until the resume no Update runs, so a result the loader has ready stays untaken.
    ASSERT_TRUE(UpdateUntil(d, CConfigDownload::STATE_LOADING));
    // The loader has read and parsed "1" but no frame has taken it yet when
    // the game resumes and the server holds a newer document.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Replaced before the resume, so whatever the new request fetches can no longer be the first
    // document.
    Serve(kGamePath, "<Config><iOS><RequiredGameBuildVersion>2</RequiredGameBuildVersion></iOS></Config>");
    EventManager::Instance().Post(CEventName("EVENT_GAME_RESUMED"), EventArgNone);
    // Were the finished load accepted for the new request, this would still be READY, but with
    // "1". The text check below is what tells them apart.
    ASSERT_EQ(Run(d), CConfigDownload::STATE_READY);
    EXPECT_EQ(RootText(d.GetDocument()), "2");
}

TEST_F(ConfigDownloadTest, TheRetryWaitsSixtySecondsFromEachFailure) {
    // The lower-case root is refused each time it is fetched, so each attempt fails without
    // touching the server again.
    Serve(kGamePath, "<config/>");
    CConfigDownload d(WithKeys(SConfigDownloadDesc::GameConfig()), &fsm, keys);
    d.SetSignedInQuery(signedIn);
    d.Request();
    ASSERT_EQ(Run(d), CConfigDownload::STATE_FAILED);
    d.Update(30.0f);
    ASSERT_EQ(d.GetState(), CConfigDownload::STATE_FAILED);
    // A resume tries again at once and fails again: a whole minute follows.
    EventManager::Instance().Post(CEventName("EVENT_GAME_RESUMED"), EventArgNone);
    ASSERT_EQ(Run(d), CConfigDownload::STATE_FAILED);
    // The 30 seconds before the resume must not count: 30 + 59 = 89 would be well past the minute,
    // yet the state stays FAILED. Counted from the second failure, 59 + 1.5 = 60.5 is what starts
    // the retry.
    d.Update(59.0f);
    EXPECT_EQ(d.GetState(), CConfigDownload::STATE_FAILED);
    d.Update(1.5f);
    EXPECT_EQ(d.GetState(), CConfigDownload::STATE_REQUESTED);
}

TEST_F(ConfigDownloadTest, ARequestWhileTheFetchRunsReplacesThatFetchInsteadOfLeavingItQueued) {
    // A server that takes the connection and never answers: each fetch holds
    // its place in the streamed-content system until the time-out.
    int silent = -1;
    std::string base;
    ASSERT_NO_FATAL_FAILURE(ListenSilently(silent, base));
    CStreamedContentSystem* system = SS::GetSystem();
    ASSERT_NE(system, nullptr);
    // Long enough that no fetch times out during the test, so the active count changes only
    // through what the download does.
    system->SetTimeout(20000);
    SS::SetServerBase(base.c_str());
    // Counts below are compared with this one, so work that is already active does not disturb
    // them.
    const u32 before = system->GetActiveCount();
    {
        CConfigDownload d(WithKeys(SConfigDownloadDesc::GameConfig()), &fsm, keys);
        d.SetSignedInQuery(signedIn);
        d.Request();
        d.Update(0.016f);
        ASSERT_EQ(d.GetState(), CConfigDownload::STATE_FETCHING);
        ASSERT_TRUE(d.HasFetch());
        EXPECT_EQ(system->GetActiveCount(), before + 1);
        // The game resumes twice while the fetch waits: each resume asks again.
        for (int resume = 0; resume < 2; ++resume) {
            EventManager::Instance().Post(CEventName("EVENT_GAME_RESUMED"), EventArgNone);
            // One Update takes the request to its new fetch. The count stays one above the start
            // only if the earlier fetch was withdrawn; if it were left queued, the count would be
            // two above after the first resume.
            d.Update(0.016f);
            ASSERT_EQ(d.GetState(), CConfigDownload::STATE_FETCHING);
            EXPECT_TRUE(d.HasFetch());
            EXPECT_EQ(system->GetActiveCount(), before + 1) << "after resume " << resume;
        }
    }
    // Gone with its download: nothing it asked for is still queued.
    EXPECT_EQ(system->GetActiveCount(), before);
    close(silent);
    SS::SetServerBase(server.Base().c_str());
    SS::ReleaseSystem(system);
}

// The game's pair: keys from their settings, requested together, updated
// together, each with its own document.
TEST_F(ConfigDownloadTest, TheGamesPairTakesItsKeysFromTheSettingsAndLoadsBothDocuments) {
    Serve(kGamePath, "<Config><iOS><RequiredGameBuildVersion>7</RequiredGameBuildVersion></iOS></Config>");
    Serve(kOnlinePath, "<Config><iOS><RequiredGameBuildVersion>8</RequiredGameBuildVersion></iOS></Config>");
    // Set before the pair is made, since the pair takes its keys from these settings.
    for (const char* name : {CGameConfigDownloads::kGameKeySetting, CGameConfigDownloads::kOnlineKeySetting})
        Platform::SetSetting(name, kKeyHex);
    for (const char* name : {CGameConfigDownloads::kGameCounterSetting, CGameConfigDownloads::kOnlineCounterSetting})
        Platform::SetSetting(name, kCounterHex);
    {
        CGameConfigDownloads pair(&fsm, keys);
        CConfigDownload* both[2] = {&pair.GetGameConfig(), &pair.GetOnlineServiceConfig()};
        for (CConfigDownload* d : both) d->SetSignedInQuery(signedIn);
        // As with a single download, time passing starts nothing before the request.
        pair.Update(1.0f);
        for (CConfigDownload* d : both) EXPECT_EQ(d->GetState(), CConfigDownload::STATE_IDLE);
        pair.RequestAll();
        for (CConfigDownload* d : both) EXPECT_EQ(d->GetState(), CConfigDownload::STATE_REQUESTED);
        // Written out instead of calling Run, because pair.Update moves both downloads in the same
        // frame. A failure of either one ends the loop at once, and the checks after it then
        // report which is not ready.
        for (int i = 0; i < 3000 && !(both[0]->IsReady() && both[1]->IsReady()); ++i) {
            SS::Pump();
            pair.Update(0.016f);
            if (both[0]->GetState() == CConfigDownload::STATE_FAILED || both[1]->GetState() == CConfigDownload::STATE_FAILED)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(both[0]->IsReady());
        ASSERT_TRUE(both[1]->IsReady());
        EXPECT_EQ(RootText(both[0]->GetDocument()), "7");
        EXPECT_EQ(RootText(both[1]->GetDocument()), "8");
        u8 k[16], c[16];
        EXPECT_TRUE(keys->Find("x0", k, c));
        EXPECT_TRUE(keys->Find("dc0", k, c));
    }
    // Its downloads' keys go with it, but for the one kept in the store itself.
    u8 k[16], c[16];
    EXPECT_FALSE(keys->Find("x0", k, c));
    EXPECT_TRUE(keys->Find("dc0", k, c));
    // Null removes a setting, so that later tests do not find these keys.
    for (const char* name : {CGameConfigDownloads::kGameKeySetting, CGameConfigDownloads::kOnlineKeySetting,
                             CGameConfigDownloads::kGameCounterSetting, CGameConfigDownloads::kOnlineCounterSetting})
        Platform::SetSetting(name, nullptr);
}

TEST(ConfigKeySettings, OnlyATextThatFitsAKeyIsTaken) {
    struct Case {
        const char* key;  // null: no setting
        const char* expected;
    } const cases[] = {
        {nullptr, ""},
        {"", ""},
        {"00112233445566778899aabbccddeeff", "00112233445566778899aabbccddeeff"},
        // One character more would be cut into another key: refused whole.
        {"00112233445566778899aabbccddeeff0", ""},
    };
    for (const Case& c : cases) {
        // The same text goes into both settings, so key and counter are held to the same rule.
        Platform::SetSetting("TEST_CONFIG_KEY", c.key);
        Platform::SetSetting("TEST_CONFIG_COUNTER", c.key);
        const SConfigDownloadDesc d =
            CGameConfigDownloads::WithSettings(SConfigDownloadDesc::GameConfig(), "TEST_CONFIG_KEY", "TEST_CONFIG_COUNTER");
        EXPECT_STREQ(d.tKeyHex.c_str(), c.expected) << (c.key ? c.key : "<none>");
        EXPECT_STREQ(d.tCounterHex.c_str(), c.expected) << (c.key ? c.key : "<none>");
        // Filling in the keys must leave the rest of the description alone; the template stands
        // for it here.
        EXPECT_STREQ(d.pszTemplate, SConfigDownloadDesc::GameConfig().pszTemplate);
    }
    Platform::SetSetting("TEST_CONFIG_KEY", nullptr);
    Platform::SetSetting("TEST_CONFIG_COUNTER", nullptr);
}

// The running game has no content server: no fetch is started, the load is
// tried all the same and fails, and the cycle goes on.
TEST_F(ConfigDownloadTest, WithoutAContentServerNoFetchStartsAndTheLoadStillRuns) {
    CStreamedContentSystem* system = SS::GetSystem();
    ASSERT_NE(system, nullptr);
    system->SetServerBase("");
    SS::ReleaseSystem(system);
    CConfigDownload d(WithKeys(SConfigDownloadDesc::OnlineServiceConfig()), &fsm, keys);
    // Shows that the load was really tried: the query is asked although no fetch was started, and
    // its false answer is what makes the load fail.
    bool asked = false;
    d.SetSignedInQuery([&asked] {
        asked = true;
        return false;
    });
    d.Request();
    d.Update(0.016f);
    EXPECT_EQ(d.GetState(), CConfigDownload::STATE_FETCHING);
    EXPECT_FALSE(d.HasFetch());
    // With no fetch to wait for, one more frame is enough to leave FETCHING, ask the query and
    // fail.
    d.Update(0.016f);
    EXPECT_TRUE(asked);
    EXPECT_EQ(d.GetState(), CConfigDownload::STATE_FAILED);
    // Past the sixty seconds, so the failure leads to a new request, as it does when there is a
    // server.
    d.Update(60.5f);
    EXPECT_EQ(d.GetState(), CConfigDownload::STATE_REQUESTED);
}
