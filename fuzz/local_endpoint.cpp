// The offline mode's local endpoint setting on arbitrary text: the loopback
// check, and a refused address never replacing the endpoint.
#include "game/session/game_types.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    const std::string url(reinterpret_cast<const char*>(data), size);
    const char* text = url.c_str();  // up to the first NUL, as a setting reads it
    CGameType_QBTV::SetLocalEndpoint(nullptr);
    const bool taken = CGameType_QBTV::SetLocalEndpoint(text);
    // An empty text restores the default; any other is taken only on loopback.
    if (*text && taken != CGameType_QBTV::IsLoopbackEndpoint(text))
        std::abort();
    if (!taken && std::strcmp(CGameType_QBTV::GetLocalEndpoint(), CGameType_QBTV::kDefaultLocalEndpoint) != 0)
        std::abort();
    return 0;
}
