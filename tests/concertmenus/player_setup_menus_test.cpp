// The player set-up cards and their difficulty list from the shipped menu
// files, in the real front end with the real players, game data, dialog
// manager, sound engine and event manager; the shell's guitars are a host
// whose answers the tests set.
#include "tests/concertmenus/concert_menus_fixture.h"

#include "audio/game_audio.h"
#include "game/config/touch_play.h"
#include "game/front/player_setup.h"
#include "input/user_ports.h"
#include "tests/input/input_fixture.h"
#include "game/payload/player_payloads.h"
#include "game/session/pause_controller.h"
#include "platform/sound/sound_engine.h"
#include "tests/support/dialog_testing.h"
#include "ui/frontend/player_setup_menus.h"
#include "ui/menus/dialog_manager.h"

#include <cmath>

namespace {
using namespace concerttest;

// Stands in for the host that the front end asks about guitars and the display. The answers are
// plain public fields, so a test can change one in mid-test, and the next query sees the new value
// without any event being sent.
class CGuitarShell final : public IPauseHost {
public:
    bool second = false;  // a guitar besides the first player's
    bool external = false;
    i32 idiom = 2;
    bool unpaired = false;
    u32 reconnects = 0;
    // Index 1 follows the `second` field, while any other index reports attached. The first guitar
    // therefore cannot be lost through this host; the test that loses it posts a disconnect event
    // instead.
    bool IsGuitarAttached(u32 guitar) override { return guitar == 1 ? second : true; }
    // Does nothing but count, so a test can check that a reconnect was asked for without any
    // device being touched.
    void ReconnectGuitars() override { ++reconnects; }
    bool IsAnyUnpairedGuitarDetected() override { return unpaired; }
    bool GetRestrictToPairedDevices() override { return false; }
    bool IsExternalDisplayActive() override { return external; }
    i32 GetUserInterfaceIdiom() override { return idiom; }
};

// Adds to the base fixture what the set-up cards need: configuration, a running sound engine, the
// guitar host and a mic volume record marked ready. Tests call LoadSetup first, then
// EnterSetupFrom, and from then on drive the cards with Select, Press and the fields of `shell`.
class PlayerSetupMenus_ : public ConcertMenusTest {
protected:
    void SetUp() override {
        ConcertMenusTest::SetUp();
        GameConfig::Create();
        Snd::SInitSettings sound;
        sound.eSink = Snd::SINK_PACED;
        // A fatal failure here makes GoogleTest skip the test body, but TearDown still runs.
        ASSERT_EQ(Snd::Init(sound, nullptr), Snd::RESULT_SUCCESS);
        IPauseHost::Install(&shell);
        // The joined, ready and slider flags are read through static functions, so they outlive a
        // fixture object. They are cleared here and again in TearDown, so that one test's guest
        // cannot show up in the next.
        PlayerSetupMenus::ResetSharedState();
        TouchPlay::SetActive(false);
        data->VolumeRecord(CGameData::kMicVolume).SetReady(true);
    }
    // Dialogs are closed first, before the base fixture goes down. The sound engine and
    // configuration are released last, so both still exist while the base class tears down.
    void TearDown() override {
        if (CDialogManager::Exists()) CDialogManager::Get().CloseAllDialogsForAllPlayers();
        ConcertMenusTest::TearDown();
        DialogTesting::Reset();
        // The installed pointer refers to a member of this fixture, so it has to be withdrawn
        // before the fixture object is destroyed.
        IPauseHost::Install(nullptr);
        TouchPlay::SetActive(false);
        PlayerSetupMenus::ResetSharedState();
        Snd::Term();
        GameConfig::Destroy();
    }

