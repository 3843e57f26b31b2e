// Players and the player manager: the player and its factory slot, the
// wire forms of the two player items and of the joiner's player list bit by
// bit, the manager's handling of delivered items, and whole sessions of two
// and three peers whose delivery managers carry the items.
#include "net_test_util.h"
#include "session_util.h"

#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_singleton.h"
#include "online/sdk/net/session/lk_delivery_manager.h"
#include "online/sdk/net/session/lk_player.h"
#include "online/sdk/net/session/lk_player_manager.h"
#include "online/sdk/net/session/lk_session.h"
#include "online/sdk/net/transport/lk_message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

lkReference<lkCommonAddr> MakeSet(const char* local, bool loopback = false) {
    // Builds a set with one local address, a default second address and an open NAT. The result
    // has a single reference, the caller's, which the reference counts in the player tests build
    // on.
    lkArray<lkAddr> locals;
    locals.append(lkAddr(local));
    lkReference<lkCommonAddr> set(new lkCommonAddr(locals, lkAddr(), LK_NAT_OPEN));
    if (!loopback) return set;
    // The loopback flag comes from reading a set against the local one.
    uint8_t bytes[lkCommonAddr::kSerializedSize];
    // ASSERT cannot be used here because it returns void and this helper returns a value; EXPECT
    // records the failure and goes on.
    EXPECT_TRUE(set->serializeBytes(bytes));
    lkReference<lkCommonAddr> local_(new lkCommonAddr());
    EXPECT_TRUE(local_->deserializeBytes(set, bytes));
    EXPECT_TRUE(local_->isLoopback());
    return local_;
}

// An application player with data of its own: a 16-bit tag, UInt16 code 6
// first in a type-checked buffer. A tag of 0xBAD0 refuses to read.
class TaggedPlayer : public lkPlayer {
public:
    explicit TaggedPlayer(uint16_t tag = 0) : tag(tag) {}
    // The low byte goes first, which puts the tag into the buffer from its least significant bit
    // up. writeDataType adds bits only to a type-checked buffer, so a tag takes 16 bits in a plain
    // one and 5 + 16 in a checked one.
    void serialize(const lkReference<lkBitBuffer>& buffer) override {
        buffer->writeDataType(LK_TYPE_UINT16);
        const uint8_t bytes[2] = {uint8_t(tag), uint8_t(tag >> 8)};
        buffer->writeBits(bytes, 16);
    }
    // The tag is assigned after every check has passed, so a failed read leaves the old one. The
    // bytes 0x34, 0x12 read back as 0x1234.
    bool deserialize(const lkReference<lkBitBuffer>& buffer) override {
        uint8_t bytes[2] = {};
        if (!buffer->readDataType(LK_TYPE_UINT16) || !buffer->readBits(bytes, 16)) return false;
        const uint16_t read = uint16_t(bytes[0] | bytes[1] << 8);
        if (read == 0xBAD0) return false;
        tag = read;
        return true;
    }
    uint16_t tag;
};

enum class Made { Sdk, Tagged, Nothing };
// Process-wide state read at each create() call, so it must be set before an item or list is read.
// Tests that switch to Nothing and then go on reading put Tagged back first.
Made g_made = Made::Sdk;
int g_factoriesDeleted = 0;

class TestPlayerFactory : public lkPlayerFactory {
public:
    ~TestPlayerFactory() override { ++g_factoriesDeleted; }
    lkPlayer* create() override {
        switch (g_made) {
        case Made::Sdk: return new lkPlayer();
        case Made::Tagged: return new TaggedPlayer();
        case Made::Nothing: return nullptr;
        }
        // Not reached for any of the three enumerators; it gives the function a return value after
        // the switch.
        return nullptr;
    }
    // Must agree with the class that create() makes at that moment. For Nothing it reports the
    // plain player's size.
    uint32_t getSize() override { return g_made == Made::Tagged ? sizeof(TaggedPlayer) : sizeof(lkPlayer); }
};

// The slot is process-wide and the first factory stays: every test makes
// sure ours is in and says which class it makes.
void UseFactory(Made made) {
    lkPlayerFactorySlot* slot = lkPlayerFactorySlot::getInstance();
    ASSERT_NE(nullptr, slot);
    // A factory is made only for an empty slot. A second one would be ignored by setFactory and
    // remain the caller's to delete.
    if (!slot->getFactory()) slot->setFactory(new TestPlayerFactory());
    g_made = made;
}

// The cast is unchecked, so the player must really be a TaggedPlayer: made by MakePlayer, or read
// while g_made is Tagged.
uint16_t TagOf(const lkReference<lkPlayer>& player) { return static_cast<TaggedPlayer*>(player.get())->tag; }

// Reads bits of a buffer least significant first without its own reader.
uint32_t ValueAt(const lkBitBuffer& buffer, uint32_t offset, uint32_t n) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = offset + i;
        // Offsets count from the buffer's first bit, which is the type-check marker, so the
        // contents begin at offset 1. Offset 9, for instance, is bit 1 of byte 1. The result has
        // 32 bits, so n must not exceed 32.
        value |= uint32_t((buffer.getData()[at / 8] >> (at % 8)) & 1) << i;
    }
    return value;
}

// Writes raw fields into a bit buffer: the test's own builder of inputs.
struct Bits {
    explicit Bits(bool typeChecked = false) : buffer(new lkBitBuffer(0, typeChecked)) {}
    // Adds nothing to a plain buffer, so the same chain of calls builds both forms of an item.
    // Called directly with another number it makes a wrongly typed field.
    Bits& code(uint32_t c) {
        buffer->writeDataType(c);
        return *this;
    }
    // Writes the n low bits of v, least significant first, with n at most 32. A width below the
    // field's real one makes a field that is cut short.
    Bits& value(uint32_t v, uint32_t n) {
        const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        buffer->writeBits(bytes, n);
        return *this;
    }
    // These write a field with its matching code: 3 for 8 bits, 6 for 16 bits and 8 for 32 bits,
    // as the wire tests below read them back.
    Bits& u8(uint32_t v) { return code(LK_TYPE_UCHAR8).value(v, 8); }
    Bits& u16(uint32_t v) { return code(LK_TYPE_UINT16).value(v, 16); }
    Bits& u32(uint32_t v) { return code(LK_TYPE_UINT32).value(v, 32); }
    // As it arrives: a buffer rebuilt from the bytes, read position at bit 1.
    lkReference<lkBitBuffer> received() const {
        return lkReference<lkBitBuffer>(new lkBitBuffer(buffer->getData(), buffer->getBitSize(), true));
    }
    lkReference<lkMessage> message(uint8_t type) const {
        // A message carries whole bytes, while received() keeps the exact bit count. Eight bits
        // and the marker are 9 bits, sent as 2 bytes, so 15 bits can be read after the marker; a
        // case that must be cut short has to stay short after this rounding up.
        return lkReference<lkMessage>(new lkMessage(type, buffer->getData(), buffer->getByteCount(), true, nullptr, 0));
    }
    lkReference<lkBitBuffer> buffer;
};

lkReference<lkPlayer> MakePlayer(uint8_t index, const lkReference<lkCommonAddr>& addr, uint16_t tag = 0) {
    // Made directly, not through the factory, so these players do not depend on g_made. A null
    // address set makes a player without an owner.
    lkReference<lkPlayer> player(new TaggedPlayer(tag));
    player->setIndex(index);
    player->setCommonAddr(addr);
    return player;
}

std::vector<int> Indexes(const lkPlayerManager& manager) {
    std::vector<int> out;
    for (uint32_t i = 0; i < manager.getPlayerCount(); ++i) {
        // Declared inside the loop, so the reference is given back each round and the helper
        // leaves the players' reference counts as it found them.
        lkReference<lkPlayer> player;
        manager.getPlayer(player, i);
        out.push_back(player->getIndex());
    }
    return out;
}

