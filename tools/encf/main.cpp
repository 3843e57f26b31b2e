// encf KEYFILE IN OUT [CHUNK_SHIFT] : enciphers IN into the engine's
// enciphered file form. KEYFILE holds two lines, "key=<32 hex digits>" and
// "counter=<32 hex digits>"; keys never appear on the command line.
#include "storage/crypt/enciphered_format.h"
#include "storage/crypt/key_store.h"
#include "tools/common/whole_number.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: encf KEYFILE IN OUT [CHUNK_SHIFT]\n");
        return 2;
    }
    std::ifstream keys(argv[1]);
    u8 key[16], counter[16];
    bool haveKey = false, haveCounter = false;
    for (std::string line; std::getline(keys, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.rfind("key=", 0) == 0) haveKey = EncryptionKeyStore::ParseHex16(line.c_str() + 4, key);
        if (line.rfind("counter=", 0) == 0) haveCounter = EncryptionKeyStore::ParseHex16(line.c_str() + 8, counter);
    }
    if (!haveKey || !haveCounter) {
        std::fprintf(stderr, "encf: %s needs key= and counter= lines of 32 hex digits\n", argv[1]);
        return 1;
    }
    // Whole digits of the readable range only: cut to 16 bits, 65552 would
    // be the default 16, and atoi reads "16x" as 16.
    u16 shift = Enciphered::kDefaultChunkShift;
    if (argc == 5) {
        u16 v = 0;
        if (!WholeNumber::ParseUnsigned(argv[4], Enciphered::kMaxChunkShift, v) || v < Enciphered::kMinChunkShift) {
            std::fprintf(stderr, "encf: chunk shift must be a whole number from %u to %u, not '%s'\n",
                         Enciphered::kMinChunkShift, Enciphered::kMaxChunkShift, argv[4]);
            return 2;
        }
        shift = v;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "encf: cannot read %s\n", argv[2]);
        return 1;
    }
    const std::string plain((std::istreambuf_iterator<char>(in)), {});
    std::vector<u8> out;
    if (!Enciphered::Encipher(reinterpret_cast<const u8*>(plain.data()), plain.size(), key, counter, shift, out)) {
        std::fprintf(stderr, "encf: chunk shift must be %u to %u\n", Enciphered::kMinChunkShift,
                     Enciphered::kMaxChunkShift);
        return 1;
    }
    std::ofstream o(argv[3], std::ios::binary);
    o.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return o ? 0 : 1;
}
