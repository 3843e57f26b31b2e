#pragma once
// What the awards need of the platform achievement service of the online
// clients: whether a user's achievements are loaded, one achievement's
// record, and the report of a completed one. Without it nothing is reported.
#include "core/base/types.h"

// A report in flight; the caller releases its reference.
class IPlatformAchievementTask {
public:
    virtual void Release() = 0;

protected:
    virtual ~IPlatformAchievementTask() = default;
};

struct SPlatformAchievement {
    bool bCompleted = false;
};

class IPlatformAchievements {
public:
    virtual ~IPlatformAchievements() = default;
    // 0 when the user's achievements are loaded.
    virtual i32 GetStatus(u32 user) = 0;
    // 0 on success, with the record in out.
    virtual i32 Lookup(u32 user, u32 achievement, SPlatformAchievement& out) = 0;
    // Null when the report could not be started.
    virtual IPlatformAchievementTask* Report(u32 achievement, u32 user) = 0;

    static IPlatformAchievements* Get();
    // Null removes it.
    static void Install(IPlatformAchievements* service);
};