// Notes what the manager tells it, as "+index" and "-index".
class RecordingPlayerListener : public lkPlayerManagerListener {
public:
    void onPlayerAdded(const lkReference<lkPlayer>& player) override {
        events.push_back("+" + std::to_string(player->getIndex()));
        // Taken before the player is stored below, so the count does not include this recorder's
        // own reference.
        counts.push_back(player->getReferenceCount());
        added.push_back(player);
    }
    void onPlayerRemoved(const lkReference<lkPlayer>& player) override {
        events.push_back("-" + std::to_string(player->getIndex()));
        removed.push_back(player);
    }
    std::vector<std::string> events;
    std::vector<uint32_t> counts;
    std::vector<lkReference<lkPlayer>> added;
    std::vector<lkReference<lkPlayer>> removed;
};

// --- The player ---------------------------------------------------------------

TEST(Player, StartsUnnumberedWithoutAnAddressSet) {
    lkReference<lkPlayer> player(new lkPlayer());
    EXPECT_EQ(0u, player->getIndex());
    lkReference<lkCommonAddr> addr;
    player->getCommonAddr(addr);
    EXPECT_FALSE(addr);
    EXPECT_FALSE(player->isLocal());
    player->setIndex(255);
    EXPECT_EQ(255u, player->getIndex());
}

TEST(Player, HoldsItsAddressSetAndIsLocalByTheLoopbackFlag) {
    const lkReference<lkCommonAddr> remote = MakeSet("10.0.0.2:3074");
    const lkReference<lkCommonAddr> local = MakeSet("10.0.0.3:3074", true);
    lkReference<lkPlayer> player(new lkPlayer());
    player->setCommonAddr(remote);
    // One reference is the test's and one the player's. Giving the player another set releases the
    // first, which brings it back to 1.
    EXPECT_EQ(2u, remote->getReferenceCount());
    EXPECT_FALSE(player->isLocal());
    player->setCommonAddr(local);
    EXPECT_EQ(1u, remote->getReferenceCount());
    EXPECT_TRUE(player->isLocal());
    lkReference<lkCommonAddr> out;
    player->getCommonAddr(out);
    EXPECT_EQ(local.get(), out.get());
    player->setCommonAddr(out);  // its own set again changes nothing
    // The three holders are the test, the player and out. Setting the same set again must not
    // release it before taking it, or leave a reference too many.
    EXPECT_EQ(3u, local->getReferenceCount());
    player = nullptr;
    // Dropping the last reference to the player destroys it, and with it goes its hold on the set.
    EXPECT_EQ(2u, local->getReferenceCount());
}

TEST(Player, TheSdkClassWritesAndReadsNothing) {
    for (bool typeChecked : {false, true}) {
        lkReference<lkBitBuffer> buffer(new lkBitBuffer(0, typeChecked));
        lkReference<lkPlayer> player(new lkPlayer());
        player->serialize(buffer);
        // The single bit is the marker that a new buffer starts with. The read position is still 1
        // after the read, right behind that marker.
        EXPECT_EQ(1u, buffer->getBitSize());
        EXPECT_TRUE(player->deserialize(buffer));
        EXPECT_EQ(1u, buffer->getReadPosition());
    }
}

TEST(PlayerFactorySlot, FirstFactoryWinsCreatesAndShutdownDeletesIt) {
    lkSingletonRegistry& registry = lkSingletonRegistry::getInstance();
    // Earlier tests may have left a slot with a factory in it, and the first factory stays, so the
    // test has to begin from an empty registry.
    registry.shutdown();
    g_factoriesDeleted = 0;

    const size_t before = registry.getCount();
    lkPlayerFactorySlot* slot = lkPlayerFactorySlot::getInstance();
    ASSERT_NE(nullptr, slot);
    EXPECT_EQ(before + 1, registry.getCount());
    EXPECT_EQ(slot, lkPlayerFactorySlot::getInstance());
    EXPECT_EQ(before + 1, registry.getCount());
    EXPECT_EQ(nullptr, slot->createPlayer());  // no factory yet

    TestPlayerFactory* first = new TestPlayerFactory();
    TestPlayerFactory* second = new TestPlayerFactory();
    slot->setFactory(first);
    slot->setFactory(second);
    EXPECT_EQ(first, slot->getFactory());
    g_made = Made::Tagged;
    lkReference<lkPlayer> player(slot->createPlayer());
    ASSERT_TRUE(player);
    // createPlayer returns a player with no reference counted yet; the handle built around the
    // pointer makes it 1. A caller therefore has to put the result into a handle to have it
    // released.
    EXPECT_EQ(1u, player->getReferenceCount());
    EXPECT_NE(nullptr, dynamic_cast<TaggedPlayer*>(player.get()));

    // The slot and the installed factory end here, so slot and first must not be used afterwards.
    registry.shutdown();
    EXPECT_EQ(1, g_factoriesDeleted);  // the installed one; the ignored one stays ours
    delete second;
    EXPECT_EQ(2, g_factoriesDeleted);
    // The player outlives the factory that made it.
    EXPECT_EQ(0u, player->getIndex());

    lkPlayerFactorySlot* again = lkPlayerFactorySlot::getInstance();
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(nullptr, again->getFactory());
    // Removes the new, empty slot as well, so that the next UseFactory creates one and installs a
    // factory.
    registry.shutdown();
}

// --- Comb sort -------------------------------------------------------------------

