/*
 * Checks how ParseXmlFromMemory treats its length and what it refuses. With a size it works on a
 * copy; with size 0 it parses terminated text where it lies. It returns 1 for success and 0 for a
 * refusal.
 */
#include "core/xml/xml_memory_parse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(ParseXmlFromMemory, CopiesSizedTextAndSkipsTheByteOrderMark) {
    XmlDocument doc;
    std::string text = "\xEF\xBB\xBF  <Root a=\"1\"><Child/></Root>\n <Second/>  ";
    ASSERT_EQ(ParseXmlFromMemory(doc, text.data(), u32(text.size())), 1u);
    text.assign(text.size(), 'x');  // the caller's text may go now
    rapidxml::xml_node<>* root = doc.first_node("Root");
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->first_attribute("a")->value(), "1");
    EXPECT_NE(root->first_node("Child"), nullptr);
    EXPECT_NE(doc.first_node("Second"), nullptr);
}

TEST(ParseXmlFromMemory, ParsesTerminatedTextInPlace) {
    XmlDocument doc;
    char text[] = "<A>v</A>";
    ASSERT_EQ(ParseXmlFromMemory(doc, text, 0), 1u);
    EXPECT_STREQ(doc.first_node("A")->value(), "v");
    // The v sits at offset 3, just after the opening tag. The caller's buffer must therefore be
    // writable and outlive the document.
    EXPECT_EQ(doc.first_node("A")->value(), text + 3);  // points into the caller's text
}

TEST(ParseXmlFromMemory, RefusesStrayTopLevelTextAndBrokenNodes) {
    struct SCase {
        const char* text;
        u32 result;
    } cases[] = {
        {"", 1}, {"   \n\t", 1}, {"<A/>", 1}, {"junk<A/>", 0}, {"<A/> junk", 0}, {"<A><B></A>", 0}, {"<A", 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.text);
        XmlDocument doc;
        std::string copy = c.text;
        EXPECT_EQ(ParseXmlFromMemory(doc, copy.data(), u32(copy.size())), c.result);
        // A refusal leaves the document empty, not half filled.
        if (c.result == 0) {
            EXPECT_EQ(doc.first_node(), nullptr);
        }
    }
    XmlDocument doc;
    // A null pointer is refused, although empty text counts as a successful parse.
    EXPECT_EQ(ParseXmlFromMemory(doc, nullptr, 0), 0u);
}
