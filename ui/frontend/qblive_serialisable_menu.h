#pragma once
// The front end's menu record, which makes a menu drawn by a member of a
// named Flash movie with event-driven navigation sounds, and the menu base
// whose stacks are handed to, and taken from, a controller port.
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/type/object.h"
#include "core/type/type_info.h"
#include "ui/menus/menu.h"
#include "ui/menus/menu_definitions.h"

class CQBLiveSerialisableMenu : public CSerialisableMenu {
    ENGINE_TYPE(CQBLiveSerialisableMenu)
public:
    static constexpr const char* kFlashRenderData = "CMenuScaleformData";
    static constexpr const char* kDefaultAudioData = "CMenuEventAudioData";

    // With a movie named and no render data class, the menu is drawn over
    // Flash; with no audio data class it plays the event sounds. The menu's
    // Flash render data is then bound to the movie and the member.
    CMenu* CreateMenu() override;

    CFixedString<128> scaleformMovie;   // "Scaleform Movie": the movie's file
    CFixedString<128> scaleformMember;  // "Scaleform Member": empty for the movie's root
};

class CQBLiveMultiFocusMenu : public CMenu {
    ENGINE_TYPE(CQBLiveMultiFocusMenu)
public:
    CQBLiveMultiFocusMenu() = default;
    ~CQBLiveMultiFocusMenu() override = default;

    // The player's stack polls the port, and the member hears "gainFocus".
    virtual void GainFocus(i32 port, i32 player);
    // The player's stack polls no port, and the member hears "loseFocus".
    virtual void LoseFocus(i32 player);

private:
    void SetStackPort(i32 port, i32 player);
    void TellMember(const char* method);
};
