/*
 * Runs the input system frame by frame under one lock. Create publishes the manager, then builds
 * its node pool, ports, event records and built-in control maps; Destroy takes them apart in an
 * order that keeps the lock, the pool and the global pointer usable while destructors still need
 * them. In between, QueueEvent collects connection events, and Update runs plug-ins and add-ons,
 * hands the events to listeners, then feeds each root port's hardware through the map peripherals
 * of its port tree. Methods lock again inside one another, so the lock must let one thread enter
 * it repeatedly.
 */
#include "input/input_manager.h"

#include "input/control_map.h"

#include <new>

namespace {
InputManager* g_pInputManager = nullptr;
}  // namespace

CPeripheralPort::CPeripheralPort(const char* name) { m_name.Assign(name ? name : ""); }

CPeripheralPort::~CPeripheralPort() {
    CInputLock lock;
    if (InputManager* m = lock.Manager()) {
        // Only root ports are in the list; for a child port this finds nothing.
        m->GetRootPorts().RemoveItem(this);
    }
    // Cleared here because the member destructors run after the lock is released, and the nodes go
    // back to a shared pool that has no lock of its own.
    m_maps.Clear();
    m_children.Clear();
}

// Has to happen before the base destructor: m_peripherals is gone by then, and the peripherals
// would keep links to a dead port.
CRootPort::~CRootPort() { RemoveAllPeripherals(); }

void CRootPort::AddPeripheral(CPeripheral* peripheral) {
    if (!peripheral) return;
    CInputLock lock;
    m_peripherals.PushBack(peripheral);
    peripheral->GetPorts().PushBack(this);
}

void CRootPort::RemovePeripheral(CPeripheral* peripheral) {
    if (!peripheral) return;
    CInputLock lock;
    m_peripherals.Remove(peripheral);
    peripheral->GetPorts().Remove(this);
}

void CRootPort::RemoveAllPeripherals() {
    CInputLock lock;
    while (CPeripheral* p = m_peripherals.PopFront()) p->GetPorts().Remove(this);
}

// Takes no lock itself; QueryPort and MarkPeripheralsOfType call it with the manager's lock held.
CPeripheral* CRootPort::FindPeripheral(const u32* typeId) {
    for (CPeripheral* p : m_peripherals)
        if (InputType::SameKind(p->GetTypeId(), *typeId)) return p;
    return nullptr;
}

CChildPort::~CChildPort() {
    CInputLock lock;
    // The parent must outlive its child ports, since it is used here without a check.
    m_pParent->GetChildren().Remove(this);
}

CPeripheralEventListener::CPeripheralEventListener() {
    CInputLock lock;
    if (InputManager* m = lock.Manager()) {
        m->GetListeners().PushBack(this);
    }
}

CPeripheralEventListener::~CPeripheralEventListener() {
    CInputLock lock;
    if (InputManager* m = lock.Manager()) {
        m->RemoveListener(this);
    }
}

InputManager* InputManager::Get() { return g_pInputManager; }

// Keeps the manager it locked, so that the destructor unlocks that same one. With no manager,
// nothing is locked.
CInputLock::CInputLock() : m_pManager(InputManager::Get()) {
    if (m_pManager) m_pManager->GetLock().Lock();
}

CInputLock::~CInputLock() {
    if (m_pManager) m_pManager->GetLock().Unlock();
}

