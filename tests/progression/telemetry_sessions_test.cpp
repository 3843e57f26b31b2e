// The settings and user sessions over one engine run of telemetry and save
// storage, with the defaults from a game configuration file.
#include "app/game_mode_services.h"
#include "game/config/game_config.h"
#include "game/services/game_data.h"
#include "game/payload/payload_cast.h"
#include "game/payload/payload_records.h"
#include "game/payload/track_payloads.h"
#include "game/session/game_mode_qb.h"
#include "game/session/song_data.h"
#include "game/setlist/setlist_record.h"
#include "progression/sessions/telemetry_sessions.h"
#include "tests/progression/award_fixture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

namespace {

// Base fixture for the suites below. Tests act in a fixed rhythm: open, close or post, then call
// Pump, and only then check, because sessions and events take effect while the engine is pumped.
// Results are checked from two sides: through the award bridge with Read, and in the session's own
// item table with Value.
class TelemetrySessions : public AwardTest {
protected:
    void SetUp() override {
        AwardTest::SetUp();
        // The base set-up runs before this and the base tear-down after everything undone in
        // TearDown, so the user, the configuration and the subscription exist only while the base
        // fixture is up.
        TelemetrySession::SetPrimaryUser(kUser);
        GameConfig::Create()->SetDefaults();
        // The delegate holds this fixture's address, and gtest builds a new fixture object for
        // each test. TearDown must therefore remove it with a delegate made from the same object
        // and method, or a later event would call into a destroyed fixture.
        EventManager::Instance().Subscribe("EVENT_SETTINGS_LOADED", EventDelegate(this, &TelemetrySessions::OnLoaded));
    }
    void TearDown() override {
        EventManager::Instance().Unsubscribe("EVENT_SETTINGS_LOADED",
                                             EventDelegate(this, &TelemetrySessions::OnLoaded));
        GameConfig::Destroy();
        TelemetrySession::SetPrimaryUser(0xFFFFFFFFu);
        AwardTest::TearDown();
    }
    // Counts only; the arguments are ignored, so a test can tell how often the event was posted
    // but not for whom.
    void OnLoaded(u32, u32, u32, uptr) { ++loaded; }

    // Loads the body on top of the defaults from SetUp, so an element left out keeps its default.
    // Call it before Open, since the sessions take their defaults from the configuration as they
    // register. A failed ASSERT leaves only this helper, not the calling test.
    void LoadConfig(const std::string& body) {
        Write("Configs/Game.xml", "<config>" + body + "</config>");
        ASSERT_TRUE(GameConfig::Get()->Load("Configs/Game.xml"));
    }
    // A new run of the engine, as after a restart.
    void Restart() {
        // Pump first lets work already posted finish on the old engine. The explicit reset matters
        // too: assigning a new engine directly would construct the second while the first was
        // still alive. Sessions and game data are not rebuilt here, so tests let theirs go
        // beforehand.
        Pump();
        engine.reset();
        engine = std::make_unique<SFestivalEngine>();
    }

    // Reads as the award system does, by context name. A failed read is turned into a count of
    // ~0u, which tests use as the sign for "not registered"; a value of 0 would not do, since many
    // registered values are 0.
    SAwardTelemetryReading Read(const char* session, const char* item, bool global, u32 index = 0,
                                u32 user = kUser) {
        SAwardTelemetryReading r;
        const CFixedString<85> context = m_awardBridge.FormContextName(user, session, global);
        r.eType = EAwardValueType::None;
        if (!m_awardBridge.ReadItem(context.c_str(), item, index, r)) r.uCount = ~0u;
        return r;
    }
    // Looks in the session's own table, so it needs no context name. An entry without a scalar is
    // taken to be an array, and the index counts only there. An unknown name gives a
    // default-constructed value and not a failure, so spell names exactly as they are registered.
    static SAwardValue Value(CTelemetrySessionItems& items, const char* name, u32 index = 0) {
        CTelemetrySessionItems::SEntry* e = items.Find(name);
        if (!e) return {};
        return e->scalar ? e->scalar->Get() : e->array->GetAt(index);
    }

