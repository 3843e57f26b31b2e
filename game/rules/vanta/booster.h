#pragma once
// Boosters: consumable inventory items tied to a currency. The booster
// gameponent finds the boosters the player owns, equips them for the song
// (player-facing ones always, the others through one slot per kind that an
// auto-booster event enables with a value), publishes the equipped list and
// uses one up for each coins or XP award.
#include "core/base/types.h"
#include "core/string/string.h"
#include "game/payload/content_handle.h"
#include "game/rules/inventory.h"
#include "game/session/game_mode_base.h"
#include "game/session/pause_controller.h"

#include <cfloat>
#include <mutex>

class SqlStatement;

// A fixed pool of N nodes linked in push order; a push with every node in
// use adds nothing.
template <typename T, u32 N>
class CPooledList {
public:
    CPooledList() { Clear(); }
    bool Push(const T& v) {
        if (m_uUsed == N) return false;
        const u32 i = m_auFree[--m_uFreeTop];
        m_aNodes[i] = SNode{m_iTail, -1, true, v};
        if (m_iTail >= 0) m_aNodes[m_iTail].next = i32(i);
        m_iTail = i32(i);
        if (m_iHead < 0) m_iHead = i32(i);
        ++m_uUsed;
        return true;
    }
    void PopFront() { Remove(m_iHead); }
    void Remove(i32 i) {
        if (i < 0 || !m_aNodes[i].used) return;
        SNode& n = m_aNodes[i];
        (n.previous >= 0 ? m_aNodes[n.previous].next : m_iHead) = n.next;
        (n.next >= 0 ? m_aNodes[n.next].previous : m_iTail) = n.previous;
        n = SNode();
        m_auFree[m_uFreeTop++] = u32(i);
        --m_uUsed;
    }
    void Clear() {
        for (SNode& n : m_aNodes) n = SNode();
        for (u32 i = 0; i < N; ++i) m_auFree[i] = N - 1 - i;
        m_uFreeTop = N;
        m_uUsed = 0;
        m_iHead = m_iTail = -1;
    }
    u32 Count() const { return m_uUsed; }
    bool Empty() const { return m_uUsed == 0; }
    bool Full() const { return m_uUsed == N; }
    T* Front() { return m_iHead >= 0 ? &m_aNodes[m_iHead].value : nullptr; }
    i32 Head() const { return m_iHead; }
    i32 Tail() const { return m_iTail; }
    i32 Next(i32 i) const { return i >= 0 ? m_aNodes[i].next : -1; }
    T& At(i32 i) { return m_aNodes[i].value; }
    const T& At(i32 i) const { return m_aNodes[i].value; }

private:
    struct SNode {
        i32 previous = -1;
        i32 next = -1;
        bool used = false;
        T value{};
    };
    SNode m_aNodes[N];
    u32 m_auFree[N];
    u32 m_uFreeTop = N;
    u32 m_uUsed = 0;
    i32 m_iHead = -1;
    i32 m_iTail = -1;
};

namespace Boosters {
enum ECurrency : i32 { kCurrencyInvalid = -1, kCoins = 0, kXp = 1, kCurrencyMax = 2 };
enum EKind : i32 { kKindInvalid = -1, kPlayerFacing = 0, kMatchmakingSkill = 1, kTouchReward = 2, kAbTest = 3, kKindMax = 4 };
// "Invalid" and unknown names file a booster under coins; "Max" nowhere (2).
i32 CurrencyOf(const char* name);
// The kind of a "Booster.GameType" text; -1 when no row names it (such a
// booster is never equipped).
i32 KindOf(const char* name);
}  // namespace Boosters

struct SBoosterInfo {
    CFixedString<135> m_name;
    i32 m_iShopItemId = -1;
    i32 m_iCurrency = -1;
    i32 m_iGameType = -1;
    f32 m_fValue = 0.0f;
    i32 m_iQuantity = 0;
    f32 m_fRange = FLT_MAX;
    i32 m_iSmallIconImageRevision = 0;
    i32 m_iMediumIconImageRevision = 0;
    u32 m_uUnlockAtLevel = 0;
    ContentHandle m_content;
    bool IsEmpty() const { return m_iGameType == -1; }
};

