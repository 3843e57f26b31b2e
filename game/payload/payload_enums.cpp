/*
 * Ties the numeric values of the payload enumerations to the texts that data uses for them. The
 * private arrays pair each value with its text, and the exported tables at the end wrap them for
 * code that declares enum fields, such as the channel change reason payload. The numbers must
 * agree with the enumerations in the header by hand, because the rows use plain literals and the
 * compiler does not compare the two.
 */
#include "game/payload/payload_enums.h"

namespace {

// These texts are plain words, unlike the constant spellings used by the game type and award
// tables. Data therefore says "Expert", not EDIFFICULTY_EXPERT, for value 4.
const SEnumName kDifficultyNames[] = {
    EnumName(-1, "Difficulty Not Set"),
    EnumName(0, "Beginner"),
    EnumName(1, "Easy"),
    EnumName(2, "Medium"),
    EnumName(3, "Hard"),
    EnumName(4, "Expert"),
};
// The bounds are listed along with the modes, so "EGAMETYPEID_MAX" is a known text for 3 although
// it is one past the last mode. Code that takes a value from this table still has to treat -1 and
// 3 as no mode.
const SEnumName kGameTypeNames[] = {
    EnumName(-1, "EGAMETYPEID_NONE"),
    EnumName(0, "EGAMETYPEID_VIREDAROZAZ"),
    EnumName(1, "EGAMETYPEID_QBTV"),
    EnumName(2, "EGAMETYPEID_DIVUDEROVOZ"),
    EnumName(3, "EGAMETYPEID_MAX"),
};
// There is no row for an unset value here: 0 already means PRESENCE_FEST_SD, so a zeroed field
// reads as that presence.
const SEnumName kPresenceNames[] = {
    EnumName(0, "PRESENCE_FEST_SD"),
    EnumName(1, "PRESENCE_FEST_RTB"),
};
// The header numbers these constants implicitly from 0, so a constant inserted in the middle there
// shifts all later ones while the literals here stay put. Append at the end instead: the next
// reason would be 12 in both places.
const SEnumName kChannelChangeNames[] = {
    EnumName(0, "Not set"),
    EnumName(1, "Starting QBTV"),
    EnumName(2, "Schedule loaded"),
    EnumName(3, "Leaving onboarding"),
    EnumName(4, "Starting onboarding"),
    EnumName(5, "Leaving on demand content"),
    EnumName(6, "Starting on demand content"),
    EnumName(7, "Debug key press"),
    EnumName(8, "Auto channel changer"),
    EnumName(9, "Quick channel change"),
    EnumName(10, "Selection in UI"),
    EnumName(11, "Could not find requested channel"),
};
// This table spells out all thirty values from -1 to 28, while the header has constants for five
// of them. An award type without a constant, such as 6, is named here and nowhere in the header.
const SEnumName kAwardTypeNames[] = {
    EnumName(-1, "EAWARDTYPE_INVALID"),
    EnumName(0, "EAWARD_COMPLETE_ACT"),
    EnumName(1, "EAWARD_COMPLETE_ALL_FESTIVALS"),
    EnumName(2, "EAWARD_GET_X_STARS_FESTIVAL"),
    EnumName(3, "EAWARD_COMPLETE_THESE_ACTS"),
    EnumName(4, "EAWARD_COMPLETE_X_ACT"),
    EnumName(5, "EAWARD_GET_X_STARS_IN_EACH_SONG_FOR_ACT"),
    EnumName(6, "EAWARD_GET_X_PERFORMANCE_RATING"),
    EnumName(7, "EAWARD_ACHIEVEMENT_COMPLETE_X_QUICKPLAY_SONGS"),
    EnumName(8, "EAWARD_ACHIEVEMENT_COMPLETE_ONE_ACT_IN_ANY_FESTIVAL"),
    EnumName(9, "EAWARD_ACHIEVEMENT_FIVE_STAR_ALL_LIVE_SONGS"),
    EnumName(10, "EAWARD_FESTIVAL_COMPLETION"),
    EnumName(11, "EAWARD_ACHIEVEMENT_GET_X_SCORE_QBTV"),
    EnumName(12, "EAWARD_ACHIEVEMENT_GET_X_SCORE_QBTV_NO_VANTA_POWER"),
    EnumName(13, "EAWARD_ACHIEVEMENT_GET_X_STREAK_QBTV"),
    EnumName(14, "EAWARD_ACHIEVEMENT_GET_NOTE_STREAK_QBTV"),
    EnumName(15, "EAWARD_ACHIEVEMENT_ACTIVATED_VANTA_POWER_IN_ONE_SONG_QBTV"),
    EnumName(16, "EAWARD_QBTV_FREE_STAR_STREAK"),
    EnumName(17, "EAWARD_QBTV_ALL_NOTE_TYPES"),
    EnumName(18, "EAWARD_READ_TELEMETRY"),
    EnumName(19, "EAWARD_CONSECUTIVE_DAYS_PLAYED_QBTV"),
    EnumName(20, "EAWARD_QBTV_PLAYER_CARDS_GAINED_COUNT"),
    EnumName(21, "EAWARD_ACHIEVEMENT_FINISH_SET_ALL_SONGS_POSITIVE_QBLIVE"),
    EnumName(22, "EAWARD_ACHIEVEMENT_SWITCH_TO_POSI_LAST_10_SECONDS_QBLIVE"),
    EnumName(23, "EAWARD_ACHIEVEMENT_PLAY_WITH_X_BANDS_QBLIVE"),
    EnumName(24, "EAWARD_ACHIEVEMENT_WATCH_ALL_BAND_PROFILE_VIDEOS"),
    EnumName(25, "EAWARD_ACHIEVEMENT_AWESOME_PERFORMANCE_ALL_SETS"),
    EnumName(26, "EAWARD_ACHIEVEMENT_GET_AWESOME_ON_X_SETS_QBLIVE"),
    EnumName(27, "EAWARDTYPE_UNUSED"),
    EnumName(28, "EAWARDTYPE_MAX"),
};
// The spelling of a row is the name data uses, so EACHIEVEMENTID_PLATNIUM has to stay as it is in
// both places. The list ends at 49 with a real achievement; it has no closing MAX row as the award
// types do.
const SEnumName kAchievementNames[] = {
    EnumName(-1, "EACHIEVEMENTID_INVALID"),
    EnumName(0, "EACHIEVEMENTID_PLATNIUM"),
    EnumName(1, "EACHIEVEMENTID_TRIPLEDOWN"),
    EnumName(2, "EACHIEVEMENTID_POSI"),
    EnumName(3, "EACHIEVEMENTID_ENCORE"),
    EnumName(4, "EACHIEVEMENTID_NOSETOTHEGRINDSTONE"),
    EnumName(5, "EACHIEVEMENTID_POINTDEXTER"),
    EnumName(6, "EACHIEVEMENTID_OHHHHPRETTY"),
    EnumName(7, "EACHIEVEMENTID_PARTIALUNIVERSE"),
    EnumName(8, "EACHIEVEMENTID_REPLAYKING"),
    EnumName(9, "EACHIEVEMENTID_IMAHUGEFAN"),
    EnumName(10, "EACHIEVEMENTID_GOLDENBOY"),
    EnumName(11, "EACHIEVEMENTID_BIGTICKET"),
    EnumName(12, "EACHIEVEMENTID_LALALA"),
    EnumName(13, "EACHIEVEMENTID_FIVER"),
    EnumName(14, "EACHIEVEMENTID_IWANTTHATONE"),
    EnumName(15, "EACHIEVEMENTID_DOITYOUWONTDOIT"),
    EnumName(16, "EACHIEVEMENTID_WHOA"),
    EnumName(17, "EACHIEVEMENTID_RISINGSTAR"),
    EnumName(18, "EACHIEVEMENTID_RIVALSLAYER"),
    EnumName(19, "EACHIEVEMENTID_SESSIONMUSICIAN"),
    EnumName(20, "EACHIEVEMENTID_OOOOYOUFANCY"),
    EnumName(21, "EACHIEVEMENTID_TOUCHOFSTYLE"),
    EnumName(22, "EACHIEVEMENTID_BIGGERBOOST"),
    EnumName(23, "EACHIEVEMENTID_STILLGOTIT"),
    EnumName(24, "EACHIEVEMENTID_LETSDOTHIS"),
    EnumName(25, "EACHIEVEMENTID_JUSTABIT"),
    EnumName(26, "EACHIEVEMENTID_SANGIN"),
    EnumName(27, "EACHIEVEMENTID_PROTOUR"),
    EnumName(28, "EACHIEVEMENTID_VANTAPOWERFUL"),
    EnumName(29, "EACHIEVEMENTID_ILIKETOWATCH"),
    EnumName(30, "EACHIEVEMENTID_THREEMIUM"),
    EnumName(31, "EACHIEVEMENTID_DUDESOFROCK"),
    EnumName(32, "EACHIEVEMENTID_COLLECTOR"),
    EnumName(33, "EACHIEVEMENTID_POWERHOUR"),
    EnumName(34, "EACHIEVEMENTID_NAILEDIT"),
    EnumName(35, "EACHIEVEMENTID_STARSUPONSTARSUPONSTARSUPONSTARS"),
    EnumName(36, "EACHIEVEMENTID_3RDPLACEAINTBAD"),
    EnumName(37, "EACHIEVEMENTID_SHINY"),
    EnumName(38, "EACHIEVEMENTID_CONSISTENT"),
    EnumName(39, "EACHIEVEMENTID_IHAVETHEPOWER"),
    EnumName(40, "EACHIEVEMENTID_REALLYREALLYGOOD"),
    EnumName(41, "EACHIEVEMENTID_THEGREATCOMPROMISE"),
    EnumName(42, "EACHIEVEMENTID_DEZUDEDOVUZU"),
    EnumName(43, "EACHIEVEMENTID_VADODODUD"),
    EnumName(44, "EACHIEVEMENTID_NOWWITHEVENMOREAWESOME"),
    EnumName(45, "EACHIEVEMENTID_PIECEOFCAKE"),
    EnumName(46, "EACHIEVEMENTID_DAY"),
    EnumName(47, "EACHIEVEMENTID_ALLTHEPOINTS"),
    EnumName(48, "EACHIEVEMENTID_STRUMILLIONAIRE"),
    EnumName(49, "EACHIEVEMENTID_1000NOTESTREAK"),
};

}  // namespace

namespace PayloadEnums {
// A const object at namespace scope is private to its source file unless it was declared extern
// first, so these definitions depend on the header's extern declarations to be visible elsewhere.
// They follow the arrays they wrap.
const SEnumTable kDifficulty = MakeEnumTable(kDifficultyNames);
const SEnumTable kGameTypeId = MakeEnumTable(kGameTypeNames);
const SEnumTable kFestivalPresence = MakeEnumTable(kPresenceNames);
const SEnumTable kChannelChangeReason = MakeEnumTable(kChannelChangeNames);
const SEnumTable kAwardType = MakeEnumTable(kAwardTypeNames);
const SEnumTable kAchievementId = MakeEnumTable(kAchievementNames);
}  // namespace PayloadEnums
