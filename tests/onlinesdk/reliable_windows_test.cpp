// The reliable send window against the real receive window: DATA and SACK
// chunks written to datagram bytes and read back between them, with loss,
// reordering and duplicates chosen by the test and time moved by the SDK
// clock.
#include "tests/onlinesdk/net_test_util.h"
#include "tests/onlinesdk/reliable_windows_util.h"

#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/net/transport/lk_connection.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace reliabletest;
using nettest::Advance;

class ReliableSendWindow : public ::testing::Test {
protected:
    void TearDown() override { lkPlatform::resetClock(); }

    // Adds chunks first..last, each of `size` bytes.
    void AddAll(uint32_t first, uint32_t last, uint32_t size = 100) {
        for (uint32_t id = first; id <= last; ++id) ASSERT_TRUE(sender.add(Chunk(id, size))) << id;
    }

    // Sends what is due one datagram of `capacity` bytes at a time, until
    // nothing more goes out; the datagrams in order.
    std::vector<Bytes> FillAll(uint32_t capacity) {
        std::vector<Bytes> out;
        for (Bytes d = Fill(sender, capacity); !d.empty(); d = Fill(sender, capacity)) out.push_back(d);
        return out;
    }

    // The ids of FillAll's datagrams (a reader takes at most 100 records
    // from one datagram, so a whole window needs several).
    Ids SendAll(uint32_t capacity = 1256) {
        Ids ids;
        for (const Bytes& d : FillAll(capacity)) {
            const Ids some = IdsIn(d);
            ids.insert(ids.end(), some.begin(), some.end());
        }
        return ids;
    }

    lkReliableSendWindow sender;
};

TEST_F(ReliableSendWindow, NumbersChunksAndRefusesThe129thOutstanding) {
    EXPECT_TRUE(sender.isAllAcked());
    AddAll(0, 127);
    EXPECT_EQ(128, sender.getNextTsn().get());
    EXPECT_FALSE(sender.isAllAcked());

    lkReference<lkDataChunk> extra = Chunk(128);
    extra->setSequenceNumber(0xABCD);
    EXPECT_FALSE(sender.add(extra));
    EXPECT_EQ(0xABCD, extra->getSequenceNumber());
    EXPECT_EQ(128, sender.getNextTsn().get());
    EXPECT_FALSE(sender.add(lkReference<lkDataChunk>()));

    // The numbers travel as the chunks' sequence numbers.
    uint32_t tsn = 0;
    for (const Bytes& datagram : FillAll(1256))
        for (const auto& chunk : Read(datagram).data) EXPECT_EQ(tsn++, chunk->getSequenceNumber());
    EXPECT_EQ(128u, tsn);

    // Once the first is acknowledged, its slot takes the next TSN.
    ASSERT_TRUE(Apply(sender, SAckDatagram(0, 15000)));
    EXPECT_TRUE(sender.add(extra));
    EXPECT_EQ(128, extra->getSequenceNumber());
    ASSERT_TRUE(Apply(sender, SAckDatagram(127, 15000)));
    EXPECT_FALSE(sender.isAllAcked());
    EXPECT_EQ(Ids{128}, IdsIn(Fill(sender)));
    ASSERT_TRUE(Apply(sender, SAckDatagram(128, 15000)));
    EXPECT_TRUE(sender.isAllAcked());
}

TEST_F(ReliableSendWindow, NewDataIsBoundByThePeerWindowWhateverTheCongestionWindowSays) {
    AddAll(0, 19, 1000);
    // Fourteen chunks fill 14000 of the 15000 bytes, far past the congestion
    // window of 2576; the fifteenth does not fit, and with the flight above
    // the congestion window it is not sent past the peer's window either.
    EXPECT_EQ(Range(0, 13), IdsIn(Fill(sender)));
    EXPECT_EQ(14000, sender.getBytesInFlight());
    EXPECT_EQ(2576, sender.getCongestionWindow());
    EXPECT_TRUE(Fill(sender).empty());
}

