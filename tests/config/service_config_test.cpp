/*
 * Exercises the HUD, radio, leaderboard, track, cloud and online service settings with text built
 * in the tests themselves. File-based classes are loaded through LoadText, while cloud listeners
 * receive the root element of a parsed SFragment, as a delivery would hand it to them. Leaderboard
 * ids also depend on the process-wide touch play switch, which STouchScope sets for one block and
 * then turns off. The online service tests share one document, whose entries are chosen so that
 * some are kept and others are dropped.
 */
#include "game/config/cloud_config.h"
#include "game/config/game_config.h"
#include "game/config/hud_settings_config.h"
#include "game/config/online_service_config.h"
#include "game/config/touch_play.h"
#include "game/config/track_listing.h"
#include "tests/config/config_fixture.h"

#include <cfloat>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

bool LoadText(CConfigFile& c, const std::string& text) { return c.LoadFromMemory(text.data(), text.size(), "test"); }

// Touch play is global state, so it has to be switched off even when a failed ASSERT leaves the
// test early. The destructor sets it to false rather than to its earlier value, so an inner scope
// would also end an outer one.
struct STouchScope {
    explicit STouchScope(bool on) { TouchPlay::SetActive(on); }
    ~STouchScope() { TouchPlay::SetActive(false); }
};

// A parsed fragment for the listeners.
struct SFragment {
    explicit SFragment(const std::string& text) { doc.Parse(text.data(), text.size(), "fragment"); }
    // The element belongs to the parsed document, so the fragment has to stay alive for as long as
    // the pointer is used.
    const XmlElement* Root() const { return doc.FirstRoot(); }
    CConfigDocument doc;
};

// Three game types with four widgets each make the 12 keys. The prefix of a key selects the first
// index of Shows and the suffix the second.
TEST(GameTypeHUDSettings, EachKeySetsItsOwnFlag) {
    CGameTypeHUDSettings cfg;
    EXPECT_EQ(cfg.GetKeyCount(), 12u);
    ASSERT_TRUE(LoadText(cfg, ConfigDoc("<QBTV-FailIndicator>1</QBTV-FailIndicator>"
                                        "<DivudErovoz-Totem>1</DivudErovoz-Totem><ViredArozaz-RockMeter>1"
                                        "</ViredArozaz-RockMeter><viredarozaz-ScoreBox>1</viredarozaz-ScoreBox>")));
    u32 on = 0;
    for (u32 g = 0; g < 3; ++g)
        for (u32 w = 0; w < 4; ++w) on += cfg.Shows(g, w);
    // Four keys are given but three flags are set: the prefix of the last key is in lower case and
    // matches no game type. Counting all the cells also shows that no key touches a second flag.
    EXPECT_EQ(on, 3u);
    EXPECT_TRUE(cfg.Shows(1, CGameTypeHUDSettings::kFailIndicator));
    EXPECT_FALSE(cfg.Shows(0, CGameTypeHUDSettings::kFailIndicator));
    EXPECT_TRUE(cfg.Shows(2, CGameTypeHUDSettings::kTotem));
    EXPECT_TRUE(cfg.Shows(0, CGameTypeHUDSettings::kRockMeter));
    EXPECT_FALSE(cfg.Shows(0, CGameTypeHUDSettings::kScoreBox));
}

TEST(RadioConfig, TimingsAndCrowdTexts) {
    CRadioConfig cfg;
    EXPECT_EQ(cfg.RadioUpcomingFreqInSecs, 0.0f);
    // Before a load the texts are empty strings rather than null, so they can be printed at once.
    for (const auto& t : cfg.CrowdRating) EXPECT_STREQ(t, "");
    ASSERT_TRUE(LoadText(cfg, ConfigDoc("<RadioUpcomingFreqInSecs>45</RadioUpcomingFreqInSecs>"
                                        "<RandomToUpcomingLinesRatio>0.25</RandomToUpcomingLinesRatio>"
                                        "<CrowdRatingNone>Silence</CrowdRatingNone>"
                                        "<CrowdRatingRockHand>Legend</CrowdRatingRockHand>")));
    EXPECT_FLOAT_EQ(cfg.RadioUpcomingFreqInSecs, 45.0f);
    EXPECT_FLOAT_EQ(cfg.RandomToUpcomingLinesRatio, 0.25f);
    EXPECT_STREQ(cfg.CrowdRating[0], "Silence");
    EXPECT_STREQ(cfg.CrowdRating[5], "Legend");
    EXPECT_STREQ(cfg.CrowdRating[3], "");
}

