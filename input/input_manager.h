#pragma once
// The input manager: ports, template plug-ins, control maps, the lists of
// peripherals and the connection-event queue, and the per-frame update.
#include "core/containers/intrusive_link.h"
#include "core/string/string.h"
#include "core/thread/lock.h"
#include "input/input_memory.h"
#include "input/input_service.h"
#include "input/peripheral.h"

class CChildPort;
class CControlMap;
class CMapPeripheral;
class CPeripheralEventListener;
class CRootPort;

enum EPeripheralEventType : u32 {
    PERIPHERAL_CONNECTED = 0,
    PERIPHERAL_DISCONNECTED = 1,
    PERIPHERAL_EXTENSION_DETACHED = 3,
};

struct SPeripheralEvent {
    u32 m_uType = 0xFFFFFFFFu;
    CHWPeripheral* m_pPeripheral = nullptr;
    uptr m_uExtra = 0;  // the extension, for connection events
};

class CPeripheralPort : public CInputObject {
public:
    static constexpr u32 kNameCapacity = 64;

    explicit CPeripheralPort(const char* name);
    // Leaves the root-port list; map peripherals and child ports are not
    // deleted.
    virtual ~CPeripheralPort();
    CPeripheralPort(const CPeripheralPort&) = delete;
    CPeripheralPort& operator=(const CPeripheralPort&) = delete;

    virtual void AddPeripheral(CPeripheral* peripheral) = 0;
    virtual void RemovePeripheral(CPeripheral* peripheral) = 0;
    virtual void RemoveAllPeripherals() = 0;
    virtual CInputList<CPeripheral>& GetPeripherals() = 0;
    // The first peripheral whose type id has the same low 16 bits.
    virtual CPeripheral* FindPeripheral(const u32* typeId) = 0;
    virtual CPeripheralPort* GetParent() { return nullptr; }

    // Map peripherals of this port (control_map.cpp).
    CMapPeripheral* CreateMapPeripheral(const u32* typeId);
    void DestroyMapPeripheral(const u32* typeId);
    CMapPeripheral* FindMapPeripheral(const u32* typeId) const;
    void DestroyAllMapPeripherals();

    const char* GetName() const { return m_name.c_str(); }
    CInputList<CMapPeripheral>& GetMapPeripherals() { return m_maps; }
    CInputList<CChildPort>& GetChildren() { return m_children; }
    bool IsActive() const { return m_bActive != 0; }
    void SetActive(bool active) { m_bActive = active ? 1 : 0; }

private:
    CFixedString<kNameCapacity> m_name;
    CInputList<CMapPeripheral> m_maps;
    CInputList<CChildPort> m_children;
    u8 m_bActive = 0;
};

class CRootPort : public CPeripheralPort {
public:
    using CPeripheralPort::CPeripheralPort;
    ~CRootPort() override;

    void AddPeripheral(CPeripheral* peripheral) override;
    void RemovePeripheral(CPeripheral* peripheral) override;
    void RemoveAllPeripherals() override;
    CInputList<CPeripheral>& GetPeripherals() override { return m_peripherals; }
    CPeripheral* FindPeripheral(const u32* typeId) override;

private:
    CInputList<CPeripheral> m_peripherals;
};

// Sees and changes its parent's hardware peripherals.
class CChildPort : public CPeripheralPort {
public:
    CChildPort(CPeripheralPort* parent, const char* name) : CPeripheralPort(name), m_pParent(parent) {}
    ~CChildPort() override;

    void AddPeripheral(CPeripheral* peripheral) override { m_pParent->AddPeripheral(peripheral); }
    void RemovePeripheral(CPeripheral* peripheral) override { m_pParent->RemovePeripheral(peripheral); }
    void RemoveAllPeripherals() override { m_pParent->RemoveAllPeripherals(); }
    CInputList<CPeripheral>& GetPeripherals() override { return m_pParent->GetPeripherals(); }
    CPeripheral* FindPeripheral(const u32* typeId) override { return m_pParent->FindPeripheral(typeId); }
    CPeripheralPort* GetParent() override { return m_pParent; }

private:
    CPeripheralPort* m_pParent;
};