    // The shipped front end, with plain menus to enter the set-up from and
    // to go on to, and a vocalist's card of the test's own.
    void LoadSetup() {
        std::string list = WriteShippedMenus();
        for (const char* plain : {"MainMenu", "OtherMenu", "QuickPick"}) {
            const std::string path = std::string("UI/FrontEnd/Test/") + plain + ".xml";
            // MainMenu and OtherMenu get a transition to the first player's card; QuickPick gets
            // none, because it is where the set-up leads. The name is wrapped in std::string so
            // that the text is compared, not two pointers.
            const std::string to = std::string(plain) != "QuickPick"
                                       ? Prop("Transitions", "<Value>PlayerSetupMenuP1</Value>")
                                       : "";
            Write(path, "<Menu>" +
                            Object("CQBLiveSerialisableMenu", Prop("Class", Object("CMenu")) + Prop("ID", plain) + to) +
                            "</Menu>");
            // Writing the menu file is not enough: its path must also join this list, which names
            // the menus of the front end.
            list += "<Value>" + path + "</Value>";
        }
        Write("UI/FrontEnd/Test/P3.xml",
              "<Menu>" +
                  Object("CQBLiveSerialisableMenu", Prop("Class", Object("CPlayerSetupMenu")) +
                                                        Prop("ID", "PlayerSetupMenuP3") + Prop("Title", "STR_VOCALS")) +
                  "</Menu>");
        list += "<Value>UI/FrontEnd/Test/P3.xml</Value>";
        // Written after the loop and the P3 card, because the text is built from `list` as it
        // stands now. A path appended later would be missing from the menu system that
        // LoadFrontEnd reads.
        Write("UI/FrontEnd/Frontend.xml", "<MenuSystem>" + Object("CMenuSystem", Prop("Menus", list)) + "</MenuSystem>");
        controller.LoadFrontEnd();
        // A fatal assertion in a helper returns from the helper alone; the calling test goes on to
        // its next statement.
        ASSERT_NE(System(), nullptr);
        System()->AddInputSource(&source);
        // Pairs each menu id with the movie member it is bound to. The member name is the prefix
        // under which calls are later recorded: a volume change on the first card appears as
        // setupP1.setVolume(0).
        const std::pair<const char*, const char*> members[] = {{"PlayerSetupMenuP1", "setupP1"},
                                                               {"PlayerSetupMenuP2", "setupP2"},
                                                               {"PlayerSetupMenuP3", "setupP3"},
                                                               {"PlayerSetupDifficultyMenu", ""}};
        for (const auto& [id, member] : members) {
            CMenu* menu = System()->FindMenu(HashName(id));
            ASSERT_NE(menu, nullptr) << id;
            auto* render = new CMenuScaleformData();
            menu->SetRenderData(render);
            // The link is made in both directions: the menu holds its render data, and the render
            // data knows its menu. Both are in place before Bind.
            render->owner = menu;
            render->Bind(kMovieFile, member);
        }
        Frames(10);
        FinishFade();
        // Registers both dialog panels for both players, so a dialog opened for either one finds a
        // template under either panel name.
        for (i32 p = 0; p < 2; ++p)
            for (const char* panel : {"GenericDialog", "GenericDialogP2"}) DialogTesting::AddTemplate(panel, p);
    }

    // From the named menu into the set-up, as its transition leads there.
    void EnterSetupFrom(const char* from) {
        // Tests that loop are already back at the entry menu after pressing Back, and then need no
        // second entry.
        if (Current() != from) Enter(from);
        System()->GetStack(0).current->SetPendingTransition(0, HashName("PlayerSetupMenuP1"));
        Frames(kSettle);
        ASSERT_EQ(Current(), "PlayerSetupMenuP1");
    }
    CPlayerSetupMenu* P1() const { return Menu<CPlayerSetupMenu>("PlayerSetupMenuP1"); }
    CPlayerSetupMenu* P2() const { return Menu<CPlayerSetupMenu>("PlayerSetupMenuP2"); }
    // The null check lets a test ask about a stack that holds no menu, which is how stack 1 looks
    // after the move on to quick pick.
    std::string StackMenu(i32 stack) const {
        const CMenu* m = System()->GetStack(stack).current;
        return m ? m->id.c_str() : "";
    }
    // Finds the option by the hash of its name and calls the menu's handler directly. No button
    // press is simulated, and the helper itself neither moves the highlight nor checks whether the
    // option is locked. An unknown name fails the test.
    void Select(const char* option, i32 stack = 0) {
        CMenu* m = System()->GetStack(stack).current;
        ASSERT_NE(m, nullptr);
        for (u32 i = 0; i < m->GetOptionCount(); ++i) {
            if (m->GetOption(i)->id != HashName(option)) continue;
            m->OnOptionSelected(i32(i), stack);
            Frames(kSettle);
            // Returns at once, because selecting may have changed the current menu during those
            // frames, and `m` should not be walked any further.
            return;
        }
        FAIL() << option;
    }
    // Slots 0 and 1 read the array, and any other slot reads the third field. A missing state
    // object also gives false, so a false answer does not prove that the object exists.
    bool PeripheralByte(u32 slot) {
        CPlayerSetupPeripheralState* s = CPlayerSetupPeripheralState::Get();
        if (!s) return false;
        return slot < 2 ? s->connected[slot] != 0 : s->third != 0;
    }
    u32 FrontEndTarget() const {
        u32 target = 0, count = 0;
        CGame::SFrontEndArg args[4];
        game->GetFrontEndTarget(target, args, count);
        return target;
    }
    static f32 Parameter(u32 id) {
        // Starts at -1, outside the 0 to 100 that the volume test expects, so a lookup that writes
        // nothing cannot pass for a real volume.
        f32 v = -1.0f;
        EXPECT_EQ(Snd::GetRTPCValue(id, Snd::kNoGameObject, v), Snd::RESULT_SUCCESS);
        return v;
    }
    // The payload points at a local variable. Running the frames inside this helper keeps that
    // variable alive while they are processed; callers could not do so after the return.
    void PublishMicrophone(bool connected) {
        CGameponentMicMicrophoneData info;
        info.m_auBytes[CGameponentMicMicrophoneData::kConnected] = connected ? 1 : 0;
        EventManager::Instance().Post(CEventName("EVENT_GAMEPONENT_DATA_PUBLISH_MICROPHONE_INFO"),
                                      SEventArg::Payload(&info));
        Frames(4);
    }
    const CMenuOption* Option(CMenu* m, const char* name) const { return m ? m->FindOption(name) : nullptr; }

