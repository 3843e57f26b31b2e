// The song, track-detail and extended dialog data, the shop's purchase
// confirmation and the dialog sounds, through the real dialog manager: the
// templates are read from a dialog file that names the classes, and the
// movie's panel writes down the data object each call hands it.
#include "core/event/event_manager.h"
#include "game/config/track_listing.h"
#include "game/payload/content_handle.h"
#include "game/payload/content_location.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "progression/setlists/festival_manager.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/storage/asset_fixture.h"
#include "ui/dialogs/dialog_audio_data.h"
#include "ui/dialogs/purchase_confirm_dialog.h"
#include "ui/dialogs/song_dialog_data.h"
#include "ui/flash/data_binders.h"
#include "ui/menus/dialog_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace FlashKit;

namespace {

// The panel writes "function(args)" into root.calls; an object is written
// with its class and the members it holds in the order they were added,
// less those every dialog's data object has.
const char* const kMovie = R"JS(
root.calls = [];
var kBase = {PanelName: 1, TitleText: 1, MessageText: 1, ImageURL: 1, DialogOptions: 1, kind: 1};
function show(v) {
  if (v instanceof UInt) return 'UInt ' + v.value;
  if (v instanceof Int) return 'Int ' + v.value;
  if (typeof v === 'string') return '"' + v + '"';
  if (v === null) return 'null';
  if (v === undefined) return 'undefined';
  if (typeof v !== 'object') return String(v);
  var parts = [];
  Object.keys(v).forEach(function (k) { if (!kBase[k]) parts.push(k + '=' + show(v[k])); });
  return (v.kind || 'Object') + '{' + parts.join(', ') + '}';
}
root.dialog = root.addChild(new Sprite());
['populateDialog', 'activateDialog', 'updateDialog', 'highlightOption', 'deactivateDialog',
 'populateDialogInfo'].forEach(function (f) {
  root.dialog[f] = function () {
    var args = Array.prototype.slice.call(arguments);
    if (f === 'populateDialog') args = args.slice(0, 1);  // the data object
    if (f === 'updateDialog' || f === 'highlightOption') args = [];
    root.calls.push(f + '(' + args.map(show).join(', ') + ')');
  };
});
defineClass('tdg.common.dialog.DialogData', function DialogData() { this.kind = 'Data'; });
defineClass('tdg.test.PresetData', function PresetData() {
  this.kind = 'Preset';
  this.SubtitleText = 'STR_PRESET_SUBTITLE';
  this.IconURL = 'img://preset.png';
});
defineClass('tdg.common.dialog.DialogOption', function DialogOption() {});
defineClass('tdg.common.items.TrackDetailItem', function TrackDetailItem() { this.kind = 'TrackDetailItem'; });
defineClass('tdg.qbtv.objects.ShopPurchaseInfo', function PurchaseInfo() { this.kind = 'PurchaseInfo'; });
defineClass('tdg.common.callbacks.CommonCallbacks', function CommonCallbacks() {});
root.closed = function (p) { return root.dialog.AS_DialogClosed(p); };
)JS";

// This path ties the movie to the templates: SetUp loads the movie under it and Template writes it
// as the "Scaleform Movie", so the two uses must stay the same string.
const char* const kMovieFile = "UI/Dialogs.swf";

// Writes one dialog element: the outer class is the dialog, the class nested in Data is what fills
// the panel's data object. The id serves twice, as the ID that GetDialog and requests look up and
// as the Panel value. The defaults suit a plain dialog; ExtendedDialog overrides the data object
// and ConfirmNoPanel the member.
std::string Template(const char* id, const char* dialogClass, const char* dataClass,
                     const char* dataObject = "tdg.common.dialog.DialogData", const char* member = "root.dialog") {
    // The first operand has to be a std::string, since two string literals or char pointers cannot
    // be joined with +.
    return std::string("<Class Type=\"") + dialogClass + "\"><Property Name=\"ID\">" + id +
           "</Property><Property Name=\"Data\"><Class Type=\"" + dataClass + "\">"
           "<Property Name=\"Scaleform Movie\">" + kMovieFile + "</Property>"
           "<Property Name=\"Scaleform Member\">" + member + "</Property>"
           "<Property Name=\"Panel\">" + id + "</Property>"
           "<Property Name=\"Data Object\">" + dataObject + "</Property>"
           "<Property Name=\"Option Objects\"><Value>tdg.common.dialog.DialogOption</Value>"
           "<Value>tdg.common.dialog.DialogOption</Value></Property>"
           "</Class></Property></Class>";
}

