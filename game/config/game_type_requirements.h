#pragma once
// Which player set-ups each game type accepts, read from
// "Game/GametypeRequirements.xml": for up to three player slots, whether
// the slot must be filled and which player roles may fill it.
#include "core/base/types.h"

struct SPlayerSlotRequirement {
    u32 requiredRoles = 0;  // bit per role listed without "optional"
    u32 required = 0;       // the "required" attribute
    u32 present = 0;        // 1 once a PlayerSetupInfo filled the entry
    u32 optionalRoles = 0;  // bit per role listed with "optional" set
};

struct SGameTypeRequirement {
    SPlayerSlotRequirement slots[3];
};

class CGameTypeRequirements {
public:
    static constexpr u32 kGameTypeCount = 3;
    static constexpr u32 kRoleCount = 6;
    static constexpr const char* kPath = "Game/GametypeRequirements.xml";
    // In the order of the game-type table.
    static const char* const kGameTypeNames[kGameTypeCount];
    // Bit numbers of the player roles.
    static const char* const kRoleNames[kRoleCount];

    // 1 when the file was found (whatever it held), 0 when it was not; a
    // missing or malformed file leaves the records as they are.
    u32 LoadGameTypeRequirements(const char* path = kPath);

    const SGameTypeRequirement& Get(u32 gameType) const { return m_records[gameType]; }
    SGameTypeRequirement& Get(u32 gameType) { return m_records[gameType]; }

    // Row of the game type (letter case ignored), or -1 (and a log line
    // listing the valid names).
    static i32 GetGameTypeIndex(const char* name);
    // Bit number of the role (letter case ignored), or -1.
    static i32 GetPlayerRoleIndex(const char* name);

private:
    SGameTypeRequirement m_records[kGameTypeCount];
};
