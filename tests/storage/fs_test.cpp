/*
 * Exercises the file system manager and the native file system below it, from mount names and
 * lookup order to reads, writes, deletes, folder walks, streams and warm-up reads. Tests of the
 * mount table mostly use recording file systems and compare the logged opens with the paths each
 * mount should receive. Tests of native files put real files in a temporary folder, mount it and
 * compare the answers with what is on disk. Each manager is local to its test, yet streams and
 * buffers are given just a path, so the manager has to exist before they open anything.
 */
#include "core/string/paths.h"
#include "storage/asset/asset_manager.h"
#include "storage/fs/file_stream.h"
#include "tests/storage/fs_fixture.h"
#include "tests/support/file_modes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace {

Pointer<IFilesystem> Recorder(const char* name, bool answers = true) {
    return Pointer<IFilesystem>(new CRecordingFilesystem(name, answers));
}

// The cast is unchecked, so it is valid just for pointers that came from Recorder().
CRecordingFilesystem* As(const Pointer<IFilesystem>& fs) { return static_cast<CRecordingFilesystem*>(fs.Get()); }

// The unnamed stream is closed at the end of the statement, so the bytes are in the file when this
// returns. The folder must exist already.
void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened also reads as an empty string, so an empty result does not prove
// that the file exists.
std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(MountNames, HashFoldsCaseAndSeparators) {
    const char* rest = nullptr;
    // Just the first component is hashed, and rest is left on the separator after it, ready to be
    // passed on as the path inside the mount.
    const u32 h = HashMountName("/sql/a.db", &rest);
    EXPECT_STREQ(rest, "/a.db");
    EXPECT_EQ(HashMountName("\\SQL\\a.db"), h);
    EXPECT_EQ(HashMountName("//Sql"), h);
    // With no letters to mix in, the hash stays at its starting value, which is what marks a root
    // mount. A name without a leading separator gets a different value, so it cannot be taken for
    // the root.
    EXPECT_EQ(HashMountName("/"), kRootMountHash);
    EXPECT_EQ(HashMountName("sql/a.db"), kNoMountHash);
    // The multiplier is 1677619: one letter S gives (basis * m) ^ 'S'.
    EXPECT_EQ(HashMountName("/s"), (kRootMountHash * 1677619u) ^ u32('S'));
}

TEST(MountTable, PathFormsReachTheNamedMount) {
    FileSystemManager fsm(nullptr);
    auto sql = Recorder("sql");
    // This root mount logs its opens but gives no handle, so a handle in the loop below can have
    // come from nowhere but the sql mount.
    auto root = Recorder("root", false);
    fsm.Mount("/", root.Get(), 99, nullptr);
    fsm.Mount("/sql", sql.Get(), 99, nullptr);
    // The first form has no leading separator, which HashMountName alone would not match; the
    // manager has to supply it before the lookup.
    for (const char* path : {"sql/a.db", "/sql/a.db", "\\SQL\\a.db"}) {
        Pointer<IFileHandle> h;
        fsm.ResolveOpen(CDeferredFileHandle::MODE_READ, h, path, 0);
        EXPECT_TRUE(h) << path;
    }
    // The mount name is cut off and the backslash has become a slash, so a file system sees one
    // form whatever the caller wrote.
    EXPECT_EQ(As(sql)->Opens(), (std::vector<std::string>{"read:/a.db", "read:/a.db", "read:/a.db"}));
    EXPECT_TRUE(As(root)->Opens().empty());

    // No mount by that name: every root mount gets the whole path.
    Pointer<IFileHandle> h;
    fsm.ResolveOpen(CDeferredFileHandle::MODE_WRITE, h, "other/b.txt", 0);
    EXPECT_FALSE(h);
    EXPECT_EQ(As(root)->Opens(), (std::vector<std::string>{"write:/other/b.txt"}));
}

