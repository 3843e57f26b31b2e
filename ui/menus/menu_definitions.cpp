/*
 * Turns the menu definitions that the property serialiser has filled into live menus, and
 * registers the fields it fills them through. CreateMenu works once: it takes the "Class" object
 * as the menu, copies the texts onto it, then adds data objects, transitions, options and
 * particles in that order. Whatever is handed over is cleared from the definition, so the
 * destructors free only what nobody took. The option definitions stay with the menu definition, so
 * the pointers GetDefinitionOfOption returns last only as long as it does.
 */
#include "ui/menus/menu_definitions.h"

#include "core/type/field_descriptor.h"
#include "core/type/owned_fields.h"
#include "game/component/component_fields.h"

#include <cstring>

// ------------------------------------------------------------ definitions

CSerialisableMenuOption::~CSerialisableMenuOption() { delete optionClass; }

// A second call no longer finds the class object and makes a plain CMenuOption instead, so the
// class object has one taker. A devOnly definition keeps its class object, which the destructor
// then frees.
CMenuOption* CSerialisableMenuOption::CreateOption() {
    if (devOnly) return nullptr;
    CMenuOption* option = optionClass ? optionClass : new CMenuOption();
    optionClass = nullptr;
    return option;
}

CSerialisableMenu::~CSerialisableMenu() {
    delete menuClass;
    for (u32 i = 0; i < optionCount; ++i) delete options[i];
    for (IUIParticleSystemInstance* p : particles) delete p;
}

namespace {
// An object of the class the name registers, kept only when it is a T.
template <typename T>
T* CreateData(const CFixedString<128>& className) {
    if (className.Length() == 0) return nullptr;
    IObject* object = TypeRegistry::Create(className.c_str());
    if (!object) return nullptr;
    const CTypeInfo* type = object->GetTypeInfo();
    // The record's class test, and the C++ one: a record may name a parent
    // its class does not derive from.
    T* typed = type && type->IsKindOf(T::s_TypeInfo.NameHash()) ? dynamic_cast<T*>(object) : nullptr;
    // The caller sees only null, so an object of the wrong class has to be freed here or it leaks.
    if (!typed) delete object;
    return typed;
}
}  // namespace

CMenu* CSerialisableMenu::CreateMenu() {
    if (debugOnly || !menuClass) return nullptr;
    CMenu* menu = menuClass;
    menuClass = nullptr;

    menu->id.Assign(id.c_str());
    menu->idHash = HashName(id.c_str());
    menu->title.Assign(title.c_str());
    menu->subTitle.Assign(subTitle.c_str());
    menu->crumbHeader.Assign(crumbHeader.c_str());
    menu->crumbText.Assign(crumbText.c_str());
    menu->premiumWatermark = premiumWatermark ? 1 : 0;

    // A null result leaves the menu with whatever data it already had.
    if (IMenuAudioData* audio = CreateData<IMenuAudioData>(audioData)) menu->SetAudioData(audio);
    if (IMenuRenderData* render = CreateData<IMenuRenderData>(renderData)) menu->SetRenderData(render);

    for (u32 i = 0; i < transitionCount; ++i) {
        auto* record = new SMenuReference();
        // Only the hash is kept, because the string belongs to the parsed file and goes with it.
        record->name = HashName(transitions[i] ? transitions[i] : "");
        // With push set, the stack remembers the menu being left, so going back returns to it.
        record->push = 1;
        record->type = SMenuReference::kNormal;
        menu->AddTransition(record);
    }

    // The class object may bring options of its own, so built options are numbered from here. With
    // 2 own options and definitions A, B (devOnly) and C, m_uFirstBuilt is 2 and m_apBuiltFrom
    // holds A and C, so option 3 leads to C.
    m_uFirstBuilt = menu->GetOptionCount();
    m_uBuiltCount = 0;
    for (u32 i = 0; i < optionCount; ++i) {
        CSerialisableMenuOption* definition = options[i];
        CMenuOption* option = definition ? definition->CreateOption() : nullptr;
        if (!option) continue;
        option->InitFromDefinition(definition);
        const u32 before = menu->GetOptionCount();
        menu->AddOption(option);
        // Recorded only when the count rose, so an option the menu did not take cannot shift the
        // definitions against the menu's indices.
        if (menu->GetOptionCount() > before) m_apBuiltFrom[m_uBuiltCount++] = definition;
    }

    // Taken off the list first: the menu owns them from here on.
    PodArray<IUIParticleSystemInstance*> made(std::move(particles));
    for (IUIParticleSystemInstance* p : made) {
        // SetElement pads the array with nulls when an index past the end is written.
        if (!p) continue;
        p->Create();
        menu->AddParticle(p);
    }
    return menu;
}