TEST(PlayerSort, OrdersByIndexWithTheShrinkingGaps) {
    // The gap starts at the size and shrinks to gap * 10 / 13 before each pass, with 1 as its
    // lowest value. Sorting ends after a pass at gap 1 without a swap. For 5 1 4 2 3, gap 3 gives
    // 2 1 4 5 3, gap 2 gives 2 1 3 5 4, gap 1 sorts it, and a fourth pass finds nothing to swap.
    struct Case {
        std::vector<int> in;
        uint32_t passes;
    };
    const Case cases[] = {
        {{}, 0},
        {{7}, 0},
        {{2, 1}, 2},            // gap 1 swaps, then gap 1 confirms
        {{1, 2}, 1},
        {{5, 1, 4, 2, 3}, 4},   // gaps 3, 2, 1 and 1
        {{1, 2, 3, 4, 5}, 3},   // the gap must reach 1 before it can stop
        // 12 players: 12 * 10 / 13 = 9 becomes 11, then 8, 6, 4, 3, 2, 1
        {{12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 8},
        {{0, 255, 3, 3, 1}, 3},
    };
    for (const Case& c : cases) {
        lkArray<lkReference<lkPlayer>> list;
        for (int index : c.in) list.append(MakePlayer(uint8_t(index), nullptr));
        EXPECT_EQ(c.passes, lkPlayerManager::sortPlayers(list)) << ::testing::PrintToString(c.in);
        // std::sort gives the expected order independently. Equal indexes, like the two 3s in the
        // last case, need no swap and so cost no further pass.
        std::vector<int> sorted = c.in;
        std::sort(sorted.begin(), sorted.end());
        std::vector<int> out;
        for (const auto& p : list) out.push_back(p->getIndex());
        EXPECT_EQ(sorted, out);
    }
}

// --- Wire forms ------------------------------------------------------------------

TEST(PlayerItems, AddPlayerCarriesOnlyThePlayersData) {
    UseFactory(Made::Tagged);
    struct Case {
        Made made;
        uint16_t tag;
        bool typeChecked;
        uint32_t bits;  // marker included
    };
    const Case cases[] = {
        {Made::Sdk, 0, false, 1},
        {Made::Tagged, 0x1234, false, 17},
        {Made::Tagged, 0xFEDC, true, 22},
    };
    for (const Case& c : cases) {
        // Reading creates the player through the factory, so the factory has to make the class
        // whose data the item holds.
        g_made = c.made;
        lkReference<lkPlayer> player(c.made == Made::Sdk ? new lkPlayer() : new TaggedPlayer(c.tag));
        lkReference<lkMessage> item(new lkMessage(LK_ITEM_ADD_PLAYER, c.typeChecked));
        lkReference<lkBitBuffer> bits;
        item->getBitBuffer(bits);
        player->serialize(bits);
        ASSERT_EQ(c.bits, bits->getBitSize());
        EXPECT_EQ(c.typeChecked ? 1u : 0u, ValueAt(*bits, 0, 1));
        if (c.made == Made::Tagged) {
            if (c.typeChecked) {
                EXPECT_EQ(6u, ValueAt(*bits, 1, 5));
            }
            // In a checked item the tag starts at 6, after the marker and the 5-bit code; in a
            // plain one it starts at 1.
            EXPECT_EQ(c.tag, ValueAt(*bits, c.typeChecked ? 6 : 1, 16));
        }
        // What arrives reads back through the installed factory.
        lkReference<lkMessage> arrived(new lkMessage(LK_ITEM_ADD_PLAYER, bits->getData(), bits->getByteCount(), true, nullptr, 0));
        lkReference<lkPlayer> read;
        // The 17 bits of a plain item arrive as 3 bytes. The padding bits after the tag do not
        // make the item unreadable.
        ASSERT_TRUE(lkPlayerManager::readAddPlayer(*arrived, read));
        if (c.made == Made::Tagged) {
            EXPECT_EQ(c.tag, TagOf(read));
        }
    }
}

TEST(PlayerItems, AddPlayerRefusals) {
    UseFactory(Made::Tagged);
    lkReference<lkPlayer> read;
    // Player data cut short, and data the player refuses.
    EXPECT_FALSE(lkPlayerManager::readAddPlayer(*Bits().value(0x34, 8).message(LK_ITEM_ADD_PLAYER), read));
    // A refused item leaves the output empty: no half-read player comes back.
    EXPECT_FALSE(read);
    // All 16 bits are present this time, so the refusal comes from the player's own deserialize
    // and has to be passed on.
    EXPECT_FALSE(lkPlayerManager::readAddPlayer(*Bits().value(0xBAD0, 16).message(LK_ITEM_ADD_PLAYER), read));
    // A type-checked item whose code is not the player's.
    EXPECT_FALSE(lkPlayerManager::readAddPlayer(*Bits(true).code(8).value(1, 16).message(LK_ITEM_ADD_PLAYER), read));
    // No player to read into.
    g_made = Made::Nothing;
    EXPECT_FALSE(lkPlayerManager::readAddPlayer(*Bits().value(1, 16).message(LK_ITEM_ADD_PLAYER), read));
    g_made = Made::Tagged;
    // The same well-formed item that failed without a player now reads, so the refusal before it
    // was due to the factory alone.
    EXPECT_TRUE(lkPlayerManager::readAddPlayer(*Bits().value(1, 16).message(LK_ITEM_ADD_PLAYER), read));
    EXPECT_EQ(1u, TagOf(read));
}

TEST(PlayerItems, RemovePlayerIndexTable) {
    // With hasBits false the message is made without a payload, so the reader meets an item with
    // no bits to read, not merely an empty buffer.
    struct Case {
        const char* name;
        Bits bits;
        bool hasBits;
        bool ok;
        uint8_t index;
    };
    Case cases[] = {
        {"plain", Bits().value(7, 8), true, true, 7},
        {"plain 255", Bits().value(255, 8), true, true, 255},
        {"checked", Bits(true).code(3).value(9, 8), true, true, 9},
        {"checked wrong code", Bits(true).code(8).value(9, 8), true, false, 0},
        {"seven bits", Bits().value(7, 7), true, false, 0},
        {"empty payload", Bits(), true, false, 0},
        {"no bit part", Bits(), false, false, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        lkReference<lkMessage> item = c.hasBits ? c.bits.message(LK_ITEM_REMOVE_PLAYER)
                                                : lkReference<lkMessage>(new lkMessage(LK_ITEM_REMOVE_PLAYER, false));
        uint8_t index = 0;
        EXPECT_EQ(c.ok, lkPlayerManager::readRemovePlayer(*item, index));
        // The index is compared for readable items alone; the table sets no rule for what a failed
        // read leaves in it.
        if (c.ok) {
            EXPECT_EQ(c.index, index);
        }
    }
}

TEST(PlayerList, WrittenEntriesTable) {
    const lkReference<lkCommonAddr> a = MakeSet("10.0.0.1:3074");
    const lkReference<lkCommonAddr> b = MakeSet("10.0.0.2:3074");
    const lkReference<lkCommonAddr> gone = MakeSet("10.0.0.9:3074");
    // The same set as b but another object: owners match by address hash.
    const lkReference<lkCommonAddr> bAgain = MakeSet("10.0.0.2:3074");
    lkArray<lkReference<lkCommonAddr>> members;
    members.append(a);
    members.append(nullptr);  // a member without a connection matches nobody
    members.append(b);

    lkArray<lkReference<lkPlayer>> list;
    // Five players are listed and three have an owner among the members. Player 2 is owned through
    // the second object for b's address, player 4 by a set that is not in the list, and player 5
    // by nobody.
    list.append(MakePlayer(1, a, 0x1111));
    list.append(MakePlayer(2, bAgain, 0x2222));
    list.append(MakePlayer(3, b, 0x3333));
    list.append(MakePlayer(4, gone, 0x4444));  // its owner left: not sent
    list.append(MakePlayer(5, nullptr, 0x5555));

    for (bool typeChecked : {false, true}) {
        SCOPED_TRACE(typeChecked ? "type-checked" : "plain");
        lkReference<lkBitBuffer> buffer(new lkBitBuffer(0, typeChecked));
        // The return value is the number of entries written, not the length of the list.
        EXPECT_EQ(3u, lkPlayerManager::writePlayerList(buffer, list, members));
        const uint32_t c = typeChecked ? 5 : 0;  // width of a type code
        const uint32_t entryBits = c + 8 + c + 16 + c + 32;
        // A plain entry takes 8 + 16 + 32 = 56 bits, so the buffer holds 1 + 8 + 3 * 56 = 177.
        // Each field of a checked one has a 5-bit code before it: 71 bits an entry, and 1 + 5 + 8
        // + 3 * 71 = 227 in all.
        ASSERT_EQ(1 + c + 8 + 3 * entryBits, buffer->getBitSize());
        // The count is known only after the entries are written and is then put in at the front.
        // The write position must return to the end afterwards, or whatever is written next would
        // overwrite entries.
        EXPECT_EQ(buffer->getBitSize(), buffer->getWritePosition());
        if (typeChecked) {
            EXPECT_EQ(3u, ValueAt(*buffer, 1, 5));
        }
        EXPECT_EQ(3u, ValueAt(*buffer, 1 + c, 8));
        const struct {
            uint32_t index, tag, member;
        } expected[] = {{1, 0x1111, 0}, {2, 0x2222, 2}, {3, 0x3333, 2}};
        uint32_t at = 1 + c + 8;
        for (const auto& e : expected) {
            if (typeChecked) {
                EXPECT_EQ(3u, ValueAt(*buffer, at, 5));
            }
            EXPECT_EQ(e.index, ValueAt(*buffer, at + c, 8));
            if (typeChecked) {
                EXPECT_EQ(6u, ValueAt(*buffer, at + c + 8, 5));
            }
            EXPECT_EQ(e.tag, ValueAt(*buffer, at + 2 * c + 8, 16));
            if (typeChecked) {
                EXPECT_EQ(8u, ValueAt(*buffer, at + 2 * c + 24, 5));
            }
            // The null member at place 1 is not skipped in the numbering, so b's players carry 2.
            // Reader and writer agree on owners only if both count the empty places.
            EXPECT_EQ(e.member, ValueAt(*buffer, at + 3 * c + 24, 32));
            at += entryBits;
        }
    }
}

TEST(PlayerList, AnEmptyListIsItsCountAlone) {
    lkArray<lkReference<lkPlayer>> none;
    lkArray<lkReference<lkCommonAddr>> members;
    lkReference<lkBitBuffer> buffer(new lkBitBuffer());
    EXPECT_EQ(0u, lkPlayerManager::writePlayerList(buffer, none, members));
    // The marker and the 8-bit count make 9 bits; the count is written even when it is 0.
    EXPECT_EQ(9u, buffer->getBitSize());
    EXPECT_EQ(0u, ValueAt(*buffer, 1, 8));
}

TEST(PlayerList, TheCountIsWrittenWhereTheListBegins) {
    // Bits before the list stay; the count lands over its own placeholder.
    const lkReference<lkCommonAddr> a = MakeSet("10.0.0.1:3074");
    lkArray<lkReference<lkCommonAddr>> members;
    members.append(a);
    lkArray<lkReference<lkPlayer>> list;
    list.append(MakePlayer(9, a, 0xABCD));
    lkReference<lkBitBuffer> buffer(new lkBitBuffer());
    const uint8_t lead = 0x5;
    buffer->writeBits(&lead, 3);
    EXPECT_EQ(1u, lkPlayerManager::writePlayerList(buffer, list, members));
    EXPECT_EQ(5u, ValueAt(*buffer, 1, 3));
    // After the marker at bit 0 and the three lead bits, the count sits at 4, the index at 12, the
    // tag at 20 and the member number at 36, which ends the buffer at 68. A count written at the
    // fixed offset 1 would destroy the lead bits.
    EXPECT_EQ(1u, ValueAt(*buffer, 4, 8));
    EXPECT_EQ(9u, ValueAt(*buffer, 12, 8));
    EXPECT_EQ(0xABCDu, ValueAt(*buffer, 20, 16));
    EXPECT_EQ(0u, ValueAt(*buffer, 36, 32));
    EXPECT_EQ(68u, buffer->getBitSize());
}

TEST(PlayerList, TheCountIsEightBitsOfTheEntries) {
    // 256 entries are written, and their count reads as 0.
    UseFactory(Made::Tagged);
    const lkReference<lkCommonAddr> a = MakeSet("10.0.0.1:3074");
    lkArray<lkReference<lkCommonAddr>> members;
    members.append(a);
    lkArray<lkReference<lkPlayer>> list;
    for (int i = 0; i < 256; ++i) list.append(MakePlayer(uint8_t(i), a, uint16_t(i)));
    lkReference<lkBitBuffer> buffer(new lkBitBuffer());
    EXPECT_EQ(256u, lkPlayerManager::writePlayerList(buffer, list, members));
    // 256 does not fit in 8 bits and leaves 0 there, though the buffer holds 9 + 256 * 56 = 14345
    // bits. The reader goes by the count: it succeeds, reads no entry and leaves the rest unread.
    EXPECT_EQ(0u, ValueAt(*buffer, 1, 8));
    EXPECT_EQ(9u + 256u * 56u, buffer->getBitSize());
    lkArray<lkReference<lkPlayer>> read;
    lkReference<lkBitBuffer> received(new lkBitBuffer(buffer->getData(), buffer->getBitSize(), true));
    EXPECT_TRUE(lkPlayerManager::readPlayerList(received, members, read));
    EXPECT_EQ(0u, read.getSize());
}

TEST(PlayerList, ReadsEntriesAgainstTheMemberList) {
    UseFactory(Made::Tagged);
    const lkReference<lkCommonAddr> a = MakeSet("10.0.0.1:3074");
    const lkReference<lkCommonAddr> b = MakeSet("10.0.0.2:3074");
    lkArray<lkReference<lkCommonAddr>> members;
    members.append(a);
    members.append(nullptr);
    members.append(b);
    for (bool typeChecked : {false, true}) {
        Bits bits(typeChecked);
        // After the count of 3, each entry is an index, the player's data and its owner's member
        // number. The owners are members 2, 0 and 1.
        bits.u8(3).u8(4).u16(0x0404).u32(2).u8(1).u16(0x0101).u32(0).u8(7).u16(0x0707).u32(1);
        lkArray<lkReference<lkPlayer>> read;
        ASSERT_TRUE(lkPlayerManager::readPlayerList(bits.received(), members, read));
        ASSERT_EQ(3u, read.getSize());
        // In the list's order, not sorted.
        const struct {
            uint8_t index;
            uint16_t tag;
            // Compared as a pointer: a read player shares the member's own set object. The entry
            // that names the empty member 1 is still listed, but without an owner.
            lkCommonAddr* addr;
        } expected[] = {{4, 0x0404, b.get()}, {1, 0x0101, a.get()}, {7, 0x0707, nullptr}};
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(expected[i].index, read[i]->getIndex());
            EXPECT_EQ(expected[i].tag, TagOf(read[i]));
            lkReference<lkCommonAddr> addr;
            read[i]->getCommonAddr(addr);
            EXPECT_EQ(expected[i].addr, addr.get());
        }
    }
}

TEST(PlayerList, UnreadableListsGiveNobody) {
    UseFactory(Made::Tagged);
    const lkReference<lkCommonAddr> a = MakeSet("10.0.0.1:3074");
    lkArray<lkReference<lkCommonAddr>> members;
    // The one set is entered twice to make a member count of 2, so 0 and 1 are valid member
    // numbers and 2 is the first one outside.
    members.append(a);
    members.append(a);
    // The inputs go through received(), which keeps the exact bit count, so a field one bit short,
    // such as the 31-bit member number, stays short. Where a good entry comes before the bad one,
    // the good one must not survive either: a list is taken whole or not at all.
    struct Case {
        const char* name;
        Bits bits;
        Made made;
    };
    Case cases[] = {
        {"no count", Bits(), Made::Tagged},
        {"count cut", Bits().value(1, 5), Made::Tagged},
        {"fewer entries than counted", Bits().u8(2).u8(1).u16(1).u32(0), Made::Tagged},
        {"entry cut in its member index", Bits().u8(1).u8(1).u16(1).value(0, 31), Made::Tagged},
        {"entry cut in its data", Bits().u8(1).u8(1).value(1, 9), Made::Tagged},
        {"member index at the member count", Bits().u8(2).u8(1).u16(1).u32(0).u8(2).u16(2).u32(2), Made::Tagged},
        {"member index far out", Bits().u8(1).u8(1).u16(1).u32(0xFFFFFFFFu), Made::Tagged},
        {"data the player refuses", Bits().u8(2).u8(1).u16(1).u32(0).u8(2).u16(0xBAD0).u32(1), Made::Tagged},
        {"checked: wrong count code", Bits(true).code(8).value(1, 8).u8(1).u16(1).u32(0), Made::Tagged},
        {"checked: wrong member code", Bits(true).u8(1).u8(1).u16(1).code(3).value(0, 32), Made::Tagged},
        {"no factory", Bits().u8(1).u8(1).u16(1).u32(0), Made::Nothing},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_made = c.made;
        lkArray<lkReference<lkPlayer>> read;
        read.append(MakePlayer(99, nullptr));  // what was there goes too
        EXPECT_FALSE(lkPlayerManager::readPlayerList(c.bits.received(), members, read));
        EXPECT_EQ(0u, read.getSize());
    }
    g_made = Made::Tagged;
    // A count of 0 is a valid list, so an empty result alone does not tell success from failure;
    // the return value does. A null buffer counts as unreadable.
    lkArray<lkReference<lkPlayer>> read;
    EXPECT_TRUE(lkPlayerManager::readPlayerList(Bits().u8(0).received(), members, read));
    EXPECT_EQ(0u, read.getSize());
    EXPECT_FALSE(lkPlayerManager::readPlayerList(nullptr, members, read));
}

// --- The manager's handling of delivered items ------------------------------------

// A delivered item, as the delivery manager hands it on.
lkDeliveryRecord Item(const lkReference<lkMessage>& message, const lkReference<lkCommonAddr>& origin) {
    lkDeliveryRecord record;
    record.message = message;
    // Sender and origin are the same here. The manager takes an added player's owner from the
    // origin.
    record.sender = origin;
    record.origin = origin;
    return record;
}

lkDeliveryRecord AddItem(const lkReference<lkCommonAddr>& origin, uint16_t tag = 0) {
    return Item(Bits().value(tag, 16).message(LK_ITEM_ADD_PLAYER), origin);
}

// A removal goes by the index in its payload, so the item needs no origin.
lkDeliveryRecord RemoveItem(uint8_t index) { return Item(Bits().value(index, 8).message(LK_ITEM_REMOVE_PLAYER), nullptr); }

class PlayerManagerItems : public ::testing::Test {
protected:
    void SetUp() override {
        UseFactory(Made::Tagged);
        manager.addListener(&listener);
    }
    // The listener is declared after the manager and so is destroyed before it. Taking it out here
    // keeps the manager from holding a pointer to a listener that is gone.
    void TearDown() override { manager.removeListener(&listener); }

    const lkReference<lkCommonAddr> a = MakeSet("10.0.0.1:3074");
    const lkReference<lkCommonAddr> b = MakeSet("10.0.0.2:3074");
    lkPlayerManager manager;
    RecordingPlayerListener listener;
};

TEST_F(PlayerManagerItems, AddedPlayersAreNumberedFromOneAndAnnouncedOnce) {
    EXPECT_TRUE(manager.deliver(AddItem(a, 0xA1)));
    EXPECT_TRUE(manager.deliver(AddItem(b, 0xB1)));
    // The first player gets 1, not 0, in an empty list; the index is assigned by the manager on
    // delivery and is not part of the item.
    EXPECT_EQ((std::vector<int>{1, 2}), Indexes(manager));
    EXPECT_EQ((std::vector<std::string>{"+1", "+2"}), listener.events);
    lkReference<lkPlayer> second;
    ASSERT_TRUE(manager.findPlayer(second, 2));
    EXPECT_EQ(0xB1, TagOf(second));
    lkReference<lkCommonAddr> owner;
    second->getCommonAddr(owner);
    EXPECT_EQ(b.get(), owner.get());  // the item's origin
    // The listener's call had its own reference on top of the list's.
    EXPECT_GE(listener.counts[0], 2u);
}

TEST_F(PlayerManagerItems, ANewIndexFollowsTheLargestAndWrapsAfter255) {
    manager.deliver(AddItem(a));
    manager.deliver(AddItem(a));
    manager.deliver(AddItem(a));
    manager.deliver(RemoveItem(2));
    manager.deliver(AddItem(a));  // the largest is 3, not the count
    EXPECT_EQ((std::vector<int>{1, 3, 4}), Indexes(manager));

    // A second manager with its own recorder begins from an empty list, so that 255 additions give
    // exactly the indexes 1 to 255.
    lkPlayerManager wrapping;
    RecordingPlayerListener heard;
    wrapping.addListener(&heard);
    for (int i = 0; i < 255; ++i) wrapping.deliver(AddItem(a, uint16_t(i)));
    ASSERT_EQ(255u, wrapping.getPlayerCount());
    // The largest index is 255, and 255 + 1 cut to 8 bits is 0. Sorting then puts the newest
    // player first, so list position says nothing about age.
    wrapping.deliver(AddItem(b, 0xFFFF));
    // After 255 comes 0, sorted to the front.
    lkReference<lkPlayer> front;
    wrapping.getPlayer(front, 0);
    EXPECT_EQ(0u, front->getIndex());
    EXPECT_EQ(0xFFFF, TagOf(front));
    EXPECT_EQ("+0", heard.events.back());
    EXPECT_EQ(256u, wrapping.getPlayerCount());
    // The recorder was declared after its manager and would be destroyed first, so it has to be
    // unregistered here.
    wrapping.removeListener(&heard);
}

TEST_F(PlayerManagerItems, UnreadableItemsAreDroppedAndOtherTypesLeftToOthers) {
    // The return value says that the type is one the manager handles, not that a player was added.
    // A dropped item still counts as taken.
    EXPECT_TRUE(manager.deliver(Item(Bits().value(0xBAD0, 16).message(LK_ITEM_ADD_PLAYER), a)));
    EXPECT_TRUE(manager.deliver(Item(Bits().value(1, 3).message(LK_ITEM_ADD_PLAYER), a)));
    g_made = Made::Nothing;
    EXPECT_TRUE(manager.deliver(AddItem(a)));
    g_made = Made::Tagged;
    EXPECT_EQ(0u, manager.getPlayerCount());
    EXPECT_TRUE(listener.events.empty());
    for (uint8_t type : {0, 1, 4, 7, 20}) {
        EXPECT_FALSE(manager.deliver(Item(Bits().value(1, 16).message(type), a))) << int(type);
    }
    EXPECT_EQ(0u, manager.getPlayerCount());
}

TEST_F(PlayerManagerItems, RemovePlayerItems) {
    manager.deliver(AddItem(a));
    manager.deliver(AddItem(b));
    manager.deliver(AddItem(a));
    listener.events.clear();
    // Lets go of the references the recorder took when the players were added; otherwise the count
    // checked at the end of this test would be one higher.
    listener.added.clear();
    EXPECT_TRUE(manager.deliver(RemoveItem(9)));  // nobody has it
    EXPECT_TRUE(manager.deliver(Item(Bits().value(2, 7).message(LK_ITEM_REMOVE_PLAYER), nullptr)));  // unreadable
    EXPECT_TRUE(listener.events.empty());
    EXPECT_TRUE(manager.deliver(RemoveItem(2)));
    EXPECT_EQ((std::vector<std::string>{"-2"}), listener.events);
    EXPECT_EQ((std::vector<int>{1, 3}), Indexes(manager));
    // Announced while still listed: the listener's reference keeps it alive after.
    ASSERT_EQ(1u, listener.removed.size());
    // The list has given up its own reference by now, so the recorder's is the last one.
    EXPECT_EQ(1u, listener.removed[0]->getReferenceCount());
}

TEST_F(PlayerManagerItems, ADepartedMembersPlayersGoInListOrder) {
    manager.deliver(AddItem(a));
    manager.deliver(AddItem(b));
    manager.deliver(AddItem(a));
    listener.events.clear();
    // Another object for A's set: members are matched by address hash.
    manager.onMemberRemoved(MakeSet("10.0.0.1:3074"));
    EXPECT_EQ((std::vector<std::string>{"-1", "-3"}), listener.events);
    EXPECT_EQ((std::vector<int>{2}), Indexes(manager));
    // Neither a null member nor a set that owns no player changes the list.
    manager.onMemberRemoved(nullptr);
    manager.onMemberRemoved(MakeSet("10.0.0.7:3074"));
    EXPECT_EQ((std::vector<int>{2}), Indexes(manager));
}

TEST_F(PlayerManagerItems, APlayerWithoutAnAddressSetIsNeverAMembers) {
    // This player gets index 1 and has no owner. The member's departure takes player 2 and has to
    // cope with the missing set while it looks through the list.
    manager.deliver(AddItem(nullptr));
    manager.deliver(AddItem(a));
    manager.onMemberRemoved(a);
    EXPECT_EQ((std::vector<int>{1}), Indexes(manager));
}

TEST_F(PlayerManagerItems, DetachEmptiesTheListSilently) {
    manager.deliver(AddItem(a));
    manager.deliver(AddItem(b));
    manager.deliver(AddItem(a));
    listener.events.clear();
    // The recorder's references must go first, so that kept holds the last one once the list is
    // emptied. The count of 1 then shows that detach released the player.
    listener.added.clear();
    lkReference<lkPlayer> kept;
    manager.getPlayer(kept, 0);
    manager.detach();
    EXPECT_EQ(0u, manager.getPlayerCount());
    EXPECT_TRUE(listener.events.empty());
    EXPECT_EQ(1u, kept->getReferenceCount());
    EXPECT_EQ(nullptr, manager.getDeliveryManager());
}

TEST_F(PlayerManagerItems, ADetachedManagerAddsNoPlayer) {
    TaggedPlayer local(5);
    // addPlayer only queues an item with the delivery manager. Without one there is nothing to
    // carry it, so the call returns false and lists nothing.
    EXPECT_FALSE(manager.addPlayer(&local));
}

TEST_F(PlayerManagerItems, ListenersAreCalledInOrderAndRemovedWhole) {
    RecordingPlayerListener second;
    manager.addListener(&second);
    // The fixture has registered this listener already. The second registration is kept, so it
    // hears each event twice, and a single removeListener takes out both entries.
    manager.addListener(&listener);
    manager.deliver(AddItem(a));
    EXPECT_EQ((std::vector<std::string>{"+1", "+1"}), listener.events);
    EXPECT_EQ((std::vector<std::string>{"+1"}), second.events);
    manager.removeListener(&listener);
    manager.deliver(AddItem(a));
    EXPECT_EQ(2u, listener.events.size());
    EXPECT_EQ((std::vector<std::string>{"+1", "+2"}), second.events);
    manager.removeListener(&second);
    // Registers the listener again, so that TearDown finds it in place as in the fixture's other
    // tests.
    manager.addListener(&listener);
}

TEST_F(PlayerManagerItems, OnlyThePlayerListIsInterceptedEvenUnreadable) {
    lkReference<lkConnection> none;
    // The decision rests on the message type alone: a player list is taken even when its count is
    // cut or it has no payload at all, and nobody is added. An add-player item is refused on this
    // path because it comes through deliver().
    struct Case {
        uint8_t type;
        Bits bits;
        bool taken;
    };
    Case cases[] = {
        {LK_MSG_PLAYER_LIST, Bits().value(3, 4), true},  // unreadable count
        {LK_MSG_PLAYER_LIST, Bits(), true},
        {LK_ITEM_ADD_PLAYER, Bits().value(1, 16), false},
        {29, Bits().u8(0), false},
        {15, Bits().u8(0), false},
    };
    for (Case& c : cases) {
        EXPECT_EQ(c.taken, manager.interceptMessage(lkDispatchedMessage(c.bits.message(c.type), none))) << int(c.type);
    }
    EXPECT_TRUE(manager.interceptMessage(
        lkDispatchedMessage(lkReference<lkMessage>(new lkMessage(LK_MSG_PLAYER_LIST, false)), none)));
    EXPECT_EQ(0u, manager.getPlayerCount());
    EXPECT_TRUE(listener.events.empty());
}

// --- Peers with sessions and delivery managers ------------------------------------

// One member: its session on its own network object, its delivery manager
// (frame window 1, as the game makes it) and its player manager.
struct Member {
    explicit Member(lkNetImpl* net) : session(nullptr, net), delivery(1) { players.addListener(&heard); }
    // The player manager detaches while the delivery manager it is registered with still exists,
    // and that one stops while its session does. The fields are declared in dependency order, so
    // their own destruction runs the right way round too.
    ~Member() {
        players.removeListener(&heard);
        players.detach();
        delivery.stop();
    }
    lkSession session;
    lkDeliveryManager delivery;
    lkPlayerManager players;
    RecordingPlayerListener heard;
};

// Records the delivery manager's membership calls.
class MembershipListener : public lkDeliveryManagerListener {
public:
    // Keeps the hash and not the set, so recording adds no reference, and the value can be
    // compared with another object for the same address.
    void onMemberRemoved(const lkReference<lkCommonAddr>& member) override { removed.push_back(member->getHash()); }
    std::vector<uint32_t> removed;
};

class PlayerPeers : public ::testing::Test {
protected:
    void SetUp() override { UseFactory(Made::Tagged); }

    void Make(size_t count) {
        // The rig comes first because each member's session is built on one of its network
        // objects.
        rig = std::make_unique<sessiontest::PeerRig>(count);
        for (size_t i = 0; i < count; ++i) members.push_back(std::make_unique<Member>(rig->netPtr(i)));
    }
    void TearDown() override {
        for (auto& m : members) m->session.leave();
        if (rig) {
            rig->pumpUntil([&] {
                bool idle = true;
                for (auto& m : members) {
                    // finishLeave is called for every member in every round. Had it been put
                    // behind idle &&, the first busy member would keep the others from finishing.
                    m->session.finishLeave();
                    idle = idle && m->session.getState() == LK_SESSION_IDLE;
                }
                return idle;
            });
        }
        // The sessions point at the rig's network objects, so the members must be gone before the
        // rig is.
        members.clear();
        rig.reset();
    }

    Member& at(size_t i) { return *members[i]; }

    // One tick: every started delivery manager flushes its frame, then the
    // network objects run their passes.
    void Tick() {
        for (auto& m : members)
            if (m->delivery.getSession()) m->delivery.flushFrame();
        rig->pumpOnce();
    }
    template <class Done>
    bool TickUntil(Done done, int rounds = 1500) {
        // The limit turns a condition that is not reached into a failed test instead of an endless
        // loop. The condition is checked before each tick and once more after the last.
        for (int i = 0; i < rounds; ++i) {
            if (done()) return true;
            Tick();
        }
        return done();
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) Tick();
    }

    // Member i hosts (i = 0) or joins member 0's session, starts its
    // delivery manager right after the join and attaches its player manager.
    void Join(size_t i) {
        Member& m = at(i);
        const lkReference<lkCommonAddr> host = i == 0 ? rig->hostAddr(0) : rig->addr(0);
        // ASSERT in a helper ends the helper, not the test; a failed join shows up in the caller
        // as a wait that runs out.
        ASSERT_TRUE(m.session.join(host, lkSecurityId(), lkSecurityKey(), nullptr));
        m.delivery.start(&m.session);
        m.players.attach(&m.delivery);
    }
    // Host, then every other member joins in turn; each is a delivery
    // member once it asked (through its first addPlayer, or sendReady here).
    void JoinAll() {
        Join(0);
        // The host has to be ready before anyone joins, since the others synchronise with its
        // frames.
        ASSERT_TRUE(TickUntil([&] { return at(0).delivery.isReady(); }));
        for (size_t i = 1; i < members.size(); ++i) JoinOne(i);
    }
    void JoinOne(size_t i) {
        Join(i);
        // sendReady can be refused while the member is still synchronising, so it is tried again
        // each tick. isReady is asked when it fails, in case the member has become ready
        // meanwhile. The second wait is for the membership itself.
        ASSERT_TRUE(TickUntil([&] { return at(i).delivery.sendReady() || at(i).delivery.isReady(); }))
            << "member " << i << " never synchronised";
        ASSERT_TRUE(TickUntil([&] { return at(i).delivery.isReady(); })) << "member " << i;
    }

    // (index, owner's member number in this rig) of a member's list.
    std::vector<std::pair<int, int>> View(size_t i) {
        std::vector<std::pair<int, int>> out;
        for (uint32_t k = 0; k < at(i).players.getPlayerCount(); ++k) {
            lkReference<lkPlayer> p;
            at(i).players.getPlayer(p, k);
            lkReference<lkCommonAddr> addr;
            p->getCommonAddr(addr);
            // Stays -1 for a player without an owner or with one outside the rig. Owners are
            // matched by hash because a peer may hold its own object for another peer's address,
            // and this makes the views of different members comparable.
            int owner = -1;
            for (size_t j = 0; j < members.size(); ++j)
                if (addr && rig->addr(j)->getHash() == addr->getHash()) owner = int(j);
            out.push_back({p->getIndex(), owner});
        }
        return out;
    }
    std::vector<int> Tags(size_t i) {
        std::vector<int> out;
        for (uint32_t k = 0; k < at(i).players.getPlayerCount(); ++k) {
            lkReference<lkPlayer> p;
            at(i).players.getPlayer(p, k);
            out.push_back(TagOf(p));
        }
        return out;
    }
    size_t LocalCount(size_t i) {
        size_t n = 0;
        for (uint32_t k = 0; k < at(i).players.getPlayerCount(); ++k) {
            lkReference<lkPlayer> p;
            at(i).players.getPlayer(p, k);
            // The bool adds 1 for a player whose owner set is this peer's own; the same player is
            // not local in another member's list.
            n += p->isLocal();
        }
        return n;
    }
    void AddPlayer(size_t i, uint16_t tag) {
        TaggedPlayer local(tag);  // a temporary: the manager keeps nothing of it
        ASSERT_TRUE(at(i).players.addPlayer(&local));
    }

    std::unique_ptr<sessiontest::PeerRig> rig;
    std::vector<std::unique_ptr<Member>> members;
};