TEST(MountTable, LaterRootMountIsAskedFirst) {
    FileSystemManager fsm(nullptr);
    auto first = Recorder("first");
    auto second = Recorder("second", false);
    u32 id1 = 0, id2 = 0;
    fsm.Mount("/", first.Get(), 99, &id1);
    fsm.Mount("/", second.Get(), 99, &id2);
    // Ids count up from 1, which leaves 0 free to mean that no mount was made.
    EXPECT_EQ(id1, 1u);
    EXPECT_EQ(id2, 2u);
    Pointer<IFileHandle> h;
    fsm.ResolveOpen(CDeferredFileHandle::MODE_READ, h, "/x", 0);
    EXPECT_TRUE(h);  // the later one answered empty; the earlier one opened
    EXPECT_EQ(As(second)->Opens().size(), 1u);
    EXPECT_EQ(As(first)->Opens().size(), 1u);

    // A lower order value is consulted before a higher one.
    auto low = Recorder("low");
    fsm.Mount("/", low.Get(), 10, nullptr);
    fsm.ResolveOpen(CDeferredFileHandle::MODE_READ, h, "/y", 0);
    EXPECT_EQ(As(low)->Opens().size(), 1u);
    // Still 1 from the open of "/x": low gave a handle for "/y", and the search ended there.
    EXPECT_EQ(As(second)->Opens().size(), 1u);
    // The table is searched from its end, so the mount asked first is the last entry. Order 10
    // therefore sits behind the two mounts of order 99.
    EXPECT_EQ(fsm.GetMount(fsm.GetMountCount() - 1).tFilesystem.Get(), low.Get());
}

TEST(MountTable, NamesWithoutSeparatorAreNeverMatched) {
    FileSystemManager fsm(nullptr);
    auto fs = Recorder("plain");
    fsm.Mount("sql", fs.Get(), 99, nullptr);
    // A name with no leading separator is stored as empty, but the mount keeps its slot in the
    // table.
    EXPECT_STREQ(fsm.GetMount(0).tName.c_str(), "");
    Pointer<IFileHandle> h;
    fsm.ResolveOpen(CDeferredFileHandle::MODE_READ, h, "sql/a.db", 0);
    // Neither spelling reaches it: the mount did not become "/sql", nor did it become a root mount
    // that would be asked for any path.
    fsm.ResolveOpen(CDeferredFileHandle::MODE_READ, h, "/sql", 0);
    EXPECT_TRUE(As(fs)->Opens().empty());
    // Only the first component of a name is kept.
    fsm.Mount("/data/deeper", fs.Get(), 99, nullptr);
    EXPECT_STREQ(fsm.GetMount(1).tName.c_str(), "/data");
}

TEST(MountTable, UnmountAndFullTable) {
    std::vector<std::string> log;
    FileSystemManager fsm(nullptr);
    // Unmounting answers 7 when nothing matches, both for the whole table and for a single id.
    EXPECT_EQ(fsm.Unmount(FileSystemManager::kUnmountAll), 7u);
    EXPECT_EQ(fsm.Unmount(5), 7u);
    auto a = Recorder("a"), b = Recorder("b"), c = Recorder("c");
    // One log for all three is what makes the order between them visible.
    for (auto* fs : {&a, &b, &c}) As(*fs)->sharedLog = &log;
    u32 ida = 0, idb = 0;
    fsm.Mount("/", a.Get(), 99, &ida);
    fsm.Mount("/b", b.Get(), 99, &idb);
    fsm.Mount("/", c.Get(), 99, nullptr);
    EXPECT_EQ(fsm.FindFilesystem(idb).Get(), b.Get());
    // The id is in use, but a plain recorder is not a storage device, so this lookup comes back
    // empty.
    EXPECT_FALSE(fsm.FindStorageDevice(idb));
    fsm.NotifyAll(3);
    EXPECT_EQ(log, (std::vector<std::string>{"notify:a:3", "notify:b:3", "notify:c:3"}));  // first to last
    log.clear();
    EXPECT_EQ(fsm.Unmount(idb), 0u);
    EXPECT_FALSE(fsm.FindFilesystem(idb));
    EXPECT_EQ(fsm.Unmount(FileSystemManager::kUnmountAll), 0u);
    // b went first by its id. The rest are unmounted from last to first, the reverse of the notify
    // order, so c goes before a.
    EXPECT_EQ(log, (std::vector<std::string>{"unmount:b", "unmount:c", "unmount:a"}));
    EXPECT_EQ(fsm.GetMountCount(), 0u);

    // The same file system may fill many slots; each mount is an entry of its own.
    for (u32 i = 0; i < FileSystemManager::kMaxMounts; ++i) fsm.Mount("/", a.Get(), 99, nullptr);
    u32 id = 0;
    // A full table is not reported by the return value: the call answers 0 and even hands out an
    // id. Looking that id up is what shows that nothing was mounted.
    EXPECT_EQ(fsm.Mount("/", b.Get(), 99, &id), 0u);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(fsm.GetMountCount(), FileSystemManager::kMaxMounts);
    EXPECT_FALSE(fsm.FindFilesystem(id));
}

