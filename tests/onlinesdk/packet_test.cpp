// Peer packets: the header, the chunk records and the payload area, written
// and read back byte for byte.
#include "online/sdk/net/transport/lk_chunk.h"
#include "online/sdk/net/transport/lk_data_chunks.h"
#include "online/sdk/net/transport/lk_handshake_chunks.h"
#include "online/sdk/net/transport/lk_message.h"
#include "online/sdk/net/transport/lk_packet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A datagram around a chunk area: length field, tag, records, payload.
Bytes Datagram(const Bytes& records, uint32_t tag = 0x11223344, const Bytes& payload = {}) {
    // The length field counts the tag and the records but not the payload or itself: one HEARTBEAT
    // gives 4 + 4 = 8, however much payload follows. Only its low 16 bits go into the datagram, so
    // the records passed in have to stay under 65532 bytes.
    const uint32_t length = 4 + static_cast<uint32_t>(records.size());
    Bytes out = {uint8_t(length), uint8_t(length >> 8), uint8_t(tag), uint8_t(tag >> 8), uint8_t(tag >> 16),
                 uint8_t(tag >> 24)};
    out.insert(out.end(), records.begin(), records.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes Repeat(const Bytes& record, int times) {
    Bytes out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), record.begin(), record.end());
    return out;
}

// Type byte 6 and three zero bytes make a complete record. At 4 bytes it is a handy unit for
// filling an area to an exact size.
const Bytes kHeartbeat = {6, 0, 0, 0};

// Takes the chunks out of the packet as it goes, so the packet is empty afterwards and a second
// call would return no types.
std::vector<uint32_t> TakeTypes(lkPacket& packet) {
    std::vector<uint32_t> types;
    lkReference<lkChunk> chunk;
    while (packet.getNextChunk(chunk)) types.push_back(chunk->getType());
    return types;
}

// The 0xEE fill makes a byte that serialize() counts but does not write show up in a comparison. A
// failed write returns 0 and so gives an empty vector.
Bytes Write(const lkPacket& packet, uint32_t bufferSize) {
    Bytes out(bufferSize, 0xEE);
    out.resize(packet.serialize(out.data(), bufferSize));
    return out;
}

TEST(PeerPacket, AnEmptyPacketIsItsSixByteHeaderWhichAloneIsTooShortToRead) {
    lkPacket built(0xA1B2C3D4, 1256);
    EXPECT_TRUE(built.isEmpty());
    const Bytes written = Write(built, 1256);
    // The length is 4 because the tag is counted even with no chunks. Both fields are
    // little-endian, so tag 0xA1B2C3D4 starts with D4.
    EXPECT_EQ((Bytes{4, 0, 0xD4, 0xC3, 0xB2, 0xA1}), written);

    lkPacket tooShort;
    // The length field agrees with the size here; six bytes are refused simply because there is
    // nothing after the header.
    EXPECT_FALSE(tooShort.deserialize(written.data(), static_cast<uint32_t>(written.size())));

    Bytes padded = written;
    padded.push_back(0x99);  // one payload byte that no DATA chunk claims
    lkPacket read;
    ASSERT_TRUE(read.deserialize(padded.data(), static_cast<uint32_t>(padded.size())));
    EXPECT_TRUE(read.isEmpty());
    EXPECT_EQ(0xA1B2C3D4u, read.getVerificationTag());
}

TEST(PeerPacket, ChunksComeOutInPacketOrderAndAnEmptyPacketLeavesTheOutReferenceAlone) {
    lkPacket packet(7, 1256);
    ASSERT_TRUE(packet.addChunk(lkReference<lkChunk>(new lkShutdownChunk())));
    ASSERT_TRUE(packet.addChunk(lkReference<lkChunk>(new lkInitChunk(5))));
    ASSERT_TRUE(packet.addChunk(lkReference<lkChunk>(new lkCookieAckChunk())));
    // A null reference is refused and adds nothing, as the three types taken out next confirm.
    EXPECT_FALSE(packet.addChunk(lkReference<lkChunk>()));
    EXPECT_EQ((std::vector<uint32_t>{LK_CHUNK_SHUTDOWN, LK_CHUNK_INIT, LK_CHUNK_COOKIE_ACK}), TakeTypes(packet));
    EXPECT_TRUE(packet.isEmpty());

    lkReference<lkChunk> kept(new lkHeartbeatChunk());
    // The raw pointer is kept to show that a failed getNextChunk() neither clears nor replaces the
    // caller's reference. After a loop over getNextChunk(), the reference therefore still holds
    // the last chunk.
    lkChunk* before = kept.get();
    EXPECT_FALSE(packet.getNextChunk(kept));
    EXPECT_EQ(before, kept.get());
}

