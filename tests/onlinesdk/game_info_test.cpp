// The hosted game's record: its bit form field by field, reading it back
// against the local address set, refused inputs that leave the record as it
// was, and the process-wide factory slot.
#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_singleton.h"
#include "online/sdk/net/session/lk_game_info.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

lkReference<lkCommonAddr> MakeSet(const char* local, const char* publicAddr) {
    lkArray<lkAddr> locals;
    locals.append(lkAddr(local));
    return lkReference<lkCommonAddr>(new lkCommonAddr(locals, publicAddr ? lkAddr(publicAddr) : lkAddr(), LK_NAT_MODERATE));
}

// Bits [offset, offset + n) of a buffer, least significant first, read
// without the buffer's own reader.
std::vector<uint8_t> BitsAt(const lkBitBuffer& buffer, uint32_t offset, uint32_t n) {
    std::vector<uint8_t> out((n + 7) / 8, 0);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = offset + i;
        const uint8_t bit = (buffer.getData()[at / 8] >> (at % 8)) & 1;
        out[i / 8] = uint8_t(out[i / 8] | (bit << (i % 8)));
    }
    return out;
}

uint32_t ValueAt(const lkBitBuffer& buffer, uint32_t offset, uint32_t n) {
    const std::vector<uint8_t> bytes = BitsAt(buffer, offset, n);
    uint32_t value = 0;
    for (size_t i = 0; i < bytes.size(); ++i) value |= uint32_t(bytes[i]) << (8 * i);
    return value;
}

std::vector<uint8_t> Fill(size_t n, uint8_t first) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(first + 17 * i);
    return out;
}

std::vector<uint8_t> FixedForm(const lkCommonAddr& set) {
    std::vector<uint8_t> out(lkCommonAddr::kSerializedSize);
    EXPECT_TRUE(set.serializeBytes(out.data()));
    return out;
}

lkReference<lkGameInfo> MakeRecord(uint32_t gameType, uint8_t idFirst, uint8_t keyFirst, const lkReference<lkCommonAddr>& host) {
    lkReference<lkGameInfo> info(new lkGameInfo());
    info->setGameType(gameType);
    info->setSecurityId(lkSecurityId(Fill(8, idFirst).data()));
    info->setSecurityKey(lkSecurityKey(Fill(16, keyFirst).data()));
    info->setHostAddr(host);
    return info;
}

TEST(GameInfo, DefaultsAreUnsetTypeOnesAndNoHost) {
    lkGameInfo info;
    EXPECT_EQ(666u, info.getGameType());
    EXPECT_EQ(lkSecurityId(), info.getSecurityId());
    EXPECT_EQ(lkSecurityKey(), info.getSecurityKey());
    EXPECT_EQ(0x01, info.getSecurityId().getBytes()[7]);
    EXPECT_EQ(0x01, info.getSecurityKey().getBytes()[15]);
    lkReference<lkCommonAddr> host;
    info.getHostAddr(host);
    EXPECT_FALSE(host);
}

struct Layout {
    bool typeChecked;
    uint32_t totalBits;  // marker included
    uint32_t typeAt, idAt, keyAt, addrAt;
    // (offset, code) of each type code; none in a plain buffer
    std::vector<std::pair<uint32_t, uint32_t>> codes;
};

const Layout kLayouts[] = {
    {false, 1 + 520, 1, 33, 97, 225, {}},
    {true, 1 + 535, 6, 43, 112, 240, {{1, 8}, {38, 21}, {107, 21}}},
};

