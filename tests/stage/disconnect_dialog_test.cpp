// The disconnection dialog of a concert in play: its texts and options by
// the onboarding and sign-in state, its place above what player 0 is shown,
// and what each answer does.
#include "game/config/game_config.h"
#include "game/session/game_mode_qb.h"
#include "stage_fixture.h"
#include "tests/support/dialog_testing.h"
#include "ui/game/game_dialog_queue.h"

#include <string>
#include <vector>

namespace {

class CDisconnectServices final : public IGameModeServices {
public:
    bool IsPrimaryProfileSignedIn() override { return signedIn; }
    void CloseGuideOverlays(u32 player) override { log.push_back("overlays closed " + std::to_string(player)); }
    void ReturnToFrontEnd() override { log.push_back("front end"); }
    bool signedIn = true;
    std::vector<std::string> log;
};

class DisconnectDialog : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        IGameModeServices::Install(&services);
        IGameDialogQueue::Install(&queue);
    }
    void TearDown() override {
        IGameDialogQueue::Install(nullptr);
        IGameModeServices::Install(nullptr);
        StageTest::TearDown();
    }
    CDisconnectServices services;
    CGameDialogQueue queue;
};

constexpr u32 kContinue = CGameModeViredArozaz::kDisconnectContinue, kQuit = CGameModeViredArozaz::kDisconnectQuit;

TEST_F(DisconnectDialog, TextsAndOptionsFollowOnboardingPlayAndSignIn) {
    struct SCase {
        bool onboarded, canContinue, lost;
        const char* title;
        const char* message;
        std::vector<u32> options;
    };
    const SCase cases[] = {
        {false, true, true, "STR_LOST_CONNECTION", "STR_QBLIVE_SERVICE_LOST", {kQuit}},
        {false, false, false, "STR_SIGNED_OUT", "STR_QBLIVE_SERVICE_LOST", {kQuit}},
        {true, false, true, "STR_LOST_CONNECTION", "STR_QBLIVE_SERVICE_LOST", {kQuit}},
        {true, false, false, "STR_SIGNED_OUT", "STR_SIGNED_OUT_OF_GAME_CENTER", {kQuit}},
        {true, true, true, "STR_LOST_CONNECTION", "STR_QBLIVE_SERVICE_LOST_CONTINUE", {kContinue, kQuit}},
        {true, true, false, "STR_SIGNED_OUT", "STR_SIGNED_OUT_OF_GAME_CENTER_CONTINUE", {kContinue, kQuit}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.onboarded << c.canContinue << c.lost);
        const SSessionDialog d = CGameModeViredArozaz::MakeDisconnectDialog(c.onboarded, c.canContinue, c.lost);
        EXPECT_STREQ(d.panel.c_str(), "GenericDialog");
        EXPECT_STREQ(d.title.c_str(), c.title);
        EXPECT_STREQ(d.message.c_str(), c.message);
        std::vector<u32> ids;
        for (u32 i = 0; i < d.optionCount; ++i) ids.push_back(d.options[i].id);
        EXPECT_EQ(ids, c.options);
        EXPECT_EQ(d.defaultOption, c.options.front());
        EXPECT_EQ(d.owner, 0);
    }
}

// Without a current track there is nothing to continue: quit only, over the
// dialog player 0 already has; quitting before onboarding is complete goes
// back through the game object.
TEST_F(DisconnectDialog, ItGoesAbovePlayerZerosDialogAndQuitReturnsToTheFrontEnd) {
    CGameModeViredArozaz mode(Launch(0, false));
    SSessionDialog other;
    other.priority = 7;
    other.AddOption(1);
    ASSERT_NE(queue.Show(other), 0u);
    const u32 handle = mode.ShowDisconnectDialog();
    ASSERT_NE(handle, 0u);
    SSessionDialog head;
    u32 headHandle = 0;
    ASSERT_TRUE(queue.GetHead(0, head, headHandle));
    EXPECT_EQ(headHandle, handle);
    EXPECT_EQ(head.priority, 8);
    EXPECT_STREQ(head.title.c_str(), "STR_LOST_CONNECTION");
    ASSERT_EQ(head.optionCount, 1u);
    EXPECT_TRUE(DialogTesting::Answer(handle, kQuit));
    EXPECT_EQ(services.log, (std::vector<std::string>{"front end"}));
    EXPECT_EQ(queue.GetCount(0), 1u) << "the other dialog stays";
}

// The concert tests after this one may play with the same configuration:
// the field this test changes is put back.
class CSignInConfig : public CTestGameConfig {
public:
    CSignInConfig() : m_useGameCenter(Get()->UseGameCenter) {}
    ~CSignInConfig() { Get()->UseGameCenter = m_useGameCenter; }

private:
    decltype(CGameConfig::UseGameCenter) m_useGameCenter;
};

TEST_F(DisconnectDialog, SignedOutOfThePlatformItSaysSoAndContinueResumesPlay) {
    CSignInConfig config;
    ASSERT_TRUE(config->UseGameCenter);
    services.signedIn = false;
    CGameModeViredArozaz mode(Launch(0, false));
    const u32 handle = mode.ShowDisconnectDialog();
    SSessionDialog head;
    u32 headHandle = 0;
    ASSERT_TRUE(queue.GetHead(0, head, headHandle));
    EXPECT_STREQ(head.title.c_str(), "STR_SIGNED_OUT");
    EXPECT_EQ(head.priority, 0);
    // Continue (as the menus report it) leaves the game mode where it is;
    // without a song there is no play to resume.
    mode.OnDisconnectDialogOption(head, kContinue);
    EXPECT_TRUE(services.log.empty());
    EXPECT_TRUE(DialogTesting::Answer(handle, DialogOptions::kCancelled));
    EXPECT_TRUE(services.log.empty()) << "backing out does nothing";
    // Without the platform's sign-in the connection is what was lost.
    config->UseGameCenter = 0;
    mode.ShowDisconnectDialog();
    ASSERT_TRUE(queue.GetHead(0, head, headHandle));
    EXPECT_STREQ(head.title.c_str(), "STR_LOST_CONNECTION");
}

