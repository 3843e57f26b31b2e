// The in-game, results and channel menus as definition files name them:
// each class made by its name under its registered parent with the
// attributes it declares itself, and what a definition file read through
// the real object reader sets on a new object.
#include "channel/session/guide_menu.h"
#include "core/serial/property_serialiser.h"
#include "core/type/field_descriptor.h"
#include "core/xml/xml_parse.h"
#include "game/rules/shop_item_types.h"
#include "ui/frontend/channel_profile_menus.h"
#include "ui/frontend/options_menu.h"
#include "ui/frontend/player_menus.h"
#include "ui/frontend/qblive_popup_menu.h"
#include "ui/frontend/qbtv_main_menu.h"
#include "ui/frontend/qbtv_shop_menus.h"
#include "ui/frontend/results_menus.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The one object a definition file's top-level class makes.
std::unique_ptr<IObject> ReadDefinition(const std::string& className, const std::string& properties) {
    const std::string xml = "<Doc><Class Type=\"" + className + "\">" + properties + "</Class></Doc>";
    static std::vector<char> text;  // fields may point into the parsed text
    text.assign(xml.begin(), xml.end());
    text.push_back('\0');
    XmlDocument doc;
    Xml::Parse(doc, text.data());
    ObjectList list;
    PropertySerialiser::ReadObject(list, doc.first_node(), PropertySerialiser::kModeTopLevel, SerialErrorFn());
    if (list.Count() != 1) {
        for (u32 i = 0; i < list.Count(); ++i) delete list[i];
        return nullptr;
    }
    return std::unique_ptr<IObject>(list[0]);
}

std::string Prop(const std::string& name, const std::string& value) {
    return "<Property Name=\"" + name + "\">" + value + "</Property>";
}

const std::vector<std::string> kPopup = {"Popup Id", "Popup Id P2", "Default Option"};
const std::vector<std::string> kShop = {"Shop Item Type", "Currency Types", "Option Class"};

struct SClass {
    const CTypeInfo* record;
    const char* name;
    const char* parent;
    std::vector<std::string> declared;  // by the class itself, in order
};

const SClass kClasses[] = {
    {&CPlayerMenu::s_TypeInfo, "CPlayerMenu", "CQBLivePopupMenu", kPopup},
    {&CPlayerPauseMenu::s_TypeInfo, "CPlayerPauseMenu", "CPlayerMenu", kPopup},
    {&CPlayerOptionsMenu::s_TypeInfo, "CPlayerOptionsMenu", "CPlayerMenu", kPopup},
    {&CPlayerRulesetsMenu::s_TypeInfo, "CPlayerRulesetsMenu", "CPlayerMenu", kPopup},
    {&CPlayerVantaPowerMenu::s_TypeInfo, "CPlayerVantaPowerMenu", "CQBTVShopMenu", kShop},
    {&CPlayerQuitMenu::s_TypeInfo, "CPlayerQuitMenu", "CPlayerMenu", kPopup},
    {&CPlayerConfirmQuitMenu::s_TypeInfo, "CPlayerConfirmQuitMenu", "CPlayerMenu", kPopup},
    {&CPlayerDifficultyMenu::s_TypeInfo, "CPlayerDifficultyMenu", "CPlayerMenu", kPopup},
    {&CResultsMenu::s_TypeInfo, "CResultsMenu", "CMenu", {}},
    {&CQuickplayResultsMenu::s_TypeInfo, "CQuickplayResultsMenu", "CMenu", {}},
    {&CProgressionMenu::s_TypeInfo, "CProgressionMenu", "CMenu", {}},
    {&CUnlocksMenu::s_TypeInfo, "CUnlocksMenu", "CMenu", {}},
    {&CTutorialResultsMenu::s_TypeInfo, "CTutorialResultsMenu", "CMenu", {}},
    {&CGuideMenu::s_TypeInfo, "CGuideMenu", "CMenu", {}},
    {&CQBTVMainMenu::s_TypeInfo, "CQBTVMainMenu", "CMenu", {}},
    {&CQBTVOptionsMenu::s_TypeInfo, "CQBTVOptionsMenu", "CMenu", kPopup},
    {&CProfileMenu::s_TypeInfo, "CProfileMenu", "CMenu", {}},
};

}  // namespace

TEST(ChannelMenuRegistrations, EachClassIsMadeByNameUnderItsParentWithItsOwnAttributes) {
    for (const SClass& c : kClasses) {
        SCOPED_TRACE(c.name);
        const CTypeInfo* type = TypeRegistry::Find(HashName(c.name));
        ASSERT_EQ(type, c.record) << "the class's own record";
        ASSERT_NE(type->Parent(), nullptr);
        EXPECT_STREQ(type->Parent()->Name(), c.parent);
        std::unique_ptr<IObject> made(TypeRegistry::Create(c.name));
        ASSERT_NE(made, nullptr) << "registered with flag 0";
        EXPECT_EQ(made->GetTypeInfo(), type);
        EXPECT_TRUE(type->IsKindOf(HashName("CMenu")));
        std::vector<std::string> declared;
        for (u32 i = 0; i < type->Fields().Count(); ++i) declared.push_back(type->Fields()[i]->Name());
        EXPECT_EQ(declared, c.declared);
    }
}

