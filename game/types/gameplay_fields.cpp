/*
 * Names enumeration values for the data layer and formats text into fixed-size strings. Each row
 * array pairs a spelling with a value, and the GameplayEnums tables publish those arrays with a
 * hand-written row count. The three printf-style functions differ only in capacity: each opens its
 * argument list, hands it to one shared template and closes it again. Stream declaration is a
 * plain forward to the base field list.
 */
#include "game/types/gameplay_fields.h"

#include <cstdarg>
#include <cstdio>

namespace {

// u32(-1) is 0xFFFFFFFF, the same bits as a signed -1, so unset stays apart from Beginner at 0.
const SEnumName kDifficultyRows[] = {
    {"Difficulty Not Set", u32(-1)}, {"Beginner", 0}, {"Easy", 1}, {"Medium", 2}, {"Hard", 3}, {"Expert", 4},
};
const SEnumName kActivationTimeRows[] = {
    {"EVantaPowerGemActivationTimeImmediate", 0},
    {"EVantaPowerGemActivationTimeHighwayViewFuture", 1},
};
const SEnumName kFireEventRows[] = {
    {"FireEventNever", 0}, {"FireEventOnEnterState", 1}, {"FireEventOnceEver", 2}, {"FireEventEveryFrame", 3},
};
const SEnumName kIconRows[] = {
    {"None", 0},
    {"VantaPowerIcon_DivudErovoz", 1},
    {"VantaPowerIcon_DoubleMultiplier", 2},
    {"VantaPowerIcon_MakeItEasy", 3},
    {"VantaPowerIcon_MakeItHard", 4},
    {"VantaPowerIcon_Invincibility", 5},
    {"VantaPowerIcon_SmartBomb", 6},
    {"VantaPowerIcon_FreezeMultiplier", 7},
    {"VantaPowerIcon_ViredArozaz", 8},
    {"Max", 9},
};
const SEnumName kStreakModeRows[] = {
    {"STREAKMODE_STANDARD", 0}, {"STREAKMODE_BANKER", 1}, {"STREAKMODE_ACCUMULATOR", 2}};
const SEnumName kAcquisitionRows[] = {{"QBLIVE_UNLOCK", 0}, {"QBTV_PURCHASE", 1}, {"INVALID", 2}};
const SEnumName kStandingRows[] = {
    {"ERULESETSTANDINGTYPE_SCORE", 0}, {"ERULESETSTANDINGTYPE_STARS", 1}, {"ERULESETSTANDINGTYPE_MAX", 2}};

template <u32 N>
bool FormatInto(CFixedString<N>& out, const char* format, va_list args) ENGINE_PRINTF(2, 0);
template <u32 N>
bool FormatInto(CFixedString<N>& out, const char* format, va_list args) {
    // Formatting goes through a local buffer, so an argument may point into out itself. With N =
    // 32, a 40-character result keeps its first 31 characters and the call still returns true.
    char buffer[N];
    std::vsnprintf(buffer, N, format, args);
    buffer[N - 1] = '\0';
    out.Assign(buffer);
    return true;
}

}  // namespace

namespace GameplayEnums {
// The count must follow the row array by hand; a row added without it lies outside the table.
const SEnumTable kDifficulty{kDifficultyRows, 6};
const SEnumTable kVantaPowerGemActivationTime{kActivationTimeRows, 2};
const SEnumTable kFireEvent{kFireEventRows, 4};
const SEnumTable kVantaPowerIcon{kIconRows, 10};
const SEnumTable kStreakMode{kStreakModeRows, 3};
const SEnumTable kSongAcquisitionType{kAcquisitionRows, 3};
const SEnumTable kRulesetStandingType{kStandingRows, 3};
}  // namespace GameplayEnums

bool FormatFixedString32(CFixedString<32>& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatInto(out, format, args);
    va_end(args);
    return true;
}

bool FormatFixedString128(CFixedString<128>& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatInto(out, format, args);
    va_end(args);
    return true;
}

bool FormatFixedString576(CFixedString<576>& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatInto(out, format, args);
    va_end(args);
    return true;
}

void DeclareGameponentBaseFields(FieldList& fields);

void DeclareGameponentStreams(FieldList& fields) { DeclareGameponentBaseFields(fields); }
