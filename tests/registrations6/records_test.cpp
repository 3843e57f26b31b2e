// The telemetry event records, the reward cache rows and the channel asset
// row as data creates them, their JSON forms, and the reward arrays.
#include "../gameplay_types/reading.h"
#include "core/event/event_manager.h"
#include "core/memory/system_pool.h"
#include "core/serial/property_serialiser.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/reward_cache.h"
#include "game/rules/telemetry_events.h"
#include "game/session/player_data.h"
#include "game/types/gameplay_registration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Creates records by registry name or reads them from property text, then checks their defaults,
// their JSON form and what happens when a fixed array is full. Make turns a name into an owned
// object of the wanted type, and JsonText turns an object into one string to compare. The reward
// array tests follow growth, copying and the allocator. The last kind of test posts events to the
// shared event manager, so its listeners are locals that are unsubscribed before their test ends.
template <typename T>
std::unique_ptr<T> Make(const char* name) {
    IObject* o = TypeRegistry::Create(name);
    // The cast gives null for a null object as well as for one of another class, so an unknown
    // name and a name bound to the wrong type both end as an empty pointer.
    T* t = dynamic_cast<T*>(o);
    // An object of the wrong class is still owned here and would leak without this; if nothing was
    // created, deleting null does nothing.
    if (!t) delete o;
    return std::unique_ptr<T>(t);
}

// Writes the object's property form as text with no newline at the end, so that it can be compared
// with a literal exactly. When the serialiser refuses the object, a marker text comes back instead
// of JSON, and the comparison fails with a readable message.
std::string JsonText(const IObject* o) {
    Json::Value json;
    if (!PropertySerialiser::WriteJson(o, nullptr, json, false)) return "<not written>";
    CHeapString text;
    CJsonTextWriter writer;
    writer.noFinalNewline = true;
    writer.Write(text, json);
    return text.c_str();
}

TEST(TelemetryRecords, AFreshTransitionIsWrittenWithItsDefaultsAndNoEmptyArrays) {
    auto t = Make<CTelemetryEvent_UI_Transition>("CTelemetryEvent_UI_Transition");
    ASSERT_NE(t, nullptr);
    // The writer gives reals in their shortest form (-999.0 as -999).
    EXPECT_EQ(JsonText(t.get()),
              "{\"CTelemetryEvent_UI_Transition\":{\"action\":0,\"datetime\":0,\"duration\":0,\"itemID\":0,"
              "\"locationID\":4294967295,\"messageID\":0,\"module\":0,\"relevanceScore\":-999,"
              "\"uiScreenFrom\":\"\",\"uiScreenTo\":\"\"}}");
    // The text shows -999 and 0 without saying whether they are integers or reals, so the value
    // tree is built again and its types are read directly.
    Json::Value json;
    ASSERT_TRUE(PropertySerialiser::WriteJson(t.get(), nullptr, json, false));
    const Json::Value& f = json["CTelemetryEvent_UI_Transition"];
    EXPECT_EQ(f["relevanceScore"].type(), Json::realValue);
    EXPECT_EQ(f["relevanceScore"].asDouble(), -999.0);
    EXPECT_EQ(f["duration"].type(), Json::realValue);
    EXPECT_EQ(f["locationID"].type(), Json::uintValue);
    // An empty array is left out altogether, not written as an empty list.
    EXPECT_FALSE(f.isMember("impressionIDs"));
    EXPECT_FALSE(f.isMember("impressionScores"));
}

