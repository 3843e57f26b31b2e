#include "ui/menu/menu.h"

#include "core/type/field_descriptor.h"

// A base for the menus' kind tests, never made by name.
ENGINE_REGISTER_TYPE(CMenu, nullptr, 1, &MakeNothing, &DeclareNoFields);

bool CMenu::CallMovieFunction(const char* name, const FlashKit::Value* args, u32 count) {
    if (!name || !IsMovieReady()) return false;
    return m_pMovie->Invoke(name, nullptr, args, count);
}

void CMenu::SetOptionObject(u32 index, const FlashKit::Value& object) {
    if (index >= m_options.size()) {
        // The object may be one of the options, in the storage the growth frees.
        const FlashKit::Value kept(object);
        m_options.resize(size_t(index) + 1);
        m_options[index] = kept;
        return;
    }
    m_options[index] = object;
}

const FlashKit::Value* CMenu::GetOptionObject(u32 index) const {
    if (index >= m_options.size() || !m_options[index].IsObject()) return nullptr;
    return &m_options[index];
}

bool PopulateMenuOption(CMenu& menu, u32 option, const char* text, bool available) {
    const FlashKit::Value* listed = menu.GetOptionObject(option);
    if (!listed) return false;
    // A copy: a setter of the object may reach the program, which may give
    // the menu more options and move the list.
    const FlashKit::Value object(*listed);
    // The temporary values are released when they leave this scope.
    const FlashKit::Value textValue(text ? text : "");
    const FlashKit::Value availableValue(available);
    object.SetMember("m_szText", textValue);
    object.SetMember("m_available", availableValue);
    const FlashKit::Value args[2] = {FlashKit::Value::UInt(option), object};
    return menu.CallMovieFunction("populateOption", args, 2);
}
