// Festivals from their files, their acts' and festivals' progress in the
// telemetry sessions, the guide's unlock queries, an act's intensity and
// the acts reported unlocked.
#include "tests/progression/festival_fixture.h"

#include "core/log/log.h"
#include "game/config/setlists.h"
#include "game/config/track_listing.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>
#include <thread>

namespace {

// The lines printed to log channel 1.
class CLogged {
public:
    // The sink is bound to this object's address, so the object must stay where it is while the
    // sink is set. The destructor's body runs before the members are destroyed, so the sink is
    // gone by the time the list of lines goes.
    CLogged() { Log::SetChannelSink(1, LogSink(this, &CLogged::Add)); }
    ~CLogged() { Log::ClearChannelSink(1); }
    std::vector<std::string> lines;

private:
    // The text is copied into a string of its own, so a line can still be read after the print
    // that made it has returned.
    void Add(const char*, const char* text) { lines.emplace_back(text); }
};

using FestivalFiles = FestivalTest;

// The file holds five stages and nine acts, one more of each than is kept, so Stage 4 and Set8 are
// the ones dropped. They are spread on both sides of the festival's own entry, which shows that
// the festival gathers what stands before it as well as after it, in file order.
TEST_F(FestivalFiles, AFestivalKeepsTheFirstFourStagesAndTheFirstEightActsOfItsFile) {
    std::string body = Stage("Stage 0");
    for (u32 i = 0; i < 5; ++i) body += Act("Set" + std::to_string(i));
    body += Festival("Summer", {"Intro"});
    for (u32 i = 1; i < 5; ++i) body += Stage("Stage " + std::to_string(i));
    // Guide content is given only to the acts from Set5 on, each with its own name, so finding
    // Photo7 under the act at index 7 shows that content stays with the act it was written for.
    for (u32 i = 5; i < 9; ++i) body += Act("Set" + std::to_string(i), 0, {"Photo" + std::to_string(i)});
    Write("UI/Fest/Summer.xml", File(body));

    // The test owns the loaded file and reads the festival through a plain pointer, so the pointer
    // is used only while the file object lives.
    std::unique_ptr<CFestivalFile> file(LoadFestival("UI/Fest/Summer.xml"));
    ASSERT_NE(file, nullptr);
    CFestival* f = file->GetFestival();
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->m_szName.c_str(), "Summer");
    ASSERT_EQ(f->m_aStages.Count(), 4u);
    // The right side is a std::string, so the comparison is of the characters and not of the two
    // addresses.
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(f->m_aStages[i]->m_szName.c_str(), "Stage " + std::to_string(i));
    ASSERT_EQ(f->m_aActs.Count(), 8u);
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(f->m_aActs[i]->m_szSetlist.c_str(), "Set" + std::to_string(i));
    // The count is asserted first, so that a missing entry ends the test here and is not read by
    // the next line.
    ASSERT_EQ(f->m_aActs[7]->m_aGuideContent.Count(), 1u);
    EXPECT_STREQ(f->m_aActs[7]->m_aGuideContent[0]->m_szContentName.c_str(), "Photo7");
    ASSERT_EQ(f->m_aGuideOverviewContent.Count(), 1u);
    EXPECT_STREQ(f->m_aGuideOverviewContent[0]->m_szContentName.c_str(), "Intro");
}

TEST_F(FestivalFiles, AFileWithSeveralFestivalsAnswersTheLastAndBadFilesAnswerNone) {
    // The act stands between the two festivals, yet the second one has it. Acts belong to the
    // file's answer as a whole and not to the festival entry they follow.
    Write("UI/Fest/Two.xml", File(Festival("First") + Act("SetA") + Festival("Second")));
    std::unique_ptr<CFestivalFile> two(LoadFestival("UI/Fest/Two.xml"));
    ASSERT_NE(two, nullptr);
    EXPECT_STREQ(two->GetFestival()->m_szName.c_str(), "Second");
    EXPECT_EQ(two->GetFestival()->m_aActs.Count(), 1u);

    // The elements are never closed, so this is the one case the parser rejects, and the one
    // expected to print something. A missing file, an empty file and a well-formed file without a
    // festival all give null in silence.
    Write("UI/Fest/Broken.xml", "<Festival><Class Type=\"CFestival\">");
    Write("UI/Fest/NoFestival.xml", File(Act("SetA") + Stage("Main")));
    Write("UI/Fest/Empty.xml", "");
    struct SCase {
        const char* path;
        bool logs;
    } cases[] = {
        {"UI/Fest/Missing.xml", false},
        {"UI/Fest/Empty.xml", false},
        {"UI/Fest/Broken.xml", true},
        {"UI/Fest/NoFestival.xml", false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.path);
        // A new collector is made for each case, so a line printed for one path cannot count for
        // the next.
        CLogged log;
        EXPECT_EQ(LoadFestival(c.path), nullptr);
        EXPECT_EQ(!log.lines.empty(), c.logs);
    }
}