TEST(GameInfo, BitFormTable) {
    const lkReference<lkCommonAddr> host = MakeSet("10.0.0.2:3074", "203.0.113.5:4000");
    struct Record {
        uint32_t gameType;
        bool defaults;
    };
    for (const Layout& layout : kLayouts) {
        for (const Record& record : {Record{666, true}, Record{0xA1B2C3D4u, false}, Record{0, false}}) {
            SCOPED_TRACE(testing::Message() << "typeChecked " << layout.typeChecked << " gameType " << record.gameType);
            lkReference<lkGameInfo> info;
            if (record.defaults) {
                info = new lkGameInfo();
                info->setHostAddr(host);
            } else {
                info = MakeRecord(record.gameType, 0x30, 0x90, host);
            }
            lkReference<lkBitBuffer> buffer(new lkBitBuffer(0, layout.typeChecked));
            info->serialize(buffer);
            ASSERT_EQ(layout.totalBits, buffer->getBitSize());
            EXPECT_EQ(layout.typeChecked ? 1u : 0u, ValueAt(*buffer, 0, 1));
            for (auto [offset, code] : layout.codes) EXPECT_EQ(code, ValueAt(*buffer, offset, 5)) << offset;
            EXPECT_EQ(record.gameType, ValueAt(*buffer, layout.typeAt, 32));
            const std::vector<uint8_t> id(info->getSecurityId().getBytes(), info->getSecurityId().getBytes() + 8);
            const std::vector<uint8_t> key(info->getSecurityKey().getBytes(), info->getSecurityKey().getBytes() + 16);
            EXPECT_EQ(id, BitsAt(*buffer, layout.idAt, 64));
            EXPECT_EQ(key, BitsAt(*buffer, layout.keyAt, 128));
            EXPECT_EQ(FixedForm(*host), BitsAt(*buffer, layout.addrAt, 296));
            EXPECT_EQ(layout.totalBits, layout.addrAt + 296);
        }
    }
}

TEST(GameInfo, GameTypeIsLittleEndianLeastSignificantBitFirst) {
    // 0x00000001 puts a single 1 right after the marker; 0x80000000 one
    // 31 bits later.
    const lkReference<lkCommonAddr> host = MakeSet("10.0.0.2:3074", nullptr);
    for (uint32_t value : {1u, 0x80000000u}) {
        lkReference<lkGameInfo> info = MakeRecord(value, 0, 0, host);
        info->setSecurityId(lkSecurityId(std::vector<uint8_t>(8, 0).data()));
        lkReference<lkBitBuffer> buffer(new lkBitBuffer());
        info->serialize(buffer);
        const uint8_t* data = buffer->getData();
        if (value == 1) {
            EXPECT_EQ(0x02, data[0]);
            EXPECT_EQ(0x00, data[4]);
        } else {
            EXPECT_EQ(0x00, data[0]);
            EXPECT_EQ(0x00, data[3]);
            EXPECT_EQ(0x01, data[4] & 0x01);
        }
    }
}

TEST(GameInfo, WithoutAHostNothingIsWritten) {
    lkReference<lkGameInfo> info = MakeRecord(7, 1, 2, nullptr);
    for (bool typeChecked : {false, true}) {
        lkReference<lkBitBuffer> buffer(new lkBitBuffer(0, typeChecked));
        info->serialize(buffer);
        EXPECT_EQ(1u, buffer->getBitSize());
        EXPECT_EQ(1u, buffer->getWritePosition());
    }
}

TEST(GameInfo, AHostWithoutAFixedFormWritesNothing) {
    // An IPv6 public address has no 6-byte form: rather than a record cut
    // off before its address, nothing is written.
    lkArray<lkAddr> locals;
    locals.append(lkAddr("10.0.0.2:3074"));
    lkReference<lkCommonAddr> v6(new lkCommonAddr(locals, lkAddr("[2001:db8::1]:3074"), LK_NAT_OPEN));
    uint8_t form[lkCommonAddr::kSerializedSize];
    ASSERT_FALSE(v6->serializeBytes(form));
    lkReference<lkGameInfo> info = MakeRecord(7, 1, 2, v6);
    lkReference<lkBitBuffer> buffer(new lkBitBuffer());
    info->serialize(buffer);
    EXPECT_EQ(1u, buffer->getBitSize());
}

