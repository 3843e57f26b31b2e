// The multiplayer channel messages on the wire: every message against bytes
// written by hand (network order, code first), read back through the code
// registry, cut short at every byte, and the list and record cases of the
// messages that keep lists or records.
#include "core/memory/mem.h"
#include "core/memory/simple_heap.h"
#include "multiplayer/channel_messages.h"
#include "multiplayer/multiplayer_event_data.h"
#include "online/clients/online_event_data.h"
#include "telemetry/records/online_records.h"
#include "tests/mpmessages/wire.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using mpwire::Wire;

namespace {

// The message is not const because one Serialize serves both directions and writing may change it,
// as the rival list test shows. The result has the head and fields but no code. EXPECT is used
// since ASSERT cannot stand in a function that returns a value.
std::vector<u8> WriteBody(CChannelMessage& m) {
    std::vector<u8> buf(8192);
    CSessionByteWriter w(buf.data(), u32(buf.size()));
    EXPECT_TRUE(m.Serialize(w));
    buf.resize(w.Size());
    return buf;
}

// The same as WriteBody with the four bytes of the code in front, which is the form the registry
// reads.
std::vector<u8> WriteEnvelope(i32 code, CChannelMessage& m) {
    std::vector<u8> buf(8192);
    CSessionByteWriter w(buf.data(), u32(buf.size()));
    CChannelEnvelope envelope(code, &m);
    EXPECT_TRUE(envelope.Serialize(w));
    buf.resize(w.Size());
    return buf;
}

// Built on first use and then shared by the tests that read. It is const, so the tests that
// register codes make a registry of their own.
const CChannelMessageRegistry& Registry() {
    static const CChannelMessageRegistry r = [] {
        CChannelMessageRegistry reg;
        ChannelMessages::RegisterAll(reg);
        return reg;
    }();
    return r;
}

// Reads a whole envelope; the reader's position after it in *end.
Pointer<CChannelMessage> ReadEnvelope(const std::vector<u8>& bytes, i32& code, u32* end = nullptr) {
    CSessionByteReader r(bytes.data(), u32(bytes.size()));
    Pointer<CChannelMessage> out;
    // The result of Read is not passed on. A caller sees a failure as an empty pointer, and code
    // tells which message was asked for.
    Registry().Read(r, nullptr, code, out);
    if (end) *end = r.Position();
    return out;
}

// The result of Serialize is ignored on purpose, as several tests feed input that ends early. They
// look at the fields and at the end position instead.
template <class T>
void ReadBody(T& m, const std::vector<u8>& bytes, u32* end = nullptr) {
    CSessionByteReader r(bytes.data(), u32(bytes.size()));
    m.Serialize(r);
    if (end) *end = r.Position();
}

// One message seen from both sides: build makes it with known values, bytes is what it must look
// like on the wire and check looks at the copy read from those bytes.
struct WireCase {
    const char* name;
    i32 code;
    // Each call returns a new object that nobody owns yet, so the caller has to put it into a
    // Pointer at once.
    std::function<CChannelMessage*()> build;
    std::vector<u8> bytes;  // the envelope: code, then the message
    std::function<void(const CChannelMessage&)> check;
};

// The expected bytes are spelled out by hand and not produced by the code under test. In them head
// stands for the 8 bytes of the sender and the 4 of the header, and text for a 4-byte length and
// the characters without a terminator.
std::vector<WireCase> WireCases() {
    std::vector<WireCase> cases;
    // Floats travel as their IEEE bit patterns: 1.5 is 0x3FC00000 and -2.25 is 0xC0100000. The
    // flags take a single byte, so the envelope is 4 + 12 + 24 + 1 = 41 bytes long.
    cases.push_back({"real-time sample", 1,
                     [] {
                         auto* m = new CRealTimeSampleMessage;
                         m->m_sender = CCorventUserID(0x0102030405060708ull);
                         m->m_uHeader = 0xA1B2C3D4u;
                         // The values all differ within an entry, so that two swapped fields would
                         // show.
                         m->m_sample.m_aEntries[0] = {1.5f, 7, 8};
                         m->m_sample.m_aEntries[1] = {-2.25f, 0xFFFFFFFFu, 0};
                         m->m_sample.m_uFlags = 0x5A;
                         return m;
                     },
                     Wire()
                         .be32(1)
                         .head(0x0102030405060708ull, 0xA1B2C3D4u)
                         .be32(0x3FC00000)
                         .be32(7)
                         .be32(8)
                         .be32(0xC0100000)
                         .be32(0xFFFFFFFFu)
                         .be32(0)
                         .u8v(0x5A)
                         .b,
                     [](const CChannelMessage& base) {
                         const auto& m = static_cast<const CRealTimeSampleMessage&>(base);
                         EXPECT_EQ(m.m_sender.m_uId, 0x0102030405060708ull);
                         EXPECT_EQ(m.m_sample.m_aEntries[1].m_fValue, -2.25f);
                         EXPECT_EQ(m.m_sample.m_uFlags, 0x5A);
                     }});
    // Each byte of the user id is different, which makes a wrong byte order visible: 0x11 must
    // come first.
    cases.push_back({"rivals", 101,
                     [] {
                         auto* m = new CRivalsMessage;
                         m->m_sender = CCorventUserID(3);
                         m->m_uUserId = 0x1122334455667788ull;
                         return m;
                     },
                     Wire().be32(101).head(3, 0).be64(0x1122334455667788ull).b,
                     [](const CChannelMessage& base) {
                         EXPECT_EQ(static_cast<const CRivalsMessage&>(base).m_uUserId, 0x1122334455667788ull);
                     }});
    // Signed values go as two's complement, so -1 is 0xFFFFFFFF and -3 is 0xFFFFFFFD. Both flags
    // take four bytes each here, unlike the one-byte flags of the sample above.
    cases.push_back({"rivals sample", 102,
                     [] {
                         auto* m = new CRivalsSampleMessage;
                         m->m_uUserId = 42;
                         SRivalSample& s = m->m_sample;
                         s.m_fFirst = 0.5f;
                         s.m_iMode = 3;
                         s.m_uValue = 9;
                         s.m_aiValues[0] = -1;
                         s.m_aiValues[1] = 2;
                         s.m_aiValues[2] = -3;
                         s.m_fSecond = 4.0f;
                         for (u32 i = 0; i < 4; ++i) s.m_auValues[i] = i + 1;
                         // Fills the list with 10 to 15. Its length is fixed on the wire, so the
                         // six values follow the unsigned ones with no count before them.
                         for (u32 i = 0; i < 6; ++i) s.m_list.PushBack(10 + i);
                         s.m_bFirst = true;
                         return m;
                     },
                     Wire()
                         .be32(102)
                         .head(0, 0)
                         .be64(42)
                         .be32(0x3F000000)
                         .be32(3)
                         .be32(9)
                         .be32(0xFFFFFFFFu)
                         .be32(2)
                         .be32(0xFFFFFFFDu)
                         .be32(0x40800000)
                         .be32(1)
                         .be32(2)
                         .be32(3)
                         .be32(4)
                         .be32(10)
                         .be32(11)
                         .be32(12)
                         .be32(13)
                         .be32(14)
                         .be32(15)
                         .be32(1)
                         .be32(0)
                         .b,
                     [](const CChannelMessage& base) {
                         const auto& m = static_cast<const CRivalsSampleMessage&>(base);
                         EXPECT_EQ(m.m_sample.m_aiValues[2], -3);
                         EXPECT_EQ(m.m_sample.m_list.Count(), 6u);
                         EXPECT_TRUE(m.m_sample.m_bFirst);
                         EXPECT_FALSE(m.m_sample.m_bSecond);
                     }});
    // The flag and the count come first, then for each player the value, the name and the id, and
    // last the single value. The second player has no name, which still puts a length of 0 on the
    // wire.
    cases.push_back({"options", 200,
                     [] {
                         auto* m = new COptionsMessage;
                         m->m_uHasPlayers = 1;
                         COptionsMessage::SPlayer a;
                         a.m_userId = CCorventUserID(5);
                         a.m_fValue = 0.25f;
                         a.m_szName = "Ann";
                         COptionsMessage::SPlayer b;
                         b.m_userId = CCorventUserID(6);
                         b.m_fValue = 1.0f;
                         m->m_players.PushBack(a);
                         m->m_players.PushBack(b);
                         m->m_uValue = 77;
                         return m;
                     },
                     Wire()
                         .be32(200)
                         .head(0, 0)
                         .u8v(1)
                         .be32(2)
                         .be32(0x3E800000)
                         .text("Ann")
                         .be64(5)
                         .be32(0x3F800000)
                         .text("")
                         .be64(6)
                         .be32(77)
                         .b,
                     [](const CChannelMessage& base) {
                         const auto& m = static_cast<const COptionsMessage&>(base);
                         ASSERT_EQ(m.m_players.Count(), 2u);
                         EXPECT_STREQ(m.m_players[0].m_szName.c_str(), "Ann");
                         EXPECT_EQ(m.m_players[1].m_userId.m_uId, 6u);
                         EXPECT_EQ(m.m_uValue, 77u);
                     }});
    cases.push_back({"round start", 202, [] { return new CRoundStartMessage; }, Wire().be32(202).head(8, 9).b,
                     [](const CChannelMessage& base) { EXPECT_EQ(base.m_uHeader, 0u); }});
    // This message is nothing but its head, so sender 8 and header 9 are the whole content to
    // compare: 4 + 12 = 16 bytes with the code.
    cases.back().build = [] {
        auto* m = new CRoundStartMessage;
        m->m_sender = CCorventUserID(8);
        m->m_uHeader = 9;
        return m;
    };
    cases.back().check = [](const CChannelMessage& base) {
        EXPECT_EQ(base.m_sender.m_uId, 8u);
        EXPECT_EQ(base.m_uHeader, 9u);
    };
    cases.push_back({"first-party session id", 203,
                     [] {
                         auto* m = new CFirstPartySessionIDMessage;
                         m->m_szSessionId = "sess-01";
                         return m;
                     },
                     Wire().be32(203).head(0, 0).text("sess-01").b,
                     [](const CChannelMessage& base) {
                         EXPECT_STREQ(static_cast<const CFirstPartySessionIDMessage&>(base).m_szSessionId.c_str(),
                                      "sess-01");
                     }});
    // The record is preceded by the hash of its class name, from which the reader picks the class
    // to create. Then come the player's id, the four sort values with their count in front, and
    // the player count.
    cases.push_back({"option record", 205,
                     [] {
                         auto* m = new COptionRecordMessage;
                         auto* r = new CEventDataSortValueDetails;
                         r->m_uOnlinePlayerID = 99;
                         for (u32 i = 0; i < 4; ++i) r->m_sortValues[i] = f32(i + 1);
                         r->m_uPlayerCount = 3;
                         // The record is handed over to the message, which releases it with
                         // itself.
                         m->m_pRecord = r;
                         return m;
                     },
                     Wire()
                         .be32(205)
                         .head(0, 0)
                         .be32(HashName("CEventDataSortValueDetails").Value())
                         .be64(99)
                         .be32(4)
                         .be32(0x3F800000)
                         .be32(0x40000000)
                         .be32(0x40400000)
                         .be32(0x40800000)
                         .be32(3)
                         .b,
                     [](const CChannelMessage& base) {
                         const auto& m = static_cast<const COptionRecordMessage&>(base);
                         ASSERT_TRUE(m.m_pRecord);
                         // The type is compared before the cast below, which checks nothing by
                         // itself.
                         ASSERT_EQ(m.m_pRecord->GetTypeInfo(), &CEventDataSortValueDetails::s_TypeInfo);
                         const auto& r = static_cast<const CEventDataSortValueDetails&>(*m.m_pRecord);
                         EXPECT_EQ(r.m_uOnlinePlayerID, 99u);
                         EXPECT_EQ(r.m_sortValues[3], 4.0f);
                         EXPECT_EQ(r.m_uPlayerCount, 3u);
                         // The record made by the reader is held by the message alone, so one
                         // reference is the proof that none leaks.
                         EXPECT_EQ(r.GetRefCount(), 1);
                     }});
    // Each peer is an 8-byte id and a one-byte flag without padding. An entry is its id, its name
    // and two lists with their own counts. Just the first list is filled, so the last 0 is the
    // count of the second.
    cases.push_back({"host update", 300,
                     [] {
                         auto* m = new CHostUpdateMessage;
                         m->m_peers.PushBack({CCorventUserID(1), true});
                         m->m_peers.PushBack({CCorventUserID(2), false});
                         CHostedPlaylistEntry e;
                         e.m_uEntryId = 0x33;
                         e.m_szName = "Song";
                         e.m_firstUsers.PushBack(CCorventUserID(7));
                         m->m_entries.Append(e);
                         return m;
                     },
                     Wire()
                         .be32(300)
                         .head(0, 0)
                         .be32(2)
                         .be64(1)
                         .u8v(1)
                         .be64(2)
                         .u8v(0)
                         .be32(1)
                         .be32(0x33)
                         .text("Song")
                         .be32(1)
                         .be64(7)
                         .be32(0)
                         .b,
                     [](const CChannelMessage& base) {
                         const auto& m = static_cast<const CHostUpdateMessage&>(base);
                         ASSERT_EQ(m.m_peers.Count(), 2u);
                         EXPECT_TRUE(m.m_peers[0].m_bFlag);
                         EXPECT_FALSE(m.m_peers[1].m_bFlag);
                         ASSERT_EQ(m.m_entries.Count(), 1u);
                         EXPECT_STREQ(m.m_entries[0].m_szName.c_str(), "Song");
                         EXPECT_EQ(m.m_entries[0].m_firstUsers[0].m_uId, 7u);
                     }});
    // These ids go as two 32-bit halves with the low one first, not as one 64-bit value in network
    // order: 0x0000000100000002 is sent as 2 and then 1. The second id has an empty low half, so
    // swapped halves would show there too.
    cases.push_back({"id list", 301,
                     [] {
                         auto* m = new CIdListMessage;
                         m->m_uValue = 5;
                         m->m_ids.PushBack(0x0000000100000002ull);
                         m->m_ids.PushBack(0xFFFFFFFF00000000ull);
                         return m;
                     },
                     Wire().be32(301).head(0, 0).be32(5).be32(2).be32(2).be32(1).be32(0).be32(0xFFFFFFFFu).b,
                     [](const CChannelMessage& base) {
                         const auto& m = static_cast<const CIdListMessage&>(base);
                         ASSERT_EQ(m.m_ids.Count(), 2u);
                         EXPECT_EQ(m.m_ids[0], 0x0000000100000002ull);
                         EXPECT_EQ(m.m_ids[1], 0xFFFFFFFF00000000ull);
                     }});
    return cases;
}

TEST(ChannelMessageWire, EveryMessageWritesItsBytesAndReadsThemBack) {
    for (const WireCase& c : WireCases()) {
        SCOPED_TRACE(c.name);
        Pointer<CChannelMessage> sent = c.build();
        EXPECT_EQ(WriteEnvelope(c.code, *sent), c.bytes);

        i32 code = 0;
        u32 end = 0;
        // The read starts from the bytes written by hand, not from the output above. A mistake
        // made the same way in writing and reading can therefore not cancel itself out.
        Pointer<CChannelMessage> got = ReadEnvelope(c.bytes, code, &end);
        EXPECT_EQ(code, c.code);
        // The reader must stop exactly at the end, with no byte left over or read twice.
        EXPECT_EQ(end, c.bytes.size());
        ASSERT_TRUE(got);
        EXPECT_EQ(got->GetRefCount(), 1);
        c.check(*got);
        // Writing the copy again covers the fields that check does not look at.
        EXPECT_EQ(WriteEnvelope(code, *got), c.bytes);
    }
}

// The constructor without a code takes it from the message's type, so the two cannot disagree. An
// empty id list needs 4 + 12 + 4 + 4 = 24 of the 64 bytes.
TEST(ChannelMessageWire, TheTypedEnvelopeTakesTheMessageCode) {
    CIdListMessage m;
    m.m_uValue = 1;
    CChannelEnvelope envelope(m);
    EXPECT_EQ(envelope.m_iCode, 301);
    u8 buf[64];
    CSessionByteWriter w(buf, sizeof buf);
    ASSERT_TRUE(envelope.Serialize(w));
    EXPECT_EQ(std::vector<u8>(buf, buf + w.Size()), Wire().be32(301).head(0, 0).be32(1).be32(0).b);
}

// Fixed-layout messages cut at every byte: the fields wholly inside the cut
// take the sent values, every later field keeps what it held.
struct CutCase {
    const char* name;
    std::function<CChannelMessage*(bool sent)> build;  // the sent values, or others of the same layout
    // The sizes must add up to the body without the code, which the test asserts. A text is one
    // field of its length word and characters, so "abcdef" counts as 10.
    std::vector<u32> fields;                            // field sizes in stream order
};

TEST(ChannelMessageWire, AShortBufferLeavesTheLaterFieldsAsTheyWere) {
    // The two versions differ in each field of the head, so it is visible from which one a value
    // came.
    auto fill = [](CChannelMessage* m, bool sent) {
        m->m_sender = CCorventUserID(sent ? 0x1111111111111111ull : 0x2222222222222222ull);
        m->m_uHeader = sent ? 0x33333333u : 0x44444444u;
        return m;
    };
    const std::vector<CutCase> cases = {
        {"real-time sample",
         [&](bool sent) {
             auto* m = new CRealTimeSampleMessage;
             // Each field gets one of two values, and a field that was overwritten too early or
             // left out would show up in the comparison.
             for (u32 i = 0; i < 2; ++i) m->m_sample.m_aEntries[i] = {sent ? 1.0f : 2.0f, sent ? 3u : 4u, sent ? 5u : 6u};
             m->m_sample.m_uFlags = sent ? 7 : 8;
             return fill(m, sent);
         },
         {8, 4, 4, 4, 4, 4, 4, 4, 1}},
        {"rivals",
         [&](bool sent) {
             auto* m = new CRivalsMessage;
             m->m_uUserId = sent ? 0x5555555555555555ull : 0x6666666666666666ull;
             return fill(m, sent);
         },
         {8, 4, 8}},
        {"rivals sample",
         [&](bool sent) {
             auto* m = new CRivalsSampleMessage;
             m->m_uUserId = sent ? 10 : 20;
             SRivalSample& s = m->m_sample;
             s.m_fFirst = sent ? 1.0f : 2.0f;
             s.m_iMode = sent ? 3 : 4;
             s.m_uValue = sent ? 5 : 6;
             for (i32& v : s.m_aiValues) v = sent ? 7 : 8;
             s.m_fSecond = sent ? 9.0f : 10.0f;
             for (u32& v : s.m_auValues) v = sent ? 11 : 12;
             // The list is filled to its six values in both versions, so no zeros are added when
             // it is written.
             for (u32 i = 0; i < 6; ++i) s.m_list.PushBack(sent ? 13 : 14);
             s.m_bFirst = sent;
             // The flags are opposite to each other and to those of the other version, so neither
             // can pass for the other.
             s.m_bSecond = !sent;
             return fill(m, sent);
         },
         // id; two floats, four signed and five unsigned values, six list
         // values and two flags
         {8, 4, 8, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}},
        {"first-party session id",
         [&](bool sent) {
             auto* m = new CFirstPartySessionIDMessage;
             // Both texts have six characters. The bodies must be equally long, or the splice of
             // the two below would not line up.
             m->m_szSessionId = sent ? "abcdef" : "uvwxyz";
             return fill(m, sent);
         },
         {8, 4, 10}},
        {"round start", [&](bool sent) { return fill(new CRoundStartMessage, sent); }, {8, 4}},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        Pointer<CChannelMessage> sent = c.build(true);
        Pointer<CChannelMessage> other = c.build(false);
        // These are the two sources of the expected result: a holds the bytes that are sent, b
        // those the target holds before the read.
        const std::vector<u8> a = WriteBody(*sent);
        const std::vector<u8> b = WriteBody(*other);
        ASSERT_EQ(a.size(), b.size());
        u32 total = 0;
        for (u32 f : c.fields) total += f;
        ASSERT_EQ(total, a.size());
        // The cut stays below the full size, so at least one byte is missing each time and
        // Serialize has to report failure.
        for (u32 cut = 0; cut < a.size(); ++cut) {
            SCOPED_TRACE(cut);
            // A new target for every cut, since the previous read has already changed some fields
            // of the last one.
            Pointer<CChannelMessage> target = c.build(false);
            const std::vector<u8> part(a.begin(), a.begin() + cut);
            CSessionByteReader r(part.data(), u32(part.size()));
            EXPECT_FALSE(target->Serialize(r));
            // Adds up the fields that lie wholly inside the cut. For the rivals message with 8, 4
            // and 8 bytes, a cut at 15 gives 8 + 4 = 12, as the third field would need 20.
            u32 whole = 0;
            for (u32 f : c.fields) {
                if (whole + f > cut) break;
                whole += f;
            }
            // A field that fails takes nothing from the stream. This holds for a text too: with
            // the session id cut at 17 its length word is complete, yet the position stays at 12.
            EXPECT_EQ(r.Position(), whole);
            // The expected body is a up to the last whole field and b from there on. Writing the
            // target out again compares every field at once, without access to its members.
            std::vector<u8> expected(a.begin(), a.begin() + whole);
            expected.insert(expected.end(), b.begin() + whole, b.end());
            EXPECT_EQ(WriteBody(*target), expected);
        }
    }
}

// A 64-bit value cut short is not followed by a later 32-bit value taken
// from its bytes.
TEST(ChannelMessageWire, AFailedValueEndsTheRead) {
    CRivalsMessage m;
    m.m_uUserId = 1;
    // Sixteen bytes in all: the head takes 12, and the 4 left are too few for the 8 of the id. The
    // id keeps its 1 and the position stays at 12.
    const std::vector<u8> bytes = Wire().head(2, 3).be32(0xDEADBEEF).b;  // half a user id
    u32 end = 0;
    ReadBody(m, bytes, &end);
    EXPECT_EQ(m.m_sender.m_uId, 2u);
    EXPECT_EQ(m.m_uUserId, 1u);
    EXPECT_EQ(end, 12u);
}

TEST(ChannelMessageWire, AWriterWithoutRoomStopsAtTheValueThatDoesNotFit) {
    CRivalsMessage m;
    m.m_sender = CCorventUserID(4);
    m.m_uUserId = 5;
    // The head fits with 12 bytes, but the id would end at 20. The writer reports failure and its
    // size stays at 12, so no part of the id counts as written.
    u8 buf[16] = {};
    CSessionByteWriter w(buf, sizeof buf);
    EXPECT_FALSE(m.Serialize(w));
    EXPECT_EQ(std::vector<u8>(buf, buf + w.Size()), Wire().head(4, 0).b);
}

TEST(ChannelMessageCreate, AMessageMadeFromAStreamHoldsOneReferenceAndGoesBackToItsHeap) {
    const std::vector<u8> bytes = Wire().head(1, 2).be64(3).b;
    CSessionByteReader r(bytes.data(), u32(bytes.size()));
    Pointer<CChannelMessage> out;
    // The bytes start at the sender, because the code has been read by the time a message is
    // created. The registry stores this same function for each code.
    CreateChannelMessage<CRivalsMessage>(out, r, nullptr);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetRefCount(), 1);
    EXPECT_EQ(static_cast<CRivalsMessage&>(*out).m_uUserId, 3u);
    Pointer<CChannelMessage> second = out;
    EXPECT_EQ(out->GetRefCount(), 2);
    out.Reset();
    EXPECT_EQ(second->GetRefCount(), 1);
    second.Reset();  // the last release frees it (the sanitiser trees see a leak or a bad free)
}

