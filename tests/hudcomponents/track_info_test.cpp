// The channel watermark and the track-information component: the watermark
// shown and hidden by context, the track information enabled by the item's
// kind and song flag, the channel logo from the schedule, and the guide's
// breadcrumb trail, on a channel movie whose watermark keeps what it is told.
#include "channel/channel_features.h"
#include "core/service/service_registry.h"
#include "game/game.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "hud/components/track_info_component.h"
#include "tests/flash/kit_fixture.h"
#include "tests/hudcomponents/components_fixture.h"
#include "ui/flash/data_binders.h"

namespace {

using Strings = std::vector<std::string>;

// The watermark of the channel movie: each function can be made to fail
// (throw), and the breadcrumb trail is kept as the movie keeps it.
const char* const kChannelMovie = R"JS(
var w = root.addChild(new Sprite());
root.myWatermark = w;
w.fails = {};
w.trail = [];
w.trailShown = false;
function def(name, body) {
  w[name] = function (a, b, c) {
    if (w.fails[name]) throw new Error(name + ' failed');
    if (body) body(a, b, c);
  };
}
def('resetTrackInfo'); def('resetWatermark'); def('showWatermark'); def('hideWatermark');
def('enableTrackInfo'); def('disableTrackInfo'); def('showTrackInfo'); def('hideTrackInfo');
def('setTrackInfo', function (t, a, p) { w.title = t; w.artist = a; w.permission = p; });
def('setChannelInfo', function (id, path) { w.channel = id; w.image = path; });
def('pushBreadcrumb', function (t) { w.trail.push(t); });
def('popBreadcrumb', function (t) {
  var i = w.trail.lastIndexOf(t);
  if (i >= 0) w.trail.splice(i, 1);
});
def('showBreadcrumb', function () { w.trailShown = true; });
def('hideBreadcrumb', function () { w.trailShown = false; });
)JS";

// ProgrammeSession takes a plain function pointer, which cannot reach fixture members, so the
// record and its flag live at namespace scope. SetUp resets both, or one test's item would show up
// in the next.
SProgrammeSessionRecord g_record;
bool g_hasRecord = false;
bool Query(SProgrammeSessionRecord& out) {
    if (!g_hasRecord) return false;
    out = g_record;
    return true;
}

// Tests act through posted events or directly on the widget, then look at two kinds of evidence:
// the journal gives the order and arguments of the calls made into the movie, and the script's
// variables give the state those calls left behind.
class TrackInfo : public HUDComponentsTest {
protected:
    void SetUp() override {
        HUDComponentsTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // checked here before anything is built on the base fixture.
        if (HasFatalFailure()) return;
        concert.SetTypeIndex(1);  // the channel mode
        g_hasRecord = false;
        g_record = SProgrammeSessionRecord();
        ProgrammeSession::SetQuery(&Query);
        m_ownedSchedule = std::make_unique<CSchedule>();
        m_schedule = m_ownedSchedule.get();
        // RegisterFeature is given the address of an interface pointer. Going through r converts
        // the schedule to IRegistered first; the address of m_schedule itself would skip that
        // conversion.
        IRegistered* r = m_schedule;
        ASSERT_EQ(m_registry.RegisterFeature(CSchedule::kKey, &r), 1u);
        m_channelJournal = FlashKit::Ptr<CJournalLines>::Adopt(new CJournalLines());
    }
    void TearDown() override {
        // The id is 0 when a test loaded no movie or has already removed it. The front end lets go
        // of the movie before the fixture drops its own reference.
        if (m_uChannelMovie) CScaleformManager::RemoveMovie(m_uChannelMovie);
        m_channelMovie.Reset();
        m_channelJournal.Reset();
        ProgrammeSession::SetQuery(nullptr);
        HUDComponentsTest::TearDown();
    }

