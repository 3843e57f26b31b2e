/*
 * Keeps signed-in users' achievements loaded and sends unlocks to the platform without blocking
 * the game loop. The game loop puts commands on a priority-ordered list and wakes one worker
 * thread, which runs them one by one and writes what it learns into a slot's staging rows under
 * that slot's lock. Update copies changed staging into the rows that the queries read, and asks
 * for the next row until the available ones are complete. Each command carries a reference-counted
 * record through which a future learns its outcome. Initialise has to come before users are added,
 * and Shutdown ends the worker before the platform object it uses.
 */
#include "online/achievements/achievement_manager.h"

#include "core/containers/pod_array.h"
#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "core/user/user_profile_registry.h"
#include "platform/online/online_platform.h"

#include <mutex>
#include <string>

namespace {
const char kSignedIn[] = "EVENT_USER_SIGNED_IN";
const char kSigningOut[] = "EVENT_USER_SIGNING_OUT";
const char kOnlineState[] = "EVENT_PLATFORM_ONLINE_STATE_CHANGED";
const char kTag[] = "Achievements";

// Priorities the commands are queued with, by kind: lower runs first.
constexpr u32 kPriorities[4] = {1, 3, 0, 2};

// The back end's answers; the manager's own members see them as its own.
constexpr i32 kOk = IAchievementService::kOk;
constexpr i32 kNoUser = IAchievementService::kNoUser;
constexpr i32 kUnavailable = IAchievementService::kUnavailable;

// The id is thrown away; the answer is whether the platform could give one. It is asked anew on
// each call, so a sign-out between two commands is noticed by the second.
bool IsAuthenticated() {
    std::string id;
    return OnlinePlatform::Get().GetLocalPlayerId(id);
}

// One platform call the worker waits for.
struct SLoadWait {
    // Starts at zero, so Wait blocks until the callback signals. A callback that runs before the
    // Wait loses nothing, because the semaphore keeps the count.
    CSemaphore done{0};
    std::vector<SPlatformAchievementState> achievements;
    std::string error;
    bool failed = false;

    // The context is the address of the waiter's record on the worker's stack, so the list and the
    // error text are copied into it before the signal. A null list without an error counts as a
    // successful load with no entries.
    static void Loaded(uptr context, const SPlatformAchievementState* list, u32 count, const char* error) {
        SLoadWait& self = *reinterpret_cast<SLoadWait*>(context);
        if (error) {
            self.failed = true;
            self.error = error;
        } else if (list) {
            self.achievements.assign(list, list + count);
        }
        // Last: the waiter's record goes once it wakes.
        self.done.Signal();
    }
};

// The same handshake for a report: the record lives on the waiting thread's stack, so the callback
// must not touch it after Signal.
struct SReportWait {
    CSemaphore done{0};
    std::string error;
    bool failed = false;

    static void Reported(uptr context, const char* error) {
        SReportWait& self = *reinterpret_cast<SReportWait*>(context);
        if (error) {
            self.failed = true;
            self.error = error;
        }
        self.done.Signal();
    }
};
}  // namespace

// ---- result records and futures ----

