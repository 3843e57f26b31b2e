// The overview tile over the real inventory (SQLite on its worker thread),
// the real asset manager loading its pictures as textures on Mesa, and the
// real menu system holding the channel-mode screens its action opens.
#include "online/clients/overview_feed.h"

#include "app/channel_panels_hooks.h"
#include "ui/frontend/channel_nonplaying_model.h"
#include "ui/frontend/channel_panels.h"

#include "channel/channel_features.h"
#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "game/services/game_parameters.h"
#include "game/rules/vanta/stored_statements.h"
#include "render/asset/texture_file.h"
#include "storage/crypt/key_store.h"
#include "tests/playcomponents/shop_fixture.h"
#include "tests/render2/render_fixture.h"
#include "ui/menus/channel_overview_screens.h"
#include "ui/menus/menu_system.h"
#include "tests/support/wall_wait.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

TEST(OverviewFeedRules, ThePictureTypeOfATargetAndSlot) {
    struct Case {
        i32 target;
        u32 slot;
        i32 type;  // -1: none
    } cases[] = {
        {CRM_TARGET_TRACK, 0, 102},        {CRM_TARGET_TRACK, 2, 103},        {CRM_TARGET_TRACK, 6, 101},
        {CRM_TARGET_TRACK, 1, -1},         {CRM_TARGET_PREMIUM_SHOW, 1, 105}, {CRM_TARGET_PREMIUM_SHOW, 0, 104},
        {CRM_TARGET_HIGHWAY, 3, 107},      {CRM_TARGET_HIGHWAY, 5, 106},      {CRM_TARGET_PLAYER_CARD, 4, 108},
        {CRM_TARGET_PLAYER_CARD, 5, -1},   {CRM_TARGET_NONE, 0, -1},
    };
    // One target has several types depending on the slot: a track's picture is 102 in slot 0 but
    // 101 in slot 6, and slot 1 has none for a track. The value is compared only where a type is
    // expected; otherwise just the false result counts.
    for (const Case& c : cases) {
        i32 type = -1;
        EXPECT_EQ(COverviewFeed::PictureType(c.target, c.slot, type), c.type != -1) << c.target << " " << c.slot;
        if (c.type != -1) {
            EXPECT_EQ(type, c.type) << c.target << " " << c.slot;
        }
    }
}

TEST(OverviewFeedRules, ThePictureOfTheSlotsSizeOrNearestAspectIsTaken) {
    struct Case {
        bool found;
        u32 cw, ch, w, h;
        bool takes;
    } cases[] = {
        {false, 0, 0, 600, 600, true},      // the first row seen
        {true, 600, 600, 560, 508, true},   // the slot's own size always
        {true, 600, 600, 1120, 1016, true}, // the slot's aspect
        {true, 1120, 1016, 600, 600, false},
        {true, 600, 600, 300, 300, true},   // the same distance: the later row
        {true, 1120, 1016, 560, 508, true},
    };
    // The first argument is slot 1, whose own size is 560 by 508, an aspect of about 1.10. A
    // square picture is about 0.10 away from that and 1120 by 1016 not at all, so the latter
    // replaces a 600 by 600 picture but not the other way round. A tie goes to the later row.
    for (const Case& c : cases)
        EXPECT_EQ(COverviewFeed::TakesRow(1, c.found, c.cw, c.ch, c.w, c.h), c.takes) << c.w << "x" << c.h;
}

TEST(OverviewFeedRules, EachKindFallsBackToItsOwnContent) {
    struct Case {
        u32 kind, tile;
        const char* title;
        const char* button;
        i32 target;
    } cases[] = {
        {1, 0, "STR_PREMIUMSHOWS", "STR_PLAY_PREMIUM_SHOWS", CRM_TARGET_PREMIUM_SHOW},
        {2, 0, "STR_HIGHWAYS", "STR_BUY_HIGHWAYS", CRM_TARGET_HIGHWAY},
        {3, 0, "PLT_STR_PLAYER_CARDS", "STR_BUY_PLAYERCARDS", CRM_TARGET_PLAYER_CARD},
        {0, 4, "STR_NEW_MUSIC", "STR_AVAILABLE_IN_THE_CATALOG", CRM_TARGET_TRACK},
        {0, 3, "STR_NEW_MUSIC", "STR_VIEW_ALL_NEW_SONGS", CRM_TARGET_TRACK},
        {9, 4, "STR_NEW_MUSIC", "STR_AVAILABLE_IN_THE_CATALOG", CRM_TARGET_TRACK},
    };
    for (const Case& c : cases) {
        CCRMItem r;
        // The last row shows that an unknown kind is treated as new music. For new music the tile
        // picks the button text, which differs between tiles 3 and 4.
        COverviewFeed::MakeFallback(c.kind, c.tile, r);
        EXPECT_EQ(r.m_iMessageType, CRM_TYPE_CUSTOM_ITEM);
        EXPECT_EQ(r.m_uOperation, u32(CRM_OPERATION_VIEW));
        EXPECT_EQ(r.m_uActionTargetIdCount, 0u);
        EXPECT_EQ(r.m_iActionTargetType, c.target);
        EXPECT_STREQ(r.m_tDisplay.m_aszTexts[0].c_str(), "STR_CHECK_OUT");
        EXPECT_STREQ(r.m_tDisplay.m_aszTexts[1].c_str(), c.title);
        // A single blank, not an empty text; it is trimmed away once a tile takes the record.
        EXPECT_STREQ(r.m_tDisplay.m_aszTexts[2].c_str(), " ");
        EXPECT_STREQ(r.m_tDisplay.m_aszTexts[3].c_str(), c.button);
        for (const SCrmContentEntry& e : r.m_tDisplay.m_aEntries) EXPECT_EQ(e.m_iTargetID, -1);
    }
}