// The value goes in unescaped, so a text with markup characters would change the structure of the
// festival file.
std::string Property(const std::string& name, const std::string& value) {
    return "<Property Name=\"" + name + "\">" + value + "</Property>";
}

// Holds the movie kit as a member instead of a base, because the fixture below already derives
// from AssetTest. The wrappers open the inherited set-up, tear-down and load steps to that
// fixture.
class CKit final : public flashtest::KitFixture {
public:
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    Movie* LoadMovie(const std::string& script, const char* name) { return Load(script, name); }

private:
    // GoogleTest leaves the body pure virtual, so an empty one is needed before the kit can be
    // created as an ordinary object.
    void TestBody() override {}
};

// Records which of the given events fire, in delivery order. The delegates carry this object's
// address, so it has to stay in place until its destructor has unsubscribed them. Nothing appears
// in heard before the event manager dispatches.
class CSounds {
public:
    std::vector<std::string> heard;
    explicit CSounds(std::vector<std::string> names) : m_names(std::move(names)) {
        // The index goes along as the subscription's context; it is how the one shared handler
        // tells the events apart.
        for (u32 i = 0; i < m_names.size(); ++i)
            EventManager::Instance().Subscribe(m_names[i].c_str(), EventDelegate(this, &CSounds::On), i);
    }
    ~CSounds() {
        // Unsubscribing needs a delegate equal to the subscribed one, hence the same object and
        // method again.
        for (const std::string& n : m_names)
            EventManager::Instance().Unsubscribe(n.c_str(), EventDelegate(this, &CSounds::On));
    }

private:
    // The context is the index given at subscription, so m_names must keep its order and size
    // afterwards. The other arguments are ignored.
    void On(u32 context, u32, u32, uptr) { heard.push_back(m_names[context]); }
    std::vector<std::string> m_names;
};

using Lines = std::vector<std::string>;

