// The guide's channel list read from the shipped guide menu file into the
// real menu system and drawn by a member of one real movie whose functions
// write down their arguments; the real event manager and dialog manager.
// The schedule's channels come from a small schedule of the test's own.
#include "channel/epg_display.h"
#include "channel/session/guide_menu.h"
#include "channel/session/guide_state.h"
#include "core/event/event_manager.h"
#include "game/payload/track_payloads.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/movie_calls.h"
#include "storage/localisation.h"
#include "tests/storage/asset_fixture.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// SetUp loads the test's movie under this name and binds the render data by the same name, so both
// uses have to agree. From there the display's calls land in the movie's log, which the tests read
// back through Calls.
const char* const kMovieFile = "UI/QBTVGuide.swf";
const char* const kSystemFile = "UI/QBTV/Guide/Guide.xml";

// The schedule object's defaults are the test's to set (root.slotLength,
// root.slotCount); every function of the member writes its call.
const char* const kMovie = R"JS(
root.calls = [];
root.slotLength = new UInt(900000);
root.slotCount = new UInt(3);
defineClass('tdg.qbtv.discover.items.ScheduleData', function () {
  this.m_uTimeSlotLength = root.slotLength;
  this.m_uNumbActiveTimeSlots = root.slotCount;
});
defineClass('tdg.qbtv.discover.option.EPGChannelOption', function () {});
function show(v) {
  if (v === undefined) return 'undefined';
  if (v === null) return 'null';
  if (v instanceof UInt) return String(v.value);
  if (v instanceof Int) return String(v.value);
  if (Array.isArray(v)) return '[' + v.map(show).join(', ') + ']';
  if (typeof v === 'object') {
    var keys = Object.keys(v).filter(function (k) { return k.indexOf('m_') === 0 && k !== 'm_uTimeSlotLength' && k !== 'm_uNumbActiveTimeSlots'; }).sort();
    return '{' + keys.map(function (k) { return k + ':' + show(v[k]); }).join(' ') + '}';
  }
  return String(v);
}
var m = new Sprite();
m.name = 'epg';
['populateSchedule', 'updateCurrentTime', 'refreshCurrentProgramme', 'highlightOption', 'populateOptions',
 'updateOptions'].forEach(function (f) {
  m[f] = function () { root.calls.push(f + '(' + Array.prototype.map.call(arguments, show).join(', ') + ')'); };
});
root.epg = root.addChild(m);
)JS";

// A file that cannot be opened gives an empty string and no error, so callers that depend on the
// text check that it is not empty.
std::string ReadSource(const std::string& rel) {
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/" + rel);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The cast to u8 matters: tolower is undefined for the negative values a plain char can hold.
std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(u8(c)));
    return s;
}

// GuideMenuTest already derives from AssetTest, so the movie kit is held as a member instead. That
// takes a body for TestBody, to make the class concrete, and public names for the steps the outer
// fixture calls by hand.
class CKit final : public flashtest::KitFixture {
public:
    void TestBody() override {}
    using KitFixture::Load;
    using KitFixture::SetUp;
    using KitFixture::TearDown;
};

// The public fields are the tests' controls. The defaults describe a phone at time 0 with no
// second screen and no onboarding.
class CHost final : public IGuideHost {
public:
    bool external = false, onboarding = false;
    i32 idiom = 0;
    i64 now = 0;
    bool IsExternalDisplayActive() override { return external; }
    i32 GetUserInterfaceIdiom() override { return idiom; }
    bool IsOnboarding() override { return onboarding; }
    i64 GetRemoteTimeMs() override { return now; }
};

// The end is the last millisecond that still belongs to the track: a start of 0 and a length of
// 600000 end at 599999.
SScheduledTrack Track(i64 start, i64 length, const char* title, u32 playable = SScheduledTrack::PLAYABLE_YES) {
    SScheduledTrack t;
    t.m_tStart = CTimeValue::FromMs(start);
    t.m_tPlayLength = CTimeValue::FromMs(length);
    t.m_tEnd = CTimeValue::FromMs(start + length - 1);
    t.m_szTitle.Assign(title);
    t.m_szArtist.Assign("By");
    t.m_ePlayable = playable;
    return t;
}

