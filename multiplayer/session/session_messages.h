#pragma once
// The game's own records between the players of a peer session: the join
// request that rides on the SDK's join, the player details each player
// sends, the clock-sync request and response, the session hand-over, and
// the envelope of the game's user messages.
//
// The first four are written into SDK bit buffers without type checking:
// the values alone, least significant bit first, texts as their bytes and a
// zero byte. A type-checked buffer from a peer still reads, as its type
// codes are checked before each value. Every read stores whatever version
// arrives.
#include "core/base/types.h"
#include "core/string/string.h"
#include "game/rules/player_entries.h"
#include "multiplayer/session/session_player.h"
#include "multiplayer/session/session_serializer.h"
#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_security_id.h"
#include "online/sdk/foundation/lk_string.h"

// SDK message types of the session's records; every type from the first
// user type up is a user message.
enum ESessionMessageType : u8 {
    SESSION_MESSAGE_PLAYER_DETAILS = 29,
    // The player details again, as the answer to a greeting.
    SESSION_MESSAGE_PLAYER_REPLY = 30,
    SESSION_MESSAGE_CLOCK_SYNC_REQUEST = 31,
    SESSION_MESSAGE_CLOCK_SYNC_RESPONSE = 32,
    SESSION_MESSAGE_HAND_OVER = 33,
    SESSION_MESSAGE_FIRST_USER = 34,
};
inline bool IsSessionUserMessageType(u32 type) { return type >= SESSION_MESSAGE_FIRST_USER; }

class CSessionBitMessage {
public:
    static constexpr u32 kVersion = 5;

    virtual ~CSessionBitMessage() = default;
    u32 GetVersion() const { return m_version; }
    // False when the buffer failed.
    virtual bool write(lkBitBuffer& bits) const = 0;
    // False at the first value that cannot be read; the fields read before
    // it keep what was read.
    virtual bool read(lkBitBuffer& bits) = 0;

    u32 m_version = kVersion;
};

class CSessionJoinRequest final : public CSessionBitMessage {
public:
    CSessionJoinRequest() = default;
    CSessionJoinRequest(const CCorventUserID& userId, i32 localIndex, u32 places, const char* name)
        : m_userId(userId), m_localIndex(localIndex), m_places(places), m_name(name ? name : "") {}

    bool write(lkBitBuffer& bits) const override;
    bool read(lkBitBuffer& bits) override;

    CCorventUserID m_userId;
    // The joining player's local index; never sent.
    i32 m_localIndex = -1;
    u32 m_places = 0;
    lkString m_name;
};

class CSessionPlayerDetails final : public CSessionBitMessage {
public:
    // Sent in place of an announced index the player does not have.
    static constexpr u32 kNoAnnouncedIndex = 0xFFFFFFFFu;

    CSessionPlayerDetails() = default;
    explicit CSessionPlayerDetails(const SSessionPlayer& player);

    bool write(lkBitBuffer& bits) const override;
    bool read(lkBitBuffer& bits) override;

    lkString m_name;
    u32 m_announcedIndex = kNoAnnouncedIndex;
    CCorventUserID m_userId;
};

class CSessionClockSync final : public CSessionBitMessage {
public:
    // A request: the sender's sequence and its engine time in milliseconds.
    static CSessionClockSync Request(u32 sequence, i64 now);
    // The answer to a request: its sequence and first two times, and the
    // responder's engine time as the third.
    static CSessionClockSync Response(const CSessionClockSync& request, i64 now);

    bool write(lkBitBuffer& bits) const override;
    bool read(lkBitBuffer& bits) override;

    u32 m_sequence = 0;
    i64 m_time1 = 0;
    i64 m_time2 = 0;
    i64 m_time3 = 0;
};

class CSessionHandOver final : public CSessionBitMessage {
public:
    static constexpr u32 kMaxText = 64;

    bool write(lkBitBuffer& bits) const override;
    // The id and the key must come with lengths of exactly 8 and 16; the
    // read still steps over as many bytes as a wrong length announces.
    bool read(lkBitBuffer& bits) override;

    lkSecurityId m_sessionId;
    lkSecurityKey m_sessionKey;
    CFixedString<kMaxText + 1> m_text;
};

// The envelope of a game message: version and message id, then the payload,
// which writes (or reads) itself through the same serialiser. A receiver
// reads the header alone first, which leaves the serialiser at the payload.
class CSessionUserMessage final : public ISessionSerializable {
public:
    CSessionUserMessage() = default;
    CSessionUserMessage(u32 messageId, ISessionSerializable* payload) : m_messageId(messageId), m_payload(payload) {}

    // Header, then the payload when there is one.
    bool Serialize(ISessionSerializer& serializer) override;
    bool SerializeHeader(ISessionSerializer& serializer);

    u32 m_version = CSessionBitMessage::kVersion;
    u32 m_messageId = 0;
    ISessionSerializable* m_payload = nullptr;  // not owned
};