TEST(TelemetryRecords, ImpressionsPastSixAreNotStoredAndTheRestAreWritten) {
    // Seven elements go into each array: ids 10000000001 to 10000000007, which do not fit in 32
    // bits, and scores 1.5 to 7.5, which are exact in f32.
    std::string ids, scores;
    for (int i = 1; i <= 7; ++i) {
        ids += "<Value>" + std::to_string(10000000000ll + i) + "</Value>";
        scores += "<Value>" + std::to_string(i) + ".5</Value>";
    }
    CMessages errors;
    CReadObjects read(OneObject("CTelemetryEvent_UI_Transition",
                                "<Property Name=\"impressionIDs\">" + ids + "</Property>" +
                                    "<Property Name=\"impressionScores\">" + scores + "</Property>" +
                                    Property("uiScreenFrom", "Shop") + Property("locationID", "3")),
                      errors.Fn());
    auto* t = read.As<CTelemetryEvent_UI_Transition>(0);
    ASSERT_NE(t, nullptr);
    // Six elements are kept and the last of them, at index 5, is the sixth given: 10000000006 and
    // 6.5. The refused seventh neither replaces a stored element nor stops the rest of the object
    // from being read.
    ASSERT_EQ(t->m_impressionIds.Count(), 6u);
    EXPECT_EQ(t->m_impressionIds[5], 10000000006ull);
    ASSERT_EQ(t->m_impressionScores.Count(), 6u);
    EXPECT_EQ(t->m_impressionScores[5], 6.5f);
    EXPECT_EQ(errors.messages.size(), 2u) << "one refused element per array";
    Json::Value json;
    ASSERT_TRUE(PropertySerialiser::WriteJson(t, nullptr, json, false));
    const Json::Value& f = json["CTelemetryEvent_UI_Transition"];
    ASSERT_EQ(f["impressionIDs"].size(), 6u);
    EXPECT_EQ(f["impressionIDs"][0].asUInt64(), 10000000001ull);
    EXPECT_EQ(f["impressionScores"][5].asFloat(), 6.5f);
    EXPECT_EQ(f["uiScreenFrom"].asString(), "Shop");
    EXPECT_EQ(f["locationID"].asUInt(), 3u);
}

TEST(TelemetryRecords, UnlockAndContentRecordsHoldTheirDefaults) {
    auto a = Make<CTelemetryEvent_Achievement_Unlocked>("CTelemetryEvent_Achievement_Unlocked");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(JsonText(a.get()), "{\"CTelemetryEvent_Achievement_Unlocked\":{\"achievement\":4294967295}}");
    auto d = Make<CTelemetryEvent_DynamicContent>("CTelemetryEvent_DynamicContent");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(JsonText(d.get()),
              "{\"CTelemetryEvent_DynamicContent\":{\"dynamicContentEndTimeStamp\":0,\"dynamicContentFilePath\":\"\","
              "\"dynamicContentStartTimeStamp\":0}}");
    auto s = Make<CScheduledContentOverrideSystem>("CScheduledContentOverrideSystem");
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->m_bFlag);
    EXPECT_EQ(s->m_uEntryCount, 0u);
}

// A content file's path of any length up to its capacity reaches the JSON
// (a path field had no JSON form, so the whole record failed to write).
TEST(TelemetryRecords, TheContentFilePathIsWrittenUpToItsCapacity) {
    // The folder's 15 characters and 300 more make 315, which is beyond what the field holds.
    const std::string longPath = "DynamicContent/" + std::string(300, 'p');
    for (const std::string& path : {std::string("DynamicContent/Show.xml"), longPath}) {
        CReadObjects read(OneObject("CTelemetryEvent_DynamicContent",
                                    Property("dynamicContentFilePath", path.c_str()) +
                                        Property("dynamicContentEndTimeStamp", "1700000000123")));
        auto* d = read.As<CTelemetryEvent_DynamicContent>(0);
        ASSERT_NE(d, nullptr);
        Json::Value json;
        ASSERT_TRUE(PropertySerialiser::WriteJson(d, nullptr, json, false)) << path.size();
        const Json::Value& f = json["CTelemetryEvent_DynamicContent"];
        // The field keeps 259 characters, so the long path arrives as its folder and 244 of the
        // 300. For the short path substr returns the whole string, so one check serves both.
        EXPECT_EQ(f["dynamicContentFilePath"].asString(), path.substr(0, 259));
        // The time stamp needs more than 32 bits, so a narrower step on the way from text to JSON
        // would change it.
        EXPECT_EQ(f["dynamicContentEndTimeStamp"].asUInt64(), 1700000000123ull);
    }
}