    // The channel movie loaded and added to the front end's movies.
    void LoadChannelMovie() {
        // The movie is written to disk and then opened by the widget's own file name, so the path
        // here and kMovieFile have to lead to the same file.
        WriteFile("flash/output/qbtv.swf", flashtest::MakeMovie(kChannelMovie));
        FlashKit::Ptr<FlashKit::MovieDef> def =
            FlashKit::Ptr<FlashKit::MovieDef>::Adopt(m_movies->GetLoader()->CreateMovie(CWatermarkWidget::kMovieFile));
        ASSERT_TRUE(def) << m_movies->GetLoader()->GetLastError();
        m_channelMovie = FlashKit::Ptr<FlashKit::Movie>::Adopt(def->CreateInstance(FlashKit::MovieDef::MemoryParams(), true));
        ASSERT_TRUE(m_channelMovie);
        // The journal is attached before the movie is added to the manager, so calls are recorded
        // from the moment the front end can reach the movie.
        m_channelMovie->SetJournal(m_channelJournal.Get());
        m_uChannelMovie = CScaleformManager::AddMovie(m_channelMovie.Get());
    }
    // Channel movie loaded, HUD activated in the channel mode.
    void Start() {
        // The movie has to be there before the HUD is activated, because activation is what binds
        // the widget to the watermark. Clearing the journal afterwards drops the calls made by
        // that binding, so a test starts from an empty list.
        LoadChannelMovie();
        Activate();
        m_channelJournal->Clear();
    }
    CHUDTrackInfoComponent& Info() { return *static_cast<CHUDTrackInfoComponent*>(hud->GetTrackInfoComponent()); }
    CWatermarkWidget& Widget() { return Info().GetWidget(); }
    // The watermark's calls since the last clear, without their results.
    Strings Calls() {
        // An entry such as "myWatermark.showWatermark()" followed by " -> " and a result is cut
        // down to "showWatermark()"; the prefix is 12 characters long. Calling rfind with position
        // 0 can match at the front alone, which makes it a prefix test, used the same way in the
        // tests below. Reading also empties the journal, so a bare Calls() serves to discard what
        // came before.
        Strings out;
        for (std::string c : m_channelJournal->Calls()) {
            if (c.rfind("myWatermark.", 0) == 0) c = c.substr(12);
            const size_t result = c.find(" -> ");
            if (result != std::string::npos) c = c.substr(0, result);
            out.push_back(c);
        }
        m_channelJournal->Clear();
        return out;
    }
    FlashKit::Value ReadMovie(const char* path) {
        FlashKit::Value v;
        m_channelMovie->GetVariable(&v, path);
        return v;
    }
    // The value read back refers to the script's own object, so setting a member on it changes
    // what the movie's functions see on their next call. The journal is cleared too, which means
    // that calls not yet read are lost here.
    void Fail(const char* fn, bool on = true) {
        FlashKit::Value fails = ReadMovie("_root.myWatermark.fails");
        fails.SetMember(fn, FlashKit::Value(on));
        m_channelJournal->Clear();
    }
    Strings Trail() {
        FlashKit::Value trail = ReadMovie("_root.myWatermark.trail");
        Strings out;
        for (u32 i = 0; i < trail.GetArraySize(); ++i) {
            FlashKit::Value e;
            trail.GetElement(i, &e);
            out.push_back(e.GetString());
        }
        return out;
    }
    // Fills the session record that Query hands out and does nothing else: the component takes no
    // notice until an event makes it ask. Kind 0 with programme 1 is the combination that lets a
    // song begin show the watermark. Item 20 gets "Title 20" and "Artist 20", which the expected
    // calls spell out.
    static void PlayItem(i32 id, const char* kind = "song", i32 songFlag = 1) {
        g_hasRecord = true;
        g_record.m_iKind = 0;
        g_record.m_iProgramme = 1;
        g_record.m_track.m_iId = id;
        g_record.m_track.m_szTitle.Assign(("Title " + std::to_string(id)).c_str());
        g_record.m_track.m_szArtist.Assign(("Artist " + std::to_string(id)).c_str());
        g_record.m_track.m_szKind.Assign(kind);
        g_record.m_track.m_iSongFlag = songFlag;
    }
    static SProgrammeTrackInfo Track(i32 id, const char* kind, i32 songFlag) {
        SProgrammeTrackInfo t;
        t.m_iId = id;
        t.m_szTitle.Assign("T");
        t.m_szArtist.Assign("A");
        t.m_szKind.Assign(kind);
        t.m_iSongFlag = songFlag;
        return t;
    }
    void SongBegin(bool trackInfo = true) {
        CEventDataSongBegin song;
        // The tests use m_bStageSong as the song's track-information flag; when it is false, a
        // song begin leaves the watermark alone.
        song.m_bStageSong = trackInfo;
        PostPayload("EVENT_SONG_BEGIN", song);
    }
    void ChannelChanged(i32 channel) {
        CEventDataChannelChangeCompleted done;
        done.m_iChannel = channel;
        PostPayload("EVENT_QBTV_CHANNEL_CHANGE_COMPLETED", done);
    }
    // The flag does not concern this breadcrumb but the next event of the same kind, show or hide,
    // which is then passed over. An empty first or second text leaves the trail unchanged.
    void Breadcrumb(const char* event, const char* first, const char* text, bool skip = false) {
        CMenuBreadcrumbEventData crumb;
        crumb.header.Assign(first);
        crumb.text.Assign(text);
        crumb.flag = skip ? 1 : 0;
        PostPayload(event, crumb);
    }
    void Push(const char* text, bool skip = false) { Breadcrumb("EVENT_QBTV_MENU_SHOW_BREADCRUMB", "Guide", text, skip); }
    void Pop(const char* text, bool skip = false) { Breadcrumb("EVENT_QBTV_MENU_HIDE_BREADCRUMB", "Guide", text, skip); }

