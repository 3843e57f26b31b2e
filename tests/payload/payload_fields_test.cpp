// Field rules of the payloads: bounded texts and lists, computed fields,
// owned members and goal notifications.
#include "core/event/event_manager.h"
#include "core/thread/thread.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <memory>
#include <string>
#include <vector>

namespace {

TEST(PayloadFields, TextsAreCutToTheirCapacity) {
    struct SCase {
        const char* what;
        u32 given;
        // A plain function pointer, so the lambdas in the table must capture nothing; each builds
        // its own payload and returns the length that was kept.
        u32 (*store)(const std::string&);
        u32 kept;
    };
    // Most rows give more than fits and expect a cut. The pop-up text row sits exactly on the
    // limit: 127 characters go in and 127 stay, so a full-length text must not lose its last
    // character.
    const SCase cases[] = {
        {"pop-up title", 200,
         [](const std::string& t) {
             CEventDataPopupMessageRequested p;
             p.SetTitle(t.c_str());
             // Counting with strlen also needs the terminator to be in place after a cut, since
             // the title is a bare character array.
             return u32(std::strlen(p.m_szTitle));
         },
         127},
        {"pop-up text", 127,
         [](const std::string& t) {
             CEventDataPopupMessageRequested p;
             p.SetText(t.c_str());
             return u32(std::strlen(p.m_szText));
         },
         127},
        {"asset path", 300,
         [](const std::string& t) {
             CEventDataTrackAssetError p;
             p.m_szPath = t.c_str();
             return p.m_szPath.Length();
         },
         259},
        {"test group", 12,
         [](const std::string& t) {
             CEventDataABTestGroup p;
             p.m_szGroup = t.c_str();
             return p.m_szGroup.Length();
         },
         7},
        {"ruleset", 64,
         [](const std::string& t) {
             CEventDataRulesetChanged p;
             p.m_szRuleset = t.c_str();
             return p.m_szRuleset.Length();
         },
         63},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.store(std::string(c.given, 'k')), c.kept);
    }
    CEventDataPopupMessageRequested p;
    // A null title is accepted and stored as the empty string.
    p.SetTitle(nullptr);
    EXPECT_STREQ(p.m_szTitle, "");
}

TEST(PayloadFields, BoundedListsRefuseWhatTheyCannotHold) {
    // Stand-ins for the chart's note records: only their addresses matter.
    u32 storage[7] = {};
    const SNoteRecord* notes[7];
    // Each element of storage lends one distinct address. The pointers are stored, counted and
    // compared with null, but must not be read through, because no note record lives there.
    for (u32 i = 0; i < 7; ++i) notes[i] = reinterpret_cast<const SNoteRecord*>(&storage[i]);
    CEventDataGuitarPlayerHitBatch batch;
    EXPECT_TRUE(batch.AddHitNote(notes[0]));
    EXPECT_EQ(batch.HitNoteCount(), 1u);
    // Slot 0 holds the note just added, so the check for null starts at 1: unused slots have to be
    // null, not left over memory.
    for (u32 i = 1; i < CEventDataGuitarPlayerHitBatch::kMaxNotes; ++i) EXPECT_EQ(batch.m_apHitNotes[i], nullptr);
    EXPECT_EQ(batch.m_uCapacity, 6u);
    // One note is already in, so five more fill the capacity of 6. The seventh is refused, and the
    // count stays at 6.
    for (u32 i = 1; i < 6; ++i) EXPECT_TRUE(batch.AddHitNote(notes[i]));
    EXPECT_FALSE(batch.AddHitNote(notes[6]));
    EXPECT_EQ(batch.HitNoteCount(), 6u);

    CEventDataSectionMarker marker;
    SPlayerSectionRecord record;
    for (i32 i = 0; i < 3; ++i) {
        record.m_iPlayerIndex = i;
        EXPECT_TRUE(marker.AddPlayerSection(record));
    }
    // The marker holds three player sections. A refused record returns false and changes neither
    // the count nor the last stored entry.
    EXPECT_FALSE(marker.AddPlayerSection(record));
    EXPECT_EQ(marker.m_uPlayerSectionCount, 3u);
    EXPECT_EQ(marker.m_aPlayerSections[2].m_iPlayerIndex, 2);

    CEventDataGameModeOnDemand onDemand;
    for (u32 i = 0; i < 20; ++i) EXPECT_TRUE(onDemand.AddEntry(f64(i), u8(i & 1)));
    // Entry i carries time i, so after 20 entries the last one reads 19.0. It must still do so
    // after the refused 99.0, which shows that a full list is not overwritten.
    EXPECT_FALSE(onDemand.AddEntry(99.0, 1));
    EXPECT_EQ(onDemand.m_uEntryCount, 20u);
    EXPECT_EQ(onDemand.m_aEntries[19].time, 19.0);

    std::vector<u32> ids(40);
    for (u32 i = 0; i < 40; ++i) ids[i] = i + 100;
    CEventDataUIOnboardingDisableOptionsRequested options;
    // SetOptions takes the whole array at once and cuts it instead of refusing it. The ids run
    // from 100 to 139, 32 are kept, and the last of those is ids[31], which is 131.
    options.SetOptions(ids.data(), 40);
    EXPECT_EQ(options.m_uOptionCount, 32u);
    EXPECT_EQ(options.m_auOptions[31], 131u);

    CEventData_InventoryPageReceived page;
    SInventoryPageRecord item;
    for (u32 i = 0; i < 80; ++i) EXPECT_TRUE(page.AddItem(item));
    EXPECT_FALSE(page.AddItem(item));
}

