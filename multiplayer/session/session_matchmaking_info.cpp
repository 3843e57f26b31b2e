#include "multiplayer/session/session_matchmaking_info.h"

#include "online/sdk/net/startup/lk_net_impl.h"

#include <cstring>

bool CSessionMatchMakingInfo::WriteOwnFields(lkByteBuffer& b) const {
    if (!b.writeBlob(m_sessionKey.getBytes(), lkSecurityKey::kSize) || !b.writeBlob(m_opaqueBlock, kOpaqueSize) ||
        !b.writeString(m_name, kNameSize) || !b.writeUInt32(m_versionMajor) || !b.writeUInt32(m_versionMinor) ||
        !b.writeInt32(m_value0) || !b.writeUInt32(m_value1) || !b.writeUInt32(m_value2) ||
        !b.writeInt32(m_gameMode) || !b.writeInt32(m_subGameMode) || !b.writeInt32(m_channel) ||
        !b.writeInt32(m_instrument) || !b.writeInt32(m_timeOffset))
        return false;
    for (i32 v : m_filter)
        if (!b.writeInt32(v)) return false;
    for (f32 v : m_sort)
        if (!b.writeFloat32(v)) return false;
    return true;
}

bool CSessionMatchMakingInfo::serialize(lkByteBuffer& buffer) const {
    uint8_t* const start = buffer.getWritePosition();
    lkByteBuffer own(kBlobCapacity, true);
    if (lkMatchMakingInfo::serialize(buffer) && WriteOwnFields(own) &&
        buffer.writeBlob(own.getData(), own.getDataSize()))
        return true;
    // A task buffer with half a record in it would still go out.
    if (!buffer.isCounting()) buffer.setWritePosition(start);
    return false;
}

bool CSessionMatchMakingInfo::deserialize(lkByteBuffer& b) {
    if (!lkMatchMakingInfo::deserialize(b)) return false;
    u32 length = lkSecurityKey::kSize;
    if (!b.readBlob(m_sessionKey.getBytes(), length) || length != lkSecurityKey::kSize) return false;
    length = kOpaqueSize;
    if (!b.readBlob(m_opaqueBlock, length) || length != kOpaqueSize) return false;
    if (!b.readString(m_name, kNameSize)) return false;
    if (!b.readUInt32(m_versionMajor) || !b.readUInt32(m_versionMinor) || !b.readInt32(m_value0) ||
        !b.readUInt32(m_value1) || !b.readUInt32(m_value2) || !b.readInt32(m_gameMode) ||
        !b.readInt32(m_subGameMode) || !b.readInt32(m_channel) || !b.readInt32(m_instrument) ||
        !b.readInt32(m_timeOffset))
        return false;
    for (i32& v : m_filter)
        if (!b.readInt32(v)) return false;
    for (f32& v : m_sort)
        if (!b.readFloat32(v)) return false;
    return true;
}

void CSessionMatchMakingInfo::Reset() {
    m_sessionId = lkSecurityId();
    m_gameType = m_maxPlayers = m_numPlayers = 0;
    m_sessionKey = lkSecurityKey();
    std::memset(m_opaqueBlock, 0, sizeof m_opaqueBlock);
    std::memset(m_name, 0, sizeof m_name);
    m_value0 = 0;
    m_value1 = m_value2 = 0;
    m_gameMode = m_subGameMode = m_channel = m_instrument = m_timeOffset = 0;
    for (i32& v : m_filter) v = 0;
    for (f32& v : m_sort) v = 0.0f;
}

void CSessionMatchMakingInfo::GetHostAddress(lkReference<lkCommonAddr>& out, lkNetImpl* net) const {
    lkReference<lkCommonAddr> own;
    if (!net) net = lkNetImpl::getInstance();
    if (net) net->getLocalCommonAddr(own);
    out = getHostAddr(own);
}

bool CSessionMatchMakingInfo::IsHostLocal() const {
    lkReference<lkCommonAddr> host;
    GetHostAddress(host);
    return host && host->isLoopback();
}

void CSessionMatchMakingInfo::SetName(const char* name) {
    std::memset(m_name, 0, sizeof m_name);
    if (!name) return;
    const size_t n = strnlen(name, kNameSize - 1);
    std::memcpy(m_name, name, n);
}

void CSessionMatchMakingInfo::SetOpaqueBlock(const u8 (&block)[kOpaqueSize]) {
    std::memcpy(m_opaqueBlock, block, kOpaqueSize);
}

// ---------------------------------------------------------------------------

bool CMatchMakingSearchParams::serialize(lkByteBuffer& b) const {
    if (!b.writeUInt32(m_versionMajor) || !b.writeUInt32(m_versionMinor) || !b.writeUInt32(m_queryValue))
        return false;
    for (i32 v : m_criteria)
        if (!b.writeInt32(v)) return false;
    if (!b.writeUInt32(m_countLess1) || !b.writeInt32(m_timeSeconds)) return false;
    for (i32 v : m_filter)
        if (!b.writeInt32(v)) return false;
    for (u32 i = 0; i < kValues; ++i)
        if (!b.writeFloat32(m_sortValue[i]) || !b.writeFloat32(m_sortRange[i])) return false;
    return true;
}