    // The registry does not own its features: the schedule outlives it.
    std::unique_ptr<CSchedule> m_ownedSchedule;
    ServiceRegistry m_registry;
    CSchedule* m_schedule = nullptr;
    FlashKit::Ptr<FlashKit::Movie> m_channelMovie;
    FlashKit::Ptr<CJournalLines> m_channelJournal;
    u32 m_uChannelMovie = 0;
};

}  // namespace

// ------------------------------------------------------------ the widget

TEST_F(TrackInfo, TheTrackInformationIsEnabledByKindSongFlagAndTheCaller) {
    Start();
    struct SCase {
        const char* kind;
        i32 songFlag;
        bool disable;
        bool enabled;
    };
    // A song is enabled even with flag 0, results need the flag to be exactly 1 (0 and 2 both
    // fail), and a sting is disabled with flag 1. Upper and lower case are treated alike:
    // "Results" with flag 0 would otherwise pass as an ordinary kind. The caller's disable
    // argument wins over a kind and flag that would pass.
    const SCase cases[] = {
        {"song", 0, false, true},     {"sting", 1, false, false}, {"STING", 1, false, false},
        {"results", 1, false, true},  {"Results", 0, false, false}, {"results", 2, false, false},
        {"song", 1, true, false},     {"results", 1, true, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " flag " + std::to_string(c.songFlag) + (c.disable ? " disabled" : ""));
        Widget().SetTrackInfo(Track(5, c.kind, c.songFlag), c.disable, true);
        EXPECT_EQ(Calls(), (Strings{"setTrackInfo(String \"T\", String \"A\", Boolean true)",
                                    c.enabled ? "enableTrackInfo()" : "disableTrackInfo()"}));
        EXPECT_EQ(Widget().IsTrackInfoEnabled(), c.enabled);
    }
    // A failed call counts as the other outcome.
    Fail("enableTrackInfo");
    Widget().SetTrackInfo(Track(5, "song", 1), false, false);
    EXPECT_FALSE(Widget().IsTrackInfoEnabled());
    // The last argument arrives in the movie as the permission. It is set by setTrackInfo, a
    // separate call that succeeds even though enableTrackInfo throws.
    EXPECT_EQ(ReadMovie("_root.myWatermark.permission").GetBool(), false);
}

TEST_F(TrackInfo, TheTrackChangesOnlyWhenTheIdentifierDoes) {
    Start();
    Widget().SetTrackInfo(Track(7, "song", 1), false, true);
    EXPECT_TRUE(Widget().IsTrackChanged());
    EXPECT_EQ(Widget().GetLastTrackId(), 7);
    Widget().SetTrackInfo(Track(7, "song", 1), false, true);
    EXPECT_FALSE(Widget().IsTrackChanged()) << "the same record again is no change";
    Widget().SetTrackInfo(Track(8, "song", 1), false, true);
    EXPECT_TRUE(Widget().IsTrackChanged());
    // Deactivating returns the widget to its defaults: the identifier goes back to -1, so item 8
    // would count as a change again, and the track information counts as enabled until a record
    // says otherwise.
    Widget().Deactivate();
    EXPECT_EQ(Widget().GetLastTrackId(), -1);
    EXPECT_FALSE(Widget().IsTrackChanged());
    EXPECT_TRUE(Widget().IsTrackInfoEnabled());
    EXPECT_FALSE(Widget().IsReady());
}

