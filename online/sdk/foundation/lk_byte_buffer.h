#pragma once
// The SDK's byte serialisation buffer. In a type-checked buffer every field
// is a one-byte type tag followed by its value; without type checking the
// value alone. Values are little-endian.
//
// A buffer without storage is in counting mode: writes only add their size
// to the capacity, so a size can be measured by the code that writes.
// Reads are bounded by the capacity; a read that fails leaves the value and
// the read position as they were (an embedded block before the field has
// been cut out of the buffer by then, see LK_TYPE_EMBEDDED_BLOB).
#include "online/sdk/foundation/lk_reference.h"

#include <cstddef>
#include <cstdint>

// Type tags of byte buffer fields and type codes of bit buffer values.
enum lkDataType : uint8_t {
    LK_TYPE_NO_TYPE = 0,
    LK_TYPE_BOOL = 1,
    LK_TYPE_CHAR8 = 2,
    LK_TYPE_UCHAR8 = 3,
    LK_TYPE_WCHAR16 = 4,
    LK_TYPE_INT16 = 5,
    LK_TYPE_UINT16 = 6,
    LK_TYPE_INT32 = 7,
    LK_TYPE_UINT32 = 8,
    LK_TYPE_INT64 = 9,
    LK_TYPE_UINT64 = 10,
    LK_TYPE_RANGED_INT32 = 11,
    LK_TYPE_RANGE_UINT32 = 12,
    LK_TYPE_FLOAT32 = 13,
    LK_TYPE_FLOAT64 = 14,
    LK_TYPE_RANGE_FLOAT32 = 15,
    LK_TYPE_STRING = 16,
    LK_TYPE_STRING_ALT = 17,
    LK_TYPE_MULTIBYTE_STRING = 18,
    LK_TYPE_BLOB = 19,
    LK_TYPE_NAN = 20,
    LK_TYPE_FULL_TYPE = 21,
    // Three UInt32 fields (unused, expanded length, stored length), then
    // the stored bytes; readers splice it out.
    LK_TYPE_EMBEDDED_BLOB = 22,
    LK_TYPE_UNKNOWN = 23,
    // An array is tagged with its element tag plus this.
    LK_TYPE_ARRAY_BASE = 100,
};

class lkByteBuffer : public lkReferencable {
public:
    // Capacity n: n bytes of storage owned by the buffer; 0 starts counting mode.
    explicit lkByteBuffer(uint32_t capacity = 0, bool typeChecked = false);
    ~lkByteBuffer() override;
    lkByteBuffer(const lkByteBuffer&) = delete;
    lkByteBuffer& operator=(const lkByteBuffer&) = delete;

    // Allocates capacity bytes when no storage exists; positions to its start.
    virtual void allocateData();
    // Raises the capacity by n, keeping contents and positions.
    virtual bool expand(uint32_t n);
    // New storage of n bytes, positions at its start; old contents dropped.
    virtual void resize(uint32_t n);
    void allocateBuffer() { allocateData(); }
    bool extendBuffer(uint32_t extra) { return expand(extra); }
    void reallocateBuffer(uint32_t capacity) { resize(capacity); }

    bool isTypeChecked() const { return m_typeChecked != 0; }
    void setTypeChecked(bool typeChecked) { m_typeChecked = typeChecked ? 1 : 0; }

    uint32_t getCapacity() const { return m_capacity; }
    uint8_t* getData() const { return m_data; }
    uint8_t* getReadPosition() const { return m_read; }
    uint8_t* getWritePosition() const { return m_write; }
    bool isCounting() const { return m_data == nullptr; }
    // Write position minus data start.
    uint32_t getDataSize() const;
    // Capacity minus (read position minus data start); 0 without storage.
    uint32_t getUnreadSize() const;
    // Free room for writes: capacity minus (write position minus data start).
    uint32_t getFreeSize() const;
    // Position moves within [data, data + capacity]; false (unchanged) outside.
    bool setReadPosition(uint8_t* position);
    bool setWritePosition(uint8_t* position);

