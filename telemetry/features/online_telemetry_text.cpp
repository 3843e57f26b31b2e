/*
 * Gives the online clients a maker of text values that publish into telemetry; null text goes out
 * as an empty string.
 */
#include "telemetry/features/online_telemetry_text.h"

namespace {
IOnlineTelemetryText* MakeText() { return new COnlineTelemetryText(); }
}  // namespace

void COnlineTelemetryText::Publish(const char* key, const char* group, const char* text) {
    m_tValue.Publish(key, group, CFixedString<kCapacity>(text ? text : ""));
}

namespace OnlineTelemetryText {
void Install(bool install) { OnlineTelemetry::SetTextMaker(install ? &MakeText : nullptr); }
}  // namespace OnlineTelemetryText
