#pragma once
// A/B testing: puts the signed-in player into one of the test groups of a
// downloaded group file and exposes the chosen group's settings as named
// text properties. The user-group service remembers the group a player was
// put in; a player in none of the listed groups joins the one furthest below
// its target share. Each EVENT_CORVENT_READY starts a new run; readers take a
// value only when the status says the run is done (2).
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/containers/fixed_block_pool.h"
#include "core/containers/hash_map.h"
#include "core/ref/ref_counted.h"
#include "core/service/service_registry.h"
#include "core/string/string.h"
#include "core/thread/lock.h"
#include "core/xml/xml_memory_parse.h"
#include "core/xml/xml_value.h"
#include "game/rules/player_entries.h"
#include "online/clients/user_groups.h"
#include "storage/download/download_queue.h"

class IAllocPool;

class ABTesting final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;
    static constexpr u32 kMaxGroups = 32;
    static constexpr u32 kMaxProperties = 16;
    static constexpr u32 kPropertyBuckets = 16;
    static constexpr u32 kValueCapacity = 128;
    static constexpr const char* kFileNameFormat = "%s_a_b_testing.xml";
    static constexpr const char* kFileNumber = "001";

    enum EStatus : u32 { kNeverStarted = 0, kRunning = 1, kDone = 2 };
    enum EState : u32 {
        kIdle = 0,
        kStart = 1,
        kWaitingForFile = 2,
        kReadFile = 3,
        kWaitingForMemberships = 4,
        kCountingMembers = 5,
        kChoosing = 6,
        kApply = 7,
    };
    using CValue = CFixedString<kValueCapacity>;

    ABTesting();
    ~ABTesting() override;
    static ABTesting* Find();

    // Keeps the heap and listens to EVENT_CORVENT_READY.
    void Initialise(IAllocPool* heap) override;
    // One step of the run.
    void Update(f32 timeStep) override;
    // Stops listening.
    void Shutdown() override;

    // The current status, and the property of that name copied into value;
    // false, value untouched, when there is none. Take the value only when
    // the status is 2.
    bool GetProperty(const CString& name, u32& status, CValue& value) const;
    bool GetProperty(const char* name, u32& status, CValue& value) const;

    // EVENT_CORVENT_READY: a new run.
    void OnCorventReady(u32 context, u32 kind, u32 reserved, uptr value);
    // The group file's download: its bytes on result 0.
    void OnDownloadComplete(u32 error, const SDownloadData& data, const u8* validator);

    // The active user's profile handle (all ones: none); by default the
    // game object's active user.
    void SetProfileHandleSource(const Delegate<u32()>& source) { m_tProfileSource = source; }

    // The key of a property name: DJB2 over signed characters.
    static u32 HashPropertyName(const char* name);
    // "001_a_b_testing.xml".
    static CFixedString<64> GroupFileName();
    // The listed groups of a root: ids and target shares (at most 32 each),
    // shares divided by the sum of every read ratio when it is above 0.
    static void ReadGroups(const XmlElement* root, u64* ids, u32& idCount, f32* shares, u32& shareCount);
    // The first "Group" child of the root whose "Id" is the id; null when none.
    static const XmlElement* FindGroup(const XmlElement* root, u64 id);
    // Empties the property table and stores the group's "Name" and children.
    void ApplyGroup(const XmlElement* group);

    u32 GetStatus() const;
    u32 GetState() const;
    u32 GetPropertyCount() const;
    bool HasChosenGroup() const { return m_bChosen; }
    u64 GetChosenGroup() const { return m_uChosenGroup; }
    u32 GetListedCount() const { return m_uGroupCount; }
    u64 GetListedGroup(u32 i) const { return i < m_uGroupCount ? m_auGroups[i] : 0; }
    f32 GetShare(u32 i) const { return i < m_uShareCount ? m_afShares[i] : 0.0f; }
    u32 GetMemberCountCount() const { return m_uMemberCountCount; }
    const CCorventUserID& GetUserId() const { return m_tUserId; }

private:
    void SetState(u32 state);
    void StepStart();
    void StepReadFile();
    void StepMemberships();
    void StepCounting();
    void StepChoosing();
    void StepApply();
    void FreeText();
    void FreeDocument();
    bool StoreProperty(const char* name, const char* value, u32 length);
    u32 ActiveProfileHandle() const;

    mutable CMutex m_tLock;
    IAllocPool* m_pHeap = nullptr;
    u32 m_uStatus = kNeverStarted;
    CFixedBlockPool m_tPropertyNodes;
    HashMap<CValue> m_tProperties;
    u32 m_uState = kIdle;
    char* m_pText = nullptr;
    u32 m_uTextLength = 0;
    Pointer<WaitableOnlineTask> m_pTask;
    CCorventUserID m_tUserId;
    XmlDocument* m_pDocument = nullptr;
    u64 m_auGroups[kMaxGroups] = {};
    u32 m_uGroupCount = 0;
    f32 m_afShares[kMaxGroups] = {};
    u32 m_uShareCount = 0;
    SUserGroupList m_tMemberships;
    u64 m_auMemberCounts[kMaxGroups] = {};
    u32 m_uMemberCountCount = 0;
    u64 m_uChosenGroup = 0;

    // Whether any run chose a group: without one there is nothing to join
    // and nothing to apply.
    bool m_bChosen = false;
    // The count the pending count task writes.
    u64 m_uPendingCount = 0;
    CFileDownloadRequest m_tRequest;
    Delegate<u32()> m_tProfileSource;
    bool m_bSubscribed = false;
};
