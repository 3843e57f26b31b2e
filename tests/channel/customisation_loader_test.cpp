// The channel modes' customisation loader over the real inventory (its
// readiness decides when requests start), the real event manager and
// player container: which participant an asset id belongs to, the queue of
// three, one request at a time, the HUD's loaded archives, and what the HUD
// is told. The highway-item query is the test's own, answered by the test.
#include "game/payload/player_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/customisation_loader.h"
#include "game/rules/hud_access.h"
#include "game/session/players.h"
#include "tests/support/inventory_fixture.h"

#include <string>
#include <vector>

namespace {

// Keeps each query's request; the test answers them.
class CAnsweredQuery final : public IHighwayItemQuery {
public:
    // Returns without completing the request, so a test can run further updates while it is
    // outstanding. Entries are kept in the order asked, and that position is the index Answer
    // takes.
    void Query(const Pointer<CHighwayItemRequest>& request, u32 assetId) override {
        asked.push_back({request, assetId});
    }
    // Fills the request as a found item (or leaves it not found) and
    // completes it.
    void Answer(u32 i, bool found) {
        // Only a found item has its fields written; otherwise the request keeps the values it was
        // queued with, an id of -1 and not found. For asset 11 the path becomes Highways/HW11.
        CHighwayItemRequest& r = *asked[i].request;
        if (found) {
            r.m_bFound = true;
            r.m_iId = i32(asked[i].assetId);
            r.m_szName.Assign("Flames");
            r.m_szPath.Assign(("Highways/HW" + std::to_string(asked[i].assetId)).c_str());
            r.m_content.Set(3, 5);
        }
        // Completion comes last because it is what leads to the HUD's event, which carries the
        // fields filled in above.
        r.Complete();
    }
    // Holding the request through a Pointer keeps it usable after the loader that made it has been
    // destroyed, which the last test relies on.
    struct SAsked {
        Pointer<CHighwayItemRequest> request;
        u32 assetId;
    };
    std::vector<SAsked> asked;
};

// The HUD's loaded archives, as the test sets them.
class CArchivesHUD final : public CHUDSystemBase {
public:
    void Initialise() override {}
    void Reset() override {}
    void SetViewGemStateTable(u32, u32, const void*) override {}
    void SetViewPlayContext(u32, u32, const void*) override {}
    bool AnyGuitarHUDActive() const override { return false; }
    bool IsSettled() const override { return true; }
    bool GetRoleFailureFlag(u32, u32) const override { return false; }
    void UpdatePlayerElement(i32) override {}
    bool IsArchiveLoaded(u32 archive, u32 position) const override {
        return archive == 0 && position < 2 && loaded[position];
    }
    // The access layer owns and destroys what its factory makes.
    static CHUDSystemBase* Make() { return new CArchivesHUD(); }
    // Indexed by list position, with room for two; IsArchiveLoaded checks the position before
    // reading and answers false for any archive but 0.
    bool loaded[2] = {};
};

// A copy of the event's values, so they can be checked after the handler has returned. The
// position is taken from m_iGuitarIndex, and the path from m_pszGuitarName, where the tests expect
// the item's path and not its display name.
struct SCustomGuitar {
    i32 player, position, id;
    std::string path;
    u32 contentKind;
    i32 contentIndex;
    bool equipped;
};
// The reposted request as received; kind comes from the payload's m_iValue.
struct SRequested {
    i32 user;
    u64 online;
    u32 kind, asset;
};

class CustomisationLoader : public CInventoryFixture {
protected:
    void SetUp() override {
        CInventoryFixture::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so its failure has to be
        // asked for here before anything is built on it.
        if (HasFatalFailure()) return;
        players = CGamePlayers::Create();
        IHighwayItemQuery::Install(&query);
        EventManager& events = EventManager::Instance();
        events.Subscribe(CGameponentQBTVCustomisationLoader::kCustomGuitarRequested,
                         EventDelegate(this, &CustomisationLoader::OnCustomGuitar));
        events.Subscribe(CGameponentQBTVCustomisationLoader::kParticipantRequested,
                         EventDelegate(this, &CustomisationLoader::OnRequested));
        ASSERT_EQ(loader.Initialise(nullptr), 0u);
        loader.OnActivate();
    }
    void TearDown() override {
        // The loader stops listening first, while the event manager and the player container it
        // works with still exist.
        loader.OnDeactivate();
        EventManager& events = EventManager::Instance();
        events.Unsubscribe(CGameponentQBTVCustomisationLoader::kParticipantRequested,
                           EventDelegate(this, &CustomisationLoader::OnRequested));
        events.Unsubscribe(CGameponentQBTVCustomisationLoader::kCustomGuitarRequested,
                           EventDelegate(this, &CustomisationLoader::OnCustomGuitar));
        // The installed query is a member of this fixture and dies with it, so the global pointer
        // must be cleared before then.
        IHighwayItemQuery::Install(nullptr);
        // Runs for every test, though only one creates a HUD. Clearing the factory as well keeps a
        // later test from building this file's HUD.
        HUDAccess::DestroyHUDSystem();
        HUDAccess::SetFactory(nullptr);
        players->RemoveAllPlayers();
        CGamePlayers::Destroy();
        CInventoryFixture::TearDown();
    }
    void OnCustomGuitar(u32, u32 kind, u32, uptr value) {
        // PayloadAs gives null for a payload of another kind, and such an event is not recorded.
        const auto* e = PayloadAs<CEventDataCustomGuitar>(kind, value);
        if (e)
            guitars.push_back({e->m_iPlayerIndex, e->m_iGuitarIndex, e->m_iGuitarID, e->m_pszGuitarName.c_str(),
                               e->m_tContent.GetKind(), e->m_tContent.GetIndex(), e->m_bEquipped});
    }
    void OnRequested(u32, u32 kind, u32, uptr value) {
        const auto* e = PayloadAs<CEventDataCustomisationParticipantRequested>(kind, value);
        if (e) requested.push_back({e->m_iSlot, e->m_tUserID.Get(), u32(e->m_iValue), e->m_uAssetID});
    }
    // A guitar player in the slot (its player index), with a user and an
    // online id.
    CPlayer* Guitarist(i32 slot, u32 user, u64 online, u32 roles = 1u << kRoleGuitar) {
        // The roles are a bit mask, one bit for each role, so the default makes a player who holds
        // guitar alone.
        CPlayer* p = players->AddPlayer(slot, roles, user);
        p->SetOnlineUserID(online);
        return p;
    }
    // Stands in for the answer that an asset id is known. A localUser of -1 means the id is not
    // for a local user; kind 0 queues the asset and kind 1 reposts the request. The tests look at
    // the results straight after this call, so they depend on Post delivering before it returns.
    static void Ready(i32 localUser, u64 online, u32 kind, u32 asset) {
        CEventDataCustomisationParticipantAssetIDReady e;
        e.m_iSlot = localUser;
        e.m_tUserID = UserID(online);
        e.m_iValue = i32(kind);
        e.m_uAssetID = asset;
        Post(CGameponentQBTVCustomisationLoader::kAssetIdReady, &e);
    }
    // Runs one loader step and then dispatches, so that events posted during the step have reached
    // the recorders when it returns.
    void Update() {
        EXPECT_EQ(loader.Update(0.016f), 0u);
        EventManager::Instance().Dispatch();
    }
    // Lists the asset ids in queue order, with the request that is served first at the front.
    std::vector<u32> PendingAssets() const {
        std::vector<u32> out;
        for (u32 i = 0; i < loader.GetPendingCount(); ++i) out.push_back(loader.GetPending(i)->m_uAssetId);
        return out;
    }