    // Number of EVENT_SETTINGS_LOADED events seen in this test.
    int loaded = 0;
};

TEST_F(TelemetrySessions, SettingsTakeTheirDefaultsAndThePlayersFromTheConfigurationFile) {
    LoadConfig("<DefaultP1Difficulty>3</DefaultP1Difficulty><DefaultP2Difficulty>1</DefaultP2Difficulty>"
               "<DefaultP3Difficulty>0</DefaultP3Difficulty><P2LeftyFlip>1</P2LeftyFlip>"
               "<DynamicDifficulty>1</DynamicDifficulty><QBTVDefaultChannelID>5</QBTVDefaultChannelID>");
    CSettingsSessions settings(2.2f);
    settings.Open(kUser);
    Pump();
    ASSERT_TRUE(settings.IsOpen());
    CTelemetrySessionItems& items = settings.Items();

    // Element i belongs to player i + 1. The difficulties 3, 1, 0 come from three separate
    // elements; the lefty array has only P2 set, hence 0, 1, 0; the single DynamicDifficulty
    // element fills all three places, hence 1, 1, 1.
    const struct {
        const char* name;
        i32 values[3];
    } arrays[] = {{"TELEMETRY_SETTINGS_DIFFICULTY", {3, 1, 0}},
                  {"TELEMETRY_SETTINGS_LEFTY", {0, 1, 0}},
                  {"TELEMETRY_SETTINGS_DYNAMIC_DIFFICULTY", {1, 1, 1}}};
    for (const auto& a : arrays) {
        SCOPED_TRACE(a.name);
        const SAwardTelemetryReading r = Read(CSettingsSessions::kSession, a.name, true);
        EXPECT_TRUE(r.bArray);
        EXPECT_EQ(r.uCount, 3u);
        for (u32 i = 0; i < 3; ++i) EXPECT_EQ(Read(CSettingsSessions::kSession, a.name, true, i).tValue.AsI64(), a.values[i]);
    }
    // Of these only the channel, 5, is named in the file loaded above; the others show that a
    // partial file leaves the remaining defaults alone. The -1 also shows that a signed value
    // survives the reading.
    const struct {
        const char* name;
        i64 value;
    } scalars[] = {{"TELEMETRY_SETTINGS_AUDIO_SYSTEM_SPATIAL_LAYOUT", -1},
                   {"TELEMETRY_SETTINGS_SELECTED_SPEAKERS", 0},
                   {"TELEMETRY_SETTINGS_VOCALS_USER_TOGGLE", 1},
                   {"TELEMETRY_SETTINGS_CROWD_VOLUME", 10},
                   {"TELEMETRY_SETTINGS_MIC_VOLUME", 10},
                   {"TELEMETRY_SETTINGS_DEFAULT_QBTV_CHANNEL", 5},
                   {"TELEMETRY_SETTINGS_SHOW_VANTAPOWER_PLAYSONG_CONFIRMATION", 1},
                   {"TELEMETRY_SETTINGS_RIVALS_ARENA_ENABLED_NOTIFICATION_SHOWN", 0}};
    for (const auto& s : scalars) {
        SCOPED_TRACE(s.name);
        const SAwardTelemetryReading r = Read(CSettingsSessions::kSession, s.name, true);
        EXPECT_NE(r.uCount, ~0u);
        EXPECT_EQ(r.tValue.AsI64(), s.value);
    }
    // The gamma comes from the constructor argument and not from the configuration. It is compared
    // through the float member, as an integer reading could not hold 2.2.
    EXPECT_FLOAT_EQ(Value(items, "TELEMETRY_SETTINGS_SCREEN_GAMMA").v.f, 2.2f);
    EXPECT_EQ(settings.GetVocalsUserToggle(), 1);
    settings.Close(kUser);
    Pump();
    // After closing, the read itself must fail: a closed session takes its values out of the
    // directory and does not just reset them.
    EXPECT_EQ(Read(CSettingsSessions::kSession, "TELEMETRY_SETTINGS_MIC_VOLUME", true).uCount, ~0u);
}

// Each value is registered with its kind: booleans, signed and unsigned
// numbers, a float, and arrays of three per player.
TEST_F(TelemetrySessions, TheSettingsAndProgressionValuesHaveTheirKinds) {
    CSettingsSessions settings;
    CUserSessions users;
    settings.Open(kUser);
    users.Open(kUser);
    Pump();
    const struct {
        const char* session;
        bool global;
        const char* name;
        EAwardValueType type;
        bool array;
    } values[] = {
        {CSettingsSessions::kSession, true, "TELEMETRY_SETTINGS_DIFFICULTY", EAwardValueType::Int32, true},
        {CSettingsSessions::kSession, true, "TELEMETRY_SETTINGS_LEFTY", EAwardValueType::UInt32, true},
        {CSettingsSessions::kSession, true, "TELEMETRY_SETTINGS_DYNAMIC_DIFFICULTY", EAwardValueType::UInt32, true},
        {CSettingsSessions::kSession, true, "TELEMETRY_SETTINGS_SCREEN_GAMMA", EAwardValueType::Float, false},
        {CSettingsSessions::kSession, true, "TELEMETRY_SETTINGS_AUDIO_SYSTEM_SPATIAL_LAYOUT", EAwardValueType::Int32, false},
        {CSettingsSessions::kSession, true, "TELEMETRY_SETTINGS_SELECTED_SPEAKERS", EAwardValueType::UInt32, false},
        {CSettingsSessions::kSession, true, "TELEMETRY_SETTINGS_DYNAMIC_RANGE", EAwardValueType::Bool, false},
        {CSettingsSessions::kSession, true, "TELEMETRY_SETTINGS_VOCALS_USER_TOGGLE", EAwardValueType::Bool, false},
        {CSettingsSessions::kSession, true, "TELEMETRY_SETTINGS_SFX_VOLUME", EAwardValueType::UInt32, false},
        {CSettingsSessions::kSession, true, "TELEMETRY_SETTINGS_DEFAULT_QBTV_CHANNEL", EAwardValueType::Int32, false},
        {CSettingsSessions::kSession, true, "TELEMETRY_SETTINGS_DEFAULT_VIDEO_LOD_LEVEL", EAwardValueType::Int32, false},
        {CSettingsSessions::kSession, true, "TELEMETRY_SETTINGS_RIVALS_CHALLENGE", EAwardValueType::Bool, false},
        {CUserSessions::kOnboarding, false, "TELEMETRY_LIVE_ONBOARDING_COMPLETE", EAwardValueType::Bool, false},
        {CUserSessions::kOnboarding, false, "TELEMETRY_LIVE_ONBOARDING_TOUCH_TUTORIAL_COMPLETE", EAwardValueType::Bool, false},
        {CUserSessions::kEula, false, CUserSessions::kEulaItem, EAwardValueType::Int32, false},
    };
    for (const auto& v : values) {
        SCOPED_TRACE(v.name);
        const SAwardTelemetryReading r = Read(v.session, v.name, v.global);
        // Checked before the type, since a failed read leaves the type at None and would otherwise
        // show up as a puzzling type mismatch. ASSERT ends the test at the first missing value.
        ASSERT_NE(r.uCount, ~0u);
        EXPECT_EQ(r.eType, v.type);
        EXPECT_EQ(r.bArray, v.array);
    }
    EXPECT_EQ(settings.GetVocalsUserToggle(), 1);
    users.Close(kUser);
    settings.Close(kUser);
    Pump();
}

TEST_F(TelemetrySessions, OpeningTheSettingsTwiceRegistersOnceButPostsLoadedTwice) {
    CSettingsSessions settings;
    settings.Open(kUser);
    Pump();
    CTelemetrySessionItems::SEntry* toggle = settings.Items().Find("TELEMETRY_SETTINGS_VOCALS_USER_TOGGLE");
    // The default is 1, so 0 is a mark that a second registration would wipe out. The check after
    // the second Open relies on this difference.
    ASSERT_TRUE(toggle->scalar->Set(SAwardValue::Of(i32(0))));
    settings.Open(kUser);
    Pump();
    EXPECT_EQ(loaded, 2);
    // Not registered again with its default.
    EXPECT_EQ(settings.GetVocalsUserToggle(), 0);
    settings.Close(kUser);
    settings.Close(kUser);  // closing a closed session does nothing
    Pump();
    EXPECT_FALSE(settings.IsOpen());
    // The value was 0 while the session was open. Closed, the getter answers 1 without regard to
    // what was last set, so callers get the toggle as on when no session is there to ask.
    EXPECT_EQ(settings.GetVocalsUserToggle(), 1);
}

// The inner block matters: both session objects are destroyed before Restart takes the engine
// away, so whatever the second pair finds can only have come through storage. Each value written
// differs from its default (4 against 10, 1 against 0), and the untouched band volume shows that
// the others stay at theirs.
TEST_F(TelemetrySessions, SettingsAndOnboardingComeBackAfterARestart) {
    {
        CSettingsSessions settings;
        CUserSessions users;
        settings.Open(kUser);
        users.Open(kUser);
        Pump();
        settings.Items().Find("TELEMETRY_SETTINGS_GUITAR_VOLUME")->scalar->Set(SAwardValue::Of(i32(4)));
        settings.Items().Find("TELEMETRY_SETTINGS_LEFTY")->array->SetAt(2, SAwardValue::Of(i32(1)));
        users.OnboardingItems().Find("TELEMETRY_LIVE_ONBOARDING_COMPLETE")->scalar->Set(SAwardValue::Of(i32(1)));
        users.Close(kUser);
        settings.Close(kUser);
        Pump();
    }
    Restart();
    CSettingsSessions settings;
    CUserSessions users;
    settings.Open(kUser);
    users.Open(kUser);
    Pump();
    EXPECT_EQ(Value(settings.Items(), "TELEMETRY_SETTINGS_GUITAR_VOLUME").AsI64(), 4);
    // The per-player arrays are the configuration's at every open, not stored.
    EXPECT_EQ(Value(settings.Items(), "TELEMETRY_SETTINGS_LEFTY", 2).AsI64(), 0);
    EXPECT_EQ(Value(settings.Items(), "TELEMETRY_SETTINGS_BAND_VOLUME").AsI64(), 10);
    EXPECT_EQ(Value(users.OnboardingItems(), "TELEMETRY_LIVE_ONBOARDING_COMPLETE").AsI64(), 1);
    users.Close(kUser);
    Pump();

    // Another user's onboarding is their own.
    CUserSessions other;
    // The onboarding context is formed from the user, so user 7 finds 0 although kUser stored 1.
    // The bridge read that follows proves the value is really registered for user 7, as the 0
    // alone could also come from a name not found.
    other.Open(7);
    Pump();
    EXPECT_EQ(Value(other.OnboardingItems(), "TELEMETRY_LIVE_ONBOARDING_COMPLETE").AsI64(), 0);
    EXPECT_NE(Read(CUserSessions::kOnboarding, "TELEMETRY_LIVE_ONBOARDING_COMPLETE", false, 0, 7).uCount, ~0u);
    other.Close(7);
    settings.Close(kUser);
    Pump();
}

// The front end starts the primary user's onboarding telemetry through the
// app's mode services: the first start reports the onboarding, track-unlock
// and licence sessions of that user; later starts (another front end after
// a reset, another user) report nothing; leaving the program closes them.
TEST_F(TelemetrySessions, TheFrontEndsOnboardingTelemetryStartsOnceForTheFirstUser) {
    // The services and their user sessions are reached through static functions and so outlive a
    // single test unless they are uninstalled. This test must end with Uninstall, or the next one
    // would start with sessions already open.
    AppGameModeServices::Install();
    IGameModeServices& services = IGameModeServices::Current();
    CUserSessions& users = AppGameModeServices::GetUserSessions();
    EXPECT_FALSE(users.IsOpen());
    services.StartOnboardingTelemetry(i32(kUser));
    Pump();
    EXPECT_TRUE(users.IsOpen());
    EXPECT_NE(Read(CUserSessions::kOnboarding, "TELEMETRY_LIVE_ONBOARDING_COMPLETE", false).uCount, ~0u);
    EXPECT_NE(Read(CUserSessions::kEula, CUserSessions::kEulaItem, false).uCount, ~0u);
    // Serves as a mark: it must still be 1 after the two further starts. The second of those names
    // user 7, whose context must stay unregistered.
    users.OnboardingItems().Find("TELEMETRY_LIVE_ONBOARDING_COMPLETE")->scalar->Set(SAwardValue::Of(i32(1)));
    services.StartOnboardingTelemetry(i32(kUser));
    services.StartOnboardingTelemetry(7);
    Pump();
    EXPECT_EQ(Value(users.OnboardingItems(), "TELEMETRY_LIVE_ONBOARDING_COMPLETE").AsI64(), 1) << "not reopened";
    EXPECT_EQ(Read(CUserSessions::kOnboarding, "TELEMETRY_LIVE_ONBOARDING_COMPLETE", false, 0, 7).uCount, ~0u);
    // Leaving hands the values over and lets the sessions go.
    AppGameModeServices::Uninstall();
    Pump();
    // Only the address of services is used here. After Uninstall the reference must not be called
    // through any more.
    EXPECT_NE(&IGameModeServices::Current(), &services);
    EXPECT_FALSE(AppGameModeServices::GetUserSessions().IsOpen());
    AppGameModeServices::Uninstall();
}

// The sign carries the state: a positive number is the version agreed to, the same number negated
// means it is outdated. CheckAgreementVersion returns true only for the call that turns the sign.
// With 4 stored, a check against 5 gives true and leaves -4; with -2 stored, a check against 6
// gives false and leaves -2.
TEST_F(TelemetrySessions, TheAgreedVersionIsMarkedOutdatedAgainstTheRequiredOne) {
    const struct {
        const char* what;
        i32 stored;
        i32 requiredBeforeOpen;  // -1: none reported
        i32 afterOpen;
        i32 check;
        bool result;
        i32 afterCheck;
    } cases[] = {
        {"outdated at open, then negative", 3, 4, -3, 4, false, -3},
        {"same version", 4, -1, 4, 4, false, 4},
        {"newer version", 4, -1, 4, 5, true, -4},
        {"older required version", 4, 2, 4, 3, false, 4},
        {"already outdated", -2, 5, -2, 6, false, -2},
    };
    // Each case takes two runs. The first stores the agreed version by closing the session, the
    // second opens on it. Storage is shared by the cases, so the first run has to overwrite what
    // the case before left behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            CUserSessions users;
            users.Open(kUser);
            Pump();
            ASSERT_TRUE(users.IsOpen());
            ASSERT_TRUE(users.EulaItem()->Set(SAwardValue::Of(c.stored)));
            users.Close(kUser);
            Pump();
        }
        Restart();
        CUserSessions users;
        if (c.requiredBeforeOpen >= 0) {
            // Reported while closed, the version has nothing to be compared with yet, so the
            // answer is false. It is remembered and applied by Open: stored 3 with 4 required
            // reads -3 straight after opening, and the later check against 4 finds it already
            // marked.
            EXPECT_FALSE(users.CheckAgreementVersion(c.requiredBeforeOpen));
        }
        users.Open(kUser);
        Pump();
        EXPECT_EQ(users.GetAgreedVersion(), c.afterOpen);
        EXPECT_EQ(users.CheckAgreementVersion(c.check), c.result);
        EXPECT_EQ(users.GetAgreedVersion(), c.afterCheck);
        users.Close(kUser);
        Pump();
    }
}

