/*
 * Runs a mode's gameponents in slot order and keeps the event links that carry data between them.
 * LinkData pairs a producer's publish name with a consumer's Receive and stores the pair in a
 * listener group, which subscribes it at once if active or else at SubscribeAll. Each frame Update
 * resets the enabled gameponents, then updates them and has them post their outputs. Initialise
 * must come before Add, since it sets the number of slots. The current set is one atomic pointer
 * shared by the whole program.
 */
#include "game/component/gameponent_set.h"

#include <atomic>
#include <new>
#include <strings.h>

namespace {
std::atomic<CGameponentSet*> g_pCurrentSet{nullptr};
}

// ---------------------------------------------------------------- data link

CGameponent_DataLink::CGameponent_DataLink(const char* eventName, const EventDelegate& delegate) : m_delegate(delegate) {
    Gameponent::CopyName(m_szEventName, eventName, kNameCapacity);
    // The standard builders carry one empty hash.
    m_auHashes[0] = 0;
    m_uHashCount = 1;
}

// Assignment reads nothing of the old state, so it can also fill a link that is only just being
// built.
CGameponent_DataLink::CGameponent_DataLink(const CGameponent_DataLink& other) : IObject() { *this = other; }

CGameponent_DataLink& CGameponent_DataLink::operator=(const CGameponent_DataLink& other) {
    if (this == &other) return *this;
    Gameponent::CopyName(m_szEventName, other.m_szEventName, kNameCapacity);
    m_delegate = other.m_delegate;
    m_uHashCount = other.m_uHashCount < kMaxHashes ? other.m_uHashCount : kMaxHashes;
    for (u32 i = 0; i < kMaxHashes; ++i) m_auHashes[i] = other.m_auHashes[i];
    return *this;
}

// ----------------------------------------------------------- listener group

CEventListenerGroup::~CEventListenerGroup() { Clear(); }

// Ends the links' lifetimes by hand, since they live in raw storage. The active flag keeps its
// value, so UnsubscribeAll has to run before this, while the names and delegates still exist.
void CEventListenerGroup::Clear() {
    for (u32 i = 0; i < m_uCount; ++i) Link(i)->~CGameponent_DataLink();
    m_uCount = 0;
}

u32 CEventListenerGroup::Add(const CGameponent_DataLink& link) {
    if (m_uCount >= kCapacity) return 1;
    // The group keeps its own copy, so the caller's link may be a temporary, as it is in LinkData.
    CGameponent_DataLink* held = new (Link(m_uCount)) CGameponent_DataLink(link);
    ++m_uCount;
    if (m_bActive) EventManager::Instance().Subscribe(held->GetEventName(), held->GetDelegate());
    return 0;
}

u32 CEventListenerGroup::SubscribeAll() {
    if (m_bActive) return 1;
    EventManager& events = EventManager::Instance();
    for (u32 i = 0; i < m_uCount; ++i) events.Subscribe(Link(i)->GetEventName(), Link(i)->GetDelegate());
    m_bActive = true;
    return 0;
}

u32 CEventListenerGroup::UnsubscribeAll() {
    if (!m_bActive) return 1;
    EventManager& events = EventManager::Instance();
    for (u32 i = 0; i < m_uCount; ++i) events.Unsubscribe(Link(i)->GetEventName(), Link(i)->GetDelegate());
    m_bActive = false;
    return 0;
}

u32 CEventListenerGroup::Remove(const CGameponent_DataLink& link) {
    // The count itself stands for "not found", as no valid index can equal it.
    u32 found = m_uCount;
    for (u32 i = 0; i < m_uCount && found == m_uCount; ++i)
        if (strncasecmp(Link(i)->GetEventName(), link.GetEventName(), CGameponent_DataLink::kNameCapacity) == 0 &&
            Link(i)->GetDelegate() == link.GetDelegate())
            found = i;
    if (found == m_uCount) return 1;
    // Event ids are the exact name's hash: unsubscribe the name it holds,
    // not the caller's spelling, or the subscription would outlive the link.
    const CGameponent_DataLink removed(*Link(found));
    // Closes the gap so the links stay contiguous. With 4 links and found 1, links 2 and 3 are
    // assigned to places 1 and 2, and the leftover object in place 3 is destroyed. This overwrites
    // the found link, which is why it was copied first.
    for (u32 i = found + 1; i < m_uCount; ++i) *Link(i - 1) = *Link(i);
    --m_uCount;
    Link(m_uCount)->~CGameponent_DataLink();
    if (m_bActive) {
        // The event manager drops every subscription of the delegate to the
        // name: a link held twice keeps the one it still has.
        EventManager& events = EventManager::Instance();
        events.Unsubscribe(removed.GetEventName(), removed.GetDelegate());
        const HashName id(removed.GetEventName());
        for (u32 i = 0; i < m_uCount; ++i)
            if (HashName(Link(i)->GetEventName()) == id && Link(i)->GetDelegate() == removed.GetDelegate())
                events.Subscribe(Link(i)->GetEventName(), Link(i)->GetDelegate());
    }
    return 0;
}

