// A relay datagram from a peer, and a peer's relay address as a link-code
// reply carries it: whatever the bytes, the listener dispatches only
// datagrams within the format's limits, hands the handler exactly the
// payload after the header, and answers no acknowledgement; an address
// read from the text writes back to the same bytes.
#include "online/relay/message_relay.h"
#include "online/relay/relay_instance.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
void check(bool condition) {
    if (!condition) std::abort();
}

struct SSeen {
    const uint8_t* data = nullptr;
    size_t size = 0;
    uint32_t calls = 0;
    void Handle(const lkMessageRelayAddress&, RelayMessage& message) {
        ++calls;
        check(size >= MessageRelay::kHeaderSize && size <= MessageRelay::kDatagramSize);
        check(message.GetMode() == RelayMessage::kReceived);
        check(message.GetLength() == size - MessageRelay::kHeaderSize);
        check(message.GetLength() <= RelayMessage::kMaxPayload);
        check(std::memcmp(message.GetPayload(), data + MessageRelay::kHeaderSize, message.GetLength()) == 0);
        // Reading on past the payload fails and stays inside it.
        uint32_t value = 0;
        while (message.Reader().ReadU32(value)) {
        }
        check(message.Reader().GetPosition() <= message.GetLength());
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    static MessageRelayListener* listener = new MessageRelayListener();
    SSeen seen;
    seen.data = data;
    seen.size = size;
    // Every type the datagram could name has the handler.
    const uint32_t type = size >= 8 ? NetBytes::GetU32(data + 4) : 0;
    listener->ClearHandlers();
    if (type != MessageRelay::kAckType) check(listener->AddHandler(type, RelayHandler(&seen, &SSeen::Handle)));
    const lkMessageRelayAddress sender;
    listener->Receive(nullptr, sender, data, uint32_t(size));
    const bool dispatchable = size >= MessageRelay::kHeaderSize && size <= MessageRelay::kDatagramSize &&
                              type != MessageRelay::kAckType;
    check(seen.calls == (dispatchable ? 1u : 0u));

    lkMessageRelayAddress address;
    if (RelayAddressFromText(reinterpret_cast<const char*>(data), uint32_t(size), address)) {
        check(address.isValid());
        char text[RelayInstance::kTextSize];
        if (RelayAddressToText(address, text, sizeof text)) {
            uint8_t wire[RelayInstance::kTextSize];
            const int32_t written = lkMessageRelayAddress::serialize(address, wire, sizeof wire);
            check(written > 0 && size_t(written) <= size && std::memcmp(wire, data, size_t(written)) == 0);
            check(std::memcmp(text, wire, size_t(written)) == 0);
        }
    }
    // Its name table would keep every name read.
    RelayInstance::Destroy();
    return 0;
}
