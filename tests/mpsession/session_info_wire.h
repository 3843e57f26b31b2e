#pragma once
// A session record as the lobby's matchmaking service gets it, for the
// tests that check the requests byte for byte.
#include "multiplayer/session/session_matchmaking_info.h"
#include "tests/support/task_wire.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace mptest {

// Typed fields: the wire's type byte, then the value little-endian.
inline taskwire::Wire I32(taskwire::Wire w, i32 v) { return w.raw({7}).le(u32(v), 4); }
inline taskwire::Wire F32(taskwire::Wire w, f32 v) {
    u32 bits;
    std::memcpy(&bits, &v, 4);
    return w.raw({13}).le(bits, 4);
}

// The SDK's three fields, then the game's in one blob.
inline taskwire::Wire InfoWire(const CSessionMatchMakingInfo& info) {
    using Bytes = std::vector<uint8_t>;
    taskwire::Wire own;
    own.blob(Bytes(info.m_sessionKey.getBytes(), info.m_sessionKey.getBytes() + 16))
        .blob(Bytes(info.m_opaqueBlock, info.m_opaqueBlock + 60))
        .str(info.m_name)
        .u32(info.m_versionMajor)
        .u32(info.m_versionMinor);
    own = I32(own, info.m_value0);
    own.u32(info.m_value1).u32(info.m_value2);
    for (i32 v : {info.m_gameMode, info.m_subGameMode, info.m_channel, info.m_instrument, info.m_timeOffset})
        own = I32(own, v);
    for (i32 v : info.m_filter) own = I32(own, v);
    for (f32 v : info.m_sort) own = F32(own, v);
    return taskwire::Wire()
        .blob(Bytes(info.m_hostAddr, info.m_hostAddr + info.m_hostAddrSize))
        .u32(info.m_gameType)
        .u32(info.m_maxPlayers)
        .blob(own.bytes);
}

}  // namespace mptest
