// The payload index, the payload rules applied to every class, and payloads
// posted through the event manager.
#include "core/clone/clone.h"
#include "core/event/event_manager.h"
#include "core/thread/thread.h"
#include "game/payload/payload_index.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

namespace {

// Each entry is checked in a chain: the name is unique, it leads through the registry to the same
// record, the registry creates an object from it, and a clone of that object still reports that
// record.
TEST(PayloadIndex, EveryClassIsRegisteredUnderItsNameAndCreatedWithItsOwnRecord) {
    std::set<std::string> names;
    u32 perGroup[3] = {0, 0, 0};
    for (u32 i = 0; i < PayloadIndex::Count(); ++i) {
        const PayloadIndex::SEntry& e = PayloadIndex::Entries()[i];
        SCOPED_TRACE(e.name);
        // insert() reports false in second when the name is already in the set, so a class listed
        // twice fails here.
        EXPECT_TRUE(names.insert(e.name).second);
        // This has to stop the test, because the group is used as an index into the three counters
        // on the next line.
        ASSERT_LT(e.group, 3u);
        ++perGroup[e.group];
        EXPECT_STREQ(e.record->Name(), e.name);
        // Records are compared by address: the registry must return the very record that the index
        // points at, not an equal one.
        EXPECT_EQ(TypeRegistry::Find(HashName(e.name)), e.record);
        EXPECT_EQ(e.record->Flag(), 0);

        std::unique_ptr<IObject> made(TypeRegistry::Create(e.name));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetTypeInfo(), e.record);
        EXPECT_TRUE(e.record->IsKindOf(e.record->NameHash()));
        // Root classes have a null parent, so there is nothing to ask for in their case.
        if (e.record->Parent()) {
            EXPECT_TRUE(made->GetTypeInfo()->IsKindOf(e.record->Parent()->NameHash()));
        }

        // The status starts as a failure, so the check for kCloneOk below cannot pass unless
        // CloneObject really writes it.
        ECloneStatus status = kCloneCopyFailed;
        std::unique_ptr<IObject> copy(CloneObject(made.get(), nullptr, &status));
        EXPECT_EQ(status, kCloneOk);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy.get(), made.get());
        // A clone made as the base class would report the parent's record. Equality here shows
        // that the full derived type was copied.
        EXPECT_EQ(copy->GetTypeInfo(), e.record);
    }
    // The total is the sum of the three groups, 43 + 46 + 67 = 156. Adding or removing a class
    // means changing this number and the count of its group.
    EXPECT_EQ(names.size(), 156u);
    EXPECT_EQ(perGroup[PayloadIndex::kGroupPlay], 43u);
    EXPECT_EQ(perGroup[PayloadIndex::kGroupSession], 46u);
    EXPECT_EQ(perGroup[PayloadIndex::kGroupFrontEnd], 67u);
}

