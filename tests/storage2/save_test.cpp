/*
 * Checks saved games at three levels: the bytes of a package, the files that hold it, and the
 * manager that queues reads and writes and reports them through events. Manager tests share one
 * rhythm: queue requests, run frames with Settle until nothing is outstanding, then compare the
 * logged event lines. File tests call UserStorage directly, some from a forked child that is
 * killed or given a file size limit, so the parent can judge what is left on disk. The log keeps
 * growing, so tests clear it between steps.
 */
#include "core/event/event_manager.h"
#include "core/user/user_profile_registry.h"
#include "storage/save/save_manager.h"
#include "storage/save/save_package.h"
#include "storage/save/user_storage.h"
#include "storage/save_storage.h"
#include "tests/storage2/log_capture.h"
#include "tests/storage2/storage_fixture.h"
#include "tests/storage/huge_allocation.h"
#include "tests/support/file_modes.h"
#include "tests/core/no_new_threads.h"
#include "tests/core/watchdog.h"
#include "tests/support/fsync_log.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

namespace {

// Users 7 and 8 exist and share one entry; another id finds null, which is how user 99 comes to be
// refused with result 2.
class CKnownUsers final : public IUserProfileRegistry {
public:
    void Initialise(IAllocPool*) override {}
    void Update(f32) override {}
    void Shutdown() override {}
    bool IsInitialised() const override { return true; }
    const SUserProfileEntry* FindById(u32 id) const override { return id == 7 || id == 8 ? &m_entry : nullptr; }

private:
    SUserProfileEntry m_entry;
};

// Turns each save event into one text line, so that a single vector comparison checks the order,
// the names and the results together. The last argument of a handler is a pointer carried as an
// integer, and the cast must name the data type of the event the handler is subscribed to. A slot
// saved without trouble reads as "saved Progress 0".
struct SEventLog {
    std::vector<std::string> lines;
    void Initialised(u32, u32, u32, uptr v) {
        auto* d = reinterpret_cast<CSaveInitialisedEventData*>(v);
        lines.push_back(std::string("init ") + d->saveName.c_str() + " " + std::to_string(d->result));
    }
    void Loaded(u32, u32, u32, uptr v) {
        auto* d = reinterpret_cast<CSaveFinishedEventData*>(v);
        lines.push_back(std::string("load ") + d->saveName.c_str() + " " + std::to_string(d->result));
        lastDevice = d->device;
    }
    void Saved(u32, u32, u32, uptr v) {
        auto* d = reinterpret_cast<CSaveFinishedEventData*>(v);
        lines.push_back(std::string("saved ") + d->saveName.c_str() + " " + std::to_string(d->result));
        lastDevice = d->device;
    }
    void Deleted(u32, u32, u32, uptr v) {
        lines.push_back(std::string("deleted ") + reinterpret_cast<CSaveDeletedEventData*>(v)->saveName.c_str());
    }
    // Replaced by each load and save event, so it describes the latest one.
    SSaveHeader lastDevice;
};

// Two slots, Progress with two sections and Options with one, plus a rule that ties sessions of
// type "Session" to the Settings section. A slot is one file, so loading QBLive or QBTV reads the
// same save.
const char* kConfig =
    "<SaveConfig><Save Name=\"Progress\"><Section Name=\"QBLive\"/><Section Name=\"QBTV\"/></Save>"
    "<Save Name=\"Options\"><Section Name=\"Settings\"/></Save>"
    "<Session Name=\"Session\" SectionName=\"Settings\"/></SaveConfig>";

class SaveTest : public StorageTest {
protected:
    void SetUp() override {
        StorageTest::SetUp();
        UserProfileRegistry::Set(&users);
        // The event manager is one for the process and may have been started by an earlier test.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        Sub("EVENT_SAVE_DATA_INITIALISED", &SEventLog::Initialised);
        Sub("EVENT_SAVE_DATA_LOADED", &SEventLog::Loaded);
        Sub("EVENT_SAVE_DATA_SAVED", &SEventLog::Saved);
        Sub("EVENT_SAVE_DATA_DELETED", &SEventLog::Deleted);
        storage = CSaveStorage::Create(nullptr, CSaveStorage::kDefaultPath, CSaveStorage::kDefaultFlags);
        ASSERT_NE(storage, nullptr);
        // The 3 is the package format this manager takes: the files planted by the tests carry
        // format 3, and one with format 4 is refused as SAVE_CORRUPT_VERSION.
        manager = std::make_unique<SaveManager>(nullptr, storage, 3);
        ASSERT_TRUE(manager->LoadConfigText(kConfig, std::strlen(kConfig)));
    }
    void TearDown() override {
        // The manager goes first, since its jobs use the storage destroyed below; the delegates
        // point at the log member and are unsubscribed before the fixture is gone.
        manager.reset();
        for (auto& [name, d] : subs) EventManager::Instance().Unsubscribe(name.c_str(), d);
        CSaveStorage::Destroy();
        UserProfileRegistry::Set(nullptr);
        StorageTest::TearDown();
    }
    // Keeps the delegate beside the event's name, because TearDown has to hand the same pair back
    // to Unsubscribe.
    void Sub(const char* name, void (SEventLog::*fn)(u32, u32, u32, uptr)) {
        EventDelegate d(&log, fn);
        ASSERT_TRUE(EventManager::Instance().Subscribe(name, d));
        subs.emplace_back(name, d);
    }
    // Runs frames until the manager is idle.
    void Settle() {
        // State 1 means jobs are outstanding, 0 that the manager is idle. Two thousand frames of
        // at least 1 ms give a slow worker two seconds or more; a job that never ends then fails
        // the assertion below instead of hanging the test.
        for (int i = 0; i < 2000 && manager->GetState() == 1; ++i) {
            manager->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Runs at least once, even when the loop was not entered, so a result that needs one more
        // frame is delivered before the log is read.
        manager->Update();
        ASSERT_EQ(manager->GetState(), 0u);
    }
    // The native file of a slot: slot "a" of user 7 gives userstorage/7/private/savegame/a.sav
    // under the test folder. Tests use it to plant, read or damage a save without going through
    // the manager.
    std::string SavePath(u32 user, const char* slot) {
        std::string p;
        EXPECT_TRUE(storage->MakeSavePath(user, (std::string(slot) + ".sav").c_str(), p));
        return p;
    }
    CKnownUsers users;
    SEventLog log;
    std::vector<std::pair<std::string, EventDelegate>> subs;
    CSaveStorage* storage = nullptr;
    std::unique_ptr<SaveManager> manager;
};

}  // namespace

TEST_F(SaveTest, InitialiseLoadSaveAndReloadWithTheirEventsAndCounts) {
    EXPECT_EQ(manager->InitialiseUser(7), 2u);
    EXPECT_TRUE(manager->IsInitialisationPending());
    Settle();
    EXPECT_FALSE(manager->IsInitialisationPending());
    // Result 8 is a slot that has no file yet.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"init Progress 8", "init Options 8"}));

    log.lines.clear();
    manager->LoadSection(7, CFixedString<32>("QBLive"));
    manager->LoadSection(7, CFixedString<32>("Settings"));
    manager->LoadSection(7, CFixedString<32>("Nowhere"));
    EXPECT_TRUE(manager->IsLoadPending());
    Settle();
    EXPECT_FALSE(manager->IsLoadPending());
    // A load of a slot without a file answers 1 and opens an empty section. A section that no slot
    // names answers 15, and the event then carries the section's name, as there is no slot to
    // report.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"load Progress 1", "load Options 1", "load Nowhere 15"}));
    EXPECT_EQ(manager->IsSectionOpen(7, CFixedString<32>("QBLive")), 1u);
    // QBTV lives in the same slot, but reading the slot opens only the section asked for.
    EXPECT_EQ(manager->IsSectionOpen(7, CFixedString<32>("QBTV")), 0u);
    EXPECT_EQ(manager->IsSectionOpen(7, CFixedString<32>("Nowhere")), 0u);
    EXPECT_EQ(manager->IsSectionOpen(8, CFixedString<32>("QBLive")), 0u);

    EXPECT_FALSE(manager->HasPendingSaves());
    ASSERT_TRUE(manager->SetSectionData(7, "QBLive", "career: 12 stars"));
    // Data is refused for a section that is not open, even though its slot was read.
    EXPECT_FALSE(manager->SetSectionData(7, "QBTV", "not open"));
    EXPECT_TRUE(manager->HasPendingSaves());  // dirty
    log.lines.clear();
    manager->SaveSection(7, CFixedString<32>("QBLive"));
    EXPECT_TRUE(manager->HasPendingSaves());  // queued
    Settle();
    EXPECT_FALSE(manager->HasPendingSaves());
    EXPECT_EQ(log.lines, (std::vector<std::string>{"saved Progress 0"}));
    // The number counts the writes of a slot; this is its first.
    EXPECT_EQ(log.lastDevice.number, 1u);
    EXPECT_GT(log.lastDevice.time, 0u);

    // A new manager over the same storage reads what was saved.
    manager = std::make_unique<SaveManager>(nullptr, storage, 3);
    ASSERT_TRUE(manager->LoadConfigText(kConfig, std::strlen(kConfig)));
    log.lines.clear();
    manager->InitialiseUser(7);
    // Queued behind the initialisation without waiting for it; the events below come in the same
    // order.
    manager->LoadSection(7, CFixedString<32>("QBLive"));
    Settle();
    // Progress has a file now and answers 0, while Options was never written and still answers 8.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"init Progress 0", "init Options 8", "load Progress 0"}));
    std::string data;
    ASSERT_TRUE(manager->GetSectionData(7, "QBLive", data));
    EXPECT_EQ(data, "career: 12 stars");
    // Closing ends access to the data in memory, so a read that worked a moment ago is refused.
    manager->CloseSection(7, CFixedString<32>("QBLive"));
    EXPECT_EQ(manager->IsSectionOpen(7, CFixedString<32>("QBLive")), 0u);
    EXPECT_FALSE(manager->GetSectionData(7, "QBLive", data));
}

// A manager whose thread the system could not make runs its jobs on the
// caller's thread: the save is made, nothing stays pending, and a manager
// with its thread reads it back.
TEST_F(SaveTest, AManagerWhoseThreadCannotBeMadeStillSavesAndLoads) {
    {
        const CNoNewThreads noThreads;
        manager = std::make_unique<SaveManager>(nullptr, storage, 3);
    }
    ASSERT_TRUE(manager->LoadConfigText(kConfig, std::strlen(kConfig)));
    manager->InitialiseUser(7);
    manager->LoadSection(7, CFixedString<32>("QBLive"));
    Settle();
    ASSERT_TRUE(manager->SetSectionData(7, "QBLive", "career: 3 stars"));
    log.lines.clear();
    manager->SaveSection(7, CFixedString<32>("QBLive"));
    Settle();
    EXPECT_FALSE(manager->HasPendingSaves());
    EXPECT_EQ(log.lines, (std::vector<std::string>{"saved Progress 0"}));

    manager = std::make_unique<SaveManager>(nullptr, storage, 3);
    ASSERT_TRUE(manager->LoadConfigText(kConfig, std::strlen(kConfig)));
    manager->InitialiseUser(7);
    manager->LoadSection(7, CFixedString<32>("QBLive"));
    Settle();
    std::string data;
    ASSERT_TRUE(manager->GetSectionData(7, "QBLive", data));
    EXPECT_EQ(data, "career: 3 stars");
}

TEST_F(SaveTest, ResultCodesForUsersDamageAndDeletion) {
    // An unknown user.
    manager->InitialiseUser(99);
    Settle();
    // The request is taken and the refusal arrives as one event per slot.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"init Progress 2", "init Options 2"}));

    // Damaged files: a flipped byte, a cut, another version, another format.
    SavePackage::SPackage p;
    // Matches the format the fixture's manager was built with; only the "format" case departs from
    // it.
    p.format = 3;
    p.sections.push_back({"QBLive", "abc"});
    const std::vector<u8> good = SavePackage::Write(p);
    SavePackage::SPackage other = p;
    other.format = 4;
    struct Case {
        const char* name;
        std::vector<u8> bytes;
        i32 result;
    };
    std::vector<u8> flipped = good, cut = good, version = good;
    // Offset 30 is the last letter of "QBLive": the name's length is the byte at 24 and the
    // letters fill 25 to 30. The name turns into "QBLivd", which still parses, so it takes the
    // checksum to notice.
    flipped[30] ^= 1;
    // The last four bytes are no longer the checksum that was written, so the cut shows as damage.
    cut.resize(cut.size() - 3);
    // The checksum does not match either, yet the result names the version, so the version is
    // looked at first.
    version[4] = 9;
    // The whole table runs on one manager and the good file comes last: earlier refusals must not
    // keep the slot from loading once the file is sound.
    const Case cases[] = {
        {"flipped", flipped, SAVE_CORRUPT},
        {"cut", cut, SAVE_CORRUPT},
        {"version", version, SAVE_CORRUPT_VERSION},
        {"format", SavePackage::Write(other), SAVE_CORRUPT_VERSION},
        {"good", good, SAVE_OK},
    };
    for (const Case& c : cases) {
        const std::string path = SavePath(7, "Progress");
        ASSERT_EQ(UserStorage::WriteAtomic(path.c_str(), c.bytes.data(), c.bytes.size()), 0);
        log.lines.clear();
        manager->LoadSection(7, CFixedString<32>("QBLive"));
        Settle();
        EXPECT_EQ(log.lines, (std::vector<std::string>{"load Progress " + std::to_string(c.result)})) << c.name;
    }
    log.lines.clear();
    manager->DeleteSave(7, CFixedString<32>("Progress"));
    Settle();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"deleted Progress"}));
    EXPECT_FALSE(std::filesystem::exists(SavePath(7, "Progress")));
    // The open section goes with its save, so nothing remains that a later save could write.
    EXPECT_EQ(manager->IsSectionOpen(7, CFixedString<32>("QBLive")), 0u);

    // Without storage the manager reports that it is stopped.
    manager->DetachStorage();
    log.lines.clear();
    manager->LoadSection(7, CFixedString<32>("Settings"));
    Settle();
    // The request still ends with an event, so a caller waiting for one is not left without an
    // answer.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"load Options 14"}));
}

