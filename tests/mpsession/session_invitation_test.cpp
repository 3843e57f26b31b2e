// The session invitation controller on real peer sessions between devices
// on 127.0.0.1: a host invites users through the tests' lobby server, the
// controller keeps who was invited, refuses what a request cannot take,
// and lets the invited take the host's reserved places.
#include "tests/mpsession/session_world.h"

#include "multiplayer/session/session_invitation_controller.h"
#include "online/sdk/lobby/lk_lobby_error_code.h"
#include "online/sdk/lobby/lk_remote_task.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace mpworld;

// Follows an invitation from the controller through its request's task and the host's session
// handler to the lobby desk, where it arrives as task 8, and back. The controller needs
// Initialise(), a session source and a request for the key before it can invite, and its Update()
// has to run for the lobby's answer to be noticed. Only an answer of success adds the invitees to
// the request's list. IsNotInvited() and MayTakeReservedPlace() answer from who was invited. One
// test drives a CSessionInviteTask directly, without the controller.
constexpr u64 kHostId = 0x0000000B00000001ull;
constexpr u64 kJoinerId = 0x0000000B00000002ull;
constexpr u64 kThirdId = 0x0000000B00000003ull;
// Must equal the key of the devices' handlers, because a request is made only for a key that has
// one; 7 is refused below for that reason.
constexpr u32 kKey = 12345;

// Where the invitation controller finds its session controller.
struct SSource {
    ISessionController* controller = nullptr;
    ISessionController* Get() { return controller; }
};

SessionInvitees Ids(std::initializer_list<u64> ids) {
    SessionInvitees out;
    for (u64 id : ids) out.PushBack(CCorventUserID(id));
    return out;
}
SessionInvitees Range(u64 first, u32 count) {
    // Consecutive ids: Range(100, 10) gives 100 to 109.
    SessionInvitees out;
    for (u32 i = 0; i < count; ++i) out.PushBack(CCorventUserID(first + i));
    return out;
}
SSessionInviteAttachment Attachment(const Bytes& bytes) {
    SSessionInviteAttachment a;
    a.Assign(bytes.data(), u32(bytes.size()));
    return a;
}
Wire IdList(const SessionInvitees& ids) {
    // The ids follow one another with no count in front.
    Wire w;
    for (const CCorventUserID& id : ids) w.u64(id.m_uId);
    return w;
}

class Invitations : public CSessionWorld {
protected:
    void SetUp() override {
        // The world comes first and goes last: the controller's tasks work on session handlers
        // that belong to its devices, so it is shut down before they are taken down.
        CSessionWorld::SetUp();
        invitations.Initialise(nullptr);
    }
    void TearDown() override {
        invitations.Shutdown();
        CSessionWorld::TearDown();
    }
    // The controller answers from this device's sessions.
    void Use(CDevice& device) {
        // The delegate is bound to the fixture's source, whose Get() reads this pointer at each
        // call, so a further Use() switches the controller to another device.
        source.controller = device.controller.get();
        invitations.SetSessionSource(ISessionInvitationController::SessionSource(&source, &SSource::Get));
    }
    // Frames with the controller's update, until done() holds.
    template <class Done>
    bool Settle(Done done) {
        return RunUntil([&] {
            // Runs before done() in each pass, so the condition already sees what this frame's
            // update changed.
            invitations.Update(1.0f / 60.0f);
            return done();
        });
    }
    const CSessionInviteRequest& Request() const {
        // Needs a live request under kKey. Removing the request ends the object, so the tests call
        // this anew each time and keep no reference.
        const CSessionInviteRequest* r = invitations.FindRequest(kKey);
        EXPECT_NE(r, nullptr);
        return *r;
    }
    u32 Count(u8 task) const {
        // The desk's requests pile up over a test, so callers compare with an earlier count or
        // know the total.
        u32 n = 0;
        for (const auto& r : desk.requests) n += r.task == task;
        return n;
    }
    const CLobbyDesk::SRequest* Last(u8 task) const {
        // Searches from the back for the newest request of this task; null when none was sent.
        for (auto it = desk.requests.rbegin(); it != desk.requests.rend(); ++it)
            if (it->task == task) return &*it;
        return nullptr;
    }
    // The task 8 the host's session sends for these users and attachment.
    static Bytes Invitation(CDevice& host, const SessionInvitees& ids, const Bytes& attachment) {
        // The order on the wire is the session id, the attachment and then the bare ids. The
        // session id is read from the host's handler, so the host must be in its session when this
        // is called.
        return CLobbyDesk::Sent(8, Wire().blob(IdBytes(host.handler().GetSessionID().getId())).blob(attachment).append(IdList(ids)));
    }
    // Invites and waits until the lobby has answered and the request heard it.
    void Invited(const SessionInvitees& ids, const SSessionInviteAttachment* attachment = nullptr) {
        const u32 before = Count(8);
        ASSERT_TRUE(invitations.InviteUsers(kKey, ids, attachment));
        // Both halves are needed: the count shows that this invitation reached the desk, the state
        // that its answer was heard. A refusal ends the task too, so this does not mean that
        // anyone was added.
        ASSERT_TRUE(Settle([&] { return Count(8) == before + 1 && Request().m_task.GetState() == CRemoteOperation::kEnded; }));
    }

