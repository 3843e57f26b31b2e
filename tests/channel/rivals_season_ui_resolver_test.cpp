// The rivals-aware request hook of the asset timeline over the real
// inventory: its bindings read by its own statement from tables on the
// inventory's connection, and the swap and restore of scheduled assets
// around an arena rivals round, with the key texts in the real key store.
#include "game/payload/payload_records.h"
#include "game/rules/rivals_season_ui_resolver.h"
#include "game/services/game_storage.h"
#include "storage/crypt/key_store.h"
#include "tests/support/inventory_fixture.h"

#include <gtest/gtest.h>

namespace {

class RivalsSeasonUIResolverTest : public CInventoryFixture {
protected:
    void SetUp() override {
        CInventoryFixture::SetUp();
        keys = new CEncryptionKeyStoreFeature;
        IRegistered* r = keys;
        ASSERT_EQ(registry.RegisterFeature(CEncryptionKeyStoreFeature::kKey, &r), 1u);
    }
    // Bindings 501 -> 9001 and 502 -> 9002, a second row for 501 (ignored)
    // and a row bound to itself (left out by the statement).
    void WriteBindings() {
        ASSERT_TRUE(Exec("CREATE TABLE UIScopeBinding(Console INTEGER, RivalsSeason INTEGER)"));
        ASSERT_TRUE(Exec("CREATE TABLE UIItem(Id INTEGER, EncryptionKey TEXT, EncryptionCounter TEXT, Type INTEGER, "
                         "DataAssetRevision INTEGER)"));
        ASSERT_TRUE(Exec("INSERT INTO UIItem VALUES (9001, 'season-key-1', 'season-ctr-1', 4, 12), "
                         "(9002, 'season-key-2', 'season-ctr-2', 5, 13), (9003, 'k3', 'c3', 6, 14), "
                         "(503, 'self', 'self', 7, 15)"));
        ASSERT_TRUE(Exec("INSERT INTO UIScopeBinding VALUES (501, 9001), (502, 9002), (501, 9003), (503, 503)"));
    }
    // Updates of the hook and frames of the inventory until it has loaded.
    bool LoadBindings(RivalsSeasonUIResolver& resolver) {
        return RunUntil([&] {
            resolver.Update();
            return resolver.GetLoadState() == RivalsSeasonUIResolver::kLoaded;
        });
    }
    static CScheduledContentRecord Asset(u32 platformItemId, u32 type, u32 revision) {
        CScheduledContentRecord a;
        a.Init(1, CTimeValue::FromMs(1000), CTimeValue::FromMs(9000), platformItemId, 77, "title", 0, 0, nullptr, type,
               revision, nullptr, nullptr, false);
        return a;
    }

    CEncryptionKeyStoreFeature* keys = nullptr;  // the registry's
};

TEST_F(RivalsSeasonUIResolverTest, TheBindingsLoadOnceTheInventoryIsReadyAndOnlyOnce) {
    RivalsSeasonUIResolver resolver;
    for (int i = 0; i < 3; ++i) resolver.Update();
    EXPECT_EQ(resolver.GetLoadState(), RivalsSeasonUIResolver::kNotLoaded) << "the inventory is not ready";
    EXPECT_EQ(resolver.IsReady(), 0u);

    AttachNow();
    ASSERT_NO_FATAL_FAILURE(WriteBindings());
    resolver.Update();
    EXPECT_EQ(resolver.GetLoadState(), RivalsSeasonUIResolver::kQueryRunning);
    EXPECT_EQ(resolver.IsReady(), 0u) << "not before the query has run";
    ASSERT_TRUE(LoadBindings(resolver));
    EXPECT_EQ(resolver.IsReady(), 1u);
    EXPECT_FALSE(resolver.GetPendingRequest()) << "released once finished";
    ASSERT_EQ(resolver.GetBindingCount(), 2u);
    const RivalsSeasonUIResolver::SBinding* first = resolver.FindBinding(501);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_uSeasonItemId, 9001u) << "the first row of a Console id wins";
    EXPECT_STREQ(first->m_szEncryptionKey.c_str(), "season-key-1");
    EXPECT_STREQ(first->m_szEncryptionCounter.c_str(), "season-ctr-1");
    EXPECT_EQ(first->m_uItemType, 4u);
    EXPECT_EQ(first->m_uDataAssetRevision, 12u);
    EXPECT_EQ(resolver.FindBinding(502)->m_uSeasonItemId, 9002u);
    EXPECT_EQ(resolver.FindBinding(503), nullptr) << "an item bound to itself is no binding";

