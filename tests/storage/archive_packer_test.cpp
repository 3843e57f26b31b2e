// The packer tool: what it writes is what the engine's reader expects.
#include "storage/archive/far_format.h"
#include "storage/archive/far_writer.h"
#include "storage/asset/cent_format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The tests start the built tool as a separate process and judge it by its exit status and the
// files it leaves, so it must be built before they run.
const std::string kPacker = std::string(ENGINE_BINARY_DIR) + "/tools/farpack/farpack";

// Each test gets its own temporary folder. Inputs go under in/ while archives and err.txt stay
// outside it, so packing in/ does not pick up the tool's own output.
class PackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "farpack_XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern must be a writable string and names the
        // real folder only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    void Write(const std::string& rel, const std::string& text) {
        fs::path p = m_dir / "in" / rel;
        fs::create_directories(p.parent_path());
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before the packer starts. Streaming a std::string also keeps zero bytes.
        std::ofstream(p, std::ios::binary) << text;
    }
    int Run(const std::string& args) {
        // The shell splits this line at spaces, so paths in args must hold none. The result is the
        // raw status from std::system, which callers only compare with 0.
        return std::system((kPacker + " " + args + " 2>" + (m_dir / "err.txt").string()).c_str());
    }
    std::vector<u8> Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static std::vector<u8> Bytes(const std::string& s) { return std::vector<u8>(s.begin(), s.end()); }

    fs::path m_dir;
};

}  // namespace

TEST_F(PackerTest, PacksAFolderInNameOrderWithChosenCompression) {
    Write("b.xml", "<b/>");
    Write("a.txt", "alpha");
    Write("sub/c.bnk", "bank");
    Write(".hidden", "skipped");
    // Nothing here creates the out folder, so the packer has to make it.
    const fs::path out = m_dir / "out" / "t.far";
    // BNK is given in capitals but must match c.bnk: that entry is stored while the other two are
    // compressed.
    ASSERT_EQ(Run("far --zlib --store BNK " + out.string() + " " + (m_dir / "in").string()), 0);

    std::vector<u8> expected;
    ASSERT_TRUE(Far::BuildArchive({{"a.txt", Bytes("alpha"), true},
                                   {"b.xml", Bytes("<b/>"), true},
                                   {"sub/c.bnk", Bytes("bank"), false}},
                                  expected));
    // Comparing whole images checks order, names, compression and layout at once, and that .hidden
    // was left out.
    EXPECT_EQ(Read(out), expected);
}

TEST_F(PackerTest, CompilesEntitySourcesIntoCentEntries) {
    Write("hud.centsrc",
          "# the HUD\n"
          "entity Hud \"second text\" third\n"
          "  component meter.img Meter 3\n"
          "  entity Star\n"
          "    component star.img Star 0x10\n"
          "  end\n"
          "end\n");
    const fs::path out = m_dir / "e.far";
    ASSERT_EQ(Run("far " + out.string() + " " + (m_dir / "in").string()), 0);
    std::vector<u8> image = Read(out);

    Far::SFarHeader header;
    ASSERT_EQ(Far::DecodeHeader(image.data(), image.size(), header), Far::EStatus::Ok);
    ASSERT_EQ(header.entryCount, 1u);
    Far::SFarEntry entry;
    // The entry table starts right after the 32-byte header, so this is entry 0.
    ASSERT_EQ(Far::DecodeEntry(image.data() + 32, header, image.size(), entry), Far::EStatus::Ok);
    EXPECT_STREQ(entry.name, "hud.cent");
    // Cent::Parse below reads straight from the image, which works only if the entry's bytes are
    // not compressed.
    ASSERT_TRUE(entry.IsStored());

    SCompiledEntityNode root;
    ASSERT_EQ(Cent::Parse(image.data() + Far::EntryDataStart(header, entry), entry.size, root),
              Cent::EStatus::Ok);
    EXPECT_STREQ(root.name, "Hud");
    EXPECT_STREQ(root.second, "second text");
    EXPECT_STREQ(root.third, "third");
    ASSERT_EQ(root.children.size(), 1u);
    ASSERT_EQ(root.children[0].components.size(), 1u);
    // The source wrote this tag as 0x10, so hexadecimal numbers must be understood.
    EXPECT_EQ(root.children[0].components[0].tag, 16u);

    // The single-file form gives the same bytes.
    ASSERT_EQ(Run("cent " + (m_dir / "in" / "hud.centsrc").string() + " " + (m_dir / "one.cent").string()), 0);
    // With a single entry, its data runs from EntryDataStart to the end of the image, so that tail
    // is the whole compiled entity.
    EXPECT_EQ(Read(m_dir / "one.cent"),
              std::vector<u8>(image.begin() + long(Far::EntryDataStart(header, entry)), image.end()));
}

TEST_F(PackerTest, BadInputFailsWithoutWritingAnArchive) {
    const fs::path out = m_dir / "bad.far";
    EXPECT_NE(Run("far " + out.string() + " " + (m_dir / "missing").string()), 0);
    // This component has a file but no name or number after it, unlike the valid sources above.
    Write("broken.centsrc", "entity A\n  component x.img\nend\n");
    EXPECT_NE(Run("far " + out.string() + " " + (m_dir / "in").string()), 0);
    // Checked after both failing runs, so neither may leave a file behind.
    EXPECT_FALSE(fs::exists(out));
    EXPECT_NE(Run("far --version"), 0);
    EXPECT_NE(Run("nothing"), 0);
}

