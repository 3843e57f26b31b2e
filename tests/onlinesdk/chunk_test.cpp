// Chunk records: the fixed control chunks, the handshake chunks and the
// sealed cookie, DATA and SACK, each written and read byte for byte.
#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_crypto.h"
#include "online/sdk/net/transport/lk_chunk.h"
#include "online/sdk/net/transport/lk_data_chunks.h"
#include "online/sdk/net/transport/lk_handshake_chunks.h"
#include "online/sdk/net/transport/lk_message.h"
#include "online/sdk/net/transport/lk_packet.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Write(const lkChunk& chunk, uint32_t room = 2048) {
    Bytes out(room, 0xEE);
    out.resize(chunk.serialize(out.data(), room));
    return out;
}

Bytes Le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct ControlKind {
    const char* name;
    uint32_t type;
    std::function<lkReference<lkChunk>()> make;
};

std::vector<ControlKind> ControlKinds() {
    return {
        {"heartbeat", LK_CHUNK_HEARTBEAT, [] { return lkReference<lkChunk>(new lkHeartbeatChunk()); }},
        {"heartbeat ack", LK_CHUNK_HEARTBEAT_ACK, [] { return lkReference<lkChunk>(new lkHeartbeatAckChunk()); }},
        {"shutdown", LK_CHUNK_SHUTDOWN, [] { return lkReference<lkChunk>(new lkShutdownChunk()); }},
        {"shutdown ack", LK_CHUNK_SHUTDOWN_ACK, [] { return lkReference<lkChunk>(new lkShutdownAckChunk()); }},
        {"shutdown complete", LK_CHUNK_SHUTDOWN_COMPLETE,
         [] { return lkReference<lkChunk>(new lkShutdownCompleteChunk()); }},
        {"cookie ack", LK_CHUNK_COOKIE_ACK, [] { return lkReference<lkChunk>(new lkCookieAckChunk()); }},
    };
}

TEST(PeerChunk, FixedControlChunksAreFourBytesAndKeepTheFlagsTheyRead) {
    for (const ControlKind& kind : ControlKinds()) {
        SCOPED_TRACE(kind.name);
        lkReference<lkChunk> built = kind.make();
        EXPECT_EQ(kind.type, built->getType());
        EXPECT_TRUE(built->isControl());
        EXPECT_EQ(4u, built->getSerializedSize());
        EXPECT_EQ((Bytes{uint8_t(kind.type), 0, 0, 0}), Write(*built));

        // Flags survive a read and are written back; the reserved bytes are not.
        const Bytes wire = {0xAA, uint8_t(kind.type), 0x5A, 0x12, 0x34, 0xBB};
        lkReference<lkChunk> read = kind.make();
        uint32_t offset = 1;
        ASSERT_TRUE(read->deserialize(wire.data(), 5, offset));
        EXPECT_EQ(5u, offset);
        EXPECT_EQ(0x5Au, static_cast<lkFixedControlChunk*>(read.get())->getFlags());
        EXPECT_EQ((Bytes{uint8_t(kind.type), 0x5A, 0, 0}), Write(*read));

        // Three bytes left: refused, offset kept, flags cleared.
        offset = 2;
        EXPECT_FALSE(read->deserialize(wire.data(), 5, offset));
        EXPECT_EQ(2u, offset);
        EXPECT_EQ(0u, static_cast<lkFixedControlChunk*>(read.get())->getFlags());
    }
}

TEST(PeerChunk, PeekTypeIsTheFirstByteOrZero) {
    const uint8_t bytes[] = {13, 4};
    EXPECT_EQ(13, lkChunk::peekType(bytes, 2));
    EXPECT_EQ(0, lkChunk::peekType(bytes, 0));
}

