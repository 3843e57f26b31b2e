// The authentication server's reply as the client reads it. The first byte
// picks the expected auth task (59, 11, 13 or 58); the rest is the reply
// text, cut to the reply buffer's size as the HTTP transfer would.
#include "online/sdk/auth/lk_auth_game_center.h"
#include "online/sdk/lobby/lk_lobby_error_code.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static lkAuthGameCenter* auth = new lkAuthGameCenter(1, lkEnvironmentString("127.0.0.1", "", ""), 1);
    if (size == 0) return 0;
    static const int32_t kTasks[] = {59, 11, 13, 58};
    const int32_t task = kTasks[data[0] % 4];
    const int32_t code = auth->readReplyText(reinterpret_cast<const char*>(data + 1), size - 1, task, 128);
    if (code == LK_AUTH_NO_ERROR) {
        // A success hands on what the ticket holds.
        const lkAuthTicket& ticket = auth->getAuthTicket();
        if (ticket.m_magic != lkAuthTicket::kMagic) std::abort();
        if (auth->getAuthInfo().m_word0 != ticket.m_value) std::abort();
        if (std::memcmp(auth->getAuthInfo().m_key, ticket.m_sessionKey, sizeof ticket.m_sessionKey) != 0) std::abort();
        if (auth->getReplyTask() != task) std::abort();
    }
    return 0;
}
