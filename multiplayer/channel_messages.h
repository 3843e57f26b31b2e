#pragma once
// The messages peers exchange on the multiplayer data channels. On the wire
// a message is its code (signed 32-bit) and then its fields, each through
// the session serialiser, so in network byte order. Every message starts
// with the sender's 64-bit user id and a 32-bit header word.
//
// A message is counted: one made from a stream is handed out with its first
// reference and freed, back to the heap it came from, on its last release.
// Messages built for sending may live anywhere and are written through
// Serialize with a writing serialiser.
//
// Reading checks no single value: a short buffer leaves the fields after it
// as they were. Lists keep at most their capacity while every element sent
// is consumed.
#include "core/base/types.h"
#include "core/containers/fixed_array.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "game/payload/option_payloads.h"
#include "game/rules/player_entries.h"
#include "multiplayer/multiplayer_event_data.h"
#include "multiplayer/session/session_serializer.h"

#include <new>
#include <type_traits>

class IAllocPool;

enum EChannelMessageCode : i32 {
    CHANNEL_MESSAGE_REAL_TIME_SAMPLE = 1,
    CHANNEL_MESSAGE_RIVALS = 101,
    CHANNEL_MESSAGE_RIVALS_SAMPLE = 102,
    CHANNEL_MESSAGE_OPTIONS = 200,
    CHANNEL_MESSAGE_ROUND_START = 202,
    CHANNEL_MESSAGE_FIRST_PARTY_SESSION_ID = 203,
    CHANNEL_MESSAGE_OPTION_RECORD = 205,
    CHANNEL_MESSAGE_HOST_UPDATE = 300,
    CHANNEL_MESSAGE_ID_LIST = 301,
};

class CChannelMessage : public CRefCounted, public ISessionSerializable {
public:
    ~CChannelMessage() override = default;
    // Destroys the whole message and gives its block back to its heap.
    void Destroy() override;
    // The sender's id and the header word; each message's own fields follow.
    bool Serialize(ISessionSerializer& serializer) override;

    CCorventUserID m_sender;
    u32 m_uHeader = 0;

protected:
    CChannelMessage() = default;
    // A copy is a message of its own: it keeps where it lives.
    CChannelMessage(const CChannelMessage& other)
        : CRefCounted(other), ISessionSerializable(other), m_sender(other.m_sender), m_uHeader(other.m_uHeader) {}
    CChannelMessage& operator=(const CChannelMessage& other) {
        m_sender = other.m_sender;
        m_uHeader = other.m_uHeader;
        return *this;
    }

private:
    template <class T>
    friend void CreateChannelMessage(Pointer<CChannelMessage>&, ISessionSerializer&, IAllocPool*);
    IAllocPool* m_pHeap = nullptr;
    bool m_bFromHeap = false;
};

// Code 1: a peer's real-time sample.
class CRealTimeSampleMessage final : public CChannelMessage {
public:
    static constexpr i32 kCode = CHANNEL_MESSAGE_REAL_TIME_SAMPLE;
    bool Serialize(ISessionSerializer& serializer) override;
    SRealTimeSample m_sample;
};

// Code 101: names a rival.
class CRivalsMessage final : public CChannelMessage {
public:
    static constexpr i32 kCode = CHANNEL_MESSAGE_RIVALS;
    bool Serialize(ISessionSerializer& serializer) override;
    u64 m_uUserId = 0;
};

// What a rival's sample carries; the handlers give the values their meaning.
struct SRivalSample {
    static constexpr u32 kListSize = 6;
    f32 m_fFirst = 0.0f;
    i32 m_iMode = 1;
    u32 m_uValue = 0;
    i32 m_aiValues[3] = {0, -1, -1};
    f32 m_fSecond = 0.0f;
    u32 m_auValues[4] = {0xFFFFFFFFu, 0, 0, 0};
    CFixedArray<u32, kListSize> m_list;
    bool m_bFirst = false;
    bool m_bSecond = false;
};

// Code 102: a rival's id and sample.
class CRivalsSampleMessage final : public CChannelMessage {
public:
    static constexpr i32 kCode = CHANNEL_MESSAGE_RIVALS_SAMPLE;
    // The list always goes as all six values: it is made full (the new
    // places zero) before it is written or read.
    bool Serialize(ISessionSerializer& serializer) override;
    u64 m_uUserId = 0;
    SRivalSample m_sample;
};

// Code 200: the session's players as the host lists them.
class COptionsMessage final : public CChannelMessage {
public:
    static constexpr i32 kCode = CHANNEL_MESSAGE_OPTIONS;
    static constexpr u32 kMaxPlayers = 9;
    struct SPlayer {
        SPlayer();
        CCorventUserID m_userId;
        f32 m_fValue = 0.0f;
        CFixedString<64> m_szName;
    };
    // The player list follows only while the flag is not 0.
    bool Serialize(ISessionSerializer& serializer) override;
    u8 m_uHasPlayers = 0;
    CFixedArray<SPlayer, kMaxPlayers> m_players;
    u32 m_uValue = 0;
};

// Code 202: a round starts.
class CRoundStartMessage final : public CChannelMessage {
public:
    static constexpr i32 kCode = CHANNEL_MESSAGE_ROUND_START;
};