TEST(PeerChunk, InitIsEightBytesAndACutRecordIsRefused) {
    lkInitChunk built(0x89ABCDEF);
    EXPECT_EQ(Cat({{3, 0, 0, 0}, Le32(0x89ABCDEF)}), Write(built));
    EXPECT_EQ(8u, built.getSerializedSize());

    const Bytes wire = Cat({{3, 0x40, 0xFF, 0xFF}, Le32(42)});
    lkInitChunk read;
    uint32_t offset = 0;
    ASSERT_TRUE(read.deserialize(wire.data(), 8, offset));
    EXPECT_EQ(8u, offset);
    EXPECT_EQ(42u, read.getInitiateTag());
    EXPECT_EQ(0x40, read.getFlags());

    lkInitChunk cut;
    offset = 0;
    EXPECT_FALSE(cut.deserialize(wire.data(), 6, offset));
    EXPECT_EQ(0u, offset);
    EXPECT_EQ(0u, cut.getInitiateTag());
}

TEST(PeerCookie, ASealedCookieLaysOutItsTagsAndReadsBackToThem) {
    lkCookie cookie(0x11111111, 0x22222222, 0x33333333, 0x44444444);
    uint8_t sealed[40];
    ASSERT_EQ(40u, cookie.serialize(sealed, sizeof sealed));
    EXPECT_EQ(40u, cookie.serialize(nullptr, 0));
    const Bytes tail(sealed + 20, sealed + 40);
    // Peer tie tag before the local tie tag.
    EXPECT_EQ(Cat({Le32(0), Le32(0x11111111), Le32(0x22222222), Le32(0x44444444), Le32(0x33333333)}), tail);

    lkCookie read;
    uint32_t offset = 0;
    ASSERT_TRUE(read.deserialize(sealed, sizeof sealed, offset));
    EXPECT_EQ(40u, offset);
    EXPECT_EQ(0x11111111u, read.getLocalTag());
    EXPECT_EQ(0x22222222u, read.getPeerTag());
    EXPECT_EQ(0x33333333u, read.getLocalTieTag());
    EXPECT_EQ(0x44444444u, read.getPeerTieTag());

    offset = 0;
    EXPECT_FALSE(read.deserialize(sealed, 39, offset));
    EXPECT_EQ(0u, offset);
}

TEST(PeerCookie, ABufferTooSmallForTheCookieIsLeftUntouched) {
    lkCookie cookie(1, 2, 3, 4);
    Bytes buffer(48, 0xEE);
    EXPECT_EQ(40u, cookie.serialize(buffer.data(), 39));
    EXPECT_EQ(Bytes(48, 0xEE), buffer);
}

TEST(PeerCookie, ChangingAnyOneByteBreaksTheSealForTheCookieAndItsEcho) {
    lkCookie cookie(1, 2, 3, 4);
    uint8_t sealed[40];
    cookie.serialize(sealed, sizeof sealed);
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        uint8_t changed[40];
        std::copy(std::begin(sealed), std::end(sealed), changed);
        changed[i] ^= 0x01;
        lkCookie read(9, 9, 9, 9);
        uint32_t offset = 0;
        EXPECT_FALSE(read.deserialize(changed, sizeof changed, offset));
        EXPECT_EQ(0u, offset);
        EXPECT_EQ(9u, read.getLocalTag());

        const Bytes echo = Cat({{13, 0, 40, 0}, Bytes(changed, changed + 40)});
        const Bytes datagram = Cat({{uint8_t(4 + echo.size()), 0}, Le32(1), echo});
        lkPacket packet;
        EXPECT_FALSE(packet.deserialize(datagram.data(), uint32_t(datagram.size())));
    }
}

TEST(PeerCookie, TheEchoMustCarryExactlyTheCookieItAnnounces) {
    lkCookie cookie(5, 6, 7, 8);
    uint8_t sealed[41] = {};
    cookie.serialize(sealed, 40);
    for (uint8_t length : {uint8_t(39), uint8_t(40), uint8_t(41)}) {
        SCOPED_TRACE(int(length));
        const Bytes wire = Cat({{13, 0, length, 0}, Bytes(sealed, sealed + 41)});
        lkCookieEchoChunk echo;
        uint32_t offset = 0;
        const bool read = echo.deserialize(wire.data(), 4 + length, offset);
        lkReference<lkCookie> out;
        EXPECT_EQ(length == 40, read);
        EXPECT_EQ(length == 40, echo.getCookie(out));
        if (length == 40) {
            EXPECT_EQ(44u, offset);
            EXPECT_EQ(6u, out->getPeerTag());
        } else {
            EXPECT_EQ(0u, offset);
            EXPECT_FALSE(out);
        }
    }
}

