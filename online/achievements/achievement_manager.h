#pragma once
// The platform achievements of the signed-in users. For each of up to six
// users the manager keeps the list of the game's achievements with their
// completion as the platform reports it, and reports newly earned ones to
// the platform. All platform traffic runs on the worker thread
// "AchievementThread": the game-loop thread queues commands (load, fetch
// one entry, release a user, report) and once per frame takes over what
// the worker left in each user's staging part. The award evaluation asks
// for an achievement's state and unlocks it; the menus read the list.
//
// Result codes: 0 ready or success, 1 still loading, 2 the platform failed
// the load, 3 no slot for the user (or departing, or no platform player),
// 4 index above 98 or entry not fetched, 5 not on this platform, 6 a
// report taken like 0, 7 the platform failed the report.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/thread/lock.h"
#include "core/thread/thread.h"
#include "online/achievements/achievement_definitions.h"
#include "ui/frontend/achievements_menus.h"

#include <atomic>
#include <memory>
#include <vector>

class IAllocPool;

// An entry of a user's list: the achievement, whether it has been asked
// for, and whether the platform knows it.
struct AchievementEntry {
    AchievementInfo info;
    bool fetched = false;
    bool available = false;
};

// The outcome of one command, shared by the command's job (the worker's
// end, which completes it) and the futures that read it.
class AchievementResultRecord {
public:
    enum EStatus : u32 { kNone = 0, kPending = 1, kDone = 2, kAbandoned = 3 };
    AchievementResultRecord() = default;
    AchievementResultRecord(const AchievementResultRecord&) = delete;
    AchievementResultRecord& operator=(const AchievementResultRecord&) = delete;

    void AddRef() { m_iRefs.fetch_add(1, std::memory_order_relaxed); }
    // The last release deletes the record.
    void Release();
    // Done with the value; the first ending counts.
    void Complete(i32 value);
    // Ended without a result: abandoned, error -1.
    void Abandon();
    void Read(i32& value, u32& status, i32& error);

private:
    std::atomic<i32> m_iRefs{1};
    CMutex m_lock;
    i32 m_iValue = 0;
    u32 m_uStatus = kPending;
    i32 m_iError = 0;
};

// The game's view of a command's outcome, refreshed from its shared record.
class AchievementFuture {
public:
    using EStatus = AchievementResultRecord::EStatus;
    AchievementFuture() = default;
    AchievementFuture(const AchievementFuture& other);
    AchievementFuture& operator=(const AchievementFuture& other);
    ~AchievementFuture();

    // Done at once with the value, sharing no record.
    static AchievementFuture Done(i32 value);
    // Pending on the record (a new reference).
    static AchievementFuture On(AchievementResultRecord* record);

    // Status none, no record.
    void Reset();
    // Copies the record's value, status and error.
    void Refresh();
    u32 GetStatus() const { return m_uStatus; }
    i32 GetValue() const { return m_iValue; }
    i32 GetError() const { return m_iError; }
    bool IsPending() const { return m_uStatus == AchievementResultRecord::kPending; }

private:
    i32 m_iValue = 0;
    i32 m_iError = 0;
    u32 m_uStatus = AchievementResultRecord::kNone;
    AchievementResultRecord* m_pRecord = nullptr;
};

// What the platform back end keeps of one user: the user's handle, whether
// the user's profile is the platform's signed-in player, and the rows of
// the definition table with the completion the platform reported.
struct AchievementUserData {
    u32 user = 0xFFFFFFFFu;
    bool platformProfile = false;
    std::vector<AchievementInfo> infos;
};