InputManager* InputManager::Create(const SInputManagerDesc* desc) {
    // A second call returns the existing manager and ignores its desc; a null desc with no manager
    // gives null.
    if (g_pInputManager || !desc) return g_pInputManager;
    void* block = InputMemory::AllocFrom(sizeof(InputManager), desc->m_pHeap);
    InputManager* m = new (block) InputManager();
    m->m_pHeap = desc->m_pHeap;
    // Published before the rest is built, because the allocations and port constructors below
    // reach the manager, and its heap, through this pointer.
    g_pInputManager = m;

    CScopedLock lock(m->m_lock);
    // A heap too small throws std::bad_alloc from any of these; the counts
    // only ever cover what exists, so that Destroy frees exactly that.
    m->m_uPortCount = 0;
    m->m_uEventCount = 0;
    // Must come before the first port or event: without a pool, PushBack stores nothing and
    // returns false.
    CInputListNodePool::Create(m->m_pHeap);
    if (desc->m_uPortCount) {
        m->m_apPorts = static_cast<CRootPort**>(InputMemory::Alloc(sizeof(CRootPort*) * desc->m_uPortCount));
        for (u32 i = 0; i < desc->m_uPortCount; ++i) {
            CFixedString<64> name;
            name.Format("HW Port %d", int(i));
            m->m_apPorts[i] = m->CreateRootPort(name.c_str());
            // Raised only once the port exists: if creating port 3 throws, the count is 3 and
            // covers ports 0 to 2.
            m->m_uPortCount = i + 1;
        }
    }
    if (desc->m_uEventCount) {
        m->m_aEvents = static_cast<SPeripheralEvent*>(InputMemory::Alloc(sizeof(SPeripheralEvent) * desc->m_uEventCount));
        m->m_uEventCount = desc->m_uEventCount;
        for (u32 i = 0; i < m->m_uEventCount; ++i) {
            new (&m->m_aEvents[i]) SPeripheralEvent();
            m->m_freeEvents.PushBack(&m->m_aEvents[i]);
        }
    }
    ControlMaps::RegisterBuiltIns(m->m_apBuiltInMaps);
    InputService::Install(m);
    return m;
}

void InputManager::Destroy() {
    InputManager* m = g_pInputManager;
    if (!m) return;
    InputService::Uninstall(m);
    m->m_lock.Lock();
    // Every plug-in leaves the list; created ones delete their peripherals.
    // Destroy also releases a plug-in singleton, so call it on each.
    while (CIntrusiveLink* link = m->m_plugins.First()) {
        link->Unlink();
        static_cast<CTemplatePlugin*>(link)->Destroy();
    }
    // Each port's destructor takes the lock through the global pointer and returns list nodes, so
    // the pointer and the pool must both still be there.
    for (u32 i = 0; i < m->m_uPortCount; ++i) delete m->m_apPorts[i];
    InputMemory::Free(m->m_apPorts);
    m->m_apPorts = nullptr;
    m->m_uPortCount = 0;

    m->m_pending.Clear();
    m->m_freeEvents.Clear();
    InputMemory::Free(m->m_aEvents);
    m->m_aEvents = nullptr;
    while (SPeripheralEvent* e = m->m_extraEvents.PopFront()) InputMemory::Free(e);

    delete m->m_apBuiltInMaps[0];
    delete m->m_apBuiltInMaps[1];

    // What is left in the manager's lists goes back before the pool does.
    m->m_controlMaps.Clear();
    m->m_hwPeripherals.Clear();
    m->m_mapPeripherals.Clear();
    m->m_connected.Clear();
    m->m_rootPorts.Clear();
    m->m_listeners.Clear();
    // The list members' destructors run later, in ~InputManager. They find their lists already
    // empty and so touch no node of the freed pool.
    CInputListNodePool::Destroy();
    // The lock is a member of the manager, so it is released before the destructor runs.
    m->m_lock.Unlock();

    g_pInputManager = nullptr;
    m->~InputManager();
    InputMemory::Free(m);
}

InputManager::~InputManager() = default;

CRootPort* InputManager::GetPort(u32 index) {
    CScopedLock lock(m_lock);
    return index < m_uPortCount ? m_apPorts[index] : nullptr;
}

void InputManager::InitialisePlugins() {
    CScopedLock lock(m_lock);
    for (CIntrusiveLink* l = m_plugins.First(); l; l = m_plugins.Next(l)) {
        CTemplatePlugin* p = static_cast<CTemplatePlugin*>(l);
        if (!p->IsCreated()) p->Create();
    }
}

CHWPeripheral* InputManager::FindPeripheral(const u32* typeId, u32 portIndex) {
    CScopedLock lock(m_lock);
    CPeripheral* p = QueryPort(typeId, portIndex);
    // Only the first match on the port is considered: if that one is not hardware or not
    // connected, the result is null.
    if (!p || !p->IsKindOf(CHWPeripheral::s_TypeInfo)) return nullptr;
    CHWPeripheral* hw = static_cast<CHWPeripheral*>(p);
    return hw->IsConnected() ? hw : nullptr;
}

