// The dialog manager: per-player priority queues, templates read from
// dialog files through the asset manager and the property serialiser, the
// shown dialog's input, results, the closing operations and the wait for a
// phone to turn upright. The templates draw through a render data class that
// records what it is asked, as the dialog movie would be asked.
#include "core/event/event_manager.h"
#include "core/platformhooks/platform_hooks.h"
#include "platform/display_host.h"
#include "tests/storage/asset_fixture.h"
#include "ui/dialogs/dialog_audio_data.h"
#include "ui/menus/dialog_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Shared by the render data, the audio data and the options, so one vector holds the order of
// calls across all three. A test that compares the whole list clears it just before the step it
// looks at.
std::vector<std::string> g_calls;

// Builds the entry text that both the recorders and the expectations use: Str("Nav", 5) gives "Nav
// 5".
std::string Str(const char* what, i32 value) { return std::string(what) + " " + std::to_string(value); }

// Plays the part of the movie, but nothing in it moves by itself: Advance is empty, and Deactivate
// leaves ready as it was. A dialog therefore stays on screen as closing until the fixture's
// Closed() sets ready to false.
class CRecordingDialogRenderData final : public IDialogRenderData {
    ENGINE_TYPE(CRecordingDialogRenderData)
public:
    bool IsReady() override { return ready; }
    void Advance(f32) override {}
    void Render() override { g_calls.push_back("Render"); }
    // Logs the request's title beside the title held by the render data itself. "Activate Title /
    // Title" thus shows that the texts were copied into the render data before the activation, not
    // after it.
    void Activate(CDialogRequest* request, CDialog*) override {
        ready = true;
        // Each showing starts with its intro unfinished, so input stays unread until a test calls
        // OnDialogIntroFinished.
        introFinished = false;
        g_calls.push_back(std::string("Activate ") + request->title.c_str() + " / " + title.c_str());
    }
    void Deactivate(CDialogRequest* request, CDialog*) override {
        g_calls.push_back(std::string("Deactivate ") + request->title.c_str());
    }
    void SetIntroFinished() override { introFinished = true; }
    void Update(CDialogRequest*, CDialog*) override { g_calls.push_back(std::string("Update ") + message.c_str()); }
    bool IsIntroFinished() override { return introFinished; }
    void HighlightOption(i32 index) override { g_calls.push_back(Str("Highlight", index)); }
    void Init() override { g_calls.push_back("Init"); }

    bool ready = true;
    bool introFinished = false;
};

class CRecordingDialogAudioData final : public IDialogAudioData {
    ENGINE_TYPE(CRecordingDialogAudioData)
public:
    void OnDialogShown(CDialogRequest*) override { g_calls.push_back("Shown"); }
    void OnDialogHidden(CDialogRequest*) override { g_calls.push_back("Hidden"); }
    void OnNavigation(i32 code) override { g_calls.push_back(Str("Nav", code)); }
};

// Counts the options alive and records what the dialog asks of them.
class CCountedOption final : public CDialogOption {
public:
    // The count goes up here and down in the destructor, so a test can read at any point how many
    // options exist, whoever owns them.
    explicit CCountedOption(u32 optionId) : CDialogOption(optionId) { ++alive; }
    ~CCountedOption() override { --alive; }
    void OnShown(i32 index, IDialogRenderData*) override { g_calls.push_back(Str("OnShown", index)); }
    void OnHidden(i32 index, IDialogRenderData*) override { g_calls.push_back(Str("OnHidden", index)); }
    void Refresh(i32 index, IDialogRenderData*) override { g_calls.push_back(Str("Refresh", index)); }
    void Bind(IDialogRenderData*, i32 index) override { g_calls.push_back(Str("Bind", index)); }
    // Static, so it outlives each test. SetUp sets it back to zero, and TearDown expects zero
    // again once the manager is gone.
    static inline int alive = 0;
};

// Registered so that the class name written into the XML by Template() can be turned into an
// object. It declares no fields of its own; properties such as Title and Default Option are still
// read for it, as they belong to the parent type.
ENGINE_REGISTER_TYPE(CRecordingDialogRenderData, &IDialogRenderData::s_TypeInfo, 0,
                     &MakeInstance<CRecordingDialogRenderData>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CRecordingDialogAudioData, &IDialogAudioData::s_TypeInfo, 0,
                     &MakeInstance<CRecordingDialogAudioData>, &DeclareNoFields);

// An input source whose records the test sets per port.
class CPortSource final : public CMenuInputSource {
public:
    // Logs the port even when there is nothing to report, so a test can check which ports were
    // asked and in what order. A press is handed over once: the slot is zeroed after the copy,
    // otherwise the same press would come back on the next frame.
    void Poll(i32 port, IMenuRenderData*) override {
        polled.push_back(port);
        if (port >= 0 && port < 8 && byPort[port]) {
            pending.code = byPort[port];
            byPort[port] = 0;
        }
    }
    // The code waiting on each port; zero means no press there.
    u32 byPort[8] = {};
    std::vector<i32> polled;
};

// Builds one CDialog element whose render data is the recording class. The extra text lands inside
// the render data element, so it sets properties of the render data and not of the dialog. No
// audio data is given.
std::string Template(const char* id, const char* extra = "") {
    return std::string("<Class Type=\"CDialog\"><Property Name=\"ID\">") + id +
           "</Property><Property Name=\"Data\"><Class Type=\"CRecordingDialogRenderData\">" + extra +
           "</Class></Property></Class>";
}

// Collects the answers in the order they arrive. The title is copied into a std::string because
// the request may be gone from its slot by the time the test compares.
struct SResults {
    std::vector<std::pair<std::string, u32>> got;  // title, result
    void On(CDialogRequest* r, u32 result) { got.emplace_back(r->title.c_str(), result); }
    // The callback holds the address of this object, so it has to live as long as any request that
    // carries the callback.
    DialogResultFn Fn() { return DialogResultFn(this, &SResults::On); }
};

