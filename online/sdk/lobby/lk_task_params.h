#pragma once
// The parameter block in which a service builder writes a task's
// arguments. The buffer grows on demand; the first write that fails marks
// the block failed, later writes do nothing and the task manager refuses it.
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_reference.h"

#include <cstdint>

class lkByteBuffer;
class lkTaskByteBuffer;
class lkTaskResult;
class lkSerializable;
class lkUserAccountID;

class lkBufferParams : public lkAllocated {
public:
    // Room kept free after every value, besides the value itself.
    static constexpr uint32_t kReserveMargin = 73;
    // The smallest maximum size a block accepts.
    static constexpr uint32_t kMinimumSize = 76;

    lkBufferParams(uint32_t initialSize, uint32_t maximumSize);
    virtual ~lkBufferParams();
    lkBufferParams(const lkBufferParams&) = delete;
    lkBufferParams& operator=(const lkBufferParams&) = delete;

    // Makes room for a value of the given size plus the margin, growing the
    // buffer by at least the initial size and never past the maximum size.
    // False, and the block marked failed, when it cannot.
    bool reserve(uint32_t bytes, uint32_t fields);
    // Room for size more bytes (one more when tagged): grows by the growth
    // step, or the shortfall when larger, never past the maximum size.
    // False, and the block invalid, when it cannot.
    virtual bool ensureSpace(uint32_t size, bool tagged);

    bool isOk() const { return m_ok; }
    void setFailed() { m_ok = false; }
    // A write's result; a block once failed stays failed.
    void setResult(bool ok) { m_ok = m_ok && ok; }

    lkByteBuffer* getBuffer() const { return m_buffer; }
    uint32_t getInitialSize() const { return m_initialSize; }
    uint32_t getMaximumSize() const { return m_maximumSize; }
    bool isArrayOpen() const { return m_arrayOpen; }
    uint32_t getExpectedArrayElements() const { return m_expectedElements; }

    // Plain values: reserve, count one element of an open array, write.
    void addBool(bool value);
    void addChar8(char value);
    void addUChar8(uint8_t value);
    void addInt16(int16_t value);
    void addUInt16(uint16_t value);
    void addInt32(int32_t value);
    void addUInt32(uint32_t value);
    void addInt64(int64_t value);
    void addUInt64(uint64_t value);
    void addFloat32(float value);

    // An array of count untagged elements of the given tag and size; every
    // element must be added before the array ends.
    void addArrayStart(uint8_t elementTag, uint32_t count, uint32_t elementSize);
    void addArrayEnd();

protected:
    // Reserves one plain value and counts it against an open array.
    bool reserveValue(uint32_t bytes);

    uint32_t m_initialSize;
    uint32_t m_maximumSize;
    bool m_ok = true;
    lkByteBuffer* m_buffer = nullptr;
    bool m_arrayOpen = false;
    uint32_t m_expectedElements = 0;
};

class lkTaskParams : public lkBufferParams {
public:
    // The sizes every builder of the lobby side passes.
    static constexpr uint32_t kDefaultInitialSize = 1024;
    static constexpr uint32_t kDefaultMaximumSize = 524391;

    lkTaskParams(uint8_t serviceId, uint8_t taskId, uint32_t initialSize = kDefaultInitialSize,
                 uint32_t maximumSize = kDefaultMaximumSize);
    ~lkTaskParams() override;

    // Every request also keeps room for the frame around the parameters.
    bool ensureSpace(uint32_t size, bool tagged) override;

    void addString(const char* text, uint32_t limit);
    void addBlob(const void* data, uint32_t length);
    void addContextName(const char* name);
    // A name of up to 15 characters.
    void addString16(const char* name) { addContextName(name); }
    // The bare no-value tag.
    void addNaN();
    void addSerializable(const lkSerializable& object);
    void addUserAccountID(const lkUserAccountID& id);

    // The caller's results; attaching twice marks the block failed.
    void setTaskResults(lkTaskResult* results, uint32_t capacity);
    void setTaskResultPointers(lkTaskResult** pointers, uint32_t capacity);

    uint8_t getServiceId() const { return m_serviceId; }
    uint8_t getTaskId() const { return m_taskId; }
    lkTaskResult* getTaskResults() const { return m_results; }
    lkTaskResult** getTaskResultPointers() const { return m_resultPointers; }
    uint32_t getCapacity() const { return m_capacity; }
    const lkReference<lkTaskByteBuffer>& getTaskBuffer() const { return m_taskBuffer; }

private:
    bool attachResults();

    uint8_t m_serviceId;
    uint8_t m_taskId;
    lkTaskResult* m_results = nullptr;
    lkTaskResult** m_resultPointers = nullptr;
    uint32_t m_capacity = 0;
    lkReference<lkTaskByteBuffer> m_taskBuffer;
};