// Nothing is stored for the user here, so the configured 7 is what registration puts in. The
// getter and the bridge must agree on it.
TEST_F(TelemetrySessions, TheAgreedVersionDefaultsToTheConfiguredOne) {
    LoadConfig("<EULAVersion>7</EULAVersion>");
    CUserSessions users;
    users.Open(kUser);
    Pump();
    EXPECT_EQ(users.GetAgreedVersion(), 7);
    EXPECT_EQ(Read(CUserSessions::kEula, CUserSessions::kEulaItem, false).tValue.AsI64(), 7);
    users.Close(kUser);
    Pump();
}

// No session is opened at all. Of the two reports, 6 and then 9, the first wins even though the
// second is higher, so a required version does not grow by repeated reports while closed.
TEST_F(TelemetrySessions, TheFirstReportedRequiredVersionIsKeptWhileClosed) {
    CUserSessions users;
    EXPECT_FALSE(users.CheckAgreementVersion(6));
    EXPECT_FALSE(users.CheckAgreementVersion(9));
    EXPECT_EQ(users.GetRequiredVersion(), 6);
    users.ResetOnboardingState();
    EXPECT_EQ(users.GetOnboardingWord(0), 0u);
    EXPECT_FALSE(users.GetOnboardingFlag());
}


// The track-data session with the local player the test says.
class CTestTrackData final : public CTrackDataSession {
public:
    using CTrackDataSession::CTrackDataSession;
    // The defaults describe the best result, a local guitarist with five stars, so a test that
    // changes nothing gets a first five-star report. Change them before Play, which runs the whole
    // song in one call.
    bool guitarist = true;
    u32 stars = 5;

protected:
    bool IsLocalGuitarist() const override { return guitarist; }
    u32 GetLocalStars() const override { return stars; }
};

