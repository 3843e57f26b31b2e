#pragma once
// The reward cache elements (one per kind of reward request the player's
// reward system sends), the reward system's growable record and request
// arrays, its premium-show state, and one row of the channel-mode asset
// database. What the requests carry and when they go belongs to the reward
// system's own code.
#include "core/base/types.h"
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
    // Sends the element's request.
    virtual void Request() = 0;

    HashName m_name;
    bool m_bFirstFlag = false;
    bool m_bSecondFlag = false;
    i32 m_iIndex = -1;
};

class CRewardCacheElement : public IRewardCacheElement {
    ENGINE_TYPE(CRewardCacheElement)
public:
    void Request() override {}
    // The handler of EVENT_REWARD_REQUESTED_END_OF_SONG_XP: the element's
    // own request, nothing else.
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
// once a premium show starts or its song-end reward message is sent.
class CPremiumShowRewardState {
public:
    CPremiumShowRewardState() = default;
    ~CPremiumShowRewardState() { Subscribe(false); }
    CPremiumShowRewardState(const CPremiumShowRewardState&) = delete;
    CPremiumShowRewardState& operator=(const CPremiumShowRewardState&) = delete;

    void Subscribe(bool on);
    u32 Get() const { return m_uState; }

    void OnShowStarted(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnPremiumShowStarted(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnPremiumRewardMessageSent(u32 context, u32 kind, u32 reserved, uptr payload);

private:
    u32 m_uState = 0;
    bool m_bSubscribed = false;
};
