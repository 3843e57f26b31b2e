#pragma once
// What a completed authentication hands to the lobby connection.
#include "online/sdk/foundation/lk_memory.h"

#include <cstdint>

struct lkAuthInfo : public lkAllocated {
    uint32_t m_word0 = 0;
    uint32_t m_word1 = 0;
    // The server ticket exactly as received.
    uint8_t m_ticket[128] = {};
    uint8_t m_key[24] = {};
};
