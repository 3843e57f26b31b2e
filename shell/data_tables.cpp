/*
 * Holds the constant tables handed to the game and the lookup that turns an enumeration key into
 * its id. One macro list of achievement names is expanded into parallel string arrays, so an index
 * means the same achievement in each of them and in the two flag arrays computed from the names.
 * The achievement table carries pointers to these arrays, not copies, and only its show name is
 * read from a setting. The shared achievement table and the controller ids are built on first call
 * and then returned by address or reference.
 */
#include "shell/data_tables.h"

#include "platform/settings.h"

#include <cstring>
#include <string>

namespace {
// The order here is the index order of the arrays below, so moving a name renumbers the
// achievements. Two entries begin with a digit and are not identifiers: the list can be turned
// into strings, but not directly into enumerators.
#define ACHIEVEMENTS(X)                                                                                          \
    X(PLATNIUM) X(TRIPLEDOWN) X(POSI) X(ENCORE) X(NOSETOTHEGRINDSTONE) X(POINTDEXTER) X(OHHHHPRETTY)             \
    X(PARTIALUNIVERSE) X(REPLAYKING) X(IMAHUGEFAN) X(GOLDENBOY) X(BIGTICKET) X(LALALA) X(FIVER) X(IWANTTHATONE) \
    X(DOITYOUWONTDOIT) X(WHOA) X(RISINGSTAR) X(RIVALSLAYER) X(SESSIONMUSICIAN) X(OOOOYOUFANCY) X(TOUCHOFSTYLE)  \
    X(BIGGERBOOST) X(STILLGOTIT) X(LETSDOTHIS) X(JUSTABIT) X(SANGIN) X(PROTOUR) X(VANTAPOWERFUL) X(ILIKETOWATCH) \
    X(THREEMIUM) X(DUDESOFROCK) X(COLLECTOR) X(POWERHOUR) X(NAILEDIT) X(STARSUPONSTARS) X(3RDPLACEAINTBAD)       \
    X(SHINY) X(CONSISTENT) X(IHAVETHEPOWER) X(REALLYREALLYGOOD) X(THEGREATCOMPROMISE) X(DEZUDEDOVUZU)           \
    X(VADODODUD) X(NOWWITHEVENMOREAWESOME) X(PIECEOFCAKE) X(DAY) X(ALLTHEPOINTS) X(STRUMILLIONAIRE)              \
    X(1000NOTESTREAK)

#define ID(n) "COM.MORVANE.EACHIEVEMENTID_" #n,
// The entry is taken as spelled and joined to the prefix, so X(DAY) gives "ACHIEVE_TITLE_DAY".
#define TITLE(n) "ACHIEVE_TITLE_" #n,
#define DESC(n) "ACHIEVE_DESC_" #n,
#define NAME(n) #n,
const char* const kIds[] = {ACHIEVEMENTS(ID)};
const char* const kTitles[] = {ACHIEVEMENTS(TITLE)};
const char* const kDescriptions[] = {ACHIEVEMENTS(DESC)};
const char* const kNames[] = {ACHIEVEMENTS(NAME)};
// Checking one array is enough, as the four come from the same list. SFlags indexes kNames up to
// this count, so a name added to the list needs kAchievementCount raised with it.
static_assert(sizeof(kIds) / sizeof(kIds[0]) == Platform::kAchievementCount);

constexpr const char* kUnavailable[] = {"PLATNIUM", "OHHHHPRETTY", "TOUCHOFSTYLE", "ILIKETOWATCH", "THREEMIUM",
                                        "STRUMILLIONAIRE"};
constexpr const char* kDefaultShowName = "Q2V4_QfkAecjfBminovz";

// Flags are matched by name, so they follow an achievement when the list is reordered. A name in
// kUnavailable that is misspelt matches nothing and leaves its achievement available. With the six
// names given, 44 of the 50 stay available.
struct SFlags {
    u8 extra[Platform::kAchievementCount] = {};
    u8 available[Platform::kAchievementCount] = {};
    SFlags() {
        for (u32 i = 0; i < Platform::kAchievementCount; ++i) {
            extra[i] = std::strcmp(kNames[i], "DOITYOUWONTDOIT") == 0;
            available[i] = 1;
            for (const char* u : kUnavailable)
                if (std::strcmp(kNames[i], u) == 0) available[i] = 0;
        }
    }
};

struct SEnumName {
    const char* name;
    u32 id;
};
const SEnumName kPresences[] = {{"PRESENCE_FEST_SD", 0}, {"PRESENCE_FEST_RTB", 1}};
const SEnumName kBands[] = {
    {"BAND_BROKEN_TIDE", 0},         {"BAND_OUR_PASTS_COLLIDE", 1},        {"BAND_BLACKOUT_CONSPIRACY", 2},
    {"BAND_PORTLAND_CLOUD_ORCHESTRA", 3}, {"BAND_JEPHSON_HANGOUT", 4},     {"BAND_OUT_OUTS", 5},
    {"BAND_QUANTUM_FREQS", 6},       {"BAND_YEARBOOK_GHOSTS", 7},          {"BAND_VIVID_SCREAMS", 8},
    {"BAND_FIGHTHOUND", 9},          {"BAND_SUPERGROUP", 10},
};
const SEnumName kChannels[] = {{"CHANNEL_QBTV", 0}, {"CHANNEL_RIVALS_ARENA", 1}};

// Compares whole names, case included, and writes id only on a match. The table's length is
// deduced from the array, so a new row needs no count changed.
template <size_t N>
bool Find(const SEnumName (&table)[N], const char* name, u32& id) {
    for (const SEnumName& e : table) {
        if (std::strcmp(e.name, name) == 0) {
            id = e.id;
            return true;
        }
    }
    return false;
}
}  // namespace