TEST_F(TrackInfo, ResetShowsTheWatermarkAtOnceAndAFailedCallKeepsTheShownFlag) {
    Start();
    Widget().Reset();
    // No HUD update runs between Reset and this check, so the fade must have jumped to its end
    // value instead of moving there over time.
    EXPECT_EQ(Widget().GetFade().m_fValue, 1.0f);
    EXPECT_EQ(Widget().GetFadeState(), CHUDFadeTimer::kSettled);
    EXPECT_TRUE(Widget().IsWatermarkShown());
    EXPECT_EQ(Calls(), Strings{"showWatermark()"});
    Fail("hideWatermark");
    // The fade state and the shown flag are kept apart. The fade goes to hidden whatever the movie
    // does, while the flag follows the call's outcome and stays true when hideWatermark throws.
    // The second attempt, with the failure lifted, clears it.
    Widget().Hide(true);
    EXPECT_TRUE(Widget().IsWatermarkShown());
    EXPECT_EQ(Widget().GetFadeState(), CHUDFadeTimer::kHidden);
    Fail("hideWatermark", false);
    Widget().Hide(true);
    EXPECT_FALSE(Widget().IsWatermarkShown());
    Widget().Reset();
    Calls();
    Widget().Deactivate();
    EXPECT_EQ(Calls(), Strings{"resetWatermark()"});
    EXPECT_FALSE(Widget().IsWatermarkShown());
    EXPECT_EQ(Widget().GetFadeState(), CHUDFadeTimer::kNeverShown);
}

TEST_F(TrackInfo, WithoutTheChannelMovieNothingIsCalledButTheFadeStillMoves) {
    Activate();  // no channel movie loaded
    EXPECT_FALSE(Widget().IsReady());
    Widget().Reset();
    EXPECT_EQ(Widget().GetFadeState(), CHUDFadeTimer::kSettled);
    EXPECT_FALSE(Widget().IsWatermarkShown());
    // A sting with flag 1 would disable the track information if the movie were there. Without it
    // the record does not touch the flag, which keeps its default of true.
    Widget().SetTrackInfo(Track(3, "sting", 1), false, true);
    EXPECT_TRUE(Widget().IsTrackInfoEnabled()) << "kept while not ready";
    m_schedule->SetLogoReferences(4, 1, 2);
    Widget().SetChannel(4);
    Widget().Hide(true);
    EXPECT_EQ(Widget().GetFadeState(), CHUDFadeTimer::kHidden);
    // Loaded later, the next activation binds the watermark.
    LoadChannelMovie();
    // The HUD is already active at this point, so it is taken down and brought up again to get an
    // activation that can find the movie.
    hud->Deactivate();
    hud->Activate();
    EXPECT_TRUE(Widget().IsReady());
    EXPECT_EQ(Calls(), Strings{"resetTrackInfo()"});
}

TEST_F(TrackInfo, AChannelMovieLoadedAgainIsBoundByTheNextActivation) {
    Start();
    ASSERT_TRUE(Widget().IsReady());
    // Leaving the channel drops its movie; the HUD never deactivates this
    // component, so the widget still holds the old movie's watermark.
    hud->Deactivate();
    // The id is zeroed so that TearDown does not remove the same movie a second time. Once the
    // fixture's reference is gone too, the widget has to report that it is not ready, although
    // nothing told it to let go of the old watermark.
    CScaleformManager::RemoveMovie(m_uChannelMovie);
    m_uChannelMovie = 0;
    m_channelMovie.Reset();
    EXPECT_FALSE(Widget().IsReady());
    LoadChannelMovie();
    hud->Activate();
    EXPECT_TRUE(Widget().IsReady());
    EXPECT_EQ(Calls(), Strings{"resetTrackInfo()"});
    Widget().Reset();
    EXPECT_TRUE(Widget().IsWatermarkShown());
}

