// The reward system's song-start and channel-start resets over the booted
// game (its primary user owns the track-rewards session) and the real
// telemetry bridge, and the season-end element's lifetime of listening.
#include "game/rules/player_reward_system.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "telemetry/sessions/score_telemetry_bridge.h"
#include "tests/game_object/game_fixture.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using S = CPlayerRewardSystem;

// A part of a reward system the progression layer did not equip.
CRewardRequestElement& Bare(CPlayerRewardSystem& rewards, u32 part) {
    // The lookup is by part number and class together. The check is an EXPECT because gtest's
    // fatal asserts cannot be used in a function that returns a value.
    auto* e = rewards.GetPart<CRewardRequestElement>(part);
    EXPECT_NE(e, nullptr) << part;
    return *e;
}

// The real bridge behind a watcher of the instrument value: each write of
// the value is seen with the reward system's elements as they are then.
class CWatchedBridge final : public IScoreTelemetry, public IScoreTelemetryMirror {
public:
    // Session calls are passed straight on, so sessions open and close as they do with the plain
    // bridge.
    void PostSessionData(u32 user, const char* s, const char* sub, u32 end) override {
        bridge.PostSessionData(user, s, sub, end);
    }
    void OpenSession(u32 user, const char* s) override { bridge.OpenSession(user, s); }
    void CloseSession(u32 user, const char* s) override { bridge.CloseSession(user, s); }
    void ItemRegistered(u32 user, const char* s, const char* n, bool r) override { bridge.ItemRegistered(user, s, n, r); }
    // The one call that is not forwarded. For the instrument value this object offers itself as
    // the mirror, so that writes arrive in OnSet; items of other names get no mirror.
    IScoreTelemetryMirror* MirrorEnumItem(u32, const char*, const char* name, ValueNameFn) override {
        return std::string(name) == CRewardTelemetryProvider::kName ? this : nullptr;
    }
    void* CreateSessionContext(u32 user, const char* s, const char* sub) override {
        return bridge.CreateSessionContext(user, s, sub);
    }
    const char* GetSessionContextId(void* c) override { return bridge.GetSessionContextId(c); }
    void ReleaseSessionContext(void* c) override { bridge.ReleaseSessionContext(c); }
    bool FindReaderIds(u32 user, const char* s, const char* n, u32* ids, u32 capacity, u32& count) override {
        return bridge.FindReaderIds(user, s, n, ids, capacity, count);
    }

    // The interface has one overload for each value type. The instrument is a u32, so the other
    // overloads have nothing to record.
    void OnSet(i32) override {}
    void OnSet(i64) override {}
    void OnSet(u64) override {}
    void OnSet(f32) override {}
    void OnSet(const char*) override {}
    // Takes the snapshot during the write itself, which is what lets a test tell whether the
    // elements were emptied before or after it. An element with both flags set and index 40 reads
    // "1140 ", an empty one "00-1 ". With nothing watched, only the value is noted.
    void OnSet(u32 v) override {
        std::string state;
        if (watched)
            for (u32 i = 0; i < S::kElements; ++i) {
                const CRewardCacheElement* e = watched->GetElement(i);
                state += std::to_string(e->m_bFirstFlag) + std::to_string(e->m_bSecondFlag) +
                         std::to_string(e->m_iIndex) + " ";
            }
        writes.push_back(std::to_string(v) + ": " + state);
    }

    CScoreTelemetryBridge bridge;
    // Not owned. A test clears it before the reward system it points to is destroyed.
    CPlayerRewardSystem* watched = nullptr;
    std::vector<std::string> writes;
};

class RewardSystemResets : public GameFixture {
protected:
    // Not zero, so that a user number left at its default cannot pass for the primary user.
    static constexpr u32 kPrimary = 2;
    void SetUp() override {
        GameFixture::SetUp();
        // Installed before the game boots, so that whatever boot and sign-in send to telemetry
        // already passes through the watcher.
        IScoreTelemetry::Install(&telemetry);
        CGame& game = Booted();
        EventManager::Instance().Post(CEventName("EVENT_USER_SIGNED_IN"), SEventArg{1, 0, kPrimary});
        // The sign-in takes effect when the queue is dispatched; only then is user 2 the primary
        // user.
        EventManager::Instance().Dispatch();
        ASSERT_EQ(game.GetPrimaryUser(), i32(kPrimary));
    }
    void TearDown() override {
        // The installed pointer refers to a member of this fixture, so it is withdrawn before the
        // fixture object goes.
        IScoreTelemetry::Install(nullptr);
        GameFixture::TearDown();
    }
    // A reward system of a player of the user; registered for the primary user.
    std::unique_ptr<CPlayerRewardSystem> Make(CPlayer& player, u32 user) {
        player.AddComponent(new CPlayerDataUserID(&player, user, user, 100 + user));
        return std::make_unique<CPlayerRewardSystem>(&player);
    }
    static void Post(const char* event) {
        EventManager::Instance().Post(CEventName(event), EventArgNone);
        EventManager::Instance().Dispatch();
    }
    // One entry per reader, in the order the ids were given; 1 means that the reader has a change
    // it has not taken yet.
    static std::vector<u32> Flags(CRewardTelemetryProvider& item) {
        std::vector<u32> flags;
        for (u32 i = 0; i < item.GetReaderCount(); ++i) flags.push_back(item.GetReader(i).flag);
        return flags;
    }

