/*
 * Tests how players reach things outside their container: the HUD data of the running gameponent
 * set, the online services, the heap that holds them and the cloud configuration. The tests work
 * on the fixture's players and services by adding, changing and removing players and then reading
 * their components back. Much of what they touch is process-wide, so a test that installs a set,
 * services, a heap or a document clears or replaces it at its end.
 */
#include "core/memory/heap.h"
#include "core/memory/heap_manager.h"
#include "game/component/gameponent_set.h"
#include "game/session/song_data.h"
#include "storage/cloud/cloud_config.h"
#include "session_fixture.h"

namespace {

// A reward system as the rewards code would build it.
class CRewardStandIn final : public CPlayerData {
public:
    explicit CRewardStandIn(CPlayer* owner) : CPlayerData(owner) {}
};

class CRewardServices final : public CTestServices {
public:
    u64 onlineId = 0;
    u32 created = 0;
    // A user other than the primary one gets 0 whatever onlineId holds, so the case {6, 77} below
    // looks like a user without an online id.
    u64 GetOnlineUserId(u32 user) override { return user == GetPrimaryUser() ? onlineId : 0; }
    CPlayerData* CreateRewardSystem(CPlayer* owner) override {
        ++created;
        return PlayerHeap::New<CRewardStandIn>(owner);
    }
};

class PlayerLinks : public SessionTest {
protected:
    void Publish(CGameponentPerPlayerBase& hud) {
        EventManager::Instance().Post(CEventName(SongDataEvents::kFromHUD),
                                      SEventArg::Payload(static_cast<IObject*>(&hud), kEventArgPayload2));
    }
};

TEST_F(PlayerLinks, TheHUDFlagIsTheOwnersByteInTheReceivedData) {
    CGameponentSet set;
    set.Initialise(4, nullptr);
    CGameponentSet::SetCurrent(&set);
    // The group is subscribed while still empty; receivers that join later, in PostStartSession,
    // are reached without a second call.
    set.GetListenerGroup().SubscribeAll();
    CPlayer* a = players->AddPlayer(0, kGuitar, 1);
    CPlayer* b = players->AddPlayer(2, kGuitar, 2);
    auto* activation = b->Find<CPlayerDataActivation>();
    EXPECT_EQ(activation->GetHUDFlag(), 0);  // no receiver yet
    a->PostStartSession();
    b->PostStartSession();
    // Both receivers link through the running set's group.
    EXPECT_EQ(set.GetListenerGroup().GetCount(), 2u);
    CGameponentPerPlayerBase hud(SongDataEvents::kFromHUD);
    // Blocks go by slot: b sits in slot 2 and reads block 2, while a reads its own block from the
    // same event and stays at 0.
    hud.m_aBlocks[2].m_uFlag = 1;
    Publish(hud);
    EXPECT_EQ(activation->GetHUDFlag(), 1);
    EXPECT_EQ(a->Find<CPlayerDataActivation>()->GetHUDFlag(), 0);
    EXPECT_EQ(activation->m_pReceiver->GetData().m_aBlocks[2].m_uFlag, 1);
    // A data object of another class on the same event copies nothing.
    CGameponent_ExampleData other;
    other.SetPublishName(SongDataEvents::kFromHUD);
    other.Publish();
    EXPECT_EQ(activation->GetHUDFlag(), 1);
    hud.m_aBlocks[2].m_uFlag = 0;
    Publish(hud);
    EXPECT_EQ(activation->GetHUDFlag(), 0);
    players->ReleaseHUDLinks();
    EXPECT_EQ(set.GetListenerGroup().GetCount(), 0u);
    EXPECT_EQ(activation->GetHUDFlag(), 0);
    // The group is still subscribed here, so this event would reach a receiver that
    // ReleaseHUDLinks had left behind.
    Publish(hud);
    set.GetListenerGroup().UnsubscribeAll();
    // The set is a local, so the current pointer is cleared before it goes out of scope.
    CGameponentSet::SetCurrent(nullptr);
}

TEST_F(PlayerLinks, TheRewardSystemComesOnlyForThePrimaryUserWithAnOnlineId) {
    CRewardServices rewards;
    CPlayerServices::Install(&rewards);
    rewards.SetPrimaryUser(5);
    struct Case {
        u32 user;
        u64 onlineId;
        bool created;
    } cases[] = {{5, 77, true}, {5, 0, false}, {6, 77, false}};
    for (const Case& c : cases) {
        // Both fields are set before AddPlayer, because the components are built inside that call.
        rewards.onlineId = c.onlineId;
        rewards.created = 0;
        CPlayer* p = players->AddPlayer(0, kGuitar, c.user);
        EXPECT_EQ(rewards.created, c.created ? 1u : 0u) << c.user << " " << c.onlineId;
        // Its place is just before the remote component, which stays last.
        const u32 n = p->GetComponentCount();
        EXPECT_EQ(p->GetComponent(n - 1)->GetTypeInfo(), &CPlayerDataRemote::s_TypeInfo);
        const bool second = dynamic_cast<CRewardStandIn*>(p->GetComponent(n - 2)) != nullptr;
        EXPECT_EQ(second, c.created);
        if (c.created) {
            EXPECT_EQ(p->GetComponent(n - 2)->GetOwner(), p);
        }
        players->RemovePlayer(0);
    }
    CPlayerServices::Install(&services);
}

TEST_F(PlayerLinks, PlayersAndTheirDataLiveOnTheGamePlayersHeap) {
    ASSERT_NE(HeapManager::Create(), nullptr);
    {
        CHeap heap(static_cast<IAllocPool*>(nullptr), 256 * 1024, CGamePlayers::kHeapName, true);
        ASSERT_TRUE(HeapManager::Instance()->AddHeap(&heap));
        // Baseline for the equality after RemovePlayer, which also shows that the component
        // attached by hand is freed with its player.
        const size_t before = heap.GetLiveAllocations();
        CPlayer* p = players->AddPlayer(1, kGuitar | kVocals, 3);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(heap.Owns(p));
        EXPECT_TRUE(heap.Owns(p->GetPerformance()));
        for (u32 i = 0; i < p->GetComponentCount(); ++i) EXPECT_TRUE(heap.Owns(p->GetComponent(i))) << i;
        CPlayerDataActivation* extra = CPlayerDataActivation::CreateAndAttach(p);
        ASSERT_NE(extra, nullptr);
        EXPECT_TRUE(heap.Owns(extra));
        EXPECT_GT(heap.GetLiveAllocations(), before);
        players->RemovePlayer(1);
        EXPECT_EQ(heap.GetLiveAllocations(), before);
        // The manager must let go of the heap before the scope ends and destroys it; the manager
        // itself goes afterwards.
        HeapManager::Instance()->RemoveHeap(&heap);
    }
    HeapManager::Destroy();
}

}  // namespace