TEST(GameInfo, ReadsBackRelativeToTheLocalSet) {
    const lkReference<lkCommonAddr> host = MakeSet("10.0.0.2:3074", "203.0.113.5:4000");
    const lkReference<lkCommonAddr> other = MakeSet("10.0.0.9:3074", "198.51.100.7:3074");
    for (bool typeChecked : {false, true}) {
        for (bool hostIsLocal : {false, true}) {
            SCOPED_TRACE(testing::Message() << "typeChecked " << typeChecked << " local " << hostIsLocal);
            lkReference<lkGameInfo> written = MakeRecord(0xDEADBEEFu, 0x11, 0x51, host);
            lkReference<lkBitBuffer> buffer(new lkBitBuffer(0, typeChecked));
            written->serialize(buffer);
            lkReference<lkBitBuffer> received(new lkBitBuffer(buffer->getData(), buffer->getBitSize(), true));
            lkGameInfo* raw = new lkGameInfo();
            lkReference<lkGameInfo> read(raw);
            ASSERT_TRUE(read->deserialize(hostIsLocal ? host : other, received));
            EXPECT_EQ(0xDEADBEEFu, read->getGameType());
            EXPECT_EQ(written->getSecurityId(), read->getSecurityId());
            EXPECT_EQ(written->getSecurityKey(), read->getSecurityKey());
            lkReference<lkCommonAddr> readHost;
            read->getHostAddr(readHost);
            ASSERT_TRUE(readHost);
            EXPECT_NE(host.get(), readHost.get());
            EXPECT_EQ(host->getHash(), readHost->getHash());
            EXPECT_TRUE(*host == *readHost);
            EXPECT_EQ(hostIsLocal, readHost->isLoopback());
            EXPECT_EQ(received->getBitSize(), received->getReadPosition());
        }
    }
}

// The record a failed read must leave untouched.
void ExpectUnchanged(const lkGameInfo& info, const lkReference<lkCommonAddr>& host) {
    EXPECT_EQ(4242u, info.getGameType());
    EXPECT_EQ(lkSecurityId(Fill(8, 0x70).data()), info.getSecurityId());
    EXPECT_EQ(lkSecurityKey(Fill(16, 0x80).data()), info.getSecurityKey());
    lkReference<lkCommonAddr> now;
    info.getHostAddr(now);
    EXPECT_EQ(host.get(), now.get());
}

