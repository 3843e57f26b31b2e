// The pushed-message dispatcher over arbitrary message bodies. The first
// byte picks whether a handler is registered (its low bit); the rest is one
// message as the lobby connection hands it up. The handler checks that no
// call carries a length beyond the storage handed with it.
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/lobby/lk_lobby_event_handler.h"
#include "online/sdk/lobby/lk_lobby_service.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

class CheckingHandler : public lkLobbyEventHandler {
public:
    static void check(bool ok) {
        if (!ok) std::abort();
    }
    static void checkName(const char* name) { check(std::strlen(name) <= 63); }

    void onUserNotice(uint64_t, const char* name, bool) override { checkName(name); }
    void onUserData(uint64_t, const char* name, const uint8_t* data, uint32_t length, uint64_t last) override {
        checkName(name);
        check(length <= 1024 && last == 0);
        touch(data, length);
    }
    void onUserDataEx(uint64_t, const char* name, const uint8_t* data, uint32_t length, uint64_t) override {
        checkName(name);
        check(length <= 1024);
        touch(data, length);
    }
    void onUserLargeData(uint64_t, const char* name, const uint8_t* data, uint32_t length) override {
        checkName(name);
        check(length <= 4096);
        touch(data, length);
    }
    void onLongText(const char* text, uint32_t length) override { check(length <= 1023 && std::strlen(text) == length); }

private:
    // Reads every byte it was given, so a length past the storage shows.
    static void touch(const uint8_t* data, uint32_t length) {
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < length; ++i) sum = uint8_t(sum + data[i]);
        (void)sum;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    CheckingHandler handler;
    lkLobbyService service;
    if (data[0] & 1) service.setEventHandler(&handler);
    const uint32_t length = uint32_t(size - 1);
    lkReference<lkByteBuffer> message(new lkByteBuffer(length, true));
    if (length) message->writeBytes(data + 1, length);
    service.dispatchPushedMessage(message);
    return 0;
}