// Unlike Track, this takes the end as given, so consecutive programmes share a boundary value,
// such as 1800000.
SChannelProgramme Programme(i64 start, i64 end) {
    SChannelProgramme p;
    p.m_tStart = CTimeValue::FromMs(start);
    p.m_tEnd = CTimeValue::FromMs(end);
    return p;
}

// A schedule of the test's own: its channels in list order.
class CSchedule final : public IGuideSchedule {
public:
    struct SRow {
        u32 id, kind;
        bool tutorial;
        std::vector<SScheduledTrack> tracks;
        std::vector<SChannelProgramme> programmes;
    };
    std::vector<SRow> rows;
    // An index into rows, not a channel id; -1 means no current channel.
    i32 current = -1;
    i32 setlistType = 0;
    u32 GetChannelCount() override { return u32(rows.size()); }
    // Hands out pointers into rows, so they hold only until rows is changed. The channel handle is
    // the row itself, which is how ListedIds gets from an option back to its id. An index past the
    // end returns false and writes nothing.
    bool GetChannel(u32 i, SChannel& out) override {
        if (i >= rows.size()) return false;
        out.id = rows[i].id;
        out.kind = rows[i].kind;
        out.tutorial = rows[i].tutorial;
        out.channel = &rows[i];
        out.tracks = &rows[i].tracks;
        out.programmes = &rows[i].programmes;
        return true;
    }
    i32 GetCurrentChannelIndex() override { return current; }
    i32 GetSetlistType() override { return setlistType; }
};