TEST_F(PlayerPeers, ALoneHostNumbersItsPlayersWhenTheyAreDelivered) {
    Make(1);
    JoinAll();
    AddPlayer(0, 0x0A);
    AddPlayer(0, 0x0B);
    // Nothing is listed until the frame carrying the items is delivered.
    EXPECT_EQ(0u, at(0).players.getPlayerCount());
    EXPECT_TRUE(at(0).heard.events.empty());
    ASSERT_TRUE(TickUntil([&] { return at(0).players.getPlayerCount() == 2; }));
    // A few more ticks after the count is reached give a second delivery of the same items the
    // chance to show up as extra events.
    Ticks(5);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 0}, {2, 0}}), View(0));
    EXPECT_EQ((std::vector<int>{0x0A, 0x0B}), Tags(0));
    EXPECT_EQ((std::vector<std::string>{"+1", "+2"}), at(0).heard.events);
    EXPECT_EQ(2u, LocalCount(0));
}

TEST_F(PlayerPeers, PlayersAddedOnTwoMembersInOneFrameGetTheSameIndexesEverywhere) {
    Make(2);
    JoinAll();
    AddPlayer(0, 0x100);
    AddPlayer(1, 0x200);
    AddPlayer(0, 0x101);
    ASSERT_TRUE(TickUntil([&] { return at(0).players.getPlayerCount() == 3 && at(1).players.getPlayerCount() == 3; }));
    Ticks(5);
    // Which member's player gets which index is not fixed when both add at once, so the test
    // compares the two lists with each other and not with set numbers.
    EXPECT_EQ(View(0), View(1));
    EXPECT_EQ(Tags(0), Tags(1));
    EXPECT_EQ(3u, View(0).size());
    EXPECT_EQ(2u, LocalCount(0));
    EXPECT_EQ(1u, LocalCount(1));
    EXPECT_EQ(at(0).heard.events, at(1).heard.events);
}

