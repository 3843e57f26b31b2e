// The SDL2 window system on a real X server (Xvfb) with synthetic input
// from the X test extension: mouse presses become touches at the view's
// coordinates, keys reach the key table the keyboard template reads.
// gtest (through the fixture) before Xlib: Xlib's macros would break it.
#include "shell_fixture.h"
#include "shell/touch_input.h"
#include "platform/shell_input.h"

#include "../support/xvfb_server.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <limits>
#include <thread>
#include <utility>

#include <sys/wait.h>
#include <unistd.h>

using namespace ShellTest;

namespace {


// Pumps the window system until pred holds (or about two seconds pass).
template <typename Pred>
bool PumpUntil(IWindowSystem& windows, AppDelegate& delegate, Pred pred) {
    for (int i = 0; i < 200; ++i) {
        windows.PumpEvents(delegate);
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void DriveInput(const std::string& display) {
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");
    CLogCapture log;
    Platform::SetSetting("ENGINE_ALERT_ANSWER", "none");
    std::unique_ptr<IWindowSystem> windows(Platform::CreateSdlWindowSystem());
    ASSERT_NE(windows, nullptr) << "SDL did not open on " << display;
    AppDelegate d(*windows);
    d.DidFinishLaunching();
    TouchInput::Reset();
    ShellInput::Reset();

    Display* x = XOpenDisplay(display.c_str());
    ASSERT_NE(x, nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(x, &event, &error, &major, &minor));
    Window w = 0;
    ASSERT_TRUE(PumpUntil(*windows, d, [&] { return (w = FindTopLevelWindow(x, "engine", false)) != 0; }));
    XWindowAttributes a;
    ASSERT_TRUE(PumpUntil(*windows, d, [&] { return XGetWindowAttributes(x, w, &a) && a.map_state == IsViewable; }));
    int ox = 0, oy = 0;
    Window child = 0;
    XTranslateCoordinates(x, w, DefaultRootWindow(x), 0, 0, &ox, &oy, &child);

    // A press and a release at view point (300, 200).
    XTestFakeMotionEvent(x, -1, ox + 300, oy + 200, 0);
    XFlush(x);
    // The pointer enters the window first, as a real one would.
    for (int i = 0; i < 30; ++i) {
        windows->PumpEvents(d);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XTestFakeButtonEvent(x, 1, True, 0);
    XFlush(x);
    ASSERT_TRUE(PumpUntil(*windows, d, [] { return TouchInput::GetQueuedCount() > 0; }));
    TouchInput::Update();
    u32 count = 0;
    const STouchSlot* slots = TouchInput::GetTouches(count);
    ASSERT_GT(count, 0u);
    const f32 scale = d.m_pMainViewController->GetGLView()->GetContentScaleFactor();
    EXPECT_EQ(slots[0].phase, TouchPhase::kBegan);
    EXPECT_NEAR(slots[0].x, 300.0f * scale, 1.0f);
    EXPECT_NEAR(slots[0].y, 200.0f * scale, 1.0f);
    XTestFakeButtonEvent(x, 1, False, 0);
    XFlush(x);
    ASSERT_TRUE(PumpUntil(*windows, d, [] { return TouchInput::GetQueuedCount() > 0; }));
    TouchInput::Update();
    slots = TouchInput::GetTouches(count);
    EXPECT_EQ(slots[0].phase, TouchPhase::kEnded);

    // Made taller, the window shows the view between bars 100 high: a press
    // 300 down the window is 200 down the view, one on a bar touches nothing.
    XResizeWindow(x, w, 1136, 840);
    XFlush(x);
    ASSERT_TRUE(PumpUntil(*windows, d, [&] { return XGetWindowAttributes(x, w, &a) && a.height == 840; }));
    for (int i = 0; i < 30; ++i) {
        windows->PumpEvents(d);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (int pass = 0; pass < 2; ++pass) {
        const int wy = pass == 0 ? 50 : 300;  // first on the top bar, then inside
        XTestFakeMotionEvent(x, -1, ox + 300, oy + wy, 0);
        XTestFakeButtonEvent(x, 1, True, 0);
        XTestFakeButtonEvent(x, 1, False, 0);
        XFlush(x);
        const bool queued = PumpUntil(*windows, d, [] { return TouchInput::GetQueuedCount() > 0; });
        EXPECT_EQ(queued, pass == 1) << "press at window y " << wy;
    }
    TouchInput::Update();
    slots = TouchInput::GetTouches(count);
    ASSERT_GT(count, 0u);
    EXPECT_NEAR(slots[0].x, 300.0f * scale, 1.0f);
    EXPECT_NEAR(slots[0].startY, 200.0f * scale, 1.0f);

    // A key: "a" is usage 4 of the keyboard page.
    const KeyCode keyA = XKeysymToKeycode(x, XK_a);
    XTestFakeKeyEvent(x, keyA, True, 0);
    XFlush(x);
    u8 keys[ShellInput::kKeyStates] = {};
    EXPECT_TRUE(PumpUntil(*windows, d, [&] {
        ShellInput::CopyKeyStates(keys);
        return keys[4] != 0;
    }));
    XTestFakeKeyEvent(x, keyA, False, 0);
    XFlush(x);
    EXPECT_TRUE(PumpUntil(*windows, d, [&] {
        ShellInput::CopyKeyStates(keys);
        return keys[4] == 0;
    }));
    XCloseDisplay(x);
}

// As with the offscreen test, SDL's process-wide state stays in a child.
TEST(ShellX11, MousePressesAreTouchesAndKeysReachTheKeyTable) {
    CXvfbServer xvfb;
    std::string error;
    ASSERT_TRUE(xvfb.Start(error)) << error;
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        DriveInput(xvfb.DisplayName());
        std::fflush(nullptr);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ShellX11, ALargerWindowShowsTheViewCentredAndMapsTouchesInsideIt) {
    struct Case {
        f32 ww, wh;         // window
        f32 x, y, w, h;     // where the 1136 x 640 view sits
        f32 px, py;         // a window point
        bool inside;
        f32 vx, vy;         // ... as a view point
    };
    const Case cases[] = {
        {1136, 640, 0, 0, 1136, 640, 300, 200, true, 300, 200},
        {2272, 1280, 0, 0, 2272, 1280, 600, 400, true, 300, 200},
        // Taller window: bars above and below.
        {1136, 840, 0, 100, 1136, 640, 300, 300, true, 300, 200},
        {1136, 840, 0, 100, 1136, 640, 300, 50, false, 0, 0},
        // Wider window: bars left and right.
        {1536, 640, 200, 0, 1136, 640, 500, 200, true, 300, 200},
        {1536, 640, 200, 0, 1136, 640, 1400, 200, false, 0, 0},
    };
    for (const Case& c : cases) {
        const SViewFit fit = FitView(1136, 640, c.ww, c.wh);
        EXPECT_FLOAT_EQ(fit.x, c.x) << c.ww << "x" << c.wh;
        EXPECT_FLOAT_EQ(fit.y, c.y) << c.ww << "x" << c.wh;
        EXPECT_FLOAT_EQ(fit.width, c.w) << c.ww << "x" << c.wh;
        EXPECT_FLOAT_EQ(fit.height, c.h) << c.ww << "x" << c.wh;
        f32 vx = -1, vy = -1;
        EXPECT_EQ(WindowToView(fit, 1136, 640, c.px, c.py, vx, vy), c.inside) << c.px << "," << c.py;
        if (c.inside) {
            EXPECT_FLOAT_EQ(vx, c.vx);
            EXPECT_FLOAT_EQ(vy, c.vy);
        }
    }
    f32 vx = 0, vy = 0;
    EXPECT_FALSE(WindowToView(FitView(0, 0, 100, 100), 0, 0, 1, 1, vx, vy));
    // A touch a driver reports at NaN or an infinity lies in no view: the
    // shell would hand the game a touch at NaN, which no clamp at the bars
    // brings back.
    const SViewFit fit = FitView(1136, 640, 1536, 640);
    const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
    for (const auto& [px, py] : {std::pair{nan, 200.0f}, std::pair{500.0f, nan}, std::pair{inf, 200.0f},
                                 std::pair{500.0f, -inf}}) {
        vx = vy = -1;
        EXPECT_FALSE(WindowToView(fit, 1136, 640, px, py, vx, vy)) << px << "," << py;
        EXPECT_EQ(vx, -1.0f);
    }
}

}  // namespace
