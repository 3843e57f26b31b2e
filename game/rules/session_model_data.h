#pragma once
// What the player session model publishes each frame
// ("EVENT_GAMEPONENT_DATA_PUBLISH_PLAYER_SESSION_MODEL_DATA").
#include "game/component/gameponent.h"

class CGameponentPlayerSessionModelData : public CGameponent_Data {
    ENGINE_TYPE(CGameponentPlayerSessionModelData)
public:
    // Copies the two values of another session-model data object only.
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    u32 m_auValues[2] = {};
};
