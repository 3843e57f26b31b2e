/*
 * Sets up the game's content mounts over a temporary folder and a local web server, then reads
 * through them and inspects the devices behind them. The fixture supplies the folders, server
 * addresses and, unless a subclass says otherwise, the key store that the enciphered mounts depend
 * on. Most tests call SetupStorage on their own CGameStorage, while the last goes through the
 * GameStorage functions that the boot uses. Some mount ids are static and the key store is found
 * globally, so a test must shut its storage down before the next one starts.
 */
#include "core/event/event_manager.h"
#include "game/config/game_config.h"
#include "game/services/game_storage.h"
#include "platform/settings.h"
#include "storage/cache/cache_device.h"
#include "storage/crypt/enciphered_format.h"
#include "storage/fs/deferred_handle.h"
#include "storage/stream/streamed_content.h"
#include "tests/storage2/nginx_server.h"
#include "tests/storage2/storage_fixture.h"

#include <cstring>

namespace {

// Counts the posts of the cache-created event. SetUp clears it for each test.
u32 g_createdPosts = 0;
struct SCounter {
    void On(u32, u32, u32, uptr) { ++g_createdPosts; }
} g_counter;

class GameStorageTest : public StorageTest {
protected:
    void SetUp() override {
        StorageTest::SetUp();
        // The event manager outlives a single test, so only the first one to get here initialises
        // it.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        EventManager::Instance().Subscribe("EVENT_CACHE_STORAGE_DEVICE_CACHE_CREATED",
                                           EventDelegate(&g_counter, &SCounter::On));
        g_createdPosts = 0;
        // Read during SetUp, so a subclass has to change the flag before it calls this.
        if (withKeyStore) {
            IRegistered* r = new CEncryptionKeyStoreFeature;
            ASSERT_EQ(registry.RegisterFeature(CEncryptionKeyStoreFeature::kKey, &r), 1u);
        }
        settings.tQbtvFolder.Assign((dir.Path() / "qbtv").string().c_str());
        settings.tSqlFolder.Assign((dir.Path() / "sql").string().c_str());
        settings.tStreamCacheFolder.Assign((dir.Path() / "cache").string().c_str());
        settings.tServerA.Assign(server.Base().c_str());
        // Nothing is expected to answer at this address: a test that reads content has to be
        // directed to server A.
        settings.tServerB.Assign("http://127.0.0.1:9/b/");
    }
    void TearDown() override {
        // Undoes the setup in reverse: the mounts go before the key store's registry, and both go
        // before the base fixture takes the file system away. A test may already have shut the
        // storage down, so this can be the second call.
        storage.Shutdown(&fsm);
        EventManager::Instance().Unsubscribe("EVENT_CACHE_STORAGE_DEVICE_CACHE_CREATED",
                                             EventDelegate(&g_counter, &SCounter::On));
        registry.Shutdown();
        StorageTest::TearDown();
    }
    // Gives a marker text instead of failing, so a test can expect a refused open with a plain
    // comparison. One read of up to 4096 bytes is made, which is ample for the short files used
    // here.
    std::string ReadAll(const char* path) {
        Pointer<IFileHandle> h;
        fsm.ResolveOpen(CDeferredFileHandle::MODE_READ, h, path, 0);
        if (!h) return "<not opened>";
        std::vector<u8> out(4096);
        Pointer<IFileRequest> r;
        h->Read(r, SFileBuffer{out.data(), out.size()}, 0, 0, out.size());
        // The request has to finish before the buffer and the transferred count are used.
        r->Wait();
        return std::string(out.begin(), out.begin() + r->GetTransferred());
    }
    bool withKeyStore = true;
    ServiceRegistry registry;
    // Built from dir, which belongs to the base class and therefore exists before this member
    // does.
    NginxServer server{dir.Path() / "nginx"};
    SGameStorageSettings settings;
    CGameStorage storage;
};

}  // namespace

