// The header bar's own TV glyph over a live channel on the real song state
// machine: shown in the results and no-song states of a channel without a
// set list, gone as soon as a dialog opens or a song plays.
#include "core/event/event_manager.h"
#include "game/payload/ui_payloads.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/songstates/song_session_fixture.h"
#include "ui/flash/data_binders.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/game_ui_header.h"
#include "ui/menus/dialog_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

namespace {

// Each header method is replaced by one that appends a line of text to root.calls. show() puts the
// value's type in front of it, so an expected line checks the type passed as well as the value: an
// int 3 reads "Int 3", a uint 0 reads "UInt 0". A method missing from the list is not replaced and
// leaves no line.
const char* const kMovie = R"JS(
root.calls = [];
function show(v) {
  if (v instanceof Int) return 'Int ' + v.value;
  if (v instanceof UInt) return 'UInt ' + v.value;
  if (typeof v === 'string') return 'String ' + v;
  return String(v);
}
var header = new Sprite();
['clearHeader', 'addGlyph', 'updateHeader', 'hideHeader', 'updateConnectionStatus'].forEach(function (f) {
  header[f] = function () {
    root.calls.push('header.' + f + '(' + Array.prototype.map.call(arguments, show).join(', ') + ')');
  };
});
root.header = root.addChild(header);
)JS";

// The names here are keys used again below: QBTV for LoadMovie and GetMovieId, Header for
// FindElement, and _root.header must be the path where the script hangs its sprite.
const char* const kDefinition =
    "<GameUI><Class Type=\"CGameUI\"><Property Name=\"Scaleform Movies\"><Value><Class Type=\"CGameUIMovie\">"
    "<Property Name=\"Name\">QBTV</Property><Property Name=\"Filename\">Flash/QBTV.swf</Property>"
    "<Property Name=\"Scaleform Gameplay Update\">true</Property>"
    "<Property Name=\"UI Elements\"><Value><Class Type=\"CGameUIHeader\">"
    "<Property Name=\"Name\">Header</Property><Property Name=\"Scaleform Object\">_root.header</Property>"
    "</Class></Value></Property></Class></Value></Property></Class></GameUI>";

// The full sequence of one showing, in order. The bar is cleared first even when nothing was on
// it, as in the first case of the first test.
const Lines kTV{"header.clearHeader()", "header.addGlyph(String Header_TV, String , UInt 0)",
                "header.updateHeader(Int 3)"};

class GameUIHeaderTVTest : public SongSession {
protected:
    static constexpr size_t kBlock = 16u << 20;
    void SetUp() override {
        SongSession::SetUp();
        m_block.reset(new (std::align_val_t(16)) u8[kBlock]);
        ASSERT_TRUE(FlashKit::InitSystem(m_block.get(), kBlock));
        m_loader = FlashKit::Ptr<FlashKit::Loader>::Adopt(new FlashKit::Loader());
        auto* opener = new flashtest::MapOpener();
        opener->files["Flash/QBTV.swf"] = flashtest::MakeMovie(kMovie);
        m_loader->SetFileOpener(opener);
        // The loader has taken the opener by now, so the reference from new is given up and the
        // loader's keeps it alive.
        opener->Release();
        // Has to come before LoadMovie, which gets Flash/QBTV.swf from the opener's map through
        // this loader.
        CScaleformManager::SetLoader(m_loader.Get());
        ui.reset(CGameUI::LoadFromBytes(kDefinition, u32(std::strlen(kDefinition)), "tv.xml"));
        ASSERT_TRUE(ui);
        ui->LoadMovie("QBTV");
        u32 id = 0;
        ASSERT_TRUE(ui->GetMovieId("QBTV", &id));
        movie = CScaleformManager::FindMovie(id);
        header = static_cast<CGameUIHeader*>(ui->FindElement("QBTV", "Header"));
        ASSERT_TRUE(movie && header);
        Make(kChannel);
        // The game type is checked only after two frames of the session, index 1 being the channel
        // mode these tests need.
        Frames(2);
        ASSERT_EQ(CurrentGameType->GetTypeIndex(), 1);
    }
    // Taken down from the users to what they use: dialogs, then the movie, the UI that holds the
    // element, and the loader. The memory count is read last before ShutdownSystem, so whatever
    // still holds player memory at that point fails the test.
    void TearDown() override {
        CDialogManager::Destroy();
        ui->UnloadMovie("QBTV");
        ui.reset();
        CScaleformManager::SetLoader(nullptr);
        m_loader.Reset();
        EventManager::Instance().Dispatch();
        EXPECT_EQ(FlashKit::GetMemoryCounts().uBytesInUse, 0u) << "player memory left allocated";
        FlashKit::ShutdownSystem();
        SongSession::TearDown();
    }
    // The zero-length update carries out the requested change. Requests still waiting afterwards
    // are dropped, so a later Enter starts from its own request alone. The assertion ends this
    // helper, not the test that called it.
    void Enter(i32 index) {
        machine->RequestState(index);
        machine->Update(0.0f);
        machine->GetStates()->DropRequests();
        ASSERT_EQ(machine->GetCurrentIndex(), index);
    }
    // Runs one UI update with no time passing and hands over the calls written since the last
    // read. The log is emptied here, so an empty second Frame proves that nothing was sent again.
    Lines Frame() {
        ui->Update(0.0f);
        Lines out = MovieCallLog::Read(movie);
        MovieCallLog::Clear(movie);
        return out;
    }
    // Nothing in this fixture sets up a panel of that name. The tests need only a request that the
    // dialog manager holds for the given player.
    CDialogRequest* Dialog(u32 player) {
        CDialogRequest request;
        request.player = player;
        request.panel.Assign("NoSuchPanel");
        return CDialogManager::Get().ShowDialog(request);
    }

