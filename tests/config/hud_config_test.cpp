/*
 * Checks the settings of the guitar and vocal HUD: keyed settings, lists whose entries lead to
 * files of their own, and a record parsed straight from text. A test loads a text from memory or
 * writes files where the loaders look, runs the load and compares single fields. For lists, the
 * file name of an entry is built from its id, so the list and the files it leads to are written
 * before the load. Many checks concern what a load leaves alone, which differs by field: some
 * missing values keep what was held, others go back to a default. The touch play switch is global,
 * and the test that turns it on turns it off again.
 */
#include "game/config/calibration_config.h"
#include "game/config/game_config.h"
#include "game/config/guitar_hud_type.h"
#include "game/config/hud_camera_config.h"
#include "game/config/hud_common_config.h"
#include "game/config/touch_play.h"
#include "game/config/vanta_power_hud_config.h"
#include "game/config/vocal_hud_config.h"
#include "tests/config/config_fixture.h"

#include <memory>
#include <string>

namespace {

// Local to this file through the unnamed namespace, so the helper of the same name in the guitar
// config tests does not clash with it.
bool LoadText(CConfigFile& c, const std::string& text) { return c.LoadFromMemory(text.data(), text.size(), "test"); }

// A failure is reported at a line in this helper and not at the caller, so the text in what is
// needed to tell which vector was wrong.
void ExpectVec(const SVec4& v, f32 x, f32 y, f32 z, f32 w, const char* what) {
    EXPECT_FLOAT_EQ(v.v[0], x) << what;
    EXPECT_FLOAT_EQ(v.v[1], y) << what;
    EXPECT_FLOAT_EQ(v.v[2], z) << what;
    EXPECT_FLOAT_EQ(v.v[3], w) << what;
}

TEST(HUDCommonConfig, KeyedValuesAndTheirTwoDefaults) {
    auto cfg = std::make_unique<CHUDCommonConfig>();
    EXPECT_EQ(cfg->GetKeyCount(), 70u);
    EXPECT_FLOAT_EQ(cfg->settings.TouchGemScale, 1.0f);
    EXPECT_FLOAT_EQ(cfg->settings.TouchGemHeight, 1.0f);
    EXPECT_FLOAT_EQ(cfg->settings.HighwayLaneWidth, 0.0f);
    // One text goes through the three kinds of value: a string, whole numbers and a fraction.
    ASSERT_TRUE(LoadText(*cfg, ConfigDoc("<GemTrailShader>trail</GemTrailShader><HighwayNumShakesMul3>4"
                                         "</HighwayNumShakesMul3><RenderDebugButtonValues>1</RenderDebugButtonValues>"
                                         "<GemFadeDownZRange>2.5</GemFadeDownZRange>")));
    EXPECT_STREQ(cfg->settings.GemTrailShader, "trail");
    EXPECT_EQ(cfg->settings.HighwayNumShakesMul3, 4);
    EXPECT_EQ(cfg->settings.RenderDebugButtonValues, 1);
    EXPECT_FLOAT_EQ(cfg->settings.GemFadeDownZRange, 2.5f);
    EXPECT_FLOAT_EQ(cfg->settings.TouchGemScale, 1.0f);  // not in the file
    EXPECT_EQ(cfg->GetKey(0).nameHash, HashName("GemTrailShader").Value());
    EXPECT_EQ(cfg->GetKey(69).nameHash, HashName("GemFadeDownZRange").Value());
}

TEST(HUDCommonConfig, MappingsSwapsAndParticles) {
    auto cfg = std::make_unique<CHUDCommonConfig>();
    ASSERT_TRUE(LoadText(
        *cfg,
        ConfigDoc("<GemNodeMappings><Down>gem_down</Down><VantaPowerCollect>collect</VantaPowerCollect></GemNodeMappings>"
                  "<HighwayNodeMappings><StreakFlash>flash</StreakFlash><Bar>bar</Bar></HighwayNodeMappings>"
                  "<HighwayMaterialMappings><MultiplayerEdgeSecondary>edge2</MultiplayerEdgeSecondary>"
                  "</HighwayMaterialMappings>"
                  "<GemMaterialMappings><Configuration Hopo='on' VantaPowerCollect='Off' Streak='maybe'>"
                  "<LeftHanded><Swap Original='a' On='b'/><Swap Original='c' On='d'/></LeftHanded>"
                  "<RightHanded><Swap Original='e' On='f'/></RightHanded></Configuration>"
                  "<Configuration><RightHanded><Swap Original='g'/></RightHanded></Configuration></GemMaterialMappings>"
                  "<CatcherMaterialMappings><LeftHanded><Swap Original='l' On='m' Off='n'/></LeftHanded>"
                  "<RightHanded><Swap Original='r' On='s' Off='t'/></RightHanded></CatcherMaterialMappings>"
                  "<OpenStrumMaterialMappings><Configuration Streak='On'><Swap Original='o' On='p'/></Configuration>"
                  "</OpenStrumMaterialMappings>"
                  "<Particles ParticleMultiplierDrop='drop_fx' ParticleYouRockPartI=''"
                  " ParticleMultiplierDropOffset_Guitars2_Player1='1, 2 3'"
                  " ParticleMultiplierDropOffset_Guitars2_Player1_Phone_Portrait='4,5,6,7'"
                  " ParticleMultiplierDropOffset_Guitars1_Player0=''"
                  " ParticleMultiplierDropOffset_Guitars1_Player0_Phone_Portrait='9,9,9,9'/>")));
    const SHUDCommonSettings& s = cfg->settings;
    // In the mapping sections the element name picks the cell and its text is stored as a hash. A
    // cell that no element names stays 0, as Up does.
    EXPECT_EQ(s.gemNodeIds[SHUDCommonSettings::Down], HashName("gem_down").Value());
    EXPECT_EQ(s.gemNodeIds[SHUDCommonSettings::VantaPowerCollect], HashName("collect").Value());
    EXPECT_EQ(s.gemNodeIds[SHUDCommonSettings::Up], 0u);
    EXPECT_EQ(s.highwayNodeIds[SHUDCommonSettings::StreakFlash], HashName("flash").Value());
    EXPECT_EQ(s.highwayNodeIds[SHUDCommonSettings::Bar], HashName("bar").Value());
    EXPECT_EQ(s.highwayMaterialIds[5], HashName("edge2").Value());

    // Three swaps come from the first Configuration and one from the second. With the right-handed
    // swaps moved ahead, the order of originals is e, a, c, g, although the text gives a, c, e, g.
    ASSERT_EQ(s.gemMaterialSwaps.Count(), 4u);
    // Right-handed swaps of a configuration come before its left-handed ones.
    EXPECT_FALSE(s.gemMaterialSwaps[0].leftHanded);
    EXPECT_EQ(s.gemMaterialSwaps[0].original, HashName("e").Value());
    EXPECT_TRUE(s.gemMaterialSwaps[1].leftHanded);
    EXPECT_EQ(s.gemMaterialSwaps[1].swapped, HashName("b").Value());
    EXPECT_TRUE(s.gemMaterialSwaps[2].leftHanded);
    // The conditions have three states: 1 for on, 0 for off, and 2 when the attribute is missing
    // or holds another word, such as the 'maybe' of Streak. The case of the word does not matter:
    // 'on' and 'Off' are both understood.
    EXPECT_EQ(s.gemMaterialSwaps[0].hopo, 1);
    EXPECT_EQ(s.gemMaterialSwaps[0].vantaPowerCollect, 0);
    EXPECT_EQ(s.gemMaterialSwaps[0].vantaPowerActive, 2);
    EXPECT_EQ(s.gemMaterialSwaps[0].streak, 2);
    EXPECT_EQ(s.gemMaterialSwaps[3].hopo, 2);
    // A Swap without an On attribute is still recorded, with 0 as the id swapped in.
    EXPECT_EQ(s.gemMaterialSwaps[3].swapped, 0u);

    ASSERT_EQ(s.catcherMaterialSwaps.Count(), 2u);
    // Catcher swaps stand directly under their hand, without a Configuration, and carry a third id
    // from Off. Here too the right hand comes first, although the text begins with the left.
    EXPECT_FALSE(s.catcherMaterialSwaps[0].leftHanded);
    EXPECT_EQ(s.catcherMaterialSwaps[0].off, HashName("t").Value());
    EXPECT_TRUE(s.catcherMaterialSwaps[1].leftHanded);
    ASSERT_EQ(s.openStrumMaterialSwaps.Count(), 1u);
    // Open strum swaps sit directly under the Configuration, with no element for the hand. They
    // use the same three states as the gem swaps.
    EXPECT_EQ(s.openStrumMaterialSwaps[0].streak, 1);
    EXPECT_EQ(s.openStrumMaterialSwaps[0].vantaPowerActive, 2);

    EXPECT_STREQ(s.particleNames[4].c_str(), "drop_fx");
    EXPECT_STREQ(s.particleNames[5].c_str(), "");
    // The first index is the player slot: 0 for Guitars1_Player0, 1 for Guitars2_Player0 and 2 for
    // Guitars2_Player1. The last index is the particle, 4 being ParticleMultiplierDrop. Commas and
    // spaces both separate numbers, and a missing fourth number becomes 1, so '1, 2 3' reads as 1,
    // 2, 3, 1.
    ExpectVec(s.particleOffsets[2][4], 1, 2, 3, 1, "slot 2");
    ExpectVec(s.screenParticleOffsets[2][2][4], 4, 5, 6, 7, "slot 2 portrait");
    // A screen offset counts only under a base offset of its slot.
    ExpectVec(s.particleOffsets[0][4], 0, 0, 0, 1, "slot 0");
    // The base attribute for slot 0 is there but empty, which counts as having none. The portrait
    // text of four nines is therefore dropped and the default stays.
    ExpectVec(s.screenParticleOffsets[0][2][4], 0, 0, 0, 1, "slot 0 portrait");
}

class HUDFiles : public ConfigFiles {};

TEST_F(HUDFiles, CamerasFromTheListAndTheirFiles) {
    Write(CHUDCameraConfig::kListPath, "<HUDCameras><HUDCamera id='Default'/><Other id='x'/><HUDCamera id='PhonePortrait'/>"
                                       "<HUDCamera id='NoFile'/><HUDCamera id='../up'/></HUDCameras>");
    Write("Configs/HUD/Guitar/HUDCameras/ConfigHUDCamera_Default.xml",
          "<HUDCamera><game ArrivalTime='2' StartPosX='1' PosZ='-3' RotY='90' FoV='60' NearPlane='0.1' FarPlane='100'"
          " FoVAdjustment2Players='5'/><Other ArrivalTime='9'/></HUDCamera>");
    Write("Configs/HUD/Guitar/HUDCameras/ConfigHUDCamera_PhonePortrait.xml",
          "<HUDCamera><Game FoVAdjustment2Players='7' ViewportYOffset2Players='0.5'/>"
          "<Game StartRotZ='4' FoVAdjustment2Players=''/></HUDCamera>");
    auto cfg = std::make_unique<CHUDCameraConfig>();
    cfg->LoadHUDCameras();
    // Default, PhonePortrait, NoFile and '../up' make four; the element named Other is passed
    // over. The entry '../up' still counts as a camera, and the last check of this test expects
    // one line that names it.
    ASSERT_EQ(cfg->GetCameraCount(), 4u);
    const SHUDCamera* d = cfg->FindHUDCamera("default");
    ASSERT_NE(d, nullptr);
    // The section is written as game in lower case and still read, while the ArrivalTime of 9 in
    // the Other element is ignored.
    EXPECT_FLOAT_EQ(d->arrivalTime, 2.0f);
    EXPECT_FLOAT_EQ(d->startPosition[0], 1.0f);
    EXPECT_FLOAT_EQ(d->position[2], -3.0f);
    EXPECT_FLOAT_EQ(d->rotation[1], 90.0f);
    EXPECT_FLOAT_EQ(d->fieldOfView, 60.0f);
    EXPECT_FLOAT_EQ(d->nearPlane, 0.1f);
    EXPECT_FLOAT_EQ(d->farPlane, 100.0f);
    // The array is indexed by the number of players less one, so the two-player value goes to cell
    // 1 and cell 0 keeps its 0.
    EXPECT_FLOAT_EQ(d->fieldOfViewAdjustment[1], 5.0f);
    EXPECT_FLOAT_EQ(d->fieldOfViewAdjustment[0], 0.0f);
    EXPECT_FLOAT_EQ(d->viewportYOffset[1], 0.0f);
    const SHUDCamera* p = cfg->FindHUDCamera("phoneportrait");
    ASSERT_NE(p, nullptr);
    // The later Game element overwrites, but keeps the two-player values.
    EXPECT_FLOAT_EQ(p->startRotation[2], 4.0f);
    // In the second Game element one two-player attribute is empty and the other is missing. Both
    // cases leave the value of the first element in place.
    EXPECT_FLOAT_EQ(p->fieldOfViewAdjustment[1], 7.0f);
    EXPECT_FLOAT_EQ(p->viewportYOffset[1], 0.5f);
    // Reading a Game element sets an arrival time it does not give to 0. The camera without a
    // file, checked next, keeps the starting value of 1, so the two cases must not be mixed up.
    EXPECT_FLOAT_EQ(p->arrivalTime, 0.0f);
    const SHUDCamera* n = cfg->FindHUDCamera("NoFile");
    ASSERT_NE(n, nullptr);
    EXPECT_FLOAT_EQ(n->arrivalTime, 1.0f);
    EXPECT_EQ(cfg->FindHUDCamera("Wide"), nullptr);
    EXPECT_EQ(LinesContaining("../up"), 1u);
}

// A camera number that is not finite is refused and the value held stays:
// a NaN arrival time made the blend toward the camera's place NaN for good,
// and a NaN field of view or plane a projection of NaN. One line names the
// attribute and its camera file.
TEST_F(HUDFiles, ACameraNumberThatIsNotFiniteKeepsTheValueHeld) {
    Write(CHUDCameraConfig::kListPath, "<HUDCameras><HUDCamera id='Odd'/></HUDCameras>");
    // The first Game element sets finite values, and the second tries to replace them. '1e39' is
    // an ordinary number in the text but lies beyond the largest 32-bit float, about 3.4e38, so it
    // counts as infinite and is refused as well.
    Write("Configs/HUD/Guitar/HUDCameras/ConfigHUDCamera_Odd.xml",
          "<HUDCamera><Game ArrivalTime='2' FoV='60' NearPlane='0.1' FarPlane='100' PosX='2' RotY='5'"
          " FoVAdjustment2Players='3'/>"
          "<Game ArrivalTime='nan' FoV='inf' NearPlane='-nan' FarPlane='1e39' PosX='2' RotY='-Infinity'"
          " FoVAdjustment2Players='NAN'/></HUDCamera>");
    auto cfg = std::make_unique<CHUDCameraConfig>();
    cfg->LoadHUDCameras();
    const SHUDCamera* c = cfg->FindHUDCamera("Odd");
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->arrivalTime, 2.0f);
    EXPECT_FLOAT_EQ(c->fieldOfView, 60.0f);
    EXPECT_FLOAT_EQ(c->nearPlane, 0.1f);
    EXPECT_FLOAT_EQ(c->farPlane, 100.0f);
    EXPECT_FLOAT_EQ(c->position[0], 2.0f);
    EXPECT_FLOAT_EQ(c->rotation[1], 5.0f);
    EXPECT_FLOAT_EQ(c->fieldOfViewAdjustment[1], 3.0f);
    // The '=' belongs to the search text: "FoV" alone would also match the line about
    // FoVAdjustment2Players and give 2.
    for (const char* name : {"ArrivalTime", "FoV", "NearPlane", "FarPlane", "RotY", "FoVAdjustment2Players"})
        EXPECT_EQ(LinesContaining(std::string(name) + "="), 1u) << name;
    // Six refused attributes give six lines with the file name. PosX is finite in both elements
    // and adds none.
    EXPECT_EQ(LinesContaining("ConfigHUDCamera_Odd.xml"), 6u);
}

