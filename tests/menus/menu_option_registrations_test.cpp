// The front end's menu bases and option classes as definition files know
// them: each class made by its name with its parent, and each attribute's
// kind, its default when a file leaves it out and its value when a file
// gives it.
#include "core/serial/property_serialiser.h"
#include "core/type/attribute_binder.h"
#include "core/type/field_descriptor.h"
#include "core/xml/xml_parse.h"
#include "ui/dialogs/choice_dialog_options.h"
#include "ui/frontend/content_options.h"
#include "ui/frontend/demo_track_options.h"
#include "ui/frontend/leaderboard_menu.h"
#include "ui/frontend/premium_menu_options.h"
#include "ui/frontend/qblive_menu_option.h"
#include "ui/frontend/qblive_popup_menu.h"
#include "ui/frontend/qblive_serialisable_menu.h"
#include "ui/frontend/quick_pick_menus.h"
#include "ui/frontend/shop_menu_options.h"
#include "ui/frontend/showcase_menu_options.h"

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

// The field's value as text: numbers in decimal, texts quoted, enumerations
// by their table name, lists by their count, objects by their class.
std::string ValueOf(const CFieldDescriptor& field, const IObject* object) {
    switch (field.GetKind()) {
    case kFieldBool: {
        u8 v = 0;
        static_cast<const CValueField&>(field).GetValue(object, &v);
        return v ? "true" : "false";
    }
    case kFieldInt32: {
        i32 v = 0;
        static_cast<const CValueField&>(field).GetValue(object, &v);
        return std::to_string(v);
    }
    case kFieldUInt32: {
        u32 v = 0;
        static_cast<const CValueField&>(field).GetValue(object, &v);
        return std::to_string(v);
    }
    case kFieldText: {
        const char* v = nullptr;
        static_cast<const CValueField&>(field).GetValue(object, &v);
        return std::string("\"") + (v ? v : "") + "\"";
    }
    case kFieldFixedText: {
        FieldFixedText v;
        static_cast<const CValueField&>(field).GetValue(object, &v);
        return std::string("\"") + v.c_str() + "\"";
    }
    case kFieldEnum: {
        const auto& e = static_cast<const CEnumField&>(field);
        const char* name = nullptr;
        i32 v = 0;
        e.GetEnumValue(object, v);
        e.GetEnumName(object, name);
        return std::string(name ? name : "?") + " " + std::to_string(v);
    }
    case kFieldCollection:
        return std::to_string(static_cast<const CCollectionField&>(field).GetCount(object)) + " items";
    case kFieldObject: {
        const IObject* held = static_cast<const CObjectField&>(field).GetObject(object);
        return held ? held->GetTypeInfo()->Name() : "none";
    }
    default:
        return "kind " + std::to_string(field.GetKind());
    }
}

std::string Prop(const std::string& name, const std::string& value) {
    return "<Property Name=\"" + name + "\">" + value + "</Property>";
}

struct SAttribute {
    const char* name;
    u32 kind;
    const char* byDefault;  // ValueOf with the file leaving it out
    std::string given;      // the property's content in a file
    const char* read;       // ValueOf after the file gave it
};

struct SClass {
    const char* name;
    const char* parent;
    std::vector<SAttribute> attributes;  // declared by the class itself
};

