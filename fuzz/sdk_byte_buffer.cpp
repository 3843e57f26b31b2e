// Lobby replies and pushed messages are read field by field from a typed
// byte buffer: every typed read, strings, blobs and arrays over any bytes
// must stay inside the buffer and keep their promises. An embedded block
// met by a typed read is cut out of the buffer, which then shrinks.
//
// Input: mode byte (bit 0 type-checked, bit 1 a task buffer with a window,
// bits 2-7 the first read), string limit, blob capacity, then the bytes.
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/lobby/lk_task_byte_buffer.h"

#include <cstdlib>
#include <cstring>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void ReadAll(lkByteBuffer& buffer, uint32_t first, uint32_t limit, uint32_t blobCapacity) {
    char text[256];
    uint8_t blob[256];
    for (uint32_t step = first; buffer.getUnreadSize() > 0; ++step) {
        uint8_t* const before = buffer.getReadPosition();
        const uint32_t unreadBefore = buffer.getUnreadSize();
        const uint32_t capacityBefore = buffer.getCapacity();
        // A splice replaces the storage: positions from before it mean nothing.
        auto spliced = [&] { return buffer.getCapacity() != capacityBefore; };
        bool ok = false;
        switch (step % 19) {
            case 0: { uint8_t v; ok = buffer.readBool(v); break; }
            case 1: { uint8_t v; ok = buffer.readUChar8(v); break; }
            case 2: { uint16_t v; ok = buffer.readUInt16(v); break; }
            case 3: { int32_t v; ok = buffer.readInt32(v); break; }
            case 4: { uint32_t v; ok = buffer.readUInt32(v); break; }
            case 5: { int64_t v; ok = buffer.readInt64(v); break; }
            case 6: { uint64_t v; ok = buffer.readUInt64(v); break; }
            case 7: {
                std::memset(text, 'x', sizeof text);
                ok = buffer.readString(text, limit);
                if (ok) Check(text[limit - 1] == '\0' && std::memchr(text, 0, limit) != nullptr);
                break;
            }
            case 8: {
                uint32_t length = blobCapacity;
                ok = buffer.readBlob(blob, length);
                if (ok && !spliced()) {
                    const uint32_t copied = length < blobCapacity ? length : blobCapacity;
                    Check(uint32_t(buffer.getReadPosition() - before) <= copied + 6);
                }
                if (!ok && length == 0 && !spliced()) Check(buffer.getReadPosition() == before);
                break;
            }
            case 9: {
                uint32_t length = 0;
                ok = buffer.readBlob(nullptr, length);
                if (!spliced()) Check(buffer.getReadPosition() == before);
                ok = false;  // asks only; move on below
                break;
            }
            case 10: {
                uint32_t count = 0;
                const uint8_t tag = buffer.getUnreadSize() ? uint8_t(*before - LK_TYPE_ARRAY_BASE) : 0;
                const bool typed = buffer.isTypeChecked();
                ok = buffer.readArrayStart(tag, count);
                if (ok) {
                    Check(!buffer.isTypeChecked());
                    for (uint32_t i = 0; i < count && i < 64; ++i) {
                        uint32_t v;
                        if (!buffer.readUInt32(v)) break;
                    }
                    buffer.readArrayEnd();
                } else {
                    Check(count == 0);
                }
                Check(buffer.isTypeChecked() == typed);
                break;
            }
            case 11: { (void)buffer.peekDataType(); Check(buffer.getReadPosition() == before); break; }
            case 13: { char v; ok = buffer.readChar8(v); break; }
            case 14: { int16_t v; ok = buffer.readInt16(v); break; }
            case 15: { float v; ok = buffer.readFloat32(v); break; }
            case 16: {
                uint32_t length = 0;
                const uint8_t* start = buffer.getReadPosition();
                const bool measured = buffer.readStringLength(length);
                // Measuring consumes nothing; the string then reads whole.
                Check(buffer.getReadPosition() == start || spliced());
                if (measured) {
                    const uint8_t* at = buffer.getReadPosition();
                    Check(length < buffer.getUnreadSize());
                    Check(at[(buffer.isTypeChecked() ? 1 : 0) + length] == 0);
                }
                ok = false;  // asks only; move on below
                break;
            }
            case 17: {
                uint8_t* block = nullptr;
                uint32_t length = 0;
                ok = buffer.readBlobAllocate(block, length);
                Check(ok == (block != nullptr));
                if (ok) {
                    Check(length <= unreadBefore);
                    for (uint32_t i = 0; i < length; ++i) (void)*(volatile uint8_t*)(block + i);
                }
                lkDeallocate(block);
                break;
            }
            case 18: { ok = buffer.readDataType(uint8_t(step / 19)); break; }
            default: { uint8_t raw[3]; ok = buffer.readBytes(raw, 3); break; }
        }
        Check(buffer.getReadPosition() <= buffer.getData() + buffer.getCapacity());
        if (spliced()) {
            // The block is gone; read on from where it stood.
            Check(buffer.getCapacity() < capacityBefore);
            continue;
        }
        if (!ok) {
            // A failed read moves nothing; step over one byte and go on.
            Check(buffer.getReadPosition() == before && buffer.getUnreadSize() == unreadBefore);
            uint8_t skip;
            Check(buffer.readBytes(&skip, 1));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 4096) return 0;
    const bool typed = data[0] & 1;
    const bool task = data[0] & 2;
    const uint32_t first = data[0] >> 2;
    const uint32_t limit = 1 + data[1] % 255;
    const uint32_t blobCapacity = data[2];
    const uint8_t* bytes = data + 3;
    const uint32_t length = uint32_t(size - 3);

    if (task) {
        // A frame read into its storage and handed on as a window, as the
        // lobby connection does after decrypting in place.
        lkTaskByteBuffer frame(length + 9, typed);
        uint8_t* window = frame.getData() + 9;
        std::memcpy(window, bytes, length);
        if (!frame.setData(window, length)) return 0;
        if (length == 0) return 0;
        ReadAll(frame, first, limit, blobCapacity);
    } else {
        lkByteBuffer buffer(length, typed);
        if (length == 0) return 0;
        Check(buffer.writeBytes(bytes, length));
        ReadAll(buffer, first, limit, blobCapacity);
    }
    return 0;
}