TEST_F(HUDFiles, AtMost128CamerasAndNoneWithoutAList) {
    auto empty = std::make_unique<CHUDCameraConfig>();
    // Without a list the load leaves an empty table, and lookups then give null.
    empty->LoadHUDCameras();
    EXPECT_EQ(empty->GetCameraCount(), 0u);
    EXPECT_EQ(empty->FindHUDCamera("Default"), nullptr);
    std::string list = "<HUDCameras>";
    for (int i = 0; i < 130; ++i) list += "<HUDCamera id='c" + std::to_string(i) + "'/>";
    Write(CHUDCameraConfig::kListPath, list + "</HUDCameras>");
    auto cfg = std::make_unique<CHUDCameraConfig>();
    cfg->LoadHUDCameras();
    // Entries beyond the limit are dropped from the end: c0 to c127 stay, c128 and c129 are lost.
    EXPECT_EQ(cfg->GetCameraCount(), 128u);
    EXPECT_STREQ(cfg->GetCamera(127).name.c_str(), "c127");
}

TEST(GuitarHUDType, ParsesTheRecordAndKeepsWhatIsOptional) {
    auto r = std::make_unique<SGuitarHUDType>();
    // The record starts with old values, so that the checks can tell a field that was overwritten
    // from one that was left alone.
    r->highwayFloorMaterialId.Assign("floor_old");
    r->highwayModel.Assign("old_model");
    r->gemTrailStreakTexture.Assign("streak_old");
    r->lightColour[3] = SVec4{{9, 9, 9, 9}};
    const std::string text =
        "<HUDType description='Three by two' camera='Default'>"
        "<highway HighwayBarmarkerModel='bars' HighwayLaneWidthSolo='1.5' HighwayStringsPlateOffsetZ='2'"
        " HighwayFloorMaterialID=''/>"
        "<Gems GemModelsTemplate='gems_%d' GemTrailStreakTexture='' PersonalBestMarkerLeftModel='pb_left'/>"
        "<Catchers CatcherUnpressedModel='up' CatcherTouchButtonModel='touch'/>"
        "<Lights LightPositionsX='1 2 3 4' Light0Colour='1,0,0,1'/>"
        "<Particles ParticleHeldNoteGreen='green_fx' ParticleHeldNoteGreenOffset_Guitars2_Player1='0.5 1'"
        " ParticleTouchButtonNeutralGlow4='glow4'/></HUDType>";
    ParseGuitarHUDType(text.data(), u32(text.size()), *r);
    EXPECT_STREQ(r->description.c_str(), "Three by two");
    EXPECT_STREQ(r->camera.c_str(), "Default");
    EXPECT_STREQ(r->highwayModel.c_str(), "");  // always copied
    EXPECT_STREQ(r->highwayBarmarkerModel.c_str(), "bars");
    // Unlike highwayModel, which goes empty when its attribute is missing, this field keeps its
    // old text when the attribute is empty. The streak texture below behaves the same way.
    EXPECT_STREQ(r->highwayFloorMaterialId.c_str(), "floor_old");
    EXPECT_FLOAT_EQ(r->laneWidthSolo, 1.5f);
    EXPECT_FLOAT_EQ(r->stringsPlateOffset[2], 2.0f);
    // The template is stored as it stands, with its %d not yet filled in.
    EXPECT_STREQ(r->gemModelsTemplate.c_str(), "gems_%d");
    EXPECT_STREQ(r->gemTrailStreakTexture.c_str(), "streak_old");
    EXPECT_STREQ(r->personalBestMarkerLeftModel.c_str(), "pb_left");
    EXPECT_STREQ(r->catcherUnpressedModel.c_str(), "up");
    EXPECT_STREQ(r->catcherTouchButtonModel.c_str(), "touch");
    ExpectVec(r->lightPositionsX, 1, 2, 3, 4, "light x");
    ExpectVec(r->lightColour[0], 1, 0, 0, 1, "colour 0");
    // A light colour whose attribute is missing keeps what the record held, so the nines survive.
    ExpectVec(r->lightColour[3], 9, 9, 9, 9, "colour 3 untouched");
    EXPECT_STREQ(r->particleName[0].c_str(), "green_fx");
    EXPECT_STREQ(r->particleName[32].c_str(), "glow4");
    // Slot 2, particle 0. Of the two numbers given, the third is filled in as 0 and the fourth as
    // 1.
    ExpectVec(r->particleOffset[2][0], 0.5f, 1, 0, 1, "two guitars, player 1");
    // Without an attribute the offset is not written at all, so its fourth number is 0 here and
    // not the 1 that a parsed offset gets.
    ExpectVec(r->particleOffset[0][0], 0, 0, 0, 0, "one guitar untouched");
    // No root, or a broken text: nothing changes.
    const std::string other = "<Other description='x'/>";
    // Three inputs that must change nothing: a root of another name, an unquoted attribute value,
    // and a null text of length 0. The description is compared once after all three.
    ParseGuitarHUDType(other.data(), u32(other.size()), *r);
    const std::string broken = "<HUDType description=x/>";
    ParseGuitarHUDType(broken.data(), u32(broken.size()), *r);
    ParseGuitarHUDType(nullptr, 0, *r);
    EXPECT_STREQ(r->description.c_str(), "Three by two");
}