TEST_F(FestivalFiles, TheManagerHoldsFourFestivals) {
    for (u32 i = 0; i < 4; ++i) ASSERT_NE(Add("UI/Fest/F" + std::to_string(i) + ".xml", Festival("F" + std::to_string(i))), nullptr);
    // The fifth festival is refused with null and the four already held stay as they were: the
    // count is still 4 and index 3 is still F3.
    EXPECT_EQ(Add("UI/Fest/F4.xml", Festival("F4")), nullptr);
    CFestivalManager& m = CFestivalManager::Instance();
    ASSERT_EQ(m.GetFestivalCount(), 4u);
    EXPECT_STREQ(m.GetFestival(3)->m_szName.c_str(), "F3");
    // An index equal to the count answers null, so callers may probe past the end.
    EXPECT_EQ(m.GetFestival(4), nullptr);
    // The start-up files do not ship: nothing is added and nothing said.
    CFestivalManager::Destroy();
    // Lines are collected only from here on, so anything the loads above printed does not count.
    CLogged log;
    EXPECT_EQ(CFestivalManager::Instance().LoadFestivals(), 0u);
    EXPECT_TRUE(log.lines.empty());
    // Only the second of the start-up paths is written. The later load must pass over the missing
    // first one and still put this festival at index 0.
    Write(CFestivalManager::kFestivalFiles[1], File(Festival("Shipped")));
    // The earlier call found nothing but still counts as the read, so a file that appears
    // afterwards is not picked up until the festivals are unloaded.
    EXPECT_EQ(CFestivalManager::Instance().LoadFestivals(), 0u) << "read once until unloaded";
    CFestivalManager::Instance().UnloadFestivals();
    EXPECT_EQ(CFestivalManager::Instance().LoadFestivals(), 1u);
    EXPECT_STREQ(CFestivalManager::Instance().GetFestival(0)->m_szName.c_str(), "Shipped");
}

using FestivalProgressTest = FestivalTest;

