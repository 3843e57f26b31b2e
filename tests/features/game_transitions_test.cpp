// Transitions, dialogs and notices, with the menus' real dialog manager.
#include "game/services/game_transitions.h"

#include "app/game_features_setup.h"
#include "core/event/event_manager.h"
#include "game/payload/player_payloads.h"
#include "game/services/game_feature_objects.h"
#include "game/services/game_services.h"
#include "game/session/players.h"
#include "storage/localisation.h"
#include "tests/config/config_fixture.h"
#include "tests/support/dialog_testing.h"
#include "tests/support/recording_screens.h"
#include "ui/frontend/frontend_menu_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {
// The game object's side as far as these services use it.
class CHost final : public IGameTransitionHost {
public:
    // Questions are answered from public fields that a test sets, while actions are written to the
    // log. A test can thus compare the exact sequence of actions the transitions asked for.
    i32 GetGameState() override { return state; }
    void DeactivatePlayers() override { log.push_back("deactivate"); }
    void ApplyGameStateChange() override { log.push_back("apply"); }
    void ActivateGuideMenu() override { log.push_back("guide menu"); }
    i32 GetGuideState() override { return guide; }
    void SetGuideState(i32 s) override { guide = s; }
    void ShowChannelGuide() override { log.push_back("show guide"); }
    bool IsConcertMode() override { return concert; }
    void PauseForChannel() override { log.push_back("pause"); }
    void ReturnToStart() override { log.push_back("return to start"); }
    void RequestReset(u32 reason) override { log.push_back("reset " + std::to_string(reason)); }
    bool IsAccountChanged() override { return accountChanged; }
    u32 GetFrontEndState() override { return frontEnd; }
    void HidePreFrontEndSplash() override { log.push_back("hide splash"); }
    u32 GetFirstBoot() override { return firstBoot; }
    void SetFirstBoot(u32 w) override { firstBoot = w; }
    i32 state = 0, guide = 0;
    bool concert = false, accountChanged = false;
    u32 frontEnd = 5, firstBoot = 0;
    std::vector<std::string> log;
};

// Counts deliveries and ignores the arguments, for tests that just need to know how often an event
// was posted.
struct SPosts {
    int count = 0;
    void On(u32, u32, u32, uptr) { ++count; }
};

// Runs the transitions against a recording host and recording screens, but with the features that
// AppGameFeatures installs. The dialogs the tests inspect therefore sit in the real manager's
// queue.
class GameTransitionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        AppGameFeatures::Install();
        // Set after Install, so the recorder is the one in use whatever the installation has set
        // up.
        CGameTransitions::SetScreens(&screens);
        // The dialog queue is shared between tests. A dialog left over from another test would be
        // taken for the head and spoil the counts.
        DialogTesting::Reset();
        transitions.SetHost(&host);
    }
    void TearDown() override {
        AppGameFeatures::Uninstall();
        DialogTesting::Reset();
    }
    // A copy of the head of player 0's queue, and its ticket.
    CDialogRequest Shown(u32& handle) {
        // The caller gets a copy, so the fields can still be read after the dialog has been
        // answered or closed and its request has left the queue.
        CDialogRequest* head = DialogTesting::Head();
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. The last line therefore has to cope with an empty queue and returns a
        // default request.
        EXPECT_NE(head, nullptr);
        handle = DialogTesting::HeadTicket();
        return head ? *head : CDialogRequest();
    }
    // Puts a dialog straight into the manager, past CGameTransitions, to stand for one that is not
    // the game's own. It returns the ticket, or 0 when the manager stored nothing.
    static u32 ShowRaw(const CDialogRequest& r) {
        CDialogRequest* stored = CDialogManager::Get().ShowDialog(r);
        return stored ? CDialogManager::Get().GetTicket(stored) : 0;
    }
    static bool Queued(u32 ticket) {
        // Exists is asked first, so with no manager the answer is simply false and Get is not
        // called.
        return CDialogManager::Exists() && CDialogManager::Get().FindByTicket(ticket) != nullptr;
    }
    // The host and the screens are declared before the transitions and so outlive them; the
    // transitions may still use the host pointer while they are being destroyed.
    CHost host;
    CRecordingScreens screens;
    CGameTransitions transitions;
};

