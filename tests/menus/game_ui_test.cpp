// The game UI container over a definition file read through the asset
// manager, real movies of the Flash layer, real menu systems and the real
// event manager.
#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "game/front/player_setup.h"
#include "game/payload/track_payloads.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/menu_fixture.h"
#include "tests/songstates/song_session_fixture.h"
#include "tests/storage/asset_fixture.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/flash_engine.h"
#include "ui/frontend/game_ui.h"
#include "ui/game/game_host_standin.h"
#include "ui/menus/dialog_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using FlashKit::Value;

namespace {

// Shared by the three test types below, so that the order between elements, binders and callback
// sets can be checked in one list. It outlives a test, and GameUITest clears it in SetUp.
std::vector<std::string> g_log;

// An element that writes each base call it gets, with its movie id.
class CTestUIElement final : public CGameUIElement {
    ENGINE_TYPE(CTestUIElement)
public:
    void Update(f32) override { ++updates; }
    void Render() override { ++renders; }
    // Records the movie id and whether the path led to a value, as in "bound Legend 5 set". Both
    // fields are filled by the time the container calls this.
    void OnBound() override {
        g_log.push_back(std::string("bound ") + name.c_str() + " " + std::to_string(movieId) +
                        (member.IsSet() ? " set" : " unset"));
    }
    // The value is still held during this call, so an element can undo its work on the movie here;
    // it is dropped afterwards.
    void OnUnbind() override {
        g_log.push_back(std::string("unbind ") + name.c_str() + (member.IsSet() ? " set" : " unset"));
    }
    // Counts over the life of the element, not per load, so a test compares against an earlier
    // reading or uses a new element.
    u32 updates = 0;
    u32 renders = 0;
};

class CTestBinder final : public CScaleformDataBinder {
    ENGINE_TYPE(CTestBinder)
public:
    // Finds its element through the owner link, so the log also proves that reading the file set
    // that link. An owner of another type is written as "no owner".
    void Bind(const u32* movieId, const Value& target) override {
        const auto* e = dynamic_cast<CGameUIElement*>(GetOwner());
        g_log.push_back(std::string("binder ") + (e ? e->name.c_str() : "no owner") + " " + std::to_string(*movieId) +
                        (target.IsSet() ? " set" : " unset"));
    }
};

class CTestCallbacks final : public CGameUICallbacks {
    ENGINE_TYPE(CTestCallbacks)
public:
    void Install(CGameUIMovie& movie) override { g_log.push_back(std::string("install ") + movie.name.c_str()); }
    void Uninstall(CGameUIMovie& movie) override { g_log.push_back(std::string("uninstall ") + movie.name.c_str()); }
};

// The test types add no properties of their own; Name, Scaleform Object and Bindings are read
// through the base type given at registration.
void DeclareNone(FieldList&) {}
}  // namespace

// A definition file names its classes as text, so each test type must be registered before the
// reader can create it from that name.
ENGINE_REGISTER_TYPE(CTestUIElement, &CGameUIElement::s_TypeInfo, 0, &MakeInstance<CTestUIElement>, &DeclareNone);
ENGINE_REGISTER_TYPE(CTestBinder, &CScaleformDataBinder::s_TypeInfo, 0, &MakeInstance<CTestBinder>, &DeclareNone);
ENGINE_REGISTER_TYPE(CTestCallbacks, &CGameUICallbacks::s_TypeInfo, 0, &MakeInstance<CTestCallbacks>, &DeclareNone);

