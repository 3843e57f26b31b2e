// A relay address as another player publishes it, and a relay credentials
// blob, read from arbitrary bytes. An address that reads must write back to
// exactly the bytes it was read from.
#include "online/sdk/net/relay/lk_relay_ids.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    lkString name;
    lkAddr transport;
    lkMessageRelaySessionId id;
    lkMessageRelaySessionKey key;
    if (lkMessageRelayAddress::deserialize(data, uint32_t(size), name, transport, id, key)) {
        if (name.getLength() > kRelayServerNameMax || !id.isValid()) std::abort();
        const lkMessageRelayAddress address(lkMessageRelayServerId(name.getBuffer()), transport, id, key);
        uint8_t bytes[lkMessageRelayAddress::kMaxSerializedSize];
        const int32_t n = lkMessageRelayAddress::serialize(address, bytes, sizeof(bytes));
        const uint32_t expected = lkMessageRelayAddress::kMinSerializedSize + name.getLength();
        // Only a valid address with a valid key is written.
        const bool writable = address.isValid() && key.isValid();
        if (writable != (n > 0)) std::abort();
        if (n > 0 && (uint32_t(n) != expected || std::memcmp(bytes, data, expected) != 0)) std::abort();
    }

    lkString server;
    lkAddr serverAddress;
    lkString user;
    lkString password;
    if (lkParseRelayCredentials(data, uint32_t(size), server, serverAddress, user, password)) {
        if (server.getLength() > kRelayServerNameMax || user.getLength() > kRelayCredentialTextMax ||
            password.getLength() > kRelayCredentialTextMax) {
            std::abort();
        }
    }
    return 0;
}
