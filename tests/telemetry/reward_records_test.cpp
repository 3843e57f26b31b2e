// The reward-process records: created by class name at their defaults,
// their fields in declaration order, their JSON text, and their lists of
// element records reached through the declared fields.
#include "core/serial/property_serialiser.h"
#include "core/type/attribute_binder.h"
#include "game/rules/score/stats_payloads.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The object as the serialiser writes it, wrapped in a member named after its class. A refusal
// comes back as text that is not JSON, so it fails a comparison and shows up in the message. The
// writer ends the text with a newline, which callers have to expect.
std::string JsonText(const IObject& o) {
    Json::Value v;
    if (!PropertySerialiser::WriteJson(&o, nullptr, v, true)) return "<refused>";
    CHeapString out;
    CJsonTextWriter writer;
    writer.Write(out, v);
    return out.c_str();
}

// The caller owns the object, which is deleted through IObject.
std::unique_ptr<IObject> Make(const char* name) {
    return std::unique_ptr<IObject>(TypeRegistry::Create(name));
}

// Lists what the class itself declares, in that order. Inherited fields are not included: the
// enhanced items record yields one name although its parent has a list too.
std::vector<std::string> FieldNames(const CTypeInfo& type) {
    std::vector<std::string> out;
    for (const CFieldDescriptor* d : type.Fields()) out.push_back(d->Name());
    return out;
}

// Looks the list up by field name and casts without a check, so the class, element type and
// capacity given must be exactly those the field was declared with.
template <typename C, typename T, u32 N>
const CRecordListAttributeBinder<C, T, N>& List(const char* name) {
    const CFieldDescriptor* d = FindAttribute(&C::s_TypeInfo, HashName(name));
    EXPECT_NE(d, nullptr) << name;
    return *static_cast<const CRecordListAttributeBinder<C, T, N>*>(d);
}

using CoinsList = CRecordListAttributeBinder<CRewardsProcessEventData_Coins, SCoinDetail, 64>;
using AmountsList = CRecordListAttributeBinder<CRewardsProcessEventData_Currency, SCurrencyAmount, 4>;
using ItemsList = CRecordListAttributeBinder<CRewardsProcessEventData_Items, SIssuedItem, 64>;
using EnhancedList = CRecordListAttributeBinder<CRewardsProcessEventData_ItemsEnhanced, SEnhancedIssuedItem, 64>;

const CoinsList& Additions() { return List<CRewardsProcessEventData_Coins, SCoinDetail, 64>("DetailsOfAdditions"); }

SCoinDetail Detail(const char* name, f32 value) {
    SCoinDetail d;
    d.Name = name;
    d.Value = value;
    return d;
}