// Gives each test a manager with the templates GenericDialog and Other loaded separately for
// players 0 to 3. The usual path of a test is ShowDialog, then Press to answer, then Closed to let
// the movie finish and the next request in the queue appear.
class DialogManagerTest : public AssetTest {
protected:
    // The asset manager looks files up by their lower-case paths.
    void Write(std::string path, const std::string& text) {
        // The cast keeps a char with a negative value from reaching std::tolower, whose behaviour
        // is undefined for it.
        for (char& c : path) c = char(std::tolower(static_cast<unsigned char>(c)));
        WriteFile(path, TextBytes(text));
    }
    void SetUp() override {
        AssetTest::SetUp();
        // The event manager is a singleton that stays initialised from one test to the next, so
        // Init runs only when it has not been done yet.
        if (!EventManager::Instance().IsInitialised()) { ASSERT_TRUE(EventManager::Instance().Init(nullptr)); }
        g_calls.clear();
        CCountedOption::alive = 0;
        // The file has to exist before the loads below. Its mixed-case path is lowered by Write,
        // while the loads use the path as it stands here.
        Write("UI/Dialogs/Generic.xml", ("<Dialogs>" + Template("GenericDialog") + Template("Other") +
                                                       "</Dialogs>"));
        manager = std::make_unique<CDialogManager>();
        for (i32 p = 0; p < 4; ++p) ASSERT_TRUE(manager->LoadDialogFile("UI/Dialogs/Generic.xml", p));
        for (i32 p = 0; p < 4; ++p) {
            // The templates in the file name no audio data and would get the default kind. The
            // recorder takes its place so that Shown, Hidden and Nav entries reach g_calls.
            manager->GetDialog("GenericDialog", p)->SetAudioData(new CRecordingDialogAudioData());
            manager->GetDialog("Other", p)->SetAudioData(new CRecordingDialogAudioData());
        }
        // Loading has already logged an Init for each template and player; without this second
        // clear those entries would stand in front of what a test expects.
        g_calls.clear();
    }
    void TearDown() override {
        // The manager goes first, for two reasons: the option count below can only be zero once
        // its requests are released, and results, declared after manager, would otherwise be
        // destroyed before it while callbacks still point there.
        manager.reset();
        EXPECT_EQ(CCountedOption::alive, 0) << "owned options outlived their requests";
        // Puts back an empty shell, as the shell is global and the portrait test installs its own
        // functions in it.
        Platform::SetShell(SPlatformShell{});
        AssetTest::TearDown();
    }

    // Builds a request whose options are allocated here, one for each id. Once ShowDialog accepts
    // the request, the manager releases them; if it refuses, or ShowDialog isn't called, the
    // caller must call ReleaseOptions or the check in TearDown fails. Example: Request("low", 1,
    // {1, 2, 4}) has priority 1, the message "low text" and three options at indices 0 to 2.
    CDialogRequest Request(const char* title, u32 priority = 0, std::vector<u32> options = {}, u32 player = 0) {
        CDialogRequest r;
        r.title = title;
        r.message = std::string(title).append(" text").c_str();
        r.priority = priority;
        r.player = player;
        for (u32 id : options) r.AddOption(new CCountedOption(id));
        r.resultCallback = results.Fn();
        return r;
    }
    // The cast holds only for templates built by Template(), whose render data is the recording
    // class. The panel must be loaded for that player, as the pointer is used unchecked.
    CRecordingDialogRenderData* Render(i32 player, const char* panel = "GenericDialog") {
        return static_cast<CRecordingDialogRenderData*>(manager->GetDialog(panel, player)->renderData);
    }
    // The shown dialog's intro ends, then one frame reads the input.
    void Press(u32 code, i32 player = 0, u32 option = 0) {
        // All four steps are needed in this order. Before the intro has ended no input is read,
        // and the first Update uses up the frame that drops it; only then does the injected press
        // count, and the second Update acts on it. The ASSERT leaves only this helper, not the
        // test that called it.
        manager->OnDialogIntroFinished(player);
        manager->Update(0.016f);  // the frame it was shown in drops input
        SMenuInput in;
        in.code = code;
        // An index into the options, not an id, and of use only to a pointer select. The other
        // codes act on the highlighted option.
        in.option = option;
        ASSERT_TRUE(manager->InjectInput(player, in));
        manager->Update(0.016f);
    }
    // The movie finished closing the player's dialog.
    void Closed(i32 player = 0, const char* panel = "GenericDialog") {
        // Setting ready to false is how the manager learns that the movie is done. The Update that
        // follows takes the old dialog off and shows the head of the queue, if there is one, in
        // the same frame.
        Render(player, panel)->ready = false;
        manager->Update(0.016f);
    }
    std::string ShownTitle(i32 player = 0) {
        CDialogRequest* r = manager->GetShownRequest(player);
        return r ? r->title.c_str() : "<none>";
    }

    std::unique_ptr<CDialogManager> manager;
    SResults results;
};

TEST_F(DialogManagerTest, EqualPrioritiesQueueInArrivalOrderBehindHigherOnes) {
    // "5a" is shown at once, as the queue is empty. "0" goes behind it, and "5b" then goes in
    // front of "0" but behind "5a", which leaves 5a, 5b, 0.
    manager->ShowDialog(Request("5a", 5, {1}));
    manager->ShowDialog(Request("0", 0, {1}));
    manager->ShowDialog(Request("5b", 5, {1}));
    std::vector<std::string> shown;
    // The loop ends when Closed() finds no further request to show.
    while (manager->GetShownRequest(0)) {
        shown.push_back(ShownTitle());
        Press(SMenuInput::kSelect);
        Closed();
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"5a", "5b", "0"}));
    EXPECT_EQ(results.got.size(), 3u);
    EXPECT_EQ(manager->GetQueuedCount(0), 0u);
}

TEST_F(DialogManagerTest, AHigherPriorityHidesTheHeadWhichComesBackUnchanged) {
    CDialogRequest low = Request("low", 1, {1, 2, 4});
    low.message = "low message";
    manager->ShowDialog(low);
    // With no default option the highlight starts on the last of the three, index 2, so one step
    // back gives 1. The move is made to prove later that it is not kept.
    Press(SMenuInput::kPrevious);  // highlight 2 -> 1
    EXPECT_EQ(manager->GetShownRequest(0)->highlight, 1u);
    g_calls.clear();
    manager->ShowDialog(Request("high", 9, {8}));
    // The displaced dialog is taken down by the same calls as one that closes for good, but no
    // result is sent, as the request stays in the queue.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"Hidden", "Deactivate low", "OnHidden 0", "OnHidden 1", "OnHidden 2"}));
    EXPECT_EQ(ShownTitle(), "low") << "it stays on screen until the movie has closed it";
    Closed();
    EXPECT_EQ(ShownTitle(), "high");
    Press(SMenuInput::kSelect);
    Closed();
    ASSERT_EQ(ShownTitle(), "low");
    CDialogRequest* back = manager->GetShownRequest(0);
    EXPECT_STREQ(back->message.c_str(), "low message");
    ASSERT_EQ(back->optionCount, 3u);
    EXPECT_EQ(back->options[2]->id, 4u);
    // The highlight is worked out afresh at each showing, so the 1 reached before is lost and
    // index 2 is back.
    EXPECT_EQ(back->highlight, 2u) << "shown again from its initial highlight";
    EXPECT_STREQ(Render(0)->title.c_str(), "low");
    // Being displaced and shown again gives "low" no answer of its own; only the select on "high"
    // is recorded.
    EXPECT_EQ(results.got, (std::vector<std::pair<std::string, u32>>{{"high", 8}}));
}

