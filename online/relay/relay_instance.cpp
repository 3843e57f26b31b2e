#include "online/relay/relay_instance.h"

#include "online/sdk/foundation/lk_singleton.h"

#include <cstring>

namespace {
lkMessageRelayImpl* s_relay = nullptr;
// Whether the SDK's singleton registry holds the clean-up: entered once,
// however often the relay is made again, until the registry runs it.
bool s_cleanupEntered = false;

void DestroyRelay() {
    lkMessageRelayImpl* relay = s_relay;
    s_relay = nullptr;
    delete relay;
}

void CleanUp() {
    s_cleanupEntered = false;
    DestroyRelay();
}
}  // namespace

namespace RelayInstance {
lkMessageRelayImpl* Get() {
    if (s_relay) return s_relay;
    lkSingletonRegistry& singletons = lkSingletonRegistry::getInstance();
    if (singletons.isTearingDown()) return nullptr;
    s_relay = new lkMessageRelayImpl();
    if (!s_cleanupEntered) {
        singletons.registerCleanup(&CleanUp);
        s_cleanupEntered = true;
    }
    return s_relay;
}

lkMessageRelayImpl* Find() { return s_relay; }

void Destroy() { DestroyRelay(); }
}  // namespace RelayInstance

bool RelayAddressToText(const lkMessageRelayAddress& address, char* buffer, u32 size) {
    if (!buffer || size == 0) return false;
    std::memset(buffer, 0, size);
    const i32 n = lkMessageRelayAddress::serialize(address, reinterpret_cast<u8*>(buffer), size);
    if (n > 0 && u32(n) < size) return true;
    // Some of the form may have been written.
    std::memset(buffer, 0, size);
    return false;
}

bool RelayAddressFromText(const char* text, u32 size, lkMessageRelayAddress& out) {
    lkMessageRelayImpl* relay = RelayInstance::Get();
    if (!relay || !text || size == 0) return false;
    const lkMessageRelayAddress address = relay->addressFromBytes(text, size);
    if (!address.isValid()) return false;
    out = address;
    return true;
}
