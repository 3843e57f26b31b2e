// Reward events: the JSON event's body limits, its wire form both ways, and
// the rewards client's send task end to end against the test lobby server,
// each request read off the wire and compared byte for byte.
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "online/sdk/lobby/lk_remote_task_manager.h"
#include "online/sdk/messages/lk_reward_event.h"
#include "online/sdk/services/lk_service_clients.h"
#include "tests/support/lobby_session.h"
#include "tests/support/task_wire.h"
#include "tests/support/test_lobby_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using taskwire::Frame;
using taskwire::Wire;

Wire I32(int32_t value) { return Wire().raw({7}).le(uint32_t(value), 4); }
Wire U16(uint16_t value) { return Wire().raw({6}).le(value, 2); }
Wire EventWire(int32_t type, const std::string& body) { return I32(type).str(body); }

std::vector<uint8_t> Written(const lkRewardEvent& event, uint32_t capacity = 4096) {
    lkByteBuffer buffer(capacity, true);
    EXPECT_TRUE(event.serialize(buffer));
    return taskwire::DataOf(buffer);
}

TEST(RewardEvent, ANewEventIsJSONWithAnEmptyBody) {
    lkRewardEventJSON event;
    EXPECT_EQ(event.getEventType(), 1);
    EXPECT_STREQ(event.getJSON(), "");
    EXPECT_EQ(event.sizeOf(), sizeof(lkRewardEventJSON));
    const lkRewardEventJSON fromText("{\"k\":1}");
    EXPECT_EQ(fromText.getEventType(), 1);
    EXPECT_STREQ(fromText.getJSON(), "{\"k\":1}");
}

TEST(RewardEvent, SetJSONTakesAt2047CharactersAndRefusesLonger) {
    lkRewardEventJSON event("{}");
    const std::string fits(2047, 'a');
    EXPECT_TRUE(event.setJSON(fits.c_str()));
    EXPECT_EQ(std::string(event.getJSON()), fits);

    ASSERT_TRUE(event.setJSON("{\"earlier\":1}"));
    const std::string tooLong(2048, 'b');
    EXPECT_FALSE(event.setJSON(tooLong.c_str()));
    EXPECT_STREQ(event.getJSON(), "{\"earlier\":1}");
    EXPECT_FALSE(event.setJSON(nullptr));
    EXPECT_STREQ(event.getJSON(), "{\"earlier\":1}");
}

TEST(RewardEvent, TheTextConstructorCutsALongText) {
    const std::string text(3000, 'x');
    const lkRewardEventJSON event(text.c_str());
    EXPECT_EQ(std::string(event.getJSON()), std::string(2047, 'x'));
    const lkRewardEventJSON none(nullptr);
    EXPECT_STREQ(none.getJSON(), "");
}

TEST(RewardEvent, ItWritesItsTypeThenItsBody) {
    const lkRewardEventJSON event("{\"a\":2}");
    const std::vector<uint8_t> bytes = Written(event);
    EXPECT_EQ(bytes, EventWire(1, "{\"a\":2}").bytes);
    // Through its serialisable side, the counted size is what it writes.
    const lkSerializable& serializable = event;
    EXPECT_EQ(serializable.getSerializedSize(), bytes.size());
    // A buffer too small for the body fails the write.
    lkByteBuffer small(8, true);
    EXPECT_FALSE(event.serialize(small));
}

TEST(RewardEvent, ReadingKeepsTheTypeAndCutsTheBodyButConsumesItWhole) {
    struct Case {
        const char* what;
        Wire wire;
        bool ok;
        int32_t type;
        std::string body;
    };
    const Case cases[] = {
        {"json event", EventWire(1, "{\"x\":1}"), true, 1, "{\"x\":1}"},
        {"type 2 is stored", EventWire(2, "{}"), true, 2, "{}"},
        {"3000 characters keep 2047", EventWire(1, std::string(3000, 'z')), true, 1, std::string(2047, 'z')},
        {"type tagged UInt32: type 0, body kept", Wire().u32(1).str("{}"), false, 0, "before"},
        {"body missing: type read, body kept", I32(5), false, 5, "before"},
        {"body without its NUL", I32(1).raw({16, 'a', 'b'}), false, 1, "before"},
    };
    for (const Case& c : cases) {
        lkRewardEventJSON event("before");
        lkReference<lkByteBuffer> buffer = Frame(c.ok ? Wire(c.wire).u32(77) : c.wire);
        EXPECT_EQ(event.deserialize(*buffer), c.ok) << c.what;
        EXPECT_EQ(event.getEventType(), c.type) << c.what;
        EXPECT_EQ(std::string(event.getJSON()), c.body) << c.what;
        if (c.ok) {
            // The field after the event still reads.
            uint32_t next = 0;
            EXPECT_TRUE(buffer->readUInt32(next)) << c.what;
            EXPECT_EQ(next, 77u) << c.what;
        }
    }
}

