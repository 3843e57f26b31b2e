#pragma once
// Why the online service cannot be used, as the front end tells the player:
// the text key of the first reason that holds, empty while online.
#include "core/base/types.h"

// What the online layer knows of its state.
struct SOnlineAvailability {
    // The service availability check's state: 1 restarting, 2 running, 4
    // sign-in required, 6 age restriction, 7 game update required, 8 system
    // update required; 0 when nothing is known.
    enum ECheckState : u32 {
        kCheckNone = 0,
        kCheckRestarting = 1,
        kCheckRunning = 2,
        kCheckSignInRequired = 4,
        kCheckAgeRestricted = 6,
        kCheckGameUpdate = 7,
        kCheckSystemUpdate = 8,
    };
    bool online = false;
    u32 checkState = kCheckNone;
    // The online-service processor reached its ready state, yet the game is
    // not online: the account was turned away.
    bool processorReady = false;
    bool platformSignedIn = false;
    // The primary user's profile flag.
    bool profileFlag = false;
};

namespace OnlineText {
// Never null.
const char* GetOnlineUnavailableText(const SOnlineAvailability& state);
}  // namespace OnlineText
