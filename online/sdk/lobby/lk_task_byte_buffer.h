#pragma once
// The byte buffer in which task requests are built and lobby frames are
// received. Its storage block keeps room before and after the data, so the
// connection can put a frame header, cipher fill and MAC around a payload
// in place and decrypt a received frame where it lies.
#include "online/sdk/foundation/lk_byte_buffer.h"

#include <cstdint>

class lkTaskByteBuffer : public lkByteBuffer {
public:
    static constexpr uint32_t HEADER_ROOM = 31;
    static constexpr uint32_t TRAILER_ROOM = 24;

    // Capacity 0 starts in counting mode; the block comes with allocateData.
    explicit lkTaskByteBuffer(uint32_t capacity, bool typeChecked);
    ~lkTaskByteBuffer() override;

    // A block of capacity + 55 bytes, the data 31 bytes in; nothing when one exists.
    void allocateData() override;
    // Refused when the read or write position lies before the data.
    bool expand(uint32_t n) override;
    // Keeps the header and trailer room, drops the data bytes.
    void resize(uint32_t n) override;

    // Header room = min(n, 31).
    void setHeaderSize(uint32_t n);
    uint32_t getHeaderSize() const { return m_headerRoom; }
    uint32_t getTrailerSize() const { return m_trailerRoom; }
    // Data minus header room; null without a block.
    uint8_t* getHeaderStart() const;
    uint8_t* getStorage() const { return m_block; }
    uint32_t getStorageSize() const { return m_blockSize; }

    // Makes [pointer, pointer + length) inside the block the data; refused
    // (nothing changes) unless the pointer lies strictly inside the block and
    // the window does not pass its end.
    bool setData(uint8_t* pointer, uint32_t length);

    // Like lkByteBuffer's, but anywhere in the block, the header room included.
    bool setReadPosition(uint8_t* position);
    bool setWritePosition(uint8_t* position);

private:
    void allocateBlock(uint32_t capacity);

    uint8_t* m_block = nullptr;
    uint32_t m_blockSize = 0;
    uint32_t m_headerRoom = HEADER_ROOM;
    uint32_t m_trailerRoom = TRAILER_ROOM;
};
