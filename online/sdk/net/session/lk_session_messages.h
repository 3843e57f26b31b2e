#pragma once
// The four messages the peer session exchanges itself: the join request,
// the host's join reply, a member's session data and the host's member
// list. Each is an lkMessage whose bit part is a buffer without type
// checking; readers still check type codes, so a type-checked buffer from
// a peer reads the same fields. Address sets travel in their 296-bit form
// and are rebuilt relative to the local peer's own set.
#include "online/sdk/foundation/lk_array.h"
#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/foundation/lk_security_id.h"
#include "online/sdk/net/transport/lk_message.h"

#include <cstdint>

class lkSessionData;

enum lkSessionMessageType : uint8_t {
    LK_SESSION_MSG_JOIN_REQUEST = 10,
    LK_SESSION_MSG_JOIN_REPLY = 11,
    LK_SESSION_MSG_MEMBER_DATA = 12,
    LK_SESSION_MSG_MEMBER_LIST = 13,
};

// True for the four types above: the session consumes them itself.
inline bool lkIsSessionMessageType(uint8_t type) {
    return type >= LK_SESSION_MSG_JOIN_REQUEST && type <= LK_SESSION_MSG_MEMBER_LIST;
}

// Type 10, joiner to host: the marker, then the application's join data.
class lkSessionJoinRequest {
public:
    // A new type-10 message holding joinData's bits after its marker
    // (nothing when joinData is null). False, with out null, when joinData
    // is type-checked: the request's own buffer is not.
    static bool build(lkReference<lkMessage>& out, lkBitBuffer* joinData);
};

// Type 11, host to joiner.
class lkSessionJoinReply : public lkAllocated {
public:
    // The reply's 8-bit count limits the members a host can list.
    static constexpr uint32_t kMaxMembers = 255;
    // Marker, accepted bit, id, key and count.
    static constexpr uint32_t kAcceptedHeaderBits = 1 + 1 + 64 + 128 + 8;

    // Bits of an accepted reply listing memberCount address sets.
    static uint32_t acceptedBits(uint32_t memberCount) {
        return kAcceptedHeaderBits + memberCount * lkCommonAddr::kSerializedBits;
    }

    // An accepting reply: id, key, the member count and each member's
    // address set in order. False, with out null, for more than kMaxMembers
    // members or a null or unserialisable address set.
    static bool buildAccepted(lkReference<lkMessage>& out, const lkSecurityId& id, const lkSecurityKey& key,
                              const lkArray<lkReference<lkCommonAddr>>& members);
    // A refusing reply: the accepted bit 0, then reason's bits after its
    // marker (nothing when reason is null or empty). False, with out null,
    // when reason is type-checked.
    static bool buildRefused(lkReference<lkMessage>& out, lkBitBuffer* reason);

    lkSessionJoinReply() = default;

    // Reads a reply from bits at its read position (just after the
    // marker). Refused: stops right after the accepted bit, so that what
    // follows is the host's reason. False on any read failure; the fields
    // then hold what was read so far.
    bool read(lkBitBuffer& bits, const lkReference<lkCommonAddr>& localSet);

    bool isAccepted() const { return accepted != 0; }
    const lkSecurityId& getSecurityId() const { return securityId; }
    const lkSecurityKey& getSecurityKey() const { return securityKey; }
    uint32_t getMemberCount() const { return members.getSize(); }
    void getMember(lkReference<lkCommonAddr>& out, uint32_t index) const { out = members[index]; }

private:
    uint8_t accepted = 0;
    lkSecurityId securityId;
    lkSecurityKey securityKey;
    lkArray<lkReference<lkCommonAddr>> members;
};

// Type 12, member to every other member: the sender's session data as its
// serialize writes it.
class lkSessionMemberData {
public:
    // A new type-12 message with data's serialised form; null for no data.
    static void build(lkReference<lkMessage>& out, const lkReference<lkSessionData>& data);
};

// Type 13, host to members: the address sets of the peers the host counts
// as members.
class lkSessionMemberList : public lkAllocated {
public:
    // False, with out null, for a null or unserialisable address set.
    static bool build(lkReference<lkMessage>& out, const lkArray<lkReference<lkCommonAddr>>& members);

    lkSessionMemberList() = default;

    // Reads the count (code 8) and that many address sets from bits at its
    // read position. False when the count or any set cannot be read,
    // without allocating for a count the remaining bits cannot hold.
    bool read(lkBitBuffer& bits, const lkReference<lkCommonAddr>& localSet);

    uint32_t getMemberCount() const { return members.getSize(); }
    void getMember(lkReference<lkCommonAddr>& out, uint32_t index) const { out = members[index]; }

private:
    lkArray<lkReference<lkCommonAddr>> members;
};
