#include "game/rules/telemetry_events.h"

#include "core/type/attribute_binder.h"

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
    Attributes::Array<C>(f, "impressionIDs", &C::m_impressionIds);
    Attributes::Array<C>(f, "impressionScores", &C::m_impressionScores);
}

void DeclareAchievementUnlocked(FieldList& f) {
    using C = CTelemetryEvent_Achievement_Unlocked;
    Attributes::Declare<C>(f, "achievement", &C::m_uAchievement);
}

void DeclareDynamicContent(FieldList& f) {
    using C = CTelemetryEvent_DynamicContent;
    Attributes::Declare<C>(f, "dynamicContentStartTimeStamp", &C::m_uStartTimeStamp);
    Attributes::Declare<C>(f, "dynamicContentEndTimeStamp", &C::m_uEndTimeStamp);
    Attributes::Declare<C>(f, "dynamicContentFilePath", &C::m_szFilePath);
}

}  // namespace TelemetryEventFields
