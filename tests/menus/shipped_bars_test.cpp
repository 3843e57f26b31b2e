// The shipped UI definition files and the persistent movie, read and run as
// the game does: every device's file gives the persistent movie its legend
// and header bars, bound to the movie's objects, and the pause popup's
// legend and a menu's header glyphs reach those objects.
#include "core/event/event_manager.h"
#include "tests/flash/kit_fixture.h"
#include "tests/storage/asset_fixture.h"
#include "ui/flash/common_callbacks.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/game_ui_header.h"
#include "ui/frontend/game_ui_legend.h"
#include "ui/frontend/pause_menu.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using FlashKit::Value;

namespace {

std::string ReadSource(const std::string& rel) {
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/" + rel);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

CommonCallbacks::EConnection Connected() { return CommonCallbacks::kConnected; }

class ShippedBarsTest : public AssetTest {
protected:
    static constexpr size_t kBlock = 24u << 20;
    void SetUp() override {
        AssetTest::SetUp();
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        EventManager::Instance().Dispatch();
        m_block.reset(new (std::align_val_t(16)) u8[kBlock]);
        ASSERT_TRUE(FlashKit::InitSystem(m_block.get(), kBlock));
        m_loader = FlashKit::Ptr<FlashKit::Loader>::Adopt(new FlashKit::Loader());
        m_opener = new flashtest::MapOpener();
        m_loader->SetFileOpener(m_opener);
        m_opener->Release();
        const std::string script = ReadSource("data/flash/persistent.js");
        ASSERT_FALSE(script.empty());
        m_opener->files["Flash/Output/Persistent.swf"] = flashtest::MakeMovie(script);
        CScaleformManager::SetLoader(m_loader.Get());
        for (const char* rel : {"ui/gameui.xml", "ui_console/gameui.xml", "ui_console/gameuitv.xml",
                                "ui_phone/gameui.xml", "ui_tablet/gameui.xml"}) {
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
    void TearDown() override {
        CDialogManager::Destroy();
        if (ui) ui->UnloadMovie("Persistent");
        ui.reset();
        CommonCallbacks::SetConnectionQuery(nullptr);
        CScaleformManager::SetLoader(nullptr);
        m_loader.Reset();
        EventManager::Instance().Dispatch();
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
        return rel;
    }
    void Load(const char* file) {
        ui.reset(CGameUI::LoadFromFile(file));
        ASSERT_TRUE(ui);
        ui->LoadMovie("Persistent");
        u32 id = 0;
        ASSERT_TRUE(ui->GetMovieId("Persistent", &id));
        movie = CScaleformManager::FindMovie(id);
        ASSERT_TRUE(movie);
    }
    std::string Text(const std::string& path) {
        Value v;
        if (!movie->GetVariable(&v, path.c_str())) return "<none>";
        if (v.GetType() == FlashKit::VT_String) return v.GetString();
        if (v.GetType() == FlashKit::VT_Boolean) return v.GetBool() ? "true" : "false";
        if (v.GetType() == FlashKit::VT_Number || v.GetType() == FlashKit::VT_Int || v.GetType() == FlashKit::VT_UInt)
            return std::to_string(i32(v.GetNumber()));
        return "<other>";
    }
    std::vector<std::string> Glyphs(const std::string& list) {
        std::vector<std::string> out;
        for (u32 i = 0; i < 8; ++i) {
            const std::string g = Text(list + "." + std::to_string(i) + ".glyph");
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
};

TEST_F(ShippedBarsTest, EveryDevicesFileBindsTheBarsToThePersistentMovie) {
    for (const char* file : {"UI/GameUI.xml", "UI_Console/GameUI.xml", "UI_Console/GameUITV.xml",
                             "UI_Phone/GameUI.xml", "UI_Tablet/GameUI.xml"}) {
        SCOPED_TRACE(file);
        if (ui) ui->UnloadMovie("Persistent");
        Load(file);
        auto* legend = dynamic_cast<CGameUILegend*>(ui->FindElement("Persistent", "Legend"));
        auto* header = dynamic_cast<CGameUIHeader*>(ui->FindElement("Persistent", "Header"));
        ASSERT_TRUE(legend);
        ASSERT_TRUE(header);
        EXPECT_TRUE(header->GetMember().IsObject()) << "the header object is in the movie";
        EXPECT_FALSE(legend->IsMemberAdded()) << "the legend object is added when a legend comes";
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
    EventManager::Instance().Dispatch();
    auto* legend = dynamic_cast<CGameUILegend*>(ui->FindElement("Persistent", "Legend"));
    ASSERT_TRUE(legend && legend->IsMemberAdded());
    // Player 0's row of the object the movie added.
    std::vector<std::string> row;
    Value glyphs, side, glyph, text;
    ASSERT_TRUE(legend->GetMember().GetMember("glyphs", &glyphs));
    ASSERT_TRUE(glyphs.GetElement(0, &side));
    for (u32 i = 0; i < side.GetArraySize(); ++i) {
        ASSERT_TRUE(side.GetElement(i, &glyph));
        std::string item;
        for (const char* field : {"glyph", "label"}) {
            ASSERT_TRUE(glyph.GetMember(field, &text));
            item += (item.empty() ? "" : " ") + std::string(text.GetString());
        }
        row.push_back(item);
    }
    EXPECT_EQ(row, (std::vector<std::string>{"1 STR_SELECT", "2 STR_RESUME"}));
    Value shown;
    ASSERT_TRUE(legend->GetMember().GetMember("visible", &shown));
    EXPECT_FALSE(shown.GetBool()) << "no guitar attached and no second screen";
    EXPECT_EQ(Glyphs("_root.HeaderBar.glyphs"), (std::vector<std::string>{"1 STR_SELECT", "2 STR_RESUME"}));
    EXPECT_EQ(Text("_root.HeaderBar.level"), "2");

    CDialogManager::Get().CloseAllDialogs(0);
    EventManager::Instance().Dispatch();
    EXPECT_TRUE(legend->GetMember().IsNull()) << "the object was removed";
    EXPECT_FALSE(legend->IsMemberAdded());
    EXPECT_EQ(Glyphs("_root.HeaderBar.glyphs"), std::vector<std::string>{}) << "nothing was saved to pop back";
}

TEST_F(ShippedBarsTest, TheHeaderShowsAMenusGlyphsAndTheConnectionTheMovieAsks) {
    Load("UI/GameUI.xml");
    CMenu menu;
    auto* data = new CMenuScaleformData();
    menu.SetRenderData(data);
    data->owner = &menu;
    menu.ClearLegend();
    menu.SetupLegend(0);
    menu.ActivateHeaderAndLegend(0);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(Glyphs("_root.HeaderBar.glyphs"),
              (std::vector<std::string>{"Header_Guitar ", "Header_TV ", "Header_Connect ", "1 STR_SELECT"}));
    EXPECT_EQ(Text("_root.HeaderBar.visible"), "true");
    CommonCallbacks::SetConnectionQuery(&Connected);
    ui->Update(0.0f);
    EXPECT_EQ(Text("_root.HeaderBar.status"), "connected");
}

}  // namespace
