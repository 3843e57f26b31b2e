// The festival guide's videos over a real video through the game's shared
// media player: a fade to black, the picture revealed with a fade back in,
// the audio state switched around it, closed by back or by its own end.
// The real screen fade, sound engine, event manager and game object.
#include "audio/game_audio.h"
#include "core/event/event_manager.h"
#include "game/game.h"
#include "game/payload/content_data.h"
#include "platform/sound/sound_engine.h"
#include "render/fade/screen_fade.h"
#include "tests/video/video_fixture.h"
#include "ui/frontend/festival_guide_menu.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/menus/menu_system.h"
#include "video/media_player.h"

#include <memory>

namespace {
using namespace VideoTest;

// Plays guide videos from key press to closing, with the menu, screen fade and video all advanced
// by the same 0.05 s frame. Open walks the menu to an item and dispatches the started event,
// Frames moves time on, and FramesUntil waits for a stage of the guide's fade. The tests then
// compare the menu's state with the player, the fade, the sound engine's state and the button
// legend. Fade, audio, player and events are process-wide, so each test builds and clears them
// around itself.
constexpr f32 kFrame = 0.05f;

// The front end the menus reach, with the test's game object.
class CGuideController final : public CFrontEndController {
public:
    // A plain pointer: the fixture's counted pointer keeps the game alive, and SetUp must fill
    // this before the menu asks for it.
    CGame* game = nullptr;
    CGame* Game() override { return game; }
};

// Fixture with a two-item overview page: "Teaser" has a real video behind it, "Missing" names a
// file that is never made. SetUp ends with the guide entered as the current menu, so a test can
// press keys at once.
class FestivalGuideVideoTest : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        ASSERT_TRUE(gl.Ok()) << "no surfaceless EGL context";
        if (!EventManager::Instance().IsInitialised()) { ASSERT_TRUE(EventManager::Instance().Init(nullptr)); }
        CGameAudio::SetSettings(SAudioSettings{});
        CGameAudio::Get()->Initialise();
        ASSERT_TRUE(CGameAudio::Get()->IsInitialised());
        MakeVideo("Video/FestivalGuide/teaser.webm", Runs({kRed, kGreen, kBlue}));
        player = CMediaPlayer::Get();
        // Video time follows the test's clock, so results don't depend on how fast the machine
        // runs.
        player->GetManager()->SetClock(&clock);
        fade = CScreenFade::CreateInstance();
        game = CGame::Create();
        // The item holds just the file name, while the video was made under Video/FestivalGuide/.
        // Order matters: Open(0) reaches this item and Open(1) the next.
        AddItem(festival.m_aGuideOverviewContent, "Teaser", "teaser.webm");
        AddItem(festival.m_aGuideOverviewContent, "Missing", "missing.webm");
        game->m_pCurrentFestival = &festival;
        controller.game = game.Get();
        menu = new CFestivalGuideMenu();
        menu->id.Assign("Guide");
        menu->idHash = HashName("Guide");
        for (u32 i = 0; i < 11; ++i) menu->AddOption(new CMenuOption());
        ASSERT_TRUE(system.AddMenu(menu));
        system.GoToMenu("Guide", 0);
        // The menu change may need some updates to complete; four frames bound the wait, and the
        // asserts below catch a menu that was not entered.
        for (u32 i = 0; i < 4 && system.GetStack(0).current != menu; ++i) system.Update(kFrame);
        ASSERT_EQ(system.GetStack(0).current, menu);
        ASSERT_TRUE(menu->IsEntered());
        EventManager::Instance().Subscribe("EVENT_FE_FEST_GUIDE_VID_STARTED",
                                           EventDelegate(this, &FestivalGuideVideoTest::OnVideoStarted));
    }
    void TearDown() override {
        // The delegate points at this fixture, so it has to go before the fixture does, and before
        // the Dispatch below delivers whatever is still queued.
        EventManager::Instance().Unsubscribe("EVENT_FE_FEST_GUIDE_VID_STARTED",
                                             EventDelegate(this, &FestivalGuideVideoTest::OnVideoStarted));
        system.GetStack(0).current = nullptr;
        // The festival is a member of the fixture, not the game's own, so the game lets go of it
        // before it is released.
        if (game) game->m_pCurrentFestival = nullptr;
        game.Reset();
        CScreenFade::DestroyInstance();
        if (player) {
            player->Release();
            player->Stop(0);
            player->GetManager()->SetClock(nullptr);
            player->GetManager()->ReleaseGpuObjects();
        }
        CMediaPlayer::Destroy();
        CGameAudio::Destroy();
        EventManager::Instance().Dispatch();
        // The festival's lists hold raw pointers; the items vector is what the fixture deletes
        // from, once the last events have been delivered.
        for (CFestivalGuideContentItem* item : items) delete item;
        Fixture::TearDown();
    }
    // N is deduced from the list, so a content list of any capacity can be filled. Each item goes
    // in both the list and the fixture's items.
    template <u32 N>
    void AddItem(CFixedArray<CFestivalGuideContentItem*, N>& list, const char* name, const char* video) {
        auto* item = new CFestivalGuideContentItem();
        item->m_szContentName = name;
        item->m_szType = "Video";
        item->m_szContent = video;
        item->m_bUnlockedByDefault = true;
        items.push_back(item);
        list.PushBack(item);
    }
    void Press(u32 code) {
        SMenuInput input;
        input.code = code;
        // Goes straight to the menu, not through the menu system, so the key takes effect before
        // Press returns.
        menu->HandleInput(&input, 0, false);
    }
    // Opens the overview's item n.
    void Open(u32 n) {
        // The first select enters the overview page, each next moves one item on, and the last
        // select opens the item. Open(1) is thus select, next, select, which lands on "Missing".
        // The dispatch is what brings the started event to OnVideoStarted.
        menu->SetHighlightedOption(0, 1, false);
        Press(SMenuInput::kSelect);
        for (u32 i = 0; i < n; ++i) Press(SMenuInput::kNext);
        Press(SMenuInput::kSelect);
        EventManager::Instance().Dispatch();
    }
    // Frames of the menu, the fade and the video at the clock's pace.
    void Frames(u32 n) {
        for (u32 i = 0; i < n; ++i) {
            // t carries on from call to call, so the clock never runs backwards within a test. The
            // menu comes last and so sees this frame's video and fade: Frames(4) from the start
            // leaves the clock at 0.2.
            t += kFrame;
            Step(*player->GetManager(), t);
            fade->Tick(kFrame);
            menu->Update(kFrame, 0);
        }
    }
    // Frames until the guide's fade state is the one wanted (bounded).
    bool FramesUntil(i32 state, u32 limit = 80) {
        // Runs no frame if the state is already there. The default limit of 80 frames is 4 s of
        // test time; running out answers false instead of hanging.
        for (u32 i = 0; i < limit && menu->GetVideoFadeState() != state; ++i) Frames(1);
        return menu->GetVideoFadeState() == state;
    }
    std::vector<std::string> Legend() const {
        std::vector<std::string> out;
        // Joins button and text with a space, so one string compare checks both, as in "2
        // STR_BACK".
        for (u32 i = 0; i < menu->GetLegendCount(); ++i)
            out.push_back(std::string(menu->GetLegendItems()[i].button.c_str()) + " " + menu->GetLegendItems()[i].text.c_str());
        return out;
    }
    // Asks the sound engine rather than the menu, so it shows that the switch really arrived.
    static u32 AudioState() { return Snd::GetState(CFestivalGuideMenu::kAudioStateGroup); }
    void OnVideoStarted(u32, u32 kind, u32, uptr value) {
        // The value is a pointer only when the kind says payload; any other event is recorded as
        // "(none)" and fails the comparison of names. The name is copied into a string, so nothing
        // depends on the payload afterwards.
        const auto* video = kind == kEventArgPayload && value ? reinterpret_cast<const CEventDataFEVideo*>(value) : nullptr;
        started.push_back(video ? video->m_szVideo.c_str() : "(none)");
    }

    // Declared first and so destroyed last of these members, which keeps the context alive while
    // the others go.
    GLContext gl;
    CGuideController controller;
    CMediaPlayer* player = nullptr;
    CScreenFade* fade = nullptr;
    Pointer<CGame> game;
    CFestival festival;
    std::vector<CFestivalGuideContentItem*> items;
    CMenuSystem system;
    CFestivalGuideMenu* menu = nullptr;  // the system's
    std::vector<std::string> started;
    f64 t = 0.0;
};

