// A peer's address set read from arbitrary bytes, as a datagram brings it:
// the 37-byte fixed form, and the bit form inside a received bit buffer.
// What reads back must write back, and read again to the same set.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_array.h"
#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_common_addr.h"

#include <cstdlib>
#include <cstring>

namespace {

const lkReference<lkCommonAddr>& LocalSet() {
    static const lkReference<lkCommonAddr> local = [] {
        lkArray<lkAddr> locals;
        locals.append(lkAddr("192.168.1.20:3074"));
        return lkReference<lkCommonAddr>(new lkCommonAddr(locals, lkAddr("203.0.113.9:3074"), LK_NAT_MODERATE));
    }();
    return local;
}

void CheckRoundTrip(const lkCommonAddr& set) {
    if (set.getLocalAddrCount() > lkCommonAddr::kMaxLocalAddrs) std::abort();
    for (uint32_t i = 0; i < set.getLocalAddrCount(); ++i)
        if (!set.getLocalAddr(i).getAddress().isValid()) std::abort();
    if (set.isLoopback() != (set == *LocalSet())) std::abort();

    uint8_t bytes[lkCommonAddr::kSerializedSize];
    if (!set.serializeBytes(bytes)) std::abort();
    lkCommonAddr again;
    if (!again.deserializeBytes(LocalSet(), bytes)) std::abort();
    uint8_t bytesAgain[lkCommonAddr::kSerializedSize];
    if (!again.serializeBytes(bytesAgain) || std::memcmp(bytes, bytesAgain, sizeof(bytes)) != 0) std::abort();
    if (!(again == set) || again.getHash() != set.getHash() || again.isLoopback() != set.isLoopback()) std::abort();

    lkBitBuffer bits(0, false);
    if (!set.serialize(bits)) std::abort();
    lkBitBuffer received(bits.getData(), bits.getBitSize(), true);
    lkCommonAddr fromBits;
    if (!fromBits.deserialize(LocalSet(), received) || !(fromBits == set)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    if (size >= lkCommonAddr::kSerializedSize) {
        lkCommonAddr set;
        if (set.deserializeBytes(LocalSet(), data)) CheckRoundTrip(set);
    }
    // The same bytes as a whole received bit buffer, marker bit first.
    lkBitBuffer bits(data, static_cast<uint32_t>(size * 8), true);
    lkCommonAddr set;
    if (set.deserialize(LocalSet(), bits)) CheckRoundTrip(set);
    return 0;
}
