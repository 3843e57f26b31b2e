/*
 * Loads libcurl with dlopen on first use and defines curl functions of the same names that forward
 * to it. The first call to Open or EnsureReady runs OpenOnce, which resolves the symbols, runs the
 * library's set-up and only then publishes the function table. The forwarders reach that table
 * through Functions, which yields null if the opening failed, and they turn null into an ordinary
 * curl failure. The outcome is kept for the life of the process, so a failed opening is not tried
 * again.
 */
#include "storage/download/curl_global.h"

#include "core/log/log.h"

#include <curl/curl.h>

#include <cstdarg>
#include <dlfcn.h>
#include <mutex>
#include <sys/socket.h>

namespace {

// The types come from the curl header through decltype, which does not evaluate its operand, so a
// call through a slot is checked like a direct one. A function added here also needs a resolve
// line in OpenOnce and a forwarder below.
struct SCurlFunctions {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_escape) easy_escape = nullptr;
    decltype(&::curl_free) free = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_multi_perform) multi_perform = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;
    decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
};

// Shared by Open and EnsureReady, so whichever runs first settles the library name for both.
// Readers of the results below pass through call_once first, which makes the values written by the
// opening thread visible to them.
std::once_flag g_once;
bool g_bReady = false;
std::string g_error;
// Resolved once under g_once and never changed after: reads need no lock.
SCurlFunctions g_functions;

void OpenOnce(const char* name) {
    // Never closed: its global set-up is done once for the process, and the
    // TLS library keeps state for the thread that ran it.
    void* handle = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        // dlerror clears its message when read and may return null, so it is called once and its
        // result kept.
        const char* why = dlerror();
        g_error = std::string("cannot load ") + name + (why ? std::string(": ") + why : std::string());
        Log::Print(1, "Download", "%s\n", g_error.c_str());
        return;
    }
    // Filled locally and copied to g_functions only at the end, so a half-resolved table is never
    // published.
    SCurlFunctions f;
    bool complete = true;
    // Takes the slot's own type for the cast. Just the first missing symbol is named in the error,
    // though the remaining ones are still looked up.
    auto resolve = [&](auto& slot, const char* symbol) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(handle, symbol));
        if (!slot && complete) {
            complete = false;
            g_error = std::string(name) + " has no " + symbol;
        }
    };
    resolve(f.global_init, "curl_global_init");
    resolve(f.easy_init, "curl_easy_init");
    resolve(f.easy_setopt, "curl_easy_setopt");
    resolve(f.easy_perform, "curl_easy_perform");
    resolve(f.easy_getinfo, "curl_easy_getinfo");
    resolve(f.easy_cleanup, "curl_easy_cleanup");
    resolve(f.easy_escape, "curl_easy_escape");
    resolve(f.free, "curl_free");
    resolve(f.slist_append, "curl_slist_append");
    resolve(f.slist_free_all, "curl_slist_free_all");
    resolve(f.multi_init, "curl_multi_init");
    resolve(f.multi_add_handle, "curl_multi_add_handle");
    resolve(f.multi_remove_handle, "curl_multi_remove_handle");
    resolve(f.multi_perform, "curl_multi_perform");
    resolve(f.multi_info_read, "curl_multi_info_read");
    resolve(f.multi_cleanup, "curl_multi_cleanup");
    if (!complete) {
        Log::Print(1, "Download", "%s\n", g_error.c_str());
        // Unloading is possible at this point because the library's global set-up has not run yet.
        dlclose(handle);
        return;
    }
    // Called through the local table: the curl_global_init defined below would enter call_once
    // again on g_once while this call is still inside it, and hang.
    if (f.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        g_error = std::string(name) + ": the global set-up failed";
        Log::Print(1, "Download", "%s\n", g_error.c_str());
        return;
    }
    g_functions = f;
    // Set last, after the set-up succeeded; on every earlier return it stays false and g_error
    // holds the reason.
    g_bReady = true;
}

// The way to the table for the forwarders: the first call may block while the library loads, later
// ones find the once flag already set.
const SCurlFunctions* Functions() { return CurlGlobal::EnsureReady() ? &g_functions : nullptr; }

// libcurl calls this in place of its own socket(). SOCK_CLOEXEC sets the flag as the socket is
// created, leaving no moment in which another thread's fork and exec could inherit it.
// CURL_SOCKET_BAD tells libcurl that no socket was made.
curl_socket_t OpenSocket(void*, curlsocktype, curl_sockaddr* address) {
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    return fd < 0 ? CURL_SOCKET_BAD : fd;
}

}  // namespace

namespace CurlGlobal {

bool Open(const char* name, std::string& error) {
    std::call_once(g_once, [name] { OpenOnce(name); });
    // Empty after a successful opening. If the library was opened earlier, name is ignored and
    // this is the earlier outcome.
    error = g_error;
    return g_bReady;
}

bool EnsureReady() {
    std::call_once(g_once, [] { OpenOnce(kLibraryName); });
    return g_bReady;
}

void OpenSocketsCloseOnExec(void* handle) {
    // Has to be set before the transfer starts, as it affects only sockets opened afterwards.
    if (handle) curl_easy_setopt(static_cast<CURL*>(handle), CURLOPT_OPENSOCKETFUNCTION, &OpenSocket);
}

}  // namespace CurlGlobal

