// Dynamic content over the real pieces: definition files and movie files on
// disk read through the asset manager, the file system and the movie
// player, the movie loaded and its binders bound on its worker thread, the
// schedule's events, and controller buttons from the keyboard through the
// input system and the player set-up.
#include "tests/flash/kit_fixture.h"
#include "tests/storage/asset_fixture.h"
#include "tests/support/session_hooks.h"
#include "tests/support/wall_wait.h"

#include "core/event/event_manager.h"
#include "game/config/game_config.h"
#include "game/front/control_maps.h"
#include "game/front/player_setup.h"
#include "game/game_host.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/session/players.h"
#include "input/guitar_status.h"
#include "input/input_manager.h"
#include "input/ios/guitar_ios.h"
#include "input/ios/keyboard_ios.h"
#include "input/ios/touchscreen_ios.h"
#include "input/user_ports.h"
#include "platform/shell_input.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/flash_engine.h"
#include "ui/flash/flash_file_opener.h"
#include "ui/frontend/dynamic_content_manager.h"
#include "ui/frontend/game_ui.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using FlashKit::Value;

// The movie reports what it is asked to do through the ExternalInterface,
// so that calls made just before it goes are still seen.
const char* const kShowScript =
    "root.note = function (s) { ExternalInterface.call('note', s); };\n"
    "root.frames = 0;\n"
    "root.endAt = -1;\n"
    "root.wallet = false;\n"
    "root.myContent = { onInitialized: function () { root.note('init'); },\n"
    "                   ShouldShowWallet: function () { return root.wallet; } };\n"
    "root.other = { ShouldShowWallet: function () { return 'true'; } };\n"
    "root.endOnStart = false;\n"
    "root.StartContent = function () { root.note('start'); if (root.endOnStart) root.MovieEnded(); };\n"
    "root.StopContent = function () { root.note('stop'); };\n"
    "root.ShowContent = function () { root.note('show'); };\n"
    "root.HideContent = function () { root.note('hide'); };\n"
    "root.addEventListener('enterFrame', function () {\n"
    "  root.frames++;\n"
    "  if (root.endAt >= 0 && root.frames >= root.endAt) { root.endAt = -1; root.MovieEnded(); root.note('after'); }\n"
    "});\n"
    "root.run = function (src) { return eval(src); };\n";