class Rewards : public ::testing::Test {
protected:
    void SetUp() override {
        lobbytest::Connect(service, server);
        rewards = service.getRewards("live_rw");
        ASSERT_NE(rewards, nullptr);
    }
    void TearDown() override {
        service.disconnect();
        lobbytest::ResetWallClock();
    }
    std::vector<uint8_t> Request() { return lobbytest::NextRequest(service, server); }
    bool Quiet() { return lobbytest::Quiet(service, server); }
    // Service 139 as a raw byte, task 4 as a UChar8.
    static Wire Head() { return Wire().raw({139}).u8(4); }
    static Wire End() { return Wire().raw({0}); }

    lobbytest::TestLobbyServer server;
    lkLobbyService service;
    lkRewards* rewards = nullptr;
};

TEST_F(Rewards, SendingWritesTheContextTheCountAndEachEvent) {
    lkRewardEventJSON first("{\"a\":1}");
    lkRewardEventJSON second("{\"b\":2}");
    lkRewardEvent* events[] = {&first, &second};
    lkReference<lkRemoteTask> task;
    rewards->sendRewardEvents(task, events, 2);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->getStatus(), LK_PENDING);
    EXPECT_EQ(Request(), Head()
                             .str("live_rw")
                             .append(U16(2))
                             .append(EventWire(1, "{\"a\":1}"))
                             .append(EventWire(1, "{\"b\":2}"))
                             .append(End())
                             .bytes);
    // The reply takes no records.
    ASSERT_TRUE(server.sendData(1, taskwire::RecordsReply(1, 0).bytes));
    service.pump();
    EXPECT_EQ(task->getStatus(), LK_DONE);
}

TEST_F(Rewards, EventsLargerThanTheFirstBufferStillGoInOneTask) {
    std::vector<lkRewardEventJSON> held(3, lkRewardEventJSON(std::string(2047, 'q').c_str()));
    lkRewardEvent* events[] = {&held[0], &held[1], &held[2]};
    lkReference<lkRemoteTask> task;
    rewards->sendRewardEvents(task, events, 3);
    ASSERT_TRUE(task);
    Wire expected = Head().str("live_rw").append(U16(3));
    for (int i = 0; i < 3; ++i) expected.append(EventWire(1, std::string(2047, 'q')));
    EXPECT_EQ(Request(), expected.append(End()).bytes);
}

TEST_F(Rewards, NothingIsSentForNoEventsOrANullOne) {
    lkRewardEventJSON a("{}"), c("{}");
    lkRewardEvent* withNull[] = {&a, nullptr, &c};
    lkRewardEvent* one[] = {&a};
    struct Case {
        const char* what;
        lkRewardEvent* const* events;
        uint16_t count;
    };
    const Case cases[] = {
        {"second of three is null", withNull, 3},
        {"null array", nullptr, 1},
        {"count 0", one, 0},
    };
    for (const Case& k : cases) {
        lkReference<lkRemoteTask> task(new lkRemoteTask());
        rewards->sendRewardEvents(task, k.events, k.count);
        EXPECT_FALSE(task) << k.what;
        EXPECT_TRUE(Quiet()) << k.what;
    }
    // Only the first count pointers are looked at.
    lkReference<lkRemoteTask> task;
    rewards->sendRewardEvents(task, withNull, 1);
    ASSERT_TRUE(task);
    EXPECT_EQ(Request(), Head().str("live_rw").append(U16(1)).append(EventWire(1, "{}")).append(End()).bytes);
}

TEST_F(Rewards, AContextNameIsCutTo15CharactersAndKeptPerName) {
    lkRewards* other = service.getRewards("0123456789abcdefghij");
    ASSERT_NE(other, nullptr);
    EXPECT_STREQ(other->getContextName(), "0123456789abcde");
    EXPECT_EQ(service.getRewards("live_rw"), rewards);
    EXPECT_NE(other, rewards);
    lkRewardEventJSON event("{}");
    lkRewardEvent* events[] = {&event};
    lkReference<lkRemoteTask> task;
    other->sendRewardEvents(task, events, 1);
    ASSERT_TRUE(task);
    EXPECT_EQ(Request(), Head().str("0123456789abcde").append(U16(1)).append(EventWire(1, "{}")).append(End()).bytes);
}

TEST(RewardsClient, WithoutATaskManagerNothingStarts) {
    lkRewards rewards(nullptr, "rw");
    lkRewardEventJSON event("{}");
    lkRewardEvent* events[] = {&event};
    lkReference<lkRemoteTask> task;
    rewards.sendRewardEvents(task, events, 1);
    EXPECT_FALSE(task);
}

}  // namespace
