// The downloaded server-overrides file: any bytes, read by the server
// overrides' completion. Whatever the text, an offset is taken only with the
// received flag, fits the signed 32-bit range, and no request stays marked
// in flight.
#include "multiplayer/server_override.h"

#include <climits>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The queue hands the file zero-ended.
    const std::string text(reinterpret_cast<const char*>(data), size);
    ServerOverride feature;
    feature.OnDownloadComplete(0, text.c_str());
    const i64 ms = feature.GetServerTimeOffset().GetMs();
    if (feature.IsDownloadInFlight()) std::abort();
    if (!feature.IsOffsetReceived() && ms != 0) std::abort();
    if (ms < INT_MIN || ms > INT_MAX) std::abort();
    return 0;
}