TEST_F(ReliableSendWindow, OneChunkBelow1288BytesGoesPastThePeerWindowWhileTheFlightIsBelowTheCongestionWindow) {
    struct Case {
        const char* name;
        uint32_t peerWindow;
        uint32_t size;
        Ids first;   // the chunks the first call sends
        Ids second;  // and the second
    };
    const Case cases[] = {
        {"two fit, the third goes past", 2500, 1000, {1, 2, 3}, {}},
        {"one fits, the next is too big to go past", 2500, 1300, {1}, {}},
        {"1287 bytes still goes past, until the flight reaches the window", 2500, 1287, {1, 2}, {3}},
        {"a closed window lets one chunk out per call", 0, 500, {1}, {2}},
        {"a window gone negative the same", uint32_t(-1000), 1200, {1}, {2}},
        {"a window from 2^31 on reads as negative", 0x80000000u, 500, {1}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lkReliableSendWindow window;
        ASSERT_TRUE(window.add(Chunk(0, 100)));
        ASSERT_EQ(Ids{0}, IdsIn(Fill(window)));
        ASSERT_TRUE(Apply(window, SAckDatagram(0, c.peerWindow)));
        EXPECT_EQ(int32_t(c.peerWindow), window.getPeerWindow());
        for (uint32_t id = 1; id <= 6; ++id) ASSERT_TRUE(window.add(Chunk(id, c.size)));
        EXPECT_EQ(c.first, IdsIn(Fill(window)));
        EXPECT_EQ(c.second, IdsIn(Fill(window)));
    }
}

TEST_F(ReliableSendWindow, ATimeOutRetransmitsAndDoublesTheTimeOutUpToTwoSeconds) {
    AddAll(0, 0);
    ASSERT_EQ(Ids{0}, IdsIn(Fill(sender)));
    struct Step {
        double advance;
        Ids sent;
        float timeout;
    };
    const Step steps[] = {
        {0.25, {}, 0.3f}, {0.06, {0}, 0.6f}, {0.5, {}, 0.6f}, {0.11, {0}, 1.2f},
        {1.1, {}, 1.2f}, {0.11, {0}, 2.0f}, {1.9, {}, 2.0f}, {0.11, {0}, 2.0f},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.advance);
        Advance(s.advance);
        EXPECT_EQ(s.sent, IdsIn(Fill(sender)));
        EXPECT_FLOAT_EQ(s.timeout, sender.getRetransmitTimeout());
    }
    EXPECT_EQ(1288, sender.getCongestionWindow());
    EXPECT_EQ(2576, sender.getSlowStartThreshold());
}

TEST_F(ReliableSendWindow, TimedOutChunksGoOutOnlyWhileTheFlightIsBelowTheCongestionWindow) {
    AddAll(0, 13, 1000);
    ASSERT_EQ(Range(0, 13), IdsIn(Fill(sender)));
    Advance(0.31);
    // The time-out takes all fourteen out of the flight and cuts the window
    // to one packet: two chunks go out before the flight reaches it.
    EXPECT_EQ((Ids{0, 1}), IdsIn(Fill(sender)));
    EXPECT_EQ(2000, sender.getBytesInFlight());
    EXPECT_EQ(1288, sender.getCongestionWindow());
    EXPECT_EQ(2576, sender.getSlowStartThreshold());
    EXPECT_EQ(0, sender.getPartialBytesAcked());
}

