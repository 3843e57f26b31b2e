#include "storage/cache/cache_device.h"
#include "tests/storage/log_capture.h"
#include "tests/storage2/storage_fixture.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

namespace {

class CacheTest : public StorageTest {
protected:
    u32 Mount(const char* point, u64 capacity) {
        CacheDeviceDesc d;
        CacheDeviceDesc::Init(d, point + 1, nullptr, 0, capacity, 0);
        u32 id = 0;
        EXPECT_EQ(fsm.MountCache(point, d, 0, &id), 0u);
        return id;
    }
    u32 WriteAt(const char* path, const std::string& bytes, u64 offset = 0, bool update = false) {
        Pointer<IFileHandle> h;
        fsm.ResolveOpen(update ? 2 : 1, h, path, 0);
        if (!h) return FILE_NOT_OPENED;
        std::string copy = bytes;
        Pointer<IFileRequest> r;
        h->Write(r, SFileBuffer{copy.data(), copy.size()}, 0, offset, copy.size());
        r->Wait();
        return r->GetStatus();
    }
};

}  // namespace

TEST_F(CacheTest, DevicesAreFoundByIdAndAnswerAsCacheDevices) {
    const u32 sql = Mount("/sql", 1000);
    const u32 stream = Mount("/streamcache", 2000);
    EXPECT_NE(sql, stream);
    Pointer<CCacheStorageDevice> d = fsm.FindById(sql);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->GetStatus(), 1u);
    EXPECT_EQ(d->IsCacheDevice(), 1u);
    EXPECT_TRUE(d->IsStorageDevice());
    EXPECT_STREQ(d->GetName(), "CCacheStorageDevice");
    EXPECT_EQ(d->GetCapacity(), 1000u);
    EXPECT_TRUE(fsm.FindStorageDevice(stream));
    EXPECT_TRUE(fsm.GetDevice(stream));
    // The root is a plain file system: found as a device, refused as a cache.
    u32 rootId = 0;
    for (u32 i = 0; i < fsm.GetMountCount(); ++i)
        if (std::string(fsm.GetMount(i).tFilesystem->GetName()) == "NativeFileSystem") rootId = fsm.GetMount(i).uId;
    ASSERT_NE(rootId, 0u);
    EXPECT_TRUE(fsm.GetDevice(rootId));
    EXPECT_FALSE(fsm.FindById(rootId));
    EXPECT_FALSE(fsm.FindById(999));
    SCacheSource source{d.Get(), reinterpret_cast<void*>(0x1234), 0};
    d->SetSource(source);
    EXPECT_EQ(d->GetSource().pFetch, reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(fsm.Unmount(sql), 0u);
    EXPECT_FALSE(fsm.FindById(sql));
}

TEST_F(CacheTest, WritesPastTheCapacityFailAndChangeNothing) {
    const u32 id = Mount("/sql", 100);
    Pointer<CCacheStorageDevice> d = fsm.FindById(id);
    struct Case {
        const char* name;
        const char* path;
        std::string bytes;
        u64 offset;
        bool update;
        u32 status;
        u64 usedAfter;
    } cases[] = {
        {"fits", "/sql/a.db", std::string(60, 'a'), 0, false, FILE_OK, 60},
        {"second file past capacity", "/sql/b.db", std::string(50, 'b'), 0, false, FILE_WRITE_FAILED, 60},
        {"second file that fits", "/sql/b.db", std::string(40, 'b'), 0, false, FILE_OK, 100},
        {"rewrite inside the file", "/sql/a.db", std::string(10, 'c'), 5, true, FILE_OK, 100},
        {"growing by one byte", "/sql/a.db", std::string(1, 'd'), 60, true, FILE_WRITE_FAILED, 100},
        {"rewriting a file gives its bytes back", "/sql/b.db", std::string(30, 'e'), 0, false, FILE_OK, 90},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WriteAt(c.path, c.bytes, c.offset, c.update), c.status) << c.name;
        EXPECT_EQ(d->GetUsed(), c.usedAfter) << c.name;
    }
    EXPECT_EQ(Read("caches/sql/a.db"), std::string(5, 'a') + std::string(10, 'c') + std::string(45, 'a'));
    EXPECT_EQ(d->GetFreeSpace(), 10u);
    EXPECT_TRUE(d->Exists("/b.db"));
    std::vector<std::string> listed;
    d->List("/", [&](const char* p, u64 t) {
        listed.push_back(p);
        EXPECT_GT(t, 0u);
        return true;
    });
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"/a.db", "/b.db"}));
    EXPECT_TRUE(d->Remove("/a.db"));
    EXPECT_FALSE(d->Exists("/a.db"));
    EXPECT_EQ(d->GetUsed(), 30u);
    // What a new device finds in its folder counts against its capacity.
    fsm.Unmount(id);
    const u32 again = Mount("/sql", 100);
    EXPECT_EQ(fsm.FindById(again)->GetUsed(), 30u);
}

