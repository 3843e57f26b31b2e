/*
 * Gives the player base class its empty data hooks and keeps the one slot that owns the
 * application's player factory, made on the first request and deleted by the clean-up it
 * registers.
 */
#include "online/sdk/net/session/lk_player.h"

#include "online/sdk/foundation/lk_singleton.h"

namespace {
lkPlayerFactorySlot* s_playerFactorySlot = nullptr;
}  // namespace

lkPlayer::lkPlayer() = default;

lkPlayer::~lkPlayer() = default;

void lkPlayer::serialize(const lkReference<lkBitBuffer>&) {}

bool lkPlayer::deserialize(const lkReference<lkBitBuffer>&) { return true; }

// A player with no address set yet counts as not local.
bool lkPlayer::isLocal() const { return commonAddr && commonAddr->isLoopback(); }

lkPlayerFactory::~lkPlayerFactory() = default;

lkPlayerFactorySlot* lkPlayerFactorySlot::getInstance() {
    if (s_playerFactorySlot) return s_playerFactorySlot;
    lkSingletonRegistry& singletons = lkSingletonRegistry::getInstance();
    // A slot made now would outlive its clean-up.
    if (singletons.isTearingDown()) return nullptr;
    s_playerFactorySlot = new lkPlayerFactorySlot();
    singletons.registerCleanup(&destroy);
    return s_playerFactorySlot;
}

void lkPlayerFactorySlot::destroy() {
    lkPlayerFactorySlot* slot = s_playerFactorySlot;
    // Cleared first, so that nothing called from the factory's destructor gets the dying slot.
    s_playerFactorySlot = nullptr;
    delete slot;
}

lkPlayerFactorySlot::~lkPlayerFactorySlot() { delete factory; }

void lkPlayerFactorySlot::setFactory(lkPlayerFactory* newFactory) {
    if (!factory) factory = newFactory;
}

lkPlayer* lkPlayerFactorySlot::createPlayer() { return factory ? factory->create() : nullptr; }
