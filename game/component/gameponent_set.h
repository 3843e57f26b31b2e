#pragma once
// A game mode's gameponents as one set: initialised, reset, updated,
// published and shut down together, with the event subscriptions of the
// mode (its data links) in one listener group switched on and off at once.
#include "core/event/event_manager.h"
#include "game/component/gameponent.h"

// An event name and the delegate it reaches: a producer's publish name and
// a consumer data object's Receive is how data flows between gameponents.
class CGameponent_DataLink : public IObject {
    ENGINE_TYPE(CGameponent_DataLink)
public:
    static constexpr u32 kNameCapacity = 60;
    static constexpr u32 kMaxHashes = 10;

    CGameponent_DataLink() { m_szEventName[0] = '\0'; }
    CGameponent_DataLink(const char* eventName, const EventDelegate& delegate);
    CGameponent_DataLink(const CGameponent_DataLink& other);
    CGameponent_DataLink& operator=(const CGameponent_DataLink& other);

    const char* GetEventName() const { return m_szEventName; }
    const EventDelegate& GetDelegate() const { return m_delegate; }
    u32 GetHashCount() const { return m_uHashCount; }

private:
    char m_szEventName[kNameCapacity];
    EventDelegate m_delegate;
    u32 m_auHashes[kMaxHashes] = {};
    u32 m_uHashCount = 0;

    friend void DeclareDataLinkFields(FieldList& fields);
};

class CEventListenerGroup : public CGameponent_MemoryContext {
public:
    static constexpr u32 kCapacity = 80;

    CEventListenerGroup() = default;
    ~CEventListenerGroup() override;
    CEventListenerGroup(const CEventListenerGroup&) = delete;
    CEventListenerGroup& operator=(const CEventListenerGroup&) = delete;

    // 0; 1 when the group holds 80 links. Subscribed at once while active.
    u32 Add(const CGameponent_DataLink& link);
    // 0; 1 when already active.
    u32 SubscribeAll();
    // 0; 1 when not active.
    u32 UnsubscribeAll();
    // The first link of that name (letter case ignored) and delegate; 1 when
    // none. It is unsubscribed by the name it was subscribed with.
    u32 Remove(const CGameponent_DataLink& link);

    u32 GetCount() const { return m_uCount; }
    bool IsActive() const { return m_bActive; }
    const CGameponent_DataLink* Get(u32 i) const { return i < m_uCount ? Link(i) : nullptr; }
    // Destroys every link without unsubscribing (the owner unsubscribed).
    void Clear();

private:
    CGameponent_DataLink* Link(u32 i) { return reinterpret_cast<CGameponent_DataLink*>(m_storage) + i; }
    const CGameponent_DataLink* Link(u32 i) const {
        return reinterpret_cast<const CGameponent_DataLink*>(m_storage) + i;
    }

    // Links are built in place as they are added.
    alignas(CGameponent_DataLink) unsigned char m_storage[kCapacity * sizeof(CGameponent_DataLink)];
    u32 m_uCount = 0;
    bool m_bActive = false;
};

class CGameponentSet : public CGameponent_MemoryContext {
public:
    static constexpr u32 kCapacity = 64;

    struct STable : public CGameponent_MemoryContext {
        CGameponent_Base* m_apSlots[kCapacity] = {};
        u32 m_uSize = 0;
    };

    CGameponentSet() = default;
    ~CGameponentSet() override;
    CGameponentSet(const CGameponentSet&) = delete;
    CGameponentSet& operator=(const CGameponentSet&) = delete;

    // min(size, 64) empty slots; 0.
    u32 Initialise(u32 size, IAllocPool* heap);
    // Takes the first empty slot and initialises the gameponent; 1 without
    // a slot or when it lists an unnamed output, or its Initialise failure.
    u32 Add(CGameponent_Base* gameponent);
    // The first gameponent of exactly that class, or null.
    CGameponent_Base* FindByType(const CTypeInfo& type) const;
    // Resets every enabled gameponent, then updates each and publishes its
    // output at once, in slot order; 0.
    u32 Update(f32 frameTime);
    // Shuts every gameponent down, last slot first; 0.
    u32 Shutdown();

    CEventListenerGroup& GetListenerGroup() { return m_group; }
    const STable& GetTable() const { return m_table; }

    // The running mode's set, through which components add their links.
    static CGameponentSet* GetCurrent();
    static void SetCurrent(CGameponentSet* set);

private:
    STable m_table;
    CEventListenerGroup m_group;
};

namespace Gameponent {
// Links a consumer's data object to a producer's publish name in a group.
u32 LinkData(const char* publishName, CGameponent_Data* consumerData, CEventListenerGroup& group);
}  // namespace Gameponent
