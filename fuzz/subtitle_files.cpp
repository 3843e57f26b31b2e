// Subtitle files read from their bytes into a set of at most 100 lines.
#include "ui/frontend/game_ui_subtitles.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    if (size > 1u << 16) return 0;
    auto set = std::make_unique<SSubtitleSet>();
    CGameUISubtitles::ParseFile(reinterpret_cast<const char*>(data), u32(size), *set);
    return 0;
}
