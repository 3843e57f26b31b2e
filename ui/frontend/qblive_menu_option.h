#pragma once
// The option base of the front-end menus: an option with an ActionScript
// object in its menu's movie, into which it writes its common members when
// the menu's render data builds the movie's option list.
#include "platform/flash/flash_kit.h"
#include "ui/menus/menu.h"

class CMenuScaleformData;

class CQBLiveMenuOption : public CMenuOption {
    ENGINE_TYPE(CQBLiveMenuOption)
public:
    static constexpr const char* kDefaultClass = "tdg.ui.menusystem.MenuOption";

    CQBLiveMenuOption() = default;
    ~CQBLiveMenuOption() override;

    // Makes the option's object in the render data's movie: of the named
    // class, or the default one for a null or empty name.
    virtual void CreateASObject(CMenuScaleformData* renderData, const char* className);
    // Writes the common members; option classes call it before their own.
    virtual void FillASObject(CMenuScaleformData* renderData, i32 player);

    FlashKit::Value* GetASObject() { return &m_asObject; }
    void ReleaseASObject() { m_asObject.SetNull(); }
    void SetUnlockLevel(u32 level) { m_uUnlockLevel = level; }
    CMenuScaleformData* GetScaleformData() const { return m_pRenderData; }

private:
    CMenuScaleformData* m_pRenderData = nullptr;  // not owned
    FlashKit::Value m_asObject = FlashKit::Value::Null();
    u32 m_uUnlockLevel = ~0u;
};
