// Enciphered files come from downloads: the header and chunk reader must
// fail cleanly on any bytes, with any read range.
#include "storage/crypt/enciphered_format.h"

#include <cstring>

namespace {
class CBytes final : public Enciphered::ISource {
public:
    CBytes(const u8* d, size_t n) : m_data(d), m_size(n) {}
    bool ReadAt(u64 offset, u8* dst, u64 size, u64* got) override {
        *got = 0;
        if (offset >= m_size) return true;
        *got = std::min<u64>(size, m_size - offset);
        std::memcpy(dst, m_data + offset, size_t(*got));
        return true;
    }

private:
    const u8* m_data;
    size_t m_size;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    // The key of the seed, so that mutated seeds get past the header tag.
    static const u8 key[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    static const u8 counter[16] = {0xf0, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7,
                                   0xf8, 0xf9, 0xfa, 0xfb, 0xfc, 0xfd, 0xfe, 0xff};
    Enciphered::SHeader h;
    Enciphered::ParseHeader(data, size, h);
    CBytes source(data, size);
    Enciphered::CReader reader;
    if (reader.Open(&source, key, 16, counter, 16) != Enciphered::OK) return 0;
    u8 buffer[600];
    u64 got = 0;
    const u64 length = reader.Header().plainLength;
    reader.Read(0, buffer, sizeof buffer, &got);
    if (length > 300) reader.Read(length - 300, buffer, sizeof buffer, &got);
    reader.Read(length, buffer, 1, &got);
    reader.Read(length + 1, buffer, 1, &got);
    return 0;
}
