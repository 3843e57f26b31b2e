// The delivery messages and frame items, bit for bit: every field and its
// width, the limits of the format, type-checked payloads, and readers fed
// every truncation of a well-formed payload.
#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/net/session/lk_delivery_messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// An independent bit writer for the expected payloads: values least
// significant bit first, each byte filled from its least significant bit.
struct Bits {
    std::vector<uint8_t> bytes;
    uint32_t count = 0;

    Bits& put(uint64_t value, uint32_t width) {
        for (uint32_t i = 0; i < width; ++i) {
            if (count % 8 == 0) bytes.push_back(0);
            if ((value >> i) & 1) bytes.back() = uint8_t(bytes.back() | (1u << (count % 8)));
            ++count;
        }
        return *this;
    }
    Bits& putBytes(const uint8_t* data, uint32_t length) {
        for (uint32_t i = 0; i < length; ++i) put(data[i], 8);
        return *this;
    }
    Bits& putBits(const Bits& other) {
        for (uint32_t i = 0; i < other.count; ++i) put((other.bytes[i / 8] >> (i % 8)) & 1, 1);
        return *this;
    }
    // Typed fields: the 5-bit code first.
    Bits& typed(uint32_t code, uint64_t value, uint32_t width) { return put(code, 5).put(value, width); }

    lkReference<lkBitBuffer> buffer(uint32_t keepBits) const {
        return lkReference<lkBitBuffer>(new lkBitBuffer(bytes.data(), keepBits, true));
    }
    lkReference<lkBitBuffer> buffer() const { return buffer(count); }
};

std::string BitString(const uint8_t* data, uint32_t count) {
    std::string s;
    for (uint32_t i = 0; i < count; ++i) s += ((data[i / 8] >> (i % 8)) & 1) ? '1' : '0';
    return s;
}

std::string BitString(const lkBitBuffer& buffer) { return BitString(buffer.getData(), buffer.getBitSize()); }
std::string BitString(const Bits& bits) { return BitString(bits.bytes.data(), bits.count); }

lkReference<lkCommonAddr> Addr(const char* text, lkNATType nat = LK_NAT_OPEN) {
    lkArray<lkAddr> locals;
    locals.append(lkAddr("192.168.1.10:3074"));
    return lkReference<lkCommonAddr>(new lkCommonAddr(locals, lkAddr(text), nat));
}

std::vector<uint8_t> FixedForm(const lkCommonAddr& addr) {
    std::vector<uint8_t> bytes(lkCommonAddr::kSerializedSize);
    EXPECT_TRUE(addr.serializeBytes(bytes.data()));
    return bytes;
}

Bits& PutAddr(Bits& bits, const lkCommonAddr& addr) {
    const std::vector<uint8_t> form = FixedForm(addr);
    return bits.putBytes(form.data(), uint32_t(form.size()));
}

lkReference<lkMessage> ItemWithBits(uint8_t type, const Bits& payload) {
    lkReference<lkMessage> item(new lkMessage(type, false));
    lkReference<lkBitBuffer> bits;
    item->getBitBuffer(bits);
    // payload's bit 0 is the item's own header bit, already written.
    for (uint32_t i = 1; i < payload.count; ++i) {
        const uint8_t bit = (payload.bytes[i / 8] >> (i % 8)) & 1;
        bits->writeBits(&bit, 1);
    }
    return item;
}

lkReference<lkBitBuffer> FrameBits(const lkReference<lkMessage>& frame) {
    lkReference<lkBitBuffer> bits;
    frame->getBitBuffer(bits);
    return bits;
}

