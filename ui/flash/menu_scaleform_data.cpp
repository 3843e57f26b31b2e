/*
 * Drives one menu's member object inside a Flash movie. Binding finds the movie and its member,
 * entering attaches a progress record and shows the member, and the play methods pick a named
 * ActionScript function for each transition. The movie answers through small handlers that set
 * flags in that record, which the finished queries read back. A dynamic member is made on demand
 * and given back to the movie after an outro that allows it, so calls on the member pass a
 * validity test first.
 */
#include "ui/flash/menu_scaleform_data.h"

#include "core/event/event_manager.h"
#include "core/thread/thread.h"
#include "core/type/object_cast.h"
#include "game/game_host.h"
#include "game/payload/ui_payloads.h"
#include "game/session/game_types.h"
#include "game/session/song_state_machine.h"
#include "ui/flash/data_binders.h"
#include "ui/frontend/qblive_menu_option.h"
#include "ui/menus/menu_system.h"

#include <atomic>
#include <cmath>

using FlashKit::CallParams;
using FlashKit::Value;

ENGINE_REGISTER_TYPE(CMenuScaleformData, &IMenuRenderData::s_TypeInfo, 0, &MakeInstance<CMenuScaleformData>,
                     &DeclareNoFields);

namespace {

const char kGuitarConnected[] = "EVENT_IOS_PAIRED_GUITAR_CONNECTED";
const char kGuitarDisconnected[] = "EVENT_IOS_PAIRED_GUITAR_DISCONNECTED";

// Null until a finder is installed, and until then the movie's selection calls do nothing. The
// handler loads it once per call, so the pointer it tests is the one it calls.
std::atomic<CMenuScaleformData::MenuSystemFinder> g_findMenuSystem{nullptr};

bool EventsReady() { return EventManager::Instance().IsInitialised(); }

// An event posted before the event manager is initialised is dropped, not kept for later.
void Post(const char* name, const SEventArg& arg) {
    if (EventsReady()) EventManager::Instance().Post(CEventName(name), arg);
}

bool IsValidObject(const Value& v) { return v.IsSet() && !v.IsOrphaned(); }
bool IsNullOrOrphaned(const Value& v) { return v.IsNull() || v.IsOrphaned(); }


// The progress record of the object a member callback is called on; none
// while the menu is not entered.
CMenuScaleformData::CProgress* ProgressOf(const CallParams& p) {
    if (!p.pThis || !p.pThis->IsObject()) return nullptr;
    // The cast gives null both for missing user data and for user data of another class, so the
    // handlers need a single test.
    return dynamic_cast<CMenuScaleformData::CProgress*>(p.pThis->GetUserData());
}

class CMenuIntroHandler final : public FlashKit::FunctionHandler {
public:
    void Call(const CallParams& p) override {
        if (CMenuScaleformData::CProgress* progress = ProgressOf(p)) {
            // A new intro clears both flags, so an outro finished on an earlier showing does not
            // count for this one.
            progress->m_bIntroFinished = false;
            progress->m_bOutroFinished = false;
        }
    }
};
class CMenuIntroFinishedHandler final : public FlashKit::FunctionHandler {
public:
    void Call(const CallParams& p) override {
        if (CMenuScaleformData::CProgress* progress = ProgressOf(p)) progress->m_bIntroFinished = true;
    }
};
class CMenuOutroHandler final : public FlashKit::FunctionHandler {
public:
    void Call(const CallParams& p) override {
        // Only the outro flag is cleared: the intro stays finished while the menu leaves.
        if (CMenuScaleformData::CProgress* progress = ProgressOf(p)) progress->m_bOutroFinished = false;
    }
};
class CMenuOutroFinishedHandler final : public FlashKit::FunctionHandler {
public:
    void Call(const CallParams& p) override {
        if (CMenuScaleformData::CProgress* progress = ProgressOf(p)) progress->m_bOutroFinished = true;
    }
};

// Static function of the movie's menu class: the movie moves the highlight
// of player 0 in a named menu system's current menu.
class CMenuSetSelectionHandler final : public FlashKit::FunctionHandler {
public:
    void Call(const CallParams& p) override {
        if (p.uArgCount < 2 || !p.pArgs) return;
        const Value& index = p.pArgs[0];
        const Value& systemName = p.pArgs[1];
        const u32 t = index.GetType();
        // A script number may arrive as any of these three types, and GetNumeric reads them all as
        // f64.
        if ((t != FlashKit::VT_Int && t != FlashKit::VT_UInt && t != FlashKit::VT_Number) ||
            systemName.GetType() != FlashKit::VT_String)
            return;
        const f64 n = index.GetNumeric();
        // Written as a negated comparison because every comparison with NaN is false: "n < 0"
        // would let NaN through. It also stops -0.5 before the floor.
        if (!(n >= 0)) return;  // negative (or not a number): nothing
        CMenuScaleformData::MenuSystemFinder find = g_findMenuSystem.load();
        CMenuSystem* system = find ? find(systemName.GetString()) : nullptr;
        CMenu* menu = system ? system->GetStack(0).current : nullptr;
        if (!menu) return;
        const f64 whole = std::floor(n);
        // Compared as f64 before the cast, because casting a value too large for u32 is undefined.
        // With 3 options, 2.7 becomes option 2, while 3.0 and infinity are refused.
        if (whole >= f64(menu->GetOptionCount())) return;
        const u32 option = u32(whole);
        const CMenuOption* chosen = menu->GetOption(option);
        if (!chosen || !chosen->IsSelectable()) return;
        // The highlight is stored before the menu is told, so code run by the notification already
        // reads the new option.
        menu->highlight[0] = option;
        menu->OnOptionHighlighted(i32(option), 0, false);
    }
};

// Takes over the caller's reference to a freshly made handler; the caller must not use or release
// it afterwards.
void InstallHandler(const u32* movieId, const Value& target, const char* name, FlashKit::FunctionHandler* handler) {
    if (!handler) return;  // the player's block is full
    CScaleformManager::InstallFunction(movieId, target, name, handler);
    handler->Release();  // the function object holds it now
}

// The option's transition leads to the menu, and the option previews it.
bool OptionPreviews(const CMenu* menu, i32 player, const CMenu* previewed) {
    // The player and the option count are checked first because the highlight is looked up per
    // player and then used as an option index.
    if (!menu || !previewed || !IsMenuPlayer(player) || menu->GetOptionCount() == 0) return false;
    const CMenuOption* option = menu->GetOption(menu->GetHighlight(player));
    // Both parts must hold: an option that leads to the menu but lacks the preview flag gets the
    // ordinary transition. PlayIntro asks this of the menu being left, PlayOutro of the menu being
    // entered.
    return option && option->transition.name == previewed->idHash && option->HasFlag(CMenuOption::kShowPreview);
}

bool SharesMember(const CMenu* other, const Value& member) {
    IMenuRenderData* data = other ? other->GetRenderData() : nullptr;
    // The type test is what makes the static_cast below valid, since a menu may carry render data
    // of another class.
    if (!data || !data->GetTypeInfo()->IsKindOf(CMenuScaleformData::s_TypeInfo.NameHash())) return false;
    return static_cast<CMenuScaleformData*>(data)->GetMemberObject() == member;
}

SMenuLegendRecord LegendOf(const CMenu* menu) {
    SMenuLegendRecord record;
    if (!menu) return record;
    const SMenuLegendItem* items = menu->GetLegendItems();
    for (u32 i = 0; i < menu->GetLegendCount(); ++i) {
        // Stops at the first item the record refuses, so the record holds an unbroken run from the
        // start of the legend.
        if (!record.AddItem(items[i].button.c_str(), items[i].text.c_str(), items[i].flags)) break;
    }
    return record;
}

}  // namespace