// The curl functions the engine calls (storage and the online SDK's HTTP
// wrapper), as the library declares them. Each one opens the library on
// first use.
extern "C" {

CURLcode curl_global_init(long flags) {
    (void)flags;  // the set-up ran with the default flags when the library opened
    return Functions() ? CURLE_OK : CURLE_FAILED_INIT;
}

// The library's set-up is process-wide and done once with the system
// allocator when it opens: a caller's allocator could not outlive every
// other user of the library.
CURLcode curl_global_init_mem(long flags, curl_malloc_callback, curl_free_callback, curl_realloc_callback,
                              curl_strdup_callback, curl_calloc_callback) {
    (void)flags;
    return Functions() ? CURLE_OK : CURLE_FAILED_INIT;
}

// The library stays set up for the process once opened.
void curl_global_cleanup(void) {}

CURL* curl_easy_init(void) {
    const SCurlFunctions* f = Functions();
    return f ? f->easy_init() : nullptr;
}

CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    const SCurlFunctions* f = Functions();
    if (!f) return CURLE_FAILED_INIT;
    // One argument follows, of the type the option's number range says, as
    // the library reads it.
    va_list args;
    va_start(args, option);
    CURLcode result;
    // A variadic call cannot be passed on as it is, so the argument is read with its real type and
    // handed over again. The ranges are tested in ascending order: CURLOPT_NOSIGNAL (99) is read
    // as long, CURLOPT_URL (10002) as a pointer, CURLOPT_WRITEFUNCTION (20011) as a function
    // pointer and CURLOPT_MAXFILESIZE_LARGE (30117) as curl_off_t. Callers must therefore pass 1L,
    // not 1, for a long option.
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = f->easy_setopt(handle, option, va_arg(args, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        result = f->easy_setopt(handle, option, va_arg(args, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        result = f->easy_setopt(handle, option, va_arg(args, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        result = f->easy_setopt(handle, option, va_arg(args, curl_off_t));
    else
        result = f->easy_setopt(handle, option, va_arg(args, void*));
    va_end(args);
    return result;
}

CURLcode curl_easy_perform(CURL* handle) {
    const SCurlFunctions* f = Functions();
    return f ? f->easy_perform(handle) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    const SCurlFunctions* f = Functions();
    if (!f) return CURLE_FAILED_INIT;
    // Every query writes through one pointer.
    va_list args;
    va_start(args, info);
    void* out = va_arg(args, void*);
    va_end(args);
    // The pointer's type is lost here, so the caller's variable must be of the type the query
    // writes: long for the response code, curl_off_t for the queries ending in _T.
    return f->easy_getinfo(handle, info, out);
}

void curl_easy_cleanup(CURL* handle) {
    // Returns before Functions, so cleaning up a handle that was never made does not load the
    // library.
    if (!handle) return;
    if (const SCurlFunctions* f = Functions()) f->easy_cleanup(handle);
}

char* curl_easy_escape(CURL* handle, const char* text, int length) {
    const SCurlFunctions* f = Functions();
    return f ? f->easy_escape(handle, text, length) : nullptr;
}

void curl_free(void* p) {
    if (!p) return;
    if (const SCurlFunctions* f = Functions()) f->free(p);
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    const SCurlFunctions* f = Functions();
    // Null means nothing was appended; the caller still owns the old list and needs its pointer to
    // free it.
    return f ? f->slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    if (!list) return;
    if (const SCurlFunctions* f = Functions()) f->slist_free_all(list);
}

CURLM* curl_multi_init(void) {
    const SCurlFunctions* f = Functions();
    return f ? f->multi_init() : nullptr;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle) {
    const SCurlFunctions* f = Functions();
    // Multi calls report a library that could not be opened as CURLM_INTERNAL_ERROR, the easy
    // calls as CURLE_FAILED_INIT.
    return f ? f->multi_add_handle(multi, handle) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle) {
    const SCurlFunctions* f = Functions();
    return f ? f->multi_remove_handle(multi, handle) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    const SCurlFunctions* f = Functions();
    // On failure running is not written, so a caller that loops on it must set it beforehand.
    return f ? f->multi_perform(multi, running) : CURLM_INTERNAL_ERROR;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* queued) {
    const SCurlFunctions* f = Functions();
    return f ? f->multi_info_read(multi, queued) : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
    // Null is what curl_multi_init returns when the library cannot be opened; there is nothing to
    // release then.
    if (!multi) return CURLM_OK;
    const SCurlFunctions* f = Functions();
    return f ? f->multi_cleanup(multi) : CURLM_INTERNAL_ERROR;
}

}  // extern "C"