    CGuitarShell shell;
};

TEST_F(PlayerSetupMenus_, ShippedFilesMakeTheSetupClassesWithTheirOptionsAndTheWayOn) {
    LoadSetup();
    ASSERT_NE(P1(), nullptr);
    ASSERT_NE(P2(), nullptr);
    EXPECT_NE(Menu<CPlayerSetupDifficultyMenu>("PlayerSetupDifficultyMenu"), nullptr);
    for (const char* o : {"Ready", "Difficulty", "LeftyFlip", "Vocals", "Microphone", "Empty1", "Empty2"})
        EXPECT_NE(P1()->FindOption(o), nullptr) << o;
    for (const char* o : {"Ready", "Difficulty", "LeftyFlip", "Leave"}) EXPECT_NE(P2()->FindOption(o), nullptr) << o;
    // The transition comes from the shipped file, while its target is the plain QuickPick menu
    // written by LoadSetup.
    EXPECT_NE(P1()->FindTransition(HashName("QuickPick")), nullptr);
}

// Follows the shortest way through: enter with one guitar, wait, choose Ready, arrive at quick
// pick.
TEST_F(PlayerSetupMenus_, FirstPlayerAloneGoesOnToQuickPickOnReady) {
    LoadSetup();
    // The recorder is made before the set-up is entered, so that the request to start the
    // microphones is among the events seen.
    CPosts posts({"EVENT_START_CONNECTED_MICS_REQUESTED", "EVENT_STOP_CONNECTED_MICS_REQUESTED"});
    // Drops what loading recorded. The check for exactly one setDefaultPlayerCard call below
    // counts from here.
    ClearCalls();
    EnterSetupFrom("MainMenu");
    EXPECT_EQ(StackMenu(1), "PlayerSetupMenuP2");
    EXPECT_EQ(P1()->GetPlayerIndex(), 0);
    // The second card is on screen even without a second player; index -1 marks it as nobody's.
    EXPECT_EQ(P2()->GetPlayerIndex(), -1);
    EXPECT_TRUE(PlayerSetupMenus::IsJoined(0));
    EXPECT_FALSE(PlayerSetupMenus::IsReady(0));
    EXPECT_TRUE(PeripheralByte(0));
    EXPECT_EQ(FrontEndTarget(), 4u);
    EXPECT_EQ(Calls({"setupP1.setDefaultPlayerCard"}), std::vector<std::string>{"setupP1.setDefaultPlayerCard(guitarIcon)"});
    EXPECT_EQ(Calls({"setupP2.buildHeaderInfo"}).back(), "setupP2.buildHeaderInfo(STR_CONNECT_GUITAR, )");
    // Empty placeholders stay out of sight.
    EXPECT_FALSE(Option(P1(), "Empty1")->HasFlag(CMenuOption::kVisible));
    EXPECT_TRUE(Option(P1(), "Empty2")->HasFlag(CMenuOption::kLocked));
    // Extra frames show that the card waits for Ready and does not move on by itself.
    Frames(8);
    EXPECT_EQ(Current(), "PlayerSetupMenuP1");  // not ready yet

    Select("Ready");
    EXPECT_EQ(Current(), "QuickPick");
    // The second guitarist never joined: no warning, and the other cards are gone.
    EXPECT_EQ(DialogTesting::Count(), 0u);
    EXPECT_EQ(StackMenu(1), "");
    // Guards front() and back(), which are undefined on an empty vector. Further events between
    // the first and the last are allowed.
    ASSERT_GE(posts.seen.size(), 2u);
    EXPECT_EQ(posts.seen.front(), "EVENT_START_CONNECTED_MICS_REQUESTED");
    EXPECT_EQ(posts.seen.back(), "EVENT_STOP_CONNECTED_MICS_REQUESTED");
}

TEST_F(PlayerSetupMenus_, KeptSecondGuitaristSurvivesAReturnAndBackingOutStartsFresh) {
    LoadSetup();
    shell.second = true;
    // Together with the attached guitar, this flag stands for a guest kept from an earlier visit.
    // Entering then finds player 1 both joined and ready, with nothing chosen on the second card.
    game->m_bSecondGuitaristJoined = true;
    EnterSetupFrom("MainMenu");
    Frames(4);
    EXPECT_TRUE(PlayerSetupMenus::IsJoined(1));
    EXPECT_TRUE(PlayerSetupMenus::IsReady(1));
    EXPECT_EQ(P2()->GetPlayerIndex(), 1);
    EXPECT_TRUE(PeripheralByte(1));
    // The second card's stack takes its input from port 1 once that player is in.
    EXPECT_EQ(System()->GetStack(1).port, 1);
    EXPECT_GE(shell.reconnects, 1u);

    // On to quick pick: the guest's progress is not saved.
    Select("Ready");
    ASSERT_EQ(Current(), "QuickPick");
    CDialogRequest* warning = DialogTesting::Head(0);
    ASSERT_NE(warning, nullptr);
    EXPECT_STREQ(warning->title.c_str(), "STR_WARNING");
    EXPECT_STREQ(warning->message.c_str(), "STR_GUEST_GUITARIST_PROGRESS_NOT_SAVED");
    // Moving forward keeps the guest, unlike backing out further down, which clears this flag.
    EXPECT_TRUE(game->m_bSecondGuitaristJoined);
    // The warning is answered before Back is pressed, so that the press is meant for the menu and
    // not for an open dialog.
    EXPECT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(0), DialogOptions::kOk));

    // Back from quick pick: the second guitarist is still there.
    Press(SMenuInput::kBack);
    ASSERT_EQ(Current(), "PlayerSetupMenuP1");
    Frames(4);
    EXPECT_TRUE(PlayerSetupMenus::IsJoined(1));
    EXPECT_TRUE(PeripheralByte(1));
    EXPECT_NE(players->GetPlayerChecked(1), nullptr);

    // Backing out to the entry menu lets the guest go.
    Press(SMenuInput::kBack);
    ASSERT_EQ(Current(), "MainMenu");
    // Backing out also forgets the entry menu. The last check of this test shows it being set
    // anew, to OtherMenu.
    EXPECT_EQ(P1()->GetEntryMenu(), nullptr);
    EXPECT_FALSE(PlayerSetupMenus::IsJoined(0));
    EXPECT_FALSE(PlayerSetupMenus::IsJoined(1));
    EXPECT_FALSE(game->m_bSecondGuitaristJoined);
    EXPECT_FALSE(PeripheralByte(1));

    // From another menu: fresh players, the guest not taken back.
    shell.second = false;
    EnterSetupFrom("OtherMenu");
    Frames(4);
    EXPECT_FALSE(PlayerSetupMenus::IsJoined(1));
    EXPECT_EQ(P2()->GetPlayerIndex(), -1);
    EXPECT_EQ(P1()->GetEntryMenu(), System()->FindMenu(HashName("OtherMenu")));
}

