// The session controller service: its handlers by key, what each operation
// answers for a key with and without a handler, the session status it
// reads off the SDK's session, and handlers that share its platform.
#include "tests/mpsession/session_world.h"

#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/lobby/lk_lobby_error_code.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace mpworld;

// Checks the controller in two settings: alone, with an owner that has no places to offer, and on
// the devices of CSessionWorld, which host, join and leave real sessions. A controller makes
// handlers only after Initialise() and SetOwnerDelegate(), and the first handler brings the
// platform that later ones share. Operations then find the handler through a pointer to its key.
// Starting, changing and leaving a session only begin the work, so the online tests wait for the
// handler's state before they go on.
constexpr u64 kHostId = 0x0000000C00000001ull;
constexpr u64 kJoinerId = 0x0000000C00000002ull;
constexpr u64 kThirdId = 0x0000000C00000003ull;

struct SNoPlaces {
    // A null answer is enough for handlers to be made; the tests with this owner never start a
    // session.
    ISessionReservedPlaces* Provide() { return nullptr; }
};

TEST(SessionControllerAlone, HandlersAreMadeOncePerKeyAndOnlyWithAnOwner) {
    CSessionController controller;
    const u32 a = 1, b = 2;
    // The refusals come in the order of the missing steps: first no Initialise(), then no owner
    // delegate. With both done the same key is accepted.
    EXPECT_FALSE(controller.CreateSession(&a)) << "not initialised";
    controller.Initialise(nullptr);
    EXPECT_TRUE(controller.IsInitialised());
    EXPECT_EQ(controller.GetPlatform(), nullptr) << "made with the first handler";
    EXPECT_FALSE(controller.CreateSession(&a)) << "no owner delegate yet";
    EXPECT_FALSE(controller.EnsureSession(&a));
    EXPECT_FALSE(controller.HasSession(&a));
    SNoPlaces owner;
    controller.SetOwnerDelegate(SessionOwnerDelegate(&owner, &SNoPlaces::Provide));
    ASSERT_TRUE(controller.CreateSession(&a));
    // The handler and the platform are remembered, so the checks below can tell an untouched
    // object from one that was replaced.
    CSessionJoinHandler* first = controller.GetHandler(&a);
    ASSERT_NE(first, nullptr);
    CSessionPlatform_Corvent* platform = controller.GetPlatform();
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ(*first->GetKey(), 1u);
    EXPECT_EQ(first->GetState(), ESESSIONSTATE_OFFLINE) << "made and initialised";
    EXPECT_FALSE(controller.CreateSession(&a)) << "a second one for the same key";
    EXPECT_EQ(controller.GetHandler(&a), first);
    // For a key that has a handler, EnsureSession() answers true and keeps it, where
    // CreateSession() answers false. For a new key, such as b below, it makes one.
    EXPECT_TRUE(controller.EnsureSession(&a));
    EXPECT_EQ(controller.GetHandler(&a), first);
    EXPECT_TRUE(controller.EnsureSession(&b));
    EXPECT_EQ(controller.GetHandlerCount(), 2u);
    EXPECT_EQ(controller.GetPlatform(), platform) << "one platform for every handler";
    EXPECT_FALSE(controller.CreateSession(nullptr));

    // Handlers and platform are gone after this, so first and platform are not used below.
    controller.Shutdown();
    EXPECT_FALSE(controller.IsInitialised());
    EXPECT_EQ(controller.GetHandlerCount(), 0u);
    EXPECT_FALSE(controller.HasSession(&a));
    EXPECT_EQ(controller.GetPlatform(), nullptr);
}

void* NoSdkMemory(size_t) { return nullptr; }