TEST(OverviewFeedRules, ANewTileAndItsConfiguration) {
    COverviewFeed feed;
    EXPECT_EQ(feed.GetTile(), 0xFFFFFFFFu);
    EXPECT_EQ(feed.GetSlot(), 0u);
    EXPECT_EQ(feed.GetKind(), 0u);
    EXPECT_EQ(feed.GetState(), u32(COverviewFeed::kIdle));
    // A new tile counts as changed before a record is set, so a test has to call ClearChanged()
    // before it can check that some call raises the flag.
    EXPECT_TRUE(feed.IsChanged());
    EXPECT_FALSE(feed.IsValid());
    EXPECT_FALSE(feed.IsFallbackUsed());
    EXPECT_EQ(feed.GetRecord().m_iMessageType, CRM_TYPE_INVALID);
    feed.ConfigureTile(4, 6, 3);
    EXPECT_EQ(feed.GetTile(), 4u);
    EXPECT_EQ(feed.GetSlot(), 6u);
    EXPECT_EQ(feed.GetKind(), 3u);
    // Each argument is judged alone: tile 9 is taken in the same call that refuses slot 7 and kind
    // 4 and keeps 6 and 3.
    feed.ConfigureTile(9, 7, 4);  // slot and kind out of range: kept
    EXPECT_EQ(feed.GetTile(), 9u);
    EXPECT_EQ(feed.GetSlot(), 6u);
    EXPECT_EQ(feed.GetKind(), 3u);
}

// The default-asset key and counter come from the game parameters of the
// inventory's definitions, once the store has loaded them.
class OverviewFeedParameters : public ::testing::Test {
protected:
    void SetUp() override {
        // The event manager is shared by the tests of the process, and an earlier one may have
        // left it initialised.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        // The key has 32 hexadecimal digits, enough for 16 bytes; the counter has four, enough for
        // two, which puts the padding to the test.
        RunSql(world.definitions(),
               "DROP TABLE GameParameter;"
               "CREATE TABLE GameParameter(Name TEXT, Type INTEGER, Value TEXT);"
               "INSERT INTO GameParameter VALUES('DefaultAssetsEncryptionKey', 0, '00112233445566778899aabbccddeeff'),"
               "('DefaultAssetsEncryptionCounter', 0, 'FF0E');");
        manager = world.feature;
        // Subscribed before Load() posts its event; a later subscription would miss it.
        store.SubscribeEvents();
    }
    void TearDown() override {
        // The event manager and the reference table outlive this fixture, so the store's
        // subscriptions and the key store look-up are taken out of them here.
        store.UnsubscribeEvents();
        ContentReferenceTable::Instance().SetKeyStoreLookup(nullptr);
    }
    static EncryptionKeyStore& Keys() {
        // Made on first use and never deleted, so the pointer the look-up returns stays valid
        // through each test and through static destruction at exit.
        static EncryptionKeyStore* store = [] {
            auto* s = new EncryptionKeyStore;
            s->SetHeap(nullptr);
            return s;
        }();
        return *store;
    }
    static std::string KeyName(u32 kind, i32 id) {
        CFixedString<32> k;
        ContentKeyName::Make(k, kind, id);
        return k.c_str();
    }
    void Load() {
        // The key of the default assets is put into the store that this look-up returns, so it has
        // to be set before a feed is created.
        ContentReferenceTable::Instance().SetKeyStoreLookup([]() -> EncryptionKeyStore* { return &Keys(); });
        manager->AnnounceInitialised();
        EventManager::Instance().Post(CEventName("EVENT_QBTV_INVENTORY_UPDATED"), EventArgNone);
        EventManager::Instance().Dispatch();
        // The parameters read the published database: the store's own
        // connection, with the definitions attached.
        ASSERT_TRUE(world.Open(&world.inventory->GetStore().GetDatabase()));
        // The parameters do not arrive at once, so the store and the world are stepped in turn
        // until they are there. The result of the wait is not looked at: a timeout shows in the
        // HasParameters() assertion below.
        WaitWallTime([&] { return store.HasParameters(); }, [&] {
            store.Update();
            world.Frame();
        });
        store.Update();
        ASSERT_TRUE(store.HasParameters());
    }
    CShopWorld world;
    CDatabaseDownloadManager* manager = nullptr;
    CGameParameters store;
};

