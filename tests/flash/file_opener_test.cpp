// The Flash player's files: the Flash asset handler reading movies whole on
// the heap their folder chooses, and the file opener serving the player from
// finished background loads, loaded Flash assets and the file system.
#include "tests/flash/kit_fixture.h"
#include "tests/support/wall_wait.h"
#include "core/event/event_manager.h"
#include "core/memory/system_pool.h"
#include "storage/asset/asset_manager.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "ui/flash/flash_file_opener.h"
#include "ui/flash_asset_handler.h"

#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <unistd.h>

using namespace FlashKit;

namespace {

// Ends in a newline so that a comment line can be appended, which gives each file its own bytes
// without changing the answer.
const char* const kScript = "function answer() { return 'plain'; }\n";
// A movie whose answer names it.
std::vector<u8> Tagged(const char* tag) {
    // Tagged("fe") builds a movie that answers "from fe", so the answer shows which file's bytes
    // were played.
    return flashtest::MakeMovie(std::string("function answer() { return 'from ") + tag + "'; }\n");
}

class FlashFileOpener : public ::testing::Test {
protected:
    // The event manager is initialised only if no earlier test did so, because TearDown leaves it
    // running. The file system, the asset manager and the player's memory are all up before the
    // handler is created.
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        // The process id keeps parallel runs apart, and the removal below clears what an earlier
        // run with the same id may have left.
        m_dir = std::string(::testing::TempDir()) + "/flash_opener_" + std::to_string(getpid());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir + "/data/flash/output");
        std::filesystem::create_directories(m_dir + "/data/ui");
        // A file beside the mounted folder, which no path may reach.
        Write("secret.swf", Tagged("secret"));
        m_fsm = std::make_unique<FileSystemManager>(nullptr);
        SNativeFilesystemDesc desc;
        // The data folder becomes "/", so "ui/loose.swf" means data/ui/loose.swf on disk, and
        // secret.swf lies one level above the root.
        desc.tBasePath.Assign((m_dir + "/data").c_str());
        ASSERT_EQ(CNativeFilesystem::Create(m_fsm.get(), "/", desc, 50, nullptr), 0u);
        CAssetManager::Create();
        // Allocated with explicit alignment, so it must be freed with the same alignment;
        // AlignedDelete does that.
        m_block.reset(new (std::align_val_t(16)) u8[kBlock]);
        ASSERT_TRUE(InitSystem(m_block.get(), kBlock));
        m_handler = ResourceRegistry::Instance().Create<CScaleformSwfFileHandler>(nullptr, &m_general, &m_packaged);
        ASSERT_TRUE(m_handler);
    }
    // The order matters. Records and loads hold data, so they go first, then the handler and the
    // asset manager. Only then can the player's memory be checked for leaks and shut down, and the
    // two pools are checked once nothing can still hold a block of theirs.
    void TearDown() override {
        m_records.clear();
        m_loads.Clear();
        if (m_handler) m_handler.Reset();
        CAssetManager::Destroy();
        // Null when SetUp stopped at an assertion before the block was allocated; the player's
        // memory was then never started.
        if (m_block) {
            EXPECT_EQ(GetMemoryCounts().uBytesInUse, 0u) << "player memory left allocated";
            ShutdownSystem();
        }
        m_fsm.reset();
        std::filesystem::remove_all(m_dir);
        EXPECT_EQ(m_general.GetLiveAllocations(), 0u);
        EXPECT_EQ(m_packaged.GetLiveAllocations(), 0u);
    }

    // The path is relative to the test folder, not to the mount, so mounted files need the "data/"
    // prefix. The folder must already exist. The temporary stream closes at the end of the
    // statement, so the bytes are written out before this returns.
    void Write(const std::string& path, const std::vector<u8>& bytes) {
        std::ofstream(m_dir + "/" + path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Keeps a second reference in m_records, so the asset stays loaded even if the caller drops
    // its own. Returns null when the manager gives no record.
    Pointer<CAsset> LoadAsset(const char* path) {
        Pointer<CAsset> record;
        CAssetManager::Get()->FindAsset(path, true, &record);
        if (record) m_records.push_back(record);
        return record;
    }
    // A movie read by a loader through the opener; its script's answer.
    std::string LoadThrough(FileOpener* opener, const char* url) {
        // Each failure below returns a text of its own instead of asserting. None of them starts
        // with "from", so one string comparison tells success from failure.
        Ptr<Loader> loader = Ptr<Loader>::Adopt(new Loader());
        loader->SetFileOpener(opener);
        Ptr<MovieDef> def = Ptr<MovieDef>::Adopt(loader->CreateMovie(url));
        if (!def) return std::string("no movie: ") + loader->GetLastError();
        Ptr<Movie> movie = Ptr<Movie>::Adopt(def->CreateInstance(MovieDef::MemoryParams(), true));
        if (!movie) return "no instance";
        Value out;
        if (!movie->Invoke("answer", &out, nullptr, 0) || out.GetType() != VT_String) return "no answer";
        return out.GetString();
    }
    // Pumps until every entry left the working states (1 to 4).
    bool PumpUntilSettled() {
        // An empty list counts as settled too, because failed entries are removed instead of
        // resting in a final state.
        auto settled = [this] {
            for (u32 i = 0; i < m_loads.GetCount(); ++i)
                if (m_loads.GetState(i) >= SScaleformBackgroundLoad::STATE_START &&
                    m_loads.GetState(i) <= SScaleformBackgroundLoad::STATE_READING)
                    return false;
            return true;
        };
        // The loads move on only when pumped, so the wait is given Pump as its step.
        return WaitWallTime(settled, [this] { m_loads.Pump(); });
    }

    struct SCallbackLog {
        std::vector<std::pair<std::string, bool>> calls;
        void On(const char* name, bool success) { calls.emplace_back(name, success); }
        // The callback carries this log's address, so the log has to stay in place until its loads
        // have reported.
        SScaleformBackgroundLoad::Callback Delegate() { return {this, &SCallbackLog::On}; }
    };

    // 24 << 20 is 25165824 bytes, or 24 MiB.
    static constexpr size_t kBlock = 24u << 20;
    struct AlignedDelete {
        void operator()(u8* p) const { ::operator delete[](p, std::align_val_t(16)); }
    };
    std::string m_dir;
    std::unique_ptr<FileSystemManager> m_fsm;
    std::unique_ptr<u8[], AlignedDelete> m_block;
    // Declared before the handler, the records and the loads. Members are destroyed in reverse
    // order, so the pools outlast whatever could still hold their blocks.
    CSystemPool m_general, m_packaged;
    Pointer<CScaleformSwfFileHandler> m_handler;
    std::vector<Pointer<CAsset>> m_records;
    CScaleformBackgroundLoads m_loads;
};

TEST_F(FlashFileOpener, TheHandlerReadsEachFileWholeOnTheHeapItsFolderChooses) {
    struct Case {
        const char* path;
        bool packaged;
    };
    // The folder must lead the path: any letter case and either slash will do, but flash/output
    // further down, as in the last case, does not count.
    const Case cases[] = {
        {"flash/output/menu.gfx", true},
        {"Flash/Output/Upper.swf", true},
        {"flash\\output\\back.dds", true},
        {"ui/menu.gfx", false},
        {"ui/flash/output/nested.swf", false},
    };
    for (const Case& c : cases) {
        std::string disk = c.path;
        // Files are written under the lower-case, forward-slash form of the path, so
        // "Flash/Output/Upper.swf" is found only if the lookup folds it the same way. The cast is
        // needed because tolower is undefined for negative char values.
        for (char& ch : disk) ch = ch == '\\' ? '/' : char(std::tolower(static_cast<unsigned char>(ch)));
        // The path inside the script makes the contents differ, so a block holding another case's
        // file would fail the comparison.
        const std::vector<u8> bytes = flashtest::MakeMovie(std::string(kScript) + "// " + c.path + "\n");
        std::filesystem::create_directories(std::filesystem::path(m_dir + "/data/" + disk).parent_path());
        Write("data/" + disk, bytes);
        // Assets of earlier rounds are still held in m_records, so only the change in each count
        // says where this file went. Exactly one allocation means that the file was read into a
        // single block.
        const size_t generalBefore = m_general.GetLiveAllocations();
        const size_t packagedBefore = m_packaged.GetLiveAllocations();
        Pointer<CAsset> record = LoadAsset(c.path);
        ASSERT_TRUE(record) << c.path;
        Pointer<CScaleformMemoryBlock> block = CScaleformSwfFileHandler::GetBlock(record.Get());
        ASSERT_TRUE(block && block->GetBuffer()) << c.path;
        EXPECT_EQ(block->GetSize(), bytes.size()) << c.path;
        EXPECT_EQ(std::memcmp(block->GetBuffer(), bytes.data(), bytes.size()), 0) << c.path;
        EXPECT_EQ(block->GetHeap(), c.packaged ? &m_packaged : &m_general) << c.path;
        EXPECT_EQ(m_packaged.GetLiveAllocations() - packagedBefore, c.packaged ? 1u : 0u) << c.path;
        EXPECT_EQ(m_general.GetLiveAllocations() - generalBefore, c.packaged ? 0u : 1u) << c.path;
        EXPECT_TRUE(m_handler->Owns(record.Get(), record->GetData().Get())) << c.path;
    }
    // Unloaded, the blocks go back to their heaps.
    for (Pointer<CAsset>& r : m_records) m_handler->Unload(r.Get());
    EXPECT_EQ(m_general.GetLiveAllocations(), 0u);
    EXPECT_EQ(m_packaged.GetLiveAllocations(), 0u);
}

TEST_F(FlashFileOpener, AFileThatDoesNotOpenLeavesTheAssetWithoutData) {
    Pointer<CAsset> record = LoadAsset("ui/missing.swf");
    // Both outcomes are accepted: no record at all, or a record without data.
    if (record) {
        EXPECT_FALSE(record->HasData());
        EXPECT_FALSE(CScaleformSwfFileHandler::GetBlock(record.Get()));
        EXPECT_TRUE(m_handler->Owns(record.Get(), nullptr)) << "both empty";
    }
    EXPECT_EQ(m_general.GetLiveAllocations(), 0u);
}

TEST_F(FlashFileOpener, AMovieLoadedAsAnAssetIsServedFromMemoryAndKeptAliveByTheFile) {
    Write("data/flash/output/fe.swf", Tagged("fe"));
    Pointer<CAsset> record = LoadAsset("flash/output/fe.swf");
    ASSERT_TRUE(record && record->HasData());
    // Gone from the disk: only the loaded asset can serve it now.
    std::filesystem::remove(m_dir + "/data/flash/output/fe.swf");
    auto opener = Ptr<CScaleformFileOpener>::Adopt(new CScaleformFileOpener(&m_loads));
    // Asked for with other letter case and backslashes, the name must still match the asset loaded
    // as "flash/output/fe.swf".
    EXPECT_EQ(LoadThrough(opener.Get(), "Flash\\Output\\FE.swf"), "from fe");

    Ptr<File> file = Ptr<File>::Adopt(opener->OpenFile("flash/output/fe.swf"));
    ASSERT_TRUE(file && file->IsValid());
    const i64 length = file->GetLength();
    // The asset manager lets the asset go first; the file still holds its bytes.
    m_records.clear();
    // The copy in m_records and this one both have to go; with either left, the live allocation
    // below would prove nothing about the file.
    record.Reset();
    EXPECT_EQ(m_packaged.GetLiveAllocations(), 1u) << "kept by the player's file";
    std::vector<u8> bytes(static_cast<size_t>(length));
    EXPECT_EQ(file->Read(bytes.data(), i32(length)), i32(length));
    const std::vector<u8> expected = Tagged("fe");
    ASSERT_EQ(bytes.size(), expected.size());
    EXPECT_EQ(std::memcmp(bytes.data(), expected.data(), bytes.size()), 0);
    file.Reset();
    EXPECT_EQ(m_packaged.GetLiveAllocations(), 0u) << "released with the file";
}

TEST_F(FlashFileOpener, OtherFilesAreReadStraightFromTheFileSystemAndNeverFromOutsideTheMount) {
    Write("data/ui/loose.swf", Tagged("loose"));
    auto opener = Ptr<CScaleformFileOpener>::Adopt(new CScaleformFileOpener(&m_loads));
    EXPECT_EQ(LoadThrough(opener.Get(), "ui/loose.swf"), "from loose");
    EXPECT_EQ(m_general.GetLiveAllocations(), 0u) << "no asset was made";
    // Three paths climb out of the mount, one names a file that does not exist and one is empty.
    // In each case the opener returns a file object and not null, so a caller has to ask IsValid.
    for (const char* url : {"../secret.swf", "ui/../../secret.swf", "/../secret.swf", "ui/absent.swf", ""}) {
        Ptr<File> file = Ptr<File>::Adopt(opener->OpenFile(url));
        ASSERT_TRUE(file) << url;
        EXPECT_FALSE(file->IsValid()) << url;
        u8 b[4];
        EXPECT_EQ(file->Read(b, 4), 0) << url;
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix and accepts any failure text.
        EXPECT_NE(LoadThrough(opener.Get(), url).rfind("from", 0), 0u) << url;
    }
}

TEST_F(FlashFileOpener, AStreamFileSkipsAndSeeksAsThePlayerExpects) {
    Write("data/ui/ten.bin", std::vector<u8>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    auto file = Ptr<CScaleformStreamFile>::Adopt(new CScaleformStreamFile("ui/ten.bin"));
    ASSERT_TRUE(file->IsValid());
    EXPECT_STREQ(file->GetFilePath(), "ui/ten.bin");
    EXPECT_EQ(file->GetLength(), 10);
    EXPECT_EQ(file->SkipBytes(4), 4);
    EXPECT_EQ(file->Tell(), 4);
    EXPECT_EQ(file->BytesAvailable(), 6);
    u8 b[3] = {};
    // Reads bytes 4, 5 and 6 and leaves the position at 7, which is why the long skip below can
    // pass only 10 - 7 = 3 bytes.
    EXPECT_EQ(file->Read(b, 3), 3);
    EXPECT_EQ(b[0], 4);
    EXPECT_EQ(b[2], 6);
    // More than remains: to the end, and the bytes actually skipped.
    EXPECT_EQ(file->SkipBytes(100), 3);
    EXPECT_EQ(file->Tell(), 10);
    EXPECT_EQ(file->Read(b, 3), 0);
    // Origin 2 counts from the end, 10 - 2 = 8, and origin 1 from the current position, 8 + 1 = 9.
    // Seek returns the new position.
    EXPECT_EQ(file->Seek(-2, 2), 8);
    EXPECT_EQ(file->Seek(1, 1), 9);
    // An unknown origin reaches the engine stream as one it refuses: the
    // position it then reports is the answer.
    EXPECT_EQ(file->Seek(3, 5), 9);
    EXPECT_TRUE(file->SeekToBegin());
    EXPECT_FALSE(file->IsWritable());
    EXPECT_FALSE(file->ChangeSize(3));
    EXPECT_EQ(file->CopyFromStream(nullptr, 3), -1);
    EXPECT_TRUE(file->Flush());
    EXPECT_TRUE(file->Close());

    // A path too long to store is dropped whole, not cut short, so a different file with the
    // shortened name can never be opened.
    std::string longPath(300, 'a');
    auto tooLong = Ptr<CScaleformStreamFile>::Adopt(new CScaleformStreamFile(longPath.c_str()));
    EXPECT_FALSE(tooLong->IsValid());
    EXPECT_STREQ(tooLong->GetFilePath(), "");
}

TEST_F(FlashFileOpener, ABackgroundLoadReachesThePlayerOnceUnderItsName) {
    Write("data/ui/late.swf", Tagged("late"));
    SCallbackLog log;
    // Adding only enters the load in the list; the state stays at START until the first pump.
    ASSERT_TRUE(m_loads.Add("ui/late.swf", "/late.swf", log.Delegate()));
    EXPECT_EQ(m_loads.GetState(0), u32(SScaleformBackgroundLoad::STATE_START));
    ASSERT_TRUE(PumpUntilSettled());
    // A complete entry stays in the list until the player opens its name, and that open removes
    // it.
    ASSERT_EQ(m_loads.GetCount(), 1u);
    EXPECT_EQ(m_loads.GetState(0), u32(SScaleformBackgroundLoad::STATE_COMPLETE));
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0], std::make_pair(std::string("/late.swf"), true));
    m_loads.Pump();
    EXPECT_EQ(log.calls.size(), 1u) << "a complete entry only waits";

    // The source file is gone: the bytes are the background load's.
    std::filesystem::remove(m_dir + "/data/ui/late.swf");
    auto opener = Ptr<CScaleformFileOpener>::Adopt(new CScaleformFileOpener(&m_loads));
    EXPECT_EQ(LoadThrough(opener.Get(), "/late.swf"), "from late");
    EXPECT_EQ(m_loads.GetCount(), 0u) << "consumed";
    // A second open of the name goes to the file system, which has no such file.
    Ptr<File> again = Ptr<File>::Adopt(opener->OpenFile("/late.swf"));
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->IsValid());
}

