#include "online/sdk/lobby/lk_task_params.h"

#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/lobby/lk_task_byte_buffer.h"
#include "online/sdk/lobby/lk_task_result.h"
#include "online/sdk/lobby/lk_user_account_id.h"

#include <algorithm>
#include <cstring>

lkBufferParams::lkBufferParams(uint32_t initialSize, uint32_t maximumSize)
    : m_initialSize(initialSize), m_maximumSize(std::max(maximumSize, kMinimumSize)) {}

lkBufferParams::~lkBufferParams() = default;

bool lkBufferParams::reserve(uint32_t bytes, uint32_t /*fields*/) { return ensureSpace(bytes, true); }

bool lkBufferParams::ensureSpace(uint32_t size, bool tagged) {
    if (!m_buffer) {
        m_ok = false;
        return false;
    }
    const uint64_t need = uint64_t(size) + (tagged ? 1 : 0);
    const uint64_t capacity = m_buffer->getCapacity();
    const uint64_t used = m_buffer->getDataSize();
    const uint64_t room = capacity > used ? capacity - used : 0;
    if (need <= room) return true;
    const uint64_t shortfall = need - room;
    const uint64_t headroom = capacity < m_maximumSize ? m_maximumSize - capacity : 0;
    if (headroom < shortfall) {
        lkLogMessage("lkBufferParams: %u more bytes pass the maximum of %u", unsigned(shortfall),
                     unsigned(m_maximumSize));
        m_ok = false;
        return false;
    }
    const uint64_t grow = std::max(std::min<uint64_t>(m_initialSize, headroom), shortfall);
    lkLogMessage("lkBufferParams: growing by %u bytes", unsigned(grow));
    if (!m_buffer->extendBuffer(uint32_t(grow))) {
        lkLogMessage("lkBufferParams: growth by %u bytes failed", unsigned(grow));
        m_ok = false;
        return false;
    }
    return true;
}

bool lkBufferParams::reserveValue(uint32_t bytes) {
    if (!reserve(bytes, 1)) return false;
    if (m_arrayOpen) {
        // An element past the announced count would break the array.
        if (m_expectedElements == 0) {
            m_ok = false;
            return false;
        }
        --m_expectedElements;
    }
    return m_ok;
}

void lkBufferParams::addBool(bool value) {
    if (reserveValue(1)) setResult(m_buffer->writeBool(value));
}

void lkBufferParams::addChar8(char value) {
    if (reserveValue(1)) setResult(m_buffer->writeChar8(value));
}

void lkBufferParams::addFloat32(float value) {
    if (reserveValue(4)) setResult(m_buffer->writeFloat32(value));
}

void lkBufferParams::addUChar8(uint8_t value) {
    if (reserveValue(1)) setResult(m_buffer->writeUChar8(value));
}

void lkBufferParams::addInt16(int16_t value) {
    if (reserveValue(2)) setResult(m_buffer->writeInt16(value));
}

void lkBufferParams::addUInt16(uint16_t value) {
    if (reserveValue(2)) setResult(m_buffer->writeUInt16(value));
}

void lkBufferParams::addInt32(int32_t value) {
    if (reserveValue(4)) setResult(m_buffer->writeInt32(value));
}

void lkBufferParams::addUInt32(uint32_t value) {
    if (reserveValue(4)) setResult(m_buffer->writeUInt32(value));
}

void lkBufferParams::addInt64(int64_t value) {
    if (reserveValue(8)) setResult(m_buffer->writeInt64(value));
}

void lkBufferParams::addUInt64(uint64_t value) {
    if (reserveValue(8)) setResult(m_buffer->writeUInt64(value));
}

void lkBufferParams::addArrayStart(uint8_t elementTag, uint32_t count, uint32_t elementSize) {
    if (m_arrayOpen) {
        setFailed();
        return;
    }
    // The array's marker byte, its typed total length and its bare count.
    if (reserve(10, 1) && m_ok) {
        setResult(m_buffer->writeArrayStart(elementTag, count, elementSize));
        if (m_ok) {
            m_arrayOpen = true;
            m_expectedElements = count;
        }
    }
}

