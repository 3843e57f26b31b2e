#pragma once
// Menus and options as menu files describe them. A definition is read by the
// property serialiser, turned into a live menu or option, and destroyed with
// the file; until it hands them out it owns the objects read into it (its
// "Class" object, its option definitions, its particle instances), so a
// definition dropped at any point frees what nobody took.
#include "core/base/types.h"
#include "core/containers/pod_array.h"
#include "core/string/string.h"
#include "core/type/object.h"
#include "core/type/type_info.h"
#include "ui/menus/menu.h"

class CSerialisableMenuOption : public IObject {
    ENGINE_TYPE(CSerialisableMenuOption)
public:
    CSerialisableMenuOption() = default;
    ~CSerialisableMenuOption() override;  // frees a "Class" object not handed out
    CSerialisableMenuOption(const CSerialisableMenuOption&) = delete;
    CSerialisableMenuOption& operator=(const CSerialisableMenuOption&) = delete;

    // No option for a development-only definition; else the "Class" object
    // (now the caller's) or a plain CMenuOption. The caller then calls the
    // option's InitFromDefinition.
    virtual CMenuOption* CreateOption();

    CMenuOption* optionClass = nullptr;  // "Class"
    CFixedString<128> id;
    CFixedString<128> text;
    CFixedString<128> subText;
    CFixedString<128> defaultTransition;  // a menu ID among the menu's "Transitions"
    u32 transitionType = SMenuReference::kNormal;  // "Transition Type"
    CFixedString<128> customData;
    bool devOnly = false;
    bool visible = true;
    bool available = true;
    bool locked = false;
    bool showPreview = false;
};

// Registered abstract: menu files name a derived class.
class CSerialisableMenu : public IObject {
    ENGINE_TYPE(CSerialisableMenu)
public:
    static constexpr u32 kMaxOptions = 512;
    static constexpr u32 kMaxTransitions = 16;

    CSerialisableMenu() = default;
    ~CSerialisableMenu() override;  // frees what was not handed out
    CSerialisableMenu(const CSerialisableMenu&) = delete;
    CSerialisableMenu& operator=(const CSerialisableMenu&) = delete;

    // No menu for a debug-only definition or one without a "Class" object;
    // else that object (now the caller's), filled from the definition, with
    // its data objects, transitions, options and particles.
    virtual CMenu* CreateMenu();

    u32 GetOptionCount() const { return optionCount; }
    const CSerialisableMenuOption* GetOption(u32 index) const {
        return index < optionCount ? options[index] : nullptr;
    }
    // The definition the menu's option at index was made from by
    // CreateMenu, or null. Development-only definitions make no option, so
    // this is not always option definition `index`.
    const CSerialisableMenuOption* GetDefinitionOfOption(u32 index) const;

    CFixedString<128> id;
    CFixedString<128> title;
    CFixedString<128> subTitle;
    CFixedString<128> crumbHeader;
    CFixedString<128> crumbText;
    bool premiumWatermark = false;
    CFixedString<128> audioData;   // class name of the menu's IMenuAudioData
    CFixedString<128> renderData;  // class name of the menu's IMenuRenderData
    CSerialisableMenuOption* options[kMaxOptions] = {};
    u32 optionCount = 0;
    // Menu IDs; point into the parsed file, valid while it is read.
    const char* transitions[kMaxTransitions] = {};
    u32 transitionCount = 0;
    PodArray<IUIParticleSystemInstance*> particles;
    CMenu* menuClass = nullptr;  // "Class"
    bool debugOnly = false;

private:
    // Filled by CreateMenu: the menu's options from m_uFirstBuilt on came
    // from these definitions, in order.
    const CSerialisableMenuOption* m_apBuiltFrom[kMaxOptions] = {};
    u32 m_uBuiltCount = 0;
    u32 m_uFirstBuilt = 0;
};