void CMenuScaleformData::SetMenuSystemFinder(MenuSystemFinder finder) { g_findMenuSystem.store(finder); }

CMenuScaleformData* CMenuScaleformData::LiveOf(const CMenu* menu) {
    auto* flash = menu ? ObjectAs<CMenuScaleformData>(menu->GetRenderData()) : nullptr;
    return flash && flash->IsMemberValid() ? flash : nullptr;
}

CMenuScaleformData::CMenuScaleformData() : m_pProgress(new CProgress(this)) {}

CMenuScaleformData::~CMenuScaleformData() {
    // Done while m_member is still set, as both calls need it. For a dynamic member DestroyMember
    // leaves it null, and the detach below is then skipped.
    if (m_bReleaseAfterOutro) {
        CallMember("clearImageCache");
        DestroyMember();
    }
    // The movie's object can outlive this menu. Left attached, the progress record would still be
    // reached by its callbacks with an owner that is gone.
    if (IsMemberValid()) m_member.SetUserData(nullptr);
    m_member.SetNull();
    m_options.SetNull();
    // A menu destroyed while entered must not hear a queued guitar event.
    UnsubscribeGuitar();
    if (m_pProgress) m_pProgress->Release();
    m_pProgress = nullptr;
}

void CMenuScaleformData::Bind(const char* movieFile, const char* memberName) {
    m_sMovieFile = movieFile ? movieFile : "";
    m_sMemberName = memberName ? memberName : "";
    if (m_sMemberName.empty()) {
        u32 id = 0;
        // Loads only when the search finds nothing. If both fail the id stays 0, which the
        // visibility and progress queries treat as no movie.
        if (CScaleformManager::FindMovieByFile(m_sMovieFile.c_str(), &id) ||
            CScaleformManager::LoadMovie(m_sMovieFile.c_str(), &id, true))
            m_uMovieId = id;
    } else {
        u32 id = 0;
        if (CScaleformManager::FindMovieByFile(m_sMovieFile.c_str(), &id)) m_uMovieId = id;
        CScaleformManager::GetVariable(&m_uMovieId, &m_member, m_sMemberName.c_str());
        // The path exists in the movie but holds null: the member is dynamic, and CreateMember has
        // to make it. A path that is not available leaves the flag false, so no creation is tried.
        m_bDynamicMember =
            CScaleformManager::IsAvailable(&m_uMovieId, m_sMemberName.c_str()) && m_member.IsNull();
    }
    // Does nothing for a dynamic member, which has no object yet; CreateMember installs the
    // callbacks once it has.
    InstallCallbacks();
}

