/*
 * Performs one blocking HTTP GET with libcurl and sorts its outcome into flags. Collect gathers
 * the body up to a limit and Progress polls the caller's cancel flag; either can end the transfer
 * early, and curl's result code then tells Get why. Complete means that the transfer finished, not
 * that the server agreed: a 404 is complete, with its status and body kept.
 */
#include "storage/stream/http_client.h"

#include "storage/download/curl_global.h"

#include <curl/curl.h>

namespace {
struct SBody {
    std::vector<u8>* data;
    u64 max;
    bool tooLarge = false;
};

// The transfer library calls this: nothing may throw through its frames. A
// body past the limit or more than memory holds ends the transfer as a write
// error; the peer, not the reader, decides how much comes.
size_t Collect(char* p, size_t size, size_t n, void* user) {
    auto* body = static_cast<SBody*>(user);
    const size_t bytes = size * n;
    // The body never grows past max, so the subtraction cannot wrap. With max 100 and 90 bytes
    // held, 10 more are taken and 11 are refused.
    if (bytes > body->max - body->data->size()) {
        body->tooLarge = true;
        return 0;
    }
    try {
        body->data->insert(body->data->end(), p, p + bytes);
    } catch (...) {
        // Taking fewer bytes than offered makes curl stop with a write error; tooLarge stays
        // false, which tells lack of memory from the limit.
        return 0;
    }
    return bytes;
}
int Progress(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancel = static_cast<const std::atomic<bool>*>(flag);
    // Nonzero aborts the transfer; without a flag it cannot be cancelled.
    return cancel && cancel->load() ? 1 : 0;
}
}  // namespace

void HttpClient::Get(const std::string& url, u32 timeoutMs, const std::atomic<bool>* cancel, SHttpResult& out,
                     u64 maxBytes) {
    CurlGlobal::EnsureReady();
    out = SHttpResult();
    CURL* h = curl_easy_init();
    if (!h) return;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    CurlGlobal::OpenSocketsCloseOnExec(h);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(timeoutMs));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Collect);
    SBody body{&out.body, maxBytes};
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    // Lets curl refuse early when the server declares a larger size; Collect covers undeclared
    // ones, and limits too big for curl_off_t.
    if (maxBytes <= u64(INT64_MAX)) curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
    // Curl leaves progress calls off by default, and cancelling depends on them.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
    const CURLcode code = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(h, CURLINFO_TOTAL_TIME, &out.seconds);
    curl_easy_cleanup(h);
    out.status = u32(status);
    out.complete = code == CURLE_OK;
    out.cancelled = code == CURLE_ABORTED_BY_CALLBACK;
    out.timedOut = code == CURLE_OPERATION_TIMEDOUT;
    out.tooLarge = code == CURLE_FILESIZE_EXCEEDED || (code == CURLE_WRITE_ERROR && body.tooLarge);
    if (!out.complete) out.body.clear();
}
