// The lobby's pushed messages about users, channels, sessions, accounts and
// records, and the Base64-encoded ones: written field by field from their
// wire layout, sent by the test lobby server over the loopback and routed by
// the pump to the handler, whose calls are written down one line each.
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/lobby/lk_lobby_event_handler.h"
#include "online/sdk/lobby/lk_lobby_message_readers.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "online/sdk/lobby/lk_pushed_records.h"
#include "online/sdk/services/lk_matchmaking.h"
#include "online/sdk/lobby/lk_task_result.h"
#include "online/sdk/lobby/lk_user_account_id.h"
#include "online/sdk/services/lk_messaging_channels.h"
#include "tests/support/lobby_session.h"
#include "tests/support/task_wire.h"
#include "tests/support/test_lobby_server.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Calls = std::vector<std::string>;
using taskwire::Wire;

// Flags and narrower integers widen to 64 bits on the way in, so a flag prints as 1 or 0 and not
// as a word.
std::string N(uint64_t value) { return std::to_string(value); }

// Short data in full; longer data as its length, its first bytes and a hash
// of all of it, so that every byte still counts.
std::string D(const uint8_t* data, uint32_t length) {
    // Room for two hex digits and the NUL that snprintf writes after them.
    char two[3];
    std::string hex;
    // Up to 32 bytes are printed whole. Data of 1,024 bytes becomes 16 hex digits, the mark "..#"
    // and the hash in decimal, which keeps a failure message readable.
    const uint32_t shown = length <= 32 ? length : 8;
    for (uint32_t i = 0; i < shown; ++i) {
        std::snprintf(two, sizeof(two), "%02x", data[i]);
        hex += two;
    }
    if (length <= 32) return hex;
    // Each byte is mixed in before the multiplication, so its position counts as well as its
    // value. The unsigned product wraps at 64 bits, which is well defined. Expected texts for long
    // data are made by this same function, so the constants need not match anything outside this
    // test.
    uint64_t hash = 1469598103934665603ull;
    for (uint32_t i = 0; i < length; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
    return hex + "..#" + N(hash);
}
// Expected texts pass a whole vector here; the pointer form is needed where a message keeps only
// the first part of its data, as in D(d1100.data(), 1024).
std::string D(const Bytes& data) { return D(data.data(), uint32_t(data.size())); }

std::string Acc(const lkUserAccountID& a) { return N(a.getUserId()) + "/" + a.getAccountType(); }
// The values stand in the order ChannelWire writes them, so a reader that swaps two differing
// fields changes the text. A channel known by its id alone prints as ch{77,0,0,0,0,0,0}.
std::string Channel(const lkChannelInfo& c) {
    return "ch{" + N(c.m_channelId) + "," + N(c.m_firstCount) + "," + N(c.m_secondCount) + "," + N(c.m_secondId) + "," +
           N(c.m_firstFlag) + "," + N(c.m_secondFlag) + "," + N(c.m_thirdCount) + "}";
}
// The member value comes last. Messages that carry none are expected to give 0, as in m{5,bob,0}.
std::string Member(const lkChannelMember& m) {
    return "m{" + N(m.m_userId) + "," + m.m_userName + "," + N(m.m_memberValue) + "}";
}
// The full kSize bytes are printed whatever the message carried, so the zeros that fill up a short
// id are visible.
std::string Session(const lkSessionID& id) {
    return "sid{" + D(id.m_sessionId.getBytes(), lkSessionID::kSize) + "}";
}

// Turns each handler call into one line of text that starts with a word of its own. Comparing the
// whole list then shows a missing call, an extra one, a wrong order and a wrong argument alike.
// The data is put into text during the call, so nothing here holds on to the pointers it was
// given.
class Recorder : public lkLobbyEventHandler {
public:
    Calls calls;
    void add(const std::string& call) { calls.push_back(call); }

    // The ids arrive in the reverse of their wire order: a message with 1 first and 2 after the
    // name is recorded as withId(2,1,...).
    void onUserDataWithId(uint64_t secondId, uint64_t firstId, const char* name, uint32_t value, const uint8_t* data,
                          uint32_t length) override {
        add("withId(" + N(secondId) + "," + N(firstId) + "," + name + "," + N(value) + "," + D(data, length) + "," +
            N(length) + ")");
    }
    // The flag tells two message types with the same payload apart: type 11 gives 1 and type 12
    // gives 0.
    void onUserPairNotice(uint64_t a, const char* an, uint64_t b, const char* bn, bool flag) override {
        add("pair(" + N(a) + "," + an + "," + N(b) + "," + bn + "," + N(flag) + ")");
    }
    void onUserData(uint64_t id, const char* name, const uint8_t* data, uint32_t length, uint64_t last) override {
        add("data(" + N(id) + "," + name + "," + D(data, length) + "," + N(length) + "," + N(last) + ")");
    }
    // Types 15 and 16 both end here. The last argument is 0 for type 15, which has no second user,
    // and the second user's id for type 16.
    void onUserDataEx(uint64_t id, const char* name, const uint8_t* data, uint32_t length, uint64_t second) override {
        add("dataEx(" + N(id) + "," + name + "," + D(data, length) + "," + N(length) + "," + N(second) + ")");
    }
    void onUserLargeData(uint64_t id, const char* name, const uint8_t* data, uint32_t length) override {
        add("large(" + N(id) + "," + name + "," + D(data, length) + "," + N(length) + ")");
    }
    void onUserData34(uint64_t id, const char* name, const uint8_t* data, uint32_t length) override {
        add("data34(" + N(id) + "," + name + "," + D(data, length) + "," + N(length) + ")");
    }
    void onUserData35(uint64_t id, const char* name, const uint8_t* data, uint32_t length) override {
        add("data35(" + N(id) + "," + name + "," + D(data, length) + "," + N(length) + ")");
    }
    // The flag is 1 for type 9 and 0 for type 10. Type 32 also makes this call, with its second
    // member and the flag 0.
    void onChannelMember(const lkChannelInfo& channel, const lkChannelMember& member, bool flag) override {
        add("member(" + Channel(channel) + "," + Member(member) + "," + N(flag) + ")");
    }
    void onChannelMemberPair(const lkChannelInfo& channel, const lkChannelMember& a,
                             const lkChannelMember& b) override {
        add("memberPair(" + Channel(channel) + "," + Member(a) + "," + Member(b) + ")");
    }
    void onChannelMemberPairUpdate(const lkChannelInfo& channel, const lkChannelMember& a, const lkChannelMember& b,
                                   uint32_t value, bool flag) override {
        add("pairUpdate(" + Channel(channel) + "," + Member(a) + "," + Member(b) + "," + N(value) + "," + N(flag) +
            ")");
    }
    // The attachment's length is recorded next to its bytes, so an empty attachment shows as ",,0"
    // and one cut to 1,024 bytes shows the size that was kept.
    void onSessionInvite(const lkSessionInvite& invite) override {
        add("invite(" + N(invite.m_senderId) + "," + invite.m_senderName + "," + Session(invite.m_sessionId) +
            "," + D(invite.m_attachment, invite.m_attachmentSize) + "," + N(invite.m_attachmentSize) + ")");
    }
    void onSessionPlayerLeft(uint64_t userId, const lkSessionID& id) override {
        add("left(" + N(userId) + "," + Session(id) + ")");
    }
    void onFeatureBan(const lkFeatureBanInfo& ban) override {
        add("ban(" + N(ban.getFirstValue()) + "," + N(ban.getSecondValue()) + ")");
    }
    void onTencentAASRecord(const lkTencentAASRecord& r) override {
        add("aas(" + N(r.getAccountId()) + "," + N(r.getState()) + "," + N(r.getFirstValue()) + "," +
            N(r.getSecondValue()) + ")");
    }
    void onYouTubeRegistrationResult(const lkYouTubeRegistrationResult& r) override {
        add("registration(" + N(r.getResult()) + ")");
    }
    void onAccount42(const lkUserAccountID& a) override { add("account42(" + Acc(a) + ")"); }
    void onAccount43(const lkUserAccountID& a) override { add("account43(" + Acc(a) + ")"); }
    // The whole table of six, so that entries past the count show too.
    void onAccountTexts46(const lkUserAccountID& a, const char* context, uint32_t value, uint32_t count,
                          const char (*texts)[kAccountTextSize]) override {
        std::string s = "texts(" + Acc(a) + "," + context + "," + N(value) + "," + N(count);
        for (uint32_t i = 0; i < kAccountTextCapacity; ++i) s += std::string(",[") + texts[i] + "]";
        add(s + ")");
    }
    // The values within the count, then whether the rest of the 128 is zero.
    void onAccountValues48(const lkUserAccountID& a, const char* context, uint32_t value, uint32_t count,
                           const uint32_t* values) override {
        std::string s = "values(" + Acc(a) + "," + context + "," + N(value) + "," + N(count) + ",";
        for (uint32_t i = 0; i < count; ++i) s += N(values[i]) + " ";
        bool restZero = true;
        // Starts at the count the handler was given. With 128 values the loop has nothing left to
        // look at and the text still ends in rest0; a value left behind past the count would turn
        // it into rest!.
        for (uint32_t i = count; i < kLkAccountValueCapacity; ++i) restZero = restZero && values[i] == 0;
        add(s + (restZero ? "rest0" : "rest!") + ")");
    }
    void onDecodedData(const uint8_t* data, uint32_t length) override {
        add("decoded(" + D(data, length) + "," + N(length) + ")");
    }
    // Both lengths are recorded, because either part can be cut on its own.
    void onDecodedDataPair(uint32_t a, uint32_t b, const uint8_t* first, uint32_t firstLength, const uint8_t* second,
                           uint32_t secondLength) override {
        add("decodedPair(" + N(a) + "," + N(b) + "," + D(first, firstLength) + "," + N(firstLength) + "," +
            D(second, secondLength) + "," + N(secondLength) + ")");
    }
    // Here the length comes before the data, the other way round from the other data calls; the
    // recorded line keeps that order.
    void onUserRecord(uint64_t id, uint32_t value, const char* name, uint32_t length, const uint8_t* data) override {
        add("record(" + N(id) + "," + N(value) + "," + name + "," + N(length) + "," + D(data, length) + ")");
    }
};

// The tests' own Base64 encoder (standard alphabet, padded).
std::string Base64(const Bytes& data) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Takes three bytes at a time into 24 bits and writes four digits of 6 bits each. {1, 2, 3}
    // gives the digit values 0, 16, 8 and 3, which is "AQID", the text the reader test below
    // writes out by hand.
    for (size_t i = 0; i < data.size(); i += 3) {
        // Counts the bytes from i to the end, so 1 or 2 means the last, incomplete group. For {4,
        // 5} it is 2: the third digit is real, the fourth is padding, and the result is "BAU=".
        const uint32_t left = uint32_t(data.size() - i);
        uint32_t v = uint32_t(data[i]) << 16;
        if (left > 1) v |= uint32_t(data[i + 1]) << 8;
        if (left > 2) v |= data[i + 2];
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += left > 1 ? kDigits[(v >> 6) & 63] : '=';
        out += left > 2 ? kDigits[v & 63] : '=';
    }
    return out;
}

