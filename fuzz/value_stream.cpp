// Relayed messages and stored records are read from outside bytes: every
// memory read must stay inside its block and a string must never claim more
// than the block holds.
#include "core/string/string.h"
#include "online/stream/value_stream.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    if (size > 4096) return 0;
    MemoryValueReader r(data, u32(size));
    CFixedString<64> text;
    for (int i = 0; i < 32; ++i) {
        const u32 before = r.GetPosition();
        u32 ok = 0;
        switch (i % 7) {
            case 0: {
                u32 v;
                ok = r.UInt32(&v);
                break;
            }
            case 1: {
                ok = r.String(&text);
                if (ok && text.Length() > 63) std::abort();
                break;
            }
            case 2: {
                u64 v;
                ok = r.UInt64(&v);
                break;
            }
            case 3: {
                f32 v[16];
                ok = r.Matrix44(v);
                break;
            }
            case 4: {
                u8 block[40];
                u32 n = u32(i) % 41;
                ok = r.Bytes(block, &n);
                break;
            }
            case 5: {
                i16 v;
                ok = r.Int16(&v);
                break;
            }
            default: {
                f32 v[4];
                ok = r.Vector4(v);
                break;
            }
        }
        if (r.GetPosition() > size) std::abort();
        if (!ok && r.GetPosition() != before) std::abort();
    }
    return 0;
}