namespace {

// Nothing is escaped, which lets whole objects be nested as a value. Plain names passed in must
// therefore be free of markup characters.
std::string Prop(const std::string& name, const std::string& value) {
    return "<Property Name=\"" + name + "\">" + value + "</Property>";
}
std::string Object(const std::string& type, const std::string& properties = "") {
    return "<Class Type=\"" + type + "\">" + properties + "</Class>";
}
// Wraps each object in a Value of its own and keeps the order, which is later the order of
// binding. An empty list gives an empty string.
std::string Values(const std::vector<std::string>& objects) {
    std::string s;
    for (const std::string& o : objects) s += "<Value>" + o + "</Value>";
    return s;
}
// The Bindings property is left out altogether when there are none, so Ghost and Lost also cover
// elements without that property.
std::string Element(const std::string& name, const std::string& path, const std::string& bindings = "") {
    return Object("CTestUIElement", Prop("Name", name) + Prop("Scaleform Object", path) +
                                        (bindings.empty() ? "" : Prop("Bindings", bindings)));
}

// "Menus": two elements (one bound, one at a missing path) and a callback
// set; "Overlay" keeps running in play; "Broken" names no file.
std::string DefinitionFile() {
    const std::string menus =
        Object("CGameUIMovie",
               Prop("Name", "Menus") + Prop("Filename", "Flash/Menus.swf") + Prop("Render Order", "700") +
                   Prop("Render Layer", "1") +
                   Prop("UI Elements", Values({Element("Legend", "_root.legend",
                                                       Values({Object("CTestBinder"), Object("CTestBinder")})),
                                               Element("Ghost", "_root.nothing")})) +
                   Prop("Game Callbacks", Values({Object("CTestCallbacks")})));
    // Gives no render order or layer, so this movie shows the defaults of 1000 and 0.
    const std::string overlay =
        Object("CGameUIMovie", Prop("Name", "Overlay") + Prop("Filename", "Flash/Overlay.swf") +
                                   Prop("Scaleform Gameplay Update", "true"));
    // No test gives the opener a Flash/NoSuch.swf, so this load fails. The element and the
    // callback set are there to show which steps still happen after the failure.
    const std::string broken =
        Object("CGameUIMovie", Prop("Name", "Broken") + Prop("Filename", "Flash/NoSuch.swf") +
                                   Prop("UI Elements", Values({Element("Lost", "_root.legend")})) +
                                   Prop("Game Callbacks", Values({Object("CTestCallbacks")})));
    return "<GameUI>" + Object("CGameUI", Prop("Scaleform Movies", Values({menus, overlay, broken}))) + "</GameUI>";
}

// Takes over log channel 1 for as long as it lives. The sink holds this object's address, so it
// must stay where it was made.
struct SLogLines {
    SLogLines() { Log::SetChannelSink(1, LogSink(this, &SLogLines::On)); }
    ~SLogLines() { Log::ClearChannelSink(1); }
    void On(const char*, const char* text) { lines.emplace_back(text); }
    // Joins the lines without a separator; an empty result means that nothing was logged on the
    // channel.
    std::string All() const {
        std::string s;
        for (const std::string& l : lines) s += l;
        return s;
    }
    std::vector<std::string> lines;
};

// Each test gets a container read from DefinitionFile with nothing loaded yet, and an opener that
// knows two of the three movie files.
class GameUITest : public AssetTest {
protected:
    static constexpr size_t kBlock = 16u << 20;
    void SetUp() override {
        AssetTest::SetUp();
        if (!EventManager::Instance().IsInitialised()) ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        g_log.clear();
        m_block.reset(new (std::align_val_t(16)) u8[kBlock]);
        ASSERT_TRUE(FlashKit::InitSystem(m_block.get(), kBlock));
        m_loader = FlashKit::Ptr<FlashKit::Loader>::Adopt(new FlashKit::Loader());
        m_opener = new flashtest::MapOpener();
        m_loader->SetFileOpener(m_opener);
        // The loader holds a reference of its own by now; the raw m_opener stays usable only
        // through it.
        m_opener->Release();
        m_opener->files["Flash/Menus.swf"] = flashtest::MakeMovie("root.legend = {kind: 'legend'};");
        m_opener->files["Flash/Overlay.swf"] = flashtest::MakeMovie("root.ticks = 0;");
        CScaleformManager::SetLoader(m_loader.Get());
        Write("ui/gameui.xml", DefinitionFile());
        ui.reset(CGameUI::LoadFromFile("UI/GameUI.xml"));
        ASSERT_TRUE(ui);
        EXPECT_EQ(log.All(), "") << "the file reads without a fault";
    }
    void TearDown() override {
        // The render lists are a local of the test that sets them, and a failed assertion can end
        // that test before it detaches them, so they are detached again here.
        CScaleformManager::SetRenderLists(nullptr);
        // Unloads by file name at the manager, which also removes movies that a test loaded past
        // the container. All of them must be gone before the memory count below.
        if (ui)
            for (u32 i = 0; i < ui->GetDefinitionCount(); ++i)
                CScaleformManager::UnloadMoviesOfFile(ui->movies[i]->filename.c_str());
        ui.reset();
        // The dialogs queued by the battery event live in a shared manager; without this the next
        // test would not start from an empty queue.
        CDialogManager::Destroy();
        CScaleformManager::SetLoader(nullptr);
        m_loader.Reset();
        EventManager::Instance().Dispatch();
        EXPECT_EQ(FlashKit::GetMemoryCounts().uBytesInUse, 0u) << "player memory left allocated";
        FlashKit::ShutdownSystem();
        AssetTest::TearDown();
    }
    void Write(const std::string& rel, const std::string& text) {
        WriteFile(rel, std::vector<u8>(text.begin(), text.end()));
    }
    // Null when the container has not loaded the movie.
    FlashKit::Movie* MovieOf(const char* name) {
        u32 id = 0;
        return ui->GetMovieId(name, &id) ? CScaleformManager::FindMovie(id) : nullptr;
    }
    // The cast holds because every element in DefinitionFile is a CTestUIElement. The result is
    // null while the movie is not loaded.
    CTestUIElement* ElementOf(const char* movie, const char* element) {
        return static_cast<CTestUIElement*>(ui->FindElement(movie, element));
    }