class TrackDataSession : public TelemetrySessions {
protected:
    void SetUp() override {
        TelemetrySessions::SetUp();
        EventManager::Instance().Subscribe("EVENT_ACHIEVEMENT_DATA_UPDATED_SONG_END",
                                           EventDelegate(this, &TrackDataSession::OnAchievement));
    }
    void TearDown() override {
        EventManager::Instance().Unsubscribe("EVENT_ACHIEVEMENT_DATA_UPDATED_SONG_END",
                                             EventDelegate(this, &TrackDataSession::OnAchievement));
        TelemetrySessions::TearDown();
    }
    // Payloads of another kind give null and are passed over. The data is copied into reports, so
    // the checks do not depend on the event's payload after the handler returns.
    void OnAchievement(u32, u32 kind, u32, uptr value) {
        if (const auto* d = PayloadAs<CEventDataSongEndAchievementData>(kind, value)) reports.push_back(*d);
    }
    // The record is a fixture member and not a local because the payload carries only a pointer to
    // it, which a session could still use when the song is played later. The payload itself is a
    // local, so Pump runs before it leaves scope.
    void PublishSetlist(u32 type) {
        record.m_uType = type;
        CGameponentDataSetlist data;
        data.m_pSetlist = &record;
        EventManager::Instance().Post(CEventName(SongDataEvents::kSetlist), SEventArg::Payload(&data));
        Pump();
    }
    // One song from its beginning to its end.
    void Play(const char* track, bool channel, bool scheduledFlag = false) {
        // A scheduled track in the begin event is what makes this a channel-mode song; a null
        // pointer makes it a concert song, for which the session opens.
        CEventDataSongBegin begin;
        begin.m_szTrackName = track;
        begin.m_pScheduledTrack = channel ? &scheduled : nullptr;
        EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&begin));
        Pump();
        // Taken between the two events because the session closes again at the song's end;
        // afterwards there would be no telling whether it had been open.
        openDuringSong = session->IsOpen();
        CEventDataSongEnd end;
        end.m_bStageSong = true;
        end.m_bScheduledFlag = scheduledFlag;
        end.m_bReachedEnd = true;
        EventManager::Instance().Post(CEventName("EVENT_SONG_END"), SEventArg::Payload(&end));
        Pump();
    }
    i64 Stored(const char* track, const char* item) {
        const std::string context = std::string(CTrackDataSession::kSession) + track + std::to_string(kUser);
        SAwardTelemetryReading r;
        return m_awardBridge.ReadItem(context.c_str(), item, 0, r) ? r.tValue.AsI64() : -1;
    }

    CSetlistRecord record;
    SScheduledTrack scheduled;
    std::unique_ptr<CTestTrackData> session;
    // Collected over the whole test, Restart included: the subscription made in SetUp goes on
    // delivering after the engine is replaced. Hence the expected sizes of 1, 2 and 3 in the first
    // test below, and the clear at the start of each case in the second.
    std::vector<CEventDataSongEndAchievementData> reports;
    bool openDuringSong = false;
};