namespace SaveSection {
// Constants at namespace scope are private to their file by default: the extern declarations in
// the header give these external linkage.
const CFixedString<32> kQBLive("QBLive");
const CFixedString<32> kSettings("Settings");
const CFixedString<32> kQBTV("QBTV");
}  // namespace SaveSection

namespace Platform {
SPlatformAchievementTable MakeAchievementTable() {
    // Static because each returned table points into these arrays, which must outlive it.
    static const SFlags flags;
    // The values follow the member order of SPlatformAchievementTable; the show name starts empty
    // and is filled in next.
    SPlatformAchievementTable t{kAchievementCount, kIds, kTitles, kDescriptions, flags.extra, flags.available, {}};
    t.showName = GetSettingOr("ENGINE_ACHIEVEMENT_SHOW_NAME", kDefaultShowName).c_str();
    return t;
}

const SPlatformAchievementTable* GetAchievementTable() {
    // The show name is fixed by the first call here. A later change of the setting is seen only
    // through MakeAchievementTable.
    static const SPlatformAchievementTable table = MakeAchievementTable();
    return &table;
}

const char* DefaultAchievementShowName() { return kDefaultShowName; }

// For kind 1, "STR_BAND_OUT_OUTS" loses its prefix and gives id 5. The prefix is removed once
// only, and the kind selects a single table, so a band name asked for as a channel fails.
bool ParseEnumKey(u32 kind, const char* text, u32& id) {
    if (!text) return false;
    CFixedString<64> key(text);
    const char* name = key.c_str();
    if (key.Length() >= 4 && std::strncmp(name, "STR_", 4) == 0) name += 4;
    switch (kind) {
    case 0: return Find(kPresences, name, id);
    case 1: return Find(kBands, name, id);
    case 2: return Find(kChannels, name, id);
    default: return false;
    }
}

const SControllerTypeIds& GetControllerTypeIds() {
    using T = SControllerTypeIds;
    // Make puts the kind above the low 16 bits and the name's CRC in them, so the add-on's id is
    // 0x30000 plus its CRC. There must be exactly kCount entries: fewer would compile and leave
    // zero ids at the end.
    static const T ids = {
        {T::Make("Classic", T::kControllerType), T::Make("DRC", T::kControllerType),
         T::Make("Keyboard", T::kControllerType), T::Make("Microphone", T::kControllerType),
         T::Make("Mouse", T::kControllerType), T::Make("Nunchuk", T::kControllerType),
         T::Make("TOUCHSCREEN_IOS", T::kControllerType), T::Make("WiiURemote", T::kControllerType),
         T::Make("X360Pad", T::kControllerType), T::Make("Guitar", T::kControllerType),
         T::Make("PS3Pad", T::kControllerType), T::Make("PS4Pad", T::kControllerType),
         T::Make("DurangoPad", T::kControllerType), T::Make("DPADMenuControlMap", T::kControlMap),
         T::Make("HWAnalogueSticks", T::kControlMap), T::Make("ControlMasherAddOn", T::kAddOn)},
        {HashName("Invalid"), HashName("Invalid"), HashName("Invalid")}};
    return ids;
}
}  // namespace Platform