TEST(MountTable, QueryAnswersAndExists) {
    TempDir dir;
    FileSystemManager fsm(nullptr);
    CNativeFilesystem::Create(&fsm, "/", NativeDesc(dir), 99, nullptr);
    WriteFileBytes(dir.File("here.txt"), "x");
    EXPECT_TRUE(fsm.Exists("here.txt"));
    // The file on disk is named in small letters, so this holds because the native file system
    // lower-cases the path it is asked for.
    EXPECT_TRUE(fsm.Exists("\\HERE.TXT"));
    EXPECT_FALSE(fsm.Exists("/missing.txt"));
    Pointer<IFileRequest> r;
    fsm.Query(r, "/missing.txt", 0);
    // A missing file still yields a request, complete at once and carrying the failure as its
    // status, rather than an empty pointer.
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->IsComplete());
    EXPECT_EQ(r->GetStatus(), FILE_NOT_OPENED);
}

TEST(MountTable, CreateDirectories) {
    TempDir dir;
    FileSystemManager fsm(nullptr);
    const std::string base = dir.Path().string();
    // This is a path of the machine, not of a mount; the manager here has no mounts at all. The
    // last component is taken as a file name and is not created.
    CFixedString<260> path((base + "/a/b/c.txt").c_str());
    EXPECT_EQ(fsm.CreateDirectories(path), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(base + "/a/b"));
    EXPECT_FALSE(std::filesystem::exists(base + "/a/b/c.txt"));
    // With no folder part there is nothing to create, and that counts as success. The same holds
    // when the one separator is the leading one.
    EXPECT_EQ(fsm.CreateDirectories(CFixedString<260>("x")), 0u);
    EXPECT_EQ(fsm.CreateDirectories(CFixedString<260>("/nosep")), 0u);
    // A component that is a file stops the walk with 9.
    WriteFileBytes(base + "/file", "x");
    EXPECT_EQ(fsm.CreateDirectories(CFixedString<260>((base + "/file/sub/x").c_str())), 9u);
}

TEST(MountTable, CreateDirectoriesReportsADirectoryItCouldNotMake) {
    // Nothing, not even the superuser, makes directories in /proc.
    FileSystemManager fsm(nullptr);
    const CFixedString<260> path("/proc/engine-no-such-dir/sub/file.txt");
    EXPECT_EQ(fsm.CreateDirectories(path), 9u);
    EXPECT_FALSE(std::filesystem::exists("/proc/engine-no-such-dir"));
}

TEST(MountTable, EnumerateDirectory) {
    TempDir dir;
    FileSystemManager fsm(nullptr);
    CNativeFilesystem::Create(&fsm, "/", NativeDesc(dir), 99, nullptr);
    std::filesystem::create_directories(dir.Path() / "songs" / "pack");
    WriteFileBytes(dir.File("songs/a.bin"), "a");
    struct Visitor : IDirectoryVisitor {
        std::vector<std::string> seen;
        u32 limit = 100;
        u32 Visit(const char* path, u32 isDir) override {
            seen.push_back(std::string(path) + (isDir ? "/" : ""));
            // Zero ends the walk. The entry is recorded before the comparison, so a limit of 1
            // still sees one entry.
            return seen.size() < limit;
        }
    } v;
    EXPECT_EQ(fsm.EnumerateDirectory("/songs", &v), 1u);
    // The system lists a folder in no fixed order, so the entries are sorted before they are
    // compared.
    std::sort(v.seen.begin(), v.seen.end());
    // Entries are reported by their path in the mount, not by their place on disk, so they can be
    // passed back to the manager as they are.
    EXPECT_EQ(v.seen, (std::vector<std::string>{"/songs/a.bin", "/songs/pack/"}));
    Visitor once;
    once.limit = 1;
    fsm.EnumerateDirectory("/songs", &once);
    EXPECT_EQ(once.seen.size(), 1u);
    // A folder that does not exist answers 0, while one that was walked answers 1.
    EXPECT_EQ(fsm.EnumerateDirectory("/nothing", &v), 0u);
}

