// Boots the real engine in this process behind the real shell on the
// headless window system (as the program does, with its own display-link
// loop) and asks the core's platform hooks what the shell installed: text
// entry, the kind of screen, the user's language, the native file system's
// readiness and the render system's per-frame hook. Also checks the engine's
// time source and how the game object was made. A start-up that fails after
// the game's boot runs no frame, so no last frame finishes the movie manager:
// its shutdown alone must take down what the boot made, or it would go at the
// end of the process, after the locks its release takes.
#include "app/application_thread.h"
#include "app/engine_maps.h"
#include "core/device/device.h"
#include "core/platformhooks/platform_hooks.h"
#include "core/resource/resource_registry.h"
#include "core/string/paths.h"
#include "core/thread/lock.h"
#include "game/game.h"
#include "online/time_provider.h"
#include "platform/settings.h"
#include "platform/system_log.h"
#include "platform/window_system.h"
#include "render/system/render_system.h"
#include "shell/app_callbacks.h"
#include "shell/app_delegate.h"
#include "storage/asset/asset_manager.h"
#include "ui/flash_asset_handler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {
GameLoopThread* g_loop = nullptr;
void Initialise() { Engine::LoadSystemMaps(g_loop->GetApplication()); }
void Start() { g_loop->Start(); }
u32 Finished() { return g_loop->IsFinished() ? 1u : 0u; }

struct SSeen {
    bool probed = false;
    bool textEntry = false;
    bool textRequestReachedTheShell = false;
    i32 screenKind = 0;
    u32 language = 0xFFFFFFFFu;
    u32 noLanguage = 0xFFFFFFFFu;
    bool nativeReady = false;
    u32 hooksBefore = 0, hooksRegistered = 0, hooksAfter = 0;
    bool gameHoldsHook = false;
    i64 unixTimeMs = -1;
    u32 liveGames = 0;
};

class EngineHooks : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/engine_hooks_XXXXXX";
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
        Platform::ClearSettings();
        Device::SetModelString(nullptr);
        Platform::SetBundlePath(nullptr);
        Platform::SetDocumentsPath(nullptr);
        std::system(("rm -rf '" + m_root + "'").c_str());
    }

    // The program's launch: the Game Loop behind the shell's callbacks.
    static void Launch(GameLoopThread& loop) {
        g_loop = &loop;
        loop.GetApplication().SetDataRequired(true);
        Platform::SetInitialiseCallback(&Initialise);
        Platform::SetStartCallback(&Start);
        Platform::SetFinishedCallback(&Finished);
    }

    // Display-link ticks until the Game Loop ends or start-up fails; `each`
    // runs in every tick once the shell runs.
    template <class Each>
    static void RunShell(CHeadlessWindowSystem& windows, GameLoopThread& loop, Each each) {
        AppDelegate delegate(windows);
        delegate.DidFinishLaunching();
        delegate.DidBecomeActive();
        for (int tick = 0; tick < 3000; ++tick) {
            windows.WaitForRefresh();
            windows.PumpEvents(delegate);
            delegate.Update();
            if (loop.GetApplication().HasStartupFailed() || Finished()) break;
            if (delegate.m_eUpdateState == UpdateState::kRunning) each(delegate);
        }
        loop.Stop();
    }

    // The program's run: launch, display-link ticks until the Game Loop has
    // handed frames to the render thread, the probe, then the end.
    SSeen Boot(const char* model, bool externalScreen) {
        SSeen seen;
        Device::SetModelString(model);
        Platform::SetSetting("ENGINE_LANGUAGES", "fr-CA,en");
        GameLoopThread loop;
        Launch(loop);
        CGame::SetFrameLimit(0);
        {
            CHeadlessWindowSystem windows;
            if (externalScreen) {
                SScreenInfo tv;
                tv.width = 1920;
                tv.height = 1080;
                tv.modes = {{1280, 720}, {1920, 1080}};
                tv.preferredMode = 1;
                windows.AddScreen(tv);
            }
            RunShell(windows, loop, [&](AppDelegate& delegate) {
                CRenderSystem* render = CRenderSystem::Get();
                if (!seen.probed && render && render->GetHandOffCount() >= 2) {
                    Probe(seen, delegate, *render);
                    CGame::SetFrameLimit(1);  // the next active update ends the game
                }
            });
            EXPECT_FALSE(loop.GetApplication().HasStartupFailed());
        }
        g_loop = nullptr;
        CGame::SetFrameLimit(0);
        return seen;
    }

    static void Probe(SSeen& seen, AppDelegate& delegate, CRenderSystem& render) {
        seen.probed = true;
        CTextEntry* entry = CTextEntry::Get();
        seen.textEntry = entry != nullptr;
        if (entry) {
            delegate.m_bUITextFieldRequest = 0;
            entry->Request({1, "name@example.test", 40});
            seen.textRequestReachedTheShell =
                delegate.m_bUITextFieldRequest == 1 && delegate.m_textField.text == "name@example.test";
        }
        seen.screenKind = Platform::GetScreenKind();
        seen.language = Language::GetSystemLanguage();
        Platform::SetSetting("ENGINE_LANGUAGES", "");
        Platform::SetSetting("LANGUAGE", "");
        Platform::SetSetting("LC_ALL", "");
        Platform::SetSetting("LC_MESSAGES", "");
        Platform::SetSetting("LANG", "");
        seen.noLanguage = Language::GetSystemLanguage();
        seen.nativeReady = Platform::IsNativeFileSystemReady();
        // The booted game holds the render hook: taken away and given back.
        seen.gameHoldsHook = Platform::IsRenderHookRegistered();
        seen.hooksBefore = render.GetFrameCallbackCount();
        Platform::UnregisterRenderHook();
        seen.hooksAfter = render.GetFrameCallbackCount();
        Platform::RegisterRenderHook();
        seen.hooksRegistered = render.GetFrameCallbackCount();
        CTimeValue now;
        if (Clock* times = Clock::Get(); times && times->GetTime(now)) seen.unixTimeMs = now.GetMs();
        ResourceRegistry::SClassCounts counts;
        if (ResourceRegistry::Instance().GetClassCounts(HashName("CGame"), counts)) seen.liveGames = counts.live;
    }

    std::string m_root, m_bundle;
};

