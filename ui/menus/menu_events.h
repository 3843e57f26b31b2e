#pragma once
// The payloads menus post: "EVENT_ENTERED_MENU" (and the menu's own
// "EVENT_FE_MENU_<ID>_ENTERED") and the breadcrumb shown and hidden with a
// menu.
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/type/object.h"
#include "core/type/type_info.h"

class CMenu;
class CMenuSystem;

class CMenuEnteredEventData : public IObject {
    ENGINE_TYPE(CMenuEnteredEventData)
public:
    CMenuEnteredEventData() = default;
    CMenuEnteredEventData(CMenuSystem* system, CMenu* entered, i32 playerIndex, const char* id)
        : menuSystem(system), menu(entered), player(playerIndex), menuId(id) {}

    CMenuSystem* menuSystem = nullptr;
    CMenu* menu = nullptr;
    i32 player = -1;
    const char* menuId = nullptr;  // "MenuID": the entered menu's own text
};

class CMenuBreadcrumbEventData : public IObject {
    ENGINE_TYPE(CMenuBreadcrumbEventData)
public:
    CFixedString<128> header;
    CFixedString<128> text;
    u8 flag = 0;
};