TEST_F(FestivalProgressTest, OpeningRegistersEveryValueInItsSessionOnceAndClosingTakesThemOut) {
    // SetB is marked as unlocked in its file entry and SetA is not, which gives the two acts
    // different starting values further down.
    CFestival* f = Add("UI/Fest/Summer.xml", Festival("Summer") + Act("SetA") + Act("SetB", 1));
    ASSERT_NE(f, nullptr);
    CFestivalManager& m = CFestivalManager::Instance();
    EXPECT_EQ(m.GetUser(), CFestivalManager::kNoUser);
    m.OpenProgress(42);
    Pump();
    EXPECT_TRUE(m.IsProgressOpen());
    EXPECT_EQ(m.GetUser(), 42u);
    // A session's name is a prefix, then the name of the festival or the act's set list, then the
    // user's number. User 7 would therefore get SESSION_QBLIVE_FESTIVALSummer7, which is looked
    // for below.
    EXPECT_TRUE(engine->tracker->IsOpen("SESSION_QBLIVE_FESTIVALSummer42"));
    EXPECT_TRUE(engine->tracker->IsOpen("SESSION_ACT_PROGRESSIONSetA42"));
    EXPECT_TRUE(engine->tracker->IsOpen("SESSION_ACT_PROGRESSIONSetB42"));

    // The lists have a fixed size that does not follow the festival's content. This one has two
    // acts and no guide items, yet the band list has 56 flags: seven for each of the eight acts a
    // festival can hold.
    struct SList {
        const char* name;
        size_t size;
    } lists[] = {{FestivalProgress::kOverviewUnlocked, 7},
                 {FestivalProgress::kBehindTheScenesUnlocked, 8},
                 {FestivalProgress::kBandContentUnlocked, 56}};
    for (const SList& l : lists) {
        SCOPED_TRACE(l.name);
        TelemetryProvider* p = Provider(l.name, FestivalProgress::kFestivalSession, "Summer", 42);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetType(), 12u);
        EXPECT_EQ(Elements(p), std::vector<bool>(l.size, false));
    }
    // Both acts register values under the same names, and only the session tells them apart. A
    // lookup therefore needs the act's set list and the user as well as the value's name.
    for (const char* name : CAct::kProgressNames) {
        SCOPED_TRACE(name);
        const bool unlockedByPlayer = std::string(name) == "TELEMETRY_ACT_UNLOCKED_BY_PLAYER";
        TelemetryProvider* a = Provider(name, FestivalProgress::kActSession, "SetA", 42);
        TelemetryProvider* b = Provider(name, FestivalProgress::kActSession, "SetB", 42);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a->GetAsInt32(), 0);
        // The unlocked mark from the file becomes the starting value of just one of the progress
        // values. The others start at 0 for SetB too.
        EXPECT_EQ(b->GetAsInt32(), unlockedByPlayer ? 1 : 0) << "an act unlocked from the start";
    }
    EXPECT_EQ(f->m_aActs[1]->GetProgress(CAct::PROGRESS_ACT_UNLOCKED_BY_PLAYER), 1);

    // Once per load: a second open, for any user, changes nothing.
    f->m_pOverviewUnlocked->Set(3, true);
    // The other user comes first and the same user second, as either could wrongly open again. To
    // change the user, the progress must be closed before it is opened.
    m.OpenProgress(7);
    m.OpenProgress(42);
    Pump();
    EXPECT_EQ(m.GetUser(), 42u);
    EXPECT_FALSE(engine->tracker->IsOpen("SESSION_QBLIVE_FESTIVALSummer7"));
    EXPECT_TRUE(f->m_pOverviewUnlocked->Get(3)) << "not filled again";

    m.CloseProgress();
    Pump();
    EXPECT_FALSE(m.IsProgressOpen());
    EXPECT_EQ(m.GetUser(), CFestivalManager::kNoUser);
    EXPECT_FALSE(f->m_bTelemetryOpen);
    // The list object is still there after the close and only its elements are gone, so the
    // pointer can still be followed.
    EXPECT_EQ(f->m_pOverviewUnlocked->Count(), 0u) << "the lists are emptied";
    for (const SList& l : lists) EXPECT_EQ(Provider(l.name, FestivalProgress::kFestivalSession, "Summer", 42), nullptr);
    for (const char* name : CAct::kProgressNames)
        EXPECT_EQ(Provider(name, FestivalProgress::kActSession, "SetA", 42), nullptr) << name;
    // The count covers the festival's session and both acts' sessions, so a session left open
    // under any name would show here.
    EXPECT_EQ(engine->tracker->GetOpenCount(), 0u);
    // Closing again does nothing.
    m.CloseProgress();
    EXPECT_EQ(engine->tracker->GetOpenCount(), 0u);
}