// Separates two facts: whether the second player holds a slot, and whether the guitar counts as
// connected. With idiom 0 and no external display the player still gets index 1 and port 1, but
// the connected byte stays clear; an external display or idiom 1 sets it.
TEST_F(PlayerSetupMenus_, ASecondGuitarOnAPhoneWithoutAnExternalScreenIsTrackedButNotConnected) {
    struct SCase {
        i32 idiom;
        bool external;
        bool connected;
    } const cases[] = {{0, false, false}, {0, true, true}, {1, false, true}};
    LoadSetup();
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "idiom " << c.idiom << " external " << c.external);
        shell.idiom = c.idiom;
        shell.external = c.external;
        // Each case starts without the second guitar, so the byte is seen clear before the guitar
        // is plugged in.
        shell.second = false;
        EnterSetupFrom("MainMenu");
        Frames(4);
        EXPECT_FALSE(PeripheralByte(1));
        // No event is posted for the new guitar. The set-up has to notice the host's changed
        // answer within the next frames.
        shell.second = true;
        Frames(4);
        EXPECT_EQ(P2()->GetPlayerIndex(), 1);
        EXPECT_EQ(System()->GetStack(1).port, 1);
        EXPECT_EQ(PeripheralByte(1), c.connected);
        // The guitar goes: the slot is left, and its card asks for a guitar.
        shell.second = false;
        Frames(4);
        EXPECT_FALSE(PeripheralByte(1));
        EXPECT_FALSE(PlayerSetupMenus::IsJoined(1));
        Press(SMenuInput::kBack);
        ASSERT_EQ(Current(), "MainMenu");
    }
}