TEST_F(ReliableSendWindow, SAcksAcknowledgeCumulativelyAndByGapBlocks) {
    struct Case {
        const char* name;
        uint16_t cumulativeAck;
        uint32_t window;
        Gaps gaps;
        bool ok;
        int32_t cumulativeTsnAck;
        int32_t flight;
        int32_t peerWindow;
        Ids resentAfterThreeReports;  // the same SACK twice more, then a packet
    };
    // TSNs 0 to 9 sent once, 100 bytes each; TSN 10 held, not yet sent.
    const Case cases[] = {
        {"cumulative only", 4, 9000, {}, true, 4, 500, 9000, {}},
        {"everything, the unsent chunk too", 10, 15000, {}, true, 10, 0, 15000, {}},
        {"past the last TSN", 11, 9000, {}, false, -1, 1000, 15000, {}},
        {"gap blocks", 2, 15000, {{2, 3}, {5, 5}}, true, 2, 700, 15000, {3, 6}},
        {"a block reaching the unsent chunk", 2, 9000, {{2, 8}}, false, 2, 700, 9000, {}},
        {"a block past the last TSN", 2, 9000, {{2, 9}}, false, 2, 700, 9000, {}},
        {"a bad block after a good one", 2, 9000, {{2, 2}, {4, 9}}, false, 2, 700, 9000, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lkReliableSendWindow sender;
        for (uint32_t id = 0; id <= 9; ++id) ASSERT_TRUE(sender.add(Chunk(id)));
        ASSERT_EQ(Range(0, 9), IdsIn(Fill(sender)));
        ASSERT_TRUE(sender.add(Chunk(10)));

        const Bytes sack = SAckDatagram(c.cumulativeAck, c.window, c.gaps);
        EXPECT_EQ(c.ok, Apply(sender, sack));
        EXPECT_EQ(c.cumulativeTsnAck, sender.getCumulativeTsnAck().get());
        EXPECT_EQ(c.flight, sender.getBytesInFlight());
        EXPECT_EQ(c.peerWindow, sender.getPeerWindow());
        EXPECT_EQ(c.cumulativeTsnAck == 10, sender.isAllAcked());
        if (!c.ok) continue;
        EXPECT_TRUE(Apply(sender, sack));
        EXPECT_TRUE(Apply(sender, sack));
        Ids resent = IdsIn(Fill(sender));
        // TSN 10 goes out as new data behind any retransmission.
        if (c.cumulativeTsnAck < 10) {
            ASSERT_FALSE(resent.empty());
            EXPECT_EQ(10u, resent.back());
            resent.pop_back();
        }
        EXPECT_EQ(c.resentAfterThreeReports, resent);
    }
}

TEST_F(ReliableSendWindow, AnOutdatedSAckChangesNothing) {
    AddAll(0, 9);
    ASSERT_EQ(Range(0, 9), IdsIn(Fill(sender)));
    ASSERT_TRUE(Apply(sender, SAckDatagram(5, 9000)));
    ASSERT_EQ(400, sender.getBytesInFlight());

    Advance(0.1);
    float sample = -1;
    EXPECT_TRUE(Apply(sender, SAckDatagram(3, 100, {{1, 6}}), &sample));
    EXPECT_EQ(0.0f, sample);
    EXPECT_EQ(5, sender.getCumulativeTsnAck().get());
    EXPECT_EQ(9000, sender.getPeerWindow());
    EXPECT_EQ(400, sender.getBytesInFlight());
    EXPECT_EQ(2576, sender.getCongestionWindow());
}

TEST_F(ReliableSendWindow, SlowStartGrowsByAtMostAPacketAndAvoidanceByAPacketPerWindowAcknowledged) {
    AddAll(0, 13, 1000);
    ASSERT_EQ(Range(0, 13), IdsIn(Fill(sender)));
    Advance(0.31);
    ASSERT_EQ((Ids{0, 1}), IdsIn(Fill(sender)));
    ASSERT_EQ(1288, sender.getCongestionWindow());
    ASSERT_EQ(2576, sender.getSlowStartThreshold());

    struct Step {
        uint16_t cumulativeAck;
        Gaps gaps;
        int32_t window;
        int32_t partial;
    };
    // Every SACK leaves the flight at or above the window but the last.
    const Step steps[] = {
        {0, {}, 2288, 0},           // slow start: the 1000 bytes acknowledged
        {2, {}, 3576, 0},           // slow start: 2000 bytes, one packet at most
        {3, {}, 3576, 1000},        // avoidance from here on
        {4, {}, 3576, 2000},
        {5, {}, 3576, 3000},
        {6, {}, 4864, 0},           // a window's worth: one packet more
        {6, {{1, 7}}, 6152, 848},   // gap-acknowledged bytes count too,
        {6, {{1, 7}}, 7440, 408},   // again for every SACK that lists them
        {6, {{1, 7}}, 7440, 408},   // the flight (7000) is below the window
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.cumulativeAck << " " << s.window);
        ASSERT_TRUE(Apply(sender, SAckDatagram(s.cumulativeAck, 15000, s.gaps)));
        EXPECT_EQ(s.window, sender.getCongestionWindow());
        EXPECT_EQ(s.partial, sender.getPartialBytesAcked());
    }

    // A time-out now halves the window into the threshold.
    Advance(sender.getRetransmitTimeout() + 0.05);
    EXPECT_FALSE(Fill(sender).empty());
    EXPECT_EQ(3720, sender.getSlowStartThreshold());
    EXPECT_EQ(1288, sender.getCongestionWindow());
}

