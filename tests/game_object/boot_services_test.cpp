// What the booted game object makes, steps and ends of the layers above it
// through the engine's own session hooks and progression layer: the header
// and connection-status object, the store front (the channel's shop
// controller), the telemetry data-set
// client (the telemetry builder host) and the game-data block's in-song
// achievement tracker.
#include "app/game_session_hooks.h"
#include "channel/session/store.h"
#include "game/services/game_data.h"
#include "progression/awards/awards_manager.h"
#include "progression/awards/in_song_achievements.h"
#include "progression/progression_features.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "telemetry/builders/cache_telemetry_builder.h"
#include "telemetry/builders/telemetry_builder.h"
#include "telemetry/sessions/session_context.h"
#include "tests/game_object/game_fixture.h"
#include "tests/game_object/scripted_save_loader.h"
#include "tests/support/product_catalogue.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/header_status.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

class GameBootServices : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        ProgressionFeatures::Install();
        AppGameSessionHooks::Install();
    }
    void TearDown() override {
        EventManager::Instance().Dispatch();
        if (m_game && CGame::GetInstance() == m_game.Get()) m_game->Shutdown();
        m_game.Reset();
        AppGameSessionHooks::Uninstall();
        ProgressionFeatures::Uninstall();
        GameFixture::TearDown();
    }
    static void Post(const char* name) {
        EventManager::Instance().Post(CEventName(name), EventArgNone);
        EventManager::Instance().Dispatch();
    }
    // The save game loaded the way the frame loads it: the loader answers
    // at the next frame's poll.
    void LoadSaveGame(CGame& game, f32 step = 1.0f / 60) {
        loader.answer = 0;
        game.StartSaveGameLoad();
        game.Update(step);
        ASSERT_TRUE(game.IsSaveGameLoaded());
    }
    static InSongAchievements* InSong(CGame& game) {
        CGameData* data = game.GetGameData();
        CPersistentGameData* block = data ? data->GetGameDataBlock() : nullptr;
        return block ? dynamic_cast<InSongAchievements*>(block->GetInSongAchievements()) : nullptr;
    }
    static bool IsBlockActive(CGame& game) {
        CPersistentGameData* block = game.GetGameData() ? game.GetGameData()->GetGameDataBlock() : nullptr;
        return block && block->IsActive();
    }
    CScriptedSaveLoader loader;
};

TEST_F(GameBootServices, TheBootMakesTheHeaderStatusAndTheStoreFrontAtTheirStepsAndTheTeardownDeletesThem) {
    ASSERT_EQ(CHeaderStatus::Get(), nullptr);
    ASSERT_FALSE(CQBTVStore::Exists());
    CGame& game = Booted();
    EXPECT_NE(CHeaderStatus::Get(), nullptr);
    EXPECT_TRUE(CQBTVStore::Exists());
    std::vector<std::string> ran;
    for (u32 i = 0; i < game.GetBootStepCount(); ++i) ran.push_back(game.GetBootStep(i).name);
    const auto at = [&](const char* name) { return std::find(ran.begin(), ran.end(), name) - ran.begin(); };
    EXPECT_EQ(at("header status"), at("string table") + 1);
    EXPECT_EQ(at("flash layers"), at("header status") + 1);
    Frames(game, 2);
    EXPECT_NE(CHeaderStatus::Get(), nullptr) << "for the game's whole run";
    game.Shutdown();
    EXPECT_EQ(CHeaderStatus::Get(), nullptr);
    EXPECT_FALSE(CQBTVStore::Exists());
    // A second boot makes them again.
    Booted();
    EXPECT_NE(CHeaderStatus::Get(), nullptr);
    EXPECT_TRUE(CQBTVStore::Exists());
}

