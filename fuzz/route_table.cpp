// The kernel's route table text, as the Linux reachability reads it: any
// text is either refused, with no names, or yields distinct, non-empty
// interface names without white space.
#include "platform/online/linux_online_platform.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> routes;
    if (!Reachability::ParseDefaultRoutes(text, routes)) {
        if (!routes.empty())
            std::abort();
        return 0;
    }
    for (size_t i = 0; i < routes.size(); ++i) {
        const std::string& r = routes[i];
        if (r.empty() || r.find_first_of(" \t\r\n") != std::string::npos)
            std::abort();
        if (std::find(routes.begin() + i + 1, routes.end(), r) != routes.end())
            std::abort();
    }
    std::vector<Reachability::SInterface> interfaces;
    for (const std::string& r : routes) interfaces.push_back({r, 0});
    if (Reachability::FlagsFrom(routes, interfaces) != 0)
        std::abort();  // nothing is up
    return 0;
}
