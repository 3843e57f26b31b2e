// The composition root answers the score display's start-up track question
// from the game object, and the vanta slots' set-list type from the channel
// session; taken away, both answer neutrally again.
#include "app/hud_component_hooks.h"
#include "bench/alloc_counter.h"
#include "app/hud_game_link.h"
#include "game/config/track_listing.h"
#include "game/setlist/setlist_track_ring.h"
#include "hud/components/online_totem_component.h"
#include "hud/components/vanta_power_slots_component.h"
#include "multiplayer/data_channels.h"
#include "multiplayer/real_time_channel.h"
#include "tests/support/totem_feed.h"
#include "hud/widgets/guitar_score_widget.h"
#include "tests/game_object/game_fixture.h"

namespace {

// Stands in for a channel session. The getter reads kind on each call, so a test can change the
// answer between two queries without installing the session again.
class CSessionOfKind final : public ISetlistChannelSession {
public:
    u32 kind = 0;
    u32 GetSessionSetlistType() override { return kind; }
};

class HUDComponentHooks : public GameFixture {
protected:
    // An ASSERT leaves a test body early, so both installs are undone here. The session a test
    // installs is a local of its body, and its address must not stay installed for the next test.
    void TearDown() override {
        AppHUDComponentHooks::Uninstall();
        ISetlistChannelSession::Install(nullptr);
        GameFixture::TearDown();
    }
};

TEST_F(HUDComponentHooks, TheStartUpTrackIsTheOneTheBootChose) {
    AppHUDComponentHooks::Install();
    EXPECT_FALSE(GuitarScoreHooks::IsStartupTrackSet()) << "no game";
    std::string error;
    // The overrides go in before Booted(), and a refused one stops the test with the parser's own
    // error text.
    for (const char* o : {"GameTypeToActivate=0", "BootToFEM=0", "BootSetlist=0", "DefaultTrack=QBL0002"}) {
        ASSERT_TRUE(ConfigOverrides::Add(o, error)) << error;
    }
    CGame& game = Booted();
    EXPECT_FALSE(GuitarScoreHooks::IsStartupTrackSet()) << "nothing chosen yet";
    CTrackListing* listing = TrackListing::Get();
    ASSERT_NE(listing, nullptr);
    // The listed name is the same as DefaultTrack above. It is added before StartBootGameModes(),
    // the step after which the answer turns true.
    ASSERT_TRUE(listing->AddListedTrack("QBL0002"));
    game.StartBootGameModes();
    EXPECT_TRUE(GuitarScoreHooks::IsStartupTrackSet());
    // The game is still up here, so the false that follows comes from the missing query and not
    // from a missing game.
    AppHUDComponentHooks::Uninstall();
    EXPECT_FALSE(GuitarScoreHooks::IsStartupTrackSet()) << "no query: false";
    game.Shutdown();
}

TEST_F(HUDComponentHooks, TheSetlistTypeIsTheChannelSessions) {
    CSessionOfKind session;
    ISetlistChannelSession::Install(&session);
    EXPECT_EQ(VantaSlotHooks::GetChannelSetlistType(), 0) << "not installed";
    // With kind still 0, a neutral answer and a forwarded one look alike. A kind of 1 tells them
    // apart: the answer must stay 0 until the hooks are installed.
    session.kind = 1;
    EXPECT_EQ(VantaSlotHooks::GetChannelSetlistType(), 0) << "not installed";
    AppHUDComponentHooks::Install();
    // Neighbouring kinds differ, and 0 comes after 3, so an answer remembered from the query
    // before would fail.
    for (const u32 kind : {1u, 3u, 0u, 2u}) {
        session.kind = kind;
        EXPECT_EQ(VantaSlotHooks::GetChannelSetlistType(), i32(kind));
    }
    // The session's kind is still 2 from the last pass, so a 0 now shows that the old answer is
    // not kept once the session is gone.
    ISetlistChannelSession::Install(nullptr);
    EXPECT_EQ(VantaSlotHooks::GetChannelSetlistType(), 0) << "no session: the channel's own schedule";
}

TEST_F(HUDComponentHooks, TheOnlineTotemsLocalUserIsTheGamesFirstSignedInUser) {
    CAppHUDGameLink link;
    EXPECT_EQ(link.GetCurrentUser(), -1) << "no game";
    CGame& game = Booted();
    EXPECT_EQ(link.GetCurrentUser(), -1) << "nobody signed in";
    // User 5 signs in before user 9. The link must go on answering 5, so a later sign-in does not
    // replace the current user.
    for (uptr user : {uptr(5), uptr(9)}) EventManager::Instance().Post(CEventName("EVENT_USER_SIGNED_IN"), SEventArg{0, 0, user});
    EXPECT_EQ(link.GetCurrentUser(), 5) << "the first stays the current user";
    game.Shutdown();
}

TEST_F(HUDComponentHooks, TheOnlineTotemsPlayersAreTheRealTimeTotemFeatures) {
    STotemSourceEntry out[3];
    AppHUDComponentHooks::Install();
    EXPECT_EQ(OnlineTotemHooks::GetPlayers(out, 3), 0u) << "no registry";
    ServiceRegistry registry;
    EXPECT_EQ(OnlineTotemHooks::GetPlayers(out, 3), 0u) << "no feature";
    auto* totem = new RealTimeTotem();
    // RegisterFeature takes the address of an IRegistered pointer, so the typed pointer is kept
    // beside it for the feed.
    IRegistered* feature = totem;
    ASSERT_TRUE(registry.RegisterFeature(RealTimeTotem::kKey, &feature));
    CTotemFeed feed(*totem);
    // Four players meet room for three. Scores are ten times the index, so the last entry that
    // fits is p2 with 20, and p3 is left out.
    std::vector<STotemSourceEntry> players(4);
    for (u32 i = 0; i < 4; ++i) {
        players[i].m_tOnlineId.m_uId = i;
        players[i].SetName(("p" + std::to_string(i)).c_str());
        players[i].m_uScore = 10 * i;
    }
    feed.Set(players);
    ASSERT_EQ(OnlineTotemHooks::GetPlayers(out, 3), 3u) << "cut to the room given";
    EXPECT_STREQ(out[2].m_szName, "p2");
    EXPECT_EQ(out[2].m_uScore, 20u);
    // The registry still holds the totem and its four players, so the count of 0 can come only
    // from the hooks being taken away.
    AppHUDComponentHooks::Uninstall();
    EXPECT_EQ(OnlineTotemHooks::GetPlayers(out, 3), 0u) << "taken away";
    registry.Shutdown();
}

// The totem reads the players every frame: once the list has been read, a
// frame's read allocates nothing, and still sees the totem's latest list.
TEST_F(HUDComponentHooks, ReadingTheTotemsPlayersAgainAllocatesNothing) {
    AppHUDComponentHooks::Install();
    ServiceRegistry registry;
    auto* totem = new RealTimeTotem();
    IRegistered* feature = totem;
    ASSERT_TRUE(registry.RegisterFeature(RealTimeTotem::kKey, &feature));
    // Scores run up from base: a count of 3 and a base of 400 give 400, 401 and 402. A base of its
    // own for each frame makes a stale list visible.
    auto list = [](u32 count, u32 base) {
        std::vector<STotemSourceEntry> players(count);
        for (u32 i = 0; i < count; ++i) {
            players[i].m_tOnlineId.m_uId = i;
            players[i].m_uScore = base + i;
        }
        return players;
    };
    STotemSourceEntry out[CHUDOnlineTotemComponent::kMaxSourceEntries];
    CTotemFeed feed(*totem);
    feed.Set(list(6, 100));
    // This read stays outside the counting, because the first one may still allocate. The frames
    // below hold no more than these six players.
    ASSERT_EQ(OnlineTotemHooks::GetPlayers(out, 10), 6u) << "the first read";
    const struct {
        u32 count, base;
    } frames[] = {{6, 200}, {6, 300}, {3, 400}};
    for (const auto& f : frames) {
        feed.Set(list(f.count, f.base));
        // The new list is built and handed over before Push(), so the counter covers the read
        // alone and not the test's own vectors.
        CCountingEntry counter;
        ASSERT_TRUE(counter.Push());
        const u32 n = OnlineTotemHooks::GetPlayers(out, 10);
        counter.Pop();
        EXPECT_EQ(counter.Count(), 0u) << "players from " << f.base;
        ASSERT_EQ(n, f.count);
        EXPECT_EQ(out[0].m_uScore, f.base);
        EXPECT_EQ(out[n - 1].m_uScore, f.base + n - 1);
    }
    registry.Shutdown();
}

}  // namespace
