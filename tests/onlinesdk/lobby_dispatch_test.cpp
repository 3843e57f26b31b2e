// Pushed lobby messages (kind 2) as the dispatcher reads them: the types it
// reads itself, the drop rules, the hand-over of the buffer and the
// handler's forwarding default. Messages are written here byte by byte from
// the wire layout: a tag, then the little-endian value.
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/lobby/lk_lobby_event_handler.h"
#include "online/sdk/lobby/lk_lobby_message_readers.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "tests/support/task_wire.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using taskwire::Wire;

Wire Type(uint32_t type) { return Wire().u32(type); }

lkReference<lkByteBuffer> Message(const Bytes& bytes) {
    lkReference<lkByteBuffer> buffer(new lkByteBuffer(uint32_t(bytes.size()), true));
    if (!bytes.empty()) buffer->writeBytes(bytes.data(), uint32_t(bytes.size()));
    return buffer;
}

std::string Hex(const uint8_t* data, uint32_t length) {
    std::string out;
    char two[3];
    for (uint32_t i = 0; i < length; ++i) {
        std::snprintf(two, sizeof(two), "%02x", data[i]);
        out += two;
    }
    return out;
}

// Writes every call it receives as one line.
class RecordingHandler : public lkLobbyEventHandler {
public:
    std::vector<std::string> calls;

    void add(const std::string& call) { calls.push_back(call); }
    static std::string n(uint64_t value) { return std::to_string(value); }

    void onUserNotice(uint64_t userId, const char* name, bool flag) override {
        add("onUserNotice(" + n(userId) + "," + name + "," + n(flag) + ")");
    }
    void onUserData(uint64_t userId, const char* name, const uint8_t* data, uint32_t length, uint64_t last) override {
        add("onUserData(" + n(userId) + "," + name + "," + Hex(data, length) + "," + n(length) + "," + n(last) + ")");
    }
    void onUserDataEx(uint64_t userId, const char* name, const uint8_t* data, uint32_t length,
                      uint64_t second) override {
        add("onUserDataEx(" + n(userId) + "," + name + "," + Hex(data, length) + "," + n(length) + "," + n(second) +
            ")");
    }
    void onUserLargeData(uint64_t userId, const char* name, const uint8_t*, uint32_t length) override {
        add("onUserLargeData(" + n(userId) + "," + name + "," + n(length) + ")");
    }
    void onChannelMemberIds(uint64_t channelId, uint64_t memberId, const char* name, bool flag) override {
        add("onChannelMemberIds(" + n(channelId) + "," + n(memberId) + "," + name + "," + n(flag) + ")");
    }
    void onNotice1() override { add("onNotice1()"); }
    void onNotice2() override { add("onNotice2()"); }
    void onNotice3() override { add("onNotice3()"); }
    void onNotice18() override { add("onNotice18()"); }
    void onNotice58() override { add("onNotice58()"); }
    void onUserId29(uint64_t v) override { add("onUserId29(" + n(v) + ")"); }
    void onUserId38(uint64_t v) override { add("onUserId38(" + n(v) + ")"); }
    void onUserId41(uint64_t v) override { add("onUserId41(" + n(v) + ")"); }
    void onUserId47(uint64_t v) override { add("onUserId47(" + n(v) + ")"); }
    void onUserIdValues30(uint64_t a, uint32_t b, int64_t c) override {
        add("onUserIdValues30(" + n(a) + "," + n(b) + "," + std::to_string(c) + ")");
    }
    void onIdPair39(uint64_t a, uint64_t b) override { add("onIdPair39(" + n(a) + "," + n(b) + ")"); }
    void onIdPair40(uint64_t a, uint64_t b) override { add("onIdPair40(" + n(a) + "," + n(b) + ")"); }
    void onIntervalFlag() override { add("onIntervalFlag()"); }
    void onLongText(const char* text, uint32_t length) override {
        add("onLongText(" + std::to_string(std::string(text).size()) + "," + n(length) + ")");
    }
};

struct Case {
    const char* what;
    Bytes message;
    std::vector<std::string> calls;
};