    // The next type tag without advancing; 0 when not type-checked or empty.
    uint8_t peekDataType() const;

    // Checks and consumes one tag (true at once when not type-checked). An
    // embedded block in its place is spliced out first.
    bool readDataType(uint8_t expected);

    bool readBool(uint8_t& value);
    bool readChar8(char& value);
    bool readInt16(int16_t& value);
    bool readUInt16(uint16_t& value);
    bool readFloat32(float& value);
    bool readBool(bool& value);
    bool readUChar8(uint8_t& value);
    bool readInt32(int32_t& value);
    bool readUInt32(uint32_t& value);
    bool readInt64(int64_t& value);
    bool readUInt64(uint64_t& value);
    bool readBytes(void* destination, uint32_t length);
    // Consumes the whole string; keeps limit - 1 bytes and always sets
    // destination[limit - 1] to NUL.
    bool readString(char* destination, uint32_t limit);
    // length: in, the destination's capacity; out, the declared length.
    bool readBlob(void* destination, uint32_t& length);
    // Characters of the next String (its NUL not counted); nothing consumed.
    bool readStringLength(uint32_t& length);
    // The whole next Blob in a new block of SDK memory (lkDeallocate);
    // null and false when it cannot be read whole.
    bool readBlobAllocate(uint8_t*& block, uint32_t& length);
    bool readArrayStart(uint8_t expectedElementTag, uint32_t& count);
    void readArrayEnd();

    bool writeBool(bool value);
    bool writeChar8(char value);
    bool writeUChar8(uint8_t value);
    bool writeInt16(int16_t value);
    bool writeUInt16(uint16_t value);
    bool writeInt32(int32_t value);
    bool writeUInt32(uint32_t value);
    bool writeInt64(int64_t value);
    bool writeUInt64(uint64_t value);
    // 2147483648.0 is the no-value marker, as 0x7FFFFFFF is for Int32.
    bool writeFloat32(float value);
    bool writeBytes(const void* source, uint32_t length);
    bool writeString(const char* text, uint32_t limit);
    bool writeBlob(const void* data, uint32_t length);
    bool writeNoType();
    // The bare no-value tag; only in a type-checked buffer.
    bool writeNaN();
    bool writeArrayStart(uint8_t elementTag, uint32_t count, uint32_t elementSize);
    void writeArrayEnd();

protected:
    struct NoStorage {};
    // For derived buffers that manage their own storage.
    lkByteBuffer(uint32_t capacity, bool typeChecked, NoStorage);

    // Room check and counting in one: true when `size` more bytes may be
    // written (in counting mode the size is added to the capacity).
    bool reserveWrite(uint32_t size);
    // A type-checked write of the type's NaN value is the bare tag 20.
    bool writeTyped(uint8_t tag, uint64_t value, uint32_t size, bool isNaN);
    // With nanValue given, a bare tag 20 in place of the tag reads as it.
    bool readTyped(uint8_t tag, uint32_t size, const uint64_t* nanValue, uint64_t& value);
    // All of the field at once, or nothing.
    bool writeRaw(const void* bytes, uint32_t size);
    // Cuts the embedded block whose tag is at `tag` out of the buffer; the
    // read position goes to the cut. False, nothing changed, when the
    // block is not whole.
    bool spliceEmbeddedBlock(uint8_t* tag);
    // Splices out every embedded block at the read position.
    bool spliceLeadingBlocks();
    // Unread bytes from the read position up to data + capacity.
    uint32_t unread() const;

    uint32_t m_capacity = 0;
    uint8_t* m_data = nullptr;
    uint8_t* m_read = nullptr;
    uint8_t* m_write = nullptr;
    uint8_t m_typeChecked = 0;
    uint8_t m_savedTypeChecked = 0;
    uint8_t m_ownsData = 0;
};