TEST(PayloadIndex, ParentsAreThoseTheClassesDeriveFrom) {
    struct SCase {
        const CTypeInfo* record;
        const CTypeInfo* parent;
    };
    // A null parent marks a root of the hierarchy. The other rows name the immediate parent, so
    // putting a class in between changes the expected record.
    const SCase cases[] = {
        {&CEventDataPlayer::s_TypeInfo, nullptr},
        {&CEventDataGuitarPlayer::s_TypeInfo, &CEventDataPlayer::s_TypeInfo},
        {&CEventDataGuitarPlayerHitBatch::s_TypeInfo, &CEventDataGuitarPlayer::s_TypeInfo},
        {&CEventDataCustomGuitarViewLoaded::s_TypeInfo, &CEventDataCustomGuitar::s_TypeInfo},
        {&CEventDataTotemRankChanged::s_TypeInfo, &CEventDataGuitarPlayer::s_TypeInfo},
        {&CEventDataSmartBomb::s_TypeInfo, &CEventDataPlayer::s_TypeInfo},
        {&CEventDataDynamicDifficulty::s_TypeInfo, nullptr},
        {&CEventDataGameModeOnDemand::s_TypeInfo, &CEventDataGameMode::s_TypeInfo},
        {&CEventDataOnboardingHUDFeatureFade::s_TypeInfo, &CEventDataOnboardingHUDFeature::s_TypeInfo},
        {&CEventDataMarketplaceCurrencyResponse::s_TypeInfo, &CEventDataMarketplaceResponse::s_TypeInfo},
        {&CEventDataZeruzevuraPlayer::s_TypeInfo, &CEventDataRivalsPlayer::s_TypeInfo},
        {&CEventDataRemotePlayerUpdateData::s_TypeInfo, &CEventDataRemotePlayerEvent::s_TypeInfo},
        {&CEventDataCustomisationParticipantRemoved::s_TypeInfo,
         &CEventDataCustomisationParticipantBase::s_TypeInfo},
        {&CEventDataMonkeyControlServiceOnOff::s_TypeInfo, &CEventDataMonkeyControlOnOff::s_TypeInfo},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.record->Name());
        EXPECT_EQ(c.record->Parent(), c.parent);
    }
    // A derived payload answers its own record, and is a kind of its parents.
    CEventDataCustomGuitarViewLoaded loaded;
    // The payload is viewed through its base, as a listener receives it, so the record has to come
    // from the object's real type.
    const IObject& asObject = loaded;
    EXPECT_EQ(asObject.GetTypeInfo(), &CEventDataCustomGuitarViewLoaded::s_TypeInfo);
    // The immediate parent is CEventDataCustomGuitar, so a match here means that IsKindOf climbs
    // further than one step. The last check makes sure that an unrelated class is still rejected.
    EXPECT_TRUE(asObject.GetTypeInfo()->IsKindOf(HashName("CEventDataGuitarPlayer")));
    EXPECT_FALSE(asObject.GetTypeInfo()->IsKindOf(HashName("CEventDataRivalsPlayer")));
}

TEST(PayloadIndex, EachEventNamesOneClassOfTheIndex) {
    std::set<const CTypeInfo*> indexed;
    // The records of all indexed classes are collected first, so that each event can be tested for
    // pointing at one of them.
    for (u32 i = 0; i < PayloadIndex::Count(); ++i) indexed.insert(PayloadIndex::Entries()[i].record);
    std::set<std::string> events;
    for (u32 i = 0; i < PayloadIndex::EventCount(); ++i) {
        const PayloadIndex::SEventEntry& e = PayloadIndex::Events()[i];
        SCOPED_TRACE(e.event);
        // The event name must be unique. The record need not be: nothing here keeps two events
        // from naming the same class.
        EXPECT_TRUE(events.insert(e.event).second);
        EXPECT_TRUE(indexed.count(e.record));
        EXPECT_EQ(PayloadIndex::ClassOfEvent(HashName(e.event)), e.record);
    }
    const std::pair<const char*, const CTypeInfo*> samples[] = {
        {"EVENT_GUITAR_HIT_NOTE", &CEventDataGuitarPlayer::s_TypeInfo},
        {"EVENT_PLAYER_ACTIVATED", &CEventDataPlayer::s_TypeInfo},
        {"EVENT_SONG_BEGIN", &CEventDataSongBegin::s_TypeInfo},
        {"EVENT_HUD_GUITAR_HIGHWAY_HIGHWAY_VIEW_UPDATED", &CEventDataGuitarPlayerHighwayViewData::s_TypeInfo},
        {"ERROR_ONLINE", &CEventDataOnlineError::s_TypeInfo},
        {"EVENT_CUSTOMISATION_PARTICIPANT_REQUESTED", &CEventDataCustomisationParticipantRequested::s_TypeInfo},
        {"EVENT_PLAYABLE_SONG_ENDED", nullptr},  // posted without a payload
        {"EVENT_QBTV_INVENTORY_UPDATED", nullptr},
    };
    for (const auto& s : samples) {
        SCOPED_TRACE(s.first);
        // Looking up an event that has no payload gives null, so callers must be ready for that
        // result.
        EXPECT_EQ(PayloadIndex::ClassOfEvent(HashName(s.first)), s.second);
    }
}

// ---------------------------------------------------------------------------
// Factory defaults.

template <typename T>
std::unique_ptr<T> Make() {
    // The object comes from the registry by name and not from a constructor call, so the defaults
    // checked below are those of the registered factory.
    IObject* o = TypeRegistry::Create(T::s_TypeInfo.Name());
    T* typed = dynamic_cast<T*>(o);
    EXPECT_NE(typed, nullptr) << T::s_TypeInfo.Name();
    // The raw pointer is owned here until it is wrapped. If the cast fails, the object would
    // otherwise leak; if nothing was created, deleting null does nothing.
    if (!typed) delete o;
    return std::unique_ptr<T>(typed);
}

