// Fuzzes the input script reader: whatever it accepts is in time order,
// within the ranges its kinds allow.
#include "platform/input_script.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    std::vector<InputScript::SEntry> entries;
    std::string error;
    const bool ok = InputScript::Parse(std::string_view(reinterpret_cast<const char*>(data), size), entries, error);
    if (!ok && error.rfind("line ", 0) != 0) std::abort();
    if (!ok) return 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const InputScript::SEntry& e = entries[i];
        if (e.time < 0.0 || (i && e.time < entries[i - 1].time)) std::abort();
        if (e.value > (e.kind == InputScript::EKind::kKey ? 255u : 63u)) std::abort();
    }
    return 0;
}
