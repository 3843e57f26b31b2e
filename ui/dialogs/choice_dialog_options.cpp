/*
 * Keeps each option's state in C++ and pushes it to the option's Flash object by setting members
 * or invoking functions on it. Bind and Refresh write to that object, while HandleInput changes
 * the state first and then shows it. The drop-down also calls the dialog's panel, which is told
 * when the list opens, closes or moves its highlight. Where the option object cannot be found, the
 * Flash writes are skipped and the C++ state still holds. The registrations at the end give each
 * type its base, its factory and its declared fields.
 */
#include "ui/dialogs/choice_dialog_options.h"

#include "core/type/field_descriptor.h"
#include "ui/dialogs/dialog_option_flash.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/dialog_scaleform_data.h"

using FlashKit::Value;

namespace {

using namespace DialogOptionFlash;

// The two members that the toggle, drop-down, check box and generic options have in common; their
// Refresh methods call this before writing their own.
void WriteShown(const Value& object, const CDialogOption& option) {
    object.SetMember("m_visible", Value(option.visible != 0));
    object.SetMember("m_available", Value(option.enabled != 0));
}

void DeclareDropDown(FieldList& f) { Fields::Array(f, "Values", &CDropDownDialogOption::items); }
void DeclareToggle(FieldList& f) {
    // The count is declared together with the array, and Refresh reads it to tell which labels are
    // present.
    Fields::FixedArray(f, "Values", &CToggleDialogOption::labels, &CToggleDialogOption::labelCount);
    Fields::Value(f, "Auto Toggle", &CToggleDialogOption::autoToggle);
}

}  // namespace

// --- drop-down ---

void CDropDownDialogOption::AddItem(const char* itemText) {
    FieldFixedText item;
    item.Assign(itemText ? itemText : "");
    items.PushBack(item);
}

// Sets both fields, so a later back or hide, which returns the highlight to selected, lands on
// this item.
void CDropDownDialogOption::SelectItem(IDialogRenderData* renderData, i32 index, u32 item) {
    highlighted = item;
    selected = item;
    Commit(renderData, index);
}

// Copies the items into a string vector created in the dialog's own movie. Refresh does not send
// the items, so one added after this call appears only at the next Bind.
void CDropDownDialogOption::Bind(IDialogRenderData* renderData, i32 index) {
    CDialogScaleformData* data = FlashData(renderData);
    const Value* object = OptionObject(renderData, index);
    if (!data || !object) return;
    Value list;
    const u32 movieId = data->GetMovieId();
    if (!CScaleformManager::CreateObject(&movieId, &list, "Vector.<String>")) return;
    // The length is set first, so that the vector has a slot for each element written by the loop.
    list.SetMember("length", Value(f64(items.Count())));
    for (u32 k = 0; k < items.Count(); ++k) list.SetElement(k, Value(items[k].c_str()));
    object->SetMember("m_dropDownItems", list);
}

void CDropDownDialogOption::Refresh(i32 index, IDialogRenderData* renderData) {
    const Value* object = OptionObject(renderData, index);
    if (!object) return;
    WriteShown(*object, *this);
    const Value arg = Value::UInt(highlighted);
    object->Invoke("highlightItem", nullptr, &arg, 1);
}

// The option object shows the highlighted item, then the panel's object
// for the option is told of it through the function.
void CDropDownDialogOption::ShowItem(IDialogRenderData* renderData, i32 index, const char* function) {
    const Value* object = OptionObject(renderData, index);
    if (!object) return;
    const Value item = Value::UInt(highlighted);
    object->Invoke("highlightItem", nullptr, &item, 1);
    // Without a ready panel the option object has already taken the highlight; only the panel's
    // side is left out.
    const Value* panel = ReadyPanel(renderData);
    if (!panel) return;
    Value owner;
    const Value at = Value::UInt(u32(index));
    // The function is invoked on what the panel returns for this index, so a result that is not an
    // object ends the call here.
    if (!panel->Invoke("getDialogOptionObject", &owner, &at, 1) || !owner.IsObject()) return;
    const Value args[2] = {*object, item};
    owner.Invoke(function, nullptr, args, 2);
}

void CDropDownDialogOption::ShowHighlight(IDialogRenderData* renderData, i32 index) {
    ShowItem(renderData, index, "highlightDropDownItem");
}

void CDropDownDialogOption::Commit(IDialogRenderData* renderData, i32 index) {
    ShowItem(renderData, index, "selectDropDownItem");
}

void CDropDownDialogOption::Open(IDialogRenderData* renderData, i32 index) {
    // Set before any Flash call, so input is handled as for an open list even when there is
    // nothing to draw on.
    open = true;
    ShowHighlight(renderData, index);
    CallPanel(renderData, "activateOption", index);
}

void CDropDownDialogOption::Close(IDialogRenderData* renderData, i32 index) {
    open = false;
    CallPanel(renderData, "deactivateOption", index);
}

