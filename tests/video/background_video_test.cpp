// The front end's video background through the game's shared media player
// over a real video: started when chosen, held and resumed once its picture
// shows, closed and stopped when it ends.
#include "core/event/event_manager.h"
#include "tests/video/video_fixture.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/game_ui_background.h"
#include "ui/menus/menu.h"
#include "ui/menus/menu_system.h"
#include "video/media_player.h"

namespace {
using namespace VideoTest;

// Drives a background controller, bound to a one-menu front end, with a test clock so that the
// video moves only when the test steps it. Posting and dispatching the context event makes the
// controller choose and start its video; its Update then notices the shown picture and takes the
// player's hold. The media player is process-wide, so TearDown stops it and destroys it for the
// next test.
class BackgroundVideoTest : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        ASSERT_TRUE(gl.Ok()) << "no surfaceless EGL context";
        if (!EventManager::Instance().IsInitialised()) { ASSERT_TRUE(EventManager::Instance().Init(nullptr)); }
        MakeVideo("Video/menu.webm", Runs({kRed, kGreen, kBlue}));
        player = CMediaPlayer::Get();
        player->GetManager()->SetClock(&clock);
        auto* menu = new CMenu();
        menu->id.Assign("Main");
        menu->idHash = HashName("Main");
        ASSERT_TRUE(system.AddMenu(menu));
        system.GetStack(0).current = menu;
        ui.RegisterMenuSystem("FrontEnd", &system);
        video = new CGameUIBackgroundVideo();
        video->name = "Default";
        video->video = "Video/menu.webm";
        controller.menuSystem = "FrontEnd";
        controller.backgrounds.PushBack(video);
        controller.SetGameUI(&ui);
        controller.OnBound();
    }
    void TearDown() override {
        controller.OnUnbind();
        ui.UnregisterMenuSystem("FrontEnd");
        system.GetStack(0).current = nullptr;
        // A failed ASSERT leaves SetUp early but TearDown still runs, so the player may be null
        // here.
        if (player) {
            player->Release();
            player->Stop(0);
            player->GetManager()->SetClock(nullptr);
            // Must come while the GL context is alive; gl, a member, outlives TearDown.
            player->GetManager()->ReleaseGpuObjects();
        }
        CMediaPlayer::Destroy();
        EventManager::Instance().Dispatch();
        Fixture::TearDown();
    }
    GLContext gl;
    CMediaPlayer* player = nullptr;
    CMenuSystem system;
    CGameUI ui;
    CGameUIBackgroundController controller;
    CGameUIBackgroundVideo* video = nullptr;  // the controller's
};

TEST_F(BackgroundVideoTest, StartedWhenChosenHeldOnceShownStoppedWhenUnbound) {
    clock.Set(0.0);
    // Post only queues the event; the controller has chosen nothing until Dispatch delivers it.
    EventManager::Instance().Post(CEventName(CGameUIBackgroundController::kContextEvent), EventArgNone);
    EventManager::Instance().Dispatch();
    ASSERT_EQ(controller.GetActive(), video);
    EXPECT_EQ(video->GetState(), CGameUIBackgroundVideo::kStarted);
    EXPECT_GE(player->GetSlot(), 0) << "the video is open";
    CVideoManager& m = *player->GetManager();
    Settle(m);
    controller.Update(0.0f);
    EXPECT_FALSE(player->IsHeld()) << "not before the picture shows";
    // Steps 0.1 s at a time and stops below 1.0, so a picture that never comes fails the next
    // assert instead of looping forever.
    for (f64 t = 0.1; t < 1.0 && !m.IsVideoShown(); t += 0.1) Step(m, t);
    ASSERT_TRUE(m.IsVideoShown());
    controller.Update(0.0f);
    EXPECT_EQ(video->GetState(), CGameUIBackgroundVideo::kShowing);
    EXPECT_TRUE(player->IsHeld());
    // TearDown unbinds once more, so OnUnbind has to bear a second call.
    controller.OnUnbind();
    EXPECT_EQ(video->GetState(), CGameUIBackgroundVideo::kStopped);
    EXPECT_EQ(player->GetSlot(), -1);
    EXPECT_EQ(controller.GetActive(), nullptr);
}

}  // namespace