TEST(GuitarHUDType, ChartsPerGuitarType) {
    struct SCase {
        i32 type;
        bool plus2;
        bool touch;
        const char* chart;
        const char* beside;
    };
    // Types 2, 3, 5, 6 and 7 share one chart, and the plus2 flag makes no difference for 2 and 7,
    // while type 4 with the flag gets a chart of its own. Type 8, or type 1 with touch set, gives
    // the touch chart with the 3X2 chart beside it. Types 0 and 9 lie outside the known ones and
    // give null for both.
    const SCase cases[] = {
        {1, false, false, "Guitar_Traditional.xmk", nullptr}, {2, true, false, "Guitar_3X2.xmk", nullptr},
        {3, false, false, "Guitar_3X2.xmk", nullptr},         {6, false, false, "Guitar_3X2.xmk", nullptr},
        {7, true, false, "Guitar_3X2.xmk", nullptr},          {4, true, false, "Guitar_3X2Plus2.xmk", nullptr},
        {5, false, false, "Guitar_3X2.xmk", nullptr},         {8, false, false, "TouchGuitar.xmk", "Guitar_3X2.xmk"},
        {1, false, true, "TouchGuitar.xmk", "Guitar_3X2.xmk"}, {0, false, false, nullptr, nullptr},
        {9, false, false, nullptr, nullptr},
    };
    for (const SCase& c : cases) {
        const SGuitarCharts charts = GetGuitarChartsForType(c.type, c.plus2, c.touch);
        // Building a std::string from null is undefined, so null is turned into an empty text
        // first. Comparing strings also checks the characters and not the addresses.
        EXPECT_EQ(charts.chart ? std::string(charts.chart) : "", c.chart ? std::string(c.chart) : "") << c.type;
        EXPECT_EQ(charts.besideChart ? std::string(charts.besideChart) : "", c.beside ? std::string(c.beside) : "")
            << c.type;
    }
}