// A per-player popup made by name belongs to nobody until it is entered.
TEST(ChannelMenuRegistrations, APerPlayerMenuMadeByNameHasNoOwningPlayer) {
    for (const char* name : {"CPlayerMenu", "CPlayerPauseMenu", "CPlayerOptionsMenu", "CPlayerRulesetsMenu",
                             "CPlayerQuitMenu", "CPlayerConfirmQuitMenu", "CPlayerDifficultyMenu"}) {
        std::unique_ptr<IObject> made(TypeRegistry::Create(name));
        auto* menu = dynamic_cast<CPlayerMenu*>(made.get());
        ASSERT_NE(menu, nullptr) << name;
        EXPECT_EQ(menu->GetPlayerIndex(), -1) << name;
    }
    std::unique_ptr<IObject> vanta(TypeRegistry::Create("CPlayerVantaPowerMenu"));
    auto* menu = dynamic_cast<CPlayerVantaPowerMenu*>(vanta.get());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetPlayerIndex(), -1);
}

// The in-play vanta power menu's defaults and what a definition sets: the
// currencies by the currency table's names (a name outside it is dropped).
TEST(ChannelMenuRegistrations, TheInPlayVantaPowerMenuReadsItsShopAttributes) {
    std::unique_ptr<IObject> fresh = ReadDefinition("CPlayerVantaPowerMenu", "");
    auto* menu = dynamic_cast<CPlayerVantaPowerMenu*>(fresh.get());
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(menu->GetOptionClass(), "CShopMenuOption");
    EXPECT_EQ(menu->GetShopItemType(), i32(ESHOPITEM_INVALID));
    EXPECT_STREQ(ShopItemNames::ToName(EShopItemType(menu->GetShopItemType())), "ESHOPITEM_INVALID");
    EXPECT_EQ(menu->GetCurrencyCount(), 0u);

    std::unique_ptr<IObject> read = ReadDefinition(
        "CPlayerVantaPowerMenu", Prop("Shop Item Type", "ESHOPITEM_VANTAPOWER") +
                                     Prop("Currency Types", "<Value>Vanta Points</Value><Value>Pounds</Value>"
                                                            "<Value>Coins</Value>") +
                                     Prop("Option Class", "CVantaPowerPackMenuOption"));
    menu = dynamic_cast<CPlayerVantaPowerMenu*>(read.get());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetShopItemType(), i32(ESHOPITEM_VANTAPOWER));
    ASSERT_EQ(menu->GetCurrencyCount(), 2u);
    EXPECT_EQ(menu->GetCurrency(0), i32(ECURRENCY_VANTA_POINTS));
    EXPECT_EQ(menu->GetCurrency(1), i32(ECURRENCY_COINS));
    EXPECT_STREQ(menu->GetOptionClass(), "CVantaPowerPackMenuOption");
}

// The currency names are one table, in value order.
TEST(ChannelMenuRegistrations, TheCurrencyTableNamesEveryCurrency) {
    const SEnumTable& t = CurrencyNames::kTable;
    const struct {
        i32 value;
        const char* name;
    } expected[] = {{-1, "Invalid currency"}, {0, "Coins"}, {1, "Vanta Points"}, {2, "USD"}, {3, "Max"}};
    ASSERT_EQ(t.count, 5u);
    for (u32 i = 0; i < t.count; ++i) {
        EXPECT_EQ(i32(t.names[i].value), expected[i].value);
        EXPECT_STREQ(t.names[i].name, expected[i].name);
    }
}

// The channel options menu is built as the options popup but registered
// under the menu base: type tests follow the registration, and a definition
// still sets the popup's attributes.
TEST(ChannelMenuRegistrations, TheChannelOptionsMenuIsAMenuByItsRegistration) {
    const CTypeInfo* type = TypeRegistry::Find(HashName("CQBTVOptionsMenu"));
    ASSERT_NE(type, nullptr);
    EXPECT_FALSE(type->IsKindOf(HashName("COptionsMenu")));
    EXPECT_FALSE(type->IsKindOf(HashName("CQBLivePopupMenu")));
    EXPECT_TRUE(type->IsKindOf(HashName("CMenu")));

    std::unique_ptr<IObject> fresh = ReadDefinition("CQBTVOptionsMenu", "");
    auto* menu = dynamic_cast<CQBTVOptionsMenu*>(fresh.get());
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->popupId.IsEmpty());
    EXPECT_TRUE(menu->popupIdP2.IsEmpty());
    EXPECT_EQ(menu->defaultOption, 256);
    std::unique_ptr<IObject> read = ReadDefinition(
        "CQBTVOptionsMenu",
        Prop("Popup Id", "OptionsP1") + Prop("Popup Id P2", "OptionsP2") + Prop("Default Option", "CUSTOM02"));
    menu = dynamic_cast<CQBTVOptionsMenu*>(read.get());
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(menu->popupId.c_str(), "OptionsP1");
    EXPECT_STREQ(menu->popupIdP2.c_str(), "OptionsP2");
    EXPECT_EQ(menu->defaultOption, 0x20000);
}

// The guide's root menu starts with nothing highlighted, no unlock running,
// no validating dialog and no early finish.
TEST(ChannelMenuRegistrations, ANewGuideMenuStartsIdle) {
    std::unique_ptr<IObject> made(TypeRegistry::Create("CGuideMenu"));
    auto* guide = dynamic_cast<CGuideMenu*>(made.get());
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->GetHighlightedSubmenu(), nullptr);
    EXPECT_FALSE(guide->IsUnlockInProgress());
    EXPECT_EQ(guide->GetValidatingDialog(), 0u);
    EXPECT_FALSE(guide->DidCheckFinishEarly());
}