TEST_F(SaveTest, ConfigurationFromTheShippedFile) {
    const std::string shipped = std::string(ENGINE_SOURCE_DIR) + "/data/bundle/configs/config_save.xml";
    std::ifstream in(shipped);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    Write("configs/config_save.xml", text);
    ASSERT_TRUE(manager->LoadConfig("Configs/Config_Save.xml"));
    ASSERT_EQ(manager->GetSlots().size(), 2u);
    EXPECT_EQ(manager->GetSlots()[0].sections, (std::vector<std::string>{"QBLive", "QBTV"}));
    ASSERT_EQ(manager->GetSessionRules().size(), 1u);
    EXPECT_EQ(manager->GetSessionRules()[0].section, "Settings");
    Write("configs/bad.xml", "<SaveConfig><Save Name=\"X\">");
    // Started after the good load, so that a message from that one cannot satisfy the check below.
    CLogCapture capture;
    EXPECT_FALSE(manager->LoadConfig("Configs/bad.xml"));
    EXPECT_TRUE(capture.Contains("Configs/bad.xml"));
    EXPECT_EQ(manager->GetSlots().size(), 2u);  // kept
}

TEST_F(SaveTest, ASlotNameThatIsNotAPlainFileNameRefusesTheConfiguration) {
    // A slot's name becomes its file's name in the user's folder: a "?" in
    // it would start the storage path's query and pick another user's folder.
    const std::string other =
        "<SaveConfig><Save Name=\"Progress?userid=8&amp;\"><Section Name=\"QBLive\"/></Save></SaveConfig>";
    EXPECT_FALSE(manager->LoadConfigText(other.data(), other.size()));
    manager->InitialiseUser(7);
    manager->LoadSection(7, CFixedString<32>("QBLive"));
    Settle();
    ASSERT_TRUE(manager->SetSectionData(7, "QBLive", "mine"));
    manager->SaveSection(7, CFixedString<32>("QBLive"));
    Settle();
    // Had the name been taken, the save made above would have landed in the folder of user 8
    // instead of 7.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "userstorage/8"));
    EXPECT_TRUE(std::filesystem::exists(SavePath(7, "Progress")));

    // The XML entities are decoded before a name is judged: the last one ends in a line feed, the
    // first holds a plain ampersand. A separator, a space or a control character is enough to
    // refuse a name.
    const char* const names[] = {"Progress?visibility=public&amp;", "Saves/Progress", "Saves\\Progress", "Pro gress",
                                 "Progress&#10;"};
    for (const char* name : names) {
        const std::string config =
            std::string("<SaveConfig><Save Name=\"") + name + "\"><Section Name=\"QBLive\"/></Save></SaveConfig>";
        EXPECT_FALSE(manager->LoadConfigText(config.data(), config.size())) << name;
        ASSERT_EQ(manager->GetSlots().size(), 2u) << name;  // the earlier configuration stays
        EXPECT_EQ(manager->GetSlots()[0].name, "Progress") << name;
    }
    const std::string plain = "<SaveConfig><Save Name=\"Career-2.v1_x\"><Section Name=\"QBLive\"/></Save></SaveConfig>";
    EXPECT_TRUE(manager->LoadConfigText(plain.data(), plain.size()));
}