// Setting the code to 0 marks it as used up, and leaving it lets the dialog act on it. Codes 1 and
// 3 move the highlight up, 2 and 4 move it down, 5 opens the list or accepts the item, and 8 goes
// back.
void CDropDownDialogOption::HandleInput(CDialog* dialog, CDialogRequest* request, i32* code) {
    if (!code) return;
    // Without a position in the request there is no option object to show
    // on; the state still follows the input.
    const i32 index = request ? request->IndexOfOption(this) : -1;
    IDialogRenderData* renderData = index >= 0 && dialog ? dialog->renderData : nullptr;
    switch (*code) {
        case 1:
        case 3:
            // A closed list leaves the move codes to the dialog.
            if (!open) return;
            *code = 0;
            // The highlight is unsigned, so stepping up from 0 would wrap to a huge index.
            if (highlighted > 0) --highlighted;
            ShowHighlight(renderData, index);
            return;
        case 2:
        case 4:
            if (!open) return;
            *code = 0;
            ++highlighted;
            // An empty list is handled first because Count() - 1 would wrap there. With three
            // items, moving down from 2 gives 3, which is clamped back to 2.
            if (items.Count() == 0) highlighted = 0;
            else if (highlighted > items.Count() - 1) highlighted = items.Count() - 1;
            ShowHighlight(renderData, index);
            return;
        case 5:
            *code = 0;
            if (!open) {
                Open(renderData, index);
            } else {
                Commit(renderData, index);
                Close(renderData, index);
            }
            return;
        case 8:
            if (!open) return;
            // Restored before Close, so the panel shows the selected item again when the list is
            // deactivated.
            highlighted = selected;
            ShowHighlight(renderData, index);
            Close(renderData, index);
            return;  // the dialog hears the back code too
        default:
            // An open list swallows the remaining codes, so the dialog does not react to them
            // behind it.
            if (open) *code = 0;
            return;
    }
}

// Hiding an open list ends it in the same way as the back code; a closed one has nothing to
// restore.
void CDropDownDialogOption::OnHidden(i32 index, IDialogRenderData* renderData) {
    if (!open) return;
    highlighted = selected;
    ShowHighlight(renderData, index);
    open = false;
    CallPanel(renderData, "deactivateOption", index);
}

// --- toggle ---

void CToggleDialogOption::Refresh(i32 index, IDialogRenderData* renderData) {
    const Value* object = OptionObject(renderData, index);
    if (!object) return;
    WriteShown(*object, *this);
    // A missing label is written as an empty string, which replaces any text left in the member.
    object->SetMember("m_onLabel", Value(labelCount > 0 ? labels[0].c_str() : ""));
    object->SetMember("m_offLabel", Value(labelCount > 1 ? labels[1].c_str() : ""));
    object->SetMember("value", Value(value != 0));
}

// The value is stored even without a dialog and then shows at the next Refresh.
void CToggleDialogOption::SetValue(CDialog* dialog, bool on, i32 index) {
    value = on ? 1 : 0;
    if (dialog) Refresh(index, dialog->renderData);
}

void CToggleDialogOption::HandleInput(CDialog* dialog, CDialogRequest* request, i32* code) {
    if (!code || *code != 5) return;
    *code = 0;
    // The code is already used up at this point, so with autoToggle off a press changes nothing
    // here and the value moves only through SetValue or a direct write.
    if (!autoToggle) return;
    value = value ? 0 : 1;
    // The request's highlighted position serves as this option's index.
    if (dialog && request) Refresh(i32(request->highlight), dialog->renderData);
}

// --- check box, standard, generic ---

void CCheckBoxDialogOption::Refresh(i32 index, IDialogRenderData* renderData) {
    const Value* object = OptionObject(renderData, index);
    if (!object) return;
    WriteShown(*object, *this);
    object->SetMember("value", Value(checked));
}

// Writes visibility only, and only when bound; m_available is not touched.
void CScaleformStandardDialogOption::Bind(IDialogRenderData* renderData, i32 index) {
    if (const Value* object = OptionObject(renderData, index)) object->SetMember("m_visible", Value(visible != 0));
}

void CGenericDialogOption::Refresh(i32 index, IDialogRenderData* renderData) {
    const Value* object = OptionObject(renderData, index);
    if (!object) return;
    WriteShown(*object, *this);
    // Amounts go out unchanged, so an unset one reaches Flash as kNoAmount.
    object->SetMember("m_coins", Value::UInt(coins));
    object->SetMember("m_vantaCash", Value::UInt(vantaCash));
    object->SetMember("m_playTokens", Value::UInt(playTokens));
}

// Resets the amounts in the Flash object only. The fields keep their values, so a later Refresh
// brings them back.
void CGenericDialogOption::OnHidden(i32 index, IDialogRenderData* renderData) {
    if (!ReadyPanel(renderData)) return;
    const Value* object = OptionObject(renderData, index);
    if (!object) return;
    for (const char* member : {"m_coins", "m_vantaCash", "m_playTokens"}) object->SetMember(member, Value::UInt(kNoAmount));
}

// Only the drop-down and the toggle declare fields; the other types pass DeclareNoFields.
ENGINE_REGISTER_TYPE(CDropDownDialogOption, &CDialogOption::s_TypeInfo, 0, &MakeInstance<CDropDownDialogOption>,
                     &DeclareDropDown);
ENGINE_REGISTER_TYPE(CToggleDialogOption, &CDialogOption::s_TypeInfo, 0, &MakeInstance<CToggleDialogOption>,
                     &DeclareToggle);
ENGINE_REGISTER_TYPE(CCheckBoxDialogOption, &CDialogOption::s_TypeInfo, 0, &MakeInstance<CCheckBoxDialogOption>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CScaleformStandardDialogOption, &CDialogOption::s_TypeInfo, 0,
                     &MakeInstance<CScaleformStandardDialogOption>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CGenericDialogOption, &CDialogOption::s_TypeInfo, 0, &MakeInstance<CGenericDialogOption>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CGenericDialog, &CDialog::s_TypeInfo, 0, &MakeInstance<CGenericDialog>, &DeclareNoFields);