    // Loaded: further updates ask nothing more, even with more rows.
    ASSERT_TRUE(Exec("INSERT INTO UIScopeBinding VALUES (504, 9003)"));
    for (int i = 0; i < 5; ++i) {
        resolver.Update();
        Frame();
    }
    EXPECT_FALSE(resolver.GetPendingRequest());
    EXPECT_EQ(resolver.GetBindingCount(), 2u);
}

// A database without the tables: the query fails, the hook counts as loaded
// with no bindings and lets the timeline go on.
TEST_F(RivalsSeasonUIResolverTest, AFailedQueryLeavesNoBindingsAndTheTimelineGoesOn) {
    AttachNow();
    RivalsSeasonUIResolver resolver;
    ASSERT_TRUE(LoadBindings(resolver));
    EXPECT_EQ(resolver.GetBindingCount(), 0u);
    EXPECT_EQ(resolver.IsReady(), 1u);
}

TEST_F(RivalsSeasonUIResolverTest, AnAssetResolvedInAnArenaRoundIsSwappedAndRestoredAfterTheRoundStops) {
    AttachNow();
    ASSERT_NO_FATAL_FAILURE(WriteBindings());
    RivalsSeasonUIResolver resolver;
    ASSERT_TRUE(LoadBindings(resolver));
    EncryptionKeyStore& store = keys->Store();
    CScheduledContentRecord asset = Asset(501, 2, 3);
    const std::string ownKeyName = asset.m_szKeyName.c_str();
    const std::string ownPath = asset.m_szAssetPath.c_str();
    ASSERT_TRUE(store.SetContentKeyTexts(ownKeyName.c_str(), "own-key", "own-ctr"));

    // Only one of the two events: no round yet.
    Post("EVENT_RIVALS_ARENA_STARTED", nullptr);
    resolver.Resolve(asset);
    EXPECT_EQ(asset.m_uPlatformItemId, 501u);
    EXPECT_EQ(asset.m_bResolverFlag, 0);

    Post("EVENT_RIVALS_START", nullptr);
    ASSERT_TRUE(resolver.IsArenaRunning() && resolver.IsRivalsStarted());
    resolver.Resolve(asset);
    EXPECT_EQ(asset.m_bResolverFlag, 1);
    EXPECT_EQ(asset.m_uPlatformItemId, 9001u);
    EXPECT_EQ(asset.m_uItemId, 77u) << "the schedule's own id stays";
    EXPECT_EQ(asset.m_uItemType, 4u);
    EXPECT_EQ(asset.m_uDataAssetRevision, 12u);
    EXPECT_STREQ(asset.m_szAssetFileName.c_str(), "9001.far");
    EXPECT_NE(asset.m_szAssetPath.c_str(), ownPath);
    EXPECT_NE(asset.m_szKeyName.c_str(), ownKeyName);
    EXPECT_STREQ(asset.m_szDecryptionKey.c_str(), "season-key-1");
    EXPECT_STREQ(asset.m_szDecryptionCounter.c_str(), "season-ctr-1");
    CFixedString<20> key, counter;
    ASSERT_TRUE(store.GetContentKeyTexts(asset.m_szKeyName.c_str(), key, counter));
    EXPECT_STREQ(key.c_str(), "season-key-1");
    EXPECT_STREQ(counter.c_str(), "season-ctr-1");

    // Asked again during the round (a local fallback): it stays the season's.
    resolver.Resolve(asset);
    EXPECT_EQ(asset.m_uPlatformItemId, 9001u);
    EXPECT_EQ(asset.m_bResolverFlag, 1);

    Post("EVENT_RIVALS_STOP", nullptr);
    resolver.Resolve(asset);
    EXPECT_EQ(asset.m_bResolverFlag, 0);
    EXPECT_EQ(asset.m_uPlatformItemId, 501u);
    EXPECT_EQ(asset.m_uItemType, 2u);
    EXPECT_EQ(asset.m_uDataAssetRevision, 3u);
    EXPECT_STREQ(asset.m_szAssetFileName.c_str(), "501.far");
    EXPECT_EQ(asset.m_szAssetPath.c_str(), ownPath);
    EXPECT_EQ(asset.m_szKeyName.c_str(), ownKeyName);
    EXPECT_STREQ(asset.m_szDecryptionKey.c_str(), "own-key");
    EXPECT_STREQ(asset.m_szDecryptionCounter.c_str(), "own-ctr");

    // Restored once: resolving it again changes nothing.
    resolver.Resolve(asset);
    EXPECT_EQ(asset.m_uPlatformItemId, 501u);
    EXPECT_EQ(asset.m_bResolverFlag, 0);
}