// The compiled entity's texts end at their first zero byte: a source text
// holding one would be read back cut short, so it is refused.
TEST_F(PackerTest, EntityTextsWithAZeroByteAreRefused) {
    using namespace std::string_literals;
    // The s suffix keeps what follows \0. A plain literal would end there, and the source would be
    // refused for being incomplete, not for its zero byte.
    const struct {
        std::string source;
        bool packs;
    } cases[] = {
        {"entity Hud\n  component a.img Meter 3\nend\n", true},
        {"entity Hu\0d\nend\n"s, false},
        {"entity Hud \"se\0cond\"\nend\n"s, false},
        {"entity Hud\n  component a\0.img Meter 3\nend\n"s, false},
    };
    for (const auto& c : cases) {
        Write("e.centsrc", c.source);
        const fs::path out = m_dir / "e.cent";
        // The first case succeeds and leaves its output, which would make the later exists checks
        // fail.
        fs::remove(out);
        EXPECT_EQ(Run("cent " + (m_dir / "in" / "e.centsrc").string() + " " + out.string()) == 0, c.packs)
            << c.source.size();
        // The sources hold zero bytes and line breaks, so a failure prints the length instead: 41,
        // 16, 25 or 42.
        EXPECT_EQ(fs::exists(out), c.packs) << c.source.size();
    }
}

// The engine's look-up folds letter case (beyond ASCII too): two entries
// whose names differ in case alone would leave one of them never found.
TEST_F(PackerTest, NamesDifferingOnlyInLetterCaseAreRefused) {
    // The literals are split before "ber" because b and e are hex digits and would be taken into
    // the \x escape.
    struct {
        const char* a;
        const char* b;
        bool packs;
    } cases[] = {
        {"songs/A.txt", "songs/a.txt", false},
        {"Songs/a.txt", "songs/a.txt", false},
        {"\xC3\x9C" "ber.xml", "\xC3\xBC" "ber.xml", false},  // U diaeresis
        {"\xD0\xAF.txt", "\xD1\x8F.txt", false},             // Cyrillic YA
        {"a.txt", "b.txt", true},
        {"caf\xC3\xA9.txt", "caf\xC3\xA8.txt", true},  // two letters
    };
    for (const auto& c : cases) {
        fs::remove_all(m_dir / "in");
        Write(c.a, "first");
        Write(c.b, "second");
        const fs::path out = m_dir / "case.far";
        fs::remove(out);
        EXPECT_EQ(Run("far " + out.string() + " " + (m_dir / "in").string()) == 0, c.packs) << c.a << " " << c.b;
        EXPECT_EQ(fs::exists(out), c.packs) << c.a << " " << c.b;
    }
}

// The engine refuses entities nested deeper than its reader goes: the packer
// must not write them and report success.
TEST_F(PackerTest, EntitiesNestedPastTheReadersDepthAreRefused) {
    struct {
        u32 depth;  // of the deepest entity, the root's being 0
        bool packs;
    } cases[] = {{Cent::kMaxDepth, true}, {Cent::kMaxDepth + 1, false}};
    for (const auto& c : cases) {
        std::string text;
        // The root has depth 0, so depth d takes d + 1 entities: depth 2 gives E0, E1 and E2, then
        // three end lines.
        for (u32 i = 0; i <= c.depth; ++i) text += "entity E" + std::to_string(i) + "\n";
        for (u32 i = 0; i <= c.depth; ++i) text += "end\n";
        Write("deep.centsrc", text);
        const fs::path out = m_dir / "deep.cent";
        fs::remove(out);
        const int status = Run("cent " + (m_dir / "in" / "deep.centsrc").string() + " " + out.string());
        EXPECT_EQ(status == 0, c.packs) << c.depth;
        EXPECT_EQ(fs::exists(out), c.packs) << c.depth;
        if (!c.packs) continue;
        const std::vector<u8> bytes = Read(out);
        SCompiledEntityNode root;
        // Exit status 0 is not enough at the limit: the reader itself must accept the deepest file
        // the packer agrees to write.
        EXPECT_EQ(Cent::Parse(bytes.data(), bytes.size(), root), Cent::EStatus::Ok) << c.depth;
    }
}

TEST(EngineArchive, BuiltArchiveIsReadable) {
    std::ifstream in(std::string(ENGINE_BINARY_DIR) + "/bundle/far/engine.far", std::ios::binary);
    ASSERT_TRUE(in) << "the build makes bundle/far/engine.far";
    // The extra parentheses around the first iterator stop this line from being parsed as a
    // function declaration.
    std::vector<u8> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Far::SFarHeader header;
    ASSERT_EQ(Far::DecodeHeader(image.data(), image.size(), header), Far::EStatus::Ok);
    // A header that fails here ends the test before its entryCount drives the loop.
    ASSERT_EQ(Far::CheckHeader(header, image.size()), Far::EStatus::Ok);
    EXPECT_GT(header.entryCount, 0u);
    for (u32 i = 0; i < header.entryCount; ++i) {
        Far::SFarEntry e;
        // Entries are 288 bytes each after the 32-byte header, so entry 2 is at 608. The cast
        // makes the product a size_t, not a u32.
        EXPECT_EQ(Far::DecodeEntry(image.data() + 32 + size_t(i) * 288, header, image.size(), e), Far::EStatus::Ok);
    }
}
