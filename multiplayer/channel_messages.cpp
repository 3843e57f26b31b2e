/*
 * Puts the multiplayer channel messages on the wire and takes them off again, with the same
 * Serialize serving both directions: the serialiser's IsWriting tells which way the values go. A
 * sender wraps a message in CChannelEnvelope, which writes the code and then the message. A
 * receiver calls CChannelMessageRegistry::Read, which reads that code, finds the create function
 * and lets it build and fill the message. Option records are walked field by field through their
 * type information, so both ends need the same field declarations in the same order. RegisterAll
 * has to run on a registry before Read can make these messages.
 */
#include "multiplayer/channel_messages.h"

#include "core/memory/mem.h"
#include "core/type/field_descriptor.h"
#include "core/type/type_info.h"
#include "online/clients/online_event_data.h"

// Every Serialize stops at the first value that cannot be written or read:
// a failed read leaves the position where it was, so going on could take a
// later, smaller value from bytes that belong to the failed one.

namespace ChannelMessageDetail {
void* Allocate(size_t size, IAllocPool* heap) { return Mem::AllocFromHeap(size, heap); }
void Free(void* block, IAllocPool* heap) { Mem::FreeFromHeap(block, heap); }
}  // namespace ChannelMessageDetail

namespace {
bool SerializeUserId(ISessionSerializer& s, CCorventUserID& id) { return s.SerializeUInt64(id.m_uId); }

// Writing: the count of the list. Reading: the count sent.
bool SerializeCount(ISessionSerializer& s, u32 held, u32& count) {
    // Preset for writing; a reading serialiser replaces it with the number sent, which may exceed
    // what the caller's list can hold.
    count = held;
    return s.SerializeUInt32(count);
}
}  // namespace

// ---- Base ---------------------------------------------------------------------

void CChannelMessage::Destroy() {
    // The flag decides and not the heap pointer, because a message made with the current allocator
    // has a null m_pHeap as well.
    if (!m_bFromHeap) {
        delete this;
        return;
    }
    // Copied out first: m_pHeap is a member, and the destructor ends its life before the block is
    // given back.
    IAllocPool* heap = m_pHeap;
    this->~CChannelMessage();
    ChannelMessageDetail::Free(this, heap);
}

bool CChannelMessage::Serialize(ISessionSerializer& s) { return SerializeUserId(s, m_sender) && s.SerializeUInt32(m_uHeader); }

// ---- Messages -----------------------------------------------------------------

bool CRealTimeSampleMessage::Serialize(ISessionSerializer& s) {
    if (!CChannelMessage::Serialize(s)) return false;
    for (SRealTimeSampleEntry& e : m_sample.m_aEntries)
        if (!s.SerializeFloat(e.m_fValue) || !s.SerializeUInt32(e.m_uFirst) || !s.SerializeUInt32(e.m_uSecond))
            return false;
    return s.SerializeUInt8(m_sample.m_uFlags);
}

bool CRivalsMessage::Serialize(ISessionSerializer& s) {
    return CChannelMessage::Serialize(s) && s.SerializeUInt64(m_uUserId);
}

bool CRivalsSampleMessage::Serialize(ISessionSerializer& s) {
    if (!CChannelMessage::Serialize(s) || !s.SerializeUInt64(m_uUserId)) return false;
    SRivalSample& r = m_sample;
    if (!s.SerializeFloat(r.m_fFirst) || !s.SerializeInt32(r.m_iMode) || !s.SerializeUInt32(r.m_uValue)) return false;
    for (i32& v : r.m_aiValues)
        if (!s.SerializeInt32(v)) return false;
    if (!s.SerializeFloat(r.m_fSecond)) return false;
    for (u32& v : r.m_auValues)
        if (!s.SerializeUInt32(v)) return false;
    // No count travels, so both ends rely on exactly six values. A list holding two goes out as
    // those two and four zeros, and the message being written keeps the enlarged list.
    for (u32 i = r.m_list.Count(); i < SRivalSample::kListSize; ++i) r.m_list[i] = 0;
    r.m_list.SetCount(SRivalSample::kListSize);
    for (u32 i = 0; i < SRivalSample::kListSize; ++i)
        if (!s.SerializeUInt32(r.m_list[i])) return false;
    // The two flags travel as 32-bit integers, and whatever is not 0 reads as true, unlike the
    // peer flag of CHostUpdateMessage, which needs exactly 1.
    bool* const flags[2] = {&r.m_bFirst, &r.m_bSecond};
    for (bool* flag : flags) {
        i32 v = *flag ? 1 : 0;
        if (!s.SerializeInt32(v)) return false;
        *flag = v != 0;
    }
    return true;
}

