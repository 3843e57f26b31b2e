#pragma once
// The query of a remote file's path ("Favourites?userid=42&visibility=public"):
// at most four key=value pairs, read into the settings of the file's
// requests. The text comes from callers and, through them, from outside.
#include "core/base/types.h"
#include "core/string/string.h"

struct SRemoteQueryPair {
    CFixedString<32> tKey;    // 31 characters kept
    CFixedString<64> tValue;  // 63 characters kept
};

struct SRemoteQuery {
    static constexpr u32 kMaxPairs = 4;
    SRemoteQueryPair aPairs[kMaxPairs];
    u32 uCount = 0;
};

// What a query sets; the defaults stand for a query without the key.
struct SRemoteFileParams {
    u16 uCategory = 0;
    u64 uUserId = 0;
    bool bHasUserId = false;
    bool bCache = true;
    bool bPrivate = true;
};

namespace RemoteFileQuery {
// Splits the text at "&" and each piece at its first "="; empty pieces are
// no pairs. Pairs past the fourth are dropped. Null reads as empty.
void Split(const char* text, SRemoteQuery& out);
// Reads the keys "category", "userid", "visibility" and, for user storage
// only, "cacheinfo" (any letter case) into out, the others ignored; answers
// how many of the kept pairs it recognised.
u32 Parse(const char* text, bool userStorage, SRemoteFileParams& out);
}  // namespace RemoteFileQuery