const CSerialisableMenuOption* CSerialisableMenu::GetDefinitionOfOption(u32 index) const {
    // The first test also keeps the unsigned subtraction in the second from wrapping round.
    if (index < m_uFirstBuilt || index - m_uFirstBuilt >= m_uBuiltCount) return nullptr;
    return m_apBuiltFrom[index - m_uFirstBuilt];
}

const CSerialisableMenuOption* GetMenuDefinitionOption(const CSerialisableMenu* definition, u32 index) {
    return definition ? definition->GetDefinitionOfOption(index) : nullptr;
}

// ------------------------------------------------------------ registrations

namespace {

// Owned objects in a growable array; a write over a held element destroys it.
template <typename C, typename T>
class TOwnedObjectArrayField final : public CCollectionField {
public:
    TOwnedObjectArrayField(const char* name, PodArray<T*> C::*member) : CCollectionField(name, 0), m_member(member) {}
    u32 GetElementKind() const override { return kFieldObject; }
    HashName GetElementClass() const override { return T::s_TypeInfo.NameHash(); }
    u32 GetCount(const IObject* object) const override { return (static_cast<const C*>(object)->*m_member).Count(); }
    bool GetElement(const IObject* object, u32 i, void* value) const override {
        const PodArray<T*>& a = static_cast<const C*>(object)->*m_member;
        if (i >= a.Count()) return false;
        *static_cast<IObject**>(value) = a[i];
        return true;
    }
    // Takes ownership on success. An object that is not a T is refused before the array changes;
    // null is accepted and empties the slot.
    bool SetElement(IObject* object, u32 i, const void* value) const override {
        IObject* o = *static_cast<IObject* const*>(value);
        T* typed = o ? dynamic_cast<T*>(o) : nullptr;
        if (o && !typed) return false;
        PodArray<T*>& a = static_cast<C*>(object)->*m_member;
        // Slots up to i are filled with nulls first: writing element 3 of an array of 1 adds
        // three. When PushBack fails, the nulls already added stay and the object is not taken.
        while (a.Count() <= i)
            if (!a.PushBack(nullptr)) return false;
        // Writing the pointer already held must not free it.
        if (a[i] != typed) delete a[i];
        a[i] = typed;
        return true;
    }

private:
    PodArray<T*> C::*m_member;
};

const SEnumName kTransitionTypeNames[] = {
    {"Normal", SMenuReference::kNormal},
    {"Sub Menu", SMenuReference::kSubMenu},
};

void DeclareMenuOptionDefinitionFields(FieldList& f) {
    using C = CSerialisableMenuOption;
    f.PushBack(new ComponentFields::TOwnedObjectField<C, CMenuOption>("Class", &C::optionClass));
    Fields::Text(f, "ID", &C::id);
    Fields::Text(f, "Text", &C::text);
    Fields::Text(f, "SubText", &C::subText);
    Fields::Text(f, "DefaultTransition", &C::defaultTransition);
    // The last argument is the length of kTransitionTypeNames and must grow with it.
    Fields::Enum(f, "Transition Type", &C::transitionType, kTransitionTypeNames, 2);
    Fields::Text(f, "CustomData", &C::customData);
    Fields::Value(f, "DevOnly", &C::devOnly);
    Fields::Value(f, "Visible", &C::visible);
    Fields::Value(f, "Available", &C::available);
    Fields::Value(f, "Locked", &C::locked);
    Fields::Value(f, "Show Preview", &C::showPreview);
}

void DeclareMenuDefinitionFields(FieldList& f) {
    using C = CSerialisableMenu;
    Fields::Text(f, "ID", &C::id);
    Fields::Text(f, "Title", &C::title);
    Fields::Text(f, "SubTitle", &C::subTitle);
    Fields::Text(f, "CrumbHeader", &C::crumbHeader);
    Fields::Text(f, "CrumbText", &C::crumbText);
    Fields::Value(f, "PremiumWatermark", &C::premiumWatermark);
    Fields::Text(f, "AudioData", &C::audioData);
    Fields::Text(f, "RenderData", &C::renderData);
    f.PushBack(new TOwnedFixedObjectArrayField<C, CSerialisableMenuOption, C::kMaxOptions>("Options", &C::options,
                                                                                          &C::optionCount));
    Fields::FixedArray(f, "Transitions", &C::transitions, &C::transitionCount);
    f.PushBack(new TOwnedObjectArrayField<C, IUIParticleSystemInstance>("Particles", &C::particles));
    f.PushBack(new ComponentFields::TOwnedObjectField<C, CMenu>("Class", &C::menuClass));
    Fields::Value(f, "DebugOnly", &C::debugOnly);
}

}  // namespace

ENGINE_REGISTER_TYPE(CSerialisableMenuOption, nullptr, 0, &MakeInstance<CSerialisableMenuOption>,
                     &DeclareMenuOptionDefinitionFields);
ENGINE_REGISTER_TYPE(CSerialisableMenu, nullptr, 1, &MakeNothing, &DeclareMenuDefinitionFields);