// The start index is the last option whose id equals the default, the last option of all when the
// default is 0, or the first when no id matches. From there the search runs forward and round to a
// usable option. Example: ids 1, 2, 4, 8 with default 2 start at index 1; 1 and 2 are disabled, so
// the highlight is 3.
TEST_F(DialogManagerTest, TheInitialHighlightFollowsTheDefaultAndSkipsWhatCannotBeHighlighted) {
    struct Case {
        const char* what;
        std::vector<u32> ids;
        u32 defaultOption;
        std::vector<bool> usable;
        u32 expected;
    } cases[] = {
        {"no default: the last", {1, 2, 4}, 0, {true, true, true}, 2},
        {"the default", {1, 2, 4}, 2, {true, true, true}, 1},
        {"the last option with the default id", {2, 1, 2}, 2, {true, true, true}, 2},
        {"a default no option has: the first", {1, 2, 4}, 64, {true, true, true}, 0},
        {"forward to the first usable", {1, 2, 4, 8}, 2, {true, false, false, true}, 3},
        {"wrapping round", {1, 2, 4}, 0, {true, true, false}, 0},
        {"none usable: unchanged", {1, 2}, 1, {false, false}, 0},
    };
    for (const Case& c : cases) {
        CDialogRequest r = Request(c.what, 0, c.ids);
        r.defaultOption = c.defaultOption;
        // Has to come before ShowDialog, since the highlight is chosen while the dialog is being
        // shown.
        for (size_t i = 0; i < c.usable.size(); ++i) r.options[i]->enabled = c.usable[i];
        CDialogRequest* stored = manager->ShowDialog(r);
        ASSERT_EQ(manager->GetShownRequest(0), stored) << c.what;
        EXPECT_EQ(stored->highlight, c.expected) << c.what;
        // Closing alone leaves the dialog on screen. Closed() frees it, so that the next case's
        // request is shown at once and not left waiting.
        manager->CloseAllDialogs(0);
        Closed();
    }
}

// The result of a select is the id of the chosen option, 0 when there are no options, and 256 for
// back, the same value that the name STR_CANCEL stands for. A press that does not close the dialog
// sends no result but still reaches the input callback.
TEST_F(DialogManagerTest, SelectAndBackCloseWithTheirResults) {
    struct Case {
        const char* what;
        std::vector<u32> ids;
        u32 code;
        u32 backAllowed;
        u32 closeOnSelect;
        bool closes;
        u32 result;
        const char* sound;  // null: none
    } cases[] = {
        {"select", {1, 128}, SMenuInput::kSelect, 1, 1, true, 128, "Nav 5"},
        {"select without options", {}, SMenuInput::kSelect, 1, 1, true, 0, nullptr},
        {"back", {1, 128}, SMenuInput::kBack, 1, 1, true, 256, "Nav 8"},
        {"back not allowed", {1, 128}, SMenuInput::kBack, 0, 1, false, 0, nullptr},
        {"select without close on select", {1, 128}, SMenuInput::kSelect, 1, 0, false, 0, "Nav 5"},
        {"a touched option", {1, 2, 128}, SMenuInput::kPointerSelect, 1, 1, true, 1, "Nav 5"},
    };
    for (const Case& c : cases) {
        results.got.clear();
        CDialogRequest r = Request(c.what, 0, c.ids);
        r.backAllowed = c.backAllowed;
        r.closeOnSelect = c.closeOnSelect;
        std::vector<u32> codes;
        // Keeps only the address of codes, so both it and the vector must last until the request
        // is closed; they share the loop's scope with the Closed() that ends the case.
        struct SCodes {
            std::vector<u32>* out;
            void On(CDialogRequest*, u32 code) { out->push_back(code); }
        } recorder{&codes};
        r.inputCallback = DialogInputFn(&recorder, &SCodes::On);
        manager->ShowDialog(r);
        g_calls.clear();
        // Option index 0 matters only in the touched case. There the highlight is on the last
        // option, 128, and the result 1 shows that the touched option wins over the highlighted
        // one.
        Press(c.code, 0, 0);
        // A pointer select is reported to the callback as 5; the other codes pass through
        // unchanged.
        EXPECT_EQ(codes, std::vector<u32>{c.code == SMenuInput::kPointerSelect ? 5u : c.code}) << c.what;
        const bool sounded = std::find(g_calls.begin(), g_calls.end(), c.sound ? c.sound : "") != g_calls.end();
        EXPECT_EQ(sounded, c.sound != nullptr) << c.what;
        if (c.closes) {
            ASSERT_EQ(results.got.size(), 1u) << c.what;
            EXPECT_EQ(results.got[0].second, c.result) << c.what;
            EXPECT_EQ(manager->GetQueuedCount(0), 0u) << c.what;
        } else {
            EXPECT_TRUE(results.got.empty()) << c.what;
            EXPECT_EQ(manager->GetQueuedCount(0), 1u) << c.what;
            // This drops only what waits behind the head, so the head can still be fetched on the
            // next line. Its callback is then cleared so that tidying up sends no result.
            manager->RemoveQueuedDialogs(0);
            manager->GetShownRequest(0)->resultCallback.Reset();
            manager->CloseAllDialogs(0);
        }
        Closed();
    }
}

// The steps build on each other: each one starts from the highlight the one before it left, so
// their order can't be changed without new expected values.
TEST_F(DialogManagerTest, NavigationStopsAtTheEndsAndSkipsOptionsThatCannotBeHighlighted) {
    CDialogRequest r = Request("nav", 0, {1, 2, 4, 8});
    r.defaultOption = 1;
    // Hiding index 1 makes a step forward from 0 land on 2. The request shares its options with
    // the stored copy, but the flag is set before showing, as the first highlight depends on it
    // too.
    r.options[1]->visible = 0;
    CDialogRequest* stored = manager->ShowDialog(r);
    struct Step {
        u32 code;
        u32 highlight;
        bool sound;
    } steps[] = {
        {SMenuInput::kPrevious, 0, false},        // no wrapping
        {SMenuInput::kNext, 2, true},             // over the hidden one
        {SMenuInput::kSecondaryNext, 3, true},    //
        {SMenuInput::kNext, 3, false},            // the end
        {SMenuInput::kSecondaryPrevious, 2, true},
    };
    for (const Step& s : steps) {
        g_calls.clear();
        Press(s.code);
        EXPECT_EQ(stored->highlight, s.highlight) << s.code;
        // Moving forward sounds 2 and moving back sounds 1, for the primary and the secondary
        // codes alike. A step that runs into an end gives neither the sound nor a Highlight call.
        const std::string nav = Str("Nav", s.code == SMenuInput::kNext || s.code == SMenuInput::kSecondaryNext ? 2 : 1);
        EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), nav), s.sound ? 1 : 0) << s.code;
        EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), Str("Highlight", i32(s.highlight))), s.sound ? 1 : 0);
    }
    Press(SMenuInput::kSelect);
    // The last step left the highlight on index 2, whose id is 4.
    EXPECT_EQ(results.got.back().second, 4u);
}

TEST_F(DialogManagerTest, ShowingCallsTheTemplateInOrder) {
    CDialogRequest r = Request("Title", 0, {1, 2});
    r.message = "Body";
    manager->ShowDialog(r);
    // Each option is bound before it is told that it is shown, and the highlight is set before the
    // movie is activated. The refreshes and the message follow the activation. The highlight is 1
    // because, without a default, the last of two options is taken.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"Bind 0", "OnShown 0", "Bind 1", "OnShown 1", "Highlight 1", "Shown",
                                                 "Activate Title / Title", "Refresh 0", "Refresh 1", "Update Body"}));
}

