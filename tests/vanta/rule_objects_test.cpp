// The vanta powers' commands and requirements one by one, made by class
// name as a power file makes them and bound to a real player and record.
#include "game/rules/vanta/vanta_power.h"

#include "core/event/event_manager.h"
#include "core/type/type_info.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/score_state.h"
#include "game/session/game_to_hud.h"
#include "game/session/hud_gameponents.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "game/types/rules_unit.h"
#include "input/input_manager.h"
#include "input/ios/touchscreen_ios.h"

#include "game/config/game_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

// Records which events were posted, so that a test can judge a command by what it sends. The
// fixture below provides a guitarist at index 1, a power record and the bind arguments joining
// them. Most tests make a rule object by class name, bind it, drive it with events or direct
// calls, and read the result from IsMet, the record or these counts. Fields that Bind itself reads
// must be set earlier, so those tests create the object by hand and bind it afterwards.
class CPosts {
public:
    // Each handler has its own heap allocation because the delegate keeps its address; handlers
    // stored directly in the vector would move when it grows.
    explicit CPosts(std::initializer_list<const char*> names) {
        for (const char* n : names) {
            auto h = std::make_unique<SHandler>(SHandler{this, n});
            EventManager::Instance().Subscribe(n, EventDelegate(h.get(), &SHandler::On));
            m_handlers.push_back(std::move(h));
        }
    }
    // A delegate built again from the same handler and method removes the one added in the
    // constructor. This happens before the handlers are freed, so the manager is not left with a
    // pointer to them.
    ~CPosts() {
        for (auto& h : m_handlers) EventManager::Instance().Unsubscribe(h->name.c_str(), EventDelegate(h.get(), &SHandler::On));
    }
    // An event that was not posted reads as 0, and the lookup adds no entry to the map.
    int operator[](const std::string& n) const {
        auto it = counts.find(n);
        return it == counts.end() ? 0 : it->second;
    }
    std::map<std::string, int> counts;
    // Starts at -2 so that "no player payload seen" differs from -1, the index of an unbound
    // object.
    i32 lastPlayer = -2;

private:
    struct SHandler {
        CPosts* posts;
        std::string name;
        void On(u32, u32 kind, u32, uptr payload) {
            ++posts->counts[name];
            // An event without a player payload is still counted, but leaves the last player as it
            // was.
            if (const auto* e = PayloadAs<CEventDataPlayer>(kind, payload)) posts->lastPlayer = e->m_iPlayerIndex;
        }
    };
    std::vector<std::unique_ptr<SHandler>> m_handlers;
};

// Names the player by index and guitar role only; the payload's player pointer is not filled in.
// The default role 0 is the one the fixture's record has.
void PostFor(const char* name, i32 player, i32 role = 0) {
    CEventDataGuitarPlayer e;
    e.m_iPlayerIndex = player;
    e.m_iGuitarIndex = role;
    EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&e));
}

// The record and the bind arguments are members, so each rule object made in one test works on the
// same slot, and a value written by one is seen by the next. Each test starts with a fresh
// fixture.
class VantaRules : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        players = CGamePlayers::Create();
        guitarist = players->AddPlayer(1, 1u << kRoleGuitar, 20);
        // Difficulty 2 is Medium, so per-difficulty arrays are read at index 2 unless a test
        // changes it.
        guitarist->SetDifficulty(2, true);
        guitarist->SetMenuDifficulty(2);
        params.m_iPlayerIndex = 1;
        params.m_pPlayers = players;
        params.m_iItem = 5;
        record.slot.m_iPlayerIndex = 1;
        record.slot.m_iGuitarRoleIndex = 0;
        args.m_pParams = &params;
        args.m_pOwner = &record;
    }
    // Runs after the test body has ended, so the rule objects held there are destroyed while the
    // players still exist.
    void TearDown() override { CGamePlayers::Destroy(); }

    // Binds at once, so it suits objects whose fields are read later, in Execute, Enter or IsMet.
    // A wrong class is reported, deleted and returned as an empty pointer.
    template <typename T>
    std::unique_ptr<T> Make(const char* name) {
        IObject* o = TypeRegistry::Create(name);
        T* t = dynamic_cast<T*>(o);
        EXPECT_NE(t, nullptr) << name;
        if (!t) delete o;
        if (t) t->Bind(&args, SVantaBindArgs::kTag);
        return std::unique_ptr<T>(t);
    }

    CGamePlayers* players = nullptr;
    CPlayer* guitarist = nullptr;
    CEquipableItemInitParams params;
    CVantaPowerData record;
    SVantaBindArgs args;
};

}  // namespace

TEST_F(VantaRules, BindingTakesThePlayerAndItsGuitarRoleAndRefusesOtherParameters) {
    auto c = Make<CCommandHelperBase>("CTransitionCommand_FillRockMeter");
    EXPECT_EQ(c->m_iPlayer, 1);
    EXPECT_EQ(c->m_iGuitarRoleIndex, 0);
    EXPECT_EQ(c->m_pPlayers, players);
    EXPECT_EQ(c->m_pOwner, &record);

    // Parameters of another class, or a call without the loader's tag, bind nothing.
    CEventDataPlayer notParams(1, nullptr);
    SVantaBindArgs wrong;
    wrong.m_pParams = &notParams;
    wrong.m_pOwner = &record;
    std::unique_ptr<IObject> o(TypeRegistry::Create("CRequirement_MissedNote"));
    auto* r = dynamic_cast<CRequirementHelperBase*>(o.get());
    // The object was created without Make, so it is still unbound, and its player index of -1
    // shows whether one of the two Bind calls took effect.
    ASSERT_NE(r, nullptr);
    r->Bind(&wrong, SVantaBindArgs::kTag);
    EXPECT_EQ(r->m_iPlayer, -1);
    r->Bind(&args, 0);
    EXPECT_EQ(r->m_iPlayer, -1);
    // The owner lookup looks at the owner alone: with these arguments Bind refused the parameters,
    // yet the record is still found.
    EXPECT_EQ(VantaBindOwner(&wrong, SVantaBindArgs::kTag), &record);
    SVantaBindArgs notRecord;
    notRecord.m_pParams = &params;
    // The reverse case: the parameters are right, but the owner is an object of another class and
    // must give null.
    notRecord.m_pOwner = &notParams;
    EXPECT_EQ(VantaBindOwner(&notRecord, SVantaBindArgs::kTag), nullptr);
}