COptionsMessage::SPlayer::SPlayer() : m_userId(OnlineEventData::NoUser()) {}

bool COptionsMessage::Serialize(ISessionSerializer& s) {
    if (!CChannelMessage::Serialize(s) || !s.SerializeUInt8(m_uHasPlayers)) return false;
    // When reading, this is the flag that has just arrived, so the sender's choice decides whether
    // a list is expected. The value after the list travels either way.
    if (m_uHasPlayers != 0) {
        u32 count;
        if (!SerializeCount(s, m_players.Count(), count)) return false;
        if (s.IsWriting()) {
            for (SPlayer& p : m_players)
                if (!s.SerializeFloat(p.m_fValue) || !s.SerializeString(p.m_szName) || !SerializeUserId(s, p.m_userId))
                    return false;
        } else {
            for (u32 i = 0; i < count; ++i) {
                // Read into a local, because the array may be full already. With 11 players sent
                // and an empty list of capacity 9, the last two are still consumed, and m_uValue
                // is then read from its own bytes.
                SPlayer p;
                if (!s.SerializeFloat(p.m_fValue) || !s.SerializeString(p.m_szName) || !SerializeUserId(s, p.m_userId))
                    return false;
                m_players.PushBack(p);  // surplus players are read and dropped
            }
        }
    }
    return s.SerializeUInt32(m_uValue);
}

bool CFirstPartySessionIDMessage::Serialize(ISessionSerializer& s) {
    return CChannelMessage::Serialize(s) && s.SerializeString(m_szSessionId);
}

bool COptionRecordMessage::Serialize(ISessionSerializer& s) {
    if (!CChannelMessage::Serialize(s)) return false;
    if (s.IsWriting()) {
        // Without a record only the base fields go out, with no hash after them.
        if (!m_pRecord) return true;
        u32 hash = m_pRecord->GetTypeInfo()->NameHash().Value();
        return s.SerializeUInt32(hash) && SerializeOptionRecord(*m_pRecord, s);
    }
    // Dropped before the hash is read, so a failed read cannot leave an earlier record looking
    // like the one received.
    m_pRecord.Reset();
    u32 hash = 0;
    if (!s.SerializeUInt32(hash)) return false;
    // The hash is the only clue to the layout of what follows. For an unknown class the field
    // bytes stay unread and the message still counts as read; it has no later field that would
    // need the right position.
    IObject* made = TypeRegistry::Create(HashName::FromValue(hash));
    if (!made) return true;
    const CTypeInfo* type = made->GetTypeInfo();
    // The hash comes from the peer and can name a registered class of another kind, so the kind is
    // checked before the static_cast below. The object has no reference yet, hence the plain
    // delete.
    if (!type || !type->IsKindOf(COptionsEventData::s_TypeInfo.NameHash())) {
        delete made;
        return true;
    }
    // Counted from here on: the message's reference frees it.
    m_pRecord = static_cast<COptionsEventData*>(made);
    return SerializeOptionRecord(*m_pRecord, s);
}

CHostUpdateMessage::~CHostUpdateMessage() {
    m_entries.Clear();
    m_peers.Clear();
}

bool CHostUpdateMessage::Serialize(ISessionSerializer& s) {
    if (!CChannelMessage::Serialize(s)) return false;
    u32 count;
    if (!SerializeCount(s, m_peers.Count(), count)) return false;
    if (s.IsWriting()) {
        for (SPeer& p : m_peers) {
            u8 flag = p.m_bFlag ? 1 : 0;
            if (!SerializeUserId(s, p.m_userId) || !s.SerializeUInt8(flag)) return false;
        }
    } else {
        // All peers sent are consumed, even those the list has no room for, because the count of
        // the play list is read straight after them.
        for (u32 i = 0; i < count; ++i) {
            SPeer p;
            u8 flag = 0;
            if (!SerializeUserId(s, p.m_userId) || !s.SerializeUInt8(flag)) return false;
            p.m_bFlag = flag == 1;
            m_peers.PushBack(p);
        }
    }
    if (!SerializeCount(s, m_entries.Count(), count)) return false;
    if (s.IsWriting()) {
        for (u32 i = 0; i < m_entries.Count(); ++i)
            if (!m_entries[i].Serialize(s)) return false;
        return true;
    }
    for (u32 i = 0; i < count; ++i) {
        CHostedPlaylistEntry entry;
        if (!entry.Serialize(s)) return false;
        m_entries.Append(entry);
    }
    return true;
}

