// Integer lists come from configuration files: the parser must stay inside
// the text and its four output slots whatever the separators.
#include "game/config/config_lists.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size > 4096 ? 4096 : size);
    struct {
        i32 out[ConfigLists::kMaxInts];
        i32 guard = 0x5A5A5A5A;
    } slots;
    const u32 n = ConfigLists::ParseIntList(text.c_str(), slots.out);
    if (n < 1 || n > ConfigLists::kMaxInts || slots.guard != 0x5A5A5A5A) std::abort();
    return 0;
}