// Uses left: a limited power counts down to 0, then asks for the default
// power instead of activating; an unlimited one activates every time.
TEST_F(VantaRules, ActivationSpendsAUseAndWithNoneLeftAsksForTheDefaultPower) {
    // Four executes are split between activations and refusals. With 3 uses, three activate and
    // the fourth finds 0 and asks for the default. Only -1 means unlimited: -5 activates once and
    // then stands at 0, like a single use.
    struct SCase {
        i32 uses;
        int activations;
        int unready;
        i32 left;
    } cases[] = {{1, 1, 3, 0}, {3, 3, 1, 0}, {-1, 4, 0, -1}, {0, 0, 4, 0}, {-5, 1, 3, 0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.uses);
        record.slot.m_iUsesLeft = c.uses;
        auto activate = Make<CTransitionCommand_Activate>("CTransitionCommand_Activate");
        // Created inside the loop, so the counts start from zero for each row.
        CPosts posts({"EVENT_VANTAPOWER_ACTIVATED", "EVENT_VANTAPOWER_UNREADY", "EVENT_VANTAPOWER_REQUEST_REVERT_TO_DEFAULT"});
        for (int i = 0; i < 4; ++i) activate->Execute();
        EXPECT_EQ(posts["EVENT_VANTAPOWER_ACTIVATED"], c.activations);
        EXPECT_EQ(posts["EVENT_VANTAPOWER_UNREADY"], c.unready);
        EXPECT_EQ(posts["EVENT_VANTAPOWER_REQUEST_REVERT_TO_DEFAULT"], c.unready);
        EXPECT_EQ(record.slot.m_iUsesLeft, c.left);
    }
}

TEST_F(VantaRules, EnableSetsTheRecordAndDeactivateEndsOnlyAnActivePower) {
    // The fields must be in place before Bind, because Bind itself writes them to the record;
    // Execute is not called here.
    std::unique_ptr<IObject> o(TypeRegistry::Create("CTransitionCommand_Enable"));
    auto* enable = static_cast<CTransitionCommand_Enable*>(o.get());
    enable->m_bActive = true;
    enable->m_eIcon = VantaPowerIcon_SmartBomb;
    enable->m_name.Assign("STR_BOMB");
    enable->Bind(&args, SVantaBindArgs::kTag);
    EXPECT_EQ(record.slot.m_iState, CVantaPowerSlotInfo::STATE_ACTIVE);
    EXPECT_EQ(record.slot.m_iIcon, VantaPowerIcon_SmartBomb);
    EXPECT_STREQ(record.slot.m_szName.c_str(), "STR_BOMB");

    auto deactivate = Make<CTransitionCommand_Deactivate>("CTransitionCommand_Deactivate");
    CPosts posts({"EVENT_VANTAPOWER_DEACTIVATED"});
    // A ready power is not active, so the command must neither post nor change the state.
    record.slot.m_iState = CVantaPowerSlotInfo::STATE_READY;
    deactivate->Execute();
    EXPECT_EQ(posts["EVENT_VANTAPOWER_DEACTIVATED"], 0);
    EXPECT_EQ(record.slot.m_iState, CVantaPowerSlotInfo::STATE_READY);
    record.slot.m_iState = CVantaPowerSlotInfo::STATE_ACTIVE;
    deactivate->Execute();
    EXPECT_EQ(posts["EVENT_VANTAPOWER_DEACTIVATED"], 1);
    EXPECT_EQ(record.slot.m_iState, CVantaPowerSlotInfo::STATE_IDLE);
}

// Two entries of a state with two executes each.
TEST_F(VantaRules, NamedEventsFireByTheirRule) {
    // The four rules under the same drive of two entries with two executes each: on entry gives
    // one post per entry, 2; once ever gives 1 despite the second entry; every frame gives one per
    // execute, 2 x 2 = 4.
    struct SCase {
        i32 fire;
        int posts;
    } cases[] = {{FireEventNever, 0}, {FireEventOnEnterState, 2}, {FireEventOnceEver, 1}, {FireEventEveryFrame, 4}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.fire);
        std::unique_ptr<IObject> o(TypeRegistry::Create("CTransitionCommand_Event"));
        auto* event = static_cast<CTransitionCommand_Event*>(o.get());
        event->m_eFireEvent = c.fire;
        event->m_eventTexts.SetCount(1);
        event->m_eventTexts[0] = CHeapString("EVENT_VANTA_TEST_NAMED");
        event->Bind(&args, SVantaBindArgs::kTag);
        event->Bind(&args, SVantaBindArgs::kTag);  // a second Bind adds nothing
        EXPECT_EQ(event->m_uEventNameCount, 1u);
        CPosts posts({"EVENT_VANTA_TEST_NAMED"});
        for (int entry = 0; entry < 2; ++entry) {
            event->Enter();
            event->Execute();
            event->Execute();
            event->Exit();
        }
        EXPECT_EQ(posts["EVENT_VANTA_TEST_NAMED"], c.posts);
        // Without a post the last player would still be -2, so it is checked only where something
        // was sent.
        if (c.posts > 0) {
            EXPECT_EQ(posts.lastPlayer, 1);
        }
    }
    std::unique_ptr<IObject> o(TypeRegistry::Create("CTransitionCommand_Event"));
    auto* many = static_cast<CTransitionCommand_Event*>(o.get());
    // Eight texts must all be taken over in their order, which the last name, at index 7,
    // confirms.
    many->m_eventTexts.SetCount(8);
    for (u32 i = 0; i < 8; ++i) many->m_eventTexts[i] = CHeapString(("EVENT_" + std::to_string(i)).c_str());
    many->Bind(&args, SVantaBindArgs::kTag);
    EXPECT_EQ(many->m_uEventNameCount, 8u);
    EXPECT_STREQ(many->m_aEventNames[7].c_str(), "EVENT_7");
}