TEST(ChannelMessageCreate, AMessageComesFromTheHeapItIsGivenAndGoesBackThere) {
    // The heap is declared before the pointer and so is destroyed after it. If a check fails
    // midway, the message is still released into a heap that exists.
    CSimpleHeap heap(Mem::DefaultHeap(), 4096, "ChannelMessages", nullptr, false);
    const std::vector<u8> bytes = Wire().head(1, 2).text("abc").b;
    CSessionByteReader r(bytes.data(), u32(bytes.size()));
    Pointer<CChannelMessage> out;
    CreateChannelMessage<CFirstPartySessionIDMessage>(out, r, &heap);
    ASSERT_TRUE(out);
    // The comparison is >=, since the heap may need some bytes of its own for each block.
    EXPECT_GE(heap.GetUsedBytes(), sizeof(CFirstPartySessionIDMessage));
    EXPECT_STREQ(static_cast<CFirstPartySessionIDMessage&>(*out).m_szSessionId.c_str(), "abc");
    out.Reset();
    // Back at 0, so the message was returned to the heap it came from and not to the default one.
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
}

TEST(ChannelMessageCreate, AFullHeapGivesNoMessage) {
    CSimpleHeap heap(Mem::DefaultHeap(), 256, "ChannelMessages", nullptr, false);
    const std::vector<u8> bytes = Wire().head(1, 2).b;
    CSessionByteReader r(bytes.data(), u32(bytes.size()));
    // The pointer holds a message beforehand, so the test can tell an emptied pointer from one
    // that was left alone.
    Pointer<CChannelMessage> out = new CRoundStartMessage;  // dropped
    CreateChannelMessage<CFirstPartySessionIDMessage>(out, r, &heap);  // needs more than 256 bytes
    EXPECT_FALSE(out);
    // Nothing was read, as the creation failed before the stream was touched. The caller still
    // stands at the start of the message.
    EXPECT_EQ(r.Position(), 0u);
}

