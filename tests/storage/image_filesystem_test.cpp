// The packed-image file system over real image files: entries found by
// their whole path in any case, reads that stay inside their entry, missing
// and damaged images that find nothing, and its place among the root mounts.
#include "core/string/paths.h"
#include "storage/archive/archive_filesystem.h"
#include "storage/archive/archive_table.h"
#include "storage/archive/far_writer.h"
#include "storage/asset/asset_manager.h"
#include "tests/storage/image_fixture.h"
#include "tests/storage/huge_allocation.h"

#include <cstring>
#include <memory>

namespace {

// Names in mixed case and one entry without data, 27 bytes of data in all. Packed, that makes 24
// for the header, 4 * 20 for the table and 27, or 131 bytes.
std::vector<DiscImage::SSourceFile> SampleFiles() {
    return {{"configs/a.xml", Bytes("<a>alpha</a>")},
            {"Songs/B.txt", Bytes("bravo bravo")},
            {"empty.bin", {}},
            {"z.bin", Bytes("zulu")}};
}

class ImageFsTest : public ::testing::Test {
protected:
    // Writes the image to the temporary folder and opens it there. Despite the name no manager is
    // involved; the tests ask the file system directly. A test that opens several images gives
    // each its own name.
    Pointer<CFilesystem> Mount(const std::vector<u8>& image, const char* name = "disc0.img") {
        WriteBytes(m_dir.Path() / name, image);
        return Pointer<CFilesystem>(new CFilesystem(FolderDevice(m_dir.Path()).Get(), name));
    }
    TempDir m_dir;
};

}  // namespace

TEST(ImageFormat, PathHashUsesTheMountHashConstantsOverTheWholePath) {
    // Worked by hand: ((0x811C9DC5 * 1677619) ^ 'A') then ((h * 1677619) ^ '/').
    u32 h = (0x811C9DC5u * 1677619u) ^ u32('A');
    // Unlike a mount name, where hashing stops after the first component, the separator inside the
    // path is mixed in, as a slash.
    h = (h * 1677619u) ^ u32('/');
    h = (h * 1677619u) ^ u32('B');
    EXPECT_EQ(DiscImage::HashPath("a/b"), h);
    EXPECT_EQ(DiscImage::HashPath("/A\\b"), h);
    // Leading separators are skipped however many there are, and a backslash counts as a slash.
    EXPECT_EQ(DiscImage::HashPath("\\\\a/B"), h);
    EXPECT_NE(DiscImage::HashPath("a/bc"), h);
    // An empty path leaves the starting value unchanged.
    EXPECT_EQ(DiscImage::HashPath(""), 0x811C9DC5u);
    // Only ASCII letters fold.
    EXPECT_NE(DiscImage::HashPath("\xe9"), DiscImage::HashPath("\xc9"));
}

TEST(ImageFormat, LayoutIsLittleEndianAndSortedByHash) {
    const std::vector<u8> image = PackImage({{"b", Bytes("BB")}, {"a", Bytes("A")}});
    // A header of 24 bytes, two records of 20 and three bytes of data, with no padding between
    // them: 67 in all.
    ASSERT_EQ(image.size(), 24u + 2 * 20u + 3u);
    EXPECT_EQ(std::memcmp(image.data(), "TDG-FILE-SYSTEM\0", 16), 0);
    // Version 1 and an entry count of 2, each four bytes with the low byte first.
    EXPECT_EQ(std::vector<u8>(image.begin() + 16, image.begin() + 24), (std::vector<u8>{1, 0, 0, 0, 2, 0, 0, 0}));
    auto le32 = [&](size_t at) {
        return u32(image[at]) | u32(image[at + 1]) << 8 | u32(image[at + 2]) << 16 | u32(image[at + 3]) << 24;
    };
    const u32 ha = DiscImage::HashPath("a"), hb = DiscImage::HashPath("b");
    // The order in the table follows the hashes, not the names or the order given, so the test
    // works out which of the two comes first.
    const bool aFirst = ha < hb;
    // A record is a 4-byte hash, an 8-byte offset and an 8-byte size, so the hashes of the first
    // two records stand at 24 and 44.
    EXPECT_EQ(le32(24), aFirst ? ha : hb);
    EXPECT_EQ(le32(44), aFirst ? hb : ha);
    // The first record's data starts right after the table.
    EXPECT_EQ(le32(28), 64u);
    // The upper half of the 8-byte offset, zero in so small an image.
    EXPECT_EQ(le32(32), 0u);
    // The size follows the offset, and it tells which file the first record belongs to: "A" has
    // one byte, "BB" has two.
    EXPECT_EQ(le32(36), aFirst ? 1u : 2u);
}

