// Sound-bank reader: any bytes are either refused with a reason or read
// into tables that write back to the very same bytes.
#include "platform/sound/bank_format.h"

#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<u8[]> buffer(new u8[size ? size : 1]);
    if (size) std::memcpy(buffer.get(), data, size);
    Snd::SBankData bank;
    std::string why;
    if (!Snd::ReadBank(buffer.get(), size, bank, why)) {
        if (why.empty()) std::abort();
        return 0;
    }
    const std::vector<u8> again = Snd::WriteBank(bank);
    if (again.size() != size || std::memcmp(again.data(), buffer.get(), size) != 0) std::abort();
    return 0;
}
