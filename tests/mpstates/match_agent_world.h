/*
 * Drives one match agent frame by frame and records what it asks for and reports. Step first pumps
 * the world, where the test decides how the lobby answers searches and publishes, then signals the
 * agent and samples its state into path. The agent works on the contexts in COwner, which count
 * its calls and hand out values the tests may change between frames. MakeAgent has to run before
 * the first useful Signal, since it creates the agent and gives path its first entry. Records
 * turns collected telemetry into plain structs that tests can compare.
 */
#pragma once
// The asynchronous match agent among real parts: a device of the session
// world whose session controller and a matchmaking query service are the
// registry's, the tests' lobby server answering the searches with the
// sessions of other devices that host on the loopback, the telemetry
// directory with the matchmaking records routed to the event log, and an
// owner of the test's own that implements the agent's four contexts.
#include "app/game_features_setup.h"
#include "core/serial/property_serialiser.h"
#include "core/service/service_registry.h"
#include "game/payload/payload_cast.h"
#include "multiplayer/matchmaking/async_match_agent.h"
#include "multiplayer/matchmaking/matchmaking_query.h"
#include "online/clients/reward_requests.h"
#include "storage/cloud/cloud_config.h"
#include "telemetry/directory/telemetry_directory.h"
#include "tests/mpsession/session_world.h"

#include <json/value.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace agenttest {

using namespace mpworld;
using multiplayer::CAsyncMatchAgent_GameType;
using multiplayer::SMatchRequest;

constexpr u64 kMyId = 0x0000000C00000001ull;
constexpr u32 kQueryId = 31;

// ---- the owner's contexts

class CTestRequests final : public multiplayer::CRequestContext {
    ENGINE_TYPE(CTestRequests)
public:
    // Resets the request together with the flag, so a later GetPendingRequest returns a default
    // request and not the one already taken.
    void ClearPendingRequest() override {
        pending = SMatchRequest();
        hasPending = false;
        ++cleared;
    }
    bool HasPendingRequest() const override { return hasPending; }
    const SMatchRequest& GetPendingRequest() const override { return pending; }
    // Drops the active request but leaves the pending one alone, so a request placed while another
    // is active survives the return to idle.
    void OnIdle() override {
        active = SMatchRequest();
        ++idles;
    }
    const SMatchRequest& GetActiveRequest() const override { return active; }
    void SetActiveRequest(const SMatchRequest& request) override {
        active = request;
        ++activations;
    }
    // Stands for the game asking for a match. A second call before the pending request is cleared
    // overwrites the first, as there is one slot and no queue.
    void Place(const SMatchRequest& request) {
        pending = request;
        hasPending = true;
    }

    SMatchRequest pending;
    SMatchRequest active;
    bool hasPending = false;
    int cleared = 0;
    int idles = 0;
    int activations = 0;
};

// Keeps the order and the duplicates of the list, so a test can check ranking as well as content.
inline std::vector<std::string> Names(const CMatchMakingResultList& list) {
    std::vector<std::string> out;
    for (const CSessionMatchMakingInfo& s : list) out.push_back(s.GetName());
    return out;
}

class CTestQuery final : public multiplayer::CMatchMakingQueryContext {
    ENGINE_TYPE(CTestQuery)
public:
    using Filter = std::function<bool(CMatchMakingResultList& out, const CMatchMakingResultList& in)>;

    const u32* GetSessionKey() const override { return key; }
    // Counts the call even when searchable is false, so a test can tell a refused query from one
    // that was never asked for. On refusal the three outputs are left untouched.
    bool GetQuery(CFixedString<32>& name, u32& queryId, CMatchMakingSearchParams& out) override {
        ++queries;
        if (!searchable) return false;
        name.Assign(kService);
        queryId = kQueryId;
        out = params;
        return true;
    }
    const CMatchMakingResultList* GetQueryResults() const override { return &results; }
    void OnQueryStarting() override { ++starting; }
    void SetQueryResults(const CMatchMakingResultList& list) override {
        results = list;
        ++stored;
    }
    // Notes the names of the input before the filter runs, so filtered gains one entry per call,
    // also when the filter returns false. With no filter set the whole list passes and the result
    // is true, even for an empty list.
    bool FilterQueryResults(CMatchMakingResultList& out, const CMatchMakingResultList& in) override {
        filtered.push_back(Names(in));
        if (filter) return filter(out, in);
        out = in;
        return true;
    }

