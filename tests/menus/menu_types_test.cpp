// The menu classes as data knows them: their records, what the registry
// makes of their names, and the fields read from definition files.
#include "core/serial/property_serialiser.h"
#include "core/xml/xml_parse.h"
#include "ui/menus/menu.h"
#include "ui/menus/menu_events.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Checks the static type records against their uses: the registry makes objects from class names,
// a copy function duplicates event payloads, and the field list lets the property serialiser fill
// a CMenuSystem from XML. A table covers name, hash, parent and creation; the other tests take
// single records further. ReadSystem wraps the given values in a document, parses it and hands the
// resulting system to the caller. The strings of that system point into a buffer shared between
// calls, so they must be checked before the next read.
TEST(MenuTypes, EachClassHasItsParentAndOnlyTheConcreteOnesAreMadeByName) {
    struct Case {
        const CTypeInfo* record;
        const char* name;
        const char* parent;  // null: none
        bool made;
    } cases[] = {
        {&CMenuOption::s_TypeInfo, "CMenuOption", nullptr, true},
        {&CMenu::s_TypeInfo, "CMenu", nullptr, true},
        {&CMenuEnteredEventData::s_TypeInfo, "CMenuEnteredEventData", nullptr, true},
        {&CMenuBreadcrumbEventData::s_TypeInfo, "CMenuBreadcrumbEventData", nullptr, true},
        {&CMenuSystem::s_TypeInfo, "CMenuSystem", nullptr, true},
        {&IMenuRenderData::s_TypeInfo, "IMenuRenderData", "IRenderData", false},
        {&IMenuAudioData::s_TypeInfo, "IMenuAudioData", "IAudioData", false},
        {&IUIParticleSystemInstance::s_TypeInfo, "IUIParticleSystemInstance", nullptr, false},
        {&IRenderData::s_TypeInfo, "IRenderData", nullptr, false},
        {&IRenderPlugin::s_TypeInfo, "IRenderPlugin", nullptr, false},
        {&IAudioData::s_TypeInfo, "IAudioData", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.record->Name(), c.name);
        EXPECT_EQ(c.record->NameHash(), HashName(c.name));
        if (c.parent) {
            ASSERT_NE(c.record->Parent(), nullptr);
            EXPECT_STREQ(c.record->Parent()->Name(), c.parent);
            EXPECT_TRUE(IsKindOf(c.record, HashName(c.parent)));
        } else {
            EXPECT_EQ(c.record->Parent(), nullptr);
        }
        EXPECT_TRUE(IsKindOf(c.record, HashName(c.name)));
        // IsKindOf accepts the class itself and its parent. This name belongs to neither, so a
        // check that answered true for everything would fail here.
        EXPECT_FALSE(IsKindOf(c.record, HashName("CDialog")));
        // The two ways to create, by name through the registry and directly from the record, must
        // agree. Both hand over a new object that the caller owns, or null for an abstract class.
        std::unique_ptr<IObject> made(TypeRegistry::Create(c.name));
        EXPECT_EQ(made != nullptr, c.made);
        if (made) { EXPECT_EQ(made->GetTypeInfo(), c.record); }
        std::unique_ptr<IObject> direct(c.record->Create());
        EXPECT_EQ(direct != nullptr, c.made) << "an abstract class creates nothing";
    }
}

TEST(MenuTypes, APayloadMadeByNameStartsEmptyAndCopiesWhole) {
    std::unique_ptr<IObject> made(TypeRegistry::Create("CMenuEnteredEventData"));
    auto* entered = dynamic_cast<CMenuEnteredEventData*>(made.get());
    ASSERT_NE(entered, nullptr);
    EXPECT_EQ(entered->menuSystem, nullptr);
    EXPECT_EQ(entered->menu, nullptr);
    // Player 0 is a real player, so an empty payload needs -1 to mean none.
    EXPECT_EQ(entered->player, -1);
    EXPECT_EQ(entered->menuId, nullptr);

    // Queued listeners get copies: the pointers travel with them.
    CMenu menu;
    CMenuSystem system;
    const CMenuEnteredEventData original(&system, &menu, 2, "Main");
    ASSERT_NE(CMenuEnteredEventData::s_TypeInfo.CopyFunction(), nullptr);
    // The copy function takes the original and returns a new object owned by the caller. The copy
    // is shallow: it holds the same system and menu addresses, so both have to outlive a queued
    // event.
    std::unique_ptr<IObject> copy(CMenuEnteredEventData::s_TypeInfo.CopyFunction()(&original));
    auto* c = dynamic_cast<CMenuEnteredEventData*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->menuSystem, &system);
    EXPECT_EQ(c->menu, &menu);
    EXPECT_EQ(c->player, 2);
    EXPECT_STREQ(c->menuId, "Main");

    CMenuBreadcrumbEventData crumb;
    crumb.header = "H";
    crumb.text = "T";
    ASSERT_NE(CMenuBreadcrumbEventData::s_TypeInfo.CopyFunction(), nullptr);
    std::unique_ptr<IObject> crumbCopy(CMenuBreadcrumbEventData::s_TypeInfo.CopyFunction()(&crumb));
    auto* cc = dynamic_cast<CMenuBreadcrumbEventData*>(crumbCopy.get());
    ASSERT_NE(cc, nullptr);
    EXPECT_STREQ(cc->text.c_str(), "T");
    EXPECT_EQ(cc->flag, 0);
}

