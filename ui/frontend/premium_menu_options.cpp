/*
 * Turns the data held by the premium-show menu options into members of the Flash objects that
 * stand for them. Each option first has its object made, with the type's default class as the
 * fallback name, and is filled later. A fill runs the base option's fill before anything else;
 * those that add members then stop if there is no object, and otherwise write the fields under
 * fixed names. Menus must set the fields before the fill, as a field changed afterwards is not
 * written until the next one.
 */
#include "ui/frontend/premium_menu_options.h"

#include "core/type/field_descriptor.h"
#include "game/game.h"
#include "game/game_host.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/option_text.h"
#include "ui/frontend/ui_unlock_levels.h"

using FlashKit::Value;

namespace {
constexpr u32 kPremiumShowUnlockEntry = 10;

// Without a game, or with a game UI that is absent or of another type, the pointer is null and the
// result is kNoLevel, so callers need no check of their own.
u32 UnlockLevelOf(u32 entry) {
    CGame* game = CGame::GetInstance();
    auto* ui = game ? dynamic_cast<CGameUI*>(game->GetGameUI()) : nullptr;
    return ui ? ui->GetUIUnlockLevel(entry) : CUIUnlockLevels::kNoLevel;
}
}  // namespace

ENGINE_REGISTER_TYPE(CPremiumMenuOption, &CQBLiveMenuOption::s_TypeInfo, 0, &MakeInstance<CPremiumMenuOption>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CPremiumShowMenuOption, &CQBLiveMenuOption::s_TypeInfo, 0,
                     &MakeInstance<CPremiumShowMenuOption>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CEntryRequirementMenuOption, &CQBLiveMenuOption::s_TypeInfo, 0,
                     &MakeInstance<CEntryRequirementMenuOption>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CPremiumPrizeMenuOption, &CQBLiveMenuOption::s_TypeInfo, 0,
                     &MakeInstance<CPremiumPrizeMenuOption>, &DeclareNoFields);

// ---- a show in the list of shows ----

CPremiumMenuOption::~CPremiumMenuOption() = default;

void CPremiumMenuOption::CreateASObject(CMenuScaleformData* renderData, const char* className) {
    CQBLiveMenuOption::CreateASObject(renderData, OptionText::ClassOr(className, kDefaultClass));
}

// The show's own members are written by the premium-show menus' fill.
void CPremiumMenuOption::FillASObject(CMenuScaleformData* renderData, i32 player) {
    CQBLiveMenuOption::FillASObject(renderData, player);
}

// ---- a show's programme tile ----

CPremiumShowMenuOption::~CPremiumShowMenuOption() = default;

void CPremiumShowMenuOption::CreateASObject(CMenuScaleformData* renderData, const char* className) {
    CQBLiveMenuOption::CreateASObject(renderData, OptionText::ClassOr(className, kDefaultClass));
}

void CPremiumShowMenuOption::FillASObject(CMenuScaleformData* renderData, i32 player) {
    CQBLiveMenuOption::FillASObject(renderData, player);
    const Value* o = GetASObject();
    if (!o->IsObject()) return;
    o->SetMember("m_bCompleted", Value(m_bCompleted));
    o->SetMember("m_uCostToSkip", Value::UInt(m_uCostToSkip));
    o->SetMember("m_szArtistName", Value(m_szArtistName.c_str()));
    o->SetMember("m_uProgrammeId", Value::UInt(m_uProgrammeId));
    o->SetMember("m_bPlayUnlockAnim", Value(m_bPlayUnlockAnim));
    // Not a field of the option: looked up anew at each fill, so the tile gets the level that
    // holds at that moment.
    o->SetMember("m_uUnlockLevel", Value::UInt(UnlockLevelOf(kPremiumShowUnlockEntry)));
    o->SetMember("m_bNew", Value(m_bNew));
}

// ---- one entry requirement ----

CEntryRequirementMenuOption::~CEntryRequirementMenuOption() { m_requirementContent.Release(); }

void CEntryRequirementMenuOption::CreateASObject(CMenuScaleformData* renderData, const char* className) {
    CQBLiveMenuOption::CreateASObject(renderData, OptionText::ClassOr(className, kDefaultClass));
}

void CEntryRequirementMenuOption::FillASObject(CMenuScaleformData* renderData, i32 player) {
    CQBLiveMenuOption::FillASObject(renderData, player);
    const Value* o = GetASObject();
    // An option that still has no requirement keeps only what the base fill wrote, so blank texts
    // and a zero cost are not written for it.
    if (!o->IsObject() || m_uRequirementKey == kNoRequirement) return;
    o->SetMember("m_bCompleted", Value(m_bCompleted));
    o->SetMember("m_uCostToSkip", Value::UInt(m_uCostToSkip));
    o->SetMember("m_szArtistName", Value(m_szArtistName.c_str()));
    o->SetMember("m_szTrackName", Value(m_szTrackName.c_str()));
    o->SetMember("m_szAlbumArtURL", Value(m_szAlbumArtUrl.c_str()));
}

// ---- a show's prizes ----

CPremiumPrizeMenuOption::~CPremiumPrizeMenuOption() = default;

void CPremiumPrizeMenuOption::CreateASObject(CMenuScaleformData* renderData, const char* className) {
    CQBLiveMenuOption::CreateASObject(renderData, OptionText::ClassOr(className, kDefaultClass));
}

// Fills the array from the front and keeps the count within kMaxDetails, which keeps the loop in
// FillASObject inside the array. With two held, another goes to index 2 and returns true; the next
// changes nothing.
bool CPremiumPrizeMenuOption::AppendDetail(const SPremiumPrizeDetail& detail) {
    if (m_uDetailCount >= kMaxDetails) return false;
    m_aDetails[m_uDetailCount++] = detail;
    return true;
}

void CPremiumPrizeMenuOption::FillASObject(CMenuScaleformData* renderData, i32 player) {
    CQBLiveMenuOption::FillASObject(renderData, player);
    const Value* o = GetASObject();
    if (!o->IsObject() || !renderData) return;
    // Written before the details, so the visibility reaches the object even when the vector cannot
    // be made.
    o->SetMember("m_bVisible", Value(m_bPrizeVisible));
    const u32 movie = renderData->GetMovieId();
    Value details;
    if (!CScaleformManager::CreateObject(&movie, &details, "Vector.<tdg.qbtv.premium.options.PremiumPrizeDetail>"))
        return;
    for (u32 i = 0; i < m_uDetailCount; ++i) {
        const SPremiumPrizeDetail& d = m_aDetails[i];
        Value entry;
        // A detail whose object cannot be made is left out, so the vector may be shorter than the
        // count.
        if (!CScaleformManager::CreateObject(&movie, &entry, "tdg.qbtv.premium.options.PremiumPrizeDetail")) continue;
        entry.SetMember("m_sImageURL", Value(d.imageUrl.c_str()));
        entry.SetMember("m_sInfo", Value(d.info.c_str()));
        entry.SetMember("m_sBoostText", Value(d.boostText.c_str()));
        entry.SetMember("m_bIsBoost", Value(d.isBoost));
        entry.SetMember("m_eType", Value::Int(d.type));
        details.PushBack(entry);
    }
    // With no details an empty vector is set, which replaces that of an earlier fill.
    o->SetMember("m_vDetails", details);
}