// One line per note, tagged with the movie file it came from.
class CNotes final : public IExternalInterfaceListener {
public:
    // Registered for as long as the object lives, so no call can reach a listener that is gone.
    // The fixture drops it before it takes the loader away and shuts the player down.
    CNotes() { CScaleformManager::AddExternalInterfaceHandler(this); }
    ~CNotes() override { CScaleformManager::RemoveExternalInterfaceHandler(this); }
    // Calls other than "note", and notes without an argument, are dropped. The first argument is
    // taken as text and put behind the movie's file, as in "flash/show.swf:init". The lock keeps
    // the list whole should a movie call from a thread other than the one that takes the lines.
    void OnExternalCall(FlashKit::Movie* movie, const char* method, const Value* args, u32 count) override {
        if (std::string(method) != "note" || count < 1) return;
        const char* url = movie && movie->GetMovieDef() ? movie->GetMovieDef()->GetFileURL() : "?";
        std::lock_guard<std::mutex> hold(m_lock);
        m_lines.push_back(std::string(url) + ":" + args[0].GetString());
    }
    // Everything noted since the last call, joined by spaces.
    std::string Take() {
        // Taking also empties the list, so tests call this and drop the result to clear the notes
        // of their preparation before the step they check. The order of the calls is kept, and no
        // notes give an empty string.
        std::lock_guard<std::mutex> hold(m_lock);
        std::string out;
        for (const std::string& l : m_lines) out += (out.empty() ? "" : " ") + l;
        m_lines.clear();
        return out;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

// Keeps what the subscribed events carried as short strings, so that a test compares whole lists,
// order and number included. A payload the cast does not accept leaves no entry, which shows up as
// a missing string.
struct SHeard {
    std::vector<std::string> loaded;
    std::vector<std::string> pressed;
    std::vector<std::string> blur;
    void OnLoaded(u32, u32 kind, u32, uptr value) {
        // The parts are the content name, the asset's file name, the start time in milliseconds
        // and the event argument's kind: "Show12|Show12.far|5000|kind5".
        const auto* e = PayloadAs<CEventDataUIDynamicContentMovieLoaded>(kind, value);
        if (e)
            loaded.push_back(std::string(e->m_szMovie.c_str()) + "|" + e->m_szName.c_str() + "|" +
                             std::to_string(e->m_tTime.GetMs()) + "|kind" + std::to_string(kind));
    }
    void OnPressed(u32, u32 kind, u32, uptr value) {
        // Player index, then button: "0:1" is button 1 pressed by player 0.
        const auto* e = PayloadAs<CEventUIDynamicContentButtonPressed>(kind, value);
        if (e) pressed.push_back(std::to_string(e->m_iPlayerIndex) + ":" + std::to_string(e->m_iButton));
    }
    void OnBlur(u32, u32 kind, u32, uptr value) {
        // State, then value, as in the "0/32" that a movie ending by itself brings.
        const auto* e = PayloadAs<CEventDataVideoTransitionChangeBlurState>(kind, value);
        if (e) blur.push_back(std::to_string(e->m_uState) + "/" + std::to_string(e->m_uValue));
    }
};

// Users signed in by the fixture. Alice goes with player 0 and is the one Primary() names to the
// player set-up; the other two get players only in the button test.
constexpr u32 kAlice = 5, kBob = 6, kCarol = 7;
i32 Primary() { return i32(kAlice); }

// Builds the surroundings the manager needs in order of dependence: player memory, loader, input,
// ports, players, then the manager itself. TearDown starts with the manager, so that whatever it
// still holds is let go while the pieces below it exist, and then checks that neither function
// handlers nor player memory are left.
class DynamicContentRun : public AssetTest {
protected:
    // The player's whole memory, 24 MB, handed over as one block.
    static constexpr size_t kBlock = 24u << 20;
    // One time step of this length advances a running movie by one frame, which the checks on
    // root.frames count on.
    static constexpr f32 kFrame = 1.0f / 30.0f;

    void SetUp() override {
        AssetTest::SetUp();
        // The event manager outlives the single test, since TearDown does not shut it down. Only
        // the first test to get here initialises it.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        // The player works inside this block until ShutdownSystem, so it stays a member and goes
        // with the fixture, after TearDown.
        m_block.reset(new (std::align_val_t(16)) u8[kBlock]);
        ASSERT_TRUE(FlashKit::InitSystem(m_block.get(), kBlock));
        m_loader = FlashKit::Ptr<FlashKit::Loader>::Adopt(new FlashKit::Loader());
        // The temporary pointer gives up its reference at the end of this statement, so the loader
        // has to hold one of its own.
        m_loader->SetFileOpener(FlashKit::Ptr<CScaleformFileOpener>::Adopt(new CScaleformFileOpener()).Get());
        CScaleformManager::SetLoader(m_loader.Get());
        m_notes = std::make_unique<CNotes>();
        // Read before any movie exists. TearDown compares with this number rather than with zero,
        // so that handlers from elsewhere do not count against the test.
        m_baseline = CScaleformFunctionHandler::LiveCount();

        // Both are state shared by the whole process. They are cleared here and again in TearDown,
        // so that a key left down by one test is not seen by the next.
        GuitarStatus::ResetAll();
        ShellInput::Reset();
        SInputManagerDesc desc;
        ASSERT_NE(InputManager::Create(&desc), nullptr);
        // The results are not used; the calls are made for their effect, after the input manager
        // is there and before it initialises its plug-ins.
        CGuitarPlugin_iOS::Get();
        CKeyboardPlugin_iOS::Get();
        CTouchscreenPlugin_iOS::Get();
        InputManager::Get()->InitialisePlugins();
        m_hooks.ble = true;
        // A bare pointer to a member, so TearDown sets it back to null before the fixture goes.
        GameHost::SetSessionHooks(&m_hooks);
        m_config = GameConfig::Create();
        m_ports = std::make_unique<CUserPorts>();
        m_ports->Build();
        for (u32 u : {kAlice, kBob, kCarol}) ASSERT_TRUE(m_ports->OnUserSignedIn(u));
        m_setup = std::make_unique<CPlayerSetupState>(m_ports.get(), &Primary);
        m_players = CGamePlayers::Create();
        // Player 0 is the only one every test has. The second argument is a mask of roles, hence
        // the shift.
        ASSERT_NE(m_players->AddPlayer(0, 1u << kRoleGuitar, kAlice), nullptr);

        EventManager& events = EventManager::Instance();
        // The delegates point into this fixture. TearDown builds them again from the same object
        // and method to unsubscribe, so the two lists must stay in step.
        events.Subscribe(CDynamicContentManager::kLoadedEvent, EventDelegate(&m_heard, &SHeard::OnLoaded));
        events.Subscribe(CDynamicContentManager::kButtonPressedEvent, EventDelegate(&m_heard, &SHeard::OnPressed));
        events.Subscribe("EVENT_UI_CHANGE_TRANSITION_BLUR_STATE", EventDelegate(&m_heard, &SHeard::OnBlur));

        WriteMovie("flash/show.swf", kShowScript);
        WriteMovie("flash/other.swf", kShowScript);
        // Created last, when the movies it may open are on disk and the events it listens to can
        // be delivered.
        manager = std::make_unique<CDynamicContentManager>();
        manager->Subscribe();
    }
    void TearDown() override {
        // First of all, because deleting the manager deletes its movies, and these need the loader
        // and the listener. Tests that hand the work to a CGameUI have emptied the pointer
        // already, which does no harm here.
        manager.reset();
        EventManager& events = EventManager::Instance();
        events.Unsubscribe(CDynamicContentManager::kLoadedEvent, EventDelegate(&m_heard, &SHeard::OnLoaded));
        events.Unsubscribe(CDynamicContentManager::kButtonPressedEvent, EventDelegate(&m_heard, &SHeard::OnPressed));
        events.Unsubscribe("EVENT_UI_CHANGE_TRANSITION_BLUR_STATE", EventDelegate(&m_heard, &SHeard::OnBlur));
        // Lets go of the definitions only once the manager that reads them is gone.
        m_kept.clear();
        CGamePlayers::Destroy();
        m_setup.reset();
        // TearDown also runs when a fatal check stopped SetUp half way, and the ports may not
        // exist then.
        if (m_ports) m_ports->Shutdown();
        m_ports.reset();
        GameHost::SetSessionHooks(nullptr);
        GameConfig::Destroy();
        InputManager::Destroy();
        GuitarStatus::ResetAll();
        ShellInput::Reset();
        // Meaningful only at this point, with the manager and all its movies gone; a handler still
        // counted belongs to a movie that was not cleaned up.
        EXPECT_EQ(CScaleformFunctionHandler::LiveCount(), m_baseline) << "handlers left behind";
        m_notes.reset();
        CScaleformManager::SetLoader(nullptr);
        m_loader.Reset();
        // Read after the last reference of the fixture to the loader is dropped and before the
        // shutdown, since the count is about memory still in use inside the player.
        EXPECT_EQ(FlashKit::GetMemoryCounts().uBytesInUse, 0u) << "player memory left allocated";
        FlashKit::ShutdownSystem();
        AssetTest::TearDown();
    }

    // The asset manager and the native folders see lower-case paths.
    void Write(std::string rel, const std::string& text) {
        // The cast to unsigned char matters because tolower is undefined for negative values.
        // "Show12/dynamiccontent.xml" is written as "show12/dynamiccontent.xml".
        for (char& ch : rel) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        WriteFile(rel, std::vector<u8>(text.begin(), text.end()));
    }
    // Unlike Write, this leaves the path as it is, so callers pass lower-case names.
    void WriteMovie(const std::string& rel, const std::string& script) { WriteFile(rel, flashtest::MakeMovie(script)); }
    // One entry for the MovieMembers list, with its own Value wrapper so that several can be
    // joined by simple concatenation. No binders gives an empty DataBinders list. Nothing is
    // escaped, so the arguments must be plain XML text.
    static std::string Member(const std::string& path, const std::vector<std::string>& binders) {
        std::string list;
        for (const std::string& b : binders) list += "<Value>" + b + "</Value>";
        return "<Value><Class Type=\"CDynamicContentMember\"><Property Name=\"FullMemberName\">" + path +
               "</Property><Property Name=\"DataBinders\">" + list + "</Property></Class></Value>";
    }
    // The definition's movie object. Further properties go in ready-made through the last
    // argument, behind the members.
    static std::string MovieObject(const std::string& file, const std::string& members, const std::string& more = "") {
        return "<Class Type=\"CDynamicContentMovie\"><Property Name=\"ScaleformMovie\">" + file +
               "</Property><Property Name=\"MovieMembers\">" + members + "</Property>" + more + "</Class>";
    }
    // One member with a real binder and an unknown one, one without a name, and one without
    // binders. The order matters: tests look at the member values by index.
    static std::string StandardMembers() {
        return Member("_root.myContent", {"CScaleformOnboardingDataBinder", "NoSuchBinder"}) +
               Member("", {"CScaleformMobileDataBinder"}) + Member("_root.other", {});
    }
    // The definition of the asset, loaded into the asset manager as the
    // asset's archive would bring it.
    void Define(const std::string& base, const std::string& objects) {
        // The same path MakeDefinitionPath derives from "streamed/<base>.far", which is how the
        // manager gets from the schedule's record to this file.
        const std::string path = base + "/dynamiccontent.xml";
        Write(path, "<?xml version=\"1.0\"?>\n<DynamicContent>" + objects + "</DynamicContent>\n");
        Keep(path);
    }
    // Loaded by a batch, which holds its record.
    void Keep(const std::string& path) {
        // The batch is waited for, so the file is available when this returns. It is then stored
        // in m_kept, because the record lasts only while the batch holds it.
        Pointer<CAssetManager::CAssetBatch> batch = CAssetManager::CreateAssetBatch(false);
        batch->AddLoose(path.c_str());
        Manager().SubmitBatch(CBatchPtr(batch.Get()));
        batch->Wait();
        // A fatal check in a helper ends the helper only. The test is marked as failed but goes on
        // with its next line.
        ASSERT_EQ(batch->GetStatus(), CAssetManager::STATE_LOADED) << path;
        m_kept.push_back(batch);
    }
    void DefineShow(const std::string& base, const std::string& file = "flash/show.swf") {
        Define(base, MovieObject(file, StandardMembers()));
    }

    // The payload lives on the stack. That is enough because Post dispatches before it returns, so
    // the handlers see it while it still exists.
    template <class Payload>
    void PostRecord(const char* event, const std::string& path, const std::string& name, i64 start, u32 kind = 1) {
        Payload p;
        p.m_tRecord.m_uKind = kind;
        p.m_tRecord.m_szAssetPath.Assign(path.c_str());
        p.m_tRecord.m_szAssetFileName.Assign(name.c_str());
        p.m_tRecord.m_tStart = CTimeValue::FromMs(start);
        Post(event, &p);
    }
    static void Post(const char* event, IObject* payload = nullptr) {
        // Posting and dispatching in one go means that the handlers have run when the call
        // returns, and a test can check the outcome on its next line.
        EventManager::Instance().Post(CEventName(event), payload ? SEventArg::Payload(payload) : EventArgNone);
        EventManager::Instance().Dispatch();
    }
    // The only one of the four that fills in the asset path, from which the definition is found.
    // Kind 1 is the one the manager takes; other kinds are passed to show that they are ignored.
    void Loaded(const std::string& base, i64 start, u32 kind = 1) {
        PostRecord<CEventScheduledAssetLoaded>("EVENT_SCHEDULED_ASSET_LOADED", "streamed/" + base + ".far",
                                               base + ".far", start, kind);
    }
    // Start, stop and unload leave the path empty: the entry is found by its file name and start
    // time, so both must equal what Loaded was given.
    void Start(const std::string& base, i64 start, u32 kind = 1) {
        PostRecord<CEventScheduledAssetStart>("EVENT_SCHEDULED_ASSET_START", "", base + ".far", start, kind);
    }
    void Stop(const std::string& base, i64 start) {
        PostRecord<CEventScheduledAssetStop>("EVENT_SCHEDULED_ASSET_STOP", "", base + ".far", start);
    }
    void Unloaded(const std::string& base, i64 start) {
        PostRecord<CEventScheduledAssetUnloaded>("EVENT_SCHEDULED_ASSET_UNLOADED", "", base + ".far", start);
    }
    // Frames with no time step until the content of the loaded list's entry
    // has loaded.
    bool WaitLoaded(const SScheduledContent* entry) {
        // The state changes only in the manager's update, which polls the worker, so the wait has
        // to keep calling it. A step of 0 leaves the frame counts of running movies untouched.
        return WaitWallTime([&] { return entry->state == SScheduledContent::kLoaded; },
                            [&] { manager->Update(0.0f); });
    }
    // Loaded and started, in the slot it took.
    const SScheduledContent* Running(const std::string& base, i64 start) {
        // The new entry is the last in the loaded list. Failed checks here do not end the test,
        // since a function with a result cannot use the fatal ones, so callers check the pointer
        // for null. The notes "init" and "start" are left behind for the caller to take.
        DefineShow(base);
        Loaded(base, start);
        const SScheduledContent* e = manager->GetLoaded(manager->GetLoadedCount() - 1);
        EXPECT_TRUE(e && WaitLoaded(e)) << base;
        Start(base, start);
        return manager->GetSlot(manager->GetLastSlot());
    }
    Value Eval(const SScheduledContent* e, const std::string& line) {
        // Runs the line inside the movie through the script's own root.run, so it works only once
        // the movie is loaded. The result is that of eval, and undefined if the line gives none.
        Value src(line.c_str()), out;
        EXPECT_TRUE(CScaleformManager::InvokeWithResult(e->movie->GetMovieIdRef(), "root.run", &out, &src, 1)) << line;
        return out;
    }

    // Empty in the tests where a CGameUI owns the manager, so that two managers do not answer the
    // same events.
    std::unique_ptr<CDynamicContentManager> manager;
    std::unique_ptr<CNotes> m_notes;
    SHeard m_heard;
    std::unique_ptr<CPlayerSetupState> m_setup;
    // Not owned. The object belongs to CGamePlayers and ends with its Destroy call.
    CGamePlayers* m_players = nullptr;
    std::unique_ptr<CUserPorts> m_ports;

private:
    std::unique_ptr<u8[]> m_block;
    FlashKit::Ptr<FlashKit::Loader> m_loader;
    i32 m_baseline = 0;
    CTestSessionHooks m_hooks;
    CGameConfig* m_config = nullptr;
    // Batches kept only for the records they hold; see Keep.
    std::vector<Pointer<CAssetManager::CAssetBatch>> m_kept;
};

// ------------------------------------------------------------ definitions

TEST(DynamicContentPaths, TheDefinitionLiesInAFolderNamedAfterTheAsset) {
    // The base name runs from the last slash to the last dot, so in "a.b/c.d.far" the folder's dot
    // does not count and "c.d" is left. Names that are empty or would lead to another folder are
    // refused.
    const struct {
        const char* asset;
        const char* path;  // null: no definition
    } cases[] = {
        {"Flash/Output/Show12.swf", "Show12/dynamiccontent.xml"},
        {"Show12.swf", "Show12/dynamiccontent.xml"},
        {"streamed/1001", "1001/dynamiccontent.xml"},
        {"a.b/c.d.far", "c.d/dynamiccontent.xml"},
        {"streamed/", nullptr},
        {"", nullptr},
        {"streamed/.far", nullptr},
        {"streamed/...far", nullptr},    // ".." would climb out
        {"streamed/..", nullptr},        // "."
        {"a\\..\\b.far", nullptr},      // the asset manager reads "\" as "/"
        {"x\\y.far", nullptr},
    };
    for (const auto& c : cases) {
        CFixedString<260> out;
        EXPECT_EQ(DynamicContent::MakeDefinitionPath(c.asset, out), c.path != nullptr) << c.asset;
        // A refusal also empties the output, so a caller that ignores the result does not go on
        // with half a path.
        EXPECT_STREQ(out.c_str(), c.path ? c.path : "") << c.asset;
    }
    // The longest base name that leaves room for the file name, and one more.
    const std::string fits(259 - 19, 'n'), over(fits.size() + 1, 'n');
    // The 19 characters are those of "/dynamiccontent.xml". A base name of 240 makes 259, which
    // with the terminator fills the 260 exactly; 241 does not fit and is refused as a whole, not
    // cut short.
    CFixedString<260> out;
    EXPECT_TRUE(DynamicContent::MakeDefinitionPath(("s/" + fits + ".far").c_str(), out));
    EXPECT_EQ(out.Length(), 259u);
    EXPECT_FALSE(DynamicContent::MakeDefinitionPath(("s/" + over + ".far").c_str(), out));
    EXPECT_STREQ(out.c_str(), "");
}

TEST(DynamicContentPaths, TheContentNameIsTheAssetsBaseName) {
    // Here a backslash separates folders as a slash does, so "Promo\Results.far" gives "Results",
    // while the definition path refuses it. Only the last extension goes: "x.y.z" becomes "x.y".
    const struct {
        const char* asset;
        const char* name;
    } cases[] = {{"1001.far", "1001"}, {"Promo\\Results.far", "Results"}, {"a/b/resultsonboard", "resultsonboard"},
                 {"a/b/", ""},         {"x.y.z", "x.y"},                   {"", ""}};
    for (const auto& c : cases) {
        CFixedString<260> out;
        DynamicContent::MakeContentName(c.asset, out);
        EXPECT_STREQ(out.c_str(), c.name) << c.asset;
    }
}

// Reads definitions straight from text, without files, movies or a manager. Only the event manager
// is set up.
class DefinitionRead : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
    }
    // The caller owns what ReadDefinition returns, and null stands for no definition. The length
    // is passed along, so the text's end is not looked for.
    static std::unique_ptr<CDynamicContentMovie> Read(const std::string& text) {
        return std::unique_ptr<CDynamicContentMovie>(
            DynamicContent::ReadDefinition(text.data(), u32(text.size()), "test.xml"));
    }
};

