#pragma once
// The one signed-in user the game is played by, and the events that tell
// the rest of the game when it changes.
#include "core/base/types.h"

class EventManager;

class SingleActiveUser {
public:
    static constexpr u32 kNoUser = 0xFFFFFFFFu;

    // Posts through the given manager (the program's one when null).
    explicit SingleActiveUser(EventManager* events = nullptr);
    // Deactivates the active user, if any.
    virtual ~SingleActiveUser();
    SingleActiveUser(const SingleActiveUser&) = delete;
    SingleActiveUser& operator=(const SingleActiveUser&) = delete;

    // kNoUser: none.
    void SetActiveUser(u32 handle);
    // Follows the user profile registry's primary active user.
    void Update();
    u32 GetActiveUser() const { return m_uActive; }

    // Post "EVENT_SINGLEACTIVEUSER_ACTIVATED" / "..._DEACTIVATED" with
    // kind 1 and the handle as the value.
    virtual void OnActivated(u32 handle);
    virtual void OnDeactivated(u32 handle);

private:
    EventManager& Events() const;

    EventManager* m_pEvents;
    u32 m_uActive = kNoUser;
};
