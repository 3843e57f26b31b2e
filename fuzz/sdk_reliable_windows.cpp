// The reliable windows fed peer datagrams off the network: the DATA chunks
// go to a receive window, the SACKs to a send window holding chunks of its
// own, between packets the sender writes and the clock moves. Whatever
// comes in, the windows stay in order and every walk ends.
//
// Input: a record per step, {u8 op, u16 length, length bytes}; op & 3 is
// 0 a datagram to read, 1 the sender's packet looped through the receiver
// and its SACK back, 2 the clock moved by (op >> 2) x 50 ms, 3 more chunks
// for the sender (op >> 2 of them, of 10 + the first byte's value bytes).
#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/net/transport/lk_chunk.h"
#include "online/sdk/net/transport/lk_data_chunks.h"
#include "online/sdk/net/transport/lk_message.h"
#include "online/sdk/net/transport/lk_packet.h"
#include "online/sdk/net/transport/lk_reliable_receive_window.h"
#include "online/sdk/net/transport/lk_reliable_send_window.h"

#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t kCapacity = 1256;

struct Pair {
    lkReliableSendWindow sender;
    lkReliableReceiveWindow receiver;
    int32_t lastDelivered = -1;

    void check() const {
        if (sender.getCumulativeTsnAck() > lkSequenceNumber(sender.getNextTsn().get() - 1)) std::abort();
        if (receiver.getDeliveredTsn() > receiver.getCumulativeTsn()) std::abort();
        if (receiver.getCumulativeTsn() > receiver.getHighestTsn()) std::abort();
        if (receiver.getBufferedBytes() < 0) std::abort();
    }

    void drain() {
        for (;;) {
            lkReference<lkDataChunk> chunk;
            receiver.takeNext(chunk);
            if (!chunk) break;
            // Strictly the next TSN, its low bits on the chunk.
            if (receiver.getDeliveredTsn().get() != lastDelivered + 1) std::abort();
            lastDelivered = receiver.getDeliveredTsn().get();
            if (chunk->getSequenceNumber() != uint16_t(uint32_t(lastDelivered) & 0xFFFFu)) std::abort();
        }
    }

    void read(const uint8_t* data, uint32_t size) {
        lkPacket packet;
        if (!packet.deserialize(data, size)) return;
        lkReference<lkChunk> chunk;
        while (packet.getNextChunk(chunk)) {
            if (chunk->getType() == LK_CHUNK_DATA) {
                receiver.add(lkReference<lkDataChunk>(static_cast<lkDataChunk*>(chunk.get())));
            } else if (chunk->getType() == LK_CHUNK_SACK) {
                float sample = 0;
                sender.processSAck(lkReference<lkSAckChunk>(static_cast<lkSAckChunk*>(chunk.get())), sample);
                if (sample < 0) std::abort();
            }
        }
    }

    // The sender's next packet through the receiver, and the receiver's SACK
    // back, both as bytes.
    void loop() {
        std::vector<uint8_t> buffer(kCapacity);
        lkPacket out(1, kCapacity);
        sender.fillPacket(out);
        if (!out.isEmpty()) read(buffer.data(), out.serialize(buffer.data(), kCapacity));
        lkPacket ack(1, kCapacity);
        receiver.addSAckToPacket(ack);
        if (!ack.isEmpty()) read(buffer.data(), ack.serialize(buffer.data(), kCapacity));
    }

    void addChunks(uint32_t count, uint32_t size) {
        const std::vector<uint8_t> bytes(size, 0x5A);
        for (uint32_t i = 0; i < count; ++i) {
            lkReference<lkMessage> message(new lkMessage(40, nullptr, 0, false, bytes.data(), size));
            if (!sender.add(lkReference<lkDataChunk>(new lkDataChunk(message, 0)))) break;
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 70000) return 0;
    Pair pair;
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t op = data[at];
        const uint32_t length = uint32_t(data[at + 1]) | uint32_t(data[at + 2]) << 8;
        at += 3;
        const uint32_t n = uint32_t(size - at) < length ? uint32_t(size - at) : length;
        const uint8_t* bytes = data + at;
        at += n;
        switch (op & 3) {
        case 0: pair.read(bytes, n); break;
        case 1: pair.loop(); break;
        case 2: lkPlatform::advanceClock(int64_t(op >> 2) * 50000); break;
        case 3: pair.addChunks(op >> 2, 10u + (n ? bytes[0] : 0u)); break;
        }
        pair.drain();
        pair.check();
    }
    lkPlatform::resetClock();
    return 0;
}
