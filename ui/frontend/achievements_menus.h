#pragma once
// Two front-end menus that show content rather than choices. The
// achievements menu lists the local user's platform achievements (title,
// description, points, the progress of the award tied to each, completion
// and icon) with a count of the completed ones; the achievements come from
// the online layer's achievement manager through IAchievementService, which
// the composition root installs. The credits menu starts the credits, lets
// the player leave with back (or a tap anywhere) after a short delay, and
// goes to "MainMenu" when the player leaves or the credits end. Both are
// made by class name from the front end's menu definitions; game loop only.
#include "core/base/types.h"
#include "core/string/string.h"
#include "platform/flash/flash_kit.h"
#include "ui/frontend/onboarding_menu.h"
#include "ui/menus/menu.h"

// One achievement of a user's list, as the achievement manager keeps it:
// its title and description keys, its progress, whether it is hidden and
// completed, and the points shown beside it when the points-valid word
// is 1.
struct AchievementInfo {
    CFixedString<128> titleKey;
    CFixedString<256> descriptionKey;
    u32 progress = 0;
    u8 hidden = 0;
    u8 completed = 0;
    i32 identifier = -1;
    u32 pointsValid = 0;  // 1: the points are given
    u32 points = 0;
};

// What the achievements menu reads of the achievement manager.
class IAchievementService {
public:
    enum EResult : i32 {
        kOk = 0,
        kLoading = 1,       // the list is loading or not loaded
        kLoadError = 2,     // the platform failed the load
        kNoUser = 3,        // no list is kept for the user, or no platform player
        kNoEntry = 4,       // an index above kMaxIndex, or an entry not fetched
        kUnavailable = 5,   // the achievement does not exist on this platform
        kReportAccepted = 6,
        kReportError = 7,
    };
    static constexpr u32 kMaxIndex = 98;
    virtual ~IAchievementService() = default;
    // kOk with the number of achievements of the user's loaded list; any
    // other code leaves count alone.
    virtual i32 GetAchievementCount(u32 user, u32& count) = 0;
    // kOk with the entry copied out; otherwise out is left as it was.
    virtual i32 GetAchievement(u32 user, u32 index, AchievementInfo& out) = 0;
};

namespace AchievementsMenus {
// Null: no achievements are listed.
void Install(IAchievementService* service);
IAchievementService* Get();
}  // namespace AchievementsMenus

class CAchievementsMenu : public COnboardingMenu {
    ENGINE_TYPE(CAchievementsMenu)
public:
    static constexpr const char* kOptionClass = "tdg.frontend.menus.data.AchievementOption";
    static constexpr const char* kVectorClass = "Vector.<tdg.ui.menusystem.MenuOption>";
    // Indices 0 to 49 are examined; 0 is the platinum achievement, whose
    // target is the other 49.
    static constexpr u32 kExamined = 50;
    static constexpr u32 kPlatinumTarget = 49;
    static constexpr u32 kLockedIcon = 51;

    CAchievementsMenu() = default;
    ~CAchievementsMenu() override = default;

    void Update(f32 dt, i32 player) override;
    // One plain option per achievement of the user's list, then the movie's
    // "populateOptions" with the achievements' vector.
    void PopulateOptions(i32 player) override;
    void UpdateOptions(i32 player) override;

private:
    // Fills the vector and calls "setAchievements" (completed, shown).
    void BuildAchievementVector(const FlashKit::Value& vector, u32 movieId);
};

class CCreditsMenu : public CMenu {
    ENGINE_TYPE(CCreditsMenu)
public:
    static constexpr f32 kInputDelay = 2.0f;
    static constexpr u32 kCreditsDurationMs = 3600000;
    static constexpr u32 kAudioStateGroup = 0xA39D8697u;
    static constexpr u32 kCreditsAudioState = 0x6E6F9C21u;
    static constexpr u32 kMenuAudioState = 0xE5B44EEFu;
    static constexpr u32 kAudioObject = 10;

    // Listens to EVENT_CREDITS_FINISHED for its whole life.
    CCreditsMenu();
    ~CCreditsMenu() override;

    void Update(f32 dt, i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    void OnCreditsFinished(u32 context, u32 kind, u32 reserved, uptr value);

    f32 GetInputDelay() const { return m_fInputDelay; }
    // The touch-table slot of the tap that acts as back, -1 while none is held.
    i32 GetTouchSlot() const { return m_iTouchSlot; }

private:
    // "MainMenu" made player 0's pending transition (replacing this menu),
    // then EVENT_STOP_CREDITS_REQUESTED. True when the transition was set.
    bool LeaveForMainMenu(bool setTransition);
    void ReleaseTouchSlot();

    f32 m_fInputDelay = kInputDelay;
    i32 m_iTouchSlot = -1;
    bool m_bSubscribed = false;
};