TEST_F(TrackInfo, TheChannelLogoComesFromTheScheduleAndChannel33HidesTheWatermark) {
    Start();
    // The first reference, 41, ends up in the path of the normal logo as r41 and the second, 42,
    // in that of the rivals logo as r42. The channel number appears both as a folder and in the
    // key name.
    m_schedule->SetLogoReferences(12, 41, 42);
    Widget().SetChannel(12);
    EXPECT_EQ(Calls(), Strings{"setChannelInfo(Int 12, String "
                               "\"img:///streamed_data/assets/channels/12/art/v1/r41/ios/logo.img?keyname=f12\")"});
    EXPECT_EQ(ReadMovie("_root.myWatermark.channel").GetNumeric(), 12.0);
    // While the game's channel logo flag is set, the channel's second logo
    // (its rivals logo); cleared, the first again.
    ASSERT_EQ(CGame::GetInstance(), nullptr);
    Pointer<CGame> game = CGame::Create();
    CGame::SetInstance(game.Get());
    game->SetChannelLogoFlag();
    Widget().SetChannel(12);
    game->ClearChannelLogoFlag();
    Widget().SetChannel(12);
    // The instance pointer is cleared before the game is released, or the global would be left
    // pointing at a destroyed object.
    CGame::SetInstance(nullptr);
    game.Reset();
    EXPECT_EQ(Calls(), (Strings{"setChannelInfo(Int 12, String "
                                "\"img:///streamed_data/assets/channels/12/art/v1/r42/ios/rivals.img?keyname=f12\")",
                                "setChannelInfo(Int 12, String "
                                "\"img:///streamed_data/assets/channels/12/art/v1/r41/ios/logo.img?keyname=f12\")"}));
    Widget().SetChannel(13);  // not in the schedule
    EXPECT_TRUE(Calls().empty());
    Widget().Reset();
    Calls();
    // For the hidden channel the path is ignored: the watermark is hidden and no setChannelInfo
    // call is made, even though an image was given.
    Widget().SetChannelInfo(CWatermarkWidget::kHiddenChannel, "img://any");
    EXPECT_EQ(Calls(), Strings{"hideWatermark()"});
    EXPECT_FALSE(Widget().IsWatermarkShown());
    // A null path is passed on to the movie as Null, so the channel number still arrives without a
    // logo.
    Widget().SetChannelInfo(9, nullptr);
    EXPECT_EQ(Calls(), Strings{"setChannelInfo(Int 9, Null)"});
}

// ------------------------------------------------------------ the component

TEST_F(TrackInfo, EveryActivationSubscribesOnceAndOutsideTheChannelModeNone) {
    // With type index 0 the HUD comes up outside the channel mode. The movie is loaded all the
    // same, so an empty call list here means that nobody listened, not that there was nothing to
    // call.
    concert.SetTypeIndex(0);
    LoadChannelMovie();
    Activate();
    EXPECT_FALSE(Info().IsSubscribed());
    PostNothing("EVENT_QBTV_SHOW_PREMIUM");
    EXPECT_TRUE(Calls().empty());
    hud->Deactivate();
    concert.SetTypeIndex(1);
    // Each round is another chance to subscribe. If the component subscribed anew every time, the
    // premium event below would produce three setChannelInfo calls instead of one. Shutdown is
    // what finally ends the subscription.
    for (int i = 0; i < 3; ++i) {
        hud->Activate();
        hud->Deactivate();  // the HUD system never deactivates this one
    }
    EXPECT_TRUE(Info().IsSubscribed());
    Calls();
    PostNothing("EVENT_QBTV_SHOW_PREMIUM");
    EXPECT_EQ(Calls(), Strings{"setChannelInfo(Int -2, Null)"}) << "one handler, however many activations";
    hud->Shutdown();
    PostNothing("EVENT_QBTV_SHOW_PREMIUM");
    EXPECT_TRUE(Calls().empty());
}