TEST_F(OverviewFeedParameters, TheDefaultAssetsTakeTheKeyAndCounterOfTheParameters) {
    Load();
    // The baseline for the two listener checks. The block below ends the feed's life early so that
    // the work of its destructor can be checked.
    const u32 before = store.GetListenerCount();
    {
        COverviewFeed feed(&store);  // parameters already held: told at once
        EXPECT_EQ(store.GetListenerCount(), before + 1);
        const ContentHandle& h = feed.GetDefaultAssetHandle();
        EXPECT_TRUE(h.IsLive());
        EXPECT_EQ(h.GetKind(), 15u);
        EXPECT_EQ(h.GetIndex(), 0);
        EXPECT_EQ(ContentReferenceTable::Instance().GetCount(15, 0), 1);
        // Byte i from digits 2i and 2i + 1; bytes past a short text are 0.
        u8 key[16], counter[16];
        ASSERT_TRUE(Keys().Find(KeyName(15, 0).c_str(), key, counter));
        const u8 expectedKey[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                    0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
        // The fourteen elements not listed are zero by the language's rules, which matches "FF0E"
        // giving just two bytes.
        const u8 expectedCounter[16] = {0xFF, 0x0E};
        EXPECT_EQ(std::memcmp(key, expectedKey, 16), 0);
        EXPECT_EQ(std::memcmp(counter, expectedCounter, 16), 0);
    }
    EXPECT_EQ(store.GetListenerCount(), before) << "the destructor removes its listener";
    EXPECT_EQ(ContentReferenceTable::Instance().GetCount(15, 0), 0) << "and releases the handle";
}

TEST(OverviewFeedRules, AFeedWithoutParametersHasNoDefaultAssets) {
    COverviewFeed feed;
    EXPECT_FALSE(feed.GetDefaultAssetHandle().IsLive());
}

// Streamed pictures come from a folder: the query part ("?keyname=") names
// the key an enciphered mount would use, and is dropped here.
class CKeylessFolder final : public IFilesystem {
public:
    explicit CKeylessFolder(const SNativeFilesystemDesc& desc) : m_inner(new CNativeFilesystem(desc)) {}
    bool OnUnmount() override { return true; }
    void OpenRead(Pointer<IFileHandle>& out, const char* path) override { m_inner->OpenRead(out, Strip(path).c_str()); }
    void OpenWrite(Pointer<IFileHandle>& out, const char* path, u64 size) override {
        m_inner->OpenWrite(out, Strip(path).c_str(), size);
    }
    void OpenUpdate(Pointer<IFileHandle>& out, const char* path, u64 size) override {
        m_inner->OpenUpdate(out, Strip(path).c_str(), size);
    }
    const char* GetName() override { return "KeylessFolder"; }

private:
    static std::string Strip(const char* path) {
        // A null path becomes an empty one. Without a question mark find() gives npos and substr()
        // keeps the whole text; "art/own.img?keyname=s0" becomes "art/own.img".
        std::string p = path ? path : "";
        return p.substr(0, p.find('?'));
    }
    Pointer<CNativeFilesystem> m_inner;
};


class OverviewFeedTest : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        // A fatal failure in the base class returns from its SetUp() alone; going on would use a
        // file system manager that may not exist.
        if (HasFatalFailure()) return;
        SNativeFilesystemDesc d;
        d.tBasePath.Assign(pictures.Path().string().c_str());
        u32 id = 0;
        // The temporary folder appears as /streamed_data, where the pictures' paths point and
        // where WritePicture() puts its files.
        ASSERT_EQ(m_fsm->Mount("/streamed_data", new CKeylessFolder(d), 200, &id), 0u);
        // The two stored queries answer with fixed rows, highway 31 and player card 41, which the
        // action test asks for. Each doubled quote becomes a single one inside the stored
        // statement.
        RunSql(world.shop(),
               "CREATE TABLE PremiumShow(Name TEXT, Id INTEGER, StartTime INTEGER, Validity INTEGER, Extra1 INTEGER, "
               "Extra2 INTEGER, Extra3 INTEGER, EncryptionKey BLOB, EncryptionCounter BLOB);"
               "CREATE TABLE PremiumShowTrack(PremiumShowId INTEGER, TrackId INTEGER);"
               "CREATE TABLE AssetTypeMetadata(Type INTEGER, Category INTEGER, Kind INTEGER, Version INTEGER, "
               "Width INTEGER, Height INTEGER, PathPattern TEXT);"
               "CREATE TABLE AssetRevision(Id INTEGER, Type INTEGER, Revision INTEGER);"
               "CREATE TABLE SqlQuery(Id INTEGER PRIMARY KEY, Query TEXT, Name TEXT);"
               "INSERT INTO SqlQuery(Name, Query) VALUES('ShopGetAllHighways', 'SELECT 31, 0, 0, 0, 0, 0, 0, 0, 0, ''Chrome'', 0, "
               "0, 0, 0, 0, NULL, NULL;');"
               "INSERT INTO SqlQuery(Name, Query) VALUES('ShopGetAllPlayerCardsAvailable', 'SELECT 41, 0, 0, 0, 0, 0, 0, 0, 0, "
               "''Ace'', 0, 0, 0, 0, NULL, NULL;');");
        // Track 12 is on offer, track 13 is not purchasable and not held.
        RunSql(world.definitions(),
               "INSERT INTO Track(Id, Artist, Title, EncryptionKey, EncryptionCounter, ReleasedToCatalogue) VALUES"
               "(12, 'Band', 'Song', zeroblob(16), zeroblob(16), 5), (13, 'Other', 'Tune', NULL, NULL, 5);");
        // Show 70 contains track 12. Track 13 has a shop row too, but with IsPurchasable 0, so a
        // test can use a track that exists and yet is not on offer.
        RunSql(world.shop(),
               "INSERT INTO ShopTrack(ShopItemId, TrackId, IsPurchasable) VALUES(1012, 12, 1), (1013, 13, 0);"
               "INSERT INTO PremiumShow VALUES('Live Night', 70, 0, 4102444800000, 0, 0, 0, NULL, NULL);"
               "INSERT INTO PremiumShowTrack VALUES(70, 12);");
        ASSERT_TRUE(world.Open());
        ASSERT_TRUE(repository.Load(*world.inventory));
        // Load() alone does not finish the reading; Drain() lets the worker complete it, after
        // which the state can be checked. The repository is installed once it is complete.
        ASSERT_TRUE(world.Drain());
        ASSERT_EQ(repository.GetLoadState(), CSqlQueryRepository::kLoadDone);
        CSqlQueryRepository::Install(&repository);
    }
    void TearDown() override {
        // The feed goes first, while the query repository, the inventory and the renderer it may
        // use are still there. The two global pointers are cleared next, since they must not
        // outlast this fixture's members.
        feed.reset();
        CSqlQueryRepository::Install(nullptr);
        InventoryCache::SetInventory(nullptr);
        RenderFixture::TearDown();
    }

    // A picture type of the catalog: rows of (id, revision) for it.
    void AddPictureType(i32 type, i32 category, u32 w, u32 h, const char* pattern) {
        // Kind is 4 and version 1 for each type added here, so {version} becomes "1" in the
        // expected paths; {revision} comes from the row that AddPicture() writes.
        world.WriteShop("INSERT INTO AssetTypeMetadata VALUES(" + std::to_string(type) + ", " +
                                 std::to_string(category) + ", 4, 1, " + std::to_string(w) + ", " +
                                 std::to_string(h) + ", '" + pattern + "');");
    }
    void AddPicture(i32 id, i32 type, i32 revision) {
        world.WriteShop("INSERT INTO AssetRevision VALUES(" + std::to_string(id) + ", " + std::to_string(type) +
                                 ", " + std::to_string(revision) + ");");
    }
    // A texture file where a streamed path (without its query) finds it.
    void WritePicture(const std::string& streamedPath) {
        // The path must begin with the mount point, which is cut off by its length. The query goes
        // as in CKeylessFolder, so both sides name the same file.
        std::string rest = streamedPath.substr(std::string("/streamed_data/").size());
        rest = rest.substr(0, rest.find('?'));
        // The cast is needed because tolower() is undefined for negative values, which a plain
        // char can have.
        for (char& c : rest) c = char(std::tolower(static_cast<unsigned char>(c)));
        const std::filesystem::path file = pictures.Path() / rest;
        std::filesystem::create_directories(file.parent_path());
        const std::vector<u8> img = TextureFile::WriteRGBA(2, 2, {std::vector<u8>(16, 90)});
        // The stream is a temporary, so the file is closed and complete when this statement ends.
        std::ofstream(file.string(), std::ios::binary).write(reinterpret_cast<const char*>(img.data()), img.size());
    }
    static std::string KeyName(u32 kind, i32 id) {
        CFixedString<32> k;
        ContentKeyName::Make(k, kind, id);
        return k.c_str();
    }
    COverviewFeed& Feed(u32 tile, u32 slot, u32 kind) {
        // Each call replaces the tile, so a reference from an earlier call must not be used
        // afterwards. The tile is configured before a test sets a record, since the slot decides
        // which picture is looked up.
        feed = std::make_unique<COverviewFeed>();
        feed->ConfigureTile(tile, slot, kind);
        feed->SetMenuSystem(&menus);
        return *feed;
    }
    // Frames until the tile is settled: valid, or failed with its fallback used.
    void Settle() {
        const auto settled = [&] {
            // A failed tile is settled only once its fallback has been tried: a first failure is
            // passed through, since the next Update() swaps the fallback in. A new tile is idle
            // too, so a record has to be set before Settle() is called.
            return feed->GetState() == COverviewFeed::kIdle ||
                   (feed->GetState() == COverviewFeed::kFailed && feed->IsFallbackUsed());
        };
        const bool done = WaitWallTime(settled, [&] {
            // Inventory, textures and tile are stepped in this order, so that an answer or a
            // texture arriving in one step can reach the tile in the same step.
            world.Frame();
            ResourceRegistry::Instance().Update();
            feed->Update();
        });
        if (!done) FAIL() << "the tile never settled, state " << feed->GetState();
        // A settled failure must be final: three more updates must not start another attempt. The
        // tests look at the state afterwards.
        if (feed->GetState() == COverviewFeed::kFailed)
            for (int k = 0; k < 3; ++k) feed->Update();  // it stays there
    }
    // The entry's id is what the catalog checks and finds a picture for; the action's id is the
    // item to open. No image path is set, so the picture has to be looked up.
    static CCRMItem TrackRecord(i32 entryId, u32 actionId) {
        CCRMItem r;
        r.m_iMessageType = CRM_TYPE_CUSTOM_ITEM;
        r.m_uOperation = CRM_OPERATION_BUY;
        r.m_auActionTargetId[0] = actionId;
        r.m_uActionTargetIdCount = 1;
        r.m_iActionTargetType = CRM_TARGET_TRACK;
        r.m_tDisplay.m_aEntries[0].m_iTargetID = entryId;
        r.m_tDisplay.m_aEntries[0].m_iTargetType = CRM_TARGET_TRACK;
        return r;
    }
    // A record whose entry 0 is a picture of its own.
    CCRMItem PictureRecord(u32 operation, i32 target, i32 actionId) {
        CCRMItem r;
        r.m_iMessageType = CRM_TYPE_CUSTOM_ITEM;
        r.m_uOperation = operation;
        r.m_iActionTargetType = target;
        // A negative id leaves the list empty, which stands for an action without a certain item.
        if (actionId >= 0) {
            r.m_auActionTargetId[0] = u32(actionId);
            r.m_uActionTargetIdCount = 1;
        }
        // Having a path of its own, an entry needs no picture from the catalog. Entries 0 and 2
        // share one file, and the filled entry 2 keeps the premium logo from being put in.
        const std::string path = "/streamed_data/art/own.img?keyname=s0";
        WritePicture(path);
        r.m_tDisplay.m_aEntries[0].m_szImagePath.Assign(path.c_str());
        r.m_tDisplay.m_aEntries[2].m_szImagePath.Assign(path.c_str());
        return r;
    }

    TempDir pictures;
    CShopWorld world;
    CSqlQueryRepository repository;
    CMenuSystem menus;
    std::unique_ptr<COverviewFeed> feed;
};

