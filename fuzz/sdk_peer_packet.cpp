// Peer datagrams as they come off the network: any length, any bytes. A
// packet that reads is written again and reads back to the same bytes; every
// chunk kind also reads the bytes on its own, never past their end.
#include "online/sdk/net/transport/lk_chunk.h"
#include "online/sdk/net/transport/lk_data_chunks.h"
#include "online/sdk/net/transport/lk_handshake_chunks.h"
#include "online/sdk/net/transport/lk_message.h"
#include "online/sdk/net/transport/lk_packet.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Writes every chunk of `read` into a new packet and returns its bytes; the
// chunks are taken out of `read`.
std::vector<uint8_t> Rewrite(lkPacket& read) {
    const uint32_t capacity = 70000;
    lkPacket built(read.getVerificationTag(), capacity);
    lkReference<lkChunk> chunk;
    while (read.getNextChunk(chunk)) {
        if (!built.addChunk(chunk)) std::abort();
    }
    std::vector<uint8_t> out(capacity);
    out.resize(built.serialize(out.data(), capacity));
    return out;
}

void ReadAlone(const lkReference<lkChunk>& chunk, const uint8_t* data, uint32_t size) {
    // A SACK may end up to its 3 skipped bytes past the area; nothing else
    // may. (Reading takes the type from the bytes, so ask before.)
    const uint32_t slack = chunk->getType() == LK_CHUNK_SACK ? 3 : 0;
    uint32_t offset = 0;
    const bool read = chunk->deserialize(data, size, offset);
    if (read ? offset > size + slack : offset != 0) std::abort();
    if (read) {
        std::vector<uint8_t> out(chunk->getSerializedSize() + 16);
        chunk->serialize(out.data(), uint32_t(out.size()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 70000) return 0;
    const uint32_t n = uint32_t(size);

    lkPacket packet;
    if (packet.deserialize(data, n)) {
        // The first rewrite drops what is not written again (filler bytes,
        // unclaimed payload, INIT_ACK cookies kept opaque); after that the
        // bytes are stable.
        const std::vector<uint8_t> once = Rewrite(packet);
        if (once.size() < 6) std::abort();
        std::vector<uint8_t> padded = once;
        padded.push_back(0);  // a bare header is too short to read
        lkPacket again;
        if (!again.deserialize(padded.data(), uint32_t(padded.size()))) std::abort();
        if (Rewrite(again) != once) std::abort();
    }

    for (int t = 0; t < 256; ++t) {
        lkReference<lkChunk> chunk = lkCreateChunk(uint8_t(t));
        if (chunk) ReadAlone(chunk, data, n);
    }

    // DATA with the input split into a chunk area and a payload area.
    const uint32_t split = n / 2;
    lkDataChunk dataChunk;
    uint32_t offset = 0, payloadOffset = 0;
    if (dataChunk.deserialize(data, split, offset, data + split, n - split, payloadOffset)) {
        if (offset > split || payloadOffset > n - split || !dataChunk.getMessage()) std::abort();
    } else if (offset != 0 || payloadOffset != 0) {
        std::abort();
    }

    lkCookie cookie;
    offset = 0;
    if (cookie.deserialize(data, n, offset) != (offset == 40)) std::abort();
    return 0;
}
