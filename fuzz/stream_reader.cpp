// Saved records and compressed entries come from files: the typed readers
// and both inflaters must stay inside their buffers whatever the bytes say.
#include "core/stream/binary_stream.h"
#include "core/stream/compression.h"
#include "core/string/string.h"

#include <cstdlib>

// Runs the same input through three separate passes: typed record reads, a streamed inflate in
// chunks of varying size, and a one-call inflate; a broken bound aborts.
extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    {
        CMemoryInputStream in(data, size);
        CFixedString<64> text;
        u32 u = 0;
        f32 v[4];
        bool b = false;
        for (int i = 0; i < 8; ++i) {
            u32 status = ReadString(in, text);
            if (status == 0 && text.Length() > 63) std::abort();
            // Joined with | rather than ||, so all three readers run even when an earlier one
            // failed.
            status |= ReadUInt32(in, u) | ReadBool(in, b) | ReadVector4(in, v);
            if (status) break;
        }
    }
    {
        CMemoryInputStream src(data, size);
        CInflateInputStream z(size);
        z.SetSource(&src);
        static u8 out[4096];
        u64 got = 0;
        for (int i = 0; i < 64; ++i) {
            // Request sizes stay within 1..4096: i = 0 asks for 1 byte, i = 1 for 978, i = 5 for
            // 790.
            const u32 status = z.Read(out, 1 + (i * 977) % sizeof out, &got);
            if (got > sizeof out) std::abort();
            if (status != 115) break;
        }
    }
    {
        static u8 out[8192];
        CInflateBuffer whole(data, size);
        u64 got = 0;
        whole.Read(out, sizeof out, &got);
        if (got > sizeof out) std::abort();
    }
    // Checked only after the scopes above have closed, since the inflaters' destructors must run
    // first.
    if (Compression::SharedBlocksInUse() != 0) std::abort();
    return 0;
}
