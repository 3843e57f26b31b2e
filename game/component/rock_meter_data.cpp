/*
 * Receive copies the value when PayloadAs accepts the payload and otherwise keeps the old one;
 * Clone returns a new object that also carries the publish name.
 */
#include "game/component/rock_meter_data.h"

#include "game/payload/payload_cast.h"

// Registered with the play-and-flow unit (game/types/play_flow_unit.cpp).

void CGameponentRockMeterData::Receive(u32, u32 kind, u32, uptr payload) {
    if (const auto* from = PayloadAs<CGameponentRockMeterData>(kind, payload)) m_fValue = from->m_fValue;
}

CGameponent_Data* CGameponentRockMeterData::Clone() const { return new CGameponentRockMeterData(*this); }

u32 CGameponentRockMeterData::Reset() {
    m_fValue = 1.0f;
    return 0;
}
