#pragma once
// A stand-in online platform that a test drives: the reachability flags it
// answers (or that they cannot be read), the radio technology, the
// authenticated local player, the enterprise answer, the information
// dictionary's keys, whether a sheet is presented, the local player's
// friends, whose list it hands over when the test says so, from the test's
// thread of choice, and the local player's achievements, whose requests it
// answers at once or, while held, when the test says so. A report the
// platform takes marks the achievement completed, as a platform keeps it.
// Installs itself for its lifetime.
#include "platform/online/online_platform.h"

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CSimOnlinePlatform final : public IOnlinePlatform {
public:
    CSimOnlinePlatform();
    ~CSimOnlinePlatform() override;
    CSimOnlinePlatform(const CSimOnlinePlatform&) = delete;
    CSimOnlinePlatform& operator=(const CSimOnlinePlatform&) = delete;

    // No value: the flags cannot be read. Unreadable at construction.
    void SetReachability(std::optional<u32> flags);
    void SetRadioTechnology(i32 technology);
    // Null: no player is authenticated (the start).
    void SetLocalPlayer(const char* id);
    void SetEnterpriseBuild(bool enterprise);
    // The keys the information dictionary has values for (none at the start).
    void SetInfoDictionaryKeys(std::vector<std::string> keys);
    // Whether a view controller is presented over the game's view (none at
    // the start).
    void SetPresented(bool presented);
    u32 GetReachabilityReads() const;
    // The list the next answers carry (none at the start).
    void SetFriends(std::vector<SPlatformFriend> friends);
    // Friends requests made, and whether one waits for its answer.
    u32 GetFriendLoads() const;
    bool IsFriendLoadWaiting() const;
    // Answers the waiting request on the calling thread: the list, or no
    // list when listed is false. False when none waits.
    bool FinishFriendLoad(bool listed = true);

    // What the platform keeps for the player (nothing at the start).
    void SetAchievements(std::vector<SPlatformAchievementState> achievements);
    std::vector<SPlatformAchievementState> GetAchievements() const;
    // The error text the next answers carry; null for none (the start).
    void SetAchievementLoadError(const char* error);
    void SetAchievementReportError(const char* error);
    // Held requests wait for FinishAchievementRequest; letting go answers
    // none of the waiting ones.
    void HoldAchievementRequests(bool hold);
    // One report as the platform received it.
    struct SReport {
        std::string identifier;
        f64 percentComplete = 0.0;
        bool showsCompletionBanner = false;
    };
    u32 GetAchievementLoads() const;
    std::vector<SReport> GetAchievementReports() const;
    // Requests waiting for their answer.
    u32 GetWaitingAchievementRequests() const;
    // Answers the oldest waiting request on the calling thread, with what
    // the platform holds then. False when none waits.
    bool FinishAchievementRequest();

    bool GetReachabilityFlags(u32& flags) override;
    i32 GetRadioAccessTechnology() override;
    bool GetLocalPlayerId(std::string& out) override;
    bool IsEnterpriseBuild() override;
    bool HasInfoDictionaryKey(const char* key) override;
    bool IsNothingPresented() override;
    // Held until FinishFriendLoad; a second request while one waits
    // answers the first with no list.
    void LoadFriendPlayers(PlatformFriendsDone done, uptr context) override;
    void LoadAchievements(PlatformAchievementsLoaded done, uptr context) override;
    void ReportAchievement(const char* identifier, f64 percentComplete, bool showsCompletionBanner,
                           PlatformAchievementReported done, uptr context) override;

private:
    struct SAchievementRequest {
        PlatformAchievementsLoaded loaded = nullptr;
        PlatformAchievementReported reported = nullptr;
        uptr context = 0;
        std::string identifier;
    };
    // Answers one request (outside the lock).
    void Answer(const SAchievementRequest& request);

    mutable std::mutex m_lock;
    std::optional<u32> m_flags;
    i32 m_iRadio = Platform::kRadioNone;
    std::optional<std::string> m_player;
    bool m_bEnterprise = false;
    std::vector<std::string> m_aInfoKeys;
    bool m_bPresented = false;
    u32 m_uReads = 0;
    std::vector<SPlatformFriend> m_aFriends;
    PlatformFriendsDone m_pFriendsDone = nullptr;
    uptr m_uFriendsContext = 0;
    u32 m_uFriendLoads = 0;
    std::vector<SPlatformAchievementState> m_aAchievements;
    std::optional<std::string> m_loadError;
    std::optional<std::string> m_reportError;
    bool m_bHoldAchievements = false;
    u32 m_uAchievementLoads = 0;
    std::vector<SReport> m_aReports;
    std::deque<SAchievementRequest> m_waiting;
};