TEST_F(SaveTest, UserStorageNamesPickTheUsersFileAndRefuseClimbing) {
    // The query picks the folder: the result is userstorage, the user, the visibility, then the
    // rest of the path in lower case. Without a userid the user is 0, and without a visibility it
    // is private, so /UserStorage/x.dat ends as userstorage/0/private/x.dat.
    struct Case {
        const char* path;
        const char* rel;  // null: refused
    } cases[] = {
        {"/UserStorage/SaveGame/a.sav?userid=7&visibility=public", "userstorage/7/public/savegame/a.sav"},
        {"/UserStorage/SaveGame/A.sav?userid=7", "userstorage/7/private/savegame/a.sav"},
        {"/UserStorage/x.dat", "userstorage/0/private/x.dat"},
        {"/UserStorage/../../etc/passwd", nullptr},
        {"/UserStorage/a/./b", nullptr},
        {"/UserStorage/a.sav?userid=../1", nullptr},
        {"/UserStorage/a.sav?userid=7&visibility=pub/lic", nullptr},
        {"/UserStorage/a b.sav", nullptr},
        {"/UserStorage/", nullptr},
    };
    for (const Case& c : cases) {
        std::string native;
        const bool ok = UserStorage::ResolvePath(c.path, native);
        EXPECT_EQ(ok, c.rel != nullptr) << c.path;
        if (ok && c.rel) {
            EXPECT_EQ(native, dir.Path().string() + "/" + c.rel) << c.path;
        }
    }
    // Through the manager's mount.
    ASSERT_EQ(CUserStorageFilesystem::Mount(&fsm, nullptr), 0u);
    Pointer<IFileHandle> h;
    // The 1 asks for writing; the file and its folders do not exist yet.
    fsm.ResolveOpen(1, h, "/UserStorage/Cloud/fav.db?userid=8", 0);
    ASSERT_TRUE(h);
    char bytes[] = "hello";
    Pointer<IFileRequest> r;
    h->Write(r, SFileBuffer{bytes, 5}, 0, 0, 5);
    r->Wait();
    EXPECT_EQ(r->GetStatus(), FILE_OK);
    h.Reset();
    EXPECT_EQ(Read("userstorage/8/private/cloud/fav.db"), "hello");
    EXPECT_TRUE(fsm.Exists("/UserStorage/Cloud/fav.db?userid=8"));
    // The same name for another user is another file.
    EXPECT_FALSE(fsm.Exists("/UserStorage/Cloud/fav.db?userid=7"));
}

TEST_F(SaveTest, SessionDataIsStoredAndRestoredForTheMatchingSession) {
    // Plays the game's session: the storage copies values out of it when storing and puts them
    // back when restoring.
    struct CSession final : ISessionData {
        std::string values;
        void SaveValues(std::string& out) override { out = values; }
        void RestoreValues(const std::string& d) override { values = d; }
    };
    // Finds its one session for user 7 and type Career; where an instance is asked for as well, it
    // has to be 1.
    struct CDirectory final : ISessionDirectory {
        CSession session;
        ISessionData* FindSession(u32 user, const char* type, const char* instance) override {
            return user == 7 && std::string(type) == "Career" && std::string(instance) == "1" ? &session : nullptr;
        }
        ISessionData* FindSessionOfType(u32 user, const char* type) override {
            return user == 7 && std::string(type) == "Career" ? &session : nullptr;
        }
    } directory;
    storage->SetSessionDirectory(&directory);
    directory.session.values = "plays=3";
    EXPECT_TRUE(storage->StoreSessionData(7, "Career", "1"));
    EXPECT_FALSE(storage->StoreSessionData(7, "Career", "2"));
    // Emptied so that the values found after the restore can only have come from the storage.
    directory.session.values.clear();
    EXPECT_TRUE(storage->RestoreSessionData(7, "Career", "1"));
    EXPECT_EQ(directory.session.values, "plays=3");
    EXPECT_FALSE(storage->StoreSessionData(7, "../Career", "1"));
    storage->SetStorageValue(0);
    EXPECT_TRUE(storage->IsStorageValueZero());
    storage->SetStorageValue(5);
    EXPECT_FALSE(storage->IsStorageValueZero());
    // The directory is a local of this test, so the storage must let go of it before the scope
    // ends.
    storage->SetSessionDirectory(nullptr);
}

TEST_F(SaveTest, ASaveFileNameCannotPickAnotherUsersFolder) {
    // The user's number goes into the storage path's query after the name.
    const char* const refused[] = {"a?userid=8&.sav", "a?visibility=public&.sav", "a.sav?userid=8"};
    // In a?userid=8&.sav the query would begin inside the name, and user 8 would stand before the
    // 7 asked for.
    for (const char* name : refused) {
        std::string native;
        EXPECT_FALSE(storage->MakeSavePath(7, name, native)) << name << " -> " << native;
    }
    std::string native;
    ASSERT_TRUE(storage->MakeSavePath(7, "a.sav", native));
    EXPECT_EQ(native, dir.Path().string() + "/userstorage/7/private/savegame/a.sav");

    struct CSession final : ISessionData {
        void SaveValues(std::string& out) override { out = "plays=3"; }
        void RestoreValues(const std::string&) override {}
    };
    struct CDirectory final : ISessionDirectory {
        CSession session;
        // Says yes to everything, so the refusal below has to come from the instance's text and
        // not from a missing session.
        ISessionData* FindSession(u32, const char*, const char*) override { return &session; }
        ISessionData* FindSessionOfType(u32, const char*) override { return &session; }
    } directory;
    storage->SetSessionDirectory(&directory);
    EXPECT_FALSE(storage->StoreSessionData(7, "Career", "1?userid=8&"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "userstorage/8"));
    storage->SetSessionDirectory(nullptr);
}

// A writer killed at any moment leaves the old or the new save whole.
TEST(SaveCrash, KilledWriterLeavesAWholeSave) {
    TempDir dir;
    const std::string path = dir.File("progress.sav");
    SavePackage::SPackage a, b;
    a.number = 1;
    // The two saves differ in number, letter and length, so a file mixed from both, or an
    // overwrite cut short, fails to read as either.
    a.sections.push_back({"QBLive", std::string(400000, 'a')});
    b.number = 2;
    b.sections.push_back({"QBLive", std::string(600000, 'b')});
    const std::vector<u8> bytesA = SavePackage::Write(a), bytesB = SavePackage::Write(b);
    // A child may be killed before it finishes a single write, so there has to be a whole save
    // from the start.
    ASSERT_EQ(UserStorage::WriteAtomic(path.c_str(), bytesA.data(), bytesA.size()), 0);
    std::set<u32> seen;
    for (int round = 0; round < 12; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Nothing but system calls here: the parent may hold locks.
            for (int i = 0;; ++i) {
                // Starts with b and alternates without an end: the kill is what stops it, so it
                // may strike in the middle of a write.
                const std::vector<u8>& bytes = i % 2 ? bytesA : bytesB;
                UserStorage::WriteAtomic(path.c_str(), bytes.data(), bytes.size());
            }
        }
        // Delays run from 5 ms in the first round to 82 ms in the twelfth, 5 + 7 * 11, to hit
        // different moments of the writing.
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + 7 * round));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        std::string bytes;
        ASSERT_EQ(UserStorage::ReadWhole(path.c_str(), bytes), 0);
        SavePackage::SPackage got;
        ASSERT_EQ(SavePackage::Read(reinterpret_cast<const u8*>(bytes.data()), bytes.size(), got), SavePackage::OK)
            << "round " << round;
        ASSERT_TRUE(got.number == 1 || got.number == 2);
        seen.insert(got.number);
    }
    EXPECT_FALSE(seen.empty());
}

// A save the device refuses is reported with the device's reason, and the
// last good save stays as it was with nothing left beside it.
TEST(SaveCrash, ARefusedWriteNamesTheReasonAndKeepsTheSave) {
    // Each refuse function prepares the obstacle after a good save was written, so the case can
    // also show what becomes of that save. The error is the errno value expected from WriteAtomic.
    struct Case {
        const char* name;
        void (*refuse)(const std::string& folder, const std::string& path);
        int error;
    } cases[] = {
        {"a full disk",
         [](const std::string&, const std::string& path) {
             // New bytes go first to the save's name with .tmp added. /dev/full can be opened, but
             // a write to it fails with ENOSPC.
             std::filesystem::create_symlink("/dev/full", path + ".tmp");
         },
         ENOSPC},
        {"a read-only folder", [](const std::string& folder, const std::string&) { chmod(folder.c_str(), 0555); },
         EACCES},
        {"a folder in the save's place",
         [](const std::string&, const std::string& path) {
             // rename refuses to put a file in a directory's place and reports EISDIR; the old
             // save is gone in this case, so the comparison with it is skipped further down.
             std::filesystem::remove(path);
             std::filesystem::create_directories(path + "/inner");
         },
         EISDIR},
        // Its open would wait for a reader that never comes.
        {"a pipe in the temporary file's place",
         [](const std::string&, const std::string& path) { ASSERT_EQ(mkfifo((path + ".tmp").c_str(), 0644), 0); },
         ENXIO},
    };
    for (const Case& c : cases) {
        const CWatchdog guard(c.name, std::chrono::seconds(10));
        TempDir dir;
        const std::string folder = dir.Path().string(), path = dir.File("progress.sav");
        const std::string old = "old progress";
        ASSERT_EQ(UserStorage::WriteAtomic(path.c_str(), old.data(), old.size()), 0) << c.name;
        c.refuse(folder, path);
        const std::string next(100000, 'n');
        int e = 0;
        {
            // Root ignores a folder's 0555, so the read-only case needs a process whose rights are
            // checked; the assertion stops the test if that cannot be had. The scope ends before
            // the folder's mode is put back.
            CFileModesObeyed obey;
            ASSERT_TRUE(obey.Obeyed()) << c.name;
            e = UserStorage::WriteAtomic(path.c_str(), next.data(), next.size());
        }
        // Without write permission on the folder, its files could not be removed at the end of the
        // round.
        chmod(folder.c_str(), 0755);
        EXPECT_EQ(e, c.error) << c.name << ": " << std::strerror(e);
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) {
            std::string bytes;
            ASSERT_EQ(UserStorage::ReadWhole(path.c_str(), bytes), 0) << c.name;
            EXPECT_EQ(bytes, old) << c.name;
        }
        // symlink_status does not follow links, so the entry itself has to be gone, whatever it
        // points to.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path + ".tmp", ec))) << c.name;
    }
}

