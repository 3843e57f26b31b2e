#pragma once
// The channel's store front: one for the game, made at the boot beside the
// inventory and the favourite songs, stepped every frame before them, told
// when the application has its focus back, and deleted with the game's
// teardown. It keeps only what it was told; the shop pages come with the
// menus that show them. Game-loop thread.
#include "core/base/types.h"

class CStoreFront {
public:
    // Made once: a second Create answers the object that exists.
    static CStoreFront* Create();
    // Null before Create and after Destroy.
    static CStoreFront* Get();
    // Nothing when there is none.
    static void Destroy();

    void Update(f32 step);
    void OnFocusRegained();

    u32 GetUpdateCount() const { return m_uUpdates; }
    // The steps of every update, summed, and the last one.
    f64 GetUpdatedSeconds() const { return m_dSeconds; }
    f32 GetLastStep() const { return m_fLastStep; }
    u32 GetFocusRegainedCount() const { return m_uFocusRegained; }

private:
    CStoreFront() = default;
    ~CStoreFront() = default;
    u32 m_uUpdates = 0;
    f64 m_dSeconds = 0.0;
    f32 m_fLastStep = 0.0f;
    u32 m_uFocusRegained = 0;
};