struct CParameters : IGameParameterLookup {
    std::map<std::string, i32> ints;
    // A missing name returns false and leaves value as the caller passed it. That lets the caller
    // tell an absent parameter from one whose value is 0.
    bool FindInt(const char* name, i32& value) const override {
        auto it = ints.find(name);
        if (it == ints.end()) return false;
        value = it->second;
        return true;
    }
};

struct CItem : ILeaderboardItem {
    explicit CItem(i32 id) : id(id) {}
    i32 GetLeaderboardId() const override { return id; }
    i32 id;
};

TEST(LeaderboardConfig, TrackIdsWithAndWithoutTouchPlay) {
    struct SCase {
        i32 index;
        i32 start;
        bool hasParameter;
        i32 parameter;
        bool touch;
        i32 expected;
    };
    // With touch play on, the id is start + index + parameter, so index 3 gives 100 + 3 + 50 =
    // 153; with it off, the parameter is ignored. An index of -1 stays -1 in both modes and is
    // never shifted. The last row sums to -2147483742, below the 32-bit range, and stops at the
    // minimum. That minimum is written as a subtraction because 2147483648 does not fit an int
    // literal.
    const SCase cases[] = {
        {0, 100, true, 50, false, 100},
        {0, 100, true, 50, true, 150},
        {3, 100, true, 50, true, 153},
        {-1, 100, true, 50, false, -1},
        {-1, 100, true, 50, true, -1},
        // No parameter: touch ids lie beyond every real one, and stay at the
        // 32-bit limit instead of wrapping round.
        {5, 100, false, 0, true, 2147483647},
        {5, 100, false, 0, false, 105},
        {5, -2147483647, true, -100, true, -2147483647 - 1},
    };
    for (const SCase& c : cases) {
        CLeaderboardConfig cfg;
        ASSERT_TRUE(LoadText(cfg, ConfigDoc("<StartQuickplayLeaderboardId>" + std::to_string(c.start) +
                                            "</StartQuickplayLeaderboardId>")));
        // The offset is 0 until the game parameters arrive, so the order of loading the file and
        // delivering the parameters matters to touch ids.
        EXPECT_EQ(cfg.touchOffset, 0);
        CParameters params;
        if (c.hasParameter) params.ints[CLeaderboardConfig::kTouchOffsetParameter] = c.parameter;
        // An unrelated parameter is present in each case, so the offset has to be found by its
        // name and not by being the only entry.
        params.ints["Other"] = 7;
        // The call returns the offset now in force. Without the parameter that is the largest i32,
        // which pushes any touch id with a nonnegative base to the upper limit.
        EXPECT_EQ(cfg.OnGameParametersLoaded(&params), c.hasParameter ? c.parameter : 2147483647);
        STrackRecord track;
        track.quickplayLeaderboardIndex = c.index;
        // Has to be a named object: a temporary would be destroyed at the end of this line and
        // switch touch play off before the lookup. It ends with the loop body, so the next case
        // starts with touch play off.
        STouchScope touch(c.touch);
        EXPECT_EQ(cfg.GetTrackLeaderboardId(&track), c.expected) << c.index << " " << c.touch;
    }
}

TEST(LeaderboardConfig, QueryAndItemIds) {
    CLeaderboardConfig cfg;
    CParameters params;
    params.ints[CLeaderboardConfig::kTouchOffsetParameter] = 1000;
    cfg.OnGameParametersLoaded(&params);
    CItem item(12);
    EXPECT_EQ(cfg.GetQueryLeaderboardId(7), 7);
    EXPECT_EQ(cfg.GetItemLeaderboardId(&item), 12);
    // A null item or track gives -1, the same answer as a track without a leaderboard index.
    EXPECT_EQ(cfg.GetItemLeaderboardId(nullptr), -1);
    EXPECT_EQ(cfg.GetTrackLeaderboardId(nullptr), -1);
    // The parameters were loaded while touch play was off. The switch is read on each lookup, so
    // the same stored offset of 1000 takes effect from here on: 7 becomes 1007 and 12 becomes
    // 1012.
    STouchScope touch(true);
    EXPECT_EQ(cfg.GetQueryLeaderboardId(7), 1007);
    EXPECT_EQ(cfg.GetItemLeaderboardId(&item), 1012);
    // A null lookup counts as a missing parameter and replaces the 1000 from before. 7 plus the
    // largest i32 then stays at the limit instead of wrapping to a negative id.
    EXPECT_EQ(cfg.OnGameParametersLoaded(nullptr), 2147483647);
    EXPECT_EQ(cfg.GetQueryLeaderboardId(7), 2147483647);
}

