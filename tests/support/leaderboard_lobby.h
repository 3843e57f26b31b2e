#pragma once
// The game's leaderboard features in a registry that the online rig brings
// online against the tests' lobby server: the real leaderboard service (its
// monotonic clock the test's), the query priority checker, the adapter
// updater, and the online user service with the rig's user signed in under
// the rig's account. The lobby server answers each stats request the way
// the test says; every request is read off the wire as the server got it.
//
// Declare it before the adapters a test makes: they must go first.
#include "core/event/event_manager.h"
#include "core/ref/async.h"
#include "core/service/service_registry.h"
#include "core/user/user_profile_registry.h"
#include "game/rules/online/leaderboard_service.h"
#include "online/corvent_core.h"
#include "online/leaderboard/leaderboard_service.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "online/users/online_user_service.h"
#include "tests/support/online_rig.h"
#include "tests/support/task_wire.h"
#include "tests/support/test_clock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lbtest {

using taskwire::Wire;
using Bytes = std::vector<u8>;

constexpr u8 kStatsService = 4;

// What the base of a read row carries.
inline Wire RowRead(u64 entity, i64 rating, u64 rank, const std::string& name, u32 trailing = 0) {
    return Wire().u64(entity).i64(rating).u64(rank).str(name).u32(trailing);
}
// What the base of a written row carries.
inline Wire RowWritten(u32 leaderboard, u64 entity, u8 mode, i64 rating) {
    return Wire().u32(leaderboard).u64(entity).u8(mode).i64(rating);
}
inline Wire I32(i32 v) { return Wire().raw({7}).le(u32(v), 4); }
inline Wire F32(f32 v) {
    u32 bits = 0;
    std::memcpy(&bits, &v, 4);
    return Wire().raw({13}).le(bits, 4);
}
// A stats request as the task manager sends it: the service as a raw byte,
// the task as a UChar8, the parameters, then the closing no-type tag.
inline Bytes Request(u8 task, const Wire& parameters) {
    return Wire().raw({kStatsService}).u8(task).append(parameters).raw({0}).bytes;
}
// A reply with code 0 and its records: the count, then (when there are
// records) the board's total and the records.
inline Wire RowsReply(u32 count, u32 total, const Wire& records, u64 transaction = 1) {
    Wire w;
    w.u64(transaction).u32(0).u8(0).u32(count);
    if (count) w.u32(total).append(records);
    return w;
}
inline Wire ErrorReply(u32 code, u64 transaction = 1) { return Wire().u64(transaction).u32(code); }

// The privilege answers of the platform, per user: a user without one gets
// full privilege (1) at once; 2 and above refuse the leaderboard check.
class CPrivilegeAnswers final : public IPrivilegeSource {
public:
    CPrivilegeAnswers() { CAsyncResult::SetPrivilegeSource(this); }
    ~CPrivilegeAnswers() override { CAsyncResult::SetPrivilegeSource(nullptr); }
    void Set(u32 user, u32 value) { m_values[user] = value; }
    void Clear() { m_values.clear(); }
    // Checks asked so far.
    u32 Asked() const { return m_uAsked; }
    // The next n checks wait for Answer; the others are answered at once.
    void Hold(u32 n) { m_uHold = n; }
    // Answers every check held so far with the value.
    void Answer(u32 value) {
        for (auto& p : m_held) p->SetValue(value);
        m_held.clear();
    }
    u32 Held() const { return u32(m_held.size()); }
    bool Request(u32, u32 user, CAsyncFuture& future) override {
        ++m_uAsked;
        if (m_uHold) {
            --m_uHold;
            m_held.push_back(std::make_unique<CAsyncPromise>());
            m_held.back()->GetFuture(nullptr, future);
            return true;
        }
        const auto found = m_values.find(user);
        CAsyncPromise promise;
        promise.GetFuture(nullptr, future);
        promise.SetValue(found == m_values.end() ? 1u : found->second);
        return true;
    }

private:
    std::map<u32, u32> m_values;
    u32 m_uAsked = 0;
    u32 m_uHold = 0;
    std::vector<std::unique_ptr<CAsyncPromise>> m_held;
};

