#include "online/sdk/lobby/lk_task_byte_buffer.h"

#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/foundation/lk_memory.h"

#include <cstring>

lkTaskByteBuffer::lkTaskByteBuffer(uint32_t capacity, bool typeChecked)
    : lkByteBuffer(capacity, typeChecked, NoStorage{}) {
    if (capacity > 0) allocateBlock(capacity);
}

lkTaskByteBuffer::~lkTaskByteBuffer() { lkDeallocate(m_block); }

void lkTaskByteBuffer::allocateBlock(uint32_t capacity) {
    m_blockSize = capacity + HEADER_ROOM + TRAILER_ROOM;
    m_block = static_cast<uint8_t*>(lkAllocate(m_blockSize));
    m_headerRoom = HEADER_ROOM;
    m_trailerRoom = TRAILER_ROOM;
    m_capacity = capacity;
    m_data = m_read = m_write = m_block + HEADER_ROOM;
    m_ownsData = 0;  // the data lies inside the block, which this class frees
}

void lkTaskByteBuffer::allocateData() {
    if (m_block || m_capacity == 0) return;
    if (uint64_t(m_capacity) + HEADER_ROOM + TRAILER_ROOM > UINT32_MAX) {
        lkLogMessage("task buffer: %u bytes are too many", unsigned(m_capacity));
        return;
    }
    allocateBlock(m_capacity);
}

bool lkTaskByteBuffer::expand(uint32_t n) {
    if (!m_block) {
        if (n == 0 || uint64_t(n) + HEADER_ROOM + TRAILER_ROOM > UINT32_MAX) return false;
        allocateBlock(n);
        return true;
    }
    if (m_read < m_data || m_write < m_data) {
        lkLogMessage("task buffer: cannot expand while a position lies in the header room");
        return false;
    }
    if (uint64_t(m_blockSize) + n > UINT32_MAX) return false;
    const uint32_t blockSize = m_blockSize + n;
    uint8_t* block = static_cast<uint8_t*>(lkAllocate(blockSize));
    std::memcpy(block, m_block, m_blockSize);
    uint8_t* data = block + (m_data - m_block);
    m_read = data + (m_read - m_data);
    m_write = data + (m_write - m_data);
    m_data = data;
    m_capacity += n;
    lkDeallocate(m_block);
    m_block = block;
    m_blockSize = blockSize;
    return true;
}

void lkTaskByteBuffer::resize(uint32_t n) {
    if (!m_block) {
        m_capacity = n;
        allocateData();
        return;
    }
    const uint32_t header = uint32_t(m_data - m_block);
    const uint32_t trailer = m_blockSize - header - m_capacity;
    const uint64_t size = uint64_t(header) + n + trailer;
    if (size > UINT32_MAX) return;
    uint8_t* block = static_cast<uint8_t*>(lkAllocate(uint32_t(size)));
    std::memcpy(block, m_block, header);
    std::memcpy(block + header + n, m_data + m_capacity, trailer);
    lkDeallocate(m_block);
    m_block = block;
    m_blockSize = uint32_t(size);
    m_capacity = n;
    m_data = m_read = m_write = block + header;
}

void lkTaskByteBuffer::setHeaderSize(uint32_t n) { m_headerRoom = n < HEADER_ROOM ? n : HEADER_ROOM; }

uint8_t* lkTaskByteBuffer::getHeaderStart() const {
    if (!m_block) return nullptr;
    // Never before the block, also after setData moved the data near its start.
    const uint32_t before = uint32_t(m_data - m_block);
    return m_data - (m_headerRoom < before ? m_headerRoom : before);
}

bool lkTaskByteBuffer::setData(uint8_t* pointer, uint32_t length) {
    if (!m_block || !pointer) return false;
    uint8_t* end = m_block + m_blockSize;
    if (pointer <= m_block || pointer >= end || uint64_t(end - pointer) < length) {
        lkLogMessage("task buffer: data window outside the block");
        return false;
    }
    m_data = m_read = m_write = pointer;
    m_capacity = length;
    return true;
}

bool lkTaskByteBuffer::setReadPosition(uint8_t* position) {
    if (!m_block || position < m_block || position > m_block + m_blockSize) return false;
    m_read = position;
    return true;
}

bool lkTaskByteBuffer::setWritePosition(uint8_t* position) {
    if (!m_block || position < m_block || position > m_block + m_blockSize) return false;
    m_write = position;
    return true;
}