// Byte i is seed + 7i, cut to 8 bits: seed 1 gives 1, 8, 15, 22. Neighbouring bytes differ, so
// data read from the wrong place shows. With the same seed a short pattern is the start of a
// longer one, which the cases with cut data depend on.
Bytes Pattern(size_t size, uint8_t seed) {
    Bytes out(size);
    for (size_t i = 0; i < size; ++i) out[i] = uint8_t(seed + i * 7);
    return out;
}

// A pushed message opens with its type as a tagged UInt32; the fields of that type follow it.
Wire Type(uint32_t type) { return Wire().u32(type); }
// The tag 1 and one byte, 1 for true and 0 for false.
Wire Bool(bool value) { return Wire().raw({1, uint8_t(value ? 1 : 0)}); }
Wire Account(uint64_t id, const std::string& type) { return Wire().u64(id).str(type); }
// Everything but the id is fixed. The two flags differ from each other, and so do the three
// counts, so mixing them up changes the recorded text.
Wire ChannelWire(uint64_t id) {
    return Wire().u64(id).u32(1).u32(2).u64(3).append(Bool(true)).append(Bool(false)).u32(4);
}
Wire MemberWire(uint64_t id, const std::string& name, uint32_t value) { return Wire().u64(id).str(name).u32(value); }
// One entry of message 33, which puts its entries straight after the count.
Wire Ban(uint64_t first, uint32_t second) { return Wire().u64(first).u32(second); }
// A blob field that declares more bytes than it carries.
Wire ShortBlob(uint32_t declared, const Bytes& data) {
    // The bytes are added by hand, because the declared length has to differ from the number of
    // bytes that follow: ShortBlob(50, three) promises 50 and brings 3.
    Wire w;
    w.raw({19}).u32(declared);
    w.bytes.insert(w.bytes.end(), data.begin(), data.end());
    return w;
}
// Takes bytes off the end of its own copy, so the caller's wire stays whole. The number must not
// exceed the size, or the subtraction wraps. Cut(ChannelWire(78), 5) removes exactly the last
// count, its tag and four bytes.
Wire Cut(Wire w, size_t bytes) {
    w.bytes.resize(w.bytes.size() - bytes);
    return w;
}

