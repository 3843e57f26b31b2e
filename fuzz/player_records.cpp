// The player and game records that peers send, read from arbitrary bytes:
// the game info record, the add- and remove-player items, the joiner's
// player list, and a manager fed the same items and lists. The first byte
// picks the reader; the rest is a bit part whose bit 0 is its type-checking
// marker. What reads must write back to something that reads the same.
#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/net/session/lk_delivery_manager.h"
#include "online/sdk/net/session/lk_game_info.h"
#include "online/sdk/net/session/lk_player.h"
#include "online/sdk/net/session/lk_player_manager.h"
#include "online/sdk/net/transport/lk_connection.h"
#include "online/sdk/net/transport/lk_message.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A player with a 16-bit field of its own, so that the list and item
// readers run the application's reader between theirs.
class FuzzPlayer : public lkPlayer {
public:
    void serialize(const lkReference<lkBitBuffer>& buffer) override {
        buffer->writeDataType(LK_TYPE_UINT16);
        const uint8_t bytes[2] = {uint8_t(tag), uint8_t(tag >> 8)};
        buffer->writeBits(bytes, 16);
    }
    bool deserialize(const lkReference<lkBitBuffer>& buffer) override {
        uint8_t bytes[2] = {};
        if (!buffer->readDataType(LK_TYPE_UINT16) || !buffer->readBits(bytes, 16)) return false;
        tag = uint16_t(bytes[0] | bytes[1] << 8);
        return true;
    }
    uint16_t tag = 0;
};

class FuzzPlayerFactory : public lkPlayerFactory {
public:
    lkPlayer* create() override { return new FuzzPlayer(); }
    uint32_t getSize() override { return sizeof(FuzzPlayer); }
};

lkReference<lkCommonAddr> MakeSet(uint32_t n) {
    lkArray<lkAddr> locals;
    char text[32];
    std::snprintf(text, sizeof text, "10.0.%u.%u:3074", unsigned(n / 200), unsigned(n % 200 + 1));
    locals.append(lkAddr(text));
    return lkReference<lkCommonAddr>(new lkCommonAddr(locals, lkAddr(), LK_NAT_OPEN));
}

lkReference<lkBitBuffer> Buffer(const uint8_t* data, size_t size) {
    return lkReference<lkBitBuffer>(new lkBitBuffer(data, uint32_t(size * 8), true));
}

void CheckGameInfo(const uint8_t* data, size_t size) {
    const lkReference<lkCommonAddr> local = MakeSet(1);
    lkReference<lkGameInfo> info(new lkGameInfo());
    const lkReference<lkBitBuffer> input = Buffer(data, size);
    if (!info->deserialize(local, input)) {
        // A refused read keeps the defaults.
        lkReference<lkCommonAddr> host;
        info->getHostAddr(host);
        if (host || info->getGameType() != lkGameInfo::kGameTypeUnset) std::abort();
        return;
    }
    const uint32_t used = input->getReadPosition() - 1;
    if (used != (input->isTypeChecked() ? 535u : 520u)) std::abort();
    lkReference<lkBitBuffer> written(new lkBitBuffer(0, input->isTypeChecked()));
    info->serialize(written);
    if (written->getBitSize() != used + 1) std::abort();
    lkReference<lkGameInfo> again(new lkGameInfo());
    const lkReference<lkBitBuffer> back = Buffer(written->getData(), written->getByteCount());
    if (!again->deserialize(local, back)) std::abort();
    if (again->getGameType() != info->getGameType() || again->getSecurityId() != info->getSecurityId() ||
        again->getSecurityKey() != info->getSecurityKey())
        std::abort();
    lkReference<lkCommonAddr> a, b;
    info->getHostAddr(a);
    again->getHostAddr(b);
    if (!a || !b || a->getHash() != b->getHash() || a->isLoopback() != b->isLoopback()) std::abort();
}

