// The records the players of a session send each other: each one's wire
// form against bytes written by hand, read back from what arrives, refused
// when cut short, the hand-over's length checks, and the user-message
// envelope through the big-endian message serialiser.
#include "multiplayer/session/session_messages.h"
#include "multiplayer/session/session_serializer.h"
#include "tests/mpsession/mp_session_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using mptest::Bytes;
using mptest::PutLE;
using mptest::PutText;

namespace {

lkSecurityId Id(u8 first) {
    u8 b[8];
    for (u8 i = 0; i < 8; ++i) b[i] = u8(first + i);
    return lkSecurityId(b);
}
lkSecurityKey Key(u8 first) {
    u8 b[16];
    for (u8 i = 0; i < 16; ++i) b[i] = u8(first + i);
    return lkSecurityKey(b);
}

Bytes Written(const CSessionBitMessage& m, bool typeChecked = false) {
    lkBitBuffer bits(0, typeChecked);
    EXPECT_TRUE(m.write(bits));
    return mptest::Written(bits);
}

struct WireCase {
    const char* name;
    std::function<std::unique_ptr<CSessionBitMessage>()> make;  // filled
    std::function<std::unique_ptr<CSessionBitMessage>()> blank;
    Bytes values;  // the fields' bytes, without the marker
    std::function<void(const CSessionBitMessage&)> check;
};

std::vector<WireCase> WireCases() {
    std::vector<WireCase> cases;
    {
        Bytes v = {0x05, 0, 0, 0, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x01, 0, 0, 0, 'A', 'n', 'n', 0};
        cases.push_back({"join request",
                         [] {
                             return std::make_unique<CSessionJoinRequest>(CCorventUserID(0x1122334455667788ull), 3, 1,
                                                                          "Ann");
                         },
                         [] { return std::make_unique<CSessionJoinRequest>(); }, v,
                         [](const CSessionBitMessage& m) {
                             const auto& r = static_cast<const CSessionJoinRequest&>(m);
                             EXPECT_EQ(r.m_userId.m_uId, 0x1122334455667788ull);
                             EXPECT_EQ(r.m_places, 1u);
                             EXPECT_STREQ(r.m_name.getBuffer(), "Ann");
                             EXPECT_EQ(r.m_localIndex, -1);  // never sent
                         }});
    }
    {
        Bytes v = {0x05, 0, 0, 0, 'B', 'o', 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
        cases.push_back({"player details",
                         [] {
                             SSessionPlayer p;
                             p.m_userId = CCorventUserID(0x0102030405060708ull);
                             p.SetName("Bo");
                             return std::make_unique<CSessionPlayerDetails>(p);
                         },
                         [] { return std::make_unique<CSessionPlayerDetails>(); }, v,
                         [](const CSessionBitMessage& m) {
                             const auto& r = static_cast<const CSessionPlayerDetails&>(m);
                             EXPECT_STREQ(r.m_name.getBuffer(), "Bo");
                             EXPECT_EQ(r.m_announcedIndex, CSessionPlayerDetails::kNoAnnouncedIndex);
                             EXPECT_EQ(r.m_userId.m_uId, 0x0102030405060708ull);
                         }});
    }
    {
        Bytes v = {0x05, 0, 0, 0, 0x2A, 0, 0, 0};
        PutLE(v, 1000, 8);
        PutLE(v, 0xFFFFFFFFFFFFFFFEull, 8);
        PutLE(v, 0x0000000100000002ull, 8);
        cases.push_back({"clock sync",
                         [] {
                             auto m = std::make_unique<CSessionClockSync>();
                             m->m_sequence = 42;
                             m->m_time1 = 1000;
                             m->m_time2 = -2;
                             m->m_time3 = 0x0000000100000002ll;
                             return m;
                         },
                         [] { return std::make_unique<CSessionClockSync>(); }, v,
                         [](const CSessionBitMessage& m) {
                             const auto& r = static_cast<const CSessionClockSync&>(m);
                             EXPECT_EQ(r.m_sequence, 42u);
                             EXPECT_EQ(r.m_time1, 1000);
                             EXPECT_EQ(r.m_time2, -2);
                             EXPECT_EQ(r.m_time3, 0x0000000100000002ll);
                         }});
    }
    {
        Bytes v = {0x05, 0, 0, 0, 0x08, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0x10, 0, 0, 0};
        for (u8 i = 0; i < 16; ++i) v.push_back(u8(0x11 + i));
        PutText(v, "room");
        cases.push_back({"hand-over",
                         [] {
                             auto m = std::make_unique<CSessionHandOver>();
                             m->m_sessionId = Id(1);
                             m->m_sessionKey = Key(0x11);
                             m->m_text.Assign("room");
                             return m;
                         },
                         [] { return std::make_unique<CSessionHandOver>(); }, v,
                         [](const CSessionBitMessage& m) {
                             const auto& r = static_cast<const CSessionHandOver&>(m);
                             EXPECT_EQ(r.m_sessionId, Id(1));
                             EXPECT_EQ(r.m_sessionKey, Key(0x11));
                             EXPECT_STREQ(r.m_text.c_str(), "room");
                             EXPECT_EQ(r.m_text.Length(), 4u);
                         }});
    }
    return cases;
}

}  // namespace

TEST(SessionBitMessages, WireFormsAndReadBack) {
    for (const WireCase& c : WireCases()) {
        const Bytes expected = mptest::WithMarker(c.values);
        EXPECT_EQ(Written(*c.make()), expected) << c.name;
        EXPECT_EQ(c.make()->GetVersion(), 5u) << c.name;
        lkReference<lkBitBuffer> in = mptest::Arrived(expected);
        std::unique_ptr<CSessionBitMessage> read = c.blank();
        ASSERT_TRUE(read->read(*in)) << c.name;
        EXPECT_EQ(in->getReadPosition(), in->getBitSize()) << c.name;
        EXPECT_EQ(read->GetVersion(), 5u);
        c.check(*read);
    }
}

TEST(SessionBitMessages, EveryCutShortMessageIsRefused) {
    for (const WireCase& c : WireCases()) {
        const Bytes whole = mptest::WithMarker(c.values);
        const u32 bits = u32(c.values.size() * 8 + 1);
        for (u32 n = 1; n < bits; ++n) {
            lkReference<lkBitBuffer> in = mptest::Arrived(whole, n);
            EXPECT_FALSE(c.blank()->read(*in)) << c.name << " cut to " << n << " bits";
            EXPECT_LE(in->getReadPosition(), n) << c.name;
        }
    }
}

TEST(SessionBitMessages, AnyVersionIsKept) {
    for (u32 version : {0u, 4u, 6u, 0xFFFFFFFFu}) {
        for (const WireCase& c : WireCases()) {
            Bytes values = c.values;
            values[0] = u8(version);
            values[1] = u8(version >> 8);
            values[2] = u8(version >> 16);
            values[3] = u8(version >> 24);
            lkReference<lkBitBuffer> in = mptest::Arrived(mptest::WithMarker(values));
            std::unique_ptr<CSessionBitMessage> read = c.blank();
            ASSERT_TRUE(read->read(*in)) << c.name << " version " << version;
            EXPECT_EQ(read->GetVersion(), version);
            c.check(*read);
        }
    }
}

TEST(SessionBitMessages, TypeCheckedBuffersCarryCodesAndReadTheSame) {
    for (const WireCase& c : WireCases()) {
        lkBitBuffer bits(0, true);
        ASSERT_TRUE(c.make()->write(bits));
        const Bytes typed = mptest::Written(bits);
        EXPECT_GT(typed.size(), mptest::WithMarker(c.values).size()) << c.name;
        EXPECT_EQ(typed[0] & 1, 1) << c.name;
        lkReference<lkBitBuffer> in = mptest::Arrived(typed, bits.getBitSize());
        std::unique_ptr<CSessionBitMessage> read = c.blank();
        ASSERT_TRUE(read->read(*in)) << c.name;
        c.check(*read);
        // The same fields with no codes in a buffer that expects them fail.
        lkReference<lkBitBuffer> plain = mptest::Arrived(mptest::WithMarker(c.values, 1));
        EXPECT_FALSE(c.blank()->read(*plain)) << c.name;
    }
}

TEST(SessionPlayerDetails, AnnouncedIndexOrAllOnes) {
    struct Case {
        bool has;
        u32 index;
        u32 sent;
    } cases[] = {{false, 3, 0xFFFFFFFFu}, {true, 3, 3}, {true, 0, 0}};
    for (const Case& c : cases) {
        SSessionPlayer p;
        p.m_hasAnnouncedIndex = c.has;
        p.m_announcedIndex = c.index;
        p.SetName("");
        Bytes v = {5, 0, 0, 0, 0};
        PutLE(v, c.sent, 4);
        PutLE(v, 0, 8);
        EXPECT_EQ(Written(CSessionPlayerDetails(p)), mptest::WithMarker(v)) << c.has << " " << c.index;
    }
}

TEST(SessionJoinRequest, EmptyNameIsOneZeroByte) {
    const Bytes wire = Written(CSessionJoinRequest(CCorventUserID(9), 0, 1, ""));
    Bytes v = {5, 0, 0, 0};
    PutLE(v, 9, 8);
    PutLE(v, 1, 4);
    v.push_back(0);
    EXPECT_EQ(wire, mptest::WithMarker(v));
    CSessionJoinRequest read;
    lkReference<lkBitBuffer> in = mptest::Arrived(wire);
    ASSERT_TRUE(read.read(*in));
    EXPECT_EQ(read.m_name.getLength(), 0u);
}

TEST(SessionBitMessages, TextWithoutItsZeroByteIsRefused) {
    Bytes v = {5, 0, 0, 0};
    PutLE(v, 9, 8);
    PutLE(v, 1, 4);
    v.insert(v.end(), {'a', 'b'});
    CSessionJoinRequest read;
    lkReference<lkBitBuffer> in = mptest::Arrived(mptest::WithMarker(v));
    EXPECT_FALSE(read.read(*in));
    EXPECT_EQ(read.m_places, 1u);  // what came before the text stays read
}

// ---------------------------------------------------------------------------

namespace {
// A hand-over's fields with the given lengths and bytes.
Bytes HandOver(u32 idLength, u32 idBytes, u32 keyLength, u32 keyBytes, const std::string& text) {
    Bytes v = {5, 0, 0, 0};
    PutLE(v, idLength, 4);
    for (u32 i = 0; i < idBytes; ++i) v.push_back(u8(0xA0 + i));
    PutLE(v, keyLength, 4);
    for (u32 i = 0; i < keyBytes; ++i) v.push_back(u8(0xC0 + i));
    PutText(v, text);
    return v;
}
}  // namespace

TEST(SessionHandOver, IdAndKeyMustHaveTheirSizesAndTheReaderStepsOverWhatCame) {
    struct Case {
        u32 idLength, idBytes, keyLength, keyBytes;
        bool read;
        u32 position;  // bits read when the read ends
    } cases[] = {
        {8, 8, 16, 16, true, 0},
        {9, 9, 16, 16, false, 1 + 32 + 32 + 72},
        {7, 7, 16, 16, false, 1 + 32 + 32 + 56},
        {8, 8, 17, 17, false, 1 + 32 + 32 + 64 + 32 + 136},
        {8, 8, 15, 15, false, 1 + 32 + 32 + 64 + 32 + 120},
        {0, 0, 16, 16, false, 1 + 32 + 32},
    };
    for (const Case& c : cases) {
        const Bytes v = HandOver(c.idLength, c.idBytes, c.keyLength, c.keyBytes, "t");
        lkReference<lkBitBuffer> in = mptest::Arrived(mptest::WithMarker(v));
        CSessionHandOver m;
        EXPECT_EQ(m.read(*in), c.read) << c.idLength << " " << c.keyLength;
        EXPECT_EQ(in->getReadPosition(), c.read ? in->getBitSize() : c.position) << c.idLength << " " << c.keyLength;
    }
    // The kept id bytes of an oversized id are its first eight.
    lkReference<lkBitBuffer> in = mptest::Arrived(mptest::WithMarker(HandOver(9, 9, 16, 16, "t")));
    CSessionHandOver m;
    EXPECT_FALSE(m.read(*in));
    EXPECT_EQ(m.m_sessionId.getBytes()[0], 0xA0);
    EXPECT_EQ(m.m_sessionId.getBytes()[7], 0xA7);
}

TEST(SessionHandOver, LengthsPastTheEndOfTheMessageAreRefused) {
    for (u32 length : {9u, 100u, 0x20000000u, 0xFFFFFFFFu}) {
        Bytes v = {5, 0, 0, 0};
        PutLE(v, length, 4);
        v.insert(v.end(), {1, 2, 3, 4, 5, 6, 7, 8});
        lkReference<lkBitBuffer> in = mptest::Arrived(mptest::WithMarker(v));
        CSessionHandOver m;
        EXPECT_FALSE(m.read(*in)) << length;
        EXPECT_EQ(in->getReadPosition(), in->getBitSize()) << length;
    }
}

TEST(SessionHandOver, LongTextKeepsSixtyFourCharacters) {
    std::string text;
    for (int i = 0; i < 80; ++i) text.push_back(char('a' + i % 26));
    lkReference<lkBitBuffer> in = mptest::Arrived(mptest::WithMarker(HandOver(8, 8, 16, 16, text)));
    CSessionHandOver m;
    ASSERT_TRUE(m.read(*in));
    EXPECT_EQ(std::string(m.m_text.c_str()), text.substr(0, 64));
    EXPECT_EQ(m.m_text.Length(), 64u);
    // Written again, the kept text goes whole.
    Bytes again = Written(m);
    const Bytes expected = mptest::WithMarker(HandOver(8, 8, 16, 16, text.substr(0, 64)));
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(m.m_sessionId.getBytes()[i], 0xA0 + i);
    EXPECT_EQ(again, expected);
}

TEST(SessionClockSync, RequestAndResponse) {
    const CSessionClockSync request = CSessionClockSync::Request(17, 123456);
    EXPECT_EQ(request.m_sequence, 17u);
    EXPECT_EQ(request.m_time1, 123456);
    EXPECT_EQ(request.m_time2, 0);
    EXPECT_EQ(request.m_time3, 0);
    CSessionClockSync arrived = request;
    arrived.m_time2 = 55;
    const CSessionClockSync response = CSessionClockSync::Response(arrived, 130000);
    EXPECT_EQ(response.m_sequence, 17u);
    EXPECT_EQ(response.m_time1, 123456);
    EXPECT_EQ(response.m_time2, 55);
    EXPECT_EQ(response.m_time3, 130000);
    EXPECT_EQ(response.GetVersion(), 5u);
}

TEST(SessionMessageTypes, UserMessagesStartAtThirtyFour) {
    EXPECT_FALSE(IsSessionUserMessageType(SESSION_MESSAGE_HAND_OVER));
    EXPECT_TRUE(IsSessionUserMessageType(34));
    EXPECT_TRUE(IsSessionUserMessageType(255));
    EXPECT_EQ(int(SESSION_MESSAGE_PLAYER_DETAILS), 29);
    EXPECT_EQ(int(SESSION_MESSAGE_CLOCK_SYNC_REQUEST), 31);
    EXPECT_EQ(int(SESSION_MESSAGE_CLOCK_SYNC_RESPONSE), 32);
}

// ---------------------------------------------------------------------------

namespace {
class CPayload final : public ISessionSerializable {
public:
    bool Serialize(ISessionSerializer& s) override {
        return s.SerializeBool(flag) && s.SerializeInt32(signedValue) && s.SerializeUInt32(value) &&
               s.SerializeInt64(signedWide) && s.SerializeUInt64(wide) && s.SerializeFloat(real);
    }
    bool flag = false;
    i32 signedValue = 0;
    u32 value = 0;
    i64 signedWide = 0;
    u64 wide = 0;
    f32 real = 0;
};
}  // namespace

TEST(SessionSerializer, ValuesGoMostSignificantByteFirst) {
    CPayload p;
    p.flag = true;
    p.signedValue = -2;
    p.value = 0x01020304;
    p.signedWide = -3;
    p.wide = 0x1112131415161718ull;
    p.real = 1.5f;  // 0x3FC00000
    CSessionMessageWriter writer;
    writer.Bind(lkMakeReference<lkBitBuffer>(0, false));
    ASSERT_TRUE(p.Serialize(writer));
    const Bytes v = {0x01, 0xFF, 0xFF, 0xFF, 0xFE, 0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                     0xFD, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x3F, 0xC0, 0x00, 0x00};
    EXPECT_EQ(mptest::Written(*writer.GetBuffer()), mptest::WithMarker(v));
    EXPECT_FALSE(writer.IsReading());

    CSessionMessageReader reader;
    EXPECT_TRUE(reader.IsReading());
    reader.Bind(mptest::Arrived(mptest::WithMarker(v)));
    CPayload back;
    ASSERT_TRUE(back.Serialize(reader));
    EXPECT_TRUE(back.flag);
    EXPECT_EQ(back.signedValue, -2);
    EXPECT_EQ(back.value, 0x01020304u);
    EXPECT_EQ(back.signedWide, -3);
    EXPECT_EQ(back.wide, 0x1112131415161718ull);
    EXPECT_EQ(back.real, 1.5f);
}

TEST(SessionSerializer, ReaderRefusesWhatIsMissingAndKeepsTheValue) {
    CSessionMessageReader reader;
    u32 value = 77;
    EXPECT_FALSE(reader.SerializeUInt32(value));  // no buffer
    reader.Bind(mptest::Arrived(mptest::WithMarker({0x01, 0x02, 0x03})));
    EXPECT_FALSE(reader.SerializeUInt32(value));
    EXPECT_EQ(value, 77u);
    bool flag = false;
    EXPECT_TRUE(reader.SerializeBool(flag));
    EXPECT_TRUE(flag);
    u64 wide = 5;
    EXPECT_FALSE(reader.SerializeUInt64(wide));
    EXPECT_EQ(wide, 5u);
    CSessionMessageWriter writer;
    EXPECT_FALSE(writer.SerializeUInt32(value));  // not bound
    writer.Bind(lkMakeReference<lkBitBuffer>(0, false));
    EXPECT_TRUE(writer.SerializeUInt32(value));
    writer.Release();
    EXPECT_FALSE(writer.GetBuffer());
}

TEST(SessionUserMessage, EnvelopeThenPayloadAndHeaderAlone) {
    CPayload payload;
    payload.value = 0xA1B2C3D4;
    payload.real = -1.0f;  // 0xBF800000
    CSessionUserMessage out(0x22, &payload);
    CSessionMessageWriter writer;
    writer.Bind(lkMakeReference<lkBitBuffer>(0, false));
    ASSERT_TRUE(out.Serialize(writer));
    Bytes v = {0, 0, 0, 5, 0, 0, 0, 0x22, 0, 0, 0, 0, 0, 0xA1, 0xB2, 0xC3, 0xD4};
    v.insert(v.end(), 16, 0);
    v.insert(v.end(), {0xBF, 0x80, 0, 0});
    const Bytes wire = mptest::Written(*writer.GetBuffer());
    EXPECT_EQ(wire, mptest::WithMarker(v));

    // The receiver reads the header first; the payload follows from there.
    CSessionMessageReader reader;
    reader.Bind(mptest::Arrived(wire));
    CSessionUserMessage in;
    in.m_version = 0;
    ASSERT_TRUE(in.SerializeHeader(reader));
    EXPECT_EQ(in.m_version, 5u);
    EXPECT_EQ(in.m_messageId, 0x22u);
    EXPECT_EQ(reader.GetBuffer()->getReadPosition(), 1u + 64u);
    CPayload back;
    ASSERT_TRUE(back.Serialize(reader));
    EXPECT_EQ(back.value, 0xA1B2C3D4u);
    EXPECT_EQ(back.real, -1.0f);

    // Without a payload only the header goes; a short header is refused.
    CSessionUserMessage bare(7, nullptr);
    CSessionMessageWriter w2;
    w2.Bind(lkMakeReference<lkBitBuffer>(0, false));
    ASSERT_TRUE(bare.Serialize(w2));
    EXPECT_EQ(mptest::Written(*w2.GetBuffer()), mptest::WithMarker({0, 0, 0, 5, 0, 0, 0, 7}));
    CSessionMessageReader r2;
    r2.Bind(mptest::Arrived(mptest::WithMarker({0, 0, 0, 5, 0, 0, 0, 7}), 1 + 60));
    CSessionUserMessage cut;
    EXPECT_FALSE(cut.SerializeHeader(r2));
    EXPECT_EQ(cut.m_version, 5u);
    EXPECT_EQ(cut.m_messageId, 0u);
}