// A failed read does not discard the message. The result is there with its default values, so a
// pointer that is set does not prove that the data was complete.
TEST(ChannelMessageCreate, AnEmptyStreamStillGivesAMessageAtItsDefaults) {
    CSessionByteReader r(nullptr, 0);
    Pointer<CChannelMessage> out;
    CreateChannelMessage<CRivalsSampleMessage>(out, r, nullptr);
    ASSERT_TRUE(out);
    const auto& m = static_cast<const CRivalsSampleMessage&>(*out);
    EXPECT_EQ(m.m_sample.m_iMode, 1);
    // These defaults are not zero, so a reader that cleared its fields on failure would be
    // noticed.
    EXPECT_EQ(m.m_sample.m_aiValues[1], -1);
    EXPECT_EQ(m.m_sample.m_aiValues[2], -1);
    EXPECT_EQ(m.m_sample.m_auValues[0], 0xFFFFFFFFu);
    EXPECT_EQ(m.m_sample.m_auValues[1], 0u);
}

TEST(ChannelMessageRegistry, ACodeIsRegisteredOnce) {
    CChannelMessageRegistry r;
    // The return value counts the codes that were newly taken, so a second call on the same
    // registry gives 0 and changes nothing.
    EXPECT_EQ(ChannelMessages::RegisterAll(r), 9u);
    EXPECT_EQ(r.Count(), 9u);
    EXPECT_EQ(ChannelMessages::RegisterAll(r), 0u);
    // The first function registered for a code stays. The attempt is refused without replacing it,
    // which the next line checks.
    EXPECT_FALSE(r.Register(200, &CreateChannelMessage<CIdListMessage>));
    EXPECT_EQ(r.Find(200), &CreateChannelMessage<COptionsMessage>);
    // A null function is refused although the code is free, and it does not occupy the code: the
    // next registration of 7 succeeds. That one also shows that one function may serve two codes,
    // here 7 and 202.
    EXPECT_FALSE(r.Register(7, nullptr));
    EXPECT_TRUE(r.Register(7, &CreateChannelMessage<CRoundStartMessage>));
    EXPECT_EQ(r.Count(), 10u);
    for (i32 code : {1, 101, 102, 200, 202, 203, 205, 300, 301}) EXPECT_NE(r.Find(code), nullptr) << code;
}