TEST(PeerPacket, WritingLeavesTheChunksInThePacketAndReadingGivesThemBack) {
    lkPacket packet(0x01020304, 1256);
    packet.addChunk(lkReference<lkChunk>(new lkInitChunk(0xCAFEBABE)));
    packet.addChunk(lkReference<lkChunk>(new lkHeartbeatAckChunk()));
    const Bytes first = Write(packet, 1256);
    // Writing twice must give the same bytes: serialize() does not take chunks out the way
    // getNextChunk() does.
    EXPECT_EQ(first, Write(packet, 1256));
    // An INIT record is 8 bytes, the 4-byte head and then its little-endian tag. With the 4-byte
    // HEARTBEAT ACK the area holds 12 bytes, so the length field is 16.
    EXPECT_EQ(Datagram({3, 0, 0, 0, 0xBE, 0xBA, 0xFE, 0xCA, 7, 0, 0, 0}, 0x01020304), first);

    lkPacket read;
    ASSERT_TRUE(read.deserialize(first.data(), static_cast<uint32_t>(first.size())));
    EXPECT_EQ(0x01020304u, read.getVerificationTag());
    lkReference<lkChunk> chunk;
    ASSERT_TRUE(read.getNextChunk(chunk));
    // The cast checks that reading built the concrete class for the type byte, not just a chunk
    // that reports the right type.
    auto* init = dynamic_cast<lkInitChunk*>(chunk.get());
    ASSERT_NE(nullptr, init);
    EXPECT_EQ(0xCAFEBABEu, init->getInitiateTag());
    ASSERT_TRUE(read.getNextChunk(chunk));
    EXPECT_NE(nullptr, dynamic_cast<lkHeartbeatAckChunk*>(chunk.get()));
    EXPECT_FALSE(read.getNextChunk(chunk));
}

TEST(PeerPacket, FillerBytesAreSkippedAndCountTowardTheHundredRecords) {
    Bytes records = kHeartbeat;
    // A filler is a single byte with no head of its own, so the second HEARTBEAT starts at offset
    // 5. Records need no 4-byte alignment.
    records.push_back(1);
    records.insert(records.end(), kHeartbeat.begin(), kHeartbeat.end());
    lkPacket twoChunks;
    Bytes datagram = Datagram(records);
    ASSERT_TRUE(twoChunks.deserialize(datagram.data(), static_cast<uint32_t>(datagram.size())));
    EXPECT_EQ((std::vector<uint32_t>{LK_CHUNK_HEARTBEAT, LK_CHUNK_HEARTBEAT}), TakeTypes(twoChunks));

    // 99 chunks and a filler make a hundred records: the last HEARTBEAT is not read.
    records = Repeat(kHeartbeat, 99);
    records.push_back(1);
    records.insert(records.end(), kHeartbeat.begin(), kHeartbeat.end());
    datagram = Datagram(records);
    lkPacket limited;
    ASSERT_TRUE(limited.deserialize(datagram.data(), static_cast<uint32_t>(datagram.size())));
    // The filler used up the hundredth place, so the limit is on records read and not on chunks
    // produced.
    EXPECT_EQ(99u, TakeTypes(limited).size());
}

TEST(PeerPacket, RecordsAfterTheHundredthAreIgnoredAndThePacketStillReads) {
    Bytes records = Repeat(kHeartbeat, 101);
    // Within the limit a type 0 would refuse the whole packet, so the successful read proves that
    // parsing stopped at the hundredth record.
    records.push_back(0);  // past the limit: not even looked at
    const Bytes datagram = Datagram(records);
    lkPacket packet;
    ASSERT_TRUE(packet.deserialize(datagram.data(), static_cast<uint32_t>(datagram.size())));
    EXPECT_EQ(100u, TakeTypes(packet).size());
}

TEST(PeerPacket, TheReservedTypesEndReadingWithTheChunksBeforeThem) {
    for (uint8_t end : {uint8_t(8), uint8_t(12)}) {
        SCOPED_TRACE(int(end));
        Bytes records = kHeartbeat;
        records.push_back(end);
        // Unlike an unknown type, an end type keeps the chunks already read and reports success,
        // whatever bytes come after it.
        records.insert(records.end(), {0, 0, 0, 0, 9, 0, 0, 0});  // never read: a type 0 would refuse
        const Bytes datagram = Datagram(records);
        lkPacket packet;
        ASSERT_TRUE(packet.deserialize(datagram.data(), static_cast<uint32_t>(datagram.size())));
        EXPECT_EQ((std::vector<uint32_t>{LK_CHUNK_HEARTBEAT}), TakeTypes(packet));
    }
}

