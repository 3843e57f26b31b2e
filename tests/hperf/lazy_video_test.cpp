// This suite links the whole engine and nothing else of the decoding
// libraries: they are in the process only once a video opens.
#include "platform/video/av_library.h"
#include "platform/video/video_decoder.h"
#include "tests/hperf/in_process.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path AShippedVideo() {
    const fs::path root = fs::path(ENGINE_BINARY_DIR) / "bundle" / "video";
    if (!fs::is_directory(root)) return {};
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.path().extension() == ".webm" || e.path().extension() == ".mp4") return e.path();
    return {};
}

TEST(LazyVideoLibraries, NoneIsInTheProcessUntilTheFirstVideoOpens) {
    const CAvLibrary::SNames names = CAvLibrary::DefaultNames();
    // A library once opened stays for the process: only the first run of
    // this test in it can see them absent.
    static bool ranBefore = false;
    if (!ranBefore)
        for (const char* n : names.names) EXPECT_FALSE(InProcess(n)) << n << " was loaded at start";
    CVideoDecoder d;
    if (!ranBefore)
        for (const char* n : names.names) EXPECT_FALSE(InProcess(n)) << n << " was loaded by a decoder's creation";
    ranBefore = true;

    const fs::path video = AShippedVideo();
    ASSERT_FALSE(video.empty()) << "no shipped video in the build tree";
    std::string error;
    ASSERT_TRUE(d.Open(video.c_str(), error)) << error;
    for (const char* n : names.names) EXPECT_TRUE(InProcess(n)) << n;
    EXPECT_GT(d.DecodeAhead(), 0u);
    const SVideoFrame* f = d.FrameAt(0.0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->width, d.GetWidth());
    EXPECT_GT(f->width, 0u);
}

}  // namespace
