// Unreliable windows: numbering as chunks enter packets, newest-wins
// delivery, and late chunks dropped or kept apart.
#include "online/sdk/net/transport/lk_data_chunks.h"
#include "online/sdk/net/transport/lk_message.h"
#include "online/sdk/net/transport/lk_packet.h"
#include "online/sdk/net/transport/lk_unreliable_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A chunk whose message type tells the chunks apart.
lkReference<lkDataChunk> Chunk(uint8_t tag, uint16_t sequence = 0) {
    // The tag goes in as the message type, the only payload the tests read back. Chunks bound for
    // a send window can leave the sequence at 0, because writeTo assigns the real number. Chunks
    // for a receive window need it set here.
    lkReference<lkMessage> message(new lkMessage(tag, false));
    lkReference<lkDataChunk> chunk(new lkDataChunk(message, LK_DATA_UNRELIABLE));
    chunk->setSequenceNumber(sequence);
    return chunk;
}

// The cast is unchecked, so the reference must be non-null and hold an lkDataChunk, as every chunk
// made by Chunk() does.
uint8_t Tag(const lkReference<lkChunk>& chunk) {
    return static_cast<lkDataChunk*>(chunk.get())->getMessage()->getType();
}

// The smallest packet capacity that takes `count` chunks of this size.
uint32_t CapacityFor(uint32_t count) {
    // The search has no upper bound and ends only when a capacity fits. Each step uses a fresh
    // probe, since the chunks added to the last one would still take up its room.
    for (uint32_t capacity = 0;; ++capacity) {
        lkPacket probe(1, capacity);
        // Counting may run to count + 1, so a capacity that takes too many chunks is told apart
        // from one that takes exactly `count`. For 2, the probe must accept two chunks and refuse
        // the third.
        uint32_t taken = 0;
        while (taken <= count && probe.addChunk(Chunk(0))) ++taken;
        if (taken == count) return capacity;
    }
}

// Serializes the packet and reads it back: the sequence numbers as they
// went on the wire, in packet order.
std::vector<uint16_t> WireSequences(const lkPacket& packet) {
    uint8_t buffer[1256];
    const uint32_t length = packet.serialize(buffer, sizeof(buffer));
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    // Length 0 counts as a failed serialization.
    EXPECT_GT(length, 0u);
    lkPacket read;
    EXPECT_TRUE(read.deserialize(buffer, length));
    std::vector<uint16_t> out;
    // Chunks are drained from the copy that was read back, so the caller's packet keeps its own
    // chunks and can still be examined afterwards.
    lkReference<lkChunk> chunk;
    while (read.getNextChunk(chunk)) out.push_back(static_cast<lkDataChunk*>(chunk.get())->getSequenceNumber());
    return out;
}

// Numbers are given when a chunk is tried against a packet, not when it is added. Three chunks
// meet packets that hold two, so 0 and 1 go out first and 2 follows in a later packet.
TEST(UnreliableSendWindow, NumbersChunksInTheOrderTheyEnterPackets) {
    lkUnreliableSendWindow window;
    EXPECT_EQ(0, window.getNextSequence());
    // The test holds its own reference to this chunk, so its number can be read while it still
    // waits in the window.
    lkReference<lkDataChunk> third = Chunk(3);
    window.add(Chunk(1));
    window.add(Chunk(2));
    window.add(third);

    // Room for two of the three: the third waits for the next packet.
    const uint32_t capacity = CapacityFor(2);
    lkPacket first(7, capacity);
    window.writeTo(first);
    EXPECT_EQ((std::vector<uint16_t>{0, 1}), WireSequences(first));
    EXPECT_EQ(1u, window.getPendingCount());
    // The counter stays at 2 although the third chunk already carries 2. Only an accepted chunk
    // uses up a number, so a refusal leaves no gap on the wire.
    EXPECT_EQ(2, window.getNextSequence());
    // The refused chunk was numbered for the attempt and keeps that number.
    EXPECT_EQ(2, third->getSequenceNumber());

    // Two unrelated chunks fill this packet to the capacity found above, so the window's first
    // attempt is refused.
    lkPacket full(7, capacity);
    ASSERT_TRUE(full.addChunk(Chunk(9)));
    ASSERT_TRUE(full.addChunk(Chunk(9)));
    window.writeTo(full);  // no room at all: nothing moves, nothing is used up
    EXPECT_EQ(1u, window.getPendingCount());
    EXPECT_EQ(2, window.getNextSequence());

    lkPacket second(7, capacity);
    window.writeTo(second);
    EXPECT_EQ((std::vector<uint16_t>{2}), WireSequences(second));
    EXPECT_EQ(0u, window.getPendingCount());
    EXPECT_EQ(3, window.getNextSequence());
    lkReference<lkChunk> out;
    // The packet itself is read here, not the copy from WireSequences. Tag 3 proves that the
    // waiting chunk went out, not just some chunk numbered 2.
    ASSERT_TRUE(second.getNextChunk(out));
    EXPECT_EQ(3, Tag(out));
}