// Here the number is what to keep, while in the overload for a wire it is what to remove.
std::string Cut(const std::string& text, size_t length) { return text.substr(0, length); }

// The calls are the complete expected list, in order. An empty list says that the message must not
// reach the handler at all.
struct Case {
    std::string what;
    Wire message;
    Calls calls;
};

// What Channel prints for ChannelWire(78); a change to either function has to be carried over
// here.
const std::string kChannel78 = "ch{78,1,2,3,1,0,4}";

std::vector<Case> UserCases() {
    const Bytes three = {1, 2, 3};
    // 1,024 is the most that message 7 keeps of its data, so 1,100 bytes test the cut. Message 21
    // hands on 4,096 bytes whole.
    const Bytes d1024 = Pattern(1024, 1);
    const Bytes d1100 = Pattern(1100, 2);
    const Bytes d4096 = Pattern(4096, 3);
    const std::string name80(80, 'q');
    // What remains of the name of 80 characters, once it is cut to 63.
    const std::string name63(63, 'q');
    // The failing cases leave out, retag or shorten one field of a message that otherwise works,
    // and expect no call. Message 16 needs its second name even though the handler is not given
    // it. In message 7 the value after data that is too long must still read as 9, which shows
    // that the surplus bytes are stepped over.
    return {
        {"7", Type(7).u64(1).str("abc").u64(2).blob(three).u32(9), {"withId(2,1,abc,9,010203,3)"}},
        {"8 reaches the handler as 7 does", Type(8).u64(1).str("abc").u64(2).blob(three).u32(9),
         {"withId(2,1,abc,9,010203,3)"}},
        {"7 with more data than it keeps still reads its value",
         Type(7).u64(1).str("abc").u64(2).blob(d1100).u32(9), {"withId(2,1,abc,9," + D(d1100.data(), 1024) + ",1024)"}},
        {"7 without its value", Type(7).u64(1).str("abc").u64(2).blob(three), {}},
        {"7 with a value tagged UInt64", Type(7).u64(1).str("abc").u64(2).blob(three).u64(9), {}},
        {"7 whose data runs past the message",
         Type(7).u64(1).str("abc").u64(2).append(ShortBlob(50, three)).u32(9), {}},
        {"11", Type(11).u64(1).str("ann").u64(2).str("bob"), {"pair(1,ann,2,bob,1)"}},
        {"12", Type(12).u64(1).str("ann").u64(2).str("bob"), {"pair(1,ann,2,bob,0)"}},
        {"12 without its second name", Type(12).u64(1).str("ann").u64(2), {}},
        {"11 with names of 80 characters", Type(11).u64(1).str(name80).u64(2).str(name80),
         {"pair(1," + name63 + ",2," + name63 + ",1)"}},
        {"13", Type(13).u64(5).str("ann").blob(three), {"data(5,ann,010203,3,0)"}},
        {"15 with the payload of 13", Type(15).u64(5).str("ann").blob(three), {"dataEx(5,ann,010203,3,0)"}},
        {"13 with 1024 bytes", Type(13).u64(5).str("ann").blob(d1024), {"data(5,ann," + D(d1024) + ",1024,0)"}},
        {"13 whose data runs past the message", Type(13).u64(5).str("ann").append(ShortBlob(2000, d1100)), {}},
        {"16", Type(16).u64(5).str("first").u64(6).str("second").blob({7}), {"dataEx(5,first,07,1,6)"}},
        {"16 without its second name", Type(16).u64(5).str("first").u64(6).blob({7}), {}},
        {"16 without its data", Type(16).u64(5).str("first").u64(6).str("second"), {}},
        {"21 with 4096 bytes", Type(21).u64(2).str("b").blob(d4096), {"large(2,b," + D(d4096) + ",4096)"}},
        {"34 with an empty blob", Type(34).u64(5).str("a").blob({}), {"data34(5,a,,0)"}},
        {"35", Type(35).u64(5).str("a").blob(three), {"data35(5,a,010203,3)"}},
        {"34 with data tagged UInt32", Type(34).u64(5).str("a").u32(3), {}},
        {"35 without its name", Type(35).u64(5), {}},
    };
}

