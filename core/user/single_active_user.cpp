/*
 * Tracks one user handle and posts an event on each side of a change. Update takes the first
 * active user from the profile registry and hands it to SetActiveUser, which ignores an unchanged
 * handle, so repeated updates post nothing new.
 */
#include "core/user/single_active_user.h"

#include "core/containers/pod_array.h"
#include "core/event/event_manager.h"
#include "core/user/user_profile_registry.h"

SingleActiveUser::SingleActiveUser(EventManager* events) : m_pEvents(events) {}

SingleActiveUser::~SingleActiveUser() {
    if (m_uActive != kNoUser) {
        // Not virtual here: the derived part is gone already.
        SingleActiveUser::OnDeactivated(m_uActive);
        m_uActive = kNoUser;
    }
}

EventManager& SingleActiveUser::Events() const { return m_pEvents ? *m_pEvents : EventManager::Instance(); }

void SingleActiveUser::SetActiveUser(u32 handle) {
    if (handle == m_uActive)
        return;
    if (m_uActive != kNoUser)
        OnDeactivated(m_uActive);
    // The old user's hook runs with its handle still stored, the new user's with the new one: a
    // switch from 3 to 5 deactivates 3, then activates 5.
    m_uActive = handle;
    if (handle != kNoUser)
        OnActivated(handle);
}

void SingleActiveUser::Update() {
    PodArray<u32> users;
    UserProfileRegistry::Get().GetActiveUsers(users);
    if (!users.IsEmpty()) {
        SetActiveUser(users[0]);
    } else if (m_uActive != kNoUser) {
        OnDeactivated(m_uActive);
        m_uActive = kNoUser;
    }
}

void SingleActiveUser::OnActivated(u32 handle) {
    Events().PostKind1(CEventName("EVENT_SINGLEACTIVEUSER_ACTIVATED"), 0, handle);
}

void SingleActiveUser::OnDeactivated(u32 handle) {
    Events().PostKind1(CEventName("EVENT_SINGLEACTIVEUSER_DEACTIVATED"), 0, handle);
}
