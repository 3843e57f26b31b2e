#pragma once
// What the online layer asks of the system: whether the internet can be
// reached (as the system's reachability flags), the cellular radio
// technology, the local player the platform has authenticated, whether
// this is an enterprise build, the keys of the application's information
// dictionary, whether a system sheet covers the game's view, the local
// player's friends and the local player's achievements. Two back ends: the Linux one
// (linux_online_platform.h), used unless another is installed, and a
// stand-in that tests drive (sim_online_platform.h).
#include "core/base/types.h"

#include <string>

namespace Platform {
// Reachability flag bits, as the system reports them.
enum : u32 {
    kReachTransientConnection = 0x1,
    kReachReachable = 0x2,
    kReachConnectionRequired = 0x4,
    kReachIsLocalAddress = 0x10000,
    kReachIsDirect = 0x20000,
    kReachIsWWAN = 0x40000,
};

// Cellular radio access technologies.
enum : i32 {
    kRadioNone = 0,
    kRadioGPRS = 1,
    kRadioEdge = 2,
    kRadioWCDMA = 3,
    kRadioHSDPA = 4,
    kRadioHSUPA = 5,
    kRadioCDMA1x = 6,
    kRadioCDMAEVDORev0 = 7,
    kRadioCDMAEVDORevA = 8,
    kRadioCDMAEVDORevB = 9,
    kRadioEHRPD = 10,
    kRadioLTE = 11,
    kRadioOther = 12,
};

// The code of a technology name ("LTE", "HSDPA", ...); kRadioNone for null
// or empty, kRadioOther for a name not in the list.
i32 RadioTechnologyFromName(const char* name);
}  // namespace Platform

// One friend of the local player as the platform lists them.
struct SPlatformFriend {
    std::string playerId;
    std::string displayName;
};

// The answer to a friends request: the friends in the platform's order, or
// listed false (and none) when the platform brought no list.
using PlatformFriendsDone = void (*)(uptr context, const SPlatformFriend* friends, u32 count, bool listed);

// One of the local player's achievements as the platform keeps it.
struct SPlatformAchievementState {
    std::string identifier;
    bool completed = false;
};

// The answer to an achievements request: the achievements the platform
// keeps for the player, or the platform's error text (error not null) and
// none.
using PlatformAchievementsLoaded = void (*)(uptr context, const SPlatformAchievementState* achievements, u32 count,
                                            const char* error);
// The answer to a report: error null when the platform took it, else its
// error text.
using PlatformAchievementReported = void (*)(uptr context, const char* error);

class IOnlinePlatform {
public:
    virtual ~IOnlinePlatform() = default;
    // The flags for the internet (the all-zero IPv4 address); false when
    // they cannot be read.
    virtual bool GetReachabilityFlags(u32& flags) = 0;
    virtual i32 GetRadioAccessTechnology() = 0;
    // True and the player's id while a local player is authenticated.
    virtual bool GetLocalPlayerId(std::string& out) = 0;
    virtual bool IsEnterpriseBuild() = 0;
    // True when the application's information dictionary has a value for
    // the key.
    virtual bool HasInfoDictionaryKey(const char* key) = 0;
    // True while no view controller is presented over the game's view (no
    // system sheet such as the platform's sign-in is on screen).
    virtual bool IsNothingPresented() = 0;
    // Asks for the authenticated local player's friends. done is called
    // exactly once with the context: later, on a thread of the platform's
    // own, or before the call returns.
    virtual void LoadFriendPlayers(PlatformFriendsDone done, uptr context) = 0;
    // Asks for the authenticated local player's achievements, and reports
    // one of them with its percent complete (the platform showing its
    // completion banner when asked). Each done is called exactly once with
    // the context, on a thread of the platform's own or before the call
    // returns.
    virtual void LoadAchievements(PlatformAchievementsLoaded done, uptr context) = 0;
    virtual void ReportAchievement(const char* identifier, f64 percentComplete, bool showsCompletionBanner,
                                   PlatformAchievementReported done, uptr context) = 0;
};

namespace OnlinePlatform {
// Null goes back to the Linux back end; a back end removes itself only
// while it is still the one installed.
void Install(IOnlinePlatform* platform);
void Remove(IOnlinePlatform* platform);
// The installed back end, else the Linux one.
IOnlinePlatform& Get();
}  // namespace OnlinePlatform