bool CMenuScaleformData::IsMemberValid() const { return IsValidObject(m_member); }

void CMenuScaleformData::CallMember(const char* function, const Value* args, u32 count) {
    // The call is silently skipped without a valid member and its result is discarded, so callers
    // need no test of their own.
    if (IsMemberValid()) m_member.Invoke(function, nullptr, args, count);
}

void CMenuScaleformData::ShowMember(bool visible) {
    // Does not test the member: callers do that first. The display info is kept between calls and
    // only its visibility changes here.
    m_displayInfo.SetVisible(visible);
    m_member.SetDisplayInfo(m_displayInfo);
}

void CMenuScaleformData::InstallCallbacks() {
    if (!IsMemberValid()) return;
    InstallHandler(&m_uMovieId, m_member, "AS_MenuIntro", new CMenuIntroHandler());
    InstallHandler(&m_uMovieId, m_member, "AS_MenuOutro", new CMenuOutroHandler());
    InstallHandler(&m_uMovieId, m_member, "AS_MenuIntroFinished", new CMenuIntroFinishedHandler());
    InstallHandler(&m_uMovieId, m_member, "AS_MenuOutroFinished", new CMenuOutroFinishedHandler());
    // This one goes on the menu class, not on the member, so menus of the same movie share it. The
    // handler keeps no state and finds its menu system by name, so it does not matter which menu
    // installed it.
    Value menuClass;
    CScaleformManager::GetDefinitionByName(&m_uMovieId, kMenuClass, &menuClass);
    InstallHandler(&m_uMovieId, menuClass, "ExtMenuSetSelection", new CMenuSetSelectionHandler());
    menuClass.SetUndefined();
    // The member starts hidden; Enter shows it.
    ShowMember(false);
}

void CMenuScaleformData::Update(f32 /*dt*/) {}
void CMenuScaleformData::Render(i32 /*player*/) {}
void CMenuScaleformData::OnIntroComplete(CMenu* /*menu*/, i32 /*player*/) {}
void CMenuScaleformData::OnOptionSelected(i32 /*index*/) {}

void CMenuScaleformData::CreateMember() {
    // Cleared ahead of the early return, so it is reset for static and already added members too.
    m_bPreviewClosing = false;
    if (!m_bDynamicMember || m_bMemberAdded) return;
    m_bMemberAdded = true;
    // The value read here stays in use only if the movie has no "_root.AddMember"; otherwise the
    // object that function returns replaces it.
    CScaleformManager::GetVariable(&m_uMovieId, &m_member, m_sMemberName.c_str());
    Value name(m_sMemberName.c_str());
    Value made;
    if (CScaleformManager::IsAvailable(&m_uMovieId, "_root.AddMember")) {
        CScaleformManager::InvokeWithResult(&m_uMovieId, "_root.AddMember", &made, &name, 1);
        m_member = made;
    }
    // The new object has none of the callbacks yet. They go on before the event is posted, so
    // listeners get a member that is already set up.
    InstallCallbacks();
    Post("EVENT_MENUDATA_DYNAMICMEMBER_CREATED", SEventArg::Payload(this));
}