TEST_F(OverviewFeedTest, ATrackOnOfferGetsItsPictureLoadedAndTheTileBecomesValid) {
    AddPictureType(201, 200, 400, 400, "tracks/{id}/cover/v{version}/r{revision}/wide.img");
    AddPictureType(202, 200, 508, 508, "tracks/{id}/cover/v{version}/r{revision}/square.img");
    AddPicture(12, 201, 3);
    AddPicture(12, 202, 3);
    const std::string expected = "/streamed_data/tracks/12/cover/v1/r3/square.img?keyname=" + KeyName(3, 12);
    WritePicture(expected);
    CCRMItem r = TrackRecord(12, 12);
    // Spaces, tabs and line ends are trimmed at both ends of a text. The third text is left empty,
    // and the tile fills it with artist and title from the Track row.
    r.m_tDisplay.m_aszTexts[0].Assign("  Hot \r\n");
    r.m_tDisplay.m_aszTexts[3].Assign("\tSTR_BUY_NOW ");
    COverviewFeed& f = Feed(1, 0, COverviewFeed::kNewMusic);
    f.ClearChanged();
    f.SetRecord(r);
    EXPECT_TRUE(f.IsChanged());
    EXPECT_EQ(f.GetState(), u32(COverviewFeed::kPictures));
    Settle();
    ASSERT_TRUE(f.IsValid());
    EXPECT_FALSE(f.IsFallbackUsed());
    const SCrmData& d = f.GetRecord().m_tDisplay;
    EXPECT_EQ(d.m_aEntries[0].m_bAvailable, 1u);
    EXPECT_STREQ(d.m_aEntries[0].m_szImagePath.c_str(), expected.c_str());
    EXPECT_STREQ(d.m_aszTexts[0].c_str(), "Hot");
    EXPECT_STREQ(d.m_aszTexts[2].c_str(), "Band // Song");
    EXPECT_STREQ(d.m_aszTexts[3].c_str(), "STR_BUY_NOW");
    EXPECT_TRUE(f.IsText2Present());
    EXPECT_FALSE(f.IsText1Present());
    EXPECT_EQ(d.m_tContent.GetKind(), 3u);
    EXPECT_EQ(d.m_tContent.GetIndex(), 12);
    // The texture is found under the full path, query included, although the file was stored
    // without it.
    EXPECT_TRUE(CTexture::FindDirect(expected.c_str()));
}

