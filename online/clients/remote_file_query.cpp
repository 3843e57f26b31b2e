#include "online/clients/remote_file_query.h"

#include <strings.h>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The leading decimal digits, kept to the low 16 bits as a 16-bit store of
// the number would keep them.
u16 ReadCategory(const char* text) {
    u32 value = 0;
    for (const char* p = text; IsDigit(*p); ++p) value = value * 10u + u32(*p - '0');
    return u16(value);
}

// The leading decimal digits; a number past 64 bits stays at all ones, the
// service's invalid id, rather than wrapping onto somebody else's.
u64 ReadUserId(const char* text) {
    constexpr u64 kMax = ~u64(0);
    u64 value = 0;
    for (const char* p = text; IsDigit(*p); ++p) {
        const u64 digit = u64(*p - '0');
        if (value > (kMax - digit) / 10u) return kMax;
        value = value * 10u + digit;
    }
    return value;
}

bool Is(const CString& text, const char* word) { return strcasecmp(text.c_str(), word) == 0; }

}  // namespace

void RemoteFileQuery::Split(const char* text, SRemoteQuery& out) {
    out = SRemoteQuery();
    const char* p = text ? text : "";
    while (*p && out.uCount < SRemoteQuery::kMaxPairs) {
        const char* end = p;
        while (*end && *end != '&') ++end;
        if (end != p) {
            const char* equals = p;
            while (equals != end && *equals != '=') ++equals;
            SRemoteQueryPair& pair = out.aPairs[out.uCount++];
            pair.tKey.Assign(p, u32(equals - p));
            if (equals != end) pair.tValue.Assign(equals + 1, u32(end - equals - 1));
        }
        p = *end ? end + 1 : end;
    }
}

u32 RemoteFileQuery::Parse(const char* text, bool userStorage, SRemoteFileParams& out) {
    SRemoteQuery query;
    Split(text, query);
    u32 recognised = 0;
    for (u32 i = 0; i < query.uCount; ++i) {
        const CString& key = query.aPairs[i].tKey;
        const CString& value = query.aPairs[i].tValue;
        if (Is(key, "category")) {
            out.uCategory = ReadCategory(value.c_str());
        } else if (Is(key, "userid")) {
            out.uUserId = ReadUserId(value.c_str());
            out.bHasUserId = true;
        } else if (userStorage && Is(key, "cacheinfo")) {
            out.bCache = !(value.IsEmpty() || Is(value, "false") || Is(value, "0"));
        } else if (Is(key, "visibility")) {
            out.bPrivate = !Is(value, "public");
        } else {
            continue;
        }
        ++recognised;
    }
    return recognised;
}
