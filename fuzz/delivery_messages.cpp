// The delivery manager's message readers fed arbitrary payloads. The first
// byte picks the reader (frame with its items, join announcement, snapshot,
// relay); the rest is the message's bit part as it arrives, header bit
// first. What reads must stay within the format's bounds, and what is
// written back from it must read back the same.
#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/net/session/lk_delivery_messages.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Reads one delivery message from the input, writes what was read into a fresh buffer, reads that
// back and aborts if the two readings differ. The first byte chooses one of four checks, and each
// stops quietly when the input is refused. The three checks that read addresses share one local
// address set, made on the first run and passed to both the first and the second reading.
lkReference<lkCommonAddr> LocalSet() {
    lkArray<lkAddr> locals;
    locals.append(lkAddr("127.0.0.1:3074"));
    return lkReference<lkCommonAddr>(new lkCommonAddr(locals, lkAddr(), LK_NAT_OPEN));
}

// Reads until the reader refuses, which happens both at the end of the items and at a malformed
// one, so callers that care must ask the buffer whether it failed. Passing null for the list only
// counts.
uint32_t CountItems(lkBitBuffer& frame, lkArray<lkReference<lkMessage>>* items) {
    uint32_t count = 0;
    lkReference<lkMessage> item;
    while (lkDeliveryReadItem(frame, item)) {
        if (!item || item->getType() > LK_DELIVERY_MAX_ITEM_TYPE) std::abort();
        if (item->hasBitBuffer()) {
            lkReference<lkBitBuffer> bits;
            item->getBitBuffer(bits);
            if (bits->getBitSize() > LK_DELIVERY_MAX_IMAGE_BITS) std::abort();
        }
        if (items) items->append(item);
        ++count;
    }
    return count;
}

// Items read before a malformed one are still kept and written again, so a damaged tail does not
// end the check.
void CheckFrame(lkBitBuffer& input) {
    uint32_t number = 0;
    if (!lkDeliveryReadFrameNumber(input, number)) return;
    lkArray<lkReference<lkMessage>> items;
    CountItems(input, &items);
    // Written again into a frame of our own, the items read back in order.
    lkReference<lkMessage> frame = lkDeliveryNewFrame();
    lkReference<lkBitBuffer> bits;
    frame->getBitBuffer(bits);
    for (const lkReference<lkMessage>& item : items)
        if (!lkDeliveryAppendItem(*bits, *item)) std::abort();
    // The number is supplied after the items although it is read before them.
    lkDeliveryFinishFrame(*bits, number);
    uint32_t again = 0;
    if (!lkDeliveryReadFrameNumber(*bits, again) || again != number) std::abort();
    // Here a failed buffer is an error, since this frame was written by the code under test. Only
    // the number of items is compared, not their contents.
    if (CountItems(*bits, nullptr) != items.getSize() || bits->hasFailed()) std::abort();
}

void CheckJoin(lkBitBuffer& input, const lkReference<lkCommonAddr>& local) {
    lkReference<lkCommonAddr> joiner;
    uint32_t start = 0;
    if (!lkDeliveryReadJoin(local, input, joiner, start)) {
        // A refused join must not leave a half-read address behind.
        if (joiner) std::abort();
        return;
    }
    lkBitBuffer written(0, false);
    if (!lkDeliveryWriteJoin(written, *joiner, start)) return;  // an address without a fixed form
    lkReference<lkCommonAddr> again;
    uint32_t startAgain = 0;
    if (!lkDeliveryReadJoin(local, written, again, startAgain)) std::abort();
    // Addresses are compared by hash, so the two objects need not be the same one.
    if (startAgain != start || again->getHash() != joiner->getHash()) std::abort();
}

void CheckSnapshot(lkBitBuffer& input, const lkReference<lkCommonAddr>& local) {
    lkDeliverySnapshot snapshot;
    if (!lkDeliveryReadSnapshot(local, input, snapshot)) {
        // The sum serves as a truth value: a single entry left in one of the three lists after a
        // refused read aborts.
        if (snapshot.both.getSize() + snapshot.membersOnly.getSize() + snapshot.recipientsOnly.getSize()) std::abort();
        return;
    }
    lkBitBuffer written(0, false);
    if (!lkDeliveryWriteSnapshot(written, snapshot)) return;
    lkDeliverySnapshot again;
    if (!lkDeliveryReadSnapshot(local, written, again)) std::abort();
    // Sizes are compared list by list, so an entry that moved from one list to another is caught
    // even if the total stays equal.
    if (again.both.getSize() != snapshot.both.getSize() ||
        again.membersOnly.getSize() != snapshot.membersOnly.getSize() ||
        again.recipientsOnly.getSize() != snapshot.recipientsOnly.getSize())
        std::abort();
}

void CheckRelay(lkBitBuffer& input, const lkReference<lkCommonAddr>& local) {
    lkArray<lkReference<lkCommonAddr>> origins;
    lkArray<lkDeliveryRelayEntry> entries;
    if (!lkDeliveryReadRelay(local, input, origins, entries)) {
        if (origins.getSize() || entries.getSize()) std::abort();
        return;
    }
    for (const lkDeliveryRelayEntry& entry : entries) {
        // With two origins, only the indices 0 and 1 are valid.
        if (entry.originIndex >= origins.getSize() || !entry.frame) std::abort();
        lkReference<lkBitBuffer> bits;
        entry.frame->getBitBuffer(bits);
        // The count is dropped; the call is made for the type and size checks on each item.
        CountItems(*bits, nullptr);
    }
    lkBitBuffer written(0, false);
    lkDeliveryRelayWriter writer(written);
    if (!writer.writeOrigins(origins)) return;
    // Origins go first, since each frame refers to one by its index.
    for (const lkDeliveryRelayEntry& entry : entries) {
        lkReference<lkBitBuffer> bits;
        entry.frame->getBitBuffer(bits);
        if (!writer.appendFrame(entry.originIndex, *bits)) std::abort();
    }
    writer.finish();
    lkArray<lkReference<lkCommonAddr>> originsAgain;
    lkArray<lkDeliveryRelayEntry> entriesAgain;
    if (!lkDeliveryReadRelay(local, written, originsAgain, entriesAgain)) std::abort();
    if (originsAgain.getSize() != origins.getSize() || entriesAgain.getSize() != entries.getSize()) std::abort();
    // The sizes matched above, so one index is valid in both lists.
    for (uint32_t i = 0; i < entries.getSize(); ++i)
        if (entriesAgain[i].frameNumber != entries[i].frameNumber ||
            entriesAgain[i].originIndex != entries[i].originIndex)
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The selector byte is required, and up to 65536 message bytes may follow it, which keeps the
    // bit count at 524288 or less.
    if (size < 1 || size > 1 + 65536) return 0;
    static const lkReference<lkCommonAddr> local = LocalSet();
    const uint32_t bitCount = uint32_t(size - 1) * 8;
    // An input of just the selector gives a null pointer with zero bits, so the readers also meet
    // an empty message.
    lkBitBuffer input(size > 1 ? data + 1 : nullptr, bitCount, true);
    // A first byte of 5 leaves 1 and picks the join check.
    switch (data[0] % 4) {
    case 0: CheckFrame(input); break;
    case 1: CheckJoin(input, local); break;
    case 2: CheckSnapshot(input, local); break;
    default: CheckRelay(input, local); break;
    }
    return 0;
}
