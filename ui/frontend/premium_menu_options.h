/*
 * Holds the data that menus put on their options until it is written to Flash. The four option
 * types extend the same base option and override the same two steps, making the object and filling
 * it. Plain fields are public and set directly, while the prize details sit behind methods because
 * their array and count must change together. Pointers to shows and listed entries are borrowed,
 * whereas an entry requirement releases its content handle when destroyed.
 */
#pragma once
// Options of the premium-show menus: a show in the list of shows, a
// show's programme tile, one entry requirement and a show's prizes. The
// owning menus give them their data.
#include "core/base/types.h"
#include "core/string/string.h"
#include "game/payload/content_handle.h"
#include "ui/frontend/qblive_menu_option.h"

class CPremiumShowData;  // the channel mode's show record

struct SSelectedPremiumShow;

class CPremiumMenuOption : public CQBLiveMenuOption {
    ENGINE_TYPE(CPremiumMenuOption)
public:
    static constexpr const char* kDefaultClass = "tdg.qbtv.premium.options.PremiumOption";
    CPremiumMenuOption() = default;
    ~CPremiumMenuOption() override;
    void CreateASObject(CMenuScaleformData* renderData, const char* className) override;
    void FillASObject(CMenuScaleformData* renderData, i32 player) override;
    // Stores the pointer alone, so the owning menu must clear or replace it before the show record
    // is destroyed.
    void SetPremiumShow(const CPremiumShowData* show) { m_pShow = show; }
    const CPremiumShowData* GetPremiumShow() const { return m_pShow; }
    // The listed show the option stands for (the listing's; not owned).
    void SetEntry(const SSelectedPremiumShow* entry) { m_pEntry = entry; }
    const SSelectedPremiumShow* GetEntry() const { return m_pEntry; }

private:
    const CPremiumShowData* m_pShow = nullptr;  // not owned
    const SSelectedPremiumShow* m_pEntry = nullptr;
};

class CPremiumShowMenuOption : public CQBLiveMenuOption {
    ENGINE_TYPE(CPremiumShowMenuOption)
public:
    static constexpr const char* kDefaultClass = "tdg.qbtv.options.PremiumShowOption";
    CPremiumShowMenuOption() = default;
    ~CPremiumShowMenuOption() override;
    void CreateASObject(CMenuScaleformData* renderData, const char* className) override;
    void FillASObject(CMenuScaleformData* renderData, i32 player) override;

    bool m_bNew = false;
    bool m_bPlayUnlockAnim = false;
    bool m_bCompleted = false;
    u32 m_uCostToSkip = 0;
    CFixedString<256> m_szArtistName;
    // All bits are set until a menu gives the id; FillASObject writes the value as it is, set or
    // not.
    u32 m_uProgrammeId = 0xFFFFFFFFu;
};

class CEntryRequirementMenuOption : public CQBLiveMenuOption {
    ENGINE_TYPE(CEntryRequirementMenuOption)
public:
    static constexpr const char* kDefaultClass = "tdg.qbtv.options.EntryRequirementOption";
    static constexpr u32 kNoRequirement = 0xFFFFFFFFu;
    CEntryRequirementMenuOption() = default;
    ~CEntryRequirementMenuOption() override;  // releases its content handle
    void CreateASObject(CMenuScaleformData* renderData, const char* className) override;
    void FillASObject(CMenuScaleformData* renderData, i32 player) override;

    bool m_bCompleted = false;
    // Decides whether FillASObject writes this option's own members, so it must be set along with
    // the texts.
    u32 m_uRequirementKey = kNoRequirement;
    CFixedString<128> m_szArtistName;
    CFixedString<128> m_szTrackName;
    CFixedString<128> m_szAlbumArtUrl;
    u32 m_uCostToSkip = 0;
    ContentHandle m_requirementContent;
    // FillASObject passes on none of the members from here down, so a change to them alone does
    // not alter the object it fills.
    i32 m_iTrackId = -1;
    i32 m_iRequiredStars = 0;
    i32 m_iRequiredDifficulty = -1;  // -1: any
    bool m_bOwned = false;
};

struct SPremiumPrizeDetail {
    CFixedString<128> imageUrl;
    CFixedString<64> info;
    CFixedString<64> boostText;
    bool isBoost = false;
    i32 type = -2;
};

class CPremiumPrizeMenuOption : public CQBLiveMenuOption {
    ENGINE_TYPE(CPremiumPrizeMenuOption)
public:
    static constexpr const char* kDefaultClass = "tdg.qbtv.premium.options.PremiumPrizeOption";
    static constexpr u32 kMaxDetails = 3;
    CPremiumPrizeMenuOption() = default;
    ~CPremiumPrizeMenuOption() override;
    void CreateASObject(CMenuScaleformData* renderData, const char* className) override;
    void FillASObject(CMenuScaleformData* renderData, i32 player) override;
    // Dropped (false) when three are held.
    bool AppendDetail(const SPremiumPrizeDetail& detail);
    // Resets the slots as well as the count, so slots at or past the count hold default details
    // and no old text stays behind.
    void ClearDetails() {
        for (SPremiumPrizeDetail& d : m_aDetails) d = SPremiumPrizeDetail();
        m_uDetailCount = 0;
    }
    u32 GetDetailCount() const { return m_uDetailCount; }
    // Does not check the index: i must be below kMaxDetails. Between the count and that limit it
    // gives a default detail.
    const SPremiumPrizeDetail& GetDetail(u32 i) const { return m_aDetails[i]; }

    bool m_bPrizeVisible = true;  // the prize area is shown

private:
    SPremiumPrizeDetail m_aDetails[kMaxDetails];
    u32 m_uDetailCount = 0;
};