// Two writers of one save at once (the save thread and a write through the
// mount): every state the file is seen in is one whole write, never the two
// mixed, and the file ends as one of them.
TEST(SaveCrash, TwoWritersAtOnceNeverMixTheirBytes) {
    TempDir dir;
    const std::string path = dir.File("progress.sav");
    // Different letters and lengths: a file begun by one writer and ended by the other equals
    // neither string.
    const std::string a(3000000, 'a'), b(2000000, 'b');
    ASSERT_EQ(UserStorage::WriteAtomic(path.c_str(), a.data(), a.size()), 0);
    std::atomic<int> running{2};
    std::atomic<int> mixed{0}, succeeded{0};
    // Both threads run this on the same path; the running count falls at the end, which is what
    // lets the reading loop stop.
    auto writer = [&](const std::string& bytes) {
        for (int i = 0; i < 40; ++i)
            if (UserStorage::WriteAtomic(path.c_str(), bytes.data(), bytes.size()) == 0) ++succeeded;
        --running;
    };
    std::thread first(writer, std::cref(a)), second(writer, std::cref(b));
    while (running.load() > 0) {
        std::string seen;
        // Counted when the read worked and the bytes are neither string; the loop runs while the
        // writers do, so it looks at the file in the midst of their work.
        if (UserStorage::ReadWhole(path.c_str(), seen) == 0 && seen != a && seen != b) ++mixed;
    }
    first.join();
    second.join();
    std::string last;
    ASSERT_EQ(UserStorage::ReadWhole(path.c_str(), last), 0);
    EXPECT_TRUE(last == a || last == b) << last.size() << " bytes";
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_EQ(succeeded.load(), 80) << "neither writer is refused for the other";
}

// The whole-path forms the online Parts use on "/UserStorage/".
TEST_F(SaveTest, WholePathRequestsReachTheUserStorage) {
    // A manager of its own, with a writable native folder at the root: the longer /UserStorage/
    // mount has to take the requests below in place of it.
    FileSystemManager own(nullptr);
    SNativeFilesystemDesc d;
    d.tBasePath.Assign(dir.Path().string().c_str());
    d.uFlags = NATIVE_WRITABLE;
    u32 id = 0;
    ASSERT_EQ(own.MountNative("/", d, 0, &id), 0u);
    EXPECT_GE(id, 1u);
    ASSERT_EQ(CUserStorageFilesystem::Mount(&own, nullptr), 0u);
    char out[] = "cloud copy";
    Pointer<IFileRequest> w;
    own.WriteAsync(w, "/UserStorage/fav.bin?userid=7", SFileBuffer{out, 10}, 0, 10);
    w->Wait();
    EXPECT_EQ(w->GetStatus(), u32(FILE_OK));
    // Zeroed and longer than the ten bytes read, so the text is terminated for the string
    // comparison.
    char in[16] = {};
    Pointer<IFileRequest> r;
    own.ReadAsync(r, "/UserStorage/fav.bin?userid=7", SFileBuffer{in, sizeof in}, 0, 10);
    r->Wait();
    EXPECT_EQ(r->GetStatus(), u32(FILE_OK));
    EXPECT_STREQ(in, "cloud copy");
    struct Case {
        const char* path;
        bool ok;
    } cases[] = {
        {"/UserStorage/fav.bin?userid=7", true},
        {"/UserStorage/fav.bin?userid=8", false},
        {"/UserStorage/../fav.bin?userid=7", false},
    };
    for (const Case& c : cases) {
        Pointer<IFileRequest> q;
        own.QueryAsync(q, c.path, 0);
        ASSERT_TRUE(q) << c.path;
        q->Wait();
        EXPECT_EQ(q->GetStatus() == FILE_OK, c.ok) << c.path;
    }
    Pointer<IFileRequest> missing;
    own.ReadAsync(missing, "/UserStorage/none.bin?userid=7", SFileBuffer{in, sizeof in}, 0, 4);
    missing->Wait();
    EXPECT_NE(missing->GetStatus(), u32(FILE_OK));
}

// A write that fails part-way (a file size limit: EFBIG, as a full disk
// fails) reports the error and leaves the last good save as it was.
TEST(SaveCrash, WriteCutAtAnyByteKeepsTheLastGoodSave) {
    TempDir dir;
    const std::string path = dir.File("progress.sav");
    SavePackage::SPackage a, b;
    a.number = 1;
    a.sections.push_back({"QBLive", "old progress"});
    b.number = 2;
    b.sections.push_back({"QBLive", std::string(200000, 'b')});
    const std::vector<u8> bytesA = SavePackage::Write(a), bytesB = SavePackage::Write(b);
    // Limits in bytes: nothing at all, one byte, 27 bytes, half, and all but the last. With a
    // 24-byte header and one length byte, 27 ends inside the section name, after "QB"; the last
    // cut lacks only a byte of the checksum.
    const u64 cuts[] = {0, 1, 27, bytesB.size() / 2, bytesB.size() - 1};
    for (const u64 cut : cuts) {
        ASSERT_EQ(UserStorage::WriteAtomic(path.c_str(), bytesA.data(), bytesA.size()), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Nothing but system calls here: the parent may hold locks.
            signal(SIGXFSZ, SIG_IGN);
            // The signal ignored above would end the process by default when a write passes the
            // limit; ignored, the write fails with EFBIG. The limit holds for the child alone.
            const rlimit limit{rlim_t(cut), rlim_t(cut)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(100);
            // The errno value travels to the parent as the exit status, which has room for eight
            // bits; 100 above marks a limit that could not be set.
            _exit(UserStorage::WriteAtomic(path.c_str(), bytesB.data(), bytesB.size()) & 0xff);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "cut " << cut;
        EXPECT_EQ(WEXITSTATUS(status), EFBIG) << "cut " << cut;
        std::string bytes;
        ASSERT_EQ(UserStorage::ReadWhole(path.c_str(), bytes), 0);
        SavePackage::SPackage got;
        ASSERT_EQ(SavePackage::Read(reinterpret_cast<const u8*>(bytes.data()), bytes.size(), got), SavePackage::OK)
            << "cut " << cut;
        EXPECT_EQ(got.number, 1u) << "cut " << cut;
        // The temporary file is cleaned away by the failed write itself, as no later one has run.
        EXPECT_FALSE(std::filesystem::exists(path + ".tmp")) << "cut " << cut;
    }
}

// A save the device refuses is reported as failed, stays to be written, and
// the next save once the device works writes it.
TEST_F(SaveTest, AFailedWriteIsReportedAndTheSaveStaysToBeWritten) {
    manager->InitialiseUser(7);
    manager->LoadSection(7, CFixedString<32>("QBLive"));
    Settle();
    ASSERT_TRUE(manager->SetSectionData(7, "QBLive", "career: 3 stars"));
    // The user's save folder replaced by a file: every write there fails.
    const std::filesystem::path folder = std::filesystem::path(SavePath(7, "Progress")).parent_path();
    std::filesystem::remove_all(folder);
    // No save has been written yet, so the parent folder may be missing too.
    std::filesystem::create_directories(folder.parent_path());
    { std::ofstream(folder.string()) << "x"; }
    ASSERT_TRUE(std::filesystem::is_regular_file(folder));
    log.lines.clear();
    manager->SaveSection(7, CFixedString<32>("QBLive"));
    Settle();
    // 16 reports a failure of the device or its folders, apart from the 5 of a damaged save.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"saved Progress 16"}));
    // The data stays marked as unsaved, so another SaveSection can write it without SetSectionData
    // being called again.
    EXPECT_TRUE(manager->HasPendingSaves());

    std::filesystem::remove(folder);
    log.lines.clear();
    // Only the blocking file was removed; the write has to make the missing folder itself.
    manager->SaveSection(7, CFixedString<32>("QBLive"));
    Settle();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"saved Progress 0"}));
    EXPECT_FALSE(manager->HasPendingSaves());
    std::string bytes;
    ASSERT_EQ(UserStorage::ReadWhole(SavePath(7, "Progress").c_str(), bytes), 0);
    SavePackage::SPackage got;
    ASSERT_EQ(SavePackage::Read(reinterpret_cast<const u8*>(bytes.data()), bytes.size(), got), SavePackage::OK);
    ASSERT_NE(got.Find("QBLive"), nullptr);
    EXPECT_EQ(got.Find("QBLive")->data, "career: 3 stars");
}