struct SDefaultCase {
    // The label is printed when a check fails, since a bare false from a function object would not
    // tell which class was wrong.
    const char* what;
    std::function<bool()> check;
};

TEST(PayloadDefaults, FactoriesSetTheDefaultsOfEachClass) {
    const SDefaultCase cases[] = {
        {"player", [] { auto p = Make<CEventDataPlayer>(); return p->m_iPlayerIndex == -1 && !p->m_pPlayer; }},
        {"guitar player",
         [] {
             auto p = Make<CEventDataGuitarPlayerStreak>();
             // The player and guitar fields come from the base classes, so the row also shows that
             // their defaults hold in a derived payload.
             return p->m_iPlayerIndex == -1 && !p->m_pPlayer && p->m_iGuitarIndex == -1 && p->m_uStreak == 0;
         }},
        {"pause",
         [] {
             auto p = Make<CEventDataGameplayHasPaused>();
             return p->m_bPaused == 0 && p->m_uPauseContext == 0 && p->m_bHasSetlist == 0;
         }},
        {"pop-up zeroed",
         [] {
             auto p = Make<CEventDataPopupMessageRequested>();
             return p->m_iHighwaySlot == -1 && p->m_szTitle[0] == 0 && p->m_szText[0] == 0 && p->m_uPopupType == 0;
         }},
        {"modifiers", [] {
             auto p = Make<CEventDataGuitarModifierChanged>();
             // Each slot is compared, because one slot left at another value would read as an
             // active modifier.
             for (u32 m : p->m_auModifiers)
                 if (m != kGuitarModifierNone) return false;
             return true;
         }},
        {"touch region", [] { auto p = Make<CEventDataTouchRegionPosition>(); return p->m_fScale == 1.0f && p->m_fX == 0; }},
        {"smart bomb",
         [] {
             auto p = Make<CEventDataSmartBomb>();
             return p->m_iStartGem == -1 && p->m_iLastGem == -1 && p->m_uScore == 0;
         }},
        {"hit batch",
         [] {
             auto p = Make<CEventDataGuitarPlayerHitBatch>();
             return p->m_uCapacity == 6 && p->HitNoteCount() == 0;
         }},
        {"custom guitar",
         [] {
             auto p = Make<CEventDataCustomGuitarViewLoaded>();
             // The view kind belongs to the derived class and the guitar index to a base. Both
             // must be set when the most derived class is created.
             return p->m_uViewKind == 3 && p->m_iGuitarID == -1 && p->m_pszGuitarName.IsEmpty() &&
                    p->m_tContent.IsEmpty() && p->m_iGuitarIndex == -1;
         }},
        {"totem rank", [] { auto p = Make<CEventDataTotemRankChanged>(); return p->m_iRank == -1 && p->m_iPreviousRank == -1; }},
        {"dynamic difficulty",
         [] {
             auto p = Make<CEventDataDynamicDifficulty>();
             // The untouched range runs from 0 to 4, so a payload nobody filled does not narrow
             // the difficulty to a single value.
             return p->m_uLowestDifficulty == 0 && p->m_uHighestDifficulty == 4;
         }},
        {"vanta-power archive",
         [] {
             auto p = Make<CEventDataVantaPowerFar>();
             return p->m_uVantaPowerID == 0xFFFFFFFFu && p->m_uArchiveID == 0xFFFFFFFFu && p->m_pszName.IsEmpty();
         }},
        {"auto booster", [] { auto p = Make<CEventDataAutoBoosterEnabled>(); return p->m_bEnabled && p->m_iPlayerIndex == -1; }},
        {"scroll speed", [] { return Make<CEventDataHighwayScrollSpeedOverridePercentage>()->m_fScale == 1.0f; }},
        {"section marker",
         [] {
             auto p = Make<CEventDataSectionMarker>();
             // The default time is the largest finite float, so a marker without a time compares
             // later than one with an ordinary time. Zero would place it at the start instead.
             return p->m_iMarkerID == -1 && p->m_fMarkerTime == 3.4028235e38f && p->m_uPlayerSectionCount == 0;
         }},
        {"markup ranges",
         [] {
             auto p = Make<CEventDataPostMarkupLoaded>();
             // Both ranges run from the lowest to the highest finite float, so a range that was
             // never set leaves out no finite value.
             return p->m_fRangeAStart == -3.4028235e38f && p->m_fRangeAEnd == 3.4028235e38f &&
                    p->m_fRangeBStart == -3.4028235e38f && p->m_fRangeBEnd == 3.4028235e38f &&
                    p->m_iMarkupValue == -1 && !p->m_apMarkup[3];
         }},
        {"song begin",
         [] {
             auto p = Make<CEventDataSongBegin>();
             return p->m_iSessionValue == -1 && p->m_iTrackValueB == -1 && !p->m_pScheduledTrack && !p->m_bStageSong;
         }},
        {"set-list info", [] { return Make<CEventDataSetlistInfo>()->m_uState == 2; }},
        {"on demand",
         [] {
             auto p = Make<CEventDataGameModeOnDemand>();
             u64 start, end;
             // The default has all 64 bits set, which is a NaN when read as a double. NaN is
             // unequal even to itself, so the bits are copied into integers and compared there;
             // comparing the doubles directly would fail on the correct value.
             std::memcpy(&start, &p->m_dStartTime, 8);
             std::memcpy(&end, &p->m_dEndTime, 8);
             return start == ~u64(0) && end == ~u64(0) && p->m_uTrackValue == 0xFFFFFFFFu && p->m_iValueC == -1 &&
                    p->m_uEntryCount == 0;
         }},
        {"track sync", [] { return Make<CEventDataTrackSync>()->m_bSync; }},
        {"scheduled track",
         [] {
             auto p = Make<CEventScheduledTrackRequested>();
             // The three "has" flags start at 1 while the track id starts at 0 and the content is
             // empty. A record that was merely zeroed would therefore fail this check.
             return p->m_iChannel == -1 && p->m_tTrack.m_Content.IsEmpty() && p->m_tTrack.m_uTrackId == 0 &&
                    p->m_tTrack.m_bHasAudio == 1 && p->m_tTrack.m_bHasMarkup == 1 && p->m_tTrack.m_bHasVideo == 1 &&
                    p->m_tTrack.m_iIntensity == -1 && p->m_tTrack.m_iLeaderboardId == -1;
         }},
        {"channel change reason",
         [] { return Make<CEventDataChannelChangeReason>()->m_eChannelChangeReason == ECHANNELCHANGEREASON_NOT_SET; }},
        {"archive kinds",
         [] {
             // Two related payloads are created separately, because each has its own factory.
             return Make<CEventDataFar>()->m_uKind == 3 && Make<CEventDataFarDownloadFailed>()->m_iArchiveID == -1;
         }},
        {"online error",
         [] {
             auto p = Make<CEventDataOnlineError>();
             // The two text keys start with a visible placeholder rather than as empty texts,
             // while the numbers start at -1.
             return p->m_iSource == -1 && p->m_iCode == -1 && p->m_iValueC == -1 && p->m_iValueD == -1 &&
                    p->m_szOptionKey == "STR_INVALID" && p->m_szDescriptionKey == "STR_INVALID";
         }},
        {"onboarding fade",
         [] {
             auto p = Make<CEventDataOnboardingHUDFeatureFade>();
             return p->m_fDuration == 0.3f && p->m_fTargetAlpha == 1.0f && p->m_uFeature == 0 &&
                    p->m_iPlayerIndex == -1;
         }},
        {"song unlocked", [] { auto p = Make<CEventDataSongUnlocked>(); return p->m_iSongID == -1 && p->m_uKind == 2; }},
        {"item acquired",
         [] {
             auto p = Make<CEventDataInventoryItemAcquired>();
             // Id and type use different unset values, -1 and -2, so a test for one must not be
             // reused for the other.
             return p->m_iItemId == -1 && p->m_iItemType == -2 && p->m_uQuantity == 0 && p->m_szName.IsEmpty();
         }},
        {"purchase response",
         [] {
             auto p = Make<CEventDataMarketplacePurchaseResponse>();
             // The same split appears here: the state is unset at -2, quantity and balance at -1,
             // and the result at 0.
             return p->m_iState == -2 && p->m_iQuantity == -1 && p->m_iBalance == -1 && p->m_uResult == 0;
         }},
        {"marketing data", [] { auto p = Make<CEventDataCRM>(); return p->m_fValue == -999.0f && p->m_iValueG == -1; }},
        {"reward pack items", [] { return Make<CEventDataRewardPackItemResult>()->m_aItems.Capacity() >= 8u; }},
        {"telemetry descriptions",
         [] {
             return Make<CTelemetryEvent_RewardCache>()->m_szDescription == "Not Set" &&
                    Make<CTelemetryEvent_FileDownloads>()->m_szDescription == "Not Set";
         }},
        {"rivals ids",
         [] {
             auto p = Make<CEventDataRivalsUIStatsReady>();
             // One id is a raw number and the other a UserID object, so the first is compared with
             // kInvalid and the second is asked for its validity.
             return p->m_uRivalID == UserID::kInvalid && !p->m_tUserID.IsValid() && p->m_iState == -2;
         }},
        {"remote update",
         [] {
             auto p = Make<CEventDataRemotePlayerUpdateData>();
             // The update record is a member held by value, so its defaults must be in place as
             // soon as the payload is created. They mix 0, 1, -1 and all ones, which plain zeroing
             // could not produce.
             const SRemotePlayerUpdate& u = p->m_tUpdate;
             return u.m_iA == 1 && u.m_uB == 0 && u.m_iC == 0 && u.m_iD == -1 && u.m_iE == -1 && u.m_fF == 0.0f &&
                    u.m_uG == 0xFFFFFFFFu && u.m_uH == 0 && u.m_uI == 0 && u.m_uJ == 0 && u.m_uListedCount == 0 &&
                    u.m_uFlag1 == 0 && u.m_uFlag2 == 0;
         }},
        {"no stale memory",
         [] {
             auto t = Make<CEventDataVideoTransition>();
             auto r = Make<CEventDataRivalsRound>();
             auto e = Make<CEventDataMultiplayerEnable>();
             // Later array elements are sampled, such as word 4 and value 3, because clearing only
             // the first element would leave old memory in these.
             return t->m_uTransition == 0 && t->m_auWords[4] == 0 && r->m_tRoundTime[1] == 0 &&
                    e->m_auValues[3] == 0 && Make<CEventAchievementProgressUpdated>()->m_uProgress == 0;
         }},
    };
    // EXPECT lets the loop go on after a failure, so one run lists all the defaults that are
    // wrong.
    for (const SDefaultCase& c : cases) EXPECT_TRUE(c.check()) << c.what;
}