TEST(PayloadFields, SharedFillingRules) {
    const i32 guitarRole[] = {2, 0, 2};
    const std::pair<i32, i32> slots[] = {{2, 0}, {0, 1}, {1, -1}, {-1, -1}};
    // The call searches the array for the wanted value and returns the first position that holds
    // it. In {2, 0, 2} the value 2 is found at 0 although it also stands at 2, 0 is found at 1,
    // and the absent 1 and -1 give -1.
    for (const auto& s : slots) EXPECT_EQ(CEventDataGuitarPlayer::GuitarIndexOf(guitarRole, 3, s.first), s.second);
    EXPECT_EQ(CEventDataGuitarPlayer::GuitarIndexOf(nullptr, 0, 0), -1);

    CEventDataMultiplierChange up;
    // A change of multiplier takes a single modifier and writes it to both the previous and the
    // current field, so a listener sees no change of modifier.
    up.SetChange(2, 3, 0.5f);
    EXPECT_EQ(up.m_iPreviousMultiplier, 2);
    EXPECT_EQ(up.m_iMultiplier, 3);
    EXPECT_EQ(up.m_fPreviousModifier, 0.5f);
    EXPECT_EQ(up.m_fModifier, 0.5f);
    CEventDataMultiplierChange reset;
    // The reverse case: the multiplier 4 goes into both multiplier fields, the given 0.25 becomes
    // the previous modifier, and the current one returns to 1.0.
    reset.SetModifierReset(4, 0.25f);
    EXPECT_EQ(reset.m_iPreviousMultiplier, 4);
    EXPECT_EQ(reset.m_iMultiplier, 4);
    EXPECT_EQ(reset.m_fPreviousModifier, 0.25f);
    EXPECT_EQ(reset.m_fModifier, 1.0f);

    CEventDataPopupMessageRequested streak;
    streak.SetStreak(150);
    EXPECT_EQ(streak.m_uPopupType, 3u);
    EXPECT_STREQ(streak.m_szTitle, "STREAK");
    EXPECT_STREQ(streak.m_szText, "150 NOTE");
}

