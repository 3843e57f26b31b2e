// The HUD and tutorial binders on a real movie over the real player
// container, game data and HUD system: the events they post with their
// payloads, the dark background's fades, and the settings they write.
#include "binder_movie_fixture.h"
#include "core/type/object_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/hud_access.h"
#include "game/services/game_data.h"
#include "game/session/players.h"
#include "hud/hud_system.h"

#include <memory>
#include <string>
#include <vector>

using flashtest::BinderMovieFixture;

namespace {

// Calls the HUD and tutorial functions from script and checks what they leave behind: events with
// typed payloads, values stored in the game data, and the alpha of the HUD's dark background. Both
// binders are installed on the same movie target. Many calls have to find a player first, by
// primary user, by role or by slot, so the fixture makes the vocalist the primary user and puts
// the guitarist in another slot; a wrong lookup then yields the wrong player. A name's position in
// this array is also its subscription context.
const char* const kEvents[] = {"EVENT_ONBOARDING_HUD_FEATURE_INTRO_ENTERED",
                               "EVENT_ONBOARDING_HUD_FEATURE_SET_VISIBLE",
                               "EVENT_ONBOARDING_HUD_FEATURE_FADE",
                               "EVENT_GUITAR_SET_AUTOPLAY_ENABLED",
                               "EVENT_GUITAR_SET_AUTOPLAY_DISABLED",
                               "EVENT_PLAYER_SET_DROP_OUT_ENABLED",
                               "EVENT_PLAYER_SET_DROP_IN_ENABLED",
                               "EVENT_VANTA_POWER_BLOCK_ACTIVATION_REQUESTED",
                               "EVENT_PLAYER_DYNAMIC_DIFFICULTY_ENABLED",
                               "EVENT_PLAYER_DYNAMIC_DIFFICULTY_DISABLED"};

// One flat entry serves several payload types, so which fields mean anything depends on the
// event's name. For an intro, a holds its value; for a fade, a is the duration and b the target
// alpha.
struct SHeard {
    struct SEntry {
        std::string name;
        const CPlayer* player = nullptr;
        // Starts at -2 because the tests expect -1 from a real payload; a default of -1 would hide
        // a payload that was never read. The guitar index below does the same.
        i32 handle = -2;
        u32 feature = 0;
        f32 a = 0, b = 0;
        bool visible = false, tutorial = false, flag = false;
        u32 requester = 0;
        i32 guitar = -2;
    };
    std::vector<SEntry> entries;
    void On(u32 context, u32, u32, uptr value) {
        SEntry e;
        e.name = kEvents[context];
        auto* o = reinterpret_cast<IObject*>(value);
        // The casts are separate tests and not a chain of else branches, since one payload can
        // answer to more than one type: a guitar event fills in both the player here and the
        // guitar index further down.
        if (auto* p = ObjectAs<CEventDataPlayer>(o)) {
            e.player = p->m_pPlayer;
            e.handle = p->m_iPlayerIndex;
        }
        if (auto* f = ObjectAs<CEventDataOnboardingHUDFeature>(o)) e.feature = f->m_uFeature;
        if (auto* f = ObjectAs<CEventDataOnboardingHUDFeatureIntroEntered>(o)) e.a = f->m_fValue;
        if (auto* f = ObjectAs<CEventDataOnboardingHUDFeatureSetVisible>(o)) {
            e.visible = f->m_bVisible;
            // What the tests call the tutorial byte is the payload's m_bImmediate.
            e.tutorial = f->m_bImmediate;
        }
        if (auto* f = ObjectAs<CEventDataOnboardingHUDFeatureFade>(o)) {
            e.a = f->m_fDuration;
            e.b = f->m_fTargetAlpha;
        }
        if (auto* g = ObjectAs<CEventDataGuitarPlayer>(o)) e.guitar = g->m_iGuitarIndex;
        if (auto* d = ObjectAs<CEventDataSetDropInDropOutEnabled>(o)) {
            e.flag = d->m_bEnabled;
            e.requester = d->m_uRequester;
        }
        // Shares the flag field with the drop-in and drop-out payload above; the event's name
        // tells which of the two was read.
        if (auto* v = ObjectAs<CEventDataBlockVantaPowerActivation>(o)) e.flag = v->m_bBlock;
        entries.push_back(e);
    }
    std::vector<SEntry> Take() {
        std::vector<SEntry> out;
        out.swap(entries);
        return out;
    }
};

class HUDBinderTest : public BinderMovieFixture {
protected:
    void SetUp() override {
        BinderMovieFixture::SetUp();
        data = std::make_unique<CGameData>();
        players = CGamePlayers::Create();
        // Slot 0 the vocalist (the primary user), slot 1 the guitarist.
        vocalist = players->AddPlayer(0, 1u << kRoleVocals, 5);
        guitarist = players->AddPlayer(1, 1u << kRoleGuitar, 6);
        // This is the user number given to the vocalist above, so looking up the primary user's
        // player leads to slot 0.
        data->SetPrimaryUser(5);
        for (u32 i = 0; i < std::size(kEvents); ++i)
            EventManager::Instance().Subscribe(kEvents[i], EventDelegate(&heard, &SHeard::On), i);
        Bind("CScaleformHUDDataBinder");
        Bind("CScaleformOnboardingDataBinder");
    }
    void TearDown() override {
        for (const char* e : kEvents) EventManager::Instance().Unsubscribe(e, EventDelegate(&heard, &SHeard::On));
        // The movie and its binders go first, while the players and the game data they use still
        // exist.
        BinderMovieFixture::TearDown();
        CGamePlayers::Destroy();
        data.reset();
    }
    std::unique_ptr<CGameData> data;
    CGamePlayers* players = nullptr;
    CPlayer* vocalist = nullptr;
    CPlayer* guitarist = nullptr;
    SHeard heard;
};

TEST_F(HUDBinderTest, FeatureVisibilityFromTheHUDAndTheTutorialDiffersOnlyInTheTutorialByte) {
    Run("root.target.ExtSetHUDFeatureVisible(3, true)");
    Run("root.target.ExtSetHUDFeatureVisibleTut(3, true)");
    Run("root.target.ExtSetHUDFeatureVisible(3)");
    const auto e = heard.Take();
    // Three calls but two events: the one without a visibility argument is dropped and not given a
    // default.
    ASSERT_EQ(e.size(), 2u);
    for (const auto& v : e) {
        EXPECT_EQ(v.name, "EVENT_ONBOARDING_HUD_FEATURE_SET_VISIBLE");
        EXPECT_EQ(v.feature, 3u);
        EXPECT_TRUE(v.visible);
        EXPECT_EQ(v.player, vocalist) << "the primary user's player";
        // The player is named by pointer alone and the index stays at -1, so a receiver cannot use
        // it as a slot.
        EXPECT_EQ(v.handle, -1);
    }
    EXPECT_FALSE(e[0].tutorial);
    EXPECT_TRUE(e[1].tutorial);
}

TEST_F(HUDBinderTest, FeatureIntroAndFadeCarryTheirNumbersAsFloats) {
    Run("root.target.ExtOnHUDFeatureEnter(2, 0.25)");
    Run("root.target.ExtOnHUDFeatureEnterTut(4, 1.5)");
    Run("root.target.ExtHUDFeatureFade(1, 0.2, 0.8)");
    Run("root.target.ExtHUDFeatureFade(1, 0.2)");
    data->SetPrimaryUser(9);  // no player of that user: the HUD gets none
    Run("root.target.ExtOnHUDFeatureEnter(2, 0.5)");
    const auto e = heard.Take();
    // Five calls give four events. The fade without a target alpha is dropped, but the intro for a
    // user with no player is still posted, so receivers can meet a null player.
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].name, "EVENT_ONBOARDING_HUD_FEATURE_INTRO_ENTERED");
    EXPECT_EQ(e[0].feature, 2u);
    EXPECT_FLOAT_EQ(e[0].a, 0.25f);
    EXPECT_EQ(e[1].feature, 4u);
    EXPECT_FLOAT_EQ(e[1].a, 1.5f);
    EXPECT_EQ(e[2].name, "EVENT_ONBOARDING_HUD_FEATURE_FADE");
    EXPECT_FLOAT_EQ(e[2].a, 0.2f);
    EXPECT_FLOAT_EQ(e[2].b, 0.8f);
    EXPECT_EQ(e[3].player, nullptr);
}