TEST(RewardRows, CacheElementsAndAssetRowsAsTheRegistryMakesThem) {
    auto e = Make<CRewardCacheElement>("CRewardCacheElement");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_name.Value(), 0u);
    EXPECT_FALSE(e->m_bFirstFlag);
    EXPECT_FALSE(e->m_bSecondFlag);
    EXPECT_EQ(e->m_iIndex, -1);
    EXPECT_TRUE(e->GetTypeInfo()->IsKindOf(IRewardCacheElement::s_TypeInfo.NameHash()));
    // These two names cannot be created from data: the registry answers null, which also leaves
    // nothing to delete.
    for (const char* none : {"IRewardCacheElement", "CPlayerRewardSystem"})
        EXPECT_EQ(TypeRegistry::Create(none), nullptr) << none;

    auto row = Make<CSqlAssetQBTV>("CSqlAssetQBTV");
    ASSERT_NE(row, nullptr);
    for (u8 b : row->m_abKey) EXPECT_EQ(b, 0);
    EXPECT_EQ(row->m_uFirst, 0u);
    EXPECT_EQ(row->m_uSecond, 0u);
    EXPECT_STREQ(row->m_path.c_str(), "");
    EXPECT_EQ(row->m_iIndex, -1);
    EXPECT_EQ(row->m_uLast, 0u);
}

// A cache element's own send, as its subclasses make it.
class CCountingElement final : public CRewardCacheElement {
public:
    // Counts the call instead of sending, so the test can tell how often the base class's handler
    // reached the virtual Send.
    void Send() override { ++requests; }
    u32 requests = 0;
};

TEST(RewardRows, TheEndOfSongXpHandlerSendsTheElementsRequest) {
    // The manager is shared, so another test may have started it already; Init is called only when
    // that has not happened.
    if (!EventManager::Instance().IsInitialised()) {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
    }
    CCountingElement element;
    const char* event = "EVENT_REWARD_REQUESTED_END_OF_SONG_XP";
    EventManager& events = EventManager::Instance();
    // The delegate names the base class's handler on a base pointer, and the override is still
    // reached because Send is virtual. The same delegate is kept for Unsubscribe, so that it
    // matches the one subscribed.
    const EventDelegate d(static_cast<CRewardCacheElement*>(&element), &CRewardCacheElement::OnEndOfSongXpRequested);
    events.Subscribe(event, d);
    events.Post(CEventName(event), EventArgNone);
    events.Post(CEventName("EVENT_REWARD_REQUESTED_END_OF_SONG_COINS"), EventArgNone);
    // The element is a local, so it has to be unsubscribed before the test returns, or the manager
    // would keep a delegate to a dead object. Of the three posts only the first counts: the second
    // has another name and the third comes after this line.
    events.Unsubscribe(event, d);
    events.Post(CEventName(event), EventArgNone);
    EXPECT_EQ(element.requests, 1u);
}

TEST(RewardArrays, GrowBySixteenThenByHalfTheirCount) {
    CRewardRecordArray records;
    EXPECT_EQ(records.Capacity(), 0u);
    struct SStep {
        u32 appends;
        u32 capacity;
    };
    // Growth adds sixteen or half the count, whichever is more: 16 to 32 and 32 to 48 add sixteen,
    // 48 adds 24 and gives 72, and 72 adds 36 and gives 108. Rows such as 16 and 17 sit on both
    // sides of a full array, so growing too early or too late shows.
    const SStep steps[] = {{1, 16}, {16, 16}, {17, 32}, {32, 32}, {33, 48}, {48, 48}, {49, 72}, {73, 108}};
    u32 done = 0;
    for (const SStep& s : steps) {
        // The first number of a row is a running total, so done carries over: the row for 17
        // appends one record after the row for 16.
        for (; done < s.appends; ++done) {
            SRewardRecord r;
            r.m_aiIds[0] = i32(done);
            r.m_text.Format("reward %u", done);
            ASSERT_TRUE(AddRewardRecord(records, r));
        }
        EXPECT_EQ(records.Count(), s.appends);
        EXPECT_EQ(records.Capacity(), s.capacity) << s.appends;
    }
    // Every element came through the moves intact.
    for (u32 i = 0; i < records.Count(); ++i) {
        ASSERT_EQ(records[i].m_aiIds[0], i32(i));
        ASSERT_EQ(std::string(records[i].m_text.c_str()), "reward " + std::to_string(i));
    }
}