// A section past the size a save holds is refused where it is given: saved,
// the whole save would read back as damaged. The largest one is kept.
TEST_F(SaveTest, ASectionPastTheSaveSizeIsRefusedAndTheLargestIsKept) {
    manager->InitialiseUser(7);
    manager->LoadSection(7, CFixedString<32>("QBLive"));
    Settle();
    ASSERT_TRUE(manager->SetSectionData(7, "QBLive", "career: 3 stars"));
    EXPECT_FALSE(manager->SetSectionData(7, "QBLive", std::string(SavePackage::kMaxSectionSize + 1, 'x')));
    std::string data;
    ASSERT_TRUE(manager->GetSectionData(7, "QBLive", data));
    // Compared inside EXPECT_TRUE so that a failure prints a size and not the whole section.
    EXPECT_TRUE(data == "career: 3 stars") << data.size() << " bytes";

    const std::string largest(SavePackage::kMaxSectionSize, 'y');
    ASSERT_TRUE(manager->SetSectionData(7, "QBLive", largest));
    log.lines.clear();
    manager->SaveSection(7, CFixedString<32>("QBLive"));
    // Queued behind the save, so its result 0 says that the file just written reads back with the
    // largest section in it.
    manager->LoadSection(7, CFixedString<32>("QBLive"));
    Settle();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"saved Progress 0", "load Progress 0"}));
    ASSERT_TRUE(manager->GetSectionData(7, "QBLive", data));
    EXPECT_TRUE(data == largest) << data.size() << " bytes";
}

// The configuration holds a slot to what a save holds, but a package read
// from the device keeps the sections it does not name: with every section
// of a full slot set, the package would hold one more than a save does, and
// written it would read back as damaged. The save on the device stays.
TEST_F(SaveTest, ASaveWithMoreSectionsThanASaveHoldsLeavesTheDeviceSaveReadable) {
    std::string config = "<SaveConfig><Save Name=\"Progress\">";
    for (u32 i = 0; i < SavePackage::kMaxSections; ++i) config += "<Section Name=\"S" + std::to_string(i) + "\"/>";
    config += "</Save></SaveConfig>";
    SavePackage::SPackage onDevice;
    onDevice.format = 3;
    onDevice.number = 9;
    onDevice.sections.push_back({"Kept", "a section no configuration names"});
    const std::vector<u8> written = SavePackage::Write(onDevice);
    const std::string path = SavePath(7, "Progress");
    ASSERT_EQ(UserStorage::WriteAtomic(path.c_str(), written.data(), written.size()), 0);
    ASSERT_TRUE(manager->LoadConfigText(config.c_str(), config.size()));
    manager->InitialiseUser(7);
    for (u32 i = 0; i < SavePackage::kMaxSections; ++i)
        manager->LoadSection(7, CFixedString<32>(("S" + std::to_string(i)).c_str()));
    Settle();
    // Only S0 has data, so the package comes to Kept and S0 and the first save goes through,
    // although the other sections are open as well.
    ASSERT_TRUE(manager->SetSectionData(7, "S0", "first"));
    log.lines.clear();
    manager->SaveSection(7, CFixedString<32>("S0"));
    Settle();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"saved Progress 0"}));
    // What the device holds after the good save; the refused one must leave these bytes alone.
    std::string before;
    ASSERT_EQ(UserStorage::ReadWhole(path.c_str(), before), 0);

    // Now kMaxSections configured sections carry data, and Kept from the device makes one more.
    for (u32 i = 1; i < SavePackage::kMaxSections; ++i)
        ASSERT_TRUE(manager->SetSectionData(7, ("S" + std::to_string(i)).c_str(), "more"));
    log.lines.clear();
    manager->SaveSection(7, CFixedString<32>("S0"));
    Settle();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"saved Progress 3"}));
    EXPECT_TRUE(manager->HasPendingSaves());
    std::string bytes;
    ASSERT_EQ(UserStorage::ReadWhole(path.c_str(), bytes), 0);
    EXPECT_EQ(bytes, before) << "the save on the device stays";
    SavePackage::SPackage got;
    ASSERT_EQ(SavePackage::Read(reinterpret_cast<const u8*>(bytes.data()), bytes.size(), got), SavePackage::OK);
    // A section no configuration names is carried through saves rather than dropped.
    EXPECT_NE(got.Find("Kept"), nullptr);
    ASSERT_NE(got.Find("S0"), nullptr);
    EXPECT_EQ(got.Find("S0")->data, "first");
}

// Saving a slot whose save was never read (or read as damaged) has nothing
// of the player's to write: the file on the device stays as it was and the
// save is not reported as done.
TEST_F(SaveTest, ASaveOfAnUnreadSlotLeavesTheFileOnTheDevice) {
    SavePackage::SPackage p;
    p.format = 3;
    p.number = 9;
    p.sections.push_back({"QBLive", "career: 40 stars"});
    const std::vector<u8> good = SavePackage::Write(p);
    std::vector<u8> damaged = good;
    // Changes the last letter of the section's name under the old checksum.
    damaged[30] ^= 1;
    struct Case {
        const char* name;
        std::vector<u8> bytes;
        bool initialise;
        // The events expected, in order; 15 is the answer to saving a slot with nothing read, 5
        // the damage found by the reads.
        std::vector<std::string> events;
    } cases[] = {
        {"never read", good, false, {"saved Progress 15"}},
        {"damaged", damaged, true, {"init Progress 5", "init Options 8", "load Progress 5", "saved Progress 15"}},
    };
    for (const Case& c : cases) {
        const std::string path = SavePath(7, "Progress");
        ASSERT_EQ(UserStorage::WriteAtomic(path.c_str(), c.bytes.data(), c.bytes.size()), 0);
        // A fresh manager has not read anything, which the first case depends on; the fixture's
        // own subscriptions stay in place and log its events too.
        manager = std::make_unique<SaveManager>(nullptr, storage, 3);
        ASSERT_TRUE(manager->LoadConfigText(kConfig, std::strlen(kConfig)));
        log.lines.clear();
        if (c.initialise) {
            manager->InitialiseUser(7);
            manager->LoadSection(7, CFixedString<32>("QBLive"));
        }
        manager->SaveSection(7, CFixedString<32>("QBLive"));
        Settle();
        EXPECT_EQ(log.lines, c.events) << c.name;
        std::string bytes;
        ASSERT_EQ(UserStorage::ReadWhole(path.c_str(), bytes), 0);
        EXPECT_EQ(bytes, std::string(c.bytes.begin(), c.bytes.end())) << c.name;
    }
}

// A pipe where the save should be: the save thread's open would wait for a
// writer for good, and the manager's end would wait for the save thread.
TEST_F(SaveTest, APipeInTheSavesPlaceIsADeviceFailureNotAWait) {
    const std::string path = SavePath(7, "Progress");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    const CWatchdog guard("reading a pipe in a save's place", std::chrono::seconds(10));
    std::string bytes = "kept";
    // A failed read leaves the caller's string untouched, which the "kept" text shows.
    EXPECT_EQ(UserStorage::ReadWhole(path.c_str(), bytes), ENXIO);
    EXPECT_EQ(bytes, "kept");
    manager->InitialiseUser(7);
    manager->LoadSection(7, CFixedString<32>("QBLive"));
    Settle();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"init Progress 16", "init Options 8", "load Progress 16"}));
    // Done here, while the watchdog is still running, so that a worker stuck on the pipe would be
    // caught; TearDown's own reset then finds nothing to do.
    manager.reset();
}

// A save the device cannot read is a device failure, not a damaged save
// that the player would be asked to delete.
TEST_F(SaveTest, AReadErrorIsNotTakenForADamagedSave) {
    const std::string path = SavePath(7, "Progress");
    std::filesystem::create_directories(path);  // opens, but every read fails
    std::string bytes = "kept";
    EXPECT_EQ(UserStorage::ReadWhole(path.c_str(), bytes), EISDIR);
    EXPECT_EQ(bytes, "kept");
    manager->InitialiseUser(7);
    manager->LoadSection(7, CFixedString<32>("QBLive"));
    Settle();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"init Progress 16", "init Options 8", "load Progress 16"}));
}