    // Points at the device's own key once SetUp has run, so a change of that key shows here
    // without another assignment.
    const u32* key = nullptr;
    bool searchable = true;
    CMatchMakingSearchParams params{3, 1};
    CMatchMakingResultList results;
    Filter filter;
    int queries = 0;
    int starting = 0;
    int stored = 0;
    std::vector<std::vector<std::string>> filtered;
};

class CTestSession final : public multiplayer::CSessionContext {
    ENGINE_TYPE(CTestSession)
public:
    const u32* GetSessionKey() const override { return key; }
    // Returns the member by reference, so what a test writes into request is what the next call
    // sees.
    const SMatchRequest& GetHostRequest() const override { return request; }
    const CFixedString<64>& GetSessionName() const override { return name; }

    const u32* key = nullptr;
    SMatchRequest request;
    CFixedString<64> name;
};

class CTestCancel final : public multiplayer::CCancelContext {
    ENGINE_TYPE(CTestCancel)
public:
    void SetCancelHandler(const CancelHandler& h) override {
        handler = h;
        ++sets;
    }
    void ClearCancelHandler() override {
        handler.Reset();
        ++clears;
    }
    // The player's cancel button: false when nothing took it.
    bool Cancel() { return handler ? handler() : false; }

    CancelHandler handler;
    int sets = 0;
    int clears = 0;
};

// The agent is given the addresses of these contexts, so a COwner must outlive the agent built on
// it and must not move meanwhile.
struct COwner {
    void OnCode(u32 code) { codes.push_back(code); }
    CTestRequests requests;
    CTestQuery query;
    CTestSession session;
    CTestCancel cancel;
    std::vector<u32> codes;
};

// The names the tests read back from the agent.
inline std::string StateName(HashName h) {
    // Built once, on the first call, because a hash can't be turned back into its text. A state
    // missing from this list reads as "?", and waiting for it by name would run out of frames.
    static const std::map<u32, std::string> names = [] {
        std::map<u32, std::string> m;
        for (const char* n : {"None", "Start", "End", "idle", "match_query", "filter_query_results", "try_to_join",
                              "try_to_host", "ticking", "abort", "fail"})
            m[HashName(n).Value()] = n;
        return m;
    }();
    auto it = names.find(h.Value());
    return it == names.end() ? "?" : it->second;
}

// A session as a search hands it back: the SDK's fields, then the game's,
// flat.
inline Wire FoundWire(const CSessionMatchMakingInfo& info) {
    // The order and width of these writes are the record's layout: the address takes
    // m_hostAddrSize bytes, the key 16 and the opaque block 60. Moving or dropping one write
    // shifts everything after it for the reader.
    Wire w;
    w.blob(Bytes(info.m_hostAddr, info.m_hostAddr + info.m_hostAddrSize))
        .blob(IdBytes(info.GetSessionId()))
        .u32(info.m_gameType)
        .u32(info.m_maxPlayers)
        .u32(info.m_numPlayers);
    w.blob(Bytes(info.m_sessionKey.getBytes(), info.m_sessionKey.getBytes() + 16))
        .blob(Bytes(info.m_opaqueBlock, info.m_opaqueBlock + 60))
        .str(info.m_name)
        .u32(info.m_versionMajor)
        .u32(info.m_versionMinor);
    // The helper for signed values returns the extended wire instead of chaining, so its result
    // has to be assigned back.
    w = I32(w, info.m_value0);
    w.u32(info.m_value1).u32(info.m_value2);
    for (i32 v : {info.m_gameMode, info.m_subGameMode, info.m_channel, info.m_instrument, info.m_timeOffset})
        w = I32(w, v);
    for (i32 v : info.m_filter) w = I32(w, v);
    for (f32 v : info.m_sort) w = F32(w, v);
    return w;
}