// ----------------------------------------------------------------------- set

CGameponentSet::~CGameponentSet() {
    m_group.Clear();
    m_table.m_uSize = 0;
    CGameponentSet* self = this;
    // Clears the current pointer only if it still names this set; a set made current in the
    // meantime stays.
    g_pCurrentSet.compare_exchange_strong(self, nullptr);
}

CGameponentSet* CGameponentSet::GetCurrent() { return g_pCurrentSet.load(); }
void CGameponentSet::SetCurrent(CGameponentSet* set) { g_pCurrentSet.store(set); }

u32 CGameponentSet::Initialise(u32 size, IAllocPool* heap) {
    SetHeap(heap);
    m_table.SetHeap(heap);
    m_group.SetHeap(heap);
    for (CGameponent_Base*& slot : m_table.m_apSlots) slot = nullptr;
    // A size of 100 gives 64 slots; a size of 0 makes every Add return 1.
    m_table.m_uSize = size < kCapacity ? size : kCapacity;
    return 0;
}

u32 CGameponentSet::Add(CGameponent_Base* gameponent) {
    if (m_table.m_uSize == 0 || !gameponent) return 1;
    u32 slot = m_table.m_uSize;
    for (u32 i = 0; i < m_table.m_uSize && slot == m_table.m_uSize; ++i)
        if (!m_table.m_apSlots[i]) slot = i;
    if (slot == m_table.m_uSize) return 1;
    m_table.m_apSlots[slot] = gameponent;
    // The slot is already filled here, so a gameponent whose Initialise fails stays in the table
    // and is still reached by Update and Shutdown.
    if (const u32 r = gameponent->Initialise(m_table.GetHeap())) return r;
    CGameponent_OutputDataStream* out = gameponent->GetOutputStream();
    // Tested after Initialise, which may list and name outputs. PublishOutputData stops at the
    // first unnamed object, so the later ones would not be posted.
    if (out && out->IsPublishing() && out->HasUnnamedData()) return 1;
    return 0;
}

CGameponent_Base* CGameponentSet::FindByType(const CTypeInfo& type) const {
    for (u32 i = 0; i < m_table.m_uSize; ++i) {
        CGameponent_Base* g = m_table.m_apSlots[i];
        // Compares the class's own name hash, so asking for a base class does not find a derived
        // one.
        if (g && g->GetTypeInfo() && g->GetTypeInfo()->NameHash() == type.NameHash()) return g;
    }
    return nullptr;
}

u32 CGameponentSet::Update(f32 frameTime) {
    // A separate pass, because in a single one a later slot's Reset would run after earlier slots
    // had already posted this frame's data.
    for (u32 i = 0; i < m_table.m_uSize; ++i)
        if (CGameponent_Base* g = m_table.m_apSlots[i]; g && g->IsEnabled()) g->Reset(frameTime);
    for (u32 i = 0; i < m_table.m_uSize; ++i) {
        CGameponent_Base* g = m_table.m_apSlots[i];
        if (!g || !g->IsEnabled()) continue;
        // A non-zero Update result holds back that gameponent's outputs for the frame; the others
        // carry on.
        if (g->Update(frameTime) == 0) g->PublishOutputData();
    }
    return 0;
}

u32 CGameponentSet::Shutdown() {
    m_group.ClearHeap();
    // Tests before decrementing, so the unsigned index ends cleanly: size 3 visits 2, 1, 0, and
    // size 0 visits nothing.
    for (u32 i = m_table.m_uSize; i-- > 0;)
        if (CGameponent_Base* g = m_table.m_apSlots[i]) g->Shutdown();
    m_table.m_uSize = 0;
    m_table.ClearHeap();
    ClearHeap();
    return 0;
}

namespace Gameponent {
// Receive is virtual, so naming the base's method still reaches the consumer's override. Returns 1
// for a null consumer or a full group.
u32 LinkData(const char* publishName, CGameponent_Data* consumerData, CEventListenerGroup& group) {
    if (!consumerData) return 1;
    return group.Add(CGameponent_DataLink(publishName, EventDelegate(consumerData, &CGameponent_Data::Receive)));
}
}  // namespace Gameponent