TEST(RewardRecords, EachClassWritesItsFieldsAsJsonText) {
    struct Case {
        // One record class: how to fill it, and the text it must give. A null fill leaves the
        // record at its defaults.
        const char* name;
        std::function<void(IObject&)> fill;
        // jsoncpp keeps an object's members sorted by name, so the expected text is alphabetical
        // and not in declaration order.
        const char* json;
    };
    const Case cases[] = {
        {"CRewardsProcessEventData_XP",
         [](IObject& o) {
             auto& r = static_cast<CRewardsProcessEventData_XP&>(o);
             // Needs more than 32 bits: 2^32 + 2 = 4294967298, so a value cut to 32 bits would
             // show up as 2.
             r.XPIncrement = 0x100000002ull;
             r.XPTotal = 5000;
             r.Level = 7;
             r.XPToNextLevel = 250;
             r.HaveXPToNextLevel = true;
             r.PercentBeforeEvent = 0.25f;
             r.HavePercentBeforeEvent = true;
             // The matching Have flag stays false, and the value is written all the same: the
             // flags are plain fields and do not hide anything.
             r.PercentAfterEvent = 0.5f;
         },
         R"({"CRewardsProcessEventData_XP":{"HavePercentAfterEvent":false,"HavePercentBeforeEvent":true,)"
         R"("HaveXPToNextLevel":true,"Level":7,"PercentAfterEvent":0.5,"PercentBeforeEvent":0.25,)"
         R"("XPIncrement":4294967298,"XPToNextLevel":250,"XPTotal":5000}})"},
        {"CRewardsProcessEventData_VIPStatus", nullptr,
         R"({"CRewardsProcessEventData_VIPStatus":{"Action":"VIPStatusGranted","GrantedStatus":0,"TotalStatus":0}})"},
        {"CRewardsProcessEventData_VIPPackOpened", nullptr,
         R"({"CRewardsProcessEventData_VIPPackOpened":{"Action":"OpenVIPPack"}})"},
        {"CRewardsProcessEventData_VIPPackWithMetaData", nullptr,
         R"({"CRewardsProcessEventData_VIPPackWithMetaData":{}})"},
        {"CRewardsProcessEventData_Items",
         [](IObject& o) {
             auto& r = static_cast<CRewardsProcessEventData_Items&>(o);
             // Filled on purpose, though the expected body is empty: the list of items has no JSON
             // form, and neither it nor its count appears.
             r.Items[0].ItemId = 17;
             r.Items[0].Quantity = 2;
             r.ItemCount = 1;
         },
         R"({"CRewardsProcessEventData_Items":{}})"},
        {"CRewardsProcessEventData_ItemsEnhanced",
         [](IObject& o) {
             auto& r = static_cast<CRewardsProcessEventData_ItemsEnhanced&>(o);
             // Both the inherited list and the record's own hold an element, and neither is
             // written.
             r.Items[0].ItemId = 17;
             r.ItemCount = 1;
             r.EnhancedItems[0].Name = "Golden Pick";
             r.EnhancedItemCount = 1;
         },
         R"({"CRewardsProcessEventData_ItemsEnhanced":{}})"},
        {"CRewardsProcessEventData_Currency",
         [](IObject& o) {
             auto& r = static_cast<CRewardsProcessEventData_Currency&>(o);
             r.Amounts[0] = {3, 40};
             r.AmountCount = 1;
         },
         R"({"CRewardsProcessEventData_Currency":{}})"},
        {"CRewardsProcessEventData_Coins",
         [](IObject& o) {
             auto& r = static_cast<CRewardsProcessEventData_Coins&>(o);
             r.AmountIssued = 80;
             r.Total = 1080;
             // The two lists are filled so that the text proves they are left out even when they
             // hold something; only the two totals remain.
             r.DetailsOfAdditions[0] = Detail("SongComplete", 50.0f);
             r.DetailsOfAdditions[1] = Detail("Stars", 30.0f);
             r.AdditionCount = 2;
             r.DetailsOfMultipliers[0] = Detail("VIP", 1.5f);
             r.MultiplierCount = 1;
         },
         R"({"CRewardsProcessEventData_Coins":{"AmountIssued":80,"Total":1080}})"},
        {"CRewardsProcessEventData_SessionID",
         [](IObject& o) {
             auto& r = static_cast<CRewardsProcessEventData_SessionID&>(o);
             r.SongId = 12;
             // 4294967294 as an unsigned number; read as signed it would come out as -2.
             r.SessionId = 0xFFFFFFFEu;
         },
         R"({"CRewardsProcessEventData_SessionID":{"SessionId":4294967294,"SongId":12}})"},
        {"CRewardsProcessEventData_PremiumShowSkipUnlock",
         [](IObject& o) {
             auto& r = static_cast<CRewardsProcessEventData_PremiumShowSkipUnlock&>(o);
             // A list of plain integers is written, as an array with signs and order kept, unlike
             // the lists of element records above. PremiumShowId is left at its default, which has
             // all 32 bits set.
             r.m_requirements.PushBack(-4);
             r.m_requirements.PushBack(9);
         },
         R"({"CRewardsProcessEventData_PremiumShowSkipUnlock":{"PremiumShowId":4294967295,"Requirements":[-4,9]}})"},
        {"CRewardsProcessEventData_PremiumShowUnlock", nullptr,
         R"({"CRewardsProcessEventData_PremiumShowUnlock":{"PremiumShowId":4294967295,"SongTier":-1}})"},
        {"CRewardsProcessEventData_DailyAward",
         [](IObject& o) {
             auto& r = static_cast<CRewardsProcessEventData_DailyAward&>(o);
             r.FirstAward = true;
             r.Streak = 6;
         },
         R"({"CRewardsProcessEventData_DailyAward":{"FirstAward":true,"Streak":6}})"},
        {"CRewardsProcessEventData_RivalsSeasonEnd",
         [](IObject& o) {
             auto& r = static_cast<CRewardsProcessEventData_RivalsSeasonEnd&>(o);
             // The quotes have to come out escaped in the text.
             r.Message = "Season \"3\" over";
             r.SeasonIDForPreviousSeason = 3;
             // This and the other fractions in the table are exact in binary, so they print
             // without rounding digits.
             r.PercentageRankForPreviousSeason = 12.5f;
             r.LifetimeWinTotal = 0xFFFFFFFFu;
         },
         R"({"CRewardsProcessEventData_RivalsSeasonEnd":{"CompletionStreakForPreviousSeason":0,)"
         R"("LeaderboardRankForPreviousSeason":0,"LifetimeLargestWinStreak":0,"LifetimeMatchesPlayed":0,)"
         R"("LifetimeWinPercentage":0,"LifetimeWinTotal":4294967295,"Message":"Season \"3\" over",)"
         R"("PeakRivalRankForPreviousSeason":0,"PercentageRankForPreviousSeason":12.5,)"
         R"("RivalRankForNewSeason":0,"RivalRankForPreviousSeason":0,"SeasonIDForNewSeason":0,)"
         R"("SeasonIDForPreviousSeason":3,"TokenTotalForNewSeason":0,"TokenTotalForPreviousSeason":0,)"
         R"("WinStreakForPreviousSeason":0}})"},
        {"CRewardsProcessEventData_RivalsArenaMatchResult",
         [](IObject& o) {
             auto& r = static_cast<CRewardsProcessEventData_RivalsArenaMatchResult&>(o);
             r.SeasonID = 4;
             // A signed field: a loss of tokens stays negative in the text.
             r.TokensAwarded = -3;
             r.WinPercentage = 0.75f;
             r.PlayerLBRank = 101;
         },
         R"({"CRewardsProcessEventData_RivalsArenaMatchResult":{"CompletionStreak":0,"LargestWinStreak":0,)"
         R"("MatchesPlayed":0,"Message":"","PeakRivalRank":0,"PlayerLBRank":101,"PreviousRivalRank":0,)"
         R"("Rating":0,"RivalRank":0,"SeasonID":4,"TokenTotal":0,"TokensAwarded":-3,"WinPercentage":0.75,)"
         R"("WinStreak":0,"WinTotal":0}})"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<IObject> r = Make(c.name);
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_STREQ(r->GetTypeInfo()->Name(), c.name);
        // A std::function made from nullptr is empty, and calling it would throw.
        if (c.fill) c.fill(*r);
        // The added newline is the one the writer puts at the end.
        EXPECT_EQ(JsonText(*r), std::string(c.json) + "\n") << c.name;
    }
}