TEST(PeerPacket, EveryTypeByteIsReadAsTheTableSays) {
    for (int t = 0; t < 256; ++t) {
        SCOPED_TRACE(t);
        const lkChunkRecordKind kind = lkGetChunkRecordKind(uint8_t(t));
        // The kind table and the factory have to agree: a type gets an object exactly when its
        // kind is LK_RECORD_CHUNK. A new type must be added to both.
        const lkReference<lkChunk> made = lkCreateChunk(uint8_t(t));
        if (t == 1) {
            EXPECT_EQ(LK_RECORD_FILLER, kind);
        } else if (t == 8 || t == 12) {
            EXPECT_EQ(LK_RECORD_END, kind);
        } else if (t >= 2 && t <= 14) {
            EXPECT_EQ(LK_RECORD_CHUNK, kind);
            ASSERT_TRUE(made);
            EXPECT_EQ(uint32_t(t), made->getType());
            EXPECT_EQ(t != LK_CHUNK_DATA, made->isControl());
            // Skips the check below the branches, which expects no object for fillers, end types
            // and refused types.
            continue;
        } else {
            EXPECT_EQ(LK_RECORD_REFUSED, kind);
        }
        EXPECT_FALSE(made);
    }
}

TEST(PeerPacket, AnUnknownTypeRefusesThePacketEvenAfterValidChunks) {
    for (uint8_t bad : {uint8_t(0), uint8_t(15), uint8_t(200), uint8_t(255)}) {
        SCOPED_TRACE(int(bad));
        Bytes records = Repeat(kHeartbeat, 2);
        records.insert(records.end(), {bad, 0, 0, 0});
        const Bytes datagram = Datagram(records);
        lkPacket packet;
        // Two good HEARTBEATs come first, yet the result is a failure and not a shorter packet.
        EXPECT_FALSE(packet.deserialize(datagram.data(), static_cast<uint32_t>(datagram.size())));
    }
}