    // Declared before the controller, whose delegate points at it, and so destroyed after it.
    SSource source;
    CSessionInvitationController invitations;
};

TEST_F(Invitations, AHostInvitesThroughTheLobbyAndKeepsWhoWasInvited) {
    CDevice& host = Add("Hana", kHostId);
    ASSERT_NO_FATAL_FAILURE(Host(host));
    EXPECT_FALSE(invitations.CreateInviteRequest(kKey)) << "no session source yet";
    Use(host);

    const u32 noHandler = 7;
    EXPECT_FALSE(invitations.CreateInviteRequest(noHandler));
    EXPECT_FALSE(invitations.IsNotInvited(kKey, CCorventUserID(kJoinerId))) << "no request";
    ASSERT_TRUE(invitations.CreateInviteRequest(kKey));
    EXPECT_FALSE(invitations.CreateInviteRequest(kKey)) << "one request per index";
    EXPECT_EQ(invitations.GetRequestCount(), 1u);
    EXPECT_TRUE(invitations.HasInviteRequest(kKey));
    EXPECT_TRUE(invitations.IsNotInvited(kKey, CCorventUserID(kJoinerId)));
    EXPECT_TRUE(invitations.IsRequestIdle(kKey));

    // The lobby holds its answer: the task runs.
    desk.hold = true;
    // A zero byte in the middle and an 0xFF show that the attachment travels as counted bytes;
    // text handling would stop at the zero, after 4 of the 6.
    const Bytes bytes{'t', 'o', 'u', 'r', 0, 0xFF};
    const SSessionInviteAttachment attachment = Attachment(bytes);
    ASSERT_TRUE(invitations.InviteUser(kKey, CCorventUserID(kJoinerId), &attachment));
    ASSERT_TRUE(Settle([&] { return Count(8) == 1; }));
    EXPECT_EQ(Last(8)->payload, Invitation(host, Ids({kJoinerId}), bytes));
    EXPECT_EQ(Request().m_task.GetState(), u32(CRemoteOperation::kRunning));
    EXPECT_FALSE(invitations.IsRequestIdle(kKey));
    // A request has a single task, so a second invitation has to wait for the first one's answer.
    EXPECT_FALSE(invitations.InviteUser(kKey, CCorventUserID(kThirdId), nullptr)) << "a task runs";
    EXPECT_TRUE(invitations.IsNotInvited(kKey, CCorventUserID(kJoinerId))) << "not before the lobby answered";

    desk.Release();
    ASSERT_TRUE(Settle([&] { return Request().m_task.GetState() == CRemoteOperation::kEnded; }));
    EXPECT_FALSE(invitations.IsNotInvited(kKey, CCorventUserID(kJoinerId)));
    EXPECT_TRUE(invitations.IsNotInvited(kKey, CCorventUserID(kThirdId)));
    EXPECT_TRUE(invitations.IsRequestIdle(kKey));
    ASSERT_EQ(Request().m_invited.Count(), 1u);
    EXPECT_EQ(Request().m_task.GetHandler(), &host.handler());
    EXPECT_TRUE(Request().m_task.HasAttachment());
    EXPECT_EQ(Request().m_task.GetAttachment().m_size, bytes.size());

    // Without an attachment the blob goes empty.
    ASSERT_NO_FATAL_FAILURE(Invited(Ids({kThirdId, 77})));
    // The earlier attachment must not be sent again: a null one clears what the task kept.
    EXPECT_EQ(Last(8)->payload, Invitation(host, Ids({kThirdId, 77}), {}));
    EXPECT_FALSE(Request().m_task.HasAttachment());
    // The list adds up over invitations: 1 from before and 2 now.
    EXPECT_EQ(Request().m_invited.Count(), 3u);
    EXPECT_FALSE(invitations.IsNotInvited(kKey, CCorventUserID(77)));
}

