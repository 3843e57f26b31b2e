#pragma once
// Peripherals: hardware peripherals made by template plug-ins, map
// peripherals derived from them (control_map.h) and add-ons below them.
// Classes are registered with the type registry to be told apart with
// IsKindOf only; none of them is created by name.
#include "core/containers/intrusive_link.h"
#include "input/feature_set.h"
#include "input/input_memory.h"
#include "input/type_ids.h"

class CPeripheralPort;
class CAddOnPeripheral;
class InputManager;

// Holds the input lock for a scope, when there is an input manager. A
// plug-in's own lock is only ever taken inside it, never around it.
class CInputLock {
public:
    CInputLock();
    ~CInputLock();
    CInputLock(const CInputLock&) = delete;
    CInputLock& operator=(const CInputLock&) = delete;
    InputManager* Manager() const { return m_pManager; }

private:
    InputManager* m_pManager;
};

class CPeripheral : public CFeatureSet {
    ENGINE_TYPE(CPeripheral)
public:
    explicit CPeripheral(u32 typeId) : m_uTypeId(typeId) {}
    // Leaves every port it is attached to.
    ~CPeripheral() override;

    u32 GetTypeId() const { return m_uTypeId; }
    CInputList<CPeripheral>& GetAddOns() { return m_addOns; }
    CInputList<CPeripheralPort>& GetPorts() { return m_ports; }

private:
    u32 m_uTypeId;
    CInputList<CPeripheral> m_addOns;     // attached below this one, not owned
    CInputList<CPeripheralPort> m_ports;  // every port this one is in
};

class CAddOnPeripheral : public CPeripheral {
    ENGINE_TYPE(CAddOnPeripheral)
public:
    using CPeripheral::CPeripheral;
    virtual void Update(f32 dt) = 0;
};

class CHWPeripheral : public CPeripheral {
    ENGINE_TYPE(CHWPeripheral)
public:
    // Attaches to hardware port portIndex and joins the manager's list of
    // hardware peripherals; starts disconnected.
    CHWPeripheral(u32 typeId, u32 portIndex);
    // A connected peripheral is disconnected first (one event queued).
    ~CHWPeripheral() override;

    virtual void Update(f32 dt) = 0;
    virtual bool OnConnect() { return true; }
    virtual bool OnDisconnect() { return true; }

    // Connected without asking OnConnect.
    void SetConnected();
    u32 Connect();
    bool Disconnect();
    bool DetachExtension();

    bool IsConnected() const { return m_uConnected != 0; }
    u32 GetMarker() const { return m_uMarker; }
    void SetMarker(u32 marker) { m_uMarker = marker; }
    CHWPeripheral* GetHost() const { return m_pHost; }
    CHWPeripheral* GetExtension() const { return m_pExtension; }

private:
    void MarkDisconnected();

    u32 m_uConnected = 0;
    u32 m_uMarker = 0;
    CHWPeripheral* m_pHost = nullptr;
    CHWPeripheral* m_pExtension = nullptr;
};

// Device families that exist here as type records only.
#define INPUT_TEMPLATE_CLASS(Name)                  \
    class Name : public CHWPeripheral {             \
        ENGINE_TYPE(Name)                           \
    public:                                         \
        using CHWPeripheral::CHWPeripheral;         \
    };
INPUT_TEMPLATE_CLASS(CClassicTemplate)
INPUT_TEMPLATE_CLASS(CDRCTemplate)
INPUT_TEMPLATE_CLASS(CDurangoPadTemplate)
INPUT_TEMPLATE_CLASS(CMicrophoneTemplate)
INPUT_TEMPLATE_CLASS(CMouseTemplate)
INPUT_TEMPLATE_CLASS(CNunchukTemplate)
INPUT_TEMPLATE_CLASS(CPS3PadTemplate)
INPUT_TEMPLATE_CLASS(CPS4PadTemplate)
INPUT_TEMPLATE_CLASS(CWiiURemoteTemplate)
INPUT_TEMPLATE_CLASS(CX360PadTemplate)
#undef INPUT_TEMPLATE_CLASS