// The profiles of a test that has its own, with one user signed in beside
// them: the online connection needs a signed-in user.
class CSignedInProfiles final : public IUserProfileRegistry {
public:
    CSignedInProfiles(IUserProfileRegistry* inner, u32 user) : m_pInner(inner), m_uUser(user) {}
    void Initialise(IAllocPool*) override {}
    void Update(f32) override {}
    void Shutdown() override {}
    bool IsInitialised() const override { return true; }
    const SUserProfileEntry* FindById(u32 id) const override {
        if (const SUserProfileEntry* e = m_pInner->FindById(id)) return e;
        return id == m_uUser ? &m_entry : nullptr;
    }
    void GetActiveUsers(PodArray<u32>& handles) const override {
        m_pInner->GetActiveUsers(handles);
        for (u32 i = 0; i < handles.Count(); ++i)
            if (handles[i] == m_uUser) return;
        handles.PushBack(m_uUser);
    }
    u32 GetSaveChoice(u32 id) const override { return m_pInner->GetSaveChoice(id); }
    void SetSaveChoice(u32 id, u32 choice) override { m_pInner->SetSaveChoice(id, choice); }
    const char* GetUserName(u32 id) const override { return m_pInner->GetUserName(id); }
    bool IsValidHandle(u32 handle) const override { return handle == m_uUser || m_pInner->IsValidHandle(handle); }
    IUserProfileRegistry* Inner() const { return m_pInner; }

private:
    IUserProfileRegistry* m_pInner;
    u32 m_uUser;
    SUserProfileEntry m_entry{nullptr, true};
};

class CLeaderboardLobby {
public:
    static constexpr u64 kAccount = onlinerig::kAccount;
    static constexpr u32 kUser = onlinerig::CRigUsers::kUser;
    static constexpr f32 kFrame = 1.0f / 60.0f;

    // One stats request as the server received it.
    struct SRequest {
        u8 task = 0;
        Bytes bytes;
        // The leaderboard id the request names first, a write's first row's
        // (0 when it names none).
        u32 leaderboardId = 0;
        // The boards of a multi-board read.
        std::vector<u32> boards;
        // A read's first entity, or the first written row's; a write's mode
        // and score (a read by score's score); the written row's own
        // columns, as they follow its base (to the end of the batch).
        u64 entity = 0;
        // A read by rank's first rank and count.
        u64 first = 0;
        u32 count = 0;
        u8 mode = 0;
        i64 score = 0;
        Bytes columns;
        // Another client's request, answered with this in its turn.
        bool automatic = false;
        Wire reply;
    };

    CLeaderboardLobby() = default;
    ~CLeaderboardLobby() { Stop(); }
    CLeaderboardLobby(const CLeaderboardLobby&) = delete;
    CLeaderboardLobby& operator=(const CLeaderboardLobby&) = delete;

    // Online, the user signed in under the rig's account, the three
    // features there: in a registry of its own, or in the test's (which the
    // rig starts when it has not started), whose features already
    // registered (a booted game's) are used as they are. A test with
    // profiles of its own names its user; it is signed in beside them. A
    // test with a rig of its own hands it over (brought online here when it
    // is not). Call through ASSERT_NO_FATAL_FAILURE.
    void Start(ServiceRegistry* registry = nullptr, u32 user = kUser, onlinerig::COnlineRig* rig = nullptr,
               bool online = true) {
        m_uUser = user;
        EventManager& events = EventManager::Instance();
        if (!events.IsInitialised()) {
            ASSERT_TRUE(events.Init(nullptr));
            m_bOwnsEvents = true;
        }
        if (!registry) {
            m_pOwnRegistry = std::make_unique<ServiceRegistry>();
            registry = m_pOwnRegistry.get();
        }
        m_pRegistry = registry;
        // Without profiles of the test's own the rig signs in its user; any
        // other user is signed in beside the profiles there are.
        IUserProfileRegistry* inner = m_pProfilesBefore = UserProfileRegistry::Installed();
        if (inner || user != kUser) {
            m_pProfiles = std::make_unique<CSignedInProfiles>(inner ? inner : &UserProfileRegistry::Get(), user);
            UserProfileRegistry::Set(m_pProfiles.get());
        }
        m_pUsers = OnlineUserService::Find();
        if (!m_pUsers) {
            IRegistered* users = m_pUsers = new OnlineUserService();
            ASSERT_EQ(m_pRegistry->RegisterService(OnlineUserService::kKey, &users), 1u);
        }
        if (rig) {
            m_pRig = rig;
        } else {
            m_pOwnRig = std::make_unique<onlinerig::COnlineRig>();
            m_pRig = m_pOwnRig.get();
            ASSERT_NO_FATAL_FAILURE(m_pRig->Start(*m_pRegistry));
        }
        if (online) {
            ASSERT_NO_FATAL_FAILURE(GoOnline());
        }
        m_pChecker = LeaderboardQueryPriorityChecker::Find();
        if (!m_pChecker) {
            IRegistered* checker = m_pChecker = new LeaderboardQueryPriorityChecker();
            ASSERT_EQ(m_pRegistry->RegisterFeature(LeaderboardQueryPriorityChecker::kKey, &checker), 1u);
        }
        m_pUpdater = GenericLeaderboardAdapterUpdater::Find();
        if (!m_pUpdater) {
            GenericLeaderboardAdapterUpdater* updater = m_pUpdater = new GenericLeaderboardAdapterUpdater();
            IRegistered* r = updater;
            ASSERT_EQ(m_pRegistry->RegisterFeature(GenericLeaderboardAdapterUpdater::kKey, &r), 1u);
            IUpdatable* u = updater;
            ASSERT_EQ(m_pRegistry->AddUpdatable(&u, GenericLeaderboardAdapterUpdater::kKey, 2, nullptr), 1u);
        }
        m_pService = Leaderboard::Find();
        // A booted game's other online clients talk to the lobby as well.
        m_bOtherClients = m_pService != nullptr;
        if (!m_pService) {
            m_pService = new Leaderboard(&m_ticks);
            IRegistered* r = m_pService;
            ASSERT_EQ(m_pRegistry->RegisterFeature(ILeaderboardService::kKey, &r), 1u);
            IUpdatable* u = m_pService;
            ASSERT_EQ(m_pRegistry->AddUpdatable(&u, ILeaderboardService::kKey, 2, nullptr), 1u);
        }
        m_pService->SetTickSource(&m_ticks);
    }