std::vector<Case> ChannelCases() {
    // Exactly the 8 bytes a session id holds. The cases below also send 3 bytes, which are filled
    // up with zeros, and 10 or 12, of which the first 8 are kept.
    const Bytes sid = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::string sidText = "sid{0102030405060708}";
    // Seven characters more than the 63 that are kept.
    const std::string name70(70, 'm');
    // Messages 9 and 10 have two forms. A version of 0 or 1, a missing one or one with another tag
    // means the short form, with the channel id alone and zeros for the rest. Version 2 adds a
    // member value and a whole channel, whose id, 78 here, replaces the 77 read before. Once the
    // long form is announced, a missing part drops the message. Messages 31 and 32 are dropped at
    // version 1 and version 0. Message 32 makes two calls, the pair update first.
    return {
        {"9 in the short form", Type(9).u64(5).str("bob").u64(77).u8(1),
         {"member(ch{77,0,0,0,0,0,0},m{5,bob,0},1)"}},
        {"9 with version 0", Type(9).u64(5).str("bob").u64(77).u8(0), {"member(ch{77,0,0,0,0,0,0},m{5,bob,0},1)"}},
        {"9 in the long form", Type(9).u64(5).str("bob").u64(77).u8(2).u32(3).append(ChannelWire(78)),
         {"member(" + kChannel78 + ",m{5,bob,3},1)"}},
        {"10 ending after the channel id", Type(10).u64(5).str("bob").u64(77),
         {"member(ch{77,0,0,0,0,0,0},m{5,bob,0},0)"}},
        {"10 with a version tagged UInt32", Type(10).u64(5).str("bob").u64(77).u32(2),
         {"member(ch{77,0,0,0,0,0,0},m{5,bob,0},0)"}},
        {"9 with a long name", Type(9).u64(5).str(name70).u64(77),
         {"member(ch{77,0,0,0,0,0,0},m{5," + std::string(63, 'm') + ",0},1)"}},
        {"9 without its channel id", Type(9).u64(5).str("bob"), {}},
        {"9 long form with its channel cut short", Type(9).u64(5).str("bob").u64(77).u8(2).u32(3).append(
                                                        Cut(ChannelWire(78), 5)),
         {}},
        {"9 long form without its member value", Type(9).u64(5).str("bob").u64(77).u8(2).append(ChannelWire(78)), {}},
        {"31", Type(31).u8(2).append(ChannelWire(78)).append(MemberWire(5, "ann", 1)).append(MemberWire(6, "bob", 2)),
         {"memberPair(" + kChannel78 + ",m{5,ann,1},m{6,bob,2})"}},
        {"31 with version 1", Type(31).u8(1).append(ChannelWire(78)).append(MemberWire(5, "ann", 1))
                                  .append(MemberWire(6, "bob", 2)),
         {}},
        {"31 without a version", Type(31).append(ChannelWire(78)), {}},
        {"31 with its second member cut short", Type(31).u8(3).append(ChannelWire(78)).append(MemberWire(5, "ann", 1))
                                                    .u64(6).str("bob"),
         {}},
        {"32", Type(32).u8(2).append(ChannelWire(78)).append(MemberWire(5, "ann", 1)).append(MemberWire(6, "bob", 2))
                   .u32(9).append(Bool(true)),
         {"pairUpdate(" + kChannel78 + ",m{5,ann,1},m{6,bob,2},9,1)", "member(" + kChannel78 + ",m{6,bob,2},0)"}},
        {"32 without its flag", Type(32).u8(2).append(ChannelWire(78)).append(MemberWire(5, "ann", 1))
                                    .append(MemberWire(6, "bob", 2)).u32(9),
         {}},
        {"32 with version 0", Type(32).u8(0).append(ChannelWire(78)).append(MemberWire(5, "ann", 1))
                                  .append(MemberWire(6, "bob", 2)).u32(9).append(Bool(true)),
         {}},
        {"6", Type(6).u64(9).str("host").blob(sid).blob({0xAA, 0xBB, 0xCC}),
         {"invite(9,host," + sidText + ",aabbcc,3)"}},
        {"6 without its attachment", Type(6).u64(9).str("host").blob(sid), {}},
        {"6 with an empty attachment", Type(6).u64(9).str("host").blob(sid).blob({}),
         {"invite(9,host," + sidText + ",,0)"}},
        {"6 with a session id of 10 bytes",
         Type(6).u64(9).str("host").blob({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}).blob({0xAA}),
         {"invite(9,host," + sidText + ",aa,1)"}},
        {"6 with an attachment of 1100 bytes", Type(6).u64(9).str("host").blob(sid).blob(Pattern(1100, 4)),
         {"invite(9,host," + sidText + "," + D(Pattern(1100, 4).data(), 1024) + ",1024)"}},
        {"17", Type(17).u64(5).str("gone").blob(sid), {"left(5," + sidText + ")"}},
        {"17 with a session id of 3 bytes", Type(17).u64(5).str("gone").blob({1, 2, 3}),
         {"left(5,sid{0102030000000000})"}},
        {"17 with a session id of 12 bytes", Type(17).u64(5).str("gone").blob(Pattern(12, 1)),
         {"left(5,sid{" + D(Pattern(8, 1)) + "})"}},
        {"17 without its session id", Type(17).u64(5).str("gone"), {}},
        {"17 without its user name", Type(17).u64(5).blob(sid), {}},
    };
}

