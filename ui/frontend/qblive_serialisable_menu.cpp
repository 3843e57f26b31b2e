/*
 * Makes menus from records that name a Flash movie, and moves a menu's controller focus between
 * ports. CreateMenu fills in missing class names, lets the base build the menu, then binds the
 * Flash render data to the movie. Gaining or losing focus first sets the port of the player's
 * stack, then tells the movie member.
 */
#include "ui/frontend/qblive_serialisable_menu.h"

#include "core/type/field_descriptor.h"
#include "core/type/object_cast.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/menus/menu_system.h"

namespace {

CMenuScaleformData* FlashDataOf(const CMenu* menu) {
    return menu ? ObjectAs<CMenuScaleformData>(menu->GetRenderData()) : nullptr;
}

void DeclareMenuRecordFields(FieldList& f) {
    Fields::Text(f, "Scaleform Movie", &CQBLiveSerialisableMenu::scaleformMovie);
    Fields::Text(f, "Scaleform Member", &CQBLiveSerialisableMenu::scaleformMember);
}

}  // namespace

ENGINE_REGISTER_TYPE(CQBLiveSerialisableMenu, &CSerialisableMenu::s_TypeInfo, 0,
                     &MakeInstance<CQBLiveSerialisableMenu>, &DeclareMenuRecordFields);
ENGINE_REGISTER_TYPE(CQBLiveMultiFocusMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CQBLiveMultiFocusMenu>,
                     &DeclareNoFields);

CMenu* CQBLiveSerialisableMenu::CreateMenu() {
    const bool hasMovie = scaleformMovie.Length() != 0;
    // Both defaults must be in place before the base CreateMenu runs. They are written into the
    // record itself, so they remain for later calls.
    if (renderData.Length() == 0 && hasMovie) renderData.Assign(kFlashRenderData);
    if (audioData.Length() == 0) audioData.Assign(kDefaultAudioData);
    CMenu* menu = CSerialisableMenu::CreateMenu();
    if (!menu || !hasMovie) return menu;
    // A record may name render data of its own that is not over Flash: it
    // has no movie to be bound to.
    if (CMenuScaleformData* data = FlashDataOf(menu)) data->Bind(scaleformMovie.c_str(), scaleformMember.c_str());
    return menu;
}

void CQBLiveMultiFocusMenu::SetStackPort(i32 port, i32 player) {
    // The range test guards the stack lookup; an unknown player or a menu without an owner changes
    // no port.
    if (!owner || player < 0 || player >= i32(kMenuPlayers)) return;
    owner->GetStack(player).port = port;
}

void CQBLiveMultiFocusMenu::TellMember(const char* method) {
    CMenuScaleformData* data = FlashDataOf(this);
    // Without Flash data or a valid member the call is skipped, but the port change made
    // beforehand stands.
    if (!data || !data->IsMemberValid()) return;
    data->GetMemberObject().Invoke(method);
}

void CQBLiveMultiFocusMenu::GainFocus(i32 port, i32 player) {
    SetStackPort(port, player);
    TellMember("gainFocus");
}

void CQBLiveMultiFocusMenu::LoseFocus(i32 player) {
    SetStackPort(CMenuStack::kPortNone, player);
    TellMember("loseFocus");
}
