/*
 * Runs a menu for up to four players: navigation input moves a per-player highlight, and
 * selections become pending transitions or posted events. The highlight also decides which other
 * menu is shown as a preview. OnOptionHighlighted and OnExit start closing a preview that is left,
 * while UpdateAlways removes it once it has faded and builds the next one. The two sides meet
 * through highlight, previousHighlight and the render data's closing and visible states, so
 * previousHighlight has to be right before OnOptionHighlighted runs. Drawing and sound go to
 * optional data objects, and a menu without them still navigates.
 */
#include "ui/menus/menu.h"

#include "core/event/event_manager.h"
#include "core/string/text_utils.h"
#include "core/type/field_descriptor.h"
#include "game/types/gameplay_fields.h"
#include "ui/menus/menu_events.h"
#include "ui/menus/menu_system.h"

#include <algorithm>
#include <cstring>

namespace {


// The payloads posted from here are locals of the calling method, so a listener must not keep the
// pointer after that method returns.
void PostPayload(const char* name, IObject* payload) {
    EventManager::Instance().Post(CEventName(name), SEventArg::Payload(payload, kEventArgPayload2));
}

void PostPlain(const char* name) { EventManager::Instance().Post(CEventName(name), EventArgNone); }

// "EVENT_FE_MENU_<ID>_<what>", upper-cased.
void PostMenuEvent(const char* format, const char* id, IObject* payload) {
    CFixedString<128> name;
    FormatFixedString128(name, format, id);
    // Upper-cased after formatting so that the id is covered too: an id of "main" gives
    // EVENT_FE_MENU_MAIN_ENTERED.
    MakeUpperUtf8(name);
    if (payload)
        PostPayload(name.c_str(), payload);
    else
        PostPlain(name.c_str());
}

}  // namespace

ENGINE_REGISTER_TYPE(CMenuOption, nullptr, 0, &MakeInstance<CMenuOption>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CMenu, nullptr, 0, &MakeInstance<CMenu>, &DeclareNoFields);