TEST_F(GameTransitionsTest, StateRequests) {
    struct Case {
        void (CGameTransitions::*op)();
        i32 state;
    } cases[] = {{&CGameTransitions::RequestInGame, CGameTransitions::kPlay},
                 {&CGameTransitions::StartFadeToBlack, CGameTransitions::kReboot},
                 {&CGameTransitions::FadeOutAndDeactivatePlayers, CGameTransitions::kChannelPlayStart}};
    for (const Case& c : cases) {
        (transitions.*c.op)();
        EXPECT_EQ(transitions.GetRequestedState(), c.state);
        EXPECT_FALSE(transitions.IsRequestForced());
        // Takes the request back, so the next case begins with none pending and its state cannot
        // be left over from this one.
        transitions.ClearRequest();
    }
    // The log covers all three cases together. The single entry belongs to
    // FadeOutAndDeactivatePlayers; the other two requests do nothing to the host.
    EXPECT_EQ(host.log, std::vector<std::string>{"deactivate"});
}

TEST_F(GameTransitionsTest, OpeningTheGuideOnceAndNotAgainWhileRequested) {
    transitions.OpenGuide(true);  // no screen fade exists: forced
    EXPECT_EQ(transitions.GetRequestedState(), CGameTransitions::kFrontEnd);
    EXPECT_TRUE(transitions.IsRequestForced());
    EXPECT_EQ(host.log, (std::vector<std::string>{"deactivate", "apply", "guide menu"}));
    host.log.clear();
    transitions.SetFadeBackIn(true);
    // A value other than the expected 2, so the check below can tell that the second call really
    // set the guide state.
    host.guide = 3;
    transitions.OpenGuide(true);  // state 1 already requested: only back in and deactivate
    // Neither "apply" nor "guide menu" appears again. Repeating them would start the same change
    // of state a second time while the first is still requested.
    EXPECT_EQ(host.log, std::vector<std::string>{"deactivate"});
    EXPECT_EQ(host.guide, 2);
}

TEST_F(GameTransitionsTest, PremiumShowEndDialogsByReason) {
    SPosts exits;
    // The listener is a local variable, so the test has to unsubscribe it before returning.
    EventManager::Instance().Subscribe("EVENT_CUSTOM_SETLIST_EXIT_REQUESTED", EventDelegate(&exits, &SPosts::On));
    struct Case {
        u32 reason;
        const char* title;
    } cases[] = {{0, "STR_PREMIUM_SHOW_REWARDS_ERROR_TITLE"},
                 {1, "STR_PREMIUM_SHOW_EXPIRED_TITLE"},
                 {2, nullptr},
                 {3, "STR_PREMIUM_SHOW_REWARDS_ERROR_TITLE"}};
    int expectedExits = 0;
    for (const Case& c : cases) {
        // Clears the dialog of the previous reason, so the head that is read below can only come
        // from this case.
        DialogTesting::Reset();
        host.log.clear();
        transitions.ShowPremiumShowEndDialog(c.reason);
        EventManager::Instance().Dispatch();
        // The exit event is expected once for each reason, including reason 2, which shows no
        // dialog. After the four cases the count is 4.
        ++expectedExits;
        EXPECT_EQ(exits.count, expectedExits) << c.reason;
        EXPECT_EQ(host.log, std::vector<std::string>{"show guide"}) << c.reason;
        // A null title in the table stands for "no dialog". The guide and the exit event were
        // already checked above, so this case ends here.
        if (!c.title) {
            EXPECT_EQ(DialogTesting::Count(), 0u);
            continue;
        }
        u32 handle = 0;
        CDialogRequest r = Shown(handle);
        EXPECT_STREQ(r.title.c_str(), c.title);
        EXPECT_STREQ(r.panel.c_str(), "GenericDialog");
        // Has to be fatal, because the next line reads the first option.
        ASSERT_EQ(r.optionCount, 1u);
        EXPECT_EQ(r.options[0]->id, CGameTransitions::kOptionOk);
    }
    EventManager::Instance().Unsubscribe("EVENT_CUSTOM_SETLIST_EXIT_REQUESTED", EventDelegate(&exits, &SPosts::On));
}

TEST_F(GameTransitionsTest, APremiumShowDialogReplacesTheShownOneWithAHigherPriority) {
    CDialogRequest other;
    // The new dialog takes the priority of the shown one plus one, so 7 leads to 8. The old dialog
    // is also taken out of the queue and does not wait behind the new one.
    other.priority = 7;
    const u32 first = ShowRaw(other);
    transitions.ShowPremiumShowEndDialog(1);
    EXPECT_FALSE(Queued(first));
    u32 handle = 0;
    CDialogRequest r = Shown(handle);
    EXPECT_EQ(r.priority, 8u);
}