bool CIdListMessage::Serialize(ISessionSerializer& s) {
    if (!CChannelMessage::Serialize(s) || !s.SerializeUInt32(m_uValue)) return false;
    u32 count;
    if (!SerializeCount(s, m_ids.Count(), count)) return false;
    const u32 n = s.IsWriting() ? m_ids.Count() : count;
    for (u32 i = 0; i < n; ++i) {
        const u64 id = s.IsWriting() ? m_ids[i] : 0;
        // The halves are cut as unsigned values and only then made signed. The id 0x1FFFFFFFF goes
        // out as low -1 and high 1.
        i32 low = i32(u32(id));
        i32 high = i32(u32(id >> 32));
        if (!s.SerializeInt32(low) || !s.SerializeInt32(high)) return false;
        // The low half must become u32 before it is widened. Taken directly from -1 it would
        // extend its sign and set all upper 32 bits, losing the high half; with the cast, 1 and -1
        // give 0x1FFFFFFFF again.
        if (!s.IsWriting()) m_ids.PushBack((u64(u32(high)) << 32) | u32(low));
    }
    return true;
}

// ---- Envelope and registry ------------------------------------------------------

bool CChannelEnvelope::Serialize(ISessionSerializer& s) {
    if (!s.SerializeInt32(m_iCode)) return false;
    // An envelope without a message writes its code alone and succeeds.
    return !m_pMessage || m_pMessage->Serialize(s);
}

bool CChannelMessageRegistry::Register(i32 code, ChannelMessageCreateFn create) {
    // A code that is taken keeps its first function; a later registration never replaces it.
    if (!create || Find(code) || m_entries.IsFull()) return false;
    SEntry e;
    e.m_iCode = code;
    e.m_pCreate = create;
    return m_entries.PushBack(e);
}

ChannelMessageCreateFn CChannelMessageRegistry::Find(i32 code) const {
    for (const SEntry& e : m_entries)
        if (e.m_iCode == code) return e.m_pCreate;
    return nullptr;
}

bool CChannelMessageRegistry::Create(i32 code, Pointer<CChannelMessage>& out, ISessionSerializer& stream,
                                     IAllocPool* heap) const {
    // Emptied before the lookup, so an unknown code does not leave the caller holding the previous
    // message.
    out.Reset();
    ChannelMessageCreateFn create = Find(code);
    if (!create) return false;
    create(out, stream, heap);
    // True says that a message was made, not that all its fields arrived: the create function does
    // not pass on the result of Serialize.
    return bool(out);
}

bool CChannelMessageRegistry::Read(ISessionSerializer& stream, IAllocPool* heap, i32& code,
                                   Pointer<CChannelMessage>& out) const {
    out.Reset();
    if (!stream.SerializeInt32(code)) return false;
    // With an unregistered code the stream is left just behind the code and the message's bytes
    // stay unread.
    return Create(code, out, stream, heap);
}

u32 ChannelMessages::RegisterAll(CChannelMessageRegistry& r) {
    // Each Register adds 1 or 0. An empty registry gives 9, and a second call on the same registry
    // gives 0.
    u32 n = 0;
    n += r.Register(CRealTimeSampleMessage::kCode, &CreateChannelMessage<CRealTimeSampleMessage>);
    n += r.Register(CRivalsMessage::kCode, &CreateChannelMessage<CRivalsMessage>);
    n += r.Register(CRivalsSampleMessage::kCode, &CreateChannelMessage<CRivalsSampleMessage>);
    n += r.Register(COptionsMessage::kCode, &CreateChannelMessage<COptionsMessage>);
    n += r.Register(CRoundStartMessage::kCode, &CreateChannelMessage<CRoundStartMessage>);
    n += r.Register(CFirstPartySessionIDMessage::kCode, &CreateChannelMessage<CFirstPartySessionIDMessage>);
    n += r.Register(COptionRecordMessage::kCode, &CreateChannelMessage<COptionRecordMessage>);
    n += r.Register(CHostUpdateMessage::kCode, &CreateChannelMessage<CHostUpdateMessage>);
    n += r.Register(CIdListMessage::kCode, &CreateChannelMessage<CIdListMessage>);
    return n;
}

