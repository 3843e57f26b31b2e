// The online records with collection fields: created by name at their
// defaults, their members reached through the declared fields, and their
// JSON form.
#include "core/serial/property_serialiser.h"
#include "telemetry/records/online_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The JSON form is an object with a single member, named after the class, that holds the fields.
// Returns a copy of that inner object, so a later change to the record needs a new call.
Json::Value Body(const IObject& o, const char* className) {
    Json::Value v;
    EXPECT_TRUE(PropertySerialiser::WriteJson(&o, nullptr, v, true));
    EXPECT_EQ(v.size(), 1u);
    EXPECT_TRUE(v.isMember(className));
    return v[className];
}

template <typename T>
std::unique_ptr<T> Make(const char* name) {
    // Goes through the registry by name, so this also checks that the class is registered and can
    // be created. The checks here don't stop the test, so callers must test the result for null.
    IObject* o = TypeRegistry::Create(name);
    EXPECT_NE(o, nullptr) << name;
    T* t = dynamic_cast<T*>(o);
    EXPECT_NE(t, nullptr) << name;
    return std::unique_ptr<T>(t);
}

// Looks the field up by the hash of its name. The name must be exact, spaces and letter case
// included, because most callers use the result at once.
const CFieldDescriptor* Field(const CTypeInfo& type, const char* name) {
    const CFieldDescriptor* d = FindAttribute(&type, HashName(name));
    EXPECT_NE(d, nullptr) << name;
    return d;
}

// The cast is unchecked: the named field must be a collection.
const CCollectionField& Collection(const CTypeInfo& type, const char* name) {
    return *static_cast<const CCollectionField*>(Field(type, name));
}

std::vector<std::string> FieldNames(const CTypeInfo& type) {
    std::vector<std::string> out;
    for (const CFieldDescriptor* d : type.Fields()) out.push_back(d->Name());
    return out;
}

TEST(OnlineRecords, FieldListsKeepDeclarationOrderAndPremiumSongEndsCarryTheSongEndFields) {
    const std::vector<std::string> songEnd = {"Action",        "SongId",     "PlayerPosition",
                                              "PlayerScore",   "StarsScored", "ChallengeResult",
                                              "EquippedItems", "PremiumShowUnlockHints", "SongInstanceId",
                                              "Difficulty",    "Controller", "Premium"};
    EXPECT_EQ(FieldNames(CSongEndDetails::s_TypeInfo), songEnd);
    // The premium class has no parent, so it declares the shared fields itself. A field added to
    // CSongEndDetails must be added there too, in the same place, or this comparison fails.
    std::vector<std::string> premium = songEnd;
    for (const char* f : {"PremiumShowProgrammeId", "PremiumShowTier", "BotPositions", "NotesHitPercentage"})
        premium.push_back(f);
    EXPECT_EQ(FieldNames(CPremiumSongEndDetails::s_TypeInfo), premium);
    EXPECT_EQ(CPremiumSongEndDetails::s_TypeInfo.Parent(), nullptr);
    EXPECT_EQ(FieldNames(CRivalsPairingMessage::s_TypeInfo),
              (std::vector<std::string>{"roundID", "playersFound", "playersConsidered", "rivalsMode", "players"}));
    EXPECT_EQ(FieldNames(CCoinAwardDetails::s_TypeInfo).size(), 18u);
    EXPECT_EQ(FieldNames(CBoostPrimingDetails::s_TypeInfo).size(), 9u);
}

