/*
 * Runs the video decoder on short clips encoded on the spot, once as webm and once as mp4, and on
 * one stored damaged stream. Each parameterised test gets its own temporary folder with a 15-frame
 * clip whose colour tells which third of the clip a frame came from. Show drives the decoder as a
 * player would, with FrameAt and DecodeAhead in turn, and the tests check the index, time, colour
 * and counters that result. The texture test adds a GL context and reads uploaded frames back
 * through a frame buffer.
 */
#include "platform/video/video_decoder.h"

#include "video_writer.h"

#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Packed as 0xRRGGBB, the order in which Near takes them apart.
constexpr u32 kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

// Five frames each of red, green and blue at 10 frames a second.
std::vector<u32> Colours() {
    std::vector<u32> c;
    // One entry per frame: 0-4 are red, 5-9 green and 10-14 blue, so the colour changes at 0.5 s
    // and at 1.0 s.
    for (u32 colour : {kRed, kGreen, kBlue}) c.insert(c.end(), 5, colour);
    return c;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<u8> ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Allows 24 steps of difference per channel because the clips go through a lossy codec; alpha is
// not compared. Rows are taken as tightly packed, so the default pixel of a 64-wide frame starts
// at byte (8 * 64 + 8) * 4 = 2080. The caller keeps x and y inside the picture.
bool Near(const SVideoFrame& f, u32 colour, u32 x = 8, u32 y = 8) {
    const u8* p = &f.rgba[(size_t(y) * f.width + x) * 4];
    const int want[3] = {int(colour >> 16 & 0xFF), int(colour >> 8 & 0xFF), int(colour & 0xFF)};
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(p[c]) - want[c]) > 24) return false;
    return true;
}

// What a player shows at time t: decode ahead until the pool holds only
// frames after t (or the stream has ended).
const SVideoFrame* Show(CVideoDecoder& d, f64 t) {
    // The bound keeps a decoder that never reports 0 from hanging the test.
    for (int i = 0; i < 100; ++i) {
        // Asked before decoding so that frames the clock has passed can make room in the pool.
        d.FrameAt(t);
        if (d.DecodeAhead() == 0) break;
    }
    return d.FrameAt(t);
}

// The parameter serves both as the file extension and as the codec name given to the writer.
class VideoDecoder : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char tmpl[] = "/tmp/engine-video-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        path = dir + "/crowd." + GetParam();
        VideoGen::SSpec spec;
        spec.colours = Colours();
        spec.codec = GetParam();
        std::string error;
        ASSERT_TRUE(VideoGen::Write(path, spec, error)) << error;
    }
    // GoogleTest calls this even after a fatal failure in SetUp. If no folder was made, dir is
    // empty and the command removes nothing.
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string dir, path;
};

TEST_P(VideoDecoder, TheFrameShownAtATimeIsTheLastOneAtOrBeforeIt) {
    CVideoDecoder d;
    std::string error;
    ASSERT_TRUE(d.Open(path.c_str(), error)) << error;
    // The clip's spec sets neither size nor rate, so these are the writer's defaults.
    EXPECT_EQ(d.GetWidth(), 64u);
    EXPECT_EQ(d.GetHeight(), 36u);
    EXPECT_NEAR(d.GetFrameRate(), 10.0, 0.01);
    EXPECT_FALSE(d.HasAudio());
    EXPECT_EQ(d.FrameAt(0.0), nullptr);  // nothing decoded yet
    struct Case {
        f64 t;
        u32 colour;
        u32 index;
    };
    // The times only rise, so one decoder serves every row without a seek. 0.49 still shows frame
    // 4, which starts at 0.4, and 3.0 lies past the last frame at 1.4, so frame 14 stays up.
    const Case cases[] = {{0.0, kRed, 0}, {0.05, kRed, 0}, {0.1, kRed, 1},   {0.49, kRed, 4},
                          {0.5, kGreen, 5}, {0.95, kGreen, 9}, {1.0, kBlue, 10}, {3.0, kBlue, 14}};
    for (const Case& c : cases) {
        const SVideoFrame* f = Show(d, c.t);
        ASSERT_NE(f, nullptr) << c.t;
        EXPECT_EQ(f->index, c.index) << c.t;
        EXPECT_LE(f->time, c.t + 1e-9) << c.t;
        EXPECT_TRUE(Near(*f, c.colour)) << c.t;
    }
    EXPECT_TRUE(d.IsEnded());
    // The last row ran the stream to its end, and each frame was decoded just once on the way.
    EXPECT_EQ(d.GetDecodedFrames(), 15u);
}

