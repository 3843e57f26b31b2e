#pragma once
// The save manager: the save slots and sections of "Configs/Config_Save.xml",
// each slot one save package in the user's save storage. Requests run on
// its own thread; their events are posted from Update, on the game loop,
// in the order the requests were made.
#include "storage/save/save_package.h"
#include "storage/save_data.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CSaveStorage;
class IAllocPool;

class SaveManager final : public CSaveDataManager {
public:
    struct SSlot {
        std::string name;  // the save's name, also the file's ("<name>.sav")
        std::vector<std::string> sections;
    };
    struct SSessionRule {
        std::string session;
        std::string section;
    };

    SaveManager(IAllocPool* heap, CSaveStorage* storage, u32 saveFormat);
    ~SaveManager() override;

    // Reads the slots and sections; false (and the slots kept) for a file
    // that does not read or parse, or a slot with more sections (its
    // sessions' counted) than a save package holds.
    bool LoadConfig(const char* path);
    bool LoadConfigText(const char* text, u64 size);
    const std::vector<SSlot>& GetSlots() const { return m_aSlots; }
    const std::vector<SSessionRule>& GetSessionRules() const { return m_aSessionRules; }

    void AttachStorage(CSaveStorage* storage);
    void DetachStorage();

    // Posts the events of finished requests.
    void Update();
    // 1 while requests are in flight or their events are not posted yet.
    u32 GetState() const;

    u32 InitialiseUser(u32 user) override;
    void DeleteSave(u32 user, const CFixedString<32>& name) override;
    void LoadSection(u32 user, const CFixedString<32>& section) override;
    void CloseSection(u32 user, const CFixedString<32>& section) override;
    u32 IsSectionOpen(u32 user, const CFixedString<32>& section) override;
    void SetStorageValue(u32 value) override;
    bool IsLoadPending() const override { return m_iLoadsPending.load() > 0; }
    bool IsInitialisationPending() const override { return m_iInitsPending.load() > 0; }
    bool HasPendingSaves() const override;

    // The open section's bytes; false when it is not open.
    bool GetSectionData(u32 user, const char* section, std::string& out) const;
    // Replaces the open section's bytes and marks its save dirty; false,
    // changing nothing, when it is not open or the bytes pass the section
    // size a save can hold.
    bool SetSectionData(u32 user, const char* section, const std::string& data);
    // Writes the save holding the section: "EVENT_SAVE_DATA_SAVED"; result 15,
    // and the file left alone, when that save was not read for the user.
    void SaveSection(u32 user, const CFixedString<32>& section);

private:
    enum EJob : u32 { JOB_INITIALISE, JOB_LOAD, JOB_SAVE, JOB_DELETE };
    struct SJob {
        EJob kind;
        u32 user;
        std::string slot;
        std::string section;
        SavePackage::SPackage package;  // what a save writes
        bool unread = false;            // a save of a slot not read: nothing to write
        u64 queuedAt = 0;               // the local change count when queued
    };
    struct SResult {
        EJob kind;
        u32 user;
        std::string slot;
        std::string section;
        i32 result;
        SavePackage::SPackage package;  // what a load or an initialisation read
        u64 queuedAt = 0;
    };
    struct SOpenSave {
        u32 user;
        std::string slot;
        SavePackage::SPackage package;
        std::vector<std::string> openSections;
        bool dirty = false;
        u64 changedAt = 0;  // the local change count at its last change
    };
    struct SDeleted {
        u32 user;
        std::string slot;
        u64 at;  // the local change count of the delete
    };

    const SSlot* SlotOfSection(const std::string& section) const;
    // The package section that keeps a session's values: "@" and its name.
    static bool SessionSectionName(const std::string& session, std::string& out);
    void StoreSessions(u32 user, const std::string& section, SavePackage::SPackage& package);
    void RestoreSessions(u32 user, const std::string& section, const SavePackage::SPackage& package);
    SOpenSave* FindOpen(u32 user, const std::string& slot);
    const SOpenSave* FindOpen(u32 user, const std::string& slot) const;
    void Queue(SJob job);
    void Run();
    SResult RunJob(SJob& job);
    void Post(const SResult& r);
    static bool IsCurrent(const SOpenSave& open, const SResult& r);
    bool DeletedSince(const SResult& r) const;

    IAllocPool* m_pHeap;
    std::atomic<CSaveStorage*> m_pStorage;
    u32 m_uSaveFormat;
    std::vector<SSlot> m_aSlots;
    std::vector<SSessionRule> m_aSessionRules;

    std::vector<SOpenSave> m_aOpen;  // game-loop thread only
    u64 m_uChanges = 0;              // local changes to open saves so far
    std::vector<SDeleted> m_aDeleted;  // the last delete of each save

    mutable std::mutex m_tLock;
    std::condition_variable m_tWake;
    std::deque<SJob> m_aJobs;
    std::deque<SResult> m_aResults;
    std::atomic<u32> m_uInFlight{0};  // queued or running or not yet posted
    std::atomic<i32> m_iLoadsPending{0};
    std::atomic<i32> m_iInitsPending{0};
    std::atomic<i32> m_iSavesPending{0};
    bool m_bStop = false;
    std::thread m_tThread;
};