TEST(ChannelMessageRegistry, AnUnknownCodeMakesNothing) {
    // 204 lies between registered codes but is not one itself. The code is still reported, so a
    // caller can tell an unknown message from a stream that broke off.
    const std::vector<u8> bytes = Wire().be32(204).head(1, 2).b;
    i32 code = 0;
    Pointer<CChannelMessage> out = ReadEnvelope(bytes, code);
    EXPECT_EQ(code, 204);
    EXPECT_FALSE(out);

    // Two bytes are half a code. The read fails and the position stays at 0.
    CSessionByteReader r(bytes.data(), 2);
    Pointer<CChannelMessage> none;
    EXPECT_FALSE(Registry().Read(r, nullptr, code, none));
    EXPECT_EQ(r.Position(), 0u);
}

// ---- Lists -----------------------------------------------------------------

TEST(ChannelMessageLists, TwelvePlayersKeepTheFirstNineAndConsumeAll) {
    // Nine players are kept, but all twelve must be read. If the reader stopped at the ninth, the
    // last value would be taken from the bytes of the tenth player and not be 0xCAFE.
    Wire w;
    w.head(0, 0).u8v(1).be32(12);
    for (u32 i = 0; i < 12; ++i) w.f32v(f32(i)).text("p" + std::to_string(i)).be64(100 + i);
    w.be32(0xCAFE);
    COptionsMessage m;
    u32 end = 0;
    ReadBody(m, w.b, &end);
    EXPECT_EQ(end, w.b.size());
    ASSERT_EQ(m.m_players.Count(), 9u);
    // The ids start at 100, so the ninth player is 108. The first ones stay and the later ones are
    // dropped.
    EXPECT_EQ(m.m_players[8].m_userId.m_uId, 108u);
    EXPECT_STREQ(m.m_players[8].m_szName.c_str(), "p8");
    EXPECT_EQ(m.m_uValue, 0xCAFEu);
}