TEST(TrackConfig, ConstructionValuesAndParts) {
    CTrackConfig c;
    EXPECT_EQ(c.partCount, 5u);
    EXPECT_EQ(c.secondCount, 5u);
    EXPECT_EQ(c.GetPart(4), 0u);
    c.parts[2] = 9;
    EXPECT_EQ(c.GetPart(2), 9u);
    // An index past the end gives 0 instead of reading outside the array.
    EXPECT_EQ(c.GetPart(5), 0u);
    // GetPart is bounded by partCount and not by the array size: parts[2] still holds 9, but index
    // 2 now reads as 0.
    c.partCount = 2;
    EXPECT_EQ(c.GetPart(2), 0u);
    EXPECT_EQ(c.values[0], FLT_MAX);
    EXPECT_EQ(c.values[2], -FLT_MAX);
    EXPECT_EQ(c.values[3], FLT_MAX);
    EXPECT_EQ(c.values[4], -FLT_MAX);
}

TEST(CloudConfigValues, DefaultsBeforeAnyDelivery) {
    CCloudConfigValues v;
    EXPECT_EQ(v.GuitarHighwayLeadIn, -FLT_MAX);
    // kNotSet is -FLT_MAX, a number no sensible delivery carries, so 0 remains usable as a real
    // setting.
    EXPECT_EQ(v.DailyLogOnMessageInterval, CCloudConfigValues::kNotSet);
    EXPECT_EQ(v.PrewarmChannels.Count(), 0u);
    EXPECT_FALSE(v.UsingBufferedStrumInputs);
    EXPECT_FLOAT_EQ(v.QBTVInactivityTime, 1200.0f);
    EXPECT_EQ(v.PlayerSkillSwingSpeedInTracks, 50u);
    EXPECT_FLOAT_EQ(v.PlayerSkillDownwardsMultiplier, 0.5f);
    // The tilt values start as the game configuration's own.
    CGameConfig game;
    // Compared with a live CGameConfig instead of literals, so changing a default in one class
    // without the other fails here.
    EXPECT_FLOAT_EQ(v.TiltToActivate, game.AmountOfTiltToActivate);
    EXPECT_FLOAT_EQ(v.TiltAccelerationToActivate, game.AmountOfTiltAccelerationToActivate);
    EXPECT_EQ(v.NumFramesToTest, game.VantaPowerTiltNumFramesToTest);
}