// A user initialised again (signed in once more, or a save flow started over)
// keeps what it changed and has not written yet; a save with nothing unsaved
// takes what the device holds now.
TEST_F(SaveTest, InitialisingAgainKeepsUnsavedChanges) {
    SavePackage::SPackage p;
    p.format = 3;
    p.sections.push_back({"QBLive", "career: 1 star"});
    const std::vector<u8> onDevice = SavePackage::Write(p);
    const std::string path = SavePath(7, "Progress");
    ASSERT_EQ(UserStorage::WriteAtomic(path.c_str(), onDevice.data(), onDevice.size()), 0);
    manager->InitialiseUser(7);
    manager->LoadSection(7, CFixedString<32>("QBLive"));
    Settle();
    ASSERT_TRUE(manager->SetSectionData(7, "QBLive", "career: 2 stars"));

    log.lines.clear();
    // Starts a second read of the slot while the 2-star change is unsaved.
    manager->InitialiseUser(7);
    Settle();
    // The read itself succeeds; what it brought is not taken over the unsaved data.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"init Progress 0", "init Options 8"}));
    std::string data;
    ASSERT_TRUE(manager->GetSectionData(7, "QBLive", data));
    EXPECT_EQ(data, "career: 2 stars");
    EXPECT_TRUE(manager->HasPendingSaves());
    manager->SaveSection(7, CFixedString<32>("QBLive"));
    Settle();
    std::string bytes;
    ASSERT_EQ(UserStorage::ReadWhole(path.c_str(), bytes), 0);
    SavePackage::SPackage got;
    ASSERT_EQ(SavePackage::Read(reinterpret_cast<const u8*>(bytes.data()), bytes.size(), got), SavePackage::OK);
    ASSERT_NE(got.Find("QBLive"), nullptr);
    EXPECT_EQ(got.Find("QBLive")->data, "career: 2 stars");

    // Everything written: the device's newer copy is taken.
    p.number = got.number + 1;
    p.sections[0].data = "career: 5 stars";
    const std::vector<u8> newer = SavePackage::Write(p);
    ASSERT_EQ(UserStorage::WriteAtomic(path.c_str(), newer.data(), newer.size()), 0);
    manager->InitialiseUser(7);
    Settle();
    // No LoadSection was needed: the section stayed open through the new initialisation.
    ASSERT_TRUE(manager->GetSectionData(7, "QBLive", data));
    EXPECT_EQ(data, "career: 5 stars");
    EXPECT_FALSE(manager->HasPendingSaves());
}

// A read asked for before a change that was then saved comes back with the
// device's copy from before that save: the change stays, in memory and in the
// next write.
TEST_F(SaveTest, AReadQueuedBeforeASavedChangeDoesNotBringTheOlderSaveBack) {
    // Two ways to queue a read of the same file: QBTV shares the Progress slot with QBLive, and an
    // initialisation reads each slot.
    struct SCase {
        const char* name;
        std::function<void(SaveManager&)> read;
    };
    const SCase cases[] = {
        {"another section loaded", [](SaveManager& m) { m.LoadSection(7, CFixedString<32>("QBTV")); }},
        {"user initialised again", [](SaveManager& m) { m.InitialiseUser(7); }},
    };
    const std::string path = SavePath(7, "Progress");
    for (const SCase& c : cases) {
        SavePackage::SPackage p;
        p.format = 3;
        p.sections.push_back({"QBLive", "career: 1 star"});
        const std::vector<u8> onDevice = SavePackage::Write(p);
        ASSERT_EQ(UserStorage::WriteAtomic(path.c_str(), onDevice.data(), onDevice.size()), 0);
        manager = std::make_unique<SaveManager>(nullptr, storage, 3);
        ASSERT_TRUE(manager->LoadConfigText(kConfig, std::strlen(kConfig)));
        manager->InitialiseUser(7);
        manager->LoadSection(7, CFixedString<32>("QBLive"));
        Settle();

        // Results are handed over only by Update, so the read's result
        // arrives after the change and its save whenever the worker runs it.
        c.read(*manager);
        // Changed while the read is still unanswered, so the 1-star copy is the older of the two
        // when its result is handed over.
        ASSERT_TRUE(manager->SetSectionData(7, "QBLive", "career: 2 stars")) << c.name;
        manager->SaveSection(7, CFixedString<32>("QBLive"));
        Settle();
        std::string data;
        ASSERT_TRUE(manager->GetSectionData(7, "QBLive", data)) << c.name;
        EXPECT_EQ(data, "career: 2 stars") << c.name;

        // A second save writes out what memory holds now, so text rolled back by the read would
        // reach the file here.
        manager->SaveSection(7, CFixedString<32>("QBLive"));
        Settle();
        std::string bytes;
        ASSERT_EQ(UserStorage::ReadWhole(path.c_str(), bytes), 0);
        SavePackage::SPackage got;
        ASSERT_EQ(SavePackage::Read(reinterpret_cast<const u8*>(bytes.data()), bytes.size(), got), SavePackage::OK);
        ASSERT_NE(got.Find("QBLive"), nullptr) << c.name;
        EXPECT_EQ(got.Find("QBLive")->data, "career: 2 stars") << c.name;
        // The planted package has number 0 and two saves follow. A header taken from the late read
        // would have started the count over and left 1.
        EXPECT_EQ(got.number, 2u) << c.name;
    }
}

// A read asked for before the save was deleted answers after the delete: the
// deleted save is not opened again, and no later write brings it back.
TEST_F(SaveTest, AReadQueuedBeforeADeleteDoesNotOpenTheDeletedSaveAgain) {
    struct SCase {
        const char* name;
        std::function<void(SaveManager&)> read;
    };
    const SCase cases[] = {
        {"another section loaded", [](SaveManager& m) { m.LoadSection(7, CFixedString<32>("QBTV")); }},
        {"user initialised again", [](SaveManager& m) { m.InitialiseUser(7); }},
    };
    const std::string path = SavePath(7, "Progress");
    for (const SCase& c : cases) {
        SavePackage::SPackage p;
        p.format = 3;
        p.sections.push_back({"QBLive", "career: 1 star"});
        const std::vector<u8> onDevice = SavePackage::Write(p);
        ASSERT_EQ(UserStorage::WriteAtomic(path.c_str(), onDevice.data(), onDevice.size()), 0);
        manager = std::make_unique<SaveManager>(nullptr, storage, 3);
        ASSERT_TRUE(manager->LoadConfigText(kConfig, std::strlen(kConfig)));
        manager->InitialiseUser(7);
        manager->LoadSection(7, CFixedString<32>("QBLive"));
        Settle();

        c.read(*manager);
        // Queued after the read and before its answer, so the read may well have found the file.
        manager->DeleteSave(7, CFixedString<32>("Progress"));
        Settle();
        EXPECT_EQ(manager->IsSectionOpen(7, CFixedString<32>("QBLive")), 0u) << c.name;
        EXPECT_EQ(manager->IsSectionOpen(7, CFixedString<32>("QBTV")), 0u) << c.name;

        log.lines.clear();
        // With nothing read since the delete, the save has nothing to write and answers 15.
        manager->SaveSection(7, CFixedString<32>("QBTV"));
        Settle();
        EXPECT_EQ(log.lines, (std::vector<std::string>{"saved Progress 15"})) << c.name;
        std::string bytes;
        EXPECT_NE(UserStorage::ReadWhole(path.c_str(), bytes), 0) << c.name << ": the deleted save came back";

        // Read again after the delete, the save opens as a new one.
        manager->LoadSection(7, CFixedString<32>("QBLive"));
        Settle();
        EXPECT_EQ(manager->IsSectionOpen(7, CFixedString<32>("QBLive")), 1u) << c.name;
        // A text that differs from the expected empty one, so the check shows that the call stored
        // something.
        std::string data = "unset";
        ASSERT_TRUE(manager->GetSectionData(7, "QBLive", data)) << c.name;
        EXPECT_EQ(data, "") << c.name;
    }
}