    // A booted game's own features, online or not through the test's rig:
    // only the requests are answered here, and the service's clock is the
    // test's.
    void Attach(ServiceRegistry& registry, onlinerig::COnlineRig& rig) {
        m_pRegistry = &registry;
        m_pRig = &rig;
        m_pUsers = OnlineUserService::Find();
        m_pChecker = LeaderboardQueryPriorityChecker::Find();
        m_pUpdater = GenericLeaderboardAdapterUpdater::Find();
        m_pService = Leaderboard::Find();
        m_bOtherClients = true;
        ASSERT_NE(m_pChecker, nullptr);
        ASSERT_NE(m_pUpdater, nullptr);
        ASSERT_NE(m_pService, nullptr);
        m_pService->SetTickSource(&m_ticks);
    }

    // Online (when not yet), and the user signed in under the account.
    void GoOnline() {
        const CorventProcessor* processor = m_pRig->processor();
        if (!processor || !processor->IsOnline()) {
            ASSERT_NO_FATAL_FAILURE(m_pRig->BringOnline(kAccount));
        }
        m_pUsers->Initialise(nullptr);
        if (m_pUsers->GetUserID(m_uUser) == 0) {
            // The user signs in now, while online.
            EventManager::Instance().PostKind1(CEventName("EVENT_USER_SIGNED_IN"), 0, m_uUser);
            EventManager::Instance().Dispatch();
        }
        ASSERT_EQ(m_pUsers->GetUserID(m_uUser), kAccount);
    }

    // The registry's shutdown deletes the features; the rig and the events go.
    void Stop() {
        // The service outlives the test's clock only in a registry the rig
        // does not shut down.
        if (m_pService && m_pRegistry && ServiceRegistry::Instance() == m_pRegistry && Leaderboard::Find() == m_pService)
            m_pService->SetTickSource(nullptr);
        m_pService = nullptr;
        m_pChecker = nullptr;
        m_pUpdater = nullptr;
        m_pUsers = nullptr;
        m_pOwnRig.reset();
        m_pRig = nullptr;
        m_pOwnRegistry.reset();
        m_pRegistry = nullptr;
        if (m_pProfiles) {
            if (UserProfileRegistry::Installed() == m_pProfiles.get()) UserProfileRegistry::Set(m_pProfilesBefore);
            m_pProfiles.reset();
        }
        if (m_bOwnsEvents) EventManager::Instance().Shutdown();
        m_bOwnsEvents = false;
    }
    u32 User() const { return m_uUser; }

    Leaderboard& Service() { return *m_pService; }
    LeaderboardQueryPriorityChecker& Checker() { return *m_pChecker; }
    GenericLeaderboardAdapterUpdater& Updater() { return *m_pUpdater; }
    OnlineUserService& Users() { return *m_pUsers; }
    ServiceRegistry& Registry() { return *m_pRegistry; }
    onlinerig::COnlineRig& Rig() { return *m_pRig; }
    lobbytest::TestLobbyServer& Server() { return m_pRig->lobby(); }
    CTestTicks& Ticks() { return m_ticks; }
    void AdvanceMs(u64 ms) { m_ticks.ticks += ms; }

