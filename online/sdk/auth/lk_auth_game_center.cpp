#include "online/sdk/auth/lk_auth_game_center.h"

#include "online/sdk/foundation/lk_base64.h"
#include "online/sdk/foundation/lk_crypto.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/http/lk_http_wrapper.h"
#include "online/sdk/json/lk_json.h"
#include "online/sdk/lobby/lk_lobby_error_code.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<lkGameCenterPlatform*> g_platform{nullptr};

// An owned, terminated copy of text[0, length); null reads as "".
char* CopyText(const char* text, size_t length) {
    if (!text) length = 0;
    char* copy = static_cast<char*>(lkAllocate(length + 1));
    if (length) std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

void ReplaceText(char*& field, const char* text, size_t length) {
    char* copy = CopyText(text, length);
    lkDeallocate(field);
    field = copy;
}

// base64 of the bytes, then the member.
bool AddBase64(lkJSONWriter& writer, const char* name, const uint8_t* bytes, size_t length) {
    char text[((lkAuthGameCenter::kSignatureSize + 2) / 3) * 4 + 1];
    lkBase64::encode(bytes, length, text, sizeof text);
    return writer.addString(name, text);
}

} // namespace

// --- lkAuthGameCenterObjC ---

void lkAuthGameCenterObjC::setPlatform(lkGameCenterPlatform* platform) { g_platform.store(platform); }

lkGameCenterPlatform* lkAuthGameCenterObjC::getPlatform() { return g_platform.load(); }

bool lkAuthGameCenterObjC::generateSignature(lkAuthGameCenter* target, bool doGCAuth) {
    lkGameCenterPlatform* platform = g_platform.load();
    if (!platform || !target) {
        lkLogMessage("auth: no game centre");
        return false;
    }
    platform->setAuthenticateHandler(target);
    if (!platform->isAuthenticated() && doGCAuth) return true;
    return generateSignatureAuthenticated(target);
}

bool lkAuthGameCenterObjC::generateSignatureAuthenticated(lkAuthGameCenter* target) {
    lkGameCenterPlatform* platform = g_platform.load();
    if (!platform || !target || !platform->isAuthenticated()) {
        lkLogMessage("auth: local player not signed in");
        return false;
    }
    return platform->requestSignature(target);
}

void lkAuthGameCenterObjC::cleanUpAuthenticationHandler() {
    if (lkGameCenterPlatform* platform = g_platform.load()) platform->setAuthenticateHandler(nullptr);
}

void lkAuthGameCenterObjC::onSignIn(lkAuthGameCenter* target, const char* error) {
    if (!target) return;
    if (error) {
        lkLogMessage("auth: sign-in failed: %s", error);
        cleanUpAuthenticationHandler();
        target->setError(LK_AUTH_PLATFORM_TOKEN_RETRIEVAL_ERROR);
        return;
    }
    lkGameCenterPlatform* platform = g_platform.load();
    // Neither an error nor a signed-in player: a sign-in view is showing.
    if (!platform || !platform->isAuthenticated()) return;
    // A signature that cannot be asked for would leave the exchange pending
    // for ever.
    if (!generateSignatureAuthenticated(target)) {
        cleanUpAuthenticationHandler();
        target->setError(LK_AUTH_PLATFORM_TOKEN_RETRIEVAL_ERROR);
    }
}

void lkAuthGameCenterObjC::onSignature(lkAuthGameCenter* target, const lkGameCenterIdentity* identity, const char* error) {
    if (!target) return;
    if (error || !identity) {
        lkLogMessage("auth: signature failed: %s", error ? error : "");
        cleanUpAuthenticationHandler();
        target->setError(LK_AUTH_PLATFORM_TOKEN_RETRIEVAL_ERROR);
        return;
    }
    target->onIdentitySignature(*identity);
}

// --- lkAuthGameCenter ---

lkAuthGameCenter::lkAuthGameCenter(uint32_t titleId, const lkEnvironmentString& environment, uint16_t port)
    : lkAuth(titleId, environment, port), m_publicKey(static_cast<uint8_t*>(lkAllocate(kPublicKeySize))) {
    std::memset(m_publicKey, 0, kPublicKeySize);
}

lkAuthGameCenter::~lkAuthGameCenter() {
    // A handler left installed would call into a freed object.
    if (getState() == kPending) cleanUpAuthenticationHandler();
    // The download writes into the key buffer: end it first.
    if (m_http) {
        m_http->abortOperation();
        m_http->stopWorker();
    }
    lkDeallocate(m_playerId);
    lkDeallocate(m_bundleId);
    lkDeallocate(m_publicKeyURL);
    lkDeallocate(m_displayName);
    lkDeallocate(m_publicKey);
}

void lkAuthGameCenter::setEnvironment(uint32_t index) {
    if (index >= kNoEnvironment) {
        lkLogMessage("auth: environment %u out of range", index);
        index = 0;
    }
    m_environmentIndex = index;
}