// Two separate rules are checked: a press made in the frame the dialog appears in is thrown away,
// while one made before the intro has ended is kept until it can be read.
TEST_F(DialogManagerTest, InputWaitsForTheIntroAndTheFrameADialogAppearsInDropsIt) {
    SMenuInput select;
    select.code = SMenuInput::kSelect;
    manager->ShowDialog(Request("dropped", 0, {1, 2}));
    manager->OnDialogIntroFinished(0);
    // Injected before the first Update after showing, which makes it a press of the frame the
    // dialog appeared in.
    manager->InjectInput(0, select);
    manager->Update(0.016f);
    EXPECT_TRUE(results.got.empty()) << "the press of the frame it appeared in";
    manager->InjectInput(0, select);
    manager->Update(0.016f);
    EXPECT_EQ(results.got, (std::vector<std::pair<std::string, u32>>{{"dropped", 2}}));
    Closed();

    manager->ShowDialog(Request("intro", 0, {1, 2}));
    // Uses up the frame that drops input, so that only the unfinished intro can hold back the
    // press injected next.
    manager->Update(0.016f);
    manager->InjectInput(0, select);
    // Three frames pass without the press being read or lost; one Update after the intro has ended
    // delivers it.
    for (int frame = 0; frame < 3; ++frame) manager->Update(0.016f);
    EXPECT_EQ(results.got.size(), 1u) << "before the intro has finished no input is read";
    manager->OnDialogIntroFinished(0);
    manager->Update(0.016f);
    EXPECT_EQ(results.got.back(), (std::pair<std::string, u32>{"intro", 2})) << "the press waited for it";
}

// The drop belongs to the first frame, not to the first press: three quiet frames pass, and the
// press after them still counts.
TEST_F(DialogManagerTest, APressLaterThanTheFirstFrameIsNotDropped) {
    SMenuInput select;
    select.code = SMenuInput::kSelect;
    manager->ShowDialog(Request("later", 0, {1}));
    manager->OnDialogIntroFinished(0);
    for (int frame = 0; frame < 3; ++frame) manager->Update(0.016f);  // frames without a press
    manager->InjectInput(0, select);
    manager->Update(0.016f);
    EXPECT_EQ(results.got, (std::vector<std::pair<std::string, u32>>{{"later", 1}}));
}

// For all ports, the sources are asked port by port and the search stops at the first port with a
// press. A frame therefore handles one press, and a press on a later port stays with its source
// for a following frame.
TEST_F(DialogManagerTest, TheSourcesArePolledOnTheRequestsPortOrOnEveryPortInTurn) {
    CPortSource first, second;
    manager->AddInputSource(&first);
    manager->AddInputSource(&second);
    CDialogRequest r = Request("ports", 0, {1, 2});
    r.port = CDialogRequest::kPortAll;
    manager->ShowDialog(r);
    manager->OnDialogIntroFinished(0);
    manager->Update(0.016f);
    // Clears the polls of the frame before, so that the list compared below comes from a single
    // Update.
    first.polled.clear();
    // The second source has a press on port 3, so the first source is asked about ports 0 to 3 and
    // not about 4 and up. The step back moves the highlight from 1 to 0.
    second.byPort[3] = SMenuInput::kPrevious;
    first.byPort[5] = SMenuInput::kSelect;  // a later port waits
    manager->Update(0.016f);
    EXPECT_EQ(first.polled, (std::vector<i32>{0, 1, 2, 3}));
    EXPECT_EQ(manager->GetShownRequest(0)->highlight, 0u);
    EXPECT_TRUE(results.got.empty());
    manager->Update(0.016f);
    ASSERT_EQ(results.got.size(), 1u);
    // The select kept on port 5 is read in this later frame and answers with id 1, as the
    // highlight has moved to index 0 by then.
    EXPECT_EQ(results.got[0].second, 1u);
    Closed();

    CDialogRequest one = Request("port 6", 0, {1});
    one.port = 6;
    manager->ShowDialog(one);
    manager->OnDialogIntroFinished(0);
    manager->Update(0.016f);
    first.polled.clear();
    // Stays unread, because a request for one port has only that port polled.
    first.byPort[2] = SMenuInput::kSelect;
    manager->Update(0.016f);
    EXPECT_EQ(first.polled, std::vector<i32>{6});
    EXPECT_EQ(results.got.size(), 1u) << "another port's press does not reach it";
    // Both sources are locals, and the manager lives on until TearDown, so it must not keep
    // pointers to them.
    manager->RemoveInputSource(&first);
    manager->RemoveInputSource(&second);
}

// Each player's queue holds ten requests, the shown one included. The refused request has priority
// 50 and would have gone to the front, so the limit counts before the order does.
TEST_F(DialogManagerTest, AFullQueueRefusesTheEleventhRequestOfThatPlayerOnly) {
    for (u32 i = 0; i < CDialogManager::kQueueSize; ++i)
        EXPECT_NE(manager->ShowDialog(Request("fill", 0, {1})), nullptr) << i;
    CDialogRequest refused = Request("eleventh", 50, {1});
    EXPECT_EQ(manager->ShowDialog(refused), nullptr);
    EXPECT_EQ(CCountedOption::alive, 11) << "a refused request's options stay its caller's";
    // The manager did not take the request, so its option has to be freed here or TearDown would
    // count it as left over.
    refused.ReleaseOptions();
    EXPECT_NE(manager->ShowDialog(Request("player 1", 0, {1}, 1)), nullptr);
    // Players run from 0 to 3. This request is made without options, so its refusal leaves nothing
    // to free.
    CDialogRequest outside = Request("player 4", 0, {}, 4);
    EXPECT_EQ(manager->ShowDialog(outside), nullptr);
    EXPECT_EQ(manager->GetQueuedCount(0), CDialogManager::kQueueSize);
    EXPECT_STREQ(manager->GetQueued(0, 0)->title.c_str(), "fill");
}

