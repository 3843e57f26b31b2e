#pragma once
// The performance meter's published value, as the rock-meter gameponent
// posts it ("EVENT_GAMEPONENT_DATA_PUBLISH_ROCK_METER") and its consumers
// (the set list's tracks, the crowd-video switch) receive it.
#include "game/component/gameponent.h"

class CGameponentRockMeterData : public CGameponent_Data {
    ENGINE_TYPE(CGameponentRockMeterData)
public:
    // Copies the value from a rock-meter data object only.
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    CGameponent_Data* Clone() const override;
    // Back to full; 0.
    u32 Reset() override;

    f32 m_fValue = 1.0f;  // 0 to 1; a new meter is full
};