TEST_F(VantaRules, SectionsChargeUpToTheStackAndInterruptionsClearTheCharge) {
    std::unique_ptr<IObject> o(TypeRegistry::Create("CRequirement_SectionHit"));
    auto* section = static_cast<CRequirement_SectionHit*>(o.get());
    // One section earns one use and two uses may be stacked, so the two completions below fill the
    // stack and a third adds nothing.
    section->m_uNumberOfSectionsToHit = 1;
    section->m_uNumberOfStackedUsesAllowed = 2;
    EXPECT_FALSE(section->IsMet(0.0f)) << "without an owner record never met";
    section->Bind(&args, SVantaBindArgs::kTag);
    EXPECT_FALSE(section->IsMet(0.0f));
    PostFor("EVENT_VANTAPOWER_SECTION_COMPLETED", 1);
    PostFor("EVENT_VANTAPOWER_SECTION_COMPLETED", 1);
    EXPECT_EQ(record.slot.m_uStackedUses, 2u);
    PostFor("EVENT_VANTAPOWER_SECTION_COMPLETED", 1);
    EXPECT_EQ(record.slot.m_uStackedUses, 2u);
    PostFor("EVENT_VANTAPOWER_SECTION_COMPLETED", 0);  // another player
    EXPECT_EQ(record.slot.m_uStackedUses, 2u);
    EXPECT_TRUE(section->IsMet(0.0f));
    // Activation spends one stacked use, taking the count from 2 to 1, and leaves the rest for the
    // next time.
    PostFor("EVENT_VANTAPOWER_ACTIVATED", 1);
    EXPECT_EQ(record.slot.m_uStackedUses, 1u);
    // An interruption for another player leaves the charge; one for all clears it.
    CEventDataPlayer other(0, nullptr);
    EventManager::Instance().Post(CEventName("EVENT_PLAYER_DIFFICULTY_CHANGE_RESET"), SEventArg::Payload(&other));
    EXPECT_EQ(record.slot.m_uStackedUses, 1u);
    // An event without a payload names no player, so it concerns everyone, unlike the difficulty
    // reset for player 0 above.
    EventManager::Instance().Post(CEventName("EVENT_STATE_LEADOUT_ENTER"), SEventArg{});
    EXPECT_EQ(record.slot.m_uStackedUses, 0u);
    PostFor("EVENT_VANTAPOWER_ACTIVATED", 1);
    EXPECT_EQ(record.slot.m_uStackedUses, 0u) << "never below 0";
}

// A remote guitarist charges from its own game's updates; its sections
// count here only when its remote component says its game does not send.
TEST_F(VantaRules, ARemoteGuitaristsChargeComesFromItsUpdatesOrFromSectionsWhenItsGameSendsNone) {
    auto section = Make<CRequirement_SectionHit>("CRequirement_SectionHit");
    // The limit is 3 so that the update's charge of 3, sent further down, fits below it.
    section->m_uNumberOfStackedUsesAllowed = 3;
    CPlayerDataRemote* remote = guitarist->Find<CPlayerDataRemote>();
    ASSERT_NE(remote, nullptr);
    // Marks the player as remote while the word below is still 0, the state in which sections
    // completed here are ignored.
    remote->m_bRemote = 1;
    PostFor("EVENT_VANTAPOWER_SECTION_COMPLETED", 1);
    EXPECT_EQ(record.slot.m_uStackedUses, 0u) << "its own game counts its sections";
    // A word of 1 switches the counting to this side, so the same event now adds a use.
    remote->m_uRemoteWord = 1;
    PostFor("EVENT_VANTAPOWER_SECTION_COMPLETED", 1);
    EXPECT_EQ(record.slot.m_uStackedUses, 1u);

    CEventDataRemotePlayerUpdateData update;
    // The charge and the score get different values, 3 and 5000, so reading the wrong one would
    // show in the count.
    update.m_tUpdate.m_uJ = 3;
    update.m_tUpdate.m_uH = 5000;  // the sender's score, not its charge
    // Senders are named by their online ids; the player's local user id is
    // this device's own.
    guitarist->SetOnlineUserID(0);
    // None of these may match. With the player's online id at 0, the sender 0 is the delicate one:
    // an unset id must not count as equal to another unset id.
    for (u64 sender : {u64(21), u64(guitarist->GetUserID()), u64(0)}) {
        update.m_tUserID = UserID(sender);
        EventManager::Instance().Post(CEventName("EVENT_RIVALS_GAMEPLAY_PLAYER_UPDATE"), SEventArg::Payload(&update));
        EXPECT_EQ(record.slot.m_uStackedUses, 1u) << "an update from " << sender << " is another user's";
    }
    guitarist->SetOnlineUserID(7700);
    // The local id is tried again now that the player has a real online id, to show that it is not
    // accepted as a second name.
    update.m_tUserID = UserID(guitarist->GetUserID());
    EventManager::Instance().Post(CEventName("EVENT_RIVALS_GAMEPLAY_PLAYER_UPDATE"), SEventArg::Payload(&update));
    EXPECT_EQ(record.slot.m_uStackedUses, 1u) << "the local user id";
    update.m_tUserID = UserID(7700);
    EventManager::Instance().Post(CEventName("EVENT_RIVALS_GAMEPLAY_PLAYER_UPDATE"), SEventArg::Payload(&update));
    // The count goes from 1 straight to 3: an update replaces the local count and is not added to
    // it.
    EXPECT_EQ(record.slot.m_uStackedUses, 3u);
    update.m_tUpdate.m_uJ = 0;
    EventManager::Instance().Post(CEventName("EVENT_RIVALS_GAMEPLAY_PLAYER_UPDATE"), SEventArg::Payload(&update));
    EXPECT_EQ(record.slot.m_uStackedUses, 0u) << "the sender's count stands, down as well as up";
}

