#pragma once
// The published state of a rivals arena ("EVENT_GAMEPONENT_DATA_PUBLISH_RIVALS_ARENA"):
// whether an arena round is in progress, and the round's further state. The
// drop-in/drop-out gameponent keeps a copy; players may not come and go in
// the middle of a round.
#include "game/component/gameponent.h"

class CGameponentRivalsArenaData : public CGameponent_Data {
    ENGINE_TYPE(CGameponentRivalsArenaData)
public:
    static constexpr const char* kPublishName = "EVENT_GAMEPONENT_DATA_PUBLISH_RIVALS_ARENA";
    static constexpr u32 kFlags = 3;
    static constexpr u32 kStateBytes = 7;

    // Copies the state of a rivals-arena data object only and marks this
    // copy received.
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    CGameponent_Data* Clone() const override;

    // Flag 0: a round is in progress.
    bool IsArenaInProgress() const { return m_auFlags[0] != 0; }
    bool WasReceived() const { return m_bReceived; }

    u8 m_auFlags[kFlags] = {};
    u8 m_auState[kStateBytes] = {};
    i32 m_iEntry = -1;

private:
    bool m_bReceived = false;
};
