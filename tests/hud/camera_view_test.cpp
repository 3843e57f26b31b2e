// The HUD camera: the bound highway's camera, replaced on phones by the
// orientation's camera, chosen again when the screen rotates.
#include "game/config/hud_camera_config.h"
#include "tests/hud/hud_fixture.h"

#include <thread>

namespace {

// Drives a camera view through activation and posted events, then checks which camera it holds.
// SetUp writes a list of three cameras once the base fixture is ready and before the configuration
// loads it; TearDown drops the configuration before the base fixture goes. The tests steer the
// choice with the fixture's link flags (tablet, portrait, external). A flag changed on an active
// view is followed by an event, because the view chooses again on events.
class CameraViewTest : public HUDContentTest {
protected:
    void SetUp() override {
        HUDContentTest::SetUp();
        WriteFile("configs/hud/guitar/confighudcameras.xml",
                  Bytes("<HUDCameras><HUDCamera id=\"Stage\"/><HUDCamera id=\"PhonePortrait\"/>"
                        "<HUDCamera id=\"PhoneLandscape\"/></HUDCameras>"));
        HUDCameraConfig::Create()->LoadHUDCameras();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against an
        // incomplete camera list.
        ASSERT_EQ(HUDCameraConfig::Get()->GetCameraCount(), 3u);
    }
    void TearDown() override {
        HUDCameraConfig::Destroy();
        HUDContentTest::TearDown();
    }
    // Gives a null camera a printable word, so the string checks never dereference null. No camera
    // in the list carries this name.
    static const char* Name(const SHUDCamera* c) { return c ? c->name.c_str() : "<none>"; }
};

}  // namespace

TEST_F(CameraViewTest, ThePhoneCameraFollowsTheOrientationAndTabletsKeepTheHighways) {
    WriteHighway("far/highways/blue.far", "Stage");
    CHUDHighwayAssets assets[2];
    CBatchPtr batch;
    CAssetManager::NewBatch(batch, nullptr);
    // The request spells the path in another case than the file written above, so "Stage" is found
    // later only if the lookup ignores case.
    batch->AddRequest(CFixedString<260>("FAR/Highways/Blue.FAR"), 0, 0, nullptr);
    Manager().SubmitBatch(batch);
    batch->Wait();
    assets[0].OnBatchLoaded(*batch);

    CHUDCameraView view(assets);
    view.Initialise();
    link.tablet = true;
    view.Activate();
    EXPECT_STREQ(Name(view.GetCamera()), "<none>") << "no highway bound yet";
    CEventDataHUDGuitarArchive announced;
    announced.m_iRole = 0;
    // This event takes effect inside Post: the binding is checked on the next line with no
    // Dispatch between, unlike the rotations further down.
    EventManager::Instance().Post(CEventName("EVENT_HUD_VIEW_ARCHIVE_LOAD_REQUESTED"), SEventArg::Payload(&announced, 5));
    ASSERT_NE(view.GetRoleBinding(0), nullptr) << "bound by the poster, before the owners read it";
    EventManager::Instance().Post(CEventName("EVENT_HUD_CAMERA_CHANGED"), EventArgNone);
    EXPECT_STREQ(Name(view.GetCamera()), "Stage");

    link.tablet = false;
    link.portrait = true;
    EventManager::Instance().Post(CEventName("EVENT_GAME_SCREEN_ROTATING"), EventArgNone);
    EventManager::Instance().Dispatch();  // the game loop pumps it
    EXPECT_STREQ(Name(view.GetCamera()), "PhonePortrait");
    link.portrait = false;
    EventManager::Instance().Post(CEventName("EVENT_GAME_SCREEN_ROTATING"), EventArgNone);
    EventManager::Instance().Dispatch();  // the game loop pumps it
    EXPECT_STREQ(Name(view.GetCamera()), "PhoneLandscape");
    // Tablet and portrait are both false here, so without the external flag the choice would stay
    // PhoneLandscape.
    link.external = true;
    EventManager::Instance().Post(CEventName("EVENT_HUD_CAMERA_CHANGED"), EventArgNone);
    EXPECT_STREQ(Name(view.GetCamera()), "Stage") << "an external screen keeps the highway's camera";
    view.Deactivate();
    view.Shutdown();
    EXPECT_EQ(view.GetCamera(), nullptr);
}

// The shell turns the screen on its own thread: the camera is chosen again
// when the game thread, which activated the view, pumps the events.
TEST_F(CameraViewTest, ARotationFromTheShellsThreadChoosesTheCameraOnTheGameThread) {
    // Both holders stay empty, since a phone takes its camera from the orientation and needs no
    // highway.
    CHUDHighwayAssets assets[2];
    CHUDCameraView view(assets);
    view.Initialise();
    view.Activate();
    ASSERT_STREQ(Name(view.GetCamera()), "PhoneLandscape");
    link.portrait = true;
    std::thread shell([] { EventManager::Instance().Post(CEventName("EVENT_GAME_SCREEN_ROTATING"), EventArgNone); });
    // Joining first guarantees that Post has finished, so an unchanged camera cannot be explained
    // by a slow thread.
    shell.join();
    EXPECT_STREQ(Name(view.GetCamera()), "PhoneLandscape") << "nothing ran on the shell's thread";
    EventManager::Instance().Dispatch();
    EXPECT_STREQ(Name(view.GetCamera()), "PhonePortrait");
    // A rotation still queued when the view deactivates is not delivered.
    link.portrait = false;
    std::thread late([] { EventManager::Instance().Post(CEventName("EVENT_GAME_SCREEN_ROTATING"), EventArgNone); });
    late.join();
    // Must come before Dispatch: in the other order the queued rotation would reach the view and
    // select PhoneLandscape.
    view.Deactivate();
    EventManager::Instance().Dispatch();
    EXPECT_STREQ(Name(view.GetCamera()), "PhonePortrait");
    view.Shutdown();
}
