#pragma once

#include <string>

// libcurl's process-wide set-up, shared by every HTTP user in storage.
//
// libcurl and its TLS, Kerberos and LDAP libraries are most of what the
// dynamic loader would map and resolve at exec, and nothing before the first
// frame needs them: the library is opened when the first transfer (or URL
// escape) asks for it. The curl functions storage calls are defined in
// curl_global.cpp and forward to it; while it cannot be opened they fail as
// libcurl does on a handle it could not make (no handle, CURLE_FAILED_INIT).
namespace CurlGlobal {
// The shared object opened, the ABI the engine is built for.
constexpr const char* kLibraryName = "libcurl.so.4";

// Opens the library and runs its global set-up once; later calls return what
// the first one found. Safe to call from any thread, any number of times.
bool EnsureReady();

// Opens the named library instead of the default, when nothing has opened
// one yet; the result, and error, say what the first opening found.
bool Open(const char* name, std::string& error);

// Sets the handle to open its sockets close-on-exec: the library's own
// socket() leaves them open across an exec, so a program started while a
// transfer runs would hold the connection.
void OpenSocketsCloseOnExec(void* handle);
}  // namespace CurlGlobal