TEST_P(VideoDecoder, FramesSkippedByTheClockAreCountedAsDropped) {
    CVideoDecoder d;
    std::string error;
    ASSERT_TRUE(d.Open(path.c_str(), error)) << error;
    // The clock moves by exactly one frame length per step, so every frame gets its turn.
    for (int i = 0; i < 15; ++i) ASSERT_NE(Show(d, i * 0.1), nullptr);
    EXPECT_EQ(d.GetDroppedFrames(), 0u) << "one frame per tick drops nothing";
    // One display tick after frame 0 the clock is at 0.35: of the decoded
    // frames 1, 2 and 3 only 3 is shown.
    CVideoDecoder jump;
    ASSERT_TRUE(jump.Open(path.c_str(), error)) << error;
    ASSERT_NE(Show(jump, 0.0), nullptr);
    jump.DecodeAhead();
    const SVideoFrame* f = jump.FrameAt(0.35);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->index, 3u);
    // Frames 1 and 2 were passed over unseen; frame 0 was shown and does not count.
    EXPECT_EQ(jump.GetDroppedFrames(), 2u);
}

TEST_P(VideoDecoder, SeekingStartsAgainAndSkipsFramesBeforeTheTarget) {
    CVideoDecoder d;
    std::string error;
    ASSERT_TRUE(d.Open(path.c_str(), error)) << error;
    // Frame 13 is reached first, which makes the seek to 0.7 a step backwards.
    ASSERT_NE(Show(d, 1.3), nullptr);
    ASSERT_TRUE(d.Seek(0.7, error)) << error;
    EXPECT_FALSE(d.IsEnded());
    // Taken after the seek, so the comparison below covers just the frames decoded on the way to
    // the target. Those must not count as dropped.
    const u32 dropped = d.GetDroppedFrames();
    const SVideoFrame* f = Show(d, 0.7);
    ASSERT_NE(f, nullptr);
    EXPECT_NEAR(f->time, 0.7, 1e-4);
    EXPECT_TRUE(Near(*f, kGreen));
    EXPECT_EQ(d.GetDroppedFrames(), dropped);
}

TEST_P(VideoDecoder, TwoRunsGiveTheSameBytes) {
    std::vector<std::vector<u8>> runs[2];
    for (auto& run : runs) {
        CVideoDecoder d;
        std::string error;
        ASSERT_TRUE(d.Open(path.c_str(), error)) << error;
        for (f64 t : {0.0, 0.3, 0.6, 1.1, 1.4}) {
            const SVideoFrame* f = Show(d, t);
            ASSERT_NE(f, nullptr);
            // Copies the pixels out, since the decoder is gone by the time the two runs are
            // compared.
            run.push_back(f->rgba);
        }
    }
    EXPECT_EQ(runs[0], runs[1]);
}

TEST_P(VideoDecoder, OpensFromMemoryAsFromAFile) {
    // Declared before the decoder, so the buffer outlives it whether or not OpenMemory keeps the
    // pointer.
    const std::vector<u8> bytes = ReadAll(path);
    ASSERT_FALSE(bytes.empty());
    CVideoDecoder d;
    std::string error;
    ASSERT_TRUE(d.OpenMemory(bytes.data(), bytes.size(), error)) << error;
    const SVideoFrame* f = Show(d, 1.0);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(Near(*f, kBlue));
    // Rewinding has to work on memory input as well as on a file.
    ASSERT_TRUE(d.Seek(0.0, error)) << error;
    f = Show(d, 0.0);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(Near(*f, kRed));
}

