#pragma once
// The goals of one song, opened from the song details dialog: the dialog
// hands over the song's texts and its details object and asks the song
// goals feature for the goals; the answer fills the movie's carousel.
#include "core/base/delegate.h"
#include "core/string/string.h"
#include "platform/flash/flash_kit.h"
#include "ui/menus/menu.h"

class CSongGoalTracker;

class CSongGoalsMenu : public CMenu {
    ENGINE_TYPE(CSongGoalsMenu)
public:
    using GoalDelegate = Delegate<void(CSongGoalTracker*)>;
    static constexpr u32 kNoGoal = 4;  // a rating that stands for none
    static constexpr u32 kGoalsFeature = 4;
    static constexpr const char* kGoalItemClass = "tdg.qbtv.songs.items.GoalItem";
    static constexpr const char* kGoalVectorClass = "Vector.<tdg.qbtv.songs.items.GoalItem>";

    CSongGoalsMenu();
    ~CSongGoalsMenu() override;

    void PopulateOptions(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;

    // What the details dialog hands over before the switch.
    void SetTrackDetails(const char* bandName, const char* songTitle, const char* icon,
                         const FlashKit::Value& goalData);
    // Asks the song goals feature for the song's goals, answered through
    // the goal delegate; false when the feature took no request.
    bool RequestGoals(u32 trackId);
    void OnSongGoals(CSongGoalTracker* goals);

    GoalDelegate m_GoalDelegate;
    FlashKit::Value m_GoalData = FlashKit::Value::Null();
    CFixedString<128> m_szBandName;
    CFixedString<128> m_szSongTitle;
    CFixedString<260> m_szIcon;
};