// The shop behind the store front: one real-money product the commerce
// catalogue sells, bought through the store.
class CRealMoneyShop final : public IQBTVShop {
public:
    CRealMoneyShop() {
        SQBTVProduct product;
        product.m_szProductId.Assign("com.cash");
        product.m_szShortPriceText.Assign("1,99 E");
        product.m_fPrice = 1.99f;
        products.push_back(product);
        item.m_szNameKey.Assign("STR_ITEM");
        item.m_iKind = QBTVStore::kVantaCashPack;
        item.m_iPurchaseState = 1;
        item.m_iPackSize = 1;
        item.m_iMaxQuantity = 1;
        item.m_iShopItemId = 907;
        item.m_szProductId.Assign("com.cash");
    }
    CSqlShopItemBase* Item() { return reinterpret_cast<CSqlShopItemBase*>(&item); }
    CSqlShopItemBase* BuildItem(i32, SqlStatement&) override { return nullptr; }
    bool DescribeItem(const CSqlShopItemBase& of, SQBTVShopItem& out) override {
        out = *reinterpret_cast<const SQBTVShopItem*>(&of);
        return true;
    }
    void DestroyItem(CSqlShopItemBase*) override {}
    bool IsPlatformCommerceEnabled() override { return true; }
    const CommerceProductList* GetProductCatalogue() override { return FillProductCatalogue(catalogue, products); }
    void PurchaseProduct(const SQBTVProduct& product) override { bought.push_back(product.m_szProductId.c_str()); }
    void QueueCoinPurchase(i32, i32, i32, i32, i32, u32) override {}
    void QueuePurchase(i32, i32, i32, i32, i32, u32) override {}
    void RefreshBalance() override {}
    Pointer<CQBTVPermissionCheck> StartPermissionCheck() override {
        return Pointer<CQBTVPermissionCheck>(new CQBTVPermissionCheck());
    }
    void EquipVantaPowerPack(const CSqlShopItemBase&) override {}

    SQBTVShopItem item;
    std::vector<SQBTVProduct> products;
    CommerceProductList catalogue;
    std::vector<std::string> bought;
};

// A real-money purchase refuses others for 10 s of focused time: the store
// counts that time down with the frames the game steps it with.
TEST_F(GameBootServices, EachFrameStepsTheStoreFrontOnceWithItsStepAndOnlyFocusedFramesCount) {
    CRealMoneyShop shop;
    IQBTVShop* const before = IQBTVShop::Current();
    IQBTVShop::Install(&shop);
    CGame& game = Booted();
    ASSERT_TRUE(CQBTVStore::Exists());
    CQBTVStore& store = CQBTVStore::Get();
    // The catalogue comes with a query of vanta-cash packs.
    CQBTVShopItemCollection packs;
    packs.SetItemType(QBTVStore::kVantaCashPack);
    store.QueryShopItems(packs);
    ASSERT_EQ(store.GetProductCount(), 1u);
    CDialogRequest request = store.BuildPurchaseDialog(shop.Item(), {}, {}, 0);
    store.OnPurchaseChoice(&request, QBTVStore::kRealMoney);
    request.ReleaseOptions();
    ASSERT_EQ(shop.bought, std::vector<std::string>{"com.cash"});
    ASSERT_FLOAT_EQ(store.GetPurchaseCooldown(), QBTVStore::kPurchaseCooldown);

    const f32 steps[] = {0.25f, 0.5f, 1.0f};
    f32 left = QBTVStore::kPurchaseCooldown;
    for (f32 step : steps) {
        game.Update(step);
        left -= step;
        EXPECT_NEAR(store.GetPurchaseCooldown(), left, 1e-4) << "once a frame, with the frame's step";
    }
    Post("EVENT_GAME_LOST_FOCUS");
    game.Update(1.0f);
    game.Update(1.0f);
    EXPECT_NEAR(store.GetPurchaseCooldown(), left, 1e-4) << "time without focus does not count";
    Post("EVENT_GAME_GAINED_FOCUS");
    EXPECT_TRUE(game.HasFocus());
    game.Update(0.5f);
    EXPECT_NEAR(store.GetPurchaseCooldown(), left - 0.5f, 1e-4) << "the regained focus counts again";
    EXPECT_TRUE(CQBTVStore::Exists()) << "focus events keep the store";

    game.Shutdown();
    EXPECT_FALSE(CQBTVStore::Exists());
    IQBTVShop::Install(before);
}

