// The shipped UI definition files and the persistent movie, read and run as
// the game does: every device's file gives the persistent movie its legend
// and header bars, its subtitles and its notification banner, bound to the
// movie's objects; the pause popup's legend, a menu's header glyphs, a
// concert's subtitle lines and a banner reach those objects.
#include "core/event/event_manager.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/session/game_time.h"
#include "storage/asset/asset_manager.h"
#include "tests/flash/kit_fixture.h"
#include "tests/storage/log_capture.h"
#include "tests/storage/asset_fixture.h"
#include "ui/flash/common_callbacks.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/game_ui_background.h"
#include "ui/frontend/game_ui_header.h"
#include "ui/frontend/game_ui_legend.h"
#include "ui/frontend/game_ui_notifications.h"
#include "ui/frontend/game_ui_subtitles.h"
#include "ui/frontend/pause_menu.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using FlashKit::Value;

namespace {

// Reads a file of the source tree whole. A file that can't be opened gives an empty string, not an
// error, which is why SetUp asserts that the text isn't empty.
std::string ReadSource(const std::string& rel) {
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/" + rel);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A plain function, because its address is handed to SetConnectionQuery in the header test.
CommonCallbacks::EConnection Connected() { return CommonCallbacks::kConnected; }

class ShippedBarsTest : public AssetTest {
protected:
    static constexpr size_t kBlock = 24u << 20;
    // Builds the player from the bottom up: memory block, loader, file opener, movie, then the
    // definition and dialog files. A test's Load() needs all of it in place.
    void SetUp() override {
        AssetTest::SetUp();
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        // Runs whatever an earlier test left queued, before this test has a UI that could react to
        // it.
        EventManager::Instance().Dispatch();
        m_block.reset(new (std::align_val_t(16)) u8[kBlock]);
        // The player works inside this block. It is a fixture member, so it is still there when
        // TearDown shuts the player down.
        ASSERT_TRUE(FlashKit::InitSystem(m_block.get(), kBlock));
        m_loader = FlashKit::Ptr<FlashKit::Loader>::Adopt(new FlashKit::Loader());
        m_opener = new flashtest::MapOpener();
        m_loader->SetFileOpener(m_opener);
        // Gives up the reference the opener was created with. The raw m_opener pointer is used
        // again below, so it relies on the loader's hold on the opener.
        m_opener->Release();
        const std::string script = ReadSource("data/flash/persistent.js");
        ASSERT_FALSE(script.empty());
        // The movie is built here from the script's source and stored under the path the loader is
        // asked for, so no built movie file is needed.
        m_opener->files["Flash/Output/Persistent.swf"] = flashtest::MakeMovie(script);
        CScaleformManager::SetLoader(m_loader.Get());
        for (const char* rel : {"ui/gameui.xml", "ui_console/gameui.xml", "ui_console/gameuitv.xml",
                                "ui_phone/gameui.xml", "ui_tablet/gameui.xml"}) {
            // The bundle file is written under its lower-cased name but its text comes from the
            // mixed-case source. For example ui_console/gameuitv.xml is filled from
            // data/flash/UI_Console/GameUITV.xml, and the tests then open it as
            // "UI_Console/GameUITV.xml".
            const std::string text = ReadSource(std::string("data/flash/") + Shipped(rel));
            ASSERT_FALSE(text.empty()) << rel;
            WriteFile(rel, std::vector<u8>(text.begin(), text.end()));
        }
        for (const char* rel : {"ui/dialogs/dialogs.xml", "ui/dialogs/pausedialogs.xml"}) {
            const std::string text = ReadSource(std::string("data/bundle/") + rel);
            ASSERT_FALSE(text.empty()) << rel;
            WriteFile(rel, std::vector<u8>(text.begin(), text.end()));
        }
    }
    // The order matters: dialogs and the UI go first, since they hold movie objects, then the
    // loader, then the queued events, and the memory count is read last. Anything released after
    // the count would show up as a leak.
    void TearDown() override {
        CDialogManager::Destroy();
        if (ui) ui->UnloadMovie("Persistent");
        ui.reset();
        // The query is global, so it is cleared here for the tests that didn't set one.
        CommonCallbacks::SetConnectionQuery(nullptr);
        CScaleformManager::SetLoader(nullptr);
        m_loader.Reset();
        EventManager::Instance().Dispatch();
        // A Value, movie or loader reference still held at this point fails the test. Values that
        // are locals of a test body are already gone, as the body has returned.
        EXPECT_EQ(FlashKit::GetMemoryCounts().uBytesInUse, 0u) << "player memory left allocated";
        FlashKit::ShutdownSystem();
        AssetTest::TearDown();
    }
    // The source of a lower-cased bundle path.
    static std::string Shipped(const std::string& rel) {
        static const std::pair<const char*, const char*> kNames[] = {
            {"ui/gameui.xml", "UI/GameUI.xml"},
            {"ui_console/gameui.xml", "UI_Console/GameUI.xml"},
            {"ui_console/gameuitv.xml", "UI_Console/GameUITV.xml"},
            {"ui_phone/gameui.xml", "UI_Phone/GameUI.xml"},
            {"ui_tablet/gameui.xml", "UI_Tablet/GameUI.xml"}};
        for (const auto& n : kNames)
            if (rel == n.first) return n.second;
        // A path that isn't in the table is returned unchanged.
        return rel;
    }
    // Loads one device's definition file and its persistent movie, and leaves both in ui and
    // movie. It returns void because the ASSERT macros need that.
    void Load(const char* file) {
        // The new UI is built before reset() deletes the old one, so a test that loads several
        // files unloads the old movie itself first.
        ui.reset(CGameUI::LoadFromFile(file));
        ASSERT_TRUE(ui);
        ui->LoadMovie("Persistent");
        u32 id = 0;
        ASSERT_TRUE(ui->GetMovieId("Persistent", &id));
        // A borrowed pointer, good until the movie is unloaded.
        movie = CScaleformManager::FindMovie(id);
        ASSERT_TRUE(movie);
    }
    std::string Text(const std::string& path) {
        Value v;
        if (!movie->GetVariable(&v, path.c_str())) return "<none>";
        if (v.GetType() == FlashKit::VT_String) return v.GetString();
        if (v.GetType() == FlashKit::VT_Boolean) return v.GetBool() ? "true" : "false";
        // Numbers lose their fraction: 2.0 and 2.9 both read as "2".
        if (v.GetType() == FlashKit::VT_Number || v.GetType() == FlashKit::VT_Int || v.GetType() == FlashKit::VT_UInt)
            return std::to_string(i32(v.GetNumber()));
        return "<other>";
    }
    // Lists a glyph array of the movie as "glyph label" strings. Index 0 is read from list +
    // ".0.glyph" and ".0.label", giving for example "1 STR_SELECT". An empty label leaves a
    // trailing space, as in "Header_TV ".
    std::vector<std::string> Glyphs(const std::string& list) {
        std::vector<std::string> out;
        for (u32 i = 0; i < 8; ++i) {
            const std::string g = Text(list + "." + std::to_string(i) + ".glyph");
            // The first index without a readable glyph ends the list, so an array that is missing
            // altogether gives an empty vector. The loop stops at eight in any case.
            if (g == "<none>" || g == "<other>") break;
            out.push_back(g + " " + Text(list + "." + std::to_string(i) + ".label"));
        }
        return out;
    }

    std::unique_ptr<CGameUI> ui;
    FlashKit::Movie* movie = nullptr;
    std::unique_ptr<u8[]> m_block;
    FlashKit::Ptr<FlashKit::Loader> m_loader;
    flashtest::MapOpener* m_opener = nullptr;
    // Holds the log lines written during the test, so a test can compare the count before and
    // after a step.
    CLogCapture m_log;
};

TEST_F(ShippedBarsTest, EveryDevicesFileBindsTheBarsToThePersistentMovie) {
    for (const char* file : {"UI/GameUI.xml", "UI_Console/GameUI.xml", "UI_Console/GameUITV.xml",
                             "UI_Phone/GameUI.xml", "UI_Tablet/GameUI.xml"}) {
        SCOPED_TRACE(file);
        // On the first pass there is no UI yet. On later passes the movie must go before Load()
        // replaces the UI it belongs to.
        if (ui) ui->UnloadMovie("Persistent");
        Load(file);
        auto* legend = dynamic_cast<CGameUILegend*>(ui->FindElement("Persistent", "Legend"));
        auto* header = dynamic_cast<CGameUIHeader*>(ui->FindElement("Persistent", "Header"));
        auto* subtitles = dynamic_cast<CGameUISubtitles*>(ui->FindElement("Persistent", "Subtitles"));
        auto* banner = dynamic_cast<CGameUINotifications*>(ui->FindElement("Persistent", "Notifications"));
        ASSERT_TRUE(legend);
        ASSERT_TRUE(header);
        ASSERT_TRUE(subtitles);
        ASSERT_TRUE(banner);
        // IsMemberAdded and GetMember answer different questions. The banner has an object in the
        // movie already but hasn't been added, while the subtitles have no object at all yet.
        EXPECT_FALSE(banner->IsMemberAdded()) << "the banner object is added when a banner comes";
        EXPECT_FALSE(subtitles->GetMember().IsObject()) << "the subtitle object is added when a setlist loads";
        EXPECT_TRUE(banner->GetMember().IsObject()) << "the movie has the banner's place";
        EXPECT_TRUE(header->GetMember().IsObject()) << "the header object is in the movie";
        EXPECT_FALSE(legend->IsMemberAdded()) << "the legend object is added when a legend comes";
    }
}

// The front end's background: a controller on the front-end movie that
// watches the front-end menu system and falls back to an empty "Default".
TEST_F(ShippedBarsTest, EveryDevicesFrontEndHasABackgroundControllerWithAnEmptyDefault) {
    for (const char* file : {"UI/GameUI.xml", "UI_Console/GameUI.xml", "UI_Console/GameUITV.xml",
                             "UI_Phone/GameUI.xml", "UI_Tablet/GameUI.xml"}) {
        SCOPED_TRACE(file);
        ui.reset(CGameUI::LoadFromFile(file));
        ASSERT_TRUE(ui);
        const CGameUIMovie* fe = ui->FindDefinition("FrontEnd");
        ASSERT_TRUE(fe);
        CGameUIBackgroundController* controller = nullptr;
        for (u32 i = 0; i < fe->GetElementCount(); ++i)
            if (fe->GetElement(i)->name == "Background")
                controller = dynamic_cast<CGameUIBackgroundController*>(fe->GetElement(i));
        ASSERT_TRUE(controller);
        EXPECT_STREQ(controller->menuSystem.c_str(), "FrontEnd");
        CGameUIBackground* fallback = controller->FindBackground(CGameUIBackground::kDefaultName);
        // A null fallback also casts to null, so this checks that the default exists and that it
        // is the empty kind.
        EXPECT_TRUE(dynamic_cast<CGameUIBackgroundNone*>(fallback));
    }
}

// The pause popup on its panel: its legend is on the legend object, its
// glyphs on the header, and they go when it closes.
TEST_F(ShippedBarsTest, ThePausePopupsLegendReachesTheLegendObject) {
    Load("UI/GameUI.xml");
    ASSERT_TRUE(CDialogManager::Get().LoadDialogList("UI/Dialogs/Dialogs.xml"));
    CPauseMenu pause;
    pause.popupId.Assign("PauseMenu");
    pause.ShowPopup(0);
    ASSERT_NE(CDialogManager::Get().GetShownRequest(0), nullptr);
    // The legend and the header are looked at only after the queued events have run.
    EventManager::Instance().Dispatch();
    auto* legend = dynamic_cast<CGameUILegend*>(ui->FindElement("Persistent", "Legend"));
    ASSERT_TRUE(legend && legend->IsMemberAdded());
    // Player 0's row of the object the movie added.
    std::vector<std::string> row;
    Value glyphs, side, glyph, text;
    // "glyphs" is an array of arrays: the outer index picks the player's row, and the row's items
    // are objects with "glyph" and "label" fields.
    ASSERT_TRUE(legend->GetMember().GetMember("glyphs", &glyphs));
    ASSERT_TRUE(glyphs.GetElement(0, &side));
    for (u32 i = 0; i < side.GetArraySize(); ++i) {
        ASSERT_TRUE(side.GetElement(i, &glyph));
        std::string item;
        for (const char* field : {"glyph", "label"}) {
            ASSERT_TRUE(glyph.GetMember(field, &text));
            // The space goes in only once item has text: "1" first, then "1 STR_SELECT". This
            // matches the format Glyphs() returns for the header, so both are compared with the
            // same strings.
            item += (item.empty() ? "" : " ") + std::string(text.GetString());
        }
        row.push_back(item);
    }
    EXPECT_EQ(row, (std::vector<std::string>{"1 STR_SELECT", "2 STR_RESUME"}));
    Value shown;
    ASSERT_TRUE(legend->GetMember().GetMember("visible", &shown));
    // The legend is filled even while it is hidden, so its content and its visibility are checked
    // apart.
    EXPECT_FALSE(shown.GetBool()) << "no guitar attached and no second screen";
    EXPECT_EQ(Glyphs("_root.HeaderBar.glyphs"), (std::vector<std::string>{"1 STR_SELECT", "2 STR_RESUME"}));
    EXPECT_EQ(Text("_root.HeaderBar.level"), "2");

    CDialogManager::Get().CloseAllDialogs(0);
    EventManager::Instance().Dispatch();
    // The element belongs to the UI and outlives its movie object, so the legend pointer may still
    // be used here.
    EXPECT_TRUE(legend->GetMember().IsNull()) << "the object was removed";
    EXPECT_FALSE(legend->IsMemberAdded());
    EXPECT_EQ(Glyphs("_root.HeaderBar.glyphs"), std::vector<std::string>{}) << "nothing was saved to pop back";
}

TEST_F(ShippedBarsTest, TheHeaderShowsAMenusGlyphsAndTheConnectionTheMovieAsks) {
    Load("UI/GameUI.xml");
    CMenu menu;
    auto* data = new CMenuScaleformData();
    menu.SetRenderData(data);
    // The link is needed both ways: the menu knows its render data, and the data knows its menu.
    data->owner = &menu;
    // The legend is cleared, then built for player 0, and only then shown.
    menu.ClearLegend();
    menu.SetupLegend(0);
    menu.ActivateHeaderAndLegend(0);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(Glyphs("_root.HeaderBar.glyphs"),
              (std::vector<std::string>{"Header_Guitar ", "Header_TV ", "Header_Connect ", "1 STR_SELECT"}));
    EXPECT_EQ(Text("_root.HeaderBar.visible"), "true");
    CommonCallbacks::SetConnectionQuery(&Connected);
    // The status changes when the movie asks for it, so it takes an update after the query is set.
    // A step of zero seconds is enough.
    ui->Update(0.0f);
    EXPECT_EQ(Text("_root.HeaderBar.status"), "connected");
}

}  // namespace

namespace {
// Posts an event and dispatches it before returning. Callers pass payloads that live on their own
// stack, so the handlers have to run while those still exist. Without a payload the event carries
// no argument.
void Post(const char* name, IObject* payload = nullptr) {
    EventManager::Instance().Post(CEventName(name), payload ? SEventArg::Payload(payload, kEventArgPayload2) : EventArgNone);
    EventManager::Instance().Dispatch();
}
// A field of an element's object as text; "<none>" without the object.
std::string Field(const Value& object, const char* name) {
    Value v;
    if (!object.IsObject() || !object.GetMember(name, &v)) return "<none>";
    if (v.GetType() == FlashKit::VT_String) return v.GetString();
    if (v.GetType() == FlashKit::VT_Boolean) return v.GetBool() ? "true" : "false";
    return "<other>";
}
// Plays the two events of a setlist load in their order, start first and then the loaded archive
// with the setlist's name.
void StartSetlist(const char* name) {
    Post("EVENT_GAMEMODE_VIREDAROZAZ_LOAD_STARTED");
    CEventDataSetlistInfo info;
    info.m_szSetlistName.Assign(name);
    info.m_uState = 2;
    Post("EVENT_GAMEMODE_VIREDAROZAZ_ARCHIVE_LOADED", &info);
}
}  // namespace

// A concert setlist whose archive brought its subtitle files shows their
// lines on the movie's subtitle object; one without files shows nothing
// and says nothing.
TEST_F(ShippedBarsTest, AConcertsSubtitleLinesReachTheSubtitleObject) {
    Load("UI/GameUI.xml");
    auto* subtitles = dynamic_cast<CGameUISubtitles*>(ui->FindElement("Persistent", "Subtitles"));
    ASSERT_TRUE(subtitles);
    // The test sets this clock by hand to choose the moment in the song. It is destroyed at the
    // end of the test.
    CGameTimeRecord* clock = CreateGameTimeRecord();
    ASSERT_TRUE(clock);
    // The line starts at 1 and lasts 2, so it runs until 3. The times used below, 1.5 and 3.5,
    // fall inside and after it.
    const std::string lines =
        "<Subtitles><SubtitleGroup><Subtitle time=\"1\" duration=\"2\">Welcome</Subtitle></SubtitleGroup></Subtitles>";
    // Both tracks get the same line, so the expected text doesn't depend on which of them is
    // picked.
    for (const char* track : {"pos", "neg"})
        WriteFile(std::string("ui/subtitles/setlists/opener/en/") + track + ".xml",
                  std::vector<u8>(lines.begin(), lines.end()));
    Pointer<CAssetManager::CAssetBatch> batch = CAssetManager::CreateAssetBatch(false);
    for (const char* track : {"pos", "neg"})
        batch->AddLoose((std::string("UI/Subtitles/Setlists/Opener/en/") + track + ".xml").c_str());
    CAssetManager::Get()->SubmitBatch(CBatchPtr(batch.Get()));
    // The files must be loaded before the setlist starts, as the event stands for an archive that
    // has already arrived. The batch is kept in a local for the rest of the test.
    batch->Wait();
    ASSERT_EQ(batch->GetStatus(), CAssetManager::STATE_LOADED);

    StartSetlist("Opener");
    // The object exists once the setlist has loaded, but it stays hidden until the song begins and
    // a line is due.
    EXPECT_EQ(Field(subtitles->GetMember(), "visible"), "false");
    Post("EVENT_SONG_BEGIN");
    clock->SetTime(1.5f);
    ui->Update(0.0f);
    EXPECT_EQ(Field(subtitles->GetMember(), "visible"), "true");
    EXPECT_EQ(Field(subtitles->GetMember(), "text"), "Welcome");
    CEventDataGameplayHasPaused paused;
    paused.m_bPaused = 1;
    // The pause hides the line with no update in between, while the return below is checked after
    // one.
    Post("EVENT_GAMEPLAY_HAS_PAUSED", &paused);
    EXPECT_EQ(Field(subtitles->GetMember(), "visible"), "false") << "faded out";
    paused.m_bPaused = 0;
    Post("EVENT_GAMEPLAY_HAS_UNPAUSED", &paused);
    ui->Update(0.0f);
    EXPECT_EQ(Field(subtitles->GetMember(), "visible"), "true") << "faded in again";
    clock->SetTime(3.5f);
    ui->Update(0.0f);
    EXPECT_EQ(Field(subtitles->GetMember(), "visible"), "false") << "past the line's end";
    Post("EVENT_GAMEMODE_VIREDAROZAZ_UNLOADED");
    EXPECT_EQ(Field(subtitles->GetMember(), "visible"), "<none>") << "the object was removed";

    // Taken after the first concert is over, so that only what "Quiet" logs can change the count.
    const size_t before = m_log.Lines().size();
    StartSetlist("Quiet");
    Post("EVENT_SONG_BEGIN");
    // The same moment at which "Opener" showed its line, so the hidden object here comes from the
    // missing files and not from the time.
    clock->SetTime(1.5f);
    ui->Update(0.0f);
    EXPECT_EQ(Field(subtitles->GetMember(), "visible"), "false");
    EXPECT_EQ(m_log.Lines().size(), before) << "no files, no complaint";
    Post("EVENT_GAMEMODE_VIREDAROZAZ_UNLOADED");
    DestroyGameTimeRecord();
}

// A network warning on the banner object: shown for its five seconds of
// movie time, then the movie tells the game, which takes the object away
// and may show the next one.
TEST_F(ShippedBarsTest, ANetworkWarningRunsItsTimeOnTheBannerObject) {
    Load("UI/GameUI.xml");
    auto* banner = dynamic_cast<CGameUINotifications*>(ui->FindElement("Persistent", "Notifications"));
    ASSERT_TRUE(banner);
    auto warn = [](const char* key) {
        EventManager::Instance().Post(CEventName("EVENT_NETWORK_QUALITY"),
                                      SEventArg::Copied(kEventArgBlock, key, u32(std::strlen(key) + 1)));
        EventManager::Instance().Dispatch();
    };
    warn("STR_CONNECTED_TO_WIFI_MSG");
    ASSERT_TRUE(banner->IsMemberAdded());
    EXPECT_EQ(Field(banner->GetMember(), "title"), "STR_WARNING");
    EXPECT_EQ(Field(banner->GetMember(), "message"), "STR_CONNECTED_TO_WIFI_MSG");
    EXPECT_EQ(Field(banner->GetMember(), "visible"), "true");
    // Frame by frame: the movie runs a few frames at most per update.
    constexpr f32 kFrame = 1.0f / 30.0f;
    // 135 frames of 1/30 second make 4.5 seconds, just short of the end.
    for (int i = 0; i < 135; ++i) ui->Update(kFrame);
    EXPECT_EQ(Field(banner->GetMember(), "visible"), "true") << "4.5 of its 5 seconds";
    EXPECT_TRUE(banner->IsMemberAdded());
    // 20 more frames make 155 in all, about 5.17 seconds. The limit is reached after 15 of them,
    // and the other five leave room for rounding and for the movie's message to arrive.
    for (int i = 0; i < 20; ++i) ui->Update(kFrame);
    EXPECT_FALSE(banner->IsMemberAdded()) << "the movie said it finished";
    EXPECT_EQ(Field(banner->GetMember(), "visible"), "<none>") << "the object was removed";
    // A second warning shows that the element can add its object again after the first was
    // removed.
    warn("STR_CONNECTED_TO_CELLULAR_MSG");
    ASSERT_TRUE(banner->IsMemberAdded());
    EXPECT_EQ(Field(banner->GetMember(), "message"), "STR_CONNECTED_TO_CELLULAR_MSG");
    EXPECT_EQ(Field(banner->GetMember(), "visible"), "true");
}
