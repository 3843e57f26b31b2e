#pragma once
// The solo-section state of every player slot: where the player's current
// solo section lies, how much of it was hit, and whether its warning was
// given. The guitar game type owns one record for as long as it lives; the
// play rules fill it each frame through the update and render hooks.
#include "core/base/types.h"

class CGuitarPlayerState;
class CGemStream;

struct SSoloSectionState {
    f32 m_fStart = 0.0f;
    f32 m_fEnd = 0.0f;
    f32 m_fHitShare = 0.0f;
    f32 m_fEntryDelay = 0.0f;
    u32 m_uWarningPosted = 0;
    u32 m_uInSection = 0;
};

class CSoloSections {
public:
    static constexpr u32 kSlots = 3;
    static constexpr u32 kGuitarPositions = 2;

    // The play rules' per-frame step and render step.
    using UpdateHook = void (*)(CSoloSections& record, f32 step);
    using RenderHook = void (*)(CSoloSections& record);

    // Both pairs are kept as given, null entries included.
    CSoloSections(CGuitarPlayerState* const players[kGuitarPositions], CGemStream* const streams[kGuitarPositions]);
    virtual ~CSoloSections() = default;
    CSoloSections(const CSoloSections&) = delete;
    CSoloSections& operator=(const CSoloSections&) = delete;

    // Every slot outside any section, no warning, no delay; posts nothing.
    void Reset();
    void Update(f32 step);
    void Render();

    // Null for a slot out of range.
    SSoloSectionState* GetState(i32 slot) { return slot >= 0 && u32(slot) < kSlots ? &m_aStates[slot] : nullptr; }
    CGuitarPlayerState* GetGuitarPlayer(u32 position) const {
        return position < kGuitarPositions ? m_apPlayers[position] : nullptr;
    }
    CGemStream* GetGemStream(u32 position) const { return position < kGuitarPositions ? m_apStreams[position] : nullptr; }
    bool GetFlag() const { return m_bFlag; }

    // Installed by the play rules (null removes them).
    static void InstallHooks(UpdateHook update, RenderHook render);

private:
    SSoloSectionState m_aStates[kSlots];
    CGuitarPlayerState* m_apPlayers[kGuitarPositions];
    CGemStream* m_apStreams[kGuitarPositions];
    bool m_bFlag = false;
};