// As in a game whose online core got no heap for the SDK.
TEST(SessionControllerAlone, NoHandlerIsMadeWhenTheSdkHasNoMemory) {
    CSessionController controller;
    controller.Initialise(nullptr);
    SNoPlaces owner;
    controller.SetOwnerDelegate(SessionOwnerDelegate(&owner, &SNoPlaces::Provide));
    const u32 key = 5;
    // The allocate function is one setting for the whole process. The checks up to its restoring
    // are EXPECTs, because a failing ASSERT would return and leave every later test without SDK
    // memory.
    ASSERT_TRUE(lkMemory::setAllocateFunction(&NoSdkMemory));
    EXPECT_FALSE(controller.CreateSession(&key));
    EXPECT_FALSE(controller.EnsureSession(&key));
    EXPECT_EQ(controller.GetPlatform(), nullptr);
    ASSERT_TRUE(lkMemory::setAllocateFunction(&lkMemory::defaultAllocate));
    // The same key works now, so the failed tries left no half-made handler or platform in the
    // way.
    EXPECT_TRUE(controller.CreateSession(&key));
}

TEST(SessionControllerAlone, SlotRequestsOfOneToTwelvePlacesAreValidForAKeyWithAHandler) {
    CSessionController controller;
    controller.Initialise(nullptr);
    SNoPlaces owner;
    controller.SetOwnerDelegate(SessionOwnerDelegate(&owner, &SNoPlaces::Provide));
    const u32 key = 3, other = 4;
    ASSERT_TRUE(controller.CreateSession(&key));
    // The sum of both counts must lie in 1 to 12: 6 + 6 = 12 passes, 12 + 1 = 13 does not. In the
    // last case the sum wraps in 32 bits, 0xFFFFFFFF + 2 = 1, and would look valid if it were
    // simply added up.
    struct SCase {
        u32 open, reserved;
        bool valid;
    } const cases[] = {{12, 0, true}, {12, 1, false}, {0, 0, false}, {0, 1, true}, {6, 6, true},
                       {1, 0, true},  {0, 13, false}, {0xFFFFFFFFu, 2, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.open) + "+" + std::to_string(c.reserved));
        EXPECT_EQ(controller.IsValidSlotRequest(&key, c.open, c.reserved), c.valid);
        EXPECT_FALSE(controller.IsValidSlotRequest(&other, c.open, c.reserved)) << "no handler";
    }
}

TEST(SessionControllerAlone, AKeyWithoutAHandlerAnswersNothing) {
    CSessionController controller;
    controller.Initialise(nullptr);
    const u32 key = 9;
    CSessionMatchMakingInfo info(3, 1);
    SSessionPlayer player;
    SessionPlayerList players;
    // A value to recognise: the failed GetPublishedSessionId() below must leave it at 7.
    u64 id = 7;
    const f32 values[4] = {1, 2, 3, 4};
    CSessionUserMessage envelope(5, nullptr);
    EXPECT_FALSE(controller.StartSession(&key, CFixedString<32>(), info, CFixedString<64>(), {4, 0, 1}, 0));
    EXPECT_FALSE(controller.LeaveSession(&key));
    // Has no result to check; with no handlers it must simply return.
    controller.LeaveAllSessions();
    EXPECT_FALSE(controller.SetSortValues(&key, values));
    EXPECT_FALSE(controller.HasSession(&key));
    EXPECT_FALSE(controller.IsEstablished(&key));
    EXPECT_FALSE(controller.IsHost(&key));
    EXPECT_FALSE(controller.IsReady(&key));
    // Status 0 stands for no handler. A handler whose SDK session is idle gives 1, as the online
    // test below shows.
    EXPECT_EQ(controller.GetSessionStatus(&key), 0u);
    EXPECT_FALSE(controller.CopySessionProperties(&key, info));
    EXPECT_EQ(controller.GetSessionProperties(&key), nullptr);
    EXPECT_EQ(controller.GetClockSamples(&key), nullptr);
    EXPECT_FALSE(controller.GetPublishedSessionId(&key, id));
    EXPECT_EQ(id, 7u);
    EXPECT_EQ(controller.GetSessionName(&key), nullptr);
    EXPECT_EQ(controller.GetHandler(&key), nullptr);
    EXPECT_FALSE(controller.FindPeer(&key, player));
    EXPECT_FALSE(controller.CopyPeers(&key, players));
    EXPECT_EQ(controller.GetPeers(&key), nullptr);
    EXPECT_FALSE(controller.GetHostPeer(&key, player));
    EXPECT_FALSE(controller.SendToPeer(&key, envelope, player, true));
    EXPECT_EQ(controller.SendToPeers(&key, envelope, players, true), 0u);
    EXPECT_EQ(controller.SendToAllPeers(&key, envelope, nullptr, true), 0u);
}

