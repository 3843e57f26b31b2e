#include "shell_fixture.h"
#include "tests/support/decimal_comma_locale.h"

#include <GLES2/gl2.h>
#include <atomic>
#include <thread>

using namespace ShellTest;

using ShellScreens = ShellFixture;

namespace {
SScreenInfo ExternalScreen(bool offers720) {
    SScreenInfo s;
    s.width = 1920;
    s.height = 1080;
    s.modes = {{640, 480}, {1920, 1080}};
    if (offers720) s.modes.push_back({1280, 720});
    s.preferredMode = 1;
    return s;
}
}  // namespace

TEST_F(ShellScreens, FourContextsShareTexturesAcrossThreads) {
    AppDelegate& d = Launch();
    // The video context follows the first present (the next test).
    for (u32 i = 0; i < GLContext::kCount; ++i)
        if (i != GLContext::kVideo) ASSERT_TRUE(d.GetContexts().Exists(i)) << i;
    EXPECT_FALSE(m_log.AnyContains("Catastrophic failure"));
    EXPECT_EQ(AppDelegate::GetGLContext(4), EGL_NO_CONTEXT);

    // The loader thread makes a 2 x 2 texture; the render thread samples it.
    GLuint texture = 0;
    std::thread loader([&] {
        AppDelegate::MakeLoaderGLContextCurrent();
        const u8 pixels[16] = {10, 200, 30, 255, 10, 200, 30, 255, 10, 200, 30, 255, 10, 200, 30, 255};
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glFinish();
        AppDelegate::ReleaseGLContext();
    });
    loader.join();
    ASSERT_NE(texture, 0u);

    u8 got[4] = {};
    std::thread render([&] {
        AppDelegate::MakeRenderGLContextCurrent();
        ASSERT_TRUE(AppDelegate::BindFrameBuffer(AppDelegate::GetMainScreenIndex()));
        const char* vs = "attribute vec2 p; varying vec2 uv; void main(){ uv = p * 0.5 + 0.5; gl_Position = vec4(p, 0.0, 1.0); }";
        const char* fs = "precision mediump float; varying vec2 uv; uniform sampler2D t; void main(){ gl_FragColor = texture2D(t, uv); }";
        GLuint prog = glCreateProgram();
        for (int i = 0; i < 2; ++i) {
            GLuint s = glCreateShader(i == 0 ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
            const char* src = i == 0 ? vs : fs;
            glShaderSource(s, 1, &src, nullptr);
            glCompileShader(s);
            glAttachShader(prog, s);
        }
        glBindAttribLocation(prog, 0, "p");
        glLinkProgram(prog);
        glUseProgram(prog);
        const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
        glEnableVertexAttribArray(0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, got);
        AppDelegate::Display(0);
        AppDelegate::ReleaseGLContext();
    });
    render.join();
    EXPECT_EQ(got[0], 10);
    EXPECT_EQ(got[1], 200);
    EXPECT_EQ(got[2], 30);
    EXPECT_EQ(d.GetGLView(0)->GetDisplayCount(), 1u);
}

namespace {
// A 1 x 1 texture made on the loader context; its name.
GLuint LoaderTexture() {
    GLuint texture = 0;
    std::thread loader([&] {
        AppDelegate::MakeLoaderGLContextCurrent();
        const u8 pixel[4] = {1, 2, 3, 4};
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        glFinish();
        AppDelegate::ReleaseGLContext();
    });
    loader.join();
    return texture;
}

// Whether the video context is current on a new thread and sees the texture.
bool VideoContextSees(GLuint texture) {
    bool current = false, sees = false;
    std::thread video([&] {
        AppDelegate::MakeVideoGLContextCurrent();
        current = AppDelegate::Get()->GetContexts().CurrentIndex() == i32(GLContext::kVideo);
        sees = current && glIsTexture(texture) == GL_TRUE;
        AppDelegate::ReleaseGLContext();
    });
    video.join();
    return current && sees;
}
}  // namespace

// The launch makes contexts 0, 3 and 1; the video context (2), which nothing
// before the first frame uses, is made on the first tick after the first
// present, or at once by a thread that asks for it earlier. Either way it
// joins the share group.
TEST_F(ShellScreens, TheVideoContextFollowsTheFirstPresentOrTheFirstRequest) {
    for (const bool askFirst : {false, true}) {
        AppDelegate& d = Run();
        EXPECT_FALSE(d.GetContexts().Exists(GLContext::kVideo)) << askFirst;
        const GLuint texture = LoaderTexture();
        ASSERT_NE(texture, 0u);
        if (askFirst) {
            EXPECT_TRUE(VideoContextSees(texture));
        } else {
            d.Update();
            d.Update();
            EXPECT_FALSE(d.GetContexts().Exists(GLContext::kVideo)) << "made before a present";
            std::thread render([] {
                AppDelegate::MakeRenderGLContextCurrent();
                AppDelegate::BindFrameBuffer(0);
                AppDelegate::Display(0);
                AppDelegate::ReleaseGLContext();
            });
            render.join();
            d.Update();
            EXPECT_TRUE(d.GetContexts().Exists(GLContext::kVideo));
            EXPECT_EQ(d.GetContexts().CurrentIndex(), -1) << "the main thread keeps no context";
            EXPECT_TRUE(VideoContextSees(texture));
        }
        EXPECT_EQ(AppDelegate::GetGLContext(GLContext::kVideo), d.GetContexts().Get(GLContext::kVideo));
        EXPECT_FALSE(m_log.AnyContains("Catastrophic failure"));
        m_delegate.reset();
    }
}

// Context 0 is made on the main thread, which then builds the frame buffers
// with it; contexts 3 and 1 are made meanwhile on another thread and are
// ready, tried and given back by the end of the launch.
TEST_F(ShellScreens, TheLoaderAndGameLoopContextsAreMadeOffTheMainThread) {
    AppDelegate& d = Launch();
    const CGLContexts& contexts = d.GetContexts();
    EXPECT_NE(contexts.GetSharedMaker(), std::thread::id());
    EXPECT_NE(contexts.GetSharedMaker(), std::this_thread::get_id());
    EXPECT_TRUE(contexts.Exists(GLContext::kLoader));
    EXPECT_TRUE(contexts.Exists(GLContext::kGameLoop));
    EXPECT_EQ(contexts.CurrentIndex(), -1);
    EXPECT_NE(d.m_uDummyFrameBufferHandle, 0u);
    EXPECT_TRUE(d.GetGLView(0) && d.GetGLView(0)->GetDrawable().IsValid());
    EXPECT_FALSE(m_log.AnyContains("Catastrophic failure"));
    // The Game Loop's context, made on that thread, works on its own.
    bool current = false;
    std::thread game([&] {
        AppDelegate::MakeGameLoopGLContextCurrent();
        current = d.GetContexts().CurrentIndex() == i32(GLContext::kGameLoop);
        AppDelegate::ReleaseGLContext();
    });
    game.join();
    EXPECT_TRUE(current);
}

TEST_F(ShellScreens, ClearThroughTheDrawableReadsBack) {
    AppDelegate& d = Launch();
    std::thread render([&] {
        AppDelegate::MakeRenderGLContextCurrent();
        ASSERT_TRUE(AppDelegate::BindFrameBuffer(0));
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        u8 px[4] = {};
        u32 w = 0, h = 0;
        ASSERT_TRUE(AppDelegate::GetFrameBufferDimensions(0, w, h));
        glReadPixels(GLint(w) - 1, GLint(h) - 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        EXPECT_EQ(px[0], 255);
        EXPECT_EQ(px[1], 0);
        EXPECT_EQ(px[2], 255);
        AppDelegate::ReleaseGLContext();
    });
    render.join();
    u32 w = 0, h = 0;
    AppDelegate::GetFrameBufferDimensions(0, w, h);
    EXPECT_EQ(w, 1136u);
    EXPECT_EQ(h, 640u);
    (void)d;
}

TEST_F(ShellScreens, WithoutExternalScreenTheDummyFrameBufferAnswers) {
    Launch();
    u32 w = 0, h = 0;
    EXPECT_TRUE(AppDelegate::GetFrameBufferDimensions(1, w, h));
    EXPECT_EQ(w, 32u);
    EXPECT_EQ(h, 18u);
    EXPECT_EQ(AppDelegate::GetExternalScreenIndex(), -1);
    EXPECT_FALSE(AppDelegate::IsExternalDisplayActive());
    std::thread render([&] {
        AppDelegate::MakeRenderGLContextCurrent();
        EXPECT_FALSE(AppDelegate::BindFrameBuffer(1));
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(u32(bound), AppDelegate::Get()->m_uDummyFrameBufferHandle);
        EXPECT_NE(bound, 0);
        AppDelegate::ReleaseGLContext();
    });
    render.join();
}

TEST_F(ShellScreens, ExternalScreenConnectsThroughTheHandshakeAndDisconnects) {
    AppDelegate& d = Run();
    AppDelegate::SetOrientation(Orientation::kModePortrait, Orientation::kModePortrait);
    m_windows.AddScreen(ExternalScreen(true));
    d.HandleScreenDidConnectNotification();
    std::vector<SPost> posts = m_events.Take();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].name, "EVENT_IOS_NOTIFY_SCREEN_CHANGE");
    EXPECT_EQ(posts[0].value, 1u);

    // The game answers; the render thread waits at the end of its frame.
    AppDelegate::RequestExternalScreenChange(true);
    std::atomic<bool> done{false};
    std::thread render([&] {
        AppDelegate::MakeRenderGLContextCurrent();
        AppDelegate::WaitForPendingDisplayChange();
        EXPECT_TRUE(AppDelegate::BindFrameBuffer(1));
        AppDelegate::ReleaseGLContext();
        done = true;
    });
    while (!d.m_bRenderThreadWaitingOnExternalScreen) Thread::SleepMs(1);
    d.Update();
    render.join();
    EXPECT_TRUE(done);
    EXPECT_TRUE(AppDelegate::IsExternalDisplayActive());
    EXPECT_EQ(AppDelegate::GetExternalScreenIndex(), 1);
    EXPECT_EQ(m_windows.GetScreenMode(1).width, 1280u);
    EXPECT_EQ(d.m_eRequiredOrientation, Orientation::kModeDefault);
    u32 w = 0, h = 0;
    AppDelegate::GetFrameBufferDimensions(1, w, h);
    EXPECT_EQ(w, 1920u);
    EXPECT_EQ(h, 1080u);
    EXPECT_EQ(m_events.Names(), (std::vector<std::string>{"EVENT_KERNEL_SECOND_SCREEN_CONNECTED"}));
    EXPECT_FALSE(d.m_pMainViewController->ShouldAutorotate());

    // Touches are ignored while the external screen is in use.
    STouch t{1, 10, 10};
    d.m_pMainViewController->TouchesBegan(&t, 1);
    EXPECT_EQ(d.m_pMainViewController->m_iNumTouches, 0);

    AppDelegate::RequestExternalScreenChange(false);
    std::thread render2([&] {
        AppDelegate::MakeRenderGLContextCurrent();
        AppDelegate::WaitForPendingDisplayChange();
        EXPECT_FALSE(AppDelegate::BindFrameBuffer(1));
        AppDelegate::ReleaseGLContext();
    });
    while (!d.m_bRenderThreadWaitingOnExternalScreen) Thread::SleepMs(1);
    d.Update();
    render2.join();
    EXPECT_FALSE(AppDelegate::IsExternalDisplayActive());
    EXPECT_EQ(d.m_eRequiredOrientation, Orientation::kModePortrait);
    EXPECT_EQ(m_events.Names(), (std::vector<std::string>{"EVENT_KERNEL_SECOND_SCREEN_DISCONNECTED"}));
}