TEST(ImageFormat, PathsThatHashAlikeAreRefused) {
    std::vector<u8> image;
    std::string error;
    // The two names are one path once case and separators are folded. Records hold no names, just
    // hashes, so a reader could not tell such entries apart and the build has to fail.
    EXPECT_FALSE(DiscImage::BuildImage({{"dir/x.txt", Bytes("1")}, {"DIR\\X.TXT", Bytes("2")}}, image, &error));
    EXPECT_NE(error.find("same path hash"), std::string::npos) << error;
}

TEST_F(ImageFsTest, EntriesAreFoundByWholePathInAnyCase) {
    Pointer<CFilesystem> fs = Mount(PackImage(SampleFiles()));
    ASSERT_TRUE(fs->IsImageOpen());
    EXPECT_EQ(fs->GetEntryCount(), 4u);
    // The name is fixed and does not depend on the image's file name.
    EXPECT_STREQ(fs->GetName(), "FileSystem");
    struct {
        const char* path;
        const char* text;
    } cases[] = {{"/configs/a.xml", "<a>alpha</a>"}, {"CONFIGS\\A.XML", "<a>alpha</a>"},
                 {"/songs/b.txt", "bravo bravo"},     {"/z.bin", "zulu"},
                 {"empty.bin", ""}};
    // An entry without data opens and reads as zero bytes with FILE_OK, which sets it apart from
    // the absent paths below.
    for (const auto& c : cases) {
        const SReadBack r = ReadFromFs(*fs, c.path);
        ASSERT_TRUE(r.opened) << c.path;
        EXPECT_EQ(r.status, FILE_OK) << c.path;
        EXPECT_EQ(r.data, Bytes(c.text)) << c.path;
    }
    // The image has no folder entries, so "/configs" is not found although a file lies under it.
    // Part of a name is no match either.
    for (const char* absent : {"/configs", "/configs/a.xm", "/nothing.txt", ""}) {
        Pointer<IFileHandle> h;
        fs->OpenRead(h, absent);
        EXPECT_FALSE(h) << absent;
    }
}

// The asset manager reads by a key whose capitals beyond ASCII (Latin-1,
// Cyrillic) it folded to small letters too; the image's hashes fold ASCII
// only, so a name packed with such capitals must still be found by that key.
TEST_F(ImageFsTest, NamesWithCapitalsBeyondAsciiAreFoundByTheAssetKey) {
    Pointer<CFilesystem> fs = Mount(PackImage({{"Songs/\xC3\x9C" "ber.txt", Bytes("over")},   // capital U diaeresis
                                               {"songs/\xD0\xAF.txt", Bytes("ya")},          // Cyrillic capital YA
                                               {"songs/\xC3\xA9t\xC3\xA9.txt", Bytes("summer")}}));
    ASSERT_TRUE(fs->IsImageOpen());
    // To HashPath the bytes \x9C and \xBC are simply different, so the packed capital and the
    // small letter of the key have different hashes. The lookup has to bridge that, while still
    // finding the name as it was packed.
    const struct { const char* path; const char* text; } cases[] = {
        {"Songs/\xC3\x9C" "ber.txt", "over"},        // as packed
        {"songs/\xC3\xBC" "ber.txt", "over"},        // the asset key
        {"songs/\xD1\x8F.txt", "ya"},
        {"SONGS/\xC3\xA9T\xC3\xA9.TXT", "summer"},
        {"songs/\xC3\xA9t\xC3\xA9.txt", "summer"},
    };
    for (const auto& c : cases) {
        const SReadBack r = ReadFromFs(*fs, c.path);
        ASSERT_TRUE(r.opened) << c.path;
        EXPECT_EQ(r.data, Bytes(c.text)) << c.path;
    }
    CFixedString<260> key;
    // The same name through the asset manager's own folding, so the key is not just what the table
    // above takes it to be.
    CAssetManager::NormaliseAssetKey("Songs/\xC3\x9C" "ber.txt", key);
    EXPECT_TRUE(ReadFromFs(*fs, key.c_str()).opened) << key.c_str();
    Pointer<IFileHandle> h;
    fs->OpenRead(h, "songs/\xC3\xBD" "ber.txt");  // another letter
    EXPECT_FALSE(h);
}

