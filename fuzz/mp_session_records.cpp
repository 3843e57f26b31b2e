// The records the players of a session send each other, the host's answer
// to a join request, and the session records the matchmaking service sends
// back, read from arbitrary bytes.
// The first byte picks the reader; for the peer records the rest is the bit
// part as it arrives (marker in bit 0), for the service's records a tagged
// byte buffer. A read stays inside what it was given; what reads is written
// again and reads back the same.
#include "multiplayer/session/session_join_handler.h"
#include "multiplayer/session/session_matchmaking_info.h"
#include "multiplayer/session/session_messages.h"
#include "multiplayer/session/session_serializer.h"
#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

lkReference<lkBitBuffer> Bits(const uint8_t* data, size_t size) {
    return lkReference<lkBitBuffer>(new lkBitBuffer(data, uint32_t(size * 8), true));
}

template <typename Message, typename Same>
void CheckMessage(const uint8_t* data, size_t size, Same same) {
    const lkReference<lkBitBuffer> in = Bits(data, size);
    Message read;
    const bool ok = read.read(*in);
    if (in->getReadPosition() > in->getBitSize()) std::abort();
    if (!ok) return;
    lkBitBuffer out(0, in->isTypeChecked());
    if (!read.write(out)) std::abort();
    lkBitBuffer back(out.getData(), out.getBitSize(), true);
    Message again;
    if (!again.read(back) || back.getReadPosition() != back.getBitSize()) std::abort();
    if (again.GetVersion() != read.GetVersion() || !same(read, again)) std::abort();
}

bool SameText(const lkString& a, const lkString& b) { return a == b; }

void CheckUserMessage(const uint8_t* data, size_t size) {
    CSessionMessageReader reader;
    reader.Bind(Bits(data, size));
    CSessionUserMessage header;
    const uint32_t start = reader.GetBuffer()->getReadPosition();
    if (!header.SerializeHeader(reader)) return;
    if (reader.GetBuffer()->getReadPosition() != start + 64) std::abort();
    // A payload of every value type after it.
    bool flag;
    int32_t i;
    uint32_t u;
    int64_t l;
    uint64_t q;
    float f;
    reader.SerializeBool(flag) && reader.SerializeInt32(i) && reader.SerializeUInt32(u) &&
        reader.SerializeInt64(l) && reader.SerializeUInt64(q) && reader.SerializeFloat(f);
    if (reader.GetBuffer()->getReadPosition() > reader.GetBuffer()->getBitSize()) std::abort();
}

void CheckSessionInfo(const uint8_t* data, size_t size, bool typeChecked) {
    if (size == 0) return;
    lkByteBuffer in(uint32_t(size), typeChecked);
    in.writeBytes(data, uint32_t(size));
    CSessionMatchMakingInfo read;
    const bool ok = read.deserialize(in);
    if (read.m_hostAddrSize > lkMatchMakingInfo::kHostAddrSize) std::abort();
    if (!ok) return;
    if (read.GetName()[CSessionMatchMakingInfo::kNameSize - 1] != 0) std::abort();
    if (!typeChecked) return;
    // Sent, the record is the SDK's fields and one blob of the game's; the
    // service answers with its copy of the SDK's fields and the blob's
    // content, which reads the same.
    lkByteBuffer task(2048, true);
    if (!read.serialize(task)) std::abort();
    lkByteBuffer sent(task.getDataSize(), true);
    sent.writeBytes(task.getData(), task.getDataSize());
    uint8_t host[lkMatchMakingInfo::kHostAddrSize];
    uint32_t hostSize = sizeof host;
    uint32_t gameType = 0, maxPlayers = 0;
    uint8_t* own = nullptr;
    uint32_t ownSize = 0;
    if (!sent.readBlob(host, hostSize) || hostSize != read.m_hostAddrSize || !sent.readUInt32(gameType) ||
        !sent.readUInt32(maxPlayers) || !sent.readBlobAllocate(own, ownSize))
        std::abort();
    lkByteBuffer reply(2048, true);
    if (!reply.writeBlob(host, hostSize) || !reply.writeBlob(read.GetSessionId().getBytes(), 8) ||
        !reply.writeUInt32(gameType) || !reply.writeUInt32(maxPlayers) || !reply.writeUInt32(read.GetPlayerCount()) ||
        !reply.writeBytes(own, ownSize))
        std::abort();
    lkDeallocate(own);
    lkByteBuffer answer(reply.getDataSize(), true);
    answer.writeBytes(reply.getData(), reply.getDataSize());
    CSessionMatchMakingInfo again;
    if (!again.deserialize(answer)) std::abort();
    if (std::strcmp(again.GetName(), read.GetName()) != 0 || again.GetSessionKey() != read.GetSessionKey() ||
        again.GetSessionId() != read.GetSessionId() || again.GetGameType() != read.GetGameType() ||
        again.GetMaxPlayers() != read.GetMaxPlayers() || again.GetPlayerCount() != read.GetPlayerCount() ||
        std::memcmp(again.GetOpaqueBlock(), read.GetOpaqueBlock(), CSessionMatchMakingInfo::kOpaqueSize) != 0 ||
        again.GetChannel() != read.GetChannel() || again.GetTimeOffset() != read.GetTimeOffset() ||
        again.GetFilter(3) != read.GetFilter(3) || again.m_hostAddrSize != read.m_hostAddrSize ||
        std::memcmp(again.m_hostAddr, read.m_hostAddr, read.m_hostAddrSize) != 0)
        std::abort();
}