// ---------------------------------------------------------------------------
// Posting.

class PayloadPostTest : public ::testing::Test {
protected:
    // Each test has a manager of its own, so no subscription carries over from another test. A
    // failed ASSERT in SetUp keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(m.Init(nullptr)); }
    EventManager m;
};

// Keeps a copy of what it was handed, read while the delivery runs.
struct SReceiver {
    std::function<void(const IObject*)> read;
    u32 calls = 0;
    // The call is counted before the kind is checked, so a delivery of the wrong kind still shows
    // up in calls.
    void On(u32, u32 kind, u32, uptr value) {
        ++calls;
        // The value is an address only for a payload argument. A failed ASSERT returns from here,
        // so a value of another kind is never cast to a pointer.
        ASSERT_EQ(kind, u32(kEventArgPayload));
        read(reinterpret_cast<const IObject*>(value));
    }
};

// Each row pairs a poster with a check. The poster's payload is a local of its function, so
// whatever the check reads after Dispatch() must come from a copy that the queue owns.
TEST_F(PayloadPostTest, ThreadedListenersGetWholePayloadsAfterThePosterIsGone) {
    struct SCase {
        const char* event;
        std::function<void(EventManager&, const char*)> post;  // builds a local payload and posts it
        std::function<void(const IObject*)> check;
    };
    const SCase cases[] = {
        {"EVENT_HUD_CUSTOM_GUITAR_EQUIPPED",
         [](EventManager& em, const char* ev) {
             std::string name = "Flying Vee";
             CEventDataCustomGuitar p;
             p.m_iPlayerIndex = 1;
             p.m_iGuitarIndex = 0;
             // The payload is given the text from a local string. That string is overwritten after
             // the post, so a queued copy that pointed at its buffer would read '#' characters.
             p.m_pszGuitarName.Assign(name.c_str());
             p.m_iGuitarID = 12;
             p.m_bEquipped = true;
             p.m_tContent.Set(4, 3);
             em.Post(CEventName(ev), SEventArg::Payload(&p));
             name.assign(name.size(), '#');
         },
         [](const IObject* o) {
             auto* p = dynamic_cast<const CEventDataCustomGuitar*>(o);
             ASSERT_NE(p, nullptr);
             // The dynamic_cast above would also accept a derived class. Comparing the record pins
             // the exact class.
             EXPECT_EQ(p->GetTypeInfo(), &CEventDataCustomGuitar::s_TypeInfo);
             EXPECT_EQ(p->m_iPlayerIndex, 1);
             EXPECT_EQ(p->m_iGuitarIndex, 0);
             EXPECT_STREQ(p->m_pszGuitarName.c_str(), "Flying Vee");
             EXPECT_EQ(p->m_iGuitarID, 12);
             EXPECT_TRUE(p->m_bEquipped);
             EXPECT_TRUE(p->m_tContent.IsLive());
             // Set(4, 3) stored kind 4 and index 3, and the handle must still count as live on the
             // listener's side.
             EXPECT_EQ(p->m_tContent.GetKind(), 4u);
             EXPECT_EQ(p->m_tContent.m_iIndex, 3);
         }},
        {"EVENT_TRACK_ASSET_ERROR",
         [](EventManager& em, const char* ev) {
             CEventDataTrackAssetError p;
             p.m_szPath = "Songs/Missing/track.xmk";
             p.m_iErrorKind = 2;
             em.Post(CEventName(ev), SEventArg::Payload(&p));
         },
         [](const IObject* o) {
             auto* p = dynamic_cast<const CEventDataTrackAssetError*>(o);
             ASSERT_NE(p, nullptr);
             EXPECT_STREQ(p->m_szPath.c_str(), "Songs/Missing/track.xmk");
             EXPECT_EQ(p->m_iErrorKind, 2);
         }},
        {"EVENT_PRECACHE_TEST",
         [](EventManager& em, const char* ev) {
             CEventDataPreCacheTrackFilePaths p;
             ContentHandle h;
             for (u32 i = 0; i < 20; ++i) {
                 h.Set(2, i32(i));
                 // The path is a temporary that ends with this statement, and the handle is reused
                 // on the next turn, so Add has to copy both. Entry 7 keeping index 7 shows that
                 // the entries do not share one handle.
                 p.Add(("Audio/part" + std::to_string(i) + ".wem").c_str(), h);
             }
             em.Post(CEventName(ev), SEventArg::Payload(&p));
         },
         [](const IObject* o) {
             auto* p = dynamic_cast<const CEventDataPreCacheTrackFilePaths*>(o);
             ASSERT_NE(p, nullptr);
             // The count is asserted before entries are read by index, so a short list ends the
             // check instead of reading past its end.
             ASSERT_EQ(p->Count(), 20u);
             EXPECT_STREQ(p->Entry(19).m_szPath.c_str(), "Audio/part19.wem");
             EXPECT_EQ(p->Entry(7).m_tContent.m_iIndex, 7);
         }},
        {"EVENT_SQL_REWARD_PACK_ITEM_RESULT",
         [](EventManager& em, const char* ev) {
             CEventDataRewardPackItemResult p;
             for (i32 i = 0; i < 5; ++i) {
                 SRewardPackItem r;
                 r.m_iItemID = 100 + i;
                 r.m_iProductID = 9;
                 p.m_aItems.PushBack(r);
             }
             em.Post(CEventName(ev), SEventArg::Payload(&p));
         },
         [](const IObject* o) {
             auto* p = dynamic_cast<const CEventDataRewardPackItemResult*>(o);
             ASSERT_NE(p, nullptr);
             ASSERT_EQ(p->m_aItems.Count(), 5u);
             // The ids are 100 + i, so the last of the five items reads 104, while all five share
             // product 9.
             EXPECT_EQ(p->m_aItems[4].m_iItemID, 104);
             EXPECT_EQ(p->m_aItems[4].m_iProductID, 9);
         }},
        {"EVENT_SONG_END",
         [](EventManager& em, const char* ev) {
             CEventDataSongEnd p;
             p.m_bTimeout = true;
             p.m_bReachedEnd = true;
             em.Post(CEventName(ev), SEventArg::Payload(&p));
         },
         [](const IObject* o) {
             auto* p = dynamic_cast<const CEventDataSongEnd*>(o);
             ASSERT_NE(p, nullptr);
             EXPECT_TRUE(p->m_bTimeout && p->m_bReachedEnd);
             // The two flags the poster left alone must still be false, which would catch a copy
             // that mixes up neighbouring flags.
             EXPECT_FALSE(p->m_bStageSong || p->m_bMediaFinished);
         }},
    };
    // The listeners belong to this thread and the posts come from another one, which is what makes
    // the manager queue them.
    const ThreadId self = Thread::GetCurrentId();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.event);
        // A new receiver for each row starts its count at zero.
        SReceiver r;
        r.read = c.check;
        ASSERT_TRUE(m.SubscribeEx(c.event, EventDelegate(&r, &SReceiver::On), self));
        // The lambda captures by reference. That holds because the thread is joined before the
        // case or the manager can change.
        std::thread poster([&] { c.post(m, c.event); });
        poster.join();  // the poster's payload and texts are gone
        // No call yet: the post must not run the listener on the poster's thread.
        EXPECT_EQ(r.calls, 0u);
        // Dispatch() runs on the thread named in the subscription, and this is where the queued
        // copy is delivered.
        m.Dispatch();
        EXPECT_EQ(r.calls, 1u);
        // The delegate is built anew from the same object and method, which is enough to find the
        // subscription. It has to go before the receiver leaves scope, since the manager lives on
        // into the next row.
        m.Unsubscribe(c.event, EventDelegate(&r, &SReceiver::On));
    }
}

