#pragma once
// The local player's platform friends with each one's online user id, so
// that leaderboards can be narrowed to friends. A fetch asks the platform
// for the friends (player id and display name), then the online service's
// utilities for the user ids behind the player ids; the list is built in
// one of two buffers and published by swapping them, so readers always see
// a whole list. Fetches start on a refresh request, at most once every 15
// seconds, and a failed one starts again by itself.
//
// The feature also owns the user mail manager and the friend-proposal
// requests of the online service's friends service.
//
// Game-loop thread, but for the platform's answer, which may come on a
// thread of its own and writes only the buffer being filled.
#include "core/base/types.h"
#include "core/service/service_registry.h"
#include "core/string/string.h"
#include "game/rules/player_entries.h"
#include "online/clients/user_mail_manager.h"
#include "online/remote_task_handle.h"
#include "online/sdk/services/lk_service_records.h"
#include "online/sdk/services/lk_utilities.h"
#include "platform/online/online_platform.h"

#include <atomic>
#include <vector>

class IAllocPool;

struct FriendEntry {
    CFixedString<64> m_szName;
    // Invalid for a friend without an online account.
    CCorventUserID m_tUserId{CCorventUserID::kInvalid};
};

struct FriendListBuffer {
    static constexpr u32 kMaxFriends = 100;

    enum EState : u32 {
        STATE_IDLE = 0,
        STATE_REQUESTED = 1,
        STATE_WAITING_FOR_PLATFORM = 2,
        STATE_PLATFORM_RECEIVED = 3,
        STATE_WAITING_FOR_SERVICE = 4,
    };

    FriendListBuffer() = default;
    FriendListBuffer(const FriendListBuffer&) = delete;
    FriendListBuffer& operator=(const FriendListBuffer&) = delete;

    // Frees the packed player ids and clears their table.
    void FreePlayerIds();

    std::atomic<u32> m_uState{STATE_IDLE};
    i32 m_iResult = -1;
    u32 m_uCount = 0;
    FriendEntry m_aEntries[kMaxFriends];
    // Into m_pPlayerIds: every player id text, end to end.
    const char* m_apPlayerIds[kMaxFriends] = {};
    char* m_pPlayerIds = nullptr;
    lkUserInfo m_aUserInfos[kMaxFriends];
    RemoteTaskHandle m_tTask;
    IAllocPool* m_pHeap = nullptr;
    // The fetch the platform's answer belongs to (0: none waits).
    std::atomic<u32> m_uFetch{0};
};

class FriendListResolver {
public:
    static constexpr f32 kRefreshIntervalSeconds = 15.0f;
    static constexpr u32 kNoUser = 0xFFFFFFFFu;

    enum EPhase : u32 { PHASE_IDLE = 0, PHASE_START_REQUESTED = 1, PHASE_FETCHING = 2 };

    FriendListResolver();
    ~FriendListResolver();
    FriendListResolver(const FriendListResolver&) = delete;
    FriendListResolver& operator=(const FriendListResolver&) = delete;

    void SetHeap(IAllocPool* heap);
    IAllocPool* GetHeap() const { return m_aBuffers[0].m_pHeap; }
    void Update(f32 timeStep);
    // Drops the fetch under way and both buffers' SDK work; the published
    // list stays.
    void Reset();

    void SetLocalUser(u32 user);
    u32 GetLocalUser() const { return m_uUser; }
    void RequestRefresh();
    bool IsRefreshRequested() const { return m_uRefreshRequest.load(std::memory_order_acquire) != 0; }
    u32 GetPhase() const { return m_uPhase; }
    i32 GetLastResult() const { return m_iLastResult; }

    const FriendListBuffer& Current() const { return m_aBuffers[m_uCurrent]; }

    // The platform's answer; fills the buffer of the fetch named by the
    // context, if that fetch still waits for it.
    static void OnPlatformFriends(uptr context, const SPlatformFriend* friends, u32 count, bool listed);

private:
    FriendListBuffer& Back() { return m_aBuffers[m_uCurrent ^ 1u]; }
    void StepBack();
    void Poll(FriendListBuffer& buffer);
    void Fail(FriendListBuffer& buffer);
    void FillFromPlatform(FriendListBuffer& buffer, const SPlatformFriend* friends, u32 count, bool listed);

    FriendListBuffer m_aBuffers[2];
    u32 m_uCurrent = 0;
    u32 m_uPhase = PHASE_IDLE;
    i32 m_iLastResult = -1;
    u32 m_uUser = kNoUser;
    f32 m_fTimer = kRefreshIntervalSeconds;
    std::atomic<u32> m_uRefreshRequest{0};
    bool m_bInvalidate = false;
    FriendListResolver* m_pNextLive = nullptr;
};

class Friends final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;  // "FriendsRef_featureTypeInfo"
    static constexpr u32 kMaxProposals = 10;
    // Each pending list holds at most this many entries.
    static constexpr u32 kMaxPending = 100;

    Friends();
    ~Friends() override;
    Friends(const Friends&) = delete;
    Friends& operator=(const Friends&) = delete;

    static Friends* Find();

    void Initialise(IAllocPool* heap) override;
    void Update(f32 timeStep) override;
    // The registry's reset.
    void Shutdown() override;

    // A user handle; FriendListResolver::kNoUser stops the fetches.
    void SetLocalUser(u32 user) { m_tResolver.SetLocalUser(user); }
    u32 GetLocalUser() const { return m_tResolver.GetLocalUser(); }
    // Ignored while a fetch runs; the value is not used.
    void RequestRefresh(u32 value);
    bool IsBusy() const { return m_tResolver.GetPhase() != FriendListResolver::PHASE_IDLE; }
    u32 GetCount() const { return m_tResolver.Current().m_uCount; }
    bool GetEntry(u32 index, FriendEntry& out) const;

    const FriendListResolver& GetResolver() const { return m_tResolver; }
    UserMailManager& GetMailManager() { return m_tMail; }
    IAllocPool* GetHeap() const { return m_tResolver.GetHeap(); }

    // The friends service's requests. Each pending list is sent on a later
    // update while online, in one request; they answer how many entries
    // were taken.
    u32 QueueProposals(const lkFriendProposal* proposals, u32 count);
    u32 QueueFriendListA(const u64* ids, u32 count);
    u32 QueueFriendListB(const u64* ids, u32 count);
    // The proposals the one proposal query brought.
    u32 GetProposalCount() const;
    const lkFriendProposal* GetProposal(u32 index) const;
    bool IsProposalQueryIssued() const { return m_bProposalQueryIssued; }

private:
    void UpdateProposals();

    FriendListResolver m_tResolver;
    UserMailManager m_tMail;

    lkFriendProposal m_aProposals[kMaxProposals];
    std::vector<lkFriendProposal> m_aPendingProposals;
    std::vector<u64> m_aPendingListB;
    std::vector<u64> m_aPendingListA;
    enum : u32 { TASK_QUERY = 0, TASK_PROPOSALS = 1, TASK_LIST_B = 2, TASK_LIST_A = 3, TASK_COUNT = 4 };
    RemoteTaskHandle m_atTasks[TASK_COUNT];
    bool m_bProposalQueryIssued = false;
    u32 m_uProposalCount = 0;
};