TEST(OnlineRecords, CollectionFieldsOfTheRecords) {
    // Describes one collection field. A capacity other than 0 means a list that grows up to it;
    // with 0 the field is an array that always has `fixed` elements.
    struct Case {
        const CTypeInfo* type;
        const char* field;
        u32 element;
        u32 capacity;  // 0: fixed array of `fixed` elements
        u32 fixed;
    };
    const Case cases[] = {
        {&CRivalsPairingMessage::s_TypeInfo, "players", kFieldUInt64, 10, 0},
        {&CCoinAwardDetails::s_TypeInfo, "Goals", kFieldUInt32, 12, 0},
        {&CCoinAwardDetails::s_TypeInfo, "EquippedItems", kFieldInt32, 64, 0},
        {&CSongEndDetails::s_TypeInfo, "EquippedItems", kFieldInt32, 64, 0},
        {&CBoostPrimingDetails::s_TypeInfo, "Items", kFieldInt32, 64, 0},
        {&CSongEndDetails::s_TypeInfo, "PremiumShowUnlockHints", kFieldInt32, 6, 0},
        {&CRewardsProcessEventData_PremiumShowSkipUnlock::s_TypeInfo, "Requirements", kFieldInt32, 3, 0},
        {&CPremiumSongEndDetails::s_TypeInfo, "BotPositions", kFieldUInt32, 0, 9},
        {&CMatchmakingQueryMessage::s_TypeInfo, "FilterParams", kFieldInt32, 0, 4},
        {&CMatchmakingQueryMessage::s_TypeInfo, "SortParams", kFieldFloat, 0, 4},
        {&CMatchmakingQueryMessage::s_TypeInfo, "SortWeightParams", kFieldFloat, 0, 4},
        {&CMatchmakingSortValueMessage::s_TypeInfo, "DesiredSortValues", kFieldFloat, 0, 4},
        {&CMatchmakingSortValueMessage::s_TypeInfo, "SessionSortValues", kFieldFloat, 0, 4},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.type->Name()) + "." + c.field;
        std::unique_ptr<IObject> r(c.type->Create());
        ASSERT_NE(r, nullptr) << what;
        const CCollectionField& f = Collection(*c.type, c.field);
        EXPECT_EQ(f.GetKind(), kFieldCollection) << what;
        EXPECT_EQ(f.GetElementKind(), c.element) << what;
        // Eight bytes hold the widest element used here, a u64, so one buffer serves each of the
        // kinds.
        u8 value[8] = {7};
        if (c.capacity) {
            // A list: empty, filled at its last index, then full.
            EXPECT_EQ(f.GetCount(r.get()), 0u) << what;
            // Writing at the last index stretches an empty list to its full length: index 9 of
            // "players" gives a count of 10.
            ASSERT_TRUE(f.SetElement(r.get(), c.capacity - 1, value)) << what;
            EXPECT_EQ(f.GetCount(r.get()), c.capacity) << what;
            // Filled with ones so that a zero read back must come from the element and not from
            // the buffer.
            u8 out[8] = {1, 1, 1, 1, 1, 1, 1, 1};
            ASSERT_TRUE(f.GetElement(r.get(), 0, out)) << what;
            EXPECT_EQ(out[0], 0) << what;  // zeroed on the way
            EXPECT_FALSE(f.SetElement(r.get(), c.capacity, value)) << what;
        } else {
            // A fixed array never changes length.
            EXPECT_EQ(f.GetCount(r.get()), c.fixed) << what;
            // The last valid index is one below the length: for the 9 "BotPositions", 8 is
            // accepted and 9 refused.
            EXPECT_TRUE(f.SetElement(r.get(), c.fixed - 1, value)) << what;
            EXPECT_FALSE(f.SetElement(r.get(), c.fixed, value)) << what;
            EXPECT_EQ(f.GetCount(r.get()), c.fixed) << what;
        }
    }
}

TEST(OnlineRecords, RemovingAndAppendingKeepOrderAndLengths) {
    using C = CRewardsProcessEventData_PremiumShowSkipUnlock;
    using RequirementsField = CArrayAttributeBinder<C, CFixedArray<i32, 3>>;
    // The cast must name the member's exact container type, because Append and RemoveAt work on
    // that type.
    const auto& req = *static_cast<const RequirementsField*>(Field(C::s_TypeInfo, "Requirements"));
    EXPECT_EQ(req.GetElementClass().Value(), 0u);
    C r;
    // Three values fill the list, so a fourth is refused. Index 3 is past the end and removes
    // nothing. Removing index 0 moves the others down and leaves 2, 3.
    for (i32 v : {1, 2, 3}) ASSERT_TRUE(req.Append(&r, v));
    EXPECT_FALSE(req.Append(&r, 4));
    EXPECT_FALSE(req.RemoveAt(&r, 3));
    ASSERT_TRUE(req.RemoveAt(&r, 0));
    ASSERT_EQ(r.m_requirements.Count(), 2u);
    EXPECT_EQ(r.m_requirements[0], 2);
    EXPECT_EQ(r.m_requirements[1], 3);
    using SortField = CArrayAttributeBinder<CMatchmakingSortValueMessage, CFixedSizeArray<f32, 4>>;
    const auto& sort =
        *static_cast<const SortField*>(Field(CMatchmakingSortValueMessage::s_TypeInfo, "DesiredSortValues"));
    CMatchmakingSortValueMessage m;
    // An array of fixed size refuses both calls, since each would change its length.
    EXPECT_FALSE(sort.Append(&m, 1.0f));
    EXPECT_FALSE(sort.RemoveAt(&m, 0));
    EXPECT_EQ(sort.GetCount(&m), 4u);
    using ItemsField = CArrayAttributeBinder<CBoostPrimingDetails, CFixedArray<i32, 64>>;
    const auto& items = *static_cast<const ItemsField*>(Field(CBoostPrimingDetails::s_TypeInfo, "Items"));
    CBoostPrimingDetails b;
    for (i32 i = 0; i < 64; ++i) ASSERT_TRUE(items.Append(&b, i));
    EXPECT_FALSE(items.Append(&b, 64));
}

