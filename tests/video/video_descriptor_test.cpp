/*
 * Checks the reader of small XML video descriptors against tables of texts: accepted ones with the
 * fields they must yield, refused ones with a fragment of the expected message. Read reports
 * failure through its result and an error string, and a refusal must leave the caller's descriptor
 * as it was. One test runs the reader under a locale that writes decimals with a comma.
 */
#include "video/video_descriptor.h"

#include "tests/support/decimal_comma_locale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(VideoDescriptorTest, ReadsWhatADescriptorSays) {
    struct Case {
        const char* text;
        const char* media;
        const char* audio;
        bool loop;
        f32 start;
    };
    // Between them the rows show that the root's name matches in either case, that file names keep
    // theirs, that an unknown attribute is passed over and that an empty audio counts as none.
    const Case cases[] = {
        {"<video media=\"video.webm\"/>", "video.webm", "", false, 0.0f},
        {"<video media=\"crowd.mp4\" audio=\"crowd.ogg\" loop=\"true\" start=\"1.5\"/>", "crowd.mp4", "crowd.ogg", true,
         1.5f},
        {"<?xml version=\"1.0\"?>\n<Video media=\"A.WEBM\" loop=\"0\" audio=\"\"/>", "A.WEBM", "", false, 0.0f},
        {"<video media=\"v.webm\" loop=\"1\" colour=\"ignored\"/>", "v.webm", "", true, 0.0f},
    };
    for (const Case& c : cases) {
        // Fresh for each row, so an attribute left out shows its default and not the previous
        // row's value.
        SVideoDescriptor d;
        std::string error;
        ASSERT_TRUE(VideoDescriptor::Read(c.text, std::strlen(c.text), d, error)) << c.text << ": " << error;
        EXPECT_STREQ(d.m_media.c_str(), c.media) << c.text;
        EXPECT_STREQ(d.m_audio.c_str(), c.audio) << c.text;
        EXPECT_EQ(d.m_bLoop, c.loop) << c.text;
        EXPECT_FLOAT_EQ(d.m_fStart, c.start) << c.text;
    }
}

// Descriptors write a full stop whatever the user's locale says.
TEST(VideoDescriptorTest, StartReadsAFullStopUnderADecimalCommaLocale) {
    // Under such a locale strtod stops at the full stop and would read 1.5 as 1.
    CDecimalCommaLocale comma;
    ASSERT_DECIMAL_COMMA(comma);
    const char* text = "<video media=\"crowd.mp4\" start=\"1.5\"/>";
    SVideoDescriptor d;
    std::string error;
    ASSERT_TRUE(VideoDescriptor::Read(text, std::strlen(text), d, error)) << error;
    EXPECT_FLOAT_EQ(d.m_fStart, 1.5f);
}

TEST(VideoDescriptorTest, RefusesWhatItCannotPlayWithItsReason) {
    struct Case {
        const char* text;
        const char* reason;
    };
    // Both kinds of slash are refused, and so is a name with two dots but no slash. Trailing text
    // after a number is an error too, as is nan.
    const Case cases[] = {
        {"", "empty"},
        {"<video media=\"v.webm\"", "well-formed"},
        {"<clip media=\"v.webm\"/>", "root"},
        {"<video/>", "no \"media\""},
        {"<video media=\"../../etc/v.webm\"/>", "folder"},
        {"<video media=\"sub/v.webm\"/>", "folder"},
        {"<video media=\"sub\\v.webm\"/>", "folder"},
        {"<video media=\"..webm\"/>", "folder"},
        {"<video media=\"v.avi\"/>", ".webm or .mp4"},
        {"<video media=\"v.webm\" audio=\"../a.ogg\"/>", "\"audio\""},
        {"<video media=\"v.webm\" audio=\"a.mp3\"/>", "\"audio\""},
        {"<video media=\"v.webm\" loop=\"yes\"/>", "\"loop\""},
        {"<video media=\"v.webm\" start=\"-1\"/>", "\"start\""},
        {"<video media=\"v.webm\" start=\"1s\"/>", "\"start\""},
        {"<video media=\"v.webm\" start=\"nan\"/>", "\"start\""},
    };
    for (const Case& c : cases) {
        SVideoDescriptor d;
        // A known value goes in first, so that even a partial write by a refused read is noticed.
        d.m_media.Assign("kept.webm");
        std::string error;
        EXPECT_FALSE(VideoDescriptor::Read(c.text, std::strlen(c.text), d, error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << ": " << error;
        EXPECT_STREQ(d.m_media.c_str(), "kept.webm") << "a refused descriptor leaves the old one";
    }
    // Well-formed apart from its length: the 23 characters of the element plus kMaxSize spaces go
    // over the limit.
    const std::string big = "<video media=\"v.webm\"/>" + std::string(VideoDescriptor::kMaxSize, ' ');
    SVideoDescriptor d;
    std::string error;
    EXPECT_FALSE(VideoDescriptor::Read(big.data(), big.size(), d, error));
    // The name comes to 69 characters with its extension; nothing else in this text is out of
    // order.
    const std::string longName = "<video media=\"" + std::string(64, 'v') + ".webm\"/>";
    EXPECT_FALSE(VideoDescriptor::Read(longName.data(), longName.size(), d, error));
}

}  // namespace