std::vector<Case> Cases() {
    const std::string name70(70, 'n');
    const Bytes data1100(1100, 0x5A);
    const Bytes data5000(5000, 0x11);
    return {
        {"notice 1", Type(1).bytes, {"onNotice1()"}},
        {"notice 2 ignores what follows", Type(2).u64(99).str("x").bytes, {"onNotice2()"}},
        {"notice 3", Type(3).bytes, {"onNotice3()"}},
        {"notice 18", Type(18).bytes, {"onNotice18()"}},
        {"notice 58", Type(58).bytes, {"onNotice58()"}},
        {"id 29", Type(29).u64(77).bytes, {"onUserId29(77)"}},
        {"id 38", Type(38).u64(0xFFFFFFFFFFFFFFFEull).bytes, {"onUserId38(18446744073709551614)"}},
        {"id 41", Type(41).u64(3).bytes, {"onUserId41(3)"}},
        {"id 47", Type(47).u64(4).bytes, {"onUserId47(4)"}},
        {"id 29 without its id", Type(29).bytes, {}},
        {"id 41 tagged UInt32", Type(41).u32(3).bytes, {}},
        {"values 30", Type(30).u64(1).u32(2).i64(-5).bytes, {"onUserIdValues30(1,2,-5)"}},
        {"values 30 without the Int64", Type(30).u64(1).u32(2).bytes, {}},
        {"pair 39 in order", Type(39).u64(7).u64(9).bytes, {"onIdPair39(7,9)"}},
        {"pair 40 in order", Type(40).u64(9).u64(7).bytes, {"onIdPair40(9,7)"}},
        {"pair 39 with one value", Type(39).u64(7).bytes, {}},
        {"user notice 4", Type(4).u64(5).str("ann").bytes, {"onUserNotice(5,ann,1)"}},
        {"user notice 5", Type(5).u64(5).str("ann").bytes, {"onUserNotice(5,ann,0)"}},
        {"user notice 4 without a name", Type(4).u64(5).bytes, {}},
        {"user notice 4 with a long name", Type(4).u64(6).str(name70).bytes,
         {"onUserNotice(6," + std::string(63, 'n') + ",1)"}},
        {"user data 13", Type(13).u64(5).str("ann").blob({1, 2, 3}).bytes, {"onUserData(5,ann,010203,3,0)"}},
        {"user data 15", Type(15).u64(5).str("ann").blob({1, 2, 3}).bytes, {"onUserDataEx(5,ann,010203,3,0)"}},
        {"user data 13 after a cut name", Type(13).u64(8).str(name70).blob({9}).bytes,
         {"onUserData(8," + std::string(63, 'n') + ",09,1,0)"}},
        {"user data 13 without its blob", Type(13).u64(5).str("ann").bytes, {}},
        {"user data 13 longer than its buffer", Type(13).u64(5).str("a").blob(data1100).bytes,
         {"onUserData(5,a," + Hex(data1100.data(), 1024) + ",1024,0)"}},
        {"large data 21", Type(21).u64(2).str("b").blob(Bytes(4096, 7)).bytes, {"onUserLargeData(2,b,4096)"}},
        {"large data 21 longer than its buffer", Type(21).u64(2).str("b").blob(data5000).bytes,
         {"onUserLargeData(2,b,4096)"}},
        {"long text 1005 is cut", Type(1005).str(std::string(2000, 't')).bytes, {"onLongText(1023,1023)"}},
        {"long text 1005", Type(1005).str("hi").bytes, {"onLongText(2,2)"}},
        {"interval flag 1 before the service is ready", Type(1004).u8(1).u32(45).bytes, {"onIntervalFlag()"}},
        {"interval flag 2", Type(1004).u8(2).u32(45).bytes, {}},
        {"interval without a flag", Type(1004).u32(45).bytes, {}},
        {"type 0", Type(0).bytes, {}},
        {"type 14", Type(14).u64(1).bytes, {}},
        {"type 60", Type(60).bytes, {}},
        {"type 62", Type(62).bytes, {}},
        {"type 1000", Type(1000).bytes, {}},
        {"type 1006", Type(1006).bytes, {}},
        {"type tagged UInt64", Wire().u64(1).bytes, {}},
        {"type cut short", Bytes{8, 1, 0, 0}, {}},
        {"empty message", Bytes{}, {}},
        {"asynchronous result without a task manager", Type(20).u64(1).u32(0).bytes, {}},
        {"event-log filter without an event log", Type(45).u32(0).bytes, {}},
    };
}

TEST(LobbyDispatch, EachMessageMakesTheCallsOfItsType) {
    for (const Case& c : Cases()) {
        lkLobbyService service;
        RecordingHandler handler;
        service.setEventHandler(&handler);
        service.dispatchPushedMessage(Message(c.message));
        EXPECT_EQ(handler.calls, c.calls) << c.what;
    }
}

