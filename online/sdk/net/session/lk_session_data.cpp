/*
 * Implements the member record and the process-wide slot that creates such records. update
 * condenses the member list into one key, serialize and deserialize carry that key between peers,
 * and matches compares two of them. The slot is created on first use, owns the installed factory
 * and is destroyed through the singleton registry.
 */
#include "online/sdk/net/session/lk_session_data.h"

#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_singleton.h"

namespace {

lkSessionDataFactorySlot* s_slot = nullptr;

}  // namespace

lkSessionData::lkSessionData() : connection(nullptr), membershipKey(0) {}

lkSessionData::~lkSessionData() { connection = nullptr; }

void lkSessionData::getConnection(lkReference<lkConnection>& out) const { out = connection; }

void lkSessionData::setConnection(const lkReference<lkConnection>& value) { connection = value; }

void lkSessionData::serialize(const lkReference<lkBitBuffer>& buffer) {
    if (!buffer) return;
    buffer->writeDataType(kDataTypeCode);
    // Lowest byte first, independent of the machine's byte order: 0x01020304 is written as 04 03
    // 02 01, and deserialize puts it back together the same way.
    const uint8_t bytes[4] = {uint8_t(membershipKey), uint8_t(membershipKey >> 8), uint8_t(membershipKey >> 16),
                              uint8_t(membershipKey >> 24)};
    buffer->writeBits(bytes, 32);
}

bool lkSessionData::deserialize(const lkReference<lkBitBuffer>& buffer) {
    if (!buffer) return false;
    // A failed read leaves the buffer where it was, as well as the key.
    const uint32_t start = buffer->getReadPosition();
    uint8_t bytes[4];
    if (!buffer->readDataType(kDataTypeCode) || !buffer->readBits(bytes, 32)) {
        buffer->setReadPosition(start);
        return false;
    }
    membershipKey = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

bool lkSessionData::matches(const lkReference<lkSessionData>& other) {
    // Compares keys only, not connections; a null record never matches.
    return other && other->membershipKey == membershipKey;
}

void lkSessionData::update(const lkArray<lkReference<lkSessionData>>& members) {
    uint32_t key = 0;
    for (uint32_t i = 0; i < members.getSize(); ++i) {
        lkReference<lkConnection> memberConnection;
        if (members[i]) members[i]->getConnection(memberConnection);
        lkReference<lkCommonAddr> addr;
        if (memberConnection) memberConnection->getCommonAddr(addr);
        // Every connection the registry hands out has its address set; one
        // without counts as hash 0 rather than stopping the sum.
        const uint32_t hash = addr ? addr->getHash() : 0;
        // The position weight makes order count: hashes 5 and 7 give 5 + 14 = 19, but swapped 7 +
        // 10 = 17. Unsigned overflow wraps, so long lists still give the same key on each peer.
        key += hash * (i + 1);
    }
    membershipKey = key;
}

lkSessionDataFactory::~lkSessionDataFactory() = default;

lkSessionDataFactorySlot* lkSessionDataFactorySlot::getInstance() {
    if (s_slot) return s_slot;
    lkSingletonRegistry& singletons = lkSingletonRegistry::getInstance();
    // Checked only when no slot exists, so a call after clean-up gets null and does not create a
    // slot that nothing would delete.
    if (singletons.isTearingDown()) return nullptr;
    s_slot = new lkSessionDataFactorySlot();
    singletons.registerCleanup(&destroyInstance);
    return s_slot;
}

void lkSessionDataFactorySlot::destroyInstance() {
    delete s_slot;
    s_slot = nullptr;
}

lkSessionDataFactorySlot::~lkSessionDataFactorySlot() { delete factory; }

bool lkSessionDataFactorySlot::setFactory(lkSessionDataFactory* value) {
    if (factory || !value) return false;
    factory = value;
    return true;
}

// The null result is what makes the session's appendMember fail when no factory is installed.
lkSessionData* lkSessionDataFactorySlot::createSessionData() { return factory ? factory->create() : nullptr; }
