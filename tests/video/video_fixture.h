#pragma once
// Fixture videos made by the data tool's writer in a temporary folder that is
// mounted as the file system's root, a surfaceless GL context on Mesa for the
// uploads, and the texture read-back.
#include "core/event/event_manager.h"
#include "core/resource/resource_registry.h"
#include "game/payload/track_payloads.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "tests/storage/log_capture.h"
#include "video/video_manager.h"
#include "video/video_settings.h"
#include "video_writer.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace VideoTest {
// The blur request as the interface posts it: the game's payload object,
// which the game data reads as well. Delivered before it returns.
inline void PostBlur(bool on, u32 value) {
    CEventDataVideoTransitionChangeBlurState blur;
    blur.m_uState = on ? 1u : 0u;
    blur.m_uValue = value;
    ASSERT_TRUE(EventManager::Instance().Post(CEventName("EVENT_UI_CHANGE_TRANSITION_BLUR_STATE"),
                                              SEventArg::Payload(&blur)));
    EventManager::Instance().Dispatch();
}

constexpr u32 kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF, kBlack = 0x000000;

// A surfaceless GL context on Mesa, current on this thread.
class GLContext {
public:
    GLContext() {
        m_display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (m_display == EGL_NO_DISPLAY || !eglInitialize(m_display, nullptr, nullptr)) return;
        eglBindAPI(EGL_OPENGL_ES_API);
        const EGLint config[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, EGL_DONT_CARE, EGL_NONE};
        EGLConfig c;
        EGLint n = 0;
        if (!eglChooseConfig(m_display, config, &c, 1, &n) || n < 1) return;
        const EGLint attrs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
        m_context = eglCreateContext(m_display, c, EGL_NO_CONTEXT, attrs);
        m_ok = m_context != EGL_NO_CONTEXT && eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context);
    }
    ~GLContext() {
        if (m_context != EGL_NO_CONTEXT) {
            eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(m_display, m_context);
        }
    }
    bool Ok() const { return m_ok; }

private:
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    bool m_ok = false;
};

// One pixel of a texture, read back through a frame buffer.
inline std::vector<u8> ReadTexture(u32 name, u32 x, u32 y) {
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    std::vector<u8> px(4, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        glReadPixels(GLint(x), GLint(y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    return px;
}

inline bool PixelIs(const std::vector<u8>& p, u32 colour) {
    const int want[3] = {int(colour >> 16 & 0xFF), int(colour >> 8 & 0xFF), int(colour & 0xFF)};
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(p[c]) - want[c]) > 40) return false;
    return true;
}

// Five frames each of the colours at 10 frames a second.
inline std::vector<u32> Runs(std::initializer_list<u32> colours, u32 each = 5) {
    std::vector<u32> c;
    for (u32 colour : colours) c.insert(c.end(), each, colour);
    return c;
}

class Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/engine-videomgr-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        fsm = std::make_unique<FileSystemManager>(nullptr);
        SNativeFilesystemDesc desc;
        desc.tBasePath.Assign(dir.c_str());
        CNativeFilesystem::Create(fsm.get(), "/", desc, 99, nullptr);
        // The test card the data build makes, where the manager looks for it.
        std::system(("mkdir -p '" + dir + "/art/video' && cp '" ENGINE_BINARY_DIR "/bundle/art/video/testcard.img' '" +
                     dir + "/art/video/'").c_str());
        VideoSettings::SetDisableVideos(false);
        VideoSettings::SetVideosOff(false);
    }
    void TearDown() override {
        VideoSettings::SetDisableVideos(false);
        VideoSettings::SetVideosOff(false);
        fsm.reset();
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    // Files of the mount are found by their lower-case names.
    static std::string Lower(std::string s) {
        for (char& c : s) c = char(std::tolower(u8(c)));
        return s;
    }
    // Writes a video under the fixture's root ("Video/a/positive/video.webm").
    void MakeVideo(const std::string& name, const std::vector<u32>& colours, const char* codec = "webm") {
        const std::string rel = Lower(name);
        std::system(("mkdir -p \"$(dirname '" + dir + "/" + rel + "')\"").c_str());
        VideoGen::SSpec spec;
        spec.colours = colours;
        spec.codec = codec;
        std::string error;
        ASSERT_TRUE(VideoGen::Write(dir + "/" + rel, spec, error)) << error;
    }
    void WriteFile(const std::string& name, const std::string& bytes) {
        const std::string rel = Lower(name);
        std::system(("mkdir -p \"$(dirname '" + dir + "/" + rel + "')\"").c_str());
        std::ofstream(dir + "/" + rel, std::ios::binary) << bytes;
    }
    std::string ReadFile(const std::string& name) {
        std::ifstream f(dir + "/" + Lower(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    // Updates the manager until its slots stop loading (bounded).
    static void Settle(CVideoManager& m, u32 updates = 64) {
        for (u32 i = 0; i < updates && !m.IsDecoderIdle(); ++i) m.Update(0.0f);
        m.Update(0.0f);
    }
    // The clock at t: one update, one render, the releases delivered.
    void Step(CVideoManager& m, f64 t) {
        clock.Set(t);
        m.Update(0.0f);
        m.Render();
        // Render resources go on the render lane, as the render thread's frame does.
        ResourceRegistry::Instance().Update();
        ResourceRegistry::Instance().UpdateLane(1);
    }
    // The output's frame colour at a pixel (0 when there is no frame).
    static std::vector<u8> Shown(CVideoManager& m, u32 x = 8, u32 y = 8) {
        Pointer<CVideoTextureGLES> t = m.GetOutput().GetFrame();
        return t ? ReadTexture(t->GetGLName(), x, y) : std::vector<u8>(4, 0);
    }
    std::string dir;
    std::unique_ptr<FileSystemManager> fsm;
    CSteppedVideoClock clock;
};

// A video manager on the fixture's clock, on a GL context of its own.
class ManagerFixture : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        ASSERT_TRUE(gl.Ok()) << "no surfaceless EGL context";
        manager = Pointer<CVideoManager>(new CVideoManager());
        manager->SetClock(&clock);
    }
    void TearDown() override {
        manager->ReleaseGpuObjects();
        manager.Reset();
        ResourceRegistry::Instance().Update();
        ResourceRegistry::Instance().UpdateLane(1);
        Fixture::TearDown();
    }
    GLContext gl;
    Pointer<CVideoManager> manager;
};
}  // namespace VideoTest
