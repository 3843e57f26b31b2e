#pragma once
// The reward cache elements (one per kind of reward request the player's
// reward system sends), the reward system's growable record and request
// arrays, its premium-show state, and one row of the channel-mode asset
// database. What the requests carry and when they go belongs to the reward
// system's own code.
#include "core/base/types.h"
#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "core/memory/alloc_pool.h"
#include "core/string/string.h"
#include "core/type/field_descriptor.h"
#include "core/type/object.h"
#include "core/type/type_info.h"

#include <cstring>
#include <new>

class IRewardCacheElement : public IObject {
    ENGINE_TYPE(IRewardCacheElement)
public:
    ~IRewardCacheElement() override;
    // Hands the element's request to its sender; an element transmits
    // nothing unless it is sending.
    virtual void Send() = 0;

    // The request event the element answers (none for most kinds).
    HashName m_name;
    // Set only while the element is inside a send.
    bool m_bFirstFlag = false;
    bool m_bSecondFlag = false;
    // The number the reward system gave it; -1 once it has sent.
    i32 m_iIndex = -1;
};

class CRewardCacheElement : public IRewardCacheElement {
    ENGINE_TYPE(CRewardCacheElement)
public:
    void Send() override {}
    virtual void SetKind(i32 kind) { m_iIndex = kind; }
    virtual i32 GetKind() const { return m_iIndex; }
    // Sends the request once it is complete and empties the element; true
    // when it went. The base has nothing to wait for.
    virtual bool TrySend() { return true; }
    // Drops what the element cached; its destructor calls it once its
    // listeners are gone and before its records are reset.
    virtual void CleanUp() {}
    // Empties the request the element is filling (after a send, or when a
    // new channel session starts); the base keeps none.
    virtual void Reset() {}
    bool IsSending() const { return m_bFirstFlag; }
    void SetSending(bool sending) { m_bFirstFlag = sending; }
    // A complete request's hand-over: the element's own send inside the
    // sending flag, then it forgets its number and empties.
    void HandOver() {
        SetSending(true);
        Send();
        SetSending(false);
        SetKind(-1);
        Reset();
    }
    // The handler of EVENT_REWARD_REQUESTED_END_OF_SONG_XP: the element's
    // own send, nothing else.
    void OnEndOfSongXpRequested(u32 context, u32 kind, u32 reserved, uptr payload);
};

// One row of the channel-mode asset database.
class CSqlAssetQBTV : public IObject {
    ENGINE_TYPE(CSqlAssetQBTV)
public:
    u8 m_abKey[16] = {};
    u32 m_uFirst = 0;
    u32 m_uSecond = 0;
    FieldFixedText m_path;
    i32 m_iIndex = -1;
    u32 m_uLast = 0;
};

struct SRewardRecord {
    static constexpr u32 kTextSize = 135;
    i32 m_aiIds[3] = {-1, -1, -1};
    i32 m_iKind = -2;
    i32 m_iValue = -1;
    // No default of its own was ever given; left unset it carried whatever
    // the storage held into every copy.
    i32 m_iUnset = 0;
    i32 m_iLast = -1;
    CFixedString<kTextSize> m_text;
    u8 m_abBlock[64];
    SRewardRecord() { std::memset(m_abBlock, 0xFF, sizeof m_abBlock); }
};

struct SRewardRequest {
    i32 m_iKind = 2;
    i32 m_aiArgs[6] = {-1, -1, -1, -1, -1, -1};
};

namespace RewardRequests {
// The queued form: kind 3, the four arguments, then -1 twice.
SRewardRequest Make(i32 a, i32 b, i32 c, i32 d);
}  // namespace RewardRequests

// A growable array that allocates from its own allocator when it has one.
template <typename T>
class TRewardArray {
public:
    explicit TRewardArray(IAllocPool* allocator = nullptr) : m_pAllocator(allocator) {}
    ~TRewardArray() { Release(); }
    TRewardArray(const TRewardArray&) = delete;
    TRewardArray& operator=(const TRewardArray&) = delete;

    u32 Count() const { return m_uCount; }
    u32 Capacity() const { return m_uCapacity; }
    const T& operator[](u32 i) const { return m_pData[i]; }
    IAllocPool* Allocator() const { return m_pAllocator; }

    // Room for the next element: max(count / 2, 16) + count, or 16 while it
    // holds at most one.
    static u32 GrownCapacity(u32 count) {
        if (count <= 1) return 16;
        return (count / 2 > 16 ? count / 2 : 16) + count;
    }
    // False when the storage cannot be had (nothing changes).
    bool Reserve(u32 capacity) {
        if (capacity <= m_uCapacity) return true;
        void* p = m_pAllocator ? m_pAllocator->Alloc(sizeof(T) * capacity, alignof(T), 0, 0, "RewardArray")
                               : ::operator new(sizeof(T) * capacity, std::nothrow);
        if (!p) return false;
        T* data = static_cast<T*>(p);
        for (u32 i = 0; i < m_uCount; ++i) {
            new (&data[i]) T(m_pData[i]);
            m_pData[i].~T();
        }
        FreeStorage();
        m_pData = data;
        m_uCapacity = capacity;
        return true;
    }
    // Built with its defaults, then every member copied from source.
    T* AppendDefault() {
        if (m_uCount == m_uCapacity && !Reserve(GrownCapacity(m_uCount))) return nullptr;
        return new (&m_pData[m_uCount++]) T();
    }

private:
    void FreeStorage() {
        if (!m_pData) return;
        if (m_pAllocator)
            m_pAllocator->Free(m_pData, 0, 0, "RewardArray");
        else
            ::operator delete(m_pData);
        m_pData = nullptr;
    }
    void Release() {
        for (u32 i = 0; i < m_uCount; ++i) m_pData[i].~T();
        m_uCount = 0;
        FreeStorage();
        m_uCapacity = 0;
    }

