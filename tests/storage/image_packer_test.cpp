// The image packer on real folders: what it packs mounts and reads back,
// and paths that would hash alike are refused without leaving an image.
#include "tests/storage/image_fixture.h"

#include <cstdlib>

namespace {
int Pack(const std::filesystem::path& output, const std::filesystem::path& folder) {
    const std::string command = "'" ENGINE_BINARY_DIR "/tools/imgpack/imgpack' '" + output.string() + "' '" +
                                folder.string() + "' 2>/dev/null";
    return std::system(command.c_str());
}
}  // namespace

TEST(ImagePacker, PacksAFolderThatMountsAndReadsBack) {
    TempDir dir;
    const std::filesystem::path src = dir.Path() / "src";
    WriteBytes(src / "Configs/Low.xml", Bytes("<low/>"));
    WriteBytes(src / "deep/er/still/x.bin", Bytes(std::string(5000, 'x')));
    WriteBytes(src / ".hidden/skip.txt", Bytes("left out"));
    ASSERT_EQ(Pack(dir.Path() / "out/disc0.img", src), 0);
    Pointer<CFilesystem> fs(new CFilesystem(FolderDevice(dir.Path() / "out").Get(), "disc0.img"));
    ASSERT_TRUE(fs->IsImageOpen());
    EXPECT_EQ(fs->GetEntryCount(), 2u);
    EXPECT_EQ(ReadFromFs(*fs, "/configs/low.xml").data, Bytes("<low/>"));
    EXPECT_EQ(ReadFromFs(*fs, "DEEP\\ER\\STILL\\X.BIN").data.size(), 5000u);
    EXPECT_FALSE(ReadFromFs(*fs, "/.hidden/skip.txt").opened);
}

TEST(ImagePacker, RefusesPathsThatHashAlike) {
    TempDir dir;
    const std::filesystem::path src = dir.Path() / "src";
    WriteBytes(src / "songs/a.txt", Bytes("one"));
    WriteBytes(src / "SONGS/A.TXT", Bytes("two"));
    EXPECT_NE(Pack(dir.Path() / "disc0.img", src), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "disc0.img"));
    EXPECT_NE(Pack(dir.Path() / "disc0.img", dir.Path() / "missing"), 0);
}

// Asset keys come with capitals beyond ASCII folded as well: two paths that
// differ only in such a capital hash apart, yet the engine finds only one.
TEST(ImagePacker, RefusesPathsThatDifferOnlyInLetterCase) {
    const struct {
        const char* a;
        const char* b;
        bool packs;
    } cases[] = {
        {"songs/\xC3\x9C" "ber.xml", "songs/\xC3\xBC" "ber.xml", false},  // U diaeresis
        {"\xD0\xAF.txt", "\xD1\x8F.txt", false},                         // Cyrillic YA
        {"caf\xC3\xA9.txt", "caf\xC3\xA8.txt", true},                    // two letters
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::filesystem::path src = dir.Path() / "src";
        WriteBytes(src / c.a, Bytes("one"));
        WriteBytes(src / c.b, Bytes("two"));
        EXPECT_EQ(Pack(dir.Path() / "disc0.img", src) == 0, c.packs) << c.a;
        EXPECT_EQ(std::filesystem::exists(dir.Path() / "disc0.img"), c.packs) << c.a;
    }
}