CPeripheral* InputManager::QueryPort(const u32* typeId, u32 portIndex) {
    CScopedLock lock(m_lock);
    if (portIndex >= m_uPortCount) return nullptr;
    return m_apPorts[portIndex]->FindPeripheral(typeId);
}

// Counts ports rather than peripherals: two connected peripherals of the type on one port add 1.
u32 InputManager::CountConnected(const u32* typeId) {
    CScopedLock lock(m_lock);
    u32 n = 0;
    for (u32 i = 0; i < m_uPortCount; ++i)
        if (FindPeripheral(typeId, i)) ++n;
    return n;
}

// Appends to out without clearing it. The caller gets its own list nodes but the same peripherals.
void InputManager::CopyHWPeripherals(CInputList<CHWPeripheral>* out) {
    CScopedLock lock(m_lock);
    for (CHWPeripheral* p : m_hwPeripherals) out->PushBack(p);
}

void InputManager::CopyConnectedPeripherals(CInputList<CHWPeripheral>* out) {
    CScopedLock lock(m_lock);
    for (CHWPeripheral* p : m_connected) out->PushBack(p);
}

void InputManager::MarkPeripheralsOfType(const u32* typeId) {
    CScopedLock lock(m_lock);
    for (u32 i = 0; i < m_uPortCount; ++i) {
        CPeripheral* p = m_apPorts[i]->FindPeripheral(typeId);
        if (p && p->IsKindOf(CHWPeripheral::s_TypeInfo)) static_cast<CHWPeripheral*>(p)->SetMarker(1);
    }
}

// Destroy deletes just the ports held in m_apPorts; one made by a direct call is unlinked there
// but not deleted.
CRootPort* InputManager::CreateRootPort(const char* name) {
    CScopedLock lock(m_lock);
    CRootPort* port = new CRootPort(name);
    try {
        m_rootPorts.PushBack(port);
    } catch (...) {
        delete port;  // no list node for it: nobody else would free it
        throw;
    }
    return port;
}

CChildPort* InputManager::CreateChildPort(CPeripheralPort* parent, const char* name) {
    if (!parent) return nullptr;
    CScopedLock lock(m_lock);
    CFixedString<CPeripheralPort::kNameCapacity> derived;
    if (!name) {
        // A child of "HW Port 0" made without a name is called "HW Port 0 (r)".
        derived.Assign(parent->GetName());
        derived.Append(" (r)");
        name = derived.c_str();
    }
    CChildPort* port = new CChildPort(parent, name);
    parent->GetChildren().PushBack(port);
    return port;
}

void InputManager::QueueEvent(u32 type, CHWPeripheral* peripheral, uptr extra) {
    CScopedLock lock(m_lock);
    SPeripheralEvent* e = m_freeEvents.PopFront();
    if (!e) {
        // More events than records between two updates: none is dropped.
        e = new (InputMemory::Alloc(sizeof(SPeripheralEvent))) SPeripheralEvent();
        // Keeps hold of the record for Destroy, as it lies outside the m_aEvents block. With 32
        // records, a 33rd event before the next update allocates one, and 33 are available
        // afterwards.
        m_extraEvents.PushBack(e);
    }
    e->m_uType = type;
    e->m_pPeripheral = peripheral;
    e->m_uExtra = extra;
    m_pending.PushBack(e);
}

void InputManager::Update(f32 dt) {
    CScopedLock lock(m_lock);
    // 1. Plug-ins: late ones are created first, then every one updates.
    for (CIntrusiveLink* l = m_plugins.First(); l; l = m_plugins.Next(l)) {
        CTemplatePlugin* p = static_cast<CTemplatePlugin*>(l);
        // A plug-in created here also gets its first Update in this same call.
        if (!p->IsCreated()) p->Create();
    }
    for (CIntrusiveLink* l = m_plugins.First(); l; l = m_plugins.Next(l)) static_cast<CTemplatePlugin*>(l)->Update(dt);

    // 2. Add-ons of hardware peripherals.
    for (CHWPeripheral* hw : m_hwPeripherals)
        for (CPeripheral* a : hw->GetAddOns())
            if (a->IsKindOf(CAddOnPeripheral::s_TypeInfo)) static_cast<CAddOnPeripheral*>(a)->Update(dt);

    // 3 and 4. Every pending event to every listener, then back to the free list.
    DeliverEvents();
    // Runs even when there are no listeners, so undelivered events do not pile up from frame to
    // frame.
    while (SPeripheralEvent* e = m_pending.PopFront()) {
        *e = SPeripheralEvent();
        m_freeEvents.PushBack(e);
    }

    // 5. Ports.
    for (CRootPort* root : m_rootPorts) UpdatePort(root, dt);
}