// A disk that fills mid-write: files of this process may not grow past
// `bytes` while it lives. Only the soft limit is lowered, so the old one can
// be put back.
class CFileSizeLimit {
public:
    explicit CFileSizeLimit(rlim_t bytes) {
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = std::min(bytes, m_old.rlim_max);
        m_bSet = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~CFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldSignal);
    }
    bool IsSet() const { return m_bSet; }

private:
    rlimit m_old{};
    void (*m_oldSignal)(int) = SIG_DFL;
    bool m_bSet = false;
};

// A write that fails part-way still leaves the bytes that reached the disk:
// they count against the capacity until the file goes, so the count stays
// what the folder holds (and removing the cut file gives back only them).
TEST_F(CacheTest, AWriteCutShortCountsTheBytesItLeft) {
    const u32 id = Mount("/sql", 1000000);
    Pointer<CCacheStorageDevice> d = fsm.FindById(id);
    ASSERT_TRUE(d);
    ASSERT_EQ(WriteAt("/sql/kept.db", std::string(400, 'k')), FILE_OK);
    constexpr rlim_t kLimit = 20000;
    struct Case {
        const char* name;
        u64 existing;  // bytes already in the file, written through an update
        u64 offset;
        u64 length;
    } cases[] = {
        {"new file", 0, 0, 60000},
        {"file grown by an update", 5000, 5000, 60000},
        {"update past a gap", 5000, 12000, 60000},
    };
    for (const Case& c : cases) {
        const std::string rel = "caches/sql/cut.db";
        if (c.existing) ASSERT_EQ(WriteAt("/sql/cut.db", std::string(c.existing, 'e')), FILE_OK) << c.name;
        ASSERT_EQ(d->GetUsed(), 400u + c.existing) << c.name;
        u32 status = FILE_OK;
        {
            CFileSizeLimit limit(kLimit);
            ASSERT_TRUE(limit.IsSet()) << c.name;
            status = WriteAt("/sql/cut.db", std::string(c.length, 'w'), c.offset, c.existing != 0);
        }
        EXPECT_EQ(status, FILE_WRITE_FAILED) << c.name;
        const u64 onDisk = std::filesystem::file_size(dir.File(rel));
        ASSERT_GT(onDisk, c.existing) << c.name << ": the write left nothing";
        EXPECT_EQ(d->GetUsed(), 400u + onDisk) << c.name << ": " << onDisk << " bytes on the disk";
        EXPECT_TRUE(d->Remove("/cut.db")) << c.name;
        EXPECT_EQ(d->GetUsed(), 400u) << c.name;
    }
}

