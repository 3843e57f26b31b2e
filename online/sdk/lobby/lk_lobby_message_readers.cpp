#include "online/sdk/lobby/lk_lobby_message_readers.h"

#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/lobby/lk_lobby_service.h"

bool lkPushedReaderTarget(lkLobbyService& service, const lkMessageRef& message, lkLobbyEventHandler*& handler,
                          lkByteBuffer*& buffer) {
    handler = service.getEventHandler();
    buffer = message.get();
    return handler != nullptr && buffer != nullptr;
}

bool lkReadPushedBlob(lkByteBuffer& buffer, void* destination, uint32_t capacity, uint32_t& length) {
    length = 0;
    if (destination == nullptr) capacity = 0;
    // The declared length first, nothing consumed: a blob is taken only
    // when all of it is in the message.
    uint32_t declared = 0;
    if (!buffer.readBlob(nullptr, declared)) return false;
    const uint64_t header = buffer.isTypeChecked() ? 6u : 5u;
    if (uint64_t(buffer.getUnreadSize()) < header + declared) return false;
    uint8_t none = 0;
    uint32_t kept = capacity;
    if (!buffer.readBlob(destination != nullptr ? destination : &none, kept)) return false;
    kept = declared < capacity ? declared : capacity;
    // What did not fit is stepped over; the checks above keep this in bounds.
    if (!buffer.setReadPosition(buffer.getReadPosition() + (declared - kept))) return false;
    length = kept;
    return true;
}