// The longest native path that fits names a folder; two files one character
// longer would be looked up by that cut path and shown as folders. Entries
// this file system could never open are left out of the walk.
TEST(MountTable, EnumerateLeavesOutEntriesWhosePathDoesNotFit) {
    TempDir dir;
    FileSystemManager fsm(nullptr);
    CNativeFilesystem::Create(&fsm, "/", NativeDesc(dir), 99, nullptr);
    std::filesystem::create_directories(dir.Path() / "songs");
    // Length of the native folder path with its closing slash, which each entry's name is added
    // to.
    const size_t native = dir.Path().string().size() + std::strlen("/songs/");
    ASSERT_LT(native + 2, 259u);
    // File names are commonly limited to 255 bytes. The padded names below have 260 - native
    // characters, so this keeps them within that limit.
    ASSERT_GT(native + 255, 260u) << "no file name is long enough to pass the path's capacity here";
    // A 260-character buffer holds 259 and the terminator. If the folder path takes 27 characters,
    // the name gets 232 and the whole path is exactly 259.
    const std::string fits(259 - native, 'n');
    std::filesystem::create_directories(dir.Path() / "songs" / fits);
    // One character more makes the path 260 long. Cut to 259, this name and the next would both
    // read as the folder above.
    WriteFileBytes(dir.File("songs/" + fits + "1"), "1");
    WriteFileBytes(dir.File("songs/" + fits + "2"), "2");
    WriteFileBytes(dir.File("songs/a.bin"), "a");
    struct Visitor : IDirectoryVisitor {
        std::vector<std::string> seen;
        u32 Visit(const char* path, u32 isDir) override {
            seen.push_back(std::string(path) + (isDir ? "/" : ""));
            return 1;
        }
    } v;
    EXPECT_EQ(fsm.EnumerateDirectory("/songs", &v), 1u);
    std::sort(v.seen.begin(), v.seen.end());
    EXPECT_EQ(v.seen, (std::vector<std::string>{"/songs/a.bin", "/songs/" + fits + "/"}));
}

TEST(NativeFiles, WriteReadInfoAndDelete) {
    TempDir dir;
    FileSystemManager fsm(nullptr);
    CNativeFilesystem::Create(&fsm, "/save", NativeDesc(dir), 99, nullptr);
    char data[] = "hello world";
    SFileBuffer b{data, 11};
    Pointer<IFileRequest> w;
    // The name is given with a capital, but the file is created as slot1.bin, which is the name
    // the checks below look for.
    fsm.WriteFile(w, "/save/Slot1.bin", b, 0, 0, 11);
    w->Wait();
    EXPECT_EQ(w->GetStatus(), FILE_OK);
    EXPECT_EQ(w->GetTransferred(), 11u);
    EXPECT_EQ(ReadFileBytes(dir.File("slot1.bin")), "hello world");

    char out[32] = {};
    Pointer<IFileRequest> r;
    // Asks for 20 bytes from offset 6 of an 11-byte file, so 5 arrive. The rest of the zeroed
    // array ends the string for the comparison.
    fsm.ReadFile(r, "/save/slot1.bin", SFileBuffer{out, sizeof out}, 0, 6, 20);
    r->Wait();
    EXPECT_EQ(r->GetStatus(), FILE_OK);
    EXPECT_EQ(r->GetTransferred(), 5u);  // the end of the file ends the read
    EXPECT_STREQ(out, "world");

    // A length beyond the buffer is refused, not written past it.
    fsm.ReadFile(r, "/save/slot1.bin", SFileBuffer{out, 4}, 0, 0, 11);
    r->Wait();
    EXPECT_EQ(r->GetStatus(), FILE_READ_FAILED);

    Pointer<IFileRequest> info;
    fsm.GetFileInfo(info, "/save/slot1.bin", 0);
    info->Wait();
    // The file's length is reported as the request's size; no buffer takes part.
    EXPECT_EQ(info->GetSize(), 11u);

    Pointer<IFileRequest> del;
    fsm.DeleteFile(del, "/save/slot1.bin", 0);
    del->Wait();
    EXPECT_EQ(del->GetStatus(), FILE_OK);
    EXPECT_FALSE(std::filesystem::exists(dir.File("slot1.bin")));
}