// Each test starts with a freshly loaded movie, dialog file and player, and shows dialogs through
// Show() or Populated(). Within one test the same panel data object is used again from dialog to
// dialog, so what an earlier show wrote is still there at the next; several tests build on that.
class SongDialogDataTest : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        kit.Start();
        // The event manager is shared by the whole test program and TearDown leaves it running, so
        // it is initialised just for the first test that needs it.
        if (!EventManager::Instance().IsInitialised()) { ASSERT_TRUE(EventManager::Instance().Init(nullptr)); }
        movie = kit.LoadMovie(kMovie, kMovieFile);
        ASSERT_TRUE(movie);
        // The id is kept because TearDown removes the movie from the manager by it.
        id = CScaleformManager::AddMovie(movie);
        // Five templates. ExtendedDialog names PresetData, whose objects start out with texts of
        // their own, and ConfirmNoPanel names a member the movie does not define.
        Write("UI/Dialogs/Songs.xml",
              "<Dialogs>" + Template("SongDialog", "CDialog", "CSongDialogData") +
                  Template("TrackDetailDialog", "CDialog", "CTrackDetailDialogData") +
                  Template("ExtendedDialog", "CDialog", "CExtendedDialogData", "tdg.test.PresetData") +
                  Template("ConfirmDialog", "CEShopFinalConfirmDialog", "CDialogScaleformData") +
                  Template("ConfirmNoPanel", "CEShopFinalConfirmDialog", "CDialogScaleformData",
                           "tdg.common.dialog.DialogData", "root.nowhere") +
                  "</Dialogs>");
        Write("UI/Dialogs/List.xml", "<Dialogs><Dialog>UI/Dialogs/Songs.xml</Dialog></Dialogs>");
        ASSERT_TRUE(CDialogManager::Get().LoadDialogList("UI/Dialogs/List.xml"));
        // No game object: the primary user is all ones.
        players = CGamePlayers::Create();
        // This id equals the primary user described above, which is what lets the dialog data find
        // the player. Tests that need the primary user to have no player add slot 0 again with
        // user 7.
        player = players->AddPlayer(0, 1u << kRoleGuitar, 0xFFFFFFFFu);
        ASSERT_TRUE(player);

        track.artist = "The Lanterns";
        track.trackname = "Night Drive";
        track.id = 1234;
        track.intensity = 4;
        // The band and festival texts are found through this setlist name, not through the artist:
        // the artist stays "The Lanterns" while the band reads "STR_LANTERNS", the act's own
        // property.
        track.parentSetlist = "setlist_lanterns";
    }
    // The singletons go first, then the movie. The dispatch delivers what is still queued while
    // the kit is up, so no event of this test reaches the next one.
    void TearDown() override {
        CDialogManager::Destroy();
        CGamePlayers::Destroy();
        CFestivalManager::Destroy();
        CScaleformManager::RemoveMovie(id);
        EventManager::Instance().Dispatch();
        kit.Stop();
        AssetTest::TearDown();
    }
    // Stores the file under a lower-case path, while the loads below ask for it in mixed case,
    // such as "UI/Dialogs/List.xml".
    void Write(std::string path, const std::string& text) {
        // The cast to unsigned char matters: tolower is undefined for a negative char value.
        for (char& c : path) c = char(std::tolower(static_cast<unsigned char>(c)));
        WriteFile(path, TextBytes(text));
    }
    // A festival file read into the real festival manager.
    void AddFestival(const std::string& path, const std::string& body) {
        // The fatal assertions here end just this helper; the calling test carries on, so its
        // later expectations can fail as a consequence.
        Write(path, "<Festival>" + body + "</Festival>");
        CFestivalFile* file = LoadFestival(path.c_str());
        ASSERT_TRUE(file);
        ASSERT_TRUE(CFestivalManager::Instance().AddFestival(file));
    }
    // Shows a request whose record is given and returns what the panel got.
    Lines Show(const char* templateName, const void* record) {
        // Clearing first limits the returned lines to the calls of this one show.
        MovieCallLog::Clear(movie);
        CDialogRequest request;
        request.panel = templateName;
        request.title = "STR_TITLE";
        // The record travels as an untyped pointer, so the compiler cannot check it: it has to be
        // the record type that the template's data class reads.
        request.record = record;
        request.AddOptionById(DialogOptions::kOk);
        // The request above is a local; the pointer that comes back from the manager is what
        // Close() needs later.
        shown = CDialogManager::Get().ShowDialog(request);
        // Dispatched before the log is read, so that panel calls made from event handlers are in
        // it too.
        EventManager::Instance().Dispatch();
        return MovieCallLog::Read(movie);
    }
    std::string Populated(const char* templateName, const void* record) {
        // The opening bracket is part of the prefix, which keeps "populateDialogInfo(" from
        // matching.
        for (const std::string& call : Show(templateName, record))
            if (call.rfind("populateDialog(", 0) == 0) return call;
        // A visible marker, so that a dialog that never filled its panel shows as such in the
        // failure text.
        return "<not populated>";
    }
    // The dialog shown closes; the panel reports it closed.
    void Close() {
        // Closing has two halves: the manager is asked to close, then the movie reports player 0's
        // dialog closed through AS_DialogClosed. The recording panel does not report by itself, so
        // leaving out the second half would leave the close unconfirmed when the next dialog is
        // shown.
        CDialogManager::Get().CloseDialog(shown);
        const Value player0 = Value::Int(0);
        movie->Invoke("root.closed", nullptr, &player0, 1);
        EventManager::Instance().Dispatch();
    }

    CKit kit;
    Movie* movie = nullptr;
    u32 id = 0;
    CGamePlayers* players = nullptr;
    CPlayer* player = nullptr;
    STrackRecord track;
    // Set by Show() and used by Close(). The fixture never deletes it.
    CDialogRequest* shown = nullptr;
};