TEST(OnlineRecords, DefaultsAndJsonForms) {
    auto query = Make<CMatchmakingQueryMessage>("CMatchmakingQueryMessage");
    ASSERT_NE(query, nullptr);
    Json::Value q = Body(*query, "CMatchmakingQueryMessage");
    EXPECT_EQ(q.size(), 10u);
    for (const char* a : {"FilterParams", "SortParams", "SortWeightParams"}) {
        ASSERT_TRUE(q[a].isArray()) << a;
        EXPECT_EQ(q[a].size(), 4u) << a;
    }
    EXPECT_EQ(q["GameType"].asUInt(), 0u);
    EXPECT_EQ(q["ServerTimeOffset"].asInt(), 0);

    auto pairing = Make<CRivalsPairingMessage>("CRivalsPairingMessage");
    ASSERT_NE(pairing, nullptr);
    // An empty list is left out of the JSON altogether, while the fixed arrays above are written
    // even at their defaults.
    EXPECT_FALSE(Body(*pairing, "CRivalsPairingMessage").isMember("players"));
    // 2^64 - 2 fits neither a signed 64-bit integer nor a double exactly, so it comes back whole
    // only if it is written as unsigned.
    pairing->m_players.PushBack(0xFFFFFFFFFFFFFFFEull);
    Json::Value p = Body(*pairing, "CRivalsPairingMessage");
    ASSERT_EQ(p["players"].size(), 1u);
    EXPECT_EQ(p["players"][0].asUInt64(), 0xFFFFFFFFFFFFFFFEull);

    auto songEnd = Make<CSongEndDetails>("CSongEndDetails");
    ASSERT_NE(songEnd, nullptr);
    Json::Value s = Body(*songEnd, "CSongEndDetails");
    EXPECT_FALSE(s.isMember("EquippedItems"));
    EXPECT_EQ(s["Action"].asString(), "SongEnd");
    EXPECT_EQ(s["SongId"].asInt(), -1);
    // This is -1 seen as an unsigned 32-bit number. "SongId" has the same default but is signed,
    // so its JSON shows -1.
    EXPECT_EQ(s["Difficulty"].asUInt(), 4294967295u);
    EXPECT_FALSE(s["Premium"].asBool());

    auto premium = Make<CPremiumSongEndDetails>("CPremiumSongEndDetails");
    ASSERT_NE(premium, nullptr);
    Json::Value ps = Body(*premium, "CPremiumSongEndDetails");
    // Both records leave out their empty lists, so the difference is just the four extra fields.
    // "BotPositions" counts among them because a fixed array is always written.
    EXPECT_EQ(ps.size(), s.size() + 4u);
    ASSERT_EQ(ps["BotPositions"].size(), 9u);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(ps["BotPositions"][i].asUInt(), 9u);
    EXPECT_EQ(ps["PremiumShowTier"].asInt(), -1);
    EXPECT_EQ(ps["Action"].asString(), "SongEnd");

    auto boost = Make<CBoostPrimingDetails>("CBoostPrimingDetails");
    ASSERT_NE(boost, nullptr);
    // The enum is written as text: its default gives an empty string and ROYALTY_REASON_PLAY_TOKEN
    // gives "PlayToken".
    EXPECT_EQ(Body(*boost, "CBoostPrimingDetails")["RoyaltyReason"].asString(), "");
    boost->m_eRoyaltyReason = ROYALTY_REASON_PLAY_TOKEN;
    EXPECT_EQ(Body(*boost, "CBoostPrimingDetails")["RoyaltyReason"].asString(), "PlayToken");
    EXPECT_EQ(Body(*boost, "CBoostPrimingDetails")["Action"].asString(), "SongStart");

    auto coins = Make<CCoinAwardDetails>("CCoinAwardDetails");
    ASSERT_NE(coins, nullptr);
    EXPECT_EQ(Body(*coins, "CCoinAwardDetails")["Action"].asString(), "CoinAward");
    auto skip = Make<CRewardsProcessEventData_PremiumShowSkipUnlock>("CRewardsProcessEventData_PremiumShowSkipUnlock");
    ASSERT_NE(skip, nullptr);
    EXPECT_EQ(skip->m_uPremiumShowId, 4294967295u);
    auto sort = Make<CMatchmakingSortValueMessage>("CMatchmakingSortValueMessage");
    ASSERT_NE(sort, nullptr);
    EXPECT_EQ(Body(*sort, "CMatchmakingSortValueMessage")["Algorithm"].asString(), "");
}

