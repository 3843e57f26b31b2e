// What the game-data object makes for itself: the parameter store's heap,
// the game-data block from the heap "Game Data", the front-end data; the
// block's activation; and the lefty flip carried onto a real guitar.
#include "game/services/game_data.h"

#include "core/event/event_manager.h"
#include "core/memory/heap.h"
#include "core/memory/heap_manager.h"
#include "game/config/game_config.h"
#include "input/user_ports.h"
#include "tests/input/input_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Checks where CGameData gets its memory and who gives it back, how the persistent block counts
// song and set-list events while it is active, and which guitar receives player 0's lefty flip.
// The heap tests build a fresh heap manager, register one heap with it, and delete the objects
// they make before the manager goes. Other tests replace what the object asks for through its
// hooks. Hooks and the heap manager are shared by the whole process, so they are cleared after
// use.
class GameDataHeaps : public ::testing::Test {
protected:
    void SetUp() override {
        // The manager is a singleton: one left over from another test would bring its own heaps,
        // so the fixture refuses to start on top of it.
        ASSERT_EQ(HeapManager::Instance(), nullptr);
        ASSERT_NE(HeapManager::Create(), nullptr);
        // Room for the block with its two channel leaderboard adapters
        // (the shipped maps give this heap 512 KB or 1 MB).
        gameData = std::make_unique<CHeap>(static_cast<IAllocPool*>(nullptr), 256 * 1024, "Game Data");
        ASSERT_TRUE(HeapManager::Instance()->AddHeap(gameData.get()));
    }
    void TearDown() override {
        // The fixture owns the heap and the manager was given a plain pointer, so the heap leaves
        // the manager's list before it is freed.
        HeapManager::Instance()->RemoveHeap(gameData.get());
        gameData.reset();
        HeapManager::Destroy();
    }
    std::unique_ptr<CHeap> gameData;
};

TEST_F(GameDataHeaps, TheBlockComesFromGameDataAndTheParameterHeapLivesWithTheObject) {
    // Counted before the object exists, so the last check can show that deleting it returns
    // whatever it took from this heap.
    const size_t before = gameData->GetLiveAllocations();
    auto* data = new CGameData();
    CPersistentGameData* block = data->GetGameDataBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(gameData->Owns(block));
    EXPECT_EQ(block->GetHeap(), gameData.get());
    EXPECT_NE(data->GetFrontEndData(), nullptr);

    IAllocPool* defaults = HeapManager::Instance()->FindHeap("QBTVDefaults");
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(defaults, data->GetDefaultsHeap());
    EXPECT_EQ(defaults->GetSize(), 10000u);
    EXPECT_EQ(data->GetParameters().GetHeap(), defaults);

    // Records come from the heap until it is full, then from the general
    // heap; every one goes back where it came from.
    std::vector<std::shared_ptr<CGameParameter>> held;
    u32 inHeap = 0, outside = 0;
    // Eighty records are enough to overrun the 10000 bytes unless each takes 125 bytes or less.
    // Holding them all keeps freed space from being used again.
    for (int i = 0; i < 80; ++i) {
        held.push_back(CGameParameter::Create("Name", CGameParameter::kText, "value", defaults));
        ASSERT_NE(held.back(), nullptr);
        (defaults->Owns(held.back().get()) ? inHeap : outside) += 1;
    }
    EXPECT_GT(inHeap, 10u);
    EXPECT_GT(outside, 0u);
    EXPECT_STREQ(held.back()->GetText(), "value");
    // The records must go before the object, because the heap most of this space belongs to is
    // destroyed with it.
    held.clear();
    EXPECT_EQ(defaults->GetLiveAllocations(), 0u);

    delete data;
    EXPECT_EQ(HeapManager::Instance()->FindHeap("QBTVDefaults"), nullptr);
    EXPECT_EQ(gameData->GetLiveAllocations(), before);
}

TEST_F(GameDataHeaps, WithoutTheGameDataHeapTheBlockComesFromTheGeneralHeap) {
    // Taking the heap off the list leaves it alive, so Owns can still be asked about the block. A
    // null GetHeap marks a block from the general heap.
    HeapManager::Instance()->RemoveHeap(gameData.get());
    auto* data = new CGameData();
    ASSERT_NE(data->GetGameDataBlock(), nullptr);
    EXPECT_EQ(data->GetGameDataBlock()->GetHeap(), nullptr);
    EXPECT_FALSE(gameData->Owns(data->GetGameDataBlock()));
    delete data;
    // Put back because TearDown removes it once more.
    HeapManager::Instance()->AddHeap(gameData.get());
}

struct SFrontEndProbe final : IFrontEndData {
    // Constructions less destructions, shared by all probes; back at 0 once the object has deleted
    // its front-end data.
    static inline int live = 0;
    SFrontEndProbe() { ++live; }
    ~SFrontEndProbe() override { --live; }
};

TEST(GameDataFrontEnd, TheMenusMakeTheFrontEndDataAndItGoesWithTheObject) {
    SGameDataHooks hooks;
    hooks.pCreateFrontEndData = []() -> IFrontEndData* { return new SFrontEndProbe(); };
    // The hook has to be in place before the object is made, and is cleared at the end so that
    // later objects do not get a probe.
    CGameData::SetHooks(hooks);
    auto* data = new CGameData();
    EXPECT_NE(dynamic_cast<SFrontEndProbe*>(data->GetFrontEndData()), nullptr);
    EXPECT_EQ(SFrontEndProbe::live, 1);
    delete data;
    EXPECT_EQ(SFrontEndProbe::live, 0);
    CGameData::SetHooks(SGameDataHooks());
}