TEST_F(SongDialogDataTest, TheDialogFileMakesEachClassByName) {
    CDialogManager& manager = CDialogManager::Get();
    // GetDialog takes the player as well, so the four classes are checked for players 0 to 3.
    for (i32 p = 0; p < 4; ++p) {
        CDialog* song = manager.GetDialog("SongDialog", p);
        CDialog* detail = manager.GetDialog("TrackDetailDialog", p);
        CDialog* extended = manager.GetDialog("ExtendedDialog", p);
        CDialog* confirm = manager.GetDialog("ConfirmDialog", p);
        ASSERT_TRUE(song && detail && extended && confirm) << "player " << p;
        EXPECT_EQ(song->renderData->GetTypeInfo(), &CSongDialogData::s_TypeInfo);
        EXPECT_EQ(detail->renderData->GetTypeInfo(), &CTrackDetailDialogData::s_TypeInfo);
        // The equality before this pins the exact class; this one checks that track detail data
        // also counts as song dialog data. IsKindOf compares by name hash.
        EXPECT_TRUE(detail->renderData->GetTypeInfo()->IsKindOf(CSongDialogData::s_TypeInfo.NameHash()));
        EXPECT_EQ(extended->renderData->GetTypeInfo(), &CExtendedDialogData::s_TypeInfo);
        EXPECT_EQ(confirm->GetTypeInfo(), &CEShopFinalConfirmDialog::s_TypeInfo);
        // A template without audio data gets the dialog sounds.
        ASSERT_TRUE(song->audioData);
        EXPECT_EQ(song->audioData->GetTypeInfo(), &CDialogEventAudioData::s_TypeInfo);
    }
}

// The record holds one score and rating per difficulty, and the player's current difficulty picks
// the pair.
TEST_F(SongDialogDataTest, ASongDialogShowsThePrimaryUsersFiguresAtTheirDifficultyAndTheBandsFestival) {
    // The act's setlist is "SETLIST_Lanterns" and the track's is "setlist_lanterns", so the match
    // has to ignore case.
    AddFestival("UI/Festivals/North.xml",
                "<Class Type=\"CFestival\">" + Property("Name", "STR_NORTH_FEST") + Property("Logo", "img/north.png") +
                    Property("Location", "STR_HARBOUR") + "</Class><Class Type=\"CAct\">" +
                    Property("Band", "STR_LANTERNS") + Property("Logo", "img/lanterns.png") +
                    Property("Setlist", "SETLIST_Lanterns") + "</Class>");
    SSongDialogRecord record;
    record.track = &track;
    // Distinct figures show which index was read: difficulty 4 gives 5000 and 5, difficulty 0
    // gives 1000 and 1.
    for (u32 d = 0; d < 5; ++d) {
        record.scores[d] = 1000 * (d + 1);
        record.ratings[d] = d + 1;
    }
    struct SCase {
        i32 difficulty;
        std::string members;
    };
    // The order goes down and up again on purpose of reuse: the data object still holds the
    // previous case's figures, so each show has to overwrite them.
    const SCase cases[] = {
        {4, "Score=UInt 5000, Difficulty=\"STR_VETERAN\", Rating=UInt 5"},
        {0, "Score=UInt 1000, Difficulty=\"STR_BEGINNER\", Rating=UInt 1"},
        {2, "Score=UInt 3000, Difficulty=\"STR_REGULAR\", Rating=UInt 3"},
    };
    for (const SCase& c : cases) {
        player->SetDifficulty(c.difficulty, true);
        // The members are listed in the order they were first added to the object, so changing the
        // order of the writes in the dialog data breaks this text.
        EXPECT_EQ(Populated("SongDialog", &record),
                  "populateDialog(Data{" + c.members +
                      ", Artist=\"The Lanterns\", BandName=\"STR_LANTERNS\", BandLogo=\"img/lanterns.png\", "
                      "FestivalName=\"STR_NORTH_FEST\", FestivalLogo=\"img/north.png\", "
                      "FestivalLocation=\"STR_HARBOUR\"})")
            << "difficulty " << c.difficulty;
        Close();
    }
}