std::vector<Case> AccountCases() {
    // Six characters more than the 24 that are kept of an account text.
    const std::string text30(30, 't');
    // Announces and carries nine texts, while the handler's table has room for six; the count it
    // receives is then 6, not 9.
    Wire nine = Type(46).append(Account(7, "psn")).str("ctx").u32(4).u32(9);
    for (int i = 0; i < 9; ++i) nine.str("x" + N(i));
    // Announces 200 values where 128 are kept, so the reader has to limit both the count it passes
    // on and what it stores.
    Wire values200 = Type(48).append(Account(7, "psn")).str("ctx").u32(4).u32(200);
    std::string first128;
    for (uint32_t i = 0; i < 200; ++i) {
        values200.u32(1000 + i);
        // The space after each number matches what the recorder writes. The expected values run
        // from 1000 to 1127.
        if (i < 128) first128 += N(1000 + i) + " ";
    }
    // Message 33 calls the handler ban by ban, so a broken third entry leaves the first two calls
    // standing. Messages 46 and 48 make a single call after their entries are read, so one missing
    // entry means no call. The texts have their own limits: 9 characters for the account type, 15
    // for the context and 24 for an account text.
    return {
        {"33 with three bans", Type(33).u8(1).u32(3).append(Ban(1, 10)).append(Ban(2, 20)).append(Ban(3, 30)),
         {"ban(1,10)", "ban(2,20)", "ban(3,30)"}},
        {"33 with a broken third ban", Type(33).u8(1).u32(3).append(Ban(1, 10)).append(Ban(2, 20)).u64(3),
         {"ban(1,10)", "ban(2,20)"}},
        {"33 with version 2", Type(33).u8(2).u32(1).append(Ban(1, 10)), {}},
        {"33 with count 0", Type(33).u8(1).u32(0).append(Ban(1, 10)), {}},
        {"33 without its count", Type(33).u8(1), {}},
        {"36", Type(36).u8(1).u64(42).u8(3).u32(4).u32(5), {"aas(42,3,4,5)"}},
        {"36 with record version 2", Type(36).u8(2).u64(42).u8(3).u32(4).u32(5), {}},
        {"36 without its second value", Type(36).u8(1).u64(42).u8(3).u32(4), {}},
        {"37", Type(37).u32(17), {"registration(17)"}},
        {"37 with its result tagged UInt64", Type(37).u64(17), {}},
        {"42", Type(42).append(Account(7, "psn")), {"account42(7/psn)"}},
        {"43", Type(43).append(Account(8, "xbl")), {"account43(8/xbl)"}},
        {"42 with an account type of 12 characters", Type(42).append(Account(7, "abcdefghijkl")),
         {"account42(7/abcdefghi)"}},
        {"43 without its account type", Type(43).u64(8), {}},
        {"46 with two texts", Type(46).append(Account(7, "psn")).str("ctx").u32(4).u32(2).str("abc").str(text30),
         {"texts(7/psn,ctx,4,2,[abc],[" + Cut(text30, 24) + "],[],[],[],[])"}},
        {"46 with nine texts", nine, {"texts(7/psn,ctx,4,6,[x0],[x1],[x2],[x3],[x4],[x5])"}},
        {"46 with a context of 20 characters", Type(46).append(Account(7, "psn")).str(std::string(20, 'c')).u32(4)
                                                   .u32(0),
         {"texts(7/psn," + std::string(15, 'c') + ",4,0,[],[],[],[],[],[])"}},
        {"46 with one of two texts", Type(46).append(Account(7, "psn")).str("ctx").u32(4).u32(2).str("abc"), {}},
        {"46 without its count", Type(46).append(Account(7, "psn")).str("ctx").u32(4), {}},
        {"48 with 200 values", values200, {"values(7/psn,ctx,4,128," + first128 + "rest0)"}},
        {"48 with count 0", Type(48).append(Account(7, "psn")).str("ctx").u32(4).u32(0),
         {"values(7/psn,ctx,4,0,rest0)"}},
        {"48 with two values", Type(48).append(Account(7, "psn")).str("ctx").u32(4).u32(2).u32(5).u32(6),
         {"values(7/psn,ctx,4,2,5 6 rest0)"}},
        {"48 with one of two values", Type(48).append(Account(7, "psn")).str("ctx").u32(4).u32(2).u32(5), {}},
        {"48 without its context", Type(48).append(Account(7, "psn")), {}},
    };
}

std::vector<Case> EncodedCases() {
    // The most that message 1001 hands on. The cases go past it in two ways, with a length field
    // of 40,000 and with a text made from 33,000 bytes, and both give the same 32,768 bytes.
    const Bytes full = Pattern(32768, 9);
    // The most that each part of message 1002 hands on; a second part with 32,768 bytes and a
    // length of 9,000 is cut to this size.
    const Bytes half = Pattern(8192, 5);
    // In messages 1001 and 1002 the length field sets the size, not the number of bytes decoded:
    // {1, 2} with length 4 arrives as 01020000. Message 1003 hands on the smallest of its blob's
    // size, its own limit and 512: 10 bytes under a limit of 16 give 10, under a limit of 4 give
    // 4, and 600 under a limit of 1,000 give 512. Its name is cut to 44 characters.
    return {
        {"1001", Type(1001).u8(1).str(Base64({1, 2, 3})).u32(3), {"decoded(010203,3)"}},
        {"1001 with version 0", Type(1001).u8(0).str(Base64({1, 2, 3})).u32(3), {}},
        {"1001 without its length", Type(1001).u8(1).str(Base64({1, 2, 3})), {}},
        {"1001 at its largest", Type(1001).u8(1).str(Base64(full)).u32(32768), {"decoded(" + D(full) + ",32768)"}},
        {"1001 with a length past its buffer", Type(1001).u8(1).str(Base64(full)).u32(40000),
         {"decoded(" + D(full) + ",32768)"}},
        {"1001 with a text past its limit", Type(1001).u8(1).str(Base64(Pattern(33000, 9))).u32(32768),
         {"decoded(" + D(full) + ",32768)"}},
        {"1001 whose length is more than was decoded", Type(1001).u8(1).str(Base64({1, 2})).u32(4),
         {"decoded(01020000,4)"}},
        {"1002", Type(1002).u8(1).u32(1).u32(2).str(Base64({1, 2, 3})).u32(3).str(Base64({4, 5})).u32(2),
         {"decodedPair(1,2,010203,3,0405,2)"}},
        {"1002 at its largest", Type(1002).u8(1).u32(1).u32(2).str(Base64(half)).u32(8192).str(Base64(full)).u32(9000),
         {"decodedPair(1,2," + D(half) + ",8192," + D(full.data(), 8192) + ",8192)"}},
        {"1002 with version 2", Type(1002).u8(2).u32(1).u32(2).str(Base64({1})).u32(1).str(Base64({2})).u32(1), {}},
        {"1002 without its second length", Type(1002).u8(1).u32(1).u32(2).str(Base64({1})).u32(1).str(Base64({2})), {}},
        {"1003", Type(1003).u64(5).u32(6).str("rec").u32(16).blob(Pattern(10, 1)),
         {"record(5,6,rec,10," + D(Pattern(10, 1)) + ")"}},
        {"1003 with a blob over its limit", Type(1003).u64(5).u32(6).str("rec").u32(4).blob(Pattern(10, 1)),
         {"record(5,6,rec,4," + D(Pattern(4, 1)) + ")"}},
        {"1003 with a limit over 512", Type(1003).u64(5).u32(6).str("rec").u32(1000).blob(Pattern(600, 1)),
         {"record(5,6,rec,512," + D(Pattern(512, 1)) + ")"}},
        {"1003 with a name of 50 characters", Type(1003).u64(5).u32(6).str(std::string(50, 'r')).u32(16).blob({7}),
         {"record(5,6," + std::string(44, 'r') + ",1,07)"}},
        {"1003 without its blob", Type(1003).u64(5).u32(6).str("rec").u32(16), {}},
        {"1003 without its limit", Type(1003).u64(5).u32(6).str("rec").blob({7}), {}},
    };
}

