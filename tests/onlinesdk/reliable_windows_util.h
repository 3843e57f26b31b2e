#pragma once
// Helpers of the reliable window tests: DATA chunks of a chosen size that
// carry an id, and the two windows talking through packets written to bytes
// and read back, the way two connections would.
#include "online/sdk/net/transport/lk_data_chunks.h"
#include "online/sdk/net/transport/lk_message.h"
#include "online/sdk/net/transport/lk_packet.h"
#include "online/sdk/net/transport/lk_reliable_receive_window.h"
#include "online/sdk/net/transport/lk_reliable_send_window.h"
#include "online/sdk/foundation/lk_byte_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace reliabletest {

using Bytes = std::vector<uint8_t>;
using Ids = std::vector<uint32_t>;
using Gaps = std::vector<std::pair<uint32_t, uint32_t>>;

constexpr uint32_t kTag = 0x5EED0313;
// Room for a whole window of chunks in one packet (the chunk area holds only
// records; the byte parts go to the payload area).
constexpr uint32_t kWide = 60000;

// A DATA chunk of exactly `size` serialised bytes (10 to 133, or 135 and
// more) whose byte part starts with the id, little-endian.
inline lkReference<lkDataChunk> Chunk(uint32_t id, uint32_t size = 100) {
    EXPECT_TRUE(size >= 10 && size != 134) << size;
    const uint32_t bytes = size <= 133 ? size - 6 : size - 7;
    Bytes part(bytes, 0xA7);
    for (int i = 0; i < 4; ++i) part[i] = uint8_t(id >> (8 * i));
    lkReference<lkMessage> message(new lkMessage(40, nullptr, 0, false, part.data(), bytes));
    lkReference<lkDataChunk> chunk(new lkDataChunk(message, 0));
    EXPECT_EQ(size, chunk->getSerializedSize());
    return chunk;
}

inline uint32_t IdOf(const lkReference<lkDataChunk>& chunk) {
    lkReference<lkByteBuffer> bytes;
    chunk->getMessage()->getByteBuffer(bytes);
    if (!bytes || bytes->getDataSize() < 4) return UINT32_MAX;
    const uint8_t* p = bytes->getData();
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline Bytes Write(const lkPacket& packet, uint32_t capacity) {
    Bytes out(capacity);
    out.resize(packet.serialize(out.data(), capacity));
    return out;
}

// What a datagram carries, read back from its bytes.
struct Received {
    std::vector<lkReference<lkDataChunk>> data;
    std::vector<lkReference<lkSAckChunk>> sacks;
};

inline Received Read(const Bytes& datagram) {
    Received got;
    lkPacket packet;
    EXPECT_TRUE(packet.deserialize(datagram.data(), uint32_t(datagram.size())));
    lkReference<lkChunk> chunk;
    while (packet.getNextChunk(chunk)) {
        if (chunk->getType() == LK_CHUNK_DATA)
            got.data.emplace_back(static_cast<lkDataChunk*>(chunk.get()));
        else if (chunk->getType() == LK_CHUNK_SACK)
            got.sacks.emplace_back(static_cast<lkSAckChunk*>(chunk.get()));
    }
    return got;
}

inline Ids IdsIn(const Bytes& datagram) {
    Ids ids;
    if (datagram.empty()) return ids;
    for (const auto& chunk : Read(datagram).data) ids.push_back(IdOf(chunk));
    return ids;
}

// The sender's next datagram; empty when fillPacket added nothing.
inline Bytes Fill(lkReliableSendWindow& sender, uint32_t capacity = kWide) {
    lkPacket packet(kTag, capacity);
    sender.fillPacket(packet);
    if (packet.isEmpty()) return {};
    return Write(packet, capacity);
}

inline Bytes SAckDatagram(uint16_t cumulativeAck, uint32_t window, const Gaps& gaps = {}) {
    lkReference<lkSAckChunk> sack(new lkSAckChunk(window, 0));
    sack->setCumulativeAck(cumulativeAck);
    for (const auto& [start, end] : gaps) sack->addGapBlock(start, end);
    lkPacket packet(kTag, 1256);
    EXPECT_TRUE(packet.addChunk(sack));
    return Write(packet, 1256);
}

// Applies the one SACK a datagram carries.
inline bool Apply(lkReliableSendWindow& sender, const Bytes& datagram, float* sample = nullptr) {
    Received got = Read(datagram);
    EXPECT_EQ(1u, got.sacks.size());
    if (got.sacks.size() != 1) return false;
    float roundTrip = -1.0f;
    const bool ok = sender.processSAck(got.sacks[0], roundTrip);
    if (sample) *sample = roundTrip;
    return ok;
}

// Every DATA chunk of the datagram into the receive window; true when each
// was accepted.
inline bool Deliver(lkReliableReceiveWindow& receiver, const Bytes& datagram) {
    bool all = true;
    for (const auto& chunk : Read(datagram).data) all = receiver.add(chunk) && all;
    return all;
}

// The receiver's pending SACK as a datagram; empty when there is none.
inline Bytes SAckOf(lkReliableReceiveWindow& receiver) {
    lkPacket packet(kTag, 1256);
    receiver.addSAckToPacket(packet);
    if (packet.isEmpty()) return {};
    return Write(packet, 1256);
}

inline Ids TakeAll(lkReliableReceiveWindow& receiver) {
    Ids ids;
    for (;;) {
        lkReference<lkDataChunk> chunk;
        receiver.takeNext(chunk);
        if (!chunk) return ids;
        ids.push_back(IdOf(chunk));
    }
}

inline Ids Range(uint32_t first, uint32_t last) {
    Ids ids;
    for (uint32_t i = first; i <= last; ++i) ids.push_back(i);
    return ids;
}

}  // namespace reliabletest