TEST_F(FestivalProgressTest, GuideQueriesReadTheFlagOfTheItemsPosition) {
    // The position of a name in its guide list picks the flag. The three groups have different
    // lengths and different names, so a query that looked into the wrong list would give a wrong
    // answer below.
    CFestival* f = Add("UI/Fest/Summer.xml", Festival("Summer", {"O0", "O1", "O2"}, {"B0", "B1"}) +
                                                 Act("SetA", 0, {"A0", "A1"}) + Act("SetB", 0, {"C0", "C1", "C2"}));
    ASSERT_NE(f, nullptr);
    // Nothing is unlocked while no progress is open.
    EXPECT_FALSE(f->IsOverviewUnlocked("O1"));
    EXPECT_FALSE(f->IsBandContentUnlocked("A0"));
    CFestivalManager::Instance().OpenProgress(42);
    Pump();
    // The flags are reached through pointers, so the test makes sure of the first one before it
    // sets anything.
    ASSERT_NE(f->m_pOverviewUnlocked, nullptr);
    f->m_pOverviewUnlocked->Set(0, true);
    f->m_pOverviewUnlocked->Set(2, true);
    f->m_pBehindTheScenesUnlocked->Set(1, true);
    f->m_pBandContentUnlocked->Set(0, true);
    // Each act takes seven flags in a row however many items it has. SetA has only two items, yet
    // SetB starts at flag 7, which puts its third item, C2, at 1 * 7 + 2 = 9.
    f->m_pBandContentUnlocked->Set(1 * 7 + 2, true);

    // Pointers to the query methods let one table cover all three. Two of them answer an unknown
    // name with flag 0, which is set in the overview list and clear in the behind-the-scenes list,
    // hence true for one and false for the other. The band query answers false although its flag 0
    // is set.
    struct SCase {
        bool (CFestival::*query)(const char*) const;
        const char* name;
        bool unlocked;
    } cases[] = {
        {&CFestival::IsOverviewUnlocked, "O0", true},
        {&CFestival::IsOverviewUnlocked, "O1", false},
        {&CFestival::IsOverviewUnlocked, "O2", true},
        {&CFestival::IsOverviewUnlocked, "Unknown", true},  // the first flag
        {&CFestival::IsBehindTheScenesUnlocked, "B0", false},
        {&CFestival::IsBehindTheScenesUnlocked, "B1", true},
        {&CFestival::IsBehindTheScenesUnlocked, "Unknown", false},  // the first flag
        {&CFestival::IsBandContentUnlocked, "A0", true},
        {&CFestival::IsBandContentUnlocked, "A1", false},
        {&CFestival::IsBandContentUnlocked, "C2", true},  // second act, third item: flag 9
        {&CFestival::IsBandContentUnlocked, "C1", false},
        {&CFestival::IsBandContentUnlocked, "Unknown", false},  // locked, whatever flag 0 says
        {&CFestival::IsBandContentUnlocked, "O0", false},
    };
    // The brackets around the method pointer are needed, as a call binds tighter than ->*.
    for (const SCase& c : cases) EXPECT_EQ((f->*c.query)(c.name), c.unlocked) << c.name;
}

TEST_F(FestivalProgressTest, ProgressIsStoredAtCloseAndComesBackForTheSameUserAtTheNextOpen) {
    CFestival* f = Add("UI/Fest/Summer.xml", Festival("Summer", {"O0", "O1"}) + Act("SetA", 0, {"A0"}));
    ASSERT_NE(f, nullptr);
    CAct& act = *f->m_aActs[0];
    CFestivalManager& m = CFestivalManager::Instance();
    m.OpenProgress(42);
    Pump();
    f->m_pOverviewUnlocked->Set(1, true);
    f->m_pBandContentUnlocked->Set(0, true);
    act.m_apProgress[CAct::PROGRESS_ACT_COMPLETED]->Set(1);
    act.m_apProgress[CAct::PROGRESS_MAX_PERFORMANCE_RATING]->Set(3);
    act.m_apProgress[CAct::PROGRESS_ACT_UNLOCKED_BY_PLAYER]->Set(1);
    // The values are written at the close, so closing and pumping must come before the engine is
    // dropped.
    m.CloseProgress();
    Pump();

    // A new run of the engine, as after a restart of the game.
    engine.reset();
    // The old engine is destroyed by the reset above before this one is built. With the assignment
    // alone, the new engine would be constructed while the old one was still alive.
    engine = std::make_unique<SFestivalEngine>();
    m.OpenProgress(42);
    Pump();
    EXPECT_TRUE(f->IsOverviewUnlocked("O1"));
    EXPECT_FALSE(f->IsOverviewUnlocked("O0"));
    EXPECT_TRUE(f->IsBandContentUnlocked("A0"));
    // The festival has two overview items, but the restored list has all seven flags again, as
    // after a first open.
    EXPECT_EQ(f->m_pOverviewUnlocked->Count(), 7u);
    EXPECT_EQ(act.GetProgress(CAct::PROGRESS_ACT_COMPLETED), 1);
    EXPECT_EQ(act.GetProgress(CAct::PROGRESS_MAX_PERFORMANCE_RATING), 3);
    EXPECT_EQ(act.GetProgress(CAct::PROGRESS_ACT_UNLOCKED_BY_PLAYER), 1);
    // An open is ignored while another is in force, so user 42 must be closed before user 7 can be
    // opened.
    m.CloseProgress();
    Pump();

    // Another user's progress is their own.
    m.OpenProgress(7);
    Pump();
    // The festival and act objects are the same ones that just held user 42's values, so this also
    // shows that nothing of that user is left in them.
    EXPECT_FALSE(f->IsOverviewUnlocked("O1"));
    EXPECT_EQ(act.GetProgress(CAct::PROGRESS_ACT_COMPLETED), 0);
    EXPECT_EQ(act.GetProgress(CAct::PROGRESS_ACT_UNLOCKED_BY_PLAYER), 0);
}

