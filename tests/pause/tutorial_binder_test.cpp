// A tutorial movie's pause and retry requests reach the real pause
// controller of a song in play, and the controller's answers reach the
// movie through the game's pause host and the Flash layer.
#include "pause_fixture.h"

#include "game/services/game_data.h"
#include "tests/flash/kit_fixture.h"
#include "ui/flash/data_binders.h"
#include "ui/frontend/pause_menu_host.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Drives the tutorial functions of a data binder from script and checks what they do to the pause
// controller of a song in play. The fixture builds a small movie in memory, loads it through the
// Scaleform manager and binds the binder to the movie's root.target. Tests send script lines
// through Run, then look at the controller, the game data, the dialog queue or the movie itself.
// The Flash kit lives in one block of memory, so everything made from it has to go before the
// block does.
class TutorialBinderTest : public PauseSession {
protected:
    static constexpr size_t kBlock = 24u << 20;
    void SetUp() override {
        PauseSession::SetUp();
        // Comes after the base set-up, so that nothing installed there takes this host's place.
        IPauseHost::Install(&host);
        // aligned_alloc wants a size that is a multiple of the alignment; 24 MiB is a multiple of
        // 16.
        block = static_cast<u8*>(std::aligned_alloc(16, kBlock));
        ASSERT_TRUE(FlashKit::InitSystem(block, kBlock));
        loader = FlashKit::Ptr<FlashKit::Loader>::Adopt(new FlashKit::Loader());
        auto* opener = new flashtest::MapOpener();
        // The script gives the test three handles: target receives the bound functions, answers
        // collects each retry answer as text, and run evaluates a line sent from C++.
        opener->files["tutorial.swf"] = flashtest::MakeMovie(
            "root.target = {};\n"
            "root.answers = [];\n"
            "root.myContent = { retryPromptCallback: function (retry) { root.answers.push(String(retry)); } };\n"
            "root.run = function (src) { return eval(src); };\n");
        loader->SetFileOpener(opener);
        opener->Release();
        CScaleformManager::SetLoader(loader.Get());
        ASSERT_TRUE(CScaleformManager::LoadMovie("tutorial.swf", &id, true));
        movie = CScaleformManager::FindMovie(id);
        FlashKit::Value target;
        ASSERT_TRUE(CScaleformManager::GetVariable(&id, &target, "root.target"));
        auto made = DataBinders::CreateByName({"CScaleformOnboardingDataBinder"});
        ASSERT_EQ(made.size(), 1u);
        // The binder object is gone when SetUp returns, yet the functions it bound are called by
        // the tests afterwards.
        std::unique_ptr<CScaleformDataBinder> binder(made[0]);
        binder->Bind(&id, target);
    }
    void TearDown() override {
        // The order matters: the movie, then both holds on the loader, then the kit, and last the
        // memory the kit ran in.
        CScaleformManager::RemoveMovie(id);
        CScaleformManager::SetLoader(nullptr);
        loader.Reset();
        FlashKit::ShutdownSystem();
        std::free(block);
        PauseSession::TearDown();
    }
    // Checks only that the call into the movie went through; what the line did must be checked by
    // the caller.
    void Run(const std::string& line) {
        FlashKit::Value src(line.c_str()), out;
        EXPECT_TRUE(CScaleformManager::InvokeWithResult(&id, "root.run", &out, &src, 1)) << line;
    }

    CPauseMenuHost host;
    u8* block = nullptr;
    FlashKit::Ptr<FlashKit::Loader> loader;
    u32 id = 0;
    FlashKit::Movie* movie = nullptr;
};

TEST_F(TutorialBinderTest, TheRegisteredMoviePausesWithTheGameUntilItIsCleared) {
    CGameData data;
    Guitarist(0);
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    Run("root.target.ExtRegisterTutorialFlashMovieWithPause(true)");
    EXPECT_EQ(c->GetTutorialPauseMovie(), movie);
    EXPECT_TRUE(data.HasTutorialPauseMovie());
    c->SetHUDMoviePaused(true);
    EXPECT_TRUE(movie->IsPaused());
    c->SetHUDMoviePaused(false);
    EXPECT_FALSE(movie->IsPaused());

    Run("root.target.ExtRegisterTutorialFlashMovieWithPause()");  // no argument: ignored
    EXPECT_EQ(c->GetTutorialPauseMovie(), movie);
    Run("root.target.ExtRegisterTutorialFlashMovieWithPause(false)");
    EXPECT_EQ(c->GetTutorialPauseMovie(), nullptr);
    EXPECT_FALSE(data.HasTutorialPauseMovie());
}

TEST_F(TutorialBinderTest, TheRetryPromptIsShownAndItsAnswerReachesTheMovie) {
    Guitarist(0);
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    CEventRecorder events({"EVENT_TUTORIAL_RESTART_DIALOG_SHOWN"});
    Run("root.target.ExtShowRetryTutorialPrompt()");  // one argument is needed
    EXPECT_TRUE(events.names.empty());
    Run("root.target.ExtShowRetryTutorialPrompt(0)");
    EXPECT_EQ(events.names.size(), 1u);
    SSessionDialog head;
    u32 handle = 0;
    ASSERT_TRUE(dialogs.GetHead(0, head, handle));
    EXPECT_STREQ(head.title.c_str(), "STR_RETRYTUTORIAL_TITLE");
    EXPECT_STREQ(head.message.c_str(), "STR_RETRYTUTORIAL_MESSAGE");
    // The dialog carries the movie that asked, which is the one the answer goes back to.
    EXPECT_EQ(head.movie, static_cast<void*>(movie));
    ASSERT_TRUE(DialogTesting::Answer(handle, CGamePauseController::kOptionNoRetry));
    FlashKit::Value answers;
    ASSERT_TRUE(CScaleformManager::GetVariable(&id, &answers, "root.answers"));
    FlashKit::Value first;
    ASSERT_TRUE(answers.GetElement(0, &first));
    // Declining calls retryPromptCallback with false, which the script stored as the text "false".
    EXPECT_STREQ(first.GetString(), "false");
}

}  // namespace
