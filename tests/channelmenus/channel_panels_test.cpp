// The channel panels' owner as the game object and the rivals round drive
// it: made once, stepped, destroyed, and the arena UI state listening only
// while a real rivals round gameponent is initialised.
#include "core/event/event_manager.h"
#include "game/rules/channel_gameponents.h"
#include "ui/frontend/channel_nonplaying_model.h"
#include "ui/frontend/channel_panels.h"
#include "ui/frontend/rivals_arena_ui_state.h"

#include <gtest/gtest.h>

namespace {

// Gives each test freshly installed panels. The event manager is process-wide and is initialised
// only if no earlier test did so; it stays up afterwards, while the panels are uninstalled again
// in TearDown.
class ChannelPanelsOwner : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        ChannelFrontEndPanels::Install();
    }
    void TearDown() override { ChannelFrontEndPanels::Uninstall(); }
    // Dispatches straight after posting, so a listener has already reacted when the next
    // expectation runs.
    void Post(const char* event) {
        EventManager::Instance().Post(CEventName(event), EventArgNone);
        EventManager::Instance().Dispatch();
    }
};

TEST_F(ChannelPanelsOwner, CreateMakesBothOnceAndTheArenaSetsTheModelsRival) {
    IChannelPanelsOwner* owner = ChannelPanels::Get();
    ASSERT_EQ(owner, &ChannelFrontEndPanels::Get());
    owner->Create();
    CQBTVNonPlayingModel* model = ChannelFrontEndPanels::Get().GetNonPlayingModel();
    CRivalsArenaUIState* arena = ChannelFrontEndPanels::Get().GetRivalsArena();
    ASSERT_TRUE(model);
    ASSERT_TRUE(arena);
    // A second Create must keep the existing objects: the model and arena pointers taken above are
    // used again below.
    owner->Create();
    EXPECT_EQ(ChannelFrontEndPanels::Get().GetNonPlayingModel(), model);
    owner->StartRivalsListening();
    EXPECT_FALSE(owner->IsRivalsIntroActive());
    // Only the event is sent, yet the model reports a rival and the intro becomes active, which
    // shows that the arena passes what it hears on to the model.
    Post("EVENT_RIVALS_PLAYER_ACTIVATED");
    EXPECT_TRUE(model->IsRivalPresent());
    EXPECT_TRUE(owner->IsRivalsIntroActive());
    owner->Update(0.016f);
    owner->Destroy();
    EXPECT_EQ(ChannelFrontEndPanels::Get().GetNonPlayingModel(), nullptr);
    EXPECT_FALSE(owner->IsRivalsIntroActive());
    Post("EVENT_RIVALS_NO_PLAYER");  // nobody listens any more
}

TEST_F(ChannelPanelsOwner, TheRivalsRoundStartsAndStopsTheListening) {
    ChannelPanels::Get()->Create();
    CRivalsArenaUIState* arena = ChannelFrontEndPanels::Get().GetRivalsArena();
    ASSERT_FALSE(arena->IsListening());
    {
        // The inner scope destroys the gameponent before the last event is posted, so nothing of
        // the round is left to react to it.
        CGameponentRivalsFramework rounds;
        ASSERT_EQ(rounds.Initialise(nullptr), 0u);
        EXPECT_TRUE(arena->IsListening());
        Post("EVENT_RIVALS_ARENA_STARTED");
        EXPECT_TRUE(arena->IsArenaStarted());
        rounds.Shutdown();
        EXPECT_FALSE(arena->IsListening());
    }
    Post("EVENT_RIVALS_ARENA_STOPPED");
    // The flag still being true is the proof: had the arena heard the stop event after Shutdown,
    // it would have had reason to change.
    EXPECT_TRUE(arena->IsArenaStarted());
}

}  // namespace