const std::vector<SClass>& Classes() {
    static const std::vector<SClass> classes = {
        {"CQBLiveSerialisableMenu",
         "CSerialisableMenu",
         {{"Scaleform Movie", kFieldText, "\"\"", "UI/Shop.swf", "\"UI/Shop.swf\""},
          {"Scaleform Member", kFieldText, "\"\"", "shop", "\"shop\""}}},
        {"CQBLiveSerialisableMenuOption",
         "CSerialisableMenuOption",
         {{"ActionScript Class", kFieldText, "\"\"", "tdg.qbtv.options.IconOption", "\"tdg.qbtv.options.IconOption\""}}},
        {"CQBLiveMenuOption", "CMenuOption", {}},
        {"CQBLivePopupMenuOption",
         "CQBLiveMenuOption",
         {{"Popup Option Class", kFieldObject, "none", "<Class Type=\"CToggleDialogOption\"></Class>",
           "CToggleDialogOption"}}},
        {"CQBLiveMultiFocusMenu", "CMenu", {}},
        {"CQBLivePopupMenu",
         "CMenu",
         {{"Popup Id", kFieldText, "\"\"", "PanelA", "\"PanelA\""},
          {"Popup Id P2", kFieldText, "\"\"", "PanelB", "\"PanelB\""},
          {"Default Option", kFieldEnum, "STR_CANCEL 256", "CUSTOM03", "CUSTOM03 262144"}}},
        {"COverviewMenuOption",
         "CQBLiveMenuOption",
         {{"Description", kFieldText, "\"\"", "STR_D", "\"STR_D\""},
          {"Marketing Text", kFieldText, "\"\"", "STR_M", "\"STR_M\""},
          {"Icon", kFieldText, "\"\"", "star", "\"star\""}}},
        {"CGoalMenuOption", "CQBLiveMenuOption", {}},
        {"CIconMenuOption",
         "CQBLiveMenuOption",
         {{"Icon Path", kFieldText, "\"\"", "img://icon.png", "\"img://icon.png\""}}},
        {"CShopMenuOption", "CQBLiveMenuOption", {}},
        {"CPromoMenuOption",
         "CQBLiveMenuOption",
         {{"Details", kFieldText, "\"\"", "STR_PROMO", "\"STR_PROMO\""},
          {"Background Image", kFieldFixedText, "\"\"", "art/promo.png", "\"art/promo.png\""}}},
        {"COnNowMenuOption", "CQBLiveMenuOption", {}},
        {"CCRMMenuOption", "CQBLiveMenuOption", {}},
        {"CPartyPassMenuOption", "CShopMenuOption", {}},
        {"CUnclaimedMenuOption", "CQBLiveMenuOption", {}},
        {"CGuitarModifierMenuOption",
         "CShopMenuOption",
         {{"Type", kFieldEnum, "ESHOPITEM_INVALID -2", "ESHOPITEM_GUITAR_MODIFIER_STREAK_COUNTER",
           "ESHOPITEM_GUITAR_MODIFIER_STREAK_COUNTER 17"},
          {"Icon", kFieldText, "\"\"", "streak", "\"streak\""}}},
        {"CPlayercardMenuOption", "CShopMenuOption", {}},
        {"CHighwayMenuOption", "CShopMenuOption", {}},
        {"CVantaPowerPackMenuOption", "CShopMenuOption", {}},
        {"CPremiumMenuOption", "CQBLiveMenuOption", {}},
        {"CPremiumShowMenuOption", "CQBLiveMenuOption", {}},
        {"CEntryRequirementMenuOption", "CQBLiveMenuOption", {}},
        {"CPremiumPrizeMenuOption", "CQBLiveMenuOption", {}},
        {"CTrackMenuOption", "CShopMenuOption", {}},
        {"CQuickPickMenuOption", "CQBLiveMenuOption", {}},
        {"CUnlockableMenuOption", "CQBLiveMenuOption", {{"New", kFieldBool, "false", "true", "true"}}},
        {"CLeaderboardMenuOption", "CQBLiveMenuOption", {}},
        {"CVIPAccessMenuOption", "CQBLiveMenuOption", {}},
        {"CDropDownMenuOption",
         "CQBLiveMenuOption",
         {{"Values", kFieldCollection, "0 items", "<Value>a</Value><Value>b</Value>", "2 items"}}},
        {"CCheckBoxMenuOption", "CQBLiveMenuOption", {}},
        {"CTextInputMenuOption",
         "CQBLiveMenuOption",
         {{"Masked", kFieldBool, "false", "true", "true"},
          {"Prompt", kFieldText, "\"\"", "STR_NAME", "\"STR_NAME\""},
          {"Max Length", kFieldUInt32, "4294967295", "12", "12"}}},
        {"CDemoTrackMenuOption", "CQBLiveMenuOption", {}},
        {"CDemoTrackSerialisableMenuOption",
         "CQBLiveSerialisableMenuOption",
         {{"TrackURL_NorthAmerica", kFieldText, "\"\"", "https://na.example/demo.m4a", "\"https://na.example/demo.m4a\""},
          {"TrackURL_Europe", kFieldText, "\"\"", "https://eu.example/demo.m4a", "\"https://eu.example/demo.m4a\""}}},
    };
    return classes;
}

}  // namespace

TEST(MenuOptionRegistrations, EachClassIsMadeByNameUnderItsParentAndDeclaresOnlyItsAttributes) {
    for (const SClass& c : Classes()) {
        SCOPED_TRACE(c.name);
        const CTypeInfo* type = TypeRegistry::Find(HashName(c.name));
        ASSERT_NE(type, nullptr);
        ASSERT_NE(type->Parent(), nullptr);
        EXPECT_STREQ(type->Parent()->Name(), c.parent);
        std::unique_ptr<IObject> made(TypeRegistry::Create(c.name));
        ASSERT_NE(made, nullptr) << "registered with flag 0";
        EXPECT_EQ(made->GetTypeInfo(), type);
        ASSERT_EQ(type->Fields().Count(), c.attributes.size());
        for (u32 i = 0; i < c.attributes.size(); ++i) {
            EXPECT_STREQ(type->Fields()[i]->Name(), c.attributes[i].name);
            EXPECT_EQ(type->Fields()[i]->GetKind(), c.attributes[i].kind) << c.attributes[i].name;
        }
    }
}