TEST_F(PlayerSetupMenus_, VolumeSliderStepsByOneWithinZeroToTenAndDrivesTheSoundParameter) {
    LoadSetup();
    // Profile, vocals setting and starting volume are prepared before entry, and the microphone is
    // reported after it. With all of these in place, the option is selectable and unlocked.
    data->SetProfileReady(true);
    data->SetVocalsEnabled(true);
    data->VolumeRecord(CGameData::kMicVolume).Set(8);
    EnterSetupFrom("MainMenu");
    PublishMicrophone(true);
    const CMenuOption* mic = Option(P1(), "Microphone");
    ASSERT_NE(mic, nullptr);
    EXPECT_TRUE(mic->IsSelectable());
    EXPECT_FALSE(mic->HasFlag(CMenuOption::kLocked));
    // Selecting the option gives the slider the focus. Until it is dropped, the direction inputs
    // change the volume.
    Select("Microphone");
    ASSERT_TRUE(PlayerSetupMenus::IsVolumeSliderSelected(0));

    struct SStep {
        u32 code;
        u32 volume;
    } const steps[] = {{SMenuInput::kPrevious, 9},  {SMenuInput::kSecondaryNext, 10}, {SMenuInput::kPrevious, 10},
                       {SMenuInput::kNext, 9},      {SMenuInput::kSecondaryPrevious, 8}};
    for (const SStep& s : steps) {
        Press(s.code, 4);
        EXPECT_EQ(data->VolumeRecord(CGameData::kMicVolume).Get(), s.volume) << s.code;
        EXPECT_FLOAT_EQ(Parameter(PlayerSetupMenus::kMicVolumeParameter), f32(s.volume * 10)) << s.code;
    }
    // Eight presses bring the volume from 8 to 0; the remaining four show that it stops there
    // instead of wrapping below zero.
    for (u32 i = 0; i < 12; ++i) Press(SMenuInput::kNext, 4);
    EXPECT_EQ(data->VolumeRecord(CGameData::kMicVolume).Get(), 0u);
    EXPECT_FLOAT_EQ(Parameter(PlayerSetupMenus::kMicVolumeParameter), 0.0f);
    EXPECT_EQ(Current(), "PlayerSetupMenuP1");
    EXPECT_EQ(Calls({"setupP1.setVolume"}).back(), "setupP1.setVolume(0)");

    // Back drops the focus and stays in the set-up.
    Press(SMenuInput::kBack, 4);
    EXPECT_FALSE(PlayerSetupMenus::IsVolumeSliderSelected(0));
    EXPECT_EQ(Current(), "PlayerSetupMenuP1");

    // Without a microphone the slider is locked and loses the highlight.
    Select("Microphone");
    ASSERT_TRUE(PlayerSetupMenus::IsVolumeSliderSelected(0));
    P1()->SetHighlightedOptionById(0, "Microphone");
    // Makes sure there is a highlight to lose; otherwise the zero expected after the microphone
    // goes would prove nothing.
    ASSERT_NE(P1()->GetHighlight(0), 0u);
    PublishMicrophone(false);
    EXPECT_EQ(P1()->GetHighlight(0), 0u);
    EXPECT_FALSE(PlayerSetupMenus::IsVolumeSliderSelected(0));
    EXPECT_TRUE(Option(P1(), "Microphone")->HasFlag(CMenuOption::kLocked));
    EXPECT_FALSE(Option(P1(), "Microphone")->HasFlag(CMenuOption::kAvailable));
    EXPECT_STREQ(Option(P1(), "Vocals")->text.c_str(), "STR_VOCALS_UNAVAILABLE");
}

