// Every play component gives back each subscription it took: after it is
// destroyed, the listener count of every event it listens to is what it was.
#include "game/rules/autoplay.h"
#include "game/rules/guitar_modifiers.h"
#include "game/rules/guitar_tracker.h"
#include "game/rules/local_totem.h"
#include "game/rules/recommendation.h"
#include "game/rules/rock_meter.h"
#include "play_fixture.h"

#include <functional>
#include <map>
#include <memory>

namespace {

const std::vector<std::string> kEvents = {
    "EVENT_VANTAPOWER_FILLROCKMETER",
    "EVENT_VANTAPOWER_APPLY_ROCKMETER_DECREMENT_MODIFIER",
    "EVENT_VANTAPOWER_APPLY_ROCKMETER_INCREMENT_MODIFIER",
    "EVENT_LIVE_ONBOARDING_COMPLETE",
    "EVENT_SONG_BEGIN",
    "EVENT_SONG_END",
    "EVENT_GAMEPLAY_HAS_PAUSED",
    "EVENT_GAMEPLAY_HAS_UNPAUSED",
    "EVENT_GUITAR_SET_AUTOPLAY_ENABLED",
    "EVENT_GUITAR_SET_AUTOPLAY_DISABLED",
    "EVENT_GUITAR_SET_AUTOPLAY_OVERRIDE_ENABLED",
    "EVENT_GUITAR_SET_AUTOPLAY_OVERRIDE_DISABLED",
    "EVENT_GUITARTRACKER_RESET_STRUM_COUNTER",
    "EVENT_GUITARTRACKER_RESET_NOTES_HIT_AND_MISSED",
    "EVENT_GUITARTRACKER_RESET_BUTTONS_PRESSED",
    "EVENT_PLAYER_CHANGED_DIFFICULTY",
    "EVENT_PLAYER_ACTIVATED",
    "EVENT_PLAYER_DEACTIVATED",
    "EVENT_GUITAR_MODIFIER_CHANGED",
    "EVENT_QBTV_LOADED",
    "EVENT_QBTV_INVENTORY_UPDATED",
};

std::map<std::string, u32> Counts() {
    std::map<std::string, u32> out;
    for (const std::string& e : kEvents) out[e] = EventManager::Instance().ListenerCount(e.c_str());
    return out;
}

class Teardown : public PlayComponents {};

// Each component made, initialised and started as its mode would, then
// destroyed: the counts are back where they were.
TEST_F(Teardown, EveryComponentGivesBackItsSubscriptions) {
    struct SCase {
        const char* name;
        std::function<CGameponent_Base*()> make;
        u32 listens;  // how many of the events it listens to while alive
    };
    const SCase cases[] = {
        {"rock meter", [] { return new CGameponentRockMeter(); }, 5},
        {"autoplay", [] { return new CAutoPlayGuitarGameponent(); }, 10},  // its two brains: song begin each
        {"touch autoplay", [] { return new CAutoPlayGuitarGameponent(true); }, 10},
        {"tracker", [] { return new CGameponentGuitarTracker(); }, 3},
        {"totem",
         [] {
             auto* t = new CGameponentLocalTotem();
             t->OnGameModeStarted();
             return t;
         },
         4},
        {"guitar modifiers",
         [] {
             auto* g = new CGameponentGuitarModifiers();
             g->OnGameModeStarted();
             return g;
         },
         3},
        {"recommendation", [] { return new CGameponentRecommendation(); }, 2},  // song begin, inventory
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto baseline = Counts();
        const u32 cloudListeners = CloudConfig::Main().GetListenerCount();
        std::unique_ptr<CGameponent_Base> g(c.make());
        ASSERT_EQ(g->Initialise(nullptr), 0u);
        u32 added = 0;
        for (const auto& [name, n] : Counts()) added += n - baseline.at(name);
        EXPECT_EQ(added, c.listens);
        g.reset();
        EXPECT_EQ(Counts(), baseline);
        EXPECT_EQ(CloudConfig::Main().GetListenerCount(), cloudListeners);
    }
}

TEST_F(Teardown, AGeneratorDestroyedBeforeAnySongStillUnsubscribes) {
    const u32 before = EventManager::Instance().ListenerCount("EVENT_SONG_BEGIN");
    {
        CGemListChordOwner owner;
        CButtonInputGenerator gen(&owner);
        EXPECT_TRUE(gen.IsSubscribed());
        EXPECT_EQ(EventManager::Instance().ListenerCount("EVENT_SONG_BEGIN"), before + 1);
        // The owned extra object goes with it.
        gen.Adopt(new CGameponentRockMeterData());
    }
    EXPECT_EQ(EventManager::Instance().ListenerCount("EVENT_SONG_BEGIN"), before);
}

TEST_F(Teardown, ShutdownAloneReleasesTheTrackersAndModifiersEvents) {
    const auto baseline = Counts();
    CGameponentGuitarTracker tracker;
    ASSERT_EQ(tracker.Initialise(nullptr), 0u);
    CGameponentGuitarModifiers modifiers;
    ASSERT_EQ(modifiers.Initialise(nullptr), 0u);
    modifiers.OnGameModeStarted();
    EXPECT_NE(Counts(), baseline);
    tracker.Shutdown();
    modifiers.Shutdown();
    auto after = Counts();
    // The inventory listener lives as long as the modifiers do.
    EXPECT_EQ(after.at("EVENT_QBTV_INVENTORY_UPDATED"), baseline.at("EVENT_QBTV_INVENTORY_UPDATED") + 1);
    after.at("EVENT_QBTV_INVENTORY_UPDATED") -= 1;
    EXPECT_EQ(after, baseline);
}

}  // namespace
