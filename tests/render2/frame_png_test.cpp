#include "platform/frame_capture.h"

#include "platform/display_host.h"
#include "platform/gl_contexts.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

// A full disk: /dev/full takes the file's opening and refuses every byte.
// A small frame stays in the stream's buffer until the file is closed, a
// large one fails while the rows go out; both must say the file is not whole.
TEST(FramePng, AWriteThatFailsIsReportedNamingTheFile) {
    struct SCase {
        u32 width, height;
    };
    for (const SCase c : {SCase{2, 2}, SCase{512, 512}}) {
        std::vector<u8> rgba(size_t(c.width) * c.height * 4);
        for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = u8(i * 7919u >> 3);
        std::string error;
        EXPECT_FALSE(FrameCapture::WritePNG("/dev/full", c.width, c.height, rgba.data(), false, &error)) << c.width;
        EXPECT_NE(error.find("/dev/full"), std::string::npos) << c.width << ": " << error;
    }
}


namespace {
// The screen a capture saves: a frame buffer of the test's own, of the size
// the host answers (which need not be the frame buffer's).
class CReadBackHost final : public IDisplayHost {
public:
    GLuint framebuffer = 0;
    u32 width = 0, height = 0;
    bool HasMainView() override { return true; }
    bool SetCurrentGLContext(i32) override { return false; }
    void ReleaseGLContext() override {}
    bool BindFrameBuffer(i32) override {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        return true;
    }
    void Display(i32) override {}
    bool GetFrameBufferDimensions(i32, u32& w, u32& h) override {
        w = width;
        h = height;
        return true;
    }
    i32 GetMainScreenIndex() override { return 0; }
    i32 GetExternalScreenIndex() override { return -1; }
    bool IsExternalDisplayActive() override { return false; }
    void SetOrientation(i32, i32) override {}
    i32 GetStatusBarOrientation() override { return 0; }
    void WaitForDisplayChange() override {}
    bool ConfigureDrawable(i32, const SDrawableFormat&) override { return false; }
};

class FrameReadBack : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_contexts.CreateHeadless());
        ASSERT_TRUE(m_contexts.MakeCurrent(0));
        DisplayHost::Install(&m_host);
        m_path = std::string(::testing::TempDir()) + "/read_back_" + std::to_string(getpid()) + ".png";
    }
    void TearDown() override {
        DisplayHost::Remove(&m_host);
        if (m_colour) glDeleteRenderbuffers(1, &m_colour);
        if (m_host.framebuffer) glDeleteFramebuffers(1, &m_host.framebuffer);
        std::remove(m_path.c_str());
        m_contexts.ReleaseCurrent();
    }
    // A frame buffer with one colour render buffer, cleared to green where it
    // can be.
    void MakeTarget(GLenum format, GLsizei width, GLsizei height) {
        glGenFramebuffers(1, &m_host.framebuffer);
        glGenRenderbuffers(1, &m_colour);
        glBindFramebuffer(GL_FRAMEBUFFER, m_host.framebuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, m_colour);
        glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colour);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && format == GL_RGBA8) {
            glClearColor(0, 1, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    CGLContexts m_contexts;
    CReadBackHost m_host;
    GLuint m_colour = 0;
    std::string m_path;
};
}  // namespace

// What the GL cannot read back would come out black (or the rows it could
// read beside black ones): no file, and the capture says why.
TEST_F(FrameReadBack, AFrameThatCannotBeReadBackIsNotSaved) {
    struct SCase {
        const char* name;
        GLenum format;  // 0: no frame buffer of the test's (the surfaceless context's own)
        GLsizei size;
        u32 askedWidth, askedHeight;
        const char* said;
    };
    const SCase cases[] = {
        {"the context's own frame buffer, which has no surface", 0, 0, 16, 16, "not complete (status 0x8219)"},
        {"a colour buffer of no size", GL_RGBA8, 0, 16, 16, "not complete (status 0x8CD6)"},
        {"a frame buffer narrower than the screen", GL_RGBA8, 16, 32, 16, "16 x 16, smaller than the 32 x 16"},
        {"a frame buffer lower than the screen", GL_RGBA8, 16, 16, 17, "16 x 16, smaller than the 16 x 17"},
        {"an integer colour buffer, which has no RGBA bytes", GL_RGBA8UI, 16, 16, 16, "refused the read-back"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.format) MakeTarget(c.format, c.size, c.size);
        m_host.width = c.askedWidth;
        m_host.height = c.askedHeight;
        std::string error;
        EXPECT_FALSE(FrameCapture::SaveScreen(0, m_path.c_str(), &error));
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        FILE* f = std::fopen(m_path.c_str(), "rb");
        EXPECT_EQ(f, nullptr);
        if (f) std::fclose(f);
        std::remove(m_path.c_str());
        glDeleteRenderbuffers(1, &m_colour);
        glDeleteFramebuffers(1, &m_host.framebuffer);
        m_colour = m_host.framebuffer = 0;
    }
}

// A whole frame buffer, or its lower-left corner, is saved as drawn, top row
// first: the checks refuse nothing the GL can give.
TEST_F(FrameReadBack, AFrameBufferAsLargeAsTheScreenIsSaved) {
    MakeTarget(GL_RGBA8, 16, 8);
    glBindFramebuffer(GL_FRAMEBUFFER, m_host.framebuffer);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 16, 1);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);  // the bottom row red
    glDisable(GL_SCISSOR_TEST);
    for (const u32 width : {16u, 5u}) {
        m_host.width = width;
        m_host.height = width / 2;
        std::string error;
        ASSERT_TRUE(FrameCapture::SaveScreen(0, m_path.c_str(), &error)) << error;
        u32 w = 0, h = 0;
        std::vector<u8> rgba;
        ASSERT_TRUE(FrameCapture::ReadPNG(m_path.c_str(), w, h, rgba, &error)) << error;
        ASSERT_EQ(w, width);
        ASSERT_EQ(h, width / 2);
        ASSERT_EQ(rgba.size(), size_t(w) * h * 4);
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x) {
                const u8* p = &rgba[(size_t(y) * w + x) * 4];
                const std::vector<u8> want = y + 1 == h ? std::vector<u8>{255, 0, 0, 255} : std::vector<u8>{0, 255, 0, 255};
                ASSERT_EQ((std::vector<u8>{p[0], p[1], p[2], p[3]}), want) << width << " wide, at " << x << ", " << y;
            }
    }
}
