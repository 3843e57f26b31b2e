/*
 * Drives one dialog's ActionScript panel and keeps the objects that panel displays. Init finds the
 * movie, binds the panel, creates the data and option objects and installs two callbacks, so it
 * has to run before the other calls have anything to work on. Activate and Update then copy the
 * request's texts into those objects and hand them to the panel, while the legend and header bars
 * are told by events. Control comes back from the movie through the callbacks, which reach the
 * dialog manager by player number.
 */
#include "ui/flash/dialog_scaleform_data.h"

#include "core/event/event_manager.h"
#include "game/payload/ui_payloads.h"
#include "ui/flash/common_callbacks.h"
#include "ui/flash/data_binders.h"

#include <cstring>

using FlashKit::CallParams;
using FlashKit::Value;

namespace {

// Init reads the movie file, member and class names these fields hold, so they have to be filled
// in before Init runs.
void DeclareDialogScaleformData(FieldList& f) {
    using C = CDialogScaleformData;
    Fields::Text(f, "Scaleform Movie", &C::movieFile);
    Fields::Text(f, "Scaleform Member", &C::memberName);
    Fields::Text(f, "Panel", &C::panelName);
    Fields::Text(f, "Data Object", &C::dataClass);
    Fields::Array(f, "Option Objects", &C::optionClasses);
}

bool EventsReady() { return EventManager::Instance().IsInitialised(); }

// Without an initialised event manager the event is dropped, so callers need no test of their own.
void Post(const char* name, const SEventArg& arg) {
    if (EventsReady()) EventManager::Instance().Post(CEventName(name), arg);
}

// The player a panel callback names in its first argument; false when it
// names none.
bool PlayerOf(const CallParams& p, i32* player) {
    if (p.uArgCount < 1 || !p.pArgs) return false;
    const u32 t = p.pArgs[0].GetType();
    if (t != FlashKit::VT_Int && t != FlashKit::VT_UInt && t != FlashKit::VT_Number) return false;
    const f64 n = p.pArgs[0].GetNumeric();
    // Written as a negated range so that NaN, which fails every comparison, is refused along with
    // negative and too large numbers. The fraction is cut off afterwards: 0.9 passes and becomes
    // player 0.
    if (!(n >= 0 && n < f64(CDialogManager::kPlayers))) return false;
    *player = i32(n);
    return true;
}

// Keeps no pointer to the render data. The movie may hold the handler longer than that object
// lives, so each call looks up the manager afresh and does nothing when there is none.
class CDialogClosedHandler final : public FlashKit::FunctionHandler {
public:
    void Call(const CallParams& p) override {
        i32 player = 0;
        if (PlayerOf(p, &player) && CDialogManager::Exists()) CDialogManager::Get().OnDialogClosed(player);
    }
};

class CDialogIntroFinishedHandler final : public FlashKit::FunctionHandler {
public:
    void Call(const CallParams& p) override {
        i32 player = 0;
        if (PlayerOf(p, &player) && CDialogManager::Exists()) CDialogManager::Get().OnDialogIntroFinished(player);
    }
};

// The creator's reference is dropped whether or not the install succeeded, so a handler the movie
// did not take is freed here. The caller must not use the pointer afterwards.
void InstallHandler(const u32* movieId, const Value& target, const char* name, FlashKit::FunctionHandler* handler) {
    if (!handler) return;
    CScaleformManager::InstallFunction(movieId, target, name, handler);
    handler->Release();  // the function object holds it now
}

// Dialogs of players other than 0 share the second legend bar.
u32 LegendPlayer(const CDialogRequest* request) { return request && request->player == 0 ? 0 : 1; }

// Builds the button list shown for the dialog. Unless the request brings a custom legend, the
// select entry comes first and the back entry follows if going back is allowed; the request's own
// items are added after these in both cases. With backAllowed set and two own items the record
// gets four entries. Without a request it stays empty.
SMenuLegendRecord LegendOf(const CDialogRequest* request) {
    SMenuLegendRecord record;
    if (!request) return record;
    if (!request->customLegend) {
        record.AddItem("1", "STR_SELECT", 0);
        if (request->backAllowed) record.AddItem("2", "STR_BACK", 0);
    }
    const u32 count = request->legendCount < CDialogRequest::kMaxLegendItems ? request->legendCount
                                                                            : CDialogRequest::kMaxLegendItems;
    for (u32 i = 0; i < count; ++i) {
        const SMenuLegendItem& item = request->legend[i];
        // A refused item ends the loop, so the items after it are left out as well.
        if (!record.AddItem(item.button.c_str(), item.text.c_str(), item.flags)) break;
    }
    return record;
}

// The standard name of an option id; null for an id without one.
const char* OptionName(u32 id) {
    const SEnumName* names = DialogOptions::StandardNames();
    // The table pointer is tested in the loop condition, so a missing table gives the same null
    // answer as an unknown id.
    for (u32 i = 0; names && i < DialogOptions::kStandardCount; ++i)
        if (names[i].value == id) return names[i].name;
    return nullptr;
}

}  // namespace

