#include "platform/session_bus.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {
void UseOnlyARunningSessionBus() {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS")) return;
    // The user's bus, where the bus library looks before it starts one.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        struct stat st;
        const std::string socket = std::string(runtime) + "/bus";
        if (::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == getuid()) return;
    }
    // An address that connects nowhere, and starts nothing.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}
}  // namespace Platform
