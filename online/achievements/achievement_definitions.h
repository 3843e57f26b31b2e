#pragma once
// The game's achievements as the platform knows them: per row its platform
// identifier, its title and description keys, whether it is hidden and
// whether it exists on this platform. Constant data, filled at start.
#include "core/base/types.h"

struct AchievementDefinitionTable {
    u32 rowCount = 0;
    const char* const* identifiers = nullptr;
    const char* const* titleKeys = nullptr;
    const char* const* descriptionKeys = nullptr;
    const u8* hidden = nullptr;
    const u8* available = nullptr;
};

namespace AchievementDefinitions {
constexpr u32 kRows = 50;
constexpr const char* kIdentifierPrefix = "COM.MORVANE.EACHIEVEMENTID_";
constexpr const char* kTitlePrefix = "ACHIEVE_TITLE_";
constexpr const char* kDescriptionPrefix = "ACHIEVE_DESC_";
// The game's table: 50 rows, row 0 the completion award.
const AchievementDefinitionTable& Get();
}  // namespace AchievementDefinitions
