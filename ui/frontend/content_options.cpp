/*
 * Implements menu options that mirror their state into Flash objects. CreateASObject makes the
 * object under a given or default class, and FillASObject, which needs that object to exist,
 * copies the members into it. The state lives on this side, so a change shows only after the next
 * fill. The drop-down and the text input also handle input, and blank the code of whatever they
 * use up so that the owning menu does not act on it too; the drop-down then asks for the refill
 * itself.
 */
#include "ui/frontend/content_options.h"

#include "core/type/field_descriptor.h"
#include "core/user/user_profile_registry.h"
#include "game/game.h"
#include "game/session/player_services.h"
#include "game/util/game_utils.h"
#include "ui/flash/menu_scaleform_data.h"

#include <cstdio>
#include <cstring>
#include <string>

using FlashKit::Value;

namespace {
// m_bIconVisible is not declared, so data can set the badge but not the icon.
void DeclareUnlockable(FieldList& l) {
    using C = CUnlockableMenuOption;
    Attributes::Declare<C>(l, "New", &C::m_bNew);
}
void DeclareDropDown(FieldList& l) {
    using C = CDropDownMenuOption;
    Attributes::Array<C>(l, "Values", &C::m_aItems);
}
// Only the form's setup is declared; the entered value and the editing state are left to code.
void DeclareTextInput(FieldList& l) {
    using C = CTextInputMenuOption;
    Attributes::Declare<C>(l, "Masked", &C::m_bMasked);
    Attributes::Declare<C>(l, "Prompt", &C::m_szPrompt);
    Attributes::Declare<C>(l, "Max Length", &C::m_uMaxLength);
}

// Null and the empty string both select the fallback.
const char* Or(const char* className, const char* fallback) {
    return className && *className ? className : fallback;
}

// The translation of the key; null when the string tables have none.
const char* TranslationOf(const char* key) {
    CGame* game = CGame::GetInstance();
    const char* text = game ? game->Translate(key) : CPlayerServices::Get().Translate(key);
    // A result equal to the key counts as untranslated, so that a caller can leave the text out
    // instead of showing a raw key such as STR_LEVEL_X.
    return text && std::strcmp(text, key) != 0 ? text : nullptr;
}

// Gives an empty string, never null, when there is no user or no name; the VIP card builds a
// std::string from the result, which null would break.
const char* PrimaryGamerTag() {
    const u32 user = CPlayerServices::Get().GetPrimaryUser();
    if (user == CPlayerServices::kNoUser) return "";
    const char* name = UserProfileRegistry::Get().GetUserName(user);
    return name ? name : "";
}

// Overwrites the code in the caller's input, so anything that still depends on the code must be
// read before this call.
bool Consume(SMenuInput* input) {
    input->code = SMenuInput::kNone;
    return true;
}
}  // namespace

// Every option here names CQBLiveMenuOption as its parent type and passes a factory plus the
// function that declares its own attributes; the two without any pass DeclareNoFields.
ENGINE_REGISTER_TYPE(CUnlockableMenuOption, &CQBLiveMenuOption::s_TypeInfo, 0, &MakeInstance<CUnlockableMenuOption>,
                     &DeclareUnlockable);
ENGINE_REGISTER_TYPE(CVIPAccessMenuOption, &CQBLiveMenuOption::s_TypeInfo, 0, &MakeInstance<CVIPAccessMenuOption>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CDropDownMenuOption, &CQBLiveMenuOption::s_TypeInfo, 0, &MakeInstance<CDropDownMenuOption>,
                     &DeclareDropDown);
ENGINE_REGISTER_TYPE(CCheckBoxMenuOption, &CQBLiveMenuOption::s_TypeInfo, 0, &MakeInstance<CCheckBoxMenuOption>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CTextInputMenuOption, &CQBLiveMenuOption::s_TypeInfo, 0, &MakeInstance<CTextInputMenuOption>,
                     &DeclareTextInput);

// ---- unlockable ----

CUnlockableMenuOption::~CUnlockableMenuOption() = default;

void CUnlockableMenuOption::CreateASObject(CMenuScaleformData* renderData, const char* className) {
    CQBLiveMenuOption::CreateASObject(renderData, Or(className, kDefaultClass));
}

