#include "platform/frame_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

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