TEST_F(HUDFiles, VantaPowersByKindAndTheirDetailFiles) {
    Write(CVantaPowerHUDConfig::kListPath, "<HUDVantaPowers><HUDVantaPower id='SmartBomb'/><hudvantapower id='smartbomb'/>"
                                           "<HUDVantaPower id='DivudErovoz'/></HUDVantaPowers>");
    Write("Configs/HUD/Guitar/HUDVantaPowers/ConfigHUDVantaPower_SmartBomb.xml",
          "<HUDVantaPower description='Clears the highway'><particles ParticleVantaPower='boom'"
          " ParticleVantaPowerOffset_Guitars1_Player0='1 2 3'/></HUDVantaPower>");
    Write("Configs/HUD/Guitar/HUDVantaPowers/ConfigHUDVantaPower_SmartBomb_iOS.xml",
          "<HUDVantaPower><Particles ParticleVantaPowerOpenGemEffect='ios_open'"
          " ParticleVantaPowerOffset_Guitars2_Player0_Tablet_Landscape='4 5'/></HUDVantaPower>");
    Write("Configs/HUD/Guitar/HUDVantaPowers/ConfigHUDVantaPower_DivudErovoz_iOS.xml",
          "<HUDVantaPower><Particles ParticleVantaPowerOffset_Guitars2_Player1_Phone_Landscape='6'/></HUDVantaPower>");
    auto cfg = std::make_unique<CVantaPowerHUDConfig>();
    cfg->LoadVantaPowerHUDs();
    ASSERT_EQ(cfg->GetCount(), 3u);
    // The kind is found from the id: SmartBomb is 6 and DivudErovoz 1. An id that matches no icon
    // gets 0 but keeps its place in the list. The element name itself may be in lower case, as the
    // second entry shows.
    EXPECT_EQ(cfg->Get(0).kind, 6u);
    EXPECT_EQ(cfg->Get(1).kind, 0u);  // the icon match keeps case
    EXPECT_EQ(cfg->Get(2).kind, 1u);
    EXPECT_EQ(cfg->FindVantaPowerHUD(6), &cfg->Get(0));
    EXPECT_EQ(cfg->FindVantaPowerHUD(3), nullptr);
    // Kind 0 can be looked up like the others, so a caller that passes 0 gets the first unmatched
    // entry and not null.
    EXPECT_EQ(cfg->FindVantaPowerHUD(0), &cfg->Get(1));

    SVantaPowerHUD& bomb = cfg->Get(0);
    // Fills one record from two files, the plain one and the one ending in _iOS. The loaded flag
    // depends on the plain file.
    cfg->LoadVantaPowerHUDFile(bomb);
    EXPECT_EQ(bomb.loaded, 1u);
    EXPECT_STREQ(bomb.description.c_str(), "Clears the highway");
    EXPECT_STREQ(bomb.particleName[0].c_str(), "boom");
    ExpectVec(bomb.particleOffset[0][0], 1, 2, 3, 1, "base offset");
    // Names from the iOS file go to a table of their own, so they do not replace those of the
    // plain file.
    EXPECT_STREQ(bomb.iosParticleName[8].c_str(), "ios_open");
    // Slot 1 is Guitars2_Player0, 4 is Tablet_Landscape, and the last index is the particle. No
    // base offset was given for this slot, yet the value is taken; the common HUD settings would
    // have dropped it.
    ExpectVec(bomb.screenParticleOffset[1][4][0], 4, 5, 0, 1, "tablet offset");

    // No detail file: not loaded, yet the iOS file's screen offsets are read.
    SVantaPowerHUD& other = cfg->Get(2);
    cfg->LoadVantaPowerHUDFile(other);
    EXPECT_EQ(other.loaded, 0u);
    ExpectVec(other.screenParticleOffset[2][0][0], 6, 0, 0, 1, "phone offset");
}