TEST(CloudConfigValues, ADeliveryReadsWhatItCarries) {
    CCloudConfigValues v;
    SFragment f("<Gameplay><GuitarHighwayLeadIn>2.5</GuitarHighwayLeadIn><VocalHighwayLeadOut></VocalHighwayLeadOut>"
                "<PrewarmCache><Channel>3</Channel><Channel>x</Channel><Channel/><Other>9</Other>"
                "<Channel>5</Channel></PrewarmCache>"
                "<VantaPowerActivation><TiltToActivate>0.5</TiltToActivate><NumFramesToTest>12</NumFramesToTest>"
                "</VantaPowerActivation><UsingBufferedStrumInputs>1</UsingBufferedStrumInputs>"
                "<QBTVIdleTime>20</QBTVIdleTime><PlayerSkillSwingSpeedInTracks>70</PlayerSkillSwingSpeedInTracks>"
                "</Gameplay>");
    v.OnCloudConfigChanged(f.Root());
    EXPECT_FLOAT_EQ(v.GuitarHighwayLeadIn, 2.5f);
    EXPECT_EQ(v.VocalHighwayLeadOut, CCloudConfigValues::kNotSet);  // empty text leaves it
    // Each Channel element adds one entry, whatever its content, and other elements are skipped.
    // The text x reads as 0, while an element without text adds -1, so the entries after it keep
    // their positions.
    ASSERT_EQ(v.PrewarmChannels.Count(), 4u);
    EXPECT_EQ(v.PrewarmChannels[0], 3);
    EXPECT_EQ(v.PrewarmChannels[1], 0);
    EXPECT_EQ(v.PrewarmChannels[2], -1);
    EXPECT_EQ(v.PrewarmChannels[3], 5);
    EXPECT_FLOAT_EQ(v.TiltToActivate, 0.5f);
    // The delivered block carries no acceleration value, so this one keeps its default. A block is
    // applied setting by setting and not as a whole.
    EXPECT_FLOAT_EQ(v.TiltAccelerationToActivate, 0.35f);
    EXPECT_EQ(v.NumFramesToTest, 12u);
    EXPECT_FALSE(v.UsingBufferedStrumInputs);  // "1" is not a boolean text here
    EXPECT_FLOAT_EQ(v.QBTVIdleTime, 20.0f);
    EXPECT_EQ(v.PlayerSkillSwingSpeedInTracks, 70u);

    // A repeated delivery replaces the list rather than doubling it.
    v.OnCloudConfigChanged(f.Root());
    EXPECT_EQ(v.PrewarmChannels.Count(), 4u);
    SFragment g("<Gameplay><UsingBufferedStrumInputs>TRUE</UsingBufferedStrumInputs><QBTVIdleTime>x</QBTVIdleTime>"
                "</Gameplay>");
    v.OnCloudConfigChanged(g.Root());
    EXPECT_TRUE(v.UsingBufferedStrumInputs);
    EXPECT_EQ(v.PrewarmChannels.Count(), 4u);  // no PrewarmCache: unchanged
    EXPECT_FLOAT_EQ(v.GuitarHighwayLeadIn, 2.5f);
    EXPECT_FLOAT_EQ(v.QBTVIdleTime, 0.0f);  // not a number: what the reader makes of it
}

// A delivered number that is not finite, as text or as raw bits, leaves the
// value held: a NaN idle time never drops an idle player and a NaN display
// time never closes its menu. Each refusal is one line naming the setting.
TEST(CloudConfigValues, ADeliveredNumberThatIsNotFiniteLeavesTheValueHeld) {
    // Created before the first delivery so that it sees every line the listener writes.
    CLogCapture log;
    CCloudConfigValues v;
    // Finite values go in first. A refused number must leave exactly these behind, which a reset
    // to a default would not.
    SFragment set("<Gameplay><QBTVIdleTime>20</QBTVIdleTime><MiniVantaPowerMenuDisplayTime>4</MiniVantaPowerMenuDisplayTime>"
                  "<VantaPowerActivation><TiltToActivate>0.5</TiltToActivate></VantaPowerActivation></Gameplay>");
    v.OnCloudConfigChanged(set.Root());
    // 1e39 is ordinary decimal text but exceeds the largest float, about 3.4e38, and so becomes
    // infinite. The last three are bit patterns, a quiet NaN and the two infinities, given with
    // and without the 0x prefix.
    for (const char* text : {"nan", "inf", "-Infinity", "1e39", "7fc00000", "0x7f800000", "0xff800000"}) {
        SCOPED_TRACE(text);
        // The capture keeps the lines of earlier passes, so each pass counts from where the last
        // one ended.
        const size_t before = log.Lines().size();
        const std::string t(text);
        SFragment f("<Gameplay><QBTVIdleTime>" + t + "</QBTVIdleTime><MiniVantaPowerMenuDisplayTime>" + t +
                    "</MiniVantaPowerMenuDisplayTime><VantaPowerActivation><TiltToActivate>" + t +
                    "</TiltToActivate></VantaPowerActivation><QBTVInactivityTime>30</QBTVInactivityTime></Gameplay>");
        v.OnCloudConfigChanged(f.Root());
        EXPECT_FLOAT_EQ(v.QBTVIdleTime, 20.0f);
        EXPECT_FLOAT_EQ(v.MiniVantaPowerMenuDisplayTime, 4.0f);
        EXPECT_FLOAT_EQ(v.TiltToActivate, 0.5f);
        // This finite setting comes after the refused ones in the document. Reading 30 shows that
        // a refusal skips one setting and does not stop the delivery.
        EXPECT_FLOAT_EQ(v.QBTVInactivityTime, 30.0f);
        const std::vector<std::string> lines = log.Lines();
        // Three settings are refused and each writes one line; the accepted one writes none. This
        // is an ASSERT because the loop below relies on the new lines being there.
        ASSERT_EQ(lines.size(), before + 3);
        size_t named = 0;
        for (size_t i = before; i < lines.size(); ++i) {
            EXPECT_NE(lines[i].find(std::string("\"") + text + "\""), std::string::npos) << lines[i];
            // The leading space and the colon make the search match the whole setting name and not
            // part of a longer one.
            if (lines[i].find(" QBTVIdleTime:") != std::string::npos) ++named;
        }
        EXPECT_EQ(named, 1u);
    }
    // Raw bits of a finite float still read, the unset mark among them.
    SFragment bits("<Gameplay><QBTVIdleTime>41a00000</QBTVIdleTime><GuitarHighwayLeadIn>ff7fffff</GuitarHighwayLeadIn>"
                   "</Gameplay>");
    // 41a00000 has exponent 131 - 127 = 4 and mantissa 1.25, which makes 1.25 * 16 = 20. ff7fffff
    // is -FLT_MAX: finite, therefore accepted, although it equals the unset mark.
    v.OnCloudConfigChanged(bits.Root());
    EXPECT_FLOAT_EQ(v.QBTVIdleTime, 20.0f);
    EXPECT_EQ(v.GuitarHighwayLeadIn, -FLT_MAX);
}