// Only a head that is not a system dialog is closed with a result; what is dropped from behind it
// goes silently. Example: 100, 102, 101, 100, 102, 3 queue as 102#1, 102#4, 101#2, 100#0, 100#3,
// 3#5. Both 102s stay, 101#2 is the first of the 100s and 101s, and the rest go. A head of 101
// does not use up that one place, so a 100 behind it stays as well.
TEST_F(DialogManagerTest, ClosingNonSystemDialogsKeepsTheFirstOf100And101AndEvery102) {
    struct Case {
        const char* what;
        std::vector<u32> priorities;  // arrival order; equal ones queue in order
        std::vector<std::string> kept;
        std::vector<std::pair<std::string, u32>> answered;
    } cases[] = {
        {"a plain head goes with a result", {103, 100, 0}, {"100#1"}, {{"103#0", 256}}},
        {"a system head stays", {101}, {"101#0"}, {}},
        {"a system head stays over plain ones", {0, 100, 5}, {"100#1"}, {}},
        {"every 102, the first 100 or 101", {100, 102, 101, 100, 102, 3}, {"102#1", "102#4", "101#2"}, {}},
        {"a 101 head and a queued 100", {101, 100}, {"101#0", "100#1"}, {}},
        {"99 and 103 are not system dialogs", {99, 103}, {}, {{"103#1", 256}}},
    };
    for (const Case& c : cases) {
        results.got.clear();
        for (size_t i = 0; i < c.priorities.size(); ++i) {
            // The name joins priority and arrival number, "100#3" for instance, so that requests
            // of equal priority can be told apart.
            const std::string name = std::to_string(c.priorities[i]) + "#" + std::to_string(i);
            manager->ShowDialog(Request(name.c_str(), c.priorities[i], {1}));
        }
        manager->CloseNonSystemDialogs(0);
        std::vector<std::string> kept;
        // GetQueued gives null past the last request, which ends the loop.
        for (u32 i = 0; CDialogRequest* r = manager->GetQueued(0, i); ++i) kept.push_back(r->title.c_str());
        EXPECT_EQ(kept, c.kept) << c.what;
        EXPECT_EQ(results.got, c.answered) << c.what;
        while (CDialogRequest* r = manager->GetQueued(0, 0)) {
            // Cleared for each head in turn, so that emptying the queue between cases sends no
            // results.
            r->resultCallback.Reset();
            manager->CloseAllDialogs(0);
        }
        // The queue is empty by now, but the last dialog may still be closing on screen and would
        // hold up the next case.
        if (manager->GetShownDialog(0)) Closed();
    }
}

TEST_F(DialogManagerTest, ClosingARequestOnScreenOrBehindIt) {
    CDialogRequest* first = manager->ShowDialog(Request("first", 0, {1}));
    CDialogRequest* second = manager->ShowDialog(Request("second", 0, {1}));
    manager->CloseDialog(second);
    EXPECT_TRUE(results.got.empty()) << "a queued request goes without a callback";
    EXPECT_EQ(manager->GetQueuedCount(0), 1u);
    manager->CloseDialog(first);
    EXPECT_EQ(results.got, (std::vector<std::pair<std::string, u32>>{{"first", 256}}));
    EXPECT_FALSE(manager->IsQueued(first));
    EXPECT_NE(manager->GetShownDialog(0), nullptr) << "the dialog is still closing in the movie";
    manager->CloseDialog(first);  // no longer queued: nothing happens
    EXPECT_EQ(results.got.size(), 1u);
}

// Once "high" has pushed it back, "low" is no longer the head although its dialog is still on
// screen. Closing it then counts as dropping a queued request: it leaves the queue without a
// result, and the end of the movie must not bring it back.
TEST_F(DialogManagerTest, ARequestPushedBackAndThenClosedDoesNotComeBack) {
    CDialogRequest* low = manager->ShowDialog(Request("low", 0, {1}));
    manager->ShowDialog(Request("high", 5, {1}));
    ASSERT_TRUE(low->closing);
    manager->CloseDialog(low);
    EXPECT_EQ(manager->GetQueuedCount(0), 1u);
    Closed();
    EXPECT_EQ(ShownTitle(), "high");
    Press(SMenuInput::kSelect);
    Closed();
    EXPECT_EQ(manager->GetShownDialog(0), nullptr);
    EXPECT_EQ(results.got, (std::vector<std::pair<std::string, u32>>{{"high", 1}}));
}

// After the select, "second" is already the head of the queue while the screen still shows the
// dialog of "first". Input depends on what is shown, not on what is first in the queue, so the
// extra press finds nobody to answer.
TEST_F(DialogManagerTest, InputNeverReachesTheNextRequestWhileTheClosedOneLeavesTheScreen) {
    manager->ShowDialog(Request("first", 0, {1}));
    manager->ShowDialog(Request("second", 0, {1}));
    Press(SMenuInput::kSelect);
    ASSERT_EQ(results.got.size(), 1u);
    SMenuInput select;
    select.code = SMenuInput::kSelect;
    manager->InjectInput(0, select);
    manager->Update(0.016f);
    EXPECT_EQ(results.got.size(), 1u) << "the second request was answered before it was ever shown";
    Closed();
    EXPECT_EQ(ShownTitle(), "second");
}

// The request takes its place in the queue although no template fits, and no render, audio or
// option call is made for it. It still gets 256 when closed, as it is the head.
TEST_F(DialogManagerTest, APanelWithoutATemplateIsQueuedButNeverShown) {
    CDialogRequest r = Request("lost", 0, {1});
    r.panel = "NoSuchPanel";
    CDialogRequest* stored = manager->ShowDialog(r);
    ASSERT_NE(stored, nullptr);
    manager->Update(0.016f);
    EXPECT_EQ(manager->GetShownDialog(0), nullptr);
    EXPECT_TRUE(g_calls.empty());
    manager->CloseDialog(stored);
    EXPECT_EQ(results.got, (std::vector<std::pair<std::string, u32>>{{"lost", 256}}));
}

// Nothing of the old head is on screen, so there is no closing to wait for. "urgent" has to appear
// without a call to Closed(); waiting for a movie that never started would block the queue.
TEST_F(DialogManagerTest, AHigherPriorityOverAHeadThatWasNeverShownDoesNotStallTheQueue) {
    CDialogRequest r = Request("lost", 0, {1});
    r.panel = "NoSuchPanel";
    manager->ShowDialog(r);
    manager->ShowDialog(Request("urgent", 7, {1}));
    ASSERT_EQ(ShownTitle(), "urgent");
    Press(SMenuInput::kSelect);
    EXPECT_EQ(results.got, (std::vector<std::pair<std::string, u32>>{{"urgent", 1}}));
}

TEST_F(DialogManagerTest, OwnedOptionsGoWithTheirRequestAndBorrowedOnesStay) {
    // A local, so it is destroyed before TearDown counts. The request that borrows it must be
    // closed before the test body ends.
    CCountedOption kept(1);
    CDialogRequest borrowed = Request("borrowed");
    borrowed.AddOption(&kept);
    borrowed.ownsOptions = 0;
    manager->ShowDialog(borrowed);
    manager->ShowDialog(Request("owned", 0, {1, 2}));
    manager->ShowDialog(Request("removed", 0, {4}));
    // One borrowed, two of "owned" and one of "removed". Removing the queued requests deletes the
    // last three, and closing the head leaves the borrowed one alone.
    EXPECT_EQ(CCountedOption::alive, 4);
    manager->RemoveQueuedDialogs(0);
    EXPECT_EQ(CCountedOption::alive, 1);
    manager->CloseAllDialogs(0);
    EXPECT_EQ(CCountedOption::alive, 1);
    // The dialog is still closing on screen, yet it holds no options any more, so nothing it does
    // can reach an option that has been freed.
    EXPECT_EQ(manager->GetShownDialog(0)->optionCount, 0u);
}