TEST_F(GameTransitionsTest, TheAccountDialogReturnsToStartWhenAnswered) {
    host.accountChanged = true;
    CDialogRequest other;
    other.priority = 120;
    // One above this would be 121, which is over the limit, so the account dialog gets 102. It
    // then ranks below this dialog and has to wait behind it.
    ShowRaw(other);
    transitions.ShowAccountChangedDialog();
    // Both are queued: unlike the premium show dialog, the account dialog does not remove the one
    // that is shown.
    ASSERT_EQ(DialogTesting::Count(), 2u);
    u32 handle = 0;
    CDialogRequest shown = Shown(handle);  // the other one, priority 120
    // Takes away the dialog in front, so the account dialog becomes the head and can be read and
    // answered.
    CDialogManager::Get().CloseDialog(CDialogManager::Get().FindByTicket(handle));
    CDialogRequest r = Shown(handle);
    EXPECT_STREQ(r.title.c_str(), "STR_ACCOUNT_CHANGED");
    EXPECT_STREQ(r.message.c_str(), "STR_REBOOT_NOTIFICATION");
    EXPECT_EQ(r.priority, 102u);  // one above, kept within 100 to 102
    ASSERT_TRUE(DialogTesting::Answer(handle, CGameTransitions::kOptionYes));
    EXPECT_TRUE(transitions.IsRebootPending());
    EXPECT_EQ(host.log, std::vector<std::string>{"return to start"});
}

TEST_F(GameTransitionsTest, ExternalScreenConnectAndDisconnect) {
    // Front-end state 0 together with concert mode is the setting in which this test expects both
    // host actions, hiding the splash and pausing.
    host.frontEnd = 0;
    host.concert = true;
    transitions.OnExternalScreenConnected(true);
    ASSERT_NE(transitions.GetConnectDialog(), 0u);
    u32 handle = 0;
    CDialogRequest r = Shown(handle);
    EXPECT_STREQ(r.title.c_str(), "STR_TV_CONNECT");
    EXPECT_EQ(r.defaultOption, CGameTransitions::kOptionNo);
    EXPECT_EQ(host.log, (std::vector<std::string>{"hide splash", "pause"}));
    // Saying no does two things: the refusal is remembered, and the kept ticket goes back to 0 so
    // that a later connection can ask again.
    ASSERT_TRUE(DialogTesting::Answer(handle, CGameTransitions::kOptionNo));
    EXPECT_TRUE(transitions.HasDeclinedExternalScreen());
    EXPECT_EQ(transitions.GetConnectDialog(), 0u);
    // Declined: without a dialog the picture stays on the device.
    transitions.OnExternalScreenConnected(false);
    EXPECT_TRUE(screens.log.empty());

    transitions.OnExternalScreenDisconnected();
    // The ticket is kept to show that the second disconnection neither replaces the dialog nor
    // queues another.
    const u32 disconnect = transitions.GetDisconnectDialog();
    ASSERT_NE(disconnect, 0u);
    transitions.OnExternalScreenDisconnected();  // shown already: nothing changes
    EXPECT_EQ(transitions.GetDisconnectDialog(), disconnect);
    EXPECT_EQ(DialogTesting::Count(), 1u);
    CDialogRequest d = Shown(handle);
    EXPECT_STREQ(d.panel.c_str(), "SwitchScreenDialog");
    // The answer starts a reset with the reason "screen disconnected", sets first boot to 1 and
    // forgets the earlier refusal, so the player can be asked anew about a screen.
    ASSERT_TRUE(DialogTesting::Answer(handle, CGameTransitions::kOptionOk));
    EXPECT_TRUE(transitions.IsResetRequested());
    EXPECT_EQ(transitions.GetResetReason(), CGameTransitions::kResetScreenDisconnected);
    EXPECT_FALSE(transitions.HasDeclinedExternalScreen());
    EXPECT_EQ(host.firstBoot, 1u);
    // The log was still empty after the declined connection, so both entries come from the
    // disconnection and its answer.
    EXPECT_EQ(screens.log, (std::vector<std::string>{"allowed", "cannot change"}));
}