TEST_F(OverviewFeedTest, ATrackThatIsNotOnOfferShowsTheNewMusicFallback) {
    AddPictureType(202, 200, 508, 508, "tracks/{id}/square.img");
    AddPicture(13, 202, 1);
    // Its picture exists: only the catalog check fails the tile.
    WritePicture("/streamed_data/tracks/13/square.img?keyname=" + KeyName(3, 13));
    AddPictureType(102, 100, 508, 508, "default/v{version}/r{revision}/new_music.img");
    // The fallback asks for type 102, that of a track target in slot 0. The pattern has no {id},
    // so 900 appears nowhere in the path, while version 1 and revision 2 do.
    AddPicture(900, 102, 2);
    // The default pictures carry the key name of kind 15 and id 0, not that of a track.
    const std::string fallbackPicture = "/streamed_data/default/v1/r2/new_music.img?keyname=" + KeyName(15, 0);
    WritePicture(fallbackPicture);
    COverviewFeed& f = Feed(4, 0, COverviewFeed::kNewMusic);
    f.SetRecord(TrackRecord(13, 13));
    Settle();
    ASSERT_TRUE(f.IsValid());
    EXPECT_TRUE(f.IsFallbackUsed());
    const SCrmData& d = f.GetRecord().m_tDisplay;
    EXPECT_STREQ(d.m_aszTexts[1].c_str(), "STR_NEW_MUSIC");
    EXPECT_STREQ(d.m_aszTexts[3].c_str(), "STR_AVAILABLE_IN_THE_CATALOG");
    EXPECT_STREQ(d.m_aszTexts[2].c_str(), "") << "the blank is trimmed";
    EXPECT_FALSE(f.IsText2Present());
    EXPECT_TRUE(f.IsText1Present());
    EXPECT_STREQ(d.m_aEntries[0].m_szImagePath.c_str(), fallbackPicture.c_str());
}

