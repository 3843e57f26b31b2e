/*
 * Keeps a fixed table of slots, each tying a user id to a root port and its child reference port,
 * and a list of controllers nobody holds. Build creates the ports for all slots at once, so
 * signing in only claims a free slot and adds control maps, and signing out empties the slot but
 * keeps its ports. Controllers move between the ports and the unassigned list. Shutdown, not the
 * destructor, deletes the ports, so it has to run before the object goes away.
 */
#include "input/user_ports.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "core/thread/thread.h"
#include "input/control_map.h"
#include "core/user/user_profile_registry.h"

namespace {
const char kSignedIn[] = "EVENT_USER_SIGNED_IN";
const char kSignedOut[] = "EVENT_USER_SIGNED_OUT";
}  // namespace

CUserPorts::CUserPorts() = default;

CUserPorts::~CUserPorts() {
    // The delegates carry this pointer and must not outlive the object. Shutdown clears the flag,
    // so they are not removed twice.
    if (m_bSubscribed) {
        EventManager::Instance().Unsubscribe(kSignedIn, EventDelegate(this, &CUserPorts::OnSignedInEvent));
        EventManager::Instance().Unsubscribe(kSignedOut, EventDelegate(this, &CUserPorts::OnSignedOutEvent));
    }
    m_unassigned.Clear();
}

void CUserPorts::Build() {
    InputManager* m = InputManager::Get();
    // Without an input manager the slots keep null ports, which is why the other methods test
    // them.
    if (!m) return;
    for (u32 i = 0; i < kSlots; ++i) {
        CFixedString<32> name;
        name.Format("UserPort%u", i);
        m_aSlots[i].m_pPort = m->CreateRootPort(name.c_str());
        name.Format("UserPortRef%u", i);
        m_aSlots[i].m_pPortRef = m->CreateChildPort(m_aSlots[i].m_pPort, name.c_str());
    }
    PodArray<u32> users;
    UserProfileRegistry::Get().GetActiveUsers(users);
    // Only the id is set here. These users get their control maps from AddPortControlMap and
    // AddReferenceControlMap calls made after this point; users beyond the fifteenth get no slot.
    for (u32 i = 0; i < users.Count() && i < kSlots; ++i) m_aSlots[i].m_uUserId = users[i];

    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) {
        const ThreadId self = Thread::GetCurrentId();
        events.SubscribeEx(kSignedIn, EventDelegate(this, &CUserPorts::OnSignedInEvent), self);
        events.SubscribeEx(kSignedOut, EventDelegate(this, &CUserPorts::OnSignedOutEvent), self);
        m_bSubscribed = true;
    }
    m_unassigned.Clear();
    m->CopyHWPeripherals(&m_unassigned);
    // Comes last, so an override finds the ports, users and unassigned list in place.
    OnPortsBuilt();
}

void CUserPorts::Shutdown() {
    // Runs first, while the ports still exist for an override to use.
    OnShutdown();
    if (m_bSubscribed) {
        EventManager::Instance().Unsubscribe(kSignedIn, EventDelegate(this, &CUserPorts::OnSignedInEvent));
        EventManager::Instance().Unsubscribe(kSignedOut, EventDelegate(this, &CUserPorts::OnSignedOutEvent));
        m_bSubscribed = false;
    }
    // The reference port goes before the root port it was created under, and each port is emptied
    // before it is deleted.
    for (SSlot& s : m_aSlots) {
        if (s.m_pPortRef) {
            s.m_pPortRef->RemoveAllPeripherals();
            s.m_pPortRef->DestroyAllMapPeripherals();
            delete s.m_pPortRef;
            s.m_pPortRef = nullptr;
        }
        if (s.m_pPort) {
            s.m_pPort->RemoveAllPeripherals();
            s.m_pPort->DestroyAllMapPeripherals();
            delete s.m_pPort;
            s.m_pPort = nullptr;
        }
    }
}

// Remembers the type for users who sign in later and creates the map at once for those already in
// a slot.
void CUserPorts::AddPortControlMap(const u32* typeId) {
    m_portMaps.PushBack(*typeId);
    for (SSlot& s : m_aSlots)
        if (s.m_uUserId != kNoUser && s.m_pPort) s.m_pPort->CreateMapPeripheral(typeId);
}

void CUserPorts::AddReferenceControlMap(const u32* typeId) {
    m_referenceMaps.PushBack(*typeId);
    for (SSlot& s : m_aSlots)
        if (s.m_uUserId != kNoUser && s.m_pPortRef) s.m_pPortRef->CreateMapPeripheral(typeId);
}

const CUserPorts::SSlot* CUserPorts::FindSlot(u32 userId) const {
    // Free slots hold the no-user id: it names no slot.
    if (userId == kNoUser) return nullptr;
    // Searches from the last slot down, so if one id sat in slots 2 and 5, slot 5 would answer.
    for (u32 i = kSlots; i-- > 0;)
        if (m_aSlots[i].m_uUserId == userId) return &m_aSlots[i];
    return nullptr;
}