// The platform back end. Adding, removing and shutting down run on the
// game-loop thread; the rest on the worker.
class AchievementPlatform {
public:
    virtual ~AchievementPlatform() = default;
    virtual void AddUser(AchievementUserData& data, u32 user) = 0;
    virtual void RemoveUser(AchievementUserData& data, u32 user) = 0;
    // The user's list from the platform; total: the rows on this platform.
    virtual i32 LoadAchievements(AchievementUserData& data, u32& total) = 0;
    virtual i32 ReleaseUser(AchievementUserData& data) = 0;
    virtual i32 GetAchievement(u32 index, AchievementUserData& data, AchievementInfo& out) = 0;
    virtual i32 ReportAchievement(u32 index, AchievementUserData& data) = 0;
    virtual void Shutdown() = 0;
};

// The back end over the online platform's achievements service.
class CPlatformAchievementBackEnd final : public AchievementPlatform {
public:
    explicit CPlatformAchievementBackEnd(const AchievementDefinitionTable& table);

    u32 GetAvailableCount() const { return m_uAvailable; }

    // Keeps the handle and whether the registry knows the user as the
    // platform's player.
    void AddUser(AchievementUserData& data, u32 user) override;
    void RemoveUser(AchievementUserData&, u32) override {}
    // 3 without an authenticated platform player; otherwise the rows from
    // the table with the completion the platform answers: 0, or 2 when it
    // answers an error.
    i32 LoadAchievements(AchievementUserData& data, u32& total) override;
    // 0 while a platform player is authenticated, else 3.
    i32 ReleaseUser(AchievementUserData& data) override;
    // 3 for a user who is not the platform's player, 5 for a row not on this
    // platform (or past the table), else the row and 0.
    i32 GetAchievement(u32 index, AchievementUserData& data, AchievementInfo& out) override;
    // 3 without an authenticated player, 5 for a row not on this platform,
    // 7 when the platform answers an error, else 0 (the row completed).
    i32 ReportAchievement(u32 index, AchievementUserData& data) override;
    void Shutdown() override {}

private:
    bool IsAvailable(u32 index) const;
    const AchievementDefinitionTable& m_table;
    u32 m_uAvailable = 0;
};

class AchievementManager final : public IAchievementService {
public:
    static constexpr u32 kSlots = 6;
    static constexpr u32 kEntries = kMaxIndex + 1;
    static constexpr u32 kCommands = 309;
    static constexpr u32 kPendingUnlocks = 309;
    static constexpr u8 kNoIndex = 255;
    static constexpr u32 kNoHandle = 0xFFFFFFFFu;
    static constexpr const char* kThreadName = "AchievementThread";

    enum ECommand : u32 { kLoad = 0, kFetch = 1, kRelease = 2, kReport = 3 };

    AchievementManager();
    ~AchievementManager() override;
    AchievementManager(const AchievementManager&) = delete;
    AchievementManager& operator=(const AchievementManager&) = delete;

    // The game's manager, made on first use and kept for the program's life.
    static AchievementManager& Get();

    // Stores the heap, makes the platform back end over the table (the
    // given one, or the platform's), starts the worker, adds every user
    // the profile registry lists and follows sign-ins, sign-outs and the
    // platform's online state. A second call changes nothing.
    void Initialise(IAllocPool* heap, const AchievementDefinitionTable& table,
                    std::unique_ptr<AchievementPlatform> platform = nullptr);
    // Unsubscribes, shuts the back end down, stops the worker (queued
    // commands are abandoned) and frees every slot.
    void Shutdown();
    bool IsInitialised() const { return m_bInitialised; }
    // Once per frame on the game-loop thread.
    void Update();

    // Takes the first free slot for a user the registry knows as an online
    // profile and queues the user's load; nothing when six users are kept.
    void AddUser(u32 user);
    // Cancels the user's queued commands (result 3) and queues the release.
    void RemoveUser(u32 user);
    // A non-zero state reloads every user whose list is not fully loaded.
    void OnOnlineStateChanged(u32 state);

    i32 GetUserState(u32 user);
    i32 GetAchievementCount(u32 user, u32& count) override;
    i32 GetAchievement(u32 user, u32 index, AchievementInfo& out) override;
    // Queues the report and a fetch of the entry; the future is the
    // report's (done with 3 at once for a user without a slot or departing).
    AchievementFuture UnlockAchievement(u32 user, u32 index);