// Follows one video through its whole course: fade to black, reveal, fade back in, then closing by
// back. The fade states are awaited in that order because idle is also the state once all is over.
TEST_F(FestivalGuideVideoTest, AVideoFadesToBlackIsRevealedAndBackClosesItWithTheAudioStateRestored) {
    Open(0);
    EXPECT_EQ(started, std::vector<std::string>{"Teaser"});
    EXPECT_EQ(AudioState(), CFestivalGuideMenu::kAudioStateVideo);
    EXPECT_EQ(menu->GetVideoFadeState(), CFestivalGuideMenu::kFadeToBlack);
    EXPECT_EQ(fade->GetState(), FADE_FADING) << "to black";
    EXPECT_GE(player->GetSlot(), 0) << "the video is open";
    EXPECT_EQ(Legend(), std::vector<std::string>{"2 STR_BACK"});

    // Four frames are 0.2 s, still inside the fade to black, so this back must change nothing.
    Frames(4);
    Press(SMenuInput::kBack);
    EXPECT_TRUE(menu->IsItemShown()) << "back waits for the fade";
    EXPECT_TRUE(menu->IsPageSelected());

    ASSERT_TRUE(FramesUntil(CFestivalGuideMenu::kFadeFromBlack));
    EXPECT_TRUE(menu->IsVideoShown());
    EXPECT_TRUE(player->IsHeld());
    EXPECT_TRUE(player->GetManager()->IsVideoShown());
    EXPECT_GE(t, 0.5) << "not before the fade to black ended";
    ASSERT_TRUE(FramesUntil(CFestivalGuideMenu::kFadeIdle));
    EXPECT_FALSE(fade->IsFading());

    Press(SMenuInput::kNext);
    EXPECT_EQ(menu->GetItemIndex(), 0u) << "held while the video shows";
    // Now that the fade is idle the same key closes the video, but leaves the page selected: one
    // back undoes one level.
    Press(SMenuInput::kBack);
    EXPECT_FALSE(menu->IsVideoShown());
    EXPECT_FALSE(menu->IsItemShown());
    EXPECT_TRUE(menu->IsPageSelected()) << "back closed only the video";
    EXPECT_EQ(player->GetSlot(), -1);
    EXPECT_EQ(AudioState(), CFestivalGuideMenu::kAudioStateClosed);
    EXPECT_EQ(fade->GetState(), FADE_FADING) << "a fade in";
    EXPECT_EQ(Legend(), (std::vector<std::string>{"1 STR_SELECT", "2 STR_BACK"}));
}