// The finish position is the primary user's place in the live standings
// when the awards are done; a premium-show power also needs a show on.
TEST_F(VantaRules, TheFinishPositionIsThePrimaryUsersPlaceInTheStandingsAndMayNeedAPremiumShow) {
    // Static storage lets the reader below use them without capturing anything, and lets the test
    // change the standings between posts.
    static FinishPositionHooks::SStanding standings[3];
    static u32 standingCount = 0;
    FinishPositionHooks::SetStandingsReader([](FinishPositionHooks::SStanding* out, u32 max) {
        // Copies no more rows than the caller has room for and returns how many it wrote.
        const u32 n = standingCount < max ? standingCount : max;
        for (u32 i = 0; i < n; ++i) out[i] = standings[i];
        return n;
    });
    // User 77 is the one whose place is looked up in the rows below.
    VantaPowerHooks::SetPrimaryUserQuery([]() -> u64 { return 77; });
    auto finish = Make<CRequirement_FinishPosition>("CRequirement_FinishPosition");
    // Places count from 0 and the target is the last one accepted, so 1 admits first and second
    // place.
    finish->m_iTarget = 1;
    finish->Subscribe();
    auto awards = [] { EventManager::Instance().Post(CEventName("EVENT_AWARDSMODEL_DONE"), SEventArg{}); };
    EXPECT_FALSE(finish->IsMet(0.0f)) << "no position yet";
    // Empty standings leave the position at its initial -1, which must not pass as a place better
    // than first.
    standingCount = 0;
    awards();
    EXPECT_EQ(finish->m_iPosition, -1) << "not in the standings: unchanged";

    // Rows are user id and score, and the place comes from the scores, not from the order of the
    // rows. User 77 stays in the middle row: 300 leads, 300 behind 400 is place 1, and 100 behind
    // 400 and 200 is place 2, beyond the target.
    const struct {
        FinishPositionHooks::SStanding rows[3];
        i32 place;
        bool met;
    } cases[] = {
        {{{5, 100}, {77, 300}, {9, 200}}, 0, true},
        {{{5, 400}, {77, 300}, {9, 200}}, 1, true},
        {{{5, 400}, {77, 100}, {9, 200}}, 2, false},
    };
    for (const auto& c : cases) {
        std::copy(std::begin(c.rows), std::end(c.rows), standings);
        standingCount = 3;
        awards();
        EXPECT_EQ(finish->m_iPosition, c.place);
        EXPECT_EQ(finish->IsMet(0.0f), c.met) << c.place;
    }

    finish->m_bRequiresPremiumShow = true;
    // Back to the standings in which 77 is first, so from here on only the show decides the
    // answer.
    std::copy(std::begin(cases[0].rows), std::end(cases[0].rows), standings);
    awards();
    EXPECT_FALSE(finish->IsMet(0.0f)) << "no premium show has started";
    CEventDataGameModeOnDemand started;
    started.m_iContentKind = 0;
    started.m_iContentId = 12;
    EventManager::Instance().Post(CEventName("EVENT_GAMEMODE_QBTV_ONDEMAND_STARTED"), SEventArg::Payload(&started));
    EXPECT_FALSE(finish->IsMet(0.0f)) << "an on-demand set of tracks is not a premium show";
    // Same event and content id as before, only the kind changes from 0 to 2, so it is the kind
    // that marks a premium show.
    started.m_iContentKind = 2;
    EventManager::Instance().Post(CEventName("EVENT_GAMEMODE_QBTV_ONDEMAND_STARTED"), SEventArg::Payload(&started));
    EXPECT_TRUE(finish->IsMet(0.0f));
    EventManager::Instance().Post(CEventName("EVENT_GAMEMODE_QBTV_ONDEMAND_UNLOADED"), SEventArg{});
    EXPECT_FALSE(finish->IsMet(0.0f));

    // The hooks are global and would go on serving later tests, so both are taken out again.
    FinishPositionHooks::SetStandingsReader(nullptr);
    VantaPowerHooks::SetPrimaryUserQuery(nullptr);
}

TEST_F(VantaRules, TheRivalFinishPositionIsFirstOnceTheResultsSayTheRivalWasBeaten) {
    auto rival = Make<CRequirement_RivalFinishPosition>("CRequirement_RivalFinishPosition");
    rival->m_iTarget = 0;
    rival->Subscribe();
    CEventDataRivalsResultsReady results;
    // Default results do not say that the rival was beaten, so the position must not become first.
    EventManager::Instance().Post(CEventName("EVENT_RIVALS_RESULTS_READY"), SEventArg::Payload(&results));
    EXPECT_FALSE(rival->IsMet(0.0f));
    results.m_bResultA = true;
    EventManager::Instance().Post(CEventName("EVENT_RIVALS_RESULTS_READY"), SEventArg::Payload(&results));
    EXPECT_EQ(rival->m_iPosition, 0);
    EXPECT_TRUE(rival->IsMet(0.0f));
    // The position stays 0 and 0 is not at or below -1, so the requirement fails without any new
    // event.
    rival->m_iTarget = -1;
    EXPECT_FALSE(rival->IsMet(0.0f)) << "a target below first is never reached";
}