TEST(LobbyDispatch, AHandlerThatOverridesNothingTakesEveryMessage) {
    lkLobbyEventHandler bare;
    lkLobbyService service;
    service.setEventHandler(&bare);
    for (const Case& c : Cases()) service.dispatchPushedMessage(Message(c.message));
    SUCCEED();
}

TEST(LobbyDispatch, WithoutAHandlerMessagesAreDroppedAndNeverQueued) {
    lkLobbyService service;
    const lkReference<lkByteBuffer> first = Message(Type(1).bytes);
    service.dispatchPushedMessage(first);
    // The type was read; nothing else happened.
    EXPECT_EQ(first->getUnreadSize(), 0u);

    RecordingHandler handler;
    service.setEventHandler(&handler);
    service.dispatchPushedMessage(Message(Type(2).bytes));
    EXPECT_EQ(handler.calls, std::vector<std::string>{"onNotice2()"});
}

TEST(LobbyDispatch, MessagesReachTheHandlerInArrivalOrder) {
    lkLobbyService service;
    RecordingHandler handler;
    service.setEventHandler(&handler);
    for (const Bytes& bytes : {Type(29).u64(1).bytes, Type(3).bytes, Type(39).u64(2).u64(3).bytes, Type(14).bytes,
                               Type(1).bytes})
        service.dispatchPushedMessage(Message(bytes));
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"onUserId29(1)", "onNotice3()", "onIdPair39(2,3)", "onNotice1()"}));
}

// The dispatcher holds a reference of its own while the handler runs.
class CountingHandler : public lkLobbyEventHandler {
public:
    const lkReference<lkByteBuffer>* message = nullptr;
    uint32_t countDuringCall = 0;
    void onNotice1() override { countDuringCall = (*message)->getReferenceCount(); }
};

TEST(LobbyDispatch, TheBufferGainsAReferenceForTheHandOver) {
    lkLobbyService service;
    CountingHandler handler;
    service.setEventHandler(&handler);
    const lkReference<lkByteBuffer> message = Message(Type(1).bytes);
    handler.message = &message;
    service.dispatchPushedMessage(message);
    EXPECT_EQ(handler.countDuringCall, 2u);
    EXPECT_EQ(message->getReferenceCount(), 1u);
}

TEST(LobbyEventHandler, TheChannelMemberDefaultForwardsTheIds) {
    RecordingHandler handler;
    lkChannelInfo channel;
    channel.m_channelId = 77;
    lkChannelMember member;
    member.m_userId = 5;
    std::snprintf(member.m_userName, sizeof(member.m_userName), "%s", "bob");
    lkLobbyEventHandler& base = handler;
    base.onChannelMember(channel, member, true);
    base.onChannelMember(channel, member, false);
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"onChannelMemberIds(77,5,bob,1)", "onChannelMemberIds(77,5,bob,0)"}));
}

TEST(LobbyChannelRecords, AMemberNameIsCutAndTheReadGoesOnAfterIt) {
    const lkReference<lkByteBuffer> message = Message(Wire().u64(5).str(std::string(70, 'm')).u32(9).bytes);
    lkChannelMember member;
    ASSERT_TRUE(member.deserialize(*message));
    EXPECT_EQ(member.m_userId, 5u);
    EXPECT_EQ(std::string(member.m_userName), std::string(63, 'm'));
    EXPECT_EQ(member.m_memberValue, 9u);
}

TEST(LobbyChannelRecords, AChannelReadStopsAtTheFirstBadField) {
    // The second flag carries a UChar8 tag instead of Bool.
    const lkReference<lkByteBuffer> message =
        Message(Wire().u64(77).u32(1).u32(2).u64(3).raw({1, 1}).u8(1).u32(4).bytes);
    lkChannelInfo channel;
    EXPECT_FALSE(channel.deserialize(*message));
    EXPECT_EQ(channel.m_channelId, 77u);
    EXPECT_EQ(channel.m_firstCount, 1u);
    EXPECT_EQ(channel.m_secondCount, 2u);
    EXPECT_EQ(channel.m_secondId, 3u);
    EXPECT_TRUE(channel.m_firstFlag);
    EXPECT_FALSE(channel.m_secondFlag);
    EXPECT_EQ(channel.m_thirdCount, 0u);
}

}  // namespace