TEST(GameInfo, RefusedInputsLeaveTheRecordUnchanged) {
    const lkReference<lkCommonAddr> host = MakeSet("10.0.0.2:3074", "203.0.113.5:4000");
    const lkReference<lkCommonAddr> before = MakeSet("10.1.1.1:1", nullptr);
    lkReference<lkGameInfo> source = MakeRecord(0x01020304u, 0x21, 0x61, host);

    struct Case {
        const char* name;
        bool typeChecked;
        uint32_t keepBits;                 // bits kept of the written form, marker included
        int32_t patchAt;                   // a type code to overwrite, -1 none
        uint32_t patchCode;
    };
    const Case cases[] = {
        {"first code is not UInt32", true, 536, 1, 9},
        {"first code is FullType", true, 536, 1, 21},
        {"id code is not FullType", true, 536, 38, 8},
        {"key code is not FullType", true, 536, 107, 20},
        {"empty", false, 1, -1, 0},
        {"half the game type", false, 17, -1, 0},
        {"game type only", false, 33, -1, 0},
        {"id cut", false, 90, -1, 0},
        {"no key", false, 97, -1, 0},
        {"no address", false, 225, -1, 0},
        {"one address bit short", false, 520, -1, 0},
        {"checked: code cut", true, 4, -1, 0},
        {"checked: no id code", true, 38, -1, 0},
        {"checked: one address bit short", true, 535, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lkReference<lkBitBuffer> written(new lkBitBuffer(0, c.typeChecked));
        source->serialize(written);
        ASSERT_LE(c.keepBits, written->getBitSize());
        std::vector<uint8_t> bytes(written->getData(), written->getData() + written->getByteCount());
        if (c.patchAt >= 0) {
            for (uint32_t i = 0; i < 5; ++i) {
                const uint32_t at = uint32_t(c.patchAt) + i;
                const uint8_t bit = (c.patchCode >> i) & 1;
                bytes[at / 8] = uint8_t((bytes[at / 8] & ~(1u << (at % 8))) | (bit << (at % 8)));
            }
        }
        lkReference<lkBitBuffer> input(new lkBitBuffer(bytes.data(), c.keepBits, true));
        lkReference<lkGameInfo> info = MakeRecord(4242, 0x70, 0x80, before);
        EXPECT_FALSE(info->deserialize(host, input));
        ExpectUnchanged(*info, before);
    }
    // The intact form does read, so each failure above comes from its cut or patch.
    for (bool typeChecked : {false, true}) {
        lkReference<lkBitBuffer> written(new lkBitBuffer(0, typeChecked));
        source->serialize(written);
        lkReference<lkGameInfo> info = MakeRecord(4242, 0x70, 0x80, before);
        lkReference<lkBitBuffer> input(new lkBitBuffer(written->getData(), written->getBitSize(), true));
        EXPECT_TRUE(info->deserialize(host, input));
        EXPECT_EQ(0x01020304u, info->getGameType());
    }
}

TEST(GameInfo, ANullBufferIsRefusedAndWritesNothing) {
    const lkReference<lkCommonAddr> host = MakeSet("10.0.0.2:3074", nullptr);
    lkReference<lkGameInfo> info = MakeRecord(4242, 0x70, 0x80, host);
    info->serialize(nullptr);
    EXPECT_FALSE(info->deserialize(host, nullptr));
    ExpectUnchanged(*info, host);
}

int g_factoriesDeleted = 0;

class CountingGameInfoFactory : public lkGameInfoFactory {
public:
    explicit CountingGameInfoFactory(uint32_t type) : type(type) {}
    ~CountingGameInfoFactory() override { ++g_factoriesDeleted; }
    lkGameInfo* create() override {
        lkGameInfo* info = new lkGameInfo();
        info->setGameType(type);
        return info;
    }
    uint32_t getSize() override { return sizeof(lkGameInfo); }

    uint32_t type;
};

TEST(GameInfoFactorySlot, FirstFactoryWinsAndShutdownDeletesIt) {
    lkSingletonRegistry& registry = lkSingletonRegistry::getInstance();
    registry.shutdown();  // start from no slot
    g_factoriesDeleted = 0;

    const size_t before = registry.getCount();
    lkGameInfoFactorySlot* slot = lkGameInfoFactorySlot::getInstance();
    ASSERT_NE(nullptr, slot);
    EXPECT_EQ(before + 1, registry.getCount());
    EXPECT_EQ(slot, lkGameInfoFactorySlot::getInstance());
    EXPECT_EQ(before + 1, registry.getCount());
    EXPECT_EQ(nullptr, slot->getFactory());

    CountingGameInfoFactory* first = new CountingGameInfoFactory(1);
    CountingGameInfoFactory* second = new CountingGameInfoFactory(2);
    slot->setFactory(first);
    slot->setFactory(second);
    EXPECT_EQ(first, slot->getFactory());
    lkReference<lkGameInfo> made(slot->getFactory()->create());
    EXPECT_EQ(1u, made->getGameType());
    EXPECT_EQ(1u, made->getReferenceCount());

    registry.shutdown();
    EXPECT_EQ(1, g_factoriesDeleted);  // the installed one; the ignored one stays ours
    delete second;
    EXPECT_EQ(2, g_factoriesDeleted);

    // After the clean-up a new slot starts empty.
    lkGameInfoFactorySlot* again = lkGameInfoFactorySlot::getInstance();
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(nullptr, again->getFactory());
    again->setFactory(nullptr);
    EXPECT_EQ(nullptr, again->getFactory());
    registry.shutdown();
}

}  // namespace