// One matchmaking telemetry record as the event log got it.
struct SRecord {
    std::string type;  // "join" or "host"
    std::string result;
    u32 failedAttempts = 0;
    std::string sessionName;
    std::string sessionState;
    std::string sessionAction;
    std::string errorText;
    // Compares every field, so the fields that belong to the other kind must stay at their
    // defaults: a join record keeps sessionState, sessionAction and errorText empty, a host record
    // keeps failedAttempts at 0.
    bool operator==(const SRecord&) const = default;
};
// Lets gtest print a record when a comparison fails. JoinRecord("ok", 2, "A") prints as
// "join:ok/2/A///", the last three fields being empty.
inline std::ostream& operator<<(std::ostream& o, const SRecord& r) {
    return o << r.type << ":" << r.result << "/" << r.failedAttempts << "/" << r.sessionName << "/"
             << r.sessionState << "/" << r.sessionAction << "/" << r.errorText;
}
inline SRecord JoinRecord(const char* result, u32 failed, const char* name = "") {
    SRecord r;
    r.type = "join";
    r.result = result;
    r.failedAttempts = failed;
    r.sessionName = name;
    return r;
}
// The default action is the word "null" and not an empty string, so HostRecord("x", "y") prints as
// "host:x/0//y/null/".
inline SRecord HostRecord(const char* result, const char* state, const char* action = "null", const char* text = "") {
    SRecord r;
    r.type = "host";
    r.result = result;
    r.sessionState = state;
    r.sessionAction = action;
    r.errorText = text;
    return r;
}

class MatchAgentWorld : public CSessionWorld {
protected:
    // How Pump treats a search: kAnswer replies with the sessions in found, kRefuse replies with
    // searchError, and kHold keeps the request in heldSearches until ReleaseSearches.
    enum class ESearch { kAnswer, kRefuse, kHold };

    void SetUp() override {
        CSessionWorld::SetUp();
        registry = std::make_unique<ServiceRegistry>();
        directory = TelemetryStart::CreateDirectory(*registry, telemetryConfig, telemetryListener);
        ASSERT_NE(directory, nullptr);
        const std::string routes =
            "<CloudConfig><Telemetry><Session Name=\"CMatchMakingTelemetry\">"
            "<Element Name=\"CMatchMakingHostTelemetryMessage\"><Destination DispatcherName=\"EventLog\"/></Element>"
            "<Element Name=\"CMatchMakingJoinTelemetryMessage\"><Destination DispatcherName=\"EventLog\"/></Element>"
            "</Session></Telemetry></CloudConfig>";
        // Loaded after CreateDirectory was given the config and its listener. The text names both
        // matchmaking messages, since Records reads join and host records from the event log sink.
        ASSERT_TRUE(telemetryConfig.LoadText(routes.c_str(), routes.size(), "routes"));
        RewardRequests::SetTelemetry(&AppGameFeatures::RewardTelemetry());

        me = &Add("Mia", kMyId);
        // The registry holds the test's own objects: it is never shut down,
        // so that it deletes none of them.
        IRegistered* r = me->controller.get();
        ASSERT_EQ(registry->RegisterService(CSessionController::kKey, &r), 1u);
        matchmaking.Initialise(nullptr);
        r = &matchmaking;
        ASSERT_EQ(registry->RegisterService(CMatchMakingService::kKey, &r), 1u);

        // The two contexts share the device's key by pointer, while the request and the name below
        // are copies made once here.
        owner.query.key = &me->key;
        owner.session.key = &me->key;
        owner.session.request = Request("mine");
        owner.session.name.Assign("Evening");
        EventManager::Instance().Subscribe(SessionEvents::kMatchMakingQuery,
                                           EventDelegate(this, &MatchAgentWorld::OnQueryEvent));
    }
    // Undoes SetUp in dependency order. The agent goes first because it points into owner, the
    // telemetry pointer is set to null before the directory is deleted, and the registry the
    // directory was created from goes last. gtest also runs this after a fatal failure in SetUp.
    void TearDown() override {
        agent.reset();
        // The delegate is built again from the same object and method, which is what identifies
        // the subscription made in SetUp.
        EventManager::Instance().Unsubscribe(SessionEvents::kMatchMakingQuery,
                                             EventDelegate(this, &MatchAgentWorld::OnQueryEvent));
        matchmaking.Shutdown();
        CSessionWorld::TearDown();
        RewardRequests::SetTelemetry(nullptr);
        telemetryConfig.RemoveListener(&telemetryListener, "Telemetry");
        delete directory;
        registry.reset();
    }