TEST_F(GameStorageTest, MountsEveryContentFileSystemAndKeepsTheTwoIds) {
    bool hookRan = false;
    settings.tPlatformHook = [&] {
        hookRan = true;
        // The enciphered mounts exist before the hook, the cache devices after it.
        EXPECT_GE(storage.GetEncryptedMountId(true), 1u);
        EXPECT_EQ(storage.GetSqlMountId(), 0u);
    };
    Write("qbtv/song.txt", "track bytes");
    ASSERT_TRUE(storage.SetupStorage(&fsm, 1, settings));
    EXPECT_TRUE(hookRan);
    EXPECT_EQ(ReadAll("/QBTV/song.txt"), "track bytes");

    Pointer<CCacheStorageDevice> sql = fsm.FindById(storage.GetSqlMountId());
    ASSERT_TRUE(sql);
    EXPECT_EQ(sql->GetCapacity(), 0x800000u);
    ASSERT_GE(CGameStorage::GetStreamCacheMountId(), 1u);
    Pointer<CCacheStorageDevice> cache = fsm.FindById(CGameStorage::GetStreamCacheMountId());
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->GetCapacity(), 0x40000000u);
    // One post, although both a SQL and a stream cache device were mounted.
    EXPECT_EQ(g_createdPosts, 1u);

    // The stream cache fetches through the mounted "/streamed_data".
    ASSERT_GE(CGameStorage::GetStreamedDataMountId(), 1u);
    Pointer<IFilesystem> streamed = fsm.GetDevice(CGameStorage::GetStreamedDataMountId());
    ASSERT_TRUE(streamed);
    // Compares addresses: the cache must use the mounted file system itself, not a second one like
    // it.
    EXPECT_EQ(cache->GetSource().pFilesystem, streamed.Get());

    // Copied first, because the shutdown sets the stored id to 0 and the old id is needed for the
    // last check.
    const u32 streamedId = CGameStorage::GetStreamedDataMountId();
    // Drops the test's own reference, so the shutdown is not observed with the device still held
    // from here.
    streamed.Reset();
    storage.Shutdown(&fsm);
    EXPECT_EQ(CGameStorage::GetStreamedDataMountId(), 0u);
    EXPECT_FALSE(fsm.GetDevice(streamedId));
}

TEST_F(GameStorageTest, EncipheredContentFromTheServerOpensWithTheContentKeySetting) {
    u8 key[16], counter[16] = {};
    ASSERT_TRUE(EncryptionKeyStore::ParseHex16("d4e7a0c2b9f51e38a6c0d7f24b1e9a53", key));
    const std::string plain = "<Config>served</Config>";
    std::vector<u8> file;
    // Enciphers with the key that the settings hold by default, so the mounts can read it back
    // without the test registering anything.
    ASSERT_TRUE(Enciphered::Encipher(reinterpret_cast<const u8*>(plain.data()), plain.size(), key, counter, 8,
                                     file));
    server.Put("misc/a.xml", std::string(file.begin(), file.end()));
    ASSERT_TRUE(storage.SetupStorage(&fsm, 2, settings));
    EXPECT_EQ(ReadAll("/encrypted/streamed_data/misc/a.xml?keyname=content"), plain);
    EXPECT_EQ(ReadAll("/encrypted_fast/streamed_data/misc/a.xml?keyname=content"), plain);
    // No key is registered under this name, so the open itself fails rather than returning
    // unreadable text.
    EXPECT_EQ(ReadAll("/encrypted/streamed_data/misc/a.xml?keyname=other"), "<not opened>");
}

TEST_F(GameStorageTest, AnotherContentKeySettingIsTheOneRegistered) {
    settings.tContentKey.Assign("00112233445566778899aabbccddeeff");
    ASSERT_TRUE(storage.SetupStorage(&fsm, 1, settings));
    u8 key[16], counter[16];
    ASSERT_TRUE(CEncryptionKeyStoreFeature::Find()->Find(CGameStorage::kKeyName, key, counter));
    // The first and last bytes differ, which catches a key that was parsed backwards or only in
    // part.
    EXPECT_EQ(key[0], 0x00);
    EXPECT_EQ(key[15], 0xff);
}

TEST_F(GameStorageTest, AContentKeySettingThatIsNotHexIsRefusedAndReported) {
    // The right length, 32 characters, but the last one is not a hex digit.
    settings.tContentKey.Assign("d4e7a0c2b9f51e38a6c0d7f24b1e9a5z");
    EXPECT_FALSE(storage.SetupStorage(&fsm, 1, settings));
    u8 key[16], counter[16];
    EXPECT_FALSE(CEncryptionKeyStoreFeature::Find()->Find(CGameStorage::kKeyName, key, counter));
}