CRootPort* CUserPorts::GetUserPort(u32 userId) const {
    const SSlot* s = FindSlot(userId);
    return s ? s->m_pPort : nullptr;
}

CChildPort* CUserPorts::GetUserPortRef(u32 userId) const {
    const SSlot* s = FindSlot(userId);
    return s ? s->m_pPortRef : nullptr;
}

u32 CUserPorts::FindUserOfController(const CPeripheral* peripheral) const {
    for (const SSlot& s : m_aSlots)
        if (s.m_uUserId != kNoUser && s.m_pPort && s.m_pPort->GetPeripherals().Contains(peripheral))
            return s.m_uUserId;
    return kNoUser;
}

// Appends to out without clearing it.
void CUserPorts::CopyUnassignedControllers(CInputList<CHWPeripheral>* out) const {
    for (CHWPeripheral* p : m_unassigned) out->PushBack(p);
}

// Takes the controller from the unassigned list only. One that another user holds has to be
// unassigned from that user first.
bool CUserPorts::AssignController(u32 userId, CHWPeripheral* peripheral) {
    CRootPort* port = GetUserPort(userId);
    if (!port || !peripheral || userId == kNoUser) return false;
    m_unassigned.Remove(peripheral);
    port->AddPeripheral(peripheral);
    return true;
}

bool CUserPorts::UnassignController(u32 userId, CHWPeripheral* peripheral) {
    CRootPort* port = GetUserPort(userId);
    if (!port || !peripheral || userId == kNoUser) return false;
    port->RemovePeripheral(peripheral);
    m_unassigned.PushBack(peripheral);
    return true;
}

// Stops at the first port that holds the controller, and does nothing when no user has it.
void CUserPorts::UnassignControllerFromAnyUser(CHWPeripheral* peripheral) {
    for (SSlot& s : m_aSlots) {
        if (s.m_uUserId == kNoUser || !s.m_pPort || !s.m_pPort->GetPeripherals().Contains(peripheral)) continue;
        s.m_pPort->RemovePeripheral(peripheral);
        m_unassigned.PushBack(peripheral);
        return;
    }
}

bool CUserPorts::ReleaseUserControllers(u32 userId) {
    CRootPort* port = GetUserPort(userId);
    if (!port || userId == kNoUser) return false;
    // Hardware ports hold hardware peripherals only.
    for (CPeripheral* p : port->GetPeripherals()) m_unassigned.PushBack(static_cast<CHWPeripheral*>(p));
    // Emptied only after the loop, which walks the port's own list.
    port->RemoveAllPeripherals();
    return true;
}

// Takes the first free slot and gives its existing ports every map type remembered so far.
bool CUserPorts::OnUserSignedIn(u32 userId) {
    if (userId == kNoUser) return false;
    for (SSlot& s : m_aSlots) {
        if (s.m_uUserId != kNoUser) continue;
        s.m_uUserId = userId;
        if (s.m_pPort)
            for (u32 id : m_portMaps) s.m_pPort->CreateMapPeripheral(&id);
        if (s.m_pPortRef)
            for (u32 id : m_referenceMaps) s.m_pPortRef->CreateMapPeripheral(&id);
        return true;
    }
    return false;
}

void CUserPorts::OnUserSignedOut(u32 userId) {
    if (userId == kNoUser || !FindSlot(userId)) return;
    // Must precede clearing the slot, because the port is found through the user id.
    ReleaseUserControllers(userId);
    for (SSlot& s : m_aSlots) {
        if (s.m_uUserId != userId) continue;
        s.m_uUserId = kNoUser;
        if (s.m_pPort) s.m_pPort->DestroyAllMapPeripherals();
        if (s.m_pPortRef) s.m_pPortRef->DestroyAllMapPeripherals();
    }
    // By now the user has no slot, so a port look-up for this id in an override gives null.
    OnUserRemoved(userId);
}

u32 CUserPorts::UserFromEvent(u32 kind, uptr value) {
    // For this kind the value is the address of the id, and a null address means no user;
    // otherwise the value itself is the id.
    if (kind == kEventArgWord) return value ? *reinterpret_cast<const u32*>(value) : kNoUser;
    return u32(value);
}

void CUserPorts::OnSignedInEvent(u32, u32 kind, u32, uptr value) {
    const u32 user = UserFromEvent(kind, value);
    if (!OnUserSignedIn(user)) Log::Print(1, "Input", "User %u signed in but every user port is taken", user);
}

void CUserPorts::OnSignedOutEvent(u32, u32 kind, u32, uptr value) { OnUserSignedOut(UserFromEvent(kind, value)); }