TEST_F(TrackDataSession, AConcertTrackIsMarkedOnceAndTheMarksComeBackAfterARestart) {
    session = std::make_unique<CTestTrackData>(kUser);
    session->Subscribe(true);
    PublishSetlist(CTrackDataSession::kQuickPlaySetlistType);
    Play("TrackOne", false);
    EXPECT_TRUE(openDuringSong);
    EXPECT_FALSE(session->IsOpen());
    ASSERT_EQ(reports.size(), 1u);
    // m_uValueC is the quick-play mark and m_uValueD the mark for a first five-star result. Flag 4
    // follows the scheduled flag, which Play leaves false here, while flags 0 and 5 are set by an
    // end event whose other two members are true.
    EXPECT_EQ(reports[0].m_uValueC, 1);
    EXPECT_EQ(reports[0].m_uValueD, 1);
    EXPECT_TRUE(reports[0].SongEndFlag(0));
    EXPECT_TRUE(reports[0].SongEndFlag(5));
    EXPECT_FALSE(reports[0].SongEndFlag(4));

    // The session must go before Restart: the new one then knows nothing of the earlier song
    // except what storage gives back.
    session.reset();
    Restart();
    session = std::make_unique<CTestTrackData>(kUser);
    session->Subscribe(true);
    PublishSetlist(CTrackDataSession::kQuickPlaySetlistType);
    Play("TrackOne", false);
    // The stored mark is back: a second five-star result is not the first.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].m_uValueC, 1);
    EXPECT_EQ(reports[1].m_uValueD, 0);
    // Another track's marks are its own.
    Play("TrackTwo", false);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[2].m_uValueD, 1);
}

// The rows vary one condition at a time against the first. They show that the two marks are
// independent: another set-list type clears quick play but leaves the first-five mark, and four
// stars do the reverse. In the channel-mode row no session opens, so five stars earn no mark, yet
// the report is still posted.
TEST_F(TrackDataSession, WhatCountsAsQuickPlayAndAFirstFiveStarResult) {
    const struct {
        const char* what;
        i32 setlistType;  // -1: none published
        bool channel;
        bool scheduledFlag;
        bool guitarist;
        u32 stars;
        bool opens;
        u8 quickPlay;
        u8 firstFive;
    } cases[] = {
        {"quick play, five stars", 1, false, false, true, 5, true, 1, 1},
        {"another set-list type", 2, false, false, true, 5, true, 0, 1},
        {"no set list published yet", -1, false, false, true, 5, true, 0, 1},
        {"the fifth song-end flag", 1, false, true, true, 5, true, 0, 1},
        {"four stars", 1, false, false, true, 4, true, 1, 0},
        {"not the guitarist", 1, false, false, false, 5, true, 1, 0},
        {"a channel-mode song", 1, true, false, true, 5, false, 1, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reports.clear();
        // A new session per case, so a set list published for an earlier row is not carried over
        // in it.
        session = std::make_unique<CTestTrackData>(kUser);
        session->Subscribe(true);
        session->guitarist = c.guitarist;
        session->stars = c.stars;
        if (c.setlistType >= 0) PublishSetlist(u32(c.setlistType));
        // A track of its own per case: nothing stored yet.
        const std::string track = "Track" + std::to_string(n++);
        Play(track.c_str(), c.channel, c.scheduledFlag);
        EXPECT_EQ(openDuringSong, c.opens);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].m_uValueC, c.quickPlay);
        EXPECT_EQ(reports[0].m_uValueD, c.firstFive);
        session.reset();
        Pump();
    }
}

}  // namespace

namespace {

TEST_F(TelemetrySessions, TheSaveGameEventsOpenAndCloseTheSessionsForTheLocalUser) {
    // The load event carries no user. The game data supplies it, so it must exist with its primary
    // user set before the event is posted. Declared first, it is also destroyed after the
    // sessions.
    CGameData data;
    data.SetPrimaryUser(kUser);
    CTelemetrySessionSet sessions;
    EventManager::Instance().Post(CEventName("EVENT_SAVEGAME_LOADED"), EventArgNone);
    Pump();
    EXPECT_TRUE(sessions.Settings().IsOpen());
    EXPECT_TRUE(sessions.Users().IsOpen());
    EXPECT_EQ(loaded, 1);
    EXPECT_NE(Read(CUserSessions::kOnboarding, "TELEMETRY_LIVE_ONBOARDING_COMPLETE", false).uCount, ~0u);
    sessions.Users().OnboardingItems().Find("TELEMETRY_LIVE_ONBOARDING_COMPLETE")->scalar->Set(SAwardValue::Of(i32(1)));

    EventManager::Instance().Post(CEventName("EVENT_SAVEGAME_UNLOADED"), EventArgNone);
    Pump();
    EXPECT_FALSE(sessions.Settings().IsOpen());
    EXPECT_FALSE(sessions.Users().IsOpen());
    EXPECT_EQ(Read(CUserSessions::kOnboarding, "TELEMETRY_LIVE_ONBOARDING_COMPLETE", false).uCount, ~0u);

    // Loaded again: the value handed over at the unload is back.
    EventManager::Instance().Post(CEventName("EVENT_SAVEGAME_LOADED"), EventArgNone);
    Pump();
    EXPECT_EQ(Value(sessions.Users().OnboardingItems(), "TELEMETRY_LIVE_ONBOARDING_COMPLETE").AsI64(), 1);
}

}  // namespace

#include "game/component/gameponent_set.h"
#include "game/payload/track_payloads.h"
#include "game/rules/live_calibration.h"
#include "telemetry/sessions/game_value_bridge.h"
#include "game/config/track_listing.h"