TEST_F(FlashFileOpener, AZeroLengthBackgroundLoadGivesAFileThePlayerTreatsAsInvalid) {
    Write("data/ui/empty.swf", {});
    SCallbackLog log;
    ASSERT_TRUE(m_loads.Add("ui/empty.swf", "/empty.swf", log.Delegate()));
    ASSERT_TRUE(PumpUntilSettled());
    ASSERT_EQ(log.calls.size(), 1u);
    // Reading zero bytes counts as a successful load; it is the file made from it that is invalid.
    EXPECT_TRUE(log.calls[0].second);
    auto opener = Ptr<CScaleformFileOpener>::Adopt(new CScaleformFileOpener(&m_loads));
    Ptr<File> file = Ptr<File>::Adopt(opener->OpenFile("/empty.swf"));
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->IsValid());
    EXPECT_EQ(m_loads.GetCount(), 0u);
    // The open above has already consumed the entry, so this one looks for /empty.swf in the file
    // system, where the file exists only under ui/.
    EXPECT_EQ(LoadThrough(opener.Get(), "/empty.swf").rfind("no movie", 0), 0u);
}

TEST_F(FlashFileOpener, AFailedBackgroundLoadIsReportedAndRemovedInTheSameFrame) {
    Write("data/ui/good.swf", flashtest::MakeMovie(kScript));
    SCallbackLog log;
    // The two failing loads, one missing and one outside the mount, come before the good one, so
    // removing them must not make the pump pass over it.
    ASSERT_TRUE(m_loads.Add("ui/nothing_here.swf", "/a.swf", log.Delegate()));
    ASSERT_TRUE(m_loads.Add("../secret.swf", "/b.swf", log.Delegate()));
    ASSERT_TRUE(m_loads.Add("ui/good.swf", "/c.swf", log.Delegate()));
    // The first pump starts every entry: the one after a failure too.
    m_loads.Pump();
    // Failed entries may already have gone after one pump, so this checks only those that remain.
    for (u32 i = 0; i < m_loads.GetCount(); ++i) EXPECT_NE(m_loads.GetState(i), u32(SScaleformBackgroundLoad::STATE_START));
    ASSERT_TRUE(PumpUntilSettled());
    ASSERT_EQ(m_loads.GetCount(), 1u) << "the failures are gone";
    EXPECT_EQ(m_loads.GetState(0), u32(SScaleformBackgroundLoad::STATE_COMPLETE));
    // Looked up by name, so the order of the callbacks does not matter. The map would merge
    // repeated names, which is why the number of calls is checked on the log itself.
    std::map<std::string, bool> byName(log.calls.begin(), log.calls.end());
    EXPECT_EQ(log.calls.size(), 3u);
    EXPECT_EQ(byName["/a.swf"], false);
    EXPECT_EQ(byName["/b.swf"], false);
    EXPECT_EQ(byName["/c.swf"], true);
}