TEST_F(PlayerSetupMenus_, DifficultyDialogListsTheDifficultiesOfThePlayAndAppliesTheAnswer) {
    struct SCase {
        bool touch;
        u32 first;     // the first difficulty listed
        i32 saved;     // the player's difficulty before the set-up
        i32 expected;  // on entry
    } const cases[] = {{false, 0, 0, 0}, {true, 1, 0, 1}, {true, 1, 3, 3}};
    LoadSetup();
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "touch " << c.touch << " saved " << c.saved);
        TouchPlay::SetActive(c.touch);
        // Set before entry, because the set-up takes the player's difficulty from it. It also
        // undoes the 4 that the previous case left as its answer.
        services.SetSavedDifficulty(0, c.saved);
        EnterSetupFrom("MainMenu");
        CPlayer* p = players->GetPlayerChecked(0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetMenuDifficulty(), c.expected);
        Select("Difficulty");
        const u32 ticket = P1()->GetDifficultyDialogId();
        ASSERT_NE(ticket, 0u);
        CDialogRequest* r = CDialogManager::Get().FindByTicket(ticket);
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->panel.c_str(), "GenericDialog");
        EXPECT_STREQ(r->title.c_str(), "STR_DIFFICULTY");
        // Five entries in normal play (0 to 4), four with touch play (1 to 4).
        ASSERT_EQ(r->optionCount, 5 - c.first);
        for (u32 d = c.first; d <= 4; ++d) {
            // An option's id follows its difficulty, not its row. With touch play, row 0 holds
            // difficulty 1 and has the id kCustom01 << 1, so an answer means the same difficulty
            // in both lists.
            EXPECT_EQ(r->options[d - c.first]->id, DialogOptions::kCustom01 << d);
            EXPECT_STREQ(r->options[d - c.first]->text.c_str(), PlayerSetupMenus::DifficultyName(i32(d)));
        }
        // The dialog opens on the difficulty the player has now.
        EXPECT_EQ(r->defaultOption, DialogOptions::kCustom01 << c.expected);

        // Cancel keeps it; an answer sets it and the option's text.
        ASSERT_TRUE(DialogTesting::Answer(ticket, DialogOptions::kCancelled));
        EXPECT_EQ(P1()->GetDifficultyDialogId(), 0u);
        EXPECT_EQ(p->GetMenuDifficulty(), c.expected);
        Select("Difficulty");
        // The id is read again because this is a new dialog; the first ticket ended with the
        // cancel.
        ASSERT_TRUE(DialogTesting::Answer(P1()->GetDifficultyDialogId(), DialogOptions::kCustom01 << 4));
        EXPECT_EQ(p->GetMenuDifficulty(), 4);
        EXPECT_EQ(P1()->GetDifficultyDialogId(), 0u);
        EXPECT_STREQ(Option(P1(), "Difficulty")->text.c_str(), "STR_DIFFICULTY: STR_VETERAN");
        Press(SMenuInput::kBack);
        ASSERT_EQ(Current(), "MainMenu");
    }
}

TEST_F(PlayerSetupMenus_, LosingTheFirstGuitarClosesTheDifficultyDialogAndLeavesBeginner) {
    LoadSetup();
    services.SetSavedDifficulty(0, 0);
    EnterSetupFrom("MainMenu");
    CPlayer* p = players->GetPlayerChecked(0);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->GetMenuDifficulty(), 0);
    Select("Difficulty");
    const u32 ticket = P1()->GetDifficultyDialogId();
    CDialogRequest* r = CDialogManager::Get().FindByTicket(ticket);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(DialogTesting::Show(r));

    // Guitar 1 going away leaves the dialog alone.
    EventManager::Instance().Post(CEventName("EVENT_IOS_PAIRED_GUITAR_DISCONNECTED"), SEventArg{kEventArgInteger, 0, 1});
    Frames(2);
    EXPECT_NE(CDialogManager::Get().FindByTicket(ticket), nullptr);
    EXPECT_EQ(p->GetMenuDifficulty(), 0);

    EventManager::Instance().Post(CEventName("EVENT_IOS_PAIRED_GUITAR_DISCONNECTED"), SEventArg{kEventArgInteger, 0, 0});
    Frames(4);
    // The difficulty goes from 0 to 1, the lowest that the touch play list offers.
    EXPECT_EQ(p->GetMenuDifficulty(), 1);
    // Looked up again by ticket rather than through `r`, since the request may be gone once the
    // dialog closes.
    EXPECT_EQ(CDialogManager::Get().FindByTicket(ticket), nullptr);
    EXPECT_EQ(P1()->GetDifficultyDialogId(), 0u);
}