namespace {

// The calibration session over the game data's values, made by the
// telemetry layer as the program makes them.
class CalibrationSession : public TelemetrySessions {
protected:
    void SetUp() override {
        TelemetrySessions::SetUp();
        // Installed before the game data is built, because the game data's telemetry values are
        // made through it. TearDown goes the other way round: the game data first, then the
        // installed pointer, which refers to a member of this fixture.
        IGameTelemetryValues::Install(&m_values);
        data = std::make_unique<CGameData>();
        data->SetPrimaryUser(i32(kUser));
    }
    void TearDown() override {
        data.reset();
        IGameTelemetryValues::Install(nullptr);
        TelemetrySessions::TearDown();
    }
    CCalibrationTelemetryGroup& Group() { return data->GetCalibrationTelemetry(); }
    SAwardTelemetryReading Stored(const char* item) {
        return Read(CCalibrationSessions::kSession, item, true);
    }
    void Post(const char* name, IObject* payload = nullptr) {
        EventManager::Instance().Post(CEventName(name), payload ? SEventArg::Payload(payload) : SEventArg());
        Pump();
    }
    // A calibrated song of the opening set, whose strums were all measured
    // this late: the figures a game mode leaves.
    void PlayCalibratedSong(CGameponentLiveCalibration& c, u32 strums, f32 lateMs) {
        CEventDataSongBegin begin;
        begin.m_bStageSong = true;
        Post("EVENT_SONG_BEGIN", &begin);
        Post("EVENT_GAMEPLAY_LIVE_CALIBRATION_REQUESTED");
        // Every sample is equally late, so the least and the greatest offset agree and the strum
        // count rises by exactly the number given. AdjustOffset comes before the end event, while
        // the song is still running.
        for (u32 i = 0; i < strums; ++i) c.AddSample(lateMs);
        c.AdjustOffset(lateMs);
        Post("EVENT_SONG_END");
    }