TEST(PayloadFields, HighwayViewTimesAreZeroForAStoppedHighway) {
    struct SCase {
        f32 speed, start, end, ahead, behind;
    };
    const SCase cases[] = {
        {2.0f, 9.0f, 12.0f, 2.0f, 1.0f},
        {0.0f, 10.0f, 10.0f, 0.0f, 0.0f},
        {-1.0f, 10.0f, 10.0f, 0.0f, 0.0f},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.speed);
        CEventDataGuitarPlayerHighwayViewData v;
        // The distances 4 ahead and 2 behind are divided by the speed. At speed 2 that gives 2 and
        // 1, so the window around time 10 runs from 10 - 1 = 9 to 10 + 2 = 12. A speed of zero or
        // less must skip the division, and the window shrinks to the single time 10.
        v.Compute(10.0f, 4.0f, 2.0f, c.speed);
        EXPECT_FLOAT_EQ(v.m_fWindowStart, c.start);
        EXPECT_FLOAT_EQ(v.m_fWindowEnd, c.end);
        EXPECT_FLOAT_EQ(v.m_fLookAheadTime, c.ahead);
        EXPECT_FLOAT_EQ(v.m_fLookBehindTime, c.behind);
    }
}

TEST(PayloadFields, OwningPayloadsCopyTheirEntries) {
    auto original = std::make_unique<CEventDataPreCacheUiFilePaths>();
    EXPECT_TRUE(original->Add(new CUiFilePath("UI/Menu/a.swf")));
    EXPECT_TRUE(original->Add(new CUiFilePath("UI/Menu/b.swf")));
    // A null entry is refused and not counted, which is why the copy below has two entries and not
    // three.
    EXPECT_FALSE(original->Add(nullptr));
    CEventDataPreCacheUiFilePaths copy(*original);
    // The copy must hold entries of its own. Sharing the pointers would leave it with dangling
    // entries after the reset below, and would destroy each entry twice.
    EXPECT_NE(copy.Entry(0), original->Entry(0));
    original.reset();  // each entry is destroyed once, by its owner
    ASSERT_EQ(copy.Count(), 2u);
    EXPECT_STREQ(copy.Entry(1)->Path(), "UI/Menu/b.swf");

    CEventDataRewardPackItemResult items;
    for (i32 i = 0; i < 12; ++i) {
        SRewardPackItem r;
        r.m_iItemID = i;
        items.m_aItems.PushBack(r);
    }
    CEventDataRewardPackItemResult itemsCopy(items);
    // Changing the original after the copy was made shows that the two arrays are separate: the
    // copy still reads 11.
    items.m_aItems[11].m_iItemID = -7;
    ASSERT_EQ(itemsCopy.m_aItems.Count(), 12u);
    EXPECT_EQ(itemsCopy.m_aItems[11].m_iItemID, 11);

    // A text the poster kept is copied in, not pointed at.
    std::string name = "Archive One";
    CEventDataVantaPowerFar far;
    far.m_pszName.Assign(name.c_str());
    name[0] = '#';
    EXPECT_STREQ(far.m_pszName.c_str(), "Archive One");
}

TEST(PayloadFields, SessionPayloadsAreBuiltFromTheirParts) {
    CEventDataSession s(5, 99, "Main Session", std::string(40, 'c').c_str(), true);
    EXPECT_EQ(s.m_iSessionID, 5);
    EXPECT_EQ(s.m_uUserID, 99u);
    EXPECT_STREQ(s.m_tSessionName.Get().c_str(), "Main Session");
    // The 40-character context name is cut to 31, while the shorter session name is kept whole.
    // The constructor takes no value for m_tText, which stays empty.
    EXPECT_EQ(s.m_tContextName.Get().Length(), 31u);
    EXPECT_TRUE(s.m_tFlag.GetFlag());
    EXPECT_STREQ(s.m_tText.Get().c_str(), "");
}

// One notification and what Read() should make of it. The goal lists hold stored values, which are
// one lower than the numbers in the JSON.
struct SGoalCase {
    const char* json;
    bool ok;
    i32 song;
    std::vector<u32> newGoals;
    std::vector<u32> songGoals;
};