TEST_F(GameTransitionsTest, ADisconnectDialogThatLeftTheQueueHoldsNothingBack) {
    struct Case {
        const char* how;
        // The ways in which the dialog can vanish without being answered. In neither case may the
        // transitions go on believing that it is still up.
        void (*remove)(CGameTransitions&);
    } const cases[] = {
        {"a premium show's end closes it", [](CGameTransitions& t) { t.ShowPremiumShowEndDialog(1); }},
        {"the queue is cleared", [](CGameTransitions&) { DialogTesting::Reset(); }},
    };
    for (const Case& c : cases) {
        DialogTesting::Reset();
        // A separate object for each case, since tickets kept from the previous case would affect
        // this one. It is destroyed at the end of the round.
        CGameTransitions t;
        t.SetHost(&host);
        t.OnExternalScreenDisconnected();
        const u32 first = t.GetDisconnectDialog();
        ASSERT_NE(first, 0u) << c.how;
        c.remove(t);
        // Makes sure the dialog is really gone. If it were still queued, the rest of the case
        // would pass or fail for the wrong reason.
        ASSERT_FALSE(Queued(first)) << c.how;
        // A screen plugged in now asks the player again.
        host.firstBoot = 0;
        t.OnExternalScreenConnected(true);
        EXPECT_NE(t.GetConnectDialog(), 0u) << c.how;
        // The next disconnection shows its dialog and resets when answered.
        t.OnExternalScreenDisconnected();
        const u32 second = t.GetDisconnectDialog();
        EXPECT_NE(second, 0u) << c.how;
        // A new ticket shows that a new dialog was queued and that the old number was not just
        // handed back.
        EXPECT_NE(second, first) << c.how;
        // The player gets to it once what stands before it has gone.
        while (DialogTesting::Head() && DialogTesting::HeadTicket() != second) {
            // The callback is emptied before closing, so that closing a dialog that stands in
            // front reports no result to its owner and cannot change what is tested next.
            DialogTesting::Head()->resultCallback.Reset();
            CDialogManager::Get().CloseDialog(DialogTesting::Head());
        }
        ASSERT_TRUE(DialogTesting::Answer(second, CGameTransitions::kOptionOk)) << c.how;
        EXPECT_TRUE(t.IsResetRequested()) << c.how;
    }
}

TEST_F(GameTransitionsTest, TheGamesDialogsLeaveTheQueueWithTheTransitions) {
    CDialogRequest other;
    // A low priority, so that it is the queue's handling of ownership that is tested: this dialog
    // is not the game's and must survive the transitions.
    other.priority = 1;
    const u32 foreign = ShowRaw(other);
    // Held by a pointer so the test can destroy it at a chosen point and look at the queue
    // afterwards.
    auto t = std::make_unique<CGameTransitions>();
    t->SetHost(&host);
    t->OnExternalScreenConnected(true);
    t->ShowAccountChangedDialog();
    t->OnExternalScreenDisconnected();
    ASSERT_NE(t->GetConnectDialog(), 0u);
    ASSERT_NE(t->GetAccountDialog(), 0u);
    ASSERT_NE(t->GetDisconnectDialog(), 0u);
    // Three dialogs of the game and the foreign one.
    ASSERT_EQ(DialogTesting::Count(), 4u);
    // The ticket has to be read now, as the object that knows it is about to go.
    const u32 account = t->GetAccountDialog();
    t.reset();
    // Only the dialog that is not the game's is left to answer.
    EXPECT_EQ(DialogTesting::Count(), 1u);
    EXPECT_TRUE(Queued(foreign));
    // Answering by the old ticket must fail. A dialog still queued would call back into the
    // destroyed transitions.
    EXPECT_FALSE(DialogTesting::Answer(account, CGameTransitions::kOptionYes));
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "return to start"), 0);
}