class FailedStartup : public EngineHooks {};
}  // namespace

TEST_F(EngineHooks, TheShellAnswersThroughTheHooksOfARunningEngine) {
    struct SCase {
        const char* model;
        bool external;
        i32 screenKind;
    } cases[] = {{"iPad4,1", false, 2}, {"iPhone8,1", true, 3}};
    for (const SCase& c : cases) {
        const SSeen seen = Boot(c.model, c.external);
        ASSERT_TRUE(seen.probed) << c.model;
        EXPECT_TRUE(seen.textEntry);
        EXPECT_TRUE(seen.textRequestReachedTheShell);
        EXPECT_EQ(seen.screenKind, c.screenKind) << c.model;
        EXPECT_EQ(seen.language, 0x10007u);  // "fr-ca"
        EXPECT_EQ(seen.noLanguage, 0u);
        EXPECT_TRUE(seen.nativeReady);
        EXPECT_TRUE(seen.gameHoldsHook);
        EXPECT_EQ(seen.hooksAfter + 1, seen.hooksBefore);
        EXPECT_EQ(seen.hooksRegistered, seen.hooksBefore);
        // The platform's Unix time: whole seconds.
        ASSERT_GT(seen.unixTimeMs, 0);
        EXPECT_EQ(seen.unixTimeMs % 1000, 0);
        // The default game object is a live resource of its class.
        EXPECT_EQ(seen.liveGames, 1u);
    }
    // Once the shell is gone there is nothing to ask.
    EXPECT_FALSE(Platform::IsNativeFileSystemReady());
}

TEST_F(FailedStartup, ADamagedShaderLeavesNoMovieAssetHandlerBehind) {
    std::ofstream(m_bundle + "/shaders/sprite_textured.vsl", std::ios::trunc) << "this is no shader file";
    testing::internal::CaptureStderr();
    {
        GameLoopThread loop;
        Launch(loop);
        {
            CHeadlessWindowSystem windows;
            RunShell(windows, loop, [](AppDelegate&) {});
        }
        g_loop = nullptr;
        EXPECT_TRUE(loop.GetApplication().HasStartupFailed());
        EXPECT_TRUE(loop.IsFinished());
    }
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(err.find("engine: start-up failed: shaders/Sprite_Textured.vsl: "), std::string::npos) << err;
    EXPECT_FALSE(CAssetManager::Exists());
    EXPECT_EQ(CFlashAssetHandler::GetHandler(), nullptr);
}
