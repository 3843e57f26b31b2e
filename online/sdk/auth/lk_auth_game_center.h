#pragma once
// Authentication by the platform's game-centre identity signature: the SDK
// downloads the signing certificate, fingerprints it and sends the signature
// with the player's identity.
#include "online/sdk/auth/lk_auth.h"

#include <cstddef>
#include <cstdint>

// What the platform's identity-verification signature yields.
struct lkGameCenterIdentity {
    const char* playerId = nullptr;
    size_t playerIdLength = 0;
    const char* bundleId = nullptr;
    size_t bundleIdLength = 0;
    const char* publicKeyURL = nullptr;
    size_t publicKeyURLLength = 0;
    const uint8_t* signature = nullptr;
    size_t signatureLength = 0;
    const uint8_t* salt = nullptr;
    size_t saltLength = 0;
    uint64_t timestamp = 0;
    const char* displayName = nullptr;
    size_t displayNameLength = 0;
};

class lkAuthGameCenter;

// The platform's game centre as the SDK needs it. A platform installs one
// with lkAuthGameCenterObjC::setPlatform; its answers go back through
// lkAuthGameCenterObjC::onSignIn and onSignature, on any thread.
class lkGameCenterPlatform {
public:
    virtual ~lkGameCenterPlatform() = default;
    virtual bool isAuthenticated() = 0;
    // Installs (or, with null, drops) the sign-in handler for target; the
    // platform then runs its sign-in and answers through onSignIn.
    virtual void setAuthenticateHandler(lkAuthGameCenter* target) = 0;
    // Requests the signature; false when it cannot be requested.
    virtual bool requestSignature(lkAuthGameCenter* target) = 0;
};

// The only code that talks to the platform's game centre.
class lkAuthGameCenterObjC {
public:
    // Not owned; null leaves no game centre (every exchange fails with 733).
    static void setPlatform(lkGameCenterPlatform* platform);
    static lkGameCenterPlatform* getPlatform();

    static bool generateSignature(lkAuthGameCenter* target, bool doGCAuth);
    static bool generateSignatureAuthenticated(lkAuthGameCenter* target);
    static void cleanUpAuthenticationHandler();

    // The sign-in handler's answer: an error text, or none (signed in, or
    // a sign-in view that the platform shows).
    static void onSignIn(lkAuthGameCenter* target, const char* error);
    // The signature's answer: the identity, or an error text.
    static void onSignature(lkAuthGameCenter* target, const lkGameCenterIdentity* identity, const char* error);
};

class lkAuthGameCenter : public lkAuth {
public:
    static constexpr int32_t kRequestTask = 58;
    static constexpr int32_t kReplyTask = 59;
    static constexpr size_t kSignatureSize = 256;
    static constexpr size_t kSaltSize = 4;
    static constexpr size_t kFingerprintSize = 20;
    static constexpr size_t kPublicKeySize = 8192;
    static constexpr uint32_t kNoEnvironment = 3;

    enum Step : int32_t { kWaitingForSignature = 0, kDownloadingKey = 1, kWaitingForReply = 2 };

    lkAuthGameCenter(uint32_t titleId, const lkEnvironmentString& environment, uint16_t port);
    ~lkAuthGameCenter() override;

    void setEnvironment(uint32_t index);
    // Starts an exchange; false when one is pending or the signature could
    // not be requested.
    bool authorize(uint32_t version, bool signInIfNeeded);

    bool getEnvironment(uint32_t& index) override;
    int32_t handleReply() override;
    bool writeRequest(lkJSONWriter& writer) override;

    void onIdentitySignature(const lkGameCenterIdentity& identity);
    int32_t onPublicKeyDownloaded();
    void cleanUpAuthenticationHandler();

    int32_t getStep() const { return m_step.load(); }
    uint32_t getEnvironmentIndex() const { return m_environmentIndex; }
    const char* getPlayerId() const { return m_playerId; }
    const char* getBundleId() const { return m_bundleId; }
    const char* getPublicKeyURL() const { return m_publicKeyURL; }
    const char* getDisplayName() const { return m_displayName; }
    const uint8_t* getSignature() const { return m_signature; }
    const uint8_t* getSalt() const { return m_salt; }
    uint64_t getTimestamp() const { return m_timestamp; }
    const uint8_t* getFingerprint() const { return m_fingerprint; }

private:
    char* m_playerId = nullptr;
    char* m_bundleId = nullptr;
    char* m_publicKeyURL = nullptr;
    char* m_displayName = nullptr;
    uint8_t m_signature[kSignatureSize] = {};
    uint8_t m_salt[kSaltSize] = {};
    uint64_t m_timestamp = 0;
    uint8_t m_fingerprint[kFingerprintSize] = {};
    uint8_t* m_publicKey;
    uint32_t m_environmentIndex = kNoEnvironment;
    std::atomic<int32_t> m_step{kWaitingForSignature};
};