TEST_F(PlayerSetupMenus_, VocalistCardAsksForAMicrophoneUntilOneIsReportedThenShowsItsLevel) {
    LoadSetup();
    EnterSetupFrom("MainMenu");
    ClearCalls();
    // Goes to stack 2 directly, as no transition written by this fixture leads to the P3 card.
    System()->GoToMenu("PlayerSetupMenuP3", 2);
    Frames(kSettle);
    ASSERT_EQ(StackMenu(2), "PlayerSetupMenuP3");
    EXPECT_EQ(Calls({"setupP3.setDefaultPlayerCard"}), std::vector<std::string>{"setupP3.setDefaultPlayerCard(micIcon)"});
    EXPECT_EQ(Calls({"setupP3.buildHeaderInfo"}).back(), "setupP3.buildHeaderInfo(STR_CONNECT_MIC, )");
    EXPECT_EQ(Calls({"setupP3.setIsMicConnected"}).back(), "setupP3.setIsMicConnected(false)");
    // Without a microphone no level is sent, not even zero.
    EXPECT_TRUE(Calls({"setupP3.setVolume"}).empty());

    PublishMicrophone(true);
    EXPECT_TRUE(PlayerSetupMenus::IsMicrophoneSeen());
    EXPECT_EQ(Calls({"setupP3.buildHeaderInfo"}).back(), "setupP3.buildHeaderInfo(STR_VOCALIST, )");
    EXPECT_EQ(Calls({"setupP3.setIsMicConnected"}).back(), "setupP3.setIsMicConnected(true)");

    // -20 dB is a tenth of full scale.
    CGameponentSingingAnalysisData analysis;
    // The level converts as an amplitude: 10 to the power of -20/20 is 0.1. A power ratio would
    // give 0.01.
    analysis.m_aSingers[0].m_fInputLevel = -20.0f;
    EventManager::Instance().Post(CEventName("EVENT_GAMEPONENT_DATA_PUBLISH_MIC"), SEventArg::Payload(&analysis));
    // Cleared between the post and the frames, so the levels examined below are those sent by the
    // frame updates that follow.
    ClearCalls();
    Frames(2);
    const std::vector<std::string> levels = Calls({"setupP3.setVolume"});
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(levels.back(), "setupP3.setVolume(0.1)");
}

TEST_F(PlayerSetupMenus_, CardDifficultyListDrawsInsideThePlayersCardAndAppliesThePick) {
    LoadSetup();
    EnterSetupFrom("MainMenu");
    CPosts posts({"EVENT_QBTV_DIFFICULTY_SWIPEOFF"});
    ClearCalls();
    // Cancels any transition still pending on the card, leaving the jump below as the one request
    // to carry out.
    System()->GetStack(0).current->SetPendingTransition(0, MenuNames::kInvalid);
    System()->GoToMenu("PlayerSetupDifficultyMenu", 0);
    Frames(kSettle);
    ASSERT_EQ(Current(), "PlayerSetupDifficultyMenu");
    const std::vector<std::string> calls = Calls({"myPlayerSetupMenuP1.buildBGInfo", "myPlayerSetupMenuP1.setSinglePlayerMode",
                                                  "myPlayerSetupMenuP1.setPlayerNum"});
    // Only the first guitar is connected: one player's list.
    ASSERT_EQ(calls.size(), 2u);
    // rfind with start position 0 tests for a prefix, which leaves the arguments open.
    EXPECT_EQ(calls[0].rfind("myPlayerSetupMenuP1.buildBGInfo(", 0), 0u);
    EXPECT_NE(calls[0].find("STR_DIFFICULTY"), std::string::npos);
    EXPECT_EQ(calls[1], "myPlayerSetupMenuP1.setSinglePlayerMode()");
    CMenu* m = System()->GetStack(0).current;
    // Touch play is off, so the rows start at difficulty 0 and row 3 is difficulty 3.
    m->SetHighlightedOption(0, 3, false);
    Press(SMenuInput::kSelect);
    EXPECT_EQ(players->GetPlayerChecked(0)->GetMenuDifficulty(), 3);
    // The pick itself posts nothing; the event comes when the list is left.
    EXPECT_TRUE(posts.seen.empty());
    System()->GoToMenu("MainMenu", 0);
    Frames(kSettle);
    EXPECT_EQ(posts.seen, std::vector<std::string>{"EVENT_QBTV_DIFFICULTY_SWIPEOFF"});
}

}  // namespace

namespace {

// The first player's card over the real input system: user ports with
// signed-in users, the guitars of the shell's plug-in and the player set-up
// state over them, as start-up builds them.
i32 PrimaryAlice() { return 5; }

class PlayerSetupMenusPorts : public PlayerSetupMenus_ {
protected:
    // kAlice must equal the number PrimaryAlice returns, because that function tells the set-up
    // state who the primary user is.
    static constexpr u32 kAlice = 5, kBob = 6;
    // An index into a guitar's buttons. A press here claims a free guitar, while index 0, used
    // below as a fret, does not.
    static constexpr u32 kJoin = 23;

