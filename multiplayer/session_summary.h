#pragma once
// What a multiplayer session is, or what a request for one asks for, in the
// twelve words the channel mode compares, and how many players it takes.
#include "core/base/types.h"

// Game mode, sub game mode, instrument (1 guitar controller, 4 touch
// guitar), channel id, four attribute values and four sort values (the bits
// of their floats).
struct SessionSummary {
    u32 m_uGameMode = 0;
    u32 m_uSubGameMode = 0;
    u32 m_uInstrument = 0;
    u32 m_uChannelId = 0;
    u32 m_auAttributes[4] = {};
    u32 m_auSortValues[4] = {};
};

// How many players a session takes: open places, reserved places (the two
// must sum to 1 to 12) and the local players.
struct SessionSizeParameters {
    u32 m_auValues[3] = {};
};