// Accepts two outcomes: a refusal with a message and a closed decoder, or an open that still
// reaches its end with no more frames than the clip had.
TEST_P(VideoDecoder, DamagedInputFailsWithAReasonOrEndsEarly) {
    const std::vector<u8> good = ReadAll(path);
    struct Case {
        const char* name;
        std::vector<u8> bytes;
        bool mayOpen;  // a cut file can open and end early
    };
    std::vector<u8> noise(4096);
    // Computed from the index rather than drawn at random, so a failure repeats with the same
    // bytes.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = u8((i * 2654435761u) >> 13);
    std::vector<u8> flipped = good;
    // Starts a third of the way in and changes every seventh byte, which leaves the head of the
    // file whole so that it may still open.
    for (size_t i = flipped.size() / 3; i < flipped.size(); i += 7) flipped[i] ^= 0x5A;
    const Case cases[] = {
        {"one byte", {0x1A}, false},
        {"noise", noise, false},
        {"the first 64 bytes", std::vector<u8>(good.begin(), good.begin() + 64), false},
        {"half", std::vector<u8>(good.begin(), good.begin() + good.size() / 2), true},
        {"flipped bytes", flipped, true},
    };
    for (const Case& c : cases) {
        CVideoDecoder d;
        std::string error;
        const bool opened = d.OpenMemory(c.bytes.data(), c.bytes.size(), error);
        if (!opened) {
            EXPECT_FALSE(error.empty()) << c.name;
            EXPECT_FALSE(d.IsOpen()) << c.name;
            continue;
        }
        EXPECT_TRUE(c.mayOpen) << c.name;
        // Ten seconds is far past the 1.5 s clip, so Show decodes whatever is left.
        Show(d, 10.0);
        EXPECT_TRUE(d.IsEnded()) << c.name;
        EXPECT_LE(d.GetDecodedFrames(), 15u) << c.name;
    }
    CVideoDecoder missing;
    std::string error;
    EXPECT_FALSE(missing.Open((dir + "/none.webm").c_str(), error));
    // The message has to name the file that could not be opened.
    EXPECT_NE(error.find("none.webm"), std::string::npos) << error;
    EXPECT_FALSE(missing.OpenMemory(nullptr, 0, error));
}

TEST_P(VideoDecoder, NarrowPicturesDecodeWithoutTheScalerWritingPastTheirRows) {
    // The scaler writes whole vectors; a picture a few pixels wide used to
    // have it write past the frame's last row into the next allocation.
    int encoded = 0;
    for (u32 width : {18u, 22u, 34u}) {
        const std::string narrow = dir + "/narrow" + std::to_string(width) + "." + GetParam();
        VideoGen::SSpec spec;
        spec.width = width;
        spec.height = 20;
        spec.colours = Colours();
        spec.codec = GetParam();
        std::string error;
        if (!VideoGen::Write(narrow, spec, error)) continue;  // the encoder may refuse the size
        ++encoded;
        CVideoDecoder d;
        ASSERT_TRUE(d.Open(narrow.c_str(), error)) << width << ": " << error;
        ASSERT_EQ(d.GetWidth(), width);
        // One time from each colour run.
        for (f64 t : {0.0, 0.6, 1.2}) {
            const SVideoFrame* f = Show(d, t);
            ASSERT_NE(f, nullptr) << width;
            // No padding may remain in the frame: 18 pixels by 20 rows is exactly 1440 bytes.
            ASSERT_EQ(f->rgba.size(), size_t(width) * 20 * 4);
            const u32 want = t < 0.5 ? kRed : t < 1.0 ? kGreen : kBlue;
            // Looks at the last pixel of the last row, the one a short or misplaced row copy would
            // get wrong.
            EXPECT_TRUE(Near(*f, want, width - 1, 19)) << width << " at " << t;
        }
    }
    // Without this the test would pass if the encoder refused every width.
    EXPECT_GE(encoded, 2);
}