// The game thread asks every frame whether an external screen is in use
// (its clock offsets, the pause menus) while the main thread builds and
// tears down the external view: the answer is true only once the view is
// built, and never read half-written (the ThreadSanitizer pass runs this).
TEST_F(ShellScreens, TheGameThreadAsksForTheExternalScreenWhileTheMainThreadChangesIt) {
    AppDelegate& d = Run();
    m_windows.AddScreen(ExternalScreen(true));
    d.HandleScreenDidConnectNotification();
    std::atomic<bool> stop{false};
    std::thread game([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            (void)AppDelegate::IsExternalDisplayActive();
            std::this_thread::yield();
        }
    });
    const auto change = [&](bool connect) {
        AppDelegate::RequestExternalScreenChange(connect);
        std::thread render([] { AppDelegate::WaitForPendingDisplayChange(); });
        while (!d.m_bRenderThreadWaitingOnExternalScreen) Thread::SleepMs(1);
        d.Update();
        render.join();
    };
    change(true);
    EXPECT_TRUE(AppDelegate::IsExternalDisplayActive());
    change(false);
    EXPECT_FALSE(AppDelegate::IsExternalDisplayActive());
    stop = true;
    game.join();
    EXPECT_EQ(m_events.Names(), (std::vector<std::string>{"EVENT_IOS_NOTIFY_SCREEN_CHANGE",
                                                          "EVENT_KERNEL_SECOND_SCREEN_CONNECTED",
                                                          "EVENT_KERNEL_SECOND_SCREEN_DISCONNECTED"}));
}