TEST_F(FestivalProgressTest, WithoutTheTelemetryLayerNothingOpensAndEverythingIsLocked) {
    IFestivalTelemetry::Install(nullptr);
    // The act is marked as unlocked in its file, yet its progress reads 0 below. The mark has an
    // effect only once the progress values are opened.
    CFestival* f = Add("UI/Fest/Summer.xml", Festival("Summer", {"O0"}) + Act("SetA", 1, {"A0"}));
    ASSERT_NE(f, nullptr);
    CFestivalManager::Instance().OpenProgress(42);
    Pump();
    EXPECT_EQ(engine->tracker->GetOpenCount(), 0u);
    EXPECT_FALSE(f->IsOverviewUnlocked("O0"));
    EXPECT_FALSE(f->IsBandContentUnlocked("A0"));
    EXPECT_EQ(f->m_aActs[0]->GetProgress(CAct::PROGRESS_ACT_UNLOCKED_BY_PLAYER), 0);
    // Closing after an open that opened nothing must also pass without harm.
    CFestivalManager::Instance().CloseProgress();
}

TEST_F(FestivalProgressTest, AnActsIntensityIsTheMeanOfItsTracksIntensities) {
    // SetA names four tracks, of which the last is left out of the listing below. Quiet has no
    // Tracks property at all, so the mean must not divide by a count of zero.
    Write(CSetlistTable::kPath,
          "<Setlists>"
          "<Class Type=\"CLiveSetlist\"><Property Name=\"ID\">SetA</Property><Property Name=\"Tracks\">"
          "<Value>QBL0001</Value><Value>QBL0002</Value><Value>QBL0003</Value><Value>QBL0404</Value></Property></Class>"
          "<Class Type=\"CLiveSetlist\"><Property Name=\"ID\">Quiet</Property></Class>"
          "</Setlists>");
    CSetlistTable setlists;
    setlists.LoadSetlists();
    ASSERT_EQ(setlists.Count(), 2u);
    CTrackListing listing;
    const u32 intensities[] = {6, 3, 5};
    // The numbers 1 to 3 give QBL0001 to QBL0003, the names used in the set list. Each track is
    // added before it is looked up, as the result of the lookup is followed at once.
    for (u32 i = 0; i < 3; ++i) {
        const std::string name = "QBL000" + std::to_string(i + 1);
        ASSERT_TRUE(listing.AddListedTrack(name.c_str()));
        listing.FindTrack(name.c_str())->intensity = intensities[i];
    }
    // The sum for SetA is 14, and 14 / 4 is cut from 3.5 to 3. Leaving the unlisted track out of
    // the count would give 14 / 3, cut to 4, so the expected value tells the two rules apart.
    struct SCase {
        const char* setlist;
        u32 intensity;
    } cases[] = {
        {"SetA", 3},      // (6 + 3 + 5 + nothing for the unlisted track) / 4
        {"seta", 3},      // set lists are found whatever the letter case
        {"Quiet", 0},     // no tracks
        {"Missing", 0},   // no such set list
    };
    for (const SCase& c : cases) {
        CAct act;
        act.m_szSetlist = c.setlist;
        EXPECT_EQ(act.GetIntensity(&setlists, &listing), c.intensity) << c.setlist;
    }
    CAct act;
    act.m_szSetlist = "SetA";
    EXPECT_EQ(act.GetIntensity(nullptr, &listing), 0u) << "no set lists";
    EXPECT_EQ(act.GetIntensity(&setlists, nullptr), 0u) << "no listing: every track adds nothing";
}

