#pragma once
// The published form of one simulated zeruzevura: who it stands for, how it
// looks, what its simulation produced, and references to its slot's vanta
// activation times and per-gem hit decisions. Kept free of the simulation
// so that everything that plays or shows a zeruzevura can read it.
#include "core/base/types.h"
#include "core/string/string.h"
#include "game/rules/player_entries.h"

// The vanta-power activation times of one simulated song, in time order.
struct SZeruzevuraActivationList {
    static constexpr u32 kCapacity = 16;
    f32 m_afTimes[kCapacity] = {};
    u32 m_uCount = 0;
};

struct CZeruzevuraRecord {
    static constexpr u32 kModifiers = 4;
    static constexpr u32 kFurtherValues = 2;
    static constexpr u32 kTimeline = 51;
    // One byte per gem index; 1 means the zeruzevura hits that gem.
    static constexpr u32 kDecisions = 7500;
    // Order of the guitar-modifier values.
    enum EModifier : u32 { kBaseScore = 0, kVantaPower = 1, kMaxMultiplier = 2, kStreakCounter = 3 };

    CCorventUserID m_userId{CCorventUserID::kInvalid};
    CFixedString<64> m_szName;
    f32 m_fSkill = 0.0f;
    i32 m_iPlayerCardId = 0;
    i32 m_iHighwayId = 0;
    u32 m_uLevel = 1;
    i32 m_aiModifiers[kModifiers] = {};
    i32 m_iSlotValue = 0;
    i32 m_iVantaPowerId = -1;
    u32 m_uBuiltIn = 1;
    u32 m_auFurther[kFurtherValues] = {};
    u32 m_uNotesHitPercentage = 0;
    u32 m_uResultValue = 0;
    u32 m_uStreakValue = 0;
    u32 m_uDifficulty = 0;
    u32 m_auTimeline[kTimeline] = {};
    u32 m_uTimelineCount = 0;
    // The slot's own storage (not owned); null when the record has no slot.
    const SZeruzevuraActivationList* m_pActivations = nullptr;
    const u8* m_pDecisions = nullptr;  // kDecisions bytes
    u8 m_bResultReady = 0;

    bool HasActivations() const { return m_pActivations != nullptr; }
    bool HasDecisions() const { return m_pDecisions != nullptr; }
    // Whether gem x is hit: x below kDecisions and its byte 1.
    bool Hits(u32 x) const { return m_pDecisions && x < kDecisions && m_pDecisions[x] == 1; }
};
