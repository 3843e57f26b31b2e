// The shell's notice of a screen plugged in or pulled out, as the booted game
// answers it: the real dialog manager behind the application's links asks
// the player, and only the answers reach the platform's screen switching.
#include "tests/game_object/game_fixture.h"

#include "app/game_features_setup.h"
#include "game/services/game_transitions.h"
#include "tests/support/dialog_testing.h"
#include "tests/support/recording_screens.h"

#include <string>
#include <thread>
#include <vector>

namespace {
class GameScreenChange : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        DialogTesting::Reset();
    }
    void TearDown() override {
        GameFixture::TearDown();
        if (m_bInstalled) AppGameFeatures::Uninstall();
        CGameTransitions::SetScreens(nullptr);
        DialogTesting::Reset();
    }
    // A booted game past its main menu's first boot, with the application's
    // dialogs and a record of the screen switching.
    CGame& Ready() {
        CGame& game = Booted();
        AppGameFeatures::Install();
        m_bInstalled = true;
        CGameTransitions::SetScreens(&m_screens);
        game.SetMainMenuFirstBoot(0);
        return game;
    }
    // As the shell posts it, from its own thread: 1 plugged in, 0 pulled out.
    static void Notice(uptr value) {
        std::thread([value] {
            EventManager::Instance().Post(CEventName("EVENT_IOS_NOTIFY_SCREEN_CHANGE"), SEventArg{0, 0, value});
        }).join();
    }
    CRecordingScreens m_screens;
    bool m_bInstalled = false;
};

TEST_F(GameScreenChange, APluggedInScreenAsksThePlayerAndOnlyAYesMovesThePicture) {
    struct SCase {
        u32 answer;
        std::vector<std::string> screens;
        bool declined;
    };
    for (const SCase& c : {SCase{CGameTransitions::kOptionYes, {"external"}, false},
                           SCase{CGameTransitions::kOptionNo, {}, true}}) {
        SCOPED_TRACE(c.answer);
        CGame& game = Ready();
        CGameTransitions* transitions = game.GetTransitions();
        ASSERT_NE(transitions, nullptr);
        Notice(1);
        EXPECT_EQ(DialogTesting::Count(), 0u) << "answered on the game loop, not on the shell's thread";
        EventManager::Instance().Dispatch();
        ASSERT_NE(transitions->GetConnectDialog(), 0u);
        const CDialogRequest* shown = DialogTesting::Head();
        ASSERT_NE(shown, nullptr);
        EXPECT_STREQ(shown->title.c_str(), "STR_TV_CONNECT");
        EXPECT_STREQ(shown->message.c_str(), "STR_TV_CONNECT_MESSAGE");
        EXPECT_EQ(shown->defaultOption, CGameTransitions::kOptionNo);
        EXPECT_TRUE(m_screens.log.empty()) << "nothing moves before the answer";
        ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), c.answer));
        EXPECT_EQ(m_screens.log, c.screens);
        EXPECT_EQ(transitions->HasDeclinedExternalScreen(), c.declined);
        EXPECT_EQ(transitions->GetConnectDialog(), 0u);
        EXPECT_EQ(game.IsResetRequested(), 0u);
        game.Shutdown();
        m_game.Reset();
        AppGameFeatures::Uninstall();
        m_bInstalled = false;
        m_screens.log.clear();
        DialogTesting::Reset();
    }
}

TEST_F(GameScreenChange, APulledOutScreenAsksOnceAndItsAnswerRestartsTheGame) {
    CGame& game = Ready();
    CGameTransitions* transitions = game.GetTransitions();
    ASSERT_NE(transitions, nullptr);
    Notice(0);
    EventManager::Instance().Dispatch();
    const u32 dialog = transitions->GetDisconnectDialog();
    ASSERT_NE(dialog, 0u);
    const CDialogRequest* shown = DialogTesting::Head();
    ASSERT_NE(shown, nullptr);
    EXPECT_STREQ(shown->panel.c_str(), "SwitchScreenDialog");
    EXPECT_STREQ(shown->title.c_str(), "STR_TV_DISCONNECT");
    // A second notice while the question is up changes nothing.
    Notice(0);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(transitions->GetDisconnectDialog(), dialog);
    EXPECT_EQ(DialogTesting::Count(), 1u);
    EXPECT_EQ(game.IsResetRequested(), 0u) << "the restart waits for the answer";

    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), CGameTransitions::kOptionOk));
    EXPECT_EQ(game.IsResetRequested(), 1u);
    EXPECT_EQ(transitions->GetResetReason(), CGameTransitions::kResetScreenDisconnected);
    EXPECT_TRUE(game.IsSplashSkipped()) << "a screen-change restart skips the splash";
    EXPECT_EQ(game.GetMainMenuFirstBoot(), 1u);
    EXPECT_EQ(m_screens.log, (std::vector<std::string>{"allowed", "cannot change"}));
}

TEST_F(GameScreenChange, AGameThatIsGoneHearsNoMoreNotices) {
    CGame& game = Ready();
    game.Shutdown();
    m_game.Reset();
    // A subscription left behind would reach the freed game here.
    Notice(1);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(DialogTesting::Count(), 0u);
    EXPECT_TRUE(m_screens.log.empty());
}
}  // namespace
