#pragma once
// Option classes that show content (an unlockable entry, the VIP card) and
// the form controls (drop-down, tick box, text input). The form controls
// take part of the navigation input themselves before their menu sees it.
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/type/attribute_binder.h"
#include "ui/frontend/qblive_menu_option.h"

#include <functional>

// A menu entry that can carry a "new" badge and an icon.
class CUnlockableMenuOption : public CQBLiveMenuOption {
    ENGINE_TYPE(CUnlockableMenuOption)
public:
    static constexpr const char* kDefaultClass = "tdg.qbtv.options.UnlockableMenuOption";
    ~CUnlockableMenuOption() override;
    void CreateASObject(CMenuScaleformData* renderData, const char* className) override;
    void FillASObject(CMenuScaleformData* renderData, i32 player) override;

    bool m_bNew = false;          // "New"
    bool m_bIconVisible = false;  // set by the owning menu
};

// The player's VIP card: tier, level and gamer tag.
class CVIPAccessMenuOption : public CQBLiveMenuOption {
    ENGINE_TYPE(CVIPAccessMenuOption)
public:
    static constexpr const char* kDefaultClass = "tdg.qbtv.profile.options.VIPAccessOption";
    ~CVIPAccessMenuOption() override;
    // The object, then its "m_playerCard".
    void CreateASObject(CMenuScaleformData* renderData, const char* className) override;
    void FillASObject(CMenuScaleformData* renderData, i32 player) override;
    void SetStatus(u32 status) { m_uStatus = status; }
    void SetLevel(u32 level) { m_uLevel = level; }
    u32 GetStatus() const { return m_uStatus; }
    u32 GetLevel() const { return m_uLevel; }
    const FlashKit::Value& GetPlayerCard() const { return m_playerCard; }

    // The level text: the first %d (or %i, %u) of the format becomes the
    // level, "%%" a percent sign; any other conversion stays as written, so
    // that a string table's text never drives the formatting.
    static void FormatLevel(const char* format, u32 level, CFixedString<128>& out);

private:
    FlashKit::Value m_playerCard = FlashKit::Value::Null();
    u32 m_uLevel = 0;
    u32 m_uStatus = 0;  // the tier, 0-based
};

// A closed or open list of texts with a highlighted item.
class CDropDownMenuOption : public CQBLiveMenuOption {
    ENGINE_TYPE(CDropDownMenuOption)
public:
    static constexpr const char* kDefaultClass = "tdg.ui.menusystem.options.DropDownMenuOption";
    using Callback = std::function<void(CDropDownMenuOption&)>;
    ~CDropDownMenuOption() override;
    void CreateASObject(CMenuScaleformData* renderData, const char* className) override;
    void FillASObject(CMenuScaleformData* renderData, i32 player) override;
    // Up and down move the highlight while open; select opens, then
    // confirms and closes; back closes and restores the confirmed item.
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    bool m_bOpen = false;
    AttributeTextArray m_aItems;  // "Values"
    u32 m_uHighlighted = 0;
    u32 m_uChosen = 0;
    Callback m_onSelected;  // called when an item is confirmed

private:
    void Refresh(i32 player);
};

class CCheckBoxMenuOption : public CQBLiveMenuOption {
    ENGINE_TYPE(CCheckBoxMenuOption)
public:
    static constexpr const char* kDefaultClass = "tdg.ui.menusystem.options.CheckBoxMenuOption";
    ~CCheckBoxMenuOption() override;
    void CreateASObject(CMenuScaleformData* renderData, const char* className) override;
    void FillASObject(CMenuScaleformData* renderData, i32 player) override;

    bool m_bTicked = false;  // set by the owning menu
};

// A text value with a prompt and an optional mask. The owning menu starts
// the editing (sets active); a select or back that reaches the option ends it.
class CTextInputMenuOption : public CQBLiveMenuOption {
    ENGINE_TYPE(CTextInputMenuOption)
public:
    static constexpr const char* kDefaultClass = "tdg.ui.menusystem.options.TextInputMenuOption";
    ~CTextInputMenuOption() override;
    void CreateASObject(CMenuScaleformData* renderData, const char* className) override;
    void FillASObject(CMenuScaleformData* renderData, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    bool m_bActive = false;
    bool m_bMasked = false;      // "Masked"
    u32 m_uMaxLength = 0xFFFFFFFFu;  // "Max Length"; all ones: no limit
    CFixedString<128> m_szValue;
    CFixedString<128> m_szPrompt;  // "Prompt"
};