TEST_F(HUDFiles, CalibrationAndTheTouchVisualValue) {
    Write(CCalibrationConfig::kPath, ConfigDoc("<AudioCalibration>12.5</AudioCalibration>"
                                               "<TouchVisualCalibration>30</TouchVisualCalibration>"));
    CCalibrationConfig* cfg = CalibrationConfig::Create();
    EXPECT_TRUE(cfg->Load(CCalibrationConfig::kPath));
    EXPECT_FLOAT_EQ(cfg->AudioCalibration, 12.5f);
    // Keys that the file leaves out stay at 0.
    EXPECT_EQ(cfg->VideoCalibration, 0.0f);
    EXPECT_EQ(cfg->VocalsCalibration, 0.0f);
    // With touch play off the argument comes straight back. With it on, the argument is ignored
    // and the file's TouchVisualCalibration of 30 is returned.
    EXPECT_FLOAT_EQ(cfg->VisualCalibration(7.0f), 7.0f);
    TouchPlay::SetActive(true);
    EXPECT_FLOAT_EQ(cfg->VisualCalibration(7.0f), 30.0f);
    // Turned off by hand, without a scope object. An ASSERT between the two calls could leave the
    // test early with touch play still on for later tests.
    TouchPlay::SetActive(false);
    CalibrationConfig::Destroy();
}