// A write through the mount that fails part-way (a file size limit: EFBIG, as
// a full disk fails) reports the failure and leaves the file as it was.
TEST_F(SaveTest, AFailedWriteThroughTheMountLeavesTheFileAsItWas) {
    const char* path = "/UserStorage/Cloud/fav.db?userid=8";
    const std::string rel = "userstorage/8/private/cloud/fav.db";
    const std::string old = "favourites: 3 songs";
    const std::string next(100000, 'n');
    const u64 cuts[] = {0, 1, next.size() / 2, next.size() - 1};
    for (const u64 cut : cuts) {
        Write(rel, old);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{rlim_t(cut), rlim_t(cut)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(100);
            // The child builds its own filesystem and opens the file for writing; the old contents
            // must outlive that open as well as the failed write.
            CUserStorageFilesystem fs;
            Pointer<IFileHandle> h;
            fs.OpenWrite(h, path, 0);
            if (!h) _exit(101);
            Pointer<IFileRequest> r;
            h->Write(r, SFileBuffer{const_cast<char*>(next.data()), next.size()}, 0, 0, next.size());
            r->Wait();
            // Leaves through _exit, so the test framework copied by the fork does not run on in
            // the child; the parent compares the request's status with FILE_WRITE_FAILED.
            _exit(int(r->GetStatus()));
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "cut " << cut;
        EXPECT_EQ(WEXITSTATUS(status), int(FILE_WRITE_FAILED)) << "cut " << cut;
        const std::string after = Read(rel);
        EXPECT_TRUE(after == old) << "cut " << cut << ": " << after.size() << " bytes";
        EXPECT_FALSE(std::filesystem::exists(dir.File(rel + ".tmp"))) << "cut " << cut;
    }

    // Writes that work leave the bytes an in-place writer would: a new file
    // from the handle's first write, later writes over it and past its end.
    CUserStorageFilesystem fs;
    Pointer<IFileHandle> h;
    fs.OpenWrite(h, path, 0);
    ASSERT_TRUE(h);
    // Waits for each request, so the writes below apply in the order given.
    auto write = [&](u64 offset, const std::string& bytes) {
        Pointer<IFileRequest> r;
        h->Write(r, SFileBuffer{const_cast<char*>(bytes.data()), bytes.size()}, 0, offset, bytes.size());
        r->Wait();
        EXPECT_EQ(r->GetStatus(), u32(FILE_OK));
        EXPECT_EQ(r->GetTransferred(), bytes.size());
    };
    // The handle's first write begins a new file: the old text is gone, and the two bytes before
    // offset 2 read as zeros, which gives five bytes.
    write(2, "llo");
    EXPECT_EQ(Read(rel), std::string("\0\0llo", 5));
    write(0, "he");
    // Begins at offset 5, the end of "hello", so the file grows to 11 bytes.
    write(5, " world");
    EXPECT_EQ(Read(rel), "hello world");
    write(0, "J");
    EXPECT_EQ(Read(rel), "Jello world");
    Pointer<IFileRequest> info;
    h->GetInfo(info, 0);
    info->Wait();
    EXPECT_EQ(info->GetSize(), 11u);
    h.Reset();
    EXPECT_EQ(Read(rel), "Jello world");
}

// A section's bytes beyond what a package may hold would be written whole
// and then refuse the next load, taking the slot's other sections with it.
TEST_F(SaveTest, SectionBytesPastThePackageLimitAreRefusedAndTheSaveStaysReadable) {
    struct CSession final : ISessionData {
        std::string values;
        void SaveValues(std::string& out) override { out = values; }
        void RestoreValues(const std::string& d) override { values = d; }
    };
    struct CDirectory final : ISessionDirectory {
        CSession session;
        // No session is found by instance, so values reach the manager by type alone, through the
        // "Session" rule in kConfig.
        ISessionData* FindSession(u32, const char*, const char*) override { return nullptr; }
        ISessionData* FindSessionOfType(u32 user, const char* type) override {
            return user == 7 && std::string(type) == "Session" ? &session : nullptr;
        }
    } directory;
    storage->SetSessionDirectory(&directory);
    manager->InitialiseUser(7);
    manager->LoadSection(7, CFixedString<32>("QBLive"));
    manager->LoadSection(7, CFixedString<32>("Settings"));
    Settle();

    // The limit itself is allowed; one byte more is refused and leaves the data already held.
    const std::string atLimit(SavePackage::kMaxSectionSize, 'a');
    const std::string pastLimit(SavePackage::kMaxSectionSize + 1, 'b');
    ASSERT_TRUE(manager->SetSectionData(7, "QBLive", atLimit));
    EXPECT_FALSE(manager->SetSectionData(7, "QBLive", pastLimit));
    std::string held;
    ASSERT_TRUE(manager->GetSectionData(7, "QBLive", held));
    EXPECT_TRUE(held == atLimit) << held.size() << " bytes held";
    // Session values past the limit leave the section's earlier values.
    directory.session.values = "volume=3";
    // Saving Settings collects its data from the session rather than from SetSectionData, so this
    // writes volume=3.
    manager->SaveSection(7, CFixedString<32>("Settings"));
    Settle();
    directory.session.values = pastLimit;
    manager->SaveSection(7, CFixedString<32>("Settings"));
    manager->SaveSection(7, CFixedString<32>("QBLive"));
    // Cleared after the requests are queued: the events come only with the frames that Settle
    // runs.
    log.lines.clear();
    Settle();
    // Options is saved without an error although the session offered too much: its section is
    // written with the volume=3 it had.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"saved Options 0", "saved Progress 0"}));

    manager = std::make_unique<SaveManager>(nullptr, storage, 3);
    ASSERT_TRUE(manager->LoadConfigText(kConfig, std::strlen(kConfig)));
    manager->InitialiseUser(7);
    manager->LoadSection(7, CFixedString<32>("QBLive"));
    manager->LoadSection(7, CFixedString<32>("Settings"));
    log.lines.clear();
    // Emptied before the frames run, so volume=3 can return only from the file.
    directory.session.values.clear();
    Settle();
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"init Progress 0", "init Options 0", "load Progress 0", "load Options 0"}));
    ASSERT_TRUE(manager->GetSectionData(7, "QBLive", held));
    EXPECT_TRUE(held == atLimit) << held.size() << " bytes held";
    EXPECT_EQ(directory.session.values, "volume=3");
    storage->SetSessionDirectory(nullptr);
}

// A save file whose size no buffer can hold (here a sparse one) is a read
// error like any other, not an allocation failure that ends the worker.
TEST_F(SaveTest, ASaveFileTooLargeToHoldReadsAsAReadError) {
    // The shift by 40 asks for 1 TiB. Where the machine grants it, ReadWhole could succeed and the
    // test would prove nothing, so it is skipped.
    if (!HugeAllocationFails(size_t(1) << 40)) GTEST_SKIP() << "this machine hands out such a buffer";
    const std::string path = SavePath(7, "Progress");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // Sets the size without storing data, so the file takes next to no space on a filesystem
        // with sparse files.
        ASSERT_EQ(ftruncate(fileno(f), off_t(1) << 40), 0);
        std::fclose(f);
    }
    std::string bytes = "kept";
    EXPECT_EQ(UserStorage::ReadWhole(path.c_str(), bytes), ENOMEM);
    EXPECT_EQ(bytes, "kept");
    manager->InitialiseUser(7);
    Settle();
    // Counted as a read failure, 16, and the worker goes on to the next slot.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"init Progress 16", "init Options 8"}));
}

// A slot is one package: a configuration whose slot has more sections than a
// package holds (its sessions' sections counted) would save files that every
// load reads as damaged, so it is refused.
TEST_F(SaveTest, ASlotWithMoreSectionsThanAPackageHoldsRefusesTheConfiguration) {
    // Builds a slot called Big with the sections S0 onwards, and on request adds session rules
    // that point at it.
    auto config = [](u32 sections, bool session) {
        std::string c = "<SaveConfig><Save Name=\"Big\">";
        for (u32 i = 0; i < sections; ++i) c += "<Section Name=\"S" + std::to_string(i) + "\"/>";
        c += "</Save><Save Name=\"Options\"><Section Name=\"Settings\"/></Save>";
        // Both rules are named Career and together take up one place in the slot: kMaxSections - 1
        // sections still load with them, kMaxSections do not.
        if (session) c += "<Session Name=\"Career\" SectionName=\"S0\"/><Session Name=\"Career\" SectionName=\"S1\"/>";
        return c + "</SaveConfig>";
    };
    struct {
        u32 sections;
        bool session;
        bool loads;
    } cases[] = {
        {SavePackage::kMaxSections, false, true},
        {SavePackage::kMaxSections + 1, false, false},
        {SavePackage::kMaxSections - 1, true, true},  // one session section, in two rules
        {SavePackage::kMaxSections, true, false},
    };
    for (const auto& c : cases) {
        const std::string text = config(c.sections, c.session);
        EXPECT_EQ(manager->LoadConfigText(text.data(), text.size()), c.loads) << c.sections << " " << c.session;
    }

    // The largest slot saves and loads back whole.
    const std::string text = config(SavePackage::kMaxSections, false);
    ASSERT_TRUE(manager->LoadConfigText(text.data(), text.size()));
    manager->InitialiseUser(7);
    for (u32 i = 0; i < SavePackage::kMaxSections; ++i)
        manager->LoadSection(7, CFixedString<32>(("S" + std::to_string(i)).c_str()));
    Settle();
    for (u32 i = 0; i < SavePackage::kMaxSections; ++i)
        ASSERT_TRUE(manager->SetSectionData(7, ("S" + std::to_string(i)).c_str(), "v" + std::to_string(i)));
    log.lines.clear();
    // Naming one section writes its whole slot, which is why a save of S0 brings all the others to
    // the file.
    manager->SaveSection(7, CFixedString<32>("S0"));
    Settle();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"saved Big 0"}));
    std::string bytes;
    ASSERT_EQ(UserStorage::ReadWhole(SavePath(7, "Big").c_str(), bytes), 0);
    SavePackage::SPackage read;
    ASSERT_EQ(SavePackage::Read(reinterpret_cast<const u8*>(bytes.data()), bytes.size(), read), u32(SavePackage::OK));
    EXPECT_EQ(read.sections.size(), size_t(SavePackage::kMaxSections));
}

