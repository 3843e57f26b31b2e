#pragma once
// Constant data the platform hands to the game: its achievement table, the
// save section names, the controller type ids and the parser of enumeration
// keys. Built by static initialisers and never changed afterwards.
#include "core/base/types.h"
#include "core/hash/hash_name.h"
#include "core/string/string.h"

struct SPlatformAchievementTable {
    u32 count;
    const char* const* ids;
    const char* const* titles;
    const char* const* descriptions;
    const u8* extraFlags;
    const u8* availableFlags;
    // The achievement service's show name: the setting
    // ENGINE_ACHIEVEMENT_SHOW_NAME, with the shipped value as its default.
    CFixedString<32> showName;
};

namespace SaveSection {
extern const CFixedString<32> kQBLive;
extern const CFixedString<32> kSettings;
extern const CFixedString<32> kQBTV;
}  // namespace SaveSection

struct SControllerTypeIds {
    enum : u32 { kControllerType = 1, kControlMap = 2, kAddOn = 3 };
    static constexpr u32 kCount = 16;
    u32 ids[kCount];
    HashName invalid[3];
    static constexpr u32 Make(const char* name, u32 kind) { return (kind << 16) | Crc16Name(name).Value(); }
};

namespace Platform {
constexpr u32 kAchievementCount = 50;

// Built once, on first use, from MakeAchievementTable.
const SPlatformAchievementTable* GetAchievementTable();
// A table as it is built now (the show name read from its setting).
SPlatformAchievementTable MakeAchievementTable();
// The shipped default of the show name.
const char* DefaultAchievementShowName();

// Kind 0 festival presence, 1 band, 2 channel. True and the id when the name
// (with or without "STR_") is known; otherwise false and id untouched.
bool ParseEnumKey(u32 kind, const char* text, u32& id);

// The controller type ids: controller types first, then control maps, then
// the add-on.
const SControllerTypeIds& GetControllerTypeIds();
}  // namespace Platform
