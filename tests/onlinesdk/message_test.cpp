// Messages: the type and the two payload parts, and the dispatched pair of
// a message and its connection.
#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/net/transport/lk_data_chunks.h"
#include "online/sdk/net/transport/lk_message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes BitBytes(const lkReference<lkBitBuffer>& bits) {
    return Bytes(bits->getData(), bits->getData() + bits->getByteCount());
}

TEST(PeerMessage, AMessageWithoutPartsMakesItsBitBufferOnFirstUse) {
    for (bool typeChecked : {false, true}) {
        SCOPED_TRACE(typeChecked);
        lkReference<lkMessage> message(new lkMessage(31, typeChecked));
        EXPECT_EQ(31, message->getType());
        EXPECT_FALSE(message->hasBitBuffer());
        EXPECT_FALSE(message->hasByteBuffer());
        EXPECT_EQ(0u, message->getSize());

        lkReference<lkBitBuffer> bits;
        message->getBitBuffer(bits);
        ASSERT_TRUE(bits);
        EXPECT_TRUE(message->hasBitBuffer());
        EXPECT_EQ(typeChecked, bits->isTypeChecked());
        EXPECT_EQ(1u, bits->getBitSize());
        EXPECT_EQ(typeChecked ? 1 : 0, bits->getData()[0] & 1);

        // Later calls hand out the same part.
        lkReference<lkBitBuffer> again;
        message->getBitBuffer(again);
        EXPECT_EQ(bits.get(), again.get());
    }
}

TEST(PeerMessage, BitDataWithItsMarkerKeepsTheMarkerItCarries) {
    for (uint8_t first : {uint8_t(0x01), uint8_t(0xFE), uint8_t(0x6B)}) {
        SCOPED_TRACE(int(first));
        const Bytes data = {first, 0x22, 0x33, 0x44, 0x55};
        lkReference<lkMessage> message(new lkMessage(12, data.data(), 5, true, nullptr, 0));
        EXPECT_EQ((first & 1) != 0, message->isTypeChecked());
        lkReference<lkBitBuffer> bits;
        message->getBitBuffer(bits);
        EXPECT_EQ((first & 1) != 0, bits->isTypeChecked());
        EXPECT_EQ(40u, bits->getBitSize());
        EXPECT_EQ(data, BitBytes(bits));
        EXPECT_EQ(5u, message->getSize());
    }
}

TEST(PeerMessage, BitDataWithoutAMarkerFollowsAZeroMarker) {
    const Bytes data = {0xFF};
    lkReference<lkMessage> message(new lkMessage(12, data.data(), 1, false, nullptr, 0));
    EXPECT_FALSE(message->isTypeChecked());
    lkReference<lkBitBuffer> bits;
    message->getBitBuffer(bits);
    EXPECT_EQ(9u, bits->getBitSize());
    EXPECT_EQ((Bytes{0xFE, 0x01}), BitBytes(bits));
}

TEST(PeerMessage, APartGivenNoBytesOrNoDataIsLeftOut) {
    const Bytes data = {1, 2, 3};
    struct Case {
        const char* name;
        const void* bits;
        uint32_t bitsLength;
        const void* bytes;
        uint32_t bytesLength;
        bool hasBits, hasBytes;
    };
    const Case cases[] = {
        {"zero-length bytes", nullptr, 0, data.data(), 0, false, false},
        {"null bytes", nullptr, 0, nullptr, 3, false, false},
        {"zero-length bits", data.data(), 0, nullptr, 0, false, false},
        {"null bits", nullptr, 3, data.data(), 3, false, true},
        {"both", data.data(), 3, data.data(), 2, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lkReference<lkMessage> message(new lkMessage(7, c.bits, c.bitsLength, true, c.bytes, c.bytesLength));
        EXPECT_EQ(c.hasBits, message->hasBitBuffer());
        EXPECT_EQ(c.hasBytes, message->hasByteBuffer());
        lkReference<lkByteBuffer> bytes(new lkByteBuffer(1));
        message->getByteBuffer(bytes);
        EXPECT_EQ(c.hasBytes, static_cast<bool>(bytes));
        if (c.hasBytes) {
            EXPECT_EQ(Bytes(data.begin(), data.begin() + c.bytesLength),
                      Bytes(bytes->getData(), bytes->getData() + bytes->getDataSize()));
            EXPECT_FALSE(bytes->isTypeChecked());
        }
    }
}

TEST(PeerMessage, TheSizeCountsBitBytesAndByteData) {
    const Bytes data(20, 0x42);
    lkReference<lkMessage> message(new lkMessage(7, data.data(), 9, true, data.data(), 20));
    EXPECT_EQ(29u, message->getSize());
}

TEST(PeerMessage, AMessageReadFromARecordKeepsItsOwnCopies) {
    Bytes record = {2, LK_DATA_HAS_BITS, 60, 9, 0, 2, 0xAB, 0xCD};
    lkDataChunk chunk;
    uint32_t offset = 0;
    ASSERT_TRUE(chunk.deserialize(record.data(), uint32_t(record.size()), offset));
    std::fill(record.begin(), record.end(), 0);
    lkReference<lkMessage> message = chunk.getMessage();
    ASSERT_TRUE(message);
    EXPECT_EQ(60, message->getType());
    EXPECT_TRUE(message->isTypeChecked());  // bit 0 of 0xAB
    lkReference<lkBitBuffer> bits;
    message->getBitBuffer(bits);
    EXPECT_EQ((Bytes{0xAB, 0xCD}), BitBytes(bits));
}

// A connection stand-in: the pair only holds references to it.
struct Witness : lkReferencable {
    Witness(std::vector<std::string>* deaths, const char* name) : deaths(deaths), name(name) {}
    ~Witness() override { deaths->push_back(name); }
    std::vector<std::string>* deaths;
    const char* name;
};

struct WitnessedMessage : lkMessage {
    WitnessedMessage(std::vector<std::string>* deaths) : lkMessage(30, false), deaths(deaths) {}
    ~WitnessedMessage() override { deaths->push_back("message"); }
    std::vector<std::string>* deaths;
};

TEST(PeerDispatchedMessage, HoldsBothReferencesAndReleasesTheConnectionFirst) {
    std::vector<std::string> deaths;
    {
        lkReference<lkMessage> message(new WitnessedMessage(&deaths));
        lkReference<Witness> connection(new Witness(&deaths, "connection"));
        auto* pair = new lkDispatchedMessageOf<Witness>(message, connection);
        EXPECT_EQ(2u, message->getReferenceCount());
        EXPECT_EQ(2u, connection->getReferenceCount());

        lkReference<lkMessage> outMessage;
        lkReference<Witness> outConnection;
        pair->getMessage(outMessage);
        pair->getConnection(outConnection);
        EXPECT_EQ(message.get(), outMessage.get());
        EXPECT_EQ(connection.get(), outConnection.get());
        EXPECT_EQ(3u, message->getReferenceCount());
        outMessage = nullptr;
        outConnection = nullptr;

        message = nullptr;
        connection = nullptr;
        EXPECT_TRUE(deaths.empty());
        delete pair;
    }
    EXPECT_EQ((std::vector<std::string>{"connection", "message"}), deaths);
}

}  // namespace