TEST(VideoDecoderInput, ATwoPixelWidePictureDecodesAndCloses) {
    // A damaged MPEG-4 stream of a 2 x 20 picture the fuzzer found.
    const std::vector<u8> bytes = ReadAll(ENGINE_SOURCE_DIR "/fuzz/corpus/video_open/narrow-m4v");
    ASSERT_FALSE(bytes.empty());
    // Repeated because a write past a buffer may show up only when memory is freed or handed out
    // again.
    for (int run = 0; run < 4; ++run) {
        CVideoDecoder d;
        std::string error;
        ASSERT_TRUE(d.OpenMemory(bytes.data(), bytes.size(), error)) << error;
        EXPECT_EQ(d.GetWidth(), 2u);
        for (int i = 0; i < 8 && !d.IsEnded(); ++i) {
            d.DecodeAhead();
            // Damage may leave a step without a frame, so null is accepted here; the count after
            // the loop demands at least one decoded frame.
            if (const SVideoFrame* f = d.FrameAt(0.1 * i)) {
                EXPECT_EQ(f->rgba.size(), size_t(2) * 20 * 4);
            }
        }
        EXPECT_GT(d.GetDecodedFrames(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, VideoDecoder, ::testing::Values("webm", "mp4"));

// A surfaceless GL context on Mesa, current on this thread.
class GLContext {
public:
    // Any step that fails returns early and leaves m_ok false, so a test must check Ok() before
    // its first GL call.
    GLContext() {
        m_display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (m_display == EGL_NO_DISPLAY || !eglInitialize(m_display, nullptr, nullptr)) return;
        // Decides which kind of context eglCreateContext makes, so it has to come first.
        eglBindAPI(EGL_OPENGL_ES_API);
        // The surface type is spelled out because EGL otherwise asks for window support, which a
        // surfaceless display need not offer.
        const EGLint config[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, EGL_DONT_CARE, EGL_NONE};
        EGLConfig c;
        EGLint n = 0;
        if (!eglChooseConfig(m_display, config, &c, 1, &n) || n < 1) return;
        const EGLint attrs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
        m_context = eglCreateContext(m_display, c, EGL_NO_CONTEXT, attrs);
        m_ok = m_context != EGL_NO_CONTEXT && eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context);
    }
    // Unbinds first, since EGL puts off destroying a context while it is current.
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

// The texture's pixel read back through a frame buffer.
std::vector<u8> ReadTexture(u32 name, u32 x, u32 y) {
    // OpenGL ES has no call that reads a texture directly, hence the temporary frame buffer.
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    // Stays all zero if the frame buffer is incomplete, so a check for a bright channel then
    // fails.
    std::vector<u8> px(4, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        glReadPixels(GLint(x), GLint(y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    return px;
}

TEST(VideoTextures, ADecodedFrameReachesItsTextureAndTexturesComeBack) {
    char tmpl[] = "/tmp/engine-video-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string path = std::string(tmpl) + "/bar.webm";
    VideoGen::SSpec spec;
    spec.colours = Colours();
    spec.bar = true;  // a white bar at row 4 x frame (mod height)
    std::string error;
    ASSERT_TRUE(VideoGen::Write(path, spec, error)) << error;
    // Declared before the decoder, so the context is still there when the decoder is destroyed.
    GLContext gl;
    ASSERT_TRUE(gl.Ok()) << "no surfaceless EGL context";
    CVideoDecoder d;
    ASSERT_TRUE(d.Open(path.c_str(), error)) << error;
    const SVideoFrame* f = Show(d, 0.5);  // frame 5: green, bar at rows 20-23
    ASSERT_NE(f, nullptr);
    const u32 a = d.UploadTexture(*f);
    ASSERT_NE(a, 0u);
    const std::vector<u8> body = ReadTexture(a, 8, 8);
    EXPECT_LT(body[0], 40);
    EXPECT_GT(body[1], 200);
    EXPECT_LT(body[2], 40);
    // Texture rows run as the picture's, top first.
    const std::vector<u8> bar = ReadTexture(a, 8, 21);
    // Green is high in the bar and in the picture around it, so only red and blue can prove the
    // white.
    EXPECT_GT(bar[0], 200);
    EXPECT_GT(bar[2], 200);
    // Three textures; a fourth upload waits for one to come back.
    const u32 b = d.UploadTexture(*f);
    const u32 c = d.UploadTexture(*f);
    EXPECT_NE(b, 0u);
    EXPECT_NE(c, 0u);
    EXPECT_EQ(d.UploadTexture(*f), 0u);
    EXPECT_EQ(d.GetTexturesInUse(), 3u);
    d.ReleaseTexture(b);
    EXPECT_EQ(d.GetTexturesInUse(), 2u);
    // Getting the same name back shows that the released texture is reused; the pixel read next
    // shows that it holds the new frame.
    EXPECT_EQ(d.UploadTexture(*Show(d, 1.0)), b);
    const std::vector<u8> blue = ReadTexture(b, 8, 8);
    EXPECT_GT(blue[2], 200);
    EXPECT_LT(blue[1], 40);
    // Two textures are still handed out here, and destroying must bring the count to zero all the
    // same.
    d.DestroyTextures();
    EXPECT_EQ(d.GetTexturesInUse(), 0u);
    std::system(("rm -rf '" + std::string(tmpl) + "'").c_str());
}

}  // namespace