TEST(ChannelMessageLists, WithoutPlayersTheFinalValueFollowsTheFlag) {
    COptionsMessage m;
    m.m_uValue = 0x01020304;
    COptionsMessage::SPlayer p;
    // With the flag at 0 neither the player nor a count is written, and the body is 12 + 1 + 4 =
    // 17 bytes. A list that is meant to be sent needs the flag set as well.
    m.m_players.PushBack(p);  // not sent while the flag is 0
    EXPECT_EQ(WriteBody(m), Wire().head(0, 0).u8v(0).be32(0x01020304).b);

    COptionsMessage got;
    ReadBody(got, Wire().head(0, 0).u8v(0).be32(9).b);
    EXPECT_EQ(got.m_uValue, 9u);
    EXPECT_EQ(got.m_players.Count(), 0u);
}

TEST(ChannelMessageLists, APlayerReadStartsAsNoUserAndANameIsCutTo63) {
    const std::string longName(80, 'n');
    COptionsMessage m;
    // A player whose id is cut short is not kept.
    ReadBody(m, Wire().head(0, 0).u8v(1).be32(2).f32v(0.5f).text(longName).be64(1).f32v(1.0f).text("x").be32(7).b);
    // Two players are announced. The second has its value and name, but just 4 of the 8 bytes of
    // its id, so it is left out and the first stays.
    ASSERT_EQ(m.m_players.Count(), 1u);
    // The other 17 characters of the 80 are skipped in the stream. Otherwise the id of this player
    // would be read from the middle of its name.
    EXPECT_EQ(m.m_players[0].m_szName.Length(), 63u);
    EXPECT_EQ(std::string(m.m_players[0].m_szName.c_str()), longName.substr(0, 63));
    COptionsMessage::SPlayer fresh;
    // An absent user has a value of its own here, and a new player starts with it.
    EXPECT_EQ(fresh.m_userId, OnlineEventData::NoUser());
    EXPECT_EQ(fresh.m_fValue, 0.0f);
    EXPECT_EQ(fresh.m_szName.Length(), 0u);
}