    // Declared before ui, so it is listening before the definition is read in SetUp and is still
    // there when the container goes.
    SLogLines log;
    std::unique_ptr<CGameUI> ui;
    std::unique_ptr<u8[]> m_block;
    FlashKit::Ptr<FlashKit::Loader> m_loader;
    flashtest::MapOpener* m_opener = nullptr;
};

TEST_F(GameUITest, TheDefinitionFileGivesTheMoviesWithTheirAttributesAndDefaults) {
    ASSERT_EQ(ui->GetDefinitionCount(), 3u);
    const CGameUIMovie* menus = ui->FindDefinition("Menus");
    const CGameUIMovie* overlay = ui->FindDefinition("Overlay");
    ASSERT_TRUE(menus && overlay);
    EXPECT_STREQ(menus->filename.c_str(), "Flash/Menus.swf");
    EXPECT_EQ(menus->renderOrder, 700);
    EXPECT_EQ(menus->renderLayer, 1);
    EXPECT_FALSE(menus->gameplayUpdate);
    EXPECT_EQ(menus->GetElementCount(), 2u);
    EXPECT_EQ(menus->GetCallbackCount(), 1u);
    EXPECT_EQ(overlay->renderOrder, 1000) << "default order";
    EXPECT_EQ(overlay->renderLayer, 0) << "default layer";
    EXPECT_TRUE(overlay->gameplayUpdate);
    EXPECT_EQ(menus->GetMovieId(), 0u);
    // Before the first load the root is undefined and the id is 0, which stands for no movie.
    EXPECT_TRUE(menus->GetRoot().IsUndefined());
    EXPECT_EQ(ui->GetLoadedCount(), 0u) << "nothing is loaded by reading the file";
}

TEST_F(GameUITest, AFileThatIsMissingBrokenOrOfAnotherClassGivesNull) {
    struct SCase {
        const char* what;
        const char* text;  // null: no file
    };
    // The cases fail at different steps: no file to open, text that doesn't parse, a known class
    // that is not a CGameUI, and a class that no one registered.
    for (const SCase& c : {SCase{"no file", nullptr}, SCase{"not XML", "<GameUI><Class"},
                           SCase{"another class", "<GameUI><Class Type=\"CGameUIMovie\"></Class></GameUI>"},
                           SCase{"an unknown class", "<GameUI><Class Type=\"CNoSuchUI\"></Class></GameUI>"}}) {
        SCOPED_TRACE(c.what);
        if (c.text) Write("ui/other.xml", c.text);
        std::unique_ptr<CGameUI> other(CGameUI::LoadFromFile(c.text ? "UI/Other.xml" : "UI/Missing.xml"));
        EXPECT_FALSE(other);
    }
}

// The bytes of a definition file read as the file itself: the same movies,
// and nothing for what the file read refuses.
TEST_F(GameUITest, AFilesBytesReadAsTheFileWould) {
    // The leading byte order mark must be skipped on both ways in. The movie has no Filename,
    // which doesn't stop it from being read.
    const std::string text =
        "\xEF\xBB\xBF<GameUI><Class Type=\"CGameUI\"><Property Name=\"Scaleform Movies\"><Value>"
        "<Class Type=\"CGameUIMovie\"><Property Name=\"Name\">Persistent</Property>"
        "<Property Name=\"Render Order\">100</Property></Class></Value></Property></Class></GameUI>";
    Write("ui/bytes.xml", text);
    std::unique_ptr<CGameUI> fromFile(CGameUI::LoadFromFile("UI/Bytes.xml"));
    std::unique_ptr<CGameUI> fromBytes(CGameUI::LoadFromBytes(text.data(), u32(text.size()), "bytes.xml"));
    ASSERT_TRUE(fromFile);
    ASSERT_TRUE(fromBytes);
    ASSERT_EQ(fromBytes->GetDefinitionCount(), fromFile->GetDefinitionCount());
    const CGameUIMovie* d = fromBytes->FindDefinition("Persistent");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->renderOrder, 100);
    for (const char* broken : {"", "<GameUI><Class", "<GameUI><Class Type=\"CGameUIMovie\"></Class></GameUI>"}) {
        SCOPED_TRACE(broken);
        std::unique_ptr<CGameUI> none(CGameUI::LoadFromBytes(broken, u32(std::strlen(broken)), "broken.xml"));
        EXPECT_FALSE(none);
    }
    // The length is 4, so the null pointer itself has to be refused, not just an empty text.
    EXPECT_FALSE(CGameUI::LoadFromBytes(nullptr, 4, "null.xml"));
}

TEST_F(GameUITest, LoadingBindsElementsInOrderThenInstallsTheCallbackSets) {
    // An unknown name is ignored: no entry is made and no element hears of it.
    ui->LoadMovie("NoSuchMovie");
    EXPECT_EQ(ui->GetLoadedCount(), 0u);
    EXPECT_TRUE(g_log.empty());

    // An empty binding entry is skipped.
    ui->FindDefinition("Menus")->GetElement(0)->bindings.PushBack(nullptr);
    ui->LoadMovie("Menus");
    u32 id = 0;
    ASSERT_TRUE(ui->GetMovieId("Menus", &id));
    ASSERT_NE(id, 0u);
    // For each element the binders come first, then OnBound, and only then the next element.
    // Callback sets are installed once all elements are bound, so they find the movie ready.
    const std::string n = std::to_string(id);
    // The missing path still binds, with no value.
    EXPECT_EQ(g_log, (std::vector<std::string>{"binder Legend " + n + " set", "binder Legend " + n + " set",
                                               "bound Legend " + n + " set",
                                               "bound Ghost " + n + " unset", "install Menus"}));
    EXPECT_TRUE(ui->FindDefinition("Menus")->GetRoot().IsSet());
    EXPECT_TRUE(ui->IsMovieLoaded("Menus"));

    // The element found is the definition's own object, not a copy made for the load.
    EXPECT_EQ(ui->FindElement("Menus", "Legend"), ui->FindDefinition("Menus")->GetElement(0));
    EXPECT_EQ(ui->FindElement("Menus", "legend"), nullptr) << "names compare exactly";
    EXPECT_EQ(ui->FindElement("Overlay", "Legend"), nullptr) << "not loaded";
    EXPECT_EQ(ui->FindElement("Menus", "Nothing"), nullptr);
    // A failed lookup also writes the id: it held the Menus id and is 0 afterwards, so a caller
    // can't go on using the old one by accident.
    EXPECT_FALSE(ui->GetMovieId("Overlay", &id));
    EXPECT_EQ(id, 0u);
}

TEST_F(GameUITest, LoadingALoadedMovieAgainChangesNothing) {
    ui->LoadMovie("Menus");
    u32 first = 0;
    ASSERT_TRUE(ui->GetMovieId("Menus", &first));
    // A copy of the log after the first load; the second load must add nothing to it.
    const std::vector<std::string> once = g_log;
    ui->LoadMovie("Menus");
    u32 id = 0;
    ASSERT_TRUE(ui->GetMovieId("Menus", &id));
    EXPECT_EQ(id, first);
    EXPECT_EQ(g_log, once) << "bound and installed once";
    EXPECT_EQ(CScaleformManager::FindMovie(first + 1), nullptr) << "no second instance";
    // One unload is enough after two loads, so the container does not count how often a movie was
    // asked for.
    ui->UnloadMovie("Menus");
    EXPECT_FALSE(CScaleformManager::IsMovieFileLoaded("Flash/Menus.swf"));
}

