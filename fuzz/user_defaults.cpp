// The user defaults file: parse anything, and what is read must serialise to
// text that reads back to the same entries.
#include "platform/user_defaults.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CUserDefaults a;
    a.Parse(reinterpret_cast<const char*>(data), size);
    const std::string once = a.Serialise();
    CUserDefaults b;
    b.Parse(once.data(), once.size());
    if (b.Serialise() != once) std::abort();
    return 0;
}