// Reading appends and does not clear the list first. Whoever reads into a used message gets the
// old players in front of the new ones, and they take up room.
TEST(ChannelMessageLists, ReadPlayersJoinThoseAlreadyHeld) {
    COptionsMessage m;
    COptionsMessage::SPlayer held;
    held.m_userId = CCorventUserID(1);
    m.m_players.PushBack(held);
    ReadBody(m, Wire().head(0, 0).u8v(1).be32(1).f32v(2.0f).text("b").be64(2).be32(0).b);
    ASSERT_EQ(m.m_players.Count(), 2u);
    EXPECT_EQ(m.m_players[0].m_userId.m_uId, 1u);
    EXPECT_EQ(m.m_players[1].m_userId.m_uId, 2u);
}

TEST(ChannelMessageLists, TheRivalListGoesAsSixValues) {
    CRivalsSampleMessage m;
    m.m_sample.m_list.PushBack(21);
    m.m_sample.m_list.PushBack(22);
    // The slot exists in the list's fixed storage even though the count is 2, so an old value can
    // sit there.
    m.m_sample.m_list[2] = 99;  // beyond the count: zeroed before it is sent
    const std::vector<u8> bytes = WriteBody(m);
    // Writing changes the message: the list is brought to its full six values, and the count stays
    // at 6 afterwards.
    EXPECT_EQ(m.m_sample.m_list.Count(), 6u);
    // Two flags of 4 bytes end the body, and the six values before them take 24. The list is
    // therefore found between 32 and 8 bytes from the end.
    const std::vector<u8> list(bytes.end() - 32, bytes.end() - 8);
    EXPECT_EQ(list, Wire().be32(21).be32(22).be32(0).be32(0).be32(0).be32(0).b);
}