TEST_F(GameUITest, AFailedFlashLoadStillBindsButInstallsNothing) {
    ui->LoadMovie("Broken");
    // Starts at 7 so that the 0 below is seen to be written by the call.
    u32 id = 7;
    EXPECT_TRUE(ui->GetMovieId("Broken", &id)) << "entered as loaded";
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(g_log, (std::vector<std::string>{"bound Lost 0 unset"}));
    // The two questions differ: GetMovieId asks whether the container has an entry, IsMovieLoaded
    // whether the manager holds the file. After a failed load the first is true and the second
    // false.
    EXPECT_FALSE(ui->IsMovieLoaded("Broken")) << "the manager holds no such file";
    ui->UnloadMovie("Broken");
    EXPECT_EQ(ui->GetLoadedCount(), 0u);
}

TEST_F(GameUITest, UnloadAndReloadUnbindOnceThenBindOnceWithTheNewId) {
    ui->LoadMovie("Menus");
    u32 first = 0;
    ASSERT_TRUE(ui->GetMovieId("Menus", &first));
    g_log.clear();

    ui->UnloadMovie("Menus");
    // Elements are unbound in file order while their values are still set, and the callback sets
    // are uninstalled after them.
    EXPECT_EQ(g_log, (std::vector<std::string>{"unbind Legend set", "unbind Ghost unset", "uninstall Menus"}));
    EXPECT_TRUE(ElementOf("Menus", "Legend") == nullptr);
    const CGameUIMovie* def = ui->FindDefinition("Menus");
    // The element object outlives the unload, being part of the definition; only its value and the
    // movie id are reset.
    EXPECT_TRUE(def->GetElement(0)->GetMember().IsNull()) << "the value is dropped";
    EXPECT_EQ(def->GetMovieId(), 0u);
    EXPECT_EQ(CScaleformManager::FindMovie(first), nullptr);
    EXPECT_FALSE(ui->IsMovieLoaded("Menus")) << "the file went with its last movie";
    ui->UnloadMovie("Menus");  // not loaded: nothing
    EXPECT_EQ(g_log.size(), 3u);

    g_log.clear();
    ui->LoadMovie("Menus");
    u32 second = 0;
    ASSERT_TRUE(ui->GetMovieId("Menus", &second));
    // The reloaded movie gets another id, so an id kept from before the unload does not lead to
    // the new movie.
    EXPECT_NE(second, first);
    EXPECT_EQ(g_log, (std::vector<std::string>{"binder Legend " + std::to_string(second) + " set",
                                               "binder Legend " + std::to_string(second) + " set",
                                               "bound Legend " + std::to_string(second) + " set",
                                               "bound Ghost " + std::to_string(second) + " unset", "install Menus"}));
}

TEST_F(GameUITest, IsMovieLoadedFollowsTheManagersFileNotTheContainer) {
    ui->LoadMovie("Menus");
    // Another movie of the same file keeps the file held by the manager
    // until it too is gone.
    u32 other = 0;
    // Loaded straight from the manager, so the container has no entry for this second movie of the
    // file.
    ASSERT_TRUE(CScaleformManager::LoadMovie("Flash/Menus.swf", &other, false));
    EXPECT_TRUE(ui->IsMovieLoaded("Menus"));
    EXPECT_FALSE(ui->IsMovieLoaded("Overlay"));
    EXPECT_FALSE(ui->IsMovieLoaded("NoSuchMovie"));
    // The container unloads by file, not by its own id, so the movie loaded beside it goes as
    // well. Code that shares a file with the container must expect to lose its movie here.
    ui->UnloadMovie("Menus");
    EXPECT_EQ(CScaleformManager::FindMovie(other), nullptr) << "every movie of the file goes";
    EXPECT_FALSE(ui->IsMovieLoaded("Menus"));
}

TEST_F(GameUITest, UpdateAdvancesTheMoviesAndRenderQueuesThemWhenTheRendererIsReady) {
    ui->LoadMovie("Menus");
    ui->LoadMovie("Overlay");
    FlashKit::Movie* menus = MovieOf("Menus");
    ASSERT_TRUE(menus);
    // The count is compared with itself, since loading may already have run some frames.
    const u64 before = menus->GetFrameCount();
    ui->Update(0.1f);
    EXPECT_GT(menus->GetFrameCount(), before);
    EXPECT_EQ(ElementOf("Menus", "Legend")->updates, 1u);

    CFlashRenderLists lists;
    ui->Render();
    // Without render lists Render returns before the elements too, so their Render is not called
    // either.
    EXPECT_EQ(ElementOf("Menus", "Legend")->renders, 0u) << "no renderer yet";
    CScaleformManager::SetRenderLists(&lists);
    ui->Render();
    EXPECT_EQ(ElementOf("Menus", "Legend")->renders, 1u);
    EXPECT_EQ(lists.GetWriteCount(1), 1u) << "Menus on its layer";
    EXPECT_EQ(lists.GetWriteCount(0), 1u) << "Overlay on the default layer";
    // What was written becomes readable only after the flip. The entry must then carry the order
    // 700 from the file and the handle of this very movie.
    lists.Flip();
    ASSERT_EQ(lists.SortRead(1), 1u);
    EXPECT_EQ(lists.GetRead(1, 0).uOrder, 700u);
    EXPECT_EQ(lists.GetRead(1, 0).handle.Get(), menus->GetDisplayHandle());
    // Detached from the manager first and then emptied, because the lists are a local and their
    // entries refer to a movie that TearDown unloads.
    CScaleformManager::SetRenderLists(nullptr);
    lists.Clear();
}