TEST_F(GameTransitionsTest, AQuestionAskedAgainWhileUpLeavesOneDialogThatGoesWithTheTransitions) {
    struct Case {
        const char* what;
        void (*ask)(CGameTransitions&);
        // Pointer to the getter for the ticket that belongs to the question, so the same steps can
        // serve both kinds of dialog.
        u32 (CGameTransitions::*kept)() const;
    } const cases[] = {
        {"account", [](CGameTransitions& t) { t.ShowAccountChangedDialog(); }, &CGameTransitions::GetAccountDialog},
        {"connect", [](CGameTransitions& t) { t.OnExternalScreenConnected(true); },
         &CGameTransitions::GetConnectDialog},
    };
    for (const Case& c : cases) {
        DialogTesting::Reset();
        auto t = std::make_unique<CGameTransitions>();
        t->SetHost(&host);
        c.ask(*t);
        const u32 first = ((*t).*c.kept)();
        ASSERT_NE(first, 0u) << c.what;
        c.ask(*t);
        // The second question keeps the first ticket. If it queued another dialog and forgot the
        // first, the destructor could no longer remove that one.
        EXPECT_EQ(((*t).*c.kept)(), first) << c.what;
        EXPECT_EQ(DialogTesting::Count(), 1u) << c.what;
        t.reset();
        // Nothing of the game's is left to answer into it.
        EXPECT_EQ(DialogTesting::Count(), 0u) << c.what;
        EXPECT_FALSE(Queued(first)) << c.what;
    }
}

TEST_F(GameTransitionsTest, AnAnsweredAccountDialogIsNoLongerKept) {
    transitions.ShowAccountChangedDialog();
    // Read before the answer, because the kept value is 0 afterwards.
    const u32 id = transitions.GetAccountDialog();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(DialogTesting::Answer(id, CGameTransitions::kOptionYes));
    EXPECT_EQ(transitions.GetAccountDialog(), 0u);
    EXPECT_TRUE(transitions.IsRebootPending());
}

TEST_F(GameTransitionsTest, TheResetEventRestartsWithItsReason) {
    transitions.SubscribeEvents();
    // The value 4 is an arbitrary reason that has to come through unchanged, both into
    // GetResetReason and into the host's RequestReset.
    EventManager::Instance().PostKind1(CEventName("EVENT_REQUEST_GAME_RESET"), 0, 4);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(transitions.GetResetReason(), 4u);
    EXPECT_EQ(host.log, std::vector<std::string>{"reset 4"});
    // The transitions are a member of the fixture and the event manager outlives them, so the
    // subscription is removed before the test ends.
    transitions.UnsubscribeEvents();
}

class CPopups final : public IGamePopups {
public:
    u32 CanShowPopup(u32) override { return answer; }
    // Adding 10 makes the slot differ from the index, so a slot of 11 in the payload proves that
    // index 1 went through this call and was not posted as it came.
    i32 GetPopupSlot(u32 index) override { return i32(index) + 10; }
    CPlayer* GetPlayerForRole(u32, u32) override { return nullptr; }
    u32 answer = 1;
};
struct SPopupSeen {
    int count = 0;
    std::string title;
    i32 slot = 0;
    void On(u32, u32 kind, u32, uptr value) {
        ++count;
        // The kind says whether the value is a payload object; the number is turned into a pointer
        // only then. The title is copied, as it is compared after Dispatch.
        if (kind == kEventArgPayload && value) {
            auto* p = reinterpret_cast<const CEventDataPopupMessageRequested*>(value);
            title = p->m_szTitle;
            slot = p->m_iHighwaySlot;
        }
    }
};

TEST_F(GameTransitionsTest, PopupsPostOnlyWhenTheHudSaysYesAndLongTextsAreCut) {
    CPopups popups;
    CGameTransitions::SetPopups(&popups);
    SPopupSeen seen;
    EventManager::Instance().Subscribe("EVENT_POPUP_MESSAGE_REQUESTED", EventDelegate(&seen, &SPopupSeen::On));
    // An answer other than 1 goes back to the caller unchanged and nothing is posted. The Dispatch
    // that follows makes sure a posted event would have been counted.
    popups.answer = 3;
    EXPECT_EQ(transitions.RequestPopupMessage("HELLO", 1, 2, "detail"), 3u);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(seen.count, 0);
    popups.answer = 1;
    const std::string longText(200, 'x');
    EXPECT_EQ(transitions.RequestPopupMessage(longText.c_str(), 1, 2, "detail"), 1u);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(seen.count, 1);
    // The 200 characters are cut to 127 and the popup is still posted.
    EXPECT_EQ(seen.title.size(), 127u);
    EXPECT_EQ(seen.slot, 11);
    EventManager::Instance().Unsubscribe("EVENT_POPUP_MESSAGE_REQUESTED", EventDelegate(&seen, &SPopupSeen::On));
    // The popups object is local, so the global pointer to it is cleared before it goes out of
    // scope.
    CGameTransitions::SetPopups(nullptr);
}

