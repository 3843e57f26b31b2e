#include "game/rules/rivals_arena_data.h"

#include "game/payload/payload_cast.h"

#include <algorithm>

// Registered with the play-and-flow unit (game/types/play_flow_unit.cpp).

void CGameponentRivalsArenaData::Receive(u32, u32 kind, u32, uptr payload) {
    const auto* from = PayloadAs<CGameponentRivalsArenaData>(kind, payload);
    if (!from || from == this) return;
    std::copy(std::begin(from->m_auFlags), std::end(from->m_auFlags), m_auFlags);
    std::copy(std::begin(from->m_auState), std::end(from->m_auState), m_auState);
    m_iEntry = from->m_iEntry;
    m_bReceived = true;
}

CGameponent_Data* CGameponentRivalsArenaData::Clone() const { return new CGameponentRivalsArenaData(*this); }