    CGameTelemetryValueBridge m_values;
    std::unique_ptr<CGameData> data;
};

TEST_F(CalibrationSession, OpeningRegistersTheNineValuesWithTheirDefaults) {
    CCalibrationSessions session(&Group());
    EXPECT_FALSE(session.IsOpen());
    EXPECT_EQ(Stored("TELEMETRY_AUDIO_CALIBRATION").uCount, ~0u) << "nothing registered before the session";
    session.Open(kUser);
    Pump();
    ASSERT_TRUE(session.IsOpen());
    EXPECT_TRUE(Group().IsActive());
    // Eight of the nine values; the stage is a text and is checked apart. The minimum starts at
    // FLT_MAX and the maximum at -FLT_MAX so that the first offset measured, say 40, is below the
    // one and above the other and replaces both.
    const struct {
        const char* name;
        EAwardValueType type;
        f64 value;
    } values[] = {
        {"TELEMETRY_AUDIO_CALIBRATION", EAwardValueType::Float, 0.0},
        {"TELEMETRY_VIDEO_CALIBRATION", EAwardValueType::Float, 0.0},
        {"TELEMETRY_MIC_CALIBRATION", EAwardValueType::Float, -20.0},
        {"TELEMETRY_LIVE_PLAYED_OPENING_SET", EAwardValueType::Bool, 0.0},
        {"TELEMETRY_LIVE_CALIBRATION_ACTIVE", EAwardValueType::Bool, 0.0},
        {"TELEMETRY_CALIBRATION_MIN_AUDIO_OFFSET", EAwardValueType::Float, FLT_MAX},
        {"TELEMETRY_CALIBRATION_MAX_AUDIO_OFFSET", EAwardValueType::Float, -FLT_MAX},
        {"TELEMETRY_CALIBRATION_NUM_STRUMS", EAwardValueType::UInt32, 0.0},
    };
    for (const auto& v : values) {
        SCOPED_TRACE(v.name);
        const SAwardTelemetryReading r = Stored(v.name);
        ASSERT_NE(r.uCount, ~0u) << "registered in the device's calibration session";
        EXPECT_EQ(r.eType, v.type);
        // Both kinds are compared as f64. Every float and every 32-bit integer converts to it
        // exactly, so plain equality holds even for FLT_MAX.
        const f64 got = r.eType == EAwardValueType::Float ? f64(r.tValue.v.f) : f64(r.tValue.AsI64());
        EXPECT_EQ(got, v.value);
    }
    // The stage is a text: registered, not readable as a number.
    EXPECT_NE(Stored("TELEMETRY_CALIBRATION_STAGE").uCount, ~0u);
    EXPECT_STREQ(Group().stage.Get().c_str(), "");
    session.Close(kUser);
    Pump();
    EXPECT_FALSE(session.IsOpen());
    EXPECT_FALSE(Group().IsActive());
    for (const auto& v : values) EXPECT_EQ(Stored(v.name).uCount, ~0u) << v.name;
    EXPECT_FALSE(Group().audio.Set(1.0f)) << "closed, the values take no writes";
    session.Close(kUser);  // a closed session does nothing
    EXPECT_FALSE(session.IsOpen());
}

TEST_F(CalibrationSession, OpeningTwiceKeepsTheValuesWritten) {
    CCalibrationSessions session(&Group());
    session.Open(kUser);
    Pump();
    ASSERT_TRUE(Group().strums.Set(12u));
    session.Open(kUser);
    Pump();
    EXPECT_TRUE(session.IsOpen());
    EXPECT_EQ(Group().strums.Get(), 12u) << "not registered again with its default";
    EXPECT_EQ(Stored("TELEMETRY_CALIBRATION_NUM_STRUMS").tValue.AsI64(), 12);
    session.Close(kUser);
    Pump();
}

// What one game mode's live calibration left is what the next one finds:
// the values are the game data's, not the gameponent's. Closed, the session
// hands them over for storage; opened in a later run, the offsets and flags
// come back and the figures of the calibration run start afresh.
TEST_F(CalibrationSession, TheValuesOutliveTheGameModesAndComeBackAfterARestart) {
    // Set before either gameponent is made. With 0 the calibration is still marked active after
    // the song's six strums, which the checks below and after the restart depend on.
    GameConfig::Get()->NumStrumsToEndLiveCalibration = 0;
    {
        CCalibrationSessions session(&Group());
        session.Open(kUser);
        Pump();
        {
            CGameponentLiveCalibration first(true);
            ASSERT_EQ(first.Initialise(nullptr), 0u);
            PlayCalibratedSong(first, 6, 40.0f);
            EXPECT_TRUE(Group().playedOpeningSet.Get());
            EXPECT_TRUE(Group().active.Get());
            EXPECT_EQ(Group().strums.Get(), 6u);
            first.Shutdown();
        }
        // The adjusted offset is not compared with a fixed number, only required to be other than
        // 0 and to stay the same. That keeps this test independent of how the adjustment is
        // calculated.
        const f32 audio = Group().audio.Get();
        const f32 minimum = Group().minOffset.Get();
        EXPECT_NE(audio, 0.0f) << "the record carries the adjusted offset";
        {
            // The next game mode's gameponent: no opening set of its own.
            CGameponentLiveCalibration next(false);
            ASSERT_EQ(next.Initialise(nullptr), 0u);
            EXPECT_TRUE(Group().playedOpeningSet.Get());
            EXPECT_EQ(Group().strums.Get(), 6u);
            EXPECT_EQ(Group().minOffset.Get(), minimum);
            next.AddSample(40.0f);
            EXPECT_EQ(Group().strums.Get(), 7u) << "the count goes on";
            next.Shutdown();
        }
        // Values unlike the defaults of -20 and 0, so that finding them after the restart proves
        // they were stored.
        ASSERT_TRUE(Group().mic.Set(-7.5f));
        ASSERT_TRUE(Group().video.Set(12.0f));
        session.Close(kUser);
        Pump();
        EXPECT_EQ(Group().audio.Get(), audio) << "closing keeps the game data's values";
    }
    const f32 audio = Group().audio.Get();
    // The old game data goes before the engine, and a new one starts with its own defaults. So the
    // offsets checked below must have come from storage and not from memory that survived.
    data.reset();
    Restart();
    data = std::make_unique<CGameData>();
    data->SetPrimaryUser(i32(kUser));
    CCalibrationSessions session(&Group());
    session.Open(kUser);
    Pump();
    EXPECT_FLOAT_EQ(Group().audio.Get(), audio);
    EXPECT_FLOAT_EQ(Group().video.Get(), 12.0f);
    EXPECT_FLOAT_EQ(Group().mic.Get(), -7.5f);
    EXPECT_TRUE(Group().playedOpeningSet.Get());
    EXPECT_TRUE(Group().active.Get());
    EXPECT_EQ(Group().minOffset.Get(), FLT_MAX) << "not stored: the default again";
    EXPECT_EQ(Group().maxOffset.Get(), -FLT_MAX);
    EXPECT_EQ(Group().strums.Get(), 0u);
    EXPECT_STREQ(Group().stage.Get().c_str(), "");
    session.Close(kUser);
    Pump();
}

// Edge: values never registered go without the telemetry directory being
// there at all; values registered and unregistered leave nothing behind.
TEST_F(CalibrationSession, GroupsNeverRegisteredGoWithoutTheDirectory) {
    // The order counts: the game data and its values leave while the directory still exists, then
    // the engine takes the directory with it. The groups in the next block are thus built and
    // destroyed with no directory at all.
    data.reset();
    Pump();
    engine.reset();
    ASSERT_EQ(TelemetryDirectory::Find(), nullptr);
    {
        CCalibrationTelemetryGroup group;
        STrackRecord track;
        EXPECT_FALSE(group.audio.IsRegistered());
        EXPECT_FALSE(track.liveStats.unlocked.IsRegistered());
    }
    engine = std::make_unique<SFestivalEngine>();
    {
        // The session keeps a pointer to the group, so the group is declared first and destroyed
        // last.
        CCalibrationTelemetryGroup group;
        CCalibrationSessions session(&group);
        session.Open(kUser);
        Pump();
        ASSERT_NE(Stored("TELEMETRY_AUDIO_CALIBRATION").uCount, ~0u);
        session.Close(kUser);
        Pump();
    }
    EXPECT_EQ(Stored("TELEMETRY_AUDIO_CALIBRATION").uCount, ~0u);
    data = std::make_unique<CGameData>();
}

// The game data the program makes opens its calibration session with the
// others when the save game has loaded, and closes it when it goes.
TEST_F(CalibrationSession, TheGameDataOpensItWithTheSaveGame) {
    // The fixture's game data was built before the installation, which affects only game data made
    // afterwards, so it is dropped and built again.
    data.reset();
    CTelemetrySessionSet::Install(true);
    data = std::make_unique<CGameData>();
    data->SetPrimaryUser(i32(kUser));
    auto* sessions = dynamic_cast<CTelemetrySessionSet*>(data->GetTelemetrySessions());
    ASSERT_NE(sessions, nullptr);
    EXPECT_FALSE(sessions->Calibration().IsOpen());
    EventManager::Instance().Post(CEventName("EVENT_SAVEGAME_LOADED"), EventArgNone);
    Pump();
    EXPECT_TRUE(sessions->Calibration().IsOpen());
    EXPECT_TRUE(sessions->Settings().IsOpen());
    EXPECT_TRUE(Group().IsActive());
    EXPECT_EQ(sessions->Calibration().GetGroup(), &Group());
    ASSERT_TRUE(Group().audio.Set(9.0f));
    EventManager::Instance().Post(CEventName("EVENT_SAVEGAME_UNLOADED"), EventArgNone);
    Pump();
    EXPECT_FALSE(sessions->Calibration().IsOpen());
    EXPECT_FALSE(Group().IsActive());
    EventManager::Instance().Post(CEventName("EVENT_SAVEGAME_LOADED"), EventArgNone);
    Pump();
    EXPECT_FLOAT_EQ(Group().audio.Get(), 9.0f) << "stored at the unload, back at the load";
    // Going with the game data, the sessions hand their values over.
    data.reset();
    // Turned off again because the setting is static and would otherwise give the next test's game
    // data a session set as well.
    CTelemetrySessionSet::Install(false);
    EXPECT_EQ(Stored("TELEMETRY_AUDIO_CALIBRATION").uCount, ~0u);
}


// The live statistics of the concert tracks: a session per track of the
// listing that belongs to a set list, opened and closed with the user's.
class LiveTrackSessions : public CalibrationSession {
protected:
    void SetUp() override {
        CalibrationSession::SetUp();
        listing = TrackListing::Create();
        ASSERT_TRUE(listing->AddListedTrack("QBL0001"));
        ASSERT_TRUE(listing->AddListedTrack("QBL0002"));
        // Only the first track gets a set list. The second is listed without one and serves as the
        // counter-example that must get no session.
        listing->FindTrack("QBL0001")->parentSetlist.Assign("Warm-up Set");
    }
    void TearDown() override {
        TrackListing::Destroy();
        CalibrationSession::TearDown();
    }
    // Null when the value is not registered for this track and kUser, which is how the tests see
    // that a track session is closed.
    static TelemetryProvider* TrackValue(const char* track, const char* name) {
        return Provider(name, SLiveTrackStatistics::kSession, track, kUser);
    }
    // Counts the providers of one name over all tracks and users, so a double registration shows
    // up as 2. The local struct is there because the delegate needs an object and a method.
    // Without a directory the count is 0.
    static u32 Named(const char* name) {
        struct SCount {
            u32 n = 0;
            void On(TelemetryProvider*) { ++n; }
        } count;
        if (Directory()) Directory()->ForEachProviderNamed(name, TelemetryDirectory::ProviderDelegate(&count, &SCount::On));
        return count.n;
    }
    static constexpr const char* kArrays[] = {"TELEMETRY_LIVE_TRACK_MAX_STARS_ACHIEVED_PER_DIFFICULTY",
                                              "TELEMETRY_LIVE_TRACK_MAX_NOTES_HIT_PER_DIFFICULTY",
                                              "TELEMETRY_LIVE_TRACK_MAX_LONGEST_STREAK_PER_DIFFICULTY",
                                              "TELEMETRY_LIVE_TRACK_MAX_SCORE_PER_DIFFICULTY"};
    CTrackListing* listing = nullptr;
};

// Edge: registering a live track twice leaves each of its five values
// registered once, each array with its five elements all 0.
TEST_F(LiveTrackSessions, RegisteringATrackTwiceRegistersEachValueOnce) {
    // Works on the record directly, without a session. The 900 and the true written between the
    // two calls make the second visible: unlike a session opened twice, a second Register puts the
    // values back to their defaults, yet leaves one provider per name.
    SLiveTrackStatistics& stats = listing->FindTrack("QBL0002")->liveStats;
    const std::string group = std::string(SLiveTrackStatistics::kSession) + "QBL0002" + std::to_string(kUser);
    stats.Register(group.c_str());
    ASSERT_TRUE(stats.maxScore.SetAt(2, 900u));
    ASSERT_TRUE(stats.unlocked.Set(true));
    stats.Register(group.c_str());
    EXPECT_TRUE(stats.registered);
    EXPECT_EQ(Named("TELEMETRY_LIVE_TRACK_UNLOCKED"), 1u);
    EXPECT_FALSE(stats.unlocked.Get()) << "registered again with false";
    for (const char* name : kArrays) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Named(name), 1u);
        TelemetryProvider* p = TrackValue("QBL0002", name);
        ASSERT_NE(p, nullptr);
        void* as = nullptr;
        // IsA hands the interface out through the untyped pointer, so the casts below are valid
        // only once it has returned true. The elements are untyped as well and are read as u32,
        // the type the arrays were written with.
        ASSERT_TRUE(p->IsA(&ITelemetryArray_Id, as));
        u32 type = 0;
        ASSERT_EQ(static_cast<ITelemetryArray*>(as)->GetCount(type), 5u);
        for (u32 d = 0; d < 5; ++d) EXPECT_EQ(*static_cast<const u32*>(static_cast<ITelemetryArray*>(as)->GetAt(d)), 0u);
    }
    stats.Unregister();
    EXPECT_FALSE(stats.registered);
    EXPECT_EQ(Named("TELEMETRY_LIVE_TRACK_UNLOCKED"), 0u);
}