class CControlMasher_AddOn : public CAddOnPeripheral {
    ENGINE_TYPE(CControlMasher_AddOn)
public:
    using CAddOnPeripheral::CAddOnPeripheral;
};

// The guitar family: 30 buttons (EGuitarControl) and 2 transforms.
class CGuitarTemplate : public CHWPeripheral {
    ENGINE_TYPE(CGuitarTemplate)
public:
    static constexpr u32 kButtons = 30;
    static constexpr u32 kTransforms = 2;

    explicit CGuitarTemplate(u32 slot);

    // 0 and 9 become 7; the game sets 1 to 8 from the player assignment.
    void SetIndicator(u32 value) { m_uIndicator = (value == 0 || value == 9) ? 7 : value; }
    u32 GetIndicator() const { return m_uIndicator; }
    virtual void SetLeftyFlip(u32 lefty) { m_uLeftyFlip = lefty; }
    virtual void SetStrumDelay(u8 delay) { m_uStrumDelay = delay; }
    u32 GetLeftyFlip() const { return m_uLeftyFlip; }
    u8 GetStrumDelay() const { return m_uStrumDelay; }
    // The player lights (bit n: player n) and the focus word the game hands.
    void SetPlayerLights(u32 mask) { m_uPlayerLights = mask; }
    u32 GetPlayerLights() const { return m_uPlayerLights; }
    void SetFocus(u32 focus) { m_uFocus = focus; }
    u32 GetFocus() const { return m_uFocus; }
    u64 GetClockFrequency() const { return m_uClockFrequency; }
    u64 GetCreationTime() const { return m_uCreationTime; }

protected:
    u32 m_uIndicator = 7;
    u32 m_uLeftyFlip = 0;
    f32 m_fUnknown = 16.0f;
    u8 m_uUnknown0 = 0;
    u8 m_aBlock[256] = {};
    u32 m_auUnknown[2] = {0, 0};
    u8 m_uUnknown1 = 0;
    u64 m_uClockFrequency = 0;
    u64 m_uCreationTime = 0;
    u8 m_uStrumDelay = 0;
    u32 m_uPlayerLights = 0;
    u32 m_uFocus = 0;
};

// The controls of the guitar family, by button index.
enum EGuitarControl : u32 {
    GUITAR_FRET_0 = 0,
    GUITAR_FRET_5 = 5,
    GUITAR_STRUM_UP = 12,
    GUITAR_DPAD_UP = 13,
    GUITAR_STRUM_DOWN = 16,
    GUITAR_DPAD_DOWN = 17,
    GUITAR_STRUM_ANY = 18,
    GUITAR_DPAD_LEFT = 19,
    GUITAR_DPAD_RIGHT = 20,
    GUITAR_WHAMMY = 21,
    GUITAR_TILT = 22,
};

// Template plug-ins make the hardware peripherals of one device family.
class CTemplatePlugin : public CIntrusiveLink {
public:
    // Joins the tail of the input manager's plug-in list.
    CTemplatePlugin();
    ~CTemplatePlugin() override = default;

    virtual void Create() = 0;
    virtual void Destroy() = 0;
    virtual void Update(f32 dt) = 0;

    bool IsCreated() const { return m_uCreated != 0; }

protected:
    u32 m_uCreated = 0;
};

// A platform plug-in is one process-wide object, made on first use behind
// a lock of its own; its Destroy ends by releasing it.
template <class T>
class CSingletonPlugin : public CTemplatePlugin {
public:
    static T* Get() {
        // Making one joins the plug-in list under the input lock, and
        // InputManager::Destroy holds that lock while it releases each one.
        CInputLock input;
        CScopedLock lock(Lock());
        if (!s_pInstance) s_pInstance = new T();
        return s_pInstance;
    }

protected:
    void ReleaseSingleton() {
        {
            CScopedLock lock(Lock());
            if (s_pInstance == this) s_pInstance = nullptr;
        }
        delete static_cast<T*>(this);
    }
    static void* operator new(size_t size) { return InputMemory::AllocFrom(size, nullptr); }
    static void operator delete(void* p) { InputMemory::Free(p); }

private:
    static CMutex& Lock() {
        static CMutex s_lock;
        return s_lock;
    }
    static inline T* s_pInstance = nullptr;
};