    // Reads the host info and the user from me, so it can't be called before SetUp has added the
    // device. By default the request has 4 open places and 1 local player.
    SMatchRequest Request(const char* sessionName, u32 open = 4) const {
        SMatchRequest request;
        request.m_name.Assign(kService);
        request.m_info = me->HostInfo(sessionName);
        request.m_slots.m_openCapacity = open;
        request.m_slots.m_localPlayers = 1;
        request.m_localUser = me->user;
        return request;
    }

    // Ticks once before path is started, so the first entry is the state that tick leaves behind.
    // On a second call the new agent is constructed while the old one still exists, both on the
    // same contexts, and only then is the old one destroyed.
    void MakeAgent(bool withDelegate = true) {
        agent = std::make_unique<CAsyncMatchAgent_GameType>(nullptr, &owner.requests, &owner.query, &owner.session,
                                                            &owner.cancel);
        if (withDelegate) agent->SetOwnerDelegate(CAsyncMatchAgent_GameType::OwnerDelegate(&owner, &COwner::OnCode));
        agent->Tick();
        path = {State()};
    }
    // The lower-case "none" means there is no agent, which differs from "None", one of the agent's
    // state names.
    std::string State() const { return agent ? StateName(agent->GetCurrentState()) : "none"; }

    // A device that hosts a session named name with open places; searches
    // find it once it is listed in found.
    CDevice& Hosting(const std::string& name, u64 id, u32 open) {
        CDevice& d = Add(name, id);
        // EXPECT is used because gtest's ASSERT macros need a function that returns void, and this
        // one returns the device.
        EXPECT_TRUE(d.Start(d.HostInfo(name.c_str()), open, 0));
        EXPECT_TRUE(InState(d, ESESSIONSTATE_TICKING)) << name;
        return d;
    }
    void Found(std::initializer_list<CDevice*> hosts) {
        // Stores a copy of the session info as it is now, so places taken later don't change what
        // searches return. Repeated calls append.
        for (CDevice* d : hosts) found.push_back(d->handler().GetSessionInfo());
    }