void CheckItems(const uint8_t* data, size_t size) {
    lkReference<lkMessage> item(new lkMessage(LK_ITEM_ADD_PLAYER, data, uint32_t(size), true, nullptr, 0));
    lkReference<lkPlayer> player;
    if (lkPlayerManager::readAddPlayer(*item, player) != bool(player)) std::abort();
    lkReference<lkMessage> removal(new lkMessage(LK_ITEM_REMOVE_PLAYER, data, uint32_t(size), true, nullptr, 0));
    uint8_t index = 0;
    lkPlayerManager::readRemovePlayer(*removal, index);
}

void CheckList(uint32_t memberCount, const uint8_t* data, size_t size) {
    lkArray<lkReference<lkCommonAddr>> members;
    for (uint32_t k = 0; k < memberCount; ++k) members.append(MakeSet(k + 2));
    const lkReference<lkBitBuffer> input = Buffer(data, size);
    lkArray<lkReference<lkPlayer>> read;
    if (!lkPlayerManager::readPlayerList(input, members, read)) {
        if (read.getSize() != 0) std::abort();
        return;
    }
    // Every entry names a member; written back, the list reads the same.
    lkReference<lkBitBuffer> written(new lkBitBuffer(0, input->isTypeChecked()));
    if (lkPlayerManager::writePlayerList(written, read, members) != read.getSize()) std::abort();
    lkArray<lkReference<lkPlayer>> again;
    if (!lkPlayerManager::readPlayerList(Buffer(written->getData(), written->getByteCount()), members, again))
        std::abort();
    if (again.getSize() != read.getSize()) std::abort();
    for (uint32_t i = 0; i < read.getSize(); ++i) {
        lkReference<lkCommonAddr> a, b;
        read[i]->getCommonAddr(a);
        again[i]->getCommonAddr(b);
        if (!a || a != b || read[i]->getIndex() != again[i]->getIndex()) std::abort();
        if (static_cast<FuzzPlayer*>(read[i].get())->tag != static_cast<FuzzPlayer*>(again[i].get())->tag) std::abort();
    }
}

// A detached manager fed items cut from the input: each chunk starts with a
// type byte and a length byte. Its list stays sorted by index.
void CheckManager(const uint8_t* data, size_t size) {
    lkPlayerManager manager;
    const lkReference<lkCommonAddr> origins[2] = {MakeSet(2), MakeSet(3)};
    size_t at = 0;
    uint32_t n = 0;
    while (at + 2 <= size && n < 400) {
        const uint8_t kind = data[at];
        const size_t length = data[at + 1] < size - at - 2 ? data[at + 1] : size - at - 2;
        const uint8_t* part = data + at + 2;
        at += 2 + length;
        ++n;
        switch (kind % 4) {
        case 0:
        case 1: {
            lkDeliveryRecord record;
            record.message = new lkMessage(kind % 4 == 0 ? LK_ITEM_ADD_PLAYER : LK_ITEM_REMOVE_PLAYER, part,
                                           uint32_t(length), true, nullptr, 0);
            record.origin = origins[(kind >> 2) & 1];
            record.sender = record.origin;
            if (!manager.deliver(record)) std::abort();
            break;
        }
        case 2: {
            lkReference<lkMessage> list(new lkMessage(LK_MSG_PLAYER_LIST, part, uint32_t(length), true, nullptr, 0));
            if (!manager.interceptMessage(lkDispatchedMessage(list, lkReference<lkConnection>()))) std::abort();
            break;
        }
        default:
            manager.onMemberRemoved(origins[(kind >> 2) & 1]);
            break;
        }
        for (uint32_t i = 1; i < manager.getPlayerCount(); ++i) {
            lkReference<lkPlayer> a, b;
            manager.getPlayer(a, i - 1);
            manager.getPlayer(b, i);
            if (a->getIndex() > b->getIndex()) std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool installed = [] {
        lkPlayerFactorySlot::getInstance()->setFactory(new FuzzPlayerFactory());
        return true;
    }();
    (void)installed;
    if (size < 1) return 0;
    const uint8_t selector = data[0];
    ++data;
    --size;
    switch (selector % 4) {
    case 0: CheckGameInfo(data, size); break;
    case 1: CheckItems(data, size); break;
    case 2: CheckList(uint32_t(selector >> 2) % 8, data, size); break;
    default: CheckManager(data, size); break;
    }
    return 0;
}
