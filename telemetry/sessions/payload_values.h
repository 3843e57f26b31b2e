#pragma once
// Registers the value items that payloads carry (a session payload's names,
// text and flag) with the telemetry directory: each registered item is
// represented in the directory by a value of its kind holding the item's
// value at registration; the item's unregistration destroys it.
#include "game/payload/payload_value_items.h"

namespace TelemetryPayloadValues {
// Installs the registrar for every payload item; safe to repeat.
void Install();
}  // namespace TelemetryPayloadValues