TEST_F(ReliableSendWindow, ASecondWithoutSendingForgetsTheFlightAndResetsTheWindow) {
    struct Case {
        int sacks;  // SACKs that grow the window in slow start first
        int32_t grown;
        int32_t afterIdle;
    };
    const Case cases[] = {{0, 2576, 5152}, {6, 10304, 5152}, {7, 11592, 5796}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sacks);
        lkReliableSendWindow window;
        for (uint32_t id = 0; id <= 13; ++id) ASSERT_TRUE(window.add(Chunk(id, 1000)));
        ASSERT_EQ(Range(0, 13), IdsIn(Fill(window)));
        for (int i = 0; i < c.sacks; ++i) ASSERT_TRUE(Apply(window, SAckDatagram(0, 15000, {{1, 13}})));
        ASSERT_EQ(c.grown, window.getCongestionWindow());
        // No time-out in the way: only the idle rule can act.
        window.setRetransmitTimeout(5.0f);
        const int32_t flight = window.getBytesInFlight();
        ASSERT_GT(flight, 0);

        Advance(0.6);
        EXPECT_TRUE(Fill(window).empty());
        EXPECT_EQ(c.grown, window.getCongestionWindow());
        EXPECT_EQ(flight, window.getBytesInFlight());
        Advance(0.45);
        EXPECT_TRUE(Fill(window).empty());
        EXPECT_EQ(c.afterIdle, window.getCongestionWindow());
        EXPECT_EQ(0, window.getBytesInFlight());
        EXPECT_EQ(0, window.getPartialBytesAcked());
    }
}

TEST_F(ReliableSendWindow, SendingSomethingRestartsTheIdleSecond) {
    AddAll(0, 4);
    ASSERT_EQ(Range(0, 4), IdsIn(Fill(sender)));
    sender.setRetransmitTimeout(5.0f);
    Advance(0.6);
    AddAll(5, 5);
    ASSERT_EQ(Ids{5}, IdsIn(Fill(sender)));
    Advance(0.6);
    EXPECT_TRUE(Fill(sender).empty());
    EXPECT_EQ(2576, sender.getCongestionWindow());
    EXPECT_EQ(600, sender.getBytesInFlight());
}

TEST_F(ReliableSendWindow, WithAllSlotsOutstandingASAckCountsOnlyTheChunksAboveItInFlight) {
    AddAll(0, 127);
    ASSERT_EQ(Range(0, 127), SendAll());
    // The slot of TSN 128 still holds TSN 0 while the SACK is applied; it
    // is acknowledged, not in flight.
    ASSERT_TRUE(Apply(sender, SAckDatagram(0, 15000)));
    EXPECT_EQ(127 * 100, sender.getBytesInFlight());
    ASSERT_TRUE(Apply(sender, SAckDatagram(0, 15000)));
    EXPECT_EQ(127 * 100, sender.getBytesInFlight());
}

TEST_F(ReliableSendWindow, ASAckThatAcknowledgesNothingNewGivesNoRoundTripSample) {
    AddAll(0, 127);
    ASSERT_EQ(Range(0, 127), SendAll());
    float sample = -1;
    ASSERT_TRUE(Apply(sender, SAckDatagram(0, 15000), &sample));
    // TSN 128 takes the slot TSN 0 left; a repeated SACK for TSN 0 must not
    // read its timer as a round trip.
    AddAll(128, 128);
    ASSERT_EQ(Ids{128}, IdsIn(Fill(sender)));
    Advance(0.2);
    ASSERT_TRUE(Apply(sender, SAckDatagram(0, 15000), &sample));
    EXPECT_EQ(0.0f, sample);
}

