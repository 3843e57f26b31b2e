// The options model on the real event manager, with the real option
// classes: what it keeps of whom, for how long, and what it drops.
#include "multiplayer/options_model.h"

#include "core/event/event_manager.h"
#include "telemetry/records/guitar_modifier_change.h"
#include "telemetry/records/online_records.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds an OptionsModel only through events posted to the shared EventManager and reads back what
// it kept with its find calls. The helpers build a payload, post it and let it go, so what the
// model answers afterwards is its own state. Initialise has to come before the first post, and
// Shutdown ends both the listening and the stored entries. The model is new for each test, while
// the manager may already have served others.
class OptionsModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The manager is one per process and outlives the fixture, so it is initialised only if
        // nothing has done so yet.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        model.Initialise(nullptr);
    }
    // Also runs after the test that shuts the model down itself, so Shutdown has to accept a
    // second call.
    void TearDown() override { model.Shutdown(); }

    static void Post(const char* event, IObject& payload) {
        // The event carries the payload's address and the callers pass locals, so a listener that
        // wants the data later must copy it before Post returns.
        EventManager::Instance().Post(CEventName(event), SEventArg::Payload(&payload));
    }
    static void Player(const char* event, u64 id) {
        CMultiplayerEventDataPlayer p;
        p.m_tPlayer.m_userId.m_uId = id;
        Post(event, p);
    }
    static void Modifiers(const char* event, u64 id, u32 vantaSection) {
        CEventDataGuitarModifierChange c;
        c.m_uOnlinePlayerID = id;
        c.m_uVantaSection = vantaSection;
        Post(event, c);
    }
    // The vanta-section level kept for the player, or -1.
    i64 Level(u64 id) const {
        const auto* o = model.FindUserOption<CEventDataGuitarModifierChange>(id);
        // Widened to i64 so that -1 for nothing kept cannot be confused with a u32 level.
        return o ? i64(o->m_uVantaSection) : -1;
    }

    OptionsModel model;
};

TEST_F(OptionsModelTest, APeersOptionNeedsAJoinedPlayerALocalChangeAddsItsPlayer) {
    Modifiers(OptionsModel::kOptionReceived, 5, 2);
    EXPECT_EQ(Level(5), -1) << "received before the player joined: dropped";
    EXPECT_EQ(model.FindUser(5), nullptr);
    Player(OptionsModel::kPlayerJoin, 5);
    ASSERT_NE(model.FindUser(5), nullptr);
    EXPECT_EQ(Level(5), -1) << "joined with no options";
    Modifiers(OptionsModel::kOptionReceived, 5, 2);
    EXPECT_EQ(Level(5), 2);
    Modifiers(OptionsModel::kOptionChanged, 9, 4);
    EXPECT_EQ(Level(9), 4) << "the local game's change makes the entry";
    EXPECT_EQ(Level(5), 2);
}

TEST_F(OptionsModelTest, TheLatestOptionOfAKindReplacesTheEarlierAndOtherKindsStay) {
    Player(OptionsModel::kPlayerJoin, 5);
    CEventDataSortValueDetails sort;
    sort.m_uOnlinePlayerID = 5;
    sort.m_uPlayerCount = 3;
    Post(OptionsModel::kOptionReceived, sort);
    Modifiers(OptionsModel::kOptionReceived, 5, 2);
    // Held by value across the next post: level 3 must arrive as a new object in the entry, not be
    // written over the one holding level 2.
    const UserOptions::Option held = model.FindEntry(CEventDataGuitarModifierChange::s_TypeInfo.NameHash().Value(), 5);
    ASSERT_NE(held, nullptr);
    Modifiers(OptionsModel::kOptionReceived, 5, 3);
    EXPECT_EQ(Level(5), 3);
    EXPECT_EQ(static_cast<const CEventDataGuitarModifierChange&>(*held).m_uVantaSection, 2u)
        << "a reference taken earlier keeps the replaced option";
    const auto* kept = model.FindUserOption<CEventDataSortValueDetails>(5);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->m_uPlayerCount, 3u);
    sort.m_uPlayerCount = 8;
    EXPECT_EQ(kept->m_uPlayerCount, 3u) << "the model keeps its own copy, not the poster's object";
    EXPECT_EQ(model.FindUserOption<CEventDataGuitarModifierChange>(6), nullptr) << "unknown player";
}