TEST_F(ShellScreens, PreferredModeWithoutA720Mode) {
    m_windows.AddScreen(ExternalScreen(false));
    AppDelegate& d = Launch();  // connected at launch: taken into use at once
    EXPECT_TRUE(AppDelegate::IsExternalDisplayActive());
    EXPECT_EQ(m_windows.GetScreenMode(1).width, 1920u);
    EXPECT_EQ(d.m_pExternalViewController->m_iOverscanCompensation, 2);
}

TEST_F(ShellScreens, ConnectWhileChangesAreBlockedIsHeldThenReplayed) {
    AppDelegate& d = Run();
    AppDelegate::SetCanChangeScreen(0);
    m_windows.AddScreen(ExternalScreen(true));
    d.HandleScreenDidConnectNotification();
    d.Update();
    EXPECT_TRUE(m_events.Take().empty());
    EXPECT_EQ(d.m_eCachedPendingConnection, 1);
    AppDelegate::SetCanChangeScreen(1);
    d.Update();
    std::vector<SPost> posts = m_events.Take();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].name, "EVENT_IOS_NOTIFY_SCREEN_CHANGE");
    EXPECT_EQ(posts[0].value, 1u);
    EXPECT_EQ(d.m_eCachedPendingConnection, 0);
}

TEST_F(ShellScreens, ScreenArrivingWhileDisallowedWaitsForPermission) {
    AppDelegate& d = Run();
    AppDelegate::SetExternalScreenAllowed(false);
    m_windows.AddScreen(ExternalScreen(true));
    d.HandleScreenDidConnectNotification();
    EXPECT_TRUE(m_events.Take().empty());
    EXPECT_TRUE(d.m_bExternalScreenConnectedWhileDisallowed);
    AppDelegate::AllowExternalScreen(true);
    EXPECT_FALSE(d.m_bExternalScreenConnectedWhileDisallowed);
    EXPECT_TRUE(d.m_bExternalScreenConnectPending);
    std::thread render([&] { AppDelegate::WaitForPendingDisplayChange(); });
    while (!d.m_bRenderThreadWaitingOnExternalScreen) Thread::SleepMs(1);
    d.Update();
    render.join();
    EXPECT_TRUE(AppDelegate::IsExternalDisplayActive());
}