TEST_F(ReliableSendWindow, AChunkSentMoreThan255TimesStillCountsAsSent) {
    AddAll(0, 2);
    ASSERT_EQ(Range(0, 2), IdsIn(Fill(sender)));
    for (int i = 1; i < 256; ++i) {
        Advance(sender.getRetransmitTimeout() + 0.05);
        ASSERT_EQ(Range(0, 2), IdsIn(Fill(sender))) << i;
    }
    // Sent 256 times each: TSN 2 may be reported in a gap block, and TSN 1
    // is still missing, not new.
    EXPECT_TRUE(Apply(sender, SAckDatagram(0, 15000, {{2, 2}})));
    EXPECT_GT(sender.getBytesInFlight(), 0);
    EXPECT_TRUE(Apply(sender, SAckDatagram(2, 15000)));
    EXPECT_TRUE(sender.isAllAcked());
}

// Both windows talking: every datagram the sender writes meets its fate
// (delivered, lost, delivered twice, or held back behind the next one), the
// receiver's application takes what arrives in order, and every datagram
// that arrives is answered with the receiver's SACK.
enum Fate { kDeliver, kLose, kTwice, kHold };

class ReliableLink : public ReliableSendWindow {
protected:
    using FateOf = std::function<Fate(const Bytes& datagram)>;

    void Arrive(const Bytes& datagram) {
        Deliver(receiver, datagram);
        const Ids taken = TakeAll(receiver);
        delivered.insert(delivered.end(), taken.begin(), taken.end());
        const Bytes sack = SAckOf(receiver);
        if (sack.empty()) return;
        ++sacks;
        float sample = 0;
        EXPECT_TRUE(Apply(sender, sack, &sample));
        sender.updateRoundTrip(sample, srtt, rttvar, stats);
    }

    // One datagram from the sender; false when it had nothing to send.
    bool Step(uint32_t capacity, const FateOf& fate) {
        const Bytes datagram = Fill(sender, capacity);
        if (datagram.empty()) return false;
        switch (fate ? fate(datagram) : kDeliver) {
        case kLose: break;
        case kHold: held.push_back(datagram); return true;
        case kTwice: Arrive(datagram); Arrive(datagram); break;
        case kDeliver: Arrive(datagram); break;
        }
        for (const Bytes& late : held) Arrive(late);
        held.clear();
        return true;
    }

    // Sends chunks 0..count-1 of `size` bytes, adding them as the window
    // takes them; when nothing is due the clock moves past the time-out.
    void Transfer(uint32_t count, uint32_t size, uint32_t capacity, const FateOf& fate = nullptr) {
        uint32_t added = 0;
        for (int round = 0; delivered.size() < count && round < 100000; ++round) {
            while (added < count && sender.add(Chunk(added, size))) ++added;
            if (!Step(capacity, fate)) Advance(sender.getRetransmitTimeout() + 0.01);
        }
    }

    lkReliableReceiveWindow receiver;
    std::vector<Bytes> held;
    Ids delivered;
    int sacks = 0;
    float srtt = 0;
    float rttvar = 0;
    lkConnectionStats stats;
};

TEST_F(ReliableLink, ThreeMissReportsRetransmitAtOnceEvenWithBothWindowsExhausted) {
    AddAll(0, 13, 1000);
    const std::vector<Bytes> datagrams = FillAll(1256);
    ASSERT_EQ(14u, datagrams.size());
    // TSNs 1 and 2 are lost; 0, 3, 4 and 5 arrive, each answered by a SACK,
    // and the last three report 1 and 2 missing.
    for (uint32_t tsn : {0u, 3u, 4u, 5u}) {
        ASSERT_TRUE(Deliver(receiver, datagrams[tsn]));
        ASSERT_TRUE(Apply(sender, SAckOf(receiver)));
    }
    // Slow start added what each SACK acknowledged, a packet at most, while
    // the flight stayed above the window.
    EXPECT_EQ(2576 + 1000 + 1000 + 1288 + 1288, sender.getCongestionWindow());
    EXPECT_EQ(15000 - 4000, sender.getPeerWindow());
    ASSERT_TRUE(sender.add(Chunk(14, 1000)));

    // Both go out although the peer window is used up and the flight is far
    // above the congestion window; nothing new goes with them. The window
    // is halved once for the call, not once per chunk.
    const Bytes resent = Fill(sender);
    EXPECT_EQ((Ids{1, 2}), IdsIn(resent));
    EXPECT_EQ(7152 / 2, sender.getSlowStartThreshold());
    EXPECT_EQ(7152 / 2, sender.getCongestionWindow());
    EXPECT_TRUE(Fill(sender).empty());

    // Two more reports are not enough for another retransmission.
    for (uint32_t tsn : {6u, 7u}) {
        ASSERT_TRUE(Deliver(receiver, datagrams[tsn]));
        ASSERT_TRUE(Apply(sender, SAckOf(receiver)));
    }
    EXPECT_TRUE(Fill(sender).empty());

    // The retransmission closes the hole and everything up to 7 is delivered.
    ASSERT_TRUE(Deliver(receiver, resent));
    EXPECT_EQ(Range(0, 7), TakeAll(receiver));
    ASSERT_TRUE(Apply(sender, SAckOf(receiver)));
    EXPECT_EQ(7, sender.getCumulativeTsnAck().get());
}