ENGINE_REGISTER_TYPE(CDialogScaleformData, &IDialogRenderData::s_TypeInfo, 0, &MakeInstance<CDialogScaleformData>,
                     &DeclareDialogScaleformData);

CDialogScaleformData::CDialogScaleformData() = default;

CDialogScaleformData::~CDialogScaleformData() { ReleaseObjects(); }

// Only slots below the count hold objects, so clearing those and setting the count to 0 leaves
// nothing behind. Safe to repeat: a second call finds a count of 0.
void CDialogScaleformData::ReleaseObjects() {
    m_panel.SetUndefined();
    m_dataObject.SetUndefined();
    for (u32 i = 0; i < m_uOptionObjectCount; ++i) m_optionObjects[i].SetUndefined();
    m_uOptionObjectCount = 0;
}

bool CDialogScaleformData::IsReady() { return m_panel.IsSet() && !m_panel.IsOrphaned(); }

void CDialogScaleformData::Advance(f32 /*dt*/) {}
void CDialogScaleformData::Render() {}

void CDialogScaleformData::CallPanel(const char* function, const Value* args, u32 count) {
    // A panel that is unbound, or whose movie has gone, turns the call into nothing, which lets
    // callers such as HighlightOption skip the test.
    if (IsReady()) m_panel.Invoke(function, nullptr, args, count);
}

const Value* CDialogScaleformData::GetOptionObject(u32 index) const {
    return index < m_uOptionObjectCount ? &m_optionObjects[index] : nullptr;
}

void CDialogScaleformData::Init() {
    // Bound once: a second call would leave the first objects behind.
    ReleaseObjects();
    u32 id = 0;
    // When no loaded movie was made from the file, the id keeps its earlier value, which is 0
    // before the first successful lookup.
    if (CScaleformManager::FindMovieByFile(movieFile.c_str(), &id)) m_uMovieId = id;
    CScaleformManager::GetVariable(&m_uMovieId, &m_panel, memberName.c_str());
    CScaleformManager::CreateObject(&m_uMovieId, &m_dataObject, dataClass.c_str());
    m_dataObject.SetMember("PanelName", Value(panelName.c_str()));
    for (u32 i = 0; i < optionClasses.Count(); ++i) {
        Value object;
        // The result is stored even if the class could not be created. An undefined value then
        // fills the slot, so object i still belongs to option class i.
        CScaleformManager::CreateObject(&m_uMovieId, &object, optionClasses[i].c_str());
        // Past the held ones the object goes again at once.
        if (m_uOptionObjectCount < kMaxOptionObjects) m_optionObjects[m_uOptionObjectCount++] = object;
    }
    if (m_panel.IsNull()) return;
    InstallHandler(&m_uMovieId, m_panel, "AS_DialogClosed", new CDialogClosedHandler());
    InstallHandler(&m_uMovieId, m_panel, "AS_DialogIntroFinished", new CDialogIntroFinishedHandler());
    InstallCommonCallbacks(m_uMovieId);
}

void CDialogScaleformData::FillDataObject(CDialogRequest* request) {
    m_dataObject.SetMember("PanelName", Value(panelName.c_str()));
    m_dataObject.SetMember("TitleText", Value(title.c_str()));
    m_dataObject.SetMember("MessageText", Value(message.c_str()));
    Value options;
    m_dataObject.GetMember("DialogOptions", &options);
    // An array left from the last activation is emptied and reused; otherwise the old options
    // would stay in front of the new ones. If the member is not an array yet, a new vector is
    // made, and the SetMember at the end attaches it.
    if (options.GetType() == FlashKit::VT_Array)
        options.RemoveElements();
    else
        CScaleformManager::CreateObject(&m_uMovieId, &options, kOptionsVectorClass);
    // The smaller of the two counts decides: a request with 5 options and 3 held objects pushes
    // objects 0 to 2.
    const u32 count = request ? request->optionCount : 0;
    // Options past the held objects have none to show.
    for (u32 i = 0; i < count && i < m_uOptionObjectCount; ++i) options.PushBack(m_optionObjects[i]);
    m_dataObject.SetMember("ImageURL", Value(request ? request->image.c_str() : ""));
    m_dataObject.SetMember("DialogOptions", options);
}

