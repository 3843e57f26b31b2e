// Opening media from memory and decoding a few frames: any bytes either fail
// with a reason or decode within the pool, never past it.
#include "platform/video/video_decoder.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CVideoDecoder decoder;
    std::string error;
    if (!decoder.OpenMemory(data, size, error)) return 0;
    if (decoder.GetWidth() == 0 || decoder.GetHeight() == 0 || decoder.GetWidth() > CVideoDecoder::kMaxDimension)
        __builtin_trap();
    for (int i = 0; i < 8 && !decoder.IsEnded(); ++i) {
        decoder.DecodeAhead();
        if (const SVideoFrame* f = decoder.FrameAt(0.1 * i))
            if (f->rgba.size() != size_t(f->width) * f->height * 4) __builtin_trap();
    }
    decoder.Seek(0.0, error);
    decoder.DecodeAhead();
    return 0;
}
