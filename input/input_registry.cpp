// Where peripherals, plug-ins, control maps and map peripherals join and
// leave the input manager's lists. Kept apart from the classes themselves so
// that they need not know the manager that owns the lists.
#include "input/control_map.h"
#include "input/input_manager.h"
#include "input/input_memory.h"
#include "input/peripheral.h"

#include "input/keyboard_template.h"
#include "input/touchscreen_template.h"

#include <cstring>

// Registered in this order, each with its parent; flag 1 keeps them out of
// the by-name type map.
ENGINE_REGISTER_TYPE(CFeatureSet, nullptr, 1, MakeNothing, DeclareNoFields);
// The parent named in a row has to match the C++ base class, since IsKindOf works from these
// records.
ENGINE_REGISTER_TYPE(CPeripheral, &CFeatureSet::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CAddOnPeripheral, &CPeripheral::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CHWPeripheral, &CPeripheral::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CMapPeripheral, &CPeripheral::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CClassicTemplate, &CHWPeripheral::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CDRCTemplate, &CHWPeripheral::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CDurangoPadTemplate, &CHWPeripheral::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CGuitarTemplate, &CHWPeripheral::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CKeyboardTemplate, &CHWPeripheral::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CTouchscreenIOSTemplate, &CHWPeripheral::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CMicrophoneTemplate, &CHWPeripheral::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CMouseTemplate, &CHWPeripheral::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CNunchukTemplate, &CHWPeripheral::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CPS3PadTemplate, &CHWPeripheral::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CPS4PadTemplate, &CHWPeripheral::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CWiiURemoteTemplate, &CHWPeripheral::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CX360PadTemplate, &CHWPeripheral::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
// Sits below CAddOnPeripheral, so it does not count as a hardware peripheral as the device
// families above do.
ENGINE_REGISTER_TYPE(CControlMasher_AddOn, &CAddOnPeripheral::s_TypeInfo, 1, MakeNothing, DeclareNoFields);

// Without a manager the peripheral joins neither a port nor a list. With one, a port index that
// yields no port still puts it in the hardware list.
CHWPeripheral::CHWPeripheral(u32 typeId, u32 portIndex) : CPeripheral(typeId) {
    InputManager* m = InputManager::Get();
    if (!m) return;
    CScopedLock lock(m->GetLock());
    if (CRootPort* port = m->GetPort(portIndex)) port->AddPeripheral(this);
    m->GetHWPeripherals().PushBack(this);
}

CHWPeripheral::~CHWPeripheral() {
    InputManager* m = InputManager::Get();
    if (!m) return;
    CScopedLock lock(m->GetLock());
    // Marks directly instead of calling Disconnect: OnDisconnect could refuse, and from a
    // destructor the call would no longer reach a derived class's override.
    if (m_uConnected) MarkDisconnected();
    m->GetHWPeripherals().Remove(this);
}

// Takes no lock, so the caller must hold the input lock, as Disconnect and the destructor do. The
// flag is cleared even without a manager; the event carries the extension still attached, or 0.
void CHWPeripheral::MarkDisconnected() {
    m_uConnected = 0;
    if (InputManager* m = InputManager::Get()) {
        m->GetConnected().Remove(this);
        m->QueueEvent(PERIPHERAL_DISCONNECTED, this, reinterpret_cast<uptr>(m_pExtension));
    }
}

// Joins the connected list without looking whether the peripheral is already in it, so callers
// check IsConnected first, as the touch screen's update does.
void CHWPeripheral::SetConnected() {
    m_uConnected = 1;
    CInputLock lock;
    if (InputManager* m = lock.Manager()) {
        m->GetConnected().PushBack(this);
        m->QueueEvent(PERIPHERAL_CONNECTED, this, reinterpret_cast<uptr>(m_pExtension));
    }
}

u32 CHWPeripheral::Connect() {
    // OnConnect is asked before the input lock is taken. A refusal leaves the flag at 0 and queues
    // nothing; the guitar plug-in then asks again at its next update, as it notes a slot as
    // connected only after a nonzero result.
    m_uConnected = OnConnect() ? 1 : 0;
    if (m_uConnected) {
        if (InputManager* m = InputManager::Get()) {
            CScopedLock lock(m->GetLock());
            m->GetConnected().PushBack(this);
            m->QueueEvent(PERIPHERAL_CONNECTED, this, reinterpret_cast<uptr>(m_pExtension));
        }
    }
    return m_uConnected;
}

bool CHWPeripheral::DetachExtension() {
    CHWPeripheral* ext = m_pExtension;
    if (!ext) return false;
    // A refusal keeps the extension linked and ends the guitar plug-in's detach loop. On success
    // the extension's own disconnect event is queued ahead of the host's detach event.
    if (!ext->Disconnect()) return false;
    CInputLock lock;
    if (InputManager* m = lock.Manager()) {
        m->QueueEvent(PERIPHERAL_EXTENSION_DETACHED, this, reinterpret_cast<uptr>(ext));
    }
    // Both ends of the link are cut together, so neither peripheral keeps a pointer to the other
    // once they are apart.
    ext->m_pHost = nullptr;
    m_pExtension = nullptr;
    return true;
}

// The list is joined only here, so the manager must exist before a plug-in is first made.
// Construction order becomes list order.
CTemplatePlugin::CTemplatePlugin() {
    CInputLock lock;
    if (InputManager* m = lock.Manager()) {
        m->GetPlugins().PushBack(this);
    }
}

CControlMap::~CControlMap() {
    CInputLock lock;
    if (InputManager* m = lock.Manager()) {
        m->GetControlMaps().Remove(this);
    }
}

// Maps are appended, so of two maps with the same type id Find returns the one registered first.
void CControlMap::Register() {
    CInputLock lock;
    if (InputManager* m = lock.Manager()) {
        m->GetControlMaps().PushBack(this);
    }
}

// Compares ids for equality, unlike FindMapPeripheral, which accepts what InputType::SameKind
// accepts.
CControlMap* CControlMap::Find(u32 typeId) {
    InputManager* m = InputManager::Get();
    if (!m) return nullptr;
    CScopedLock lock(m->GetLock());
    for (CControlMap* map : m->GetControlMaps())
        if (map->GetTypeId() == typeId) return map;
    return nullptr;
}

CMapPeripheral::CMapPeripheral(CPeripheralPort* port, CControlMap* map)
    : CPeripheral(map->GetTypeId()), m_pPort(port), m_pMap(map) {
    Init(map->GetButtonCount(), map->GetStickCount(), map->GetPointerCount(), map->GetTouchScreenCount());
    // The previous state is given 0 sticks, so only buttons, pointers and touch screens have a
    // last-frame counterpart to compare with.
    m_previous.Init(map->GetButtonCount(), 0, map->GetPointerCount(), map->GetTouchScreenCount());
    if (const u32 size = map->GetDataSize()) {
        m_pData = InputMemory::Alloc(size);
        // The map's data block starts as zeros; a map with data size 0 gets no block.
        std::memset(m_pData, 0, size);
    }
    // Joins the list last, so whoever walks it under the input lock finds the controls and the
    // data block already set up.
    CInputLock lock;
    if (InputManager* m = lock.Manager()) {
        m->GetMapPeripheralList().PushBack(this);
    }
}

CMapPeripheral::~CMapPeripheral() {
    // Leaves the list before the data block is freed, for the same reason in reverse.
    CInputLock lock;
    if (InputManager* m = lock.Manager()) {
        m->GetMapPeripheralList().Remove(this);
    }
    InputMemory::Free(m_pData);
    m_pData = nullptr;
    m_pPort = nullptr;
}

IAllocPool* InputMemory::Heap() {
    InputManager* m = InputManager::Get();
    return m ? m->GetHeap() : nullptr;
}

CMapPeripheral* CPeripheralPort::CreateMapPeripheral(const u32* typeId) {
    InputManager* m = InputManager::Get();
    if (!m) return nullptr;
    // Find and the CMapPeripheral constructor take this lock again on the same thread, so it has
    // to be re-entrant. Holding it throughout keeps the map registered until the new peripheral is
    // built on it.
    CScopedLock lock(m->GetLock());
    CControlMap* map = CControlMap::Find(*typeId);
    if (!map) return nullptr;
    CMapPeripheral* p = new CMapPeripheral(this, map);
    // An existing peripheral of the same type is not looked for: a second call adds a second one,
    // and FindMapPeripheral goes on returning whichever comes first in the list.
    m_maps.PushBack(p);
    return p;
}

// Deletes the first match only, and takes it out of m_maps beforehand so that the port holds no
// pointer to a deleted object. An unknown type does nothing.
void CPeripheralPort::DestroyMapPeripheral(const u32* typeId) {
    CInputLock lock;
    if (CMapPeripheral* p = FindMapPeripheral(typeId)) {
        m_maps.Remove(p);
        delete p;
    }
}

// Takes no lock itself; a caller that goes on to use the result should hold the input lock across
// both, as DestroyMapPeripheral does.
CMapPeripheral* CPeripheralPort::FindMapPeripheral(const u32* typeId) const {
    for (CMapPeripheral* p : m_maps)
        if (InputType::SameKind(p->GetTypeId(), *typeId)) return p;
    return nullptr;
}

void CPeripheralPort::DestroyAllMapPeripherals() {
    CInputLock lock;
    while (CMapPeripheral* p = m_maps.PopFront()) delete p;
}

CPeripheral::~CPeripheral() {
    // Each port's RemovePeripheral takes its entry out of m_ports.
    while (CPeripheralPort* port = m_ports.First()) {
        // If RemovePeripheral leaves the entry in place the count does not change, and the entry
        // is removed here; otherwise First would return the same port again and the loop would not
        // end.
        const u32 before = m_ports.Count();
        port->RemovePeripheral(this);
        if (m_ports.Count() == before) m_ports.Remove(port);
    }
    // Add-ons are not owned, so they are only unlinked, not deleted.
    m_addOns.Clear();
}
