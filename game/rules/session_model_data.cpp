/*
 * Takes over the published values from a matching payload; the player list is shared by pointer,
 * not copied.
 */
#include "game/rules/session_model_data.h"

#include "game/payload/payload_cast.h"

void CGameponentPlayerSessionModelData::Receive(u32, u32 kind, u32, uptr payload) {
    if (const auto* from = PayloadAs<CGameponentPlayerSessionModelData>(kind, payload)) {
        m_auValues[0] = from->m_auValues[0];
        m_auValues[1] = from->m_auValues[1];
        m_pPlayers = from->m_pPlayers;
    }
}
