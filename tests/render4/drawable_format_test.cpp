// The main swap chain shapes its view's drawable: the depth and stencil the
// configuration names are the ones the frame buffer has on the GL, and what
// the drawable cannot be (multisampled) is refused with a log line.
#include "core/commit/context_table.h"
#include "core/device/device.h"
#include "core/event/event_manager.h"
#include "platform/system_log.h"
#include "platform/window_system.h"
#include "render/system/render_system.h"
#include "render/system/swap_chain.h"
#include "shell/app_delegate.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Runs a render system with different swap chain settings on a headless 64 by 64 screen and reads
// back from the GL which buffers the drawable got. RunWith turns the attributes into a
// configuration, starts and stops the system, then binds the main frame buffer on the test's
// thread and asks for its bits. The log observer collects lines meanwhile, so the tests can look
// for refusals. Two more tests call the host's drawable set-up and the format mapping directly.
struct SLog {
    std::mutex lock;
    std::vector<std::string> lines;
    // The observer is a plain function, so the log to fill comes in through the user pointer given
    // at registration. The lock is needed because the render thread may log as well as the test's
    // thread.
    static void Observe(const char* line, void* user) {
        auto* self = static_cast<SLog*>(user);
        std::lock_guard<std::mutex> g(self->lock);
        self->lines.emplace_back(line);
    }
    bool AnyContains(const std::string& text) {
        std::lock_guard<std::mutex> g(lock);
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

struct SDrawableSeen {
    // -1 means not read. The GL never gives a negative bit count, so a frame buffer that could not
    // be bound is not taken for one with 0 bits.
    GLint depth = -1, stencil = -1, samples = -1, red = -1, alpha = -1;
};

class DrawableFormats : public ::testing::Test {
protected:
    void SetUp() override {
        Device::SetModelString("iPhone8,1");
        // The event manager is shared by the whole process, so only the first test to get here
        // initialises it.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        ContextTable::Create()->RegisterOwnerThread();
        Platform::SetSystemLogMuted(true);
        // Muting does not stop the observer from getting the lines, which the checks of m_log rely
        // on.
        Platform::SetSystemLogObserver(&SLog::Observe, &m_log);
        SScreenInfo screen;
        screen.width = screen.height = 64.0f;
        screen.scale = 1.0f;
        screen.modes.push_back(SScreenMode{64, 64});
        m_windows.SetMainScreen(screen);
        // The delegate works on m_windows, so the main screen is described before it is made.
        m_delegate = std::make_unique<AppDelegate>(m_windows);
        ASSERT_TRUE(m_delegate->DidFinishLaunching());
    }
    void TearDown() override {
        // The delegate goes while the observer is still in place. The observer is then removed
        // before m_log is destroyed, as it holds a pointer to it.
        m_delegate.reset();
        Platform::SetSystemLogObserver(nullptr, nullptr);
        Platform::SetSystemLogMuted(false);
        Device::SetModelString(nullptr);
    }
    // Starts and stops the render system with one swap chain so described,
    // then reads the main drawable's buffers back from the GL.
    SDrawableSeen RunWith(const std::string& chainAttributes) {
        const std::string text = "<config><SwapChain Name=\"Main\" Width=\"64\" Height=\"64\" Format=\"R8G8B8A8_UNORM\" " +
                                 chainAttributes + " VSync=\"60Hz\" Flags=\"Primary\"/></config>";
        SRenderConfig config;
        // LoadText is given a writable copy, and text stays as it was for the failure message.
        std::string buffer = text;
        // An ASSERT would return without a value, which a function with a result does not allow,
        // so this is an EXPECT.
        EXPECT_EQ(SRenderConfig::LoadText(config, buffer.data()), u32(RENDER_CONFIG_OK)) << text;
        {
            CRenderSystem system;
            system.StartRenderThread(&config, nullptr);
            system.WaitForRenderThread();
            // The second hand-off returns only when the first frame is done, so at least one frame
            // has run before the stop.
            system.WaitForRenderThread();
            system.RequestStop();
            system.StopRenderThread();
        }
        SDrawableSeen seen;
        // A GL context can be current on one thread at a time. The render thread has ended by now,
        // so this thread can take it.
        AppDelegate::MakeRenderGLContextCurrent();
        if (AppDelegate::BindFrameBuffer(AppDelegate::GetMainScreenIndex())) {
            glGetIntegerv(GL_DEPTH_BITS, &seen.depth);
            glGetIntegerv(GL_STENCIL_BITS, &seen.stencil);
            glGetIntegerv(GL_SAMPLES, &seen.samples);
            glGetIntegerv(GL_RED_BITS, &seen.red);
            glGetIntegerv(GL_ALPHA_BITS, &seen.alpha);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }
        // Gives the context up again, so that the render thread of the next RunWith can make it
        // current.
        AppDelegate::ReleaseGLContext();
        return seen;
    }

    SLog m_log;
    CHeadlessWindowSystem m_windows;
    // Declared after m_windows and so destroyed before it, since the delegate refers to it.
    std::unique_ptr<AppDelegate> m_delegate;
};

TEST_F(DrawableFormats, TheChainsDepthFormatIsTheDrawablesOnTheGL) {
    struct Case {
        const char* attributes;
        GLint depth, stencil;
    } cases[] = {
        {"DepthFormat=\"D16\"", 16, 0},
        {"DepthFormat=\"None\"", 0, 0},
        // Back from 16 bits alone to the packed 24 + 8 buffer.
        {"DepthFormat=\"D24S8\"", 24, 8},
    };
    // The runs share one delegate, so each chain has to reshape the drawable that the one before
    // it left.
    for (const Case& c : cases) {
        const SDrawableSeen seen = RunWith(c.attributes);
        EXPECT_EQ(seen.depth, c.depth) << c.attributes;
        EXPECT_EQ(seen.stencil, c.stencil) << c.attributes;
        EXPECT_EQ(seen.red, 8) << c.attributes;
        EXPECT_EQ(seen.alpha, 8) << c.attributes;
        EXPECT_EQ(seen.samples, 0) << c.attributes;
    }
    EXPECT_FALSE(m_log.AnyContains("refused"));
    EXPECT_FALSE(m_log.AnyContains("not offered"));
}

TEST_F(DrawableFormats, FourTimesMultisamplingIsRefusedAndTheRestStillApplies) {
    // Only the sample count is refused. The depth asked for in the same chain still arrives as 16
    // bits without stencil.
    const SDrawableSeen seen = RunWith("DepthFormat=\"D16\" MSAACount=\"4\"");
    EXPECT_TRUE(m_log.AnyContains("multisample 1 is not offered")) << "a clear refusal";
    EXPECT_EQ(seen.samples, 0) << "the drawable stays single-sampled";
    EXPECT_EQ(seen.depth, 16);
    EXPECT_EQ(seen.stencil, 0);
}

TEST_F(DrawableFormats, TheHostAnswersPerFieldAndOnlyWithTheRenderContext) {
    const i32 main = AppDelegate::GetMainScreenIndex();
    SDrawableFormat depth16;
    depth16.iDepth = DrawableFormat::kDepth16;
    depth16.iStencil = DrawableFormat::kStencilNone;
    // This call has to come before the context is made current, since it checks the answer without
    // one.
    EXPECT_FALSE(DisplayHost::ConfigureDrawable(main, depth16)) << "no context current on this thread";
    AppDelegate::MakeRenderGLContextCurrent();
    EXPECT_TRUE(DisplayHost::ConfigureDrawable(main, depth16));
    EXPECT_FALSE(DisplayHost::ConfigureDrawable(-1, depth16)) << "no such screen";
    SDrawableFormat unknown;
    // The stencil is left at its default of -1, which asks for no change, so the depth of 7 is the
    // only thing to refuse.
    unknown.iDepth = 7;
    EXPECT_FALSE(DisplayHost::ConfigureDrawable(main, unknown));
    // The 16 and 0 bits named here are those set by the accepted call above.
    EXPECT_TRUE(m_log.AnyContains("depth 7 and stencil -1 refused, the drawable keeps 16 and 0 bits"));
    ASSERT_TRUE(AppDelegate::BindFrameBuffer(main));
    GLint bits = -1;
    glGetIntegerv(GL_DEPTH_BITS, &bits);
    EXPECT_EQ(bits, 16) << "a refused field leaves the drawable as it was";
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    AppDelegate::ReleaseGLContext();
}

TEST(DrawableFormatFor, MapsTheChainsGLFormats) {
    using namespace DrawableFormat;
    // A depth format decides depth and stencil together: 0x88F0 gives 24 and 8 bits, 0x81A5 gives
    // 16 and none, 0xFFFFFFFF gives neither. Only a count of 4 asks for multisampling, while 2 and
    // 0 ask for none. Values the mapping does not know, as in the last row, leave their fields
    // unchanged.
    struct Case {
        u32 format, depth, msaa;
        i32 colour, depthOut, stencil, multisample;
    } cases[] = {
        {0x8058, 0x88F0, 4, kColourRGBA8888, kDepth24, kStencil8, kMultisample4X},
        {0x8058, 0x81A5, 2, kColourRGBA8888, kDepth16, kStencilNone, kMultisampleNone},
        {0x8058, 0xFFFFFFFFu, 0, kColourRGBA8888, kDepthNone, kStencilNone, kMultisampleNone},
        {0x1908, 0x1234, 8, kUnchanged, kUnchanged, kUnchanged, kUnchanged},
    };
    for (const Case& c : cases) {
        const SDrawableFormat f = DrawableFormatFor(c.format, c.depth, c.msaa);
        EXPECT_EQ(f.iColour, c.colour) << c.format;
        EXPECT_EQ(f.iDepth, c.depthOut) << c.depth;
        EXPECT_EQ(f.iStencil, c.stencil) << c.depth;
        EXPECT_EQ(f.iMultisample, c.multisample) << c.msaa;
    }
}

}  // namespace