TEST(GameTransitionFiles, DialogDefinitionsAndTranslationsPerDevice) {
    // The first argument decides before the device idiom is looked at: with a phone idiom the
    // console path still comes out.
    EXPECT_STREQ(CGameTransitions::GetDialogDefinitionsPath(true, CGameTransitions::kIdiomPhone),
                 "UI_Console/Dialogs/Dialogs.xml");
    EXPECT_STREQ(CGameTransitions::GetDialogDefinitionsPath(false, CGameTransitions::kIdiomTablet),
                 "UI_Tablet/Dialogs/Dialogs.xml");
    EXPECT_STREQ(CGameTransitions::GetDialogDefinitionsPath(false, CGameTransitions::kIdiomPhone),
                 "UI_Phone/Dialogs/Dialogs.xml");
    EXPECT_STREQ(CGameTransitions::GetDialogDefinitionsPath(false, CGameTransitions::kIdiomOther),
                 "UI/Dialogs/Dialogs.xml");
    CFixedString<260> core, additional;
    // Without a region the additional file has the language alone in its name. With a region the
    // two are joined by an underscore, as in french_CA below.
    CGameTransitions::GetTranslationPaths("english", nullptr, core, additional);
    EXPECT_STREQ(core.c_str(), "UI/Translations/english.xml");
    EXPECT_STREQ(additional.c_str(), "UI/Translations/additional_english.lie");
    CGameTransitions::GetTranslationPaths("french", "CA", core, additional);
    EXPECT_STREQ(additional.c_str(), "UI/Translations/additional_french_CA.lie");
}
}  // namespace

namespace {
class TranslationFiles : public ConfigFiles {};

TEST_F(TranslationFiles, TheLanguageReplacesTheCoreTableAndAddsItsAdditionalTable) {
    CLocalisation& loc = CLocalisation::Get();
    Write("UI/Translations/english.xml", "<StringTable><String id=\"STR_CORE\">Core</String></StringTable>");
    // The additional table is made by the localisation's own writer, so the test does not have to
    // spell out the format of these files.
    const std::vector<u8> lie = CLocalisation::WriteLie({{"STR_MORE", "More"}});
    // Built from a pair of iterators and not from a C string, so zero bytes in the table do not
    // cut it short.
    Write("UI/Translations/additional_english.lie", std::string(lie.begin(), lie.end()));
    EXPECT_TRUE(CGameTransitions::LoadTranslations("english", nullptr));
    EXPECT_STREQ(loc.Translate("STR_CORE"), "Core");
    EXPECT_STREQ(loc.Translate("STR_MORE"), "More");
    // A region whose additional table is missing: the core table still loads, the failure names the file.
    EXPECT_FALSE(CGameTransitions::LoadTranslations("english", "GB"));
    EXPECT_GE(LinesContaining("additional_english_GB.lie"), 1u);
    EXPECT_STREQ(loc.Translate("STR_CORE"), "Core");
    // The table is a shared object. Destroying it keeps these strings out of later tests, and loc
    // must not be used after this.
    CLocalisation::Destroy();
}
}  // namespace