TEST_F(TrackInfo, ASongBeginShowsTheWatermarkByContext) {
    Start();
    struct SCase {
        const char* what;
        bool record;
        i32 kind;
        i32 programme;
        bool trackInfoFlag;
        bool shown;
    };
    const SCase cases[] = {
        {"a programme item", true, 0, 1, true, true},
        {"no session record", false, 0, 1, true, false},
        {"no programme item (kind 2)", true, 2, 1, true, false},
        {"programme flag not 1", true, 0, 0, true, false},
        {"the song's track-info flag clear", true, 0, 1, false, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        Widget().Hide(true);
        Calls();
        // PlayItem sets up a record that would show the watermark, and the lines after it then
        // spoil at most one condition. They have to come second, because PlayItem itself sets the
        // record flag, the kind and the programme.
        PlayItem(20);
        g_hasRecord = c.record;
        g_record.m_iKind = c.kind;
        g_record.m_iProgramme = c.programme;
        SongBegin(c.trackInfoFlag);
        EXPECT_EQ(Widget().IsOnScreen(), c.shown);
        const Strings calls = Calls();
        if (c.shown)
            EXPECT_EQ(calls, (Strings{"setTrackInfo(String \"Title 20\", String \"Artist 20\", Boolean true)",
                                      "enableTrackInfo()", "showWatermark()", "showTrackInfo()"}));
        else
            EXPECT_TRUE(calls.empty());
    }
}

TEST_F(TrackInfo, ANewTrackOnScreenIsReShownAndTheSameOneIsNot) {
    Start();
    PlayItem(1);
    SongBegin();
    EXPECT_TRUE(Widget().IsTrackInfoShown());
    Calls();
    PlayItem(2);
    SongBegin();
    // The hide and the first show are the re-show of a changed track; the last show is the one
    // that every song begin in this test ends with, as the unchanged item below confirms. The
    // re-show also uses up the changed flag, which is why it reads false afterwards.
    EXPECT_EQ(Calls(), (Strings{"setTrackInfo(String \"Title 2\", String \"Artist 2\", Boolean true)",
                                "enableTrackInfo()", "hideTrackInfo()", "showTrackInfo()", "showTrackInfo()"}));
    EXPECT_FALSE(Widget().IsTrackChanged());
    SongBegin();  // the same item again: no hide and re-show
    EXPECT_EQ(Calls(), (Strings{"setTrackInfo(String \"Title 2\", String \"Artist 2\", Boolean true)",
                                "enableTrackInfo()", "showTrackInfo()"}));
}

TEST_F(TrackInfo, TheGuideDisablesTheTrackInfoAndLeavingItRestoresIt) {
    Start();
    PlayItem(3);
    SongBegin();
    Calls();
    PostNothing("EVENT_QBTV_MENU_GUIDE_ENTERED");
    EXPECT_EQ(Calls(), Strings{"disableTrackInfo()"});
    EXPECT_FALSE(Info().IsActive());
    EXPECT_TRUE(Info().IsGuideOpen());
    SongBegin();  // while the guide is open: disabled, not shown
    EXPECT_EQ(Calls(), (Strings{"setTrackInfo(String \"Title 3\", String \"Artist 3\", Boolean true)",
                                "disableTrackInfo()"}));
    PostNothing("EVENT_QBTV_MENU_GUIDE_EXITED");
    // Leaving the guide sends the item again, then enables the track information once more and
    // hides the breadcrumb trail. There is no showWatermark() because opening the guide did not
    // hide the watermark.
    EXPECT_EQ(Calls(), (Strings{"setTrackInfo(String \"Title 3\", String \"Artist 3\", Boolean true)",
                                "enableTrackInfo()", "showTrackInfo()", "enableTrackInfo()", "hideBreadcrumb()"}));
    EXPECT_TRUE(Info().IsActive());
    EXPECT_FALSE(Info().IsGuideOpen());
}

TEST_F(TrackInfo, BreadcrumbsFollowTheGuideAndASkipFlagPassesOverTheNextOfItsKindOnly) {
    Start();
    Push("Channels");  // guide closed: nothing pushed
    EXPECT_TRUE(Trail().empty());
    PostNothing("EVENT_QBTV_MENU_GUIDE_ENTERED");
    Push("Channels");
    // "Rock" is pushed and arms the skip, "Skipped" uses it up, and "Metal" is pushed again as
    // normal. One flag therefore costs exactly one later push.
    Push("Rock", true);  // pushed; the next push is passed over
    Push("Skipped");
    Push("Metal");
    EXPECT_EQ(Trail(), (Strings{"Channels", "Rock", "Metal"}));
    EXPECT_TRUE(ReadMovie("_root.myWatermark.trailShown").GetBool());
    Breadcrumb("EVENT_QBTV_MENU_SHOW_BREADCRUMB", "", "NoFirst");  // an empty text changes nothing
    Breadcrumb("EVENT_QBTV_MENU_SHOW_BREADCRUMB", "Guide", "", true);  // ... but the skip flag
    EXPECT_TRUE(Info().IsSkipShowBreadcrumb());
    Push("Skipped too");
    EXPECT_FALSE(Info().IsSkipShowBreadcrumb());
    // Shows and hides have separate skip flags. "Metal" is removed and arms the one for hides, the
    // first pop of "Rock" is swallowed by it, and the second removes "Rock", leaving "Channels".
    Pop("Metal", true);  // popped; the next pop is passed over
    Pop("Rock");
    Pop("Rock");
    EXPECT_EQ(Trail(), (Strings{"Channels"}));
    PostNothing("EVENT_QBTV_MENU_GUIDE_EXITED");
    EXPECT_FALSE(ReadMovie("_root.myWatermark.trailShown").GetBool());
    Pop("Channels");  // the guide closed: leaving a menu still pops by text
    EXPECT_TRUE(Trail().empty());
    PostNothing("EVENT_QBTV_MENU_HIDE_BREADCRUMB");  // no payload counts as empty
    EXPECT_FALSE(Info().IsSkipHideBreadcrumb());
}

TEST_F(TrackInfo, AChannelChangeHidesThenShowsTheNewChannelAndItsItem) {
    Start();
    m_schedule->SetLogoReferences(6, 2, 3);
    PlayItem(4);
    SongBegin();
    Calls();
    // The request hides at once, the track information before the watermark, without waiting for
    // the new channel. Completion then shows the watermark before it sends the logo of channel 6.
    PostNothing("EVENT_QBTV_CHANNEL_CHANGE_REQUESTED");
    EXPECT_EQ(Calls(), (Strings{"hideTrackInfo()", "hideWatermark()"}));
    EXPECT_FALSE(Widget().IsOnScreen());
    ChannelChanged(6);
    const Strings calls = Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "showWatermark()");
    EXPECT_EQ(calls[1].rfind("setChannelInfo(Int 6, String \"img://", 0), 0u) << calls[1];
    EXPECT_TRUE(Widget().IsOnScreen());
    EXPECT_TRUE(Widget().IsTrackInfoShown());
    // The premium show's end goes back to the schedule's current channel.
    m_schedule->SetCurrentChannel(6);
    PostNothing("EVENT_QBTV_PREMIUM_SHOW_STARTED");
    EXPECT_EQ(Calls(), (Strings{"hideTrackInfo()", "setChannelInfo(Int -2, Null)"}));
    PostNothing("EVENT_QBTV_HIDE_PREMIUM");
    EXPECT_TRUE(Calls().empty()) << "the premium show is still on";
    // A completion without its payload keeps the channel shown and still
    // ends the guide and the premium-since-change state.
    PostNothing("EVENT_QBTV_MENU_GUIDE_ENTERED");
    Calls();
    PostNothing("EVENT_QBTV_CHANNEL_CHANGE_COMPLETED");
    EXPECT_FALSE(Info().IsGuideOpen());
    EXPECT_FALSE(Info().IsPremiumSinceChannelChange());
    const Strings bare = Calls();
    ASSERT_FALSE(bare.empty());
    for (const std::string& c : bare) EXPECT_NE(c.rfind("setChannelInfo", 0), 0u) << c;
}

