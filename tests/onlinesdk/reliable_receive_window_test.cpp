// The reliable receive window: DATA chunks read from datagram bytes, stored
// by TSN and handed out strictly in order, and the SACK it writes for them.
#include "tests/onlinesdk/net_test_util.h"
#include "tests/onlinesdk/reliable_windows_util.h"

#include <gtest/gtest.h>

namespace {

using namespace reliabletest;

// A datagram carrying the chunk with wire sequence number `tsn`, its id the
// same number.
Bytes DataDatagram(uint32_t tsn, uint32_t size = 100) {
    lkReference<lkDataChunk> chunk = Chunk(tsn, size);
    chunk->setSequenceNumber(uint16_t(tsn));
    lkPacket packet(kTag, 1256);
    EXPECT_TRUE(packet.addChunk(chunk));
    return Write(packet, 1256);
}

// The chunk that datagram carries, as the receiving side reads it.
lkReference<lkDataChunk> Arriving(uint32_t tsn, uint32_t size = 100) {
    Received got = Read(DataDatagram(tsn, size));
    EXPECT_EQ(1u, got.data.size());
    return got.data.empty() ? lkReference<lkDataChunk>() : got.data[0];
}

// The pending SACK, written out and read back; null when there is none.
lkReference<lkSAckChunk> SentSAck(lkReliableReceiveWindow& window) {
    const Bytes datagram = SAckOf(window);
    if (datagram.empty()) return nullptr;
    Received got = Read(datagram);
    EXPECT_EQ(1u, got.sacks.size());
    return got.sacks.empty() ? lkReference<lkSAckChunk>() : got.sacks[0];
}

Gaps GapsOf(const lkReference<lkSAckChunk>& sack) {
    Gaps gaps;
    for (const lkGapBlock& block : sack->getGapBlocks()) gaps.emplace_back(block.start, block.end);
    return gaps;
}

TEST(ReliableReceiveWindow, ChunksAreAcknowledgedAndHandedOutInTsnOrder) {
    struct Arrival {
        uint32_t tsn;
        bool accepted;
        int32_t cumulativeAck;  // of the SACK it leads to; -1: no SACK
    };
    struct Case {
        const char* name;
        std::vector<Arrival> arrivals;
        Gaps gaps;  // of the last SACK
        int32_t buffered;
        Ids taken;
    };
    const Case cases[] = {
        {"1 then 0", {{1, true, -1}, {0, true, 1}}, {}, 200, {0, 1}},
        {"0, 2, 3, 5", {{0, true, 0}, {2, true, 0}, {3, true, 0}, {5, true, 0}}, {{2, 3}, {5, 5}}, 400, {0}},
        {"a duplicate is stored once", {{0, true, 0}, {1, true, 1}, {1, true, 1}}, {}, 200, {0, 1}},
        {"a duplicate above a hole", {{0, true, 0}, {3, true, 0}, {3, true, 0}, {2, true, 0}}, {{2, 3}}, 300, {0}},
        {"delivery never skips a TSN", {{1, true, -1}, {2, true, -1}}, {}, 200, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lkReliableReceiveWindow window;
        lkReference<lkSAckChunk> sack;
        for (const Arrival& a : c.arrivals) {
            SCOPED_TRACE(a.tsn);
            EXPECT_EQ(a.accepted, window.add(Arriving(a.tsn)));
            sack = SentSAck(window);
            if (a.cumulativeAck < 0) {
                EXPECT_FALSE(sack);
            } else {
                ASSERT_TRUE(sack);
                EXPECT_EQ(a.cumulativeAck, sack->getCumulativeAck());
                EXPECT_EQ(uint32_t(15000 - window.getBufferedBytes()), sack->getWindow());
            }
        }
        if (sack) {
            EXPECT_EQ(c.gaps, GapsOf(sack));
        }
        EXPECT_EQ(c.buffered, window.getBufferedBytes());
        EXPECT_EQ(c.taken, TakeAll(window));
        EXPECT_EQ(c.buffered - int32_t(100 * c.taken.size()), window.getBufferedBytes());
    }
}

TEST(ReliableReceiveWindow, TheSAckIsWrittenByteForByte) {
    lkReliableReceiveWindow window;
    for (uint32_t tsn : {0u, 2u, 3u, 5u}) ASSERT_TRUE(window.add(Arriving(tsn)));
    // Window 15000 - 400 = 14600 (0x3908); blocks {2, 3} and {5, 5}.
    EXPECT_EQ(nettest::Hex("1b00 1303ed5e"
                           "05 00 0000 00 0000 08390000 0200 0000 0200 0300 0500 0500"),
              SAckOf(window));
    EXPECT_FALSE(window.hasPendingSAck());
}

TEST(ReliableReceiveWindow, AChunkAlreadyDeliveredIsAcceptedAndNotStoredAgain) {
    lkReliableReceiveWindow window;
    ASSERT_TRUE(window.add(Arriving(0)));
    ASSERT_TRUE(window.add(Arriving(1)));
    ASSERT_EQ((Ids{0, 1}), TakeAll(window));
    EXPECT_EQ(0, window.getBufferedBytes());

    EXPECT_TRUE(window.add(Arriving(0)));
    EXPECT_EQ(0, window.getBufferedBytes());
    EXPECT_EQ(Ids{}, TakeAll(window));
    // It is acknowledged again, so that a sender whose SACK was lost moves on.
    lkReference<lkSAckChunk> sack = SentSAck(window);
    ASSERT_TRUE(sack);
    EXPECT_EQ(1, sack->getCumulativeAck());
    EXPECT_EQ(15000u, sack->getWindow());
}

TEST(ReliableReceiveWindow, AFullBufferRefusesNewChunksButStillFillsHoles) {
    lkReliableReceiveWindow window;
    ASSERT_TRUE(window.add(Arriving(0, 1000)));
    for (uint32_t tsn = 2; tsn <= 15; ++tsn) ASSERT_TRUE(window.add(Arriving(tsn, 1000))) << tsn;
    ASSERT_EQ(15000, window.getBufferedBytes());

    // Above the highest TSN: no room. It is not acknowledged.
    EXPECT_FALSE(window.add(Arriving(16, 1000)));
    lkReference<lkSAckChunk> sack = SentSAck(window);
    ASSERT_TRUE(sack);
    EXPECT_EQ(0, sack->getCumulativeAck());
    EXPECT_EQ((Gaps{{2, 15}}), GapsOf(sack));
    EXPECT_EQ(0u, sack->getWindow());

    // The hole is filled whatever the buffer holds; the window goes negative.
    EXPECT_TRUE(window.add(Arriving(1, 1000)));
    EXPECT_EQ(16000, window.getBufferedBytes());
    EXPECT_EQ(-1000, window.getWindow());
    sack = SentSAck(window);
    ASSERT_TRUE(sack);
    EXPECT_EQ(15, sack->getCumulativeAck());
    EXPECT_TRUE(GapsOf(sack).empty());
    EXPECT_EQ(-1000, int32_t(sack->getWindow()));

    EXPECT_EQ(Range(0, 15), TakeAll(window));
    EXPECT_TRUE(window.add(Arriving(16, 1000)));
}

TEST(ReliableReceiveWindow, AChunk129TsnsPastTheLastDeliveredIsRefused) {
    lkReliableReceiveWindow window;
    EXPECT_FALSE(window.add(Arriving(128)));
    EXPECT_TRUE(window.add(Arriving(127)));
    EXPECT_FALSE(SentSAck(window));
    ASSERT_TRUE(window.add(Arriving(0)));
    lkReference<lkSAckChunk> sack = SentSAck(window);
    ASSERT_TRUE(sack);
    EXPECT_EQ((Gaps{{127, 127}}), GapsOf(sack));

    // Once TSN 0 is delivered, TSN 128 is inside the span (in TSN 0's slot).
    EXPECT_FALSE(window.add(Arriving(129)));
    ASSERT_EQ(Ids{0}, TakeAll(window));
    EXPECT_TRUE(window.add(Arriving(128)));
    sack = SentSAck(window);
    ASSERT_TRUE(sack);
    EXPECT_EQ(0, sack->getCumulativeAck());
    EXPECT_EQ((Gaps{{127, 128}}), GapsOf(sack));
    EXPECT_EQ(Ids{}, TakeAll(window));
}

TEST(ReliableReceiveWindow, ASAckThatDoesNotFitWaitsAndTakingChunksOnlyUpdatesOneNotYetSent) {
    lkReliableReceiveWindow window;
    lkPacket empty(kTag, 1256);
    window.addSAckToPacket(empty);
    EXPECT_TRUE(empty.isEmpty());

    ASSERT_TRUE(window.add(Arriving(0)));
    ASSERT_TRUE(window.add(Arriving(2)));
    // 15 + 4 bytes of SACK after the 6-byte header need 31 bytes of buffer.
    lkPacket small(kTag, 30);
    window.addSAckToPacket(small);
    EXPECT_TRUE(small.isEmpty());
    EXPECT_TRUE(window.hasPendingSAck());

    // Still pending, it learns of the room the application makes.
    ASSERT_EQ(Ids{0}, TakeAll(window));
    lkPacket fits(kTag, 31);
    window.addSAckToPacket(fits);
    ASSERT_FALSE(fits.isEmpty());
    EXPECT_FALSE(window.hasPendingSAck());
    const Received got = Read(Write(fits, 31));
    ASSERT_EQ(1u, got.sacks.size());
    EXPECT_EQ(15000u - 100u, got.sacks[0]->getWindow());
    EXPECT_EQ((Gaps{{2, 2}}), GapsOf(got.sacks[0]));

    // Once sent, no new SACK comes of delivery alone.
    ASSERT_TRUE(window.add(Arriving(1)));
    ASSERT_TRUE(SentSAck(window));
    ASSERT_EQ((Ids{1, 2}), TakeAll(window));
    EXPECT_FALSE(window.hasPendingSAck());
    EXPECT_EQ(15000, window.getWindow());
}

}  // namespace
