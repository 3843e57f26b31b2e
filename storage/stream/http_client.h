#pragma once
// A plain HTTP/1.1 GET over libcurl, with peer and host checks on, that a
// flag can abort.
#include "core/base/types.h"

#include <atomic>
#include <string>
#include <vector>

struct SHttpResult {
    u32 status = 0;       // HTTP status, 0 when none arrived
    bool complete = false;  // the whole body arrived
    bool cancelled = false;
    bool timedOut = false;
    bool tooLarge = false;  // the body went past the get's limit
    std::vector<u8> body;
    f64 seconds = 0;      // transfer time
};

namespace HttpClient {
// The largest body a get takes unless it names its own limit: what the
// stream cache holds at most.
constexpr u64 kDefaultMaxBytes = u64(1) << 30;
// A body past maxBytes ends the transfer: nothing of it is kept.
void Get(const std::string& url, u32 timeoutMs, const std::atomic<bool>* cancel, SHttpResult& out,
         u64 maxBytes = kDefaultMaxBytes);
}
