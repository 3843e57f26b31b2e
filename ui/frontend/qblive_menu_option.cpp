#include "ui/frontend/qblive_menu_option.h"

#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"

using FlashKit::Value;

ENGINE_REGISTER_TYPE(CQBLiveMenuOption, &CMenuOption::s_TypeInfo, 0, &MakeInstance<CQBLiveMenuOption>,
                     &DeclareNoFields);

CQBLiveMenuOption::~CQBLiveMenuOption() { m_asObject.SetUndefined(); }

void CQBLiveMenuOption::CreateASObject(CMenuScaleformData* renderData, const char* className) {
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
    m_asObject.SetMember("m_uUnlockLevel", Value::UInt(m_uUnlockLevel));
}
