/*
 * Turns a snapshot of the online state into one text key by testing the reasons in a fixed order,
 * so the first that holds hides those after it.
 */
#include "ui/frontend/online_unavailable_text.h"

const char* OnlineText::GetOnlineUnavailableText(const SOnlineAvailability& s) {
    using A = SOnlineAvailability;
    if (s.online) return "";
    // A check that is still running has no reason to give yet.
    if (s.checkState == A::kCheckRestarting || s.checkState == A::kCheckRunning) return "";
    // Tested before the sign-in state, so a ready processor gives this text even with
    // platformSignedIn false.
    if (s.processorReady) return "STR_DIALOGDESCRIPTION_PLAYER_BANNED";
    if (!s.platformSignedIn) return "STR_DIALOGDESCRIPTION_NETWORK_NOT_AVAILABLE";
    switch (s.checkState) {
        case A::kCheckSignInRequired:
            return "PLT_STR_DIALOGDESCRIPTION_SIGN_IN_REQ_LEAD";
        case A::kCheckAgeRestricted:
            return "PLT_STR_DIALOGDESCRIPTION_SIGN_IN_AGE";
        case A::kCheckGameUpdate:
            return "STR_DIALOGDESCRIPTION_GAME_UPDATE";
        case A::kCheckSystemUpdate:
            return "STR_QBTV_NOT_AVAILABLE_SYSTEM_UPDATE";
        default:
            break;
    }
    // Reached by states without a case, such as kCheckNone; here only the profile flag decides.
    return s.profileFlag ? "STR_DIALOGDESCRIPTION_SERVICE_NOT_AVAILABLE" : "PLT_STR_DIALOGDESCRIPTION_SIGN_IN_REQ_LEAD";
}
