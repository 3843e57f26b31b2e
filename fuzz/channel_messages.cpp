// The multiplayer channel messages read from arbitrary bytes: a code, then
// whatever message that code names. A read stays inside the bytes, keeps
// every list within its capacity, hands the message out with one reference,
// and what it read writes back to bytes that read again to the same bytes.
#include "multiplayer/channel_messages.h"
#include "telemetry/records/online_records.h"

#include <cstdlib>
#include <vector>

namespace {

const CChannelMessageRegistry& Registry() {
    static const CChannelMessageRegistry r = [] {
        CChannelMessageRegistry reg;
        if (ChannelMessages::RegisterAll(reg) != 9) std::abort();
        // The option records a peer may name, linked in for the read.
        (void)CEventDataRivalsPairList::s_TypeInfo;
        (void)CEventDataSortValueDetails::s_TypeInfo;
        return reg;
    }();
    return r;
}

void CheckLists(i32 code, const CChannelMessage& m) {
    switch (code) {
        case COptionsMessage::kCode: {
            const auto& o = static_cast<const COptionsMessage&>(m);
            if (o.m_players.Count() > COptionsMessage::kMaxPlayers) std::abort();
            for (const COptionsMessage::SPlayer& p : o.m_players)
                if (p.m_szName.Length() > 63) std::abort();
            break;
        }
        case CHostUpdateMessage::kCode: {
            const auto& h = static_cast<const CHostUpdateMessage&>(m);
            if (h.m_peers.Count() > CHostUpdateMessage::kMaxPeers) std::abort();
            if (h.m_entries.Count() > CHostedPlaylist::kMaxEntries) std::abort();
            break;
        }
        case CIdListMessage::kCode:
            if (static_cast<const CIdListMessage&>(m).m_ids.Count() > CIdListMessage::kMaxIds) std::abort();
            break;
        case CRivalsSampleMessage::kCode:
            if (static_cast<const CRivalsSampleMessage&>(m).m_sample.m_list.Count() > SRivalSample::kListSize)
                std::abort();
            break;
        case CFirstPartySessionIDMessage::kCode:
            if (static_cast<const CFirstPartySessionIDMessage&>(m).m_szSessionId.Length() > 511) std::abort();
            break;
        case COptionRecordMessage::kCode: {
            const auto& r = static_cast<const COptionRecordMessage&>(m);
            if (r.m_pRecord &&
                (r.m_pRecord->GetRefCount() != 1 ||
                 !r.m_pRecord->GetTypeInfo()->IsKindOf(COptionsEventData::s_TypeInfo.NameHash())))
                std::abort();
            break;
        }
        default:
            break;
    }
}

std::vector<u8> Write(i32 code, CChannelMessage& m) {
    std::vector<u8> out(1 << 16);
    CSessionByteWriter w(out.data(), u32(out.size()));
    CChannelEnvelope envelope(code, &m);
    if (!envelope.Serialize(w)) std::abort();
    out.resize(w.Size());
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    CSessionByteReader r(data, u32(size));
    i32 code = 0;
    Pointer<CChannelMessage> m;
    Registry().Read(r, nullptr, code, m);
    if (r.Position() > size) std::abort();
    if (!m) return 0;
    if (m->GetRefCount() != 1) std::abort();
    CheckLists(code, *m);

    const std::vector<u8> first = Write(code, *m);
    CSessionByteReader again(first.data(), u32(first.size()));
    i32 code2 = 0;
    Pointer<CChannelMessage> m2;
    if (!Registry().Read(again, nullptr, code2, m2) || code2 != code) std::abort();
    if (again.Position() != first.size()) std::abort();
    if (Write(code2, *m2) != first) std::abort();
    return 0;
}