class CPeripheralEventListener : public CInputObject {
public:
    using Callback = void (*)(const SPeripheralEvent* event);

    // Joins the manager's listener list.
    CPeripheralEventListener();
    virtual ~CPeripheralEventListener();
    CPeripheralEventListener(const CPeripheralEventListener&) = delete;
    CPeripheralEventListener& operator=(const CPeripheralEventListener&) = delete;

    virtual void OnPeripheralEvent(const SPeripheralEvent* /*event*/) {}

    // A listener with a callback gets the callback instead of the handler.
    Callback m_pCallback = nullptr;

private:
    friend class InputManager;
    u32 m_uDeliveryPass = 0;  // the last update that gave it the events
};

struct SInputManagerDesc {
    IAllocPool* m_pHeap = nullptr;
    u32 m_uPortCount = 8;
    u32 m_uEventCount = 32;
};

class InputManager : public IInputManager, public CInputObject {
public:
    static InputManager* Create(const SInputManagerDesc* desc);
    static InputManager* Get();
    static void Destroy();

    u32 GetPortCount() const { return m_uPortCount; }
    // Null for an index at or above the port count.
    CRootPort* GetPort(u32 index);
    void InitialisePlugins();
    void Update(f32 dt) override;

    CHWPeripheral* FindPeripheral(const u32* typeId, u32 portIndex);
    CPeripheral* QueryPort(const u32* typeId, u32 portIndex);
    u32 CountConnected(const u32* typeId);
    void CopyHWPeripherals(CInputList<CHWPeripheral>* out);
    void CopyConnectedPeripherals(CInputList<CHWPeripheral>* out);
    void MarkPeripheralsOfType(const u32* typeId);

    CRootPort* CreateRootPort(const char* name);
    CChildPort* CreateChildPort(CPeripheralPort* parent, const char* name);

    void QueueEvent(u32 type, CHWPeripheral* peripheral, uptr extra);

    IAllocPool* GetHeap() const { return m_pHeap; }
    CMutex& GetLock() { return m_lock; }

    // Lists the input classes keep up to date.
    CIntrusiveList& GetPlugins() { return m_plugins; }
    CInputList<CControlMap>& GetControlMaps() { return m_controlMaps; }
    CInputList<CHWPeripheral>& GetHWPeripherals() { return m_hwPeripherals; }
    CInputList<CMapPeripheral>& GetMapPeripheralList() { return m_mapPeripherals; }
    CInputList<CHWPeripheral>& GetConnected() { return m_connected; }
    CInputList<CRootPort>& GetRootPorts() { return m_rootPorts; }
    CInputList<CPeripheralEventListener>& GetListeners() { return m_listeners; }
    u32 GetPendingEventCount() const { return m_pending.Count(); }
    // A listener going away, perhaps from inside its own delivery.
    void RemoveListener(CPeripheralEventListener* listener);

private:
    InputManager() = default;
    ~InputManager() override;
    void UpdatePort(CRootPort* root, f32 dt);
    void DeliverEvents();

    IAllocPool* m_pHeap = nullptr;
    u32 m_uPortCount = 0;
    u32 m_uEventCount = 0;
    CMutex m_lock;
    CIntrusiveList m_plugins;
    CInputList<CControlMap> m_controlMaps;
    CInputList<CHWPeripheral> m_hwPeripherals;
    CInputList<CMapPeripheral> m_mapPeripherals;
    CInputList<CHWPeripheral> m_connected;
    CRootPort** m_apPorts = nullptr;
    CInputList<CRootPort> m_rootPorts;
    SPeripheralEvent* m_aEvents = nullptr;
    CInputList<SPeripheralEvent> m_freeEvents;
    CInputList<SPeripheralEvent> m_pending;
    // Records made when more events arrive between two updates than the
    // queue was given; they stay in the free list until Destroy.
    CInputList<SPeripheralEvent> m_extraEvents;
    CInputList<CPeripheralEventListener> m_listeners;
    CPeripheralEventListener* m_pDelivering = nullptr;
    u32 m_uDeliveryPass = 0;
    CControlMap* m_apBuiltInMaps[2] = {nullptr, nullptr};
};