TEST(MenuOptionRegistrations, AFileThatLeavesAnAttributeOutGetsItsDefaultAndOneThatGivesItIsRead) {
    for (const SClass& c : Classes()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<IObject> bare = ReadDefinition(c.name, "");
        ASSERT_NE(bare, nullptr);
        std::string given;
        for (const SAttribute& a : c.attributes) given += Prop(a.name, a.given);
        std::unique_ptr<IObject> full = ReadDefinition(c.name, given);
        ASSERT_NE(full, nullptr);
        for (const SAttribute& a : c.attributes) {
            SCOPED_TRACE(a.name);
            const CFieldDescriptor* field = FindAttribute(bare->GetTypeInfo(), HashName(a.name));
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(ValueOf(*field, bare.get()), a.byDefault);
            EXPECT_EQ(ValueOf(*field, full.get()), a.read);
        }
    }
}

TEST(MenuOptionRegistrations, TheNamesOfTheTwoEnumerationsAreTheirTablesInOrder) {
    const CFieldDescriptor* type = FindAttribute(&CGuitarModifierMenuOption::s_TypeInfo, HashName("Type"));
    const CFieldDescriptor* option = FindAttribute(&CQBLivePopupMenu::s_TypeInfo, HashName("Default Option"));
    ASSERT_NE(type, nullptr);
    ASSERT_NE(option, nullptr);
    std::vector<std::string> types, options;
    static_cast<const CEnumField*>(type)->VisitNames(
        [&](const char* n, i32 v) { types.push_back(std::string(n) + "=" + std::to_string(v)); });
    static_cast<const CEnumField*>(option)->VisitNames(
        [&](const char* n, i32 v) { options.push_back(std::string(n) + "=" + std::to_string(v)); });
    const std::vector<std::string> expectedTypes = {
        "ESHOPITEM_INVALID=-2", "ESHOPITEM_TEST=-1", "ESHOPITEM_PLAYTOKENS_PACK=0", "ESHOPITEM_VANTAPOWERPACK=1",
        "ESHOPITEM_PLAYERCARD=2", "ESHOPITEM_HIGHWAY=3", "ESHOPITEM_PLAYPASS=4", "ESHOPITEM_BOOSTER=5",
        "ESHOPITEM_GAMEPLAY_ENTITY=6", "ESHOPITEM_VANTACASH_PACK=7", "ESHOPITEM_BUNDLE=8",
        "ESHOPITEM_GUITAR_MODIFIER=9", "ESHOPITEM_TRACK=10", "ESHOPITEM_VANTAPOWER=11", "ESHOPITEM_SKIP=12",
        "ESHOPITEM_VIP_PACK=13", "ESHOPITEM_GUITAR_MODIFIER_VANTA_SECTION=14",
        "ESHOPITEM_GUITAR_MODIFIER_BASE_SCORE=15", "ESHOPITEM_GUITAR_MODIFIER_MAX_MULTIPLIER=16",
        "ESHOPITEM_GUITAR_MODIFIER_STREAK_COUNTER=17", "ESHOPITEM_ONBOARDING_TOKEN=18", "ESHOPITEM_MAX=19"};
    EXPECT_EQ(types, expectedTypes);
    const std::vector<std::string> expectedOptions = {
        "OK=1", "STR_SIGNIN=2", "STR_SELECTSTORAGE=4", "STR_OVERWRITE=8", "STR_DELETE=16",
        "STR_CREATENEWSAVE=32", "STR_CLEARSOMESPACE=64", "STR_YES=128", "STR_CANCEL=256", "STR_CONTINUE=512",
        "STR_NO=1024", "STR_RETRY=2048", "STR_QUITGAME=4096", "STR_RESET=8192", "STR_APPLY=16384",
        "STR_SAVE=32768", "CUSTOM01=65536", "CUSTOM02=131072", "CUSTOM03=262144", "CUSTOM04=524288",
        "CUSTOM05=1048576", "CUSTOM06=2097152", "CUSTOM07=4194304", "CUSTOM08=8388608", "CUSTOM09=16777216",
        "CUSTOM10=33554432"};
    EXPECT_EQ(options, expectedOptions);
}