TEST(PayloadFields, SongGoalNotificationsFillAtMostSixGoalsEach) {
    // In the first row eight goals are sent, the first six are kept, and 1 to 6 become 0 to 5. In
    // the fifth row 0, "2", -1 and 2.5 are skipped because they are not positive integers, so 3
    // and 4 become 2 and 3; SongGoals is an object there, not an array, and yields nothing.
    const SGoalCase cases[] = {
        {R"({"SongId":12,"NewGoals":[1,2,3,4,5,6,7,8],"SongGoals":[3]})", true, 12, {0, 1, 2, 3, 4, 5}, {2}},
        {R"({"SongId":4,"NewGoals":[]})", true, 4, {}, {}},
        {R"({"NewGoals":[1,2]})", false, -1, {}, {}},  // no song: nothing to post
        {R"({"SongId":"12","NewGoals":[1]})", false, -1, {}, {}},
        {R"({"SongId":3,"NewGoals":[0,"2",-1,2.5,3,4],"SongGoals":{"a":1}})", true, 3, {2, 3}, {}},
        {R"([1,2])", false, -1, {}, {}},
    };
    for (const SGoalCase& c : cases) {
        SCOPED_TRACE(c.json);
        Json::Value v;
        Json::CharReaderBuilder b;
        std::string errors;
        std::unique_ptr<Json::CharReader> reader(b.newCharReader());
        ASSERT_TRUE(reader->parse(c.json, c.json + std::strlen(c.json), &v, &errors));
        CEventDataSongGoalAchieved p;
        EXPECT_EQ(p.Read(v), c.ok);
        // When the song id is missing or is not a number, the payload stays at -1 with both lists
        // empty, even if valid goals were sent.
        EXPECT_EQ(p.m_iSongID, c.song);
        // The vector is built from the filled part of the fixed array only, so slots past the
        // count do not enter the comparison.
        EXPECT_EQ(std::vector<u32>(p.m_auNewGoals, p.m_auNewGoals + p.m_uNewGoalCount), c.newGoals);
        EXPECT_EQ(std::vector<u32>(p.m_auSongGoals, p.m_auSongGoals + p.m_uSongGoalCount), c.songGoals);
    }
}

}  // namespace