TEST_F(FestivalProgressTest, TheMenusReadFestivalsAndChangeActProgressThroughTheInstalledManager) {
    CFestival* first = Add("UI/Fest/A.xml", Festival("A") + Stage("Main") + Act("SetA") + Act("SetB"));
    CFestival* second = Add("UI/Fest/B.xml", Festival("B") + Act("SetC"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    IFestivalManager* access = FestivalAccess::Get();
    ASSERT_EQ(access, &CFestivalManager::Instance());
    EXPECT_EQ(access->GetFestivalCount(), 2u);
    EXPECT_EQ(access->GetStageCount(first), 1u);
    EXPECT_STREQ(access->GetStage(first, 0)->m_szName.c_str(), "Main");
    EXPECT_EQ(access->GetStage(first, 1), nullptr);
    EXPECT_EQ(access->GetActCount(second), 1u);
    CAct* c = access->GetAct(second, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(access->GetFestivalOfAct(c), second);
    // The second result takes part in both lookups that follow. It holds the first festival when
    // the failing lookup starts, so finding null afterwards shows that a failure clears it and
    // does not just leave it alone.
    CFestival* of = nullptr;
    EXPECT_EQ(access->FindActBySetlist("setb", &of), first->m_aActs[1]);
    EXPECT_EQ(of, first);
    EXPECT_EQ(access->FindActBySetlist("Nothing", &of), nullptr);
    EXPECT_EQ(of, nullptr);
    // This act is in no festival, so both lookups answer null for it. An act's progress can be had
    // only through a festival the manager holds.
    CAct stray;
    EXPECT_EQ(access->GetActProgress(&stray), nullptr);
    EXPECT_EQ(access->GetFestivalOfAct(&stray), nullptr);

    // The progress object can be fetched before anything is open, and the same pointer is used
    // through the open and the close below. Callers ask IsReady each time they need it.
    IActProgress* progress = access->GetActProgress(c);
    ASSERT_NE(progress, nullptr);
    EXPECT_FALSE(progress->IsReady());
    EXPECT_FALSE(progress->MarkCompleted()) << "nothing is written while the save game is not open";
    EXPECT_FALSE(progress->RaiseBestRating(3));
    CFestivalManager::Instance().OpenProgress(42);
    Pump();
    ASSERT_TRUE(progress->IsReady());
    // A true answer means that the call changed the stored value, so marking a second time answers
    // false although the act is completed.
    EXPECT_TRUE(progress->MarkCompleted());
    EXPECT_FALSE(progress->MarkCompleted()) << "already set";
    EXPECT_TRUE(progress->IsCompleted());
    // Each raise is paired with its getter and the name of its telemetry value. As each starts
    // from 0 and must accept 5, two raises that wrote to one shared value would fail on the
    // second.
    struct SRaise {
        bool (IActProgress::*raise)(i32);
        i32 (IActProgress::*get)() const;
        const char* value;
    } raises[] = {
        {&IActProgress::RaiseBestStarTotal, &IActProgress::GetBestStarTotal, "TELEMETRY_MAX_TOTAL_GUITAR_STARS"},
        {&IActProgress::RaiseBestRating, &IActProgress::GetBestRating, "TELEMETRY_MAX_PERFORMANCE_RATING"},
        {&IActProgress::RaiseBestRatingRegularOrAbove, &IActProgress::GetBestRatingRegularOrAbove,
         "TELEMETRY_MAX_PERFORMANCE_RATING_REGULAR_OR_ABOVE"},
    };
    for (const SRaise& r : raises) {
        SCOPED_TRACE(r.value);
        // Taken as unsigned, -2 would be 4294967294 and would win over the 0 held.
        EXPECT_FALSE((progress->*r.raise)(-2)) << "compared signed: below the 0 held";
        EXPECT_TRUE((progress->*r.raise)(5));
        // A raise needs a greater number: 5 over 5 and 4 over 5 both answer false and leave the 5
        // in place.
        EXPECT_FALSE((progress->*r.raise)(5));
        EXPECT_FALSE((progress->*r.raise)(4));
        EXPECT_EQ((progress->*r.get)(), 5);
        TelemetryProvider* p = Provider(r.value, FestivalProgress::kActSession, "SetC", 42);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetAsInt32(), 5) << "the record is the act's telemetry value";
    }
    TelemetryProvider* completed = Provider("TELEMETRY_ACT_COMPLETED", FestivalProgress::kActSession, "SetC", 42);
    ASSERT_NE(completed, nullptr);
    EXPECT_EQ(completed->GetAsInt32(), 1);
    CFestivalManager::Instance().CloseProgress();
    EXPECT_FALSE(progress->IsReady());
    EXPECT_FALSE(progress->RaiseBestRating(9));
}

// The telemetry dispatcher reads the lists and values on its own thread, as
// sinks do (BeginRead, the elements, EndRead), while the game opens and
// closes the progress and raises the act's best values.
TEST_F(FestivalProgressTest, ADispatcherThreadSeesWholeListsAndEachRaiseComparesAndStoresInOneStep) {
    CFestival* f = Add("UI/Fest/Summer.xml", Festival("Summer") + Act("SetA"));
    ASSERT_NE(f, nullptr);
    CFestivalManager& m = CFestivalManager::Instance();
    m.OpenProgress(42);
    Pump();
    IActProgress* progress = m.GetActProgress(f->m_aActs[0]);
    ASSERT_NE(progress, nullptr);
    IProgressFlags* band = f->m_pBandContentUnlocked;
    ASSERT_NE(band, nullptr);
    TelemetryProvider* list = Provider(FestivalProgress::kBandContentUnlocked, FestivalProgress::kFestivalSession,
                                       "Summer", 42);
    ASSERT_NE(list, nullptr);
    band->Set(0, true);
    // These are shared by the two threads without a lock, so they are atomic. The dispatcher only
    // counts what it sees, and the test thread judges the counts at the end.
    std::atomic<bool> done{false};
    std::atomic<u32> torn{0}, reads{0};
    // The thread uses the test's locals by reference, so it must be joined before they go. From
    // here on the checks are EXPECTs: an ASSERT would leave the function early and destroy a
    // thread that can still be joined, which ends the program.
    std::thread dispatcher([&] {
        void* as = nullptr;
        if (!list->IsA(&ITelemetryArray_Id, as)) return;
        auto* array = static_cast<ITelemetryArray*>(as);
        while (!done.load()) {
            u32 type = 0;
            bool changed = false;
            // The count and the elements are read between one BeginRead and its EndRead. Read in
            // separate brackets, they could belong to two different states of the list.
            list->BeginRead(type, 5, changed);
            u32 element = 0;
            const u32 n = array->GetCount(element);
            // Only what the game thread leaves between its steps: empty, the
            // first flag set, or 56 flags of which the first is set.
            const bool first = n > 0 && *static_cast<const bool*>(array->GetAt(0));
            // Clear leaves 0 flags, setting flag 0 makes the count 1, and Fill brings it to 56 and
            // keeps the first flag. A count of 20, or 56 flags with the first one false, would be
            // a state caught halfway. The first element is looked at only when there is one.
            if (!(n == 0 || ((n == 1 || n == 56) && first)))
                torn.fetch_add(1);
            list->EndRead(5);
            reads.fetch_add(1);
        }
    });
    // Two threads raise the same numbers, round after round: each number is
    // stored by one of them at most, as a raise compares and stores in one
    // hold of the lock.
    constexpr i32 kTop = 50000;
    // This is the value that RaiseBestRating raises. It is reached directly here so that each
    // round can put it back to 0, which a raise could not do.
    IProgressValue* rating = f->m_aActs[0]->m_apProgress[CAct::PROGRESS_MAX_PERFORMANCE_RATING];
    size_t storedByBoth = 0;
    for (u32 round = 0; round < 20; ++round) {
        rating->Set(0);
        // The rival reports that it is running and then waits for the start. Without this, one
        // thread could be through its numbers before the other had begun, and the two would hardly
        // ever meet.
        std::atomic<bool> ready{false}, go{false};
        std::vector<i32> rivalStored, stored;
        std::thread rival([&] {
            ready.store(true);
            while (!go.load()) {
            }
            // If both threads could find 6 held before either stored 7, both would be told that
            // they had stored it, and 7 would stand in both lists.
            for (i32 v = 1; v <= kTop; ++v)
                if (progress->RaiseBestRating(v)) rivalStored.push_back(v);
        });
        while (!ready.load()) {
        }
        go.store(true);
        for (i32 v = 1; v <= kTop; ++v)
            if (progress->RaiseBestRating(v)) stored.push_back(v);
        // The rival's list is a plain vector, so it may be read only after the join.
        rival.join();
        EXPECT_EQ(progress->GetBestRating(), kTop);
        std::vector<i32> both;
        // Both inputs must be sorted for this call. They are, as each thread tries its numbers in
        // rising order and adds only those it stored.
        std::set_intersection(stored.begin(), stored.end(), rivalStored.begin(), rivalStored.end(),
                              std::back_inserter(both));
        storedByBoth += both.size();
    }
    EXPECT_EQ(storedByBoth, 0u) << "numbers stored by both threads";
    // There are at least 300 rounds, and more until the dispatcher has made 50 reads, so a thread
    // that gets little time still sees some of the changes.
    for (u32 i = 0; i < 300 || reads.load() < 50; ++i) {
        band->Clear();
        band->Set(0, true);
        band->Fill();
    }
    done.store(true);
    dispatcher.join();
    EXPECT_EQ(torn.load(), 0u);
}

using FestivalEvents = FestivalTest;

TEST_F(FestivalEvents, ActsReportedUnlockedAreListedOnceAndAtMostFour) {
    std::string body = Festival("Summer");
    // Six acts are two more than the unlocked list holds: one to be refused when it is full and
    // one to go in after it is cleared.
    for (u32 i = 0; i < 6; ++i) body += Act("Set" + std::to_string(i));
    CFestival* f = Add("UI/Fest/Summer.xml", body);
    ASSERT_NE(f, nullptr);
    CFestivalManager& m = CFestivalManager::Instance();
    EventManager& events = EventManager::Instance();
    const CEventName unlocked("EVENT_FESTIVAL_ACT_UNLOCKED");
    // One a frame: queued deliveries of one frame come in no set order.
    auto post = [&](IObject* payload) {
        events.Post(unlocked, SEventArg::Payload(payload));
        Pump();
    };
    // This is an object that can be posted as a payload but is not an act, and reporting it must
    // add nothing.
    CFestivalStage notAnAct;
    // Posted without the helper, so that the count can be checked before the event is delivered.
    events.Post(unlocked, SEventArg::Payload(f->m_aActs[0]));
    EXPECT_EQ(m.GetUnlockedActCount(), 0u) << "delivered when the game loop pumps";
    Pump();
    post(f->m_aActs[1]);
    post(f->m_aActs[0]);
    post(&notAnAct);
    // An act can also be reported by its id in an integer argument. This is how the third act
    // comes to stand at index 2 below.
    events.Post(unlocked, SEventArg{kEventArgInteger, 0, CFestivalManager::ActId(*f->m_aActs[2])});
    Pump();
    post(f->m_aActs[3]);
    // The list is full by now, so the fifth act is dropped and pushes nothing out. The act
    // reported after it is already listed, so it adds nothing either.
    post(f->m_aActs[4]);
    post(f->m_aActs[1]);
    ASSERT_EQ(m.GetUnlockedActCount(), 4u);
    // The acts stand in the order of their first report, and the repeated report of act 0 does not
    // move it.
    const u32 expected[] = {0, 1, 2, 3};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(m.GetUnlockedActId(i), CFestivalManager::ActId(*f->m_aActs[expected[i]])) << i;
        EXPECT_EQ(m.GetUnlockedAct(i), f->m_aActs[expected[i]]);
    }
    EXPECT_EQ(m.GetUnlockedAct(4), nullptr);
    m.ClearUnlockedActs();
    // Clearing makes room again, and the next act reported goes to index 0.
    post(f->m_aActs[5]);
    Pump();
    ASSERT_EQ(m.GetUnlockedActCount(), 1u);
    EXPECT_EQ(m.GetUnlockedAct(0), f->m_aActs[5]);
}

}  // namespace