std::vector<Case> AllCases() {
    std::vector<Case> all;
    // The list holds pointers to the functions, so the cases are built when a test asks for them.
    // The vector that family() returns lives until the inner loop ends, which is what makes moving
    // its elements out possible.
    for (auto family : {UserCases, ChannelCases, AccountCases, EncodedCases})
        for (Case& c : family()) all.push_back(std::move(c));
    return all;
}

// Every case travels from the test lobby server through the connection and
// the pump; one session carries them all, in order.
TEST(PushedMessages, EachMessageFromTheLobbyMakesTheCallsOfItsType) {
    lobbytest::TestLobbyServer server;
    lkLobbyService service;
    Recorder handler;
    service.setEventHandler(&handler);
    lobbytest::Connect(service, server);
    for (const Case& c : AllCases()) {
        // The list holds the calls of one message only; without this, each comparison would also
        // see those of the messages before it.
        handler.calls.clear();
        // A message that could not be sent ends the test, whereas a wrong list of calls is
        // reported with the case's text and the loop goes on. The same session therefore also has
        // to carry good messages after malformed ones.
        ASSERT_TRUE(server.sendData(2, c.message.bytes)) << c.what;
        service.pump();
        EXPECT_EQ(handler.calls, c.calls) << c.what;
    }
    EXPECT_EQ(service.getStatus(), 2u);
    service.disconnect();
    lobbytest::ResetWallClock();
}

// Makes a readable buffer without a connection. What the wire has to hold depends on who reads it:
// dispatchPushedMessage expects the type first, while the reader functions expect the fields
// alone. An empty wire skips the write and gives a buffer of size 0.
lkReference<lkByteBuffer> Payload(const Wire& wire) {
    lkReference<lkByteBuffer> buffer(new lkByteBuffer(uint32_t(wire.bytes.size()), true));
    if (!wire.bytes.empty()) buffer->writeBytes(wire.bytes.data(), uint32_t(wire.bytes.size()));
    return buffer;
}

// A handler that overrides nothing takes every one of them without effect.
TEST(PushedMessages, AHandlerThatOverridesNothingTakesThemAll) {
    lkLobbyEventHandler bare;
    lkLobbyService service;
    service.setEventHandler(&bare);
    // The malformed messages are included. There is no result to compare, so the test passes by
    // coming to its end.
    for (const Case& c : AllCases()) {
        const lkReference<lkByteBuffer> message = Payload(c.message);
        service.dispatchPushedMessage(message);
    }
    SUCCEED();
}

// Only the ids of the channel messages, through the default of onChannelMember.
class IdsOnly : public lkLobbyEventHandler {
public:
    Calls calls;
    // This is reached through the base class's onChannelMember. A handler that overrides that
    // method, as Recorder does, takes the call there instead.
    void onChannelMemberIds(uint64_t channelId, uint64_t memberId, const char* name, bool flag) override {
        calls.push_back(N(channelId) + "," + N(memberId) + "," + name + "," + N(flag));
    }
};

TEST(PushedMessages, AHandlerOfTheIdsAloneHearsOfEveryMember) {
    lkLobbyService service;
    IdsOnly handler;
    service.setEventHandler(&handler);
    // The short form gives the channel id it carries, 77. The long form in the next message gives
    // the id of its channel record, 78, though it too has 77 in front.
    service.dispatchPushedMessage(Payload(Type(9).u64(5).str("bob").u64(77).u8(1)));
    service.dispatchPushedMessage(Payload(Type(10).u64(5).str("bob").u64(77).u8(2).u32(3).append(ChannelWire(78))));
    service.dispatchPushedMessage(Payload(Type(31).u8(2).append(ChannelWire(79)).append(MemberWire(1, "a", 0))
                                              .append(MemberWire(2, "b", 0))));
    service.dispatchPushedMessage(Payload(Type(32).u8(2).append(ChannelWire(80)).append(MemberWire(5, "ann", 1))
                                              .append(MemberWire(6, "cyd", 2)).u32(9).append(Bool(true))));
    // Four messages give three lines. Channel 79 is missing because message 31 makes only the pair
    // call, which does not lead to the ids. Message 32 comes through with its second member, cyd,
    // and the flag 0.
    EXPECT_EQ(handler.calls, (Calls{"77,5,bob,1", "78,5,bob,0", "80,6,cyd,0"}));
}

