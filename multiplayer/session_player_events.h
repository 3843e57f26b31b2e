#pragma once
// The two events a multiplayer session posts as its players come and go;
// every data stream and collector listens to the same pair.
namespace SessionPlayerEvents {
constexpr const char* kJoin = "EVENT_MULTIPLAYER_SESSION_PLAYER_JOIN";
constexpr const char* kLeave = "EVENT_MULTIPLAYER_SESSION_PLAYER_LEAVE";
}  // namespace SessionPlayerEvents