TEST(PeerCookie, AnInitAckIsSealedInPlaceAndItsCookieEchoesUnchanged) {
    lkReference<lkCookie> cookie(new lkCookie(0xA0A0A0A0, 0xB0B0B0B0, 0, 0));
    lkInitAckChunk built(0xA0A0A0A0, cookie, 0xB0B0B0B0);
    EXPECT_EQ(0xB0B0B0B0u, built.getPeerTag());
    EXPECT_EQ(48u, built.getSerializedSize());
    const Bytes written = Write(built);
    ASSERT_EQ(48u, written.size());
    EXPECT_EQ(Cat({{4, 0, 40, 0}, Le32(0xA0A0A0A0)}), Bytes(written.begin(), written.begin() + 8));
    lkReference<lkByteBuffer> none;
    EXPECT_FALSE(built.getCookieData(none));
    EXPECT_FALSE(none);

    // The initiator keeps the bytes opaque and echoes them as they came.
    Bytes wire = written;
    wire[1] = 0x03;
    lkInitAckChunk read;
    uint32_t offset = 0;
    ASSERT_TRUE(read.deserialize(wire.data(), uint32_t(wire.size()), offset));
    EXPECT_EQ(48u, offset);
    EXPECT_EQ(0xA0A0A0A0u, read.getInitiateTag());
    EXPECT_EQ(0x03, read.getFlags());
    lkReference<lkByteBuffer> cookieData;
    ASSERT_TRUE(read.getCookieData(cookieData));
    lkCookieEchoChunk echo(cookieData);
    const Bytes echoed = Write(echo);
    EXPECT_EQ(Cat({{13, 0, 40, 0}, Bytes(written.begin() + 8, written.end())}), echoed);

    // The responder takes its tags back out of the echo.
    lkCookieEchoChunk received;
    offset = 0;
    ASSERT_TRUE(received.deserialize(echoed.data(), uint32_t(echoed.size()), offset));
    lkReference<lkCookie> opened;
    ASSERT_TRUE(received.getCookie(opened));
    EXPECT_EQ(0xA0A0A0A0u, opened->getLocalTag());
    EXPECT_EQ(0xB0B0B0B0u, opened->getPeerTag());
}

TEST(PeerCookie, HandshakeChunksWithNothingToCarryWriteNothing) {
    lkInitAckChunk noCookie(1, lkReference<lkCookie>(), 2);
    EXPECT_EQ(0u, noCookie.getSerializedSize());
    EXPECT_TRUE(Write(noCookie).empty());
    lkCookieEchoChunk noData;
    EXPECT_EQ(0u, noData.getSerializedSize());
    lkReference<lkCookie> none;
    EXPECT_FALSE(noData.getCookie(none));
}

TEST(PeerCookie, AnInitAckWhoseCookieRunsPastTheAreaIsRefused) {
    const Bytes wire = Cat({{4, 0, 40, 0}, Le32(7), Bytes(39, 0)});
    lkInitAckChunk read;
    uint32_t offset = 0;
    EXPECT_FALSE(read.deserialize(wire.data(), uint32_t(wire.size()), offset));
    EXPECT_EQ(0u, offset);
    lkReference<lkByteBuffer> data;
    EXPECT_FALSE(read.getCookieData(data));
    EXPECT_FALSE(read.deserialize(wire.data(), 4, offset));
}

// Runs body in a fresh process of this test binary, so that it draws a
// cookie key of its own; the parent sees only what body writes to the file.
// The child runs the calling test again from its start, so the file's name
// travels in the environment, set by the parent alone.
constexpr char kFileVariable[] = "LK_TEST_COOKIE_FILE";

std::string ChildFile(const char* stem) {
    if (const char* inherited = getenv(kFileVariable)) return inherited;
    const std::string file = ::testing::TempDir() + stem + std::to_string(getpid());
    setenv(kFileVariable, file.c_str(), 1);
    return file;
}

void InFreshProcess(void (*body)(const char* file)) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body(getenv(kFileVariable));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