// Code 203: the first-party session id.
class CFirstPartySessionIDMessage final : public CChannelMessage {
public:
    static constexpr i32 kCode = CHANNEL_MESSAGE_FIRST_PARTY_SESSION_ID;
    bool Serialize(ISessionSerializer& serializer) override;
    CFixedString<512> m_szSessionId;
};

// Code 205: one option record, by its class name's hash and then its
// declared fields. A record of an unknown class, or of one that is not an
// option, is dropped on reading.
class COptionRecordMessage final : public CChannelMessage {
public:
    static constexpr i32 kCode = CHANNEL_MESSAGE_OPTION_RECORD;
    bool Serialize(ISessionSerializer& serializer) override;
    Pointer<COptionsEventData> m_pRecord;
};

// Code 300: the host's peers with their flags, and its play list.
class CHostUpdateMessage final : public CChannelMessage {
public:
    static constexpr i32 kCode = CHANNEL_MESSAGE_HOST_UPDATE;
    static constexpr u32 kMaxPeers = 10;
    struct SPeer {
        CCorventUserID m_userId;
        bool m_bFlag = false;
    };
    ~CHostUpdateMessage() override;
    // A peer's flag reads as true only when its byte is 1.
    bool Serialize(ISessionSerializer& serializer) override;
    CFixedArray<SPeer, kMaxPeers> m_peers;
    CHostedPlaylist m_entries;
};

// Code 301: a value and up to ten ids, each id as two signed 32-bit halves,
// low first.
class CIdListMessage final : public CChannelMessage {
public:
    static constexpr i32 kCode = CHANNEL_MESSAGE_ID_LIST;
    static constexpr u32 kMaxIds = 10;
    bool Serialize(ISessionSerializer& serializer) override;
    u32 m_uValue = 0;
    CFixedArray<u64, kMaxIds> m_ids;
};

// A message handed to the session controller for sending: its code, then
// the message through the same serialiser.
class CChannelEnvelope : public ISessionSerializable {
public:
    CChannelEnvelope() = default;
    CChannelEnvelope(i32 code, CChannelMessage* message) : m_iCode(code), m_pMessage(message) {}
    template <class T>
    explicit CChannelEnvelope(T& message) : m_iCode(T::kCode), m_pMessage(&message) {}
    bool Serialize(ISessionSerializer& serializer) override;

    i32 m_iCode = 0;
    CChannelMessage* m_pMessage = nullptr;  // not owned
};

// Makes a T from the heap (the current allocator when null), reads it from
// the stream and stores it in out with its first reference.
using ChannelMessageCreateFn = void (*)(Pointer<CChannelMessage>& out, ISessionSerializer& stream, IAllocPool* heap);
template <class T>
void CreateChannelMessage(Pointer<CChannelMessage>& out, ISessionSerializer& stream, IAllocPool* heap);

namespace ChannelMessageDetail {
void* Allocate(size_t size, IAllocPool* heap);
void Free(void* block, IAllocPool* heap);
}  // namespace ChannelMessageDetail

template <class T>
void CreateChannelMessage(Pointer<CChannelMessage>& out, ISessionSerializer& stream, IAllocPool* heap) {
    static_assert(std::is_base_of_v<CChannelMessage, T>, "a channel message derives from CChannelMessage");
    void* block = ChannelMessageDetail::Allocate(sizeof(T), heap);
    T* message;
    try {
        message = new (block) T();
    } catch (...) {
        ChannelMessageDetail::Free(block, heap);
        throw;
    }
    CChannelMessage* base = message;
    base->m_pHeap = heap;
    base->m_bFromHeap = true;
    message->Serialize(stream);
    out = base;
}

// Code -> create-from-stream function.
class CChannelMessageRegistry {
public:
    static constexpr u32 kMaxCodes = 32;
    // False when the code is there already, the function is null or the map
    // is full.
    bool Register(i32 code, ChannelMessageCreateFn create);
    // Null for a code not registered.
    ChannelMessageCreateFn Find(i32 code) const;
    u32 Count() const { return m_entries.Count(); }
    // Creates the message of a code from the stream; false, out left empty,
    // for a code not registered.
    bool Create(i32 code, Pointer<CChannelMessage>& out, ISessionSerializer& stream, IAllocPool* heap) const;
    // Reads the code and then the message it names. False when the code
    // cannot be read or is not registered (the code read is still given).
    bool Read(ISessionSerializer& stream, IAllocPool* heap, i32& code, Pointer<CChannelMessage>& out) const;

private:
    struct SEntry {
        i32 m_iCode = 0;
        ChannelMessageCreateFn m_pCreate = nullptr;
    };
    CFixedArray<SEntry, kMaxCodes> m_entries;
};

namespace ChannelMessages {
// Registers the nine messages under their codes; the number taken (a code
// already there is refused and not counted).
u32 RegisterAll(CChannelMessageRegistry& registry);
}  // namespace ChannelMessages

// The declared fields of an option record, parents first, each by its
// value type: 32-bit values, 64-bit values, floats, enumerations as 32-bit
// values and collections as a 32-bit count and then the elements. Booleans
// and texts are not sent.
bool SerializeOptionRecord(COptionsEventData& record, ISessionSerializer& serializer);