// The stored request changes in both cases, but the render data and the options are touched only
// for the one on screen. The update brings no options of its own, and the shown request's single
// option is refreshed all the same.
TEST_F(DialogManagerTest, UpdatingARequestRedrawsItOnlyWhenItIsOnScreen) {
    CDialogRequest* shown = manager->ShowDialog(Request("shown", 0, {1}));
    CDialogRequest* behind = manager->ShowDialog(Request("behind", 0, {1}));
    CDialogRequest changed;
    changed.title = "new title";
    changed.message = "new message";
    changed.defaultOption = 1;
    g_calls.clear();
    manager->UpdateDialog(behind, changed);
    EXPECT_STREQ(behind->title.c_str(), "new title");
    EXPECT_TRUE(g_calls.empty());
    EXPECT_STREQ(Render(0)->title.c_str(), "shown");
    manager->UpdateDialog(shown, changed);
    EXPECT_STREQ(Render(0)->message.c_str(), "new message");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"Refresh 0", "Update new message"}));
}

// The callback runs inside the manager's closing of "first", so ShowDialog is called again from
// within it. The new request is queued at once but appears only after Closed().
TEST_F(DialogManagerTest, ResultCallbacksMayQueueTheNextDialog) {
    struct SChain {
        CDialogManager* manager;
        std::vector<u32> results;
        void On(CDialogRequest* r, u32 result) {
            results.push_back(result);
            // Only the first answer queues another dialog. The copy carries the same callback, so
            // without this test the second answer would start a third.
            if (results.size() == 1) {
                CDialogRequest next = *r;
                // The copy of the request also copied the option pointers, which belong to "first"
                // and go with it. Setting the count to zero forgets them without freeing them.
                next.optionCount = 0;
                next.title = "next";
                next.AddOptionById(64);
                EXPECT_NE(manager->ShowDialog(next), nullptr);
            }
        }
    } chain{manager.get(), {}};
    CDialogRequest r = Request("first", 0, {1});
    r.resultCallback = DialogResultFn(&chain, &SChain::On);
    manager->ShowDialog(r);
    Press(SMenuInput::kSelect);
    EXPECT_EQ(chain.results, std::vector<u32>{1});
    Closed();
    ASSERT_EQ(ShownTitle(), "next");
    Press(SMenuInput::kSelect);
    EXPECT_EQ(chain.results, (std::vector<u32>{1, 64}));
}

// The input callback runs before the select is handled. As it closes its own request, the only
// result is 256 from the closing, not option id 1, and the select must not slip through to "next",
// which is the head by then.
TEST_F(DialogManagerTest, AnInputCallbackThatClosesItsDialogEndsTheInputThere) {
    struct SCloser {
        CDialogManager* manager;
        void On(CDialogRequest* r, u32) { manager->CloseDialog(r); }
    } closer{manager.get()};
    CDialogRequest r = Request("closes itself", 0, {1});
    r.inputCallback = DialogInputFn(&closer, &SCloser::On);
    manager->ShowDialog(r);
    manager->ShowDialog(Request("next", 0, {2}));
    g_calls.clear();
    Press(SMenuInput::kSelect);
    EXPECT_EQ(results.got, (std::vector<std::pair<std::string, u32>>{{"closes itself", 256}}));
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "Nav 5"), 0) << "the select was not handled after it";
    Closed();
    EXPECT_EQ(ShownTitle(), "next");
    EXPECT_TRUE(results.got.size() == 1) << "nor did it reach the next request";
}

// Each player's head is answered with 256, in player order, while "behind" goes without a result.
// Nothing waits for the movie here: the shown dialog and the templates are gone as soon as
// Shutdown returns.
TEST_F(DialogManagerTest, ShutdownClosesTheHeadsAndReleasesTheTemplates) {
    manager->ShowDialog(Request("head", 0, {1}));
    manager->ShowDialog(Request("behind", 0, {1}));
    manager->ShowDialog(Request("p2", 0, {1}, 2));
    manager->Shutdown();
    EXPECT_EQ(results.got, (std::vector<std::pair<std::string, u32>>{{"head", 256}, {"p2", 256}}));
    EXPECT_EQ(manager->GetDialog("GenericDialog", 0), nullptr);
    EXPECT_EQ(manager->GetShownDialog(0), nullptr);
    EXPECT_EQ(manager->GetQueuedCount(0), 0u);
}

// A pointer can't tell an old request from a new one in the same slot, but a ticket can. Real
// tickets are not zero, and looking up zero finds nothing.
TEST_F(DialogManagerTest, TicketsFindARequestOnlyWhileItIsQueued) {
    CDialogRequest* a = manager->ShowDialog(Request("a", 0, {1}));
    const u32 ticketA = manager->GetTicket(a);
    manager->CloseDialog(a);
    CDialogRequest* b = manager->ShowDialog(Request("b", 0, {1}));
    EXPECT_NE(ticketA, 0u);
    EXPECT_EQ(manager->FindByTicket(ticketA), nullptr) << "even where its slot holds another request now";
    EXPECT_EQ(manager->FindByTicket(manager->GetTicket(b)), b);
    EXPECT_EQ(manager->FindByTicket(0), nullptr);
}

// ---- the wait for portrait ----

class CScreen final : public IDisplayHost {
public:
    i32 orientation = Orientation::kPortrait;
    bool turns = true;
    bool HasMainView() override { return true; }
    bool CanTurnToPortrait() override { return turns; }
    bool SetCurrentGLContext(i32) override { return false; }
    void ReleaseGLContext() override {}
    bool BindFrameBuffer(i32) override { return false; }
    void Display(i32) override {}
    bool GetFrameBufferDimensions(i32, u32&, u32&) override { return false; }
    i32 GetMainScreenIndex() override { return 0; }
    i32 GetExternalScreenIndex() override { return -1; }
    bool IsExternalDisplayActive() override { return false; }
    void SetOrientation(i32, i32) override {}
    i32 GetStatusBarOrientation() override { return orientation; }
    void WaitForDisplayChange() override {}
    bool ConfigureDrawable(i32, const SDrawableFormat&) override { return false; }
};

// The platform shell takes plain function pointers, which can't carry an object, so the answers of
// Idiom() and External() are kept in globals. The cases use 0 for a phone and 1 for a tablet.
i32 g_idiom = 0;
bool g_external = false;
i32 Idiom() { return g_idiom; }
bool External() { return g_external; }

// Counts how often the manager asks for the upright orientation.
struct SForced {
    int posts = 0;
    void On(u32, u32, u32, uptr) { ++posts; }
};

