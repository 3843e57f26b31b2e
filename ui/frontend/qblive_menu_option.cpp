/*
 * Gives front-end menu options a counterpart object inside the menu's Flash movie. When a menu is
 * built, the option checks that both its record and the menu's render data are of the expected
 * kinds, then makes the object and remembers the render data. Filling copies flags, texts and
 * unlock level into that object and does nothing while there is none. The record side hands out
 * the option itself.
 */
#include "ui/frontend/qblive_menu_option.h"

#include "core/type/object_cast.h"
#include "core/type/field_descriptor.h"
#include "game/component/component_fields.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"

using FlashKit::Value;

namespace {
void DeclarePopupOptionFields(FieldList& f) {
    f.PushBack(new ComponentFields::TOwnedObjectField<CQBLivePopupMenuOption, CDialogOption>(
        "Popup Option Class", &CQBLivePopupMenuOption::dialogOption));
}

void DeclareOptionRecordFields(FieldList& f) {
    Fields::Text(f, "ActionScript Class", &CQBLiveSerialisableMenuOption::actionScriptClass);
}
}  // namespace

ENGINE_REGISTER_TYPE(CQBLiveMenuOption, &CMenuOption::s_TypeInfo, 0, &MakeInstance<CQBLiveMenuOption>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CQBLivePopupMenuOption, &CQBLiveMenuOption::s_TypeInfo, 0,
                     &MakeInstance<CQBLivePopupMenuOption>, &DeclarePopupOptionFields);
ENGINE_REGISTER_TYPE(CQBLiveSerialisableMenuOption, &CSerialisableMenuOption::s_TypeInfo, 0,
                     &MakeInstance<CQBLiveSerialisableMenuOption>, &DeclareOptionRecordFields);

CQBLiveMenuOption::~CQBLiveMenuOption() {
    m_asObject.SetUndefined();
    content.Release();
}

void CQBLiveMenuOption::OnMenuBuilt(const CSerialisableMenuOption* definition, CMenu* menu) {
    const auto* record = ObjectAs<CQBLiveSerialisableMenuOption>(definition);
    CMenuScaleformData* data = menu ? ObjectAs<CMenuScaleformData>(menu->GetRenderData()) : nullptr;
    if (record && data) CreateASObject(data, record->actionScriptClass.c_str());
}

void CQBLiveMenuOption::CreateASObject(CMenuScaleformData* renderData, const char* className) {
    // Stored before the null test, so a null argument also clears the remembered pointer, while
    // m_asObject stays as it was.
    m_pRenderData = renderData;
    if (!renderData) return;
    const u32 movieId = renderData->GetMovieId();
    CScaleformManager::CreateObject(&movieId, &m_asObject, className && *className ? className : kDefaultClass);
}

void CQBLiveMenuOption::FillASObject(CMenuScaleformData* /*renderData*/, i32 /*player*/) {
    if (!m_asObject.IsObject()) return;
    m_asObject.SetMember("m_bVisible", Value(HasFlag(kVisible)));
    m_asObject.SetMember("m_bAvailable", Value(HasFlag(kAvailable)));
    m_asObject.SetMember("m_bLocked", Value(HasFlag(kLocked)));
    m_asObject.SetMember("m_szText", Value(text.c_str()));
    m_asObject.SetMember("m_szSubText", Value(subText.c_str()));
    // Until SetUnlockLevel is called this writes the initial ~0u, which is 4294967295.
    m_asObject.SetMember("m_uUnlockLevel", Value::UInt(m_uUnlockLevel));
}

CQBLivePopupMenuOption::~CQBLivePopupMenuOption() { delete dialogOption; }

CMenuOption* CQBLiveSerialisableMenuOption::CreateOption() {
    if (devOnly) return nullptr;
    CMenuOption* option = optionClass ? optionClass : new CQBLiveMenuOption();
    // The caller owns the object from here on, so the record must let go of it. A second call on
    // the same record finds null and makes a plain CQBLiveMenuOption.
    optionClass = nullptr;
    return option;
}
