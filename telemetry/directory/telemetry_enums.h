#pragma once
// Name tables of the enumerations that telemetry reports by name.
#include "telemetry/directory/telemetry_values.h"

namespace TelemetryEnums {
extern const STelemetryEnumTable kShopItemType;
extern const STelemetryEnumTable kRequestState;
extern const STelemetryEnumTable kMarketplaceAction;
extern const STelemetryEnumTable kMatchResult;
extern const STelemetryEnumTable kPlayType;
extern const STelemetryEnumTable kAuditLogReason;
extern const STelemetryEnumTable kDifficulty;
extern const STelemetryEnumTable kGameMode;
}  // namespace TelemetryEnums