TEST(RewardRecords, FieldsInDeclarationOrderAndOnlyTheEnhancedItemsHaveAParent) {
    using V = std::vector<std::string>;
    // Declaration order, which the JSON text cannot show because its members are sorted.
    EXPECT_EQ(FieldNames(CRewardsProcessEventData_XP::s_TypeInfo),
              (V{"XPIncrement", "XPTotal", "Level", "XPToNextLevel", "HaveXPToNextLevel", "PercentBeforeEvent",
                 "HavePercentBeforeEvent", "PercentAfterEvent", "HavePercentAfterEvent"}));
    EXPECT_EQ(FieldNames(CRewardsProcessEventData_Coins::s_TypeInfo),
              (V{"AmountIssued", "Total", "DetailsOfAdditions", "DetailsOfMultipliers"}));
    // Only the class's own list; the parent's ItemsIssued is found through the parent, not in
    // these fields.
    EXPECT_EQ(FieldNames(CRewardsProcessEventData_ItemsEnhanced::s_TypeInfo), (V{"EnhancedItemsIssued"}));
    EXPECT_EQ(FieldNames(CRewardsProcessEventData_Items::s_TypeInfo), (V{"ItemsIssued"}));
    EXPECT_EQ(FieldNames(CRewardsProcessEventData_Currency::s_TypeInfo), (V{"AmountsIssued"}));
    // The same 16 and 15 fields that the JSON texts above spell out.
    EXPECT_EQ(FieldNames(CRewardsProcessEventData_RivalsSeasonEnd::s_TypeInfo).size(), 16u);
    EXPECT_EQ(FieldNames(CRewardsProcessEventData_RivalsArenaMatchResult::s_TypeInfo).size(), 15u);

    // All the record classes of the JSON test except the enhanced items, the one that derives from
    // another record.
    for (const CTypeInfo* t :
         {&CRewardsProcessEventData_XP::s_TypeInfo, &CRewardsProcessEventData_VIPStatus::s_TypeInfo,
          &CRewardsProcessEventData_VIPPackOpened::s_TypeInfo, &CRewardsProcessEventData_VIPPackWithMetaData::s_TypeInfo,
          &CRewardsProcessEventData_Items::s_TypeInfo, &CRewardsProcessEventData_Currency::s_TypeInfo,
          &CRewardsProcessEventData_Coins::s_TypeInfo, &CRewardsProcessEventData_SessionID::s_TypeInfo,
          &CRewardsProcessEventData_PremiumShowSkipUnlock::s_TypeInfo,
          &CRewardsProcessEventData_PremiumShowUnlock::s_TypeInfo, &CRewardsProcessEventData_DailyAward::s_TypeInfo,
          &CRewardsProcessEventData_RivalsSeasonEnd::s_TypeInfo,
          &CRewardsProcessEventData_RivalsArenaMatchResult::s_TypeInfo})
        EXPECT_EQ(t->Parent(), nullptr) << t->Name();

    std::unique_ptr<IObject> enhanced = Make("CRewardsProcessEventData_ItemsEnhanced");
    ASSERT_NE(enhanced, nullptr);
    // The check goes by the hash of the class name and must also succeed for the parent's.
    EXPECT_TRUE(enhanced->GetTypeInfo()->IsKindOf(CRewardsProcessEventData_Items::s_TypeInfo.NameHash()));
    std::unique_ptr<IObject> meta = Make("CRewardsProcessEventData_VIPPackWithMetaData");
    ASSERT_NE(meta, nullptr);
    // Despite the similar names, the two pack records are not related.
    EXPECT_FALSE(meta->GetTypeInfo()->IsKindOf(CRewardsProcessEventData_VIPPackOpened::s_TypeInfo.NameHash()));
}