TEST_F(DefinitionRead, TheLastMovieObjectIsTheDefinition) {
    // Two movie objects, with objects of other classes before and after the second. The later
    // movie must win as a whole, and neither the stray member nor the trailing object may disturb
    // it.
    const std::string text =
        "<Root>"
        "<Class Type=\"CDynamicContentMovie\"><Property Name=\"ScaleformMovie\">first.swf</Property></Class>"
        "<Class Type=\"CDynamicContentMember\"><Property Name=\"FullMemberName\">_root.x</Property></Class>"
        "<Class Type=\"CDynamicContentMovie\">"
        "<Property Name=\"ScaleformMovie\">second.swf</Property>"
        "<Property Name=\"MainBank\">main.bnk</Property><Property Name=\"VoBank\">vo.bnk</Property>"
        "<Property Name=\"MovieMembers\"><Value><Class Type=\"CDynamicContentMember\">"
        "<Property Name=\"FullMemberName\">_root.a</Property>"
        "<Property Name=\"DataBinders\"><Value>B1</Value><Value>B2</Value></Property></Class></Value>"
        "<Value><Class Type=\"CDynamicContentMember\"/></Value></Property>"
        "<Property Name=\"RenderOrder\">-7</Property>"
        "<Property Name=\"CustomXMLData\"><Value>one.xml</Value><Value>two.xml</Value></Property>"
        "</Class>"
        "<Class Type=\"CGameUIMovie\"/>"
        "</Root>";
    std::unique_ptr<CDynamicContentMovie> movie = Read(text);
    ASSERT_NE(movie, nullptr);
    EXPECT_STREQ(movie->scaleformMovie.c_str(), "second.swf");
    EXPECT_STREQ(movie->mainBank.c_str(), "main.bnk");
    EXPECT_STREQ(movie->voBank.c_str(), "vo.bnk");
    EXPECT_EQ(movie->renderOrder, -7);
    ASSERT_EQ(movie->movieMembers.Count(), 2u);
    EXPECT_STREQ(movie->movieMembers[0]->fullMemberName.c_str(), "_root.a");
    ASSERT_EQ(movie->movieMembers[0]->dataBinders.Count(), 2u);
    EXPECT_STREQ(movie->movieMembers[0]->dataBinders[1].c_str(), "B2");
    // A member without properties still takes its place in the list, so the indices match the
    // definition.
    EXPECT_TRUE(movie->movieMembers[1]->fullMemberName.IsEmpty());
    ASSERT_EQ(movie->customXmlData.Count(), 2u);
    EXPECT_STREQ(movie->customXmlData[0].c_str(), "one.xml");
}