TEST(OnlineRecords, TextsAreCutAndBoolsReadAsOne) {
    CSongEndDetails r;
    const auto* controller =
        static_cast<const CValueAttributeBinder<CSongEndDetails, CFixedString<16>>*>(
            Field(CSongEndDetails::s_TypeInfo, "Controller"));
    EXPECT_EQ(controller->GetKind(), kFieldText);
    // Of the 20 letters 15 remain, because one of the 16 places holds the terminator.
    controller->Set(&r, "abcdefghijklmnopqrst");
    EXPECT_STREQ(r.m_szController.c_str(), "abcdefghijklmno");
    const auto* premium = static_cast<const CValueAttributeBinder<CSongEndDetails, bool>*>(
        Field(CSongEndDetails::s_TypeInfo, "Premium"));
    const u8 two = 2;
    // An assignment would turn 2 into true and store 1. Copying the byte puts a real 2 in the
    // member, which the binder must still hand out as 1.
    std::memcpy(&r.m_bPremium, &two, 1);
    u8 out = 0;
    premium->GetValue(&r, &out);
    EXPECT_EQ(out, 1);
    const auto* mode = static_cast<const CValueAttributeBinder<CRivalsPairingMessage, CFixedString<32>>*>(
        Field(CRivalsPairingMessage::s_TypeInfo, "rivalsMode"));
    CRivalsPairingMessage p;
    // Here 32 places keep 31 of the 40 letters.
    mode->Set(&p, std::string(40, 'A').c_str());
    EXPECT_EQ(p.m_szRivalsMode.Length(), 31u);
}

}  // namespace

namespace {

TEST(OnlineRecords, OptionRecordsInheritTheOwnerAndTheBasesAreNotCreatable) {
    // The bases are known as types, as the IsKindOf check below relies on, but cannot be created
    // by name.
    EXPECT_EQ(TypeRegistry::Create("COptionsEventData"), nullptr);
    EXPECT_EQ(TypeRegistry::Create("CMultiplayerEventData"), nullptr);
    auto sort = Make<CEventDataSortValueDetails>("CEventDataSortValueDetails");
    ASSERT_NE(sort, nullptr);
    EXPECT_TRUE(sort->GetTypeInfo()->IsKindOf(COptionsEventData::s_TypeInfo.NameHash()));
    Json::Value s = Body(*sort, "CEventDataSortValueDetails");
    // The field belongs to the base class, so the JSON writer must also visit inherited fields.
    EXPECT_TRUE(s.isMember("OnlinePlayerID"));
    EXPECT_EQ(s["SortValues"].size(), 4u);
    auto pairs = Make<CEventDataRivalsPairList>("CEventDataRivalsPairList");
    ASSERT_NE(pairs, nullptr);
    pairs->m_uOnlinePlayerID = 77;
    pairs->m_uRoundId = 5;
    Json::Value p = Body(*pairs, "CEventDataRivalsPairList");
    EXPECT_EQ(p["OnlinePlayerID"].asUInt64(), 77u);
    EXPECT_EQ(p["round id"].asUInt64(), 5u);
    EXPECT_FALSE(p.isMember("player ids"));
    const CCollectionField& ids = Collection(CEventDataRivalsPairList::s_TypeInfo, "player ids");
    const u64 id = 1;
    // Index 9 makes the empty list ten long, so all ten ids appear in the JSON although only one
    // was set. Index 10 is beyond the capacity.
    EXPECT_TRUE(ids.SetElement(pairs.get(), 9, &id));
    EXPECT_FALSE(ids.SetElement(pairs.get(), 10, &id));
    EXPECT_EQ(Body(*pairs, "CEventDataRivalsPairList")["player ids"].size(), 10u);
}

TEST(OnlineRecords, TheInputActivationButtonsGrowByTheEngineRule) {
    using C = CCorventFacadeTransitionRequirementInputActivation;
    auto r = Make<C>("CCorventFacadeTransitionRequirementInputActivation");
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->GetTypeInfo()->IsKindOf(IGamehaviour_Requirement::s_TypeInfo.NameHash()));
    EXPECT_FALSE(r->IsMet(1.0f));
    using ButtonsField = CArrayAttributeBinder<C, PodArray<u32>>;
    const auto& buttons = *static_cast<const ButtonsField*>(Field(C::s_TypeInfo, "Buttons"));
    const u32 five = 5;
    // Setting index 5 in an empty array makes room for exactly 6 elements and zeroes the five
    // before it.
    ASSERT_TRUE(static_cast<const CCollectionField&>(buttons).SetElement(r.get(), 5, &five));
    EXPECT_EQ(r->m_buttons.Capacity(), 6u);
    EXPECT_EQ(r->m_buttons.Count(), 6u);
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(r->m_buttons[i], 0u);
    // The array is full at 6, so the append adds room for 16 more and gives 22. The empty array
    // below grows from 0 to 16 by the same step.
    ASSERT_TRUE(buttons.Append(r.get(), 6));
    EXPECT_EQ(r->m_buttons.Capacity(), 22u);
    C empty;
    ASSERT_TRUE(buttons.Append(&empty, 1));
    EXPECT_EQ(empty.m_buttons.Capacity(), 16u);
}

}  // namespace