TEST_F(PlayerPeers, AJoinerGetsTheHostsListAndKeepsItsOwnPlayers) {
    Make(3);
    // JoinAll would bring in the third member as well; it has to stay out until there are players
    // for the host to hand over.
    Join(0);
    ASSERT_TRUE(TickUntil([&] { return at(0).delivery.isReady(); }));
    JoinOne(1);
    AddPlayer(0, 0x1);
    // Each addition is waited for on both members before the next one, so the indexes follow the
    // order of the calls and expected can name them.
    ASSERT_TRUE(TickUntil([&] { return at(0).players.getPlayerCount() == 1 && at(1).players.getPlayerCount() == 1; }));
    AddPlayer(1, 0x2);
    ASSERT_TRUE(TickUntil([&] { return at(0).players.getPlayerCount() == 2 && at(1).players.getPlayerCount() == 2; }));
    AddPlayer(1, 0x3);
    ASSERT_TRUE(TickUntil([&] { return at(0).players.getPlayerCount() == 3 && at(1).players.getPlayerCount() == 3; }));
    const std::vector<std::pair<int, int>> expected{{1, 0}, {2, 1}, {3, 1}};
    ASSERT_EQ(expected, View(0));

    // The third member joins: the host hands it the list with each
    // player's owner, before it is a delivery member itself.
    JoinOne(2);
    ASSERT_TRUE(TickUntil([&] { return at(2).players.getPlayerCount() == 3; }));
    EXPECT_EQ(expected, View(2));
    EXPECT_EQ((std::vector<int>{0x1, 0x2, 0x3}), Tags(2));
    EXPECT_EQ((std::vector<std::string>{"+1", "+2", "+3"}), at(2).heard.events);
    // The joiner knows the owners, and none of them is itself. Its own first player, added below,
    // gets 4, one above the largest index in the list it was given.
    EXPECT_EQ(0u, LocalCount(2));

    // From then on it adds and hears like everybody else.
    AddPlayer(2, 0x4);
    ASSERT_TRUE(TickUntil([&] {
        return at(0).players.getPlayerCount() == 4 && at(1).players.getPlayerCount() == 4 &&
               at(2).players.getPlayerCount() == 4;
    }));
    Ticks(5);
    EXPECT_EQ(View(0), View(1));
    EXPECT_EQ(View(0), View(2));
    EXPECT_EQ((std::pair<int, int>{4, 2}), View(0).back());
    EXPECT_EQ(1u, LocalCount(2));
}

