#pragma once
// Moves a guitar player's difficulty one step up or down during a song by
// the performance meter, after a cool-down, at a moment the highway can take
// it, within bounds other components may set.
#include "game/component/rock_meter_data.h"
#include "game/session/game_mode_base.h"
#include "game/session/song_data.h"

class CEventListenerGroup;

// The vanta section of the song that holds a time at a difficulty; the song
// side installs it, without one no change waits for a section's end.
class IVantaSectionQuery {
public:
    virtual ~IVantaSectionQuery() = default;
    virtual bool FindSection(f32 time, i32 difficulty, f32& sectionEnd) = 0;
    static IVantaSectionQuery* Get();
    static void Install(IVantaSectionQuery* query);
};

// The meter as this component reads it: whether a meter has published at
// all (a channel set-up has none).
class CDynamicDifficultyMeterInput : public CGameponentRockMeterData {
public:
    CDynamicDifficultyMeterInput() { m_fValue = 1.0f; }
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    bool m_bReceived = false;
};

class CGameponentDynamicDifficulty : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentDynamicDifficulty)
public:
    static constexpr u32 kSlots = 3;
    CGameponentDynamicDifficulty();
    ~CGameponentDynamicDifficulty() override;
    u32 Initialise(IAllocPool* heap) override;
    u32 Update(f32 dt) override;
    u32 GetInputStreamSize() const override { return 3; }
    u32 GetOutputStreamSize() const override { return 1; }

    // Links the three inputs to their publishers in the set's group.
    u32 LinkInputs(CEventListenerGroup& group);

    f32 m_afTimers[kSlots] = {};
    u32 m_uTimerCount = kSlots;
    CGameponentPerPlayerBase m_fromHUD;
    CGameponentDataActiveGameplay m_activeGameplay;
    CDynamicDifficultyMeterInput m_rockMeter;
    i32 m_iLowerBound = 0;
    i32 m_iUpperBound = 4;
    bool m_bSongGemsKnown = false;

private:
    void Evaluate(u32 slot, f32 dt);
    void OnBounds(u32 context, u32 kind, u32 reserved, uptr value);
    void OnEnabled(u32 context, u32 kind, u32 reserved, uptr value);
    void OnDisabled(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSongBegin(u32 context, u32 kind, u32 reserved, uptr value);
    bool m_bSubscribed = false;
};
