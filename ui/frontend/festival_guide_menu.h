#pragma once
// The guide to the current festival: a book of pages drawn by the menu's
// movie. Option 0 is the cover (stages and acts), option 1 the festival's
// overview, then one page per act and last the behind-the-scenes page.
// Turning the highlight turns the page; select enters the page, whose
// items (pictures, videos, a link to the credits) up and down then move
// between; select opens an item and back closes it, leaves the page and
// leaves the menu. Videos play full screen through the front end's media
// player between two screen fades. Game thread only.
#include "core/base/types.h"
#include "core/containers/pod_array.h"
#include "ui/menus/menu.h"

class CFestival;
class CFestivalGuideContentItem;

class CFestivalGuideMenu : public CMenu {
    ENGINE_TYPE(CFestivalGuideMenu)
public:
    enum EVideoFade : i32 { kFadeIdle = 0, kFadeToBlack = 1, kFadeFromBlack = 2 };

    static constexpr u32 kAudioStateGroup = 0xA39D8697u;
    static constexpr u32 kAudioStateVideo = 0x6E6F9C21u;
    static constexpr u32 kAudioStateClosed = 0xE5B44EEFu;
    // Relative to the bundle, as the video manager takes its paths.
    static constexpr const char* kVideoFolder = "Video/FestivalGuide/";
    static constexpr const char* kCreditsTransition = "Credits";
    static constexpr f32 kFadeToBlackSeconds = 0.5f;
    static constexpr f32 kRevealSeconds = 0.25f;
    static constexpr f32 kCloseSeconds = 0.5f;
    // Highlighted when the credits send the player back here (the
    // behind-the-scenes page of a festival of eight acts).
    static constexpr u32 kReturnFromCreditsOption = 10;

    CFestivalGuideMenu() = default;
    ~CFestivalGuideMenu() override;

    void Update(f32 dt, i32 player) override;
    // The framework passes the player index, 0 for the guide's only stack:
    // the cover's legend, back alone.
    void SetupLegend(i32 flag) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void OnOptionHighlighted(i32 index, i32 player, bool touch) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    i32 GetVideoFadeState() const { return m_nVideoFadeState; }
    bool IsVideoShown() const { return m_bVideoShown; }
    bool IsItemShown() const { return m_bItemShown; }
    bool IsPageSelected() const { return m_bPageSelected; }
    bool IsEntered() const { return m_bEntered; }
    u32 GetItemIndex() const { return m_nItemIndex; }
    const PodArray<u32>& GetPageItemCounts() const { return m_aPageItemCounts; }
    const CFestivalGuideContentItem* GetSelectedItem() const { return m_pSelectedItem; }

private:
    void BuildPages();
    void BuildCoverPage(const CFestival& festival, const FlashKit::Value& pages);
    void BuildOverviewPage(const CFestival& festival, const FlashKit::Value& pages);
    void BuildBandPages(const CFestival& festival, const FlashKit::Value& pages);
    void BuildBehindTheScenesPage(const CFestival& festival, const FlashKit::Value& pages);
    void SelectPageItem(u32 page, u32 item);
    void CloseItemContent();
    void RebuildLegend(i32 flag);
    // The items of the entered page as the count list has them; the last
    // option is the behind-the-scenes page whatever the festival's act count.
    u32 PageItemCount(u32 page) const;
    bool IsBusy() const;

    i32 m_nVideoFadeState = kFadeIdle;
    bool m_bVideoShown = false;
    bool m_bItemShown = false;
    bool m_bPageSelected = false;
    bool m_bEntered = false;
    u32 m_nItemIndex = 0;
    PodArray<u32> m_aPageItemCounts;
    const CFestivalGuideContentItem* m_pSelectedItem = nullptr;  // not owned
    bool m_bReturnFromCredits = false;
};