TEST(CloudConfigValues, LeaderboardSwitchAndForwarder) {
    CLeaderboardsEnabledConfig cfg;
    // The element's own text is 0 and its override child holds 1; the value expected at the end is
    // 1.
    SFragment f("<CloudConfig><LeaderboardsEnabled>0<override region='UK'>1</override></LeaderboardsEnabled>"
                "</CloudConfig>");
    ICloudConfigListener* listener = &cfg;
    CCloudConfigForwarder forwarder;
    forwarder.OnCloudConfigChanged(f.Root());  // no target: nothing happens
    // The forwarder keeps a plain pointer, so the listener has to outlive it or be unset first.
    // Here cfg is declared earlier and is destroyed later.
    forwarder.target = listener;
    forwarder.OnCloudConfigChanged(f.Root());
    EXPECT_EQ(cfg.LeaderboardsEnabled, 1);
}

// Shared by the online service tests. A Physical and Virtual pair selects an environment id:
// DEV/DEV is 0, TEST/DEV 1, TEST/CERT 2, TEST/PROD 3, TEST/AUTOPICK 4 and LTS/DEV 5, while 6 means
// none. Much of the text is there to be ignored, such as the PC platform, the second iOS platform
// and the incomplete environments, so an edit to one entry can change the result of several tests.
const char* const kOnlineDoc =
    "<config>"
    "<Builds><Build Type='Dev'><Target Physical='DEV' Virtual='DEV'/></Build>"
    "<Build Type='Disc'><Target Physical='TEST' Virtual='PROD'/>"
    "<MajorVersion Value='3'><Target Physical='TEST' Virtual='CERT'/>"
    "<MinorVersion Value='0'><Target Physical='TEST' Virtual='DEV'/>"
    "<HotFixVersion Value='1'><Target Physical='LTS' Virtual='DEV'/></HotFixVersion></MinorVersion></MajorVersion>"
    "</Build>"
    "<Build Type='Old'><Target Physical='TEST' Virtual='PROD'/><MajorVersion Value='2'>"
    "<Target Physical='TEST' Virtual='CERT'/></MajorVersion></Build>"
    "<Build Type='Wide'><MajorVersion Value='30'><Target Physical='TEST' Virtual='AUTOPICK'/></MajorVersion></Build>"
    "<Build Type='Lost'><Target Physical='test' Virtual='CERT'/></Build>"
    "<Note Type='Odd'/>"
    "</Builds>"
    "<Platform Name='PC'><Environment Physical='DEV' Virtual='DEV'><TitleID>1</TitleID></Environment></Platform>"
    "<Platform Name='iOS'>"
    "<Builds><Build Type='Dev'><Target Physical='LTS' Virtual='DEV'/></Build></Builds>"
    "<Environment Physical='TEST' Virtual='CERT'><TitleID>1A2B</TitleID>"
    "<Service Name='AUTH' URI='https://127.0.0.1/auth' Port='8443' Version='1F' LiveURIOverride='https://live'/>"
    "<Service Name='lobby' URI='127.0.0.1' Port='10000' CertURIOverride='cert.lobby'/></Environment>"
    "<Environment Physical='TEST' Virtual='CERT'><TitleID>FFFF</TitleID></Environment>"
    "<Environment Physical='DEV' Virtual='DEV'><TitleID>2</TitleID><Service Name='auth' Port='1'/></Environment>"
    "<Environment Physical='LTS' Virtual='DEV'><Service Name='auth' URI='x' Port='1'/></Environment>"
    "<Environment Physical='TEST' Virtual='PROD'><TitleID>3</TitleID><Service Name='chat' URI='x' Port='1'/>"
    "</Environment>"
    "<Environment Physical='TEST' Virtual='DEV'><TitleID>4</TitleID><Service URI='x' Port='1'/></Environment>"
    "<Environment Physical='TEST' Virtual='AUTOPICK'><TitleID>5</TitleID></Environment>"
    "<Environment Physical='NOPE' Virtual='DEV'><TitleID>6</TitleID></Environment>"
    "</Platform>"
    "<Platform Name='iOS'><Environment Physical='LTS' Virtual='DEV'><TitleID>7</TitleID></Environment></Platform>"
    "</config>";