TEST_F(GameUITest, EveryShippedDeviceFileReadsAsTheGameUIOfTheGamesMovies) {
    struct SMovie {
        const char* name;
        const char* file;
        i32 layer, order;
        bool common;  // lists the common callback set
    };
    // The definition count must equal this table's size and each name must be found, so a movie
    // added to or dropped from any of the files fails the test until the table follows.
    const SMovie expected[] = {{"Persistent", "Flash/Output/Persistent.swf", 1, 100, false},
                               {"Spinner", "Flash/Output/Spinner.swf", 2, 100, false},
                               {"PreFE", "Flash/Output/PreFE.swf", 0, 2000, false},
                               {"FrontEnd", "Flash/Output/FrontEnd.swf", 0, 1000, true},
                               {"Onboarding", "Flash/Output/Onboarding.swf", 0, 1000, true},
                               {"QBTV", "Flash/Output/QBTV.swf", 0, 500, true},
                               {"Results", "Flash/Output/Results.swf", 0, 400, false}};
    for (const char* path : {"UI/GameUI.xml", "UI_Phone/GameUI.xml", "UI_Tablet/GameUI.xml", "UI_Console/GameUI.xml",
                             "UI_Console/GameUITV.xml"}) {
        SCOPED_TRACE(path);
        // Read from the source tree, whose root comes from a build macro, then copied into the
        // test's own storage so that the load runs through the asset manager.
        std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/data/flash/" + path, std::ios::binary);
        ASSERT_TRUE(in);
        std::stringstream text;
        text << in.rdbuf();
        std::string rel = path;
        // The copy is stored under a lower-case path while the load below uses the mixed-case one.
        // The cast to u8 is needed because tolower is undefined for negative values.
        for (char& ch : rel) ch = char(std::tolower(u8(ch)));
        Write(rel, text.str());
        std::unique_ptr<CGameUI> shipped(CGameUI::LoadFromFile(path));
        ASSERT_TRUE(shipped);
        ASSERT_EQ(shipped->GetDefinitionCount(), std::size(expected));
        for (const SMovie& m : expected) {
            const CGameUIMovie* d = shipped->FindDefinition(m.name);
            ASSERT_TRUE(d) << m.name;
            EXPECT_STREQ(d->filename.c_str(), m.file);
            EXPECT_EQ(d->renderLayer, m.layer) << m.name;
            EXPECT_EQ(d->renderOrder, m.order) << m.name;
            ASSERT_EQ(d->GetCallbackCount(), m.common ? 1u : 0u) << m.name;
            // Asks for the kind, not the exact class, so a type derived from the common callback
            // set passes as well.
            if (m.common)
                EXPECT_TRUE(d->GetCallbacks(0)->GetTypeInfo()->IsKindOf(CCommonScaleformCallbacks::s_TypeInfo.NameHash()))
                    << m.name;
        }
    }
    EXPECT_EQ(log.All(), "");
}

TEST_F(GameUITest, TheGamesHostReadsItsUIFileAsTheGameUI) {
    // Goes through the host interface: Load answers true or false where LoadFromFile gives an
    // object or null, and a file of the wrong class counts as a failure just like a missing one.
    CStandInGameHost host;
    std::unique_ptr<IGameUI> game(host.CreateGameUI());
    EXPECT_TRUE(game->Load("UI/GameUI.xml"));
    Write("ui/notui.xml", "<GameUI><Class Type=\"CGameUIMovie\"></Class></GameUI>");
    EXPECT_FALSE(game->Load("UI/NotUI.xml")) << "a file that is there but holds no game UI";
    log.lines.clear();
    EXPECT_FALSE(game->Load("UI/Missing.xml"));
}

TEST_F(GameUITest, TheBatteryEventQueuesOneDialogPerPost) {
    ASSERT_TRUE(CDialogManager::Get().GetTotalQueuedCount() == 0);
    // The two events are dispatched separately and still give two requests: a dialog that is
    // already waiting does not swallow the next one.
    EventManager::Instance().Post(CEventName("EVENT_BATTERY_ISSUES"), EventArgNone);
    EventManager::Instance().Dispatch();
    EventManager::Instance().Post(CEventName("EVENT_BATTERY_ISSUES"), EventArgNone);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(CDialogManager::Get().GetTotalQueuedCount(), 2u);
    CDialogManager& dialogs = CDialogManager::Get();
    // The first request may still be queued or already be the shown one, so both places are tried.
    const CDialogRequest* r = dialogs.GetQueued(0, 0) ? dialogs.GetQueued(0, 0) : dialogs.GetShownRequest(0);
    ASSERT_TRUE(r);
    EXPECT_STREQ(r->title.c_str(), "Battery Issues");
    EXPECT_STREQ(r->message.c_str(), "The battery may have been removed or run out");
    EXPECT_STREQ(r->panel.c_str(), "QBLiveGenericDialog");
    EXPECT_EQ(r->player, 0u);
    EXPECT_EQ(r->priority, 0u);
    EXPECT_FALSE(r->resultCallback.IsBound());
    ASSERT_EQ(r->optionCount, 1u);
    // The single option and the default option share this id, so the default is an option that
    // really exists.
    EXPECT_EQ(r->options[0]->id, 0x10000u);
    EXPECT_STREQ(r->options[0]->text.c_str(), "STR_OK");
    EXPECT_EQ(r->defaultOption, 0x10000u);
}

TEST_F(GameUITest, UnlockLevelsDefaultToNoLevel) {
    // 255 is the level of a feature that has none set, and IsUIUnlocked then stays false.
    for (u32 feature : {0u, 5u, 21u}) {
        EXPECT_EQ(ui->GetUIUnlockLevel(feature), 255u) << feature;
        EXPECT_FALSE(ui->IsUIUnlocked(feature)) << "no local player has level 255";
    }
}

// ------------------------------------------------------------ menu systems

