// A file replaced whole (written beside its name, then renamed over it)
// survives a power cut only when its bytes and then its folder's entry
// reached the disk: each way of replacing one syncs the file, then the folder.
#include "storage/save/user_storage.h"
#include "storage/sql/downloaded_file.h"
#include "tests/storage2/storage_fixture.h"
#include "tests/core/watchdog.h"
#include "tests/support/fsync_log.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <sys/stat.h>
#include <thread>

namespace {

class SyncTest : public StorageTest {};

}  // namespace

TEST_F(SyncTest, AReplacedFileIsSyncedAndThenItsFolder) {
    const std::string folder = std::filesystem::canonical(dir.Path()).string();
    struct Case {
        const char* name;
        std::function<bool()> replace;  // replaces "a.db" with "new"
    } cases[] = {
        {"a save",
         [&] {
             const std::string path = folder + "/a.db";
             return UserStorage::WriteAtomic(path.c_str(), "new", 3) == 0;
         }},
        {"a rename through the file system",
         [&] {
             char bytes[] = "new";
             Pointer<IFileRequest> w;
             fsm.WriteFile(w, "/a.db.part", SFileBuffer{bytes, 3}, 0, 0, 3);
             w->Wait();
             return w->GetStatus() == FILE_OK && fsm.Rename("/a.db.part", "/a.db") == FILE_OK;
         }},
        {"a downloaded file",
         [&] {
             CDownloadedFileWrite job;
             bool failed = true;
             struct SDone {
                 bool* failed;
                 void Done(bool f, const Pointer<IFileHandle>&) { *failed = f; }
             } done{&failed};
             if (!job.Start(&fsm, "/a.db", "new", 3, CDownloadedFileWrite::Completion(&done, &SDone::Done)))
                 return false;
             for (int i = 0; i < 5000 && job.GetState() != CDownloadedFileWrite::STATE_IDLE; ++i) {
                 job.Update();
                 std::this_thread::sleep_for(std::chrono::milliseconds(1));
             }
             return !failed;
         }},
    };
    for (const Case& c : cases) {
        Write("a.db", "old");
        FsyncLog::Start();
        const bool replaced = c.replace();
        const std::vector<std::string> synced = FsyncLog::Stop();
        ASSERT_TRUE(replaced) << c.name;
        EXPECT_EQ(Read("a.db"), "new") << c.name;
        std::string seen;
        for (const std::string& s : synced) seen += " " + s;
        const auto file = std::find_if(synced.begin(), synced.end(),
                                       [&](const std::string& s) { return s.rfind(folder + "/a.db", 0) == 0; });
        const auto parent = std::find(synced.begin(), synced.end(), folder);
        EXPECT_TRUE(file != synced.end()) << c.name << ": the new bytes were not synced;" << seen;
        EXPECT_TRUE(parent != synced.end()) << c.name << ": the folder was not synced;" << seen;
        EXPECT_LT(file - synced.begin(), parent - synced.begin()) << c.name << ":" << seen;
    }
}

// A first save makes its folders: each new folder's entry must reach the
// disk too, or a power cut takes the folder and the save in it.
TEST_F(SyncTest, AFirstSaveSyncsTheFoldersItMade) {
    const std::string folder = std::filesystem::canonical(dir.Path()).string();
    const std::string path = folder + "/userstorage/7/private/progress.sav";
    FsyncLog::Start();
    ASSERT_EQ(UserStorage::WriteAtomic(path.c_str(), "new", 3), 0);
    const std::vector<std::string> synced = FsyncLog::Stop();
    std::string seen;
    for (const std::string& s : synced) seen += " " + s;
    for (const std::string& parent : {folder, folder + "/userstorage", folder + "/userstorage/7",
                                      folder + "/userstorage/7/private"})
        EXPECT_TRUE(std::find(synced.begin(), synced.end(), parent) != synced.end()) << parent << " not synced:" << seen;
    EXPECT_EQ(Read("userstorage/7/private/progress.sav"), "new");

    // A later save makes no folder: only the file and its own folder.
    FsyncLog::Start();
    ASSERT_EQ(UserStorage::WriteAtomic(path.c_str(), "newer", 5), 0);
    const std::vector<std::string> again = FsyncLog::Stop();
    EXPECT_EQ(again, (std::vector<std::string>{path + ".tmp", folder + "/userstorage/7/private"}));
}

// The sync before a rename opens the source: a pipe there would hold the
// rename (and the thread asking for it) until something wrote to the pipe.
TEST_F(SyncTest, APipeAsARenamesSourceIsRefusedWithoutWaiting) {
    Write("a.db", "old");
    ASSERT_EQ(mkfifo(dir.File("a.db.part").c_str(), 0644), 0);
    const CWatchdog guard("a rename from a pipe", std::chrono::seconds(20));
    EXPECT_EQ(fsm.Rename("/a.db.part", "/a.db"), u32(FILE_NOT_OPENED));
    EXPECT_EQ(Read("a.db"), "old");
    struct stat st;
    ASSERT_EQ(lstat(dir.File("a.db.part").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}
