// Data files are parsed by descending one call per element: nesting deep
// enough to use up the stack must be refused, ordinary files still read.
#include "core/xml/xml_memory_parse.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Nested(u32 depth, const char* open = "<a>", const char* close = "</a>") {
    std::string text;
    for (u32 i = 0; i < depth; ++i) text += open;
    for (u32 i = 0; i < depth; ++i) text += close;
    return text;
}

u32 Parse(std::string text) {
    XmlDocument doc;
    return ParseXmlFromMemory(doc, text.data(), u32(text.size()));
}

}  // namespace

TEST(XmlDepth, FarTooDeepNestingIsRefusedNotACrash) {
    EXPECT_EQ(Parse(Nested(200000)), 0u);
    // Never closed: refused all the same.
    std::string open;
    for (u32 i = 0; i < 200000; ++i) open += "<a x='1'>";
    EXPECT_EQ(Parse(open), 0u);
}

TEST(XmlDepth, WhatHoldsNoElementsDoesNotCount) {
    // Markup-like text in comments, character data, instructions, the
    // document type and attribute values opens no element.
    std::string text = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ELEMENT r ANY>]><r>";
    for (u32 i = 0; i < 5000; ++i)
        text += "<!-- <c> --><![CDATA[<d>]]><?p <e>?><e v=\"a>b\" w='<f>' /><g k=\"/>\"></g>";
    text += "</r>";
    EXPECT_EQ(Parse(text), 1u);
    EXPECT_EQ(Parse(Nested(200)), 1u);
}

TEST(XmlDepth, TheLimitHoldsWhereverTheMarkupFallsInTheInput) {
    // Shifting the same document byte by byte moves every tag, quote and
    // comment across the scanner's block boundaries.
    const std::string open = "<a v='>' w=\"<!--\"><!-- <b> -->";
    for (u32 shift = 0; shift < 80; ++shift) {
        const std::string pad(shift, ' ');
        EXPECT_EQ(Parse(pad + Nested(256, open.c_str())), 1u) << "shift " << shift;
        EXPECT_EQ(Parse(pad + Nested(257, open.c_str())), 0u) << "shift " << shift;
    }
}