// Adds nothing to the world; it gives these tests a suite name of their own.
class SessionControllerOnline : public CSessionWorld {};

TEST_F(SessionControllerOnline, ARunningSessionIsAnsweredByItsKey) {
    CDevice& host = Add("Hana", kHostId);
    CDevice& joiner = Add("Jo", kJoinerId);
    CSessionController& hc = *host.controller;
    CSessionController& jc = *joiner.controller;
    // The joiner's controller is asked through the host's key as well. That works because both
    // devices use the same key value and handlers are found by value, not by address.
    const u32* key = &host.key;
    EXPECT_TRUE(hc.IsReady(key));
    EXPECT_EQ(hc.GetSessionStatus(key), 1u) << "SDK state 0";
    EXPECT_FALSE(hc.IsEstablished(key));
    ASSERT_NO_FATAL_FAILURE(Host(host));
    ASSERT_NO_FATAL_FAILURE(Join(joiner, host));
    ASSERT_TRUE(AllListed(2));

    EXPECT_FALSE(hc.IsReady(key));
    EXPECT_TRUE(hc.IsEstablished(key));
    EXPECT_EQ(hc.GetSessionStatus(key), 3u);
    EXPECT_TRUE(hc.IsHost(key));
    EXPECT_TRUE(jc.IsEstablished(key));
    EXPECT_FALSE(jc.IsHost(key));
    u64 published = 0;
    ASSERT_TRUE(hc.GetPublishedSessionId(key, published));
    // The id's bytes in order are A1 22 33 44 55 66 77 88; with the first byte lowest they read as
    // this number.
    EXPECT_EQ(published, 0x88776655443322A1ull) << "the desk's first id, first byte lowest";
    u64 joined = 0;
    ASSERT_TRUE(jc.GetPublishedSessionId(key, joined));
    EXPECT_EQ(joined, published);
    EXPECT_STREQ(hc.GetSessionName(key), "room");
    CSessionMatchMakingInfo copy;
    ASSERT_TRUE(jc.CopySessionProperties(key, copy));
    EXPECT_EQ(copy.GetSessionId(), jc.GetSessionProperties(key)->GetSessionId());
    EXPECT_EQ(copy.GetChannel(), 77);
    // Compares addresses: the controller hands out the handler's own samples, not a copy.
    // GetPeers() is checked the same way below, while CopyPeers() fills the caller's list.
    EXPECT_EQ(hc.GetClockSamples(key), &host.handler().GetClockSamples());
    SSessionPlayer own;
    // With a player left at its defaults the answer is the asking device's own entry.
    ASSERT_TRUE(jc.FindPeer(key, own));
    EXPECT_EQ(own.m_userId.m_uId, kJoinerId);
    SSessionPlayer hostPeer;
    ASSERT_TRUE(jc.GetHostPeer(key, hostPeer));
    EXPECT_EQ(hostPeer.m_userId.m_uId, kHostId);
    ASSERT_TRUE(hc.GetHostPeer(key, hostPeer));
    EXPECT_EQ(hostPeer.m_userId.m_uId, kHostId) << "the host's primary connection is its own";
    SessionPlayerList list;
    ASSERT_TRUE(hc.CopyPeers(key, list));
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(hc.GetPeers(key), &host.handler().GetPeers());

    const f32 values[4] = {4, 3, 2, 1};
    EXPECT_TRUE(hc.SetSortValues(key, values));
    // The call returns while the change is still under way; the handler must be back in TICKING
    // before the leaving below is tried.
    EXPECT_EQ(host.handler().GetState(), ESESSIONSTATE_CHANGE_PARAMETERS);
    ASSERT_TRUE(InState(host, ESESSIONSTATE_TICKING));

    // Leaving: the SDK session is left (status 5) while the handler closes.
    EXPECT_TRUE(jc.LeaveSession(key));
    EXPECT_EQ(joiner.handler().GetState(), ESESSIONSTATE_CLOSING);
    EXPECT_EQ(jc.GetSessionStatus(key), 5u);
    // LeaveSession() only starts the closing, and IsReady() is true again once the handler is
    // offline.
    ASSERT_TRUE(InState(joiner, ESESSIONSTATE_OFFLINE));
    EXPECT_TRUE(jc.IsReady(key));
    EXPECT_TRUE(jc.HasSession(key)) << "the handler stays";
    hc.LeaveAllSessions();
    EXPECT_EQ(host.handler().GetState(), ESESSIONSTATE_CLOSING);
    ASSERT_TRUE(InState(host, ESESSIONSTATE_OFFLINE));
}