TEST_F(ImageFsTest, ReadsNeverLeaveTheirEntry) {
    // "a.txt" is followed by other entries' bytes in the image.
    Pointer<CFilesystem> fs = Mount(PackImage({{"a.txt", Bytes("0123456789")}, {"b.txt", Bytes("BBBBBBBBBB")},
                                               {"c.txt", Bytes("CCCCCCCCCC")}}));
    Pointer<IFileHandle> h;
    fs->OpenRead(h, "a.txt");
    ASSERT_TRUE(h);
    // The bytes moved are the smaller of the length and what is left of the entry: offset 4 with
    // length 100 gives 6 of the 10. At or past the end a read gives nothing and is still FILE_OK.
    // In the last row offset plus length wraps around to 96, so a check on the sum would be
    // misled.
    struct {
        u64 offset, length;
        u32 status;
        const char* expected;
    } cases[] = {
        {0, 10, FILE_OK, "0123456789"}, {4, 100, FILE_OK, "456789"}, {9, 5, FILE_OK, "9"},
        {10, 5, FILE_OK, ""},           {1ull << 62, 8, FILE_OK, ""}, {~0ull - 3, 100, FILE_OK, ""},
    };
    for (const auto& c : cases) {
        // Filled with a mark that no entry contains, so any byte written beyond the expected ones
        // shows.
        std::vector<u8> buffer(size_t(c.length), '#');
        Pointer<IFileRequest> read;
        h->Read(read, SFileBuffer{buffer.data(), buffer.size()}, 0, c.offset, c.length);
        read->Wait();
        EXPECT_EQ(read->GetStatus(), c.status) << c.offset;
        const std::string want = c.expected;
        // Must stop the test on a mismatch, because the next line builds a string from that many
        // bytes of the buffer.
        ASSERT_EQ(read->GetTransferred(), want.size()) << c.offset;
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + long(want.size())), want);
        // Nothing past the entry was written into the buffer.
        for (size_t i = want.size(); i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '#') << c.offset;
        // The request keeps the offset and length that were asked for, even where fewer bytes were
        // moved.
        EXPECT_EQ(read->GetOffset(), c.offset);
        EXPECT_EQ(read->GetSize(), c.length);
    }
    // A length beyond the caller's buffer is refused before any byte moves.
    u8 small[4] = {'#', '#', '#', '#'};
    Pointer<IFileRequest> read;
    // The entry has 10 bytes, so the 8 asked for do exist; it is the 4-byte buffer that makes this
    // fail. The status is there as soon as the call returns, so there is no wait.
    h->Read(read, SFileBuffer{small, sizeof small}, 0, 0, 8);
    EXPECT_EQ(read->GetStatus(), FILE_READ_FAILED);
    EXPECT_EQ(small[0], '#');
}

TEST_F(ImageFsTest, IsReadOnly) {
    Pointer<CFilesystem> fs = Mount(PackImage(SampleFiles()));
    Pointer<IFileHandle> h;
    // Opening for writing or updating gives no handle, even for an entry that exists.
    fs->OpenWrite(h, "/z.bin", 0);
    EXPECT_FALSE(h);
    fs->OpenUpdate(h, "/z.bin", 0);
    EXPECT_FALSE(h);
    fs->OpenRead(h, "/z.bin");
    ASSERT_TRUE(h);
    u8 b[4] = {};
    Pointer<IFileRequest> r;
    // A handle opened for reading still takes the call, but answers with a failed request instead
    // of an empty pointer.
    h->Write(r, SFileBuffer{b, 4}, 0, 0, 4);
    EXPECT_EQ(r->GetStatus(), FILE_NOT_SUPPORTED);
    h->Delete(r, 0);
    EXPECT_EQ(r->GetStatus(), FILE_NOT_SUPPORTED);
    // The refused write carried four zero bytes and a delete followed, so reading "zulu" again
    // shows that neither had any effect.
    EXPECT_EQ(ReadFromFs(*fs, "/z.bin").data, Bytes("zulu"));
    EXPECT_EQ(h->GetOpenStatus(), FILE_OK);
    EXPECT_EQ(h->GetProgress(), 1.0f);
}