// The option is filed under the player it names, not under whoever sent it.
TEST_F(OptionsModelTest, OnlyKeptKindsOfOptionPayloadsAreStored) {
    Player(OptionsModel::kPlayerJoin, 5);
    CEventDataRivalsPairList pairs;
    pairs.m_uOnlinePlayerID = 5;
    Post(OptionsModel::kOptionReceived, pairs);
    Post(OptionsModel::kOptionChanged, pairs);
    EXPECT_EQ(model.FindUserOption<CEventDataRivalsPairList>(5), nullptr) << "a one-shot kind";
    CMultiplayerEventDataPlayer notAnOption;
    notAnOption.m_tPlayer.m_userId.m_uId = 5;
    Post(OptionsModel::kOptionChanged, notAnOption);
    EXPECT_EQ(model.FindUserOption(CMultiplayerEventDataPlayer::s_TypeInfo.NameHash().Value(), 5), nullptr);
    // These arguments hold a bare number where a payload would be, so the handlers must not read 5
    // or 7 as an object or as a player's id.
    EventManager::Instance().Post(CEventName(OptionsModel::kOptionChanged), SEventArg{0, 0, uptr(5)});
    EventManager::Instance().Post(CEventName(OptionsModel::kPlayerJoin), SEventArg{0, 0, uptr(7)});
    EXPECT_EQ(model.FindUser(7), nullptr) << "a join without a player record";
    CEventDataGuitarModifierChange alone;
    alone.m_uOnlinePlayerID = 5;
    Post(OptionsModel::kPlayerJoin, alone);
    EXPECT_EQ(Level(5), -1) << "an option on the join event is not a player";
}

TEST_F(OptionsModelTest, LeavingForgetsThatPlayerOnlyAndShutdownStopsListening) {
    for (u64 id : {5u, 6u}) {
        Player(OptionsModel::kPlayerJoin, id);
        Modifiers(OptionsModel::kOptionReceived, id, u32(id));
    }
    Player(OptionsModel::kPlayerJoin, 5);
    EXPECT_EQ(Level(5), 5) << "joining again keeps the options";
    Player(OptionsModel::kPlayerLeave, 5);
    EXPECT_EQ(model.FindUser(5), nullptr);
    EXPECT_EQ(Level(5), -1);
    EXPECT_EQ(Level(6), 6);
    Player(OptionsModel::kPlayerJoin, 5);
    EXPECT_EQ(Level(5), -1) << "back again, with nothing from before";
    model.Shutdown();
    EXPECT_EQ(Level(6), -1);
    // A change, not a received option, because a change would make an entry even for a player the
    // model does not know; -1 therefore shows that the event was not heard.
    Modifiers(OptionsModel::kOptionChanged, 6, 2);
    EXPECT_EQ(Level(6), -1) << "no longer listening";
}

TEST_F(OptionsModelTest, DescribeNamesTheOptionsWithinTheLimit) {
    Player(OptionsModel::kPlayerJoin, 5);
    Modifiers(OptionsModel::kOptionReceived, 5, 1);
    const UserOptions* one = model.FindUser(5);
    ASSERT_NE(one, nullptr);
    const std::string name = "CEventDataGuitarModifierChange";
    // The name has 30 characters and the separator 2. A limit of 32 just holds both, 31 leaves
    // only the ellipsis, and a capacity of 11 cuts the text to 10 characters plus the terminator,
    // although the limit of 100 would allow more.
    const struct {
        u32 capacity, limit;
        std::string text;
    } cases[] = {
        {128, 100, name + ", "},
        {128, u32(name.size()) + 2, name + ", "},
        {128, u32(name.size()) + 1, "..."},
        {11, 100, name.substr(0, 10)},  // the buffer's own size
    };
    for (const auto& c : cases) {
        char text[128] = "stale";
        one->Describe(text, c.capacity, ", ", c.limit);
        EXPECT_EQ(std::string(text), c.text) << c.capacity << " " << c.limit;
    }
    // Two names, neither of which fits: only the ellipsis.
    CEventDataSortValueDetails sort;
    sort.m_uOnlinePlayerID = 5;
    Post(OptionsModel::kOptionReceived, sort);
    char text[128];
    model.FindUser(5)->Describe(text, sizeof(text), ", ", 20);
    EXPECT_EQ(std::string(text), "...");
    // The first fits, the second does not: the ellipsis after the first.
    model.FindUser(5)->Describe(text, sizeof(text), "|", 40);
    // The names take 30 and 26 characters, so whichever comes first fits in 40 with the separator
    // and the ellipsis (34 or 30), but both together do not. Only the ending is checked, so the
    // order of the kinds stays open.
    const std::string s(text);
    ASSERT_GE(s.size(), 4u);
    EXPECT_EQ(s.substr(s.size() - 4), "|...");
    EXPECT_LE(s.size(), 40u);
}

}  // namespace