TEST_F(ShellScreens, ConnectRequestWithNoSecondScreenStillReleasesTheRenderThread) {
    AppDelegate& d = Run();
    AppDelegate::RequestExternalScreenChange(true);  // no screen listed
    std::thread render([&] { AppDelegate::WaitForPendingDisplayChange(); });
    while (!d.m_bRenderThreadWaitingOnExternalScreen) Thread::SleepMs(1);
    d.Update();
    render.join();  // would hang if nothing completed the change
    EXPECT_FALSE(AppDelegate::IsExternalDisplayActive());
}

TEST_F(ShellScreens, TheRenderThreadLeavesAChangeOnlyOnceTheMainThreadHasFinishedIt) {
    AppDelegate& d = Run();
    m_windows.AddScreen(ExternalScreen(true));
    d.HandleScreenDidConnectNotification();
    AppDelegate::RequestExternalScreenChange(true);
    std::atomic<bool> done{false};
    std::thread render([&] {
        AppDelegate::WaitForPendingDisplayChange();
        done = true;
    });
    while (!d.m_bRenderThreadWaitingOnExternalScreen) Thread::SleepMs(1);
    // The new view reports it loaded while the main thread is still inside
    // the change, holding context 0 and the pending request.
    d.m_bPendingDisplayChangeComplete = 1;
    Thread::SleepMs(350);
    EXPECT_FALSE(done) << "left while the main thread still carried the change out";
    d.Update();
    render.join();
    EXPECT_TRUE(done);
    EXPECT_TRUE(AppDelegate::IsExternalDisplayActive());
}

// The setting separates its three numbers with commas and writes their
// fractions with a full stop, whatever the user's locale says.
TEST(MotionManager, ReadingKeepsItsFullStopsUnderADecimalCommaLocale) {
    CDecimalCommaLocale comma;
    ASSERT_DECIMAL_COMMA(comma);
    CMotionManager motion;
    motion.StartAccelerometerUpdates();
    Platform::SetSetting("ENGINE_ACCELEROMETER", "-0.5,0.25,-1");
    f32 x = 9, y = 9, z = 9;
    const bool read = motion.GetAcceleration(x, y, z);
    Platform::SetSetting("ENGINE_ACCELEROMETER", nullptr);
    ASSERT_TRUE(read);
    EXPECT_EQ(x, -0.5f);
    EXPECT_EQ(y, 0.25f);
    EXPECT_EQ(z, -1.0f);
}