TEST(VocalHUDCommonConfig, SwitchesAreOneByteAndDoNotTouchTheirNeighbours) {
    CVocalHUDCommonConfig cfg;
    // Set before the load as a marker. A switch written as a four-byte number would also change
    // the three bytes after it, and -1 would set them all.
    cfg.HUDFadeInOutTime = 0.75f;
    ASSERT_TRUE(LoadText(cfg, ConfigDoc("<RenderDebugCatchers>-1</RenderDebugCatchers><RenderDebugPhrases>0"
                                        "</RenderDebugPhrases>")));
    EXPECT_EQ(cfg.RenderDebugCatchers, 1);
    EXPECT_EQ(cfg.RenderDebugPhrases, 0);
    EXPECT_FLOAT_EQ(cfg.HUDFadeInOutTime, 0.75f);
    ASSERT_TRUE(LoadText(cfg, ConfigDoc("<RenderDebugPhrases>256</RenderDebugPhrases><HUDFadeInOutTime>0.5"
                                        "</HUDFadeInOutTime>")));
    // The second text does not name this switch, so the 1 from the first load stays.
    EXPECT_EQ(cfg.RenderDebugCatchers, 1);
    EXPECT_EQ(cfg.RenderDebugPhrases, 1);  // non-zero, even with its low byte 0
    EXPECT_FLOAT_EQ(cfg.HUDFadeInOutTime, 0.5f);
}