// Unlike in the other options here, the own members are set before the base fills the object.
void CUnlockableMenuOption::FillASObject(CMenuScaleformData* renderData, i32 player) {
    const Value* o = GetASObject();
    o->SetMember("iconVisible", Value(m_bIconVisible));
    o->SetMember("isNew", Value(m_bNew));
    CQBLiveMenuOption::FillASObject(renderData, player);
}

// ---- VIP card ----

CVIPAccessMenuOption::~CVIPAccessMenuOption() { m_playerCard.SetUndefined(); }

// The base call comes first because the card is looked up in the object it creates. Afterwards
// m_playerCard holds either an object or null, never some other kind of value.
void CVIPAccessMenuOption::CreateASObject(CMenuScaleformData* renderData, const char* className) {
    CQBLiveMenuOption::CreateASObject(renderData, Or(className, kDefaultClass));
    m_playerCard.SetNull();
    if (!GetASObject()->GetMember("m_playerCard", &m_playerCard) || !m_playerCard.IsObject()) m_playerCard.SetNull();
}

void CVIPAccessMenuOption::FormatLevel(const char* format, u32 level, CFixedString<128>& out) {
    GameUtils::PlaceNumber(out, format, level, false);
}

void CVIPAccessMenuOption::FillASObject(CMenuScaleformData* renderData, i32 player) {
    CQBLiveMenuOption::FillASObject(renderData, player);
    const char* levelFormat = TranslationOf("STR_LEVEL_X");
    CFixedString<128> levelText;
    // Without a translated format the text is not built, and the card's subtitle below is left
    // untouched.
    if (levelFormat) FormatLevel(levelFormat, m_uLevel, levelText);

    char key[128];
    m_playerCard.SetMember("m_uLevel", Value::UInt(m_uLevel));
    m_playerCard.SetMember("m_uStatus", Value::UInt(0));
    // The status counts from 0 and the string keys from 1: status 0 gives STR_VIP_TIER_1. The key
    // itself is handed over, not its translation.
    std::snprintf(key, sizeof key, "STR_VIP_TIER_%u", m_uStatus + 1);
    m_playerCard.SetMember("m_szTitle", Value(key));
    if (levelFormat) m_playerCard.SetMember("m_szSubTitle", Value(levelText.c_str()));
    CFixedString<64> tag;
    // Cut to 63 bytes, which leaves room for the terminator in the 64.
    tag.Assign(std::string(PrimaryGamerTag()).substr(0, 63).c_str());
    m_playerCard.SetMember("m_szGamerTag", Value(tag.c_str()));
    m_playerCard.SetMember("m_szPlayerCardImageUrl", Value(""));

    const Value* o = GetASObject();
    std::snprintf(key, sizeof key, "STR_STATUS_%u", m_uStatus + 1);
    o->SetMember("m_sLevelGroupName", Value(key));
    o->SetMember("m_sLevelText", Value(levelText.c_str()));
    o->SetMember("m_sRankingText", Value("RANK: 20,346 - 500,000"));
}

// ---- drop-down ----

CDropDownMenuOption::~CDropDownMenuOption() = default;

void CDropDownMenuOption::CreateASObject(CMenuScaleformData* renderData, const char* className) {
    CQBLiveMenuOption::CreateASObject(renderData, Or(className, kDefaultClass));
}

void CDropDownMenuOption::FillASObject(CMenuScaleformData* renderData, i32 player) {
    CQBLiveMenuOption::FillASObject(renderData, player);
    const Value* o = GetASObject();
    Value list;
    if (o->GetMember("m_dropDownItems", &list) && list.IsObject()) {
        const u32 count = m_aItems.Count();
        // SetElement below only touches indices under count, so surplus entries have to go first:
        // with 5 old entries and 3 items, entries 3 and 4 would otherwise stay in the list.
        if (list.GetArraySize() > count) list.RemoveElements(count);
        for (u32 i = 0; i < count; ++i) {
            const char* t = m_aItems[i].c_str();
            // An item holds at most 259 characters.
            list.SetElement(i, Value(std::string(t ? t : "").substr(0, 259).c_str()));
        }
        o->SetMember("m_dropDownItems", list);
    }
    o->SetMember("m_active", Value(m_bOpen));
    const Value highlighted = Value::UInt(m_uHighlighted);
    // Invoked last, so that the index refers to the items just written.
    o->Invoke("highlightItem", nullptr, &highlighted, 1);
}

