/*
 * Declares the enumerations and the name tables that translate them, defined in the matching
 * source file. All the enumerations are fixed to i32, so the -1 values are representable and a
 * field has the same width whichever enumeration it holds.
 */
#pragma once
// Enumerations that the payload, award and festival data write by name.
#include "core/type/attribute_binder.h"

enum EDifficulty : i32 {
    EDIFFICULTY_NOT_SET = -1,
    EDIFFICULTY_BEGINNER = 0,
    EDIFFICULTY_EASY = 1,
    EDIFFICULTY_MEDIUM = 2,
    EDIFFICULTY_HARD = 3,
    EDIFFICULTY_EXPERT = 4,
};

enum EGameTypeId : i32 {
    EGAMETYPEID_NONE = -1,
    EGAMETYPEID_VIREDAROZAZ = 0,
    EGAMETYPEID_QBTV = 1,
    EGAMETYPEID_DIVUDEROVOZ = 2,
    EGAMETYPEID_MAX = 3,
};

enum EFestivalPresence : i32 {
    PRESENCE_FEST_SD = 0,
    PRESENCE_FEST_RTB = 1,
};

enum EChannelChangeReason : i32 {
    // Only the first value is written; the rest count up, which makes
    // ECHANNELCHANGEREASON_CHANNEL_NOT_FOUND 11, the last row of the name table.
    ECHANNELCHANGEREASON_NOT_SET = 0,
    ECHANNELCHANGEREASON_STARTING_QBTV,
    ECHANNELCHANGEREASON_SCHEDULE_LOADED,
    ECHANNELCHANGEREASON_LEAVING_ONBOARDING,
    ECHANNELCHANGEREASON_STARTING_ONBOARDING,
    ECHANNELCHANGEREASON_LEAVING_ON_DEMAND,
    ECHANNELCHANGEREASON_STARTING_ON_DEMAND,
    ECHANNELCHANGEREASON_DEBUG_KEY,
    ECHANNELCHANGEREASON_AUTO_CHANNEL_CHANGER,
    ECHANNELCHANGEREASON_QUICK_CHANNEL_CHANGE,
    ECHANNELCHANGEREASON_SELECTION_IN_UI,
    ECHANNELCHANGEREASON_CHANNEL_NOT_FOUND,
};

// Values -1 (EAWARDTYPE_INVALID) to 28 (EAWARDTYPE_MAX), as the table names them.
enum EAwardType : i32 {
    // With the fixed i32 base, values without a constant here, such as 5, are still valid to hold.
    EAWARDTYPE_INVALID = -1,
    EAWARD_COMPLETE_ACT = 0,
    EAWARD_FESTIVAL_COMPLETION = 10,
    EAWARDTYPE_UNUSED = 27,
    EAWARDTYPE_MAX = 28,
};

// Values -1 (EACHIEVEMENTID_INVALID) to 49, as the table names them.
enum EAchievementId : i32 {
    EACHIEVEMENTID_INVALID = -1,
    EACHIEVEMENTID_PLATNIUM = 0,
    // The highest value, not a count: with 0 included there are fifty achievements.
    EACHIEVEMENTID_1000NOTESTREAK = 49,
};

namespace PayloadEnums {
extern const SEnumTable kDifficulty;
extern const SEnumTable kGameTypeId;
extern const SEnumTable kFestivalPresence;
extern const SEnumTable kChannelChangeReason;
extern const SEnumTable kAwardType;
extern const SEnumTable kAchievementId;
}  // namespace PayloadEnums
