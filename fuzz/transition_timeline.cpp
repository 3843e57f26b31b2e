// The transition timeline reader on any bytes: a timeline it accepts has
// values within 0..1 everywhere, and a refused one is left as it was.
#include "video/video_transition.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CTransitionTimeline t;
    std::string error;
    if (!t.Read(reinterpret_cast<const char*>(data), size, error)) {
        if (t.IsLoaded() || error.empty()) __builtin_trap();
        return 0;
    }
    const f32 length = t.GetLength();
    if (!(length > 0.0f) || length > 600.0f) __builtin_trap();
    for (int i = -1; i <= 17; ++i) {
        const f32 v = t.ValueAt(length * f32(i) / 16.0f);
        if (!std::isfinite(v) || v < 0.0f || v > 1.0f) __builtin_trap();
    }
    return 0;
}