TEST_F(ReliableLink, AFastRetransmissionFromASmallWindowSetsTheThresholdTo2576) {
    AddAll(0, 4);
    const std::vector<Bytes> datagrams = FillAll(120);
    ASSERT_EQ(5u, datagrams.size());
    for (uint32_t tsn : {0u, 2u, 3u, 4u}) {
        ASSERT_TRUE(Deliver(receiver, datagrams[tsn]));
        ASSERT_TRUE(Apply(sender, SAckOf(receiver)));
    }
    // The flight never reached the window, so it did not grow.
    EXPECT_EQ(2576, sender.getCongestionWindow());
    EXPECT_EQ(Ids{1}, IdsIn(Fill(sender)));
    EXPECT_EQ(2576, sender.getSlowStartThreshold());
    EXPECT_EQ(2576, sender.getCongestionWindow());
}

TEST_F(ReliableLink, OnlyAChunkSentOnceGivesARoundTripSampleAndTheFirstSetsTheTimeOutToTwiceIt) {
    AddAll(0, 0);
    const Bytes first = Fill(sender);
    Advance(0.05);
    Deliver(receiver, first);
    float sample = -1;
    ASSERT_TRUE(Apply(sender, SAckOf(receiver), &sample));
    EXPECT_NEAR(0.05, sample, 0.02);
    sender.updateRoundTrip(sample, srtt, rttvar, stats);
    EXPECT_FLOAT_EQ(sample, srtt);
    EXPECT_FLOAT_EQ(sample / 2, rttvar);
    EXPECT_FLOAT_EQ(2 * sample, sender.getRetransmitTimeout());
    EXPECT_FLOAT_EQ(sample, stats.getLastRoundTrip());

    // The new time-out, not 0.3 s, is what retransmits now.
    AddAll(1, 1);
    ASSERT_EQ(Ids{1}, IdsIn(Fill(sender)));
    Advance(0.16);
    const Bytes again = Fill(sender);
    ASSERT_EQ(Ids{1}, IdsIn(again));
    // Sent twice: its acknowledgement says nothing about the round trip.
    Deliver(receiver, again);
    ASSERT_TRUE(Apply(sender, SAckOf(receiver), &sample));
    EXPECT_EQ(0.0f, sample);
}

TEST_F(ReliableLink, DeliveryStaysInOrderAcrossThe16BitWrapWithLossDuplicatesAndReordering) {
    // About a hundred 12-byte chunks per datagram; the datagram holding TSN
    // 65535 is lost the first time, every seventh is delivered twice and
    // every fifth is held back behind the next one.
    int written = 0;
    bool lostWrap = false;
    const FateOf fate = [&](const Bytes& datagram) {
        ++written;
        for (const auto& chunk : Read(datagram).data) {
            if (chunk->getSequenceNumber() == 0xFFFF && !lostWrap) {
                lostWrap = true;
                return kLose;
            }
        }
        if (written % 7 == 0) return kTwice;
        if (written % 5 == 0) return kHold;
        return kDeliver;
    };
    const uint32_t count = 65536 + 300;
    Transfer(count, 12, 1256, fate);
    EXPECT_TRUE(lostWrap);
    ASSERT_EQ(count, delivered.size());
    EXPECT_EQ(Range(0, count - 1), delivered);
    EXPECT_EQ(int32_t(count - 1), sender.getCumulativeTsnAck().get());
    EXPECT_EQ(int32_t(count - 1), receiver.getDeliveredTsn().get());
    EXPECT_TRUE(sender.isAllAcked());
    // The round-trip samples kept the time-out inside its bounds.
    EXPECT_GE(sender.getRetransmitTimeout(), 0.02f);
    EXPECT_LE(sender.getRetransmitTimeout(), 2.0f);
}