void CMenuScaleformData::DestroyMember() {
    // Pairs with CreateMember through m_bMemberAdded, so a second call, or a call for a static
    // member, has no effect.
    if (!m_bDynamicMember || !m_bMemberAdded) return;
    m_bMemberAdded = false;
    // The order matters: detaching, "clearOptions" and "RemoveMember" all need the live member, so
    // it is set to null only after them.
    if (IsMemberValid()) m_member.SetUserData(nullptr);
    CallMember("clearOptions");
    if (!IsNullOrOrphaned(m_options)) m_options.RemoveElements();
    CScaleformManager::Invoke(&m_uMovieId, "_root.RemoveMember", &m_member, 1);
    m_member.SetNull();
    m_options.SetNull();
    // m_member is null by now, so this writes null to the movie's variable, the same state in
    // which Bind recognises a dynamic member.
    CScaleformManager::SetVariable(&m_uMovieId, m_sMemberName.c_str(), m_member);
    Post("EVENT_MENUDATA_DYNAMICMEMBER_DESTROYED", SEventArg::Payload(this));
}

void CMenuScaleformData::Enter(CMenu* /*fromMenu*/, i32 /*player*/) {
    if (IsMemberValid()) {
        // Attached before the member is shown, so an intro callback finds a record to write to.
        m_member.SetUserData(m_pProgress);
        ShowMember(true);
    }
    // A menu shown as a preview is entered again when its option is chosen,
    // with no exit between: a second subscription would pass every guitar
    // event on twice.
    if (!EventsReady() || m_bGuitarSubscribed) return;
    m_bGuitarSubscribed = true;
    EventManager& events = EventManager::Instance();
    const ThreadId thread = Thread::GetCurrentId();
    events.SubscribeEx(kGuitarConnected, EventDelegate(this, &CMenuScaleformData::OnGuitarConnected), thread);
    events.SubscribeEx(kGuitarDisconnected, EventDelegate(this, &CMenuScaleformData::OnGuitarDisconnected), thread);
}

void CMenuScaleformData::Exit(CMenu* /*toMenu*/, i32 player) {
    // Only player 0 takes down the legend and header bars, as only player 0 puts them up; the
    // guitar events are dropped for any player.
    if (player == 0) {
        CEventUILegendDeactivated legend;
        legend.m_auValues[0] = 0;
        legend.m_auValues[1] = kLegendLayer;
        legend.m_auValues[2] = 1;  // the bar stays visible
        Post("EVENT_UI_LEGEND_DEACTIVATED", SEventArg::Payload(&legend, kEventArgPayload2));
        Post("EVENT_UI_HEADER_DEACTIVATED", EventArgNone);
    }
    UnsubscribeGuitar();
}

void CMenuScaleformData::UnsubscribeGuitar() {
    // Cleared even when the event manager is not ready, so a later Enter can subscribe again.
    m_bGuitarSubscribed = false;
    if (!EventsReady()) return;
    EventManager& events = EventManager::Instance();
    events.Unsubscribe(kGuitarConnected, EventDelegate(this, &CMenuScaleformData::OnGuitarConnected));
    events.Unsubscribe(kGuitarDisconnected, EventDelegate(this, &CMenuScaleformData::OnGuitarDisconnected));
}

void CMenuScaleformData::OnGuitarConnected(u32, u32, u32, uptr value) {
    const Value arg = Value::Int(i32(value));
    CallMember("onGuitarConnected", &arg, 1);
}

void CMenuScaleformData::OnGuitarDisconnected(u32, u32, u32, uptr value) {
    const Value arg = Value::UInt(u32(value));
    CallMember("onGuitarDisconnected", &arg, 1);
}

void CMenuScaleformData::ActivateHeaderAndLegend(i32 player) {
    if (player != 0) return;
    CEventUILegendActivated legend;
    legend.m_uValueA = 0;
    legend.m_uValueB = kLegendLayer;
    // Without an owner this is an empty record. The header below reuses it, so both bars show the
    // same legend.
    legend.m_tLegend = LegendOf(owner);
    Post("EVENT_UI_LEGEND_ACTIVATED", SEventArg::Payload(&legend, kEventArgPayload2));
    CEventUIHeaderActivated header;
    header.m_uKind = kLegendLayer;
    header.m_tHeader = legend.m_tLegend;
    Post("EVENT_UI_HEADER_ACTIVATED", SEventArg::Payload(&header, kEventArgPayload2));
}