Bytes TakeFile(const std::string& file) {
    unsetenv(kFileVariable);
    std::ifstream in(file, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), {});
    std::remove(file.c_str());
    return bytes;
}

void SealOne(const char* file) {
    lkCookie cookie(10, 20, 30, 40);
    uint8_t sealed[40];
    cookie.serialize(sealed, sizeof sealed);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(sealed), sizeof sealed);
}

TEST(PeerCookie, ACookieSealedByAnotherProcessDoesNotVerify) {
    const std::string file = ChildFile("peer_cookie_");
    InFreshProcess(SealOne);
    const Bytes theirs = TakeFile(file);
    ASSERT_EQ(40u, theirs.size());
    lkCookie read;
    uint32_t offset = 0;
    EXPECT_FALSE(read.deserialize(theirs.data(), 40, offset));

    // The same tags sealed here do verify.
    uint8_t ours[40];
    lkCookie(10, 20, 30, 40).serialize(ours, sizeof ours);
    EXPECT_TRUE(read.deserialize(ours, 40, offset));
    EXPECT_EQ(40u, read.getPeerTieTag());
}

// With the random device replaced by known bytes (in a private mount
// namespace), the child knows its cookie key and can seal a cookie whose
// reserved word is not 0, as another implementation might.
void VerifyWithReservedWord(const char* file) {
    const uint8_t key[20] = {0x0B, 0x1B, 0x2B, 0x3B, 0x4B, 0x5B, 0x6B, 0x7B, 0x8B, 0x9B,
                             0xAB, 0xBB, 0xCB, 0xDB, 0xEB, 0xFB, 0x0C, 0x1C, 0x2C, 0x3C};
    const std::string source = std::string(file) + ".key";
    {
        std::ofstream out(source, std::ios::binary);
        for (int i = 0; i < 64; ++i) out.write(reinterpret_cast<const char*>(key), sizeof key);
    }
    std::string result = "no namespace";
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        mount(source.c_str(), "/dev/urandom", nullptr, MS_BIND, nullptr) == 0) {
        const Bytes body = Cat({Le32(0xDEADBEEF), Le32(1), Le32(2), Le32(3), Le32(4)});
        uint8_t sealed[40];
        lkHMacSHA1 mac(key, sizeof key);
        mac.process(body.data(), uint32_t(body.size()));
        uint32_t length = 20;
        mac.getData(sealed, length);
        std::copy(body.begin(), body.end(), sealed + 20);
        lkCookie read;
        uint32_t offset = 0;
        const bool verified = read.deserialize(sealed, sizeof sealed, offset);
        result = (verified && read.getLocalTag() == 1 && read.getPeerTag() == 2 && read.getPeerTieTag() == 3 &&
                  read.getLocalTieTag() == 4)
                     ? "verified"
                     : "refused";
    }
    std::remove(source.c_str());
    std::ofstream(file) << result;
}

TEST(PeerCookie, TheReservedWordMayHoldAnyValueTheDigestCovers) {
    const std::string file = ChildFile("peer_cookie_reserved_");
    InFreshProcess(VerifyWithReservedWord);
    const Bytes result = TakeFile(file);
    const std::string text(result.begin(), result.end());
    if (text == "no namespace") GTEST_SKIP() << "no private mount namespace to replace the random device in";
    EXPECT_EQ("verified", text);
}

// A message whose bit part holds the marker and then `bytes` whole bytes.
lkReference<lkMessage> MessageWithBits(uint8_t type, uint32_t bytes, uint8_t fill) {
    lkReference<lkMessage> message(new lkMessage(type, false));
    lkReference<lkBitBuffer> bits;
    message->getBitBuffer(bits);
    for (uint32_t i = 0; i < bytes; ++i) bits->writeBits(&fill, 8);
    return message;
}