TEST_F(OverviewFeedTest, TwoEntriesOfTheSameTargetMarkOnlyTheFirstAndTheTileFallsBack) {
    AddPictureType(202, 200, 508, 508, "tracks/{id}/square.img");
    AddPicture(12, 202, 1);
    CCRMItem r = TrackRecord(12, 12);
    // The same id as entry 0. One entry is marked and the second stays unmarked, and a single
    // unmarked entry is enough to fail the whole tile.
    r.m_tDisplay.m_aEntries[1].m_iTargetID = 12;
    r.m_tDisplay.m_aEntries[1].m_iTargetType = CRM_TARGET_HIGHWAY;  // the type is not compared
    COverviewFeed& f = Feed(1, 0, COverviewFeed::kNewMusic);
    f.SetRecord(r);
    // The catalog checks alone: entry 0 marked, entry 1 not.
    ASSERT_TRUE(world.Drain());
    EXPECT_EQ(f.GetRecord().m_tDisplay.m_aEntries[0].m_bAvailable, 1u);
    EXPECT_EQ(f.GetRecord().m_tDisplay.m_aEntries[1].m_bAvailable, 0u);
    // Drain() has let the answers in without stepping the tile; this single update turns the
    // failure into the fallback.
    f.Update();
    EXPECT_TRUE(f.IsFallbackUsed());
    EXPECT_EQ(f.GetRecord().m_iActionTargetType, CRM_TARGET_TRACK);
    EXPECT_STREQ(f.GetRecord().m_tDisplay.m_aszTexts[1].c_str(), "STR_NEW_MUSIC");
}

TEST_F(OverviewFeedTest, APremiumShowActionWithoutAThirdPictureGetsTheLogo) {
    COverviewFeed& f = Feed(1, 1, COverviewFeed::kPremiumShows);
    CCRMItem r = PictureRecord(CRM_OPERATION_PLAY, CRM_TARGET_PREMIUM_SHOW, 70);
    r.m_tDisplay.m_aEntries[2].m_szImagePath.Assign("");
    // The empty third path is replaced by the logo within SetRecord() itself, so it can be checked
    // before the tile settles.
    f.SetRecord(r);
    EXPECT_STREQ(f.GetRecord().m_tDisplay.m_aEntries[2].m_szImagePath.c_str(), COverviewFeed::kPremiumLogo);
    // With its own third picture the record keeps it.
    f.SetRecord(PictureRecord(CRM_OPERATION_PLAY, CRM_TARGET_PREMIUM_SHOW, 70));
    EXPECT_STRNE(f.GetRecord().m_tDisplay.m_aEntries[2].m_szImagePath.c_str(), COverviewFeed::kPremiumLogo);
    Settle();
    ASSERT_TRUE(f.IsValid());
    EXPECT_STREQ(f.GetRecord().m_tDisplay.m_aszTexts[2].c_str(), "Live Night") << "the show's name is the title";
}

TEST_F(OverviewFeedTest, APlayerCardTileWithoutPictureOrTargetAsksForItsSlotsType) {
    // Type 108 is the player card's picture for slot 4, by the rule tested above. This row gives
    // the only picture the tile can use, as the record has neither a path nor an id.
    AddPictureType(108, 100, 508, 352, "cards/banner.img");
    AddPicture(1, 108, 1);
    WritePicture("/streamed_data/cards/banner.img?keyname=" + KeyName(15, 0));
    CCRMItem r;
    r.m_iMessageType = CRM_TYPE_CUSTOM_ITEM;
    r.m_uOperation = CRM_OPERATION_VIEW;
    r.m_iActionTargetType = CRM_TARGET_PLAYER_CARD;
    COverviewFeed& f = Feed(2, 4, COverviewFeed::kPlayerCards);
    f.SetRecord(r);
    Settle();
    EXPECT_TRUE(f.IsValid());
    EXPECT_FALSE(f.IsFallbackUsed());
    // In slot 5 the pair has no type: the record fails, and so does the
    // fallback (the same pair); the tile stays failed.
    COverviewFeed& g = Feed(2, 5, COverviewFeed::kPlayerCards);
    g.SetRecord(r);
    Settle();
    EXPECT_FALSE(g.IsValid());
    EXPECT_TRUE(g.IsFallbackUsed());
    EXPECT_EQ(g.GetState(), u32(COverviewFeed::kFailed));
    // A new record starts afresh.
    g.SetRecord(PictureRecord(CRM_OPERATION_VIEW, CRM_TARGET_PLAYER_CARD, -1));
    EXPECT_FALSE(g.IsFallbackUsed());
    Settle();
    // Slot 5 still has no type for this target, but this record brings its own picture and needs
    // none.
    EXPECT_TRUE(g.IsValid());
}

TEST_F(OverviewFeedTest, AMissingPictureFileFailsTheBatchAndTheTileFallsBack) {
    COverviewFeed& f = Feed(1, 0, COverviewFeed::kHighways);
    CCRMItem r;
    r.m_iMessageType = CRM_TYPE_CUSTOM_ITEM;
    r.m_uOperation = CRM_OPERATION_VIEW;
    r.m_iActionTargetType = CRM_TARGET_HIGHWAY;
    // Nothing is written at this path, so the loading fails. No picture type is set up either, so
    // the fallback finds no picture and the tile ends invalid with the fallback's texts in it.
    r.m_tDisplay.m_aEntries[0].m_szImagePath.Assign("/streamed_data/none/missing.img?keyname=s0");
    f.SetRecord(r);
    Settle();
    EXPECT_FALSE(f.IsValid());
    EXPECT_TRUE(f.IsFallbackUsed());
    EXPECT_STREQ(f.GetRecord().m_tDisplay.m_aszTexts[1].c_str(), "STR_HIGHWAYS");
}

