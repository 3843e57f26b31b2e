// The crowd videos the bundle ships: every descriptor reads, names a media
// file beside it, and that file decodes.
#include "platform/video/video_decoder.h"
#include "video/video_descriptor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {
TEST(ShippedVideos, EverySongHasAPositiveAndANegativeCrowdVideoThatDecodes) {
    const fs::path root = fs::path(ENGINE_BINARY_DIR) / "bundle" / "video";
    ASSERT_TRUE(fs::is_directory(root)) << root;
    u32 songs = 0;
    for (const auto& song : fs::directory_iterator(root)) {
        ++songs;
        for (const char* kind : {"positive", "negative"}) {
            const fs::path xml = song.path() / kind / "video.xml";
            std::ifstream f(xml, std::ios::binary);
            ASSERT_TRUE(f) << xml;
            const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            SVideoDescriptor d;
            std::string error;
            ASSERT_TRUE(VideoDescriptor::Read(text.data(), text.size(), d, error)) << xml << ": " << error;
            EXPECT_TRUE(d.m_bLoop) << xml;
            const fs::path media = song.path() / kind / d.m_media.c_str();
            CVideoDecoder decoder;
            ASSERT_TRUE(decoder.Open(media.c_str(), error)) << error;
            EXPECT_GT(decoder.GetDuration(), 1.0) << media;
            decoder.DecodeAhead();
            EXPECT_NE(decoder.FrameAt(0.0), nullptr) << media;
        }
    }
    EXPECT_GT(songs, 0u);
}
}  // namespace