TEST_F(DefinitionRead, WithoutAMovieObjectOrAsBrokenXmlThereIsNone) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"not xml", "<Root><Class Type=\"CDynamicContentMovie\">"},
        {"empty", ""},
        {"no root element", "<!-- nothing -->"},
        {"only a member", "<Root><Class Type=\"CDynamicContentMember\"/></Root>"},
        {"unknown class", "<Root><Class Type=\"CNoSuchMovie\"/></Root>"},
    };
    // The first case is cut off after a valid movie tag: text that does not parse to its end gives
    // nothing at all, not the part read so far.
    for (const auto& c : cases) EXPECT_EQ(Read(c.text), nullptr) << c.name;
    // Absent, the draw order is the default.
    std::unique_ptr<CDynamicContentMovie> plain = Read("<R><Class Type=\"CDynamicContentMovie\"/></R>");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->renderOrder, CDynamicContentMovie::kDefaultRenderOrder);
}

// ------------------------------------------------------------ loading

TEST_F(DynamicContentRun, TheMovieLoadsOnItsWorkerAndIsTakenOverByTheGameThread) {
    Write("show12/credits.xml", "<Credits>all of us</Credits>");
    // The second data file does not exist, and the draw order is set so that it can be told from
    // the default further down.
    Define("Show12", MovieObject("flash/show.swf", StandardMembers(),
                                 "<Property Name=\"RenderOrder\">1234</Property>"
                                 "<Property Name=\"CustomXMLData\"><Value>show12/credits.xml</Value>"
                                 "<Value>show12/missing.xml</Value></Property>"));
    Loaded("Show12", 5000);
    ASSERT_EQ(manager->GetLoadedCount(), 1u);
    const SScheduledContent* e = manager->GetLoaded(0);
    EXPECT_STREQ(e->assetName.c_str(), "Show12.far");
    EXPECT_STREQ(e->contentName.c_str(), "Show12");
    EXPECT_EQ(e->startTime.GetMs(), 5000);
    // The worker's result waits for the game thread's poll.
    EXPECT_TRUE(e->movie->IsLoading());
    EXPECT_FALSE(e->movie->IsLoaded());
    // The custom data is read while the movie loads; a file that does not
    // open is skipped.
    ASSERT_EQ(e->movie->GetCustomDataCount(), 1u);
    EXPECT_STREQ(e->movie->GetCustomData(0), "<Credits>all of us</Credits>");
    // 9 for the opening tag, 9 for the text and 10 for the closing tag. The size leaves out the
    // terminator that follows the data, which is what lets it be used as a string.
    EXPECT_EQ(e->movie->GetCustomDataSize(0), 28u);
    EXPECT_EQ(e->movie->GetCustomData(0)[28], '\0');

    ASSERT_TRUE(WaitLoaded(e));
    EXPECT_TRUE(e->movie->IsLoaded());
    EXPECT_FALSE(e->movie->IsLoading());
    EXPECT_EQ(m_heard.loaded, (std::vector<std::string>{"Show12|Show12.far|5000|kind5"}));
    // The worker bound the named members' binders; the unnamed member got
    // none, and a name that is no binder class made nothing.
    EXPECT_EQ(Eval(e, "typeof root.myContent.ExtActivateAutoplay").GetString(), std::string("function"));
    // ExtIsMobile would be the work of the binder listed under the member without a name. It is
    // missing on the root, so an empty name is not taken to mean the root itself.
    EXPECT_EQ(Eval(e, "typeof root.ExtIsMobile").GetString(), std::string("undefined"));
    // The script calls this function but does not define it, so it was put there from the native
    // side.
    EXPECT_EQ(Eval(e, "typeof root.MovieEnded").GetString(), std::string("function"));
    // The binders heard the movie was loaded, on the game thread.
    EXPECT_EQ(m_notes->Take(), "flash/show.swf:init");
    const FlashKit::Movie* kit = CScaleformManager::FindMovie(e->movie->GetMovieId());
    ASSERT_NE(kit, nullptr);
    // The worker that loaded the movie has given it up: from now on it belongs to the thread that
    // runs the game, here the test's own.
    EXPECT_EQ(kit->GetCaptureThread(), Thread::GetCurrentId());
    // The values keep the definition's order and number. The unnamed member has an undefined one
    // rather than being left out.
    ASSERT_EQ(e->movie->GetMemberValueCount(), 3u);
    EXPECT_TRUE(e->movie->GetMemberValue(0)->IsObject());
    EXPECT_TRUE(e->movie->GetMemberValue(1)->IsUndefined());

    // Not drawn or advanced before its start.
    manager->Update(kFrame);
    EXPECT_EQ(Eval(e, "root.frames").GetNumeric(), 0.0);
    Start("Show12", 5000);
    EXPECT_EQ(manager->GetLoadedCount(), 0u);
    // The same entry moves from the loaded list into the slot, so pointers to it stay good across
    // the start.
    ASSERT_EQ(manager->GetSlot(1), e) << "the first start takes slot 1";
    EXPECT_EQ(manager->GetLastSlot(), 1u);
    EXPECT_EQ(e->state, u32(SScheduledContent::kRunning));
    EXPECT_EQ(m_notes->Take(), "flash/show.swf:start");
    EXPECT_STREQ(manager->GetActiveContentName(), "Show12");
    EXPECT_EQ(manager->GetActiveMovie(), e->movie);
    manager->Update(kFrame);
    manager->Update(kFrame);
    EXPECT_EQ(Eval(e, "root.frames").GetNumeric(), 2.0);

    // Rendering only adds the movie to the list being written. It takes the flip and the sort
    // before the entry can be read back, and its order is then the 1234 from the definition.
    CFlashRenderLists lists;
    CScaleformManager::SetRenderLists(&lists);
    manager->Render();
    EXPECT_EQ(lists.GetWriteCount(0), 1u);
    lists.Flip();
    ASSERT_EQ(lists.SortRead(0), 1u);
    EXPECT_EQ(lists.GetRead(0, 0).uOrder, 1234u);
    // The lists are local to this test, so the pointer to them must not outlive it.
    CScaleformManager::SetRenderLists(nullptr);
    lists.Clear();

    // The schedule stops it; it stays in its slot, no longer advanced as
    // running but still drawn until replaced.
    Stop("Show12", 5000);
    EXPECT_EQ(e->state, u32(SScheduledContent::kStopped));
    EXPECT_EQ(manager->GetSlot(1), e);
    EXPECT_EQ(m_notes->Take(), "flash/show.swf:stop");
    // Unloading a stopped entry calls nothing more.
    Unloaded("Show12", 5000);
    EXPECT_EQ(m_notes->Take(), "");
}