// The records' lists start empty and build no element until they grow.
TEST(RewardRecords, NewRecordsAndTheirListsStartAtTheirDefaults) {
    std::unique_ptr<IObject> o = Make("CRewardsProcessEventData_ItemsEnhanced");
    ASSERT_NE(o, nullptr);
    auto& r = static_cast<CRewardsProcessEventData_ItemsEnhanced&>(*o);
    EXPECT_EQ(r.ItemCount, 0u);
    EXPECT_EQ(r.EnhancedItemCount, 0u);
    // A default-built element has every value at 0; gaps in a list are filled with elements built
    // like this.
    const SIssuedItem issued;
    EXPECT_EQ(issued.ItemId, 0);
    EXPECT_EQ(issued.Quantity, 0u);
    for (u32 v : issued.Values) EXPECT_EQ(v, 0u);
    EXPECT_EQ(issued.Time, 0);
    auto pack = Make("CRewardsProcessEventData_VIPPackWithMetaData");
    ASSERT_NE(pack, nullptr);
    // The default is 1, not 0. The field is not declared to the serialiser, so the empty JSON body
    // of this class does not show it.
    EXPECT_EQ(static_cast<CRewardsProcessEventData_VIPPackWithMetaData&>(*pack).OpenedWithStatus, 1);
    EXPECT_EQ(static_cast<CRewardsProcessEventData_VIPPackWithMetaData&>(*pack).ItemCount, 0u);
}