    u32 m_uCount = 0;
    u32 m_uCapacity = 0;
    T* m_pData = nullptr;
    IAllocPool* m_pAllocator;
};

using CRewardRecordArray = TRewardArray<SRewardRecord>;
using CRewardRequestArray = TRewardArray<SRewardRequest>;

// False when the array cannot grow.
bool AddRewardRecord(CRewardRecordArray& array, const SRewardRecord& record);
bool AddRewardRequest(CRewardRequestArray& array, const SRewardRequest& request);

// The reward system's premium-show state: 0 when a channel show starts, 2
// once a premium show starts or its song-end reward message is sent; the
// song-start request sets 1 when it goes during a premium show, which ties
// the next premium song to this one's song-end message.
class CPremiumShowRewardState {
public:
    CPremiumShowRewardState() = default;
    ~CPremiumShowRewardState() { Subscribe(false); }
    CPremiumShowRewardState(const CPremiumShowRewardState&) = delete;
    CPremiumShowRewardState& operator=(const CPremiumShowRewardState&) = delete;

    void Subscribe(bool on);
    u32 Get() const { return m_uState; }
    void Set(u32 state) { m_uState = state; }

    void OnShowStarted(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnPremiumShowStarted(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnPremiumRewardMessageSent(u32 context, u32 kind, u32 reserved, uptr payload);

private:
    u32 m_uState = 0;
    bool m_bSubscribed = false;
};

// The element kinds, one per kind of reward request. Each subscribes its
// events when made; its destructor takes them off first (nothing may reach
// a half-destroyed element), runs the clean-up, then resets what it embeds.
// A request event sends the element's request; an answer event is cached.
class CRewardCacheKind : public CRewardCacheElement {
public:
    struct SListen {
        const char* name;
        bool answers;  // an answer to cache, not a request to send
    };
    void Send() override { ++m_uRequests; }
    void CleanUp() override { m_uAnswers = 0; }
    u32 Requests() const { return m_uRequests; }
    u32 Answers() const { return m_uAnswers; }

    void OnRequested(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnAnswered(u32 context, u32 kind, u32 reserved, uptr payload);

protected:
    void Listen(const SListen* events, u32 count, bool on);

private:
    u32 m_uRequests = 0;
    u32 m_uAnswers = 0;
};

class CRewardCacheElementEndOfSongXp : public CRewardCacheKind {
public:
    static constexpr const char* kRequested = "EVENT_REWARD_REQUESTED_END_OF_SONG_XP";
    static constexpr const char* kAnswer = "EVENT_REWARD_NOTIFICATION_XP_UPDATE";
    // Registers with the game data when it exists.
    CRewardCacheElementEndOfSongXp();
    ~CRewardCacheElementEndOfSongXp() override;
    EventDelegate GameDataDelegate() {
        return EventDelegate(static_cast<CRewardCacheKind*>(this), &CRewardCacheKind::OnRequested);
    }
    SRewardRecord m_aRecords[3];

private:
    // The answer it caches: its own step, after the clean-up.
    void UnsubscribeAnswer();
};

class CRewardCacheElementEndOfSongCoins : public CRewardCacheKind {
public:
    static constexpr SListen kEvents[] = {{"EVENT_REWARD_REQUESTED_END_OF_SONG_COINS", false},
                                          {"EVENT_REWARD_NOTIFICATION_COINS_UPDATE", true}};
    CRewardCacheElementEndOfSongCoins();
    ~CRewardCacheElementEndOfSongCoins() override;
    SRewardRecord m_aRecords[2];
    CFixedString<SRewardRecord::kTextSize> m_szDetails;
};

class CRewardCacheElementPremiumSongEnd : public CRewardCacheKind {
public:
    static constexpr SListen kEvents[] = {{"EVENT_REWARD_REQUESTED_END_OF_PREMIUM_SONG", false}};
    CRewardCacheElementPremiumSongEnd();
    ~CRewardCacheElementPremiumSongEnd() override;
    SRewardRecord m_aRecords[2];
};

class CRewardCacheElementPremiumShow : public CRewardCacheKind {
public:
    static constexpr SListen kEvents[] = {{"EVENT_REWARD_NOTIFICATION_PREMIUM_SHOW_UNLOCK", true},
                                          {"EVENT_REWARD_REQUESTED_PREMIUM_SHOW", false}};
    CRewardCacheElementPremiumShow();
    ~CRewardCacheElementPremiumShow() override;
};

class CRewardCacheElementVipPack : public CRewardCacheKind {
public:
    static constexpr SListen kEvents[] = {{"EVENT_REWARD_REQUESTED_OPEN_VIP_PACK", false}};
    CRewardCacheElementVipPack();
    ~CRewardCacheElementVipPack() override;
    SRewardRequest m_request;
};

class CRewardCacheElementRivalsArena : public CRewardCacheKind {
public:
    static constexpr SListen kEvents[] = {
        {"EVENT_RIVALS_LOCAL_PLAYER_INACTIVE", true},   {"EVENT_RIVALS_RESULTS_READY", true},
        {"EVENT_QBTV_CHANNEL_CHANGE_REQUESTED", true},  {"EVENT_RIVALS_PAIRED", true},
        {"EVENT_RIVALS_ARENA_STOPPED", true},           {"EVENT_RIVALS_ARENA_STARTED", false}};
    CRewardCacheElementRivalsArena();
    ~CRewardCacheElementRivalsArena() override;
    SRewardRecord m_record;
};