TEST_F(HUDFiles, VocalHUDTypesAndTheCurrentOne) {
    Write(CVocalHUDTypesConfig::kPath, "<HUDTypes><HUDType id='Vocal_Default'/><hudtype id='Karaoke'/>"
                                       "<HUDType id='Missing'/></HUDTypes>");
    // The file name is ConfigHUD followed by the id, so Vocal_Default leads to
    // ConfigHUDVocal_Default.xml and Karaoke to ConfigHUDKaraoke.xml.
    Write("Configs/HUD/Vocal/HUDTypes/ConfigHUDVocal_Default.xml",
          "<HUDType description='Standard'><Highway HighwayPositionX='10' HighwayTransparency='0.5'"
          " HighwayBGTextureName='bg'/><Catchers CatcherLineTransparency='0.25'/>"
          "<PageLyrics PageLyricsPositionY='3' PageLyricsBoxHeight='40'/>"
          "<VocalHighwayData HitColour='255,128,0,1' BasicNoteHeight='12' TintedGlow='3'"
          " NoteOpen_1080='note_open_hd' NoteOpen_720='note_open' HighwayTextureName_720='hw720'"
          " RapBurstParticles='burst'/></HUDType>");
    Write("Configs/HUD/Vocal/HUDTypes/ConfigHUDKaraoke.xml", "<HUDType description='Karaoke'/>");
    auto cfg = std::make_unique<CVocalHUDTypesConfig>();
    EXPECT_TRUE(cfg->Load(CVocalHUDTypesConfig::kPath));
    EXPECT_STREQ(cfg->GetPath().c_str(), CVocalHUDTypesConfig::kPath);
    // The entry Missing has no file of its own but is still counted, and the load as a whole still
    // succeeds.
    ASSERT_EQ(cfg->GetCount(), 3u);
    const SVocalHUDType& t = cfg->Get(0);
    EXPECT_STREQ(t.description.c_str(), "Standard");
    ExpectVec(t.highwayPosition, 10, 0, 0, 1, "highway position");
    ExpectVec(t.highwayColour, 1, 1, 1, 0.5f, "highway colour");
    EXPECT_STREQ(t.highwayBGTextureName.c_str(), "bg");
    // The text gives a transparency and the record holds an alpha, which is 1 less that value:
    // 0.25 becomes 0.75. The highway's 0.5 above would look the same either way, so this is the
    // check that shows the inversion.
    ExpectVec(t.catcherLineColour, 1, 1, 1, 0.75f, "line colour");
    ExpectVec(t.catcherBGColour, 1, 1, 1, 1, "background colour");
    ExpectVec(t.pageLyricsPosition, 0, 3, 0, 1, "lyrics position");
    // No scale is given in the text, so this is the default, whose third number is 0. A position
    // that gives one number, like the one above, likewise gets 0 for the others and 1 for the
    // fourth.
    ExpectVec(t.pageLyricsScale, 1, 1, 0, 1, "lyrics scale");
    ExpectVec(t.pageLyricsBox, 0, 40, 0, 1, "lyrics box");
    // Red, green and blue are divided by 255, but the fourth number is taken as it is: 255,128,0,1
    // gives about 1, 0.502, 0, 1.
    ExpectVec(t.colours[0], 1.0f, 128.0f / 255.0f, 0, 1, "hit colour");
    ExpectVec(t.colours[1], 1, 1, 1, 1, "recent hit colour untouched");
    EXPECT_EQ(t.basicNoteHeight, 12);
    EXPECT_EQ(t.tintedGlow, 3u);
    // The second index is the resolution, 0 for names ending in _1080 and 1 for _720. The hash of
    // the name is kept beside the text.
    EXPECT_STREQ(t.textures[0][0].name.c_str(), "note_open_hd");
    EXPECT_EQ(t.textures[0][1].nameHash, HashName("note_open").Value());
    EXPECT_STREQ(t.highwayTextureName[1].c_str(), "hw720");
    EXPECT_STREQ(t.particleNames[3].c_str(), "burst");

    CGameConfig game;
    EXPECT_EQ(cfg->GetCurrentVocalHUDType(&game), &cfg->Get(0));
    CopyConfigText(game.HUDVocalTypeOverride, "KARAOKE");
    // An override text alone has no effect. It counts once HUDVocalTypeUseOverride is set, and is
    // then matched without regard to case.
    EXPECT_EQ(cfg->GetCurrentVocalHUDType(&game), &cfg->Get(0));
    game.HUDVocalTypeUseOverride = 1;
    EXPECT_EQ(cfg->GetCurrentVocalHUDType(&game), &cfg->Get(1));
    CopyConfigText(game.HUDVocalTypeOverride, "Nothing");
    // An override that names no entry gives null and does not fall back to the default, so callers
    // must check the result. A null game config, by contrast, gives record 0.
    EXPECT_EQ(cfg->GetCurrentVocalHUDType(&game), nullptr);
    EXPECT_EQ(cfg->GetCurrentVocalHUDType(nullptr), &cfg->Get(0));
}