class GameUIMenusTest : public menutest::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        // Nine systems for a container that takes eight, so that the last one can be refused.
        for (u32 i = 0; i < 9; ++i) systems.push_back(std::make_unique<CMenuSystem>());
    }
    // The container keeps plain pointers to the systems, so it has to go before they do.
    void TearDown() override {
        ui.reset();
        systems.clear();
        MenuTest::TearDown();
    }
    // 'E' input enabled, 'D' disabled, per listed system for the player.
    std::string Flags(i32 player) const {
        // Writes each listed system's index in list order with its input flag for one player:
        // "0D1E" means that system 0 is listed first with its input off and system 1 has the
        // input.
        std::string s;
        for (u32 i = 0; i < ui->GetActiveCount(); ++i) {
            CMenuSystem* m = ui->GetActive(i);
            for (u32 k = 0; k < systems.size(); ++k)
                if (systems[k].get() == m) s += std::to_string(k);
            s += m->GetStack(player).inputDisabled ? "D" : "E";
        }
        return s;
    }
    std::unique_ptr<CGameUI> ui = std::make_unique<CGameUI>();
    std::vector<std::unique_ptr<CMenuSystem>> systems;
    const char* names[9] = {"FrontEnd", "GamePause", "Guide", "Live Results", "QBTV Welcome", "Onboarding",
                            "Seven", "Eight", "Nine"};
};

TEST_F(GameUIMenusTest, RegisteringPushesForPlayerZeroAndPoppingGivesTheInputBack) {
    ui->RegisterMenuSystem("FrontEnd", systems[0].get());
    ui->RegisterMenuSystem("GamePause", systems[1].get());
    // Registering also pushes: GamePause, the later one, becomes the top and takes the input from
    // FrontEnd. The pop below removes it from the list and turns FrontEnd back on, giving "0E".
    EXPECT_EQ(Flags(0), "0D1E");
    ui->PopMenuSystem("GamePause", 0);
    EXPECT_EQ(Flags(0), "0E");
    EXPECT_TRUE(systems[1]->GetStack(0).inputDisabled);
    EXPECT_EQ(ui->GetMenuSystem("GamePause"), systems[1].get()) << "still registered";

    // A name that is taken keeps its first system, and the second one is not listed either, as the
    // unchanged flags show.
    ui->RegisterMenuSystem("FrontEnd", systems[2].get());
    EXPECT_EQ(ui->GetMenuSystem("FrontEnd"), systems[0].get()) << "the first registration stays";
    EXPECT_EQ(Flags(0), "0E");

    // Also takes the system off the active list, so no pointer to it stays behind in the
    // container.
    ui->UnregisterMenuSystem("FrontEnd");
    EXPECT_EQ(ui->GetMenuSystem("FrontEnd"), nullptr);
    EXPECT_EQ(ui->GetActiveCount(), 0u);
    for (const char* name : {"NoSuch", "FrontEnd"}) {
        ui->PushMenuSystem(name, 0);
        ui->PopMenuSystem(name, 0);
        ui->UnregisterMenuSystem(name);
    }
    EXPECT_EQ(ui->GetActiveCount(), 0u);
}

TEST_F(GameUIMenusTest, PushingAListedSystemKeepsTheOrderButGivesItTheInput) {
    ui->RegisterMenuSystem("FrontEnd", systems[0].get());
    ui->RegisterMenuSystem("GamePause", systems[1].get());
    ui->RegisterMenuSystem("Guide", systems[2].get());
    // The list of systems is common to the players, but the input flags are per player. A push for
    // player 0 leaves the flags of player 1 alone, and the order 0, 1, 2 holds throughout.
    struct SCase {
        const char* push;
        i32 player;
        std::string flags0, flags1;
    };
    for (const SCase& c : {SCase{"FrontEnd", 0, "0E1D2D", "0E1E2E"}, SCase{"GamePause", 1, "0E1D2D", "0D1E2D"},
                           SCase{"Guide", 0, "0D1D2E", "0D1E2D"}}) {
        SCOPED_TRACE(c.push);
        ui->PushMenuSystem(c.push, c.player);
        EXPECT_EQ(Flags(0), c.flags0);
        EXPECT_EQ(Flags(1), c.flags1);
    }
    // Popping the middle one for player 1 gives its input to the new top.
    ui->PopMenuSystem("GamePause", 1);
    EXPECT_EQ(Flags(1), "0D2E");
    EXPECT_TRUE(systems[1]->GetStack(1).inputDisabled);
}

TEST_F(GameUIMenusTest, AFullMapRefusesTheNinthAndAFullListIsNotReordered) {
    for (u32 i = 0; i < 8; ++i) ui->RegisterMenuSystem(names[i], systems[i].get());
    EXPECT_EQ(ui->GetActiveCount(), 8u);
    // The ninth registration is not entered, so it is neither listed nor driven.
    ui->RegisterMenuSystem(names[8], systems[8].get());
    EXPECT_EQ(ui->GetMenuSystem(names[8]), nullptr);
    ui->PushMenuSystem(names[8], 0);
    EXPECT_EQ(Flags(0), "0D1D2D3D4D5D6D7E");
    // Runs a frame so that a refused system that was still being driven would show it.
    ui->Update(0.1f);
    EXPECT_EQ(systems[8]->GetStack(0).inputDisabled, 0) << "never touched";

    // Pushing a listed system needs no free slot: with the list full, the input moves from 7 to 3
    // and nothing changes place.
    ui->PushMenuSystem(names[3], 0);
    EXPECT_EQ(Flags(0), "0D1D2D3E4D5D6D7D");
}

