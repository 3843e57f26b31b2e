// Translations come from string tables: a text with one number is used as a
// format only after its conversions were checked, so whatever the text, the
// result stays inside the string and a refused text is shown as it is.
#include "core/string/string.h"
#include "game/session/player_services.h"
#include "game/util/game_utils.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {
template <u32 N>
void Check(const CFixedString<N>& out, const std::string& text, bool formatted) {
    if (out.Length() > N - 1 || out.c_str()[out.Length()] != '\0' || out.c_str()[N - 1] != '\0') std::abort();
    // A refused text is copied as it stands, cut at the capacity.
    if (!formatted && std::strncmp(out.c_str(), text.c_str(), N - 1) != 0) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    if (size < 4) return 0;
    // The first four bytes are the number, the rest the translation.
    u32 value;
    std::memcpy(&value, data, 4);
    const std::string text(reinterpret_cast<const char*>(data + 4), size - 4 > 512 ? 512 : size - 4);
    // A text holding a zero byte ends there, as in a string table.
    const std::string stored(text.c_str());

    CFixedString<16> small;
    Check(small, stored, GameUtils::FormatTranslatedNumber(small, text.c_str(), value));
    CFixedString<128> name;
    Check(name, stored, PlayerText::FormatWithNumber(name, text.c_str(), i32(value)));
    return 0;
}
