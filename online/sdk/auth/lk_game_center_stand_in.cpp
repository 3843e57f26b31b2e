#include "online/sdk/auth/lk_game_center_stand_in.h"

lkGameCenterStandIn::lkGameCenterStandIn(const Settings& settings) : m_settings(settings) {}

bool lkGameCenterStandIn::isAuthenticated() {
    m_lock.lock();
    const bool signedIn = m_settings.signedIn;
    m_lock.unlock();
    return signedIn;
}

void lkGameCenterStandIn::setAuthenticateHandler(lkAuthGameCenter* target) {
    m_lock.lock();
    m_handlerTarget = target;
    m_lock.unlock();
}

lkAuthGameCenter* lkGameCenterStandIn::getHandlerTarget() const {
    m_lock.lock();
    lkAuthGameCenter* target = m_handlerTarget;
    m_lock.unlock();
    return target;
}

uint32_t lkGameCenterStandIn::getSignatureRequests() const {
    m_lock.lock();
    const uint32_t count = m_signatureRequests;
    m_lock.unlock();
    return count;
}

bool lkGameCenterStandIn::requestSignature(lkAuthGameCenter* target) {
    m_lock.lock();
    ++m_signatureRequests;
    const bool available = m_settings.signatureAvailable;
    m_lock.unlock();
    if (!available) return false;
    // The identity fields are fixed after construction, so the answer needs
    // no lock; it comes at once, as a platform may answer before returning.
    if (m_settings.signatureError.getLength() != 0) {
        lkAuthGameCenterObjC::onSignature(target, nullptr, m_settings.signatureError.getBuffer());
        return true;
    }
    lkGameCenterIdentity identity;
    identity.playerId = m_settings.playerId.getBuffer();
    identity.playerIdLength = m_settings.playerId.getLength();
    identity.bundleId = m_settings.bundleId.getBuffer();
    identity.bundleIdLength = m_settings.bundleId.getLength();
    identity.publicKeyURL = m_settings.publicKeyURL.getBuffer();
    identity.publicKeyURLLength = m_settings.publicKeyURL.getLength();
    identity.signature = m_settings.signature.getData();
    identity.signatureLength = m_settings.signature.getSize();
    identity.salt = m_settings.salt.getData();
    identity.saltLength = m_settings.salt.getSize();
    identity.timestamp = m_settings.timestamp;
    identity.displayName = m_settings.displayName.getBuffer();
    identity.displayNameLength = m_settings.displayName.getLength();
    lkAuthGameCenterObjC::onSignature(target, &identity, nullptr);
    return true;
}

void lkGameCenterStandIn::completeSignIn(bool succeeded, const char* error) {
    m_lock.lock();
    lkAuthGameCenter* target = m_handlerTarget;
    if (succeeded) m_settings.signedIn = true;
    m_lock.unlock();
    if (target) lkAuthGameCenterObjC::onSignIn(target, succeeded ? nullptr : error);
}
