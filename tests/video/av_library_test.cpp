// The decoding libraries are opened at run time: a library or function that
// is missing leaves video off with the reason, and a decoder bound to them
// refuses every video the same way.
#include "platform/video/av_library.h"
#include "platform/video/video_decoder.h"

#include "video_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

struct SBrokenCase {
    const char* label;
    int library;       // which name is replaced
    const char* name;  // what replaces it
    const char* reason;  // what the error must say
};

class BrokenLibraries : public ::testing::TestWithParam<SBrokenCase> {};

TEST_P(BrokenLibraries, LoadingFailsWithTheReasonAndNothingResolved) {
    const SBrokenCase& c = GetParam();
    CAvLibrary::SNames names = CAvLibrary::DefaultNames();
    names.names[c.library] = c.name;
    const CAvLibrary library(names);
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_NE(library.GetError().find(c.reason), std::string::npos) << library.GetError();
    EXPECT_EQ(library.Functions().avcodec_open2, nullptr);
    EXPECT_EQ(library.Functions().av_strerror, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenLibraries,
    ::testing::Values(SBrokenCase{"MissingFirst", CAvLibrary::kUtil, "libavutil-absent.so.0",
                                  "cannot load libavutil-absent.so.0"},
                      SBrokenCase{"MissingLast", CAvLibrary::kScale, "libswscale-absent.so.0",
                                  "cannot load libswscale-absent.so.0"},
                      // A library that loads but is not the one asked for.
                      SBrokenCase{"WrongLibrary", CAvLibrary::kUtil, "libz.so.1", "libz.so.1 has no av_strerror"},
                      SBrokenCase{"WrongCodecLibrary", CAvLibrary::kCodec, "libz.so.1",
                                  "libz.so.1 has no avcodec_alloc_context3"},
                      SBrokenCase{"NoName", CAvLibrary::kFormat, "", "no name for a video library"}),
    [](const ::testing::TestParamInfo<SBrokenCase>& i) { return std::string(i.param.label); });

class DecoderLibraries : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/engine-avlib-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        path = dir + "/crowd.webm";
        VideoGen::SSpec spec;
        spec.colours = {0xFF0000, 0xFF0000, 0x00FF00};
        spec.codec = "webm";
        std::string error;
        ASSERT_TRUE(VideoGen::Write(path, spec, error)) << error;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string dir, path;
};

TEST_F(DecoderLibraries, WithoutTheLibrariesEveryOpenIsRefusedWithTheReason) {
    CAvLibrary::SNames names = CAvLibrary::DefaultNames();
    names.names[CAvLibrary::kCodec] = "libavcodec-absent.so.0";
    const CAvLibrary broken(names);
    ASSERT_FALSE(broken.IsLoaded());
    CVideoDecoder d(broken);
    std::string error;
    EXPECT_FALSE(d.Open(path.c_str(), error));
    EXPECT_EQ(error, "video decoding unavailable: " + broken.GetError());
    const u8 bytes[16] = {1, 2, 3};
    error.clear();
    EXPECT_FALSE(d.OpenMemory(bytes, sizeof bytes, error));
    EXPECT_EQ(error, "video decoding unavailable: " + broken.GetError());
    // Nothing half open: the rest of the decoder answers as when closed.
    EXPECT_FALSE(d.IsOpen());
    EXPECT_EQ(d.DecodeAhead(), 0u);
    EXPECT_EQ(d.FrameAt(0.0), nullptr);
    EXPECT_FALSE(d.Seek(0.0, error));
    EXPECT_EQ(error, "no video open");
    d.Close();
}

TEST_F(DecoderLibraries, ADecoderDecodesWithTheLibrariesItIsGiven) {
    const CAvLibrary own(CAvLibrary::DefaultNames());
    ASSERT_TRUE(own.IsLoaded()) << own.GetError();
    CVideoDecoder d(own);
    std::string error;
    ASSERT_TRUE(d.Open(path.c_str(), error)) << error;
    EXPECT_GT(d.DecodeAhead(), 0u);
    const SVideoFrame* f = d.FrameAt(0.0);
    ASSERT_NE(f, nullptr);
    EXPECT_GT(f->rgba[0], 200);  // red
    EXPECT_LT(f->rgba[1], 60);
    d.Close();
    // Closed, it opens again with the same libraries.
    ASSERT_TRUE(d.Open(path.c_str(), error)) << error;
    EXPECT_TRUE(d.IsOpen());
}

}  // namespace