// Unbound items, and bound ones outside a round or after the arena stops,
// are left as scheduled.
TEST_F(RivalsSeasonUIResolverTest, OnlyBoundAssetsInARunningRoundAreSwapped) {
    AttachNow();
    ASSERT_NO_FATAL_FAILURE(WriteBindings());
    RivalsSeasonUIResolver resolver;
    ASSERT_TRUE(LoadBindings(resolver));
    const struct {
        const char* what;
        bool arena, rivals;
        u32 item;
        u32 after;
    } cases[] = {
        {"no round", false, false, 502, 502},
        {"rivals without the arena", false, true, 502, 502},
        {"a round, unbound item", true, true, 600, 600},
        {"a round, an item bound to itself", true, true, 503, 503},
        {"a round, bound item", true, true, 502, 9002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Post(c.arena ? "EVENT_RIVALS_ARENA_STARTED" : "EVENT_RIVALS_ARENA_STOPPED", nullptr);
        Post(c.rivals ? "EVENT_RIVALS_START" : "EVENT_RIVALS_STOP", nullptr);
        CScheduledContentRecord asset = Asset(c.item, 1, 1);
        resolver.Resolve(asset);
        EXPECT_EQ(asset.m_uPlatformItemId, c.after);
        EXPECT_EQ(asset.m_bResolverFlag, c.after != c.item ? 1 : 0);
    }
    // The arena stopping ends the round as well.
    CScheduledContentRecord asset = Asset(502, 1, 1);
    resolver.Resolve(asset);
    ASSERT_EQ(asset.m_uPlatformItemId, 9002u);
    Post("EVENT_RIVALS_ARENA_STOPPED", nullptr);
    resolver.Resolve(asset);
    EXPECT_EQ(asset.m_uPlatformItemId, 502u);
}

// Destroyed while its query is queued: the query is cancelled and never
// reaches the gone hook; its events are no longer delivered to it.
TEST_F(RivalsSeasonUIResolverTest, DestroyingTheHookCancelsItsRunningQuery) {
    AttachNow();
    ASSERT_NO_FATAL_FAILURE(WriteBindings());
    EventManager& events = EventManager::Instance();
    const u32 listeners = events.ListenerCount("EVENT_RIVALS_START");
    auto resolver = std::make_unique<RivalsSeasonUIResolver>();
    EXPECT_EQ(events.ListenerCount("EVENT_RIVALS_START"), listeners + 1);
    resolver->Update();
    ASSERT_TRUE(resolver->GetPendingRequest());
    Pointer<SqlRequest> request = resolver->GetPendingRequest();
    resolver.reset();
    EXPECT_TRUE(request->IsCancelled());
    EXPECT_EQ(events.ListenerCount("EVENT_RIVALS_START"), listeners);
    ASSERT_TRUE(Settle());
    Post("EVENT_RIVALS_START", nullptr);
}

}  // namespace
