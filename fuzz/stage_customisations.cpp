// A set list's customisations file on arbitrary bytes: the parse and the
// element walk with its handlers.
#include "game/stage/stage_customisations.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    std::vector<char> text(data, data + size);
    CStageCustomisations reader;
    reader.ReadDocument(text.data(), u32(text.size()));
    (void)reader.GetHUDId();
    return 0;
}
