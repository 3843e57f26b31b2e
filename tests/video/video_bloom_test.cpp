// The bloom post effect drawn on Mesa: a frame half white, half dark grey,
// through the transitions' level by crowd state and the interface's blur.
#include "core/event/event_manager.h"
#include "tests/video/video_fixture.h"
#include "video/video_transition.h"

namespace {
using namespace VideoTest;
constexpr u32 kW = 64, kH = 32, kGrey = 26;  // right half: 0.1

class BloomTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.Ok()) << "no surfaceless EGL context";
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        std::vector<u8> px(size_t(kW) * kH * 4, 255);
        for (u32 y = 0; y < kH; ++y)
            for (u32 x = kW / 2; x < kW; ++x)
                for (u32 c = 0; c < 3; ++c) px[(size_t(y) * kW + x) * 4 + c] = kGrey;
        glGenTextures(2, tex);
        for (u32 i = 0; i < 2; ++i) {
            glBindTexture(GL_TEXTURE_2D, tex[i]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, i == 0 ? px.data() : nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex[1], 0);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        glViewport(0, 0, kW, kH);
    }
    void TearDown() override {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(2, tex);
    }
    // The red channel of the drawn frame along the middle row.
    std::vector<int> Row() {
        std::vector<u8> px(size_t(kW) * 4);
        glReadPixels(0, kH / 2, kW, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        std::vector<int> r(kW);
        for (u32 x = 0; x < kW; ++x) r[x] = px[x * 4];
        return r;
    }
    GLContext gl;
    GLuint tex[2] = {0, 0};
    GLuint fbo = 0;
};

TEST_F(BloomTest, TheGlowFollowsTheCrowdStateAndTheBlurSoftensTheFrame) {
    CSetlistTransitionController c;
    CVideoManager manager;
    ASSERT_TRUE(c.Setup(&manager.GetOutput(), manager.GetVideoObject(3), manager.GetVideoObject(1)));
    // No level yet: the frame comes through as it is.
    ASSERT_TRUE(c.DrawPostEffect(tex[0], kW, kH));
    std::vector<int> plain = Row();
    for (u32 x = 0; x < kW; ++x) ASSERT_EQ(plain[x], x < kW / 2 ? 255 : int(kGrey)) << x;

    struct Case {
        const char* what;
        i32 state;     // -1: no state applied
        bool blur;
        int edge;      // x = 33, just right of the white half: at least
        int nearEdge;  // x = 34: at least
        int farRight;  // x = 63: at most
        int leftEdge;  // x = 31: at most
    };
    const Case cases[] = {
        {"negative crowd: full glow", 0, false, 40, 40, kGrey + 2, 255},
        {"positive crowd: half glow", 1, false, 30, 30, kGrey + 2, 255},
        // The taps reach two texels: the white spills one texel past 32.
        {"blurred", 1, true, 70, 30, kGrey + 2, 220},
    };
    std::vector<int> last = plain;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c.SetState(k.state);
        c.ApplyTransitionState();
        if (k.blur) {
            PostBlur(true, 32);
        }
        ASSERT_TRUE(c.DrawPostEffect(tex[0], kW, kH));
        const std::vector<int> row = Row();
        EXPECT_GE(row[33], k.edge);
        EXPECT_GE(row[34], k.nearEdge);
        EXPECT_LE(row[63], k.farRight) << "the glow stays near the bright part";
        EXPECT_LE(row[31], k.leftEdge);
        EXPECT_EQ(row[4], 255) << "white stays white";
        // The glow falls off away from the edge.
        EXPECT_GT(row[34], row[44]);
        EXPECT_GE(row[44], row[60]);
        last = row;
    }
    // Half the level glows less than the full level at every grey pixel.
    c.SetState(0);
    c.ApplyTransitionState();
    PostBlur(false, 0);
    ASSERT_TRUE(c.DrawPostEffect(tex[0], kW, kH));
    const std::vector<int> full = Row();
    c.SetState(1);
    c.ApplyTransitionState();
    ASSERT_TRUE(c.DrawPostEffect(tex[0], kW, kH));
    const std::vector<int> half = Row();
    int brighter = 0;
    for (u32 x = kW / 2; x < kW; ++x) {
        EXPECT_GE(full[x], half[x]) << x;
        EXPECT_GE(half[x], int(kGrey) - 1) << x;
        brighter += full[x] > half[x];
    }
    EXPECT_GT(brighter, 4);
    c.ReleaseGpuObjects();
}

TEST_F(BloomTest, ADrawWithoutAFrameDrawsNothing) {
    CVideoBloomPass pass;
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_FALSE(pass.Draw(0, kW, kH));
    EXPECT_FALSE(pass.Draw(tex[0], 0, kH));
    EXPECT_EQ(Row()[10], 0) << "the target is untouched";
    pass.ReleaseGpuObjects();
}
}  // namespace