namespace {

TEST_F(PlayerLinks, TheSongStartLeadFollowsTheCloudConfiguration) {
    CPlayer* before = players->AddPlayer(0, kGuitar, 1);
    EXPECT_EQ(before->Find<CPlayerDataActivation>()->GetSongStartLead(), CPlayerDataActivation::kBuiltInLead);
    const char doc[] = "<CloudConfig><Gameplay><GuitarHighwayLeadIn>2.5</GuitarHighwayLeadIn></Gameplay></CloudConfig>";
    ASSERT_TRUE(CloudConfig::Main().LoadText(doc, sizeof doc - 1, "test"));
    // A player already present is updated by the load itself, with no call on the player.
    EXPECT_FLOAT_EQ(before->Find<CPlayerDataActivation>()->GetSongStartLead(), 2.5f);
    // A player made later gets the document held at once.
    CPlayer* after = players->AddPlayer(1, kGuitar, 2);
    EXPECT_FLOAT_EQ(after->Find<CPlayerDataActivation>()->GetSongStartLead(), 2.5f);
    // Taken with both players present, so the difference of one below belongs to the removed
    // player alone.
    const u32 listeners = CloudConfig::Main().GetListenerCount();
    players->RemovePlayer(1);
    EXPECT_EQ(CloudConfig::Main().GetListenerCount(), listeners - 1);
    const char empty[] = "<CloudConfig/>";
    CloudConfig::Main().LoadText(empty, sizeof empty - 1, "test");
}

}  // namespace