TEST_F(SessionControllerOnline, AJoinerOnItsWayIsJoiningAndOneThatCannotReachAMemberIsUnreachable) {
    CDevice& host = Add("Hana", kHostId);
    CDevice& quiet = Add("Quinn", kJoinerId);
    CDevice& late = Add("Lou", kThirdId);
    ASSERT_NO_FATAL_FAILURE(Host(host));
    ASSERT_NO_FATAL_FAILURE(Join(quiet, host));
    ASSERT_TRUE(AllListed(2));
    // One member stops answering; a new joiner is told of it by the host.
    quiet.pumped = false;
    std::vector<u32> statuses;
    // The status has to be read inside the error event. By the time the wait below returns, the
    // SDK session is idle again and the 4 would be missed.
    events.hook = [&](const CSessionEvents::SSeen& e) {
        if (e.model == &late.handler() && e.event == SessionEvents::kError)
            statuses.push_back(late.controller->GetSessionStatus(&late.key));
    };
    ASSERT_TRUE(late.Start(host.handler().GetSessionInfo(), 4, 0));
    ASSERT_TRUE(InState(late, ESESSIONSTATE_JOINING));
    EXPECT_EQ(late.controller->GetSessionStatus(&late.key), 2u);
    ASSERT_TRUE(RunUntil([&] {
        // Moves the test network's time on by 0.25 at each check, so the joiner's wait for the
        // silent member runs out.
        nettest::Advance(0.25);
        return !statuses.empty();
    }));
    // The hook refers to this test's locals, so it is taken out before they go.
    events.hook = nullptr;
    EXPECT_EQ(late.session().getState(), LK_SESSION_IDLE) << "the SDK drops the join once it has told";
    EXPECT_EQ(statuses, (std::vector<u32>{4})) << "read while the SDK session was in state 7";
    const auto errors = events.Of(&late.handler(), SessionEvents::kError);
    // An ASSERT, since the next line reads the first element.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "Failed to obtain details of other session players.");
    quiet.pumped = true;
    ASSERT_TRUE(InState(late, ESESSIONSTATE_OFFLINE));
}

TEST_F(SessionControllerOnline, HandlersSharingThePlatformEachHearOfTheirOwnActions) {
    CDevice& d = Add("Hana", kHostId);
    CSessionController& c = *d.controller;
    // The lobby's answer is held back, which keeps the first handler in PUBLISHING while the
    // second is made.
    desk.hold = true;
    ASSERT_TRUE(d.Start(d.HostInfo(), 4, 0));
    ASSERT_TRUE(InState(d, ESESSIONSTATE_PUBLISHING));
    // A second handler of the same controller is made while the first
    // publishes; the platform's reports still reach the first.
    const u32 second = 77;
    ASSERT_TRUE(c.CreateSession(&second));
    desk.Release();
    ASSERT_TRUE(InState(d, ESESSIONSTATE_TICKING));
    EXPECT_EQ(c.GetHandler(&second)->GetState(), ESESSIONSTATE_OFFLINE);
    EXPECT_FALSE(c.GetHandler(&second)->IsHost());
    // Only the states from its own making; nothing of the first handler's publishing was recorded
    // for it.
    EXPECT_EQ(events.States(c.GetHandler(&second)), (std::vector<u32>{0, 1}));
}

}  // namespace