TEST(PeerPacket, ARecordCutShortByTheChunkAreaRefusesThePacket) {
    // The payload lies directly behind the records in the datagram. In the first two cases it
    // holds enough bytes to complete the cut record, so a reader bounded by the datagram's end
    // instead of the chunk area's would wrongly accept them: 3 + 2 bytes cover a 4-byte record, 6
    // + 2 an 8-byte one.
    struct Case {
        const char* name;
        Bytes records;
        Bytes payload;
    };
    const Case cases[] = {
        {"control record of 3 bytes", {6, 0, 0}, {0x55, 0x55}},
        {"init cut after 6 bytes", {3, 0, 0, 0, 1, 2}, {3, 4}},
        {"sack without its block count", {5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, {}},
        {"sack announcing a block it lacks", {5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes datagram = Datagram(c.records, 1, c.payload);
        lkPacket packet;
        EXPECT_FALSE(packet.deserialize(datagram.data(), static_cast<uint32_t>(datagram.size())));
    }
}

TEST(PeerPacket, TheHeaderIsCheckedBeforeAnyChunk) {
    Bytes datagram = Datagram(kHeartbeat);
    lkPacket packet;
    // The length field says one byte more than follows it.
    Bytes overlong = datagram;
    // The datagram has 10 bytes, 8 of them after the length field. Writing 9 claims one that is
    // not there.
    overlong[0] = uint8_t(datagram.size() - 1);
    EXPECT_FALSE(packet.deserialize(overlong.data(), static_cast<uint32_t>(overlong.size())));
    // A chunk area shorter than the tag.
    Bytes noTag = {3, 0, 1, 2, 3, 4, 5};
    EXPECT_FALSE(packet.deserialize(noTag.data(), static_cast<uint32_t>(noTag.size())));
    // A null pointer is refused even with a size that would otherwise be long enough.
    EXPECT_FALSE(packet.deserialize(nullptr, 100));
    // The length field exactly covering what follows it reads.
    Bytes exact = datagram;
    exact[0] = uint8_t(datagram.size() - 2);
    // The same packet object refused three inputs before this one, so a failed read must not spoil
    // it for the next.
    EXPECT_TRUE(packet.deserialize(exact.data(), static_cast<uint32_t>(exact.size())));
}

TEST(PeerPacket, APacketForAFullSizeBufferTakes1244BytesOfChunks) {
    lkPacket packet(1, 1256);
    for (int i = 0; i < 311; ++i) ASSERT_TRUE(packet.addChunk(lkReference<lkChunk>(new lkHeartbeatChunk()))) << i;
    // A 312th HEARTBEAT would make 6 + 1248 = 1254 bytes, which the buffer could hold. The refusal
    // shows that addChunk() stops at 1244, below the buffer size less the header.
    EXPECT_FALSE(packet.addChunk(lkReference<lkChunk>(new lkHeartbeatChunk())));
    EXPECT_EQ(6u + 1244u, Write(packet, 1256).size());

    // A chunk that reaches the limit exactly still goes in; one byte more does not.
    for (uint32_t extra : {0u, 1u}) {
        SCOPED_TRACE(extra);
        lkPacket mixed(1, 1256);
        ASSERT_TRUE(mixed.addChunk(lkReference<lkChunk>(new lkInitChunk(1))));
        // The INIT takes 8 of the 1244 bytes and the data record's head 7, leaving 1229 for the
        // body. With extra at 1 the total is 1245 and the chunk is refused.
        const Bytes body(1244 - 8 - 7 + extra, 0x5C);  // a 7-byte record with a 2-byte length
        lkReference<lkMessage> message(new lkMessage(40, nullptr, 0, false, body.data(), uint32_t(body.size())));
        lkReference<lkChunk> data(new lkDataChunk(message, 0));
        // Guards the arithmetic above: if the data record's head changed size, this would fail
        // before the limit check could mislead.
        ASSERT_EQ(1244u - 8u + extra, data->getSerializedSize());
        EXPECT_EQ(extra == 0, mixed.addChunk(data));
    }
}

TEST(PeerPacket, ABufferTooSmallForTheHeaderTakesNoChunkAndWritesNothing) {
    for (uint32_t capacity = 0; capacity < 6; ++capacity) {
        SCOPED_TRACE(capacity);
        lkPacket packet(1, capacity);
        // The capacity given to the constructor already rules out a chunk when not even the 6-byte
        // header fits.
        EXPECT_FALSE(packet.addChunk(lkReference<lkChunk>(new lkHeartbeatChunk())));
        uint8_t buffer[6] = {};
        EXPECT_EQ(0u, packet.serialize(buffer, capacity));
    }
}

TEST(PeerPacket, WritingFailsWhenAChunkDoesNotFitTheBufferGiven) {
    lkPacket packet(1, 1256);
    packet.addChunk(lkReference<lkChunk>(new lkHeartbeatChunk()));
    packet.addChunk(lkReference<lkChunk>(new lkInitChunk(2)));
    uint8_t buffer[32];
    // One byte short of the 18 needed. The HEARTBEAT would fit, but the result is 0 and not a
    // packet cut down to the chunks that do. serialize() goes by the size passed here, not by the
    // 1256 the packet was made for.
    EXPECT_EQ(0u, packet.serialize(buffer, 6 + 4 + 7));
    // The failed attempt left both chunks in place, so the same packet can be written again to a
    // larger buffer.
    EXPECT_EQ(18u, packet.serialize(buffer, 6 + 4 + 8));
}

TEST(PeerPacket, AChunkAreaLongerThanTheLengthFieldCanHoldIsNotWritten) {
    const uint32_t capacity = 70000;
    lkPacket packet(1, capacity);
    // 16382 records of 4 bytes and the tag come as near the 16-bit limit as they can.
    for (int i = 0; i < 16382; ++i) ASSERT_TRUE(packet.addChunk(lkReference<lkChunk>(new lkHeartbeatChunk())));
    Bytes buffer(capacity);
    // 16382 * 4 + 4 = 65532, or 0xFFFC, which the two bytes checked next hold low byte first.
    EXPECT_EQ(6u + 16382u * 4u, packet.serialize(buffer.data(), capacity));
    EXPECT_EQ(0xFCu, buffer[0]);
    EXPECT_EQ(0xFFu, buffer[1]);
    // addChunk() still accepts this one because it goes by the capacity of 70000. The length would
    // now be 65536, one more than 16 bits hold, and serialize() is where that is caught.
    ASSERT_TRUE(packet.addChunk(lkReference<lkChunk>(new lkHeartbeatChunk())));
    EXPECT_EQ(0u, packet.serialize(buffer.data(), capacity));
}

}  // namespace