TEST(RecordLists, DescriptorsReportTheListKindAndNoElementType) {
    const ItemsList& items = List<CRewardsProcessEventData_Items, SIssuedItem, 64>("ItemsIssued");
    // The kind is asked for through the base class, as code that knows nothing of the element type
    // would do.
    const CCollectionField& c = items;
    EXPECT_EQ(c.GetKind(), 12u);
    EXPECT_EQ(items.GetElementType(), -1);
    EXPECT_EQ(c.GetElementKind(), kFieldRecordElements);
    // Starts with a real name so that the check for 0 proves the call cleared it.
    HashName name("something");
    EXPECT_EQ(items.GetElementTypeName(name), 0);
    EXPECT_EQ(name.Value(), 0u);
    // The two coin lists share one kind.
    const CFieldDescriptor* multipliers =
        FindAttribute(&CRewardsProcessEventData_Coins::s_TypeInfo, HashName("DetailsOfMultipliers"));
    ASSERT_NE(multipliers, nullptr);
    // Both fields have the same class, element type and capacity, so they share one binder type
    // and Additions' type fits either.
    EXPECT_NE(dynamic_cast<const CoinsList*>(multipliers), nullptr);
    // The enhanced items record reaches its parent's list by name.
    EXPECT_EQ(FindAttribute(&CRewardsProcessEventData_ItemsEnhanced::s_TypeInfo, HashName("ItemsIssued")),
              static_cast<const CFieldDescriptor*>(&items));
}

TEST(RecordLists, SetAtPastTheCountBuildsTheGapEmpty) {
    CRewardsProcessEventData_Coins r;
    // What is in storage beyond the count is no element yet.
    for (u32 i = 0; i < 5; ++i) r.DetailsOfAdditions[i] = Detail("stale", 9.0f);
    // Index 5 in an empty list: slots 0 to 4 are built anew over the leftovers, slot 5 takes the
    // value, and the count becomes 6.
    ASSERT_TRUE(Additions().SetAt(&r, 5, Detail("Stars", 30.0f)));
    EXPECT_EQ(Additions().GetCount(&r), 6u);
    for (u32 i = 0; i < 5; ++i) {
        // Starts with other values, so the empty result must have come from GetAt.
        SCoinDetail d = Detail("x", 1.0f);
        ASSERT_TRUE(Additions().GetAt(&r, i, d));
        EXPECT_STREQ(d.Name.c_str(), "") << i;
        EXPECT_EQ(d.Name.Length(), 0u) << i;
        EXPECT_EQ(d.Value, 0.0f) << i;
    }
    SCoinDetail five;
    ASSERT_TRUE(Additions().GetAt(&r, 5, five));
    EXPECT_STREQ(five.Name.c_str(), "Stars");
    EXPECT_EQ(five.Value, 30.0f);
    // The generic interface passes whole elements too.
    const CCollectionField& c = Additions();
    SCoinDetail viaBase;
    // The element goes through an untyped pointer, so viaBase has to be the list's exact element
    // type.
    ASSERT_TRUE(c.GetElement(&r, 5, &viaBase));
    EXPECT_STREQ(viaBase.Name.c_str(), "Stars");
    // 6 is the count, one past the last element.
    EXPECT_FALSE(c.GetElement(&r, 6, &viaBase));
}