TEST_F(VantaRules, ALimitedPowerWithNoUsesAsksForTheDefaultOnce) {
    // The flag decides, not the count: 0 uses fail only for a limited power, while an unlimited
    // one is met at 0 as well as at -1.
    struct SCase {
        u8 limited;
        i32 uses;
        bool met;
    } cases[] = {{1, 0, false}, {1, 1, true}, {0, -1, true}, {0, 0, true}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.limited) + "/" + std::to_string(c.uses));
        record.slot.m_bLimitedUses = c.limited;
        record.slot.m_iUsesLeft = c.uses;
        auto uses = Make<CRequirement_EnoughUsesLeft>("CRequirement_EnoughUsesLeft");
        CPosts posts({"EVENT_VANTAPOWER_REQUEST_REVERT_TO_DEFAULT"});
        // The answer is asked three times as a state machine would do each frame, yet the default
        // power may be requested just once.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(uses->IsMet(0.0f), c.met);
        EXPECT_EQ(posts["EVENT_VANTAPOWER_REQUEST_REVERT_TO_DEFAULT"], c.met ? 0 : 1);
    }
}

TEST_F(VantaRules, MissesAreSeenOnceABatchAndOnlyWhileTheirStateIsCurrent) {
    auto missed = Make<CRequirement_MissedNote>("CRequirement_MissedNote");
    // Posted after Bind but before Enter, so the object exists but its state is not current and
    // the miss must not be kept.
    PostFor("EVENT_PLAYER_PUNISHED", 1);
    missed->Enter();
    EXPECT_FALSE(missed->IsMet(0.0f)) << "misses before the state counted nothing";
    // Three misses of both kinds arrive before the next check. Together they make one true answer,
    // and that answer clears them, so the second check is false.
    for (int i = 0; i < 3; ++i) PostFor(i == 1 ? "EVENT_GUITAR_BAD_STRUM" : "EVENT_PLAYER_PUNISHED", 1);
    PostFor("EVENT_PLAYER_PUNISHED", 1, 1);  // the other guitar role
    EXPECT_TRUE(missed->IsMet(0.0f));
    EXPECT_FALSE(missed->IsMet(0.0f));
    // A miss of the other guitar role alone does not count, even with the right player index. In
    // the batch above it was hidden among the others.
    PostFor("EVENT_PLAYER_PUNISHED", 1, 1);
    EXPECT_FALSE(missed->IsMet(0.0f));
    // The judgement traits name the player object only, its role left -1.
    CPlayer* second = players->AddPlayer(2, 1u << kRoleGuitar, 21);
    struct SCase {
        const char* event;
        CPlayer* player;
        bool met;
    } cases[] = {{"EVENT_PLAYER_PUNISHED", guitarist, true}, {"EVENT_GUITAR_BAD_STRUM", guitarist, true},
                 {"EVENT_PLAYER_PUNISHED", second, false}, {"EVENT_GUITAR_BAD_STRUM", nullptr, false}};
    // Here the player is identified by pointer: the guitarist's events count, those of the second
    // player or of none do not. The checks also clear each row's miss before the next row.
    for (const SCase& c : cases) {
        CEventDataGuitarPlayer e;
        e.m_pPlayer = c.player;
        EventManager::Instance().Post(CEventName(c.event), SEventArg::Payload(&e, kEventArgPayload));
        EXPECT_EQ(missed->IsMet(0.0f), c.met) << c.event << " " << (c.player ? c.player->GetPlayerIndex() : -1);
    }
    missed->Exit();
    // After Exit the requirement is as deaf as it was before Enter.
    PostFor("EVENT_PLAYER_PUNISHED", 1);
    EXPECT_FALSE(missed->IsMet(0.0f));
}

// A named-event requirement is met once for each event of its player; an
// event for another player takes it back.
TEST_F(VantaRules, ANamedEventMeetsItsRequirementOncePerEvent) {
    // The event's name has to be set before Bind, so the object is made by hand instead of with
    // Make.
    std::unique_ptr<IObject> o(TypeRegistry::Create("CRequirement_Event"));
    auto* req = static_cast<CRequirement_Event*>(o.get());
    req->m_requirementEvent.Assign("EVENT_VANTA_TEST_TRIGGER");
    req->Bind(&args, SVantaBindArgs::kTag);
    req->Enter();
    EXPECT_FALSE(req->IsMet(0.0f));
    PostFor("EVENT_VANTA_TEST_TRIGGER", 1);
    EXPECT_TRUE(req->IsMet(0.0f));
    EXPECT_FALSE(req->IsMet(0.0f)) << "the event was seen";
    PostFor("EVENT_VANTA_TEST_TRIGGER", 1);
    // Posted with no check in between: the first event sets the requirement and this one, for
    // player 0, clears it again.
    PostFor("EVENT_VANTA_TEST_TRIGGER", 0);
    EXPECT_FALSE(req->IsMet(0.0f)) << "another player's event takes it back";
    EventManager::Instance().Post(CEventName("EVENT_VANTA_TEST_TRIGGER"), SEventArg{});
    EXPECT_TRUE(req->IsMet(0.0f)) << "an event without a payload only sets it";
    // A payload may name the player object alone, as the judgement traits do.
    CPlayer* second = players->AddPlayer(2, 1u << kRoleGuitar, 21);
    // The guitarist comes first and sets it, and the check uses that up; the second player's event
    // then has to leave it unmet.
    for (CPlayer* p : {guitarist, second}) {
        CEventDataGuitarPlayer e;
        e.m_pPlayer = p;
        EventManager::Instance().Post(CEventName("EVENT_VANTA_TEST_TRIGGER"), SEventArg::Payload(&e));
        EXPECT_EQ(req->IsMet(0.0f), p == guitarist) << p->GetPlayerIndex();
    }
    req->Exit();
    PostFor("EVENT_VANTA_TEST_TRIGGER", 1);
    EXPECT_FALSE(req->IsMet(0.0f));
}