// The user's sessions open one session per set-list track between the
// onboarding and the licence-agreement sessions; the unlocked mark comes
// back after a restart, the per-difficulty bests start at 0 each session.
TEST_F(LiveTrackSessions, EachSetListTrackHasItsSessionAndItsUnlockedMarkComesBack) {
    {
        CUserSessions users;
        users.Open(kUser);
        Pump();
        ASSERT_EQ(users.GetTrackSessionCount(), 1u);
        EXPECT_STREQ(users.GetTrackSession(0), "QBL0001");
        SLiveTrackStatistics& stats = listing->FindTrack("QBL0001")->liveStats;
        EXPECT_TRUE(stats.registered);
        EXPECT_FALSE(listing->FindTrack("QBL0002")->liveStats.registered) << "no set list: no session";
        ASSERT_NE(TrackValue("QBL0001", "TELEMETRY_LIVE_TRACK_UNLOCKED"), nullptr);
        EXPECT_EQ(TrackValue("QBL0002", "TELEMETRY_LIVE_TRACK_UNLOCKED"), nullptr);
        ASSERT_TRUE(stats.unlocked.Set(true));
        ASSERT_TRUE(stats.maxStars.SetAt(4, 3u));
        users.Close(kUser);
        Pump();
        EXPECT_FALSE(stats.registered);
        EXPECT_EQ(TrackValue("QBL0001", "TELEMETRY_LIVE_TRACK_UNLOCKED"), nullptr);
        EXPECT_EQ(users.GetTrackSessionCount(), 0u);
    }
    // The track listing is not rebuilt, so the same record is registered a second time. Since
    // registering sets the unlocked mark to false, the true found below can only come from
    // storage, while the 3 stars written at index 4 are back to 0.
    Restart();
    CUserSessions users;
    users.Open(kUser);
    Pump();
    SLiveTrackStatistics& stats = listing->FindTrack("QBL0001")->liveStats;
    EXPECT_TRUE(stats.unlocked.Get());
    EXPECT_EQ(stats.maxStars.GetAt(4), 0u);
    users.Close(kUser);
    Pump();
}

// Without a track listing the user's sessions open no track sessions.
TEST_F(LiveTrackSessions, WithoutTheTrackListingNoTrackSessionOpens) {
    // From here until the last line of the test the fixture's listing pointer must not be used.
    // The new listing made there gives the pointer a valid target again and leaves TearDown one to
    // destroy.
    TrackListing::Destroy();
    CUserSessions users;
    users.Open(kUser);
    Pump();
    EXPECT_TRUE(users.IsOpen());
    EXPECT_EQ(users.GetTrackSessionCount(), 0u);
    users.Close(kUser);
    Pump();
    listing = TrackListing::Create();
}

}  // namespace