TEST_F(Invitations, TheTwelfthInviteeIsRefusedAloneOrInAList) {
    CDevice& host = Add("Hana", kHostId);
    ASSERT_NO_FATAL_FAILURE(Host(host));
    Use(host);
    ASSERT_TRUE(invitations.CreateInviteRequest(kKey));
    ASSERT_NO_FATAL_FAILURE(Invited(Range(100, 10)));
    // A list is taken whole or not at all. Ten are invited and two more would make 12, so neither
    // is sent, although one would still fit.
    EXPECT_FALSE(invitations.InviteUsers(kKey, Range(200, 2), nullptr)) << "10 + 2";
    // Brings the request to exactly 11, the most it holds.
    ASSERT_NO_FATAL_FAILURE(Invited(Ids({300})));
    EXPECT_EQ(Request().m_invited.Count(), 11u);
    const struct {
        const char* what;
        bool list;
    } cases[] = {{"alone", false}, {"in a list", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.list ? invitations.InviteUsers(kKey, Ids({400}), nullptr)
                            : invitations.InviteUser(kKey, CCorventUserID(400), nullptr));
    }
    // Gives a wrongly started request time to reach the desk. The two counted are the list of ten
    // and the single one.
    Frames(5);
    EXPECT_EQ(Count(8), 2u) << "nothing more went to the lobby";
    EXPECT_TRUE(invitations.IsNotInvited(kKey, CCorventUserID(400)));

    // A fresh request takes eleven in one list, not twelve.
    ASSERT_TRUE(invitations.RemoveInviteRequest(kKey));
    ASSERT_TRUE(invitations.CreateInviteRequest(kKey));
    SessionInvitees eleven = Range(500, 11);
    EXPECT_TRUE(invitations.InviteUsers(kKey, eleven, nullptr));
    ASSERT_TRUE(Settle([&] { return Request().m_invited.Count() == 11; }));
    EXPECT_EQ(Last(8)->payload, Invitation(host, eleven, {}));
    EXPECT_FALSE(invitations.InviteUsers(kKey, SessionInvitees(), nullptr)) << "nobody to invite";
}

TEST_F(Invitations, OnlyAHostingPlayerInvitesAndAnAbsentLobbyStartsNothing) {
    CDevice& host = Add("Hana", kHostId);
    CDevice& joiner = Add("Jo", kJoinerId);
    ASSERT_NO_FATAL_FAILURE(Host(host));
    ASSERT_NO_FATAL_FAILURE(Join(joiner, host));
    Use(joiner);
    ASSERT_TRUE(invitations.CreateInviteRequest(kKey)) << "a handler is enough for a request";
    EXPECT_FALSE(invitations.IsRequestIdle(kKey)) << "not the host";
    EXPECT_FALSE(invitations.InviteUser(kKey, CCorventUserID(kThirdId), nullptr));
    EXPECT_EQ(Count(8), 0u);

    Use(host);
    // The joiner's request is dropped, so that the host invites from one made with its own
    // handler.
    ASSERT_TRUE(invitations.RemoveInviteRequest(kKey));
    EXPECT_FALSE(invitations.RemoveInviteRequest(kKey));
    ASSERT_TRUE(invitations.CreateInviteRequest(kKey));
    // Offline: no matchmaking service, so no task.
    CorventGlobals::SetLobby(nullptr);
    EXPECT_FALSE(invitations.InviteUser(kKey, CCorventUserID(kThirdId), nullptr));
    // A start that failed leaves the task idle, neither running nor ended, and the same request
    // can invite as soon as the lobby is back.
    EXPECT_EQ(Request().m_task.GetState(), u32(CRemoteOperation::kIdle));
    CorventGlobals::SetLobby(lobby);
    EXPECT_TRUE(invitations.InviteUser(kKey, CCorventUserID(kThirdId), nullptr));

    // A host that left hosts nothing.
    ASSERT_TRUE(Settle([&] { return Request().m_task.GetState() == CRemoteOperation::kEnded; }));
    host.controller->LeaveSession(&host.key);
    ASSERT_TRUE(InState(host, ESESSIONSTATE_OFFLINE));
    // Idle asks for two things: the player hosts and no task runs. The task has ended here, so
    // only the hosting is missing.
    EXPECT_FALSE(invitations.IsRequestIdle(kKey));
    EXPECT_FALSE(invitations.InviteUser(kKey, CCorventUserID(kJoinerId), nullptr));
}