namespace {
class CMovie final : public ISaveIndicatorMovie {
public:
    bool IsLoaded() override { return loaded; }
    bool IsBeingDestroyed() override { return destroying; }
    u32 GetKind() override { return kind; }
    // The log keeps the member's name and kind in one entry, so a test can check both along with
    // the order of the calls.
    void AddMember(const char* n, u32 k) override { log.push_back(std::string("add ") + n + " " + std::to_string(k)); }
    void RemoveMember(const char* n) override { log.push_back(std::string("remove ") + n); }
    void Invoke(const char* f, i32 a) override { log.push_back(std::string(f) + " " + std::to_string(a)); }
    // The starting values describe a movie that accepts everything; the test later changes them to
    // one that does not.
    bool loaded = true, destroying = false;
    u32 kind = 10;
    std::vector<std::string> log;
};

TEST(SaveIndicator, ShowsOnceAndHidesOnlyWhatTheMovieCanStillTake) {
    CMovie movie;
    CGameTransitions transitions;
    transitions.GetSaveIndicator().Bind(&movie);
    transitions.ShowSaveIndicator(0x1);
    // The second reason is added to the first, 0x1 with 0x4 giving 0x5. The indicator is already
    // up, so the movie is not called again.
    transitions.ShowSaveIndicator(0x4);
    EXPECT_EQ(transitions.GetSaveIndicatorReasons(), 0x5u);
    EXPECT_EQ(movie.log, (std::vector<std::string>{"add _root.mySaveSpinner 6", "showSave 1"}));
    // Takes away just the given bit, 0x5 becoming 0x4. The other reason remains.
    transitions.ClearSaveIndicatorReasons(0x1);
    EXPECT_EQ(transitions.GetSaveIndicatorReasons(), 0x4u);
    movie.log.clear();
    transitions.GetSaveIndicator().Hide();
    EXPECT_EQ(movie.log, (std::vector<std::string>{"hideSave -1", "remove _root.mySaveSpinner"}));
    movie.log.clear();
    movie.kind = 3;
    movie.loaded = false;
    transitions.GetSaveIndicator().Show();  // not loaded: the member only
    EXPECT_EQ(movie.log, std::vector<std::string>{"add _root.mySaveSpinner 6"});
    movie.log.clear();
    // The movie can take no calls now, so none are made, but the indicator still counts as hidden.
    // Otherwise a later Show could take it for visible.
    transitions.GetSaveIndicator().Hide();
    EXPECT_TRUE(movie.log.empty());
    EXPECT_FALSE(transitions.GetSaveIndicator().IsShown());
}
}  // namespace

namespace {
TEST(RichPresence, PublishedPerUserOnlyWhenItChanges) {
    CGameTransitions transitions;
    // Each entry is a user and whether that user has an active player. User 1 is passed as the
    // primary user below, so the list holds a primary, an active and an idle user.
    const CGameTransitions::SPresenceUser users[] = {{1, false}, {2, true}, {3, false}};
    const RichPresence::SArg none[1] = {};
    EXPECT_EQ(transitions.UpdateRichPresence(users, 3, 1, 4, none, 0), 0u);  // no feature: nothing sent
    ServiceRegistry registry;
    auto* presence = new RichPresence();
    IRegistered* r = presence;
    ASSERT_EQ(registry.RegisterFeature(RichPresence::kKey, &r), 1u);
    // The first call found no feature and sent nothing, and it must not have been remembered as
    // sent: all three users are still published now.
    EXPECT_EQ(transitions.UpdateRichPresence(users, 3, 1, 4, none, 0), 3u);
    EXPECT_EQ(transitions.UpdateRichPresence(users, 3, 1, 4, none, 0), 0u);  // unchanged
    // A new front-end target reaches the primary user and the active player;
    // the idle user stays at 15.
    EXPECT_EQ(transitions.UpdateRichPresence(users, 3, 1, 6, none, 0), 2u);
    const RichPresence::SArg nine[1] = {{3, 9}};
    // The arguments are compared for the idle user too. That is why this change reaches three
    // users although the new target reached two.
    EXPECT_EQ(transitions.UpdateRichPresence(users, 3, 1, 6, nine, 1), 3u);  // a new argument for all
    registry.Shutdown();
}

TEST(RichPresence, AUserHasAnActivePlayerOnlyWhileItsPlayerIsActivated) {
    EXPECT_FALSE(CGameTransitions::HasActivePlayer(2));  // no players at all
    CGamePlayers* players = CGamePlayers::Create();
    ASSERT_NE(players, nullptr);
    // The last argument is the user, the number that HasActivePlayer is asked about. The player's
    // own index is 1, so mixing up the two would show.
    CPlayer* second = players->AddPlayer(1, 1u << kRoleGuitar, 2);
    ASSERT_NE(second, nullptr);
    players->AddPlayer(2, 1u << kRoleGuitar, 3);  // never activated
    EXPECT_FALSE(CGameTransitions::HasActivePlayer(2));
    second->Activate();
    // Adding a player was not enough, as the check before Activate shows. User 3 has a player that
    // was never activated, and user 4 has none, so both give false.
    EXPECT_TRUE(CGameTransitions::HasActivePlayer(2));
    EXPECT_FALSE(CGameTransitions::HasActivePlayer(3));
    EXPECT_FALSE(CGameTransitions::HasActivePlayer(4));
    second->Deactivate();
    EXPECT_FALSE(CGameTransitions::HasActivePlayer(2));
    // The player list is shared; destroying it lets a later test start without players again.
    CGamePlayers::Destroy();
}

TEST(RichPresence, AnyChangeInTheArgumentListIsPublished) {
    CGameTransitions transitions;
    // With a single user each call returns either 0 or 1, so the count simply says whether the
    // list was seen as changed.
    const CGameTransitions::SPresenceUser users[] = {{1, false}};
    ServiceRegistry registry;
    IRegistered* r = new RichPresence();
    ASSERT_EQ(registry.RegisterFeature(RichPresence::kKey, &r), 1u);
    const RichPresence::SArg two[] = {{3, 9}, {3, 4}};
    const RichPresence::SArg secondChanged[] = {{3, 9}, {3, 5}};
    const RichPresence::SArg typeChanged[] = {{2, 9}, {3, 5}};
    const RichPresence::SArg zero[] = {{0, 0}};
    RichPresence::SArg many[RichPresence::kMaxArgs + 2];
    // Different values in each place, so two long lists can be equal only as far as their entries
    // are really compared.
    for (u32 i = 0; i < RichPresence::kMaxArgs + 2; ++i) many[i] = {3, i};
    struct SCase {
        const char* what;
        const RichPresence::SArg* args;
        u32 count;
        u32 published;
    } cases[] = {
        {"first", two, 2, 1},
        {"the same list", two, 2, 0},
        {"the second value", secondChanged, 2, 1},
        {"a type", typeChanged, 2, 1},
        {"a shorter list", typeChanged, 1, 1},
        {"a zero argument is not no argument", zero, 1, 1},
        {"no argument", zero, 0, 1},
        {"a long list", many, RichPresence::kMaxArgs + 2, 1},
        {"beyond the limit nothing counts", many, RichPresence::kMaxArgs + 1, 0},
    };
    // The order of the rows matters, because each list is compared with the one published before
    // it. In the last row the count drops from two above the limit to one above; both are cut to
    // kMaxArgs equal entries, so nothing is published.
    for (const SCase& c : cases)
        EXPECT_EQ(transitions.UpdateRichPresence(users, 1, 1, 6, c.args, c.count), c.published) << c.what;
    registry.Shutdown();
}
}  // namespace