// The wait applies only to a phone in landscape, without an external display, on a screen that can
// turn. While it lasts, no player's dialog is shown; the requests stay queued.
TEST_F(DialogManagerTest, APhoneHeldSidewaysShowsTheDialogOnlyOnceItIsUpright) {
    CScreen screen;
    // The host is installed before any dialog is shown, as showing is what looks at the
    // orientation.
    DisplayHost::Install(&screen);
    SPlatformShell shell;
    shell.getUserInterfaceIdiom = &Idiom;
    shell.isExternalDisplayActive = &External;
    Platform::SetShell(shell);
    SForced forced;
    EventManager::Instance().Subscribe("EVENT_FORCE_TO_UI_ORIENTATION", EventDelegate(&forced, &SForced::On));
    struct Case {
        const char* what;
        i32 idiom;
        bool external;
        i32 orientation;
        bool waits;
        bool turns = true;  // the screen can be turned upright
    } cases[] = {
        {"phone, landscape right", 0, false, Orientation::kLandscapeRight, true},
        {"phone, landscape left", 0, false, Orientation::kLandscapeLeft, true},
        {"phone, portrait", 0, false, Orientation::kPortrait, false},
        {"phone, upside down", 0, false, Orientation::kPortraitUpsideDown, false},
        {"phone on an external screen", 0, true, Orientation::kLandscapeRight, false},
        {"tablet, landscape", 1, false, Orientation::kLandscapeRight, false},
        // It would wait for ever: the dialog shows as it is.
        {"phone, landscape, on a screen that never turns upright", 0, false, Orientation::kLandscapeRight, false,
         false},
    };
    for (const Case& c : cases) {
        g_idiom = c.idiom;
        g_external = c.external;
        screen.orientation = c.orientation;
        screen.turns = c.turns;
        forced.posts = 0;
        manager->ShowDialog(Request("first", 0, {1}));
        manager->ShowDialog(Request("second", 0, {1}));
        manager->ShowDialog(Request("player 1", 0, {1}, 1));
        EXPECT_EQ(manager->IsWaitingForPortrait(), c.waits) << c.what;
        // Three requests arrive during the wait but the event is posted once. No Dispatch has run
        // yet, so it has to reach the subscriber during ShowDialog itself.
        EXPECT_EQ(forced.posts, c.waits ? 1 : 0) << c.what;
        EXPECT_EQ(manager->GetShownRequest(0) != nullptr, !c.waits) << c.what;
        EXPECT_EQ(manager->GetShownRequest(1) != nullptr, !c.waits) << c.what;
        // A passing frame must not end the wait; only the rotation event, with the screen really
        // upright, does.
        manager->Update(0.016f);
        EXPECT_EQ(manager->GetShownRequest(0) != nullptr, !c.waits) << c.what;
        if (c.waits) {
            // The event alone is not enough. The orientation is read again when it arrives, and as
            // it is still landscape the wait goes on.
            EventManager::Instance().Post(CEventName("EVENT_GAME_SCREEN_ROTATING"), EventArgNone);
            EventManager::Instance().Dispatch();
            EXPECT_TRUE(manager->IsWaitingForPortrait()) << c.what << ": still sideways";
            screen.orientation = Orientation::kPortrait;
            EventManager::Instance().Post(CEventName("EVENT_GAME_SCREEN_ROTATING"), EventArgNone);
            EventManager::Instance().Dispatch();
            EXPECT_FALSE(manager->IsWaitingForPortrait()) << c.what;
            EXPECT_EQ(ShownTitle(0), "first") << c.what;
            EXPECT_EQ(ShownTitle(1), "player 1") << c.what << ": every player's dialog, not only the first's";
        }
        // Ends the case whatever state it is in, but it also releases the templates, so they are
        // loaded again for all four players.
        manager->Shutdown();
        for (i32 p = 0; p < 4; ++p) ASSERT_TRUE(manager->LoadDialogFile("UI/Dialogs/Generic.xml", p));
        // Shutdown has answered the shown heads, and those results are of no interest to the next
        // case.
        results.got.clear();
    }
    // The subscriber and the screen are both locals known to global objects, so both have to be
    // taken out before the test returns.
    EventManager::Instance().Unsubscribe("EVENT_FORCE_TO_UI_ORIENTATION", EventDelegate(&forced, &SForced::On));
    DisplayHost::Remove(&screen);
}

// ---- templates from files ----

TEST_F(DialogManagerTest, TheListNamesTemplateFilesReadForEveryPlayer) {
    // Three entries with different fates: a full template, one without render data that is
    // dropped, and a class name that is not known. The last two must not keep the first from being
    // loaded.
    Write("UI/Dialogs/A.xml", ("<Dialogs>" +
                        Template("Confirm", "<Property Name=\"Title\">STR_T</Property>"
                                            "<Property Name=\"Message\">STR_M</Property>"
                                            "<Property Name=\"Image\">img.png</Property>"
                                            "<Property Name=\"Default Option\">STR_CANCEL</Property>") +
                        "<Class Type=\"CDialog\"><Property Name=\"ID\">NoData</Property></Class>"
                        "<Class Type=\"CMenuInputUnknownClass\"/></Dialogs>"));
    // An ID of 40 letters, to be found later by its first 31.
    Write("UI/Dialogs/B.xml", ("<Dialogs>" + Template(std::string(40, 'L').c_str()) + "</Dialogs>"));
    // The list starts with a byte-order mark, holds a child that is not named Dialog, and names a
    // path with no file behind it. None of these makes the load fail, and the entries around them
    // are still read.
    Write("UI/Dialogs/List.xml", ("\xEF\xBB\xBF<DialogList><Dialog>UI/Dialogs/A.xml</Dialog>"
                                               "<Other>UI/Dialogs/Generic.xml</Other>"
                                               "<Dialog>UI/Dialogs/B.xml</Dialog><Dialog>UI/Missing.xml</Dialog>"
                                               "</DialogList>"));
    // Starts without templates, so everything found in it must have come from the list.
    CDialogManager fresh;
    g_calls.clear();
    ASSERT_TRUE(fresh.LoadDialogList("UI/Dialogs/List.xml"));
    for (i32 p = 0; p < 4; ++p) {
        CDialog* confirm = fresh.GetDialog("Confirm", p);
        ASSERT_NE(confirm, nullptr) << p;
        EXPECT_STREQ(confirm->renderData->title.c_str(), "STR_T");
        EXPECT_STREQ(confirm->renderData->message.c_str(), "STR_M");
        EXPECT_STREQ(confirm->renderData->image.c_str(), "img.png");
        EXPECT_EQ(confirm->renderData->defaultOption, 256u);
        ASSERT_NE(confirm->audioData, nullptr) << "a template without audio data gets the default";
        EXPECT_EQ(confirm->audioData->GetTypeInfo(), &CDialogEventAudioData::s_TypeInfo);
        EXPECT_EQ(fresh.GetDialog("NoData", p), nullptr) << "a template without render data";
        EXPECT_EQ(fresh.GetDialog("GenericDialog", p), nullptr) << "only \"Dialog\" children";
        EXPECT_NE(fresh.GetDialog(std::string(31, 'L').c_str(), p), nullptr) << "the ID is cut to 31 characters";
        // Compares each player's template with the next player's, player 3 with player 0.
        EXPECT_NE(confirm, fresh.GetDialog("Confirm", (p + 1) % 4)) << "one template per player";
    }
    // Two templates with render data, Confirm and the long-named one, for four players each.
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "Init"), 8);
    EXPECT_FALSE(fresh.LoadDialogList("UI/Dialogs/Nothing.xml"));
    // The file is good, but player 4 is outside 0 to 3.
    EXPECT_FALSE(fresh.LoadDialogFile("UI/Dialogs/A.xml", 4));
}