// The first 65535 chunks take 0 to 65534, which leaves 65535 as the next number. The two that
// follow take 65535 and 0, and the counter ends at 1.
TEST(UnreliableSendWindow, TheNumberAfter65535Is0) {
    lkUnreliableSendWindow window;
    // A capacity of 16777216 shared by 65535 chunks leaves about 256 for each, so one writeTo call
    // can empty the window. This packet is not serialized.
    lkPacket big(1, 1u << 24);
    for (uint32_t i = 0; i < 65535; ++i) window.add(Chunk(0));
    window.writeTo(big);
    EXPECT_EQ(65535, window.getNextSequence());

    lkPacket packet(1, CapacityFor(2));
    window.add(Chunk(1));
    window.add(Chunk(2));
    window.writeTo(packet);
    EXPECT_EQ((std::vector<uint16_t>{65535, 0}), WireSequences(packet));
    EXPECT_EQ(1, window.getNextSequence());
}

TEST(UnreliableSendWindow, ResetStartsAgainAt0AndReleasesWhatWasPending) {
    lkUnreliableSendWindow window;
    // Sending one chunk first moves the counter to 1. Without that, the 0 expected after the reset
    // would prove nothing.
    lkPacket packet(1, CapacityFor(1));
    window.add(Chunk(1));
    window.writeTo(packet);
    lkReference<lkDataChunk> waiting = Chunk(2);
    window.add(waiting);
    // One reference belongs to the test and one to the window. Once the window lets go, the count
    // must fall back to 1.
    EXPECT_EQ(2u, waiting->getReferenceCount());

    window.reset();
    EXPECT_EQ(0, window.getNextSequence());
    EXPECT_EQ(0u, window.getPendingCount());
    EXPECT_EQ(1u, waiting->getReferenceCount());

    // A destroyed window lets go of its chunks as well.
    {
        lkUnreliableSendWindow other;
        other.add(waiting);
        EXPECT_EQ(2u, waiting->getReferenceCount());
    }
    EXPECT_EQ(1u, waiting->getReferenceCount());
}

// One row of the receive table: the numbers fed in, and what must come out of each list.
struct ArrivalCase {
    const char* name;
    std::vector<uint16_t> arrivals;
    std::vector<uint16_t> inOrder;  // delivered, in order
    std::vector<uint16_t> late;     // kept apart when late chunks are accepted
    // Wider than 16 bits so that it keeps growing over a wrap: after 65534, 65535, 0 it is 65536,
    // not 0.
    int32_t lastSequence;           // widened number of the newest delivered
};

// Empties one of the two lists and returns its numbers in the order taken. A null reference marks
// the end, so a second call on the same list gives an empty vector.
std::vector<uint16_t> Drain(lkUnreliableReceiveWindow& window, bool late) {
    std::vector<uint16_t> out;
    for (;;) {
        lkReference<lkDataChunk> chunk;
        if (late) window.takeLate(chunk);
        else window.takeInOrder(chunk);
        if (!chunk) return out;
        out.push_back(chunk->getSequenceNumber());
    }
}

TEST(UnreliableReceiveWindow, DeliversNewestWinsAndKeepsLateChunksApartOnlyWhenAsked) {
    // The rows fix the border at 32768. From 100, 32868 is newer but 32869 counts as older. From
    // 40000, 7232 is older but 7231 has wrapped and becomes 7231 + 65536 = 72767. A repeated
    // number goes to the late list, as the second 7 does.
    const std::vector<ArrivalCase> cases = {
        {"any first number is taken", {500, 499, 500}, {500}, {499, 500}, 500},
        {"a gap is never waited for", {3, 5, 4}, {3, 5}, {4}, 5},
        {"a duplicate of the newest is not delivered twice", {7, 7, 8, 8}, {7, 8}, {7, 8}, 8},
        {"0 after 65535 widens to 65536", {65534, 65535, 0, 65534}, {65534, 65535, 0}, {65534}, 65536},
        {"an old number from before a wrap", {65530, 10, 65531, 11}, {65530, 10, 11}, {65531}, 65547},
        {"a jump of exactly half the block is newer", {0, 32768}, {0, 32768}, {}, 32768},
        {"a step back of exactly half the block is older", {100, 32868, 100}, {100, 32868}, {100}, 32868},
        {"more than half the block ahead is from before a wrap", {100, 32869}, {100}, {32869}, 100},
        {"more than half the block behind has wrapped forward", {40000, 7231}, {40000, 7231}, {}, 72767},
        {"exactly half the block behind is older", {40000, 7232}, {40000}, {7232}, 40000},
    };
    for (const ArrivalCase& c : cases) {
        // Both passes expect the same in-order list and last number, so keeping late chunks must
        // not affect what is delivered in order.
        for (bool acceptLate : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (acceptLate ? ", late kept" : ", late dropped"));
            lkUnreliableReceiveWindow window;
            // -1 stands for nothing received yet, which keeps it apart from a received number 0.
            EXPECT_EQ(-1, window.getLastSequence().get());
            // add returns true even for a late chunk that is dropped, so its result does not tell
            // whether the chunk was kept.
            for (uint16_t s : c.arrivals) EXPECT_TRUE(window.add(Chunk(0, s), acceptLate));
            EXPECT_EQ(c.lastSequence, window.getLastSequence().get());
            EXPECT_EQ(c.inOrder, Drain(window, false));
            EXPECT_EQ(acceptLate ? c.late : std::vector<uint16_t>{}, Drain(window, true));
        }
    }
}