TEST(ChannelMessageLists, ARivalFlagReadsTrueForAnyValueButZero) {
    CRivalsSampleMessage m;
    std::vector<u8> bytes = WriteBody(m);
    // Takes off the two flags at the end and puts others in their place, as the writer itself
    // would send nothing but 0 or 1.
    bytes.resize(bytes.size() - 8);
    Wire tail;
    // Just the highest bit is set, so the flag would be lost if the value were cut to a byte
    // before it is compared with zero.
    tail.be32(0x80000000u).be32(0);
    bytes.insert(bytes.end(), tail.b.begin(), tail.b.end());
    CRivalsSampleMessage got;
    // Set to true first, so that the false below can only come from the stream.
    got.m_sample.m_bSecond = true;
    ReadBody(got, bytes);
    EXPECT_TRUE(got.m_sample.m_bFirst);
    EXPECT_FALSE(got.m_sample.m_bSecond);
}

// The rule is stricter than for the rival flags: the byte must be exactly 1, and 2 or 0xFF read as
// false. The two kinds of flag cannot share one reading function.
TEST(ChannelMessageLists, APeerFlagIsTrueOnlyForOne) {
    CHostUpdateMessage m;
    ReadBody(m, Wire().head(0, 0).be32(3).be64(1).u8v(2).be64(2).u8v(1).be64(3).u8v(0xFF).be32(0).b);
    ASSERT_EQ(m.m_peers.Count(), 3u);
    EXPECT_FALSE(m.m_peers[0].m_bFlag);
    EXPECT_TRUE(m.m_peers[1].m_bFlag);
    EXPECT_FALSE(m.m_peers[2].m_bFlag);
}

TEST(ChannelMessageLists, SurplusPeersEntriesAndIdsAreReadAndDropped) {
    Wire w;
    // Both lists hold ten. With twelve peers and eleven entries sent, the entries are found at all
    // only if the two surplus peers are read as well.
    w.head(0, 0).be32(12);
    for (u32 i = 0; i < 12; ++i) w.be64(i + 1).u8v(1);
    w.be32(11);
    // The shortest entry with a name: its id, one character and the counts of two empty lists.
    for (u32 i = 0; i < 11; ++i) w.be32(i).text("s").be32(0).be32(0);
    CHostUpdateMessage host;
    u32 end = 0;
    ReadBody(host, w.b, &end);
    EXPECT_EQ(end, w.b.size());
    EXPECT_EQ(host.m_peers.Count(), 10u);
    EXPECT_EQ(host.m_peers[9].m_userId.m_uId, 10u);
    ASSERT_EQ(host.m_entries.Count(), 10u);
    EXPECT_EQ(host.m_entries[9].m_uEntryId, 9u);

    Wire ids;
    ids.head(0, 0).be32(4).be32(13);
    // The halves go low one first, so item 9 becomes 0x80000000 above 9, which is
    // 0x8000000000000009.
    for (u32 i = 0; i < 13; ++i) ids.be32(i).be32(0x80000000u);
    CIdListMessage list;
    ReadBody(list, ids.b, &end);
    EXPECT_EQ(end, ids.b.size());
    ASSERT_EQ(list.m_ids.Count(), 10u);
    EXPECT_EQ(list.m_ids[9], 0x8000000000000009ull);
}