TEST_F(Invitations, ARefusedInvitationAddsNobodyAndTheNextGoesOut) {
    CDevice& host = Add("Hana", kHostId);
    ASSERT_NO_FATAL_FAILURE(Host(host));
    Use(host);
    ASSERT_TRUE(invitations.CreateInviteRequest(kKey));
    desk.refuseWith = LK_ACCESS_DENIED;
    ASSERT_NO_FATAL_FAILURE(Invited(Ids({kJoinerId})));
    EXPECT_EQ(Request().m_invited.Count(), 0u);
    EXPECT_TRUE(invitations.IsNotInvited(kKey, CCorventUserID(kJoinerId)));
    EXPECT_TRUE(invitations.IsRequestIdle(kKey));
    // 0 makes the desk accept again. The same user can be invited because the refused try was not
    // recorded.
    desk.refuseWith = 0;
    ASSERT_NO_FATAL_FAILURE(Invited(Ids({kJoinerId})));
    EXPECT_FALSE(invitations.IsNotInvited(kKey, CCorventUserID(kJoinerId)));
}

TEST_F(Invitations, TheTasksResultsReachTheCallbackOnceWithTheirKinds) {
    CDevice& host = Add("Hana", kHostId);
    ASSERT_NO_FATAL_FAILURE(Host(host));
    struct SHeard {
        std::vector<CSessionInviteResult> results;
        std::vector<u64> invitees;
        // A result carries its invitees by pointer, and a failed one has none, so the ids are
        // copied out while the callback runs.
        void On(const CSessionInviteResult& r) {
            results.push_back(r);
            if (r.m_invitees)
                for (const CCorventUserID& id : *r.m_invitees) invitees.push_back(id.m_uId);
        }
    } heard;
    const CRemoteOperation::Callback callback(&heard, &SHeard::On);
    // Declared after heard, so the object the callback points to outlives the task.
    CSessionInviteTask task(&host.handler());
    EXPECT_FALSE(task.Start()) << "nobody to invite";
    EXPECT_FALSE(task.Invite(SessionInvitees(), nullptr, callback));

    const SSessionInviteAttachment attachment = Attachment({1, 2, 3});
    ASSERT_TRUE(task.InviteOne(CCorventUserID(kJoinerId), &attachment, callback));
    ASSERT_TRUE(RunUntil([&] {
        // No controller updates this task, so the test has to poll it; the callback is told from
        // there.
        task.Poll();
        return !heard.results.empty();
    }));
    // More frames and another poll after the end, to show that a finished task does not report
    // again.
    Frames(3);
    task.Poll();
    ASSERT_EQ(heard.results.size(), 1u) << "one report";
    EXPECT_EQ(heard.results[0].m_kind, u32(CSessionInviteResult::kSucceeded));
    EXPECT_EQ(heard.results[0].m_handler, &host.handler());
    EXPECT_EQ(heard.invitees, (std::vector<u64>{kJoinerId}));
    ASSERT_NE(heard.results[0].m_attachment, nullptr);
    EXPECT_EQ(heard.results[0].m_attachment->m_size, 3u);

    desk.refuseWith = LK_ACCESS_DENIED;
    // A task that has ended can be used again, also with another user.
    ASSERT_TRUE(task.InviteOne(CCorventUserID(kThirdId), nullptr, callback));
    ASSERT_TRUE(RunUntil([&] {
        task.Poll();
        return heard.results.size() == 2;
    }));
    EXPECT_EQ(heard.results[1].m_kind, u32(CSessionInviteResult::kFailed));
    EXPECT_EQ(heard.results[1].m_errorCode, u32(LK_ACCESS_DENIED));
    EXPECT_EQ(heard.results[1].m_taskState, u32(RemoteTaskHandle::STATE_FAILED));
    EXPECT_EQ(heard.results[1].m_invitees, nullptr);

    // Cancelled while it runs: the lobby's task is marked, the callback
    // told, and the task takes no more invitations.
    desk.hold = true;
    ASSERT_TRUE(task.Start()) << "again, with the last invitees";
    // A reference of the test's own, so the SDK task's status can still be read after Cancel(),
    // whatever the invite task does with its own.
    lkReference<lkRemoteTask> running(task.GetTask().Get());
    ASSERT_TRUE(running);
    task.Cancel();
    EXPECT_EQ(running->getStatus(), LK_FAILED_TO_START);
    ASSERT_EQ(heard.results.size(), 3u);
    EXPECT_EQ(heard.results[2].m_kind, u32(CSessionInviteResult::kCancelled));
    // Cancelled is final, unlike ended: the invitation below is refused, and a second Cancel()
    // reports nothing.
    EXPECT_EQ(task.GetState(), u32(CRemoteOperation::kCancelled));
    EXPECT_FALSE(task.InviteOne(CCorventUserID(kThirdId), nullptr, callback));
    task.Cancel();
    EXPECT_EQ(heard.results.size(), 3u) << "nothing ran the second time";
    desk.Release();
}

