/*
 * Maps an online error's numeric type to the text reported for it, by searching a fixed table.
 */
#include "telemetry/builders/online_error_names.h"

#include "telemetry/directory/telemetry_values.h"

namespace {
// Entries carry their number explicitly, since the range starts at -1 and so cannot serve as an
// index.
const STelemetryEnumName kOnlineErrorTypes[] = {
    {-1, "OnlineError: Type Not Set"},
    {0, "OnlineError: Marketplace"},
    {1, "OnlineError: Schedule"},
    {2, "OnlineError: Data"},
    {3, "OnlineError: Scheduled Asset"},
    {4, "OnlineError: Multiplayer"},
    {5, "OnlineError: Reward"},
    {6, "OnlineError: Connection CVN"},
    {7, "OnlineError: Service Down"},
    {8, "OnlineError: Permission Error"},
    {9, "OnlineError: InActivity"},
};
}  // namespace

const char* OnlineErrorTypeName(i32 type) { return TelemetryEnumText(kOnlineErrorTypes, type); }