// A pool whose blocks arrive holding other bytes, as reused storage does.
class CDirtyPool final : public CSystemPool {
public:
    // Takes the block from the ordinary pool and fills it with 0xA5, so a member that the
    // constructor leaves alone reads as that pattern and not as a zero by chance. A failed
    // allocation is passed on as null without being written to.
    void* Alloc(size_t size, size_t alignment, u32 flags, u32 site, const char* siteText) override {
        void* p = CSystemPool::Alloc(size, alignment, flags, site, siteText);
        if (p) std::memset(p, 0xA5, size);
        return p;
    }
};

TEST(RewardArrays, ARecordBuiltOverUsedStorageStartsEveryWordKnown) {
    // The pool is declared before the array and so outlives it, since the array's storage comes
    // from the pool.
    CDirtyPool pool;
    CRewardRecordArray records(&pool);
    // The record is built in place in the filled block. Had m_iUnset been left alone, it would
    // read as the bytes A5 A5 A5 A5.
    const SRewardRecord* built = records.AppendDefault();
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->m_iUnset, 0) << "the word without a default of its own";
    EXPECT_EQ(built->m_iKind, -2);
    EXPECT_EQ(built->m_iLast, -1);
    // What a later append copies from it is that known word.
    ASSERT_TRUE(AddRewardRecord(records, *built));
    EXPECT_EQ(records[1].m_iUnset, 0);
}

TEST(RewardArrays, AnAppendCopiesEveryMemberOfTheSource) {
    const SRewardRecord fresh;
    EXPECT_EQ(fresh.m_aiIds[0], -1);
    EXPECT_EQ(fresh.m_iKind, -2);
    EXPECT_EQ(fresh.m_iValue, -1);
    EXPECT_EQ(fresh.m_iUnset, 0) << "the word without a default starts known";
    EXPECT_EQ(fresh.m_iLast, -1);
    for (u8 b : fresh.m_abBlock) EXPECT_EQ(b, 0xFF);

    CRewardRecordArray records;
    SRewardRecord r;
    // The values set here differ from the defaults checked above, so a member that the copy missed
    // would show its default instead.
    r.m_aiIds[2] = 8;
    r.m_iKind = 4;
    r.m_iUnset = 77;
    r.m_iLast = 6;
    const std::string longText(200, 't');
    r.m_text.Assign(longText.c_str());
    r.m_abBlock[63] = 1;
    ASSERT_TRUE(AddRewardRecord(records, r));
    // An element of the array itself, appended while the array must grow.
    for (u32 i = 1; i < 16; ++i) ASSERT_TRUE(AddRewardRecord(records, fresh));
    // The first record and 15 fresh ones fill the sixteen places, so this append needs new storage
    // while its argument still refers to the old. Freeing the old block before the source was
    // copied would read released memory.
    ASSERT_TRUE(AddRewardRecord(records, records[0]));
    // Index 0 was copied from r and index 16 from index 0, so both must hold the same values.
    for (u32 i : {0u, 16u}) {
        const SRewardRecord& c = records[i];
        EXPECT_EQ(c.m_aiIds[2], 8);
        EXPECT_EQ(c.m_iKind, 4);
        EXPECT_EQ(c.m_iUnset, 77);
        EXPECT_EQ(c.m_iLast, 6);
        // Of the 200 characters the record's text keeps 134.
        EXPECT_EQ(std::string(c.m_text.c_str()), longText.substr(0, 134));
        EXPECT_EQ(c.m_abBlock[63], 1);
        // The neighbour of the changed last byte still has its fresh value, so the block was
        // copied byte for byte.
        EXPECT_EQ(c.m_abBlock[62], 0xFF);
    }

    CRewardRequestArray requests;
    const SRewardRequest plain;
    EXPECT_EQ(plain.m_iKind, 2);
    for (i32 a : plain.m_aiArgs) EXPECT_EQ(a, -1);
    // Make yields kind 3, where a plain request has kind 2, and fills the first four of the six
    // arguments; the other two stay at -1.
    ASSERT_TRUE(AddRewardRequest(requests, RewardRequests::Make(5, 6, 7, 8)));
    ASSERT_EQ(requests.Count(), 1u);
    EXPECT_EQ(requests.Capacity(), 16u);
    EXPECT_EQ(requests[0].m_iKind, 3);
    const i32 expected[6] = {5, 6, 7, 8, -1, -1};
    for (u32 i = 0; i < 6; ++i) EXPECT_EQ(requests[0].m_aiArgs[i], expected[i]);
}

