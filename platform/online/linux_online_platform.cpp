/*
 * Answers the online layer's questions from the kernel's route table, the interface list, the
 * settings and the shell's hooks. A reachability reading runs in two halves: ParseDefaultRoutes
 * turns the table's text into interface names, then FlagsFrom matches those names against the
 * interfaces getifaddrs reports. The text, lists and player id kept between calls are shared
 * state, used only under m_scratchLock. Friends and achievements requests are answered on the
 * calling thread before the call returns.
 */
#include "platform/online/linux_online_platform.h"

#include "core/platformhooks/platform_hooks.h"
#include "platform/bundle_info.h"
#include "platform/settings.h"

#include <algorithm>
#include <cstdio>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>

namespace {
// The whitespace-separated fields of a line, at most kMaxFields of them
// (the kernel writes eleven): read once a second, they must not allocate.
constexpr size_t kMaxFields = 32;
// The fields are views into the line they were split from, so they hold only while that text stays
// alive and unchanged.
struct SFields {
    std::string_view at[kMaxFields];
    size_t count = 0;
};
// Resets only the count: entries of out.at beyond it may still show an earlier line, so callers
// must check count before they index.
void Fields(std::string_view line, SFields& out) {
    out.count = 0;
    size_t i = 0;
    while (i < line.size() && out.count < kMaxFields) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) out.at[out.count++] = line.substr(start, i - start);
    }
}

// The table writes 32-bit values as up to eight hexadecimal digits.
bool ParseHex32(std::string_view text, u32& out) {
    // Eight digits fill 32 bits exactly, so the shifts below cannot push a digit out. On failure
    // out keeps its old value.
    if (text.empty() || text.size() > 8) return false;
    u32 v = 0;
    for (const char c : text) {
        u32 d;
        if (c >= '0' && c <= '9')
            d = u32(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = u32(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = u32(c - 'A' + 10);
        else
            return false;
        v = (v << 4) | d;
    }
    out = v;
    return true;
}

// Cuts the first line off text and returns it without its newline: "a\nb" returns "a" and leaves
// "b". A last line without a newline is returned whole. Each call on non-empty text shortens it,
// which is what ends the callers' loops.
std::string_view NextLine(std::string_view& text) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return line;
}
}  // namespace

namespace Reachability {
bool ParseDefaultRoutes(std::string_view table, std::vector<std::string>& interfaces) {
    interfaces.clear();
    SFields header;
    while (!table.empty() && header.count == 0) Fields(NextLine(table), header);
    // Without any IPv4 route the kernel writes no header either.
    if (header.count == 0) return true;
    // The field count is one past the last valid index, so it can stand for a column not found.
    const size_t none = header.count;
    size_t iface = none, destination = none, flags = none, mask = none;
    for (size_t i = 0; i < header.count; ++i) {
        if (header.at[i] == "Iface") iface = i;
        else if (header.at[i] == "Destination") destination = i;
        else if (header.at[i] == "Flags") flags = i;
        else if (header.at[i] == "Mask") mask = i;
    }
    if (iface == none || destination == none || flags == none || mask == none) return false;
    // The columns are located by name, and a row must reach the rightmost one used. With Iface at
    // 0, Destination at 1, Flags at 3 and Mask at 7, a row needs 8 fields.
    const size_t needed = std::max({iface, destination, flags, mask}) + 1;
    SFields row;
    while (!table.empty()) {
        Fields(NextLine(table), row);
        // Keeps the indexing below within the fields this row really has; blank lines drop out
        // here too.
        if (row.count < needed) continue;
        u32 d = 0, f = 0, m = 0;
        if (!ParseHex32(row.at[destination], d) || !ParseHex32(row.at[flags], f) || !ParseHex32(row.at[mask], m))
            continue;
        if (d != 0 || m != 0 || (f & RTF_UP) == 0) continue;
        const std::string_view name = row.at[iface];
        // Several default routes may leave through one interface, for example with different
        // metrics; its name is listed once.
        if (std::find(interfaces.begin(), interfaces.end(), name) == interfaces.end()) interfaces.emplace_back(name);
    }
    return true;
}

// Both conditions must hold for the same interface: a running one without a default route does not
// count, nor does a default route through one that is down. One match is enough.
u32 FlagsFrom(const std::vector<std::string>& defaultRoutes, const std::vector<SInterface>& interfaces) {
    for (const SInterface& i : interfaces) {
        // An interface without carrier keeps its routes, but reaches nothing.
        const bool usable = (i.flags & IFF_UP) && (i.flags & IFF_RUNNING) && !(i.flags & IFF_LOOPBACK);
        if (usable && std::find(defaultRoutes.begin(), defaultRoutes.end(), i.name) != defaultRoutes.end())
            return Platform::kReachReachable;
    }
    return 0;
}
}  // namespace Reachability