TEST_F(ReliableLink, TheLowBitsFFFFThen0000AreConsecutiveTSNs) {
    // Take both windows just below the wrap.
    Transfer(65530, 12, 1256);
    ASSERT_EQ(65530u, delivered.size());
    for (uint32_t id = 65530; id < 65540; ++id) ASSERT_TRUE(sender.add(Chunk(id, 12)));
    const Received got = Read(Fill(sender));
    ASSERT_EQ(10u, got.data.size());
    EXPECT_EQ(0xFFFF, got.data[5]->getSequenceNumber());
    EXPECT_EQ(0x0000, got.data[6]->getSequenceNumber());
    // Arriving in reverse order, they are still put back in TSN order.
    for (size_t i = got.data.size(); i-- > 0;) EXPECT_TRUE(receiver.add(got.data[i]));
    EXPECT_EQ(Range(65530, 65539), TakeAll(receiver));
    EXPECT_EQ(65539, receiver.getDeliveredTsn().get());
    const Received sack = Read(SAckOf(receiver));
    ASSERT_EQ(1u, sack.sacks.size());
    EXPECT_EQ(65539 & 0xFFFF, sack.sacks[0]->getCumulativeAck());
    float sample = 0;
    ASSERT_TRUE(sender.processSAck(sack.sacks[0], sample));
    EXPECT_EQ(65539, sender.getCumulativeTsnAck().get());
    EXPECT_TRUE(sender.isAllAcked());
}

TEST_F(ReliableLink, AFullReceiveBufferRefusesNewChunksUntilTheApplicationTakesWhatItHolds) {
    // The application takes nothing while 15 chunks of 1000 bytes arrive:
    // each SACK advertises what is left of the 15000 bytes.
    AddAll(0, 19, 1000);
    const std::vector<Bytes> first = FillAll(1256);
    ASSERT_EQ(14u, first.size());
    for (const Bytes& d : first) {
        ASSERT_TRUE(Deliver(receiver, d));
        ASSERT_TRUE(Apply(sender, SAckOf(receiver)));
    }
    EXPECT_EQ(1000, sender.getPeerWindow());
    // The next chunk does not fit the peer window but goes past it; it fills
    // the buffer exactly.
    const Bytes fifteenth = Fill(sender);
    ASSERT_EQ(Ids{14}, IdsIn(fifteenth));
    ASSERT_TRUE(Deliver(receiver, fifteenth));
    ASSERT_TRUE(Apply(sender, SAckOf(receiver)));
    EXPECT_EQ(0, sender.getPeerWindow());

    // The one after it finds no room: refused, and not acknowledged.
    const Bytes refused = Fill(sender);
    ASSERT_EQ(Ids{15}, IdsIn(refused));
    EXPECT_FALSE(Deliver(receiver, refused));
    const Received sack = Read(SAckOf(receiver));
    ASSERT_EQ(1u, sack.sacks.size());
    EXPECT_EQ(14, sack.sacks[0]->getCumulativeAck());
    EXPECT_TRUE(sack.sacks[0]->getGapBlocks().empty());
    EXPECT_EQ(0u, sack.sacks[0]->getWindow());
    float sample = 0;
    ASSERT_TRUE(sender.processSAck(sack.sacks[0], sample));

    // Taking the chunks opens the buffer without a SACK to say so.
    EXPECT_EQ(Range(0, 14), TakeAll(receiver));
    EXPECT_FALSE(receiver.hasPendingSAck());
    EXPECT_EQ(15000, receiver.getWindow());

    // The refused chunk times out and goes again, with one more past the
    // closed window; their SACK opens the window and the rest follows.
    Advance(0.35);
    const Bytes again = Fill(sender);
    ASSERT_EQ((Ids{15, 16}), IdsIn(again));
    ASSERT_TRUE(Deliver(receiver, again));
    ASSERT_TRUE(Apply(sender, SAckOf(receiver)));
    EXPECT_EQ(13000, sender.getPeerWindow());
    EXPECT_EQ(Range(17, 19), IdsIn(Fill(sender)));
}

}  // namespace