TEST_F(FestivalGuideVideoTest, AVideoThatEndsClosesAsIfBackHadBeenPressed) {
    Open(0);
    ASSERT_TRUE(FramesUntil(CFestivalGuideMenu::kFadeFromBlack));
    ASSERT_TRUE(FramesUntil(CFestivalGuideMenu::kFadeIdle));
    // Up to 120 frames, or 6 s, for a 1.5 s video, with no key pressed, so the closing can come
    // only from the video's end.
    for (u32 i = 0; i < 120 && menu->IsVideoShown(); ++i) Frames(1);
    EXPECT_FALSE(menu->IsVideoShown()) << "the 1.5 s video ended";
    EXPECT_FALSE(menu->IsItemShown());
    EXPECT_EQ(AudioState(), CFestivalGuideMenu::kAudioStateClosed);
    EXPECT_EQ(Legend(), (std::vector<std::string>{"1 STR_SELECT", "2 STR_BACK"}));
}

// The started event and the fade come even when the file is missing, so the guide has to find its
// own way back from black.
TEST_F(FestivalGuideVideoTest, AVideoThatCannotBeOpenedLeavesNoBlackScreenThatBackCannotClose) {
    Open(1);
    EXPECT_EQ(started, std::vector<std::string>{"Missing"});
    // One second, twice the half second the fade to black is given in the first test, so the
    // failed open has been dealt with by now.
    Frames(20);
    EXPECT_EQ(menu->GetVideoFadeState(), CFestivalGuideMenu::kFadeIdle);
    EXPECT_FALSE(menu->IsItemShown());
    EXPECT_EQ(AudioState(), CFestivalGuideMenu::kAudioStateClosed);
    // Another 0.6 s lets the fade back in run out before the alpha is read.
    Frames(12);
    EXPECT_FALSE(fade->IsFading());
    EXPECT_LT(fade->GetAlpha(), 0.01f) << "the screen is clear again";
    // With no item open, back acts on the page itself and leaves it.
    Press(SMenuInput::kBack);
    EXPECT_FALSE(menu->IsPageSelected()) << "back works again";
}

TEST_F(FestivalGuideVideoTest, AVideoClosedByBackCanBeOpenedAgain) {
    Open(0);
    ASSERT_TRUE(FramesUntil(CFestivalGuideMenu::kFadeFromBlack));
    ASSERT_TRUE(FramesUntil(CFestivalGuideMenu::kFadeIdle));
    Press(SMenuInput::kBack);
    // A second for the closing fade to finish before the item is chosen again.
    Frames(20);
    // One select is enough: closing the video left the page selected and the item index at 0. Open
    // would begin again from the menu's options.
    Press(SMenuInput::kSelect);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(started, (std::vector<std::string>{"Teaser", "Teaser"}));
    ASSERT_TRUE(FramesUntil(CFestivalGuideMenu::kFadeFromBlack)) << "revealed the second time too";
    EXPECT_TRUE(menu->IsVideoShown());
}

}  // namespace