TEST(OnlineServiceConfig, BuildTypesMapToEnvironments) {
    COnlineServiceConfig cfg;
    EXPECT_FALSE(cfg.IsLoaded());
    ASSERT_TRUE(LoadText(cfg, kOnlineDoc));
    EXPECT_TRUE(cfg.IsLoaded());
    struct SCase {
        const char* build;
        u32 environment;
    };
    // The deepest version level that matches decides. Disc starts at TEST/PROD (3), major version
    // 3 moves it to TEST/CERT (2), minor version 0 to TEST/DEV (1), and the hot fix level does not
    // apply.
    const SCase cases[] = {
        {"Dev", 5},    // the platform's target is read second and wins
        {"Disc", 1},   // 3.0 matches down to the minor version; hot fix 1 is not 0
        {"Old", 3},    // major version 2 does not match
        {"Wide", 4},   // "30" matches the component "3"
        {"Lost", 6},   // "test" names no environment
        {"Odd", 6},    // any element after the first Build counts
        {"Absent", 6},
    };
    for (const SCase& c : cases) EXPECT_EQ(cfg.GetBuildEnvironment(c.build), c.environment) << c.build;
}

TEST(OnlineServiceConfig, EnvironmentsAndTheirServices) {
    COnlineServiceConfig cfg;
    ASSERT_TRUE(LoadText(cfg, kOnlineDoc));
    // Of all the environments in the document only ids 2 and 4 are complete enough to be kept.
    EXPECT_EQ(cfg.Environments().size(), 2u);
    const SOnlineEnvironment* cert = cfg.FindEnvironment(2);
    ASSERT_NE(cert, nullptr);
    EXPECT_EQ(cert->id, 2u);
    EXPECT_EQ(cert->titleId, 0x1A2Bu);  // the first record of the id stays
    // The service is written AUTH in the document, so service names match without regard to case,
    // unlike the environment names.
    EXPECT_STREQ(cert->authUri[0].c_str(), "https://127.0.0.1/auth");
    // The three slots are the plain address, the certification one and the live one. A slot
    // without its own override takes the plain URI, as slot 1 does here; the lobby service fills
    // slot 1 from CertURIOverride.
    EXPECT_STREQ(cert->authUri[1].c_str(), "https://127.0.0.1/auth");
    EXPECT_STREQ(cert->authUri[2].c_str(), "https://live");
    EXPECT_EQ(cert->authPort, 8443u);
    // Version and TitleID are read as hexadecimal, so 1F is 31, while Port is decimal.
    EXPECT_EQ(cert->authVersion, 0x1Fu);
    EXPECT_STREQ(cert->lobbyUri[0].c_str(), "127.0.0.1");
    EXPECT_STREQ(cert->lobbyUri[1].c_str(), "cert.lobby");
    EXPECT_EQ(cert->lobbyPort, 10000u);
    // Left out: a service without URI, no TitleID (only the first iOS
    // platform is read), a service of another name, one without a name.
    EXPECT_EQ(cfg.FindEnvironment(0), nullptr);
    EXPECT_EQ(cfg.FindEnvironment(5), nullptr);
    EXPECT_EQ(cfg.FindEnvironment(3), nullptr);
    EXPECT_EQ(cfg.FindEnvironment(1), nullptr);
    // An environment needs a TitleID but no services: this one has none and is still kept.
    ASSERT_NE(cfg.FindEnvironment(4), nullptr);
    EXPECT_EQ(cfg.FindEnvironment(4)->titleId, 5u);
}