TEST(GameStorageServer, DataSourceChoosesTheServerAndItsFlag) {
    SGameStorageSettings s;
    s.tServerA.Assign("http://a.invalid/");
    s.tServerB.Assign("http://b.invalid/");
    struct Case {
        u32 source;
        bool chosen;
        u32 flag;
        const char* url;
    } cases[] = {{1, true, 0, "http://a.invalid/"},
                 {2, true, 0, "http://a.invalid/"},
                 {0, true, 1, "http://b.invalid/"},
                 {3, false, 0, ""}};
    for (const Case& c : cases) {
        // Starts with values that no row expects, so the refused source 3 must be seen to write
        // flag 0 and an empty address instead of leaving the old ones.
        u32 flag = 99;
        CFixedString<260> url("stale");
        EXPECT_EQ(CGameStorage::ChooseServer(c.source, s, flag, url), c.chosen) << c.source;
        EXPECT_EQ(flag, c.flag) << c.source;
        EXPECT_STREQ(url.c_str(), c.url) << c.source;
    }
}

class GameStorageNoKeys : public GameStorageTest {
protected:
    void SetUp() override {
        // Must precede the base SetUp, which decides there whether to register the key store.
        withKeyStore = false;
        GameStorageTest::SetUp();
    }
};

TEST_F(GameStorageNoKeys, NoKeyStoreFeatureLeavesTheEncipheredMountsOutAndSaysSo) {
    // The result is false although other mounts succeed, so a false return does not mean that
    // nothing was mounted.
    EXPECT_FALSE(storage.SetupStorage(&fsm, 1, settings));
    EXPECT_EQ(storage.GetEncryptedMountId(false), 0u);
    EXPECT_GE(CGameStorage::GetStreamCacheMountId(), 1u);  // the rest still mounts
}

TEST_F(GameStorageTest, TheGameConfigurationsDataSourceChoosesTheServer) {
    CGameConfig* config = GameConfig::Create();
    const u32 before = config->QBTVDataSource;
    config->QBTVDataSource = 2;
    // This overload takes no source number; it reads the one in the game configuration, and 2
    // leads to server A.
    ASSERT_TRUE(storage.SetupStorage(&fsm, settings));
    CStreamedContentSystem* system = SS::GetSystem();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->GetServerBase(), server.Base());
    // Gives back what GetSystem handed out, before the fixture tears the storage down.
    SS::ReleaseSystem(system);
    config->QBTVDataSource = before;
}

// The boot's mounts take the content key from the platform setting when one
// is given, and keep the built-in key otherwise. A text longer than a key is
// not cut down to one.
TEST_F(GameStorageTest, TheBootTakesTheContentKeyFromThePlatformSetting) {
    const char* kName = GameStorage::kContentKeySetting;
    // The refused rows are a key with two digits too many, one of half the length, and one of the
    // right length that ends in a letter outside hex.
    struct Case {
        const char* setting;  // null: not given
        const char* key;      // null: no key registered
    } cases[] = {
        {nullptr, "d4e7a0c2b9f51e38a6c0d7f24b1e9a53"},
        {"00112233445566778899aabbccddeeff", "00112233445566778899aabbccddeeff"},
        {"00112233445566778899aabbccddeeff77", nullptr},
        {"0011223344556677", nullptr},
        {"00112233445566778899aabbccddeefz", nullptr},
    };
    for (const Case& c : cases) {
        GameStorage::SetSettings(settings);
        Platform::SetSetting(kName, c.setting);
        EncryptionKeyStore* keys = CEncryptionKeyStoreFeature::Find();
        ASSERT_NE(keys, nullptr);
        // Clears the key left by the row before; otherwise a refused setting would still find that
        // one and look accepted.
        keys->RemoveKey(CGameStorage::kKeyName);
        GameStorage::Setup(&fsm);
        u8 key[16], counter[16], want[16];
        // Looked up before the shutdown, while the setup is in place. The assertions wait until
        // the storage and the setting are cleaned up, so a failing row leaves neither behind.
        const bool found = keys->Find(CGameStorage::kKeyName, key, counter);
        GameStorage::Shutdown();
        Platform::SetSetting(kName, nullptr);
        ASSERT_EQ(found, c.key != nullptr) << (c.setting ? c.setting : "none");
        if (!c.key) continue;
        ASSERT_TRUE(EncryptionKeyStore::ParseHex16(c.key, want));
        EXPECT_EQ(std::memcmp(key, want, 16), 0) << (c.setting ? c.setting : "none");
    }
    // Restores default settings, since these are kept outside the fixture and name its temporary
    // folders.
    GameStorage::SetSettings(SGameStorageSettings());
}
