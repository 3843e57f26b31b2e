#pragma once
// Telemetry event records whose declared fields become the keys of the
// records written for the online service, and the scheduled-content
// override system's registered object. Their records register with the
// rules unit (game/types/rules_unit.cpp).
#include "core/containers/fixed_array.h"
#include "core/string/string.h"
#include "core/type/field_descriptor.h"
#include "core/type/object.h"
#include "core/type/type_info.h"
#include "game/payload/content_location.h"

class CTelemetryEvent_UI_Transition : public IObject {
    ENGINE_TYPE(CTelemetryEvent_UI_Transition)
public:
    static constexpr u32 kImpressions = 6;
    using ImpressionIds = CFixedArray<u64, kImpressions>;
    using ImpressionScores = CFixedArray<f32, kImpressions>;

    CTelemetryEvent_UI_Transition() = default;
    // The UI builder's event: each text cut to 127 characters, each list's
    // count and that many of its values.
    CTelemetryEvent_UI_Transition(const CFixedString<128>& from, const CFixedString<128>& to, u64 dateTime,
                                  f32 duration, u32 locationId, u32 itemId, u32 module, u32 action,
                                  f32 relevanceScore, u64 messageId, i32 selectedOption, const ImpressionIds& ids,
                                  const ImpressionScores& scores);
    ~CTelemetryEvent_UI_Transition() override;

    CFixedString<128> m_szScreenFrom;
    CFixedString<128> m_szScreenTo;
    u64 m_uDateTime = 0;
    f32 m_fDuration = 0.0f;
    u32 m_uLocationId = 0xFFFFFFFFu;
    u32 m_uItemId = 0;
    u32 m_uModule = 0;
    u32 m_uAction = 0;
    f32 m_fRelevanceScore = -999.0f;
    u64 m_uMessageId = 0;
    // The front-end option chosen on the screen left; not a declared field.
    i32 m_iSelectedOption = 0;
    CFixedArray<u64, kImpressions> m_impressionIds;
    CFixedArray<f32, kImpressions> m_impressionScores;
};

// What the front end's reward-results screens took from their caches: the
// coins, and the XP of the player-level results. One declared field each,
// named after the telemetry item the event is posted to.
class CTelemetryEvent_UI_Coins : public IObject {
    ENGINE_TYPE(CTelemetryEvent_UI_Coins)
public:
    static constexpr const char* kField = "TELEMETRY_UI_COINS_FROM_CACHE";
    u32 m_uValue = 0;
};

class CTelemetryEvent_UI_XP : public IObject {
    ENGINE_TYPE(CTelemetryEvent_UI_XP)
public:
    static constexpr const char* kField = "TELEMETRY_UI_XP_FROM_CACHE";
    u32 m_uValue = 0;
};

class CTelemetryEvent_Achievement_Unlocked : public IObject {
    ENGINE_TYPE(CTelemetryEvent_Achievement_Unlocked)
public:
    u32 m_uAchievement = 0xFFFFFFFFu;
};

class CTelemetryEvent_DynamicContent : public IObject {
    ENGINE_TYPE(CTelemetryEvent_DynamicContent)
public:
    u64 m_uStartTimeStamp = 0;
    u64 m_uEndTimeStamp = 0;
    CFixedString<260> m_szFilePath;
};

namespace TelemetryEventFields {
void DeclareUITransition(FieldList& f);
void DeclareAchievementUnlocked(FieldList& f);
void DeclareUICoins(FieldList& f);
void DeclareUIXP(FieldList& f);
// The path is declared as text: a fixed text of the path kind has no JSON
// form and would make every write of the record fail.
void DeclareDynamicContent(FieldList& f);
}  // namespace TelemetryEventFields