struct SBoosterDataItem {
    CFixedString<135> m_name;
    i32 m_iShopItemId = -1;
    i32 m_iCurrency = -1;
    f32 m_fValue = 0.0f;
    i32 m_iQuantity = 0;
    i32 m_iSmallIconImageRevision = 0;
    i32 m_iMediumIconImageRevision = 0;
    u32 m_uUnlockAtLevel = 0;
};

class CGameponentBoosterData : public CGameponent_Data {
    ENGINE_TYPE(CGameponentBoosterData)
public:
    static constexpr u32 kItems = 16;
    static constexpr const char* kPublishName = "EVENT_GAMEPONENT_DATA_PUBLISH_BOOSTER";
    ~CGameponentBoosterData() override { count = 0; }
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    SBoosterDataItem items[kItems];
    u32 count = 0;
};

// The four booster slots, one per kind; an auto-booster event enables one
// with a value.
class CBoosterSlots {
public:
    static constexpr u32 kSlots = 4;
    struct SSlot {
        u8 enabled = 0;
        i32 kind = -1;
        f32 value = FLT_MAX;
        SBoosterInfo held;
    };
    void Initialise();
    void Clear();
    // Song begin: disabled and empty; kind and value stay.
    void ResetForSong();
    // Takes b when it fits the slot better (see the component's rules);
    // level is the player's superstar level.
    bool TryAssign(u32 slot, const SBoosterInfo& b, u32 level);
    SSlot& Get(u32 i) { return m_aSlots[i < kSlots ? i : 0]; }
    u32 Count() const { return m_uCount; }

private:
    SSlot m_aSlots[kSlots];
    u32 m_uCount = 0;
};

class CGameponentBooster : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentBooster)
public:
    enum EState : u32 { kIdle = 0, kRequested = 1, kReceived = 2 };
    static constexpr u32 kListSize = 32;

    CGameponentBooster();
    ~CGameponentBooster() override;
    u32 Initialise(IAllocPool* heap) override;
    u32 Shutdown() override;
    u32 Update(f32 dt) override;

    void Equip(const SBoosterInfo& b);
    // The local player's superstar level, 0 when unknown.
    static u32 PlayerLevel();

    u32 GetState() const { return m_eState; }
    const CGameponentBoosterData& GetOutput() const { return m_data; }
    CBoosterSlots& GetSlots() { return m_slots; }
    u32 CountEquipped(i32 currency) const;
    u32 CountOwned(i32 currency) const;
    u32 GetPendingRequests() const;

private:
    using List = CPooledList<SBoosterInfo, kListSize>;
    void RequestBoosters();
    void Assign();
    void Charge(i32 currency);
    void Publish();
    void Subscribe(bool on);
    u32 OnBoosterRow(SqlStatement* row);
    void OnBoostersDone();
    void OnDecrementBind(SqlStatement* statement);
    void OnRequestDone();
    void OnCoins(u32, u32, u32, uptr);
    void OnXp(u32, u32, u32, uptr);
    void OnSongBegin(u32, u32, u32, uptr);
    void OnAutoBooster(u32, u32, u32, uptr);
    void OnSuperstarReady(u32, u32, u32, uptr);
    void OnInventoryUpdated(u32, u32, u32, uptr) { m_bRefresh = 1; }

    u32 m_eState = kIdle;
    List m_aOwned[2];
    List m_aEquipped[2];
    CPooledList<i32, 64> m_rewards;
    CPooledList<SBoosterInfo, 32> m_consumption;
    CGameponentBoosterData m_data;
    InventoryUpdatedCallback m_inventory;
    CPooledList<Pointer<SqlRequest>, 10> m_pending;
    CBoosterSlots m_slots;
    u8 m_bRefresh = 0;
    u8 m_bInventoryReceived = 0;
    u8 m_bSuperstarReady = 0;
    u8 m_bAutoBoosterSeen = 0;
    bool m_bSubscribed = false;
    // The database's worker reads rows and binds statements while the game
    // thread charges awards: the lists they share are taken under this lock.
    mutable std::mutex m_lock;
};