// The host's answer to a join request: four bytes set the host's side (its
// role and who may take a reserved place, its player count, its two groups
// of places), the rest is the request's bit part as it arrives.
struct SReserved final : ISessionReservedPlaces {
    bool all = false;
    u32 MayTakeReservedPlace(const u32*, const CCorventUserID&) override { return all ? 1 : 0; }
};

void CheckJoinDecision(const uint8_t* data, size_t size) {
    if (size < 4) return;
    SReserved reserved;
    reserved.all = data[0] & 2;
    SSessionSlotGroups groups;
    for (u32 i = 0; i < 2; ++i) {
        const uint8_t g = data[2 + i];
        if (!(g & 0x80)) continue;
        SSessionSlotGroup& group = groups.m_groups[groups.m_count++];
        group.m_id = i;
        group.m_kind = (g & 0x40) ? ESESSIONSLOT_RESERVED : ESESSIONSLOT_OPEN;
        group.m_capacity = (g >> 3) & 7;
        group.m_members = (g & 7) < group.m_capacity ? (g & 7) : group.m_capacity;
    }
    const u32 key = 1;
    SSessionPlaceState state;
    state.m_isHost = data[0] & 1;
    state.m_playerCount = data[1] % 14;
    state.m_groups = &groups;
    state.m_reserved = (data[0] & 4) ? &reserved : nullptr;
    state.m_handlerKey = &key;
    const lkReference<lkBitBuffer> in = Bits(data + 4, size - 4);
    const u16 reason = DecideSessionJoin(*in, state);
    if (in->getReadPosition() > in->getBitSize()) std::abort();
    switch (reason) {
    case ESESSIONJOIN_ADMITTED: {
        if (!state.m_isHost || state.m_playerCount >= CSessionJoinHandler::kMaxPlayers) std::abort();
        bool place = false;
        for (u32 i = 0; i < groups.m_count; ++i) place |= groups.m_groups[i].HasPlaces(1);
        if (!place) std::abort();
        break;
    }
    case ESESSIONJOIN_UNREADABLE:
    case ESESSIONJOIN_VERSION:
    case ESESSIONJOIN_PLACES:
    case ESESSIONJOIN_NOT_HOST:
    case ESESSIONJOIN_FULL:
    case ESESSIONJOIN_NO_PLACE:
    case ESESSIONJOIN_NO_OPEN_PLACE:
        break;
    default:
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t selector = data[0];
    ++data;
    --size;
    switch (selector % 8) {
    case 0:
        CheckMessage<CSessionJoinRequest>(data, size, [](const CSessionJoinRequest& a, const CSessionJoinRequest& b) {
            return a.m_userId == b.m_userId && a.m_places == b.m_places && SameText(a.m_name, b.m_name);
        });
        break;
    case 1:
        CheckMessage<CSessionPlayerDetails>(data, size,
                                            [](const CSessionPlayerDetails& a, const CSessionPlayerDetails& b) {
                                                return a.m_userId == b.m_userId &&
                                                       a.m_announcedIndex == b.m_announcedIndex &&
                                                       SameText(a.m_name, b.m_name);
                                            });
        break;
    case 2:
        CheckMessage<CSessionClockSync>(data, size, [](const CSessionClockSync& a, const CSessionClockSync& b) {
            return a.m_sequence == b.m_sequence && a.m_time1 == b.m_time1 && a.m_time2 == b.m_time2 &&
                   a.m_time3 == b.m_time3;
        });
        break;
    case 3:
        CheckMessage<CSessionHandOver>(data, size, [](const CSessionHandOver& a, const CSessionHandOver& b) {
            if (a.m_text.Length() > CSessionHandOver::kMaxText) std::abort();
            return a.m_sessionId == b.m_sessionId && a.m_sessionKey == b.m_sessionKey &&
                   std::strcmp(a.m_text.c_str(), b.m_text.c_str()) == 0;
        });
        break;
    case 4: CheckUserMessage(data, size); break;
    case 5: CheckSessionInfo(data, size, true); break;
    case 6: CheckSessionInfo(data, size, false); break;
    default: CheckJoinDecision(data, size); break;
    }
    return 0;
}