TEST_F(SongDialogDataTest, ASongWhoseBandNoFestivalHoldsShowsEmptyBandAndFestivalTexts) {
    AddFestival("UI/Festivals/North.xml",
                "<Class Type=\"CFestival\">" + Property("Name", "STR_NORTH_FEST") + "</Class><Class Type=\"CAct\">" +
                    Property("Band", "STR_LANTERNS") + Property("Setlist", "setlist_lanterns") + "</Class>");
    // The scores and ratings are left alone in both records, which is why the expected text below
    // shows 0 for both at difficulty 1.
    SSongDialogRecord known;
    known.track = &track;
    STrackRecord other;
    other.artist = "Nobody";
    other.parentSetlist = "setlist_elsewhere";
    SSongDialogRecord unknown;
    unknown.track = &other;
    player->SetDifficulty(1, true);
    // Proves that the band was really written first. Without it, the empty texts below could not
    // show that an old band is replaced.
    ASSERT_NE(Populated("SongDialog", &known).find("BandName=\"STR_LANTERNS\""), std::string::npos);
    Close();
    // The same data object: the last song's band must not stay on it.
    EXPECT_EQ(Populated("SongDialog", &unknown),
              "populateDialog(Data{Score=UInt 0, Difficulty=\"STR_ROOKIE\", Rating=UInt 0, Artist=\"Nobody\", "
              "BandName=\"\", BandLogo=\"\", FestivalName=\"\", FestivalLogo=\"\", FestivalLocation=\"\"})");
}

// Three separate conditions each leave the object without song members: no record, no player for
// the primary user, and a difficulty of -1.
TEST_F(SongDialogDataTest, ASongDialogWritesNoSongMembersWithoutThePlayerItsDifficultyOrARecord) {
    SSongDialogRecord record;
    record.track = &track;
    struct SCase {
        const char* name;
        u32 user;  // the player's user id
        i32 difficulty;
        bool withRecord;
    };
    const SCase cases[] = {
        {"no record", 0xFFFFFFFFu, 3, false},
        {"another user's player", 7, 3, true},
        {"difficulty not set", 0xFFFFFFFFu, -1, true},
    };
    for (const SCase& c : cases) {
        // Adding to slot 0 again gives the player a new user id, so the pointer has to be fetched
        // anew for each case.
        player = players->AddPlayer(0, 1u << kRoleGuitar, c.user);
        ASSERT_TRUE(player);
        player->SetDifficulty(c.difficulty, true);
        // The data object is shared by the cases, so a member written by mistake in one would also
        // show up in the later ones.
        EXPECT_EQ(Populated("SongDialog", c.withRecord ? &record : nullptr), "populateDialog(Data{})") << c.name;
        Close();
    }
}

TEST_F(SongDialogDataTest, ATrackDetailDialogHandsThePanelOneItemOfThePlayedTrack) {
    player->SetDifficulty(4, true);  // not what the item shows
    STrackDetailRecord record;
    record.track = &track;
    record.crowdRating = 87;
    // Difficulty 3 comes out as "STR_ADVANCED" even though the player is set to 4, "STR_VETERAN":
    // the item describes the play in the record, not the present setting.
    record.difficulty = 3;
    record.score = 123456;
    // Set to a value found nowhere in the expected text, so it would stand out if it reached the
    // item.
    record.word = 99;
    record.leaderboardRank = 12;
    CFixedString<32> key;
    ASSERT_TRUE(ContentKeyName::Make(key, 3, 1234));
    CFixedString<260> location;
    ContentLocation::Build(location, 11, 1234, 0, key, 0);
    ASSERT_FALSE(location.IsEmpty());
    // Intensity, artist and title come from the track; difficulty, score, rank and crowd rating
    // come from the record.
    EXPECT_EQ(Populated("TrackDetailDialog", &record),
              std::string("populateDialog(Data{trackDetail=TrackDetailItem{m_sBandName=\"The Lanterns\", "
                          "m_sSongTitle=\"Night Drive\", m_sIcon=\"img://") +
                  location.c_str() +
                  "\", m_uIntensity=UInt 4, m_sDifficulty=\"STR_ADVANCED\", m_uScore=UInt 123456, "
                  "m_uLeaderboardRank=UInt 12, m_uCrowdRating=UInt 87}})");
}

