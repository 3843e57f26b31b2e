/*
 * Receive copies the arena figures out of another object of the same type and ignores the rest,
 * itself included; Clone returns a new heap copy.
 */
#include "game/rules/rivals_arena_data.h"

#include "game/payload/payload_cast.h"

// Registered with the play-and-flow unit (game/types/play_flow_unit.cpp).

void CGameponentRivalsArenaData::Receive(u32, u32 kind, u32, uptr payload) {
    const auto* from = PayloadAs<CGameponentRivalsArenaData>(kind, payload);
    if (!from || from == this) return;
    m_tFigures = from->m_tFigures;
    m_bUpdated = true;
}

CGameponent_Data* CGameponentRivalsArenaData::Clone() const { return new CGameponentRivalsArenaData(*this); }
