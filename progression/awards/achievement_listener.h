#pragma once
// The awards manager's watcher of the game: it keeps the award statistics,
// remembers a few facts of the current song, asks the manager to evaluate
// the award groups whose conditions may have changed, and is the object the
// award kinds run their progress functions on.
#include "core/base/types.h"

class CAwardsManager;
class CAwardData;
class CAwardEvaluator;

class CAchievementListener {
public:
    explicit CAchievementListener(CAwardsManager& manager);
    ~CAchievementListener();
    CAchievementListener(const CAchievementListener&) = delete;
    CAchievementListener& operator=(const CAchievementListener&) = delete;

    // From the manager's Initialise and Shutdown.
    void Initialise();
    void Shutdown();
    // Once per frame.
    void Update();

    // The award statistics exist / exist and are ready.
    bool HasStatistics() const;
    bool AreStatisticsReady() const;
    // The statistics' start-of-session update; nothing without statistics.
    void StartStatisticsSession();

    // Slot i's evaluator for the award's kind, owned by the caller; null for
    // a kind without a rule. Applies the kinds' start-up targets to the
    // award. The manager subscribes an event-driven one.
    CAwardEvaluator* MakeEvaluator(u32 slot, CAwardData& award);

    CAwardsManager& GetManager() const { return m_rManager; }

private:
    CAwardsManager& m_rManager;
};