TEST(DeliveryMessages, EmptyFrameIsHeaderNumberAndEndBit) {
    lkReference<lkMessage> frame = lkDeliveryNewFrame();
    EXPECT_EQ(frame->getType(), LK_MSG_DELIVERY_FRAME);
    EXPECT_FALSE(frame->isTypeChecked());
    lkReference<lkBitBuffer> bits = FrameBits(frame);
    lkDeliveryFinishFrame(*bits, 0x80000001u);

    ASSERT_EQ(bits->getBitSize(), 34u);
    ASSERT_EQ(bits->getByteCount(), 5u);
    const uint8_t expected[5] = {0x02, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(BitString(*bits), BitString(expected, 34));
    // The write position counts the whole frame again after the number.
    EXPECT_EQ(bits->getWritePosition(), 34u);

    uint32_t number = 0;
    ASSERT_TRUE(lkDeliveryReadFrameNumber(*bits, number));
    EXPECT_EQ(number, 0x80000001u);
    lkReference<lkMessage> item;
    EXPECT_FALSE(lkDeliveryReadItem(*bits, item));
    EXPECT_FALSE(item);
    EXPECT_FALSE(bits->hasFailed());
}

TEST(DeliveryMessages, LeaveFrameIsFiftyFiveBits) {
    lkReference<lkMessage> frame = lkDeliveryNewFrame();
    lkReference<lkBitBuffer> bits = FrameBits(frame);
    // What leave queues: a message of the type without a bit part.
    lkReference<lkMessage> leave(new lkMessage(uint8_t(LK_ITEM_REMOVE_SENDER), false));
    ASSERT_TRUE(lkDeliveryAppendItem(*bits, *leave));
    lkDeliveryFinishFrame(*bits, 5);

    // header 0, frame 5, more 1, type 1 (bits 1 0 0), length 1, item header 0, end 0.
    ASSERT_EQ(bits->getBitSize(), 55u);
    ASSERT_EQ(bits->getByteCount(), 7u);
    const uint8_t expected[7] = {0x0A, 0x00, 0x00, 0x00, 0x26, 0x00, 0x00};
    EXPECT_EQ(BitString(*bits), BitString(expected, 55));

    uint32_t number = 0;
    ASSERT_TRUE(lkDeliveryReadFrameNumber(*bits, number));
    EXPECT_EQ(number, 5u);
    lkReference<lkMessage> item;
    ASSERT_TRUE(lkDeliveryReadItem(*bits, item));
    EXPECT_EQ(item->getType(), LK_ITEM_REMOVE_SENDER);
    ASSERT_TRUE(item->hasBitBuffer());
    lkReference<lkBitBuffer> itemBits;
    item->getBitBuffer(itemBits);
    EXPECT_FALSE(itemBits->isTypeChecked());
    EXPECT_FALSE(lkDeliveryReadItem(*bits, item));
    EXPECT_FALSE(bits->hasFailed());
}

TEST(DeliveryMessages, ItemEntriesFieldByField) {
    struct Case {
        uint8_t type;
        uint32_t writtenType;
        uint32_t payloadBits;  // after the item's header bit
    };
    const Case cases[] = {
        {0, 0, 296}, {1, 1, 0}, {2, 2, 7}, {3, 3, 8}, {7, 7, 33}, {8, 7, 1}, {200, 7, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        Bits payload;
        payload.put(0, 1);
        for (uint32_t i = 0; i < c.payloadBits; ++i) payload.put((i * 7 + c.type) % 3 == 0, 1);
        lkReference<lkMessage> item = ItemWithBits(c.type, payload);

        lkReference<lkMessage> frame = lkDeliveryNewFrame();
        lkReference<lkBitBuffer> bits = FrameBits(frame);
        ASSERT_TRUE(lkDeliveryAppendItem(*bits, *item));
        ASSERT_TRUE(lkDeliveryAppendItem(*bits, *item));
        lkDeliveryFinishFrame(*bits, 1234567);

        Bits expected;
        expected.put(0, 1).put(1234567, 32);
        for (int k = 0; k < 2; ++k) expected.put(1, 1).put(c.writtenType, 3).put(payload.count, 16).putBits(payload);
        expected.put(0, 1);
        EXPECT_EQ(BitString(*bits), BitString(expected));
        EXPECT_EQ(bits->getBitSize(), 34u + 2 * (20u + payload.count));

        uint32_t number = 0;
        ASSERT_TRUE(lkDeliveryReadFrameNumber(*bits, number));
        EXPECT_EQ(number, 1234567u);
        for (int k = 0; k < 2; ++k) {
            lkReference<lkMessage> read;
            ASSERT_TRUE(lkDeliveryReadItem(*bits, read));
            EXPECT_EQ(read->getType(), c.writtenType);
            lkReference<lkBitBuffer> readBits;
            read->getBitBuffer(readBits);
            // Rebuilt from the image's whole bytes.
            EXPECT_EQ(readBits->getBitSize(), (payload.count + 7) / 8 * 8);
            EXPECT_EQ(BitString(*readBits).substr(0, payload.count), BitString(payload));
            EXPECT_EQ(readBits->getReadPosition(), 1u);
        }
        lkReference<lkMessage> end;
        EXPECT_FALSE(lkDeliveryReadItem(*bits, end));
        EXPECT_FALSE(bits->hasFailed());
    }
}

TEST(DeliveryMessages, EmptyImageItemHasNoBitPart) {
    lkReference<lkMessage> frame = lkDeliveryNewFrame();
    lkReference<lkBitBuffer> bits = FrameBits(frame);
    lkDeliveryAppendEmptyItem(*bits, LK_ITEM_REMOVE_SENDER);
    lkDeliveryFinishFrame(*bits, 9);

    Bits expected;
    expected.put(0, 1).put(9, 32).put(1, 1).put(1, 3).put(0, 16).put(0, 1);
    EXPECT_EQ(BitString(*bits), BitString(expected));

    uint32_t number = 0;
    ASSERT_TRUE(lkDeliveryReadFrameNumber(*bits, number));
    lkReference<lkMessage> item;
    ASSERT_TRUE(lkDeliveryReadItem(*bits, item));
    EXPECT_EQ(item->getType(), LK_ITEM_REMOVE_SENDER);
    EXPECT_FALSE(item->hasBitBuffer());
    EXPECT_FALSE(lkDeliveryReadItem(*bits, item));
}

TEST(DeliveryMessages, FrameNumberIsReadFromBitOneWhateverWasReadBefore) {
    lkReference<lkMessage> frame = lkDeliveryNewFrame();
    lkReference<lkBitBuffer> bits = FrameBits(frame);
    lkDeliveryFinishFrame(*bits, 77);
    bits->setReadPosition(30);
    uint32_t number = 0;
    ASSERT_TRUE(lkDeliveryReadFrameNumber(*bits, number));
    EXPECT_EQ(number, 77u);
    EXPECT_EQ(bits->getReadPosition(), 33u);
}

TEST(DeliveryMessages, ItemTooLongForTheLengthFieldIsRefused) {
    Bits payload;
    payload.put(0, 1);
    for (uint32_t i = 1; i < 65536; ++i) payload.put(i & 1, 1);
    lkReference<lkMessage> tooLong = ItemWithBits(2, payload);
    lkReference<lkMessage> frame = lkDeliveryNewFrame();
    lkReference<lkBitBuffer> bits = FrameBits(frame);
    EXPECT_FALSE(lkDeliveryAppendItem(*bits, *tooLong));
    EXPECT_EQ(bits->getBitSize(), 33u);

    // 65535 bits still fit the field.
    Bits fits;
    fits.putBits(payload);
    fits.count = 65535;
    EXPECT_TRUE(lkDeliveryAppendItem(*bits, *ItemWithBits(2, fits)));
    EXPECT_EQ(bits->getBitSize(), 33u + 20u + 65535u);
}

TEST(DeliveryMessages, ItemImagesAboveTheReceiveBufferAreRefused) {
    // Images up to 10048 bits are taken; one more bit ends the item list.
    for (uint32_t n : {10048u, 10049u, 65535u}) {
        SCOPED_TRACE(n);
        Bits wire;
        wire.put(0, 1).put(3, 32).put(1, 1).put(2, 3).put(n, 16);
        for (uint32_t i = 0; i < n; ++i) wire.put(i % 5 == 0, 1);
        wire.put(0, 1);
        lkReference<lkBitBuffer> bits = wire.buffer();
        uint32_t number = 0;
        ASSERT_TRUE(lkDeliveryReadFrameNumber(*bits, number));
        lkReference<lkMessage> item;
        const bool read = lkDeliveryReadItem(*bits, item);
        EXPECT_EQ(read, n <= LK_DELIVERY_MAX_IMAGE_BITS);
        EXPECT_EQ(static_cast<bool>(item), read);
    }
}

TEST(DeliveryMessages, TruncatedFramesEndTheItemListAtTheCut) {
    Bits payload;
    payload.put(0, 1).put(0xABCD, 16);
    lkReference<lkMessage> frame = lkDeliveryNewFrame();
    lkReference<lkBitBuffer> full = FrameBits(frame);
    ASSERT_TRUE(lkDeliveryAppendItem(*full, *ItemWithBits(2, payload)));
    ASSERT_TRUE(lkDeliveryAppendItem(*full, *ItemWithBits(3, payload)));
    lkDeliveryFinishFrame(*full, 42);
    const uint32_t fullBits = full->getBitSize();
    const uint32_t firstItemEnd = 33 + 20 + payload.count;
    const uint32_t secondItemEnd = firstItemEnd + 20 + payload.count;
    ASSERT_EQ(fullBits, secondItemEnd + 1);

    for (uint32_t cut = 0; cut < fullBits; ++cut) {
        SCOPED_TRACE(cut);
        lkReference<lkBitBuffer> bits(new lkBitBuffer(full->getData(), cut, true));
        uint32_t number = 0;
        const bool numberRead = lkDeliveryReadFrameNumber(*bits, number);
        EXPECT_EQ(numberRead, cut >= 33);
        if (!numberRead) continue;
        EXPECT_EQ(number, 42u);
        uint32_t items = 0;
        lkReference<lkMessage> item;
        while (lkDeliveryReadItem(*bits, item)) ++items;
        EXPECT_EQ(items, cut >= secondItemEnd ? 2u : (cut >= firstItemEnd ? 1u : 0u));
        // Every cut ends in a failed read: the end flag is the last bit.
        EXPECT_TRUE(bits->hasFailed());
    }
}

TEST(DeliveryMessages, TypeCheckedFramesCarryTypeCodes) {
    // A type-checked frame written by the same operations: the codes precede
    // every typed field, never the image.
    lkReference<lkBitBuffer> bits(new lkBitBuffer(0, true));
    lkDeliveryWriteUInt32(*bits, 0);
    Bits payload;
    payload.put(0, 1).put(5, 3);
    ASSERT_TRUE(lkDeliveryAppendItem(*bits, *ItemWithBits(3, payload)));
    lkDeliveryFinishFrame(*bits, 0x01020304);

    Bits expected;
    expected.put(1, 1).typed(LK_TYPE_UINT32, 0x01020304, 32);
    expected.typed(LK_TYPE_BOOL, 1, 1).put(LK_TYPE_RANGE_UINT32, 5).typed(LK_TYPE_UINT32, 0, 32);
    expected.typed(LK_TYPE_UINT32, 7, 32).put(3, 3).typed(LK_TYPE_UINT16, payload.count, 16).putBits(payload);
    expected.typed(LK_TYPE_BOOL, 0, 1);
    EXPECT_EQ(BitString(*bits), BitString(expected));

    lkReference<lkBitBuffer> received = expected.buffer();
    EXPECT_TRUE(received->isTypeChecked());
    uint32_t number = 0;
    ASSERT_TRUE(lkDeliveryReadFrameNumber(*received, number));
    EXPECT_EQ(number, 0x01020304u);
    lkReference<lkMessage> item;
    ASSERT_TRUE(lkDeliveryReadItem(*received, item));
    EXPECT_EQ(item->getType(), 3u);
    EXPECT_FALSE(lkDeliveryReadItem(*received, item));
    EXPECT_FALSE(received->hasFailed());
}

TEST(DeliveryMessages, WrongTypeCodeFailsTheRead) {
    struct Case {
        const char* name;
        uint32_t numberCode;
        uint32_t moreCode;
        bool numberRead;
        bool itemRead;
    };
    const Case cases[] = {
        {"all codes right", LK_TYPE_UINT32, LK_TYPE_BOOL, true, true},
        {"frame number as UInt16", LK_TYPE_UINT16, LK_TYPE_BOOL, false, false},
        {"more flag as UChar8", LK_TYPE_UINT32, LK_TYPE_UCHAR8, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bits wire;
        wire.put(1, 1).typed(c.numberCode, 8, 32).typed(c.moreCode, 1, 1);
        wire.put(LK_TYPE_RANGE_UINT32, 5).typed(LK_TYPE_UINT32, 0, 32).typed(LK_TYPE_UINT32, 7, 32).put(2, 3);
        wire.typed(LK_TYPE_UINT16, 1, 16).put(0, 1).typed(LK_TYPE_BOOL, 0, 1);
        lkReference<lkBitBuffer> bits = wire.buffer();
        uint32_t number = 0;
        EXPECT_EQ(lkDeliveryReadFrameNumber(*bits, number), c.numberRead);
        if (!c.numberRead) continue;
        lkReference<lkMessage> item;
        EXPECT_EQ(lkDeliveryReadItem(*bits, item), c.itemRead);
    }
}

TEST(DeliveryMessages, TypeCheckedItemKeepsItsOwnHeaderBit) {
    // An item written with type codes travels inside an untyped frame; it
    // comes out type-checked and its fields read back.
    lkReference<lkMessage> item(new lkMessage(2, true));
    lkReference<lkBitBuffer> itemBits;
    item->getBitBuffer(itemBits);
    lkDeliveryWriteUInt32(*itemBits, 0xCAFEF00D);
    lkDeliveryWriteUChar8(*itemBits, 0x5A);

    lkReference<lkMessage> frame = lkDeliveryNewFrame();
    lkReference<lkBitBuffer> bits = FrameBits(frame);
    ASSERT_TRUE(lkDeliveryAppendItem(*bits, *item));
    lkDeliveryFinishFrame(*bits, 1);
    lkReference<lkBitBuffer> received(new lkBitBuffer(bits->getData(), bits->getBitSize(), true));

    uint32_t number = 0;
    ASSERT_TRUE(lkDeliveryReadFrameNumber(*received, number));
    lkReference<lkMessage> read;
    ASSERT_TRUE(lkDeliveryReadItem(*received, read));
    EXPECT_TRUE(read->isTypeChecked());
    lkReference<lkBitBuffer> readBits;
    read->getBitBuffer(readBits);
    uint32_t word = 0;
    uint8_t byte = 0;
    ASSERT_TRUE(lkDeliveryReadUInt32(*readBits, word));
    ASSERT_TRUE(lkDeliveryReadUChar8(*readBits, byte));
    EXPECT_EQ(word, 0xCAFEF00Du);
    EXPECT_EQ(byte, 0x5A);
}

TEST(DeliveryMessages, JoinAnnouncementLayout) {
    lkReference<lkCommonAddr> joiner = Addr("203.0.113.7:40000", LK_NAT_MODERATE);
    lkReference<lkBitBuffer> bits(new lkBitBuffer(0, false));
    ASSERT_TRUE(lkDeliveryWriteJoin(*bits, *joiner, 0xFFFFFFFEu));

    Bits expected;
    expected.put(0, 1);
    PutAddr(expected, *joiner).put(0xFFFFFFFEu, 32);
    EXPECT_EQ(bits->getBitSize(), 329u);
    EXPECT_EQ(BitString(*bits), BitString(expected));

    // Read against the joiner's own set it is recognised as this peer.
    for (bool self : {false, true}) {
        SCOPED_TRACE(self);
        lkReference<lkBitBuffer> received = expected.buffer();
        lkReference<lkCommonAddr> local = self ? joiner : Addr("198.51.100.9:3074");
        lkReference<lkCommonAddr> read;
        uint32_t start = 0;
        ASSERT_TRUE(lkDeliveryReadJoin(local, *received, read, start));
        EXPECT_EQ(start, 0xFFFFFFFEu);
        EXPECT_TRUE(*read == *joiner);
        EXPECT_EQ(read->getHash(), joiner->getHash());
        EXPECT_EQ(read->getNATType(), LK_NAT_MODERATE);
        EXPECT_EQ(read->isLoopback(), self);
    }

    for (uint32_t cut = 0; cut < expected.count; ++cut) {
        lkReference<lkBitBuffer> received = expected.buffer(cut);
        lkReference<lkCommonAddr> read;
        uint32_t start = 17;
        EXPECT_FALSE(lkDeliveryReadJoin(joiner, *received, read, start)) << cut;
        EXPECT_FALSE(read);
        EXPECT_EQ(start, 17u);
    }
}

TEST(DeliveryMessages, AddMemberItemIsTheAddressAfterTheHeaderBit) {
    lkReference<lkCommonAddr> member = Addr("203.0.113.8:40001");
    lkReference<lkMessage> item(new lkMessage(uint8_t(LK_ITEM_ADD_MEMBER), false));
    lkReference<lkBitBuffer> itemBits;
    item->getBitBuffer(itemBits);
    ASSERT_TRUE(member->serialize(*itemBits));
    lkReference<lkMessage> frame = lkDeliveryNewFrame();
    lkReference<lkBitBuffer> bits = FrameBits(frame);
    ASSERT_TRUE(lkDeliveryAppendItem(*bits, *item));
    lkDeliveryFinishFrame(*bits, 2);

    Bits expected;
    expected.put(0, 1).put(2, 32).put(1, 1).put(0, 3).put(297, 16).put(0, 1);
    PutAddr(expected, *member).put(0, 1);
    EXPECT_EQ(BitString(*bits), BitString(expected));
}

TEST(DeliveryMessages, SnapshotLayoutAndLists) {
    lkReference<lkCommonAddr> a = Addr("203.0.113.1:1000");
    lkReference<lkCommonAddr> b = Addr("203.0.113.2:1000");
    lkReference<lkCommonAddr> c = Addr("203.0.113.3:1000");
    lkReference<lkCommonAddr> d = Addr("203.0.113.4:1000");
    struct Case {
        const char* name;
        std::vector<lkReference<lkCommonAddr>> both, membersOnly, recipientsOnly;
    };
    const Case cases[] = {
        {"empty", {}, {}, {}},
        {"host alone", {a}, {}, {}},
        {"all three lists", {a, b}, {c}, {d}},
        {"only the last list", {}, {}, {b, c}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        lkDeliverySnapshot snapshot;
        for (auto& x : k.both) snapshot.both.append(x);
        for (auto& x : k.membersOnly) snapshot.membersOnly.append(x);
        for (auto& x : k.recipientsOnly) snapshot.recipientsOnly.append(x);
        lkReference<lkBitBuffer> bits(new lkBitBuffer(0, false));
        ASSERT_TRUE(lkDeliveryWriteSnapshot(*bits, snapshot));

        Bits expected;
        expected.put(0, 1);
        for (const auto* list : {&k.both, &k.membersOnly, &k.recipientsOnly}) {
            expected.put(list->size(), 8);
            for (auto& x : *list) PutAddr(expected, *x);
        }
        EXPECT_EQ(BitString(*bits), BitString(expected));

        lkDeliverySnapshot read;
        lkReference<lkBitBuffer> received = expected.buffer();
        ASSERT_TRUE(lkDeliveryReadSnapshot(b, *received, read));
        const std::pair<const std::vector<lkReference<lkCommonAddr>>*, lkArray<lkReference<lkCommonAddr>>*> lists[] = {
            {&k.both, &read.both}, {&k.membersOnly, &read.membersOnly}, {&k.recipientsOnly, &read.recipientsOnly}};
        for (const auto& [want, got] : lists) {
            ASSERT_EQ(got->getSize(), want->size());
            for (uint32_t i = 0; i < got->getSize(); ++i) {
                EXPECT_TRUE(*(*got)[i] == *(*want)[i]);
                // The local set given to the reader is recognised in the lists.
                EXPECT_EQ((*got)[i]->isLoopback(), (*want)[i] == b);
            }
        }

        // Every truncation fails and keeps nothing.
        for (uint32_t cut = 0; cut < expected.count; ++cut) {
            lkDeliverySnapshot partial;
            partial.both.append(a);
            lkReference<lkBitBuffer> shorter = expected.buffer(cut);
            EXPECT_FALSE(lkDeliveryReadSnapshot(b, *shorter, partial)) << cut;
            EXPECT_EQ(partial.both.getSize() + partial.membersOnly.getSize() + partial.recipientsOnly.getSize(), 0u);
        }
    }
}

TEST(DeliveryMessages, SnapshotListsAboveTheCountFieldAreRefused) {
    lkReference<lkCommonAddr> a = Addr("203.0.113.1:1000");
    for (uint32_t n : {255u, 256u}) {
        SCOPED_TRACE(n);
        for (int list = 0; list < 3; ++list) {
            lkDeliverySnapshot snapshot;
            lkArray<lkReference<lkCommonAddr>>* target =
                list == 0 ? &snapshot.both : (list == 1 ? &snapshot.membersOnly : &snapshot.recipientsOnly);
            for (uint32_t i = 0; i < n; ++i) target->append(a);
            lkReference<lkBitBuffer> bits(new lkBitBuffer(0, false));
            EXPECT_EQ(lkDeliveryWriteSnapshot(*bits, snapshot), n <= 255);
            EXPECT_EQ(bits->getBitSize(), n <= 255 ? 1u + 24u + n * 296u : 1u);
        }
    }
}

TEST(DeliveryMessages, SetWithoutFixedFormIsRefusedWholly) {
    // An IPv6 public address has no 6-byte form.
    lkArray<lkAddr> locals;
    lkReference<lkCommonAddr> v6(new lkCommonAddr(locals, lkAddr("[2001:db8::1]:3074"), LK_NAT_OPEN));
    lkReference<lkCommonAddr> a = Addr("203.0.113.1:1000");
    lkDeliverySnapshot snapshot;
    snapshot.both.append(a);
    snapshot.recipientsOnly.append(v6);
    lkReference<lkBitBuffer> bits(new lkBitBuffer(0, false));
    EXPECT_FALSE(lkDeliveryWriteSnapshot(*bits, snapshot));
    EXPECT_EQ(bits->getBitSize(), 1u);
    EXPECT_FALSE(lkDeliveryWriteJoin(*bits, *v6, 1));
    EXPECT_EQ(bits->getBitSize(), 1u);
}

// A finished frame of number f holding one item of the given payload bits.
lkReference<lkMessage> RelayedFrame(uint32_t f, uint32_t itemBits) {
    Bits payload;
    payload.put(0, 1);
    for (uint32_t i = 1; i < itemBits; ++i) payload.put(i % 2, 1);
    lkReference<lkMessage> frame = lkDeliveryNewFrame();
    lkReference<lkBitBuffer> bits = FrameBits(frame);
    EXPECT_TRUE(lkDeliveryAppendItem(*bits, *ItemWithBits(2, payload)));
    lkDeliveryFinishFrame(*bits, f);
    return frame;
}

TEST(DeliveryMessages, RelayOriginIndexWidths) {
    struct Case {
        uint32_t origins;
        uint32_t indexBits;
    };
    const Case cases[] = {{1, 1}, {2, 2}, {3, 2}, {4, 3}, {7, 3}, {8, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origins);
        lkArray<lkReference<lkCommonAddr>> origins;
        std::vector<std::string> texts;
        for (uint32_t i = 0; i < c.origins; ++i) {
            texts.push_back("203.0.113." + std::to_string(i + 1) + ":2000");
            origins.append(Addr(texts.back().c_str()));
        }
        lkReference<lkMessage> f10 = RelayedFrame(10, 9);
        lkReference<lkMessage> f11 = RelayedFrame(11, 1);
        lkReference<lkBitBuffer> bits(new lkBitBuffer(0, false));
        lkDeliveryRelayWriter writer(*bits);
        ASSERT_TRUE(writer.writeOrigins(origins));
        ASSERT_TRUE(writer.appendFrame(c.origins - 1, *FrameBits(f10)));
        ASSERT_TRUE(writer.appendFrame(0, *FrameBits(f11)));
        EXPECT_FALSE(writer.appendFrame(c.origins, *FrameBits(f11)));
        writer.finish();

        Bits expected;
        expected.put(0, 1).put(c.origins, 8);
        for (uint32_t i = 0; i < c.origins; ++i) PutAddr(expected, *origins[i]);
        const std::pair<uint32_t, lkReference<lkMessage>> entries[] = {{c.origins - 1, f10}, {0, f11}};
        for (const auto& [index, frame] : entries) {
            lkReference<lkBitBuffer> frameBits = FrameBits(frame);
            expected.put(1, 1).put(index, c.indexBits).put(frameBits->getBitSize(), 16);
            for (uint32_t i = 0; i < frameBits->getBitSize(); ++i)
                expected.put((frameBits->getData()[i / 8] >> (i % 8)) & 1, 1);
        }
        expected.put(0, 1);
        EXPECT_EQ(BitString(*bits), BitString(expected));

        lkArray<lkReference<lkCommonAddr>> readOrigins;
        lkArray<lkDeliveryRelayEntry> readEntries;
        lkReference<lkBitBuffer> received = expected.buffer();
        ASSERT_TRUE(lkDeliveryReadRelay(origins[0], *received, readOrigins, readEntries));
        ASSERT_EQ(readOrigins.getSize(), c.origins);
        for (uint32_t i = 0; i < c.origins; ++i) {
            EXPECT_TRUE(*readOrigins[i] == *origins[i]);
            EXPECT_EQ(readOrigins[i]->isLoopback(), i == 0);
        }
        ASSERT_EQ(readEntries.getSize(), 2u);
        EXPECT_EQ(readEntries[0].originIndex, c.origins - 1);
        EXPECT_EQ(readEntries[0].frameNumber, 10u);
        EXPECT_EQ(readEntries[1].originIndex, 0u);
        EXPECT_EQ(readEntries[1].frameNumber, 11u);
        // Each relayed frame reads like the frame it copies.
        for (uint32_t e = 0; e < 2; ++e) {
            EXPECT_EQ(readEntries[e].frame->getType(), LK_MSG_DELIVERY_FRAME);
            lkReference<lkBitBuffer> copy = FrameBits(readEntries[e].frame);
            lkReference<lkBitBuffer> original = FrameBits(entries[e].second);
            EXPECT_EQ(BitString(*copy).substr(0, original->getBitSize()), BitString(*original));
            uint32_t number = 0;
            ASSERT_TRUE(lkDeliveryReadFrameNumber(*copy, number));
            lkReference<lkMessage> item;
            EXPECT_TRUE(lkDeliveryReadItem(*copy, item));
            EXPECT_FALSE(lkDeliveryReadItem(*copy, item));
        }
    }
}

TEST(DeliveryMessages, RelayCarriesTheWholeFrameWhateverItsWritePosition) {
    // A frame that went out through the loopback connection is the very
    // object that was finished; its write position may sit anywhere.
    lkReference<lkMessage> frame = RelayedFrame(4, 20);
    lkReference<lkBitBuffer> frameBits = FrameBits(frame);
    const uint32_t whole = frameBits->getBitSize();
    frameBits->setWritePosition(33);

    lkArray<lkReference<lkCommonAddr>> origins;
    origins.append(Addr("203.0.113.1:1000"));
    lkReference<lkBitBuffer> bits(new lkBitBuffer(0, false));
    lkDeliveryRelayWriter writer(*bits);
    ASSERT_TRUE(writer.writeOrigins(origins));
    ASSERT_TRUE(writer.appendFrame(0, *frameBits));
    writer.finish();
    EXPECT_EQ(bits->getBitSize(), 1u + 8u + 296u + 1u + 1u + 16u + whole + 1u);

    lkArray<lkReference<lkCommonAddr>> readOrigins;
    lkArray<lkDeliveryRelayEntry> entries;
    ASSERT_TRUE(lkDeliveryReadRelay(nullptr, *bits, readOrigins, entries));
    ASSERT_EQ(entries.getSize(), 1u);
    lkReference<lkBitBuffer> copy = FrameBits(entries[0].frame);
    uint32_t number = 0;
    ASSERT_TRUE(lkDeliveryReadFrameNumber(*copy, number));
    lkReference<lkMessage> item;
    EXPECT_TRUE(lkDeliveryReadItem(*copy, item));
}

TEST(DeliveryMessages, RelayEntryOnePastTheTableIsSkipped) {
    lkReference<lkCommonAddr> a = Addr("203.0.113.1:1000");
    lkReference<lkMessage> f5 = RelayedFrame(5, 3);
    lkReference<lkBitBuffer> f5Bits = FrameBits(f5);
    Bits image;
    for (uint32_t i = 0; i < f5Bits->getBitSize(); ++i) image.put((f5Bits->getData()[i / 8] >> (i % 8)) & 1, 1);

    for (uint32_t origins : {0u, 1u}) {
        SCOPED_TRACE(origins);
        Bits wire;
        wire.put(0, 1).put(origins, 8);
        if (origins) PutAddr(wire, *a);
        const uint32_t width = lkBitBuffer::rangeBits(0, origins);
        // Index N (past the table), then index 0 when there is a table.
        wire.put(1, 1).put(origins, width).put(image.count, 16).putBits(image);
        if (origins) wire.put(1, 1).put(0, width).put(image.count, 16).putBits(image);
        wire.put(0, 1);
        lkArray<lkReference<lkCommonAddr>> readOrigins;
        lkArray<lkDeliveryRelayEntry> entries;
        lkReference<lkBitBuffer> bits = wire.buffer();
        ASSERT_TRUE(lkDeliveryReadRelay(nullptr, *bits, readOrigins, entries));
        EXPECT_EQ(readOrigins.getSize(), origins);
        ASSERT_EQ(entries.getSize(), origins);
        if (origins) {
            EXPECT_EQ(entries[0].originIndex, 0u);
        }
    }
}

TEST(DeliveryMessages, BrokenRelaysAreDiscardedWhole) {
    lkArray<lkReference<lkCommonAddr>> origins;
    origins.append(Addr("203.0.113.1:1000"));
    origins.append(Addr("203.0.113.2:1000"));
    lkReference<lkBitBuffer> full(new lkBitBuffer(0, false));
    lkDeliveryRelayWriter writer(*full);
    ASSERT_TRUE(writer.writeOrigins(origins));
    ASSERT_TRUE(writer.appendFrame(0, *FrameBits(RelayedFrame(1, 4))));
    ASSERT_TRUE(writer.appendFrame(1, *FrameBits(RelayedFrame(2, 4))));
    writer.finish();

    for (uint32_t cut = 0; cut < full->getBitSize(); ++cut) {
        lkArray<lkReference<lkCommonAddr>> readOrigins;
        lkArray<lkDeliveryRelayEntry> entries;
        entries.append(lkDeliveryRelayEntry());
        lkReference<lkBitBuffer> bits(new lkBitBuffer(full->getData(), cut, true));
        EXPECT_FALSE(lkDeliveryReadRelay(nullptr, *bits, readOrigins, entries)) << cut;
        EXPECT_EQ(readOrigins.getSize(), 0u);
        EXPECT_EQ(entries.getSize(), 0u);
    }

    struct Case {
        const char* name;
        uint32_t imageBits;  // a relayed image of this many bits
    };
    // Too short for a frame number, and too long for the receive buffer.
    const Case broken[] = {{"no frame number", 20}, {"empty image", 0}, {"image above the buffer", 10049}};
    for (const Case& c : broken) {
        SCOPED_TRACE(c.name);
        Bits wire;
        wire.put(0, 1).put(1, 8);
        PutAddr(wire, *origins[0]);
        wire.put(1, 1).put(0, 1).put(c.imageBits, 16);
        for (uint32_t i = 0; i < c.imageBits; ++i) wire.put(0, 1);
        wire.put(0, 1);
        lkArray<lkReference<lkCommonAddr>> readOrigins;
        lkArray<lkDeliveryRelayEntry> entries;
        lkReference<lkBitBuffer> bits = wire.buffer();
        EXPECT_FALSE(lkDeliveryReadRelay(nullptr, *bits, readOrigins, entries));
        EXPECT_EQ(readOrigins.getSize(), 0u);
        EXPECT_EQ(entries.getSize(), 0u);
    }
}

TEST(DeliveryMessages, RelayWriterLimits) {
    lkReference<lkCommonAddr> a = Addr("203.0.113.1:1000");
    lkArray<lkReference<lkCommonAddr>> many;
    for (uint32_t i = 0; i < 256; ++i) many.append(a);
    lkReference<lkBitBuffer> bits(new lkBitBuffer(0, false));
    lkDeliveryRelayWriter writer(*bits);
    EXPECT_FALSE(writer.writeOrigins(many));
    EXPECT_EQ(bits->getBitSize(), 1u);
    // No entry before the table.
    EXPECT_FALSE(writer.appendFrame(0, *FrameBits(RelayedFrame(1, 1))));
    EXPECT_EQ(bits->getBitSize(), 1u);
    many.removeAt(0);
    ASSERT_TRUE(writer.writeOrigins(many));
    EXPECT_EQ(bits->getBitSize(), 1u + 8u + 255u * 296u);
    EXPECT_FALSE(writer.writeOrigins(many));
}

TEST(DeliveryMessages, TypedFieldsTable) {
    // Each field kind in both buffer kinds: width, code and value.
    struct Case {
        const char* name;
        uint32_t code;
        uint32_t width;
        uint32_t value;
    };
    const Case cases[] = {
        {"Bool", LK_TYPE_BOOL, 1, 1},
        {"UChar8", LK_TYPE_UCHAR8, 8, 0xA5},
        {"UInt16", LK_TYPE_UINT16, 16, 0xBEEF},
        {"UInt32", LK_TYPE_UINT32, 32, 0xDEADBEEF},
    };
    for (const Case& c : cases) {
        for (bool typed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (typed ? " typed" : ""));
            lkReference<lkBitBuffer> bits(new lkBitBuffer(0, typed));
            switch (c.width) {
            case 1: lkDeliveryWriteBool(*bits, c.value != 0); break;
            case 8: lkDeliveryWriteUChar8(*bits, uint8_t(c.value)); break;
            case 16: lkDeliveryWriteUInt16(*bits, uint16_t(c.value)); break;
            default: lkDeliveryWriteUInt32(*bits, c.value); break;
            }
            Bits expected;
            expected.put(typed, 1);
            if (typed) expected.put(c.code, 5);
            expected.put(c.value, c.width);
            EXPECT_EQ(BitString(*bits), BitString(expected));

            uint32_t read = 0;
            bool ok = false;
            switch (c.width) {
            case 1: { bool v = false; ok = lkDeliveryReadBool(*bits, v); read = v; break; }
            case 8: { uint8_t v = 0; ok = lkDeliveryReadUChar8(*bits, v); read = v; break; }
            case 16: { uint16_t v = 0; ok = lkDeliveryReadUInt16(*bits, v); read = v; break; }
            default: ok = lkDeliveryReadUInt32(*bits, read); break;
            }
            EXPECT_TRUE(ok);
            EXPECT_EQ(read, c.value);
            // Nothing more to read.
            bool extra = false;
            EXPECT_FALSE(lkDeliveryReadBool(*bits, extra));
            EXPECT_TRUE(bits->hasFailed());
        }
    }
}

}  // namespace
