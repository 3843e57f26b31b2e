// Compiled entity files: the parser reads the tree in place and rejects any
// length or count that the file cannot hold.
#include "storage/asset/cent_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Encodes a small entity tree to bytes and checks what the parser makes of them when they are
// whole, cut short, damaged or nested too deep. SampleTree supplies the source tree and Encoded
// turns it into file bytes; the damage cases overwrite a field in a copy with PutLe32 and parse
// again. Parsed nodes point into the byte vector, so a test must keep that vector alive and
// unchanged while it reads the nodes. The scope test needs no file, as it sets the text on a node
// directly.
Cent::SSourceNode SampleTree() {
    Cent::SSourceNode root;
    root.name = "Entities\\Hud";
    root.second = "kind";
    root.third = "";
    root.components = {{"meter.img", "Meter", 3}, {"glow.msb", "Glow", 0xFFFFFFFFu}};
    Cent::SSourceNode child;
    child.name = "Hud/Star";
    child.second = "s2";
    child.third = "s3";
    child.components = {{"star.img", "Star", 7}};
    Cent::SSourceNode grandchild;
    grandchild.name = "Leaf";
    child.children.push_back(grandchild);
    root.children.push_back(child);
    // An empty node after a sibling that has a child of its own: the parser must end that
    // sibling's subtree at the right byte, and the empty texts must come back as "" and not as
    // null.
    root.children.push_back(Cent::SSourceNode{});
    return root;
}

std::vector<u8> Encoded(const Cent::SSourceNode& n) {
    std::vector<u8> out;
    Cent::Encode(n, out);
    return out;
}

// Writes v low byte first, whatever the machine's byte order: 1000 (0x3E8) becomes E8 03 00 00.
// The index is unchecked, so four bytes must exist from at onwards.
void PutLe32(std::vector<u8>& b, size_t at, u32 v) {
    for (int i = 0; i < 4; ++i) b[at + i] = u8(v >> (8 * i));
}

}  // namespace

TEST(CentFormat, ParsesTheTreeInPlace) {
    std::vector<u8> bytes = Encoded(SampleTree());
    SCompiledEntityNode root;
    ASSERT_EQ(Cent::Parse(bytes.data(), bytes.size(), root), Cent::EStatus::Ok);
    EXPECT_STREQ(root.name, "Entities\\Hud");
    EXPECT_STREQ(root.second, "kind");
    EXPECT_STREQ(root.third, "");
    // Texts live inside the file's bytes.
    EXPECT_GE(reinterpret_cast<const u8*>(root.name), bytes.data());
    EXPECT_LT(reinterpret_cast<const u8*>(root.name), bytes.data() + bytes.size());
    ASSERT_EQ(root.components.size(), 2u);
    EXPECT_STREQ(root.components[0].assetPath, "meter.img");
    EXPECT_STREQ(root.components[0].name, "Meter");
    EXPECT_EQ(root.components[0].tag, 3u);
    EXPECT_EQ(root.components[1].tag, 0xFFFFFFFFu);
    ASSERT_EQ(root.children.size(), 2u);
    const SCompiledEntityNode& star = root.children[0];
    EXPECT_STREQ(star.name, "Hud/Star");
    EXPECT_STREQ(star.third, "s3");
    ASSERT_EQ(star.components.size(), 1u);
    EXPECT_EQ(star.components[0].tag, 7u);
    ASSERT_EQ(star.children.size(), 1u);
    EXPECT_STREQ(star.children[0].name, "Leaf");
    EXPECT_STREQ(root.children[1].name, "");
    // The source tree sets no scope, so it is still empty after a parse; SetScope fills it.
    EXPECT_STREQ(root.scope, "");
}

TEST(CentFormat, EveryTruncationIsRejected) {
    std::vector<u8> bytes = Encoded(SampleTree());
    // n runs from 0 to one less than the full size. Each cut is a vector of its own, so a read
    // past the end leaves the allocation instead of landing on the bytes that were cut off.
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::vector<u8> cut(bytes.begin(), bytes.begin() + n);
        SCompiledEntityNode root;
        EXPECT_NE(Cent::Parse(cut.data(), cut.size(), root), Cent::EStatus::Ok) << "length " << n;
        // A failed parse leaves no partial tree: even when the cut comes after the root's name,
        // the name is null and there are no children.
        EXPECT_EQ(root.name, nullptr);
        EXPECT_TRUE(root.children.empty());
    }
}