// What each reader reports: read through (true) or dropped (false), also
// where some calls were already made or none was due.
TEST(PushedMessages, ReadersReportWhetherTheyReadTheirMessageThrough) {
    using Reader = bool (*)(lkLobbyService&, const lkMessageRef&);
    // The result and the number of calls are separate facts, and neither follows from the other: a
    // list of bans with a broken third entry returns false after two calls, and an empty list
    // returns true after none.
    struct Result {
        const char* what;
        Reader reader;
        Wire payload;
        bool ok;
        size_t calls;
    };
    // The payloads start after the type, since a reader is called once the type is known. An
    // unexpected version is not treated alike everywhere: the ban, account state and member pair
    // readers return false for it, while the decoded data reader returns true without a call.
    const Result results[] = {
        {"bans", lkReadFeatureBanMessage, Wire().u8(1).u32(2).append(Ban(1, 1)).append(Ban(2, 2)), true, 2},
        {"bans, third broken", lkReadFeatureBanMessage,
         Wire().u8(1).u32(3).append(Ban(1, 1)).append(Ban(2, 2)).u64(3), false, 2},
        {"bans, none", lkReadFeatureBanMessage, Wire().u8(1).u32(0), true, 0},
        {"bans, version 2", lkReadFeatureBanMessage, Wire().u8(2).u32(1).append(Ban(1, 1)), false, 0},
        {"record version 2", lkReadTencentAASRecordMessage, Wire().u8(2).u64(1).u8(1).u32(1).u32(1), false, 0},
        {"texts, count 0", lkReadAccountTextsMessage, Account(1, "a").str("c").u32(0).u32(0), true, 1},
        {"values cut", lkReadAccountValuesMessage, Account(1, "a").str("c").u32(0).u32(1), false, 0},
        {"decoded, version 0", lkReadDecodedDataMessage, Wire().u8(0).str("AQID").u32(3), true, 0},
        {"decoded, cut", lkReadDecodedDataMessage, Wire().u8(1).str("AQID"), false, 0},
        {"invite", lkReadSessionInviteMessage, Wire().u64(1).str("h").blob({1}).blob({}), true, 1},
        {"pair update", lkReadChannelMemberPairUpdateMessage,
         Wire().u8(2).append(ChannelWire(1)).append(MemberWire(1, "a", 0)).append(MemberWire(2, "b", 0)).u32(0)
             .append(Bool(false)),
         true, 2},
        {"pair, short form", lkReadChannelMemberPairMessage, Wire().u8(1), false, 0},
        {"user record", lkReadUserRecordMessage, Wire().u64(1).u32(0).str("n").u32(0).blob({1, 2}), true, 1},
    };
    for (const Result& r : results) {
        // A new service and handler for each row, so that the number of calls belongs to one
        // reader.
        lkLobbyService service;
        Recorder handler;
        service.setEventHandler(&handler);
        EXPECT_EQ(r.reader(service, Payload(r.payload)), r.ok) << r.what;
        EXPECT_EQ(handler.calls.size(), r.calls) << r.what;
    }
    // The readers told the type.
    lkLobbyService service;
    // One handler for the three calls below, so the final list also shows that the failing reader
    // in the middle added nothing.
    Recorder handler;
    service.setEventHandler(&handler);
    // These readers serve more than one message type and take the type as an argument. It decides
    // the outcome: 10 gives the member flag 0, and 35 picks onUserData35 over onUserData34.
    EXPECT_TRUE(lkReadChannelMemberMessage(service, Payload(Wire().u64(1).str("a").u64(2)), 10));
    EXPECT_FALSE(lkReadUserPairNoticeMessage(service, Payload(Wire().u64(1).str("a").u64(2)), 11));
    EXPECT_TRUE(lkReadUserDataNumberedMessage(service, Payload(Wire().u64(1).str("a").blob({})), 35));
    EXPECT_EQ(handler.calls, (Calls{"member(ch{2,0,0,0,0,0,0},m{1,a,0},0)", "data35(1,a,,0)"}));
}

TEST(PushedMessages, WithoutAHandlerNothingIsRead) {
    lkLobbyService service;
    // A payload that reads through when a handler is set, so the false below comes from the
    // missing handler alone.
    const lkReference<lkByteBuffer> payload = Payload(Wire().u8(1).u32(1).append(Ban(1, 1)));
    EXPECT_FALSE(lkReadFeatureBanMessage(service, payload));
    // The unread size is still the whole buffer: the handler is looked for before the first field
    // is read.
    EXPECT_EQ(payload->getUnreadSize(), payload->getCapacity());
}

