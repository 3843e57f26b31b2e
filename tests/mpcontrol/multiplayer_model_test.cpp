// The session entry's model and contexts: what the agent's four contexts do
// to the model, the query built by the generator, the results and their
// filter, the cancel callback, and which agent news become events.
#include "tests/mpcontrol/multiplayer_world.h"

#include "core/type/object_cast.h"
#include "multiplayer/matchmaking/match_agent_states.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace mpcontrol;

// Each test begins with one started session whose request is still pending, then calls the entry's
// contexts by hand and reads the effect back from the entry's model. No test steps the world after
// set-up, so what changes comes from the calls in the test body. The helpers mark each record with
// a channel number, which lets a test tell records apart and check their order as plain integers.
CSessionMatchMakingInfo Info(i32 channel, f32 sort0 = 0.0f) {
    CSessionMatchMakingInfo info(3, 1);
    info.SetChannel(channel);
    info.SetSort(0, sort0);
    return info;
}

// Channels run upwards from firstChannel, so a record's channel gives its index: List(16) holds
// 100 to 115.
CMatchMakingResultList List(u32 count, i32 firstChannel = 100) {
    CMatchMakingResultList list;
    for (u32 i = 0; i < count; ++i) list.PushBack(Info(firstChannel + i32(i)));
    return list;
}

// Keeps the list's order, so one comparison checks count, identity and order together.
std::vector<i32> Channels(const CMatchMakingResultList& list) {
    std::vector<i32> out;
    for (const CSessionMatchMakingInfo& info : list) out.push_back(info.GetChannel());
    return out;
}

class MultiplayerModel : public MultiplayerWorld {
protected:
    void SetUp() override {
        MultiplayerWorld::SetUp();
        controller->Activate();
        // Request() carries channel 7, the number the tests look for later; Size(10) is 10 open
        // places and none reserved.
        ASSERT_TRUE(controller->StartSession(Request(), kUser, Size(10), kKey));
        entry = Entry();
        // Fatal because the tests dereference entry unchecked; gtest skips the test body when
        // SetUp fails fatally.
        ASSERT_NE(entry, nullptr);
    }
    // Found by key in the controller and not owned here.
    MultiplayerSessionEntry* entry = nullptr;
};

TEST_F(MultiplayerModel, TheRequestContextMovesThePendingRequestToTheCurrentOne) {
    CMultiplayerModel& model = entry->m_model;
    multiplayer::CRequestContext& request = entry->m_requestContext;
    ASSERT_TRUE(request.HasPendingRequest());
    // Comparing addresses shows that the context hands out the model's own request, not a copy.
    EXPECT_EQ(&request.GetPendingRequest(), &model.GetPendingRequest());
    EXPECT_FALSE(model.HasCurrentRequest()) << "the agent's first tick reset it";
    // Must come before the clear: the argument refers to the model's pending request, which the
    // clear resets. The other way round, channel 0 would become active instead of 7.
    request.SetActiveRequest(request.GetPendingRequest());
    request.ClearPendingRequest();
    EXPECT_FALSE(model.HasPendingRequest());
    EXPECT_EQ(model.GetPendingRequest().m_info.GetChannel(), 0) << "reset to the default";
    ASSERT_TRUE(model.HasCurrentRequest());
    EXPECT_EQ(request.GetActiveRequest().m_info.GetChannel(), 7);
    EXPECT_EQ(&entry->m_sessionContext.GetHostRequest(), &model.GetCurrentRequest());
    EXPECT_EQ(*entry->m_sessionContext.GetSessionKey(), kKey);
    EXPECT_EQ(*entry->m_queryContext.GetSessionKey(), kKey);
    EXPECT_STREQ(entry->m_sessionContext.GetSessionName().c_str(), "_QBTVMP");
    // Going idle drops the current request too, so its channel falls from 7 back to 0.
    request.OnIdle();
    EXPECT_FALSE(model.HasCurrentRequest());
    EXPECT_EQ(model.GetCurrentRequest().m_info.GetChannel(), 0);

    // Each context answers its own registered class, a kind of the agent's.
    const struct {
        const IObject* context;
        const char* name;
        const CTypeInfo* parent;
    } types[] = {
        {&entry->m_requestContext, "CMultiplayerModel::CRequestContext", &multiplayer::CRequestContext::s_TypeInfo},
        {&entry->m_queryContext, "CMultiplayerModel::CQueryContext", &multiplayer::CMatchMakingQueryContext::s_TypeInfo},
        {&entry->m_sessionContext, "CMultiplayerModel::CSessionContext", &multiplayer::CSessionContext::s_TypeInfo},
        {&entry->m_cancelContext, "CMultiplayerModel::CCancelContext", &multiplayer::CCancelContext::s_TypeInfo},
    };
    for (const auto& t : types) {
        SCOPED_TRACE(t.name);
        EXPECT_STREQ(t.context->GetTypeInfo()->Name(), t.name);
        EXPECT_TRUE(t.context->GetTypeInfo()->IsKindOf(t.parent->NameHash()));
    }
    // The negative case: an IsKindOf that accepted everything would pass the loop above.
    EXPECT_FALSE(entry->m_requestContext.GetTypeInfo()->IsKindOf(multiplayer::CCancelContext::s_TypeInfo.NameHash()));
}