namespace {
// The game's menu input source, as the game makes it, answers the game's
// dialogs through the menus' dialog manager, and goes from the manager with
// the game that owns it.
TEST_F(GameTransitionsTest, TheGamesMenuInputSourceAnswersItsDialogsAndLeavesTheManagerWithTheGame) {
    CDialogManager& manager = CDialogManager::Get();
    auto services = std::make_unique<CGameServices>();
    // The load fails, but the services have made their input source by then. The next line depends
    // on that.
    EXPECT_FALSE(services->LoadDialogDefinitions(false, CGameTransitions::kIdiomPhone)) << "no files to read";
    auto* source = dynamic_cast<CFrontEndMenuInput*>(services->GetDialogInputSource());
    ASSERT_NE(source, nullptr);

    std::vector<u32> answers;
    SGameDialog dialog;
    dialog.AddOption(CGameTransitions::kOptionYes);
    // Captures the answers by reference, so the vector has to outlive the dialogs that are queued
    // with this callback.
    dialog.tAnswer = [&](u32 option) { answers.push_back(option); };
    const u32 first = CGameTransitions::GetDialogs()->Show(dialog);
    ASSERT_TRUE(DialogTesting::Show(manager.FindByTicket(first)));
    manager.Update(0.0f);  // the frame a dialog appears in drops its input
    source->pending.code = SMenuInput::kBack;  // what its poll leaves for a back press
    manager.Update(0.0f);
    // The dialog offers just the yes option. A back press is reported as cancelled and not as that
    // option.
    EXPECT_EQ(answers, (std::vector<u32>{DialogOptions::kCancelled}));
    EXPECT_EQ(source->pending.code, u32(SMenuInput::kNone)) << "taken by the manager";

    // Destroys the services and with them the input source, which the manager must have let go of.
    // The updates below would otherwise read freed memory.
    services.reset();
    const u32 second = CGameTransitions::GetDialogs()->Show(dialog);
    ASSERT_TRUE(DialogTesting::Show(manager.FindByTicket(second)));
    for (int i = 0; i < 3; ++i) manager.Update(0.0f);  // reads no freed source
    EXPECT_TRUE(Queued(second));
    // The second dialog is still waiting and has no one to answer it, so the count stays at the
    // one answer given before.
    EXPECT_EQ(answers.size(), 1u);
}
}  // namespace