// A delete its folder refuses fails and leaves the file as it was: it must
// not have emptied the file on the way.
TEST(NativeFiles, ADeleteTheFolderRefusesLeavesTheFileWhole) {
    TempDir dir;
    WriteFileBytes(dir.File("slot1.bin"), "the player's save");
    // The file itself stays writable to anyone, so a delete that emptied it before removing it
    // would succeed at the emptying and be caught by the final comparison.
    chmod(dir.File("slot1.bin").c_str(), 0666);
    // Removing a name needs write permission on the folder, not on the file, and this takes that
    // away.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0555), 0);
    // Kept outside the block, because the request and manager are gone by the time it is checked.
    u32 status = FILE_OK;
    {
        CFileModesObeyed obey;  // the manager's threads are made under it
        ASSERT_TRUE(obey.Obeyed());
        FileSystemManager fsm(nullptr);
        CNativeFilesystem::Create(&fsm, "/save", NativeDesc(dir), 99, nullptr);
        Pointer<IFileRequest> del;
        fsm.DeleteFile(del, "/save/slot1.bin", 0);
        del->Wait();
        status = del->GetStatus();
    }
    // Permission is given back before the checks, since the second delete below and the removal of
    // the temporary folder both need it.
    chmod(dir.Path().c_str(), 0755);
    EXPECT_NE(status, u32(FILE_OK));
    EXPECT_EQ(ReadFileBytes(dir.File("slot1.bin")), "the player's save");

    // Where the folder allows it, the delete goes through.
    FileSystemManager fsm(nullptr);
    CNativeFilesystem::Create(&fsm, "/save", NativeDesc(dir), 99, nullptr);
    Pointer<IFileRequest> del;
    fsm.DeleteFile(del, "/save/slot1.bin", 0);
    del->Wait();
    EXPECT_EQ(del->GetStatus(), u32(FILE_OK));
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(NativeFiles, ReadOnlyFolderAndEscapes) {
    TempDir dir;
    FileSystemManager fsm(nullptr);
    std::filesystem::create_directories(dir.Path() / "inner");
    SNativeFilesystemDesc ro = NativeDesc(dir, false);
    // The mount starts one level below secret.txt, so a path that climbs out would reach a file
    // that really exists.
    ro.tBasePath.Assign((dir.Path() / "inner").string().c_str());
    CNativeFilesystem::Create(&fsm, "/ro", ro, 99, nullptr);
    WriteFileBytes(dir.File("secret.txt"), "s");
    WriteFileBytes(dir.File("inner/ok.txt"), "ok");
    EXPECT_TRUE(fsm.Exists("/ro/ok.txt"));
    // The file is there, so a false answer means the climb was refused, not that nothing was
    // found. The backslash form must not slip past the check either.
    EXPECT_FALSE(fsm.Exists("/ro/../secret.txt"));
    EXPECT_FALSE(fsm.Exists("/ro/..\\secret.txt"));
    char data[] = "x";
    Pointer<IFileRequest> w;
    fsm.WriteFile(w, "/ro/new.txt", SFileBuffer{data, 1}, 0, 0, 1);
    w->Wait();
    // A refused open reaches the caller as the status of the write request, and no empty file is
    // left behind.
    EXPECT_EQ(w->GetStatus(), FILE_NOT_OPENED);
    EXPECT_FALSE(std::filesystem::exists(dir.File("inner/new.txt")));
}

// A pipe in a mounted folder is no file: neither reading nor writing opens
// it, so no reader waits for a writer and no writer fills the pipe and stops.
TEST(NativeFiles, APipeInTheFolderIsNotOpened) {
    TempDir dir;
    FileSystemManager fsm(nullptr);
    CNativeFilesystem::Create(&fsm, "/", NativeDesc(dir), 99, nullptr);
    ASSERT_EQ(mkfifo(dir.File("pipe.bin").c_str(), 0644), 0);
    WriteFileBytes(dir.File("file.bin"), "f");
    // The rows for the ordinary file show that the pipe is refused for what it is, not because of
    // the mode or the mount.
    const struct {
        const char* path;
        u32 mode;
        bool opens;
    } cases[] = {
        {"/pipe.bin", CDeferredFileHandle::MODE_READ, false},
        {"/pipe.bin", CDeferredFileHandle::MODE_WRITE, false},
        {"/pipe.bin", CDeferredFileHandle::MODE_UPDATE, false},
        {"/file.bin", CDeferredFileHandle::MODE_READ, true},
        {"/file.bin", CDeferredFileHandle::MODE_UPDATE, true},
    };
    for (const auto& c : cases) {
        // A fresh pointer for each row, so a handle from an earlier row cannot pass for this one's
        // answer.
        Pointer<IFileHandle> h;
        fsm.ResolveOpen(c.mode, h, c.path, 0);
        EXPECT_EQ(bool(h), c.opens) << c.path << " mode " << c.mode;
    }
}

TEST(NativeFiles, StreamsAndWholeBuffers) {
    TempDir dir;
    FileSystemManager fsm(nullptr);
    CNativeFilesystem::Create(&fsm, "/", NativeDesc(dir), 99, nullptr);
    {
        // The block ends the stream's life, so the file is closed before it is opened again for
        // reading.
        CFileStream s;
        ASSERT_TRUE(s.Open("/rec.bin", CFileStream::MODE_WRITE));
        EXPECT_EQ(WriteUInt32(s, 0xA1B2C3D4u), 0u);
        EXPECT_EQ(WriteString(s, CFixedString<8>("ab")), 0u);
        // The number takes 4 bytes and the string the other 7, so the string can be read on its
        // own from offset 4.
        EXPECT_EQ(s.GetPosition(), 11u);
    }
    {
        CFileStream s;
        ASSERT_TRUE(s.Open("/rec.bin", CFileStream::MODE_READ));
        EXPECT_EQ(s.GetSize(), 11u);
        ASSERT_TRUE(s.Seek(CFileStream::SEEK_FROM_START, 4));
        CFixedString<16> text;
        EXPECT_EQ(ReadString(s, text), 0u);
        EXPECT_STREQ(text.c_str(), "ab");
        // Eleven back from the end of an 11-byte file is its start, where the number lies.
        ASSERT_TRUE(s.Seek(CFileStream::SEEK_FROM_END, -11));
        u32 v = 0;
        EXPECT_EQ(ReadUInt32(s, v), 0u);
        EXPECT_EQ(v, 0xA1B2C3D4u);
    }
    CFileStream missing;
    EXPECT_FALSE(missing.Open("/missing.bin", CFileStream::MODE_READ));

    FileBuffer fb;
    EXPECT_EQ(fb.Load("/rec.bin"), 0u);
    EXPECT_EQ(fb.GetSize(), 11u);
    // Numbers are stored low byte first, so 0xA1B2C3D4 begins with 0xD4.
    EXPECT_EQ(fb.GetData()[0], 0xD4);
    fb.Free();
    EXPECT_EQ(fb.GetSize(), 0u);
    // A file that cannot be opened is reported as 2, and a successful load as 0.
    EXPECT_EQ(fb.Load("/missing.bin"), 2u);
}

TEST(WarmUp, SmallFileStopsAfterSizeAndLargeFileIsRead) {
    TempDir dir;
    FileSystemManager fsm(nullptr);
    CNativeFilesystem::Create(&fsm, "/", NativeDesc(dir), 99, nullptr);
    WriteFileBytes(dir.File("small.bin"), std::string(100, 's'));
    WriteFileBytes(dir.File("big.bin"), std::string(0x20000 + 5, 'b'));
    // Plays the part of the frame loop until the state is back to 0, noting each state once when
    // it changes. The deadline keeps a stuck read from hanging the test.
    auto run = [&](std::vector<u32>& states) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (fsm.GetWarmUpState() != 0 && std::chrono::steady_clock::now() < end) {
            FileSystemService::Get().Update();  // the frame's call reaches the manager
            std::this_thread::yield();
            // Sampled after the update, so the state set by the start call itself does not appear
            // in the list.
            if (states.empty() || states.back() != fsm.GetWarmUpState()) states.push_back(fsm.GetWarmUpState());
        }
    };
    std::vector<u32> small, big;
    fsm.StartWarmUpRead("/small.bin");
    fsm.StartWarmUpRead("/big.bin");  // ignored: one runs already
    run(small);
    // There is no 4 here, the state in which the large file is read. It would also have shown up
    // if the second start had taken effect.
    EXPECT_EQ(small, (std::vector<u32>{2, 3, 0}));
    fsm.StartWarmUpRead("/big.bin");
    run(big);
    EXPECT_EQ(big, (std::vector<u32>{2, 3, 4, 0}));
}