void lkBufferParams::addArrayEnd() {
    if (!m_arrayOpen) {
        setFailed();
        return;
    }
    // Elements still expected stay counted, so the task manager refuses
    // an array that was cut short.
    m_buffer->writeArrayEnd();
    m_arrayOpen = false;
}

lkTaskParams::lkTaskParams(uint8_t serviceId, uint8_t taskId, uint32_t initialSize, uint32_t maximumSize)
    : lkBufferParams(initialSize, maximumSize), m_serviceId(serviceId), m_taskId(taskId) {
    const uint32_t capacity = std::min(std::max(initialSize, kMinimumSize), m_maximumSize);
    m_taskBuffer = lkMakeReference<lkTaskByteBuffer>(capacity, true);
    m_buffer = m_taskBuffer.get();
    if (!m_buffer->getData()) {
        m_ok = false;
        return;
    }
    setResult(m_buffer->writeBytes(&m_serviceId, 1));
    setResult(m_buffer->writeUChar8(m_taskId));
}

bool lkTaskParams::ensureSpace(uint32_t size, bool tagged) {
    const uint64_t padded = uint64_t(size) + kReserveMargin;
    if (padded > UINT32_MAX) {
        m_ok = false;
        return false;
    }
    return lkBufferParams::ensureSpace(uint32_t(padded), tagged);
}

void lkTaskParams::addNaN() {
    if (m_arrayOpen) {
        lkLogMessage("lkTaskParams: no-value marker inside an array");
        setFailed();
        return;
    }
    if (ensureSpace(0, true) && m_ok) setResult(m_buffer->writeNaN());
}

lkTaskParams::~lkTaskParams() {
    m_buffer = nullptr;
}

void lkTaskParams::addString(const char* text, uint32_t limit) {
    if (!text || m_arrayOpen) {
        lkLogMessage("lkTaskParams: string refused");
        setFailed();
        return;
    }
    const uint32_t length = uint32_t(strnlen(text, limit));
    if (length == limit) lkLogMessage("lkTaskParams: string without a NUL in its %u bytes", unsigned(limit));
    if (reserve(length + 1, 1) && m_ok) setResult(m_buffer->writeString(text, limit));
}

void lkTaskParams::addBlob(const void* data, uint32_t length) {
    if (!data || m_arrayOpen || length > 0xFFFFFFFFu - 5) {
        lkLogMessage("lkTaskParams: blob refused");
        setFailed();
        return;
    }
    if (reserve(length + 5, 1) && m_ok) setResult(m_buffer->writeBlob(data, length));
}

void lkTaskParams::addContextName(const char* name) {
    if (m_arrayOpen) {
        lkLogMessage("lkTaskParams: a name inside an array");
        setFailed();
        return;
    }
    if (ensureSpace(16, true) && m_ok) setResult(m_buffer->writeString(name, 16));
    else setFailed();
}

void lkTaskParams::addSerializable(const lkSerializable& object) {
    if (m_arrayOpen) {
        setFailed();
        return;
    }
    const uint32_t size = object.getSerializedSize();
    // The object writes its own tags, and a failed measure (0xFFFFFFFF) fails here.
    if (ensureSpace(size, false) && m_ok) m_ok = object.serialize(*m_buffer);
}

void lkTaskParams::addUserAccountID(const lkUserAccountID& id) {
    if (m_arrayOpen) {
        setFailed();
        return;
    }
    if (reserve(id.getSerializedSize(), 2) && m_ok) setResult(id.serialize(*m_buffer));
}

bool lkTaskParams::attachResults() {
    if (m_results || m_resultPointers) {
        lkLogMessage("lkTaskParams: results attached twice");
        setFailed();
        return false;
    }
    return true;
}

void lkTaskParams::setTaskResults(lkTaskResult* results, uint32_t capacity) {
    if (!attachResults()) return;
    m_results = results;
    m_capacity = capacity;
}

void lkTaskParams::setTaskResultPointers(lkTaskResult** pointers, uint32_t capacity) {
    if (!attachResults()) return;
    m_resultPointers = pointers;
    m_capacity = capacity;
}