// The game with the telemetry builder host installed, as the application
// installs it: the cache session's opens (0) and closes (1) are recorded.
class GameBootTelemetry : public GameBootServices {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(GameBootServices::SetUp());
        TelemetryBuilderHost::Install(true);
        EventManager::Instance().SubscribeEx(TelemetryNames::kEventSessionSet, EventDelegate(this, &GameBootTelemetry::OnSession),
                                             0);
    }
    void TearDown() override {
        EventManager::Instance().Unsubscribe(TelemetryNames::kEventSessionSet, EventDelegate(this, &GameBootTelemetry::OnSession));
        GameBootServices::TearDown();
        TelemetryBuilderHost::Install(false);
    }
    void OnSession(u32, u32 kind, u32, uptr value) {
        if (const auto* e = PayloadAs<CEventDataSession>(kind, value))
            if (std::string(e->m_tSessionName.Get().c_str()) == CacheTelemetryBuilder::kSession)
                cacheSessions.push_back(e->m_iSessionID);
    }
    static TelemetryBuilderHost* Host(CGame& game) { return dynamic_cast<TelemetryBuilderHost*>(game.GetTelemetryBuilders()); }
    static CacheTelemetryBuilder* Cache(TelemetryBuilderHost& host) {
        return dynamic_cast<CacheTelemetryBuilder*>(host.GetBuilder(8));
    }
    // The slots whose builder is bound, as a bit set.
    static u32 BoundSlots(TelemetryBuilderHost& host) {
        u32 bound = 0;
        for (u32 i = 0; i < TelemetryBuilderHost::kSlotCount; ++i)
            if (host.GetBuilder(i) && host.GetBuilder(i)->IsBound()) bound |= 1u << i;
        return bound;
    }
    // The builders that keep a session of their own (game session, purchase,
    // video, QoS, QoE, cache); the UI, award and song-purchase builders only
    // queue events.
    static constexpr u32 kSessionSlots = 1u << 0 | 1u << 2 | 1u << 3 | 1u << 4 | 1u << 5 | 1u << 8;
    std::vector<i32> cacheSessions;
};

TEST_F(GameBootTelemetry, TheSaveGameLoadBeginsTheTelemetrySessionsWhichStepOnlyUntilTheUnloadEndsThem) {
    CGame& game = Booted();
    game.SetSaveGameLoader(&loader);
    TelemetryBuilderHost* host = Host(game);
    ASSERT_NE(host, nullptr) << "made with the game";
    CacheTelemetryBuilder* cache = Cache(*host);
    ASSERT_NE(cache, nullptr);
    for (u32 i = 0; i < TelemetryBuilderHost::kSlotCount; ++i) ASSERT_NE(host->GetBuilder(i), nullptr) << "slot " << i;
    Frames(game, 2);
    EXPECT_EQ(BoundSlots(*host), 0u) << "no session before the first load";
    EXPECT_TRUE(cacheSessions.empty());
    EXPECT_EQ(cache->GetElapsed(), 0.0f) << "unbound builders see no step";

    ASSERT_NO_FATAL_FAILURE(LoadSaveGame(game, 0.02f));
    EXPECT_EQ(BoundSlots(*host), kSessionSlots);
    EXPECT_EQ(cacheSessions, std::vector<i32>{0});
    EXPECT_FLOAT_EQ(cache->GetElapsed(), 0.02f) << "the frame that loaded it steps it after the load";
    game.Update(0.03f);
    game.Update(0.03f);
    EXPECT_NEAR(cache->GetElapsed(), 0.08f, 1e-6) << "one step a frame";

    game.UnloadSaveGame();
    EXPECT_EQ(BoundSlots(*host), 0u);
    EXPECT_EQ(cacheSessions, (std::vector<i32>{0, 1}));
    Frames(game, 3);
    EXPECT_NEAR(cache->GetElapsed(), 0.08f, 1e-6) << "ended sessions are not stepped";

    // The next load begins new sessions on the same host and builders.
    ASSERT_NO_FATAL_FAILURE(LoadSaveGame(game));
    EXPECT_EQ(Host(game), host);
    EXPECT_EQ(Cache(*host), cache);
    EXPECT_EQ(BoundSlots(*host), kSessionSlots);
    EXPECT_EQ(cacheSessions, (std::vector<i32>{0, 1, 0}));
    EXPECT_NEAR(cache->GetElapsed(), 0.08f + 1.0f / 60, 1e-6);

    // The teardown unloads the save game and ends the sessions once more:
    // the second end changes nothing.
    game.Shutdown();
    EXPECT_EQ(BoundSlots(*host), 0u);
    EXPECT_EQ(cacheSessions, (std::vector<i32>{0, 1, 0, 1}));
}

