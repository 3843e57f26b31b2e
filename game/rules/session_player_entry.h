#pragma once
// One participant of the published player list: a human of the session, the
// local player or a zeruzevura, with the four values the standings rank by;
// and the list the player session model publishes.
#include "core/base/types.h"
#include "core/string/string.h"
#include "game/rules/player_entries.h"

struct PlayerEntry {
    static constexpr u32 kMaxName = 63;

    CCorventUserID m_playerId;
    i32 m_iUserIndex = -1;
    u32 m_uSuperstarStatus = 0;
    // Score, streak value, notes-hit percentage and result value.
    i32 m_aiValues[4] = {};
    i32 m_aiGuitarModifiers[4] = {1, 1, 1, 1};
    i32 m_iPlayerCardId = i32(CustomisationDefaults::kPlayerCard);
    i32 m_iHighwayId = i32(CustomisationDefaults::kHighway);
    i32 m_iVantaPowerId = 0;
    f32 m_fSampleReserved = 0.0f;
    f32 m_fRating = 0.0f;
    f32 m_fSampleClock = 0.0f;
    i32 m_iZeruzevuraIndex = -1;
    CFixedString<kMaxName + 1> m_szName;
    u8 m_bLocal = 0;
    u8 m_bSampleFlag = 0;
    u8 m_bZeruzevura = 0;
    u8 m_bBuiltIn = 0;

    i32 Score() const { return m_aiValues[0]; }
};

using SessionPlayerEntryList = TFixedRecordList<PlayerEntry, 10>;
