#include "ui/dialogs/choice_dialog_options.h"

#include "core/type/field_descriptor.h"

namespace {
void DeclareToggleFields(FieldList& f) {
    Fields::Value(f, "Auto Toggle", &CToggleDialogOption::autoToggle);
}
}  // namespace

ENGINE_REGISTER_TYPE(CGenericDialogOption, &CDialogOption::s_TypeInfo, 0, &MakeInstance<CGenericDialogOption>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CToggleDialogOption, &CDialogOption::s_TypeInfo, 0, &MakeInstance<CToggleDialogOption>,
                     &DeclareToggleFields);
