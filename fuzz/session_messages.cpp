// The peer session's own messages read from arbitrary bytes: the first
// byte picks the reader, the rest is the bit part as it arrives (marker in
// bit 0, whole bytes). What reads must stay inside the bits it was given
// and hold no more address sets than its count allows.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_array.h"
#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/net/session/lk_session_data.h"
#include "online/sdk/net/session/lk_session_messages.h"

#include <cstdlib>

namespace {

const lkReference<lkCommonAddr>& LocalSet() {
    static const lkReference<lkCommonAddr> set = [] {
        lkArray<lkAddr> locals;
        locals.append(lkAddr("127.0.0.1:3074"));
        return lkReference<lkCommonAddr>(new lkCommonAddr(locals, lkAddr(), LK_NAT_OPEN));
    }();
    return set;
}

void CheckJoinReply(lkBitBuffer& bits) {
    lkSessionJoinReply reply;
    const bool read = reply.read(bits, LocalSet());
    if (bits.getReadPosition() > bits.getBitSize()) std::abort();
    if (!read) return;
    if (!reply.isAccepted()) {
        if (reply.getMemberCount() != 0) std::abort();
        return;
    }
    if (reply.getMemberCount() > lkSessionJoinReply::kMaxMembers) std::abort();
    const uint32_t codes = bits.isTypeChecked() ? 10 : 0;
    if (bits.getReadPosition() != lkSessionJoinReply::acceptedBits(reply.getMemberCount()) + codes) std::abort();
    for (uint32_t i = 0; i < reply.getMemberCount(); ++i) {
        lkReference<lkCommonAddr> set;
        reply.getMember(set, i);
        if (!set || set->getLocalAddrCount() > lkCommonAddr::kMaxLocalAddrs) std::abort();
    }
}

void CheckMemberList(lkBitBuffer& bits) {
    lkSessionMemberList list;
    const bool read = list.read(bits, LocalSet());
    if (bits.getReadPosition() > bits.getBitSize()) std::abort();
    if (!read) return;
    const uint32_t codes = bits.isTypeChecked() ? 5 : 0;
    if (bits.getReadPosition() != 1 + codes + 32 + list.getMemberCount() * lkCommonAddr::kSerializedBits)
        std::abort();
}

void CheckMemberData(const lkReference<lkBitBuffer>& bits) {
    lkReference<lkSessionData> data(new lkSessionData());
    const bool read = data->deserialize(bits);
    if (bits->getReadPosition() > bits->getBitSize()) std::abort();
    if (!read && data->getMembershipKey() != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 4096) return 0;
    const uint32_t bitCount = uint32_t(size - 1) * 8;
    const lkReference<lkBitBuffer> bits(new lkBitBuffer(data + 1, bitCount, true));
    switch (uint8_t(data[0] - LK_SESSION_MSG_JOIN_REQUEST) % 4) {
        case 0: {
            // The join request's data goes to the handler unread: it only
            // has to copy into a new request.
            lkReference<lkMessage> message;
            const bool built = lkSessionJoinRequest::build(message, bits.get());
            if (built == bits->isTypeChecked()) std::abort();
            break;
        }
        case 1: CheckJoinReply(*bits); break;
        case 2: CheckMemberData(bits); break;
        default: CheckMemberList(*bits); break;
    }
    return 0;
}