TEST(UnreliableReceiveWindow, TakesChunksOldestFirstAndGivesNullWhenEmpty) {
    lkUnreliableReceiveWindow window;
    // The reference starts out non-null, so finding it null afterwards shows that the call cleared
    // it.
    lkReference<lkDataChunk> out = Chunk(99);
    window.takeInOrder(out);
    EXPECT_FALSE(out);
    out = Chunk(99);
    window.takeLate(out);
    EXPECT_FALSE(out);

    // 10 and 11 are delivered in order, while 9 and 8 arrive too late. Oldest means first to
    // arrive: the late list gives 9 (tag 3) before 8, although 8 is the lower number.
    window.add(Chunk(1, 10), true);
    window.add(Chunk(2, 11), true);
    window.add(Chunk(3, 9), true);
    window.add(Chunk(4, 8), true);
    window.takeInOrder(out);
    ASSERT_TRUE(out);
    EXPECT_EQ(1, Tag(out));
    window.takeLate(out);
    ASSERT_TRUE(out);
    EXPECT_EQ(3, Tag(out));
    EXPECT_EQ(1u, window.getInOrderCount());
    EXPECT_EQ(1u, window.getLateCount());
}

TEST(UnreliableReceiveWindow, ResetAcceptsAnyNumberAgainAndReleasesBothLists) {
    lkUnreliableReceiveWindow window;
    lkReference<lkDataChunk> kept = Chunk(1, 40000);
    // One below 40000, so this chunk lands in the late list and the reset has something to release
    // in both.
    lkReference<lkDataChunk> late = Chunk(2, 39999);
    window.add(kept, true);
    window.add(late, true);
    EXPECT_EQ(2u, kept->getReferenceCount());
    EXPECT_EQ(2u, late->getReferenceCount());

    // Without the reset 0 would be a number from before 40000.
    window.reset();
    EXPECT_EQ(-1, window.getLastSequence().get());
    EXPECT_EQ(1u, kept->getReferenceCount());
    EXPECT_EQ(1u, late->getReferenceCount());
    window.add(Chunk(3, 0), false);
    // The value must be 0 and not 65536: measured from 40000, a 0 lies more than half the block
    // behind and would be widened as a wrapped number.
    EXPECT_EQ(0, window.getLastSequence().get());
    EXPECT_EQ((std::vector<uint16_t>{0}), Drain(window, false));

    {
        // The same two chunks fill both lists again, and this time the destructor has to release
        // them.
        lkUnreliableReceiveWindow other;
        other.add(kept, true);
        other.add(late, true);
    }
    EXPECT_EQ(1u, kept->getReferenceCount());
    EXPECT_EQ(1u, late->getReferenceCount());
}

// What one window sends, the other receives, over real datagrams.
TEST(UnreliableWindows, ChunksNumberedBySendingArriveInOrderAtTheReceiver) {
    lkUnreliableSendWindow sender;
    lkUnreliableReceiveWindow receiver;
    // Five chunks at two to a packet give three datagrams numbered {0, 1}, {2, 3} and {4}.
    for (uint8_t tag = 1; tag <= 5; ++tag) sender.add(Chunk(tag));
    std::vector<std::vector<uint8_t>> datagrams;
    // The loop ends because each packet has room for two chunks, so every pass lowers the pending
    // count.
    while (sender.getPendingCount() > 0) {
        lkPacket packet(1, CapacityFor(2));
        sender.writeTo(packet);
        std::vector<uint8_t> bytes(1256);
        // The vector shrinks to the serialized length. A length of 0 leaves it empty, which the
        // next line treats as failure.
        bytes.resize(packet.serialize(bytes.data(), uint32_t(bytes.size())));
        ASSERT_FALSE(bytes.empty());
        datagrams.push_back(bytes);
    }
    ASSERT_EQ(3u, datagrams.size());
    // The second datagram overtakes the first: its chunks win, the first's are late.
    for (size_t index : {size_t(1), size_t(0), size_t(2)}) {
        lkPacket packet;
        ASSERT_TRUE(packet.deserialize(datagrams[index].data(), uint32_t(datagrams[index].size())));
        lkReference<lkChunk> chunk;
        while (packet.getNextChunk(chunk))
            receiver.add(lkReference<lkDataChunk>(static_cast<lkDataChunk*>(chunk.get())), true);
    }
    // After {2, 3} the newest number is 3, so 0 and 1 are late, and 4 continues the order.
    EXPECT_EQ((std::vector<uint16_t>{2, 3, 4}), Drain(receiver, false));
    EXPECT_EQ((std::vector<uint16_t>{0, 1}), Drain(receiver, true));
}

}  // namespace