TEST_F(SongDialogDataTest, ATrackDetailItemsDifficultyNameFollowsTheTable) {
    player->SetDifficulty(2, true);
    STrackDetailRecord record;
    record.track = &track;
    // Difficulty 3 is covered by the test above. From 5 on there is no name, and the item gets an
    // empty text.
    const std::pair<u32, const char*> cases[] = {
        {0, "STR_BEGINNER"}, {1, "STR_ROOKIE"}, {2, "STR_REGULAR"}, {4, "STR_VETERAN"}, {5, ""}, {7, ""},
    };
    for (const auto& [difficulty, name] : cases) {
        record.difficulty = difficulty;
        const std::string populated = Populated("TrackDetailDialog", &record);
        // The closing quote and comma are part of the search, so an empty name matches just an
        // empty value and not the start of a longer one.
        EXPECT_NE(populated.find(std::string("m_sDifficulty=\"") + name + "\","), std::string::npos)
            << difficulty << ": " << populated;
        Close();
    }
}

TEST_F(SongDialogDataTest, ATrackDetailDialogWithoutATrackOrTheDifficultyComponentAddsNoItem) {
    player->SetDifficulty(2, true);
    // The record exists but its track is not set, which is a different case from passing no
    // record.
    STrackDetailRecord noTrack;
    EXPECT_EQ(Populated("TrackDetailDialog", &noTrack), "populateDialog(Data{})");
    Close();
    STrackDetailRecord record;
    record.track = &track;
    // Slot 0 now belongs to user 7, so this second case has the track but no player to go with it.
    ASSERT_TRUE(players->AddPlayer(0, 1u << kRoleGuitar, 7));  // the primary user has no player
    EXPECT_EQ(Populated("TrackDetailDialog", &record), "populateDialog(Data{})");
    Close();
}

TEST_F(SongDialogDataTest, AnExtendedDialogSetsOnlyTheTextsItHas) {
    struct SCase {
        const char* name;
        const char* subtitle;
        const char* icon;
        bool withRecord;
        std::string members;
    };
    // The cases depend on their order. Each empty text leaves the value of an earlier case: "no
    // subtitle" still shows STR_SUB, "no icon" still shows other.png, and "no record" changes
    // neither.
    const SCase cases[] = {
        {"both", "STR_SUB", "img://icon.png", true, "SubtitleText=\"STR_SUB\", IconURL=\"img://icon.png\""},
        {"no subtitle", "", "img://other.png", true, "SubtitleText=\"STR_SUB\", IconURL=\"img://other.png\""},
        {"no icon", "STR_NEXT", "", true, "SubtitleText=\"STR_NEXT\", IconURL=\"img://other.png\""},
        {"no record", "STR_UNUSED", "img://unused.png", false,
         "SubtitleText=\"STR_NEXT\", IconURL=\"img://other.png\""},
    };
    // The data object starts with the movie's own texts.
    SExtendedDialogRecord empty;
    // An empty record is still a record; its empty texts must leave the movie's own values alone.
    EXPECT_EQ(Populated("ExtendedDialog", &empty),
              "populateDialog(Preset{SubtitleText=\"STR_PRESET_SUBTITLE\", IconURL=\"img://preset.png\"})");
    Close();
    for (const SCase& c : cases) {
        SExtendedDialogRecord record;
        record.subtitle = c.subtitle;
        record.iconUrl = c.icon;
        EXPECT_EQ(Populated("ExtendedDialog", c.withRecord ? &record : nullptr),
                  "populateDialog(Preset{" + c.members + "})")
            << c.name;
        Close();
    }
}

