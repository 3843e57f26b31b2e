#pragma once
// The play-and-flow unit's records that the registration itself declares
// fields for: ruleset standings and definitions, and the guitar data array.
// Registration (in table order) is in play_flow_unit.cpp.
#include "core/containers/fixed_array.h"
#include "core/string/string.h"
#include "core/thread/lock.h"
#include "core/type/attribute_binder.h"
#include "core/type/field_descriptor.h"
#include "game/component/gameponent.h"
#include "game/types/gameplay_fields.h"

// One guitarist's play state (a starting state only, until the guitar
// data's own members land).
class CGuitaristData : public IObject {
    ENGINE_TYPE(CGuitaristData)
public:
    i32 m_iPlayerIndex = -1;
    u32 m_uState = 0;
};

class CGuitarGameponentData : public CGameponent_Data {
    ENGINE_TYPE(CGuitarGameponentData)
public:
    static constexpr u32 kPlayers = 2;
    CGuitaristData m_aPlayers[kPlayers];
    u32 m_uPlayerCount = 0;
};

class CRulesetStandings : public IObject {
    ENGINE_TYPE(CRulesetStandings)
public:
    i32 m_eStandingType = ERULESETSTANDINGTYPE_SCORE;
};

class CRulesetDefinitions : public IObject {
    ENGINE_TYPE(CRulesetDefinitions)
public:
    static constexpr u32 kMaxFiles = 64;
    CFixedArray<AttributePath, kMaxFiles> m_files;
};

// The fields of the published track data (game/session/song_data.cpp).
void DeclareGameponentDataTrackFields(FieldList& fields);

// The guitar-modifier configuration's cloud key and the element and
// attribute names of its XML value.
namespace GuitarModifierNames {
extern const CFixedString<128> kCloudKey;  // "GuitarModifiers"
extern const CFixedString<128> kBaseScore;
extern const CFixedString<128> kMaxMultiplier;
extern const CFixedString<128> kStreakCounter;
extern const CFixedString<128> kVantaPower;
extern const CFixedString<128> kValue;
extern const CFixedString<128> kModifier;
extern const CFixedString<128> kMaxLevelOverride;  // "GuitarModifierMaxLevelOverride"
}  // namespace GuitarModifierNames


// Taken by the song flow's transition-video loading steps around their use
// of the video manager.
CMutex& TransitionVideoLock();