    std::unique_ptr<u8[]> m_block;
    FlashKit::Ptr<FlashKit::Loader> m_loader;
    std::unique_ptr<CGameUI> ui;
    // Borrowed, like the header below: both belong to the loaded UI and are not to be used after
    // TearDown unloads it.
    FlashKit::Movie* movie = nullptr;
    CGameUIHeader* header = nullptr;
};

TEST_F(GameUIHeaderTVTest, TheTVGlyphShowsOnlyWhileALiveChannelRestsBetweenSongs) {
    struct SCase {
        i32 state;
        bool setlist;
        bool shown;
    };
    // The order matters, since the header carries its state from case to case. Results writes kTV,
    // none-playing finds the glyph up and writes nothing, playing writes one clearHeader, idle has
    // nothing left to clear, and results with a set list stays empty.
    for (const SCase& c : {SCase{SongStates::kResults, false, true}, SCase{SongStates::kNonePlaying, false, true},
                           SCase{SongStates::kPlaying, false, false}, SCase{SongStates::kIdle, false, false},
                           SCase{SongStates::kResults, true, false}}) {
        SCOPED_TRACE(std::to_string(c.state) + (c.setlist ? " with a set list" : ""));
        typeHost.hasSetlist = c.setlist;
        Enter(c.state);
        // Read before the frame, because the update changes it and the expected calls depend on
        // where the glyph stood.
        const bool before = header->IsTVGlyphShown();
        const Lines calls = Frame();
        if (c.shown)
            EXPECT_EQ(calls, before ? Lines{} : kTV);
        else
            EXPECT_EQ(calls, before ? Lines{"header.clearHeader()"} : Lines{});
        EXPECT_EQ(header->IsTVGlyphShown(), c.shown);
        EXPECT_EQ(Frame(), Lines{}) << "nothing more while it stays";
    }
}

TEST_F(GameUIHeaderTVTest, TheTVGlyphGoesAsSoonAsAnyDialogOpens) {
    Enter(SongStates::kResults);
    EXPECT_EQ(Frame(), kTV);
    for (u32 player : {0u, 2u, 3u}) {
        SCOPED_TRACE(player);
        CDialogRequest* shown = Dialog(player);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(Frame(), Lines{"header.clearHeader()"});
        EXPECT_FALSE(header->IsTVGlyphShown());
        // Level -1 means no header holds the bar, so the glyph gave up its level along with its
        // picture.
        EXPECT_EQ(header->GetCurrentLevel(), -1);
        EXPECT_EQ(Frame(), Lines{}) << "not shown again while the dialog is up";
        // Closing takes effect with the manager's update, so the queue is checked to be empty
        // before the glyph is expected back. The next round relies on the glyph being up again.
        CDialogManager::Get().CloseAllDialogsForAllPlayers();
        CDialogManager::Get().Update(0.0f);
        ASSERT_EQ(CDialogManager::Get().GetTotalQueuedCount(), 0u);
        EXPECT_EQ(Frame(), kTV) << "back once it closed";
    }
}

// A menu's header above the TV glyph's level stays; the element still
// counts its TV glyph as shown, and takes the bar down when it goes.
TEST_F(GameUIHeaderTVTest, AHigherMenuHeaderKeepsTheTVGlyphOutButTheFlagIsSet) {
    CEventUIHeaderActivated menu;
    menu.m_uKind = 5;
    menu.m_tHeader.AddItem("Header_Back", "", 0);
    // The payload is a local of this test, and the dispatch on the next line delivers it while it
    // still exists.
    EventManager::Instance().Post(CEventName("EVENT_UI_HEADER_ACTIVATED"), SEventArg::Payload(&menu, kEventArgPayload2));
    EventManager::Instance().Dispatch();
    // Drops whatever the menu's header wrote, so that the next Frame shows only the effect of the
    // state change.
    Frame();
    Enter(SongStates::kNonePlaying);
    EXPECT_EQ(Frame(), Lines{});
    EXPECT_TRUE(header->IsTVGlyphShown());
    EXPECT_EQ(header->GetCurrentLevel(), 5);
    Enter(SongStates::kPlaying);
    // The single clear also removes the menu's header, as the level falls from 5 to -1.
    EXPECT_EQ(Frame(), Lines{"header.clearHeader()"});
    EXPECT_EQ(header->GetCurrentLevel(), -1);
}

}  // namespace
