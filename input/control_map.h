#pragma once
// Control maps turn what a port sees into one virtual controller of a fixed
// shape; a map peripheral is an instance of a map attached to a port and is
// recomputed from its sources every frame the port is processed.
#include "input/input_memory.h"
#include "input/peripheral.h"

class CPeripheralPort;

class CMapPeripheral;

using ControlMapFunction = void (*)(f32 dt, CInputList<CPeripheral>* sources, CMapPeripheral* target);

class CControlMap : public CInputObject {
public:
    explicit CControlMap(const u32* typeId) : m_uTypeId(*typeId) {}
    // Leaves the registry.
    virtual ~CControlMap();
    CControlMap(const CControlMap&) = delete;
    CControlMap& operator=(const CControlMap&) = delete;

    void SetFunction(ControlMapFunction function) { m_pFunction = function; }
    void SetFeatureCounts(u32 buttons, u32 sticks, u32 pointers, u32 touchScreens) {
        m_uButtons = buttons;
        m_uSticks = sticks;
        m_uPointers = pointers;
        m_uTouchScreens = touchScreens;
    }
    void SetDataSize(u32 bytes) { m_uDataSize = bytes; }
    // Appends the map to the input manager's registry.
    void Register();

    // The first registered map with all 32 bits of the id, or null.
    static CControlMap* Find(u32 typeId);

    u32 GetTypeId() const { return m_uTypeId; }
    ControlMapFunction GetFunction() const { return m_pFunction; }
    u32 GetButtonCount() const { return m_uButtons; }
    u32 GetStickCount() const { return m_uSticks; }
    u32 GetPointerCount() const { return m_uPointers; }
    u32 GetTouchScreenCount() const { return m_uTouchScreens; }
    u32 GetDataSize() const { return m_uDataSize; }
    u32 GetReserved() const { return m_uReserved; }

private:
    u32 m_uTypeId;
    ControlMapFunction m_pFunction = nullptr;
    u32 m_uButtons = 0, m_uSticks = 0, m_uPointers = 0, m_uTouchScreens = 0;
    u32 m_uDataSize = 0;
    u32 m_uReserved = 0;
};

class CMapPeripheral : public CPeripheral {
    ENGINE_TYPE(CMapPeripheral)
public:
    CMapPeripheral(CPeripheralPort* port, CControlMap* map);
    ~CMapPeripheral() override;

    // Last frame's controls to the previous-frame copy, this frame's cleared.
    void AdvanceFrame();
    // Averages the pointer samples and derives their movement.
    void FinishPointers();
    // The button rule against the previous frame's held bits.
    void UpdateButtons();

    CPeripheralPort* GetPort() const { return m_pPort; }
    void ClearPort() { m_pPort = nullptr; }
    CControlMap* GetControlMap() const { return m_pMap; }
    void* GetData() const { return m_pData; }
    CFeatureSet& GetPrevious() { return m_previous; }

private:
    CPeripheralPort* m_pPort;
    CControlMap* m_pMap;
    void* m_pData = nullptr;
    CFeatureSet m_previous;
};

// The menu buttons of "DPADMenuControlMap".
enum EMenuButton : u32 {
    MENU_UP = 0,
    MENU_DOWN = 1,
    MENU_LEFT = 2,
    MENU_RIGHT = 3,
    MENU_CONFIRM = 4,
    MENU_BUTTON_COUNT = 9,
};

struct SButtonRepeatState {
    u32 m_uActive = 0;
    f32 m_fInterval = 0.0f;
    f32 m_fTimer = 0.0f;
};

struct SButtonRepeatSettings {
    f32 m_fStartRate = 2.0f;     // repeats per second
    f32 m_fMaximumRate = 10.0f;  // repeats per second
    f32 m_fAccelerationTime = 1.0f;
    f32 m_fMaximumStep = 0.1f;
};

namespace ControlMaps {
// The two built-in maps, registered with the manager's heap.
void RegisterBuiltIns(CControlMap* out[2]);
void MenuDirectionPad(f32 dt, CInputList<CPeripheral>* sources, CMapPeripheral* target);
void AnalogueSticks(f32 dt, CInputList<CPeripheral>* sources, CMapPeripheral* target);
}  // namespace ControlMaps

// Support operations for map functions.
void MergeButton(CFeatureSet* target, u32 targetIndex, const CFeatureSet* source, u32 sourceIndex);
void MergeTouchScreen(CFeatureSet* target, u32 targetIndex, const CFeatureSet* source, u32 sourceIndex);
void UpdateButtonRepeat(SButton* button, f32 dt, SButtonRepeatState* state, const SButtonRepeatSettings* settings);
void ResolveDirectionPad(SButton* up, SButton* down, SButton* left, SButton* right);
