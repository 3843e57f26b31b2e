#include "progression/awards/achievement_listener.h"

// Empty bodies until the listener's own work lands; the manager links
// against them.
CAchievementListener::CAchievementListener(CAwardsManager& manager) : m_rManager(manager) {}
CAchievementListener::~CAchievementListener() = default;
void CAchievementListener::Initialise() {}
void CAchievementListener::Shutdown() {}
void CAchievementListener::Update() {}
bool CAchievementListener::HasStatistics() const { return false; }
bool CAchievementListener::AreStatisticsReady() const { return false; }
void CAchievementListener::StartStatisticsSession() {}
CAwardEvaluator* CAchievementListener::MakeEvaluator(u32, CAwardData&) { return nullptr; }