TEST_F(OverviewFeedTest, ClearingDropsThePendingRequestsAndTheRecord) {
    // Keeps the worker from answering, so the requests of SetRecord() are still pending when
    // Clear() runs.
    SWorkerHold hold;
    ASSERT_TRUE(hold.Hold(world));
    COverviewFeed& f = Feed(1, 0, COverviewFeed::kNewMusic);
    f.SetRecord(TrackRecord(12, 12));
    EXPECT_EQ(f.GetState(), u32(COverviewFeed::kPictures));
    f.ClearChanged();
    f.Clear();
    EXPECT_EQ(f.GetState(), u32(COverviewFeed::kIdle));
    EXPECT_TRUE(f.IsChanged());
    EXPECT_EQ(f.GetRecord().m_iMessageType, CRM_TYPE_INVALID);
    // Now the worker may answer. Track 12 is on offer, so a handler still attached would mark
    // entry 0 and write "Band // Song"; neither may happen.
    hold.release = true;
    world.Drain();
    f.Update();
    EXPECT_EQ(f.GetRecord().m_tDisplay.m_aEntries[0].m_bAvailable, 0u) << "no handler ran after the clear";
    EXPECT_STREQ(f.GetRecord().m_tDisplay.m_aszTexts[2].c_str(), "");
}

TEST_F(OverviewFeedTest, ANotReadyInventoryFailsTheChecksAtOnce) {
    // Taken away after SetUp() has opened it. The tile must fail inside SetRecord(), without
    // waiting for an answer, and the next update puts the fallback in.
    InventoryCache::SetInventory(nullptr);
    COverviewFeed& f = Feed(1, 0, COverviewFeed::kNewMusic);
    f.SetRecord(TrackRecord(12, 12));
    EXPECT_EQ(f.GetState(), u32(COverviewFeed::kFailed));
    f.Update();
    EXPECT_TRUE(f.IsFallbackUsed());
}

TEST_F(OverviewFeedTest, TheActionOpensItsScreensAfterSettingThemUp) {
    auto* catalogue = new CSongCatalogueMenu;
    // Screens are found by the hash of their name, so each gets its hash before it is added.
    catalogue->idHash = HashName("SongCatalogueMenu");
    auto* shows = new CPremiumShowsOverviewMenu;
    shows->idHash = HashName("PremiumShowsOverview");
    auto* highways = new CQBTVShopHighwaysMenu;
    highways->idHash = HashName("QBTVShopHighwaysMenu");
    // A screen of the wrong class under the player cards' name is left alone.
    auto* cards = new CQBTVShopHighwaysMenu;
    cards->idHash = HashName("QBTVShopPlayerCardsMenu");
    for (CMenu* m : std::initializer_list<CMenu*>{catalogue, shows, highways, cards}) ASSERT_TRUE(menus.AddMenu(m));

    struct Case {
        i32 target;
        i32 id;
        u32 push;
        std::vector<std::string> path;
    } cases[] = {
        {CRM_TARGET_TRACK, -1, 1, {"DiscoverMenu", "SongCatalogueMenu"}},
        {CRM_TARGET_TRACK, 12, 0, {"SongCatalogueMenu"}},
        {CRM_TARGET_PREMIUM_SHOW, 70, 1, {"PremiumShowsOverview"}},
        {CRM_TARGET_HIGHWAY, 31, 1, {"ShopOverviewMenu", "QBTVShopHighwaysMenu"}},
        {CRM_TARGET_PLAYER_CARD, 41, 0, {"QBTVShopPlayerCardsMenu"}},
        {CRM_TARGET_PLAYER_CARD, 41, 1, {"ShopOverviewMenu", "QBTVShopPlayerCardsMenu"}},
    };
    for (const Case& c : cases) {
        COverviewFeed& f = Feed(1, 0, COverviewFeed::kNewMusic);
        f.SetRecord(PictureRecord(CRM_OPERATION_VIEW, c.target, c.id));
        EXPECT_EQ(f.PerformAction(c.push).m_uCount, 0u) << "not valid yet";
        Settle();
        ASSERT_TRUE(f.IsValid()) << c.target;
        ASSERT_FALSE(f.IsFallbackUsed()) << c.target;
        // With push 1 the path of a track, highway or player card starts at a parent screen, with
        // 0 at the target's own; the premium shows screen stands alone even with 1.
        const SOverviewScreenPath p = f.PerformAction(c.push);
        std::vector<std::string> got(p.m_aszScreens, p.m_aszScreens + p.m_uCount);
        EXPECT_EQ(got, c.path) << c.target << " " << c.id;
    }
    // Once for each of the two track rows. The values below are those of the later row, track 12,
    // and not of the one without an id.
    EXPECT_EQ(catalogue->m_uSelectionResets, 2u);
    EXPECT_EQ(catalogue->m_iFirstSetting, 0);
    EXPECT_EQ(catalogue->m_uOpeningMode, 0u);
    EXPECT_EQ(catalogue->m_iSecondSetting, 0);
    EXPECT_EQ(catalogue->m_uTrackToOpen, 12u);
    EXPECT_TRUE(shows->m_bShowSet);
    EXPECT_EQ(shows->m_uShow, 70u);
    EXPECT_EQ(highways->m_uItem, 31u);
    // The name matches but the class does not, so the item is not set; the path to the screen is
    // returned all the same.
    EXPECT_FALSE(cards->m_bItemSet);

    // Without a track to open on: the catalogue's second opening mode.
    COverviewFeed& f = Feed(1, 0, COverviewFeed::kNewMusic);
    f.SetRecord(PictureRecord(CRM_OPERATION_VIEW, CRM_TARGET_TRACK, -1));
    Settle();
    // Just the set-up counts here: without a track id the catalogue gets mode 2 and a second
    // setting of 1, where track 12 gave 0 and 0.
    f.PerformAction(0);
    EXPECT_EQ(catalogue->m_uOpeningMode, 2u);
    EXPECT_EQ(catalogue->m_iSecondSetting, 1);

    // Operation None: nothing opens, and nothing is set up.
    COverviewFeed& none = Feed(1, 0, COverviewFeed::kNewMusic);
    none.SetRecord(PictureRecord(CRM_OPERATION_NONE, CRM_TARGET_TRACK, 12));
    Settle();
    ASSERT_TRUE(none.IsValid());
    const u32 resets = catalogue->m_uSelectionResets;
    EXPECT_EQ(none.PerformAction(1).m_uCount, 0u);
    EXPECT_EQ(catalogue->m_uSelectionResets, resets);
}

}  // namespace

