#pragma once
// The GL device object made on the render thread: the immediate hardware
// context, the preset states and the frame counter.
#include "core/commit/context_table.h"
#include "core/thread/lock.h"
#include "render/context/render_context_hardware.h"
#include "render/resources/render_states.h"
#include "render/system/swap_chain.h"

#include <atomic>
#include <vector>

class CRenderContextHardware;
class CRenderSwapChain;

class CRenderDevice : public IRenderResource {
    ENGINE_TYPE(CRenderDevice)
public:
    static constexpr u32 kBlendPresets = 5;
    static constexpr u32 kRasterizerPresets = 3;
    static constexpr u32 kDepthPresets = 6;
    static constexpr u32 kSamplerPresets = 4;
    static constexpr u32 kTotalPresets = 11;

    ~CRenderDevice() override;

    // The device of the running render thread (null when none).
    static CRenderDevice* Current();
    static void SetCurrent(CRenderDevice* device);

    // Sets the GL defaults, makes the immediate context and the presets.
    void Initialise();
    void Shutdown();
    void CreatePresetStates();

    // Render thread, once per frame pass after the lane's releases: runs
    // the callbacks queued for the render thread (the asset loader's, in
    // queue order) with the immediate context current.
    void ProcessPendingCreations(CRenderContextHardware& immediate);
    // Blocks until every queued release has run on the render thread.
    void FlushResourceReleases();
    // Blocks until the frame counter changes.
    void WaitForFrame();
    // A participant visited at every flip from the next flip on, and its
    // leaving (applied at the next flip, before any visit).
    static void RequestAddSyncList(ICommitManager* participant) {
        if (ContextTable* t = ContextTable::Get()) t->QueueAdd(participant);
    }
    static void RequestRemoveSyncList(ICommitManager* participant) {
        if (ContextTable* t = ContextTable::Get()) t->QueueRemove(participant);
    }
    u32 GetFrameCounter() const { return m_uFrameCounter.load(); }
    void CountFrame() { m_uFrameCounter.fetch_add(1); }

    CRenderContextHardware* GetImmediateContext() const { return m_pImmediate.Get(); }
    CSamplerState* GetPresetSampler(u32 i) const { return i < kSamplerPresets ? m_aSamplerPresets[i].Get() : nullptr; }
    // The 4x4 opaque white texture that stands in for a missing one.
    CTexture* GetDefaultTexture() const { return m_pDefaultTexture.Get(); }

    CMutex m_lock;
    u8 m_bShuttingDown = 0;
    std::vector<Pointer<CRenderSwapChain>> m_aSwapChains;
    Pointer<CRenderContextHardware> m_pImmediate;
    Pointer<CBlendState> m_aBlendPresets[kBlendPresets];
    Pointer<CRasterizerState> m_aRasterizerPresets[kRasterizerPresets];
    Pointer<CDepthState> m_aDepthPresets[kDepthPresets];
    Pointer<CSamplerState> m_aSamplerPresets[kSamplerPresets];
    Pointer<CTotalState> m_aTotalPresets[kTotalPresets];
    Pointer<CTexture> m_pDefaultTexture;

private:
    std::atomic<u32> m_uFrameCounter{0};
};