    void SetUp() override {
        PlayerSetupMenus_::SetUp();
        // Guitar and shell input state is static and survives the fixture, so it is reset both
        // here and at the end of TearDown.
        GuitarStatus::ResetAll();
        ShellInput::Reset();
        SInputManagerDesc desc;
        input = InputManager::Create(&desc);
        ASSERT_NE(input, nullptr);
        CGuitarPlugin_iOS::Get();
        CKeyboardPlugin_iOS::Get();
        CTouchscreenPlugin_iOS::Get();
        input->InitialisePlugins();
        ports = std::make_unique<CUserPorts>();
        ports->Build();
        for (u32 u : {kAlice, kBob}) ASSERT_TRUE(ports->OnUserSignedIn(u));
        // The set-up state receives a plain pointer to the ports, so the ports must be built first
        // and outlive it. Constructing it also makes it the object that Find() returns.
        setup = std::make_unique<CPlayerSetupState>(ports.get(), &PrimaryAlice);
        ASSERT_EQ(CPlayerSetupState::Find(), setup.get());
    }
    // Menus go first, then the set-up state, then the ports it points to, and the input manager
    // last. The explicit resets matter: left to the member destructors, both objects would be
    // destroyed after InputManager::Destroy.
    void TearDown() override {
        PlayerSetupMenus_::TearDown();
        setup.reset();
        ports->Shutdown();
        ports.reset();
        InputManager::Destroy();
        GuitarStatus::ResetAll();
        ShellInput::Reset();
    }
    static CPTM_Guitar_iOS_Guitar* Guitar(u32 slot) { return CGuitarPlugin_iOS::Get()->GetGuitar(slot); }
    // Writes the button's analogue value directly, 1 for down and 0 for up. The card reacts when
    // frames run, so each change needs a Frames call to be noticed.
    static void PressGuitar(u32 input, u32 slot, bool down) { Guitar(slot)->m_aButtons[input].Set(down ? 1.0f : 0.0f); }

    InputManager* input = nullptr;
    std::unique_ptr<CUserPorts> ports;
    std::unique_ptr<CPlayerSetupState> setup;
};

}  // namespace

// Until the second guitarist has joined, the first player's card offers a
// free guitar whose join button goes down to player 1; a fret is no join,
// and once the second guitarist is in, nothing more is offered.
TEST_F(PlayerSetupMenusPorts, TheFirstCardOffersAFreeGuitarToPlayerOneUntilTheSecondGuitaristJoins) {
    LoadSetup();
    EnterSetupFrom("MainMenu");
    ASSERT_FALSE(PlayerSetupMenus::IsJoined(1));
    // Gives player 1 a signed-in user. This is who receives the guitar when its join button is
    // pressed.
    setup->SetPlayerUser(1, kBob);
    ASSERT_EQ(ports->FindUserOfController(Guitar(1)), CUserPorts::kNoUser);

    PressGuitar(0, 1, true);  // a fret
    Frames(2);
    EXPECT_EQ(ports->FindUserOfController(Guitar(1)), CUserPorts::kNoUser);
    PressGuitar(0, 1, false);
    PressGuitar(kJoin, 1, true);
    Frames(1);
    EXPECT_EQ(ports->FindUserOfController(Guitar(1)), kBob) << "the join button claims the free guitar";
    EXPECT_EQ(setup->GetLastClaimedController(), Guitar(1));
    EXPECT_EQ(setup->GetPlayerUser(1), kBob);
    PressGuitar(kJoin, 1, false);

    // Back out, and in again with a second guitarist kept from the last
    // visit: no offer is made.
    Press(SMenuInput::kBack);
    ASSERT_EQ(Current(), "MainMenu");
    // The guitar still belongs to kBob from the first half. Freed here, it would be open to a
    // claim again, so the final check can tell a missing offer from an old assignment.
    ports->UnassignControllerFromAnyUser(Guitar(1));
    shell.second = true;
    game->m_bSecondGuitaristJoined = true;
    EnterSetupFrom("MainMenu");
    Frames(4);
    ASSERT_TRUE(PlayerSetupMenus::IsJoined(1));
    setup->SetPlayerUser(1, kBob);
    ASSERT_EQ(setup->GetPlayerUser(1), kBob);
    PressGuitar(kJoin, 1, true);
    // Two frames, one more than the claim needed above, and the guitar still stays unassigned.
    Frames(2);
    EXPECT_EQ(ports->FindUserOfController(Guitar(1)), CUserPorts::kNoUser) << "no offer once player 1 has joined";
}