TEST_F(PayloadPostTest, ImmediateListenersSeeThePostersOwnPayload) {
    CEventDataGuitarPlayerStreak p;
    p.m_uStreak = 41;
    const IObject* seen = nullptr;
    SReceiver r;
    r.read = [&](const IObject* o) { seen = o; };
    // Subscribe names no thread, so the listener runs inside Post() and no Dispatch() is needed.
    ASSERT_TRUE(m.Subscribe("EVENT_GUITAR_STREAK_DROPPED", EventDelegate(&r, &SReceiver::On)));
    EXPECT_TRUE(m.Post(CEventName("EVENT_GUITAR_STREAK_DROPPED"), SEventArg::Payload(&p)));
    // Equal addresses show that the payload was handed over without a clone. A listener of this
    // kind sees the poster's object itself, so it must not keep the pointer beyond the call.
    EXPECT_EQ(seen, &p);
}

}  // namespace

namespace {

// Every class of the index travels to a threaded listener as itself, after
// the object that was posted is destroyed.
TEST_F(PayloadPostTest, EveryIndexedClassReachesAThreadedListenerAsItself) {
    const CTypeInfo* arrived = nullptr;
    SReceiver r;
    // Only the record's address is kept. It belongs to the class and not to the object, so it can
    // still be compared after the delivery is over.
    r.read = [&](const IObject* o) { arrived = o->GetTypeInfo(); };
    ASSERT_TRUE(m.SubscribeEx("EVENT_INDEX_WALK", EventDelegate(&r, &SReceiver::On), Thread::GetCurrentId()));
    for (u32 i = 0; i < PayloadIndex::Count(); ++i) {
        const PayloadIndex::SEntry& e = PayloadIndex::Entries()[i];
        SCOPED_TRACE(e.name);
        // Cleared on each turn, so a delivery that never came shows as null and not as the record
        // of the class before.
        arrived = nullptr;
        IObject* posted = TypeRegistry::Create(e.name);
        ASSERT_NE(posted, nullptr);
        EXPECT_TRUE(m.Post(CEventName("EVENT_INDEX_WALK"), SEventArg::Payload(posted)));
        // The posted object is deleted before Dispatch(), which leaves the queue's own copy as the
        // only thing the listener can receive.
        delete posted;
        m.Dispatch();
        EXPECT_EQ(arrived, e.record);
    }
    // One subscription serves the whole walk, so the total must match the number of classes: a
    // lost or doubled delivery changes it.
    EXPECT_EQ(r.calls, PayloadIndex::Count());
}

}  // namespace
