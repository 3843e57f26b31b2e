/*
 * Wraps the libtomcrypt MD5 functions around a raw buffer inside the object, and turns bytes into
 * hex text.
 */
#include "core/signal/md5.h"

#include <cstdio>
#include <tomcrypt.h>

static_assert(sizeof(hash_state) <= sizeof(MD5) && alignof(hash_state) <= 8, "MD5 state buffer too small");

namespace {
hash_state* State(unsigned char* raw) { return reinterpret_cast<hash_state*>(raw); }
}  // namespace

void MD5::Init() { md5_init(State(m_state)); }

void MD5::Update(const void* bytes, size_t count) {
    md5_process(State(m_state), static_cast<const unsigned char*>(bytes), static_cast<unsigned long>(count));
}

void MD5::Final(u8 out[kDigestBytes]) { md5_done(State(m_state), out); }

bool MD5::ToHex(const u8* bytes, u32 count, char* out, u32 capacity) {
    // Worked out in 64 bits so a large count cannot wrap; 16 bytes need a capacity of 33.
    if (u64(capacity) < u64(count) * 2 + 1) return false;
    static const char kDigits[] = "0123456789abcdef";
    for (u32 i = 0; i < count; ++i) {
        // High nibble first: 0xAF becomes 'a' then 'f'.
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    out[2 * count] = '\0';
    return true;
}