TEST_F(VantaRules, DifficultyBoundsCompareWithThePlayersDifficulty) {
    // Both comparisons are strict. Above 2 fails at 2 and passes at 3; below 2 passes at 1 and
    // fails at 2. A bound of -1 lies under the lowest difficulty, so above it is met even at 0 and
    // below it fails even there.
    struct SCase {
        const char* type;
        i32 bound;
        i32 difficulty;
        bool met;
    } cases[] = {
        {"CRequirement_DifficultyAbove", -1, 0, true},  {"CRequirement_DifficultyAbove", -1, 4, true},
        {"CRequirement_DifficultyAbove", 2, 2, false},  {"CRequirement_DifficultyAbove", 2, 3, true},
        {"CRequirement_DifficultyBelow", -1, 0, false}, {"CRequirement_DifficultyBelow", -1, 4, false},
        {"CRequirement_DifficultyBelow", 2, 1, true},   {"CRequirement_DifficultyBelow", 2, 2, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.bound) + " at " + std::to_string(c.difficulty));
        std::unique_ptr<IObject> o(TypeRegistry::Create(c.type));
        auto* r = dynamic_cast<CRequirementHelperBase*>(o.get());
        ASSERT_NE(r, nullptr);
        // The two classes are tried in turn because the bound is set on each of them and not
        // through the common base.
        if (auto* above = dynamic_cast<CRequirement_DifficultyAbove*>(r)) above->m_eDifficulty = c.bound;
        if (auto* below = dynamic_cast<CRequirement_DifficultyBelow*>(r)) below->m_eDifficulty = c.bound;
        r->Bind(&args, SVantaBindArgs::kTag);
        // Changed after Bind, so the requirement has to read the player's difficulty when it is
        // asked and not keep the value from binding.
        guitarist->SetDifficulty(c.difficulty, true);
        EXPECT_EQ(r->IsMet(0.0f), c.met);
    }
}

// The scoring thresholds read their player's line of the published score
// sheet; until the first publication they compare against 0.
TEST_F(VantaRules, ScoringThresholdsReadTheirPlayersLineOfTheScoreSheet) {
    auto streak = Make<CRequirement_NoteStreak>("CRequirement_NoteStreak");
    streak->m_required.SetCount(5);
    // Gives 10, 20, 30, 40 and 50. At difficulty 2 the third applies, so a streak of 29 fails and
    // 30 is just enough.
    for (u32 d = 0; d < 5; ++d) streak->m_required[d] = 10 * (d + 1);
    EXPECT_FALSE(streak->IsMet(0.0f));
    CScoringGameponentData sheet;
    sheet.GetScoreData(1).SetField(CScoreData::kStreak, 29);
    // Player 0 has 99, which would pass at once if the wrong line were read.
    sheet.GetScoreData(0).SetField(CScoreData::kStreak, 99);
    EventManager::Instance().Post(CEventName("EVENT_GAMEPONENT_DATA_PUBLISH_SCORING"), SEventArg::Payload(&sheet));
    EXPECT_FALSE(streak->IsMet(0.0f)) << "30 needed at Medium";
    sheet.GetScoreData(1).SetField(CScoreData::kStreak, 30);
    EventManager::Instance().Post(CEventName("EVENT_GAMEPONENT_DATA_PUBLISH_SCORING"), SEventArg::Payload(&sheet));
    EXPECT_TRUE(streak->IsMet(0.0f));
    // No new sheet is posted: the streak of 30 is kept and now meets the threshold for difficulty
    // 3.
    guitarist->SetDifficulty(3, true);
    EXPECT_FALSE(streak->IsMet(0.0f)) << "40 needed at Hard";
}

TEST_F(VantaRules, TheRockMeterCommandsPostForTheirPlayer) {
    CPosts posts({"EVENT_VANTAPOWER_FILLROCKMETER", "EVENT_VANTAPOWER_APPLY_ROCKMETER_INCREMENT_MODIFIER"});
    // The command lives only to the end of this statement, which is enough because Execute posts
    // before it returns.
    Make<CCommandHelperBase>("CTransitionCommand_FillRockMeter")->Execute();
    EXPECT_EQ(posts["EVENT_VANTAPOWER_FILLROCKMETER"], 1);
    EXPECT_EQ(posts.lastPlayer, 1);
    Make<CCommandHelperBase>("CTransitionCommand_ApplyRockMeterIncrementModifier")->Execute();
    EXPECT_EQ(posts["EVENT_VANTAPOWER_APPLY_ROCKMETER_INCREMENT_MODIFIER"], 1);
}

// The score-state commands work on the player's attached guitar score
// state, and do nothing before it is attached.
TEST_F(VantaRules, MultiplierCommandsChangeThePlayersAttachedScoreState) {
    CPlayerStatistics stats(guitarist);
    CGuitarScoreState* s = stats.GetGuitarStatistics();
    ASSERT_NE(s, nullptr);
    auto apply = Make<CTransitionCommand_ApplyMultiplierMod>("CTransitionCommand_ApplyMultiplierMod");
    apply->m_uModifier = 2;
    // Execute must allow for a state that exists but is not attached yet, and leave it at 1.
    apply->Execute();
    EXPECT_FLOAT_EQ(s->GetMultiplierMultiplier(), 1.0f) << "not attached: nothing changes";
    s->Attach("song");
    // The same command object works now without a new Bind, so it looks at the attachment when it
    // executes.
    apply->Execute();
    EXPECT_FLOAT_EQ(s->GetMultiplierMultiplier(), 2.0f);
    auto freeze = Make<CTransitionCommand_FreezeMultiplier>("CTransitionCommand_FreezeMultiplier");
    freeze->Execute();
    EXPECT_TRUE(s->IsMultiplierFrozen());
    // Another object undoes the freeze: it is kept in the score state and not in the command that
    // set it.
    Make<CTransitionCommand_ResetFreezeMultiplier>("CTransitionCommand_ResetFreezeMultiplier")->Execute();
    EXPECT_FALSE(s->IsMultiplierFrozen());
    Make<CTransitionCommand_ResetMultiplierMod>("CTransitionCommand_ResetMultiplierMod")->Execute();
    EXPECT_FLOAT_EQ(s->GetMultiplierMultiplier(), 1.0f);
}