class GuideMenuTest : public AssetTest {
protected:
    // The host, the schedule and the movie are all in place before the menu file is loaded, and
    // the display is bound to the movie after that. A failed assert leaves SetUp early, with the
    // later members still null.
    void SetUp() override {
        AssetTest::SetUp();
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        // Done before the menu file is loaded, since its GuideMenu entry is then expected to come
        // out as a CEPGDisplay.
        CEPGDisplay::Install();
        IGuideHost::Install(&host);
        IGuideSchedule::Install(&schedule);
        kit.SetUp();
        movie = kit.Load(kMovie, kMovieFile);
        ASSERT_TRUE(movie);
        movieId = CScaleformManager::AddMovie(movie);
        const std::string shipped = ReadSource("data/bundle/" + Lower(kSystemFile));
        ASSERT_FALSE(shipped.empty());
        WriteText(kSystemFile, shipped);
        // Takes each Value of the menu file as the path of a further file and copies that into the
        // test's assets too. The 7 is the length of the opening tag. A value that names no file in
        // the bundle ends up as an empty file.
        for (size_t at = shipped.find("<Value>"); at != std::string::npos; at = shipped.find("<Value>", at + 1)) {
            const size_t end = shipped.find("</Value>", at);
            const std::string path = shipped.substr(at + 7, end - at - 7);
            WriteText(path, ReadSource("data/bundle/" + Lower(path)));
        }
        system = CMenuSystem::LoadFromFile(kSystemFile);
        ASSERT_NE(system, nullptr);
        display = dynamic_cast<CEPGDisplay*>(system->FindMenu(HashName("GuideMenu")));
        ASSERT_NE(display, nullptr) << "the shipped guide list is the display";
        // Handed over to the display and not deleted by the test.
        auto* render = new CMenuScaleformData();
        display->SetRenderData(render);
        render->owner = display;
        render->Bind(kMovieFile, "epg");
        // Channels: two regular ones with programmes, a premium-show one,
        // one without queued tracks, and two tutorial channels.
        schedule.rows = {
            {11, 1, false, {Track(0, 600000, "Song A")}, {Programme(0, 1800000), Programme(1800000, 3600000)}},
            {12, 2, false, {Track(0, 600000, "Premium")}, {Programme(0, 1800000)}},
            {13, 1, false, {}, {Programme(0, 1800000)}},
            {14, 1, false, {Track(0, 600000, "Song B", SScheduledTrack::PLAYABLE_NO)}, {Programme(0, 100)}},
            {21, 1, true, {Track(0, 600000, "Lesson 1")}, {}},
            {22, 1, true, {Track(0, 600000, "Lesson 2")}, {}},
            {15, 3, false, {Track(0, 600000, "Song C")}, {}},
        };
    }
    // The menu system goes first, while the movie, the schedule and the host its display uses are
    // still there.
    void TearDown() override {
        delete system;
        system = nullptr;
        CScaleformManager::RemoveMovie(movieId);
        kit.TearDown();
        IGuideSchedule::Install(nullptr);
        IGuideHost::Install(nullptr);
        // Delivers what the test left queued, so it cannot turn up in the next test: the event
        // manager outlives the fixture.
        EventManager::Instance().Dispatch();
        AssetTest::TearDown();
    }
    // Asset names are written in lower case, whatever case the menu file uses.
    void WriteText(const std::string& rel, const std::string& text) {
        WriteFile(Lower(rel), std::vector<u8>(text.begin(), text.end()));
    }
    // The opening bracket is part of the comparison, so a function whose name merely begins with
    // the given one is not counted. The order of the log is kept.
    std::vector<std::string> Calls(const std::string& function) const {
        std::vector<std::string> out;
        for (const std::string& c : MovieCallLog::Read(movie))
            if (c.compare(0, function.size() + 1, function + "(") == 0) out.push_back(c);
        return out;
    }
    // Options of another type are skipped. The cast back to SRow is valid because
    // CSchedule::GetChannel gave out the row's own address.
    std::vector<u32> ListedIds() const {
        std::vector<u32> ids;
        for (u32 i = 0; i < display->GetOptionCount(); ++i)
            if (auto* o = dynamic_cast<CQBTVEPGOption*>(display->GetOption(i)))
                ids.push_back(static_cast<const CSchedule::SRow*>(o->m_pChannel)->id);
        return ids;
    }
    void SetMovieNumber(const char* name, u32 v) { movie->SetVariable(name, FlashKit::Value::UInt(v)); }

    CHost host;
    CSchedule schedule;
    CKit kit;
    FlashKit::Movie* movie = nullptr;
    u32 movieId = 0;
    CMenuSystem* system = nullptr;
    // Found inside system, so it is gone once system is deleted.
    CEPGDisplay* display = nullptr;
};

