#pragma once
// MD5 digests (RFC 1321) and their lower-case hexadecimal text.
#include "core/base/types.h"

class MD5 {
public:
    static constexpr u32 kDigestBytes = 16;

    MD5() { Init(); }
    ~MD5() { Release(); }

    void Init();
    void Update(const void* bytes, size_t count);
    // Pads, writes the 16-byte digest and leaves the context to be Init'ed.
    void Final(u8 out[kDigestBytes]);
    void Release() {}

    // Writes 2 x count hex digits and a terminator. False, writing nothing,
    // when capacity is below 2 x count + 1.
    static bool ToHex(const u8* bytes, u32 count, char* out, u32 capacity);

private:
    // Room for the library's hash state; checked against it in md5.cpp.
    alignas(8) unsigned char m_state[416];
};