// The activation trigger: the power button of the frame, a remote
// activation for this player, or a passed tilt test; none while blocked.
TEST_F(VantaRules, TheTriggerIsTheButtonARemoteActivationOrATiltUnlessBlocked) {
    // Declared before the trigger, like the input, so both outlive it; the trigger reaches them
    // through the pointers in the parameters.
    SVantaTiltHistory tilt;
    tilt.SetFramesToTest(2);
    SGuitarPlayerInput input;
    params.m_pTilt = &tilt;
    params.m_pInput = &input;
    auto trigger = Make<CRequirement_VantaButtonHit>("CRequirement_VantaButtonHit");
    EXPECT_FALSE(trigger->IsMet(0.0f));
    // The button is read from the input at each check, so setting and clearing the field is enough
    // and no new Bind is needed.
    input.powerButton = 1;
    EXPECT_TRUE(trigger->IsMet(0.0f));
    input.powerButton = 0;

    CEventDataPlayer other(0, nullptr), mine(1, nullptr);
    EventManager::Instance().Post(CEventName("EVENT_VANTA_POWER_REMOTELY_ACTIVATED"), SEventArg::Payload(&other));
    EXPECT_FALSE(trigger->IsMet(0.0f)) << "another player's remote activation";
    EventManager::Instance().Post(CEventName("EVENT_VANTA_POWER_REMOTELY_ACTIVATED"), SEventArg::Payload(&mine));
    EXPECT_TRUE(trigger->IsMet(0.0f));
    EXPECT_FALSE(trigger->IsMet(0.0f)) << "a remote activation is used once";

    tilt.m_cloud.TiltToActivate = 0.5f;
    tilt.m_cloud.TiltAccelerationToActivate = 0.1f;
    // Two samples fill the window of two frames. Their mean is (0.9 + 0.7) / 2 = 0.8, above the
    // 0.5 needed.
    tilt.AddSample(0.9f, 2);
    tilt.AddSample(0.7f, 2);
    EXPECT_TRUE(trigger->IsMet(0.0f));
    EXPECT_FLOAT_EQ(tilt.m_fMean, 0.8f);

    CEventDataBlockVantaPowerActivation block;
    block.m_iPlayerIndex = 1;
    block.m_bBlock = true;
    EventManager::Instance().Post(CEventName("EVENT_VANTA_POWER_BLOCK_ACTIVATION_REQUESTED"), SEventArg::Payload(&block));
    // All three sources are now active at once, with the tilt samples still in place, and the
    // block has to override them together.
    input.powerButton = 1;
    EventManager::Instance().Post(CEventName("EVENT_VANTA_POWER_REMOTELY_ACTIVATED"), SEventArg::Payload(&mine));
    EXPECT_FALSE(trigger->IsMet(0.0f)) << "blocked: neither button, tilt nor remote";
    block.m_bBlock = false;
    EventManager::Instance().Post(CEventName("EVENT_VANTA_POWER_BLOCK_ACTIVATION_REQUESTED"), SEventArg::Payload(&block));
    // The button is still down, so the trigger works again as soon as the block is lifted.
    EXPECT_TRUE(trigger->IsMet(0.0f));
}

// On the touch screen the trigger is a touch that went down inside the
// power's region and is still inside it; the guitar's button, blocking and
// remote activation play no part there.
TEST_F(VantaRules, InTouchPlayTheTriggerIsATouchThatStartedAndStaysInsideThePowersRegion) {
    SInputManagerDesc desc;
    InputManager* manager = InputManager::Create(&desc);
    ASSERT_NE(manager, nullptr);
    // The plugin is fetched before InitialisePlugins runs, and its touchscreen is asked for only
    // afterwards.
    CTouchscreenPlugin_iOS::Get();
    manager->InitialisePlugins();
    CTouchscreenIOSTemplate* screen = CTouchscreenPlugin_iOS::Get()->GetTouchscreen();
    ASSERT_NE(screen, nullptr);
    // This hook selects touch play. It is global and gets consulted at each check, so the test can
    // switch modes later without a new trigger.
    VantaPowerHooks::SetTouchQuery([] { return true; });

    SVantaTiltHistory tilt;
    SGuitarPlayerInput input;
    params.m_pTilt = &tilt;
    params.m_pInput = &input;
    auto trigger = Make<CRequirement_VantaButtonHit>("CRequirement_VantaButtonHit");
    CEventDataHUDVantaPowerTouchable touchable;
    // Two corners of four floats each: x runs from 100 to 300 and y from 200 to 400.
    const f32 region[8] = {100.0f, 200.0f, 0.0f, 1.0f, 300.0f, 400.0f, 0.0f, 1.0f};
    std::memcpy(touchable.m_tTouchArea, region, sizeof region);
    EventManager::Instance().Post(CEventName("EVENT_HUD_VANTA_POWER_TOUCHABLE"), SEventArg::Payload(&touchable));
    input.powerButton = 1;
    EXPECT_FALSE(trigger->IsMet(0.0f)) << "no touch: the guitar's button does not count";

    CEventDataBlockVantaPowerActivation block;
    block.m_iPlayerIndex = 1;
    // The block stays on for the rest of the test, yet the first row below is met, which shows
    // that touch play ignores it.
    block.m_bBlock = true;
    EventManager::Instance().Post(CEventName("EVENT_VANTA_POWER_BLOCK_ACTIVATION_REQUESTED"), SEventArg::Payload(&block));
    // Start and current point must both lie strictly inside. A start at x = 50 is left of 100, a
    // current x of 350 is right of 300, x = 100 is on the edge and does not count, and y = 450 is
    // past 400.
    const struct {
        const char* what;
        STouchPoint start, current;
        bool met;
    } cases[] = {
        {"inside from start to now", {150, 250}, {160, 260}, true},
        {"slid in from outside", {50, 250}, {160, 260}, false},
        {"slid out", {150, 250}, {350, 260}, false},
        {"on the region's edge", {100, 250}, {100, 250}, false},
        {"above it", {150, 450}, {150, 450}, false},
    };
    for (const auto& c : cases) {
        // A queued touch takes effect with the manager's next update, so each is followed by one.
        // The last argument is 1 for down and 0 for lifted.
        screen->QueueTouch(c.current, c.start, c.start, 1);
        manager->Update(1.0f / 60.0f);
        EXPECT_EQ(trigger->IsMet(0.0f), c.met) << c.what;
        // Lifted in the same place, so a row that was met must end because the finger is up. It
        // also leaves the next row without an old touch.
        screen->QueueTouch(c.current, c.current, c.start, 0);
        manager->Update(1.0f / 60.0f);
        EXPECT_FALSE(trigger->IsMet(0.0f)) << c.what << ": lifted";
    }

    // With "ShowTouchRegions" set, each test of the trigger asks for the
    // region to be drawn; the guitar's path never does.
    static std::vector<std::vector<f32>> drawn;
    // The list is static and would keep its entries if the test ran twice in one process.
    drawn.clear();
    VantaPowerHooks::SetTouchRegionDrawer([](const f32* r) { drawn.emplace_back(r, r + 8); });
    CGameConfig* config = GameConfig::Create();
    ASSERT_NE(config, nullptr);
    // Called for its side effect only; the answer was checked above.
    trigger->IsMet(0.0f);
    EXPECT_TRUE(drawn.empty()) << "the key is clear";
    config->ShowTouchRegions = 1;
    trigger->IsMet(0.0f);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0], std::vector<f32>(region, region + 8));
    VantaPowerHooks::SetTouchQuery([] { return false; });
    trigger->IsMet(0.0f);
    EXPECT_EQ(drawn.size(), 1u) << "guitar play has no touch region";
    // Back to touch play with the key still set, so the next check takes the drawing path with no
    // drawer and has to cope with it.
    VantaPowerHooks::SetTouchQuery([] { return true; });
    VantaPowerHooks::SetTouchRegionDrawer(nullptr);
    EXPECT_FALSE(trigger->IsMet(0.0f)) << "nothing installed to draw with";
    // The configuration, the hook and the input manager are shared with other tests, so each is
    // put back or destroyed here.
    config->ShowTouchRegions = 0;
    VantaPowerHooks::SetTouchQuery(nullptr);
    InputManager::Destroy();
}