TEST_F(PlayerPeers, ADepartedMembersPlayersAreDroppedEverywhere) {
    Make(3);
    JoinAll();
    AddPlayer(0, 0x1);
    // The waits make the indexes predictable: 1 for member 0, 2 for member 1, 3 for member 2 and 4
    // for member 1 again.
    ASSERT_TRUE(TickUntil([&] { return at(2).players.getPlayerCount() == 1; }));
    AddPlayer(1, 0x2);
    ASSERT_TRUE(TickUntil([&] { return at(2).players.getPlayerCount() == 2; }));
    AddPlayer(2, 0x3);
    ASSERT_TRUE(TickUntil([&] { return at(0).players.getPlayerCount() == 3 && at(1).players.getPlayerCount() == 3; }));
    AddPlayer(1, 0x4);
    ASSERT_TRUE(TickUntil([&] {
        return at(0).players.getPlayerCount() == 4 && at(2).players.getPlayerCount() == 4;
    }));
    // Drops the additions from the records, so that what follows holds the removals alone.
    for (size_t i = 0; i < 3; ++i) at(i).heard.events.clear();

    // Member 1 leaves the frame exchange: its own frame carries its removal.
    at(1).delivery.leave();
    ASSERT_TRUE(TickUntil([&] { return at(0).players.getPlayerCount() == 2 && at(2).players.getPlayerCount() == 2; }));
    Ticks(5);
    // The players that stay keep their indexes; the gap at 2 is not closed. Both remaining members
    // drop 2 and 4 in the same order.
    const std::vector<std::pair<int, int>> left{{1, 0}, {3, 2}};
    EXPECT_EQ(left, View(0));
    EXPECT_EQ(left, View(2));
    EXPECT_EQ((std::vector<std::string>{"-2", "-4"}), at(0).heard.events);
    EXPECT_EQ((std::vector<std::string>{"-2", "-4"}), at(2).heard.events);
}

