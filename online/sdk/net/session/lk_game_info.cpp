/*
 * Moves a host's record between an object and a bit buffer, and holds the process-wide slot for
 * the factory that makes such records. Writing and reading go through the same fields in the same
 * order, so a change to one needs the same change in the other. The slot is made on the first
 * request and registers its own clean-up, which deletes the installed factory with it.
 */
#include "online/sdk/net/session/lk_game_info.h"

#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_byte_packer.h"
#include "online/sdk/foundation/lk_singleton.h"

namespace {
lkGameInfoFactorySlot* s_gameInfoFactorySlot = nullptr;
}  // namespace

lkGameInfo::lkGameInfo() = default;

lkGameInfo::~lkGameInfo() = default;

void lkGameInfo::serialize(const lkReference<lkBitBuffer>& buffer) {
    if (!buffer || !hostAddr) return;
    // Converted before the first write, so a set that fails here leaves the buffer untouched
    // instead of holding half a record.
    uint8_t addr[lkCommonAddr::kSerializedSize] = {};
    // An address set without a 6-byte form has no record to write.
    if (!hostAddr->serializeBytes(addr)) return;
    // Low byte first: the default 666 (0x29A) becomes 9A 02 00 00.
    uint8_t type[4];
    lkStoreUInt32LE(type, gameType);
    buffer->writeDataType(LK_TYPE_UINT32);
    buffer->writeBits(type, 32);
    buffer->writeDataType(LK_TYPE_FULL_TYPE);
    buffer->writeBits(securityId.getBytes(), lkSecurityId::kSize * 8);
    buffer->writeDataType(LK_TYPE_FULL_TYPE);
    buffer->writeBits(securityKey.getBytes(), lkSecurityKey::kSize * 8);
    buffer->writeBits(addr, lkCommonAddr::kSerializedBits);
}

bool lkGameInfo::deserialize(const lkReference<lkCommonAddr>& localAddr, const lkReference<lkBitBuffer>& buffer) {
    if (!buffer) return false;
    uint8_t type[4] = {};
    uint8_t id[lkSecurityId::kSize] = {};
    uint8_t key[lkSecurityKey::kSize] = {};
    uint8_t addr[lkCommonAddr::kSerializedSize] = {};
    if (!buffer->readDataType(LK_TYPE_UINT32) || !buffer->readBits(type, 32)) return false;
    if (!buffer->readDataType(LK_TYPE_FULL_TYPE) || !buffer->readBits(id, sizeof id * 8)) return false;
    if (!buffer->readDataType(LK_TYPE_FULL_TYPE) || !buffer->readBits(key, sizeof key * 8)) return false;
    if (!buffer->readBits(addr, sizeof addr * 8)) return false;
    lkReference<lkCommonAddr> host = lkMakeReference<lkCommonAddr>();
    if (!host->deserializeBytes(localAddr, addr)) return false;
    // No failure return follows, so a bad record leaves the old values whole; the buffer's read
    // position is not put back.
    gameType = lkLoadUInt32LE(type);
    securityId = lkSecurityId(id);
    securityKey = lkSecurityKey(key);
    hostAddr = host;
    return true;
}

lkGameInfoFactory::~lkGameInfoFactory() = default;

lkGameInfoFactorySlot* lkGameInfoFactorySlot::getInstance() {
    if (s_gameInfoFactorySlot) return s_gameInfoFactorySlot;
    lkSingletonRegistry& singletons = lkSingletonRegistry::getInstance();
    // A slot made now would outlive its clean-up.
    if (singletons.isTearingDown()) return nullptr;
    s_gameInfoFactorySlot = new lkGameInfoFactorySlot();
    singletons.registerCleanup(&destroy);
    return s_gameInfoFactorySlot;
}

void lkGameInfoFactorySlot::destroy() {
    lkGameInfoFactorySlot* slot = s_gameInfoFactorySlot;
    // Cleared before the delete, so a call from the factory's destructor does not get a slot that
    // is being destroyed.
    s_gameInfoFactorySlot = nullptr;
    delete slot;
}

lkGameInfoFactorySlot::~lkGameInfoFactorySlot() { delete factory; }

void lkGameInfoFactorySlot::setFactory(lkGameInfoFactory* newFactory) {
    // Passing null does not remove an installed factory.
    if (!factory) factory = newFactory;
}