TEST_F(Invitations, RemovingOrShuttingDownAbortsTheRunningTask) {
    CDevice& host = Add("Hana", kHostId);
    ASSERT_NO_FATAL_FAILURE(Host(host));
    Use(host);
    // With the answers held back, both tasks below are still running when they are aborted.
    desk.hold = true;
    lkReference<lkRemoteTask> first, second;
    ASSERT_TRUE(invitations.CreateInviteRequest(kKey));
    ASSERT_TRUE(invitations.InviteUser(kKey, CCorventUserID(kJoinerId), nullptr));
    // Removing the request takes its task along; this reference keeps the SDK task so that its
    // status can be checked.
    first = lkReference<lkRemoteTask>(Request().m_task.GetTask().Get());
    ASSERT_TRUE(invitations.RemoveInviteRequest(kKey));
    EXPECT_EQ(first->getStatus(), LK_FAILED_TO_START);
    EXPECT_FALSE(invitations.HasInviteRequest(kKey));

    ASSERT_TRUE(invitations.CreateInviteRequest(kKey));
    ASSERT_TRUE(invitations.InviteUser(kKey, CCorventUserID(kJoinerId), nullptr));
    second = lkReference<lkRemoteTask>(Request().m_task.GetTask().Get());
    invitations.Shutdown();
    EXPECT_EQ(second->getStatus(), LK_FAILED_TO_START);
    EXPECT_EQ(invitations.GetRequestCount(), 0u);
    EXPECT_FALSE(invitations.CreateInviteRequest(kKey)) << "not initialised";
    invitations.Initialise(nullptr);
    // No new Use() is needed: the session source set before Shutdown() still serves after the
    // second Initialise().
    EXPECT_TRUE(invitations.CreateInviteRequest(kKey));
    desk.Release();
}

TEST_F(Invitations, InvitedPlayersTakeTheHostsReservedPlaces) {
    CDevice& host = Add("Hana", kHostId);
    CDevice& friendly = Add("Fay", kJoinerId);
    CDevice& other = Add("Oz", kThirdId);
    // The host's question whether a user may take a reserved place goes on to the invitation
    // controller, as its handler would ask it.
    host.places.forward = &invitations;
    // On the joiner the host is the one that qualifies for its own groups.
    friendly.places.allowed = {kHostId};
    // One open place and one reserved. The host takes the open one, so a joiner can only get in
    // through the reserved one.
    ASSERT_NO_FATAL_FAILURE(Host(host, 1, 1));
    Use(host);
    ASSERT_TRUE(invitations.CreateInviteRequest(kKey));
    EXPECT_EQ(invitations.MayTakeReservedPlace(&kKey, CCorventUserID(kJoinerId)), 0u) << "not invited yet";
    ASSERT_NO_FATAL_FAILURE(Invited(Ids({kJoinerId})));
    const u32 elsewhere = 8;
    // One yes and three ways to a no: a user who was not invited, a key without a request, and no
    // key at all.
    const struct {
        const u32* key;
        u64 id;
        u32 answer;
    } asks[] = {{&kKey, kJoinerId, 1}, {&kKey, kThirdId, 0}, {&elsewhere, kJoinerId, 0}, {nullptr, kJoinerId, 0}};
    for (const auto& a : asks) EXPECT_EQ(invitations.MayTakeReservedPlace(a.key, CCorventUserID(a.id)), a.answer);

    ASSERT_NO_FATAL_FAILURE(Join(friendly, host, 1, 1));
    ASSERT_TRUE(AllListed(2));
    CSessionJoinHandler& h = host.handler();
    SSessionPlayer seen;
    ASSERT_TRUE(SessionPlayers::FindByUserId(h.GetPeers(), seen, CCorventUserID(kJoinerId)));
    EXPECT_EQ(seen.m_slot, 1u) << "the reserved group";
    ASSERT_FALSE(host.places.asked.empty());
    // The handler really asked, with its own key and the joiner's id; the reserved slot was not
    // given out unasked.
    EXPECT_EQ(host.places.asked.back(), (std::pair<u32, u64>{kKey, kJoinerId}));
    // The open place is the host's and the uninvited may not take the other.
    ASSERT_TRUE(other.Start(h.GetSessionInfo(), 1, 1));
    ASSERT_TRUE(RunUntil([&] { return events.Count(&other.handler(), SessionEvents::kError) == 1; }));
    ASSERT_TRUE(InState(other, ESESSIONSTATE_OFFLINE));
    // Still the host and the invited player; the refused one left no entry behind.
    EXPECT_EQ(h.GetPeers().Count(), 2u);
}

}  // namespace