TEST_F(GameUITest, TheFirstShownMenuHidesScheduledAssetsAndTheLastClosedShowsThem) {
    CMenuSystem system;
    auto* menu = new CMenu();
    menu->id = "Main";
    menu->idHash = HashName("Main");
    menutest::Journal journal;
    auto* render = new menutest::RecordingRender(&journal, "Main");
    // Both transitions report themselves finished, so the menu opens and closes within the few
    // frames run below.
    render->introFinished = render->outroFinished = true;
    menu->SetRenderData(render);
    ASSERT_TRUE(system.AddMenu(menu));
    ui->RegisterMenuSystem("FrontEnd", &system);

    std::vector<std::string> posts;
    struct SListener {
        std::vector<std::string>* posts;
        const char* name;
        // The value is read as a blur state only when the kind says payload and the pointer is
        // set. Hide and show come without one and log just their name; blur logs "state,value",
        // such as "1,64".
        void On(u32, u32 kind, u32, uptr value) {
            std::string s = name;
            if (kind == kEventArgPayload && value) {
                const auto* b = reinterpret_cast<const CEventDataVideoTransitionChangeBlurState*>(value);
                s += " " + std::to_string(b->m_uState) + "," + std::to_string(b->m_uValue);
            }
            posts->push_back(s);
        }
    };
    SListener hide{&posts, "hide"}, show{&posts, "show"}, blur{&posts, "blur"};
    EventManager& events = EventManager::Instance();
    events.Subscribe("EVENT_SCHEDULED_ASSET_HIDE", EventDelegate(&hide, &SListener::On));
    events.Subscribe("EVENT_SCHEDULED_ASSET_SHOW", EventDelegate(&show, &SListener::On));
    events.Subscribe("EVENT_UI_CHANGE_TRANSITION_BLUR_STATE", EventDelegate(&blur, &SListener::On));

    // Dispatches after each update, so what the container posts in a frame reaches the listeners
    // in that frame.
    auto frames = [&](u32 n) {
        for (u32 i = 0; i < n; ++i) {
            ui->Update(0.05f);
            events.Dispatch();
        }
    };
    frames(3);
    EXPECT_TRUE(posts.empty()) << "no menu, nothing posted";
    EXPECT_FALSE(ui->AreScheduledAssetsHidden());

    system.GoToMenu("Main", 0);
    frames(5);
    // Five frames run and each event came once: the container posts when the first menu appears,
    // not while it stays open. The assets are hidden before the blur changes.
    EXPECT_EQ(posts, (std::vector<std::string>{"hide", "blur 1,64"}));
    EXPECT_TRUE(ui->AreScheduledAssetsHidden());

    posts.clear();
    system.CloseAll();
    frames(5);
    EXPECT_EQ(posts, (std::vector<std::string>{"show", "blur 0,64"}));
    EXPECT_FALSE(ui->AreScheduledAssetsHidden());

    // The listeners are locals while the event manager lives on, so they must be removed. A
    // delegate built again from the same object and method matches the one subscribed.
    events.Unsubscribe("EVENT_SCHEDULED_ASSET_HIDE", EventDelegate(&hide, &SListener::On));
    events.Unsubscribe("EVENT_SCHEDULED_ASSET_SHOW", EventDelegate(&show, &SListener::On));
    events.Unsubscribe("EVENT_UI_CHANGE_TRANSITION_BLUR_STATE", EventDelegate(&blur, &SListener::On));
    // The menu system is a local too and is gone before TearDown destroys the container, so it
    // must not stay registered.
    ui->UnregisterMenuSystem("FrontEnd");
}

// ------------------------------------------------------------ concert play

// A concert or channel session on the real song state machine beside two
// loaded movies: "Menus" stops in play, "Overlay" keeps running.
class GameUIConcertTest : public SongSession {
protected:
    static constexpr size_t kBlock = 16u << 20;
    void SetUp() override {
        SongSession::SetUp();
        m_block.reset(new (std::align_val_t(16)) u8[kBlock]);
        ASSERT_TRUE(FlashKit::InitSystem(m_block.get(), kBlock));
        m_loader = FlashKit::Ptr<FlashKit::Loader>::Adopt(new FlashKit::Loader());
        auto* opener = new flashtest::MapOpener();
        opener->files["Flash/Menus.swf"] = flashtest::MakeMovie("root.n = 0;");
        opener->files["Flash/Overlay.swf"] = flashtest::MakeMovie("root.n = 0;");
        m_loader->SetFileOpener(opener);
        opener->Release();
        CScaleformManager::SetLoader(m_loader.Get());
        // Attached from the start, so Render queues the movies in every Frame call.
        CScaleformManager::SetRenderLists(&lists);
        ui = std::make_unique<CGameUI>();
        for (const char* name : {"Menus", "Overlay"}) {
            auto* movie = new CGameUIMovie();
            movie->name.Assign(name);
            movie->filename.Assign((std::string("Flash/") + name + ".swf").c_str());
            // This flag is the one difference in behaviour between the two movies: Overlay runs on
            // during play.
            movie->gameplayUpdate = std::string(name) == "Overlay";
            // The layers equal the movies' indexes in Frame, Menus 0 and Overlay 1, which lets
            // Frame tell by layer which movie was queued. Changing one means changing the other.
            movie->renderLayer = movie->gameplayUpdate ? 1 : 0;
            auto* element = new CTestUIElement();
            element->name.Assign("E");
            // Filled in by hand in place of a definition file, so the count must move along with
            // the array, and both must be complete before LoadMovie binds the elements.
            movie->elements[movie->elementCount++] = element;
            ui->movies[ui->movieCount++] = movie;
            ui->LoadMovie(name);
        }
    }
    void TearDown() override {
        for (const char* name : {"Menus", "Overlay"}) ui->UnloadMovie(name);
        ui.reset();
        CScaleformManager::SetRenderLists(nullptr);
        // Emptied after the movies are unloaded and before the memory count, so that queued
        // entries don't hold on to anything of the player.
        lists.Clear();
        CScaleformManager::SetLoader(nullptr);
        m_loader.Reset();
        EXPECT_EQ(FlashKit::GetMemoryCounts().uBytesInUse, 0u) << "player memory left allocated";
        FlashKit::ShutdownSystem();
        SongSession::TearDown();
    }
    // The request takes effect in the zero-length update. Requests left after it are dropped, so
    // that the machine stays in the state under test during the frames that follow.
    void Enter(i32 index) {
        machine->RequestState(index);
        machine->Update(0.0f);
        machine->GetStates()->DropRequests();
        ASSERT_EQ(machine->GetCurrentIndex(), index);
    }
    // One frame; "A" advanced, "Q" queued on its layer, "U" the element
    // updated, per movie: "Menus:AQU Overlay:AQU".
    std::string Frame() {
        const char* names[2] = {"Menus", "Overlay"};
        FlashKit::Movie* movies[2] = {};
        CTestUIElement* elements[2] = {};
        u64 frames[2] = {};
        u32 updates[2] = {};
        // Takes both counts before the frame, since only their growth tells whether this frame
        // advanced the movie or updated its element. Both movies must be loaded, as the pointers
        // are used unchecked.
        for (u32 i = 0; i < 2; ++i) {
            u32 id = 0;
            ui->GetMovieId(names[i], &id);
            movies[i] = CScaleformManager::FindMovie(id);
            elements[i] = static_cast<CTestUIElement*>(ui->FindElement(names[i], "E"));
            frames[i] = movies[i]->GetFrameCount();
            updates[i] = elements[i]->updates;
        }
        ui->Update(0.1f);
        ui->Render();
        std::string out;
        for (u32 i = 0; i < 2; ++i)
            out += std::string(i ? " " : "") + names[i] + ":" + (movies[i]->GetFrameCount() > frames[i] ? "A" : "") +
                   (lists.GetWriteCount(i) ? "Q" : "") + (elements[i]->updates > updates[i] ? "U" : "");
        // Starts a new write side, so the next call counts its own entries and not those of this
        // frame.
        lists.Flip();
        return out;
    }