namespace {

// The channel panels' message panel shows its feed's message: the model's
// frame steps the installed feed (tile 4, slot 6, new music) until its
// picture is loaded, then takes its change and fills the panel from it.
TEST_F(OverviewFeedTest, TheMessagePanelShowsItsFeedsMessageOnceTheModelsFramesSettleIt) {
    // After Install() the message panel has a feed with tile, slot and kind already set.
    // Uninstall() at the end has to take it away, because TearDown() resets just the fixture's own
    // feed.
    AppChannelPanels::Install();
    ChannelFrontEndPanels::Get().Create();
    CQBTVNonPlayingModel* model = ChannelFrontEndPanels::Get().GetNonPlayingModel();
    COverviewFeed* panelFeed = AppChannelPanels::MessageFeed();
    ASSERT_NE(model, nullptr);
    ASSERT_NE(panelFeed, nullptr);
    EXPECT_EQ(panelFeed->GetTile(), 4u);
    EXPECT_EQ(panelFeed->GetSlot(), 6u);
    EXPECT_EQ(panelFeed->GetKind(), u32(COverviewFeed::kNewMusic));
    const CNonPlayingMessagePanel& panel = model->GetMessagePanel();
    model->Update(0.016f);
    EXPECT_STREQ(panel.m_szMainText.c_str(), "") << "no message yet";
    EXPECT_EQ(panel.m_bShowSpinner, 1);

    CCRMItem r = PictureRecord(CRM_OPERATION_PLAY, CRM_TARGET_PREMIUM_SHOW, 70);
    // The type decides where the second text goes: as a dynamic text it fills the panel's details.
    r.m_iMessageType = CRM_TYPE_DYNAMIC_TEXT;
    r.m_tDisplay.m_aszTexts[0].Assign("Tonight");
    r.m_tDisplay.m_aszTexts[1].Assign("Three new songs");
    r.m_tDisplay.m_aszTexts[3].Assign("Play now");
    panelFeed->SetRecord(r);
    // The feed is not stepped here directly; the model's Update() does that and copies the message
    // over once the tile is valid.
    const bool shown = WaitWallTime([&] { return !panel.m_szMainText.IsEmpty(); }, [&] {
        world.Frame();
        ResourceRegistry::Instance().Update();
        model->Update(0.016f);
    });
    ASSERT_TRUE(shown) << "the feed's state " << panelFeed->GetState();
    EXPECT_TRUE(panelFeed->IsValid());
    EXPECT_FALSE(panelFeed->IsChanged()) << "the model took the change";
    EXPECT_STREQ(panel.m_szMainText.c_str(), "Tonight");
    EXPECT_STREQ(panel.m_szMoreDetails.c_str(), "Three new songs") << "a dynamic text's second text";
    EXPECT_STREQ(panel.m_szTrackDetails.c_str(), "");
    EXPECT_STREQ(panel.m_szLineText.c_str(), "Live Night") << "the show's name";
    EXPECT_STREQ(panel.m_szSubText.c_str(), "Play now");
    // Entries 0 and 2 share this path, so one string serves for both the background and the icon;
    // entry 1 has none and the banner stays empty. The query part is kept.
    const std::string picture = std::string("img://") + r.m_tDisplay.m_aEntries[0].m_szImagePath.c_str();
    EXPECT_STREQ(panel.m_szBackground.c_str(), picture.c_str());
    EXPECT_STREQ(panel.m_szBanner.c_str(), "");
    EXPECT_STREQ(panel.m_szIcon.c_str(), picture.c_str());
    EXPECT_EQ(panel.m_bShowDiamond, 1) << "a line text is present";
    EXPECT_EQ(panel.m_bShowLine, 1) << "a second text is present";
    EXPECT_EQ(panel.m_bShowSpinner, 0);

    // Cleared, the feed has no message: the panel empties at the next frame.
    panelFeed->Clear();
    model->Update(0.016f);
    EXPECT_STREQ(panel.m_szMainText.c_str(), "");
    EXPECT_EQ(panel.m_bShowSpinner, 1);
    AppChannelPanels::Uninstall();
    EXPECT_EQ(AppChannelPanels::MessageFeed(), nullptr);
}

}  // namespace