TEST_F(ShellScreens, OrientationFollowsModeAndAccelerometer) {
    AppDelegate& d = Run();
    d.m_iStatusBarOrientation = Orientation::kPortrait;
    Platform::SetSetting("ENGINE_ACCELEROMETER", "-0.5,0,-1");
    d.ApplyOrientation(Orientation::kModeLandscape);
    EXPECT_EQ(d.m_iStatusBarOrientation, Orientation::kLandscapeRight);
    EXPECT_EQ(d.m_iDeviceOrientation, Orientation::kLandscapeRight);
    EXPECT_EQ(AppDelegate::GetOrientationMode(), Orientation::kModeLandscape);
    d.m_iStatusBarOrientation = Orientation::kPortrait;
    Platform::SetSetting("ENGINE_ACCELEROMETER", nullptr);
    d.ApplyOrientation(Orientation::kModeLandscape);  // no reading: left
    EXPECT_EQ(d.m_iStatusBarOrientation, Orientation::kLandscapeLeft);
    // A phone's default is portrait, but a screen does not turn: only a tall
    // one takes a portrait orientation, and only a wide one a landscape one.
    d.ApplyOrientation(Orientation::kModeDefault);
    EXPECT_EQ(d.m_iStatusBarOrientation, Orientation::kLandscapeLeft) << "the wide screen stays landscape";
    SScreenInfo tall;
    ASSERT_TRUE(m_windows.GetScreen(0, tall));
    std::swap(tall.width, tall.height);
    m_windows.SetMainScreen(tall);
    d.ApplyOrientation(Orientation::kModeDefault);
    EXPECT_EQ(d.m_iStatusBarOrientation, Orientation::kPortrait);
    EXPECT_EQ(d.m_iDeviceOrientation, Orientation::kPortrait);
    d.ApplyOrientation(Orientation::kModeLandscape);
    EXPECT_EQ(d.m_iStatusBarOrientation, Orientation::kPortrait) << "the tall screen stays portrait";
    std::swap(tall.width, tall.height);
    m_windows.SetMainScreen(tall);
    AppDelegate::SetOrientation(Orientation::kModeBoth, Orientation::kModeLandscape);
    EXPECT_EQ(d.m_uRequiredOrientationMask, 30u);
    EXPECT_EQ(d.m_eRequiredOrientation, Orientation::kModeLandscape);
    EXPECT_EQ(d.m_pMainViewController->SupportedInterfaceOrientations(), 30u);
    d.m_pMainViewController->ViewWillTransitionToSize(640, 1136);
    EXPECT_EQ(m_events.Names(), (std::vector<std::string>{"EVENT_GAME_SCREEN_ROTATING"}));
}

// Whether the phone lies sideways is the status bar's orientation, told as
// 1 (landscape) or 2 (portrait); without a delegate it is upright.
TEST_F(ShellScreens, TheStatusBarSaysWhetherThePhoneLiesSideways) {
    EXPECT_EQ(AppDelegate::IsLandscape(), 2) << "no delegate";
    AppDelegate& d = Run();
    const std::pair<i32, i32> cases[] = {{Orientation::kPortrait, 2},
                                         {Orientation::kLandscapeRight, 1},
                                         {Orientation::kPortraitUpsideDown, 2},
                                         {Orientation::kLandscapeLeft, 1}};
    for (const auto& [bar, landscape] : cases) {
        d.m_iStatusBarOrientation = bar;
        EXPECT_EQ(AppDelegate::IsLandscape(), landscape) << bar;
    }
}

// The dialogs of a phone held sideways wait for the upright screen only
// where the main screen can take a portrait orientation at all.
TEST_F(ShellScreens, OnlyAScreenThatIsNotWideCanTurnUpright) {
    struct Case {
        u32 width, height;
        bool upright;
    } cases[] = {{1136, 640, false}, {640, 1136, true}, {800, 800, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        SetMainScreenSize(c.width, c.height);
        Run();
        EXPECT_EQ(AppDelegate::CanShowPortrait(), c.upright);
        EXPECT_EQ(DisplayHost::CanTurnToPortrait(), c.upright);
        m_delegate.reset();
    }
}
