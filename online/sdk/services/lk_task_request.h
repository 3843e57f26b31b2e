#pragma once
// A task request built in a buffer of the size its builder computed from the
// arguments: the service id as a raw byte, the task id as a UChar8, then the
// arguments, type-tagged. The first write that fails marks the request
// failed and later writes do nothing, so a request that cannot be built
// whole is never sent.
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/lobby/lk_task_byte_buffer.h"

#include <cstdint>

class lkRemoteTask;
class lkRemoteTaskManager;
class lkTaskResult;

class lkTaskRequest {
public:
    // The storage block of a task buffer adds its header and trailer room
    // to the data and must stay within 32 bits; a computed size past this
    // (only counts no caller could hold reach it) fails the request.
    static constexpr uint64_t kMaximumSize =
        0xFFFFFFFFull - lkTaskByteBuffer::HEADER_ROOM - lkTaskByteBuffer::TRAILER_ROOM;

    lkTaskRequest(uint8_t serviceId, uint8_t taskId, uint64_t size);
    ~lkTaskRequest();
    lkTaskRequest(const lkTaskRequest&) = delete;
    lkTaskRequest& operator=(const lkTaskRequest&) = delete;

    bool isOk() const { return m_ok; }
    uint8_t getServiceId() const { return m_serviceId; }
    uint8_t getTaskId() const { return m_taskId; }
    const lkReference<lkTaskByteBuffer>& getBuffer() const { return m_buffer; }

    // Runs write on the buffer while no write has failed; its result
    // becomes the request's.
    template <class Write>
    void write(Write&& writeInto) {
        if (m_ok) m_ok = writeInto(*buffer());
    }
    void addBool(bool value);
    void addUChar8(uint8_t value);
    void addUInt16(uint16_t value);
    void addUInt32(uint32_t value);
    void addUInt64(uint64_t value);
    // A null text goes out as the bare NaN tag.
    void addString(const char* text, uint32_t limit);

    // Sends the request unless a write failed or there is no manager (the
    // out task then stays null). When the manager accepts it, results, if
    // given, are attached with the capacity; a refusal leaves the failed
    // task in the out reference.
    void start(lkRemoteTaskManager* manager, lkReference<lkRemoteTask>& task, lkTaskResult* results = nullptr,
               uint32_t capacity = 0);

private:
    lkByteBuffer* buffer() const;

    uint8_t m_serviceId;
    uint8_t m_taskId;
    bool m_ok = false;
    lkReference<lkTaskByteBuffer> m_buffer;
};

// The bytes a String of text takes in a request sized this way: 0 for no
// text, its length plus 2 when a NUL lies within its first limit bytes,
// limit + 2 when none does.
uint32_t lkRequestStringSize(const char* text, uint32_t limit);

// Reads a Blob into at most capacity bytes of destination (none when it is
// null) and sets length to the number of bytes kept, never more than
// capacity. The part of a longer Blob that did not fit is stepped over, so
// the field after it still reads. False, with length 0, when the Blob
// cannot be read or its declared length runs past the buffer.
bool lkReadBlobInto(lkByteBuffer& buffer, void* destination, uint32_t capacity, uint32_t& length);
