#pragma once
// The drop-in/drop-out gameponent's members and its published data, as the
// mode set-ups and the factory build them. What it does with them (join
// prompts, inactivity, vocalist changes) belongs to the song session.
#include "core/base/types.h"
#include "game/config/cloud_config.h"
#include "game/rules/rivals_arena_data.h"
#include "game/session/game_mode_base.h"
#include "game/session/game_to_hud.h"
#include "game/session/hud_gameponents.h"
#include "game/session/song_data.h"
#include "game/session/song_states.h"

// A byte per player slot (three), with its own count.
struct SDropSlotBytes {
    static constexpr u32 kSlots = 3;
    u8 values[kSlots] = {};
    u32 count = kSlots;
};

class CGameponentDropInDropOutData : public CGameponent_Data {
    ENGINE_TYPE(CGameponentDropInDropOutData)
public:
    // Copies both arrays (count, then bytes) from another such object only.
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    CGameponent_Data* Clone() const override { return new CGameponentDropInDropOutData(*this); }
    // Both arrays back to three zeros; 0.
    u32 Reset() override;

    SDropSlotBytes first;
    SDropSlotBytes second;
};

// Elapsed time from a start tick on the process's one tick rate.
class CStopwatch {
public:
    CStopwatch() { Start(); }
    void Start();
    f64 GetElapsedSeconds() const;

private:
    u64 m_uTicksPerSecond = 0;
    u64 m_uStart = 0;
};

class CGameponentDropInDropOut : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentDropInDropOut)
public:
    static constexpr u32 kSlots = 3;
    // The factory's form.
    CGameponentDropInDropOut() : CGameponentDropInDropOut(false) {}
    // The mode set-ups' form: the flag is kept just before the stopwatch.
    explicit CGameponentDropInDropOut(bool setupFlag);

    u32 GetInputStreamSize() const override { return 6; }
    u32 GetOutputStreamSize() const override { return 1; }

    CGuitarPlayerInputGameponentData m_guitarInput;
    CHUDToGameGameponentData m_fromHUD;
    CGameponentPerPlayerBase m_perPlayer;
    CGameponentDataTrack m_track;
    CGameponentMicMicrophoneData m_microphone;
    CGameponentDataActiveGameplay m_activeGameplay;
    CGameponentRivalsArenaData m_rivalsArena;
    CGameponentDropInDropOutData m_output;
    i32 m_aiValuesA[kSlots] = {};
    i32 m_aiValuesB[kSlots] = {};
    u8 m_auBytes[kSlots] = {};
    i32 m_aiValuesC[kSlots] = {};
    u8 m_uByteA = 0;
    u8 m_uByteB = 0;
    u32 m_uWord = 0;
    CCloudConfigValues m_cloud;
    bool m_bSetupFlag;
    CStopwatch m_stopwatch;
};