namespace {

struct SUpdateCatcher {
    SRemotePlayerUpdate seen;
    u64 user = 0;
    u32 calls = 0;
    void On(u32, u32, u32, uptr value) {
        // The argument carries the address of the IObject base, so it is turned back into that
        // type first and then cast down. The downcast is unchecked: this catcher may only be
        // subscribed to an event that carries this payload class.
        const auto* p = static_cast<const CEventDataRemotePlayerUpdateData*>(reinterpret_cast<const IObject*>(value));
        // The record is copied by value during the call, so the checks made after Dispatch() do
        // not rely on the delivered payload still existing.
        seen = p->m_tUpdate;
        user = p->m_tUserID.Get();
        ++calls;
    }
};

// The inventory page's item records, the coupon page, the totem entries
// and the rival's update record, each as its consumer reads it.
TEST(PayloadFields, InventoryTotemAndRemoteUpdateRecords) {
    SInventoryPageRecord item;
    EXPECT_EQ(item.m_uShopItemID, 0u);
    EXPECT_EQ(item.m_uQuantity, 0u);
    EXPECT_EQ(item.m_uMetadataLength, 0u);
    std::vector<u8> meta(100, 0xAB);
    item.SetMetadata(meta.data(), 100);
    EXPECT_EQ(item.m_uMetadataLength, 64u) << "cut to the 64 bytes the record holds";
    EXPECT_EQ(item.m_auMetadata[63], 0xAB);
    item.SetMetadata(meta.data(), 3);
    EXPECT_EQ(item.m_uMetadataLength, 3u);
    // Byte 3 held 0xAB from the 100-byte fill above. Zero here means that a shorter text of bytes
    // clears the rest of the buffer.
    EXPECT_EQ(item.m_auMetadata[3], 0) << "no stale bytes past the length";
    // A null source wins over the length passed with it: 9 is given, 0 is recorded.
    item.SetMetadata(nullptr, 9);
    EXPECT_EQ(item.m_uMetadataLength, 0u);

    CEventData_InventoryCouponsPageReceived coupons;
    SInventoryCouponRecord coupon;
    EXPECT_FALSE(coupon.m_bClaimed);
    for (u32 i = 0; i < CEventData_InventoryCouponsPageReceived::kMaxCoupons; ++i) EXPECT_TRUE(coupons.AddCoupon(coupon));
    EXPECT_FALSE(coupons.AddCoupon(coupon));

    CEventLocalTotemPlayerInfoChanged totem;
    EXPECT_EQ(totem.m_uValue, 0u);
    EXPECT_EQ(totem.m_aEntries[0].m_iPlayerIndex, -1);
    EXPECT_EQ(totem.m_aEntries[1].m_iPlayerIndex, -1);
    STotemEntry entry;
    entry.m_iPlayerIndex = 1;
    EXPECT_TRUE(totem.AddEntry(entry));
    // The same entry is accepted twice, so AddEntry limits the count and does not look for
    // duplicate player indices.
    EXPECT_TRUE(totem.AddEntry(entry));
    EXPECT_FALSE(totem.AddEntry(entry)) << "two local players at most";
    EXPECT_EQ(totem.m_uEntryCount, 2u);

    SRemotePlayerUpdate update;
    for (u32 v = 0; v < SRemotePlayerUpdate::kMaxListed; ++v) EXPECT_TRUE(update.AddListed(v + 10));
    EXPECT_FALSE(update.AddListed(99));
    EXPECT_EQ(update.m_uListedCount, 6u);

    // A queued listener gets the whole record after the poster's is gone.
    EventManager& events = EventManager::Instance();
    // The instance is shared by the whole process, and another test may have initialised it
    // already.
    if (!events.IsInitialised()) {
        ASSERT_TRUE(events.Init(nullptr));
    }
    SUpdateCatcher catcher;
    const EventDelegate d(&catcher, &SUpdateCatcher::On);
    // Subscribing with this thread's id queues the event until Dispatch() runs here. Without the
    // queue the payload would be read while the poster still owned it, and the copy would go
    // untested.
    ASSERT_TRUE(events.SubscribeEx("EVENT_RIVALS_INCOMING_PLAYER_UPDATE", d, Thread::GetCurrentId()));
    {
        auto posted = std::make_unique<CEventDataRemotePlayerUpdateData>();
        posted->m_tUserID = UserID(0x1122334455667788ull);
        posted->m_tUpdate = update;
        posted->m_tUpdate.m_fF = 2.5f;
        posted->m_tUpdate.m_uFlag2 = 1;
        EXPECT_TRUE(events.Post(CEventName("EVENT_RIVALS_INCOMING_PLAYER_UPDATE"),
                                SEventArg::Payload(posted.get(), kEventArgPayload2)));
    }
    events.Dispatch();
    // The manager outlives this test while the catcher is a local, so the delegate is removed
    // before the first ASSERT that could leave the function.
    events.Unsubscribe("EVENT_RIVALS_INCOMING_PLAYER_UPDATE", d);
    ASSERT_EQ(catcher.calls, 1u);
    EXPECT_EQ(catcher.user, 0x1122334455667788ull);
    EXPECT_EQ(catcher.seen.m_fF, 2.5f);
    EXPECT_EQ(catcher.seen.m_uFlag2, 1);
    EXPECT_EQ(catcher.seen.m_uListedCount, 6u);
    EXPECT_EQ(catcher.seen.m_auListed[5], 15u);
    // This field was not set by the poster, so its default has to survive the queue as well.
    EXPECT_EQ(catcher.seen.m_uG, 0xFFFFFFFFu);
}

}  // namespace
