/*
 * Builds the screen-transition event from its caller's values and declares, for five event types,
 * which members are written and under which key. Each declaring function receives a field list and
 * adds a key with a pointer to the member to it, so the code that writes a record needs no
 * knowledge of the class. The key strings are part of the written format: a member can be renamed
 * freely, a key cannot. The coins and XP types are also registered here, each with its factory and
 * its declaring function.
 */
#include "game/rules/telemetry_events.h"

#include "core/type/attribute_binder.h"
#include "core/type/type_info.h"

CTelemetryEvent_UI_Transition::CTelemetryEvent_UI_Transition(
    const CFixedString<128>& from, const CFixedString<128>& to, u64 dateTime, f32 duration, u32 locationId,
    u32 itemId, u32 module, u32 action, f32 relevanceScore, u64 messageId, i32 selectedOption,
    const ImpressionIds& ids, const ImpressionScores& scores)
    : m_szScreenFrom(from),
      m_szScreenTo(to),
      m_uDateTime(dateTime),
      m_fDuration(duration),
      m_uLocationId(locationId),
      m_uItemId(itemId),
      m_uModule(module),
      m_uAction(action),
      m_fRelevanceScore(relevanceScore),
      m_uMessageId(messageId),
      m_iSelectedOption(selectedOption) {
    // Each list is limited on its own, so 4 ids and 6 scores stay 4 and 6; nothing here forces the
    // two counts to match.
    const u32 idCount = ids.Count() < kImpressions ? ids.Count() : kImpressions;
    for (u32 i = 0; i < idCount; ++i) m_impressionIds.PushBack(ids[i]);
    const u32 scoreCount = scores.Count() < kImpressions ? scores.Count() : kImpressions;
    for (u32 i = 0; i < scoreCount; ++i) m_impressionScores.PushBack(scores[i]);
}

CTelemetryEvent_UI_Transition::~CTelemetryEvent_UI_Transition() {
    m_impressionIds.Clear();
    m_impressionScores.Clear();
}

namespace TelemetryEventFields {

void DeclareUITransition(FieldList& f) {
    using C = CTelemetryEvent_UI_Transition;
    Attributes::Declare<C>(f, "uiScreenFrom", &C::m_szScreenFrom);
    Attributes::Declare<C>(f, "uiScreenTo", &C::m_szScreenTo);
    Attributes::Declare<C>(f, "datetime", &C::m_uDateTime);
    Attributes::Declare<C>(f, "duration", &C::m_fDuration);
    Attributes::Declare<C>(f, "locationID", &C::m_uLocationId);
    Attributes::Declare<C>(f, "itemID", &C::m_uItemId);
    Attributes::Declare<C>(f, "module", &C::m_uModule);
    Attributes::Declare<C>(f, "action", &C::m_uAction);
    Attributes::Declare<C>(f, "relevanceScore", &C::m_fRelevanceScore);
    Attributes::Declare<C>(f, "messageID", &C::m_uMessageId);
    // The two lists go through Array instead of Declare, because each holds a varying number of
    // values under one key.
    Attributes::Array<C>(f, "impressionIDs", &C::m_impressionIds);
    Attributes::Array<C>(f, "impressionScores", &C::m_impressionScores);
}

void DeclareAchievementUnlocked(FieldList& f) {
    using C = CTelemetryEvent_Achievement_Unlocked;
    // An event whose achievement was never filled in still writes its default, 0xFFFFFFFF, which
    // keeps it apart from achievement 0.
    Attributes::Declare<C>(f, "achievement", &C::m_uAchievement);
}

void DeclareUICoins(FieldList& f) {
    using C = CTelemetryEvent_UI_Coins;
    // The key is taken from the class constant, so the declared field and other users of kField
    // cannot drift apart.
    Attributes::Declare<C>(f, C::kField, &C::m_uValue);
}

void DeclareUIXP(FieldList& f) {
    using C = CTelemetryEvent_UI_XP;
    Attributes::Declare<C>(f, C::kField, &C::m_uValue);
}

void DeclareDynamicContent(FieldList& f) {
    using C = CTelemetryEvent_DynamicContent;
    Attributes::Declare<C>(f, "dynamicContentStartTimeStamp", &C::m_uStartTimeStamp);
    Attributes::Declare<C>(f, "dynamicContentEndTimeStamp", &C::m_uEndTimeStamp);
    Attributes::Declare<C>(f, "dynamicContentFilePath", &C::m_szFilePath);
}

}  // namespace TelemetryEventFields

// Registered with this unit, coins first; neither has a parent.
ENGINE_REGISTER_TYPE(CTelemetryEvent_UI_Coins, nullptr, 0, &MakeInstance<CTelemetryEvent_UI_Coins>,
                     &TelemetryEventFields::DeclareUICoins);
ENGINE_REGISTER_TYPE(CTelemetryEvent_UI_XP, nullptr, 0, &MakeInstance<CTelemetryEvent_UI_XP>,
                     &TelemetryEventFields::DeclareUIXP);
