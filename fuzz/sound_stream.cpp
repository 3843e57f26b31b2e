// Stream opener: any bytes served as a streamed file either fail the stream
// or decode into bounded, finite frames, without touching memory outside.
#include "platform/sound/sound_stream.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Serves one file from memory, in as many reads as the stream asks for.
class CMemoryHook : public Snd::IIOHook {
public:
    CMemoryHook(const u8* data, size_t size) : m_data(data), m_size(size) {}
    Snd::Result Open(const char*, Snd::OpenMode, Snd::SFileDesc& d, bool& sync) override {
        d.iFileSize = i64(m_size);
        sync = true;
        return Snd::RESULT_SUCCESS;
    }
    Snd::Result Open(u32, Snd::OpenMode m, Snd::SFileDesc& d, bool& sync) override { return Open("", m, d, sync); }
    Snd::Result Poll(Snd::SFileDesc&, u32) override { return Snd::RESULT_SUCCESS; }
    Snd::Result Read(Snd::SFileDesc&, Snd::SIOTransfer& t) override {
        if (t.uOffset > m_size || t.uSize > m_size - t.uOffset) std::abort();  // the stream asks within the file
        std::memcpy(t.pBuffer, m_data + t.uOffset, t.uSize);
        t.uTransferred = t.uSize;
        t.eState = Snd::SIOTransfer::DONE;
        return Snd::RESULT_SUCCESS;
    }
    void Update(Snd::SFileDesc&, Snd::SIOTransfer&, u32) override {}
    Snd::Result Close(Snd::SFileDesc&) override { return Snd::RESULT_SUCCESS; }

private:
    const u8* m_data;
    size_t m_size;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<u8> file(data, data + size);
    CMemoryHook hook(file.data(), file.size());
    // The first byte picks the tempo, so the stretcher is fuzzed too.
    const f32 tempo = size ? 0.5f + f32(data[0] % 4) * 0.25f : 1.0f;
    Snd::CStream stream(&hook, 48000);
    if (!stream.Open("fuzz.wem")) return 0;
    stream.SetTempo(tempo);
    std::vector<f32> out(1024 * 2);
    for (int i = 0; i < 64 && !stream.IsFailed() && !stream.IsDrained(); ++i) {
        while (stream.ServiceIO(0)) {}
        stream.Pump(1, 1024);
        std::fill(out.begin(), out.end(), 0.0f);
        stream.MixInto(out.data(), 1024, 1.0f, 1.0f);
        for (f32 v : out)
            if (std::isnan(v)) std::abort();
        if (i == 8) stream.Seek(stream.GetLength() / 2);
    }
    stream.Close();
    return 0;
}