TEST(MenuTypes, TheMenuIdIsATextField) {
    const FieldList& fields = CMenuEnteredEventData::s_TypeInfo.Fields();
    ASSERT_EQ(fields.Count(), 1u);
    EXPECT_STREQ(fields[0]->Name(), "MenuID");
    EXPECT_EQ(fields[0]->GetKind(), u32(kFieldText));
    CMenuEnteredEventData data;
    const char* id = "Main";
    // SetValue takes the address of the value, here a pointer to a pointer. The field then holds
    // that same pointer, as the address comparison shows, so the text must live as long as the
    // data.
    static_cast<const CValueField*>(fields[0])->SetValue(&data, &id);
    EXPECT_EQ(data.menuId, id);
    // These records list no fields, so the members of such classes cannot be reached through them,
    // even where a class such as CMenu has texts of its own.
    for (const CTypeInfo* none : {&CMenu::s_TypeInfo, &CMenuOption::s_TypeInfo, &CMenuBreadcrumbEventData::s_TypeInfo,
                                  &IMenuRenderData::s_TypeInfo})
        EXPECT_EQ(none->Fields().Count(), 0u) << none->Name();
}

// A system's definition as the property serialiser reads it.
std::unique_ptr<CMenuSystem> ReadSystem(const std::string& values) {
    const std::string xml = "<Doc><Class Type=\"CMenuSystem\"><Property Name=\"Menus\">" + values +
                            "</Property></Class></Doc>";
    // Static because the system returned outlives this call while its file names still point here.
    // The next call overwrites the buffer, which ends the use of names from an earlier system.
    static std::vector<char> text;  // the paths point into the parsed text
    text.assign(xml.begin(), xml.end());
    // The parser is given only a pointer, so the terminator marks where the text ends.
    text.push_back('\0');
    XmlDocument doc;
    Xml::Parse(doc, text.data());
    ObjectList list;
    EXPECT_EQ(PropertySerialiser::ReadObject(list, doc.first_node(), PropertySerialiser::kModeTopLevel,
                                             SerialErrorFn()),
              1);
    EXPECT_EQ(list.Count(), 1u);
    return std::unique_ptr<CMenuSystem>(list.Count() ? dynamic_cast<CMenuSystem*>(list[0]) : nullptr);
}

TEST(MenuTypes, TheMenuFilesAreReadIntoAFixedListOfSixtyFour) {
    std::unique_ptr<CMenuSystem> system = ReadSystem("<Value>UI/Main.xml</Value><Value>UI/Shop.xml</Value>");
    ASSERT_NE(system, nullptr);
    ASSERT_EQ(system->menuFileCount, 2u);
    EXPECT_STREQ(system->menuFiles[0], "UI/Main.xml");
    EXPECT_STREQ(system->menuFiles[1], "UI/Shop.xml");
    // The definition sets only the menu list, so an input code counts as enabled unless something
    // turns it off.
    for (u32 code = 0; code < SMenuInput::kCodeCount; ++code) EXPECT_TRUE(system->IsCodeEnabled(code));

    std::string many;
    // Exactly fills the list: names run from M0 to M63, and index 63 is the last valid one.
    for (int i = 0; i < 64; ++i) many += "<Value>UI/M" + std::to_string(i) + ".xml</Value>";
    system = ReadSystem(many);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->menuFileCount, 64u);
    EXPECT_STREQ(system->menuFiles[63], "UI/M63.xml");

    const auto* field = dynamic_cast<const CCollectionField*>(CMenuSystem::s_TypeInfo.Fields()[0]);
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field->Name(), "Menus");
    EXPECT_EQ(field->GetElementKind(), u32(kFieldText));
    const char* extra = "UI/Extra.xml";
    // Index 64 is the first past the end. Refusing it must leave the count at 64, since a larger
    // count would send readers beyond the fixed array.
    EXPECT_FALSE(field->SetElement(system.get(), 64, &extra)) << "a 65th is refused";
    EXPECT_EQ(system->menuFileCount, 64u);
}

}  // namespace