TEST_F(GuideMenuTest, OnlyRegularChannelsWithQueuedTracksAreListed) {
    host.now = 60000;
    schedule.current = 3;  // channel 14
    // Of the seven rows, 12 drops out by its kind, 13 for want of tracks, and 21 and 22 as
    // tutorials. Row 3, channel 14, thereby becomes option 1.
    display->PopulateOptions(0);
    EXPECT_EQ(ListedIds(), (std::vector<u32>{11, 14, 15})) << "kind 3 is a regular channel too";
    EXPECT_EQ(display->m_uHighlightOption, 1u) << "the current channel's option is highlighted";
    EXPECT_FLOAT_EQ(display->m_fHighlightDelay, 0.1f);
    // Up to the slot count (3 from the movie) of programmes from the current one.
    auto* first = dynamic_cast<CQBTVEPGOption*>(display->GetOption(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_apProgrammes.size(), 2u) << "never past the end of the list";
    EXPECT_EQ(first->m_uChannelIndex, 0u);
    auto* second = dynamic_cast<CQBTVEPGOption*>(display->GetOption(1));
    EXPECT_TRUE(second->m_apProgrammes.empty()) << "no programme on air: an option with none";
    // The channel index counts the schedule's rows, not the listed options, so option 1 carries 3.
    EXPECT_EQ(second->m_uChannelIndex, 3u);
    EXPECT_TRUE(dynamic_cast<CQBTVEPGOption*>(display->GetOption(2))->m_apProgrammes.empty());
    EXPECT_EQ(display->GetStartTime(), 0);
    EXPECT_EQ(Calls("updateCurrentTime"), std::vector<std::string>{"updateCurrentTime(60000)"});
}

TEST_F(GuideMenuTest, WithoutAnyProgrammeOnAirTheStartTimeIsZero) {
    // Every channel gets the same programme, so at 60000 none is on air and at 5500000 all are.
    // The start time then follows the programme's start, not the clock.
    for (auto& row : schedule.rows) row.programmes = {Programme(5000000, 6000000)};
    host.now = 60000;
    display->PopulateOptions(0);
    EXPECT_EQ(display->GetStartTime(), 0);
    EXPECT_EQ(display->m_uHighlightOption, 0u) << "no current channel listed";
    host.now = 5500000;
    display->PopulateOptions(0);
    EXPECT_EQ(display->GetStartTime(), 5000000);
}

TEST_F(GuideMenuTest, WhileOnboardingRunsOnlyTheOtherTutorialChannelsAreListed) {
    CEventDataOnboardingEntered entered;
    // The channel whose tutorial is running. It is left out of the list, so of the tutorial
    // channels 21 and 22 only 22 remains.
    entered.m_iChannelId = 21;
    EventManager::Instance().Post(CEventName(CEPGDisplay::kOnboardingStarted), SEventArg::Payload(&entered));
    host.onboarding = true;
    display->PopulateOptions(0);
    EXPECT_EQ(ListedIds(), std::vector<u32>{22});
    EXPECT_TRUE(dynamic_cast<CQBTVEPGOption*>(display->GetOption(0))->m_bOnboarding);
    // During onboarding the header is sent null in place of a schedule.
    EXPECT_EQ(Calls("populateSchedule"), std::vector<std::string>{"populateSchedule(null)"});
}

TEST_F(GuideMenuTest, TheScheduleHeaderOfEachDisplay) {
    struct SCase {
        const char* what;
        bool external;
        i32 idiom;
        const char* call;
    };
    // Slot length 900000 ms; the movie asks for 3 slots, which only a
    // second screen ignores (10 slots). 1800000 ms is 00:30 UTC.
    const SCase cases[] = {
        {"external display", true, 1,
         "populateSchedule({m_uStartTime:0 m_vLabels:[00:00, 00:15, 00:30, 00:45, 01:00, 01:15, 01:30, 01:45, 02:00, "
         "02:15]})"},
        {"tablet", false, 1, "populateSchedule({m_uStartTime:0 m_vLabels:[On now, Next]})"},
        {"phone", false, 0, "populateSchedule({m_uStartTime:0 m_vLabels:[]})"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case compares the whole list of calls, so the previous case's call must be gone.
        MovieCallLog::Clear(movie);
        // The first case also has the tablet's idiom and still gets clock times, so the second
        // screen takes precedence. Its labels step by the slot length from 0: the tenth is 9 *
        // 900000 = 8100000 ms, or 02:15.
        host.external = c.external;
        host.idiom = c.idiom;
        CLocalisation::Get().SetText("STR_ON_NOW", "On now");
        CLocalisation::Get().SetText("STR_NEXT", "Next");
        u32 slots = 0, length = 0;
        display->ReadScheduleSettings(slots, length);
        EXPECT_EQ(slots, c.external ? 10u : 3u);
        EXPECT_EQ(length, 900000u);
        display->PopulateSchedule(0, slots, length);
        EXPECT_EQ(Calls("populateSchedule"), std::vector<std::string>{c.call});
    }
}

TEST_F(GuideMenuTest, TheCountdownsUpdateTheTimeLineTheProgrammesAndTheHighlight) {
    host.now = 50;  // the programmes of 11 and 14 are on
    display->PopulateOptions(0);
    // Drops the calls PopulateOptions made itself, among them an updateCurrentTime.
    MovieCallLog::Clear(movie);
    // The time line's countdown was left at -1: the first update sends it.
    display->Update(0.05f, 0);
    EXPECT_EQ(Calls("updateCurrentTime").size(), 1u);
    EXPECT_TRUE(Calls("highlightOption").empty());
    // The highlight waits 0.1 s: 0.05 was not enough, and 0.06 more brings the total to 0.11.
    display->Update(0.06f, 0);
    // The display's own call (the render data's highlight calls with two
    // arguments).
    EXPECT_EQ(Calls("highlightOption").back(), "highlightOption(0)");
    // 1 s after construction the programmes refresh: titles of playable
    // tracks only, with the option's index.
    for (int i = 0; i < 10; ++i) display->Update(0.1f, 0);
    // Channel 14 is on air but its track is not playable, so its title and artist go out empty.
    // Channel 15, option 2, has no programmes at all.
    EXPECT_EQ(Calls("refreshCurrentProgramme"), (std::vector<std::string>{"refreshCurrentProgramme(Song A, By, 0)",
                                                                          "refreshCurrentProgramme(, , 1)"}))
        << "a channel without a programme on air gets no call";
    MovieCallLog::Clear(movie);
    // 49 steps make 4.9 s, short of the period; the 0.11 after them brings the total to 5.01.
    for (int i = 0; i < 49; ++i) display->Update(0.1f, 0);
    EXPECT_TRUE(Calls("refreshCurrentProgramme").empty()) << "every 5 s";
    display->Update(0.11f, 0);
    // One call each for channels 11 and 14, as before.
    EXPECT_EQ(Calls("refreshCurrentProgramme").size(), 2u);
    // The time line every 15 s.
    for (int i = 0; i < 200 && Calls("updateCurrentTime").empty(); ++i) display->Update(0.1f, 0);
    // The loop before stops at the first time line call, which fixes the point the next 15 s count
    // from. Its limit of 200 steps is 20 s, so a call that never comes fails here and does not
    // hang the test.
    ASSERT_FALSE(Calls("updateCurrentTime").empty());
    MovieCallLog::Clear(movie);
    // 14.9 s without a call; the step of 0.2 then takes the total to 15.1.
    for (int i = 0; i < 149; ++i) display->Update(0.1f, 0);
    EXPECT_TRUE(Calls("updateCurrentTime").empty());
    display->Update(0.2f, 0);
    EXPECT_EQ(Calls("updateCurrentTime").size(), 1u);
}

TEST_F(GuideMenuTest, PickingAChannelChangesIt) {
    host.now = 1000;
    display->PopulateOptions(0);
    std::vector<i32> changed;
    struct CListen {
        std::vector<i32>* out;
        void On(u32, u32 kind, u32, uptr v) {
            // The event has to carry its payload in this form as well as being of the right type.
            EXPECT_EQ(kind, u32(kEventArgPayload2));
            if (const auto* e = PayloadAs<CEventDataChannelChange>(kind, v)) {
                out->push_back(e->m_iChannel);
                EXPECT_FALSE(e->m_bFlagA);
            }
        }
    } listen{&changed};
    // No Dispatch follows, so the listener has to be reached from within ChangeChannel itself. It
    // is unsubscribed before the local object goes out of scope.
    EventManager::Instance().Subscribe(CEPGDisplay::kChannelChange, EventDelegate(&listen, &CListen::On), 0);
    // The argument is a row of the schedule, while the event carries the channel's id: row 3 gives
    // 14.
    display->ChangeChannel(3);
    display->ChangeChannel(99);  // no channel there: nothing
    EventManager::Instance().Unsubscribe(CEPGDisplay::kChannelChange, EventDelegate(&listen, &CListen::On));
    EXPECT_EQ(changed, std::vector<i32>{14});
}

TEST_F(GuideMenuTest, DuringOnDemandPlayPickingAChannelOnlyAsks) {
    // Both answers forget the pending channel, but only a yes asks for the setlist to end. The
    // answer is passed straight to the handler, without opening a dialog.
    for (u32 answer : {CEPGDisplay::kOptionNo, CEPGDisplay::kOptionYes}) {
        SCOPED_TRACE(answer);
        u32 exits = 0;
        struct CCount {
            u32* n;
            void On(u32, u32, u32, uptr) { ++*n; }
        } count{&exits};
        // Subscribed and unsubscribed in each pass, because the counter is a local of the loop
        // body and a delegate left behind would point at a dead object.
        EventManager::Instance().Subscribe(CEPGDisplay::kSetlistExitRequested, EventDelegate(&count, &CCount::On), 0);
        // Set by hand to stand for a channel picked earlier. u32(-1) afterwards means that none is
        // pending.
        display->m_uPendingQuitChannelId = 14;
        display->OnQuitOnDemandChoice(nullptr, answer);
        EventManager::Instance().Unsubscribe(CEPGDisplay::kSetlistExitRequested, EventDelegate(&count, &CCount::On));
        EXPECT_EQ(exits, answer == CEPGDisplay::kOptionYes ? 1u : 0u);
        EXPECT_EQ(display->m_uPendingQuitChannelId, u32(-1));
    }
}

}  // namespace

namespace {

// The shipped movie draws what the display tells it: the header labels, the
// programme playing on each row and the highlighted row.
TEST_F(GuideMenuTest, TheShippedMovieShowsTheDisplaysCalls) {
    // Loads the shipped script as a second movie beside the recording one, under a name of its own
    // so the binding below finds the right one.
    const std::string script = ReadSource("data/flash_qbtv/qbtvguide.js");
    ASSERT_FALSE(script.empty());
    FlashKit::Movie* shipped = kit.Load(script, "Flash/Output/QBTVGuide.swf");
    ASSERT_TRUE(shipped);
    const u32 id = CScaleformManager::AddMovie(shipped);
    auto* render = new CMenuScaleformData();
    // Takes the place of the render data from SetUp, so the display's calls now go to the shipped
    // movie.
    display->SetRenderData(render);
    render->owner = display;
    render->Bind("Flash/Output/QBTVGuide.swf", "epg");
    // The tablet's idiom, which gives the header its two words; a phone's header would have no
    // labels.
    host.idiom = 1;
    CLocalisation::Get().SetText("STR_ON_NOW", "On now");
    CLocalisation::Get().SetText("STR_NEXT", "Next");
    host.now = 50;
    schedule.current = 3;
    display->PopulateOptions(0);
    // One step of exactly the highlight delay ends it.
    display->Update(0.1f, 0);
    FlashKit::Value marker;
    shipped->GetVariable(&marker, "root.epg.highlighted");
    // Row 3 of the schedule is option 1, since channels 12 and 13 are not listed.
    EXPECT_EQ(marker.GetNumeric(), 1.0) << "the current channel's row is highlighted";
    // With the 0.1 s above this comes to 1.1 s, past the first refresh at 1 s that sends the
    // titles.
    for (int i = 0; i < 10; ++i) display->Update(0.1f, 0);
    const auto text = [shipped](const char* path) {
        FlashKit::Value v;
        shipped->GetVariable(&v, path);
        return std::string(v.IsSet() ? v.GetString() : "<none>");
    };
    EXPECT_EQ(text("root.epg.header.0.text"), "On now");
    EXPECT_EQ(text("root.epg.header.1.text"), "Next");
    EXPECT_EQ(text("root.epg.rows.0.title.text"), "Song A");
    EXPECT_EQ(text("root.epg.rows.1.title.text"), "") << "not playable: no title";
    // The display lets go of its render data before the movie that data is bound to is removed.
    display->SetRenderData(nullptr);
    CScaleformManager::RemoveMovie(id);
}

}  // namespace
