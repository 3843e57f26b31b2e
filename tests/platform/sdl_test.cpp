// The SDL2 back end on SDL's offscreen video driver (EGL without a display).
#include "shell_fixture.h"

#include <GLES2/gl2.h>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace ShellTest;

namespace {
void DrawThroughSdl() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    CLogCapture log;
    Platform::SetSetting("ENGINE_ALERT_ANSWER", "none");
    std::unique_ptr<IWindowSystem> windows(Platform::CreateSdlWindowSystem());
    ASSERT_NE(windows, nullptr) << "SDL's offscreen driver did not open";
    EXPECT_FALSE(windows->IsHeadless());
    SScreenInfo main;
    ASSERT_TRUE(windows->GetScreen(0, main));
    EXPECT_FLOAT_EQ(main.width, 1136.0f);
    {
        AppDelegate d(*windows);
        d.DidFinishLaunching();
        // The video context follows the first present (below).
        for (u32 i = 0; i < GLContext::kCount; ++i)
            if (i != GLContext::kVideo) EXPECT_TRUE(d.GetContexts().Exists(i)) << i;
        EXPECT_FALSE(log.AnyContains("Catastrophic failure"));
        u8 px[4] = {};
        std::thread render([&] {
            AppDelegate::MakeRenderGLContextCurrent();
            ASSERT_TRUE(AppDelegate::BindFrameBuffer(0));
            glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
            AppDelegate::Display(0);
            AppDelegate::ReleaseGLContext();
        });
        render.join();
        EXPECT_EQ(px[1], 255);
        EXPECT_EQ(px[0], 0);
        EXPECT_EQ(d.m_pMainWindow->GetNative()->GetPresentCount(), 1u);
        // The Game Loop's context works on its own thread beside it.
        bool gameLoopCurrent = false;
        std::thread game([&] {
            AppDelegate::MakeGameLoopGLContextCurrent();
            gameLoopCurrent = d.GetContexts().CurrentIndex() == GLContext::kGameLoop;
            AppDelegate::ReleaseGLContext();
        });
        game.join();
        EXPECT_TRUE(gameLoopCurrent);
        // The video context, made late, joins the window's share group too.
        bool videoCurrent = false;
        std::thread video([&] {
            AppDelegate::MakeVideoGLContextCurrent();
            videoCurrent = d.GetContexts().CurrentIndex() == GLContext::kVideo;
            AppDelegate::ReleaseGLContext();
        });
        video.join();
        EXPECT_TRUE(videoCurrent);
        EXPECT_TRUE(windows->PumpEvents(d));
    }
}
}  // namespace

// SDL and the EGL device platform it uses keep process-wide state (and
// allocations leak checkers cannot trace through the driver's generated
// code), so the back end runs in a child process of its own.
TEST(ShellSdl, WindowSystemDrawsThroughTheViewAndPresents) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        DrawThroughSdl();
        std::fflush(nullptr);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
