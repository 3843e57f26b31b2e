#pragma once
// What the player is told when a marketplace request fails or takes too
// long: ERROR_ONLINE with a title and a description key. The third failure
// of one request, or a time-out, goes out as the fatal marketplace error,
// which the queue and the manager recognise by its title and answer by
// emptying the queue and refreshing everything.
#include "core/base/types.h"
#include "core/string/string.h"

class CEventDataOnlineError;

namespace MarketplaceErrors {
constexpr const char* kEvent = "ERROR_ONLINE";
constexpr const char* kErrorTitle = "STR_DIALOGTITLE_MARKETPLACE_ERROR";
constexpr const char* kCriticalTitle = "STR_DIALOGTITLE_MARKETPLACE_CRITICAL_ERROR";
constexpr const char* kErrorCodeKey = "STR_DIALOGDESCRIPTION_MARKETPLACE_ERRORCODE";
constexpr const char* kTimeoutKey = "STR_DIALOGDESCRIPTION_MARKETPLACE_ERRORCODE_TIMEOUT";

constexpr i32 kTypeMarketplace = 0;
constexpr i32 kPriorityHigh = 2;
constexpr i32 kPriorityFatal = 3;
// Option of an ordinary error: the request is tried again (0) or given up (1).
constexpr i32 kOptionRetried = 0;
constexpr i32 kOptionDropped = 1;
constexpr i32 kOptionFatal = 2;
// From the third failure of one request on, an error is fatal.
constexpr u32 kFatalErrorCount = 3;

// The description of an operation's error code: empty for 0; otherwise the
// code in place of the "%u" of the translated format (the format itself is
// data: any other conversion in it is kept as text).
void FormatDescription(u32 errorCode, const char* format, CFixedString<256>& out);
// The same with the translation of the error-code key.
void DescribeErrorCode(u32 errorCode, CFixedString<256>& out);

// Posts ERROR_ONLINE (integer 5) with a marketplace error.
void Post(i32 priority, i32 option, const char* title, const char* description);

// The fatal marketplace error: type 0, fatal priority and the critical title.
bool IsFatal(const CEventDataOnlineError& error);
// The same for an event's argument: false for any other payload.
bool IsFatal(u32 kind, uptr payload);
}  // namespace MarketplaceErrors