// Names turn into single bits: STR_SAVE is 32768, or 1 << 15, CUSTOM01 is 1 << 16 and CUSTOM10 is
// 1 << 25. A name that does not match exactly makes the whole template fail, not just the one
// property.
TEST_F(DialogManagerTest, TheDefaultOptionTakesOnlyAStandardNameInItsExactCase) {
    struct Case {
        const char* name;
        u32 value;  // 0: refused
    } cases[] = {{"OK", 1}, {"STR_SAVE", 32768}, {"CUSTOM01", 65536}, {"CUSTOM10", 33554432},
                 {"str_save", 0}, {"CUSTOM11", 0}, {"", 0}};
    for (const Case& c : cases) {
        Write("UI/D.xml", ("<Dialogs>" +
                                        Template("D", (std::string("<Property Name=\"Default Option\">") + c.name +
                                                       "</Property>").c_str()) +
                                        "</Dialogs>"));
        CDialogManager fresh;
        fresh.LoadDialogFile("UI/D.xml", 0);
        CDialog* d = fresh.GetDialog("D", 0);
        if (c.value == 0) {
            EXPECT_EQ(d, nullptr) << c.name << ": the render data is refused, and the template with it";
            continue;
        }
        ASSERT_NE(d, nullptr) << c.name;
        EXPECT_EQ(d->renderData->defaultOption, c.value) << c.name;
    }
    const SEnumName* names = DialogOptions::StandardNames();
    // Ties a name's position in the table to its value: the entry at index i must be 1 << i, so
    // the order of the table can't be changed freely.
    for (u32 i = 0; i < DialogOptions::kStandardCount; ++i) EXPECT_EQ(names[i].value, 1u << i) << names[i].name;
}

// Checks each class by two routes, its type info and the registry by name, which have to agree.
// The interfaces are registered but can't be created, and both routes give null for them.
TEST(DialogRegistration, TheDialogClassesAndTheirParents) {
    struct Case {
        const char* name;
        const char* parent;  // null: none
        bool creates;
    } cases[] = {
        {"CDialog", nullptr, true},
        {"CDialogOption", nullptr, true},
        {"ISerialisableDialog", nullptr, false},
        {"IDialogAudioData", "IAudioData", false},
        {"IDialogRenderData", "IRenderData", false},
    };
    for (const Case& c : cases) {
        const CTypeInfo* type = nullptr;
        // Picks the type by its registered name, so a class registered under another name leaves
        // type null and stops the test.
        for (const CTypeInfo* t : {&CDialog::s_TypeInfo, &CDialogOption::s_TypeInfo, &ISerialisableDialog::s_TypeInfo,
                                   &IDialogAudioData::s_TypeInfo, &IDialogRenderData::s_TypeInfo})
            if (std::strcmp(t->Name(), c.name) == 0) type = t;
        ASSERT_NE(type, nullptr) << c.name;
        EXPECT_EQ(type->Parent() ? std::string(type->Parent()->Name()) : std::string(), c.parent ? c.parent : "")
            << c.name;
        IObject* made = type->Create();
        EXPECT_EQ(made != nullptr, c.creates) << c.name;
        delete made;
        made = TypeRegistry::Create(c.name);
        EXPECT_EQ(made != nullptr, c.creates) << c.name;
        delete made;
    }
    CDialogOption* option = static_cast<CDialogOption*>(TypeRegistry::Create("CDialogOption"));
    ASSERT_NE(option, nullptr);
    // An option made by the registry gets no id from anyone, so it starts as 0, visible and
    // enabled.
    EXPECT_EQ(option->id, 0u);
    EXPECT_TRUE(option->visible && option->enabled);
    delete option;
}

// A request takes 32 options and 8 legend items and ignores what comes after. Texts too long for
// their place are cut: 200 characters become 127, and a button name of 20 becomes 15.
TEST(DialogRequest, OptionsAndLegendAreBounded) {
    CDialogRequest r;
    for (u32 i = 0; i < 33; ++i) r.AddOptionById(i + 1);
    EXPECT_EQ(r.optionCount, 32u);
    // Refused because the request is full, so it remains this local's own and is not touched by
    // ReleaseOptions.
    CDialogOption extra(99);
    EXPECT_FALSE(r.AddOption(&extra));
    // The text is built from a format, here to "STR_OPTION_3". The search by name needs the whole
    // text; its beginning alone finds nothing.
    r.options[3]->SetText("STR_%s_%d", "OPTION", 3);
    EXPECT_EQ(r.FindOptionByName("STR_OPTION_3"), r.options[3]);
    EXPECT_EQ(r.FindOptionByName("STR_OPTION"), nullptr);
    // The ids start at 1 and the indices at 0, so id 5 is at index 4.
    EXPECT_EQ(r.FindOptionById(5), r.options[4]);
    EXPECT_EQ(r.IndexOfOption(r.options[7]), 7);
    EXPECT_EQ(r.IndexOfOption(&extra), -1);
    r.options[0]->SetText("%s", std::string(200, 'x').c_str());
    EXPECT_EQ(r.options[0]->text.Length(), 127u);
    for (u32 i = 0; i < 9; ++i) r.AddLegendItem(std::string(20, char('a' + i)).c_str(), std::string(200, 't').c_str());
    EXPECT_EQ(r.legendCount, 8u);
    EXPECT_EQ(r.legend[0].button.Length(), 15u);
    EXPECT_EQ(r.legend[0].text.Length(), 127u);
    r.ClearLegend();
    EXPECT_EQ(r.legendCount, 0u);
    // This request was not given to a manager, so the test frees the 32 options made by
    // AddOptionById itself.
    r.ReleaseOptions();
    EXPECT_EQ(r.optionCount, 0u);
}

}  // namespace

// Bytes read as a dialog file keep their templates as a file read does; a
// byte-order mark is skipped, and bytes that are not a document add nothing.
TEST_F(DialogManagerTest, DialogFileBytesAreReadAsTheFileWouldBe) {
    struct SCase {
        std::string bytes;
        bool read;
        bool kept;
    };
    const std::string doc = "<Dialogs>" + Template("FromBytes") + "</Dialogs>";
    // The third case is cut off before the closing tag. Although its template is complete, the
    // document is not, so the load fails and nothing of it is kept.
    const SCase cases[] = {
        {doc, true, true},
        {"\xEF\xBB\xBF" + doc, true, true},
        {"<Dialogs>" + Template("FromBytes"), false, false},
        {"", false, false},
    };
    for (const SCase& c : cases) {
        // A new manager for each case, so a template kept from one case can't be found in the
        // next.
        CDialogManager fresh;
        EXPECT_EQ(fresh.LoadDialogFileFromBytes(c.bytes.data(), u32(c.bytes.size()), "bytes.xml", 2), c.read)
            << c.bytes;
        EXPECT_EQ(fresh.GetDialog("FromBytes", 2) != nullptr, c.kept) << c.bytes;
        // The bytes were loaded for player 2 only, so no other player's templates may change.
        EXPECT_EQ(fresh.GetDialog("FromBytes", 0), nullptr);
    }
}