void AchievementResultRecord::Release() {
    // The record deletes itself with its last reference, so a caller must not use it after its own
    // Release. The acquire-release order lets the deleting thread see the other holders' writes.
    if (m_iRefs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

// The first outcome wins: once the record has left kPending, a later Complete or Abandon changes
// nothing. The value may itself be an error code such as kNoUser; kDone says that an answer
// exists, not that it is a good one.
void AchievementResultRecord::Complete(i32 value) {
    CScopedLock hold(m_lock);
    if (m_uStatus != kPending) return;
    m_iValue = value;
    m_iError = 0;
    m_uStatus = kDone;
}

// For a command that will not run. The outcome then lies in the error, -1, and not in the value,
// which is why StepFetch chooses between the two by status.
void AchievementResultRecord::Abandon() {
    CScopedLock hold(m_lock);
    if (m_uStatus != kPending) return;
    m_iError = -1;
    m_uStatus = kAbandoned;
}

// All three are read under one lock, so a reader cannot pair a kDone status with the value from
// before it.
void AchievementResultRecord::Read(i32& value, u32& status, i32& error) {
    CScopedLock hold(m_lock);
    value = m_iValue;
    status = m_uStatus;
    error = m_iError;
}

AchievementFuture::AchievementFuture(const AchievementFuture& other)
    : m_iValue(other.m_iValue), m_iError(other.m_iError), m_uStatus(other.m_uStatus), m_pRecord(other.m_pRecord) {
    if (m_pRecord) m_pRecord->AddRef();
}

// The new record gains its reference before the old one loses its own. If both futures share one
// record, the count therefore cannot touch zero in between.
AchievementFuture& AchievementFuture::operator=(const AchievementFuture& other) {
    if (this == &other) return *this;
    if (other.m_pRecord) other.m_pRecord->AddRef();
    if (m_pRecord) m_pRecord->Release();
    m_pRecord = other.m_pRecord;
    m_iValue = other.m_iValue;
    m_iError = other.m_iError;
    m_uStatus = other.m_uStatus;
    return *this;
}

AchievementFuture::~AchievementFuture() { Reset(); }

// An answer known at once: there is no record behind it, so Refresh leaves the value and status as
// set here.
AchievementFuture AchievementFuture::Done(i32 value) {
    AchievementFuture f;
    f.m_iValue = value;
    f.m_uStatus = AchievementResultRecord::kDone;
    return f;
}

// The future takes a reference of its own; the caller's reference stays the caller's to release.
AchievementFuture AchievementFuture::On(AchievementResultRecord* record) {
    AchievementFuture f;
    if (!record) return f;
    record->AddRef();
    f.m_pRecord = record;
    f.m_uStatus = AchievementResultRecord::kPending;
    return f;
}

// Lets go of the record without cancelling the command, whose own reference keeps the record alive
// for the worker. The status returns to kNone, which StepFetch reads as no fetch outstanding.
void AchievementFuture::Reset() {
    if (m_pRecord) m_pRecord->Release();
    m_pRecord = nullptr;
    m_iValue = 0;
    m_iError = 0;
    m_uStatus = AchievementResultRecord::kNone;
}

// Copies the record's present outcome into this future. Until this is called, a future made by On
// keeps its pending status even if the worker has finished.
void AchievementFuture::Refresh() {
    if (m_pRecord) m_pRecord->Read(m_iValue, m_uStatus, m_iError);
}

// ---- the platform back end ----

CPlatformAchievementBackEnd::CPlatformAchievementBackEnd(const AchievementDefinitionTable& table) : m_table(table) {
    for (u32 i = 0; i < table.rowCount; ++i)
        if (IsAvailable(i)) ++m_uAvailable;
}

// The range is tested before the column is read, and a table without an availability column has no
// available rows.
bool CPlatformAchievementBackEnd::IsAvailable(u32 index) const {
    return index < m_table.rowCount && m_table.available && m_table.available[index] != 0;
}

void CPlatformAchievementBackEnd::AddUser(AchievementUserData& data, u32 user) {
    // Read here, on the game loop, which alone may ask the registry.
    const SUserProfileEntry* entry = UserProfileRegistry::Get().FindById(user);
    data.user = user;
    // An unknown user or one not signed in gives false, and GetAchievement then answers kNoUser
    // whatever the index.
    data.platformProfile = entry && entry->m_bSignedIn;
}

i32 CPlatformAchievementBackEnd::LoadAchievements(AchievementUserData& data, u32& total) {
    return AchievementManager::LoadAchievements(m_table, data, total);
}

// Frees nothing here: the answer only tells whether a player is still authenticated. The slot's
// data is cleared later by Update, on the game loop.
i32 CPlatformAchievementBackEnd::ReleaseUser(AchievementUserData&) { return IsAuthenticated() ? kOk : kNoUser; }

// Makes no platform call; it reads the rows that LoadAchievements left in the user's data. If no
// load has filled them, infos is empty and the answer is kUnavailable.
i32 CPlatformAchievementBackEnd::GetAchievement(u32 index, AchievementUserData& data, AchievementInfo& out) {
    if (!data.platformProfile) return kNoUser;
    if (!IsAvailable(index) || index >= data.infos.size()) return kUnavailable;
    out = data.infos[index];
    return kOk;
}

i32 CPlatformAchievementBackEnd::ReportAchievement(u32 index, AchievementUserData& data) {
    return AchievementManager::ReportAchievement(m_table, index, data);
}

// Builds a row for each table entry first, then marks the completed ones from the platform's
// answer. The total counts available rows, not table rows: 50 rows with 2 unavailable give 48.
// Without an authenticated player it returns before touching the rows or the total.
i32 AchievementManager::LoadAchievements(const AchievementDefinitionTable& table, AchievementUserData& data,
                                         u32& total) {
    if (!IsAuthenticated()) return kNoUser;
    data.infos.assign(table.rowCount, AchievementInfo());
    total = 0;
    for (u32 i = 0; i < table.rowCount; ++i) {
        AchievementInfo& info = data.infos[i];
        info.titleKey.Assign(table.titleKeys ? table.titleKeys[i] : "");
        info.descriptionKey.Assign(table.descriptionKeys ? table.descriptionKeys[i] : "");
        info.progress = 0;
        info.hidden = table.hidden ? table.hidden[i] : 0;
        info.completed = 0;
        info.identifier = i32(i);
        if (table.available && table.available[i]) ++total;
    }
    // Turns the asynchronous platform call into a blocking one. The record is a local, so this
    // function must not return before the callback has signalled.
    SLoadWait wait;
    OnlinePlatform::Get().LoadAchievements(&SLoadWait::Loaded, reinterpret_cast<uptr>(&wait));
    wait.done.Wait();
    if (wait.failed) {
        Log::Print(1, kTag, "Error in loading achievements: %s", wait.error.c_str());
        return kLoadError;
    }
    // Matched by identifier and not by position. Identifiers the table lacks are skipped, and rows
    // the platform does not mention keep completed at 0.
    for (const SPlatformAchievementState& a : wait.achievements)
        for (u32 i = 0; i < table.rowCount; ++i)
            if (table.identifiers && table.identifiers[i] && a.identifier == table.identifiers[i])
                data.infos[i].completed = a.completed ? 1 : 0;
    return kOk;
}

i32 AchievementManager::ReportAchievement(const AchievementDefinitionTable& table, u32 index,
                                          AchievementUserData& data) {
    if (!IsAuthenticated()) return kNoUser;
    // Refused before the platform is asked; the range test stands first because it guards the
    // array read after it.
    if (index >= table.rowCount || !table.available || !table.available[index] || !table.identifiers)
        return kUnavailable;
    SReportWait wait;
    OnlinePlatform::Get().ReportAchievement(table.identifiers[index], 100.0, true, &SReportWait::Reported,
                                            reinterpret_cast<uptr>(&wait));
    wait.done.Wait();
    if (wait.failed) {
        Log::Print(1, kTag, "Error in reporting achievements: %s", wait.error.c_str());
        return kReportError;
    }
    // The platform now holds it completed, as a new load would tell.
    if (index < data.infos.size()) data.infos[index].completed = 1;
    return kOk;
}

// ---- the manager ----

AchievementManager::AchievementManager() {
    // The free cells form a stack, filled backwards so that the first one taken is cell 0.
    for (u32 i = 0; i < kCommands; ++i) m_auFree[i] = u16(kCommands - 1 - i);
    m_uFree = kCommands;
}

// Harmless after an explicit Shutdown, which returns at once when nothing is initialised.
AchievementManager::~AchievementManager() { Shutdown(); }

// Created by the first call, under a lock, so two threads asking together get the same manager.
AchievementManager& AchievementManager::Get() {
    static std::mutex s_lock;
    static AchievementManager* s_manager = nullptr;
    std::lock_guard<std::mutex> hold(s_lock);
    if (!s_manager) s_manager = new AchievementManager();
    return *s_manager;
}

// A second call changes nothing until Shutdown has run. Without a platform passed in, the manager
// builds its own back end over the table.
void AchievementManager::Initialise(IAllocPool* heap, const AchievementDefinitionTable& table,
                                    std::unique_ptr<AchievementPlatform> platform) {
    if (m_bInitialised) return;
    m_pHeap = heap;
    m_pPlatform = platform ? std::move(platform) : std::make_unique<CPlatformAchievementBackEnd>(table);
    m_pWorker = std::make_unique<CSignalThread>(kThreadName);
    m_pWorker->SetCallback(Delegate<void()>(this, &AchievementManager::RunCommands));
    // Set before the users are added, since AddUser returns at once while this is false.
    m_bInitialised = true;
    PodArray<u32> users;
    UserProfileRegistry::Get().GetActiveUsers(users);
    // Users already active get their slots here; those who sign in later arrive through the event
    // subscribed to next.
    for (u32 i = 0; i < users.Count(); ++i) AddUser(users[i]);
    Subscribe(true);
}

// m_bSubscribed keeps repeated calls from subscribing or unsubscribing twice. If the event manager
// is not running, the flag is dropped, so a later call with true subscribes afresh.
void AchievementManager::Subscribe(bool on) {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) {
        m_bSubscribed = false;
        return;
    }
    if (on && !m_bSubscribed) {
        events.Subscribe(kSignedIn, EventDelegate(this, &AchievementManager::OnUserSignedIn));
        events.Subscribe(kSigningOut, EventDelegate(this, &AchievementManager::OnUserSigningOut));
        events.Subscribe(kOnlineState, EventDelegate(this, &AchievementManager::OnOnlineStateEvent));
        m_bSubscribed = true;
    } else if (!on && m_bSubscribed) {
        events.Unsubscribe(kSignedIn, EventDelegate(this, &AchievementManager::OnUserSignedIn));
        events.Unsubscribe(kSigningOut, EventDelegate(this, &AchievementManager::OnUserSigningOut));
        events.Unsubscribe(kOnlineState, EventDelegate(this, &AchievementManager::OnOnlineStateEvent));
        m_bSubscribed = false;
    }
}

void AchievementManager::Shutdown() {
    if (!m_bInitialised) return;
    Subscribe(false);
    if (m_pPlatform) m_pPlatform->Shutdown();
    // What waits is abandoned; the worker finishes the command it runs.
    AbandonCommands();
    m_pWorker.reset();
    // A second pass for commands queued between the first one and the worker's end, so that their
    // futures do not stay pending.
    AbandonCommands();
    // Goes after the worker, because Execute dereferences the platform while a command runs.
    m_pPlatform.reset();
    for (SUserSlot& slot : m_aSlots) {
        slot.fetch.Reset();
        slot.award.Reset();
        slot.user = kNoHandle;
        slot.inUse = false;
        slot.removing = false;
        slot.state = kLoading;
        slot.result = kLoading;
        slot.total = 0;
        slot.changed = false;
        slot.stagingReleased = false;
        slot.data = AchievementUserData();
    }
    for (u32 i = 0; i < m_uPendingUnlocks; ++i) m_aPendingUnlocks[i] = SPendingUnlock();
    m_uPendingUnlocks = 0;
    m_pHeap = nullptr;
    m_bInitialised = false;
}

// The handlers read just the last event argument: the user's handle for the first two, the new
// online state for the third.
void AchievementManager::OnUserSignedIn(u32, u32, u32, uptr value) { AddUser(u32(value)); }
void AchievementManager::OnUserSigningOut(u32, u32, u32, uptr value) { RemoveUser(u32(value)); }
void AchievementManager::OnOnlineStateEvent(u32, u32, u32, uptr value) { OnOnlineStateChanged(u32(value)); }

// One user can hold two slots for a while: after a reload the old one waits for its release while
// the new one loads. The live slot is preferred; the departing one is returned when there is no
// other.
AchievementManager::SUserSlot* AchievementManager::FindSlot(u32 user) {
    if (user == kNoHandle) return nullptr;
    SUserSlot* departing = nullptr;
    for (SUserSlot& slot : m_aSlots) {
        if (!slot.inUse || slot.user != user) continue;
        if (!slot.removing) return &slot;
        if (!departing) departing = &slot;
    }
    return departing;
}

void AchievementManager::ClearEntries(AchievementEntry* entries) {
    for (u32 i = 0; i < kEntries; ++i) entries[i] = AchievementEntry();
}

void AchievementManager::AddUser(u32 user) {
    if (!m_bInitialised || !UserProfileRegistry::Get().IsValidHandle(user)) return;
    SUserSlot* slot = nullptr;
    for (SUserSlot& s : m_aSlots)
        if (!s.inUse) {
            slot = &s;
            break;
        }
    // With no slot free the user is not tracked, and queries for that user answer kNoUser.
    if (!slot) return;
    slot->fetch.Reset();
    slot->award.Reset();
    slot->user = user;
    slot->inUse = true;
    slot->removing = false;
    slot->state = kLoading;
    ClearEntries(slot->entries);
    slot->total = 0;
    slot->result = kLoading;
    {
        // Staging is shared with the worker, so it is cleared under the slot's lock. Marking it
        // changed makes the next Update copy the cleared rows.
        CScopedLock hold(slot->lock);
        ClearEntries(slot->staging);
        slot->stagingTotal = 0;
        slot->stagingResult = kLoading;
        slot->stagingReleased = false;
        slot->changed = true;
    }
    // Must come before the load is queued, since from then on the worker may read and fill the
    // slot's data.
    m_pPlatform->AddUser(slot->data, user);
    Queue(kLoad, SlotIndex(*slot), kNoIndex);
    Wake();
}

// Only marks the slot as departing. It stays in use until the worker has run the release and
// Update has seen it, because the worker may still be busy with this slot's data.
void AchievementManager::RemoveUser(u32 user) {
    if (!m_bInitialised) return;
    SUserSlot* slot = FindSlot(user);
    if (!slot) return;
    m_pPlatform->RemoveUser(slot->data, user);
    slot->fetch.Reset();
    slot->award.Reset();
    slot->removing = true;
    slot->state = kLoading;
    // Has to precede the queued release: it drops each waiting command of this slot index, and a
    // dropped release would leave the slot occupied.
    CancelCommands(SlotIndex(*slot));
    Queue(kRelease, SlotIndex(*slot), kNoIndex);
    Wake();
}

void AchievementManager::OnOnlineStateChanged(u32 state) {
    if (!m_bInitialised || state == 0) return;
    // Users are collected first, because reloading changes the slots being walked. If slot 0 is
    // reloaded and its user moves to a free slot 1, a single walk would meet that user again in
    // slot 1, still loading, and reload it once more.
    u32 reload[kSlots];
    u32 n = 0;
    for (const SUserSlot& slot : m_aSlots) {
        // A departing user is on its way out already.
        if (!slot.inUse || slot.removing) continue;
        // A user whose load and row fetches both succeeded is left alone; those still loading or
        // failed start over.
        if (slot.result == kOk && slot.state == kOk) continue;
        reload[n++] = slot.user;
    }
    for (u32 i = 0; i < n; ++i) {
        RemoveUser(reload[i]);
        AddUser(reload[i]);
    }
}

// ---- queries ----

i32 AchievementManager::GetUserState(u32 user) {
    SUserSlot* slot = FindSlot(user);
    if (!slot) return kNoUser;
    // The load's result answers first, whether it failed or is still kLoading. Once it is kOk, the
    // state tells how far the row fetches have come.
    if (slot->result != kOk) return slot->result;
    if (slot->removing || !slot->inUse) return kNoUser;
    return slot->state;
}

// The count is written only with kOk, and it can be known before the rows themselves have been
// fetched.
i32 AchievementManager::GetAchievementCount(u32 user, u32& count) {
    SUserSlot* slot = FindSlot(user);
    if (!slot) return kNoUser;
    if (slot->result != kOk) return slot->result;
    count = slot->total;
    return kOk;
}

// Rows are given out once the whole list is ready, not one by one as they arrive. After that,
// kNoEntry means a row out of range or not asked for, and kUnavailable one that was asked for but
// not obtained.
i32 AchievementManager::GetAchievement(u32 user, u32 index, AchievementInfo& out) {
    SUserSlot* slot = FindSlot(user);
    if (!slot) return kNoUser;
    if (slot->result != kOk) return slot->result;
    if (slot->removing || !slot->inUse || slot->state != kOk) return kLoading;
    if (index > kMaxIndex || !slot->entries[index].fetched) return kNoEntry;
    if (!slot->entries[index].available) return kUnavailable;
    out = slot->entries[index].info;
    return kOk;
}

bool AchievementManager::Unlock(SUserSlot& slot, u32 index, AchievementFuture& report) {
    if (!slot.inUse || slot.removing) return false;
    // An index out of range becomes kNoIndex instead of being narrowed: 256 cast to a byte would
    // turn into 0, the completion award's row.
    const u8 at = index <= kMaxIndex ? u8(index) : kNoIndex;
    report = Queue(kReport, SlotIndex(slot), at);
    Queue(kFetch, SlotIndex(slot), at);
    Wake();
    return true;
}

AchievementFuture AchievementManager::UnlockAchievement(u32 user, u32 index) {
    // This is the answer the caller keeps when the manager is not initialised, the user has no
    // slot, or the slot is departing.
    AchievementFuture report = AchievementFuture::Done(kNoUser);
    SUserSlot* slot = m_bInitialised ? FindSlot(user) : nullptr;
    if (slot) Unlock(*slot, index, report);
    // Beyond the list's room the report still goes, without the award check.
    if (m_uPendingUnlocks < kPendingUnlocks) {
        m_aPendingUnlocks[m_uPendingUnlocks].user = user;
        // A copy that shares the record, so the caller may drop its future while the walk still
        // waits for the report.
        m_aPendingUnlocks[m_uPendingUnlocks].future = report;
        ++m_uPendingUnlocks;
    }
    return report;
}

// ---- the frame ----

void AchievementManager::Update() {
    if (!m_bInitialised) return;
    for (SUserSlot& slot : m_aSlots) {
        if (!slot.inUse) continue;
        if (slot.removing) {
            // The worker's release frees the slot here, on the game loop.
            bool released = false;
            {
                CScopedLock hold(slot.lock);
                released = slot.stagingReleased;
                slot.stagingReleased = false;
            }
            if (released) {
                slot.user = kNoHandle;
                slot.inUse = false;
                slot.removing = false;
                slot.state = kLoading;
                slot.result = kLoading;
                slot.total = 0;
                slot.data = AchievementUserData();
            }
            continue;
        }
        // Refreshed before staging is copied. Execute writes staging before the record completes,
        // so a future seen as done here has its row in the copy that follows; the other order
        // could miss it.
        slot.fetch.Refresh();
        TakeStaging(slot);
        if (slot.result == kOk && slot.total != 0 && slot.state == kLoading) StepFetch(slot);
    }
    WalkPendingUnlocks();
}

// Copies the staging rows only when the worker has changed something. Staging is not emptied
// afterwards, because the worker adds to it row by row and the next copy needs the earlier rows
// too.
void AchievementManager::TakeStaging(SUserSlot& slot) {
    CScopedLock hold(slot.lock);
    if (!slot.changed) return;
    for (u32 i = 0; i < kEntries; ++i) slot.entries[i] = slot.staging[i];
    slot.total = slot.stagingTotal;
    slot.result = slot.stagingResult;
    slot.changed = false;
}

void AchievementManager::StepFetch(SUserSlot& slot) {
    // The leading fetched entries, until the available ones reach the total.
    u32 leading = 0, available = 0;
    // With a total of 3 and row 1 unavailable, rows 0, 2 and 3 bring available to 3 and leading to
    // 4, and the walk stops there. If only rows 0 and 1 had been fetched, leading would be 2, the
    // next index to ask for.
    while (leading < kEntries && slot.entries[leading].fetched && available < slot.total) {
        if (slot.entries[leading].available) ++available;
        ++leading;
    }
    const u32 status = slot.fetch.GetStatus();
    // One fetch is outstanding per slot at a time; kNone means the previous one has been consumed
    // or none was made.
    if (status == AchievementResultRecord::kNone) {
        if (available >= slot.total) {
            slot.state = kOk;
        } else if (leading >= kEntries) {
            // No index is left to ask for: the list cannot be completed.
            slot.state = kNoEntry;
        } else {
            slot.fetch = Queue(kFetch, SlotIndex(slot), u8(leading));
            Wake();
        }
        return;
    }
    if (status == AchievementResultRecord::kPending) return;
    // An abandoned fetch has no value, so its error is used. Anything but kOk becomes the slot's
    // state and ends the fetching; kOk with rows still missing leaves it at kLoading, and the next
    // frame asks for the next row.
    const i32 value = status == AchievementResultRecord::kDone ? slot.fetch.GetValue() : slot.fetch.GetError();
    slot.fetch.Reset();
    if (value != kOk)
        slot.state = value;
    else if (available >= slot.total)
        slot.state = kOk;
}

// Decides for each unlock whether to wait, to drop it, or to check the completion award once its
// report has succeeded. The checks go from the award's own report to the slot's condition and last
// to the entry's report. An entry without a slot is dropped.
void AchievementManager::WalkPendingUnlocks() {
    u32 kept = 0;
    for (u32 i = 0; i < m_uPendingUnlocks; ++i) {
        SPendingUnlock& entry = m_aPendingUnlocks[i];
        bool keep = false;
        SUserSlot* slot = FindSlot(entry.user);
        if (slot) {
            // The award future belongs to the slot, so entries of the same user share it: once one
            // of them has started the award, the later ones wait for its outcome.
            slot->award.Refresh();
            const u32 award = slot->award.GetStatus();
            if (award == AchievementResultRecord::kPending) {
                keep = true;
            } else if (award == AchievementResultRecord::kDone && slot->award.GetValue() == kOk) {
                keep = false;
            } else if (slot->removing || !slot->inUse) {
                keep = false;
            } else if (slot->state == kLoading) {
                keep = true;
            } else if (slot->state != kOk) {
                keep = false;
            } else {
                entry.future.Refresh();
                if (entry.future.IsPending()) {
                    keep = true;
                } else {
                    const i32 value = entry.future.GetValue();
                    if (entry.future.GetStatus() == AchievementResultRecord::kDone && slot->result == kOk &&
                        slot->total != 0 && (value == kOk || value == kReportAccepted))
                        CheckCompletionAward(*slot);
                }
            }
        }
        if (keep) {
            // Kept entries close up in place: if entry 1 of three is dropped, entry 2 moves to
            // position 1.
            if (kept != i) m_aPendingUnlocks[kept] = entry;
            ++kept;
        }
    }
    // Clearing the vacated tail also drops the references its futures held.
    for (u32 i = kept; i < m_uPendingUnlocks; ++i) m_aPendingUnlocks[i] = SPendingUnlock();
    m_uPendingUnlocks = kept;
}

// Reports row 0 when no examined row holds it back. The report goes into slot.award, where
// WalkPendingUnlocks follows it.
void AchievementManager::CheckCompletionAward(SUserSlot& slot) {
    // A report the worker ended after this frame's copy is counted too.
    TakeStaging(slot);
    if (slot.state != kOk) return;
    const AchievementEntry& award = slot.entries[0];
    // An award already completed is not reported again.
    if (!award.fetched || !award.available || award.info.completed) return;
    const u32 end = slot.total < kEntries ? slot.total : kEntries;
    for (u32 i = 1; i < end; ++i) {
        const AchievementEntry& e = slot.entries[i];
        if (e.fetched && e.available && !e.info.completed && e.info.progress == 0) return;
    }
    Unlock(slot, 0, slot.award);
}

// ---- the worker ----

AchievementFuture AchievementManager::Queue(u32 kind, u32 slot, u8 index) {
    // The record's first reference goes to the list, and the future takes its own. The list's one
    // is released by whoever takes the command off: the worker, CancelCommands or AbandonCommands.
    AchievementResultRecord* job = new AchievementResultRecord();
    AchievementFuture future = AchievementFuture::On(job);
    {
        CScopedLock hold(m_listLock);
        if (m_uFree) {
            const u16 cell = m_auFree[--m_uFree];
            SCell& c = m_aCells[cell];
            c.command = SCommand{kPriorities[kind], kind, index, slot, job};
            // After the last command of the same or a lower priority.
            u16 after = m_uTail;
            // Walks back from the tail past commands with a higher number, so equal priorities
            // keep their order of arrival. Adding a 2 to 0, 2, 3 passes the 3, stops at the 2 and
            // gives 0, 2, 2, 3.
            while (after != kNoCell && m_aCells[after].command.priority > c.command.priority)
                after = m_aCells[after].previous;
            c.previous = after;
            // If the walk ran off the front, the new cell goes before the old head. In an empty
            // list that head is kNoCell, so the cell becomes both head and tail.
            c.next = after == kNoCell ? m_uHead : m_aCells[after].next;
            if (c.next != kNoCell)
                m_aCells[c.next].previous = cell;
            else
                m_uTail = cell;
            if (after != kNoCell)
                m_aCells[after].next = cell;
            else
                m_uHead = cell;
            ++m_uQueued;
            // Null now means that the list owns the reference; a job still set after the lock
            // found no cell.
            job = nullptr;
        }
    }
    if (job) {
        // No room for another command.
        job->Abandon();
        // The returned future holds its own reference and learns of the abandonment at its next
        // Refresh.
        job->Release();
    }
    return future;
}

void AchievementManager::Wake() {
    if (m_pWorker) m_pWorker->Wake();
}

u32 AchievementManager::GetQueuedCommands() {
    CScopedLock hold(m_listLock);
    return m_uQueued;
}

// The worker takes a command and sets m_bRunning under this same lock, so there is no moment when
// a taken command is neither queued nor running.
bool AchievementManager::IsWorkerBusy() {
    CScopedLock hold(m_listLock);
    return m_bRunning || m_uQueued != 0;
}

// Unlinks the waiting commands of one slot. A command already running has left the list and is not
// affected.
void AchievementManager::CancelCommands(u32 slot) {
    PodArray<AchievementResultRecord*> cancelled;
    {
        CScopedLock hold(m_listLock);
        u16 cell = m_uHead;
        while (cell != kNoCell) {
            SCell& c = m_aCells[cell];
            const u16 next = c.next;
            if (c.command.slot == slot) {
                if (c.previous != kNoCell) m_aCells[c.previous].next = c.next;
                else m_uHead = c.next;
                if (c.next != kNoCell) m_aCells[c.next].previous = c.previous;
                else m_uTail = c.previous;
                cancelled.PushBack(c.command.job);
                c.command = SCommand();
                m_auFree[m_uFree++] = cell;
                --m_uQueued;
            }
            cell = next;
        }
    }
    for (u32 i = 0; i < cancelled.Count(); ++i) {
        // Done outside the list lock, so the two locks are not nested. Waiters get a finished
        // answer of kNoUser and not an abandoned record.
        cancelled[i]->Complete(kNoUser);
        cancelled[i]->Release();
    }
}

// Empties the list whatever the slot. It returns the cells under the lock and settles the records
// after it, leaving their futures with kAbandoned and -1.
void AchievementManager::AbandonCommands() {
    PodArray<AchievementResultRecord*> abandoned;
    {
        CScopedLock hold(m_listLock);
        for (u16 cell = m_uHead; cell != kNoCell;) {
            SCell& c = m_aCells[cell];
            const u16 next = c.next;
            abandoned.PushBack(c.command.job);
            c.command = SCommand();
            m_auFree[m_uFree++] = cell;
            cell = next;
        }
        m_uHead = m_uTail = kNoCell;
        m_uQueued = 0;
    }
    for (u32 i = 0; i < abandoned.Count(); ++i) {
        abandoned[i]->Abandon();
        abandoned[i]->Release();
    }
}

// Runs until the list is empty, so one Wake serves several commands, such as the report and fetch
// that Unlock queues together.
void AchievementManager::RunCommands() {
    for (;;) {
        u16 cell = kNoCell;
        SCommand command;
        {
            CScopedLock hold(m_listLock);
            cell = m_uHead;
            if (cell == kNoCell) return;
            SCell& c = m_aCells[cell];
            m_uHead = c.next;
            if (m_uHead != kNoCell)
                m_aCells[m_uHead].previous = kNoCell;
            else
                m_uTail = kNoCell;
            --m_uQueued;
            // Copied out so that the command runs without the list lock; the game loop can go on
            // queueing while a platform call blocks.
            command = c.command;
            m_bRunning = true;
        }
        const i32 result = Execute(command);
        // Follows Execute, so what the command wrote to staging is in place before a future can
        // see it as done.
        command.job->Complete(result);
        command.job->Release();
        CScopedLock hold(m_listLock);
        m_aCells[cell].command = SCommand();
        // The cell is returned only after the command has ended, so a running command still takes
        // up one of the kCommands places.
        m_auFree[m_uFree++] = cell;
        m_bRunning = false;
    }
}

// Runs on the worker. Platform calls are made before the slot's lock is taken, so a slow answer
// does not hold up Update, which needs the same lock.
i32 AchievementManager::Execute(const SCommand& command) {
    SUserSlot& slot = m_aSlots[command.slot];
    AchievementPlatform& platform = *m_pPlatform;
    switch (command.kind) {
        case kLoad: {
            u32 total = 0;
            const i32 result = platform.LoadAchievements(slot.data, total);
            CScopedLock hold(slot.lock);
            // Written for a failed load as well, since this is how the error reaches the slot's
            // result.
            slot.stagingTotal = total;
            slot.stagingResult = result;
            slot.changed = true;
            return result;
        }
        case kFetch: {
            if (command.index > kMaxIndex) return kNoEntry;
            AchievementInfo info;
            const i32 result = platform.GetAchievement(command.index, slot.data, info);
            CScopedLock hold(slot.lock);
            AchievementEntry& entry = slot.staging[command.index];
            if (result == kOk) entry.info = info;
            // Set whatever the result, so StepFetch passes over a missing row instead of asking
            // for it again.
            entry.fetched = true;
            entry.available = result == kOk;
            slot.changed = true;
            // A row the platform does not have is fetched all the same.
            return result == kUnavailable ? kOk : result;
        }
        case kRelease: {
            const i32 result = platform.ReleaseUser(slot.data);
            CScopedLock hold(slot.lock);
            // Set even when the release reports an error; otherwise Update would not free the
            // slot.
            slot.stagingReleased = true;
            return result;
        }
        case kReport: {
            if (command.index > kMaxIndex) return kNoEntry;
            const i32 result = platform.ReportAchievement(command.index, slot.data);
            if (result == kOk || result == kReportAccepted) {
                CScopedLock hold(slot.lock);
                // Marks the row at once, without waiting for a fetch, so that the award check
                // which follows a successful report already counts it.
                slot.staging[command.index].info.completed = 1;
                slot.changed = true;
            }
            return result;
        }
        default: return kNoEntry;
    }
}