TEST_F(TrackInfo, AfterAnOnDemandSongTheNextChannelChangeKeepsTheWatermark) {
    Start();
    m_schedule->SetLogoReferences(6, 2, 3);
    m_schedule->SetCurrentChannel(6);
    PlayItem(4);
    PostNothing("EVENT_GAMEMODE_QBTV_ONDEMAND_STARTED");
    EXPECT_TRUE(Info().IsOnDemand());
    EXPECT_EQ(Calls(), Strings{"setChannelInfo(Int -3, Null)"});
    PostNothing("EVENT_GAMEMODE_QBTV_ONDEMAND_ENDED");
    EXPECT_TRUE(Info().IsAfterOnDemand());
    EXPECT_FALSE(Info().IsOnDemand());
    const Strings ended = Calls();
    ASSERT_EQ(ended.size(), 3u);
    EXPECT_EQ(ended[0], "showWatermark()");
    EXPECT_EQ(ended[1], "hideTrackInfo()");
    EXPECT_EQ(ended[2].rfind("setChannelInfo(Int 6, ", 0), 0u) << ended[2];
    // In the state after an on-demand song, the request that normally hides both parts does
    // nothing, so the watermark stays on screen through the change.
    PostNothing("EVENT_QBTV_CHANNEL_CHANGE_REQUESTED");
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(Widget().IsOnScreen());
    // Hidden by hand so that a re-show would be visible in the journal: if completion showed the
    // watermark first, as it does after an ordinary request, showWatermark() would be the first
    // entry. Completion also ends the state.
    Widget().Hide(true);
    Calls();
    ChannelChanged(6);
    const Strings done = Calls();
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(done[0].rfind("setChannelInfo(Int 6, ", 0), 0u) << "no watermark re-shown first: " << done[0];
    EXPECT_FALSE(Info().IsAfterOnDemand());
}

