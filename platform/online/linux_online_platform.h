#pragma once
// The Linux back end of the online platform. The internet counts as
// reachable while an interface other than loopback is up and running and
// carries an IPv4 default route (the kernel's route table, read from
// "/proc/net/route", and the interface list). There is no cellular radio,
// so IsWWAN is never set; the radio technology is the setting
// ENGINE_RADIO_TECHNOLOGY for the sake of the queries that read it. The
// local player is the setting ENGINE_LOCAL_PLAYER_ID: the id of the player
// taken as authenticated, none when unset or empty. The information
// dictionary's keys are the setting ENGINE_INFO_KEYS (comma-separated); what
// the shell presents over the view it answers through its hooks. There is no
// friends service: the local player's list is always empty. There is no
// achievements service either: the player keeps no achievements, and a
// report is refused with kNoAchievementsService.
#include "platform/online/online_platform.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Reachability {
struct SInterface {
    std::string name;
    u32 flags = 0;  // IFF_ bits
};

// The interfaces named by the up IPv4 default routes (destination and mask
// 0) of a route table in the kernel's text form; an empty text (a machine
// without IPv4 routes) has none. False when the text has no header naming
// the columns; rows that cannot be read are skipped.
bool ParseDefaultRoutes(std::string_view table, std::vector<std::string>& interfaces);
// Reachable when one of the default routes leaves through an interface of
// the list that is up and running and not loopback; else 0.
u32 FlagsFrom(const std::vector<std::string>& defaultRoutes, const std::vector<SInterface>& interfaces);
}  // namespace Reachability

class CLinuxOnlinePlatform final : public IOnlinePlatform {
public:
    static constexpr const char* kRouteTable = "/proc/net/route";
    static constexpr const char* kLocalPlayerSetting = "ENGINE_LOCAL_PLAYER_ID";
    static constexpr const char* kRadioSetting = "ENGINE_RADIO_TECHNOLOGY";
    static constexpr const char* kInfoKeysSetting = "ENGINE_INFO_KEYS";

    explicit CLinuxOnlinePlatform(const char* routeTable = kRouteTable) : m_sRouteTable(routeTable) {}

    // False when the route table or the interface list cannot be read.
    bool GetReachabilityFlags(u32& flags) override;
    i32 GetRadioAccessTechnology() override;
    bool GetLocalPlayerId(std::string& out) override;
    // The bundle identifier the shell recorded contains ".enterprise.".
    bool IsEnterpriseBuild() override;
    bool HasInfoDictionaryKey(const char* key) override;
    // Nothing is presented until the shell installs its answer.
    bool IsNothingPresented() override;
    // Answers at once, with no friends.
    void LoadFriendPlayers(PlatformFriendsDone done, uptr context) override;
    static constexpr const char* kNoAchievementsService = "no achievements service on this platform";
    // Answers at once: no achievements.
    void LoadAchievements(PlatformAchievementsLoaded done, uptr context) override;
    // Answers at once with kNoAchievementsService.
    void ReportAchievement(const char* identifier, f64 percentComplete, bool showsCompletionBanner,
                           PlatformAchievementReported done, uptr context) override;

private:
    std::string m_sRouteTable;
    std::mutex m_scratchLock;  // the readings' kept text and lists
    std::string m_sPlayerId;
    std::string m_sTable;
    std::vector<std::string> m_routes;
    std::vector<Reachability::SInterface> m_interfaces;
};