TEST_F(GameBootTelemetry, TheTeardownEndsSessionsBegunWithoutASaveGame) {
    CGame& game = Booted();
    TelemetryBuilderHost* host = Host(game);
    ASSERT_NE(host, nullptr);
    host->BeginAll();
    Frames(game, 2);
    ASSERT_FALSE(game.IsSaveGameLoaded());
    EXPECT_EQ(BoundSlots(*host), kSessionSlots) << "only a loaded save game's unload ends them";
    EXPECT_NEAR(Cache(*host)->GetElapsed(), 2.0f / 60, 1e-6);
    game.Shutdown();
    EXPECT_EQ(BoundSlots(*host), 0u) << "before the game object goes";
    EXPECT_EQ(cacheSessions, (std::vector<i32>{0, 1}));
}

TEST_F(GameBootServices, TheInSongTrackerIsSteppedOnlyWhileTheGameDataBlockIsActive) {
    CGame& game = Booted();
    game.SetSaveGameLoader(&loader);
    InSongAchievements* tracker = InSong(game);
    ASSERT_NE(tracker, nullptr) << "the block made its tracker";
    ASSERT_FALSE(IsBlockActive(game));
    Frames(game, 3);
    EXPECT_EQ(tracker->GetUpdateCount(), 0u) << "not active before the save game";

    ASSERT_NO_FATAL_FAILURE(LoadSaveGame(game, 0.02f));
    ASSERT_TRUE(IsBlockActive(game));
    // The frame that loads it runs the tracker's step before the load.
    EXPECT_EQ(tracker->GetUpdateCount(), 0u);
    game.Update(0.04f);
    game.Update(0.05f);
    EXPECT_EQ(tracker->GetUpdateCount(), 2u);
    EXPECT_NEAR(tracker->GetUpdatedSeconds(), 0.09, 1e-6);

    game.UnloadSaveGame();
    ASSERT_FALSE(IsBlockActive(game));
    Frames(game, 3);
    EXPECT_EQ(tracker->GetUpdateCount(), 2u) << "the unload deactivated the block";
}

TEST_F(GameBootServices, TheUnloadPutsTheAwardsAwayAtOnceAndTheLaterEventChangesNothing) {
    CGame& game = Booted();
    game.SetSaveGameLoader(&loader);
    auto* awards = dynamic_cast<CAwardsManager*>(game.GetGameData()->GetAwardsManager());
    ASSERT_NE(awards, nullptr);
    ASSERT_NO_FATAL_FAILURE(LoadSaveGame(game));
    EventManager::Instance().Dispatch();
    ASSERT_TRUE(awards->IsEnabled()) << "the load's event brought the awards";
    ASSERT_GT(awards->GetEvaluatorCount(), 0u);

    // The unload's event is still queued: the awards go in the call itself.
    game.UnloadSaveGame();
    EXPECT_FALSE(awards->IsEnabled());
    EXPECT_EQ(awards->GetEvaluatorCount(), 0u);
    EventManager::Instance().Dispatch();
    EXPECT_FALSE(awards->IsEnabled());

    // A second unload finds no save game and no awards to put away; the
    // next load brings them back.
    game.UnloadSaveGame();
    ASSERT_NO_FATAL_FAILURE(LoadSaveGame(game));
    EventManager::Instance().Dispatch();
    EXPECT_TRUE(awards->IsEnabled());
}

TEST_F(GameBootServices, WithoutTheProgressionLayerTheBlockHasNoTrackerAndTheFramesRunOn) {
    ProgressionFeatures::Uninstall();
    CGame& game = Booted();
    game.SetSaveGameLoader(&loader);
    EXPECT_EQ(InSong(game), nullptr);
    ASSERT_NO_FATAL_FAILURE(LoadSaveGame(game));
    ASSERT_TRUE(IsBlockActive(game));
    Frames(game, 2);
    game.Shutdown();
}

}  // namespace