TEST(CentFormat, DamagedLengthsAreRejected) {
    const std::vector<u8> good = Encoded(SampleTree());
    // Offsets inside the sample: the root name's length is at 0, its text
    // ("Entities\Hud" + zero, 13 bytes) follows; then "kind" (5) and "" (1).
    const size_t secondLen = 4 + 13;
    // With secondLen at 17, the 4-byte length and the 5 bytes of "kind" put thirdLen at 26;
    // another 4 + 1 bytes put componentCount at 31.
    const size_t thirdLen = secondLen + 4 + 5;
    const size_t componentCount = thirdLen + 4 + 1;
    struct Case {
        const char* what;
        size_t at;
        u32 value;
        Cent::EStatus expected;
    };
    // After the first length the position is 4, and 4 + 0xFFFFFFFF is 3 in 32 bits, which would
    // seem to fit. Length 0 is a bad string because the terminator counts: the shortest valid text
    // has length 1.
    const Case cases[] = {
        {"name longer than the file", 0, 0x7FFFFFFFu, Cent::EStatus::Truncated},
        {"name length wraps a 32-bit sum", 0, 0xFFFFFFFFu, Cent::EStatus::Truncated},
        {"empty string has no terminator", thirdLen, 0, Cent::EStatus::BadString},
        {"component count beyond the file", componentCount, 0x10000000u, Cent::EStatus::Truncated},
        {"component count of all ones", componentCount, 0xFFFFFFFFu, Cent::EStatus::Truncated},
    };
    for (const Case& c : cases) {
        std::vector<u8> bytes = good;
        PutLe32(bytes, c.at, c.value);
        SCompiledEntityNode root;
        EXPECT_EQ(Cent::Parse(bytes.data(), bytes.size(), root), c.expected) << c.what;
    }

    // A text whose zero byte lies outside its length.
    std::vector<u8> bytes = good;
    // Index 17 + 4 + 4 = 25 is the last byte of "kind". The length still says 5 and fits the file,
    // but a C string read from there would run on into the next field.
    bytes[secondLen + 4 + 4] = 'x';  // the terminator of "kind"
    SCompiledEntityNode root;
    EXPECT_EQ(Cent::Parse(bytes.data(), bytes.size(), root), Cent::EStatus::BadString);

    // A child count that no file of this size can hold.
    bytes = Encoded(Cent::SSourceNode{});
    // An empty node's encoding ends with its child count, so the last four bytes are that field
    // and nothing follows for the 1000 children.
    PutLe32(bytes, bytes.size() - 4, 1000);
    EXPECT_EQ(Cent::Parse(bytes.data(), bytes.size(), root), Cent::EStatus::Truncated);
}

TEST(CentFormat, NestingIsBounded) {
    // Builds a root with depth levels below it, one child per level. The pointer at stays valid
    // because each children vector receives a single element and does not grow again.
    auto chain = [](u32 depth) {
        Cent::SSourceNode root;
        Cent::SSourceNode* at = &root;
        for (u32 i = 0; i < depth; ++i) {
            at->children.emplace_back();
            at = &at->children.back();
        }
        return Encoded(root);
    };
    SCompiledEntityNode root;
    std::vector<u8> ok = chain(Cent::kMaxDepth);
    EXPECT_EQ(Cent::Parse(ok.data(), ok.size(), root), Cent::EStatus::Ok);
    std::vector<u8> deep = chain(Cent::kMaxDepth + 1);
    EXPECT_EQ(Cent::Parse(deep.data(), deep.size(), root), Cent::EStatus::TooDeep);
}

TEST(CentFormat, ScopeIsCutTo63Characters) {
    SCompiledEntityNode node;
    // The temporary string dies with this statement, so the node has to hold its own copy of the
    // text.
    node.SetScope(std::string(100, 's').c_str());
    EXPECT_EQ(std::strlen(node.scope), 63u);
    node.SetScope(nullptr);
    EXPECT_STREQ(node.scope, "");
}
