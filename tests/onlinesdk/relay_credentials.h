#pragma once
// The relay credentials blob the online service hands out: the TURN
// server's name, its IPv4 address and port, the user and the password.
#include "online/sdk/foundation/lk_addr.h"

#include <cstdint>
#include <string>
#include <vector>

namespace relaytest {

inline std::vector<uint8_t> CredentialsBlob(const std::string& name, const lkAddr& server, const std::string& user,
                                            const std::string& password) {
    std::vector<uint8_t> b{0x03, 0x02};
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(0);
    b.push_back(0xF2);
    const uint8_t* ip = server.getAddress().getStorage();
    b.insert(b.end(), ip, ip + 4);
    b.push_back(uint8_t(server.getPort() >> 8));
    b.push_back(uint8_t(server.getPort()));
    b.insert(b.end(), user.begin(), user.end());
    b.push_back(0);
    b.push_back(0xF4);
    b.insert(b.end(), password.begin(), password.end());
    b.push_back(0);
    b.push_back(0xF4);
    b.push_back(0xF3);
    return b;
}

}  // namespace relaytest
