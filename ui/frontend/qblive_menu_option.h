#pragma once
// The option base of the front-end menus: an option with an ActionScript
// object in its menu's movie, into which it writes its common members when
// the menu's render data builds the movie's option list. A popup option
// also carries the dialog option that stands for it in its popup's dialog.
#include "game/payload/content_handle.h"
#include "platform/flash/flash_kit.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu.h"
#include "ui/menus/menu_definitions.h"

class CAct;
class CFestival;
class CMenuScaleformData;

class CQBLiveMenuOption : public CMenuOption {
    ENGINE_TYPE(CQBLiveMenuOption)
public:
    static constexpr const char* kDefaultClass = "tdg.ui.menusystem.MenuOption";

    CQBLiveMenuOption() = default;
    ~CQBLiveMenuOption() override;

    // With a front-end option record and a menu drawn over Flash, makes the
    // option's object in the menu's movie, of the record's class.
    void OnMenuBuilt(const CSerialisableMenuOption* definition, CMenu* menu) override;
    // Makes the option's object in the render data's movie: of the named
    // class, or the default one for a null or empty name.
    virtual void CreateASObject(CMenuScaleformData* renderData, const char* className);
    // Writes the common members; option classes call it before their own.
    virtual void FillASObject(CMenuScaleformData* renderData, i32 player);

    FlashKit::Value* GetASObject() { return &m_asObject; }
    void ReleaseASObject() { m_asObject.SetNull(); }
    void SetUnlockLevel(u32 level) { m_uUnlockLevel = level; }
    u32 GetUnlockLevel() const { return m_uUnlockLevel; }
    CMenuScaleformData* GetScaleformData() const { return m_pRenderData; }

    ContentHandle content;  // an image for option classes
    // The festival or act the option stands for (not owned), or null.
    CFestival* festival = nullptr;
    CAct* act = nullptr;

private:
    CMenuScaleformData* m_pRenderData = nullptr;  // not owned
    FlashKit::Value m_asObject = FlashKit::Value::Null();
    u32 m_uUnlockLevel = ~0u;
};

class CQBLivePopupMenuOption : public CQBLiveMenuOption {
    ENGINE_TYPE(CQBLivePopupMenuOption)
public:
    CQBLivePopupMenuOption() = default;
    ~CQBLivePopupMenuOption() override;

    // "Popup Option Class": owned; null when the definition names none.
    CDialogOption* GetDialogOption() const { return dialogOption; }

    CDialogOption* dialogOption = nullptr;
};

// The front-end option record: its "ActionScript Class" names the class of
// the option's object (empty: the default class).
class CQBLiveSerialisableMenuOption : public CSerialisableMenuOption {
    ENGINE_TYPE(CQBLiveSerialisableMenuOption)
public:
    // No option for a development-only record; else the "Class" object (now
    // the caller's) or a new CQBLiveMenuOption. The object of the named
    // class is made later, when the option is built into its menu.
    CMenuOption* CreateOption() override;

    CFixedString<256> actionScriptClass;
};