// The HUD publishes its own highway records; the requirement and the
// commands read the shown flag and the highway's ends from them.
TEST_F(VantaRules, TheHighwayRequirementFollowsTheHUDsHighwayRecords) {
    auto visible = Make<CRequirement_HighwayIsVisible>("CRequirement_HighwayIsVisible");
    // Before the first record arrives the highway counts as hidden.
    EXPECT_FALSE(visible->IsMet(0.0f));
    CHUDToGameGameponentData hud;
    // Records are indexed by player. Only player 0's flag is set, while the requirement belongs to
    // player 1.
    hud.players[0].highwayVisible = 1;
    EventManager::Instance().Post(CEventName(CHUDToGameGameponentData::kPublishName), SEventArg::Payload(&hud));
    EXPECT_FALSE(visible->IsMet(0.0f)) << "another player's highway";
    hud.players[1].highwayVisible = 1;
    hud.players[1].viewStart = 10.0f;
    hud.players[1].viewEnd = 12.5f;
    EventManager::Instance().Post(CEventName(CHUDToGameGameponentData::kPublishName), SEventArg::Payload(&hud));
    EXPECT_TRUE(visible->IsMet(0.0f));
    // The times are taken over along with the flag: the stored window ends at 12.5, as player 1's
    // record said.
    EXPECT_FLOAT_EQ(visible->m_perPlayer.m_block.GetBlock(1)->m_fWindowEnd, 12.5f);
    // Hiding the highway needs a new post as well, since the requirement works on the record it
    // last received.
    hud.players[1].highwayVisible = 0;
    EventManager::Instance().Post(CEventName(CHUDToGameGameponentData::kPublishName), SEventArg::Payload(&hud));
    EXPECT_FALSE(visible->IsMet(0.0f));
}

// A timer that starts at the far end of the highway adds the look-ahead the
// HUD reports, whatever the far end's time; a time of 0 leaves the
// look-ahead alone.
TEST_F(VantaRules, ATimerFromTheHighwaysFarEndAddsTheHUDsLookAhead) {
    CHUDToGameGameponentData hud;
    hud.players[1].highwayVisible = 1;
    // The far end at 43 is 3 s after the start, while the look-ahead says 2 s. The values differ
    // so that a timer worked out from the ends would not give the expected result.
    hud.players[1].viewStart = 40.0f;
    hud.players[1].viewEnd = 43.0f;  // drawn before the song time moved on
    hud.players[1].timeAhead = 2.0f;
    // The far-end rows add the look-ahead: 5 + 2 = 7 and 0 + 2 = 2. The immediate row ignores it
    // and keeps 5.
    struct SCase {
        i32 activation;
        f32 time;
        f32 remaining;
    } cases[] = {{EVantaPowerGemActivationTimeHighwayViewFuture, 5.0f, 7.0f},
                 {EVantaPowerGemActivationTimeHighwayViewFuture, 0.0f, 2.0f},
                 {EVantaPowerGemActivationTimeImmediate, 5.0f, 5.0f}};
    for (const SCase& c : cases) {
        auto timer = Make<CRequirement_TimeOut>("CRequirement_TimeOut");
        ASSERT_NE(timer, nullptr);
        // Posted after the timer was made, so that it is there to hear the record, and before
        // Enter, which works out the remaining time from it.
        EventManager::Instance().Post(CEventName(CHUDToGameGameponentData::kPublishName), SEventArg::Payload(&hud));
        // Only index 2, the guitarist's difficulty, gets the row's time. The 99 elsewhere would
        // show up at once if another index were read.
        for (u32 d = 0; d < 5; ++d) timer->m_time.PushBack(d == 2 ? c.time : 99.0f);
        timer->m_eActivationTime = c.activation;
        timer->Enter();
        EXPECT_FLOAT_EQ(timer->m_fRemaining, c.remaining) << c.activation << " " << c.time;
    }
}