TEST_F(MultiplayerModel, TheQueryIsTheGeneratorsAndItsIdIsWrittenOnlyWhenBuilt) {
    CFixedString<32> name;
    // 99 differs from the algorithm's id, 7, so a write to id shows.
    u32 id = 99;
    CMatchMakingSearchParams query;
    ASSERT_TRUE(entry->m_queryContext.GetQuery(name, id, query));
    EXPECT_EQ(id, kAlgorithmId);
    EXPECT_STREQ(name.c_str(), "versus");
    EXPECT_EQ(query.m_versionMajor, 3u);
    // The query takes its channel from the request and, below, its sort value from the algorithm's
    // clientvalue of 5.
    EXPECT_EQ(query.m_criteria[3], 7) << "the channel";
    EXPECT_EQ(query.m_sortValue[0], 5.0f);

    // An algorithm that does no search builds no query: the id stays.
    ASSERT_NO_FATAL_FAILURE(LoadAlgorithm(R"(<Attribute name="Skill" weighting="1"/>)", R"(<WeightedRandom doQuery="false"/>)"));
    // Set again because the successful call above left 7 here.
    id = 99;
    EXPECT_FALSE(entry->m_queryContext.GetQuery(name, id, query));
    EXPECT_EQ(id, 99u);
}

TEST_F(MultiplayerModel, ResultsAreStoredWholeClearedAndFilteredIntoACopy) {
    CMultiplayerModel& model = entry->m_model;
    multiplayer::CMatchMakingQueryContext& query = entry->m_queryContext;
    EXPECT_EQ(query.GetQueryResults(), &model.GetResults());
    query.SetQueryResults(List(16));
    ASSERT_EQ(model.GetResults().Count(), 16u);
    EXPECT_EQ(model.GetResults()[15].GetChannel(), 115) << "copied whole";
    // An empty list replaces the 16 stored records; results are not appended.
    query.SetQueryResults(CMatchMakingResultList());
    EXPECT_EQ(model.GetResults().Count(), 0u);
    // Stored first so that the zero count below can only come from OnQueryStarting.
    query.SetQueryResults(List(3));
    query.OnQueryStarting();
    EXPECT_EQ(model.GetResults().Count(), 0u) << "a new search starts from none";

    // The algorithm's sort: a fixed 5 with a limit of 1; every session out
    // of it is moved to the end (the chances are 1).
    ASSERT_NO_FATAL_FAILURE(LoadAlgorithm(R"(<Attribute name="Skill" weighting="1" limitdelta="1" clientvalue="5"/>)"));
    CMatchMakingResultList in;
    // Distances from 5 are 4, 0.5, 5 and 0.5. Channels 2 and 4 are within the limit of 1 and stay
    // in front; 1 and 3 go to the end in their old order, giving 2, 4, 1, 3.
    in.PushBack(Info(1, 9.0f));
    in.PushBack(Info(2, 5.5f));
    in.PushBack(Info(3, 0.0f));
    in.PushBack(Info(4, 4.5f));
    // Starts with channels 50 and 51, which must be gone afterwards: the filter replaces the
    // output's contents.
    CMatchMakingResultList out = List(2, 50);
    EXPECT_TRUE(query.FilterQueryResults(out, in));
    EXPECT_EQ(Channels(out), (std::vector<i32>{2, 4, 1, 3}));
    EXPECT_EQ(Channels(in), (std::vector<i32>{1, 2, 3, 4})) << "the input is left as it was";
    // Empty input still counts as success, and it empties the four records left in out.
    EXPECT_TRUE(query.FilterQueryResults(out, CMatchMakingResultList()));
    EXPECT_EQ(out.Count(), 0u);
}

TEST_F(MultiplayerModel, CancelCallsTheHandlerSetOnlyWhileOneIsSet) {
    CMultiplayerModel& model = entry->m_model;
    // The idle agent holds no handler.
    EXPECT_FALSE(model.HasCancelCallback());
    // With no handler set this must simply return; there is no result to check.
    model.Cancel();
    struct SCancels {
        u32 count = 0;
        bool Cancel() { return ++count != 0; }
    } cancels;
    // The callback points at a local object, so it has to be cleared before the test body ends, as
    // TearDown shuts the controller down after that.
    entry->m_cancelContext.SetCancelHandler(CMultiplayerModel::CancelCallback(&cancels, &SCancels::Cancel));
    model.Cancel();
    // A second call shows that cancelling does not use the handler up.
    model.Cancel();
    EXPECT_EQ(cancels.count, 2u);
    entry->m_cancelContext.ClearCancelHandler();
    model.Cancel();
    EXPECT_EQ(cancels.count, 2u);
}

TEST_F(MultiplayerModel, OnlyTheAgentsCodesOneToThreeBecomeEvents) {
    CMultiplayerEvents heard;
    const struct {
        u32 code;
        const char* event;
    } cases[] = {
        {0, nullptr},
        {1, MultiplayerSessionEvents::kConnected},
        {2, MultiplayerSessionEvents::kDisconnected},
        {3, MultiplayerSessionEvents::kFailed},
        {4, nullptr},
        {0xFFFFFFFFu, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Dropped for each code, so the size check counts only this code's events.
        heard.seen.clear();
        // The result is checked with no step in between, so the event has to be heard before this
        // call returns.
        entry->OnAgentNotification(c.code);
        if (!c.event) {
            EXPECT_TRUE(heard.seen.empty());
            continue;
        }
        // Fatal because the lines below read the first element.
        ASSERT_EQ(heard.seen.size(), 1u);
        EXPECT_EQ(heard.seen[0].event, c.event);
        EXPECT_EQ(heard.seen[0].sessionKey, kKey);
        EXPECT_EQ(heard.seen[0].type, "CMultiplayerEventDataSession");
    }
}

}  // namespace