void CMenuScaleformData::PlayIntro(CMenu* fromMenu, i32 player) {
    // The channel title needs both a running song state machine and the matching game type.
    const bool channel = CSongStateMachine::Get() && IsQBTVGameType();
    if (IsMemberValid()) {
        const Value args[2] = {Value(channel ? "STR_QBTV" : "STR_QBLIVE"), Value(owner ? owner->title.c_str() : "")};
        m_member.Invoke("buildBGInfo", nullptr, args, 2);
    }
    // The first matching case wins. An overlay on either side gives the sub-menu intro even if the
    // two menus share a member, and a previewed menu gets the preview intro before sharing is
    // looked at.
    const char* intro = "menuIntro";
    if (owner && owner->overlay)
        intro = "subMenuIntro";
    else if (!fromMenu)
        intro = "menuIntro";
    else if (fromMenu->overlay)
        intro = "subMenuIntro";
    else if (OptionPreviews(fromMenu, player, owner))
        intro = "menuIntroFromPreview";
    else if (SharesMember(fromMenu, m_member))
        intro = "quickMenuIntro";
    CallMember(intro);
}

void CMenuScaleformData::PlayOutro(CMenu* toMenu, i32 player) {
    // Decides whether OnOutroComplete and the destructor give the member back. It is reset to true
    // on each outro, so a false from an earlier one does not linger.
    m_bReleaseAfterOutro = true;
    const char* outro = "menuOutro";
    if (owner && owner->overlay) {
        outro = "subMenuOutro";
    } else if (!toMenu) {
        outro = "menuOutro";
    } else if (toMenu->overlay) {
        outro = "subMenuOutro";
        // The overlay opens on top of this menu, so the member must survive the outro.
        m_bReleaseAfterOutro = false;
    } else if (OptionPreviews(toMenu, player, owner)) {
        outro = "menuOutroFromPreview";
        // The menu being entered still shows this one as a preview, so its member is needed;
        // RemoveMember gives it back when the preview ends.
        m_bReleaseAfterOutro = false;
    } else if (SharesMember(toMenu, m_member)) {
        outro = "quickMenuOutro";
    }
    CallMember(outro);
}

void CMenuScaleformData::PlayPreviewIntro(CMenu* /*previewingMenu*/, i32 /*player*/) {
    CallMember("prepareIntro");
    CallMember("previewMenuIntro");
}

void CMenuScaleformData::PlayPreviewOutro(CMenu* /*previewingMenu*/, i32 /*player*/) { CallMember("previewMenuOutro"); }

void CMenuScaleformData::FillOptions(i32 player) {
    if (!owner) return;
    for (u32 i = 0; i < owner->GetOptionCount(); ++i) {
        CMenuOption* option = owner->GetOption(i);
        // Options of another class, or without a script object, are left out, so positions in the
        // vector can differ from the menu's. If option 1 of three is skipped, option 2 sits at
        // position 1.
        if (!option || !option->GetTypeInfo()->IsKindOf(CQBLiveMenuOption::s_TypeInfo.NameHash())) continue;
        auto* live = static_cast<CQBLiveMenuOption*>(option);
        if (!live->GetASObject()->IsObject()) continue;
        // Filled before it is appended, so the vector receives an object that is up to date.
        live->FillASObject(this, player);
        m_options.PushBack(*live->GetASObject());
    }
}

void CMenuScaleformData::PopulateOptions(i32 player) {
    if (IsNullOrOrphaned(m_member)) return;
    // An existing vector is emptied and reused; without that the options would be appended a
    // second time.
    if (m_options.IsObject())
        m_options.RemoveElements();
    else
        CScaleformManager::CreateObject(&m_uMovieId, &m_options, kOptionsVectorClass);
    if (owner && owner->GetOptionCount() != 0) FillOptions(player);
    // Called even with no options, so the movie receives the empty vector.
    CallMember("populateOptions", &m_options, 1);
}

void CMenuScaleformData::UpdateOptions(i32 player) {
    // Refreshes only a vector that PopulateOptions has already made; before that nothing is sent.
    if (!m_options.IsObject() || m_options.IsOrphaned()) return;
    m_options.RemoveElements();
    FillOptions(player);
    CallMember("updateOptions", &m_options, 1);
}

void CMenuScaleformData::ClearOptions() {
    CallMember("clearOptions");
    if (!IsNullOrOrphaned(m_options)) m_options.RemoveElements();
}