// ---- Option records -------------------------------------------------------------

namespace {
// One value of a field or collection element of the kind; false for kinds
// that do not travel (the caller has checked).
template <class Get, class Set>
bool SerializeValue(ISessionSerializer& s, u32 kind, Get&& get, Set&& set) {
    // The getter runs only when writing, and the setter only after a value has been read whole, so
    // a failed read leaves the field as it was. Both get a pointer to a local of the width the
    // kind has; signed values and enumerations pass through the unsigned local bit for bit.
    switch (kind) {
        case kFieldInt32:
        case kFieldUInt32:
        case kFieldEnum: {
            u32 v = 0;
            if (s.IsWriting()) get(&v);
            if (!s.SerializeUInt32(v)) return false;
            if (!s.IsWriting()) set(&v);
            return true;
        }
        case kFieldInt64:
        case kFieldUInt64: {
            u64 v = 0;
            if (s.IsWriting()) get(&v);
            if (!s.SerializeUInt64(v)) return false;
            if (!s.IsWriting()) set(&v);
            return true;
        }
        case kFieldFloat: {
            f32 v = 0.0f;
            if (s.IsWriting()) get(&v);
            if (!s.SerializeFloat(v)) return false;
            if (!s.IsWriting()) set(&v);
            return true;
        }
        default:
            return false;
    }
}

// Must name the same kinds as the switch in SerializeValue. A kind listed only here would fail
// there and end the whole record; one handled only there would be skipped silently.
bool Travels(u32 kind) {
    return kind == kFieldInt32 || kind == kFieldUInt32 || kind == kFieldInt64 || kind == kFieldUInt64 ||
           kind == kFieldFloat || kind == kFieldEnum;
}

bool SerializeField(COptionsEventData& record, const CFieldDescriptor* field, ISessionSerializer& s) {
    const u32 kind = field->GetKind();
    if (kind == kFieldEnum) {
        const auto* f = static_cast<const CEnumField*>(field);
        return SerializeValue(
            s, kind, [&](void* v) { f->GetValue(&record, *static_cast<u32*>(v)); },
            [&](const void* v) { f->SetValue(&record, *static_cast<const u32*>(v)); });
    }
    if (kind == kFieldCollection) {
        const auto* f = static_cast<const CCollectionField*>(field);
        const u32 element = f->GetElementKind();
        // Not even the count is sent for such a collection. The reader leaves it out by the same
        // test on its own declaration.
        if (!Travels(element)) return true;
        u32 count;
        if (!SerializeCount(s, f->GetCount(&record), count)) return false;
        for (u32 i = 0; i < count; ++i) {
            // Elements past the collection's capacity are read and dropped.
            if (!SerializeValue(
                    s, element, [&](void* v) { f->GetElement(&record, i, v); },
                    [&](const void* v) { f->SetElement(&record, i, v); }))
                return false;
        }
        return true;
    }
    // Skipping answers true, since false would stop the record and lose every field after this
    // one.
    if (!Travels(kind)) return true;  // booleans and texts stay home
    const auto* f = static_cast<const CValueField*>(field);
    return SerializeValue(
        s, kind, [&](void* v) { f->GetValue(&record, v); }, [&](const void* v) { f->SetValue(&record, v); });
}

bool SerializeFields(COptionsEventData& record, const CTypeInfo* type, ISessionSerializer& s) {
    // The end of the parent chain stops the recursion.
    if (!type) return true;
    // The parent's fields go before the type's own. No field name or number is sent, so this order
    // alone tells the reader which value belongs where.
    if (!SerializeFields(record, type->Parent(), s)) return false;
    const FieldList& fields = type->Fields();
    for (u32 i = 0; i < fields.Count(); ++i)
        if (!SerializeField(record, fields[i], s)) return false;
    return true;
}
}  // namespace

bool SerializeOptionRecord(COptionsEventData& record, ISessionSerializer& s) {
    return SerializeFields(record, record.GetTypeInfo(), s);
}