// Abstract bases: known by name for class tests, never created.
ENGINE_REGISTER_TYPE(IRenderData, nullptr, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(IAudioData, nullptr, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(IRenderPlugin, nullptr, 1, &MakeNothing, &DeclareNoFields);
// This type and the next name their base's type info, matching their C++ inheritance; the other
// registrations pass null there.
ENGINE_REGISTER_TYPE(IMenuRenderData, &IRenderData::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(IMenuAudioData, &IAudioData::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(IUIParticleSystemInstance, nullptr, 1, &MakeNothing, &DeclareNoFields);

// ---------------------------------------------------------------- options

CMenuOption::~CMenuOption() {
    // Borrowed text belongs to whoever passed it in, so it is freed only when the flag marks it as
    // the option's own copy.
    if (flags & kOwnsCustomData) delete[] m_pCustomData;
}

void CMenuOption::OnMenuBuilt(const CSerialisableMenuOption*, CMenu*) {}

void CMenuOption::HandleInput(SMenuInput*, i32, bool) {}

// Copying null text takes the borrowed branch and leaves the option with no data. Borrowed text
// must outlive its use here, because GetCustomData hands out the same pointer.
void CMenuOption::SetCustomData(const char* text, bool copy) {
    if (flags & kOwnsCustomData) delete[] m_pCustomData;
    m_pCustomData = nullptr;
    if (copy && text) {
        const size_t n = std::strlen(text) + 1;
        m_pCustomData = new char[n];
        std::memcpy(m_pCustomData, text, n);
        flags |= kOwnsCustomData;
    } else {
        // The bit has to go, or the destructor would free memory the option does not own. With
        // flags 0x13 the mask 0xEF leaves 0x03, visible and available.
        flags &= u8(~kOwnsCustomData);
        m_pCustomData = const_cast<char*>(text);
    }
}

// ---------------------------------------------------------------- menu

CMenu::~CMenu() {
    ClearOptions();
    m_options.Release();
    m_transitions.clear();
    // Particles go before the render data, which BindData may have attached them to.
    for (IUIParticleSystemInstance* p : m_particles) delete p;
    m_particles.Release();
    delete m_pAudioData;
    delete m_pRenderData;
    m_pAudioData = nullptr;
    m_pRenderData = nullptr;
    m_uLegendCount = 0;
}

// Options are paired with their definitions by position, so this has to run before the options are
// reordered or taken out.
void CMenu::InitOptions(const CSerialisableMenu* definition) {
    for (u32 i = 0; i < m_options.Count(); ++i)
        m_options[i]->OnMenuBuilt(GetMenuDefinitionOption(definition, i), this);
}

// Call it once the render data and the particles are both in place. A particle added later is not
// attached, and a render data object set later has no owner until this runs again.
void CMenu::BindData() {
    if (!m_pRenderData) return;
    m_pRenderData->owner = this;
    for (IUIParticleSystemInstance* p : m_particles) p->AttachToRenderData(m_pRenderData);
}

void CMenu::Update(f32, i32) {}

void CMenu::Render(i32 player) {
    if (m_pRenderData) m_pRenderData->Render(player);
}

void CMenu::PopulateOptions(i32 player) {
    if (m_pRenderData) m_pRenderData->PopulateOptions(player);
}

void CMenu::UpdateOptions(i32 player) {
    if (m_pRenderData) m_pRenderData->UpdateOptions(player);
}

// Items are appended to what the legend already holds, so a rebuild needs ClearLegend first. The
// back button appears only for a valid player whose stack depth is not 0.
void CMenu::SetupLegend(i32 player) {
    AddLegendItem("Header_Guitar", "");
    AddLegendItem("Header_TV", "");
    AddLegendItem("Header_Connect", "");
    AddLegendItem("1", "STR_SELECT");
    if (owner && IsMenuPlayer(player) && owner->GetStack(player).depth != 0) AddLegendItem("2", "STR_BACK");
}

void CMenu::CreateRenderMember() {
    if (m_pRenderData) m_pRenderData->CreateMember();
}

void CMenu::OnPreviewHidden(i32) {}

void CMenu::OnEnter(CMenu* fromMenu, i32 player) {
    if (!IsMenuPlayer(player)) return;
    // With -1 no option counts as just left, so the highlight call below closes no preview. It
    // also differs from any real index, which lets UpdateAlways build the highlighted option's
    // preview.
    previousHighlight[player] = -1;
    highlight[player] = AdjustHighlight(highlight[player]);
    OnOptionHighlighted(i32(highlight[player]), player, false);

    if (m_pRenderData) m_pRenderData->Enter(fromMenu, player);
    if (m_pAudioData) m_pAudioData->OnMenuEntered(fromMenu, player);

    entryValue = -1;
    // No loop of two: a menu is never its own origin, nor its origin's.
    if (fromMenu && fromMenu != this && fromMenu->enteredFrom != this) enteredFrom = fromMenu;

    if (postEvents) {
        CMenuEnteredEventData entered(owner, this, player, id.c_str());
        PostPayload("EVENT_ENTERED_MENU", &entered);
        PostMenuEvent("EVENT_FE_MENU_%s_ENTERED", id.c_str(), &entered);
    }

    // The breadcrumb and watermark events are posted even while postEvents is 0.
    CMenuBreadcrumbEventData crumb;
    crumb.header = crumbHeader;
    crumb.text = crumbText.IsEmpty() ? title : crumbText;
    PostPayload("EVENT_QBTV_MENU_SHOW_BREADCRUMB", &crumb);

    // One of the two is posted on every entry, so the state left by the menu before is
    // overwritten.
    PostPlain(premiumWatermark ? "EVENT_QBTV_SHOW_PREMIUM" : "EVENT_QBTV_HIDE_PREMIUM");
}

void CMenu::OnExit(CMenu* toMenu, i32 player) {
    if (!IsMenuPlayer(player)) return;
    if (postEvents) {
        PostPlain("EVENT_EXIT_MENU");
        PostMenuEvent("EVENT_FE_MENU_%s_EXITED", id.c_str(), nullptr);
    }
    // When another menu follows, its own OnEnter settles the watermark, so it is hidden here only
    // when none does.
    if (premiumWatermark && !toMenu) PostPlain("EVENT_QBTV_HIDE_PREMIUM");

    if (m_pRenderData) m_pRenderData->Exit(toMenu, player);
    if (m_pAudioData) m_pAudioData->OnMenuExited(toMenu, player);

    // Making both indices equal stops UpdateAlways from building or updating the preview again
    // until the highlight moves or OnEnter resets the previous one to -1.
    previousHighlight[player] = i32(highlight[player]);

    // The preview of the highlighted option closes unless it is where we go.
    const CMenuOption* o = GetOption(highlight[player]);
    // The mask is 0x23, and the comparison below needs all three bits. HasFlag would accept any
    // one of them: flags of 0x21, visible with a preview but not available, must fail.
    constexpr u8 kPreviewed = CMenuOption::kVisible | CMenuOption::kAvailable | CMenuOption::kShowPreview;
    if (!o || (o->flags & kPreviewed) != kPreviewed || o->transition.name == MenuNames::kInvalid) return;
    CMenu* preview = FindMenuOfOption(o);
    if (!preview || preview == toMenu) return;
    preview->OnPreviewHidden(player);
    IMenuRenderData* data = preview->GetRenderData();
    if (data && data->IsVisible()) {
        // Marks the preview for the polling in IsOutroFinished and UpdateAlways, which remove its
        // member once it is no longer visible.
        data->SetPreviewClosing(true);
        data->PlayPreviewOutro(this, player);
        data->Exit(this, player);
    }
}

void CMenu::PlayIntro(CMenu* fromMenu, i32 player) {
    if (m_pRenderData) m_pRenderData->PlayIntro(fromMenu, player);
}

void CMenu::PlayOutro(CMenu* toMenu, i32 player) {
    if (m_pRenderData) m_pRenderData->PlayOutro(toMenu, player);
}

void CMenu::OnOptionSelected(i32 index, i32) {
    if (m_pRenderData) m_pRenderData->OnOptionSelected(index);
    // The index goes through u32 so that it is not sign-extended: -1 arrives as 0xFFFFFFFF, also
    // where uptr has 64 bits.
    EventManager::Instance().Post(CEventName("EVENT_FE_OPTION_SELECTED"),
                                  SEventArg{kEventArgInteger, 0, uptr(u32(index))});
}

// Callers store the option being left in previousHighlight first; the difference between it and
// index decides which preview closes. Nothing is built here, as UpdateAlways does that on a later
// frame.
void CMenu::OnOptionHighlighted(i32 index, i32 player, bool touch) {
    if (!m_pRenderData || !IsMenuPlayer(player)) return;
    const i32 previous = previousHighlight[player];
    const CMenuOption* now = index >= 0 ? GetOption(u32(index)) : nullptr;
    for (u32 u = 0; u < m_options.Count(); ++u) {
        const CMenuOption* o = m_options[u];
        if (!o->HasFlag(CMenuOption::kVisible)) continue;
        if (!o->HasFlag(CMenuOption::kShowPreview) || o->transition.name == MenuNames::kInvalid) continue;
        CMenu* preview = FindMenuOfOption(o);
        if (!preview) continue;
        IMenuRenderData* data = preview->GetRenderData();
        // A preview still fading out is dropped so it can be built again.
        if (i32(u) == index && previous != -1 && data && data->IsVisible()) data->RemoveMember(this, player);
        if (previous != -1 && i32(u) == previous) {
            preview->OnPreviewHidden(player);
            // Fetched again because OnPreviewHidden is virtual and an override may have replaced
            // the render data.
            data = preview->GetRenderData();
            // No outro plays when the old and new options name the same transition, which includes
            // highlighting the same option again.
            if (data && data->IsVisible() && (!now || now->transition.name != o->transition.name)) {
                data->SetPreviewClosing(true);
                data->PlayPreviewOutro(this, player);
                data->Exit(this, player);
            }
        }
    }
    // An empty menu has highlight 0, so index 0 can arrive here with no option behind it.
    m_pRenderData->HighlightOption(index, touch);
}

void CMenu::OnIntroComplete(CMenu* menu, i32 player) {
    if (m_pRenderData) m_pRenderData->OnIntroComplete(menu, player);
    if (m_pAudioData) m_pAudioData->OnIntroComplete();
}

// Decides whether the menu disappears after its outro. It stays visible when its render data does
// not manage visibility, when the next menu is an overlay drawn above it, or when it is the next
// menu's highlighted preview.
void CMenu::OnOutroComplete(CMenu* nextMenu, i32 player) {
    bool hide = m_pRenderData ? m_pRenderData->GetAutoSetVisibility() : false;
    if (nextMenu && IsMenuPlayer(player)) {
        // Kept visible as the preview of the option now highlighted there.
        const CMenuOption* o = nextMenu->GetOption(nextMenu->highlight[player]);
        if (o && o->HasFlag(CMenuOption::kShowPreview) && o->transition.name != MenuNames::kInvalid &&
            nextMenu->FindMenuOfOption(o) == this)
            hide = false;
    }
    if (m_pRenderData) {
        m_pRenderData->OnOutroComplete(nextMenu, player);
        if ((!nextMenu || !nextMenu->overlay) && hide) m_pRenderData->SetVisible(false);
    }
    if (m_pAudioData) m_pAudioData->OnOutroComplete();
}

// Without render data there is no animation to wait for, so the intro counts as finished at once.
bool CMenu::IsIntroFinished() { return m_pRenderData ? m_pRenderData->IsIntroFinished() : true; }

// Polling this has a side effect: a closing preview that has become invisible is removed here.
// Removal clears its closing flag, so the next poll skips the block and depends on the menu's own
// outro alone.
bool CMenu::IsOutroFinished(i32 player) {
    if (IsMenuPlayer(player)) {
        const CMenuOption* o = GetOption(highlight[player]);
        CMenu* preview = o && o->HasFlag(CMenuOption::kShowPreview) ? FindMenuOfOption(o) : nullptr;
        IMenuRenderData* data = preview ? preview->GetRenderData() : nullptr;
        if (data && data->IsPreviewClosing()) {
            if (data->IsVisible()) return false;
            data->RemoveMember(this, player);
        }
    }
    return m_pRenderData ? m_pRenderData->IsOutroFinished() : true;
}

// Unlike SetHighlightedOption it leaves previousHighlight alone. An option that is not selectable
// passes the highlight on to the next selectable one.
void CMenu::ForceHighlightedOption(i32 player, i32 index) {
    if (!IsMenuPlayer(player) || index < 0 || u32(index) >= m_options.Count()) return;
    highlight[player] = AdjustHighlight(u32(index));
    OnOptionHighlighted(i32(highlight[player]), player, false);
}

// The code in input is also an output: it becomes kNone for an option that cannot be selected and
// kLocked for a locked one, so read it again after the call.
void CMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (!input || !IsMenuPlayer(player)) return;
    const u32 count = m_options.Count();
    const u32 h = highlight[player];
    switch (input->code) {
        case SMenuInput::kNext:
        case SMenuInput::kPrevious: {
            // The loop below counts in i64 so that stepping back from 0 gives -1 and ends it,
            // where a u32 would wrap to 4294967295. With option 1 hidden, next from 0 lands on 2.
            const bool next = input->code == SMenuInput::kNext;
            // No wrap: at the end of the selectable options nothing moves.
            for (i64 u = i64(h) + (next ? 1 : -1); u >= 0 && u < i64(count); u += next ? 1 : -1) {
                if (!m_options[u32(u)]->IsSelectable()) continue;
                // Has to come before the highlight call, which reads it to find the preview to
                // close.
                previousHighlight[player] = i32(h);
                highlight[player] = AdjustHighlight(u32(u));
                OnOptionHighlighted(i32(u), player, touch);
                if (m_pAudioData) m_pAudioData->OnNavigation(i32(input->code));
                // Leaves the search loop; the break after it leaves the switch.
                break;
            }
            break;
        }
        case SMenuInput::kSelect:
        case SMenuInput::kSelectAndBack:
        case SMenuInput::kLocked: {
            CMenuOption* o = count ? GetOption(h) : nullptr;
            if (!o) break;
            if (!o->IsSelectable()) {
                // Tells the caller that nothing was chosen, and the break skips the navigation
                // sound.
                input->code = SMenuInput::kNone;
                break;
            }
            if (o->HasFlag(CMenuOption::kShowPreview)) {
                // Not chosen while its preview is not up.
                CMenu* preview = FindMenuOfOption(o);
                IMenuRenderData* data = preview ? preview->GetRenderData() : nullptr;
                // Leaves without a sound or a pending transition, but the code stays as it came.
                if (!data || !data->IsVisible()) break;
            }
            if (o->HasFlag(CMenuOption::kLocked)) {
                // Replaces the code before the audio call, so the sound data receives kLocked
                // instead of the select code.
                input->code = SMenuInput::kLocked;
            } else if (o->transition.name != MenuNames::kInvalid && input->code != SMenuInput::kSelectAndBack) {
                // A transition is followed only if the menu holds a record of that name. The
                // record takes the option's type, since several options may share it with
                // different types. kSelectAndBack sets nothing pending.
                if (SMenuReference* record = FindTransition(o->transition.name)) {
                    pendingTransition[player] = o->transition.name;
                    record->push = 1;
                    record->type = o->transition.type;
                }
            }
            if (m_pAudioData) m_pAudioData->OnNavigation(i32(input->code));
            break;
        }
        // Takes back the breadcrumb with the same header and text that OnEnter showed. Leaving the
        // menu is not done here; the code stays kBack for the caller.
        case SMenuInput::kBack: {
            CMenuBreadcrumbEventData crumb;
            crumb.header = crumbHeader;
            crumb.text = crumbText.IsEmpty() ? title : crumbText;
            PostPayload("EVENT_QBTV_MENU_HIDE_BREADCRUMB", &crumb);
            break;
        }
        default:
            break;
    }
}

SMenuReference CMenu::GetRedirectTransition() { return SMenuReference{}; }

void CMenu::UpdateAlways(f32 dt, i32 player) {
    if (IsMenuPlayer(player)) {
        // Collected over all options first, so that a new preview is not built while an old one is
        // still fading out.
        bool stillClosing = false;
        for (u32 u = 0; u < m_options.Count(); ++u) {
            const CMenuOption* o = m_options[u];
            if (!o->HasFlag(CMenuOption::kShowPreview)) continue;
            CMenu* preview = FindMenuOfOption(o);
            IMenuRenderData* data = preview ? preview->GetRenderData() : nullptr;
            if (!data || !data->IsPreviewClosing()) continue;
            if (!data->IsVisible())
                data->RemoveMember(this, player);
            else
                stillClosing = true;
        }
        const u32 h = highlight[player];
        const CMenuOption* o = GetOption(h);
        // Equal indices mean the highlight has not moved since it was last recorded, and then no
        // preview is built or updated.
        if (i32(h) != previousHighlight[player] && o && o->HasFlag(CMenuOption::kShowPreview)) {
            CMenu* preview = FindMenuOfOption(o);
            IMenuRenderData* data = preview && !preview->busy ? preview->GetRenderData() : nullptr;
            if (data) {
                if (data->IsVisible()) {
                    preview->UpdatePreview(dt, player);
                } else if (!stillClosing) {
                    // The member is created before it is filled, and filled before it enters and
                    // plays its intro. While the data does not report itself visible afterwards,
                    // later frames come back here and build it again.
                    preview->CreateRenderMember();
                    preview->PopulateOptions(player);
                    preview->UpdateOptions(player);
                    data->Enter(this, player);
                    data->PlayPreviewIntro(this, player);
                }
            }
        }
    }
    if (m_pRenderData) m_pRenderData->Update(dt);
}

void CMenu::UpdatePreview(f32, i32) {}

// Sorted copies of both lists must match, which proves the same set in any order. For a menu of a,
// b, c the order c, a, b is taken and a, a, b is refused. Highlights are indices and are not
// remapped, so they then point at whatever option has moved there.
bool CMenu::ReorderOptions(CMenuOption* const* order, u32 count) {
    if (count != m_options.Count() || (count && !order)) return false;
    std::vector<CMenuOption*> sorted(order, order + count), mine(m_options.begin(), m_options.end());
    std::sort(sorted.begin(), sorted.end());
    std::sort(mine.begin(), mine.end());
    if (sorted != mine || std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return false;
    for (u32 i = 0; i < count; ++i) m_options[i] = order[i];
    return true;
}

// Highlights keep their old values, and GetOption answers null for them until options exist at
// those indices again.
void CMenu::ClearOptions() {
    for (CMenuOption* o : m_options) delete o;
    m_options.Clear();
}

void CMenu::TruncateOptions(u32 count) {
    while (m_options.Count() > count) {
        delete m_options[m_options.Count() - 1];
        m_options.PopBack();
    }
}

void CMenu::DetachOptions(u32 count, PodArray<CMenuOption*>& out) {
    // Appends to out without clearing it. With five options and a count of 3, options 3 and 4 are
    // added in that order, then dropped from the menu without being destroyed.
    for (u32 i = count; i < m_options.Count(); ++i) out.PushBack(m_options[i]);
    while (m_options.Count() > count) m_options.PopBack();
}

void CMenu::AddLegendItem(const char* buttonId, const char* text) {
    // A ninth item is dropped silently.
    if (m_uLegendCount >= kMaxLegendItems) return;
    SMenuLegendItem& item = m_legend[m_uLegendCount++];
    item.button.Assign(buttonId ? buttonId : "");
    item.text.Assign(text ? text : "");
    // Slots are reused after ClearLegend, so every field is written.
    item.flags = 0;
}

void CMenu::ActivateHeaderAndLegend(i32 player) {
    if (m_pRenderData) m_pRenderData->ActivateHeaderAndLegend(player);
}

// For use after the options or their flags have changed: it moves the highlight off an option that
// is no longer selectable.
void CMenu::RefreshHighlight(i32 player, bool touch) {
    if (!IsMenuPlayer(player)) return;
    highlight[player] = AdjustHighlight(highlight[player]);
    OnOptionHighlighted(i32(highlight[player]), player, touch);
}

void CMenu::SetHighlightedOption(i32 player, i32 index, bool touch) {
    if (!IsMenuPlayer(player)) return;
    previousHighlight[player] = i32(highlight[player]);
    // A negative index becomes 0, and one past the end is brought back to the last option by
    // AdjustHighlight.
    highlight[player] = AdjustHighlight(index < 0 ? 0u : u32(index));
    OnOptionHighlighted(i32(highlight[player]), player, touch);
}

CMenuOption* CMenu::FindOption(const char* name) const {
    const HashName wanted(name ? name : "");
    for (CMenuOption* option : m_options)
        if (option->id == wanted) return option;
    return nullptr;
}

void CMenu::SetHighlightedOptionById(i32 player, const char* optionId) {
    const HashName wanted(optionId ? optionId : "");
    u32 index = 0;
    while (index < m_options.Count() && m_options[index]->id != wanted) ++index;
    // An unknown id leaves index at the option count. With four options, 4 is clamped to 3, and if
    // option 3 is not selectable the search wraps to 0.
    SetHighlightedOption(player, i32(index), false);
}

void CMenu::SetHighlightedOptionByIndex(i32 player, i32 index) {
    if (index < 0 || u32(index) >= m_options.Count()) return;
    SetHighlightedOption(player, index, false);
}

// Refuses where SetHighlightedOption would slide on to another option, so true means that exactly
// this index is highlighted.
bool CMenu::TrySetHighlightedOption(i32 player, i32 index, bool touch) {
    if (!IsMenuPlayer(player) || index < 0 || u32(index) >= m_options.Count() ||
        !m_options[u32(index)]->IsSelectable())
        return false;
    SetHighlightedOption(player, index, touch);
    return true;
}

void CMenu::AddOption(CMenuOption* option) {
    if (!option) return;
    // Ownership passes even when the array cannot take the option: it is destroyed, and the caller
    // must not use the pointer.
    if (!m_options.PushBack(option)) delete option;
}

SMenuReference* CMenu::FindTransition(HashName name) {
    auto it = m_transitions.find(name.Value());
    return it == m_transitions.end() ? nullptr : it->second.get();
}

void CMenu::AddTransition(SMenuReference* record) {
    if (!record) return;
    // A new name gets an empty slot here, and only then is it added to the order list, so a
    // replacement keeps its place. The replaced record is destroyed, and pointers to it from
    // FindTransition die with it.
    std::unique_ptr<SMenuReference>& slot = m_transitions[record->name.Value()];
    if (!slot) m_transitionOrder.push_back(record->name.Value());
    slot.reset(record);
}

SMenuReference* CMenu::GetTransition(u32 index) {
    return index < m_transitionOrder.size() ? FindTransition(HashName::FromValue(m_transitionOrder[index])) : nullptr;
}

void CMenu::AddParticle(IUIParticleSystemInstance* particle) {
    if (!particle) return;
    if (!m_particles.PushBack(particle)) delete particle;
}

void CMenu::SetAudioData(IMenuAudioData* audio) {
    // Setting the same object again must do nothing, or the delete below would destroy the object
    // about to be stored.
    if (audio == m_pAudioData) return;
    delete m_pAudioData;
    m_pAudioData = audio;
}

void CMenu::SetRenderData(IMenuRenderData* render) {
    if (render == m_pRenderData) return;
    delete m_pRenderData;
    m_pRenderData = render;
}

CMenu* CMenu::FindMenuOfOption(const CMenuOption* option) const {
    if (!owner || !option || option->transition.name == MenuNames::kInvalid) return nullptr;
    return owner->FindMenu(option->transition.name);
}

// Clamps to the last option, then searches forward with wrapping. With three options of which only
// 0 is selectable, a request for 7 starts at 2 and gives 0. If none is selectable the clamped
// index comes back, so callers still have to check the option.
u32 CMenu::AdjustHighlight(u32 requested) const {
    const u32 count = m_options.Count();
    // Guards count - 1, which would wrap to 4294967295, and the remainder by zero.
    if (count == 0) return 0;
    const u32 start = requested < count - 1 ? requested : count - 1;
    u32 i = start;
    do {
        if (m_options[i]->IsSelectable()) return i;
        i = (i + 1) % count;
    } while (i != start);
    return start;
}

// ---------------------------------------------------------------- movie

bool CMenu::CallMovieFunction(const char* name, const FlashKit::Value* args, u32 count) {
    // IsMovieReady is virtual, and an override may answer true only while a movie is set, because
    // the pointer is used next.
    if (!name || !IsMovieReady()) return false;
    return m_pMovie->Invoke(name, nullptr, args, count);
}

void CMenu::SetOptionObject(u32 index, const FlashKit::Value& object) {
    if (index >= m_optionObjects.size()) {
        // The object may be one of the list's, in the storage the growth frees.
        const FlashKit::Value kept(object);
        // Widened before adding, so that with a 64-bit size_t the highest index does not wrap to
        // 0. Growing may move the list, which ends the life of pointers taken from
        // GetOptionObject.
        m_optionObjects.resize(size_t(index) + 1);
        m_optionObjects[index] = kept;
        return;
    }
    m_optionObjects[index] = object;
}

const FlashKit::Value* CMenu::GetOptionObject(u32 index) const {
    if (index >= m_optionObjects.size() || !m_optionObjects[index].IsObject()) return nullptr;
    return &m_optionObjects[index];
}

bool PopulateMenuOption(CMenu& menu, u32 option, const char* text, bool available) {
    const FlashKit::Value* listed = menu.GetOptionObject(option);
    if (!listed) return false;
    // A copy: a setter of the object may reach the program, which may give
    // the menu more options and move the list.
    const FlashKit::Value object(*listed);
    const FlashKit::Value textValue(text ? text : "");
    const FlashKit::Value availableValue(available);
    // The outcome of the two setters is not looked at; the result depends on the movie call alone.
    // Both members are set before it, so the movie can read them from the object it is passed.
    object.SetMember("m_szText", textValue);
    object.SetMember("m_available", availableValue);
    const FlashKit::Value args[2] = {FlashKit::Value::UInt(option), object};
    return menu.CallMovieFunction("populateOption", args, 2);
}
