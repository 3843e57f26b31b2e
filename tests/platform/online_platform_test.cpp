// The Linux online platform: default routes read from route tables in the
// kernel's text form, the interfaces they leave through, route-table files
// that cannot be read, this machine's own tables, and the local-player and
// enterprise answers the shell's queries share; the friends list, which the
// Linux back end answers empty at once and the stand-in when told; and the
// local player's achievements, which the Linux back end does not keep and
// the stand-in answers at once or when told.
#include "platform/bundle_info.h"
#include "platform/online/linux_online_platform.h"
#include "platform/online/sim_online_platform.h"
#include "platform/settings.h"
#include "shell/platform_queries.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <net/if.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// The parser finds columns by these names and not by position, so a table without a usable header
// is unreadable rather than empty.
const char* const kHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT          \n";

using Names = std::vector<std::string>;

// A folder for one test, removed with everything in it when the object goes out of scope.
class CTempDir {
public:
    CTempDir() {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal. If it fails the path stays empty, which the test using
        // the folder checks first.
        char dir[] = "/tmp/engine_reach_XXXXXX";
        if (mkdtemp(dir)) m_path = dir;
    }
    ~CTempDir() {
        // An empty path means no folder was made, and then there is nothing to remove.
        if (!m_path.empty()) (void)std::system(("rm -rf '" + m_path + "'").c_str());
    }
    std::string Write(const char* name, const std::string& text) const {
        const std::string path = m_path + "/" + name;
        // The unnamed stream closes at the end of the statement, so the file is complete when its
        // path is returned. Binary mode keeps the text byte for byte.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

}  // namespace

// A default route has destination and mask both zero and the up bit, 1, in its flags. Flags 0003
// have that bit and 0002 do not, so the second kind of row is left out although its destination
// and mask match.
TEST(LinuxReachability, DefaultRoutesAreReadFromTheRouteTable) {
    struct SCase {
        const char* name;
        std::string table;
        // Tells a table without default routes from a text that is no table. Empty or blank text
        // counts as readable with no routes, while rows without a header, or a header lacking the
        // mask column, do not.
        bool readable;
        // Interface names in order of first appearance, each once: rows for wlan0, eth0 and wlan0
        // again give wlan0, eth0. A bad row costs just itself, so a value with a G in it, a row
        // cut short and a nine-digit value are passed over and eth3 is still found.
        Names routes;
    } const cases[] = {
        {"wired default route",
         std::string(kHeader) + "eth0\t00000000\t010200C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                                "eth0\t000200C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n",
         true, {"eth0"}},
        {"only a local network", std::string(kHeader) + "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
         true, {}},
        {"default route not up", std::string(kHeader) + "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n",
         true, {}},
        {"two interfaces, one twice",
         std::string(kHeader) + "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                                "eth0\t00000000\t010200C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                                "wlan0\t00000000\t0201A8C0\t0003\t0\t0\t700\t00000000\t0\t0\t0\n",
         true, {"wlan0", "eth0"}},
        {"columns in another order, line ends with returns",
         "Iface Flags Mask Destination\r\ntun0 0001 00000000 00000000\r\n", true, {"tun0"}},
        {"rows that cannot be read are skipped",
         std::string(kHeader) + "eth0\t0000000G\t010200C0\t0003\t0\t0\t0\t00000000\n"
                                "eth1\t00000000\n"
                                "eth2\t000000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
                                "eth3\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n",
         true, {"eth3"}},
        {"header only", kHeader, true, {}},
        {"empty: no IPv4 route at all", "", true, {}},
        {"only blank lines", "\n \t\n", true, {}},
        {"no header", "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", false, {}},
        {"header without a mask column", "Iface\tDestination\tFlags\neth0\t00000000\t0003\n", false, {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The old entry must be gone in every case, also when the text is refused.
        Names routes{"stale"};
        EXPECT_EQ(Reachability::ParseDefaultRoutes(c.table, routes), c.readable);
        EXPECT_EQ(routes, c.readable ? c.routes : Names{});
    }
}

TEST(LinuxReachability, OnlyAnInterfaceThatIsUpRunningAndNotLoopbackReaches) {
    // Both bits are needed: IFF_UP alone means the interface is switched on but has no carrier.
    const u32 up = IFF_UP | IFF_RUNNING;
    struct SCase {
        const char* name;
        Names routes;
        std::vector<Reachability::SInterface> interfaces;
        u32 flags;
    } const cases[] = {
        {"up and running", {"eth0"}, {{"lo", up | IFF_LOOPBACK}, {"eth0", up}}, Platform::kReachReachable},
        {"down", {"eth0"}, {{"lo", up | IFF_LOOPBACK}, {"eth0", 0}}, 0},
        {"up without carrier", {"eth0"}, {{"eth0", IFF_UP}}, 0},
        {"loopback carries the route", {"lo"}, {{"lo", up | IFF_LOOPBACK}}, 0},
        {"route through an interface that is gone", {"wlan0"}, {{"eth0", up}}, 0},
        {"one of two routes usable", {"wlan0", "eth0"}, {{"wlan0", IFF_UP}, {"eth0", up}}, Platform::kReachReachable},
        {"an interface up without a route", {}, {{"eth0", up}}, 0},
    };
    // Routes and interfaces are matched by name and one usable match is enough. With routes
    // through wlan0, which is only up, and eth0, which is up and running, the result is reachable.
    // A route naming an interface not in the list adds nothing.
    for (const SCase& c : cases) EXPECT_EQ(Reachability::FlagsFrom(c.routes, c.interfaces), c.flags) << c.name;
}

// A table the back end cannot read makes the poll skip: false, flags as
// they were.
TEST(LinuxReachability, AMissingOrUnreadableTableGivesNoFlags) {
    CTempDir dir;
    // Without this stop an empty folder path would turn the paths below into names directly under
    // the root.
    ASSERT_FALSE(dir.Path().empty());
    struct SCase {
        const char* name;
        std::string path;
        bool readable;
    } const cases[] = {
        {"missing", dir.Path() + "/absent", false},
        {"a folder", dir.Path(), false},
        {"not a route table", dir.Write("junk", "hello\n"), false},
        {"a table without default route", dir.Write("local", std::string(kHeader)), true},
        {"an empty table", dir.Write("empty", ""), true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CLinuxOnlinePlatform platform(c.path.c_str());
        // A marker no real answer here gives. A failed read has to leave it alone, while a
        // readable table without a default route overwrites it with 0.
        u32 flags = 0xDEAD;
        EXPECT_EQ(platform.GetReachabilityFlags(flags), c.readable);
        EXPECT_EQ(flags, c.readable ? 0u : 0xDEADu);
    }
}

// This machine's own tables, with or without a network: reachable only
// with a default route through an interface other than loopback, and
// whenever such an interface is up and running.
TEST(LinuxReachability, TheMachinesOwnTablesAgreeWithTheRouteTable) {
    // The test reads the kernel's table with its own small parser and compares the outcome, so a
    // mistake in the back end's parser is not repeated on both sides.
    std::ifstream file("/proc/net/route");
    ASSERT_TRUE(file) << "no route table on this machine";
    std::stringstream text;
    text << file.rdbuf();
    std::vector<std::string> defaults;
    std::string line;
    std::getline(text, line);  // header
    while (std::getline(text, line)) {
        std::istringstream row(line);
        std::string iface, destination, gateway, flags, refs, use, metric, mask;
        // A row with fewer than the eight columns up to the mask is skipped, as the back end does.
        if (!(row >> iface >> destination >> gateway >> flags >> refs >> use >> metric >> mask)) continue;
        // The flags column is hexadecimal and its lowest bit means the route is up. Loopback is
        // dropped here already, so the list holds just the routes that could lead off the machine.
        if (destination == "00000000" && mask == "00000000" && (std::stoul(flags, nullptr, 16) & 1) && iface != "lo")
            defaults.push_back(iface);
    }
    bool usable = false;
    // The socket is merely a handle for the interface query below, and nothing is sent through it.
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(s, 0);
    for (const std::string& name : defaults) {
        ifreq r{};
        // snprintf cuts an overlong name to the size of the field and still ends it with a zero.
        std::snprintf(r.ifr_name, sizeof(r.ifr_name), "%s", name.c_str());
        // An interface that vanished since the table was read makes the query fail and counts as
        // not usable.
        if (ioctl(s, SIOCGIFFLAGS, &r) == 0 && (r.ifr_flags & IFF_UP) && (r.ifr_flags & IFF_RUNNING) &&
            !(r.ifr_flags & IFF_LOOPBACK))
            usable = true;
    }
    close(s);

    // Built without a path, the back end reads the machine's own table instead of a file made by
    // the test.
    CLinuxOnlinePlatform platform;
    u32 flags = 0;
    ASSERT_TRUE(platform.GetReachabilityFlags(flags));
    EXPECT_EQ(flags & ~u32(Platform::kReachReachable), 0u) << "only the reachable bit: no cellular here";
    const bool reachable = (flags & Platform::kReachReachable) != 0;
    // These two checks need just the route list, so they say which side is wrong when the full
    // comparison below fails.
    EXPECT_TRUE(!reachable || !defaults.empty()) << "reachable without a default route";
    EXPECT_TRUE(!defaults.empty() || flags == 0) << "no default route, yet flags";
    EXPECT_EQ(reachable, usable);
}

// Unset and empty both mean no player, and the identifier handed in must then stay as it was. A
// set value is returned unchanged and makes the player authenticated.
TEST(LinuxOnlinePlatform, TheLocalPlayerIsTheSettingAndTheShellQueriesAgree) {
    CLinuxOnlinePlatform platform;
    struct SCase {
        const char* setting;
        bool authenticated;
    } const cases[] = {{nullptr, false}, {"", false}, {"G:1234567", true}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "unset");
        Platform::SetSetting(CLinuxOnlinePlatform::kLocalPlayerSetting, c.setting);
        // The unset case also removes the environment variable of the same name, so a value from
        // the surrounding shell cannot stand in for the setting.
        if (!c.setting) unsetenv(CLinuxOnlinePlatform::kLocalPlayerSetting);
        std::string id = "kept";
        EXPECT_EQ(platform.GetLocalPlayerId(id), c.authenticated);
        EXPECT_EQ(id, c.authenticated ? c.setting : "kept");
        // The shell's queries go through the installed back end: the Linux one.
        CFixedString<64> shellId("kept");
        EXPECT_EQ(Platform::GetLocalPlayerId(shellId), c.authenticated);
        EXPECT_STREQ(shellId.c_str(), c.authenticated ? c.setting : "kept");
        EXPECT_EQ(Platform::IsLocalPlayerAuthenticated(), c.authenticated);
    }
    Platform::SetSetting(CLinuxOnlinePlatform::kLocalPlayerSetting, nullptr);
}

TEST(LinuxOnlinePlatform, AnEnterpriseBuildIsOneWhoseBundleIdentifierSaysSo) {
    // Held as a copy, because the identifier is replaced several times below and has to be put
    // back at the end.
    const std::string before = Platform::GetBundleIdentifier();
    CLinuxOnlinePlatform platform;
    struct SCase {
        const char* identifier;
        bool enterprise;
    } const cases[] = {
        {"org.example.enterprise.game", true},
        {"org.example.game", false},
        {"org.example.enterprise", false},  // no dot after it
        {"", false},                        // ignored: the last one stays
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.identifier);
        // The order of the rows matters: an empty identifier is ignored, so the last row still
        // sees the one before it and expects false. Placed right after the first row it would have
        // to expect true.
        Platform::SetBundleIdentifier(c.identifier);
        EXPECT_EQ(platform.IsEnterpriseBuild(), c.enterprise);
    }
    Platform::SetBundleIdentifier(before.c_str());
}

// The stand-in replaces the Linux back end while it lives, for the shell's
// queries too.
TEST(LinuxOnlinePlatform, TheStandInIsUsedWhileItLives) {
    Platform::SetSetting(CLinuxOnlinePlatform::kRadioSetting, "LTE");
    {
        CSimOnlinePlatform sim;
        EXPECT_EQ(&OnlinePlatform::Get(), &sim);
        sim.SetRadioTechnology(Platform::kRadioEdge);
        sim.SetLocalPlayer("G:42");
        EXPECT_EQ(Platform::GetRadioAccessTechnology(), Platform::kRadioEdge);
        EXPECT_TRUE(Platform::IsLocalPlayerAuthenticated());
        u32 flags = 0;
        EXPECT_FALSE(OnlinePlatform::Get().GetReachabilityFlags(flags));
    }
    // The test holds no pointer to the back end that returns, so it checks the type instead of the
    // address.
    EXPECT_NE(dynamic_cast<CLinuxOnlinePlatform*>(&OnlinePlatform::Get()), nullptr);
    EXPECT_EQ(Platform::GetRadioAccessTechnology(), Platform::kRadioLTE);
    EXPECT_FALSE(Platform::IsLocalPlayerAuthenticated());
    Platform::SetSetting(CLinuxOnlinePlatform::kRadioSetting, nullptr);
}

namespace {
// What a friends request was answered with.
struct SFriendsAnswer {
    u32 calls = 0;
    uptr context = 0;
    // Tells an empty friends list, which is a proper answer, from a request that ended without a
    // list.
    bool listed = false;
    std::vector<std::string> ids, names;
    // Copies the strings out, so the checks do not depend on how long the caller keeps its array.
    // The lists hold the latest answer alone, while the call count goes on adding up.
    static void On(uptr context, const SPlatformFriend* friends, u32 count, bool listed) {
        SFriendsAnswer* a = s_answer;
        ++a->calls;
        a->context = context;
        a->listed = listed;
        a->ids.clear();
        a->names.clear();
        for (u32 i = 0; i < count; ++i) {
            a->ids.push_back(friends[i].playerId);
            a->names.push_back(friends[i].displayName);
        }
    }
    // The answer is found through this pointer and not through the context, which leaves the
    // context free to be a plain number the tests can compare. It has to be set before a request
    // is made.
    static SFriendsAnswer* s_answer;
};
SFriendsAnswer* SFriendsAnswer::s_answer = nullptr;
}  // namespace

TEST(LinuxOnlinePlatform, TheFriendsListIsEmptyAndAnsweredAtOnce) {
    SFriendsAnswer answer;
    SFriendsAnswer::s_answer = &answer;
    CLinuxOnlinePlatform platform;
    platform.LoadFriendPlayers(&SFriendsAnswer::On, 77);
    // The Linux back end calls back before this returns, so the answer can be checked on the next
    // line without waiting.
    EXPECT_EQ(answer.calls, 1u);
    EXPECT_EQ(answer.context, 77u);
    EXPECT_TRUE(answer.listed);
    EXPECT_TRUE(answer.ids.empty());
}

TEST(SimOnlinePlatform, AFriendsRequestIsAnsweredOnceWhenTheTestSays) {
    SFriendsAnswer answer;
    SFriendsAnswer::s_answer = &answer;
    {
        CSimOnlinePlatform sim;
        sim.SetFriends({{"G:1", "Ann"}, {"G:2", "Bob"}});
        // With no request waiting there is nothing to answer, and the call says so by returning
        // false.
        EXPECT_FALSE(sim.FinishFriendLoad()) << "nothing asked";
        sim.LoadFriendPlayers(&SFriendsAnswer::On, 5);
        EXPECT_TRUE(sim.IsFriendLoadWaiting());
        EXPECT_EQ(answer.calls, 0u);
        ASSERT_TRUE(sim.FinishFriendLoad());
        EXPECT_EQ(answer.calls, 1u);
        EXPECT_EQ(answer.context, 5u);
        EXPECT_TRUE(answer.listed);
        EXPECT_EQ(answer.ids, (std::vector<std::string>{"G:1", "G:2"}));
        EXPECT_EQ(answer.names, (std::vector<std::string>{"Ann", "Bob"}));
        EXPECT_FALSE(sim.FinishFriendLoad()) << "answered once";
        // A second request while one waits ends the first without a list.
        sim.LoadFriendPlayers(&SFriendsAnswer::On, 6);
        sim.LoadFriendPlayers(&SFriendsAnswer::On, 7);
        EXPECT_EQ(answer.calls, 2u);
        // Context 6 shows that the older request was the one ended. Request 7 takes its place and
        // waits for its own answer.
        EXPECT_EQ(answer.context, 6u);
        EXPECT_FALSE(answer.listed);
        ASSERT_TRUE(sim.FinishFriendLoad(false));
        EXPECT_EQ(answer.context, 7u);
        EXPECT_FALSE(answer.listed);
        EXPECT_TRUE(answer.ids.empty());
        // Requests are counted when made, so 5, 6 and 7 give three, including the one that was
        // displaced.
        EXPECT_EQ(sim.GetFriendLoads(), 3u);
        // Request 8 is still waiting when the block ends, so the destructor has to answer it. With
        // 5, 6 and 7 that makes four calls.
        sim.LoadFriendPlayers(&SFriendsAnswer::On, 8);
    }
    // Gone, the stand-in answered what still waited.
    EXPECT_EQ(answer.calls, 4u);
    EXPECT_EQ(answer.context, 8u);
    EXPECT_FALSE(answer.listed);
}

namespace {
// Every answer to an achievements request, in order.
struct SAchievementAnswers {
    struct SLoaded {
        std::vector<SPlatformAchievementState> list;
        std::string error;
        // Set from whether an error was given at all, so an error with an empty text still counts
        // as a failure.
        bool failed = false;
    };
    std::vector<SLoaded> loads;
    std::vector<std::string> reports;  // "" when taken, else the error

    // The context is the address of the collecting object, cast back here. A null list is accepted
    // and gives an empty one, so a failed load can be recorded the same way.
    static void Loaded(uptr context, const SPlatformAchievementState* list, u32 count, const char* error) {
        SAchievementAnswers& self = *reinterpret_cast<SAchievementAnswers*>(context);
        SLoaded l;
        if (list) l.list.assign(list, list + count);
        l.failed = error != nullptr;
        l.error = error ? error : "";
        self.loads.push_back(l);
    }
    static void Reported(uptr context, const char* error) {
        reinterpret_cast<SAchievementAnswers*>(context)->reports.push_back(error ? error : "");
    }
    // Passes this object's address through the integer context, so the object must stay where it
    // is until each request made with it has been answered.
    uptr Context() { return reinterpret_cast<uptr>(this); }
};
}  // namespace

// Loading and reporting differ on this back end: a load succeeds with an empty list, while a
// report is turned down with a fixed message. Both are answered before the call returns.
TEST(LinuxOnlinePlatform, ThePlayerKeepsNoAchievementsAndAReportIsRefused) {
    CLinuxOnlinePlatform platform;
    SAchievementAnswers answers;
    platform.LoadAchievements(&SAchievementAnswers::Loaded, answers.Context());
    ASSERT_EQ(answers.loads.size(), 1u) << "answered before the call returns";
    EXPECT_FALSE(answers.loads[0].failed);
    EXPECT_TRUE(answers.loads[0].list.empty());
    platform.ReportAchievement("COM.MORVANE.EACHIEVEMENTID_POSI", 100.0, true, &SAchievementAnswers::Reported,
                               answers.Context());
    EXPECT_EQ(answers.reports, std::vector<std::string>{CLinuxOnlinePlatform::kNoAchievementsService});
    // A request without an answer to take asks for nothing.
    platform.LoadAchievements(nullptr, 0);
    // With no callback there is nobody to tell, and both calls simply have to return.
    platform.ReportAchievement("X", 100.0, true, nullptr, 0);
}

TEST(SimOnlinePlatform, AchievementRequestsAreAnsweredAtOnceOrWhenTheTestSays) {
    CSimOnlinePlatform sim;
    SAchievementAnswers answers;
    sim.SetAchievements({{"A", false}, {"B", true}});
    sim.LoadAchievements(&SAchievementAnswers::Loaded, answers.Context());
    ASSERT_EQ(answers.loads.size(), 1u);
    ASSERT_EQ(answers.loads[0].list.size(), 2u);
    EXPECT_EQ(answers.loads[0].list[1].identifier, "B");
    EXPECT_TRUE(answers.loads[0].list[1].completed);

    // From here requests queue up until the test finishes them one by one, oldest first, whatever
    // their kind.
    sim.HoldAchievementRequests(true);
    sim.ReportAchievement("A", 50.0, false, &SAchievementAnswers::Reported, answers.Context());
    sim.LoadAchievements(&SAchievementAnswers::Loaded, answers.Context());
    EXPECT_EQ(sim.GetWaitingAchievementRequests(), 2u);
    EXPECT_TRUE(answers.reports.empty());
    ASSERT_TRUE(sim.FinishAchievementRequest()) << "the oldest first: the report";
    EXPECT_EQ(answers.reports, std::vector<std::string>{""});
    ASSERT_TRUE(sim.FinishAchievementRequest());
    // The load was queued behind the report, so its list already shows A as completed.
    ASSERT_EQ(answers.loads.size(), 2u);
    EXPECT_TRUE(answers.loads[1].list[0].completed) << "a report taken completes the achievement";
    EXPECT_FALSE(sim.FinishAchievementRequest());
    ASSERT_EQ(sim.GetAchievementReports().size(), 1u);
    // The report is kept as it was made, with 50 percent, even though taking it marks the
    // achievement completed.
    EXPECT_EQ(sim.GetAchievementReports()[0].percentComplete, 50.0);
    EXPECT_FALSE(sim.GetAchievementReports()[0].showsCompletionBanner);
    // Held loads count as well: one answered at once and one finished later.
    EXPECT_EQ(sim.GetAchievementLoads(), 2u);

    // With holding off, both requests are answered during the call again, this time with the
    // errors set below.
    sim.HoldAchievementRequests(false);
    sim.SetAchievementLoadError("down");
    sim.SetAchievementReportError("refused");
    sim.LoadAchievements(&SAchievementAnswers::Loaded, answers.Context());
    sim.ReportAchievement("C", 100.0, true, &SAchievementAnswers::Reported, answers.Context());
    ASSERT_EQ(answers.loads.size(), 3u);
    EXPECT_TRUE(answers.loads[2].failed);
    EXPECT_EQ(answers.loads[2].error, "down");
    EXPECT_TRUE(answers.loads[2].list.empty());
    EXPECT_EQ(answers.reports.back(), "refused");
    EXPECT_EQ(sim.GetAchievements().size(), 2u) << "a refused report adds nothing";
}

// One load and one report are left waiting, and the destructor answers both, once each. The
// collecting object is declared outside the block because those last callbacks write into it.
TEST(SimOnlinePlatform, AWaitingRequestIsAnsweredWhenTheStandInGoes) {
    SAchievementAnswers answers;
    {
        CSimOnlinePlatform sim;
        sim.HoldAchievementRequests(true);
        sim.LoadAchievements(&SAchievementAnswers::Loaded, answers.Context());
        sim.ReportAchievement("A", 100.0, true, &SAchievementAnswers::Reported, answers.Context());
        EXPECT_TRUE(answers.loads.empty());
    }
    EXPECT_EQ(answers.loads.size(), 1u);
    EXPECT_EQ(answers.reports.size(), 1u);
}