TEST(RecordLists, CapacityEdges) {
    CRewardsProcessEventData_Coins coins;
    for (u32 i = 0; i < 64; ++i) ASSERT_TRUE(Additions().Append(&coins, Detail("a", f32(i)))) << i;
    // The list is full at 64. Append, and SetAt at index 64, answer false and change nothing.
    EXPECT_FALSE(Additions().Append(&coins, Detail("b", 1.0f)));
    EXPECT_FALSE(Additions().SetAt(&coins, 64, Detail("b", 1.0f)));
    // Index 63 is already in use, so this replaces an element and the count stays at 64.
    EXPECT_TRUE(Additions().SetAt(&coins, 63, Detail("last", 2.0f)));
    EXPECT_EQ(coins.AdditionCount, 64u);
    EXPECT_STREQ(coins.DetailsOfAdditions[63].Name.c_str(), "last");

    const AmountsList& amounts = List<CRewardsProcessEventData_Currency, SCurrencyAmount, 4>("AmountsIssued");
    CRewardsProcessEventData_Currency currency;
    EXPECT_FALSE(amounts.SetAt(&currency, 4, SCurrencyAmount{1, 1}));
    // A refused index builds no gap: the count is still 0 although slots 0 to 3 were free.
    EXPECT_EQ(currency.AmountCount, 0u);
    for (u32 i = 0; i < 4; ++i) ASSERT_TRUE(amounts.Append(&currency, SCurrencyAmount{i, 10 * i}));
    EXPECT_FALSE(amounts.Append(&currency, SCurrencyAmount{9, 9}));
    SCurrencyAmount third;
    // Index 3 holds the fourth pair, appended as {3, 30}.
    ASSERT_TRUE(amounts.GetAt(&currency, 3, third));
    EXPECT_EQ(third.Currency, 3u);
    EXPECT_EQ(third.Amount, 30u);
}

TEST(RecordLists, RemoveAtMovesLaterElementsDownAndKeepsTheOldLastInStorage) {
    CRewardsProcessEventData_Coins r;
    for (const char* n : {"a", "b", "c"}) ASSERT_TRUE(Additions().Append(&r, Detail(n, 1.0f)));
    // The index equals the count, so there is nothing to remove.
    EXPECT_FALSE(Additions().RemoveAt(&r, 3));
    // "b" and "c" move to 0 and 1 and the count drops from 3 to 2. Slot 2 is not cleared, so
    // storage past the count may still hold old text.
    ASSERT_TRUE(Additions().RemoveAt(&r, 0));
    EXPECT_EQ(r.AdditionCount, 2u);
    EXPECT_STREQ(r.DetailsOfAdditions[0].Name.c_str(), "b");
    EXPECT_STREQ(r.DetailsOfAdditions[1].Name.c_str(), "c");
    EXPECT_STREQ(r.DetailsOfAdditions[2].Name.c_str(), "c") << "outside the count, left as it was";
    SCoinDetail out = Detail("untouched", 5.0f);
    // A failed GetAt does not write to its output.
    EXPECT_FALSE(Additions().GetAt(&r, 2, out));
    EXPECT_STREQ(out.Name.c_str(), "untouched");
}

