// The front end's guitar prompt closing outside the front end, over a
// booted game object and the online processor in the service registry: the
// game fades back to its flow once the guitar matches the mode it plays in.
#include "game/config/touch_play.h"
#include "game/rules/score/stats_payloads.h"
#include "game/services/game_transitions.h"
#include "input/guitar_status.h"
#include "online/corvent_processor.h"
#include "tests/game_object/game_fixture.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/frontend/game_ui_pairing.h"
#include "ui/frontend/main_menu.h"
#include "ui/menus/dialog_manager.h"

namespace {
using GuitarDialogClose = GameFixture;
}  // namespace

TEST_F(GuitarDialogClose, OutsideTheFrontEndTheGameFadesOnceTheGuitarMatchesItsMode) {
    struct SCase {
        bool service;
        bool guitar;
        bool touch;
        bool fades;
    };
    // Online use, once enabled, is never disabled: the case without it
    // comes first.
    const SCase cases[] = {
        {false, true, false, false},  // the online service is off
        {true, true, false, true},    // the guitar is back for guitar play
        {true, false, true, true},    // touch play without a guitar
        {true, true, true, false},    // a guitar, but touch play
        {true, false, false, false},  // guitar play, still no guitar
    };
    ASSERT_EQ(CFrontEndController::Find(), nullptr) << "no front end";
    CGame& game = Booted();
    ASSERT_NE(game.GetTransitions(), nullptr);
    ServiceRegistry* registry = ServiceRegistry::Instance();
    ASSERT_NE(registry, nullptr);
    if (!CorventProcessor::Find()) {
        IRegistered* processor = new CorventProcessor();  // the registry's from here
        ASSERT_EQ(registry->RegisterService(CorventProcessor::kKey, &processor), 1u);
    }
    CorventProcessor* processor = CorventProcessor::Find();
    ASSERT_NE(processor, nullptr);

    CGameUIPairing prompt;
    EventManager& events = EventManager::Instance();
    events.Post(CEventName("EVENT_FE_ENTERED"), EventArgNone);
    events.Dispatch();
    CMainMenu main;
    CMenuEnteredEventData entered(nullptr, &main, 0, "MainMenu");
    events.Post(CEventName("EVENT_ENTERED_MENU"), SEventArg::Payload(&entered, kEventArgPayload2));
    events.Dispatch();
    ASSERT_TRUE(prompt.IsListening());

    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.service) + std::to_string(c.guitar) + std::to_string(c.touch));
        game.GetTransitions()->ClearRequest();
        processor->SetServiceEnabled(c.service);
        ASSERT_EQ(processor->IsServiceEnabled(), c.service);
        TouchPlay::SetActive(c.touch);
        GuitarStatus::ResetAll();
        ASSERT_TRUE(prompt.ShowGuitarDialog("", CGameUIPairing::kPressOneToConnect, true));
        CDialogRequest* shown = prompt.GetCurrentDialog();
        ASSERT_NE(shown, nullptr);
        if (c.guitar) GuitarStatus::SetConnected(1, 0);
        CDialogManager::Get().CloseDialog(shown);
        EXPECT_EQ(prompt.GetCurrentDialog(), nullptr);
        EXPECT_EQ(game.GetTransitions()->GetRequestedState(),
                  c.fades ? CGameTransitions::kReboot : CGameTransitions::kNoState);
        events.Dispatch();
    }
    TouchPlay::SetActive(false);
    GuitarStatus::ResetAll();
    CDialogManager::Destroy();
}
