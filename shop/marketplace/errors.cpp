/*
 * Builds the text for a marketplace error code, posts marketplace errors through the event manager
 * and tells the fatal ones from the rest. Posting and the fatal test share one payload layout: the
 * source, the priority in m_iValueC, the option in m_iValueD, then the title and description keys.
 * A change to what Post writes must therefore be matched in IsFatal.
 */
#include "shop/marketplace/errors.h"

#include "core/event/post_event.h"
#include "game/game.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"

#include <cstring>

namespace MarketplaceErrors {

void FormatDescription(u32 errorCode, const char* format, CFixedString<256>& out) {
    out.Assign("");
    if (errorCode == 0) return;
    if (!format || !*format) format = "%u";
    // The translation is data, never a printf format: only its first "%u"
    // takes the code, "%%" is a percent sign, and every other conversion
    // stays as it is written.
    char digits[16];
    // Digits come out lowest first, so 4027 is stored as 7, 2, 0, 4 and copied backwards below. A
    // u32 has at most ten digits, which fit the buffer.
    u32 n = 0;
    for (u32 v = errorCode; v; v /= 10) digits[n++] = char('0' + v % 10);
    char text[256];
    u32 length = 0;
    bool placed = false;
    auto put = [&](char c) {
        // One byte stays free for the terminator; text beyond 255 characters is dropped.
        if (length + 1 < sizeof text) text[length++] = c;
    };
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            put('%');
            ++p;
        } else if (!placed && p[0] == '%' && p[1] == 'u') {
            for (u32 i = n; i > 0; --i) put(digits[i - 1]);
            placed = true;
            ++p;
        } else {
            put(*p);
        }
    }
    text[length] = '\0';
    out.Assign(text);
}

void DescribeErrorCode(u32 errorCode, CFixedString<256>& out) {
    const char* format = nullptr;
    if (CGame* game = CGame::GetInstance()) {
        format = game->Translate(kErrorCodeKey);
        // The game answers a key it has no text for with the key itself.
        if (format && std::strcmp(format, kErrorCodeKey) == 0) format = nullptr;
    }
    FormatDescription(errorCode, format, out);
}

void Post(i32 priority, i32 option, const char* title, const char* description) {
    CEventDataOnlineError error;
    error.m_iSource = kTypeMarketplace;
    error.m_iCode = 0;
    error.m_iValueC = priority;
    error.m_iValueD = option;
    error.m_szOptionKey.Assign(title ? title : "");
    error.m_szDescriptionKey.Assign(description ? description : "");
    EventManager& events = EventManager::Instance();
    // Without an initialised event manager the error is dropped, not kept for later.
    if (events.IsInitialised()) events.Post(CEventName(kEvent), SEventArg::Payload(&error, kEventArgPayload2));
}

bool IsFatal(const CEventDataOnlineError& error) {
    // Source, priority and title must all agree: the critical title with priority 2 is not fatal.
    if (error.m_iSource != kTypeMarketplace || error.m_iValueC != kPriorityFatal) return false;
    CFixedString<128> title(error.m_szOptionKey.c_str());
    return std::strcmp(title.c_str(), kCriticalTitle) == 0;
}

bool IsFatal(u32 kind, uptr payload) {
    const CEventDataOnlineError* error = PayloadAs<CEventDataOnlineError>(kind, payload);
    return error && IsFatal(*error);
}

}  // namespace MarketplaceErrors