void InputManager::RemoveListener(CPeripheralEventListener* listener) {
    CScopedLock lock(m_lock);
    m_listeners.Remove(listener);
    // Tells DeliverEvents that the listener it is serving has gone. Removing another listener
    // needs only the unlinking, as the search there restarts from the head.
    if (m_pDelivering == listener) m_pDelivering = nullptr;
}

void InputManager::DeliverEvents() {
    // A listener may destroy itself or any other listener from its handler,
    // which frees list nodes: no walk is held across a call. Each listener
    // is found afresh, the first this update has not served yet.
    const u32 pass = ++m_uDeliveryPass;
    for (;;) {
        CPeripheralEventListener* listener = nullptr;
        for (CPeripheralEventListener* l : m_listeners) {
            // In pass 7, a listener stamped 6 is still due, and so is one that has just joined
            // from a handler with stamp 0; one stamped 7 is done.
            if (l->m_uDeliveryPass != pass) {
                listener = l;
                break;
            }
        }
        if (!listener) break;
        // Stamped before any handler runs, because the listener may no longer exist afterwards.
        listener->m_uDeliveryPass = pass;
        m_pDelivering = listener;
        // Pending records stay put while they are delivered; events queued
        // meanwhile join the end.
        for (SPeripheralEvent* e : m_pending) {
            if (listener->m_pCallback)
                listener->m_pCallback(e);
            else
                listener->OnPeripheralEvent(e);
            // Compares addresses without touching the listener, which may already be freed.
            if (m_pDelivering != listener) break;  // it is gone
        }
        m_pDelivering = nullptr;
    }
}

void InputManager::UpdatePort(CRootPort* root, f32 dt) {
    CInputList<CPeripheral>& hardware = root->GetPeripherals();
    const u32 n = hardware.Count();
    // When the last hardware leaves, the port is still active, so its maps run one more time
    // without hardware sources. That run clears the flag, and later frames return here.
    if (n == 0 && !root->IsActive()) return;
    root->SetActive(n != 0);

    CInputList<CPeripheralPort> queue;
    CInputList<CPeripheral> sources;
    queue.PushBack(root);
    // Breadth first, so a parent's map peripherals are already updated for this frame when its
    // children read them as sources.
    while (CPeripheralPort* x = queue.PopFront()) {
        if (!x->GetMapPeripherals().IsEmpty()) {
            sources.Clear();
            // Nearest ancestor first, hardware last: for root, A and B in a chain, B's sources are
            // A's maps, the root's maps, then the root's hardware. A port's own maps are not among
            // them.
            for (CPeripheralPort* a = x->GetParent(); a; a = a->GetParent())
                for (CMapPeripheral* m : a->GetMapPeripherals()) sources.PushBack(m);
            for (CPeripheral* p : hardware) sources.PushBack(p);
            for (CMapPeripheral* m : x->GetMapPeripherals()) {
                if (!m->IsKindOf(CMapPeripheral::s_TypeInfo)) continue;
                m->AdvanceFrame();
                // A control map without a function skips just this call; the steps below still
                // run. The map peripheral must have a control map, as the pointer is not checked.
                if (ControlMapFunction f = m->GetControlMap()->GetFunction()) f(dt, &sources, m);
                m->UpdateButtons();
                m->FinishPointers();
                for (CPeripheral* a : m->GetAddOns())
                    if (a->IsKindOf(CAddOnPeripheral::s_TypeInfo)) static_cast<CAddOnPeripheral*>(a)->Update(dt);
            }
        }
        // Children are queued even when this port has no maps, so that maps deeper in the tree are
        // still reached.
        for (CChildPort* c : x->GetChildren()) queue.PushBack(c);
    }
}
