#pragma once
// Options that show the channel mode's content in its overview, discover,
// guide, promotion, marketing and reward menus: an overview tile, a song
// goal, an icon tile, a promotion, the programme on now on a channel, a
// marketing message and an unclaimed reward.
#include "core/base/types.h"
#include "core/string/string.h"
#include "ui/frontend/qblive_menu_option.h"

class COverviewMenuOption : public CQBLiveMenuOption {
    ENGINE_TYPE(COverviewMenuOption)
public:
    static constexpr const char* kDefaultClass = "tdg.qbtv.options.OverviewOption";
    COverviewMenuOption() = default;
    ~COverviewMenuOption() override;
    void CreateASObject(CMenuScaleformData* renderData, const char* className) override;
    void FillASObject(CMenuScaleformData* renderData, i32 player) override;

    CFixedString<128> m_szDescription;    // "Description"
    CFixedString<128> m_szMarketingText;  // "Marketing Text"
    CFixedString<128> m_szIcon;           // "Icon"
    u32 m_uNewItems = 0;                  // new things behind the tile
};

class CGoalMenuOption : public CQBLiveMenuOption {
    ENGINE_TYPE(CGoalMenuOption)
public:
    static constexpr const char* kDefaultClass = "tdg.qbtv.discover.option.GoalOption";
    static constexpr const char* kDefaultBackground = "img://art/ui/images/QBTV/AchivementImage.png";
    CGoalMenuOption();
    ~CGoalMenuOption() override;
    void CreateASObject(CMenuScaleformData* renderData, const char* className) override;
    void FillASObject(CMenuScaleformData* renderData, i32 player) override;

    u32 m_uGoalType = 0;  // counted from 0; the movie counts from 1
    CFixedString<128> m_szTrackDetails;
    CFixedString<260> m_szBackgroundUrl;
};

class CIconMenuOption : public CQBLiveMenuOption {
    ENGINE_TYPE(CIconMenuOption)
public:
    static constexpr const char* kDefaultClass = "tdg.qbtv.options.IconOption";
    CIconMenuOption() = default;
    ~CIconMenuOption() override;
    void CreateASObject(CMenuScaleformData* renderData, const char* className) override;
    void FillASObject(CMenuScaleformData* renderData, i32 player) override;

    CFixedString<128> m_szIconPath;  // "Icon Path"
};

class CPromoMenuOption : public CQBLiveMenuOption {
    ENGINE_TYPE(CPromoMenuOption)
public:
    static constexpr const char* kDefaultClass = "tdg.qbtv.options.PromoOption";
    CPromoMenuOption() = default;
    ~CPromoMenuOption() override;
    void CreateASObject(CMenuScaleformData* renderData, const char* className) override;
    void FillASObject(CMenuScaleformData* renderData, i32 player) override;

    CFixedString<128> m_szDetails;          // "Details"
    CFixedString<260> m_szBackgroundImage;  // "Background Image" (a path)
};

// The programme on now on one channel, filled from the schedule.
class COnNowMenuOption : public CQBLiveMenuOption {
    ENGINE_TYPE(COnNowMenuOption)
public:
    static constexpr const char* kDefaultClass = "tdg.qbtv.options.OnNowOption";
    COnNowMenuOption() = default;
    ~COnNowMenuOption() override;
    void CreateASObject(CMenuScaleformData* renderData, const char* className) override;
    void FillASObject(CMenuScaleformData* renderData, i32 player) override;
    // The programme's name and art; all empty when the schedule has no
    // such channel or nothing on now on it. The sub text is the caller's.
    void SetChannel(u32 channelId);

    CFixedString<260> m_szBackgroundUrl;    // the programme's art
    CFixedString<260> m_szChannelImageUrl;  // the channel's art
};

// A marketing message of the online service as the option reads it.
struct SCrmOptionItem {
    enum EMessageType : i32 { kOtherMessage = -1, kCustomCrmItem = 0, kDynamicText = 1 };
    enum EActionType : i32 { kOtherAction = -1, kTrack = 0, kPremiumShow = 1, kHighway = 2, kPlayerCard = 3 };

    CFixedString<128> title;
    CFixedString<512> body;
    i32 messageType = kOtherMessage;
    CFixedString<128> lineText;
    CFixedString<128> subText;
    CFixedString<260> backgroundPath;  // each may be empty
    CFixedString<260> bannerPath;
    CFixedString<260> iconPath;
    bool showLine = false;
    bool showDiamond = false;
    i32 actionType = kOtherAction;
};

class CCRMMenuOption : public CQBLiveMenuOption {
    ENGINE_TYPE(CCRMMenuOption)
public:
    static constexpr const char* kDefaultClass = "tdg.qbtv.crm.options.CRMOption";
    // Entries of the front end's unlock-level table by action.
    static constexpr u32 kTrackUnlockEntry = 3;
    static constexpr u32 kPremiumShowUnlockEntry = 10;
    static constexpr u32 kCosmeticUnlockEntry = 5;

    CCRMMenuOption();  // cleared
    ~CCRMMenuOption() override;
    void CreateASObject(CMenuScaleformData* renderData, const char* className) override;
    void FillASObject(CMenuScaleformData* renderData, i32 player) override;
    // Texts and images empty, no diamond or line, the spinner shown.
    void Clear();
    void SetFromCrmItem(const SCrmOptionItem& item);

    CFixedString<128> m_szTrackDetails;  // the body of a message not of "DynamicText"
    CFixedString<128> m_szMoreDetails;   // the body of a "DynamicText" message
    CFixedString<128> m_szLineText;
    CFixedString<260> m_szBackgroundUrl;
    CFixedString<260> m_szBannerUrl;
    CFixedString<260> m_szIconUrl;
    bool m_bShowDiamond = false;
    bool m_bShowLine = false;
    bool m_bShowSpinner = true;
};

class CUnclaimedMenuOption : public CQBLiveMenuOption {
    ENGINE_TYPE(CUnclaimedMenuOption)
public:
    static constexpr const char* kDefaultClass = "tdg.qbtv.options.UnclaimedOption";
    CUnclaimedMenuOption() = default;
    ~CUnclaimedMenuOption() override;
    void CreateASObject(CMenuScaleformData* renderData, const char* className) override;
    void FillASObject(CMenuScaleformData* renderData, i32 player) override;

    CFixedString<128> m_szCoinsText;
    i32 m_iCoinsValue = 0;
    CFixedString<128> m_szStatusText;
    i32 m_iStatusValue = 0;
};