TEST(OnlineServiceConfig, NamesHashesAndTheGameOverride) {
    EXPECT_EQ(OnlineService::FindEnvironmentId("TEST", "CERT"), 2);
    // Names are case-sensitive, and an unknown pair gives -1 here, whereas GetBuildEnvironment
    // answers 6 for a build without an environment.
    EXPECT_EQ(OnlineService::FindEnvironmentId("test", "CERT"), -1);
    EXPECT_EQ(OnlineService::FindEnvironmentId("MAX", ""), 6);
    // The two names are joined before the comparison, so TESTAUTO with PICK equals TEST with
    // AUTOPICK. The whole joined text has to match; one that only begins with a known name gives
    // -1.
    EXPECT_EQ(OnlineService::FindEnvironmentId("TESTAUTO", "PICK"), 4);
    EXPECT_EQ(OnlineService::FindEnvironmentId("TESTAUTOPICK", "EXTRALONGNAME"), -1);
    EXPECT_EQ(OnlineService::BuildTypeHash(""), 5381u);
    // The hash starts at 5381 and takes hash * 33 + character for each character: 177573 + 97 =
    // 177670 for a.
    EXPECT_EQ(OnlineService::BuildTypeHash("a"), 5381u * 33u + 97u);
    // Bytes from 0x80 up count as negative: 0xC3 is -61, so the result is 177573 - 61 = 177512.
    // Treating the byte as unsigned would give a different hash for the same build name.
    EXPECT_EQ(OnlineService::BuildTypeHash("\xC3"), 5381u * 33u + u32(-61));

    COnlineServiceConfig cfg;
    ASSERT_TRUE(LoadText(cfg, kOnlineDoc));
    CGameConfig game;
    // With its default override the game configuration leaves the choice to the build type.
    EXPECT_EQ(cfg.ChooseEnvironment("Disc", &game), 1u);
    game.OverrideCorventEnvironment = 1;
    // The override wins over the build type. Its value 1 leads to environment 3, so it is not
    // itself an environment id.
    EXPECT_EQ(cfg.ChooseEnvironment("Disc", &game), 3u);
    EXPECT_EQ(cfg.ChooseEnvironment("Disc", nullptr), 1u);
}

TEST(OnlineServiceConfig, WithoutAnIOSPlatformNothingIsReadButItCountsAsLoaded) {
    COnlineServiceConfig cfg;
    // Platform names are case-sensitive as well: ios is not iOS. The general Builds block is then
    // not kept either, although it is valid by itself.
    ASSERT_TRUE(LoadText(cfg, "<config><Builds><Build Type='Dev'><Target Physical='DEV' Virtual='DEV'/></Build>"
                              "</Builds><Platform Name='ios'/></config>"));
    EXPECT_TRUE(cfg.IsLoaded());
    EXPECT_TRUE(cfg.Builds().empty());
    EXPECT_TRUE(cfg.Environments().empty());
    // The downloaded copy has its own root name and maps.
    SFragment f("<Config><Platform Name='iOS'><Environment Physical='DEV' Virtual='DEV'><TitleID>9</TitleID>"
                "</Environment></Platform></Config>");
    // The reader fills maps owned by the caller, so a downloaded copy can be read without touching
    // a loaded configuration object.
    OnlineEnvironmentMap envs;
    OnlineBuildMap builds;
    EXPECT_TRUE(OnlineService::ReadOnlineServiceConfig(envs, builds, f.Root()));
    EXPECT_EQ(envs.at(0).titleId, 9u);
    // Without a root element there is nothing to read, and this is reported as a failure, unlike a
    // document that merely lacks the platform.
    EXPECT_FALSE(OnlineService::ReadOnlineServiceConfig(envs, builds, nullptr));
}

}  // namespace
