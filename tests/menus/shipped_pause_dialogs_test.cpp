// The shipped dialog list and the persistent movie's panels, read and run
// as the game does: every display's list gives the pause popups and the
// questions they ask a template per player drawn by a panel of that movie;
// a popup on the panel finishes its intro and its close one movie frame
// later; the countdown member finishes after its seconds of movie time.
#include "core/event/event_manager.h"
#include "tests/flash/kit_fixture.h"
#include "tests/storage/asset_fixture.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/dialog_scaleform_data.h"
#include "ui/menus/dialog_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace FlashKit;

namespace {

const char* const kMovieFile = "Flash/Output/Persistent.swf";
constexpr f32 kFrame = 1.0f / 30.0f;  // the movie's frame time

std::string ReadSource(const std::string& rel) {
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/" + rel);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class CKit final : public flashtest::KitFixture {
public:
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    Movie* LoadMovie(const std::string& script, const char* name) { return Load(script, name); }

private:
    void TestBody() override {}
};

struct SAnswers {
    std::vector<u32> got;
    void On(CDialogRequest*, u32 result) { got.push_back(result); }
};

class ShippedPauseDialogs : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        kit.Start();
        if (!EventManager::Instance().IsInitialised()) { ASSERT_TRUE(EventManager::Instance().Init(nullptr)); }
        const std::string script = ReadSource("data/flash/persistent.js");
        ASSERT_FALSE(script.empty());
        movie = kit.LoadMovie(script, kMovieFile);
        ASSERT_TRUE(movie);
        id = CScaleformManager::AddMovie(movie);
        // The shipped files, at the paths the game reads them from.
        for (const char* rel : {"ui/dialogs/dialogs.xml", "ui_console/dialogs/dialogs.xml",
                                "ui_phone/dialogs/dialogs.xml", "ui_tablet/dialogs/dialogs.xml",
                                "ui/dialogs/pausedialogs.xml"}) {
            const std::string text = ReadSource(std::string("data/bundle/") + rel);
            ASSERT_FALSE(text.empty()) << rel;
            WriteFile(rel, TextBytes(text));
        }
    }
    void TearDown() override {
        CDialogManager::Destroy();  // the templates' render data go while the movie is there
        CScaleformManager::RemoveMovie(id);
        EventManager::Instance().Dispatch();
        kit.Stop();
        AssetTest::TearDown();
    }
    // Frames of the game: the dialogs, then the movie.
    void Frames(u32 n) {
        for (u32 i = 0; i < n; ++i) {
            CDialogManager::Get().Update(kFrame);
            movie->Advance(kFrame, 0, false);
        }
    }
    bool Visible(const char* member) {
        Value v;
        return movie->GetVariable(&v, (std::string(member) + ".visible").c_str()) && v.GetType() == VT_Boolean &&
               v.GetBool();
    }

    CKit kit;
    Movie* movie = nullptr;
    u32 id = 0;
};

TEST_F(ShippedPauseDialogs, EveryDisplaysListGivesEachPlayerThePausePanelsDrawnByThePersistentMovie) {
    const char* const lists[] = {"UI/Dialogs/Dialogs.xml", "UI_Console/Dialogs/Dialogs.xml",
                                 "UI_Phone/Dialogs/Dialogs.xml", "UI_Tablet/Dialogs/Dialogs.xml"};
    const char* const panels[] = {"PauseMenu",     "PauseMenuP2",         "GenericDialog",
                                  "GenericDialogP2", "QBLiveGenericDialog", "QBLiveGenericDialogP2"};
    for (const char* list : lists) {
        SCOPED_TRACE(list);
        CDialogManager::Destroy();
        ASSERT_TRUE(CDialogManager::Get().LoadDialogList(list));
        for (i32 p = 0; p < 4; ++p)
            for (const char* panel : panels) {
                CDialog* d = CDialogManager::Get().GetDialog(panel, p);
                ASSERT_NE(d, nullptr) << panel << " for player " << p;
                auto* data = dynamic_cast<CDialogScaleformData*>(d->renderData);
                ASSERT_NE(data, nullptr) << panel;
                EXPECT_TRUE(data->IsReady()) << panel << ": its panel is not in the movie";
            }
    }
}

// The popup's panel: the intro ends on the movie's next frame (input is read
// only then), back closes it with 256, and the close ends a frame later,
// which lets the next dialog of the queue show.
TEST_F(ShippedPauseDialogs, APopupOnThePausePanelOpensAndClosesThroughTheMovie) {
    CDialogManager& manager = CDialogManager::Get();
    ASSERT_TRUE(manager.LoadDialogList("UI/Dialogs/Dialogs.xml"));
    SAnswers answers;
    CDialogRequest popup;
    popup.panel = "PauseMenu";
    popup.title = "STR_PAUSED";
    for (const char* text : {"STR_CONTINUE", "STR_RESTART", "STR_QUIT"}) {
        auto* o = new CDialogOption();
        o->SetText("%s", text);
        popup.AddOption(o);
    }
    popup.resultCallback = DialogResultFn(&answers, &SAnswers::On);
    CDialogRequest* shown = manager.ShowDialog(popup);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(manager.GetShownRequest(0), shown);
    EXPECT_TRUE(Visible("_root.PauseMenuPanel"));
    Value row;
    ASSERT_TRUE(movie->GetVariable(&row, "_root.PauseMenuPanel.rows.1.text"));
    EXPECT_STREQ(row.GetString(), "STR_RESTART");
    CDialog* dialog = manager.GetDialog("PauseMenu", 0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->renderData->IsIntroFinished());
    Frames(1);
    EXPECT_TRUE(dialog->renderData->IsIntroFinished());

    // A question of the pause queued behind the popup waits for its close.
    CDialogRequest question;
    question.panel = "GenericDialog";
    question.AddOptionById(1);
    question.AddOptionById(256);
    ASSERT_NE(manager.ShowDialog(question), nullptr);
    manager.CloseDialog(shown);
    EXPECT_EQ(answers.got, std::vector<u32>{256u});
    EXPECT_FALSE(Visible("_root.PauseMenuPanel"));
    EXPECT_FALSE(Visible("_root.GenericDialogPanel"));
    Frames(2);
    ASSERT_NE(manager.GetShownRequest(0), nullptr);
    EXPECT_STREQ(manager.GetShownRequest(0)->panel.c_str(), "GenericDialog");
    EXPECT_TRUE(Visible("_root.GenericDialogPanel"));
}

// The countdown counts seconds of movie time: not finished a frame before
// its end, finished on it; a new count starts again from unfinished.
TEST_F(ShippedPauseDialogs, TheCountdownMemberFinishesAfterItsSecondsOfMovieTime) {
    Value countdown;
    ASSERT_TRUE(movie->GetVariable(&countdown, "PauseCountdown"));
    ASSERT_TRUE(countdown.IsObject());
    auto finished = [&] {
        Value v;
        return countdown.GetMember("m_bFinished", &v) && v.GetType() == VT_Boolean && v.GetBool();
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const Value three = Value::Int(3);
        ASSERT_TRUE(countdown.Invoke("beginCountdown", nullptr, &three, 1));
        EXPECT_FALSE(finished());
        for (int f = 0; f < 89; ++f) movie->Advance(kFrame, 0, false);
        EXPECT_FALSE(finished()) << "finished before its three seconds";
        movie->Advance(kFrame, 0, false);
        EXPECT_TRUE(finished());
    }
}

}  // namespace
