#pragma once
// Lobby payloads written by hand for the task and dispatch tests: every field is a
// one-byte type tag and its little-endian value, as the lobby sends them.
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/lobby/lk_task_byte_buffer.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace taskwire {

struct Wire {
    std::vector<uint8_t> bytes;

    Wire& raw(std::initializer_list<uint8_t> values) {
        bytes.insert(bytes.end(), values);
        return *this;
    }
    Wire& le(uint64_t value, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
        return *this;
    }
    Wire& u8(uint8_t value) { return raw({3, value}); }
    Wire& u32(uint32_t value) { return raw({8}).le(value, 4); }
    Wire& u64(uint64_t value) { return raw({10}).le(value, 8); }
    Wire& i64(int64_t value) { return raw({9}).le(uint64_t(value), 8); }
    Wire& str(const std::string& text) {
        raw({16});
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
        return *this;
    }
    Wire& blob(const std::vector<uint8_t>& data) {
        raw({19}).u32(uint32_t(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    Wire& append(const Wire& other) {
        bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
        return *this;
    }
};

// A received frame as the connection hands it up: a type-checked task
// buffer whose data is exactly the payload.
inline lkReference<lkByteBuffer> Frame(const Wire& wire) {
    const uint32_t size = uint32_t(wire.bytes.size());
    lkReference<lkTaskByteBuffer> buffer = lkMakeReference<lkTaskByteBuffer>(size, true);
    if (size) buffer->writeBytes(wire.bytes.data(), size);
    return buffer;
}

// A task reply with code 0 and a records section in the buffer form: the
// count, then (when there are records) the count again and the records.
inline Wire RecordsReply(uint64_t transaction, uint32_t count, const Wire& records = Wire()) {
    Wire w;
    w.u64(transaction).u32(0).u8(0).u32(count);
    if (count) w.u32(count).append(records);
    return w;
}

inline std::vector<uint8_t> DataOf(const lkByteBuffer& buffer) {
    const uint8_t* data = buffer.getData();
    return data ? std::vector<uint8_t>(data, data + buffer.getDataSize()) : std::vector<uint8_t>();
}

}  // namespace taskwire