TEST_F(HUDBinderTest, AutoplayDropOutAndVantaBlockNameTheirPlayers) {
    Run("root.target.ExtActivateAutoplay(true)");
    Run("root.target.ExtActivateAutoplay(false)");
    Run("root.target.ExtSetDropInDropOutEnabled(false)");
    Run("root.target.ExtBlockVantaPowerActivation(1, true)");
    // Slots 2 and 3 are empty, slot 0 holds the vocalist, who is no guitarist, and -1 is out of
    // range. The last two calls lack an argument. None of them may post anything.
    for (const char* ignored : {"ExtBlockVantaPowerActivation(3, true)", "ExtBlockVantaPowerActivation(0, true)",
                                "ExtBlockVantaPowerActivation(2, true)", "ExtBlockVantaPowerActivation(-1, true)",
                                "ExtBlockVantaPowerActivation(1)", "ExtActivateAutoplay()"})
        Run(std::string("root.target.") + ignored);
    const auto e = heard.Take();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].name, "EVENT_GUITAR_SET_AUTOPLAY_ENABLED");
    EXPECT_EQ(e[0].player, guitarist) << "the first guitar player";
    // The payload has a guitar index, but the binder leaves it at -1; the player pointer is what
    // identifies the guitarist.
    EXPECT_EQ(e[0].guitar, -1);
    EXPECT_EQ(e[1].name, "EVENT_GUITAR_SET_AUTOPLAY_DISABLED");
    EXPECT_EQ(e[2].name, "EVENT_PLAYER_SET_DROP_OUT_ENABLED") << "never the drop-in event";
    EXPECT_EQ(e[2].player, vocalist) << "slot 0";
    // The wanted setting travels in this flag and not in the event's name, which is the same for
    // on and off.
    EXPECT_FALSE(e[2].flag);
    EXPECT_EQ(e[2].requester, 4u);
    EXPECT_EQ(e[3].name, "EVENT_VANTA_POWER_BLOCK_ACTIVATION_REQUESTED");
    EXPECT_EQ(e[3].player, guitarist);
    EXPECT_TRUE(e[3].flag);
    EXPECT_EQ(e[3].guitar, -1);
}