void CMenuScaleformData::OnOutroComplete(CMenu* /*nextMenu*/, i32 /*player*/) {
    if (!m_bReleaseAfterOutro) return;
    // Must come before DestroyMember, which leaves a dynamic member null and would turn this call
    // into nothing. For a static member this is the only effect.
    CallMember("clearImageCache");
    DestroyMember();
}

void CMenuScaleformData::RemoveMember(CMenu* /*previewingMenu*/, i32 /*player*/) {
    m_bPreviewClosing = false;
    // Ignores m_bReleaseAfterOutro: the end of a preview gives a dynamic member back whatever the
    // last outro decided.
    DestroyMember();
}

void CMenuScaleformData::HighlightOption(i32 index, bool touch) {
    if (m_uMovieId == 0) return;
    // The index goes out unsigned, so -1 reaches the movie as 4294967295.
    const Value args[2] = {Value::UInt(u32(index)), Value(touch)};
    CallMember("highlightOption", args, 2);
}

void CMenuScaleformData::CancelOption(i32 index) {
    IGameSessionHooks* hooks = GameHost::GetSessionHooks();
    // Without session hooks the movie is told that no guitar is attached.
    const bool attached = hooks && hooks->IsAnyBLEGuitarAttached();
    const Value args[2] = {Value::UInt(u32(index)), Value(attached)};
    CallMember("cancelOption", args, 2);
}

void CMenuScaleformData::SetVisible(bool visible) {
    if (m_uMovieId == 0 || !IsMemberValid()) return;
    ShowMember(visible);
}

bool CMenuScaleformData::IsVisible() {
    if (m_uMovieId == 0) return false;
    // Bound to a movie alone: there is no member to be shown.
    if (m_sMemberName.empty()) return false;
    if (IsMemberValid()) {
        FlashKit::DisplayInfo info;
        // Asks the movie and not m_displayInfo, which holds only what this class last set.
        return m_member.GetDisplayInfo(&info) && info.bVisible;
    }
    // Without a live object, a dynamic member counts as visible once it has been added, and a
    // static one always does.
    return m_bDynamicMember ? m_bMemberAdded : true;
}

bool CMenuScaleformData::IsIntroFinished() {
    // True when nothing can be playing, including a hidden member, so a caller waiting for the
    // intro is not held up by a report that will not come.
    if (m_uMovieId == 0 || !IsMemberValid() || !IsVisible() || !m_pProgress) return true;
    return m_pProgress->m_bIntroFinished;
}

bool CMenuScaleformData::IsOutroFinished() {
    // The same rule as for the intro: a missing or hidden member counts as finished.
    if (m_uMovieId == 0 || !IsMemberValid() || !IsVisible() || !m_pProgress) return true;
    return m_pProgress->m_bOutroFinished;
}

bool CMenuScaleformData::GetAutoSetVisibility() {
    if (m_uMovieId == 0 || !IsMemberValid()) return true;
    Value flag;
    // A member without a readable flag lets the menu hide it.
    if (!m_member.GetMember("m_bAutoSetVisibility", &flag) || flag.GetType() != FlashKit::VT_Boolean) return true;
    return flag.GetBool();
}

bool CMenuScaleformData::HasMember(const char* name) const {
    // Asks for an object, which is stricter than IsMemberValid: a member holding a plain value is
    // refused here.
    return m_member.IsObject() && !m_member.IsOrphaned() && m_member.HasMember(name);
}

bool CMenuScaleformData::GetMember(const char* name, Value* out) const {
    return m_member.IsObject() && !m_member.IsOrphaned() && m_member.GetMember(name, out);
}

bool CMenuScaleformData::SetMember(const char* name, const Value& value) const {
    return m_member.IsObject() && !m_member.IsOrphaned() && m_member.SetMember(name, value);
}

bool InvokeMemberFunction(const CMenuScaleformData* renderData, const char* functionName, const Value* args,
                          u32 argCount, Value* result) {
    if (!renderData || !functionName) return false;
    const Value& member = renderData->GetMemberObject();
    if (!member.IsSet() || member.IsOrphaned()) return false;
    // The answer is that of the call itself, so false can also mean that the member was valid but
    // the call failed.
    return member.Invoke(functionName, result, args, argCount);
}

bool InvokeMemberFunctionNoArgs(const CMenuScaleformData* renderData, const char* functionName, Value* result) {
    return InvokeMemberFunction(renderData, functionName, nullptr, 0, result);
}