// A blob is kept up to the capacity; what did not fit is stepped over, so
// the next field is read where it lies.
TEST(PushedBlob, KeepsWhatFitsAndStepsOverTheRest) {
    // The last field tells whether the number 77, written behind the blob, can be read next; that
    // is how the tests see where the read position ended up.
    struct Row {
        const char* what;
        Wire wire;
        uint32_t capacity;
        bool ok;
        uint32_t length;
        Bytes kept;
        bool nextReads;
    };
    // Of five bytes with a capacity of 2, two are kept and three are stepped over, and the read
    // succeeds. A blob that declares 6 bytes and brings 3 fails even though the capacity of 2
    // could have been filled: the declared length is held against the buffer, not against what the
    // caller keeps.
    const Row rows[] = {
        {"within", Wire().blob({1, 2, 3}).u32(77), 8, true, 3, {1, 2, 3}, true},
        {"exactly", Wire().blob({1, 2, 3}).u32(77), 3, true, 3, {1, 2, 3}, true},
        {"longer", Wire().blob({1, 2, 3, 4, 5}).u32(77), 2, true, 2, {1, 2}, true},
        {"capacity 0", Wire().blob({1, 2}).u32(77), 0, true, 0, {}, true},
        {"empty", Wire().blob({}).u32(77), 4, true, 0, {}, true},
        {"declared past the end", ShortBlob(6, {1, 2, 3}), 2, false, 0, {}, false},
        {"another tag", Wire().u32(3).u32(77), 4, false, 0, {}, false},
        {"no length", Wire().raw({19}), 4, false, 0, {}, false},
    };
    for (const Row& r : rows) {
        const lkReference<lkByteBuffer> buffer = Payload(r.wire);
        uint8_t* const start = buffer->getReadPosition();
        // Eight bytes match the largest capacity among the rows; a row with a larger one would
        // need a larger array.
        uint8_t out[8] = {};
        // Starts at a value no row expects, so the rows that fail show that the reader sets the
        // length to 0 and does not leave it alone.
        uint32_t length = 99;
        EXPECT_EQ(lkReadPushedBlob(*buffer, out, r.capacity, length), r.ok) << r.what;
        EXPECT_EQ(length, r.length) << r.what;
        EXPECT_EQ(Bytes(out, out + r.kept.size()), r.kept) << r.what;
        if (!r.ok) {
            // A failed read puts the position back to the blob's tag, so a caller can try the same
            // field in another way.
            EXPECT_EQ(buffer->getReadPosition(), start) << r.what;
        }
        uint32_t next = 0;
        // After a failure this reads from the old position again. In the row with another tag it
        // succeeds and gives 3, the field that was refused as a blob, so the comparison with 77 is
        // needed as well.
        EXPECT_EQ(buffer->readUInt32(next) && next == 77, r.nextReads) << r.what;
    }
}

TEST(PushedRecords, TheAccountStateRecordNeedsVersion1) {
    lkTencentAASRecord record;
    // The version is checked before a field is stored, so the account id keeps its 0.
    EXPECT_FALSE(record.deserialize(*Payload(Wire().u8(2).u64(42).u8(3).u32(4).u32(5))));
    EXPECT_EQ(record.getAccountId(), 0u);
    EXPECT_TRUE(record.deserialize(*Payload(Wire().u8(1).u64(42).u8(3).u32(4).u32(5))));
    EXPECT_EQ(record.getAccountId(), 42u);
    EXPECT_EQ(record.getState(), 3u);
    EXPECT_EQ(record.getFirstValue(), 4u);
    EXPECT_EQ(record.getSecondValue(), 5u);
    // A state that is not a UChar8 stops the read after the account id.
    lkTencentAASRecord partial;
    // A failed read can leave the record partly filled: 43 is stored although the result is false.
    // The result has to be checked before the record is used, and message 36 makes no call when
    // its record is cut short.
    EXPECT_FALSE(partial.deserialize(*Payload(Wire().u8(1).u64(43).u32(3).u32(4).u32(5))));
    EXPECT_EQ(partial.getAccountId(), 43u);
    EXPECT_EQ(partial.getState(), 0u);
}

TEST(PushedRecords, ARegistrationResultThatCannotBeReadKeepsThePreviousOne) {
    lkYouTubeRegistrationResult result;
    ASSERT_TRUE(result.deserialize(*Payload(Wire().u32(17))));
    EXPECT_EQ(result.getResult(), 17u);
    // Neither a number with another tag nor an empty buffer touches the stored 17. The value alone
    // cannot show that the last read failed; the returned bool does.
    EXPECT_FALSE(result.deserialize(*Payload(Wire().u64(5))));
    EXPECT_FALSE(result.deserialize(*Payload(Wire())));
    EXPECT_EQ(result.getResult(), 17u);
}

TEST(SessionRecords, ASessionIdStartsAtZeroAndTravelsAsABlobOf8) {
    const lkSessionID fresh;
    EXPECT_EQ(D(fresh.m_sessionId.getBytes(), lkSessionID::kSize), "0000000000000000");
    // A new session id's bytes do not compare equal to a default lkSecurityId, so one cannot stand
    // in for the other as the mark of an unset id.
    EXPECT_NE(fresh.m_sessionId, lkSecurityId());

    lkSessionID id;
    ASSERT_TRUE(id.deserialize(*Payload(Wire().blob({9, 8, 7, 6, 5, 4, 3, 2}))));
    // Serializing the copy and not the original also checks that copying carries the bytes over.
    const lkSessionID copy(id);
    EXPECT_EQ(copy, id);
    lkByteBuffer out(64, true);
    ASSERT_TRUE(copy.serialize(out));
    EXPECT_EQ(taskwire::DataOf(out), Wire().blob({9, 8, 7, 6, 5, 4, 3, 2}).bytes);
    const lkSerializable& serializable = copy;
    // One byte for the blob's tag, five for the tagged length and eight for the id make 14. The
    // size is asked for through the base class, as code that knows only lkSerializable would do.
    EXPECT_EQ(serializable.getSerializedSize(), 14u);
}

TEST(SessionRecords, AnInvitationReadsItsFieldsInOrder) {
    lkSessionInvite invite;
    // Three of the fields do not match the size of their place: the name of 70 characters is cut
    // to 63, the id of two bytes is filled up to eight with zeros, and the attachment's size is
    // kept beside its three bytes.
    ASSERT_TRUE(invite.deserialize(*Payload(Wire().u64(9).str(std::string(70, 'h')).blob({1, 2}).blob({3, 4, 5}))));
    EXPECT_EQ(invite.m_senderId, 9u);
    EXPECT_EQ(std::string(invite.m_senderName), std::string(63, 'h'));
    EXPECT_EQ(D(invite.m_sessionId.m_sessionId.getBytes(), 8), "0102000000000000");
    EXPECT_EQ(invite.m_attachmentSize, 3u);
    EXPECT_EQ(D(invite.m_attachment, 3), "030405");

    lkSessionInvite cut;
    // The attachment field itself is required, although it may be empty. Without it the read
    // fails, which is why message 6 makes no call in that case.
    EXPECT_FALSE(cut.deserialize(*Payload(Wire().u64(9).str("h").blob({1}))));
}

}  // namespace