    // One game frame: the online pump, the registry (the processor, the
    // adapters, then the service), the pump again; then what reached the
    // server is read off the wire.
    void Frame(f32 step = kFrame) {
        Pump();
        m_pRegistry->Update(step);
        Pump();
        Collect();
    }
    void Frames(u32 n) {
        for (u32 i = 0; i < n; ++i) Frame();
    }
    // The service's update alone, with the online pump around it.
    void ServiceStep(f32 step = kFrame) {
        Pump();
        m_pService->Update(step);
        Pump();
        Collect();
    }

    // Requests sent and not answered yet, oldest first.
    bool HasPending() {
        Collect();
        return !m_pending.empty();
    }
    u32 PendingCount() {
        Collect();
        return u32(m_pending.size());
    }
    const SRequest& Pending() {
        Collect();
        static const SRequest none;
        return m_pending.empty() ? none : m_pending.front();
    }
    // Every stats request the server has received, in order.
    const std::vector<SRequest>& Received() {
        Collect();
        return m_received;
    }
    u32 CallCount() { return u32(Received().size()); }
    const SRequest& LastCall() {
        Collect();
        static const SRequest none;
        return m_received.empty() ? none : m_received.back();
    }

    // The rows every successful answer carries: count rows, ranked from 1,
    // named "Row 1" and on, each with these columns after its base.
    void SetAnswerRows(u32 count, u32 total) {
        m_uAnswerRows = count;
        m_uAnswerTotal = total;
    }
    void SetAnswerColumns(const Wire& columns) { m_answerColumns = columns; }
    // Boards of a multi-board read that hold no row for the user.
    void SetBoardsWithoutRows(const std::vector<u32>& boards) { m_boardsWithoutRows = boards; }
    Wire AnswerRecords() const {
        Wire records;
        for (u32 i = 0; i < m_uAnswerRows; ++i)
            records.append(RowRead(1000 + i, i64(100 * (i + 1)), i + 1, "Row " + std::to_string(i + 1)))
                .append(m_answerColumns);
        return records;
    }

    // Sends the oldest pending request its answer (nothing else).
    void Send(const Wire& reply) {
        ASSERT_TRUE(HasPending()) << "no request waits for an answer";
        m_pending.pop_front();
        ASSERT_TRUE(Server().sendData(1, reply.bytes));
        AnswerOthers();
    }
    // The answer, then the pump that routes it and the service's update
    // that completes the request; the clock then stands past the interval,
    // so that the next request goes out without waiting. The callers see
    // the outcome on their next frame.
    void Reply(const Wire& reply) {
        ASSERT_NO_FATAL_FAILURE(Send(reply));
        Pump();
        m_pService->Update(0.0f);
        AdvanceMs(Leaderboard::kMinimumIntervalMs);
    }
    // Success with the rows set above, or failure with the lobby error code.
    // A multi-board read gets one record per board: the user's row with the
    // columns above, or none for the boards set so.
    void Complete(bool success, u32 errorCode = 13) {
        if (!success) return Reply(ErrorReply(errorCode));
        const SRequest pending = Pending();
        if (pending.task != 11) return Reply(RowsReply(m_uAnswerRows, m_uAnswerTotal, AnswerRecords()));
        Wire records;
        u32 row = 0;
        for (u32 board : pending.boards) {
            bool without = false;
            for (u32 b : m_boardsWithoutRows) without = without || b == board;
            records.u32(board);
            if (without)
                records.u32(1).u64(kAccount);
            else
                records.u32(0).append(RowRead(kAccount, 1, 1, "Row " + std::to_string(++row))).append(m_answerColumns);
        }
        Reply(RowsReply(u32(pending.boards.size()), u32(pending.boards.size()), records));
    }