TEST_F(SongDialogDataTest, ThePurchaseConfirmationHandsThePanelAnEmptyPurchaseInfoAfterShowing) {
    // The purchase info goes out last, after the usual calls of a shown dialog. The brackets of
    // highlightOption and updateDialog are empty because the movie drops their arguments from the
    // log.
    EXPECT_EQ(Show("ConfirmDialog", nullptr), (Lines{"highlightOption()", "populateDialog(Data{})", "activateDialog()",
                                                     "updateDialog()", "populateDialogInfo(PurchaseInfo{})"}));
    Close();
    // A panel the movie does not have is not called, and nothing fails.
    EXPECT_EQ(Show("ConfirmNoPanel", nullptr), Lines{});
    // The request is still accepted although the panel received nothing.
    EXPECT_NE(shown, nullptr);
}

TEST_F(SongDialogDataTest, DialogsSoundWhenShownHiddenAndNavigated) {
    CSounds sounds({"EVENT_FE_MENU_POPUP", "EVENT_FE_MENU_POPUP_OFF", "EVENT_FE_MENU_NAV_UP",
                    "EVENT_FE_MENU_NAV_DOWN", "EVENT_FE_MENU_PROCEED", "EVENT_FE_MENU_BACK"});
    // Used by itself first, without a dialog, so that each input code can be checked alone.
    CDialogEventAudioData audio;
    // An empty list means silence: selecting and going back at once, and the codes 0, 3 and 9,
    // make no sound.
    const std::pair<i32, Lines> codes[] = {
        {SMenuInput::kPrevious, {"EVENT_FE_MENU_NAV_UP"}}, {SMenuInput::kNext, {"EVENT_FE_MENU_NAV_DOWN"}},
        {SMenuInput::kSelect, {"EVENT_FE_MENU_PROCEED"}},  {SMenuInput::kBack, {"EVENT_FE_MENU_BACK"}},
        {SMenuInput::kSelectAndBack, {}},                  {0, {}},
        {3, {}},                                           {9, {}},
    };
    for (const auto& [code, expected] : codes) {
        sounds.heard.clear();
        audio.OnNavigation(code);
        EventManager::Instance().Dispatch();
        EXPECT_EQ(sounds.heard, expected) << "code " << code;
    }
    // Through the manager: shown, moved down, chosen, hidden.
    sounds.heard.clear();
    CDialogRequest request;
    request.panel = "SongDialog";
    request.AddOptionById(DialogOptions::kOk);
    // A second option gives the move down somewhere to go from the default one.
    request.AddOptionById(DialogOptions::kCancel);
    request.defaultOption = DialogOptions::kOk;
    CDialogManager& manager = CDialogManager::Get();
    ASSERT_TRUE(manager.ShowDialog(request));
    // The recording panel does not report the end of its intro animation, so the test does it
    // before sending input.
    manager.OnDialogIntroFinished(0);
    manager.Update(0.016f);
    for (u32 code : {u32(SMenuInput::kNext), u32(SMenuInput::kSelect)}) {
        SMenuInput input;
        input.code = code;
        ASSERT_TRUE(manager.InjectInput(0, input));
        // One update per input, so the move is handled before the selection arrives.
        manager.Update(0.016f);
    }
    EventManager::Instance().Dispatch();
    // The closing sound comes from the choice itself, as nothing here calls CloseDialog. Events
    // are dispatched once at the end and arrive in the order they were raised.
    EXPECT_EQ(sounds.heard, (Lines{"EVENT_FE_MENU_POPUP", "EVENT_FE_MENU_NAV_DOWN", "EVENT_FE_MENU_PROCEED",
                                   "EVENT_FE_MENU_POPUP_OFF"}));
}

}  // namespace