TEST_F(FlashFileOpener, BackgroundLoadsRefuseNamesThePlayerNeverAsksFor) {
    // The registered name has to begin with a slash. The calls below fail for an empty or null
    // source and for a null name.
    EXPECT_FALSE(m_loads.Add("ui/a.swf", "a.swf"));
    EXPECT_FALSE(m_loads.Add("", "/a.swf"));
    EXPECT_FALSE(m_loads.Add(nullptr, "/a.swf"));
    EXPECT_FALSE(m_loads.Add("ui/a.swf", nullptr));
    EXPECT_EQ(m_loads.GetCount(), 0u);
    // A lone entry, filled by hand so that Reset has a source, a name and a state to clear.
    SScaleformBackgroundLoad entry;
    entry.source.Assign("ui/a.swf");
    entry.name.Assign("/a.swf");
    entry.state = SScaleformBackgroundLoad::STATE_COMPLETE;
    entry.Reset();
    EXPECT_EQ(entry.state, u32(SScaleformBackgroundLoad::STATE_IDLE));
    EXPECT_TRUE(entry.source.IsEmpty() && entry.name.IsEmpty() && !entry.data);
    UpdateBackgroundLoad(entry);
    EXPECT_EQ(entry.state, u32(SScaleformBackgroundLoad::STATE_IDLE)) << "idle entries do nothing";
}

}  // namespace
