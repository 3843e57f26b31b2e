// A start-up that fails after the game's boot, in this process behind the
// real shell on the headless window system: no frame runs, so no last frame
// finishes the movie manager, and shutdown alone must take down what the
// boot made. What it leaves would otherwise go at the end of the process,
// after the locks its release takes.
#include "app/application_thread.h"
#include "app/engine_maps.h"
#include "core/string/paths.h"
#include "platform/system_log.h"
#include "platform/window_system.h"
#include "shell/app_callbacks.h"
#include "shell/app_delegate.h"
#include "storage/asset/asset_manager.h"
#include "ui/flash_asset_handler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {
GameLoopThread* g_loop = nullptr;
void Initialise() { Engine::LoadSystemMaps(g_loop->GetApplication()); }
void Start() { g_loop->Start(); }
u32 Finished() { return g_loop->IsFinished() ? 1u : 0u; }

class FailedStartup : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/failed_startup_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_root = dir;
        m_bundle = m_root + "/bundle";
        const std::string docs = m_root + "/documents";
        ASSERT_EQ(std::system(("cp -r '" + std::string(ENGINE_BINARY_DIR) + "/bundle' '" + m_bundle + "' && mkdir '" +
                               docs + "'").c_str()),
                  0);
        Platform::SetBundlePath(m_bundle.c_str());
        Platform::SetDocumentsPath(docs.c_str());
        Platform::SetSystemLogMuted(true);
    }
    void TearDown() override {
        Platform::SetSystemLogMuted(false);
        Platform::SetBundlePath(nullptr);
        Platform::SetDocumentsPath(nullptr);
        std::system(("rm -rf '" + m_root + "'").c_str());
    }

    // The program's run, from the launch to the end of the Game Loop thread.
    void Run(GameLoopThread& loop) {
        g_loop = &loop;
        loop.GetApplication().SetDataRequired(true);
        Platform::SetInitialiseCallback(&Initialise);
        Platform::SetStartCallback(&Start);
        Platform::SetFinishedCallback(&Finished);
        {
            CHeadlessWindowSystem windows;
            AppDelegate delegate(windows);
            delegate.DidFinishLaunching();
            delegate.DidBecomeActive();
            for (int tick = 0; tick < 3000 && !Finished(); ++tick) {
                windows.WaitForRefresh();
                windows.PumpEvents(delegate);
                delegate.Update();
                if (loop.GetApplication().HasStartupFailed()) break;
            }
            loop.Stop();
        }
        g_loop = nullptr;
    }

    std::string m_root, m_bundle;
};
}  // namespace

TEST_F(FailedStartup, ADamagedShaderLeavesNoMovieAssetHandlerBehind) {
    std::ofstream(m_bundle + "/shaders/sprite_textured.vsl", std::ios::trunc) << "this is no shader file";
    testing::internal::CaptureStderr();
    {
        GameLoopThread loop;
        Run(loop);
        EXPECT_TRUE(loop.GetApplication().HasStartupFailed());
        EXPECT_TRUE(loop.IsFinished());
    }
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(err.find("engine: start-up failed: shaders/Sprite_Textured.vsl: "), std::string::npos) << err;
    EXPECT_FALSE(CAssetManager::Exists());
    EXPECT_EQ(CFlashAssetHandler::GetHandler(), nullptr);
}
