// A track's genre ids come from a comma-separated text of the downloaded
// catalogue: the parser must stay inside the text, keep only non-zero ids
// and never give more ids than the text has pieces.
#include "shop/items/shop_items.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size > 8192 ? 8192 : size);
    ShopGenreIds ids;
    ShopItemColumns::ParseGenreIds(text.c_str(), ids);
    size_t pieces = 1;
    for (const char c : text) {
        if (c == '\0') break;
        if (c == ',') ++pieces;
    }
    if (ids.Count() > pieces) std::abort();
    for (u32 id : ids)
        if (id == 0) std::abort();
    return 0;
}