TEST(PeerDataChunk, AMessageWithNothingButItsMarkerIsAFiveByteRecord) {
    lkReference<lkMessage> message(new lkMessage(33, true));
    lkReference<lkBitBuffer> bits;
    message->getBitBuffer(bits);
    lkDataChunk chunk(message, 0);
    chunk.setSequenceNumber(0xBEEF);
    EXPECT_EQ(0, chunk.getFlags());
    EXPECT_FALSE(chunk.isControl());
    EXPECT_EQ((Bytes{2, 0, 33, 0xEF, 0xBE}), Write(chunk));
    EXPECT_EQ(5u, chunk.getSerializedSize());
    uint8_t payload[4];
    EXPECT_EQ(0u, chunk.serializePayload(payload, sizeof payload));
}

TEST(PeerDataChunk, BitPartLengthsAreCompact) {
    struct Case {
        uint32_t bytesAfterMarker;
        Bytes lengthField;
    };
    // The marker takes one more bit, so n whole bytes after it use n + 1 bytes.
    const Case cases[] = {{126, {127}}, {127, {0x80, 0x80}}, {1000, {0x83, 0xE9}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytesAfterMarker);
        lkReference<lkMessage> message = MessageWithBits(50, c.bytesAfterMarker, 0xA5);
        lkReference<lkBitBuffer> bits;
        message->getBitBuffer(bits);
        const uint32_t b = bits->getByteCount();
        lkDataChunk chunk(message, 0);
        EXPECT_EQ(LK_DATA_HAS_BITS, chunk.getFlags());
        const Bytes written = Write(chunk);
        ASSERT_EQ(5u + c.lengthField.size() + b, written.size());
        EXPECT_EQ(c.lengthField, Bytes(written.begin() + 5, written.begin() + 5 + c.lengthField.size()));
        EXPECT_EQ(Bytes(bits->getData(), bits->getData() + b), Bytes(written.end() - b, written.end()));

        // Read back, the message has the same bytes, marker bit first.
        lkDataChunk read;
        uint32_t offset = 0;
        ASSERT_TRUE(read.deserialize(written.data(), uint32_t(written.size()), offset));
        EXPECT_EQ(written.size(), offset);
        lkReference<lkBitBuffer> readBits;
        read.getMessage()->getBitBuffer(readBits);
        EXPECT_EQ(Bytes(bits->getData(), bits->getData() + b), Bytes(readBits->getData(), readBits->getData() + b));
        EXPECT_FALSE(readBits->isTypeChecked());
        uint8_t first = 0;
        ASSERT_TRUE(readBits->readBits(&first, 8));
        EXPECT_EQ(0xA5, first);
    }
}

TEST(PeerDataChunk, ByteBuffersAreWrittenAfterAllRecordsAndEachMessageGetsItsOwn) {
    const Bytes first(10, 0x11), second = {0x21, 0x22, 0x23};
    lkReference<lkMessage> a(new lkMessage(40, nullptr, 0, false, first.data(), 10));
    lkReference<lkMessage> b = MessageWithBits(41, 1, 0xFE);
    lkReference<lkMessage> c(new lkMessage(42, nullptr, 0, false, second.data(), 3));
    lkReference<lkDataChunk> chunkA(new lkDataChunk(a, LK_DATA_UNRELIABLE));
    lkReference<lkDataChunk> chunkB(new lkDataChunk(b, 0x80));
    lkReference<lkDataChunk> chunkC(new lkDataChunk(c, 0));
    chunkA->setSequenceNumber(1);
    chunkB->setSequenceNumber(2);
    chunkC->setSequenceNumber(3);
    EXPECT_EQ(LK_DATA_UNRELIABLE | LK_DATA_HAS_BYTES, chunkA->getFlags());
    EXPECT_EQ(0x80 | LK_DATA_HAS_BITS, chunkB->getFlags());
    EXPECT_EQ(6u + 10u, chunkA->getSerializedSize());

    lkPacket packet(0x55667788, 1256);
    ASSERT_TRUE(packet.addChunk(chunkA));
    ASSERT_TRUE(packet.addChunk(chunkB));
    ASSERT_TRUE(packet.addChunk(chunkC));
    Bytes datagram(1256);
    datagram.resize(packet.serialize(datagram.data(), 1256));
    const Bytes records = Cat({{2, 0x05, 40, 1, 0, 10}, {2, 0x82, 41, 2, 0, 2, 0xFC, 0x01}, {2, 0x04, 42, 3, 0, 3}});
    EXPECT_EQ(Cat({{uint8_t(4 + records.size()), 0}, Le32(0x55667788), records, first, second}), datagram);

    lkPacket read;
    ASSERT_TRUE(read.deserialize(datagram.data(), uint32_t(datagram.size())));
    std::fill(datagram.begin(), datagram.end(), 0);  // the messages hold copies
    std::vector<Bytes> parts;
    std::vector<uint8_t> flags;
    lkReference<lkChunk> chunk;
    while (read.getNextChunk(chunk)) {
        auto* data = dynamic_cast<lkDataChunk*>(chunk.get());
        ASSERT_NE(nullptr, data);
        flags.push_back(data->getFlags());
        lkReference<lkByteBuffer> bytes;
        data->getMessage()->getByteBuffer(bytes);
        parts.push_back(bytes ? Bytes(bytes->getData(), bytes->getData() + bytes->getDataSize()) : Bytes{});
    }
    EXPECT_EQ((std::vector<Bytes>{first, {}, second}), parts);
    EXPECT_EQ((std::vector<uint8_t>{0x05, 0x82, 0x04}), flags);
}