TEST_F(ImageFsTest, MissingImageFindsNothingAndSaysSoOnce) {
    // Created before the file system, because the line it is to catch is written while the image
    // is being opened.
    CLogCapture log;
    FileSystemManager manager(nullptr);
    Pointer<CFilesystem> fs(new CFilesystem(FolderDevice(m_dir.Path()).Get(), "disc0.img"));
    EXPECT_FALSE(fs->IsImageOpen());
    u32 id = 0;
    // A file system without its image can still be mounted and gets an id; lookups just pass it
    // by.
    EXPECT_EQ(manager.Mount("/", fs.Get(), 99, &id), 0u);
    EXPECT_NE(id, 0u);
    Pointer<IFileHandle> h;
    fs->OpenRead(h, "/configs/a.xml");
    EXPECT_FALSE(h);
    const SReadBack r = ReadThroughManager("/configs/a.xml");
    EXPECT_EQ(r.status, FILE_NOT_OPENED);
    const std::vector<std::string> lines = log.Lines();
    // Two reads were tried after the failed open, and neither added a line of its own.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("disc0.img not found"), std::string::npos) << lines[0];
}

TEST_F(ImageFsTest, DamagedImagesAreRefusedWithOneLine) {
    const std::vector<u8> good = PackImage(SampleFiles());
    // Overwrites bytes in a copy of the valid image without changing its length, so the patch must
    // end inside it and each case has a single defect.
    auto patched = [&](size_t at, std::vector<u8> bytes) {
        std::vector<u8> v = good;
        std::copy(bytes.begin(), bytes.end(), v.begin() + long(at));
        return v;
    };
    const u64 tableEnd = 24 + 4 * 20;
    // The image is 131 bytes and its table ends at 104. Version and count are at 16 and 20; the
    // first record starts at 24, with its offset at 28 and size at 36. An offset of 30 points into
    // the table, and a size of 65536 passes the end. The wrapping size is 16 short of 2^64: added
    // to an offset of 104 it comes to 88, which looks as if it were inside. Copying the first hash
    // over the second shows that hashes must strictly rise.
    struct {
        const char* what;
        std::vector<u8> image;
        const char* reason;
    } cases[] = {
        {"empty file", {}, "header shorter"},
        {"short header", std::vector<u8>(good.begin(), good.begin() + 20), "header shorter"},
        {"wrong magic", patched(0, Bytes("TDG-FILE-SYSTEX")), "not a packed image"},
        {"unknown version", patched(16, {2, 0, 0, 0}), "unknown image version"},
        {"count too big", patched(20, {0, 0, 0, 1}), "entry table ends past the image"},
        {"count of all ones", patched(20, {0xFF, 0xFF, 0xFF, 0xFF}), "entry table ends past the image"},
        {"truncated table", std::vector<u8>(good.begin(), good.begin() + long(tableEnd) - 7),
         "entry table ends past the image"},
        {"offset past end", patched(24 + 4, {0xFF, 0xFF, 0, 0, 0, 0, 0, 0}), "entry data lies outside"},
        {"offset inside the table", patched(24 + 4, {30, 0, 0, 0, 0, 0, 0, 0}), "entry data lies outside"},
        {"size past end", patched(24 + 12, {0, 0, 1, 0, 0, 0, 0, 0}), "entry data lies outside"},
        {"size that wraps", patched(24 + 12, {0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
         "entry data lies outside"},
        {"hash repeated", patched(44, std::vector<u8>(good.begin() + 24, good.begin() + 28)), "out of order"},
        {"data cut short", std::vector<u8>(good.begin(), good.end() - 1), "entry data lies outside"},
    };
    int i = 0;
    for (const auto& c : cases) {
        CLogCapture log;
        // Each case has its own file name, so the log line can be matched to the image it speaks
        // of.
        const std::string name = "bad" + std::to_string(i++) + ".img";
        Pointer<CFilesystem> fs = Mount(c.image, name.c_str());
        EXPECT_FALSE(fs->IsImageOpen()) << c.what;
        // One bad record refuses the whole image: the entries that are still in order are not
        // offered either.
        EXPECT_EQ(fs->GetEntryCount(), 0u) << c.what;
        for (const auto& f : SampleFiles()) EXPECT_FALSE(ReadFromFs(*fs, f.path.c_str()).opened) << c.what;
        const std::vector<std::string> lines = log.Lines();
        // Counted after the failed reads, so those must have stayed silent.
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_NE(lines[0].find(name + " refused"), std::string::npos) << c.what << ": " << lines[0];
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << c.what << ": " << lines[0];
    }
}

// A table that fits a (sparse) image but not in memory is a refusal, not an
// allocation failure that ends the program.
TEST_F(ImageFsTest, AnEntryTableTooLargeToHoldIsRefused) {
    // The table would take 4294967295 * 20 bytes, about 80 GiB. The refusal can be seen just where
    // asking for that much fails.
    if (!HugeAllocationFails(size_t(0xFFFFFFFFu) * 20)) GTEST_SKIP() << "this machine hands out such a table";
    std::vector<u8> head = PackImage({});
    ASSERT_EQ(head.size(), 24u);
    // Sets the entry count to its largest value and leaves the rest of the header valid.
    head[20] = head[21] = head[22] = head[23] = 0xFF;
    WriteBytes(m_dir.Path() / "huge.img", head);
    // Lengthens the file to exactly the header and that table, so the check against the image's
    // end passes and memory is what runs out. The added part is not written, so it takes next to
    // no disk space where sparse files are supported.
    std::filesystem::resize_file(m_dir.Path() / "huge.img", 24 + u64(0xFFFFFFFFu) * 20);
    CLogCapture log;
    Pointer<CFilesystem> fs(new CFilesystem(FolderDevice(m_dir.Path()).Get(), "huge.img"));
    EXPECT_FALSE(fs->IsImageOpen());
    EXPECT_EQ(fs->GetEntryCount(), 0u);
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("huge.img refused: no memory for its entry table"), std::string::npos) << lines[0];
}

TEST_F(ImageFsTest, EmptyImageIsValid) {
    CLogCapture log;
    Pointer<CFilesystem> fs = Mount(PackImage({}));
    EXPECT_TRUE(fs->IsImageOpen());
    EXPECT_EQ(fs->GetEntryCount(), 0u);
    EXPECT_FALSE(ReadFromFs(*fs, "/a").opened);
    // An image with no entries is a header alone. That is no damage, so nothing is logged, and a
    // lookup just finds nothing.
    EXPECT_TRUE(log.Lines().empty());
}

namespace {
// Forwards to a native handle and keeps the flags of every read.
class CFlagHandle : public IFileHandle {
public:
    // The flags go into a vector owned by the device that made this handle, so the device must
    // outlive it.
    CFlagHandle(Pointer<IFileHandle> inner, std::vector<u32>* flags) : m_inner(inner), m_pFlags(flags) {}
    void Read(Pointer<IFileRequest>& out, SFileBuffer b, u32 flags, u64 offset, u64 length) override {
        m_pFlags->push_back(flags);
        m_inner->Read(out, b, flags, offset, length);
    }
    void Write(Pointer<IFileRequest>& out, SFileBuffer b, u32 f, u64 o, u64 l) override { m_inner->Write(out, b, f, o, l); }
    void QueryStatus(Pointer<IFileRequest>& out, u32 a) override { m_inner->QueryStatus(out, a); }
    void Delete(Pointer<IFileRequest>& out, u32 a) override { m_inner->Delete(out, a); }
    void GetInfo(Pointer<IFileRequest>& out, u32 a) override { m_inner->GetInfo(out, a); }
    void Operation8(Pointer<IFileRequest>& out, u32 a) override { m_inner->Operation8(out, a); }
    u32 Enumerate(const char* p, IDirectoryVisitor* v) override { return m_inner->Enumerate(p, v); }
    f32 GetProgress() override { return m_inner->GetProgress(); }
    u32 GetOpenStatus() override { return m_inner->GetOpenStatus(); }

private:
    Pointer<IFileHandle> m_inner;
    std::vector<u32>* m_pFlags;
};

// A device that records the flags of its reads and answers its device
// operations with values of its own.
class CFlagDevice : public CNativeFilesystem {
public:
    explicit CFlagDevice(const SNativeFilesystemDesc& d) : CNativeFilesystem(d) {}
    void OpenRead(Pointer<IFileHandle>& out, const char* path) override {
        Pointer<IFileHandle> inner;
        CNativeFilesystem::OpenRead(inner, path);
        // Clears what the caller passed in, so a failed open does not leave an older handle there
        // that looks like success.
        out.Reset();
        if (inner) out = Pointer<IFileHandle>(new CFlagHandle(inner, &readFlags));
    }
    std::vector<u32> readFlags;
    // Each operation answers with a number of its own, so a call forwarded to the wrong one would
    // show.
    u32 DeviceOperation8() override { return 808; }
    void DeviceOperation9() override { ++calls9; }
    void DeviceOperation10() override { ++calls10; }
    u32 DeviceOperation11() override { return 1111; }
    u32 DeviceOperation13() override { return 1313; }
    void DeviceOperation7() override { ++calls7; }
    int calls7 = 0, calls9 = 0, calls10 = 0;
};
}  // namespace

TEST_F(ImageFsTest, DeviceOperationsGoToTheDeviceUnderIt) {
    WriteBytes(m_dir.Path() / "disc0.img", PackImage(SampleFiles()));
    SNativeFilesystemDesc d;
    d.tBasePath.Assign(m_dir.Path().string().c_str());
    // Held by its own type so that the test can read the counters and flags after the image file
    // system has used it.
    Pointer<CFlagDevice> device(new CFlagDevice(d));
    Pointer<CFilesystem> fs(new CFilesystem(device.Get(), "disc0.img"));
    ASSERT_TRUE(fs->IsImageOpen());
    // Called through the interface, as a manager would, so the forwarding has to be in the virtual
    // methods.
    IFilesystem& asMounted = *fs;
    EXPECT_EQ(asMounted.DeviceOperation8(), 808u);
    asMounted.DeviceOperation9();
    asMounted.DeviceOperation10();
    // Operation 10 is called twice and operation 9 once, so the counters would reveal a swap of
    // the two.
    asMounted.DeviceOperation10();
    EXPECT_EQ(asMounted.DeviceOperation11(), 1111u);
    EXPECT_EQ(asMounted.DeviceOperation13(), 1313u);
    asMounted.DeviceOperation7();
    EXPECT_EQ(device->calls9, 1);
    EXPECT_EQ(device->calls10, 2);
    EXPECT_EQ(device->calls7, 0);  // not a forwarded operation
    EXPECT_FALSE(asMounted.IsStorageDevice());
    // The image is read through the device, with the manager's access mode.
    FileSystemManager manager(nullptr);
    // Opening the image has already read from the device. Those entries are dropped, so what
    // remains belongs to the one read of the file.
    device->readFlags.clear();
    EXPECT_EQ(ReadFromFs(*fs, "/z.bin").data, Bytes("zulu"));
    // Exactly one device read, since the vector must hold a single value.
    EXPECT_EQ(device->readFlags, std::vector<u32>{manager.GetAccessMode()});
}

TEST_F(ImageFsTest, CreateMountsTheBundleImageByItsDataPath) {
    const std::filesystem::path bundle = m_dir.Path() / "bundle";
    WriteBytes(bundle / "disc0.img", PackImage(SampleFiles()));
    // Create is given no device, just a file name, so the bundle path must point to the folder
    // before it is called.
    Platform::SetBundlePath(bundle.string().c_str());
    {
        FileSystemManager manager(nullptr);
        u32 id = 0;
        // The file on disk is disc0.img; the name in capitals still has to find it.
        EXPECT_EQ(CFilesystem::Create(&manager, "/", "DISC0.IMG", 99, &id), 0u);
        ASSERT_NE(id, 0u);
        Pointer<IFilesystem> mounted = manager.FindFilesystem(id);
        ASSERT_TRUE(mounted);
        EXPECT_STREQ(mounted->GetName(), "FileSystem");
        EXPECT_EQ(manager.GetMount(0).uHash, kRootMountHash);
        EXPECT_EQ(manager.GetMount(0).uOrder, 99u);
        EXPECT_EQ(ReadThroughManager("/Songs/b.TXT").data, Bytes("bravo bravo"));
        EXPECT_EQ(manager.Unmount(id), 0u);
        // The image file is still there, so the failure comes from the unmount.
        EXPECT_EQ(ReadThroughManager("/Songs/b.TXT").status, FILE_NOT_OPENED);
    }
    {
        // Without the image the mount is still made and finds nothing.
        std::filesystem::remove(bundle / "disc0.img");
        CLogCapture log;
        // The first manager ended with its block. ReadThroughManager is not told which manager to
        // use, so just one exists at a time.
        FileSystemManager manager(nullptr);
        u32 id = 0;
        EXPECT_EQ(CFilesystem::Create(&manager, "/", "DISC0.IMG", 99, &id), 0u);
        EXPECT_TRUE(manager.FindFilesystem(id));
        EXPECT_EQ(ReadThroughManager("/songs/b.txt").status, FILE_NOT_OPENED);
        // The missing image is reported when the mount is made; the read after it adds nothing.
        EXPECT_EQ(log.Lines().size(), 1u);
    }
    Platform::SetBundlePath(nullptr);
}

TEST_F(ImageFsTest, RootMountsAskArchivesThenTheImageThenNativeFolders) {
    // The first part of each path tells where the file is placed. Copies of the same path differ
    // in their text, so what is read names the mount that answered.
    const std::filesystem::path native = m_dir.Path() / "native";
    WriteBytes(native / "only/native.txt", Bytes("native only"));
    WriteBytes(native / "both/image.txt", Bytes("native copy"));
    WriteBytes(native / "all/three.txt", Bytes("native copy"));
    WriteBytes(m_dir.Path() / "disc0.img", PackImage({{"both/image.txt", Bytes("image copy")},
                                                     {"all/three.txt", Bytes("image copy")},
                                                     {"arch/image.txt", Bytes("image copy")},
                                                     {"only/image.txt", Bytes("image only")}}));
    std::vector<u8> far;
    std::string error;
    ASSERT_TRUE(Far::BuildArchive({{"all/three.txt", Bytes("archive copy"), false},
                                   {"arch/image.txt", Bytes("archive copy"), true}},
                                  far, &error))
        << error;
    // The archive is itself a file in the native folder, so that folder has to be mounted before
    // the archive can be opened through the manager.
    WriteBytes(native / "far/x.far", far);

    FileSystemManager manager(nullptr);
    SNativeFilesystemDesc desc;
    desc.tBasePath.Assign(native.string().c_str());
    ASSERT_EQ(CNativeFilesystem::Create(&manager, "/", desc, 99, nullptr), 0u);
    Pointer<IFilesystem> image(new CFilesystem(FolderDevice(m_dir.Path()).Get(), "disc0.img"));
    // All three root mounts have order 99, and among equals the later one is asked first. Mounting
    // native, image and archives in this sequence gives the reverse order of search.
    ASSERT_EQ(manager.Mount("/", image.Get(), 99, nullptr), 0u);
    ArchiveTable::Create();
    ASSERT_EQ(CArchiveFilesystem::Create("/", 99, nullptr), 0u);
    CArchive* archive = ArchiveTable::Get()->Open("far/x.far", "", 0);
    ASSERT_NE(archive, nullptr);
    // Opening the archive in the table is not enough: its contents have to be read before its
    // entries can answer.
    archive->ReadContents();
    ASSERT_TRUE(archive->IsOpened());

    // Two files exist in one place alone, which shows that a search goes on past mounts that lack
    // them. "both" is in the image and the native folder, "arch" in the archive and the image, and
    // "all" in the three of them.
    struct {
        const char* path;
        const char* text;
    } cases[] = {{"/only/native.txt", "native only"}, {"/only/image.txt", "image only"},
                 {"/both/image.txt", "image copy"},   {"/arch/image.txt", "archive copy"},
                 {"/all/three.txt", "archive copy"}};
    for (const auto& c : cases) {
        const SReadBack r = ReadThroughManager(c.path);
        EXPECT_EQ(r.status, FILE_OK) << c.path;
        EXPECT_EQ(std::string(r.data.begin(), r.data.end()), c.text) << c.path;
    }
    // The table is shared by the whole program, so it is taken down here rather than left with an
    // open archive for the next test.
    ArchiveTable::Destroy();
}

TEST(ImageShipped, TheBundleImageHoldsTheDiscFolder) {
    // Reads the image in the build folder, so the bundle must have been built before this test
    // runs.
    Pointer<IFilesystem> fs(new CFilesystem(FolderDevice(ENGINE_BINARY_DIR "/bundle").Get(), "disc0.img"));
    ASSERT_TRUE(static_cast<CFilesystem*>(fs.Get())->IsImageOpen());
    std::ifstream in(ENGINE_SOURCE_DIR "/data/disc0/disc/about.txt", std::ios::binary);
    const std::vector<u8> source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A source file that could not be opened reads as empty. Without this stop, an entry that
    // failed to open could compare equal to it.
    ASSERT_FALSE(source.empty());
    // Paths in the image start below data/disc0, and the capitals in the request are folded by the
    // lookup.
    EXPECT_EQ(ReadFromFs(*fs, "/Disc/About.txt").data, source);
}
