// Request addresses: any text walks its query's parameters in order, every
// name and value cut to 63 characters and free of the separators, and a
// callback that answers anything but 1 ends the walk.
#include "core/string/string.h"
#include "online/corvent_core.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {
struct SWalk {
    u32 calls = 0;
    u32 stopAt = 0;  // 0: never
};

u32 Check(uptr context, const char* name, const char* value) {
    auto* walk = reinterpret_cast<SWalk*>(context);
    if (std::strlen(name) > 63 || std::strlen(value) > 63) std::abort();
    if (std::strchr(name, '&') || std::strchr(name, '=') || std::strchr(value, '&')) std::abort();
    ++walk->calls;
    return walk->calls == walk->stopAt ? 0 : 1;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte chooses after how many parameters the walk stops.
    const u32 stopAt = data[0] % 4;
    CHeapString text;
    text.Assign(reinterpret_cast<const char*>(data + 1), u32(size - 1));
    SWalk walk;
    walk.stopAt = stopAt;
    ForEachQueryParameter(text, reinterpret_cast<uptr>(&walk), &Check);
    // Never more parameters than segments, nor past the stop.
    const char* query = std::strchr(text.c_str(), '?');
    u32 segments = 0;
    if (query)
        for (const char* p = query; *p; ++p) segments += *p == '&' || p == query;
    if (walk.calls > segments || (stopAt != 0 && walk.calls > stopAt)) std::abort();
    return 0;
}
