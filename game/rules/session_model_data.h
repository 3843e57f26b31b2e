#pragma once
// What the player session model publishes each frame
// ("EVENT_GAMEPONENT_DATA_PUBLISH_PLAYER_SESSION_MODEL_DATA").
#include "game/component/gameponent.h"
#include "game/rules/session_player_entry.h"

class CGameponentPlayerSessionModelData : public CGameponent_Data {
    ENGINE_TYPE(CGameponentPlayerSessionModelData)
public:
    static constexpr const char* kPublishName = "EVENT_GAMEPONENT_DATA_PUBLISH_PLAYER_SESSION_MODEL_DATA";
    // Copies the two values and the list reference of another session-model
    // data object only.
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    // The stage: 2 once a rating may exist, above 2 once the skill is known.
    static constexpr u32 kStageWord = 0;
    u32 m_auValues[2] = {};
    // The model's player list (not owned); null before the model has one.
    const SessionPlayerEntryList* m_pPlayers = nullptr;
};