// A deleted save is gone only once its folder's entry reached the disk: a
// power cut before that brings it back.
TEST_F(SaveTest, ADeletedSaveIsSyncedOutOfItsFolder) {
    const std::string path = SavePath(7, "Progress");
    const std::vector<u8> bytes = SavePackage::Write(SavePackage::SPackage());
    ASSERT_EQ(UserStorage::WriteAtomic(path.c_str(), bytes.data(), bytes.size()), 0);
    // Resolved while the folder surely exists, and made canonical because the log holds the paths
    // that /proc/self/fd gives, which have no symbolic links in them.
    const std::string folder = std::filesystem::canonical(std::filesystem::path(path).parent_path()).string();
    // Started after the file is in place, so the syncs of that write do not count.
    FsyncLog::Start();
    manager->DeleteSave(7, CFixedString<32>("Progress"));
    Settle();
    const std::vector<std::string> synced = FsyncLog::Stop();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"deleted Progress"}));
    EXPECT_FALSE(std::filesystem::exists(path));
    std::string seen;
    for (const std::string& s : synced) seen += " " + s;
    EXPECT_TRUE(std::find(synced.begin(), synced.end(), folder) != synced.end()) << "not synced:" << seen;
}

// The save packer's numbers come back from the package as they were given;
// one the package's field cannot hold is refused, not written cut or
// saturated.
TEST(SavePacker, NumbersReadBackAsGivenOrAreRefused) {
    // Each field has its own width: 16 bits for the format, 32 for the number, 64 for the time.
    // The first row holds the largest value of each, and later rows go one past each of them. An
    // attribute left out counts as 0, but one present and empty is refused.
    const struct {
        const char* attributes;
        bool builds;
        u16 format;
        u32 number;
        u64 time;
    } cases[] = {
        {"Format=\"65535\" Number=\"4294967295\" Time=\"18446744073709551615\"", true, 65535, 4294967295u,
         18446744073709551615ull},
        {"Format=\"0\" Number=\"0\" Time=\"0\"", true, 0, 0, 0},
        {"", true, 0, 0, 0},
        {"Format=\"65536\"", false, 0, 0, 0},
        {"Number=\"4294967296\"", false, 0, 0, 0},
        {"Number=\"-1\"", false, 0, 0, 0},
        {"Time=\"18446744073709551616\"", false, 0, 0, 0},
        {"Format=\"3x\"", false, 0, 0, 0},
        {"Time=\"\"", false, 0, 0, 0},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        const std::string source = dir.File("save.xml"), out = dir.File("save.sav");
        std::ofstream(source, std::ios::binary)
            << "<Save " << c.attributes << "><Section Name=\"QBLive\">stars=12</Section></Save>\n";
        // A file from the round before would pass for this round's output.
        std::filesystem::remove(out);
        const std::string command =
            "'" ENGINE_BINARY_DIR "/tools/savepack/savepack' '" + source + "' '" + out + "' 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()) == 0, c.builds);
        // A refused source leaves no output file behind.
        EXPECT_EQ(std::filesystem::exists(out), c.builds);
        if (!c.builds) continue;
        std::string bytes;
        ASSERT_EQ(UserStorage::ReadWhole(out.c_str(), bytes), 0);
        SavePackage::SPackage p;
        ASSERT_EQ(SavePackage::Read(reinterpret_cast<const u8*>(bytes.data()), bytes.size(), p), SavePackage::OK);
        EXPECT_EQ(p.format, c.format);
        EXPECT_EQ(p.number, c.number);
        EXPECT_EQ(p.time, c.time);
        ASSERT_EQ(p.sections.size(), 1u);
        EXPECT_EQ(p.sections[0].data, "stars=12");
    }
}

// A file deleted through the mount, by any handle it opens, is gone only once
// its folder's entry reached the disk.
TEST_F(SaveTest, AFileDeletedThroughTheMountIsSyncedOutOfItsFolder) {
    const char* path = "/UserStorage/Cloud/fav.db?userid=8";
    const std::string rel = "userstorage/8/private/cloud/fav.db";
    CUserStorageFilesystem fs;
    // Covers a handle for reading, one for updating and one for writing; the second letter of the
    // mode tells the first two apart.
    for (const char* mode : {"rb", "r+b", "wb"}) {
        Write(rel, "favourites");
        const std::string folder = std::filesystem::canonical((dir.Path() / rel).parent_path()).string();
        Pointer<IFileHandle> h;
        if (mode[0] == 'w')
            fs.OpenWrite(h, path, 0);
        else if (mode[1] == '+')
            fs.OpenUpdate(h, path, 0);
        else
            fs.OpenRead(h, path);
        ASSERT_TRUE(h) << mode;
        // Started once the handle is open, so a sync done by the open cannot stand in for that of
        // the delete.
        FsyncLog::Start();
        Pointer<IFileRequest> r;
        h->Delete(r, 0);
        r->Wait();
        const std::vector<std::string> synced = FsyncLog::Stop();
        EXPECT_EQ(r->GetStatus(), u32(FILE_OK)) << mode;
        EXPECT_FALSE(std::filesystem::exists(dir.File(rel))) << mode;
        std::string seen;
        for (const std::string& s : synced) seen += " " + s;
        EXPECT_TRUE(std::find(synced.begin(), synced.end(), folder) != synced.end()) << mode << " not synced:" << seen;
    }
}

namespace {
// A save's bytes with their checksum made to match, as a save edited by hand
// or written by a faulty writer would carry.
std::vector<u8> Resealed(std::vector<u8> body) {
    // The checksum covers the bytes before it and follows them low byte first, as a written
    // package ends; the "good one" case below depends on this matching.
    const uLong crc = crc32(0, body.data(), uInt(body.size()));
    for (int i = 0; i < 4; ++i) body.push_back(u8(crc >> (8 * i)));
    return body;
}
// Takes the four checksum bytes off, so a test can alter the body and have Resealed put a matching
// one on.
std::vector<u8> Unsealed(const SavePackage::SPackage& p) {
    std::vector<u8> v = SavePackage::Write(p);
    v.resize(v.size() - 4);
    return v;
}
}  // namespace

// The checksum only says the bytes are the ones written: a save whose layout
// is wrong is refused all the same, and nothing of it is taken.
TEST(SavePackageRead, AMalformedSaveWithAMatchingChecksumIsRefused) {
    // Unsealed this is 42 bytes: a header of 24, then for each section a length byte, its name of
    // one letter, four bytes of data length and three of data, 9 in all. The offsets changed below
    // follow from that: the second section starts at 33 and its data length at 35, which is 42 -
    // 7.
    SavePackage::SPackage two;
    two.sections = {{"A", "one"}, {"B", "two"}};
    SavePackage::SPackage same = two;
    // Write does not refuse a repeated name, so finding it is left to Read.
    same.sections[1].name = "A";
    std::vector<u8> trailing = Unsealed(two), intoChecksum = Unsealed(two), tooMany = Unsealed(two),
                    emptyName = Unsealed(two);
    trailing.push_back(0);
    // The last section's length ("two" ends the body) claims the 4 bytes after it.
    intoChecksum[intoChecksum.size() - 7] = 7;
    // Two sections are there, but the count is judged before they are read, hence BAD_SECTION and
    // not TRUNCATED.
    tooMany[20] = u8(SavePackage::kMaxSections + 1);
    // The first section's name length (offset 24) made 0: "A" is then read
    // as the start of its data length.
    emptyName[24] = 0;
    const struct {
        const char* name;
        std::vector<u8> bytes;
        u32 status;
    } cases[] = {
        {"bytes after the last section", Resealed(trailing), SavePackage::TRUNCATED},
        {"a section running into the checksum", Resealed(intoChecksum), SavePackage::TRUNCATED},
        {"two sections of one name", Resealed(Unsealed(same)), SavePackage::BAD_SECTION},
        {"more sections than a save holds", Resealed(tooMany), SavePackage::BAD_SECTION},
        {"a section without a name", Resealed(emptyName), SavePackage::BAD_SECTION},
        {"the good one", Resealed(Unsealed(two)), SavePackage::OK},
    };
    for (const auto& c : cases) {
        SavePackage::SPackage got;
        // A value to recognise: a refused read has to leave the caller's package as it was.
        got.number = 12345;
        EXPECT_EQ(SavePackage::Read(c.bytes.data(), c.bytes.size(), got), c.status) << c.name;
        if (c.status != SavePackage::OK) EXPECT_EQ(got.number, 12345u) << c.name;
        else EXPECT_EQ(got.sections.size(), 2u);
    }
}