    // A frame of the world in which the lobby's answers to searches and
    // publishes are the test's, then the query service's poll.
    void Pump() {
        // The hold is on for the frame alone, so that its requests can be sorted below before any
        // is answered.
        desk.hold = true;
        Frame();
        desk.hold = false;
        std::deque<CLobbyDesk::SRequest> rest;
        for (const CLobbyDesk::SRequest& r : desk.held) {
            if (r.task == 5) {
                ++searches;
                if (search == ESearch::kHold) {
                    // A held search gets no reply and isn't put back on the desk either, so its
                    // query stays open for as many frames as the test needs.
                    heldSearches.push_back(r);
                } else if (search == ESearch::kRefuse) {
                    EXPECT_TRUE(server.sendData(1, Wire().u64(r.transaction).u32(searchError).bytes));
                } else {
                    Wire records;
                    // The records go into one reply, back to back, in the order of found. An empty
                    // found still gives a reply, with a count of 0.
                    for (const CSessionMatchMakingInfo& info : found) records.append(FoundWire(info));
                    EXPECT_TRUE(
                        server.sendData(1, taskwire::RecordsReply(r.transaction, u32(found.size()), records).bytes));
                }
            } else if (r.task == 1 && publishError) {
                // Reached only with a nonzero publishError. At 0 a publish falls through to rest
                // and the desk answers it as usual.
                EXPECT_TRUE(server.sendData(1, Wire().u64(r.transaction).u32(publishError).bytes));
            } else {
                rest.push_back(r);
            }
        }
        // Leaves the desk only the requests not dealt with above, so Release doesn't touch a
        // search that was already answered or held.
        desk.held = rest;
        desk.Release();
        matchmaking.Update(1.0f / 60.0f);
    }
    // The lobby answers in order: held searches get their (empty) answers
    // before anything after them is answered.
    void ReleaseSearches() {
        for (const CLobbyDesk::SRequest& r : heldSearches)
            EXPECT_TRUE(server.sendData(1, taskwire::RecordsReply(r.transaction, 0).bytes));
        // Emptied so that a second call can't answer the same transactions again. The search mode
        // is unchanged: under kHold the next searches are held too.
        heldSearches.clear();
    }
    // What the owner's update does each frame after the services'.
    void Signal() {
        if (!agent) return;
        agent->Signal(0x51);
        // Adds a state only when it differs from the last one: idle, idle, match_query gives two
        // entries. A state entered and left within a single signal is not seen. back() relies on
        // the entry MakeAgent put in.
        if (path.back() != State()) path.push_back(State());
    }
    void Step() {
        Pump();
        Signal();
    }
    // Checks done before each step and once more after the last, so a condition that already holds
    // costs no frame and one met by the final step still counts. The default 3000 frames are 50
    // seconds of query service time at 1/60 each.
    template <class Done>
    bool Run(Done done, int frames = 3000) {
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            Step();
        }
        return done();
    }
    // Sees the state only between steps, so it suits states the agent rests in. For one it may
    // pass through within a signal, path is no help either.
    bool RunTo(const char* state, int frames = 3000) {
        return Run([&] { return State() == state; }, frames);
    }
    // The agent sits in the state and the device's session with it.
    bool Settled(const char* state, u32 session, int frames = 3000) {
        // Both conditions must hold at the same check, because the agent and the session may
        // change in different frames.
        return Run([&] { return State() == state && me->handler().GetState() == session; }, frames);
    }

    // The matchmaking records handed to the event log since the last call.
    std::vector<SRecord> Records() {
        PodArray<IObject*> records;
        directory->Collect(Telemetry::kSinkEventLog, records);
        std::vector<SRecord> out;
        for (u32 i = 0; i < records.Count(); ++i) {
            Json::Value v;
            EXPECT_TRUE(PropertySerialiser::WriteJson(records[i], nullptr, v, true));
            // A record of neither kind is still added, with an empty type, so an unexpected
            // message makes the comparison fail instead of vanishing.
            SRecord r;
            if (v.isMember("CMatchMakingJoinTelemetryMessage")) {
                const Json::Value& j = v["CMatchMakingJoinTelemetryMessage"];
                r.type = "join";
                r.result = j["result"].asString();
                r.failedAttempts = j["failedAttempts"].asUInt();
                r.sessionName = j["matchMakingSessionName"].asString();
            } else if (v.isMember("CMatchMakingHostTelemetryMessage")) {
                const Json::Value& h = v["CMatchMakingHostTelemetryMessage"];
                r.type = "host";
                r.result = h["result"].asString();
                r.sessionState = h["SessionState"].asString();
                r.sessionAction = h["SessionAction"].asString();
                r.errorText = h["ErrorText"].asString();
            }
            out.push_back(r);
        }
        // Comes after the loop, once the collected pointers are no longer needed, and lets the
        // next call start with newer records.
        directory->Acknowledge(Telemetry::kSinkEventLog);
        return out;
    }

    void OnQueryEvent(u32, u32 kind, u32, uptr value) {
        // PayloadAs gives null when the event carries another kind of payload, and such events are
        // skipped.
        if (const auto* p = PayloadAs<CEventDataMatchMakingQueryResult>(kind, value)) queryResults.push_back(p->GetResult());
    }

    std::unique_ptr<ServiceRegistry> registry;
    CloudConfig telemetryConfig{"MatchAgentTelemetryConfig"};
    CTelemetryConfigListener telemetryListener;
    // A plain owning pointer: TearDown deletes it by hand, between removing the listener and
    // dropping the registry.
    TelemetryDirectory* directory = nullptr;
    CMatchMakingService matchmaking;
    CDevice* me = nullptr;
    COwner owner;
    // Declared after owner, so even without TearDown it would be destroyed before the contexts it
    // points to.
    std::unique_ptr<CAsyncMatchAgent_GameType> agent;
    // The states the agent went through, as sampled after every signal.
    std::vector<std::string> path;

    ESearch search = ESearch::kAnswer;
    u32 searchError = 0;
    std::vector<CSessionMatchMakingInfo> found;
    std::vector<CLobbyDesk::SRequest> heldSearches;
    // Counts a search when the desk hands it over, whether it is then answered, refused or held.
    int searches = 0;
    u32 publishError = 0;
    // The statuses of every "event matchmaking query".
    std::vector<u32> queryResults;
};

}  // namespace agenttest