TEST(PeerDataChunk, PartsMustFitTheAreasTheyAreReadFrom) {
    struct Case {
        const char* name;
        Bytes records;
        Bytes payload;
        bool accepted;
    };
    const Case cases[] = {
        {"byte part exactly fills the payload area", {2, 4, 40, 0, 0, 3}, {1, 2, 3}, true},
        {"byte part longer than the payload area", {2, 4, 40, 0, 0, 4}, {1, 2, 3}, false},
        {"bit part exactly fills the chunk area", {2, 2, 40, 0, 0, 2, 0xFF, 0xFF}, {}, true},
        {"bit part longer than the chunk area", {2, 2, 40, 0, 0, 3, 0xFF, 0xFF}, {9}, false},
        {"length field cut off", {2, 2, 40, 0, 0}, {9}, false},
        {"second length byte cut off", {2, 2, 40, 0, 0, 0x81}, {9}, false},
        {"fixed fields cut off", {2, 2, 40, 0}, {9, 9}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes datagram = Cat({{uint8_t(4 + c.records.size()), 0}, Le32(9), c.records, c.payload});
        lkPacket packet;
        EXPECT_EQ(c.accepted, packet.deserialize(datagram.data(), uint32_t(datagram.size())));
    }
}

TEST(PeerDataChunk, ARecordReadWithoutAPayloadAreaMayNotAnnounceAByteBuffer) {
    const Bytes withBytes = {2, 4, 40, 0, 0, 1};
    lkDataChunk read;
    uint32_t offset = 0;
    EXPECT_FALSE(read.deserialize(withBytes.data(), uint32_t(withBytes.size()), offset));
    EXPECT_EQ(0u, offset);
    EXPECT_FALSE(read.getMessage());

    const Bytes empty = {2, 5, 40, 0, 0, 0};
    ASSERT_TRUE(read.deserialize(empty.data(), uint32_t(empty.size()), offset));
    EXPECT_EQ(6u, offset);
    EXPECT_EQ(40, read.getMessage()->getType());
    EXPECT_FALSE(read.getMessage()->hasByteBuffer());
    EXPECT_EQ(LK_DATA_UNRELIABLE | LK_DATA_HAS_BYTES, read.getFlags());
}

TEST(PeerSAckChunk, TheRecordIsFifteenBytesAndFourPerGapBlock) {
    lkSAckChunk empty(0x01020304, 0);
    empty.setCumulativeAck(0xA1A2);
    EXPECT_EQ((Bytes{5, 0, 0, 0, 0, 0xA2, 0xA1, 4, 3, 2, 1, 0, 0, 0, 0}), Write(empty));

    lkSAckChunk three(7000, 0);
    three.setCumulativeAck(12);
    three.addGapBlock(2, 3);
    three.addGapBlock(5, 9);
    three.addGapBlock(0x10011, 0x2FFFF);  // only the low 16 bits go on the wire
    const Bytes written = Write(three);
    EXPECT_EQ(27u, three.getSerializedSize());
    EXPECT_EQ(Cat({{5, 0, 0, 0, 0, 12, 0}, Le32(7000), {3, 0, 0, 0}, {2, 0, 3, 0, 5, 0, 9, 0, 0x11, 0, 0xFF, 0xFF}}),
              written);

    lkSAckChunk read;
    uint32_t offset = 0;
    ASSERT_TRUE(read.deserialize(written.data(), uint32_t(written.size()), offset));
    EXPECT_EQ(27u, offset);
    EXPECT_EQ(12, read.getCumulativeAck());
    EXPECT_EQ(7000u, read.getWindow());
    ASSERT_EQ(3u, read.getGapBlocks().size());
    EXPECT_EQ(5u, read.getGapBlocks()[1].start);
    EXPECT_EQ(9u, read.getGapBlocks()[1].end);
    EXPECT_EQ(0x11u, read.getGapBlocks()[2].start);
    EXPECT_EQ(0xFFFFu, read.getGapBlocks()[2].end);
}

TEST(PeerSAckChunk, TheBlocksWrittenAreTheOnesTheCountFieldAnnounces) {
    // The count field holds the low 16 bits of the list's length: a list
    // of 65537 blocks goes out as one block, so the record reads back whole.
    lkSAckChunk sack(9, 0);
    for (uint32_t i = 0; i < 65537; ++i) sack.addGapBlock(i, i);
    EXPECT_EQ(19u, sack.getSerializedSize());
    const Bytes written = Write(sack);
    ASSERT_EQ(19u, written.size());
    EXPECT_EQ(1, written[11]);
    EXPECT_EQ(0, written[12]);
    lkSAckChunk read;
    uint32_t offset = 0;
    ASSERT_TRUE(read.deserialize(written.data(), uint32_t(written.size()), offset));
    EXPECT_EQ(19u, offset);
    EXPECT_EQ(1u, read.getGapBlocks().size());
}

TEST(PeerSAckChunk, ThePadAndReservedPlacesAreIgnoredOnReading) {
    for (uint8_t pad : {uint8_t(0), uint8_t(0x7F), uint8_t(0xFF)}) {
        SCOPED_TRACE(int(pad));
        const Bytes wire = Cat({{5, 0x09, 0xAB, 0xCD, pad, 4, 0}, Le32(100), {1, 0, 0xEE, 0xEE, 1, 0, 2, 0}});
        lkSAckChunk read;
        uint32_t offset = 0;
        ASSERT_TRUE(read.deserialize(wire.data(), uint32_t(wire.size()), offset));
        EXPECT_EQ(4, read.getCumulativeAck());
        EXPECT_EQ(100u, read.getWindow());
        EXPECT_EQ(0x09, read.getFlags());
        ASSERT_EQ(1u, read.getGapBlocks().size());
        EXPECT_EQ(2u, read.getGapBlocks()[0].end);
    }
}

TEST(PeerSAckChunk, ARecordEndingAfterItsBlockCountIsTheLastOneRead) {
    const Bytes sack = Cat({{5, 0, 0, 0, 0, 1, 0}, Le32(50), {0, 0}});
    ASSERT_EQ(13u, sack.size());
    // Alone at the end of the chunk area, and followed by two bytes that
    // the reader skips as the record's own reserved place (a type 0 would
    // refuse the packet if it were read as a record).
    for (const Bytes& after : {Bytes{}, Bytes{0, 0}}) {
        SCOPED_TRACE(after.size());
        const Bytes records = Cat({sack, after});
        const Bytes datagram = Cat({{uint8_t(4 + records.size()), 0}, Le32(1), records});
        lkPacket packet;
        ASSERT_TRUE(packet.deserialize(datagram.data(), uint32_t(datagram.size())));
        lkReference<lkChunk> chunk;
        ASSERT_TRUE(packet.getNextChunk(chunk));
        EXPECT_EQ(LK_CHUNK_SACK, chunk->getType());
        EXPECT_EQ(50u, static_cast<lkSAckChunk*>(chunk.get())->getWindow());
        EXPECT_FALSE(packet.getNextChunk(chunk));
    }
}

}  // namespace