TEST_F(HUDFiles, VocalHUDTypeListLimitsAndAbsence) {
    auto none = std::make_unique<CVocalHUDTypesConfig>();
    EXPECT_FALSE(none->Load(CVocalHUDTypesConfig::kPath));
    EXPECT_EQ(none->GetCount(), 0u);
    CGameConfig game;
    // With nothing loaded there is no default to return either, so the result is null.
    EXPECT_EQ(none->GetCurrentVocalHUDType(&game), nullptr);
    std::string list = "<HUDTypes>";
    for (int i = 0; i < 130; ++i) list += "<HUDType id='t" + std::to_string(i) + "'/>";
    Write(CVocalHUDTypesConfig::kPath, list + "</HUDTypes>");
    auto cfg = std::make_unique<CVocalHUDTypesConfig>();
    // None of these entries has a file of its own, and two go beyond the limit of 128, yet the
    // load reports success.
    EXPECT_TRUE(cfg->Load(CVocalHUDTypesConfig::kPath));
    EXPECT_EQ(cfg->GetCount(), 128u);
    Write(CVocalHUDTypesConfig::kPath, "<Types/>");
    auto wrong = std::make_unique<CVocalHUDTypesConfig>();
    // The file exists and is well formed, but its root is not HUDTypes, and that is reported as a
    // failure just like a missing file.
    EXPECT_FALSE(wrong->Load(CVocalHUDTypesConfig::kPath));
}

}  // namespace
