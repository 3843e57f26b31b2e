#include "online/sdk/lobby/lk_lobby_error_code.h"

#include <cstddef>

namespace {

struct lkLobbyErrorName {
    uint32_t code;
    const char* name;
};

constexpr lkLobbyErrorName kNames[] = {
#define LK_LOBBY_ERROR_CODE_ENTRY(code, name) {code, #name},
    LK_LOBBY_ERROR_CODES(LK_LOBBY_ERROR_CODE_ENTRY)
#undef LK_LOBBY_ERROR_CODE_ENTRY
};

}  // namespace

const char* lkGetLobbyErrorCodeName(uint32_t code) {
    // A scan from the top, so that a code's first name wins.
    for (const lkLobbyErrorName& entry : kNames)
        if (entry.code == code) return entry.name;
    return "Unknown lkLobbyErrorCode";
}