    CGamePlayers* players = nullptr;
    // Declared before the loader, so it is destroyed after it and outlives any request the loader
    // still has open.
    CAnsweredQuery query;
    CGameponentQBTVCustomisationLoader loader;
    std::vector<SCustomGuitar> guitars;
    std::vector<SRequested> requested;
};

TEST_F(CustomisationLoader, WhichPlayerAnAssetIdBelongsTo) {
    Guitarist(0, 4, 900);
    Guitarist(1, 6, 901);
    // With a local index, only the first player's user is compared and the online id is ignored: 4
    // with 901 goes to player 0, while 6 with 901 goes to nobody. With -1, only the second
    // player's online id is compared, so 900 finds no one.
    const struct {
        const char* what;
        i32 localUser;
        u64 online;
        u32 kind, asset;
        std::vector<u32> queued;
    } cases[] = {
        {"the local player by its user index", 4, 0, 0, 311, {311}},
        {"a rival by its online id", -1, 901, 0, 312, {312}},
        {"a local index that is not player 0's user", 6, 901, 0, 313, {}},
        {"an online id with a local index", 4, 901, 0, 314, {314}},
        {"the rival's id without the local index", -1, 900, 0, 315, {}},
        {"asset id 0", 4, 0, 0, 0, {}},
        {"asset id -1", 4, 0, 0, u32(-1), {}},
        {"a kind above 1", 4, 0, 2, 316, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new loader for each case starts with an empty queue, so the limit of three cannot
        // affect a later case and index 0 is always this case's request.
        CGameponentQBTVCustomisationLoader fresh;
        fresh.OnActivate();
        // The fixture's loader would receive the same event, so it is silenced until the case is
        // over.
        loader.OnDeactivate();
        Ready(c.localUser, c.online, c.kind, c.asset);
        std::vector<u32> queued;
        for (u32 i = 0; i < fresh.GetPendingCount(); ++i) queued.push_back(fresh.GetPending(i)->m_uAssetId);
        EXPECT_EQ(queued, c.queued);
        if (!c.queued.empty()) {
            const CCustomisationParticipantRequest* r = fresh.GetPending(0);
            EXPECT_EQ(r->m_uPlayerIndex, c.localUser == -1 ? 1u : 0u);
            EXPECT_EQ(r->m_iListPosition, c.localUser == -1 ? 1 : 0);
            EXPECT_FALSE(r->m_bStarted);
            EXPECT_FALSE(r->m_bDone);
            // The item request exists from the moment of queueing, before any query is made, and
            // starts out as not found.
            ASSERT_TRUE(r->m_pItemRequest);
            EXPECT_EQ(r->m_pItemRequest->m_iId, -1);
            EXPECT_FALSE(r->m_pItemRequest->m_bFound);
        }
        fresh.OnDeactivate();
        // Puts the fixture's loader back as SetUp left it, for the next case and for TearDown.
        loader.OnActivate();
    }
    // No case uses kind 1, so nothing may have been reposted.
    EXPECT_TRUE(requested.empty());
}

TEST_F(CustomisationLoader, APlayerAtListPositionTwoNeverMatchesAndOnlyGuitaristsQueue) {
    // Three guitarists: slot 2 is listed third. A singer in slot 0 matches
    // its user but holds no guitar role.
    players->AddPlayer(0, 1u << kRoleVocals, 4)->SetOnlineUserID(900);
    Guitarist(1, 6, 901);
    Guitarist(2, 7, 902);
    // The position counts guitarists, not slots. The singer is left out, so slot 1 is at position
    // 0 and slot 2 at position 1.
    ASSERT_EQ(players->GetRoleCount(kRoleGuitar), 2u);
    Ready(-1, 902, 0, 400);
    EXPECT_EQ(PendingAssets(), (std::vector<u32>{400})) << "slot 2 is the second guitarist";
    EXPECT_EQ(loader.GetPending(0)->m_iListPosition, 1);
    // User 4 is the singer in slot 0. The match succeeds, but the role check for kind 0 stops the
    // asset from being queued.
    Ready(4, 0, 0, 401);
    EXPECT_EQ(PendingAssets(), (std::vector<u32>{400})) << "the singer matches but does not queue";
    Ready(4, 0, 1, 402);
    ASSERT_EQ(requested.size(), 1u) << "a request needs no guitar role";
}

TEST_F(CustomisationLoader, TheThirdListedGuitaristIsNeverTaken) {
    Guitarist(0, 4, 900);
    Guitarist(1, 6, 901);
    Guitarist(2, 7, 902);
    ASSERT_EQ(players->GetRoleCount(kRoleGuitar), 3u);
    // The same online id was accepted in the test above, where its player was the second
    // guitarist. Here two guitarists come before it, which puts it at position 2, and neither kind
    // takes it.
    Ready(-1, 902, 0, 500);
    Ready(-1, 902, 1, 500);
    EXPECT_EQ(loader.GetPendingCount(), 0u);
    EXPECT_TRUE(requested.empty());
    // The second guitarist is still served, which shows that the loader was listening and that the
    // position alone ruled out 902.
    Ready(-1, 901, 0, 501);
    EXPECT_EQ(PendingAssets(), (std::vector<u32>{501}));
}

TEST_F(CustomisationLoader, KindOneRepostsTheRequestWithThePlayersOwnIds) {
    Guitarist(0, 4, 900);
    Guitarist(1, 6, 901);
    // Each event carries only one useful id: the first has online id 0 and the second has user -1.
    // The reposts hold 900 and 6, so both ids are read from the matched player and not copied from
    // the event.
    Ready(4, 0, 1, 77);
    Ready(-1, 901, 1, 78);
    ASSERT_EQ(requested.size(), 2u);
    EXPECT_EQ(requested[0].user, 4);
    EXPECT_EQ(requested[0].online, 900u);
    EXPECT_EQ(requested[0].kind, 1u);
    EXPECT_EQ(requested[0].asset, 77u);
    EXPECT_EQ(requested[1].user, 6);
    EXPECT_EQ(requested[1].online, 901u);
    EXPECT_EQ(loader.GetPendingCount(), 0u) << "a request event queues nothing";
}

TEST_F(CustomisationLoader, AFourthAssetIdIsIgnoredAndRequestsRunOneAtATimeOnceTheInventoryIsReady) {
    Guitarist(0, 4, 900);
    // The queue takes 11, 12 and 13. Asset 14 is dropped rather than held back, and it does not
    // appear later when room is made.
    for (u32 asset : {11u, 12u, 13u, 14u}) Ready(4, 0, 0, asset);
    EXPECT_EQ(PendingAssets(), (std::vector<u32>{11, 12, 13}));

    // The inventory is not ready: nothing starts.
    ASSERT_FALSE(InventoryCache::IsInventoryReady());
    // Updates before the inventory is ready leave the queue as it is; the requests wait and are
    // not lost.
    for (int i = 0; i < 3; ++i) Update();
    EXPECT_TRUE(query.asked.empty());
    EXPECT_FALSE(loader.GetPending(0)->m_bStarted);

    AttachNow();
    ASSERT_TRUE(RunUntil([] { return InventoryCache::IsInventoryReady(); }));
    Update();
    ASSERT_EQ(query.asked.size(), 1u);
    EXPECT_EQ(query.asked[0].assetId, 11u);
    // The query is given the pending entry's own item request, so an answer written there is seen
    // by the loader without being copied back.
    EXPECT_EQ(query.asked[0].request.Get(), loader.GetPending(0)->m_pItemRequest.Get());
    Update();
    EXPECT_EQ(query.asked.size(), 1u) << "the next waits for the first";

    query.Answer(0, true);
    // Only a dispatch is needed for the HUD's event to arrive, since completing the request is
    // what posts it. No loader update has run since the answer.
    EventManager::Instance().Dispatch();
    ASSERT_EQ(guitars.size(), 1u);
    EXPECT_EQ(guitars[0].player, 0);
    EXPECT_EQ(guitars[0].position, 0);
    EXPECT_EQ(guitars[0].id, 11);
    EXPECT_EQ(guitars[0].path, "Highways/HW11");
    EXPECT_EQ(guitars[0].contentKind, 3u);
    EXPECT_EQ(guitars[0].contentIndex, 5);
    EXPECT_FALSE(guitars[0].equipped);
    EXPECT_EQ(loader.GetPendingCount(), 3u) << "retired by the next update";
    // This update finds 11 done and removes it, and that is all it does. Asset 12 is started by
    // the update after it, so each finished request costs one update before the next can begin.
    Update();
    EXPECT_EQ(PendingAssets(), (std::vector<u32>{12, 13}));
    EXPECT_EQ(query.asked.size(), 1u) << "an update retires or starts, not both";

    // An item the query does not find tells the HUD nothing; it still goes.
    Update();
    ASSERT_EQ(query.asked.size(), 2u);
    query.Answer(1, false);
    // The failed request for 12 is removed like a found one. The guitar count stays at 1 because
    // no event was sent for it.
    Update();
    EXPECT_EQ(guitars.size(), 1u);
    EXPECT_EQ(PendingAssets(), (std::vector<u32>{13}));
    // A new asset joins at the back, behind 13, which has not been started yet.
    Ready(4, 0, 0, 15);
    EXPECT_EQ(PendingAssets(), (std::vector<u32>{13, 15})) << "room again";
}

TEST_F(CustomisationLoader, ARequestWhosePositionsArchiveIsLoadedStaysUnstarted) {
    // The factory has to be set before the HUD is created. It is also what makes the static_cast
    // below valid, as the object behind the base pointer is then a CArchivesHUD.
    HUDAccess::SetFactory(&CArchivesHUD::Make);
    ASSERT_TRUE(HUDAccess::CreateHUDSystem());
    auto& hud = *static_cast<CArchivesHUD*>(HUDAccess::GetHUDSystem());
    // The only guitarist is at list position 0, so this is the entry that holds the request back.
    hud.loaded[0] = true;
    Guitarist(0, 4, 900);
    AttachNow();
    ASSERT_TRUE(RunUntil([] { return InventoryCache::IsInventoryReady(); }));
    Ready(4, 0, 0, 21);
    for (int i = 0; i < 3; ++i) Update();
    EXPECT_FALSE(loader.GetPending(0)->m_bStarted);
    EXPECT_TRUE(query.asked.empty());
    // The archive is asked about again on each update, so the waiting request starts on the first
    // one after the archive is gone, with no new event.
    hud.loaded[0] = false;
    Update();
    EXPECT_TRUE(loader.GetPending(0)->m_bStarted);
    EXPECT_EQ(query.asked.size(), 1u);
}

TEST_F(CustomisationLoader, WithoutAQueryTheRequestEndsNotFound) {
    IHighwayItemQuery::Install(nullptr);
    Guitarist(0, 4, 900);
    AttachNow();
    ASSERT_TRUE(RunUntil([] { return InventoryCache::IsInventoryReady(); }));
    Ready(4, 0, 0, 31);
    Ready(4, 0, 0, 32);
    // With no query installed, the first update starts 31 and it ends at once as not found; the
    // second removes it. Asset 32 is therefore left alone in the queue after exactly two updates.
    Update();
    Update();
    EXPECT_EQ(PendingAssets(), (std::vector<u32>{32}));
    EXPECT_TRUE(guitars.empty());
}

TEST_F(CustomisationLoader, TheModeStopsItsListeningAndTheModeStartQueuesNothing) {
    Guitarist(0, 4, 900);
    EXPECT_TRUE(loader.IsListening());
    EXPECT_EQ(loader.GetPendingCount(), 0u) << "the mode start had no asset ids";
    // Carries only a player, with no asset id, so there is nothing the loader could queue from it.
    CEventDataPlayer activated(0, players->GetPlayerChecked(0));
    Post(CGameponentQBTVCustomisationLoader::kRivalsPlayerActivated, &activated);
    EXPECT_EQ(loader.GetPendingCount(), 0u) << "an activated rival has no asset id yet";
    loader.OnDeactivate();
    EXPECT_FALSE(loader.IsListening());
    Ready(4, 0, 0, 41);
    EXPECT_EQ(loader.GetPendingCount(), 0u);
    // Listening resumes with the same loader. The count of 1 below comes from the second event
    // alone; the one posted while it was inactive was not kept.
    loader.OnActivate();
    Ready(4, 0, 0, 41);
    EXPECT_EQ(loader.GetPendingCount(), 1u);
}

TEST_F(CustomisationLoader, AQueryAnsweringAfterTheLoaderIsGoneReachesNothing) {
    Guitarist(0, 4, 900);
    AttachNow();
    ASSERT_TRUE(RunUntil([] { return InventoryCache::IsInventoryReady(); }));
    {
        // The inner scope ends this loader's life while its request is still open in the query. It
        // is deactivated first so that no subscription outlives it.
        CGameponentQBTVCustomisationLoader other;
        ASSERT_EQ(other.Initialise(nullptr), 0u);
        other.OnActivate();
        // Only one of the two loaders may receive the asset, or the fixture's would queue it as
        // well.
        loader.OnDeactivate();
        Ready(4, 0, 0, 51);
        other.Update(0.016f);
        ASSERT_EQ(query.asked.size(), 1u);
        other.OnDeactivate();
    }
    // The query still holds the item request; its completion is empty now.
    query.Answer(0, true);
    // Without this dispatch the empty list would prove little, as a posted event might still be
    // waiting.
    EventManager::Instance().Dispatch();
    EXPECT_TRUE(guitars.empty());
    // TearDown deactivates this loader, so it is made active again first.
    loader.OnActivate();
}

}  // namespace