TEST(RewardArrays, AHandedOnPackItemListKeepsItsAllocatorAndRoom) {
    CSystemPool pool;
    CEventDataRewardPackItemResult items;
    // The list gets its pool while it is still empty, so the storage for the pushed items comes
    // from there.
    items.m_aItems = PodArray<SRewardPackItem>(&pool);
    for (i32 i = 0; i < 20; ++i) {
        SRewardPackItem r;
        r.m_iID = i;
        r.m_iItemID = 100 + i;
        r.m_iItemCount = i * 2;
        ASSERT_TRUE(items.m_aItems.PushBack(r));
    }
    // Counted after the source is full, so the one allocation more that is seen below can only
    // belong to the copy.
    const size_t live = pool.GetLiveAllocations();
    CEventDataRewardPackItemResult copy(items);
    EXPECT_EQ(copy.m_aItems.Allocator(), &pool);
    EXPECT_EQ(pool.GetLiveAllocations(), live + 1) << "the copy's storage comes from the source's pool";
    // The copy takes over the room and not just the 20 items, so it can grow as far as the source
    // before it must allocate again.
    EXPECT_EQ(copy.m_aItems.Capacity(), items.m_aItems.Capacity());
    ASSERT_EQ(copy.m_aItems.Count(), 20u);
    for (u32 i = 0; i < 20; ++i) {
        EXPECT_EQ(copy.m_aItems[i].m_iID, i32(i));
        EXPECT_EQ(copy.m_aItems[i].m_iItemID, 100 + i32(i));
        EXPECT_EQ(copy.m_aItems[i].m_iItemCount, i32(i) * 2);
        // The type was not set in the loop above, so this is the item's default, carried through
        // the push and the copy.
        EXPECT_EQ(copy.m_aItems[i].m_iItemType, -2);
    }
}

TEST(PremiumShowState, FollowsTheShowEvents) {
    if (!EventManager::Instance().IsInitialised()) {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
    }
    EventManager& events = EventManager::Instance();
    // The state is read straight after each post, so these checks rely on the event being
    // delivered before Post returns.
    auto post = [&](const char* name) { events.Post(CEventName(name), EventArgNone); };
    CPremiumShowRewardState state;
    state.Subscribe(true);
    EXPECT_EQ(state.Get(), 0u);
    post("EVENT_QBTV_PREMIUM_SHOW_STARTED");
    EXPECT_EQ(state.Get(), 2u);
    // A song's end leaves the state at 2. Only the start of the game mode takes it to 0 here,
    // while the show's start and the sent reward message take it to 2.
    post("EVENT_SONG_END");
    EXPECT_EQ(state.Get(), 2u);
    post("EVENT_GAMEMODE_QBTV_STARTED");
    EXPECT_EQ(state.Get(), 0u);
    post("EVENT_PREMIUM_SONG_END_REWARD_MESSAGE_SENT");
    EXPECT_EQ(state.Get(), 2u);
    // The state is 2 at this point, so the next event would visibly turn it to 0 if the object
    // were still listening.
    state.Subscribe(false);
    post("EVENT_GAMEMODE_QBTV_STARTED");
    EXPECT_EQ(state.Get(), 2u) << "no longer subscribed";
}

}  // namespace