TEST(RecordLists, AnEnhancedItemBuiltForAGapHasEmptyTextsAndItsTail) {
    const EnhancedList& list =
        List<CRewardsProcessEventData_ItemsEnhanced, SEnhancedIssuedItem, 64>("EnhancedItemsIssued");
    auto r = std::make_unique<CRewardsProcessEventData_ItemsEnhanced>();
    // Leftovers in slot 0 with the count at 0, as in the coin test; the gap built below must not
    // keep them.
    r->EnhancedItems[0].Name = "stale";
    r->EnhancedItems[0].Tail[0] = 7;
    SEnhancedIssuedItem stored;
    stored.ItemId = 42;
    stored.Name = "Golden Pick";
    stored.Description = std::string(300, 'd').c_str();
    // Only index 1 is given, so slot 0 is built as the gap.
    ASSERT_TRUE(list.SetAt(r.get(), 1, stored));
    SEnhancedIssuedItem gap;
    ASSERT_TRUE(list.GetAt(r.get(), 0, gap));
    EXPECT_EQ(gap.Name.Length(), 0u);
    EXPECT_EQ(gap.Description.Length(), 0u);
    // A built element's tail is not all zeros. Slot 0 had 7 in its first entry and must be back at
    // -1.
    const i32 tail[7] = {-1, 0, 0, -2, 0, 0, 0};
    for (u32 i = 0; i < 7; ++i) EXPECT_EQ(gap.Tail[i], tail[i]) << i;
    SEnhancedIssuedItem one;
    ASSERT_TRUE(list.GetAt(r.get(), 1, one));
    EXPECT_EQ(one.ItemId, 42);
    EXPECT_STREQ(one.Name.c_str(), "Golden Pick");
    // Of the 300 characters assigned, 239 are kept; the rest is cut off without an error.
    EXPECT_EQ(one.Description.Length(), 239u) << "a text keeps to its capacity";
}

// A descriptor with a setter hands it a copy; read-only refuses SetAt but
// not Append.
class CGuardedCoins : public CRewardsProcessEventData_Coins {
public:
    // Stores twice the value given, so a test can tell a write through the setter from a direct
    // copy, and notes each index it was called with. Index 2 is stored like the others but
    // answered with false.
    bool Store(u32 i, const SCoinDetail& d) {
        seen.push_back(i);
        DetailsOfAdditions[i] = d;
        DetailsOfAdditions[i].Value *= 2.0f;
        return i != 2;
    }
    // Adds 100 on the way out, which marks a value read through the getter.
    bool Fetch(u32 i, SCoinDetail& out) const {
        out = DetailsOfAdditions[i];
        out.Value += 100.0f;
        return true;
    }
    std::vector<u32> seen;
};

TEST(RecordLists, BoundAccessorsAndTheReadOnlyFlag) {
    using Binder = CRecordListAttributeBinder<CGuardedCoins, SCoinDetail, 64>;
    // The getter comes before the setter, and the last argument holds the flags.
    const Binder bound("DetailsOfAdditions", &CGuardedCoins::DetailsOfAdditions, &CGuardedCoins::AdditionCount,
                       &CGuardedCoins::Fetch, &CGuardedCoins::Store, 0);
    CGuardedCoins r;
    EXPECT_TRUE(bound.SetAt(&r, 1, Detail("a", 1.0f)));
    // SetAt passes the setter's answer on, but the element counts all the same: the count below is
    // 3.
    EXPECT_FALSE(bound.SetAt(&r, 2, Detail("b", 1.0f))) << "the setter's answer";
    // Index 0 is missing: the gap in front of index 1 was built without calling the setter.
    EXPECT_EQ(r.seen, (std::vector<u32>{1, 2}));
    EXPECT_EQ(r.AdditionCount, 3u);
    SCoinDetail out;
    ASSERT_TRUE(bound.GetAt(&r, 1, out));
    // Stored as 1 * 2 = 2 by the setter, then 2 + 100 = 102 from the getter.
    EXPECT_EQ(out.Value, 102.0f);
    EXPECT_FALSE(bound.GetAt(&r, 3, out)) << "past the count, before the getter";
    // Append copies the element in place without the setter.
    ASSERT_TRUE(bound.Append(&r, Detail("c", 4.0f)));
    // Through the setter this would be 8.
    EXPECT_EQ(r.DetailsOfAdditions[3].Value, 4.0f);
    EXPECT_EQ(r.seen.size(), 2u);

    // With null accessors the binder works on the array member directly.
    const Binder readOnly("DetailsOfAdditions", &CGuardedCoins::DetailsOfAdditions, &CGuardedCoins::AdditionCount,
                          nullptr, nullptr, ATTRFLAG_READONLY);
    CGuardedCoins q;
    // Refused before anything is built, so the count stays at 0.
    EXPECT_FALSE(readOnly.SetAt(&q, 0, Detail("a", 1.0f)));
    EXPECT_EQ(q.AdditionCount, 0u);
    EXPECT_TRUE(readOnly.Append(&q, Detail("a", 1.0f)));
    EXPECT_EQ(q.AdditionCount, 1u);
}

