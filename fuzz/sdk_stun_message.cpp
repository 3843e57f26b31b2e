// A TURN server's response or indication read from arbitrary bytes, with
// the credentials the seeds' tags were made with. What parses must hold
// bounded values, and a message written from its slots must read back the
// same.
#include "online/sdk/net/relay/lk_stun_message.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kUser = "relayuser";
constexpr const char* kPassword = "relaypass";
constexpr const char* kRealm = "relay.test";
constexpr uint32_t kDataCapacity = 1200;

void CheckText(const lkStunSlot<lkStunText>& slot) {
    if (slot.isPresent() && std::memchr(slot.value.text, 0, lkStunText::kCapacity) == nullptr) std::abort();
}

void CheckRoundTrip(lkStunMessage& message) {
    // Codes outside the known list are kept as -1, which has no wire form.
    if (message.getErrorCode().isPresent() && message.getErrorCode().value == -1) return;
    uint8_t bytes[2048];
    const int32_t n = message.serialize(bytes, sizeof(bytes));
    if (n < 0) return;  // more attributes than the buffer holds
    uint8_t data[kDataCapacity];
    lkStunMessage again(data, sizeof(data));
    if (!again.parse(bytes, uint32_t(n), kUser, kPassword, kRealm)) std::abort();
    if (again.getClass() != message.getClass() || again.getMethod() != message.getMethod() ||
        again.getTransaction() != message.getTransaction() ||
        again.isIntegrityVerified() != message.getIntegrity().isPresent()) {
        std::abort();
    }
    if (std::strcmp(again.getRealm().value.text, message.getRealm().value.text) != 0 ||
        std::strcmp(again.getNonce().value.text, message.getNonce().value.text) != 0 ||
        again.getLifetime().value != message.getLifetime().value ||
        again.getErrorCode().value != message.getErrorCode().value ||
        !(again.getXorPeerAddress().value == message.getXorPeerAddress().value)) {
        std::abort();
    }
    const lkStunData& before = message.getData().value;
    const lkStunData& after = again.getData().value;
    if (message.getData().isPresent() &&
        (after.length != before.length || std::memcmp(after.buffer, before.buffer, before.length) != 0)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    uint8_t buffer[kDataCapacity];
    lkStunMessage message(buffer, sizeof(buffer));
    if (!message.parse(data, uint32_t(size), kUser, kPassword, kRealm)) return 0;
    CheckText(message.getRealm());
    CheckText(message.getNonce());
    const lkStunSlot<lkStunData>& payload = message.getData();
    if (payload.isPresent() && (payload.value.length == 0 || payload.value.length >= kDataCapacity)) std::abort();
    if (message.getIntegrityState() == LK_STUN_INTEGRITY_FAILED) std::abort();
    CheckRoundTrip(message);
    return 0;
}