    std::unique_ptr<u8[]> m_block;
    FlashKit::Ptr<FlashKit::Loader> m_loader;
    CFlashRenderLists lists;
    std::unique_ptr<CGameUI> ui;
};

TEST_F(GameUIConcertTest, AMovieStopsWhileAConcertSongPlaysAndRunsAgainAfter) {
    const std::string running = "Menus:AQU Overlay:AQU";
    // A stopped movie neither advances nor is queued, but its elements are still updated.
    const std::string stopped = "Menus:U Overlay:AQU";
    EXPECT_EQ(Frame(), running) << "no session";
    Make(kConcert);
    Frames(2);
    ASSERT_TRUE(CurrentGameType);
    ASSERT_EQ(CurrentGameType->GetTypeIndex(), 0);
    EXPECT_EQ(Frame(), running) << "loading the track";
    // The lead-in does not stop the movies yet; that starts with the playing state and ends with
    // the lead-out.
    Enter(SongStates::kLeadIn);
    EXPECT_EQ(Frame(), running);
    Enter(SongStates::kPlaying);
    EXPECT_EQ(Frame(), stopped);
    EXPECT_EQ(Frame(), stopped);

    // A controller prompt in progress lets every movie run; a suppressed
    // prompt does not.
    SControllerMonitor* monitor = machine->GetControllerMonitor();
    // States 2 and 5 let the movies run, in whichever of the tested slots they stand, while 6 does
    // not. State 3 is set together with the suppression flag, which alone must keep Menus stopped.
    struct SCase {
        u32 slot, state;
        bool suppressed;
        const std::string& expected;
    };
    for (const SCase& c : {SCase{1, 2, false, running}, SCase{2, 5, false, running}, SCase{1, 6, false, stopped},
                           SCase{0, 3, true, stopped}}) {
        SCOPED_TRACE(std::to_string(c.slot) + "=" + std::to_string(c.state));
        *monitor = SControllerMonitor();
        // One slot is set on a freshly reset monitor, so no state from an earlier case can decide
        // the result.
        monitor->m_auConnectionState[c.slot] = c.state;
        monitor->m_bPromptSuppressed = c.suppressed;
        EXPECT_EQ(Frame(), c.expected);
    }
    *monitor = SControllerMonitor();
    Enter(SongStates::kLeadOut);
    EXPECT_EQ(Frame(), running) << "the next state";
}

TEST_F(GameUIConcertTest, InTheChannelGameTypeNoMovieStops) {
    Make(kChannel);
    Frames(2);
    ASSERT_TRUE(CurrentGameType);
    ASSERT_EQ(CurrentGameType->GetTypeIndex(), 1);
    // The same playing state that stops Menus in a concert; here the game type index is 1 and both
    // movies go on.
    Enter(SongStates::kPlaying);
    EXPECT_EQ(Frame(), "Menus:AQU Overlay:AQU");
}

TEST_F(GameUIConcertTest, TheTouchGuitarFeatureHasNoLevelWhileTheTouchGuitarIsOn) {
    CPlayerSetupState setup;
    // Constructing the setup state is enough to make it the one that Find returns, which is how
    // the container can learn of this local.
    ASSERT_EQ(CPlayerSetupState::Find(), &setup);
    struct SCase {
        i32 guitarModeOverride;  // 1: the touch guitar is off
        u32 level;
    };
    for (const SCase& c : {SCase{0, CGameUI::kTouchGuitarLevel}, SCase{1, 255u}}) {
        SCOPED_TRACE(c.guitarModeOverride);
        // At 0 the touch guitar is on and the feature answers with its own fixed level; at 1 it is
        // off and the feature gives 255 like the others. It is locked either way.
        config->HUDGuitarModeOverride = c.guitarModeOverride;
        ASSERT_EQ(setup.IsTouchGuitarEnabled(), c.guitarModeOverride == 0);
        EXPECT_EQ(ui->GetUIUnlockLevel(CGameUI::kTouchGuitarFeature), c.level);
        EXPECT_FALSE(ui->IsUIUnlocked(CGameUI::kTouchGuitarFeature));
        EXPECT_EQ(ui->GetUIUnlockLevel(3), 255u) << "other features read the table";
    }
}

}  // namespace