    void Pump() {
        if (lkLobbyService* lobby = GetLobbyService()) lobby->pump();
    }

private:
    void Collect() {
        lobbytest::TestLobbyServer& server = Server();
        while (server.available() > 0) {
            lobbytest::DataFrame frame;
            if (!server.readDataFrame(frame, 1000)) return;
            EXPECT_TRUE(frame.macOk);
            if (frame.payload.empty() || frame.payload[0] != kStatsService) {
                // The lobby answers in order: another client's request is
                // answered in its turn. The online clock's server time is
                // expected; anything else only in a booted game, whose
                // other clients get a failure.
                SRequest other;
                other.automatic = true;
                other.bytes = frame.payload;
                const bool serverTime = frame.payload.size() >= 3 && frame.payload[0] == kUtilitiesService &&
                                        frame.payload[2] == kServerTimeTask;
                if (serverTime) {
                    other.reply = RowsReply(1, 1, Wire().u32(kServerSeconds));
                } else {
                    if (!m_bOtherClients) {
                        ADD_FAILURE() << "a request of service "
                                      << (frame.payload.empty() ? -1 : int(frame.payload[0])) << " reached the lobby";
                    }
                    other.reply = ErrorReply(kUnexpectedRequestCode);
                }
                m_pending.push_back(other);
                continue;
            }
            SRequest request;
            request.bytes = frame.payload;
            if (frame.payload.size() >= 3) request.task = frame.payload[2];
            // The leaderboard id follows the task when the request names one.
            const bool named = request.task != 1 && request.task != 11;
            if (named && frame.payload.size() >= 8 && frame.payload[3] == 8)
                request.leaderboardId = lobbytest::GetU32(&frame.payload[4]);
            if (request.task == 11) request.boards = BoardsOf(frame.payload);
            ParseFields(request);
            m_received.push_back(request);
            m_pending.push_back(request);
        }
        AnswerOthers();
    }
    void AnswerOthers() {
        while (!m_pending.empty() && m_pending.front().automatic) {
            EXPECT_TRUE(Server().sendData(1, m_pending.front().reply.bytes));
            m_pending.pop_front();
        }
    }
    static constexpr u8 kUtilitiesService = 12;
    static constexpr u8 kServerTimeTask = 6;
    static constexpr u32 kServerSeconds = 1700000000;
    static constexpr u32 kUnexpectedRequestCode = 1;

    // The fixed fields of the requests the tests look into.
    static void ParseFields(SRequest& r) {
        const Bytes& p = r.bytes;
        size_t at = 3;
        auto take = [&](u8 tag, size_t size, u64& v) {
            if (at + 1 + size > p.size() || p[at] != tag) return false;
            v = 0;
            for (size_t i = 0; i < size; ++i) v |= u64(p[at + 1 + i]) << (8 * i);
            at += 1 + size;
            return true;
        };
        u64 v = 0;
        if (r.task == 1) {
            if (!take(8, 4, v)) return;
            r.leaderboardId = u32(v);
            if (!take(10, 8, r.entity)) return;
            if (!take(3, 1, v)) return;
            r.mode = u8(v);
            if (!take(9, 8, v)) return;
            r.score = i64(v);
            // Up to the closing no-type tag.
            if (at < p.size()) r.columns.assign(p.begin() + long(at), p.end() - 1);
        } else if (r.task == 3 || r.task == 5) {
            if (take(8, 4, v)) take(10, 8, r.entity);
        } else if (r.task == 4) {
            if (take(8, 4, v) && take(10, 8, r.first) && take(8, 4, v)) r.count = u32(v);
        } else if (r.task == 6) {
            if (take(8, 4, v) && take(9, 8, v)) r.score = i64(v);
        }
    }

    // A multi-board read's boards: after the head, the entity count and
    // ids, then the board count and ids, each a tagged value.
    static std::vector<u32> BoardsOf(const Bytes& p) {
        std::vector<u32> boards;
        size_t at = 3;
        auto u32At = [&](u32& v) {
            if (at + 5 > p.size() || p[at] != 8) return false;
            v = lobbytest::GetU32(&p[at + 1]);
            at += 5;
            return true;
        };
        u32 entities = 0, count = 0;
        if (!u32At(entities)) return boards;
        at += size_t(entities) * 9;
        if (!u32At(count)) return boards;
        for (u32 i = 0; i < count; ++i) {
            u32 board = 0;
            if (!u32At(board)) break;
            boards.push_back(board);
        }
        return boards;
    }

    std::unique_ptr<ServiceRegistry> m_pOwnRegistry;
    ServiceRegistry* m_pRegistry = nullptr;
    std::unique_ptr<CSignedInProfiles> m_pProfiles;
    IUserProfileRegistry* m_pProfilesBefore = nullptr;
    u32 m_uUser = kUser;
    std::unique_ptr<onlinerig::COnlineRig> m_pOwnRig;
    onlinerig::COnlineRig* m_pRig = nullptr;
    OnlineUserService* m_pUsers = nullptr;
    LeaderboardQueryPriorityChecker* m_pChecker = nullptr;
    GenericLeaderboardAdapterUpdater* m_pUpdater = nullptr;
    Leaderboard* m_pService = nullptr;
    CTestTicks m_ticks;
    bool m_bOwnsEvents = false;
    bool m_bOtherClients = false;
    std::deque<SRequest> m_pending;
    std::vector<SRequest> m_received;
    u32 m_uAnswerRows = 1;
    u32 m_uAnswerTotal = 1;
    Wire m_answerColumns;
    std::vector<u32> m_boardsWithoutRows;
};

}  // namespace lbtest