TEST(MenuOptionRegistrations, AnUnknownOrLowerCaseEnumerationNameLeavesTheDefault) {
    for (const char* bad : {"ESHOPITEM_NOPE", "eshopitem_track", "10"}) {
        SCOPED_TRACE(bad);
        std::unique_ptr<IObject> read = ReadDefinition("CGuitarModifierMenuOption", Prop("Type", bad));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(static_cast<CGuitarModifierMenuOption*>(read.get())->m_eType, EShopItemType::ESHOPITEM_INVALID);
    }
    std::unique_ptr<IObject> popup = ReadDefinition("CQBLivePopupMenu", Prop("Default Option", "str_cancel"));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(static_cast<CQBLivePopupMenu*>(popup.get())->defaultOption, 256);
}

TEST(MenuOptionRegistrations, ANewOptionOfEveryClassStartsVisibleAvailableUnlockedWithNoUnlockLevel) {
    for (const SClass& c : Classes()) {
        std::unique_ptr<IObject> made(TypeRegistry::Create(c.name));
        auto* option = dynamic_cast<CQBLiveMenuOption*>(made.get());
        if (!option) continue;  // the menus and records
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(option->HasFlag(CMenuOption::kVisible));
        EXPECT_TRUE(option->HasFlag(CMenuOption::kAvailable));
        EXPECT_FALSE(option->HasFlag(CMenuOption::kLocked));
        EXPECT_EQ(option->GetUnlockLevel(), 0xFFFFFFFFu);
        EXPECT_EQ(option->id, MenuNames::kInvalid);
        EXPECT_TRUE(option->text.IsEmpty());
        EXPECT_TRUE(option->subText.IsEmpty());
        EXPECT_TRUE(option->GetASObject()->IsNull() || option->GetASObject()->IsUndefined());
    }
}

TEST(MenuOptionRegistrations, RunTimeMembersStartEmptyExceptTheNamedOnes) {
    CShopMenuOption shop;
    EXPECT_EQ(shop.GetShopItem(), nullptr);
    EXPECT_FALSE(shop.IsEquipped());
    EXPECT_EQ(shop.GetInventory(), nullptr);
    EXPECT_EQ(shop.GetBankBalance(), nullptr);
    EXPECT_FALSE(shop.GetCurrencyTexts().IsSet());
    EXPECT_FALSE(shop.GetAffordability().IsSet());

    CPremiumPrizeMenuOption prize;
    EXPECT_TRUE(prize.m_bPrizeVisible);
    EXPECT_EQ(prize.GetDetailCount(), 0u);
    CCheckBoxMenuOption box;
    EXPECT_FALSE(box.m_bTicked);
    CDemoTrackMenuOption demo;
    EXPECT_TRUE(demo.m_aszTrackUrls[0].IsEmpty());
    EXPECT_TRUE(demo.m_aszTrackUrls[1].IsEmpty());
    CDemoTrackSerialisableMenuOption record;
    EXPECT_STREQ(record.GetTrackUrl(CDemoTrackSerialisableMenuOption::kNorthAmerica), "");
    EXPECT_STREQ(record.GetTrackUrl(CDemoTrackSerialisableMenuOption::kEurope), "");
    CGuitarModifierMenuOption modifier;
    EXPECT_EQ(modifier.m_uCurrentLevel, 0u);
    EXPECT_EQ(modifier.m_uLevelCount, 0u);
    CVantaPowerPackMenuOption pack;
    EXPECT_EQ(pack.m_uPendingQuantity, 0u);
    CEntryRequirementMenuOption requirement;
    EXPECT_EQ(requirement.m_uRequirementKey, CEntryRequirementMenuOption::kNoRequirement);
    CPremiumShowMenuOption show;
    EXPECT_EQ(show.m_uProgrammeId, 0xFFFFFFFFu);
    CCRMMenuOption crm;
    EXPECT_TRUE(crm.m_bShowSpinner);
    EXPECT_FALSE(crm.m_bShowDiamond);
    EXPECT_FALSE(crm.m_bShowLine);
    CGoalMenuOption goal;
    EXPECT_STREQ(goal.m_szBackgroundUrl.c_str(), "img://art/ui/images/QBTV/AchivementImage.png");
    EXPECT_EQ(goal.m_uGoalType, 0u);
}

TEST(MenuOptionRegistrations, TheDemoTrackRecordKeepsTheRegionsAddressesInItsTableNorthAmericaFirst) {
    std::unique_ptr<IObject> read = ReadDefinition(
        "CDemoTrackSerialisableMenuOption",
        Prop("TrackURL_Europe", "https://eu.example/a.m4a") + Prop("TrackURL_NorthAmerica", "https://na.example/a.m4a"));
    auto* record = dynamic_cast<CDemoTrackSerialisableMenuOption*>(read.get());
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->m_aszTrackUrls[0].c_str(), "https://na.example/a.m4a");
    EXPECT_STREQ(record->m_aszTrackUrls[1].c_str(), "https://eu.example/a.m4a");
    EXPECT_STREQ(record->GetTrackUrl(2), "");
}
