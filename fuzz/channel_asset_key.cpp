// The channel's asset key and counter come from the online parameter store
// as text: any text, of any length, must turn into sixteen bytes without
// reading past its end.
#include "game/stage/qbtv_game_mode.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    u8 out[16];
    SChannelAssetKey::FromHex(text.c_str(), out);
    return 0;
}