void CDialogScaleformData::Activate(CDialogRequest* request, CDialog* /*dialog*/) {
    // Cleared before the panel is called, so that an intro end reported for this activation is not
    // wiped out again.
    m_bIntroFinished = false;
    // This is a virtual call, so members a subclass adds are in the data object before
    // populateDialog receives it.
    FillDataObject(request);
    if (IsReady()) {
        // The order is the parameter order of populateDialog: data, highlighted option, panel
        // name, player. A missing request sends 0 for both numbers.
        const Value args[4] = {m_dataObject, Value::UInt(request ? request->highlight : 0), Value(panelName.c_str()),
                               Value::UInt(request ? request->player : 0)};
        CallPanel("populateDialog", args, 4);
    }
    CallPanel("activateDialog");

    // The events below are posted even when the panel is not ready; only the panel calls depend on
    // it.
    CEventUILegendActivated legend;
    legend.m_uValueA = LegendPlayer(request);
    legend.m_uValueB = kLegendLayer;
    legend.m_tLegend = LegendOf(request);
    Post("EVENT_UI_LEGEND_ACTIVATED", SEventArg::Payload(&legend, kEventArgPayload2));
    Post("EVENT_UI_HEADER_PUSH_GLYPHS", EventArgNone);
    CEventUIHeaderActivated header;
    header.m_uKind = kLegendLayer;
    // The header shows the same items as the legend, so the record is built once and copied.
    header.m_tHeader = legend.m_tLegend;
    Post("EVENT_UI_HEADER_ACTIVATED", SEventArg::Payload(&header, kEventArgPayload2));
    Post("EVENT_DIALOG_ACTIVATED", EventArgNone);
}

// Refreshes texts only. The option list itself is left as FillDataObject built it, so a changed
// number of options needs a new activation to show.
void CDialogScaleformData::Update(CDialogRequest* request, CDialog* /*dialog*/) {
    m_dataObject.SetMember("TitleText", Value(title.c_str()));
    m_dataObject.SetMember("MessageText", Value(message.c_str()));
    const u32 count = request ? request->optionCount : 0;
    for (u32 i = 0; i < count && i < m_uOptionObjectCount; ++i) {
        const CDialogOption* option = request->options[i];
        // A missing option is skipped, and its object keeps the text it had.
        if (!option) continue;
        CFixedString<128> text;
        text.Assign(option->text.c_str());
        // The option's own text wins. An empty one falls back to the standard name for its id, and
        // an id without a standard name sets null, which replaces any text from an earlier update.
        if (!text.IsEmpty()) {
            m_optionObjects[i].SetMember("m_szText", Value(text.c_str()));
        } else {
            const char* name = OptionName(option->id);
            m_optionObjects[i].SetMember("m_szText", name ? Value(name) : Value::Null());
        }
    }
    if (IsReady()) CallPanel("updateDialog", &m_dataObject, 1);
}

void CDialogScaleformData::HighlightOption(i32 index) {
    const Value arg = Value::Int(index);
    CallPanel("highlightOption", &arg, 1);
}

void CDialogScaleformData::Deactivate(CDialogRequest* request, CDialog* /*dialog*/) {
    CEventUILegendDeactivated legend;
    // Has to name the same bar and layer as Activate did, so both take them from LegendPlayer and
    // kLegendLayer.
    legend.m_auValues[0] = LegendPlayer(request);
    legend.m_auValues[1] = kLegendLayer;
    legend.m_auValues[2] = 1;  // the bar stays visible
    Post("EVENT_UI_LEGEND_DEACTIVATED", SEventArg::Payload(&legend, kEventArgPayload2));
    // Pairs with the push posted by Activate.
    Post("EVENT_UI_HEADER_POP_GLYPHS", EventArgNone);
    Post("EVENT_DIALOG_DEACTIVATED", EventArgNone);
    CallPanel("deactivateDialog");
}

bool InvokeDialogMethod(CDialogScaleformData* renderData, const char* method, const Value* args, u32 count,
                        Value* result) {
    // On this early exit the result is left untouched, so callers should look at it only after a
    // true answer.
    if (!renderData || !method || !renderData->IsReady()) return false;
    return renderData->GetPanelObject().Invoke(method, result, args, count);
}
