#include "storage/download/curl_global.h"

#include <curl/curl.h>

namespace CurlGlobal {

void EnsureReady() {
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)done;
}

}  // namespace CurlGlobal

namespace {
// The TLS library keeps error state for the thread that first initialises it.
// Engine threads are detached and may still be unwinding when the process
// exits, so that state would be lost with them: initialise on the thread that
// loads the program, whose state the library frees at exit.
const bool g_bReadyAtLoad = (CurlGlobal::EnsureReady(), true);
}  // namespace
