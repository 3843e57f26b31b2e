#pragma once
// A lobby service of the SDK connected to the test lobby server on the
// loopback: the account the server expects and its address.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/lobby/lk_auth_info.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "tests/support/test_lobby_server.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace lobbytest {

inline lkAuthInfo AuthFor(const TestLobbyServer& server) {
    lkAuthInfo info;
    info.m_word0 = server.account().word0;
    info.m_word1 = server.account().word1;
    std::memcpy(info.m_ticket, server.account().ticket, sizeof(info.m_ticket));
    std::memcpy(info.m_key, server.account().key, sizeof(info.m_key));
    return info;
}

inline lkAddr AddressOf(const TestLobbyServer& server) {
    lkAddr address("127.0.0.1");
    address.setPort(server.port());
    return address;
}

// Connects and runs the handshake; the lobby's acceptance is routed by the
// pump call that follows, which the caller makes.
inline void StartSession(lkLobbyService& service, TestLobbyServer& server) {
    ASSERT_TRUE(server.listening());
    const lkAuthInfo auth = AuthFor(server);
    ASSERT_TRUE(service.connect(AddressOf(server), &auth, true));
    ASSERT_TRUE(server.handshake([&] { service.pump(); }));
}

// Connected, with the lobby's acceptance routed.
inline void Connect(lkLobbyService& service, TestLobbyServer& server) {
    StartSession(service, server);
    service.pump();
    ASSERT_EQ(service.getStatus(), 2u);
}

// The next request the server receives, after one pump of the service.
inline std::vector<uint8_t> NextRequest(lkLobbyService& service, TestLobbyServer& server) {
    service.pump();
    DataFrame frame;
    EXPECT_TRUE(server.readDataFrame(frame));
    EXPECT_TRUE(frame.macOk);
    return frame.payload;
}

// Nothing more reached the server after one pump of the service.
inline bool Quiet(lkLobbyService& service, TestLobbyServer& server) {
    service.pump();
    return server.available() == 0;
}

}  // namespace lobbytest