namespace {
// Holds the only reference to a request and drops it when called back.
struct LastReferenceHolder {
    Pointer<IFileRequest> request;
    int calls = 0;
    // The argument is a counted pointer as well, so the request can live until this call is over
    // and be destroyed just after it.
    void OnDone(Pointer<IFileRequest>) {
        ++calls;
        request.Reset();
    }
};
}  // namespace

TEST(FileRequests, CallbackOfACompletedRequestMayDropTheLastReference) {
    LastReferenceHolder holder;
    // Kept as a plain pointer because the holder's own is emptied by the callback. It must not be
    // used once SetCallback has returned.
    auto* raw = new CFileRequest();
    holder.request = Pointer<IFileRequest>(raw);
    raw->SetResult(FILE_OK, 0);
    // Completed before a callback is set, so that the callback runs inside SetCallback itself and
    // not from Complete.
    raw->Complete();
    // The callback runs at once and releases the request: nothing may touch
    // the request's lock after that.
    raw->SetCallback(FileRequestCallback(&holder, &LastReferenceHolder::OnDone));
    EXPECT_EQ(holder.calls, 1);
    EXPECT_FALSE(holder.request);
}

// Loose files keep the staging's spelling: ASCII letters lower-cased, the
// rest as written. The asset manager asks by a key with Latin-1 and Cyrillic
// capitals folded to small letters too, so the lookup must fold them alike,
// whether the bundle is read through the root mount or a mounted folder.
TEST(NativeFiles, LooseNamesWithCapitalsBeyondAsciiAreFoundByTheAssetKey) {
    TempDir dir;
    const std::string bundle = (dir.Path() / "bundle").string();
    std::filesystem::create_directories(bundle + "/songs/\xC3\x89t\xC3\xA9");  // capital E acute
    // The literal is split because a hex escape takes every hex digit that follows it: without the
    // break, the b and e of "ber" would become part of the escape.
    WriteFileBytes(bundle + "/songs/\xC3\x9C" "ber.xml", "over");                // capital U diaeresis
    WriteFileBytes(bundle + "/songs/\xD0\xAF.txt", "ya");                        // Cyrillic capital YA
    WriteFileBytes(bundle + "/songs/\xC3\x89t\xC3\xA9/\xC3\x89t\xC3\xA9.xml", "summer");
    WriteFileBytes(bundle + "/songs/plain.xml", "plain");
    // The last two rows must fail: one differs from a real name by a single letter, the other
    // treats a file as a folder.
    const struct {
        const char* asked;
        const char* text;  // null: not found
    } cases[] = {
        {"Songs/\xC3\x9C" "ber.xml", "over"},  // as staged, through the key
        {"songs/\xC3\xBC" "ber.xml", "over"},
        {"songs/\xD1\x8F.txt", "ya"},
        {"SONGS/\xC3\x89T\xC3\x89/\xC3\xA9t\xC3\xA9.xml", "summer"},
        {"songs/plain.xml", "plain"},
        {"songs/\xC3\xBD" "ber.xml", nullptr},  // another letter
        {"songs/\xC3\xBC" "ber.xml/x", nullptr},
    };
    // The root description has no base path of its own, so what it opens depends on these
    // process-wide paths. They have to be set before the file systems are made.
    Platform::SetBundlePath(bundle.c_str());
    Platform::SetDocumentsPath((dir.Path() / "documents").string().c_str());
    SNativeFilesystemDesc root;
    SNativeFilesystemDesc folder;
    folder.tBasePath.Assign(bundle.c_str());
    for (const SNativeFilesystemDesc* desc : {&root, &folder}) {
        CNativeFilesystem fs(*desc);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(desc == &root ? "root: " : "folder: ") + c.asked);
            CFixedString<260> key;
            // The key comes from the asset manager's own function, so the test follows any change
            // in how keys are folded.
            CAssetManager::NormaliseAssetKey(c.asked, key);
            Pointer<IFileHandle> h;
            fs.OpenRead(h, key.c_str());
            EXPECT_EQ(bool(h), c.text != nullptr);
            if (!h) continue;
            // Zeroed and longer than any of the texts, so whatever is read ends as a string.
            // Asking for all 16 bytes is fine, as a read stops at the end of the file.
            char bytes[16] = {};
            Pointer<IFileRequest> r;
            h->Read(r, SFileBuffer{bytes, sizeof bytes}, 0, 0, sizeof bytes);
            r->Wait();
            EXPECT_STREQ(bytes, c.text);
        }
    }
    // The paths outlive this test, so they are cleared to keep later tests from looking in a
    // folder that is gone.
    Platform::SetBundlePath(nullptr);
    Platform::SetDocumentsPath(nullptr);
}