TEST(RecordLists, TheJsonFormLeavesTheListsOutAndTheValuesIn) {
    CRewardsProcessEventData_Coins coins;
    coins.AmountIssued = 5;
    // Gives the list an element, so its absence from the JSON comes from its kind and not from
    // being empty.
    ASSERT_TRUE(Additions().Append(&coins, Detail("SongComplete", 5.0f)));
    Json::Value v;
    ASSERT_TRUE(PropertySerialiser::WriteJson(&coins, nullptr, v, true));
    const Json::Value& body = v["CRewardsProcessEventData_Coins"];
    EXPECT_FALSE(body.isMember("DetailsOfAdditions"));
    EXPECT_FALSE(body.isMember("DetailsOfMultipliers"));
    EXPECT_EQ(body["AmountIssued"].asUInt(), 5u);
    // AmountIssued and Total.
    EXPECT_EQ(body.size(), 2u);
}

// The object reader converts no element of these lists: a value for one is
// reported and leaves the list empty; the plain fields read as usual.
TEST(RecordLists, TheObjectReaderConvertsNoElement) {
    std::string text =
        "<Doc><Class Type=\"CRewardsProcessEventData_Items\"><Property Name=\"ItemsIssued\"><Value>17</Value>"
        "</Property></Class><Class Type=\"CRewardsProcessEventData_SessionID\"><Property Name=\"SessionId\">"
        "77</Property></Class></Doc>";
    // The parser works inside the buffer it is given and the nodes point into it, so the text is
    // copied to writable memory that outlives the document. It must end in a zero, which is added
    // below.
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back(0);
    XmlDocument doc;
    doc.parse<0>(buf.data());
    std::vector<std::string> messages;
    struct Sink {
        std::vector<std::string>* out;
        i32 Take(const char* m) {
            out->push_back(m);
            return 1;
        }
    } sink{&messages};
    // Binds the sink and its member function; each message the reader reports lands in the vector
    // above.
    const SerialErrorFn error(&sink, &Sink::Take);
    const XmlElement* items = doc.first_node()->first_node("Class");
    const XmlElement* session = items->next_sibling("Class");
    CRewardsProcessEventData_Items r;
    ObjectList nested;
    // Given a value for a list whose elements it cannot convert, the reader reports it once and
    // adds no element.
    PropertySerialiser::ReadProperties(&r, items, PropertySerialiser::kModeAll, &nested, error);
    EXPECT_EQ(r.ItemCount, 0u);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Failed to deserialise collection element 0 in collection property \"ItemsIssued\"");
    CRewardsProcessEventData_SessionID s;
    // Cleared so that the check further down covers the second read alone.
    messages.clear();
    // A plain field has its text directly inside Property, without the Value element a collection
    // uses.
    EXPECT_EQ(PropertySerialiser::ReadProperties(&s, session, PropertySerialiser::kModeAll, &nested, error), 1);
    EXPECT_EQ(s.SessionId, 77u);
    EXPECT_TRUE(messages.empty());
    // The same list was handed to both reads, and neither met a nested object.
    EXPECT_EQ(nested.Count(), 0u);
}

}  // namespace
