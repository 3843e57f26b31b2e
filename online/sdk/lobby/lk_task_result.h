#pragma once
// Bases of the records that task replies are read into, and the few
// records the foundation itself defines.
#include "online/sdk/foundation/lk_reference.h"

#include <cstddef>
#include <cstdint>

class lkByteBuffer;
class lkJSON;

// A record read from a reply. The task machinery steps through the
// caller's array with sizeOf, so every concrete class reports its own size.
class lkTaskResult : public virtual lkReferencable {
public:
    ~lkTaskResult() override = default;
    // Reads one record in wire order; false at the first field that fails.
    virtual bool deserialize(lkByteBuffer& buffer) = 0;
    virtual size_t sizeOf() const = 0;
};

// A record that the client also sends.
class lkSerializable : public virtual lkReferencable {
public:
    ~lkSerializable() override = default;
    virtual bool serialize(lkByteBuffer& buffer) const = 0;
    // Serialises into a counting, type-checked buffer and returns the
    // count; 0xFFFFFFFF when that fails or passes 0x7FFFFFFF.
    virtual uint32_t getSerializedSize() const;
};

// A record that can also come as JSON text.
class lkJSONTaskResult : public lkTaskResult {
public:
    virtual bool readFromJSON(const lkJSON& value) = 0;

    // A member that is a number or a string holding a decimal number.
    static bool readUInt32(const lkJSON& object, const char* name, uint32_t& value);
    static bool readUInt64(const lkJSON& object, const char* name, uint64_t& value);
    // A string member holding Base64; quotes and backslashes around the
    // text are stripped. At most capacity bytes are written.
    static bool readBase64(const lkJSON& object, const char* name, uint8_t* destination,
                           uint32_t capacity, uint32_t& length);
};

// One String read into the caller's buffer, cut to its capacity; sent as
// the same String.
class lkStringResult : public lkTaskResult, public lkSerializable {
public:
    lkStringResult(char* buffer, uint32_t capacity) : m_buffer(buffer), m_capacity(capacity) {}

    bool deserialize(lkByteBuffer& buffer) override;
    bool serialize(lkByteBuffer& buffer) const override;
    size_t sizeOf() const override { return sizeof(lkStringResult); }

    const char* getString() const { return m_buffer; }
    uint32_t getCapacity() const { return m_capacity; }

private:
    char* m_buffer;
    uint32_t m_capacity;
};

// One JSON value of text[0, length): a number, or a string holding one.
bool lkJsonToUInt32(const char* text, uint32_t length, uint32_t& value);
bool lkJsonToInt64(const char* text, uint32_t length, int64_t& value);
// A JSON string holding Base64 (quotes and backslashes around it
// stripped), decoded into output; length, when given, gets the count.
bool lkJsonToBytes(const char* text, uint32_t length, uint8_t* output, uint32_t outputSize, uint32_t* decodedLength);

// A ban on one feature of the game: UInt64, then UInt32.
class lkFeatureBanInfo : public lkTaskResult {
public:
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkFeatureBanInfo); }

    uint64_t getFirstValue() const { return m_firstValue; }
    uint32_t getSecondValue() const { return m_secondValue; }

    uint64_t m_firstValue = 0;
    uint32_t m_secondValue = 0;
};
