#pragma once
// User ports: every signed-in user gets a port of its own (a root port and
// a child reference port) that carries the menu and stick control maps; the
// game assigns controllers to users and takes them back, and the controllers
// nobody holds wait in the unassigned list.
#include "core/containers/pod_array.h"
#include "input/input_manager.h"

class CUserPorts : public CPeripheralEventListener {
public:
    static constexpr u32 kSlots = 15;
    static constexpr u32 kNoUser = 0xFFFFFFFFu;

    CUserPorts();
    ~CUserPorts() override;

    // Makes the ports, takes the users signed in now, subscribes to sign-in
    // and sign-out (delivered when the building thread dispatches events)
    // and puts every hardware peripheral in the unassigned list.
    void Build();
    void Shutdown();

    void AddPortControlMap(const u32* typeId);
    void AddReferenceControlMap(const u32* typeId);

    CRootPort* GetUserPort(u32 userId) const;
    CChildPort* GetUserPortRef(u32 userId) const;
    u32 FindUserOfController(const CPeripheral* peripheral) const;
    void CopyUnassignedControllers(CInputList<CHWPeripheral>* out) const;

    // These answer false, and change nothing, for a user without a slot.
    bool AssignController(u32 userId, CHWPeripheral* peripheral);
    bool UnassignController(u32 userId, CHWPeripheral* peripheral);
    bool ReleaseUserControllers(u32 userId);
    void UnassignControllerFromAnyUser(CHWPeripheral* peripheral);

    // The sign-in handling: false when all 15 slots are taken and the user
    // got no port.
    bool OnUserSignedIn(u32 userId);
    void OnUserSignedOut(u32 userId);

    u32 GetSlotUser(u32 slot) const { return slot < kSlots ? m_aSlots[slot].m_uUserId : kNoUser; }
    const CInputList<CHWPeripheral>& GetUnassigned() const { return m_unassigned; }

protected:
    virtual void OnPortsBuilt() {}
    virtual void OnShutdown() {}
    virtual void OnUserRemoved(u32 /*userId*/) {}

private:
    struct SSlot {
        u32 m_uUserId = kNoUser;
        CRootPort* m_pPort = nullptr;
        CChildPort* m_pPortRef = nullptr;
    };
    const SSlot* FindSlot(u32 userId) const;
    // The event listeners: the user id is the event's value.
    void OnSignedInEvent(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSignedOutEvent(u32 context, u32 kind, u32 reserved, uptr value);
    static u32 UserFromEvent(u32 kind, uptr value);

    SSlot m_aSlots[kSlots];
    CInputList<CHWPeripheral> m_unassigned;
    PodArray<u32> m_portMaps;
    PodArray<u32> m_referenceMaps;
    bool m_bSubscribed = false;
};
