#include "progression/awards/sign_in_required.h"

#include "core/event/event_manager.h"
#include "core/user/user_profile_registry.h"
#include "online/corvent_core.h"

CSignInRequired::CSignInRequired() {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    events.Subscribe(kDisconnected, EventDelegate(this, &CSignInRequired::OnDisconnected));
    events.Subscribe(kAuthenticationFailed, EventDelegate(this, &CSignInRequired::OnAuthenticationFailed));
    m_bListening = true;
}

CSignInRequired::~CSignInRequired() {
    EventManager& events = EventManager::Instance();
    if (!m_bListening || !events.IsInitialised()) return;
    events.Unsubscribe(kDisconnected, EventDelegate(this, &CSignInRequired::OnDisconnected));
    events.Unsubscribe(kAuthenticationFailed, EventDelegate(this, &CSignInRequired::OnAuthenticationFailed));
    m_bListening = false;
}

void CSignInRequired::OnDisconnected(u32, u32, u32, uptr) {
    // The local user's profile: an unknown user counts as one who is not a
    // signed-in platform player.
    const CGameData* data = CGameData::Get();
    // Handles are words with bits anywhere; only all ones is no user.
    const i32 user = data ? data->GetPrimaryUser() : -1;
    const SUserProfileEntry* profile = user != -1 ? UserProfileRegistry::Get().FindById(u32(user)) : nullptr;
    const bool signedIn = profile && profile->m_bSignedIn;
    // The processor's connection: the lobby service of the current attempt.
    const bool connection = GetLobbyService() != nullptr;
    if (!connection && !signedIn) m_uSignInRequired = 1;
}

void CSignInRequired::OnAuthenticationFailed(u32, u32, u32, uptr) { m_uSignInRequired = 1; }

CSignInRequiredFlag* CSignInRequired::Make() { return new CSignInRequired(); }

void CSignInRequired::Install() { CGameData::SetSignInRequiredMaker(&Make); }

void CSignInRequired::Uninstall() { CGameData::SetSignInRequiredMaker(nullptr); }