// Before the song plays (no song state machine, or one below the playing
// state) a disconnection only fails the load: no dialog is shown.
TEST_F(DisconnectDialog, ADisconnectionBeforeThePlayFailsTheLoadWithoutADialog) {
    CGameModeViredArozaz mode(Launch(0, false));
    ASSERT_EQ(mode.GetTrackLoadFailure(), 0u);
    EventManager::Instance().Post(CEventName(StageEvents::kPlatformDisconnected), EventArgNone);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(mode.GetTrackLoadFailure(), 1u);
    EXPECT_EQ(queue.GetCount(0), 0u);
}

// One disconnection dialog at a time, and none left behind by its mode:
// its answer would reach a mode that is gone.
TEST_F(DisconnectDialog, ASecondDisconnectionAsksNothingNewAndTheModeWithdrawsItsDialog) {
    u32 handle = 0;
    {
        CGameModeViredArozaz mode(Launch(0, false));
        handle = mode.ShowDisconnectDialog();
        ASSERT_NE(handle, 0u);
        EXPECT_EQ(mode.ShowDisconnectDialog(), handle);
        EXPECT_EQ(queue.GetCount(0), 1u);
        // Once answered, the next disconnection asks again.
        ASSERT_TRUE(DialogTesting::Answer(handle, DialogOptions::kCancelled));
        handle = mode.ShowDisconnectDialog();
        ASSERT_NE(handle, 0u);
        EXPECT_EQ(queue.GetCount(0), 1u);
    }
    EXPECT_FALSE(queue.IsQueued(handle));
    EXPECT_EQ(queue.GetCount(0), 0u);
    EXPECT_FALSE(DialogTesting::Answer(handle, kQuit));
    EXPECT_TRUE(services.log.empty()) << "no answer reaches the gone mode";
}

}  // namespace

namespace {

struct SStepLog {
    static inline std::vector<std::pair<u32, f32>> steps;
    static void Step(CQBLIveGoToQBTVDialog& d, f32 step) { steps.emplace_back(d.GetContext(), step); }
};

// The go-to-channel dialog's prompt and its per-frame step, which the menu
// layer installs.
TEST_F(DisconnectDialog, TheGoToChannelDialogPromptsAndStepsThroughItsHook) {
    CStageEventLog log({"EVENT_UI_LEGEND_BLOCKED_TRIGGERED"});
    CQBLIveGoToQBTVDialog dialog;
    dialog.SetContext(2);
    dialog.Update(0.5f);  // no hook: nothing
    SStepLog::steps.clear();
    CQBLIveGoToQBTVDialog::SetStepHook(&SStepLog::Step);
    dialog.Update(0.25f);
    dialog.PostLegendBlocked();
    CQBLIveGoToQBTVDialog::SetStepHook(nullptr);
    dialog.Update(0.125f);
    EXPECT_EQ(SStepLog::steps, (std::vector<std::pair<u32, f32>>{{2u, 0.25f}}));
    EXPECT_EQ(log.entries, (std::vector<std::string>{"EVENT_UI_LEGEND_BLOCKED_TRIGGERED"}));
}

}  // namespace

// A set list whose first track did not load closes what the players are
// shown and tells player 0, once, with the track-load failure dialog.
TEST_F(DisconnectDialog, AFailedLoadClosesTheDialogsAndShowsTheTrackLoadFailure) {
    CStageEventLog log({StageEvents::kForceFailLoad});
    CGameModeViredArozaz mode(Launch(0, false));
    SSessionDialog other;
    other.owner = 1;
    other.AddOption(1);
    ASSERT_NE(queue.Show(other), 0u);
    EventManager::Instance().Post(CEventName(StageEvents::kPlatformDisconnected), EventArgNone);
    ASSERT_EQ(mode.GetTrackLoadFailure(), 1u);
    mode.Update(1.0f / 60.0f);
    EXPECT_EQ(mode.GetTrackLoadFailure(), 0u);
    EXPECT_EQ(log.Count(StageEvents::kForceFailLoad), 1u);
    EXPECT_EQ(queue.GetCount(1), 0u) << "the other dialog is closed";
    ASSERT_EQ(queue.GetCount(0), 1u);
    SSessionDialog head;
    u32 handle = 0;
    ASSERT_TRUE(queue.GetHead(0, head, handle));
    EXPECT_STREQ(head.panel.c_str(), "GenericDialog");
    EXPECT_STREQ(head.title.c_str(), "STR_DIALOGOPTION_CONNECTION_ERROR");
    EXPECT_STREQ(head.message.c_str(), "STR_DIALOGDESCRIPTION_TRACK_LOAD_FAIL");
    ASSERT_EQ(head.optionCount, 1u);
    EXPECT_EQ(head.options[0].id, 1u);
    EXPECT_EQ(head.defaultOption, 1u);
    EXPECT_EQ(head.priority, 100);
    // The failure path runs once.
    mode.Update(1.0f / 60.0f);
    EXPECT_EQ(log.Count(StageEvents::kForceFailLoad), 1u);
    EXPECT_EQ(queue.GetCount(0), 1u);
}
