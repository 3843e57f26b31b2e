/*
 * Posts onboarding and schedule events through the global event manager and checks what a
 * CEPGDisplay makes of them: its active flag, its starting channel id and the option list it
 * builds from both. The fixture's helpers post one event and dispatch it at once, so the next
 * expectation already sees the effect. The event manager is shared by the whole process, while
 * each test creates its own display and so begins from the initial state.
 */
#include "channel/epg_display.h"

#include "core/event/event_manager.h"
#include "game/payload/ui_payloads.h"

#include <gtest/gtest.h>

namespace {

class EPGDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The manager outlives a single test, so it is initialised by whichever test runs first
        // and left as it is by the others.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
    }
    static void Started(i32 channel) {
        CEventDataOnboardingEntered e;
        e.m_iChannelId = channel;
        EventManager::Instance().Post(CEventName(CEPGDisplay::kOnboardingStarted), SEventArg::Payload(&e));
        // The payload is a local passed by address; dispatching before the return keeps it alive
        // while the handlers run.
        EventManager::Instance().Dispatch();
    }
    static void Plain(const char* name) {
        EventManager::Instance().Post(CEventName(name), SEventArg());
        EventManager::Instance().Dispatch();
    }
    // Checks the onboarding flag of each option on the way and returns the ids in option order, so
    // a comparison with the result covers filtering and order together.
    static std::vector<i32> Ids(const std::vector<CEPGDisplay::SOption>& options, bool onboarding) {
        std::vector<i32> ids;
        for (const auto& o : options) {
            EXPECT_EQ(o.onboarding, onboarding) << o.channelId;
            ids.push_back(o.channelId);
        }
        return ids;
    }
    // Channels 1 and 2 are regular, 7, 8 and 9 onboarding ones.
    const std::vector<CEPGDisplay::SChannel> channels = {{1, false}, {7, true}, {2, false}, {8, true}, {9, true}};
};

TEST_F(EPGDisplayTest, TheOnboardingEventsKeepTheFlagAndTheStartingChannel) {
    CEPGDisplay d;
    EXPECT_FALSE(d.IsOnboardingActive());
    EXPECT_EQ(d.GetOnboardingChannelId(), -1);
    struct SStep {
        const char* what;
        i32 channel;  // for a start
        bool active;
        i32 id;
    } steps[] = {
        {CEPGDisplay::kOnboardingEnded, 0, false, -1},   // an end before any start changes nothing
        {CEPGDisplay::kScheduleLoaded, 0, false, -1},
        {CEPGDisplay::kOnboardingStarted, 7, true, 7},
        {CEPGDisplay::kOnboardingStarted, 8, true, 8},    // a second start replaces the id
        {CEPGDisplay::kScheduleLoaded, 0, true, 8},
        {CEPGDisplay::kOnboardingEnded, 0, false, 8},     // the id stays
        {CEPGDisplay::kOnboardingStarted, -1, true, -1},  // no first channel configured
    };
    for (const SStep& s : steps) {
        // This compares addresses, not text. It works because the table rows use the same
        // constant; a row with an equal literal could take the Plain branch and lose its channel.
        if (s.what == CEPGDisplay::kOnboardingStarted) Started(s.channel);
        else Plain(s.what);
        EXPECT_EQ(d.IsOnboardingActive(), s.active) << s.what << " " << s.channel;
        EXPECT_EQ(d.GetOnboardingChannelId(), s.id) << s.what << " " << s.channel;
    }
    // A start whose payload is of another class still starts, keeping the id.
    CEventDataSpinnerShow other;
    // Clears the flag first, so the true expected below can only come from the start with the
    // foreign payload.
    Plain(CEPGDisplay::kOnboardingEnded);
    EventManager::Instance().Post(CEventName(CEPGDisplay::kOnboardingStarted), SEventArg::Payload(&other));
    EventManager::Instance().Dispatch();
    EXPECT_TRUE(d.IsOnboardingActive());
    EXPECT_EQ(d.GetOnboardingChannelId(), -1);
}

TEST_F(EPGDisplayTest, OptionsFollowTheStateAtEachPopulation) {
    CEPGDisplay d;
    EXPECT_EQ(Ids(d.PopulateOptions(channels), false), (std::vector<i32>{1, 2}));
    Started(8);
    EXPECT_EQ(Ids(d.PopulateOptions(channels), true), (std::vector<i32>{7, 9})) << "the starting channel is left out";
    Plain(CEPGDisplay::kOnboardingEnded);
    EXPECT_EQ(Ids(d.PopulateOptions(channels), false), (std::vector<i32>{1, 2}));
}

TEST_F(EPGDisplayTest, ALaterDisplayStartsAfreshAndAGoneOneHearsNothing) {
    // Dispatched before any display of this test exists, so the 9 below is the first start that d
    // can hear.
    Started(7);
    {
        CEPGDisplay d;
        Started(9);
        EXPECT_TRUE(d.IsOnboardingActive());
    }
    CEPGDisplay later;
    EXPECT_FALSE(later.IsOnboardingActive()) << "created while onboarding runs, still initial";
    EXPECT_EQ(later.GetOnboardingChannelId(), -1);
    Plain(CEPGDisplay::kOnboardingEnded);  // a destroyed display must not be called
    EXPECT_FALSE(later.IsOnboardingActive());
}

}  // namespace