TEST_F(PlayerPeers, ALostMembersPlayersAreDroppedToo) {
    Make(3);
    JoinAll();
    for (size_t i = 0; i < 3; ++i) {
        AddPlayer(i, uint16_t(0x10 + i));
        ASSERT_TRUE(TickUntil([&] {
            // Member i adds in round i, and everyone must list i + 1 players before the next
            // round, so member i owns index i + 1.
            return at(0).players.getPlayerCount() == i + 1 && at(1).players.getPlayerCount() == i + 1 &&
                   at(2).players.getPlayerCount() == i + 1;
        }));
    }
    for (size_t i = 0; i < 3; ++i) at(i).heard.events.clear();
    // Member 2 goes without a word in the frame exchange: its session just leaves.
    at(2).players.detach();
    at(2).delivery.stop();
    at(2).session.leave();
    ASSERT_TRUE(TickUntil([&] { return at(0).players.getPlayerCount() == 2 && at(1).players.getPlayerCount() == 2; },
                          3000));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 0}, {2, 1}}), View(0));
    EXPECT_EQ(View(0), View(1));
    EXPECT_EQ((std::vector<std::string>{"-3"}), at(0).heard.events);
    EXPECT_EQ((std::vector<std::string>{"-3"}), at(1).heard.events);
}

