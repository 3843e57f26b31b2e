#pragma once
// Field machinery the gameplay classes share: the enumerations their data
// names, printf-style assignment into fixed strings, and the two shared
// field-declaration functions.
#include "core/string/string.h"
#include "core/type/attribute_binder.h"
#include "core/type/field_descriptor.h"
#include "game/payload/payload_enums.h"

namespace GameplayEnums {
extern const SEnumTable kDifficulty;                   // EDifficulty, 6 rows
extern const SEnumTable kVantaPowerGemActivationTime;  // EVantaPowerGemActivationTime, 2 rows
extern const SEnumTable kFireEvent;                    // EFireEvent, 4 rows
extern const SEnumTable kVantaPowerIcon;               // EVantaPowerIcon, 10 rows
extern const SEnumTable kStreakMode;                   // EStreakMode, 3 rows
extern const SEnumTable kSongAcquisitionType;          // ESongAcquisitionType, 3 rows
extern const SEnumTable kRulesetStandingType;          // ERulesetStandingType, 3 rows
}  // namespace GameplayEnums

enum EVantaPowerGemActivationTime : i32 {
    EVantaPowerGemActivationTimeImmediate = 0,
    EVantaPowerGemActivationTimeHighwayViewFuture = 1,
};
enum EFireEvent : i32 {
    FireEventNever = 0,
    FireEventOnEnterState = 1,
    FireEventOnceEver = 2,
    FireEventEveryFrame = 3,
};
enum EVantaPowerIcon : i32 {
    VantaPowerIcon_None = 0,
    VantaPowerIcon_DivudErovoz = 1,
    VantaPowerIcon_DoubleMultiplier = 2,
    VantaPowerIcon_MakeItEasy = 3,
    VantaPowerIcon_MakeItHard = 4,
    VantaPowerIcon_Invincibility = 5,
    VantaPowerIcon_SmartBomb = 6,
    VantaPowerIcon_FreezeMultiplier = 7,
    VantaPowerIcon_ViredArozaz = 8,
    VantaPowerIcon_Max = 9,
};
enum EStreakMode : i32 { STREAKMODE_STANDARD = 0, STREAKMODE_BANKER = 1, STREAKMODE_ACCUMULATOR = 2 };
enum ESongAcquisitionType : i32 { QBLIVE_UNLOCK = 0, QBTV_PURCHASE = 1, SONG_ACQUISITION_INVALID = 2 };
enum ERulesetStandingType : i32 {
    ERULESETSTANDINGTYPE_SCORE = 0,
    ERULESETSTANDINGTYPE_STARS = 1,
    ERULESETSTANDINGTYPE_MAX = 2,
};

// printf-style assignment: at most capacity - 1 characters are kept, the
// length is that of the text held; true.
bool FormatFixedString32(CFixedString<32>& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool FormatFixedString128(CFixedString<128>& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool FormatFixedString576(CFixedString<576>& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// "Input Data Stream" and "Output Data Stream", in that order: the two
// stream references of every game-mode gameponent.
void DeclareGameponentStreams(FieldList& fields);