    CWatchedBridge telemetry;
};

TEST_F(RewardSystemResets, ASongStartResetsTheRegisteredInstrumentAndTellsEveryListener) {
    // The instrument is raised to 3 before the song starts. A registered system must bring it back
    // to 1 and flag every reader, while an unregistered one must keep both the 3 and its flags.
    const struct {
        const char* what;
        u32 user;
        std::vector<u32> readers;
        bool firstAlreadyTold;
        u32 value;
        std::vector<u32> flags;
    } cases[] = {
        {"registered, without listeners", kPrimary, {}, false, 1, {}},
        {"registered, one listener told before, one not", kPrimary, {4, 9}, true, 1, {1, 1}},
        {"registered, neither told", kPrimary, {4, 9}, false, 1, {1, 1}},
        {"not registered: nothing is touched", 5, {4, 9}, true, 3, {1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CPlayer player(false);
        auto rewards = Make(player, c.user);
        CRewardTelemetryProvider& item = rewards->Telemetry();
        ASSERT_EQ(item.IsRegistered(), c.user == kPrimary);
        // With no readers the count is 0, and the pointer passed may then be null.
        item.TakeIds(c.readers.data(), u32(c.readers.size()));
        item.Set(RewardInstrument::kTouchGuitar);  // as the update raises it
        // Each reader takes the change just made, so all flags are 0 before the case is set up
        // further.
        for (u32 id : c.readers) item.TakeChanged(id);
        // Setting the same value again still raises both flags, and reader 9 then takes its own.
        // For readers 4 and 9 this leaves 1 and 0, which is exactly what the unregistered case
        // must still show after the song start.
        if (c.firstAlreadyTold) {
            item.Set(RewardInstrument::kTouchGuitar);
            item.TakeChanged(9);
        }
        rewards->MarkBoostPrimeMessageSent();

        Post("EVENT_SONG_BEGIN");
        EXPECT_EQ(item.Get(), c.value);
        EXPECT_EQ(Flags(item), c.flags);
        // This holds for the unregistered case too: the message mark is cleared whether or not the
        // instrument is touched.
        EXPECT_FALSE(rewards->IsBoostPrimeSent()) << "the boost prime message may go again";
        // The elements are a song start's business no more than the payload.
        EXPECT_EQ(rewards->GetElement(S::kPartEndOfSongXp)->m_iIndex, 1);
    }
}

TEST_F(RewardSystemResets, EitherChannelStartEmptiesTheSevenElementsBeforeTheInstrumentIsSet) {
    // Each event gets its own player and reward system, so the second cannot pass on the work of
    // the first.
    for (const char* start : {"EVENT_GAMEMODE_QBTV_STARTED", "EVENT_GAMEMODE_QBTV_ONDEMAND_STARTED"}) {
        SCOPED_TRACE(start);
        CPlayer player(false);
        auto rewards = Make(player, kPrimary);
        ASSERT_TRUE(rewards->Telemetry().IsRegistered());
        // Every element holds a result; the request parts hold request details.
        for (u32 i = 0; i < S::kElements; ++i) {
            CRewardCacheElement* e = rewards->GetElement(i);
            e->m_bFirstFlag = true;
            e->m_bSecondFlag = true;
            // The indices run from 40 to 46, all different from the -1 of an empty element.
            e->m_iIndex = 40 + i32(i);
        }
        CRewardRequestElement& show = Bare(*rewards, S::kPartPremiumShowStart);
        CRewardRequestElement& match = Bare(*rewards, S::kPartMatchResult);
        // Details are placed in a second record and in a later argument slot, so a reset that only
        // reached the first record or the first argument would fail.
        show.GetRecord(1).m_data.m_iKind = 7;
        show.GetRecord(1).m_data.m_aiArgs[3] = 12;
        match.GetRecord(0).m_data.m_iKind = 9;
        rewards->Telemetry().Set(RewardInstrument::kTouchGuitar);
        rewards->MarkBoostPrimeMessageSent();
        // Watching starts after the preparations, and the writes they caused are dropped, so that
        // only the channel start's own writes are counted.
        telemetry.watched = rewards.get();
        telemetry.writes.clear();

        Post(start);
        telemetry.watched = nullptr;
        for (u32 i = 0; i < S::kElements; ++i) {
            const CRewardCacheElement* e = rewards->GetElement(i);
            EXPECT_FALSE(e->m_bFirstFlag) << i;
            EXPECT_FALSE(e->m_bSecondFlag) << i;
            EXPECT_EQ(e->m_iIndex, -1) << i;
        }
        // A default-made request supplies the expected kind, so the check follows the type's own
        // default.
        const SRewardRequest fresh;
        EXPECT_EQ(show.GetRecord(1).m_data.m_iKind, fresh.m_iKind);
        EXPECT_EQ(show.GetRecord(1).m_data.m_aiArgs[3], -1);
        EXPECT_EQ(match.GetRecord(0).m_data.m_iKind, fresh.m_iKind);
        EXPECT_STREQ(show.GetRecord(1).m_szName.c_str(), "StartPremiumShow")
            << "the records keep their names";
        // One write of the value, made when all seven were already empty.
        const std::string empty = "00-1 00-1 00-1 00-1 00-1 00-1 00-1 ";
        EXPECT_EQ(telemetry.writes, std::vector<std::string>{"1: " + empty});
        EXPECT_EQ(rewards->Telemetry().Get(), RewardInstrument::kGuitar);
        EXPECT_FALSE(rewards->IsBoostPrimeSent());
    }
}

// The second start is not skipped as a repeat. The instrument is already 1 by then, yet it must be
// written again, and the coin index put back to 2 must be emptied again.
TEST_F(RewardSystemResets, BothModeStartsInARowResetTwice) {
    CPlayer player(false);
    auto rewards = Make(player, kPrimary);
    telemetry.watched = rewards.get();
    telemetry.writes.clear();
    CRewardCacheElement* coins = rewards->GetElement(S::kPartEndOfSongCoins);
    coins->m_iIndex = 2;
    Post("EVENT_GAMEMODE_QBTV_STARTED");
    coins->m_iIndex = 2;
    Post("EVENT_GAMEMODE_QBTV_ONDEMAND_STARTED");
    telemetry.watched = nullptr;
    EXPECT_EQ(telemetry.writes.size(), 2u);
    EXPECT_EQ(coins->m_iIndex, -1);
}

TEST_F(RewardSystemResets, TheSeasonEndElementListensFromItsMakingToItsDestruction) {
    EventManager& manager = EventManager::Instance();
    const char* const event = CRivalsArenaSeasonEndCacheElement::kSeasonEndRequested;
    // Counted first because the booted game may have listeners of its own; the later checks look
    // only at the difference.
    const u32 before = manager.ListenerCount(event);
    {
        CRivalsArenaSeasonEndCacheElement element;
        EXPECT_FALSE(element.m_bFirstFlag);
        EXPECT_FALSE(element.m_bSecondFlag);
        EXPECT_EQ(element.m_iIndex, -1);
        EXPECT_TRUE(element.IsSubscribed());
        EXPECT_EQ(manager.ListenerCount(event), before + 1);
        EXPECT_STREQ(element.GetRequest().GetName().c_str(), "RivalsArenaSeasonEnd");
        Post(event);
        EXPECT_EQ(element.GetRequestCount(), 1u);
        element.Reset();
        // The count of 1 from the post above must survive Reset, unlike the flags and index of the
        // other elements.
        EXPECT_EQ(element.GetRequestCount(), 1u) << "its reset keeps nothing to clear";
    }
    EXPECT_EQ(manager.ListenerCount(event), before);

    // The one the reward system embeds goes with the system.
    CPlayer player(false);
    auto rewards = Make(player, kPrimary);
    // Making the reward system adds exactly one listener, that of its embedded element.
    EXPECT_EQ(manager.ListenerCount(event), before + 1);
    auto* seasonEnd = rewards->GetPart<CRivalsArenaSeasonEndCacheElement>(S::kPartSeasonEnd);
    ASSERT_NE(seasonEnd, nullptr);
    // Compared by address: the list entry and the part lookup must lead to the same embedded
    // object, not to two elements.
    EXPECT_EQ(rewards->GetListEntry(4), seasonEnd);
    Post(event);
    EXPECT_EQ(seasonEnd->GetRequestCount(), 1u);
    // Only the system is destroyed while the player lives on, so the listener count can fall back
    // through nothing but the system's own teardown.
    rewards.reset();
    EXPECT_EQ(manager.ListenerCount(event), before);
    // Nothing of it is reached any more (the sanitiser would see it).
    Post(event);
}

}  // namespace