TEST_F(PlayerPeers, RemovingAClientsLastLocalPlayerMakesItLeave) {
    Make(2);
    JoinAll();
    MembershipListener hostMembership;
    at(0).delivery.addListener(&hostMembership);
    AddPlayer(0, 0x1);
    AddPlayer(1, 0x2);
    AddPlayer(1, 0x3);
    ASSERT_TRUE(TickUntil([&] { return at(0).players.getPlayerCount() == 3 && at(1).players.getPlayerCount() == 3; }));
    const std::vector<std::pair<int, int>> all = View(1);
    ASSERT_EQ(2u, LocalCount(1));
    std::vector<int> clientIndexes;
    std::vector<std::pair<int, int>> hostOnly;
    // Both members added players without waiting for each other, so the indexes are taken from the
    // delivered list instead of being assumed.
    for (auto [index, owner] : all) {
        if (owner == 1) clientIndexes.push_back(index);
        if (owner == 0) hostOnly.push_back({index, owner});
    }
    ASSERT_EQ(2u, clientIndexes.size());
    ASSERT_EQ(1u, hostOnly.size());

    // The client asks to remove one of its two players: it stays a member.
    at(1).delivery.queueMessage(Bits().u8(uint32_t(clientIndexes[0])).message(LK_ITEM_REMOVE_PLAYER));
    ASSERT_TRUE(TickUntil([&] { return at(0).players.getPlayerCount() == 2 && at(1).players.getPlayerCount() == 2; }));
    // Gives a wrong departure time to happen before the checks that the client is still a member.
    Ticks(10);
    EXPECT_TRUE(at(1).delivery.isReady());
    EXPECT_TRUE(hostMembership.removed.empty());

    // Its last one: the client leaves the frame exchange on its own.
    at(1).delivery.queueMessage(Bits().u8(uint32_t(clientIndexes[1])).message(LK_ITEM_REMOVE_PLAYER));
    // Nobody calls leave() here. The client's player manager reacts to losing its last local
    // player, and the host then sees the member removed.
    ASSERT_TRUE(TickUntil([&] { return !at(1).delivery.isReady(); }));
    ASSERT_TRUE(TickUntil([&] { return !hostMembership.removed.empty(); }));
    EXPECT_EQ((std::vector<uint32_t>{rig->addr(1)->getHash()}), hostMembership.removed);
    EXPECT_EQ(hostOnly, View(0));
    // The listener lives on this stack frame while the delivery manager lasts until TearDown, so
    // it must be taken out before the test returns.
    at(0).delivery.removeListener(&hostMembership);
}

TEST_F(PlayerPeers, RemovingTheHostsLastLocalPlayerKeepsItAMember) {
    Make(1);
    JoinAll();
    AddPlayer(0, 0x1);
    ASSERT_TRUE(TickUntil([&] { return at(0).players.getPlayerCount() == 1; }));
    at(0).delivery.queueMessage(Bits().u8(1).message(LK_ITEM_REMOVE_PLAYER));
    ASSERT_TRUE(TickUntil([&] { return at(0).players.getPlayerCount() == 0; }));
    Ticks(5);
    // The host has no local player left, as the client did in the test before, yet it stays ready.
    // Leaving at zero local players is a rule for clients.
    EXPECT_TRUE(at(0).delivery.isReady());
    EXPECT_EQ((std::vector<std::string>{"+1", "-1"}), at(0).heard.events);
}

TEST_F(PlayerPeers, AListIsReadAgainstTheSessionsMembersAndSkipsHeldIndexes) {
    Make(2);
    JoinAll();
    Member& joiner = at(1);
    // The joiner already holds a player with index 2 (items delivered before the list).
    joiner.players.deliver(AddItem(rig->addr(1), 0x0101));
    joiner.players.deliver(AddItem(rig->addr(1), 0x0202));
    // Index 1 goes and leaves the joiner with just the player numbered 2, tag 0x0202. The lists
    // below meet a held index in the middle.
    joiner.players.deliver(RemoveItem(1));
    joiner.heard.events.clear();
    ASSERT_EQ(2u, joiner.session.getMemberCount());
    lkReference<lkConnection> none;

    // A member index at the member count spoils the whole list.
    Bits bad;
    // The first entry is valid and the second names member 2 of a session with two. That the first
    // is not added shows that the whole list is read before anything enters the manager.
    bad.u8(2).u8(1).u16(0xAAAA).u32(0).u8(3).u16(0xBBBB).u32(2);
    EXPECT_TRUE(joiner.players.interceptMessage(lkDispatchedMessage(bad.message(LK_MSG_PLAYER_LIST), none)));
    EXPECT_EQ((std::vector<int>{2}), Indexes(joiner.players));
    EXPECT_TRUE(joiner.heard.events.empty());

    Bits good;
    // Entry 2 has the tag 0x2222, but index 2 is held already: the entry is skipped, the held
    // player keeps 0x0202, and no "+2" is announced. Entries 1 and 3 are added around it.
    good.u8(3).u8(1).u16(0x1111).u32(0).u8(2).u16(0x2222).u32(1).u8(3).u16(0x3333).u32(0);
    EXPECT_TRUE(joiner.players.interceptMessage(lkDispatchedMessage(good.message(LK_MSG_PLAYER_LIST), none)));
    EXPECT_EQ((std::vector<std::string>{"+1", "+3"}), joiner.heard.events);
    EXPECT_EQ((std::vector<int>{0x1111, 0x0202, 0x3333}), Tags(1));
    // Member k of the list is member k of the session, whose order is the host's.
    std::vector<std::pair<int, int>> expected;
    // The owners expected for players 1, 2 and 3, as member numbers of the session. For player 2
    // the number stands for the held player's own owner, the joiner.
    for (uint32_t k : {0u, 1u, 0u}) {
        lkReference<lkConnection> connection;
        joiner.session.getMemberConnection(connection, k);
        lkReference<lkCommonAddr> addr;
        connection->getCommonAddr(addr);
        int owner = -1;
        for (int j = 0; j < 2; ++j)
            if (rig->addr(size_t(j))->getHash() == addr->getHash()) owner = j;
        expected.push_back({int(expected.size()) + 1, owner});
    }
    EXPECT_EQ(expected, View(1));
}

TEST_F(PlayerPeers, AttachAndDetachRegisterAndUnregisterEverywhere) {
    Make(1);
    Join(0);
    ASSERT_TRUE(TickUntil([&] { return at(0).delivery.isReady(); }));
    EXPECT_EQ(&at(0).delivery, at(0).players.getDeliveryManager());
    AddPlayer(0, 0x1);
    ASSERT_TRUE(TickUntil([&] { return at(0).players.getPlayerCount() == 1; }));
    at(0).players.detach();
    EXPECT_EQ(nullptr, at(0).players.getDeliveryManager());
    EXPECT_EQ(0u, at(0).players.getPlayerCount());
    // Items delivered after detach reach nobody's list.
    TaggedPlayer local(2);
    EXPECT_FALSE(at(0).players.addPlayer(&local));
    // The delivery manager is still running and carries this item like any other. After detach the
    // player manager no longer listens to it, so the list stays empty and the events end at "+1";
    // detach itself announces no removal.
    at(0).delivery.queueMessage(Bits().value(3, 16).message(LK_ITEM_ADD_PLAYER));
    Ticks(20);
    EXPECT_EQ(0u, at(0).players.getPlayerCount());
    EXPECT_EQ((std::vector<std::string>{"+1"}), at(0).heard.events);
}

}  // namespace