// Does nothing while the option has no Scaleform data; the new state then waits for a later fill.
void CDropDownMenuOption::Refresh(i32 player) {
    if (CMenuScaleformData* data = GetScaleformData()) data->UpdateOptions(player);
}

// While closed, only select is taken and the rest passes on, so the menu can still move between
// its options. While open, every code is consumed.
void CDropDownMenuOption::HandleInput(SMenuInput* input, i32 player, bool /*touch*/) {
    if (!input) return;
    switch (input->code) {
        case SMenuInput::kPrevious:
            if (!m_bOpen) return;
            Consume(input);
            if (m_uHighlighted > 0) --m_uHighlighted;
            Refresh(player);
            return;
        case SMenuInput::kNext:
            if (!m_bOpen) return;
            Consume(input);
            // The highlight stops at the ends instead of wrapping: with 3 items it goes from 1 to
            // 2 and stays there. Adding 1 on the left also keeps an empty list correct, where an
            // unsigned Count() - 1 would wrap.
            if (m_uHighlighted + 1 < m_aItems.Count()) ++m_uHighlighted;
            Refresh(player);
            return;
        case SMenuInput::kSelect:
            Consume(input);
            if (!m_bOpen) {
                m_bOpen = true;
            } else {
                // The choice is stored and the list closed before the callback, which therefore
                // sees the final state. Refresh runs afterwards and shows what the callback
                // changed, so the callback must not destroy this option.
                m_uChosen = m_uHighlighted;
                m_bOpen = false;
                if (m_onSelected) m_onSelected(*this);
            }
            Refresh(player);
            return;
        case SMenuInput::kBack:
            if (!m_bOpen) return;
            // Drops the unconfirmed move: with item 1 chosen and the highlight on 3, back returns
            // the highlight to 1.
            m_uHighlighted = m_uChosen;
            Consume(input);
            m_bOpen = false;
            Refresh(player);
            return;
        default:
            if (m_bOpen) Consume(input);
            return;
    }
}

// ---- tick box ----

CCheckBoxMenuOption::~CCheckBoxMenuOption() = default;

void CCheckBoxMenuOption::CreateASObject(CMenuScaleformData* renderData, const char* className) {
    CQBLiveMenuOption::CreateASObject(renderData, Or(className, kDefaultClass));
}

// The tick box handles no input of its own; the owner changes m_bTicked, and the movie learns of
// it here.
void CCheckBoxMenuOption::FillASObject(CMenuScaleformData* renderData, i32 player) {
    CQBLiveMenuOption::FillASObject(renderData, player);
    GetASObject()->SetMember("checked", Value(m_bTicked));
}

// ---- text input ----

CTextInputMenuOption::~CTextInputMenuOption() = default;

void CTextInputMenuOption::CreateASObject(CMenuScaleformData* renderData, const char* className) {
    CQBLiveMenuOption::CreateASObject(renderData, Or(className, kDefaultClass));
}

void CTextInputMenuOption::FillASObject(CMenuScaleformData* renderData, i32 player) {
    CQBLiveMenuOption::FillASObject(renderData, player);
    const Value* o = GetASObject();
    o->SetMember("m_string", Value(m_szValue.c_str()));
    o->SetMember("m_prompt", Value(m_szPrompt.c_str()));
    o->SetMember("m_masked", Value(m_bMasked));
}

void CTextInputMenuOption::HandleInput(SMenuInput* input, i32 /*player*/, bool /*touch*/) {
    if (!input) return;
    // On a locked or unavailable option select does not end the editing; it falls through to the
    // block below and is swallowed if editing is active.
    if (HasFlag(kAvailable) && !HasFlag(kLocked) && input->code == SMenuInput::kSelect) {
        // The select still reaches the menu, which takes the entered text.
        m_bActive = false;
        return;
    }
    // During editing every other code is swallowed, so the menu cannot navigate away; back also
    // ends the editing. The code is compared before Consume erases it. When inactive, the input
    // passes through unchanged.
    if (m_bActive) {
        m_bActive = input->code == SMenuInput::kBack ? false : m_bActive;
        Consume(input);
    }
}
