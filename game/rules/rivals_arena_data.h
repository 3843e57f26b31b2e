#pragma once
// The published figures of a rivals arena round
// ("EVENT_GAMEPONENT_DATA_PUBLISH_RIVALS_ARENA"), from the arena component to
// its consumers. The first figure is non-zero while a round is in progress:
// the drop-in/drop-out gameponent keeps a copy, as players may not come and
// go in the middle of a round.
#include "game/component/gameponent.h"

class CGameponentRivalsArenaData : public CGameponent_Data {
    ENGINE_TYPE(CGameponentRivalsArenaData)
public:
    static constexpr const char* kPublishName = "EVENT_GAMEPONENT_DATA_PUBLISH_RIVALS_ARENA";

    struct SFigures {
        u16 m_uRound = 0;  // non-zero: a round is in progress
        u8 m_uByte = 0;
        u32 m_uWord = 0;
        u16 m_uShort = 0;
    };

    // Takes the figures of another rivals-arena data object only and marks
    // this copy updated; the last word stays this copy's own.
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    CGameponent_Data* Clone() const override;

    const SFigures& GetFigures() const { return m_tFigures; }
    bool IsArenaInProgress() const { return m_tFigures.m_uRound != 0; }
    bool WasReceived() const { return m_bUpdated; }

    SFigures m_tFigures;
    bool m_bUpdated = false;
    u32 m_uLastWord = 0xFFFFFFFFu;
};