TEST_F(DynamicContentRun, TheMoviesOwnEndStopsAndDeletesIt) {
    const SScheduledContent* e = Running("Show12", 100);
    ASSERT_NE(e, nullptr);
    // The id is taken now, because the entry and its movie are deleted below and e must not be
    // used after that.
    const u32 id = e->movie->GetMovieId();
    m_notes->Take();
    // Set relative to the current count: the first update leaves the movie one frame short, the
    // second reaches the mark and calls MovieEnded from inside the frame.
    Eval(e, "root.endAt = root.frames + 2");
    manager->Update(kFrame);
    EXPECT_EQ(manager->GetSlot(1), e);
    manager->Update(kFrame);
    // Stopped, then deleted with its movie, within the frame it ended; the
    // movie's own call went on to its end.
    EXPECT_EQ(manager->GetSlot(1), nullptr);
    // "stop" comes before "after" because the end is handled within the movie's call. The deletion
    // has to wait until the frame is over, or the script would be running in a movie that is gone.
    EXPECT_EQ(m_notes->Take(), "flash/show.swf:stop flash/show.swf:after");
    EXPECT_EQ(m_heard.blur, (std::vector<std::string>{"0/32"}));
    EXPECT_EQ(CScaleformManager::FindMovie(id), nullptr);
    EXPECT_FALSE(CScaleformManager::IsMovieFileLoaded("flash/show.swf")) << "the file's definition was let go";
    EXPECT_STREQ(manager->GetActiveContentName(), "");
    EXPECT_EQ(manager->GetActiveMovie(), nullptr);
}

// A movie that ends inside its own start: stopped and taken away once the
// start is over, and not hidden after it ended.
TEST_F(DynamicContentRun, AMovieThatEndsInItsOwnStartIsStoppedAndTakenAway) {
    // Not through Running, since the flag has to be set between the load and the start.
    DefineShow("Brief");
    Loaded("Brief", 1);
    const SScheduledContent* e = manager->GetLoaded(0);
    ASSERT_TRUE(e && WaitLoaded(e));
    Eval(e, "root.endOnStart = true");
    const u32 id = e->movie->GetMovieId();
    // Content started while hidden is normally told to hide right after its start. The missing
    // "hide" below shows that this step is skipped for a movie that has ended.
    manager->SetShown(false);
    m_notes->Take();
    Start("Brief", 1);
    EXPECT_EQ(manager->GetSlot(1), nullptr);
    EXPECT_EQ(m_notes->Take(), "flash/show.swf:start flash/show.swf:stop");
    EXPECT_EQ(CScaleformManager::FindMovie(id), nullptr);
    EXPECT_EQ(m_heard.blur, (std::vector<std::string>{"0/32"}));
    // One more update, to run over the emptied slot.
    manager->Update(kFrame);
}

TEST_F(DynamicContentRun, StartsAlternateTheSlotsAndTheThirdReplacesTheFirst) {
    // The three contents use the same movie file, so their notes look alike. They are told apart
    // by slot, state and the order of the notes.
    const SScheduledContent* a = Running("A", 1);
    const SScheduledContent* b = Running("B", 2);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(manager->GetSlot(1), a);
    EXPECT_EQ(manager->GetSlot(0), b);
    EXPECT_STREQ(manager->GetActiveContentName(), "B");
    const u32 aId = a->movie->GetMovieId();
    // Both slots advance.
    manager->Update(kFrame);
    EXPECT_EQ(Eval(a, "root.frames").GetNumeric(), 1.0);
    EXPECT_EQ(Eval(b, "root.frames").GetNumeric(), 1.0);
    m_notes->Take();
    // The notes show the sequence: C loads while A still runs, A is stopped when C takes its slot,
    // and only then does C start.
    const SScheduledContent* c = Running("C", 3);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(manager->GetSlot(1), c);
    EXPECT_EQ(manager->GetSlot(0), b);
    EXPECT_EQ(CScaleformManager::FindMovie(aId), nullptr) << "the content started first is gone";
    EXPECT_EQ(m_notes->Take(), "flash/show.swf:init flash/show.swf:stop flash/show.swf:start");
    // A stop naming the content of the other slot does nothing; the one of
    // the slot last started stops.
    Stop("B", 2);
    EXPECT_EQ(b->state, u32(SScheduledContent::kRunning));
    Stop("C", 2);
    EXPECT_EQ(c->state, u32(SScheduledContent::kRunning)) << "another start time";
    Stop("C", 3);
    EXPECT_EQ(c->state, u32(SScheduledContent::kStopped));
    // The unload finds a running entry in either slot.
    Unloaded("B", 2);
    EXPECT_EQ(b->state, u32(SScheduledContent::kStopped));
    // One stop for C and one for B. The two requests that matched nothing left no note.
    EXPECT_EQ(m_notes->Take(), "flash/show.swf:stop flash/show.swf:stop");
}

