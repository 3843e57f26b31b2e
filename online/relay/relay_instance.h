#pragma once
// The process's one relay of the online library, and the text form of a
// relay address that the game keeps and hands to other players: the
// address's wire form (at most 101 bytes) in a buffer of 106, the rest
// zeroed. Game-loop thread.
#include "core/base/types.h"
#include "online/sdk/net/relay/lk_message_relay.h"

namespace RelayInstance {
// The buffer a relay address text is kept in.
constexpr u32 kTextSize = 106;

// Made on first use, its clean-up entered in the SDK's singleton registry;
// null once that registry has begun its teardown.
lkMessageRelayImpl* Get();
// The relay when it exists; never makes one.
lkMessageRelayImpl* Find();
// Destroys the relay (the next Get makes a new one); nothing when none.
void Destroy();
}  // namespace RelayInstance

// False, with the buffer zeroed, for an address that is not valid or a
// buffer too small for its form.
bool RelayAddressToText(const lkMessageRelayAddress& address, char* buffer, u32 size);
// Reads an address written by RelayAddressToText (bytes after its checksum
// are ignored); its server name is interned by the process's relay, so that
// it names the local server of the same name. False, out unchanged, when
// the bytes hold no valid address or there is no relay.
bool RelayAddressFromText(const char* text, u32 size, lkMessageRelayAddress& out);
