#pragma once
// A lobby service connected to the test lobby server, with helpers that
// read each request off the wire and answer it.
#include "online/sdk/lobby/lk_lobby_service.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "tests/support/lobby_session.h"
#include "tests/support/task_wire.h"
#include "tests/support/test_lobby_server.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace servicetest {

using taskwire::Wire;

inline Wire Bool(bool value) { return Wire().raw({1, uint8_t(value ? 1 : 0)}); }
inline Wire Float(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return Wire().raw({13}).le(bits, 4);
}
inline Wire NaN() { return Wire().raw({20}); }
// The service id as a raw byte, the task id as a UChar8.
inline Wire Head(uint8_t service, uint8_t task) { return Wire().raw({service}).u8(task); }
// What the task manager closes every request with.
inline std::vector<uint8_t> Request(const Wire& head, const Wire& parameters) {
    return Wire(head).append(parameters).raw({0}).bytes;
}

class Connected : public ::testing::Test {
protected:
    void SetUp() override { lobbytest::Connect(service, server); }
    void TearDown() override {
        service.disconnect();
        lobbytest::ResetWallClock();
    }
    std::vector<uint8_t> NextRequest() { return lobbytest::NextRequest(service, server); }
    bool Quiet() { return lobbytest::Quiet(service, server); }
    // Answers the oldest request with these records and routes the reply.
    void Answer(uint32_t count, const Wire& records = Wire(), uint64_t transaction = 1) {
        ASSERT_TRUE(server.sendData(1, taskwire::RecordsReply(transaction, count, records).bytes));
        service.pump();
    }

    lobbytest::TestLobbyServer server;
    lkLobbyService service;
};

}  // namespace servicetest
