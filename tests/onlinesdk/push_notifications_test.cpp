// The push-notification client against the test lobby server: both
// requests byte for byte, texts cut to their limit, and the sizes their
// buffers are made with.
#include "online/sdk/lobby/lk_lobby_service.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "online/sdk/services/lk_push_notifications.h"
#include "tests/onlinesdk/lobby_service_fixture.h"
#include "tests/support/task_wire.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using servicetest::Bool;
using servicetest::Head;
using servicetest::NaN;
using servicetest::Request;
using taskwire::Wire;

namespace {

// The tag 6, then two bytes with the low one first: 0x1234 goes out as 06 34 12.
Wire U16(uint16_t value) { return Wire().raw({6}).le(value, 2); }

class PushNotifications : public servicetest::Connected {
protected:
    // A fatal failure in the base SetUp returns from that function only, so it is checked here
    // before the service is used.
    void SetUp() override {
        servicetest::Connected::SetUp();
        if (HasFatalFailure()) return;
        push = service.getPushNotifications();
        ASSERT_NE(push, nullptr);
    }
    lkPushNotifications* push = nullptr;
};

TEST_F(PushNotifications, BothRequestsSendTheirArgumentsInOrder) {
    // The lambdas capture this text by reference and pass its c_str(), so it has to outlive the
    // loop over the cases.
    const std::string longToken(6000, 't');
    struct Case {
        const char* name;
        std::function<void(lkReference<lkRemoteTask>&)> call;
        Wire expected;
    };
    // Both requests share the first number of their head, 37, and differ in the second: 3
    // registers, 4 unregisters. A null text goes out as the bare NaN tag, an empty one as an empty
    // string, so the two stay distinct on the wire.
    const Case cases[] = {
        {"register",
         [&](auto& t) { push->registerDevice(t, 1, 3, 0x1234, "dG9rZW4=", true, "c2Vjb25k", 0x0102030405060708ull, 77); },
         Head(37, 3).u8(1).u8(3).append(U16(0x1234)).str("dG9rZW4=").append(Bool(true)).str("c2Vjb25k")
             .u64(0x0102030405060708ull).u32(77)},
        {"register without texts",
         [&](auto& t) { push->registerDevice(t, 0, 1, 0, nullptr, false, nullptr, 0, 0); },
         Head(37, 3).u8(0).u8(1).append(U16(0)).append(NaN()).append(Bool(false)).append(NaN()).u64(0).u32(0)},
        {"a token of 6,000 characters goes out as 5,119",
         [&](auto& t) { push->registerDevice(t, 2, 2, 9, longToken.c_str(), true, "", 1, 2); },
         Head(37, 3).u8(2).u8(2).append(U16(9)).str(std::string(5119, 't')).append(Bool(true)).str("").u64(1).u32(2)},
        {"unregister", [&](auto& t) { push->unregisterDevice(t, 4, "dG9rZW4="); },
         Head(37, 4).u8(4).str("dG9rZW4=")},
        {"unregister without a text: the code and the bare NaN tag",
         [&](auto& t) { push->unregisterDevice(t, 4, nullptr); }, Head(37, 4).u8(4).append(NaN())},
    };
    // One connection carries all the cases, so each request is taken and answered before the next
    // call is made.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lkReference<lkRemoteTask> task;
        c.call(task);
        ASSERT_TRUE(task);
        EXPECT_EQ(task->getStatus(), LK_PENDING);
        EXPECT_EQ(task->getCapacity(), 0u);
        EXPECT_EQ(NextRequest(), Request(c.expected, Wire()));
        // No records: a reply of results finishes the task and reads nothing.
        Answer(1, Wire().str("unread"));
        EXPECT_EQ(task->getStatus(), LK_DONE);
    }
}

// A null text adds nothing to the base of 74 or 95. Another text adds its counted length plus 2:
// "abc" gives 74 + 3 + 2 = 79, and an empty text still adds 2.
TEST(PushNotificationsRequest, BuffersAreSizedFromTheTexts) {
    const std::string longToken(6000, 't');
    // One character more than fits: its first 5,120 bytes hold no NUL, so it counts as 5,120 + 2 =
    // 5,122. The text of 5,119 has its NUL as byte 5,120 and counts as 5,121.
    const std::string exact(5120, 'e');
    const std::string fits(5119, 'f');
    EXPECT_EQ(lkPushNotifications::unregisterDeviceRequestSize(nullptr), 74u);
    EXPECT_EQ(lkPushNotifications::unregisterDeviceRequestSize("abc"), 79u);
    EXPECT_EQ(lkPushNotifications::registerDeviceRequestSize(nullptr, nullptr), 95u);
    EXPECT_EQ(lkPushNotifications::registerDeviceRequestSize(longToken.c_str(), ""), 95u + 5122u + 2u);
    // No NUL within the first 5,120 bytes counts as the limit.
    EXPECT_EQ(lkPushNotifications::registerDeviceRequestSize(exact.c_str(), fits.c_str()), 95u + 5122u + 5121u);
}

TEST_F(PushNotifications, AServerErrorReachesTheCaller) {
    lkReference<lkRemoteTask> task;
    push->unregisterDevice(task, 1, "x");
    ASSERT_TRUE(task);
    NextRequest();
    ASSERT_TRUE(server.sendData(1, Wire().u64(8).u32(LK_SERVICE_NOT_AVAILABLE).bytes));
    // The reply changes the task once the pump has handled it, so the status is checked after this
    // call.
    service.pump();
    EXPECT_EQ(task->getStatus(), LK_FAILED);
    EXPECT_EQ(task->getErrorCode(), LK_SERVICE_NOT_AVAILABLE);
}

TEST(PushNotificationsOffline, WithoutATaskManagerNothingIsSent) {
    lkPushNotifications push(nullptr);
    // The call starts with a live task in the reference, which shows that it clears what the
    // caller passed in instead of leaving an old task there.
    lkReference<lkRemoteTask> task = lkMakeReference<lkRemoteTask>();
    push.unregisterDevice(task, 1, "x");
    EXPECT_FALSE(task);
}

}  // namespace