TEST_F(DynamicContentRun, AStartWhileLoadingWaitsAndStartsInTheUpdateThatCompletesTheLoad) {
    Pointer<CHeldFilesystem> held(new CHeldFilesystem("/held.swf", flashtest::MakeMovie(kShowScript), true));
    // Mounted over the whole tree, so the movie file is served from this file system, whose read
    // stays open until CompleteHeld.
    m_fsm->Mount("/", held.Get(), 99, nullptr);
    DefineShow("Slow", "/held.swf");
    Loaded("Slow", 10);
    const SScheduledContent* e = manager->GetLoaded(0);
    ASSERT_NE(e, nullptr);
    held->handle->waiting.Wait();  // the worker reads the movie file
    Start("Slow", 10);
    EXPECT_EQ(manager->GetLoadedCount(), 0u);
    ASSERT_EQ(manager->GetPendingCount(), 1u);
    EXPECT_EQ(manager->GetPending(0), e);
    // The read is still held, so this update must leave the entry waiting.
    manager->Update(kFrame);
    EXPECT_EQ(e->state, u32(SScheduledContent::kLoading));
    EXPECT_EQ(manager->GetSlot(1), nullptr);
    held->handle->CompleteHeld();
    // Ends as soon as the movie is no longer loading, whether it succeeded or not, and no update
    // follows. The entry must therefore be in its slot already, which proves that loading and
    // starting happened in one update. A failed load ends the wait too and is caught by the next
    // check.
    ASSERT_TRUE(WaitWallTime([&] { return !e->movie->IsLoading() || manager->GetSlot(1) == e; },
                             [&] {
                                 if (manager->GetSlot(1) != e) manager->Update(kFrame);
                             }));
    // Loaded, taken off the pending list and started in that same update.
    ASSERT_EQ(manager->GetSlot(1), e);
    EXPECT_EQ(manager->GetPendingCount(), 0u);
    EXPECT_EQ(e->state, u32(SScheduledContent::kRunning));
    EXPECT_EQ(m_notes->Take(), "/held.swf:init /held.swf:start");
    EXPECT_EQ(m_heard.loaded.size(), 1u);
}

TEST_F(DynamicContentRun, AMovieThatCannotLoadNeverStartsAndGoesWithTheReset) {
    DefineShow("Gone", "flash/missing.swf");
    Loaded("Gone", 7);
    const SScheduledContent* e = manager->GetLoaded(0);
    ASSERT_NE(e, nullptr);
    // Waits on the movie's own flag, since the entry's state stays at loading after a failure and
    // WaitLoaded would not come to an end.
    ASSERT_TRUE(WaitWallTime([&] { return !e->movie->IsLoading(); }, [&] { manager->Update(kFrame); }));
    EXPECT_FALSE(e->movie->IsLoaded());
    EXPECT_EQ(e->state, u32(SScheduledContent::kLoading));
    EXPECT_TRUE(m_heard.loaded.empty());
    Start("Gone", 7);
    ASSERT_EQ(manager->GetPendingCount(), 1u);
    // The start is accepted but stays pending: without a loaded movie, updates neither start the
    // entry nor drop it. Only the reset removes it.
    for (int i = 0; i < 3; ++i) manager->Update(kFrame);
    EXPECT_EQ(manager->GetPendingCount(), 1u);
    EXPECT_EQ(manager->GetSlot(0), nullptr);
    EXPECT_EQ(manager->GetSlot(1), nullptr);
    manager->Reset();
    EXPECT_EQ(manager->GetPendingCount(), 0u);
}

TEST_F(DynamicContentRun, WhatMatchesNoEntryOrIsNotDynamicContentIsIgnored) {
    // No definition, a definition path with no base name, another kind.
    Loaded("Nothing", 1);
    // The path decides, not the file name: "x.far" would do as a name, but "streamed/" has no base
    // name to build a definition path from.
    PostRecord<CEventScheduledAssetLoaded>("EVENT_SCHEDULED_ASSET_LOADED", "streamed/", "x.far", 1);
    DefineShow("Show12");
    Loaded("Show12", 1, 2);
    EXPECT_EQ(manager->GetLoadedCount(), 0u);
    // A definition without a movie object.
    Define("Empty", "<Class Type=\"CDynamicContentMember\"/>");
    Loaded("Empty", 1);
    EXPECT_EQ(manager->GetLoadedCount(), 0u);
    // A payload of another class.
    CEventScheduledAssetStop wrong;
    // The record names an asset that has a definition, so it is the payload's class alone that
    // keeps it out.
    wrong.m_tRecord.m_szAssetPath.Assign("streamed/Show12.far");
    Post("EVENT_SCHEDULED_ASSET_LOADED", &wrong);
    EXPECT_EQ(manager->GetLoadedCount(), 0u);

    // The same asset with kind 1 is taken, so the refusal above was due to the kind and not to the
    // definition.
    Loaded("Show12", 1);
    ASSERT_EQ(manager->GetLoadedCount(), 1u);
    // Starts of another time, name or kind find nothing.
    Start("Show12", 2);
    Start("Show", 1);
    Start("show12", 1);
    Start("Show12", 1, 2);
    EXPECT_EQ(manager->GetLoadedCount(), 1u);
    EXPECT_EQ(manager->GetPendingCount(), 0u);
}

// ------------------------------------------------------------ showing

TEST_F(DynamicContentRun, HidingCountsAndOnlyTheChangeIsTold) {
    const SScheduledContent* a = Running("A", 1);
    const SScheduledContent* b = Running("B", 2);
    ASSERT_TRUE(a && b);
    m_notes->Take();
    // The count does not go below zero. Otherwise this call would swallow the first hide that
    // follows.
    manager->SetShown(true);
    EXPECT_EQ(m_notes->Take(), "") << "showing at count 0 does nothing";
    manager->SetShown(false);
    EXPECT_EQ(m_notes->Take(), "flash/show.swf:hide flash/show.swf:hide") << "slot 0, then slot 1";
    // The second hide raises the count to 2 without telling the movies, and the show after it
    // brings the count back to 1, which is still hidden.
    manager->SetShown(false);
    EXPECT_EQ(manager->GetHideCount(), 2u);
    manager->SetShown(true);
    EXPECT_EQ(m_notes->Take(), "") << "hidden twice, shown once: still hidden";
    // Content started while hidden is started, then hidden.
    const SScheduledContent* c = Running("C", 3);
    ASSERT_NE(c, nullptr);
    // A is replaced while hidden and still gets its stop. C gets the hide it missed, so it matches
    // B in the other slot.
    EXPECT_EQ(m_notes->Take(), "flash/show.swf:init flash/show.swf:stop flash/show.swf:start flash/show.swf:hide");
    manager->SetShown(true);
    EXPECT_EQ(manager->GetHideCount(), 0u);
    EXPECT_EQ(m_notes->Take(), "flash/show.swf:show flash/show.swf:show");
}