// The caller's flags are written only at the end, so a reading that fails at any step leaves them
// as they were. The lock is held throughout, because the parsed routes and interfaces live in
// members.
bool CLinuxOnlinePlatform::GetReachabilityFlags(u32& flags) {
    // Asked once a second: the text and lists are kept from one reading to
    // the next, so that a steady reading allocates nothing.
    std::lock_guard<std::mutex> guard(m_scratchLock);
    // The kernel's tables report no size: read until the end.
    FILE* file = std::fopen(m_sRouteTable.c_str(), "rb");
    if (!file) return false;
    std::string& table = m_sTable;
    table.clear();
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) table.append(buffer, n);
    // A read of 0 bytes means either the end or an error, and only the stream can tell which, so
    // it is asked before it is closed.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return false;
    std::vector<std::string>& routes = m_routes;
    if (!Reachability::ParseDefaultRoutes(table, routes)) return false;

    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    std::vector<Reachability::SInterface>& interfaces = m_interfaces;
    interfaces.clear();
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_name) continue;
        // One entry per address: the interface's flags are the same in each.
        auto it = std::find_if(interfaces.begin(), interfaces.end(),
                               [&](const Reachability::SInterface& i) { return i.name == a->ifa_name; });
        // The entry holds its own copy of the name, because freeifaddrs releases the list before
        // FlagsFrom compares names.
        if (it == interfaces.end()) interfaces.push_back({a->ifa_name, u32(a->ifa_flags)});
    }
    freeifaddrs(list);
    flags = Reachability::FlagsFrom(routes, interfaces);
    return true;
}

// An unset or empty setting gives kRadioNone, while a name that is not in the table gives
// kRadioOther.
i32 CLinuxOnlinePlatform::GetRadioAccessTechnology() {
    std::string v;
    if (!Platform::GetSetting(kRadioSetting, v)) return Platform::kRadioNone;
    return Platform::RadioTechnologyFromName(v.c_str());
}

bool CLinuxOnlinePlatform::GetLocalPlayerId(std::string& out) {
    // Read into kept storage, then into the caller's: a caller that keeps
    // its string takes the once-a-second check without allocating.
    std::lock_guard<std::mutex> guard(m_scratchLock);
    if (!Platform::GetSetting(kLocalPlayerSetting, m_sPlayerId) || m_sPlayerId.empty()) return false;
    out = m_sPlayerId;
    return true;
}

bool CLinuxOnlinePlatform::IsEnterpriseBuild() { return Platform::IsEnterpriseBuild(); }

// Passes listed as true with a count of 0: an empty list, not a failed request. A null done is
// ignored.
void CLinuxOnlinePlatform::LoadFriendPlayers(PlatformFriendsDone done, uptr context) {
    if (done) done(context, nullptr, 0, true);
}

// The null error marks this as a successful answer with nothing in it, unlike ReportAchievement,
// which passes an error text.
void CLinuxOnlinePlatform::LoadAchievements(PlatformAchievementsLoaded done, uptr context) {
    if (done) done(context, nullptr, 0, nullptr);
}

void CLinuxOnlinePlatform::ReportAchievement(const char*, f64, bool, PlatformAchievementReported done, uptr context) {
    if (done) done(context, kNoAchievementsService);
}

// Looks for a whole entry of the comma-separated setting, with case significant and only spaces
// trimmed around it. A null or empty key is never found, nor is one that contains a comma.
bool CLinuxOnlinePlatform::HasInfoDictionaryKey(const char* key) {
    if (!key || !*key) return false;
    std::string keys;
    if (!Platform::GetSetting(kInfoKeysSetting, keys)) return false;
    const std::string_view wanted(key);
    size_t start = 0;
    // For "a, b" the pieces are "a" and " b", the second trimmed to "b"; start then becomes 5,
    // past the size of 4, and the loop ends. Empty pieces, as in "a,,b", are passed over.
    while (start <= keys.size()) {
        size_t end = keys.find(',', start);
        if (end == std::string::npos) end = keys.size();
        std::string_view k(keys.data() + start, end - start);
        while (!k.empty() && k.front() == ' ') k.remove_prefix(1);
        while (!k.empty() && k.back() == ' ') k.remove_suffix(1);
        if (!k.empty() && k == wanted) return true;
        start = end + 1;
    }
    return false;
}

bool CLinuxOnlinePlatform::IsNothingPresented() {
    const SPlatformShell& shell = Platform::GetShell();
    // The hook is optional: without one the view counts as uncovered.
    return shell.isNothingPresented ? shell.isNothingPresented() : true;
}