    // The platform's loading and reporting, as the back end runs them on
    // the worker: each call waits for the platform's answer.
    static i32 LoadAchievements(const AchievementDefinitionTable& table, AchievementUserData& data, u32& total);
    static i32 ReportAchievement(const AchievementDefinitionTable& table, u32 index, AchievementUserData& data);

    // For tests and tools: the commands waiting for the worker, and whether
    // one runs; the pending unlocks; a slot's fetch progress.
    u32 GetQueuedCommands();
    bool IsWorkerBusy();
    u32 GetPendingUnlockCount() const { return m_uPendingUnlocks; }
    AchievementPlatform* GetPlatform() const { return m_pPlatform.get(); }

private:
    struct SUserSlot {
        AchievementEntry entries[kEntries];
        u32 total = 0;
        i32 result = 1;
        AchievementEntry staging[kEntries];
        u32 stagingTotal = 0;
        i32 stagingResult = 1;
        bool stagingReleased = false;
        CMutex lock;
        u32 user = kNoHandle;
        i32 state = 1;
        bool removing = false;
        bool inUse = false;
        bool changed = false;
        AchievementUserData data;
        AchievementFuture fetch;
        AchievementFuture award;
    };
    struct SCommand {
        u32 priority = 0;
        u32 kind = 0;
        u8 index = kNoIndex;
        u32 slot = 0;
        AchievementResultRecord* job = nullptr;
    };
    struct SCell {
        SCommand command;
        u16 previous = kNoCell;
        u16 next = kNoCell;
    };
    struct SPendingUnlock {
        u32 user = kNoHandle;
        AchievementFuture future;
    };
    static constexpr u16 kNoCell = 0xFFFFu;

    // The slot that belongs to the user: one in use and not departing
    // first, else a departing one; null when none.
    SUserSlot* FindSlot(u32 user);
    u32 SlotIndex(const SUserSlot& slot) const { return u32(&slot - m_aSlots); }
    static void ClearEntries(AchievementEntry* entries);

    // Queues a command with a fresh job; the future reads it. A full pool
    // abandons the job.
    AchievementFuture Queue(u32 kind, u32 slot, u8 index);
    void Wake();
    // The worker's loop: every queued command in order, then sleep.
    void RunCommands();
    i32 Execute(const SCommand& command);
    // Removes the slot's queued commands; their jobs end with 3.
    void CancelCommands(u32 slot);
    void AbandonCommands();

    // The worker's news of the slot, copied over its live part.
    static void TakeStaging(SUserSlot& slot);
    void StepFetch(SUserSlot& slot);
    void WalkPendingUnlocks();
    void CheckCompletionAward(SUserSlot& slot);
    bool Unlock(SUserSlot& slot, u32 index, AchievementFuture& report);

    void OnUserSignedIn(u32 context, u32 kind, u32 reserved, uptr value);
    void OnUserSigningOut(u32 context, u32 kind, u32 reserved, uptr value);
    void OnOnlineStateEvent(u32 context, u32 kind, u32 reserved, uptr value);
    void Subscribe(bool on);

    SUserSlot m_aSlots[kSlots];
    SPendingUnlock m_aPendingUnlocks[kPendingUnlocks];
    u32 m_uPendingUnlocks = 0;

    // The worker's list, ordered by priority, first in first out within one.
    CMutex m_listLock;
    SCell m_aCells[kCommands];
    u16 m_auFree[kCommands];
    u32 m_uFree = 0;
    u16 m_uHead = kNoCell;
    u16 m_uTail = kNoCell;
    u32 m_uQueued = 0;
    bool m_bRunning = false;
    std::unique_ptr<CSignalThread> m_pWorker;

    IAllocPool* m_pHeap = nullptr;
    std::unique_ptr<AchievementPlatform> m_pPlatform;
    bool m_bInitialised = false;
    bool m_bSubscribed = false;
};