bool lkAuthGameCenter::getEnvironment(uint32_t& index) {
    index = m_environmentIndex;
    if (index >= kNoEnvironment) {
        lkLogMessage("auth: environment not set");
        index = 0;
    }
    return true;
}

bool lkAuthGameCenter::authorize(uint32_t version, bool signInIfNeeded) {
    if (m_state.load() != kIdle) return false;
    // The platform may answer before generateSignature returns, so the
    // exchange is set up first.
    m_version = version;
    m_requestTask = kRequestTask;
    m_operationStarted.store(false);
    m_step.store(kWaitingForSignature);
    m_errorCode.store(LK_AUTH_NO_ERROR);
    m_state.store(kPending);
    if (lkAuthGameCenterObjC::generateSignature(this, signInIfNeeded)) return true;
    cleanUpAuthenticationHandler();
    setError(LK_AUTH_PLATFORM_TOKEN_RETRIEVAL_ERROR);
    return false;
}

void lkAuthGameCenter::cleanUpAuthenticationHandler() { lkAuthGameCenterObjC::cleanUpAuthenticationHandler(); }

void lkAuthGameCenter::onIdentitySignature(const lkGameCenterIdentity& identity) {
    // A signature after the exchange ended belongs to nothing.
    if (m_state.load() != kPending || m_step.load() != kWaitingForSignature) return;
    m_step.store(kDownloadingKey);
    cleanUpAuthenticationHandler();

    ReplaceText(m_playerId, identity.playerId, identity.playerIdLength);
    ReplaceText(m_bundleId, identity.bundleId, identity.bundleIdLength);
    ReplaceText(m_publicKeyURL, identity.publicKeyURL, identity.publicKeyURLLength);
    ReplaceText(m_displayName, identity.displayName, identity.displayNameLength);
    std::memset(m_signature, 0, sizeof m_signature);
    if (identity.signature) {
        const size_t n = identity.signatureLength < sizeof m_signature ? identity.signatureLength : sizeof m_signature;
        std::memcpy(m_signature, identity.signature, n);
    }
    std::memset(m_salt, 0, sizeof m_salt);
    if (identity.salt) {
        const size_t n = identity.saltLength < sizeof m_salt ? identity.saltLength : sizeof m_salt;
        std::memcpy(m_salt, identity.salt, n);
    }
    m_timestamp = identity.timestamp;

    std::memset(m_publicKey, 0, kPublicKeySize);
    const int32_t status = m_http->httpGet(m_publicKeyURL, reinterpret_cast<char*>(m_publicKey), uint32_t(kPublicKeySize),
                                           nullptr, 0, 0, 0, nullptr, 0);
    // A quick worker may have finished already; the pump reads the outcome.
    if (status == 1 || status == 2 || status == 3) {
        m_operationStarted.store(true);
        return;
    }
    lkLogMessage("auth: key download could not be started (%d)", status);
    setError(LK_AUTH_BAD_REQUEST);
}

int32_t lkAuthGameCenter::onPublicKeyDownloaded() {
    uint32_t length = m_http->getTransferredBytes();
    if (length > kPublicKeySize) length = uint32_t(kPublicKeySize);
    uint32_t digestLength = sizeof m_fingerprint;
    if (!lkHashSHA1::hash(m_publicKey, length, m_fingerprint, digestLength)) std::memset(m_fingerprint, 0, sizeof m_fingerprint);
    m_step.store(kWaitingForReply);
    return sendAuthRequest() ? LK_AUTH_CONTINUING : LK_AUTH_BAD_REQUEST;
}

int32_t lkAuthGameCenter::handleReply() {
    if (m_requestTask != kRequestTask) {
        lkLogMessage("auth: unexpected task %d", m_requestTask);
        return LK_AUTH_UNKNOWN_ERROR;
    }
    switch (m_step.load()) {
    case kWaitingForSignature:
        return LK_AUTH_CONTINUING;
    case kDownloadingKey:
        return onPublicKeyDownloaded();
    case kWaitingForReply:
        return readReply(kReplyTask, lkAuthTicket::kSize);
    default:
        lkLogMessage("auth: unexpected step %d", m_step.load());
        return LK_AUTH_UNKNOWN_ERROR;
    }
}

bool lkAuthGameCenter::writeRequest(lkJSONWriter& writer) {
    auto text = [](const char* value) { return value ? value : ""; };
    return writer.addUInt64("version", m_version, true) && writer.addString("game_center_id", text(m_playerId)) &&
           writer.addString("bundle_id", text(m_bundleId)) && writer.addString("public_key_url", text(m_publicKeyURL)) &&
           AddBase64(writer, "signature", m_signature, sizeof m_signature) &&
           AddBase64(writer, "salt", m_salt, sizeof m_salt) &&
           AddBase64(writer, "fingerprint", m_fingerprint, sizeof m_fingerprint) &&
           writer.addUInt64("timestamp", m_timestamp, false) &&
           writer.addString("game_center_display_name", text(m_displayName));
}
