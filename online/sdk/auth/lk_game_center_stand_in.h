#pragma once
// The game centre of a platform without one: a local player whose identity
// and signature are settings of the host. Sign-in completes when the host
// says so; the signature is answered at once.
#include "online/sdk/auth/lk_auth_game_center.h"
#include "online/sdk/foundation/lk_array.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_string.h"
#include "online/sdk/foundation/lk_thread.h"

#include <cstdint>

class lkGameCenterStandIn : public lkGameCenterPlatform, public lkAllocated {
public:
    struct Settings {
        bool signedIn = false;
        lkString playerId;
        lkString bundleId;
        lkString publicKeyURL;
        lkArray<uint8_t> signature;
        lkArray<uint8_t> salt;
        uint64_t timestamp = 0;
        lkString displayName;
        // When set, the signature request answers with this error text.
        lkString signatureError;
        // When false, requestSignature refuses to start.
        bool signatureAvailable = true;
    };

    explicit lkGameCenterStandIn(const Settings& settings);

    bool isAuthenticated() override;
    void setAuthenticateHandler(lkAuthGameCenter* target) override;
    bool requestSignature(lkAuthGameCenter* target) override;

    // Ends the pending sign-in: signed in, or the error text.
    void completeSignIn(bool succeeded, const char* error = "sign-in refused");
    lkAuthGameCenter* getHandlerTarget() const;
    uint32_t getSignatureRequests() const;

private:
    mutable lkMutex m_lock;
    Settings m_settings;
    lkAuthGameCenter* m_handlerTarget = nullptr;
    uint32_t m_signatureRequests = 0;
};