TEST_F(HUDBinderTest, DynamicDifficultyAndVantaPowerActivationAreWrittenToTheGameData) {
    Run("root.target.ExtSetDynamicDifficultyEnabled(true)");
    EXPECT_EQ(data->GetDynamicDifficulty(0), 1);
    Run("root.target.ExtSetDynamicDifficultyEnabled(false)");
    EXPECT_EQ(data->GetDynamicDifficulty(0), 0);
    // Each call does two things, storing the setting and announcing it, so both effects are
    // checked.
    const auto e = heard.Take();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].name, "EVENT_PLAYER_DYNAMIC_DIFFICULTY_ENABLED");
    EXPECT_EQ(e[1].name, "EVENT_PLAYER_DYNAMIC_DIFFICULTY_DISABLED");

    Run("root.target.ExtActivateVantaPower(true)");
    EXPECT_EQ(data->GetVantaPowerActivation(), 1u);
    Unload();
    EXPECT_EQ(data->GetVantaPowerActivation(), 1u) << "stays after the movie goes";
}

TEST_F(HUDBinderTest, TheDarkBackgroundFadesFromWhereItStandsOverThreeTenthsOfASecond) {
    Run("root.target.ExtHUDFeatureShowDarkBG(true, 0.6)");  // no HUD outside play: nothing
    // The HUD system is made through this factory, so it must be set before CreateHUDSystem is
    // called.
    HUDAccess::SetFactory(&CHUDSystem::Make);
    ASSERT_TRUE(HUDAccess::CreateHUDSystem());
    CHUDSystem* hud = CHUDSystem::Get();
    ASSERT_NE(hud, nullptr);
    CScreenFade& dark = hud->GetDarkBackground();
    // Idle here also shows that the call made before the HUD existed was not kept and replayed.
    EXPECT_EQ(dark.GetState(), u32(FADE_IDLE));

    Run("root.target.ExtHUDFeatureShowDarkBG(true, 0.6)");
    // Half of the 0.3 s fade towards 0.6 gives 0.3.
    hud->Update(0.15f);
    EXPECT_NEAR(dark.GetAlpha(), 0.3f, 1e-4f) << "half way";
    // Hidden at once: from the alpha reached, back to 0 over 0.3 s.
    Run("root.target.ExtHUDFeatureShowDarkBG(false, 0.6)");
    EXPECT_NEAR(dark.GetAlpha(), 0.3f, 1e-4f) << "no jump";
    // The way back takes the full 0.3 s although it starts from only 0.3, so half of that time
    // leaves 0.15. The 0.6 passed along with false plays no part, as the target is 0.
    hud->Update(0.15f);
    EXPECT_NEAR(dark.GetAlpha(), 0.15f, 1e-4f);
    hud->Update(0.15f);
    EXPECT_NEAR(dark.GetAlpha(), 0.0f, 1e-4f);
    // Shown to the end it stays dark.
    Run("root.target.ExtHUDFeatureShowDarkBG(true, 0.5)");
    // Twenty steps make 2 s, far beyond the fade's length, so the alpha must stop at its target
    // without overshooting or falling back.
    for (int i = 0; i < 20; ++i) hud->Update(0.1f);
    EXPECT_NEAR(dark.GetAlpha(), 0.5f, 1e-4f);
    Run("root.target.ExtHUDFeatureShowDarkBG(true)");  // one argument: ignored
    hud->Update(0.1f);
    EXPECT_NEAR(dark.GetAlpha(), 0.5f, 1e-4f);
    // HUD system and factory are reached through static calls and would outlast this test, so both
    // are removed here; the next test then starts without a HUD.
    HUDAccess::DestroyHUDSystem();
    HUDAccess::SetFactory(nullptr);
}

}  // namespace