TEST_F(DynamicContentRun, TheGameplayPauseHoldsTheMoviesTime) {
    const SScheduledContent* e = Running("Show12", 1);
    ASSERT_NE(e, nullptr);
    // The movie is held only when all three agree: paused is exactly 1, there is a set list, and
    // the context is 0. The last row shows that a value of 2 does not pass as true.
    const struct {
        const char* name;
        u32 paused, setlist, context;
        bool holds;
    } cases[] = {
        {"paused", 1, 1, 0, true},
        {"no set list", 1, 0, 0, false},
        {"another word", 1, 1, 3, false},
        {"another state", 2, 1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CEventDataGameplayHasPaused p;
        p.m_bPaused = c.paused;
        p.m_bHasSetlist = c.setlist;
        p.m_uPauseContext = c.context;
        Post("EVENT_GAMEPLAY_HAS_PAUSED", &p);
        const f64 before = Eval(e, "root.frames").GetNumeric();
        manager->Update(kFrame);
        // A held movie stands still for this update and gains its first frame after the resume;
        // one that is not held gains a frame in both. So the totals are 0 then 1, or 1 then 2.
        // Each case ends unpaused, ready for the next.
        EXPECT_EQ(Eval(e, "root.frames").GetNumeric(), before + (c.holds ? 0.0 : 1.0));
        CEventDataGameplayHasPaused resume;
        resume.m_bPaused = 0;
        resume.m_bHasSetlist = 1;
        Post("EVENT_GAMEPLAY_HAS_UNPAUSED", &resume);
        manager->Update(kFrame);
        EXPECT_EQ(Eval(e, "root.frames").GetNumeric(), before + (c.holds ? 1.0 : 2.0));
    }
    // Another payload class changes nothing.
    CEventDataPlayer other;
    Post("EVENT_GAMEPLAY_HAS_PAUSED", &other);
    const f64 before = Eval(e, "root.frames").GetNumeric();
    manager->Update(kFrame);
    EXPECT_EQ(Eval(e, "root.frames").GetNumeric(), before + 1.0);
}

// ------------------------------------------------------------ buttons

TEST_F(DynamicContentRun, WatchedButtonsAreReportedFromTheKeyboard) {
    // Bob has a control map but no keyboard, Carol has no map at all. Neither may add a report or
    // stop the update, so the expected lists hold player 0 only.
    ASSERT_NE(m_players->AddPlayer(1, 1u << kRoleGuitar, kBob), nullptr);
    ASSERT_NE(m_players->AddPlayer(2, 1u << kRoleGuitar, kCarol), nullptr);
    m_setup->SetPlayerUser(1, kBob);  // a map, but not the keyboard
    ASSERT_NE(m_setup->GetGameControlMap(1), nullptr);
    ASSERT_EQ(m_setup->GetGameControlMap(2), nullptr);
    InputManager* input = InputManager::Get();
    // The manager is updated while the key is down. The release is fed to the input system
    // afterwards, so that the next call is a new press and not a key held on. What was heard is
    // swapped out, leaving the list empty for that call.
    auto press = [&](u32 usage) {
        ShellInput::SetKeyState(usage, true);
        input->Update(kFrame);
        manager->Update(kFrame);
        ShellInput::SetKeyState(usage, false);
        input->Update(kFrame);
        std::vector<std::string> out;
        out.swap(m_heard.pressed);
        return out;
    };
    auto reg = [&](const char* event, i32 id) {
        if (std::string(event) == "register") {
            CEventUIDynamicContentRegisterButton p;
            p.m_iButtonID = id;
            Post("EVENT_UI_DYNAMICCONTENT_REGISTER_BUTTON", &p);
        } else {
            CEventUIDynamicContentUnregisterButton p;
            p.m_iButtonID = id;
            Post("EVENT_UI_DYNAMICCONTENT_UNREGISTER_BUTTON", &p);
        }
    };
    constexpr u32 kA = 4, kS = 22;  // game controls 0 and 1
    EXPECT_TRUE(press(kA).empty()) << "nothing watched";
    reg("register", 0);
    reg("register", 0);
    reg("register", 1);
    reg("register", GAME_CONTROL_COUNT);  // beyond the map's buttons
    // Registrations are counted, so two askers can watch one button and each release takes back
    // one.
    EXPECT_EQ(manager->GetButtonCount(0), 2u);
    EXPECT_EQ(press(kA), (std::vector<std::string>{"0:0"}));
    EXPECT_EQ(press(kS), (std::vector<std::string>{"0:1"}));
    // Released twice in one frame: counts once.
    reg("unregister", 0);
    reg("unregister", 0);
    reg("unregister", 77);  // never registered
    // Releases are collected until the next update, each id once: 0 was released twice but stands
    // for one entry, and 77 makes the second. This is why a registration for 0 survives.
    EXPECT_EQ(manager->GetReleaseCount(), 2u);
    EXPECT_EQ(press(kA), (std::vector<std::string>{"0:0"})) << "one registration is left";
    EXPECT_EQ(manager->GetButtonCount(0), 1u);
    EXPECT_EQ(manager->GetReleaseCount(), 0u);
    // Not while hidden.
    manager->SetShown(false);
    EXPECT_TRUE(press(kA).empty());
    manager->SetShown(true);
    reg("unregister", 0);
    // The release is applied before the buttons are looked at, so the press in that very update is
    // no longer reported.
    EXPECT_TRUE(press(kA).empty()) << "the second release";
    EXPECT_EQ(manager->GetButtonCount(0), 0u);
    // Another payload class registers nothing.
    CEventUIDynamicContentUnregisterButton wrong;
    wrong.m_iButtonID = 0;
    Post("EVENT_UI_DYNAMICCONTENT_REGISTER_BUTTON", &wrong);
    EXPECT_EQ(manager->GetButtonCount(0), 0u);
    // The reset forgets every registration.
    EXPECT_EQ(manager->GetButtonCount(1), 1u);
    // Button 1 is still registered at this point, which gives the reset something to forget.
    manager->Reset();
    EXPECT_EQ(manager->GetWatchedButtonCount(), 0u);
    EXPECT_TRUE(press(kS).empty());
}

// ------------------------------------------------------------ reset and owner

TEST_F(DynamicContentRun, ResetAndShutdownStopAndDeleteEverything) {
    const SScheduledContent* a = Running("A", 1);
    ASSERT_NE(a, nullptr);
    // B is loaded but not started, so the reset meets an entry in the loaded list as well as a
    // running one in a slot.
    DefineShow("B");
    Loaded("B", 2);
    ASSERT_TRUE(WaitLoaded(manager->GetLoaded(0)));
    m_notes->Take();
    const u32 aId = a->movie->GetMovieId();
    manager->Reset();
    EXPECT_EQ(m_notes->Take(), "flash/show.swf:stop") << "only the running one is stopped";
    EXPECT_EQ(manager->GetLoadedCount(), 0u);
    EXPECT_EQ(manager->GetSlot(0), nullptr);
    EXPECT_EQ(manager->GetSlot(1), nullptr);
    EXPECT_EQ(CScaleformManager::FindMovie(aId), nullptr);
    // Still listening after a reset; not after the shutdown.
    Loaded("B", 3);
    EXPECT_EQ(manager->GetLoadedCount(), 1u);
    manager->Shutdown();
    EXPECT_FALSE(manager->IsSubscribed());
    EXPECT_EQ(manager->GetLoadedCount(), 0u);
    Loaded("B", 4);
    EXPECT_EQ(manager->GetLoadedCount(), 0u);
}

TEST_F(DynamicContentRun, AMovieDeletedWhileItsWorkerLoadsWaitsForItAndUnloadsWhatItLoaded) {
    Pointer<CHeldFilesystem> held(new CHeldFilesystem("/held.swf", flashtest::MakeMovie(kShowScript), true));
    m_fsm->Mount("/", held.Get(), 99, nullptr);
    DefineShow("Slow", "/held.swf");
    Loaded("Slow", 10);
    ASSERT_EQ(manager->GetLoadedCount(), 1u);
    // Makes sure the worker is inside the read before the reset comes.
    held->handle->waiting.Wait();
    // The reset blocks this thread until the worker is done, so another thread has to complete the
    // read. The delay gives the reset time to get there first.
    std::thread device([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        held->handle->CompleteHeld();
    });
    manager->Reset();
    device.join();
    EXPECT_EQ(manager->GetLoadedCount(), 0u);
    u32 id = 0;
    EXPECT_FALSE(CScaleformManager::FindMovieByFile("/held.swf", &id)) << "the worker's movie was unloaded";
    // onInitialized is called when the game thread takes a movie over, so the lack of an "init"
    // shows that this did not happen.
    EXPECT_TRUE(m_notes->Take().empty()) << "never taken over";
}

TEST_F(DynamicContentRun, TheGameUIOwnsTheManagerAndAsksItAboutTheWallet) {
    // The fixture's manager would answer the same events, so it makes way for the one the game UI
    // creates.
    manager.reset();
    // Local, so that it and the movies it owns are gone before TearDown counts the handlers.
    CGameUI ui;
    EXPECT_EQ(ui.GetDynamicContent(), nullptr);
    EXPECT_FALSE(ui.ShouldShowWallet());
    Post("EVENT_GAMEMODE_QBTV_STARTED");
    ASSERT_NE(ui.GetDynamicContent(), nullptr);
    DefineShow("Promo");
    Loaded("Promo", 1);
    CDynamicContentManager* content = ui.GetDynamicContent();
    ASSERT_EQ(content->GetLoadedCount(), 1u);
    const SScheduledContent* e = content->GetLoaded(0);
    // The game UI drives its manager, so the wait goes through its update and not through
    // WaitLoaded, which uses the fixture's.
    ASSERT_TRUE(WaitWallTime([&] { return e->state == SScheduledContent::kLoaded; }, [&] { ui.Update(0.0f); }));
    Start("Promo", 1);
    ASSERT_EQ(content->GetActiveMovie(), e->movie);
    // Its members are asked: a text "true" is no answer, the Boolean is.
    EXPECT_FALSE(ui.ShouldShowWallet());
    Eval(e, "root.wallet = true");
    EXPECT_TRUE(ui.ShouldShowWallet());
    EXPECT_TRUE(e->movie->InvokeOnMembers("ShouldShowWallet"));
    EXPECT_FALSE(e->movie->InvokeOnMembers("NoSuchFunction"));
    // The game UI advances it and passes the schedule's hide and show on.
    ui.Update(kFrame);
    EXPECT_EQ(Eval(e, "root.frames").GetNumeric(), 1.0);
    m_notes->Take();
    Post("EVENT_SCHEDULED_ASSET_HIDE");
    EXPECT_EQ(content->GetHideCount(), 1u);
    Post("EVENT_SCHEDULED_ASSET_SHOW");
    EXPECT_EQ(m_notes->Take(), "flash/show.swf:hide flash/show.swf:show");
    // A channel change resets it.
    Post("EVENT_SCHEDULED_ASSET_CHANNEL_CHANGED");
    EXPECT_EQ(content->GetActiveMovie(), nullptr);
    EXPECT_EQ(m_notes->Take(), "flash/show.swf:stop");
    Post("EVENT_UIDYNAMICCONTENT_SHUTDOWN");
    EXPECT_EQ(ui.GetDynamicContent(), nullptr);
}

// A movie that asks for the content's shutdown from inside its own frame:
// the game UI lets go of the manager only once the frame is over.
TEST_F(DynamicContentRun, AShutdownAskedForByTheMovieWaitsForItsFrame) {
    manager.reset();
    CGameUI ui;
    // Entering the front end creates the manager just as the game mode's event does in the test
    // before.
    Post("EVENT_FE_ENTERED");
    // This binder is what gives the member its ExtSendEvent function.
    Define("Quit", MovieObject("flash/show.swf", Member("_root.myContent", {"CScaleformEventDataBinder"})));
    Loaded("Quit", 1);
    CDynamicContentManager* content = ui.GetDynamicContent();
    ASSERT_NE(content, nullptr);
    const SScheduledContent* e = content->GetLoaded(0);
    ASSERT_TRUE(WaitWallTime([&] { return e->state == SScheduledContent::kLoaded; }, [&] { ui.Update(0.0f); }));
    Start("Quit", 1);
    m_notes->Take();
    // The note after the event is the proof: it can only arrive if the movie survives the shutdown
    // it has just asked for.
    Eval(e, "root.addEventListener('enterFrame', function () {"
            " root.myContent.ExtSendEvent('EVENT_UIDYNAMICCONTENT_SHUTDOWN'); root.note('still here'); })");
    ui.Update(kFrame);
    EXPECT_EQ(ui.GetDynamicContent(), nullptr);
    // The movie is stopped at once, inside its own call, while its deletion waits. After the
    // update, content and e point to nothing and must not be used.
    EXPECT_EQ(m_notes->Take(), "flash/show.swf:stop flash/show.swf:still here");
    // With the manager gone, an update of the game UI still has to go through.
    ui.Update(kFrame);
}

}  // namespace

