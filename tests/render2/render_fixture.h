#pragma once
// The render system over the shell's headless screens with the layers' frame
// pass installed, the built bundle mounted, and the sprite shaders loaded
// through their asset handler on the test thread's shared GL context.
#include "core/commit/context_table.h"
#include "core/device/device.h"
#include "core/event/event_manager.h"
#include "shell/app_delegate.h"
#include "platform/frame_capture.h"
#include "platform/window_system.h"
#include "render/asset/shader_asset.h"
#include "render/asset/texture_asset.h"
#include "render/pass/frame_pass.h"
#include "render/system/render_device.h"
#include "render/system/render_system.h"
#include "render/system/swap_chain.h"
#include "storage/asset/asset_manager.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

class RenderFixture : public ::testing::Test {
protected:
    virtual bool MakesDefaultResources() const { return true; }
    virtual const char* ConfigText() const { return kConfig; }
    // The main screen's width; its height stays 256.
    virtual f32 ScreenWidth() const { return 256.0f; }
    static constexpr const char* kConfig =
        "<config>"
        "<SwapChain Name=\"Main\" Width=\"256\" Height=\"256\" Format=\"R8G8B8A8_UNORM\" DepthFormat=\"D24S8\" "
        "VSync=\"60Hz\" Flags=\"Primary\"/>"
        "</config>";

    void SetUp() override {
        Device::SetModelString("iPhone8,1");
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        ContextTable::Create()->RegisterOwnerThread();
        m_fsm = std::make_unique<FileSystemManager>(nullptr);
        SNativeFilesystemDesc desc;
        desc.tBasePath.Assign((std::string(ENGINE_BINARY_DIR) + "/bundle").c_str());
        CNativeFilesystem::Create(m_fsm.get(), "/", desc, 99, nullptr);
        CAssetManager::Create();
        m_shaders = ResourceRegistry::Instance().Create<CShaderAssetHandler>(nullptr);
        m_textures = ResourceRegistry::Instance().Create<CTextureAssetHandler>(nullptr);

        SScreenInfo screen;
        screen.width = ScreenWidth();
        screen.height = 256.0f;
        screen.scale = 1.0f;
        screen.modes.push_back(SScreenMode{u32(ScreenWidth()), 256});
        m_windows.SetMainScreen(screen);
        m_delegate = std::make_unique<AppDelegate>(m_windows);
        ASSERT_TRUE(m_delegate->DidFinishLaunching());
        std::string text = ConfigText();
        ASSERT_EQ(SRenderConfig::LoadText(m_config, text.data()), u32(RENDER_CONFIG_OK));
        m_system = std::make_unique<CRenderSystem>();
        m_system->StartRenderThread(&m_config, nullptr);
        m_pass.Install(*m_system);

        // Shaders and textures load on a context shared with the render
        // thread's, as the asset manager's loading thread does.
        AppDelegate::MakeGameLoopGLContextCurrent();
        for (const char* s : {"shaders/sprite_textured.vsl", "shaders/sprite_textured.psl",
                              "shaders/sprite_untextured.vsl", "shaders/sprite_untextured.psl"})
            LoadAsset(s);
        // As the engine start-up does once the engine archive is loaded.
        if (MakesDefaultResources()) m_system->CreateDefaultResources();
        glFinish();
    }

    void TearDown() override {
        glFinish();
        // What the test made goes while this render thread still runs:
        // render resources are destroyed on it, in its GL context.
        m_assets.clear();
        m_shaders.Reset();
        m_textures.Reset();
        CAssetManager::Destroy();
        m_pass.Uninstall();
        if (m_system) {
            ResourceRegistry& r = ResourceRegistry::Instance();
            for (int i = 0; i < 16 && r.HasPendingReleases(); ++i) {
                r.Update();
                m_system->WaitForRenderThread();
            }
            m_system->WaitForRenderThread();
            m_system->WaitForRenderThread();
            m_system->RequestStop();
            m_system->StopRenderThread();
        }
        m_system.reset();
        AppDelegate::ReleaseGLContext();
        m_delegate.reset();
        m_fsm.reset();
        Device::SetModelString(nullptr);
    }

    // Loads an asset on the calling thread and keeps its record (the
    // asset lives as long as someone holds it).
    void LoadAsset(const char* path) {
        Pointer<CAsset> record;
        ASSERT_TRUE(CAssetManager::Get()->FindAsset(path, true, &record)) << path;
        m_assets.push_back(record);
        glFinish();  // the render thread's context uses what was made here
    }

    // One frame handed over and drawn: the second hand-off waits until the
    // first frame's pass is done (and hands over an empty frame).
    void Frame() {
        m_system->WaitForRenderThread();
        m_system->WaitForRenderThread();
    }

    // Draws one frame, saved and read back; false when either failed.
    bool CaptureFrame(const char* name, u32& width, u32& height, std::vector<u8>& rgba) {
        const std::string path =
            std::string(::testing::TempDir()) + "/render2_" + name + "_" + std::to_string(getpid()) + ".png";
        m_pass.RequestCapture(path.c_str());
        Frame();
        const bool read =
            m_pass.LastCaptureSucceeded() && FrameCapture::ReadPNG(path.c_str(), width, height, rgba, nullptr);
        std::remove(path.c_str());
        return read;
    }

    CRenderLayerManager& Layers() { return *m_pass.GetLayerManager(); }
    CTexture* Target(const char* name) { return m_system->FindRenderTarget(name).Get(); }

    CHeadlessWindowSystem m_windows;
    std::unique_ptr<AppDelegate> m_delegate;
    SRenderConfig m_config;
    std::unique_ptr<CRenderSystem> m_system;
    CFramePass m_pass;
    std::unique_ptr<FileSystemManager> m_fsm;
    std::vector<Pointer<CAsset>> m_assets;
    Pointer<CShaderAssetHandler> m_shaders;
    Pointer<CTextureAssetHandler> m_textures;
};