// A file written under a temporary name and renamed over the old one (the
// way whole files are replaced): the old file's bytes go with it.
TEST_F(CacheTest, ARenameOverAFileGivesTheReplacedBytesBack) {
    const u32 id = Mount("/sql", 1000);
    Pointer<CCacheStorageDevice> d = fsm.FindById(id);
    ASSERT_TRUE(d);
    struct Case {
        const char* name;
        u64 written;  // the new file, under its temporary name
        const char* from;
        u32 status;
        u64 usedAfter;
    } cases[] = {
        {"a new name", 300, "/sql/a.db.part", FILE_OK, 300},
        {"over the file", 200, "/sql/a.db.part", FILE_OK, 200},
        {"over it again", 450, "/sql/a.db.part", FILE_OK, 450},
        {"onto its own name", 0, "/sql/a.db", FILE_OK, 450},
        {"a source that is not there", 0, "/sql/none.part", FILE_NOT_OPENED, 450},
    };
    for (const Case& c : cases) {
        if (c.written) ASSERT_EQ(WriteAt(c.from, std::string(c.written, 'n')), FILE_OK) << c.name;
        EXPECT_EQ(fsm.Rename(c.from, "/sql/a.db"), c.status) << c.name;
        EXPECT_EQ(d->GetUsed(), c.usedAfter) << c.name;
    }
    EXPECT_EQ(std::filesystem::file_size(dir.File("caches/sql/a.db")), 450u);
    EXPECT_TRUE(d->Remove("/a.db"));
    EXPECT_EQ(d->GetUsed(), 0u);
}

// A rename from one mount to another is no rename inside either: it fails,
// and the file stays where it was.
TEST_F(CacheTest, ARenameAcrossMountsFailsAndLeavesTheFile) {
    Mount("/sql", 1000);
    Mount("/streamcache", 1000);
    ASSERT_EQ(WriteAt("/sql/a.db", std::string(100, 'a')), FILE_OK);
    EXPECT_NE(fsm.Rename("/sql/a.db", "/streamcache/a.db"), u32(FILE_OK));
    EXPECT_NE(fsm.Rename("/sql/a.db", "/streamcache/b.db"), u32(FILE_OK));
    EXPECT_EQ(std::filesystem::file_size(dir.File("caches/sql/a.db")), 100u);
    EXPECT_FALSE(std::filesystem::exists(dir.File("caches/sql/b.db")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("caches/streamcache/a.db")));
}

TEST(CacheMount, RefusedWithoutAFolderToKeepItIn) {
    Platform::SetDocumentsPath(nullptr);
    FileSystemManager fsm(nullptr);
    CacheDeviceDesc d;
    CacheDeviceDesc::Init(d, "sql", nullptr, 0, 100, 0);
    u32 id = 0;
    EXPECT_NE(fsm.MountCache("/sql", d, 0, &id), 0u);
    EXPECT_EQ(fsm.GetMountCount(), 0u);
}

// The cache's folder is "DOCUMENTS/caches/NAME"; past 259 characters the
// name cut to fit would be another folder (another cache's, or one outside
// the documents), so the mount is refused and the folder named instead.
TEST(CacheMount, RefusedWhenItsFolderWouldNotFit) {
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("cache_long_" + std::to_string(::getpid()));
    struct SCase {
        size_t folderLength;
        bool mounted;
    };
    for (const SCase& c : {SCase{259, true}, SCase{260, false}, SCase{300, false}}) {
        const std::string tail = "/caches/sql";
        std::string documents = root.string();
        while (documents.size() + 61 < c.folderLength - tail.size()) documents += "/" + std::string(60, 'd');
        documents += "/" + std::string(c.folderLength - tail.size() - documents.size() - 1, 'e');
        const std::string folder = documents + tail;
        ASSERT_EQ(folder.size(), c.folderLength);
        std::filesystem::create_directories(documents);
        Platform::SetDocumentsPath(documents.c_str());
        CLogCapture log;
        FileSystemManager fsm(nullptr);
        CacheDeviceDesc d;
        CacheDeviceDesc::Init(d, "sql", nullptr, 0, 100, 0);
        u32 id = 0;
        const u32 result = fsm.MountCache("/sql", d, 0, &id);
        EXPECT_EQ(result == 0, c.mounted) << c.folderLength;
        EXPECT_EQ(std::filesystem::is_directory(folder), c.mounted) << c.folderLength;
        // Nothing is made under the cut name.
        if (!c.mounted) EXPECT_FALSE(std::filesystem::exists(folder.substr(0, 259))) << c.folderLength;
        EXPECT_EQ(log.Contains(folder + ": path too long"), !c.mounted) << c.folderLength;
        Platform::SetDocumentsPath(nullptr);
        std::filesystem::remove_all(root);
    }
}