namespace {

// The banks the definition names, found among the loaded assets.
TEST_F(DynamicContentRun, TheNamedBanksAreHeldWhileTheMovieLives) {
    // Called ahead of loading the bank, so that the handlers are in place when the file comes in.
    AudioAssets::CreateHandlers();
    Write("audio/main.bnk", "bank bytes");
    Keep("/audio/main.bnk");
    // A reference of the test's own, which keeps the container readable after the reset, when its
    // count is checked again.
    Pointer<CGenericFileContainer> bank = Manager().FindGenericFileDirect("/audio/main.bnk");
    ASSERT_TRUE(bank);
    Define("Banks", MovieObject("flash/show.swf", "",
                                "<Property Name=\"MainBank\">main.bnk</Property>"
                                "<Property Name=\"VoBank\">missing.bnk</Property>"));
    Loaded("Banks", 1);
    ASSERT_EQ(manager->GetLoadedCount(), 1u);
    // Owned by the entry, so it is good only until the reset below.
    const CDynamicContentMovie* movie = manager->GetLoaded(0)->movie;
    ASSERT_EQ(movie->GetBankCount(), 1u) << "a bank that is not found is skipped";
    // The name is kept as the definition gives it, without the folder, and the hash is that of
    // this short name.
    EXPECT_STREQ(movie->GetBank(0)->name.c_str(), "main.bnk");
    EXPECT_EQ(movie->GetBank(0)->nameHash, HashName("main.bnk").Value());
    EXPECT_EQ(movie->GetBank(0)->handle.Get(), static_cast<IResource*>(bank.Get()));
    // Compared with itself rather than with a fixed number, since the batch and this test hold the
    // bank too. The movie accounts for exactly one reference.
    const i32 held = bank->GetRefCount();
    manager->Reset();
    EXPECT_EQ(bank->GetRefCount(), held - 1);
}

}  // namespace
