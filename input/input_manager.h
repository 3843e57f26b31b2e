#pragma once
// The input manager as start-up builds it: made on its own heap, given the
// controller plug-ins, then set up. This least form attaches no controller;
// the input subsystem replaces it.
#include "core/base/types.h"
#include "input/input_service.h"

class IAllocPool;

class CInputManager final : public IInputManager {
public:
    static constexpr u32 kMaxPlugins = 8;

    // Makes the manager on the heap (the allocator stack when null) unless
    // it exists, and installs it as the frame's input manager.
    static CInputManager* Create(IAllocPool* heap);
    static CInputManager* Get();
    static void Destroy();

    // The names are literals that live for the whole run.
    bool RegisterPlugin(const char* name);
    void CompleteSetup() { m_bSetUp = true; }
    void Update(f32 step) override { (void)step; }

    u32 GetPluginCount() const { return m_uPluginCount; }
    const char* GetPlugin(u32 i) const { return i < m_uPluginCount ? m_apPlugins[i] : nullptr; }
    bool IsSetUp() const { return m_bSetUp; }
    IAllocPool* GetHeap() const { return m_pHeap; }

private:
    explicit CInputManager(IAllocPool* heap) : m_pHeap(heap) {}

    IAllocPool* m_pHeap;
    const char* m_apPlugins[kMaxPlugins] = {};
    u32 m_uPluginCount = 0;
    bool m_bSetUp = false;
};