TEST_F(TrackInfo, APremiumShowDuringAnOnDemandSongKeepsItsEndFromDoingAnything) {
    Start();
    PostNothing("EVENT_GAMEMODE_QBTV_ONDEMAND_STARTED");
    PostNothing("EVENT_QBTV_PREMIUM_SHOW_STARTED");
    EXPECT_TRUE(Info().IsPremiumSinceOnDemand());
    Calls();
    // Since a premium show began during the song, the end event is swallowed whole: the on-demand
    // flag stays set and the state after on-demand is not entered. A channel change is what clears
    // it.
    PostNothing("EVENT_GAMEMODE_QBTV_ONDEMAND_ENDED");
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(Info().IsOnDemand());
    EXPECT_FALSE(Info().IsAfterOnDemand());
    // The next on-demand song after the premium show: its channel form is
    // kept back until a channel change completes.
    PostNothing("EVENT_GAMEMODE_QBTV_ONDEMAND_STARTED");
    EXPECT_TRUE(Calls().empty());
}

TEST_F(TrackInfo, AfterAPremiumShowLeftForTheFrontEndTheNextChannelVisitShowsTheWatermark) {
    Start();
    m_schedule->SetLogoReferences(6, 2, 3);
    PostNothing("EVENT_GAMEMODE_QBTV_ONDEMAND_STARTED");
    PostNothing("EVENT_QBTV_PREMIUM_SHOW_STARTED");
    PostNothing("EVENT_GAMEMODE_QBTV_ONDEMAND_ENDED");
    ASSERT_TRUE(Info().IsOnDemand()) << "the premium show's end leaves the on-demand state to the next channel change";
    // Left for the front end: the session's HUD goes and so does the channel movie.
    hud->Deactivate();
    CScaleformManager::RemoveMovie(m_uChannelMovie);
    m_uChannelMovie = 0;
    m_channelMovie.Reset();
    concert.SetTypeIndex(0);
    // A later visit to the channel: its HUD comes before its first channel change.
    concert.SetTypeIndex(1);
    LoadChannelMovie();
    hud->Activate();
    // Discards whatever the activation called, so the resetTrackInfo() expected first below has to
    // come from the channel change itself, which binds the new movie before it shows the
    // watermark.
    Calls();
    PlayItem(4);
    ChannelChanged(6);
    EXPECT_FALSE(Info().IsOnDemand());
    const Strings done = Calls();
    ASSERT_FALSE(done.empty()) << "the watermark of the new channel movie is never reached";
    EXPECT_EQ(done[0], "resetTrackInfo()");
    EXPECT_EQ(done[1], "showWatermark()");
    EXPECT_EQ(done[2].rfind("setChannelInfo(Int 6, ", 0), 0u) << done[2];
    EXPECT_TRUE(Widget().IsWatermarkShown());
    // The title is read from the new movie, which shows that the item reached it and not the
    // watermark of the one removed earlier.
    EXPECT_EQ(ReadMovie("_root.myWatermark.title").GetString(), std::string("Title 4"));
}