TEST(ChannelMessageLists, AHugeCountInAShortBufferEndsAtTheBufferEnd) {
    CIdListMessage list;
    u32 end = 0;
    // The count is the largest a 32-bit value can hold, but the loop ends with the first value
    // that cannot be read. The ids start at 12 + 4 + 4 = 20, the first one ends at 28, and the low
    // half of the second brings the position to 32. That half is consumed, yet no id is added for
    // it.
    ReadBody(list, Wire().head(0, 0).be32(1).be32(0xFFFFFFFFu).be32(1).be32(2).be32(3).b, &end);
    EXPECT_EQ(list.m_ids.Count(), 1u);
    EXPECT_EQ(list.m_ids[0], 0x0000000200000001ull);
    EXPECT_EQ(end, 32u);  // the last id's low half, its high half missing
}

TEST(ChannelMessageLists, ASessionIdIsCutTo511) {
    const std::string id(600, 'i');
    CFirstPartySessionIDMessage m;
    u32 end = 0;
    ReadBody(m, Wire().head(0, 0).text(id).b, &end);
    // All 600 characters are consumed after the 12 bytes of the head and the 4 of the length,
    // although 511 are kept. What follows in a stream would be read from the right place.
    EXPECT_EQ(end, 12u + 4u + 600u);
    EXPECT_EQ(m.m_szSessionId.Length(), 511u);
}

// ---- Option records ----------------------------------------------------------

TEST(ChannelOptionRecord, WithoutARecordOnlyTheHeaderGoes) {
    // A missing record is not marked on the wire. Not even a class hash is written, so the body is
    // the 12 bytes of the head.
    COptionRecordMessage m;
    m.m_sender = CCorventUserID(0xAB);
    m.m_uHeader = 0xCD;
    EXPECT_EQ(WriteBody(m), Wire().head(0xAB, 0xCD).b);
    EXPECT_EQ(WriteEnvelope(COptionRecordMessage::kCode, m), Wire().be32(205).head(0xAB, 0xCD).b);
}

TEST(ChannelOptionRecord, OnlyOptionClassesAreKept) {
    struct Case {
        const char* name;
        u32 hash;
        bool kept;
    };
    // The hash comes from the stream, so it may name any class. The record is kept if the class is
    // registered, derives from the option base and can be created. The three refused rows each
    // fail a different one of these conditions.
    const Case cases[] = {
        {"unknown hash", 0x12345678u, false},
        {"registered, not an option", HashName("CRivalsPairingMessage").Value(), false},
        {"abstract option base", HashName("COptionsEventData").Value(), false},
        {"an option", HashName("CEventDataRivalsPairList").Value(), true},
    };
    (void)CRivalsPairingMessage::s_TypeInfo;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        COptionRecordMessage m;
        // A record is already in place, so a refused hash has to empty the pointer and must not
        // leave the old one to be taken for new data.
        m.m_pRecord = new CEventDataRivalsPairList;  // dropped by the read
        // All rows send the same content after the hash: player id 5, round id 6 and an empty
        // list. The hash alone decides the result.
        ReadBody(m, Wire().head(0, 0).be32(c.hash).be64(5).be64(6).be32(0).b);
        EXPECT_EQ(bool(m.m_pRecord), c.kept);
        if (c.kept) {
            EXPECT_EQ(m.m_pRecord->m_uOnlinePlayerID, 5u);
        }
    }
}

TEST(ChannelOptionRecord, APairListKeepsTenIdsOfTwelve) {
    Wire w;
    w.head(0, 0).be32(HashName("CEventDataRivalsPairList").Value()).be64(1).be64(77).be32(12);
    // Twelve ids of 8 bytes follow, of which ten are kept. The rest must still be consumed, and
    // the last one kept is 1000 + 9 = 1009.
    for (u32 i = 0; i < 12; ++i) w.be64(1000 + i);
    COptionRecordMessage m;
    u32 end = 0;
    ReadBody(m, w.b, &end);
    EXPECT_EQ(end, w.b.size());
    ASSERT_TRUE(m.m_pRecord);
    const auto& list = static_cast<const CEventDataRivalsPairList&>(*m.m_pRecord);
    EXPECT_EQ(list.m_uRoundId, 77u);
    ASSERT_EQ(list.m_playerIds.Count(), 10u);
    EXPECT_EQ(list.m_playerIds[9], 1009u);
}

// Texts and flags of option records stay home; the rest goes parents first.
TEST(ChannelOptionRecord, ARecordSendsItsNumbersParentsFirst) {
    // The class inherits the player's id and adds the round id and the list itself, so three
    // different values show the order in which they are written.
    auto* r = new CEventDataRivalsPairList;
    r->m_uOnlinePlayerID = 0x0102030405060708ull;
    r->m_uRoundId = 3;
    r->m_playerIds.PushBack(4);
    COptionRecordMessage m;
    m.m_pRecord = r;
    // The inherited id comes before the round id, which is the parents' part first. The ids of
    // this list go as whole 64-bit values, not in halves like those of the id list message.
    EXPECT_EQ(WriteBody(m), Wire()
                                .head(0, 0)
                                .be32(HashName("CEventDataRivalsPairList").Value())
                                .be64(0x0102030405060708ull)
                                .be64(3)
                                .be32(1)
                                .be64(4)
                                .b);
}

}  // namespace