TEST(GameDataBlock, ActivationFollowsTheSongsAndTheSetListForItsUserUntilDeactivated) {
    EventManager& events = EventManager::Instance();
    // Another test may have left the event manager running; only the test that started it shuts it
    // down.
    const bool own = !events.IsInitialised();
    if (own) {
        ASSERT_TRUE(events.Init(nullptr));
    }
    CPersistentGameData* block = CPersistentGameData::Create();
    ASSERT_NE(block, nullptr);
    auto post = [&](const char* name) {
        events.PostKind1(CEventName(name), 0, 0);
        events.Dispatch();
    };
    post("EVENT_SONG_BEGIN");  // not active yet
    EXPECT_EQ(block->GetSongsBegun(), 0u);
    block->Activate(7);
    // With a second subscription the single EVENT_SONG_BEGIN below would count 2 instead of 1.
    block->Activate(7);  // once: one subscription
    EXPECT_TRUE(block->IsActive());
    EXPECT_EQ(block->GetUser(), 7);
    post("EVENT_SONG_BEGIN");
    post("EVENT_SONG_END");
    post("EVENT_GAMEPONENT_DATA_PUBLISH_SETLIST");
    EXPECT_EQ(block->GetSongsBegun(), 1u);
    EXPECT_EQ(block->GetSongsEnded(), 1u);
    EXPECT_EQ(block->GetSetlistsPublished(), 1u);
    block->Deactivate();
    post("EVENT_SONG_BEGIN");
    EXPECT_EQ(block->GetSongsBegun(), 1u);
    EXPECT_EQ(block->GetUser(), -1);
    // Destroyed while still active, so Destroy itself has to unsubscribe; otherwise the next post
    // would call into a freed block.
    block->Activate(3);
    CPersistentGameData::Destroy(block);  // unsubscribes: nothing reaches it after
    post("EVENT_SONG_BEGIN");
    if (own) events.Shutdown();
}

// Player 0's lefty flip onto the guitar of its user's port.
class ApplyLeftyFlip : public InputFixture {
protected:
    void SetUp() override {
        // Other tests leave the event manager running, so it is stopped before the input fixture
        // sets itself up.
        if (EventManager::Instance().IsInitialised()) EventManager::Instance().Shutdown();
        InputFixture::SetUp();
        ports = new CUserPorts();
        ports->Build();
        ASSERT_TRUE(ports->OnUserSignedIn(100));
        ASSERT_TRUE(ports->OnUserSignedIn(101));
        // The numbers are crossed, user 100 on guitar 1 and user 101 on guitar 0, so confusing a
        // user with a guitar index shows. User 101 also has a keyboard, and the flip must still
        // find the guitar.
        ASSERT_TRUE(ports->AssignController(100, Guitar(1)));
        ASSERT_TRUE(ports->AssignController(101, Guitar(0)));
        ASSERT_TRUE(ports->AssignController(101, Keyboard()));
        GameConfig::Create()->SetDefaults();
        data = new CGameData();
    }
    void BeforeDestroy() override {
        delete data;
        GameConfig::Destroy();
        CGameData::SetHooks(SGameDataHooks());
        ports->Shutdown();
        delete ports;
    }
    // Static because the hook lambda below captures nothing.
    static inline i32 s_playerZeroUser = -1;
    CUserPorts* ports = nullptr;
    CGameData* data = nullptr;
};

TEST_F(ApplyLeftyFlip, TheSettingReachesTheGuitarOfPlayerZerosUserOrOfThePrimaryUser) {
    struct SCase {
        const char* what;
        bool ready;
        i32 lefty;
        i32 playerZeroUser;
        i32 primary;
        u32 start;             // both guitars' lefty flip before
        u32 guitar1, guitar0;  // Guitar(1) (user 100) and Guitar(0) (user 101) after
    };
    const SCase cases[] = {
        {"player 0's user gets it", true, 1, 100, -1, 0, 1, 0},
        {"turned off, it goes off", true, 0, 100, -1, 1, 0, 1},
        {"no user for player 0: the primary user", true, 1, -1, 101, 0, 0, 1},
        {"the local-user manager's user comes before the primary", true, 1, 100, 101, 0, 1, 0},
        {"not ready reads as off", false, 1, 100, -1, 1, 0, 1},
        {"nobody: nothing changes", true, 0, -1, -1, 1, 1, 1},
        {"a user without a port: nothing changes", true, 0, 555, -1, 1, 1, 1},
    };
    for (const SCase& c : cases) {
        Guitar(1)->SetLeftyFlip(c.start);
        Guitar(0)->SetLeftyFlip(c.start);
        // A store is dropped while the profile is not ready, so the value is stored first and the
        // case's own state set afterwards. The "not ready" case thus holds 1 but reads 0, and
        // guitar 1 goes from 1 to 0.
        data->SetProfileReady(true);
        data->SetLeftyFlip(0, c.lefty);
        data->SetProfileReady(c.ready);
        s_playerZeroUser = c.playerZeroUser;
        SGameDataHooks hooks;
        hooks.pUserOfPlayer = [](u32 player) { return player == 0 ? s_playerZeroUser : -1; };
        CGameData::SetHooks(hooks);
        // Both guitars begin at the same value, so the one not chosen must keep it. In the third
        // case player 0 has user -1, the primary 101 is taken, and guitar 0 goes from 0 to 1.
        data->ApplyLeftyFlip(ports, c.primary);
        EXPECT_EQ(Guitar(1)->GetLeftyFlip(), c.guitar1) << c.what;
        EXPECT_EQ(Guitar(0)->GetLeftyFlip(), c.guitar0) << c.what;
    }
}

}  // namespace
