#pragma once
// The small steps the shop's pages and the profile's item pages share: the
// item facts, the page's Flash calls, option flags, showing a dialog and a
// count put into a string-table text.
#include "core/string/string.h"
#include "core/type/type_info.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/qbtv_shop_services.h"
#include "ui/frontend/shop_menu_options.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu.h"

#include <string>

namespace QBTVShopPages {

inline SShopMenuItem Facts(const CSqlShopItemBase* item) { return QBTVShopMenuServices::Describe(item); }

inline CShopMenuOption* ShopOption(CMenuOption* option) { return dynamic_cast<CShopMenuOption*>(option); }

inline void Invoke(const CMenu* menu, const char* function, const FlashKit::Value* args = nullptr, u32 count = 0) {
    if (CMenuScaleformData* flash = CMenuScaleformData::LiveOf(menu))
        flash->GetMemberObject().Invoke(function, nullptr, args, count);
}
inline void InvokeUInt(const CMenu* menu, const char* function, u32 value) {
    const FlashKit::Value v = FlashKit::Value::UInt(value);
    Invoke(menu, function, &v, 1);
}

// An option of the class the menu's "Option Class" names, with its Flash
// object on the menu's movie; null for a class that is no shop option.
inline CShopMenuOption* MakeOption(const char* optionClass, CMenu* menu) {
    const CTypeInfo* record = TypeRegistry::Find(HashName(optionClass));
    IObject* made = record ? record->Create() : nullptr;
    CShopMenuOption* option = dynamic_cast<CShopMenuOption*>(made);
    if (!option) {
        delete made;
        return nullptr;
    }
    if (CMenuScaleformData* flash = dynamic_cast<CMenuScaleformData*>(menu->GetRenderData()))
        option->CreateASObject(flash, nullptr);
    return option;
}

inline void SetFlag(CMenuOption* o, u8 flag, bool on) {
    if (o) o->flags = on ? u8(o->flags | flag) : u8(o->flags & ~flag);
}

// Shown, or its options freed when no queue took them.
inline void Show(const CDialogRequest& request) {
    if (CDialogManager::Get().ShowDialog(request)) return;
    CDialogRequest lost = request;
    lost.ReleaseOptions();
}

// The text's first "%d", "%i" or "%u" replaced by the value: the string
// table's text is never used as a format.
inline CFixedString<128> FillCount(const char* text, i64 value) {
    std::string s = text ? text : "";
    for (const char* spec : {"%d", "%i", "%u"}) {
        const size_t at = s.find(spec);
        if (at != std::string::npos) {
            s.replace(at, 2, std::to_string(value));
            break;
        }
    }
    CFixedString<128> out;
    out.Assign(s.c_str());
    return out;
}

}  // namespace QBTVShopPages
