#pragma once
// A real internet gateway for the UPnP tests: the installed miniupnpd in a
// network namespace of its own, between a LAN namespace (where the test's
// thread goes to search and map) and a WAN namespace, joined by veth pairs
// made inside the namespaces. Its nftables chains are loaded here; its
// external address is a public-looking one it only reports. Everything is
// removed when the object goes. Needs root and namespaces: start() says
// why not otherwise, for the test to skip.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace upnptest {

// Runs a shell command line of the test's own; its output with stderr, and
// its exit status.
inline std::string RunCommand(const std::string& command, int* status = nullptr) {
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        if (status) *status = -1;
        return "popen failed";
    }
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int result = pclose(pipe);
    if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return output;
}

inline bool OnPath(const char* tool) {
    int status = 0;
    RunCommand(std::string("command -v ") + tool, &status);
    return status == 0;
}

// Moves the calling thread into a named network namespace for the scope's
// lifetime; sockets made meanwhile stay in it.
class NamespaceScope {
public:
    explicit NamespaceScope(const std::string& name) {
        m_saved = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const int target = open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        m_entered = m_saved >= 0 && target >= 0 && setns(target, CLONE_NEWNET) == 0;
        if (target >= 0) close(target);
    }
    ~NamespaceScope() {
        if (m_entered) setns(m_saved, CLONE_NEWNET);
        if (m_saved >= 0) close(m_saved);
    }
    NamespaceScope(const NamespaceScope&) = delete;
    NamespaceScope& operator=(const NamespaceScope&) = delete;
    bool entered() const { return m_entered; }

private:
    int m_saved = -1;
    bool m_entered = false;
};

struct GatewayOptions {
    // Describe the WAN connection service as version 1 (miniupnpd's
    // force_igd_desc_v1); otherwise it describes version 2.
    bool describeVersion1 = true;
};

class Gateway {
public:
    static constexpr const char* kLanAddress = "192.168.77.2";
    static constexpr const char* kGatewayAddress = "192.168.77.1";
    static constexpr const char* kExternalAddress = "80.90.100.110";

    Gateway() {
        static std::atomic<int> counter{0};
        const std::string tag = std::to_string(getpid()) + "-" + std::to_string(counter++);
        m_gw = "lkupnp-gw-" + tag;
        m_lan = "lkupnp-lan-" + tag;
        m_wan = "lkupnp-wan-" + tag;
    }
    ~Gateway() { stop(); }
    Gateway(const Gateway&) = delete;
    Gateway& operator=(const Gateway&) = delete;

    // "" when the gateway answers; otherwise why it could not be made.
    std::string start(const GatewayOptions& options = {}) {
        if (geteuid() != 0) return "making network namespaces needs root";
        for (const char* tool : {"ip", "nft", "miniupnpd", "upnpc"})
            if (!OnPath(tool)) return std::string(tool) + " is not installed (scripts/setup.sh installs it)";
        char folder[] = "/tmp/lkupnp-XXXXXX";
        if (!mkdtemp(folder)) return std::string("mkdtemp: ") + std::strerror(errno);
        m_folder = folder;

        int status = 0;
        std::string output = RunCommand("ip netns add " + m_gw, &status);
        if (status != 0) return "network namespaces cannot be made here: " + output;
        m_made = true;
        const std::string script =
            "set -e\n"
            "ip netns add " + m_lan + "\n"
            "ip netns add " + m_wan + "\n"
            "ip -n " + m_gw + " link add lan0 type veth peer name lan1 netns " + m_lan + "\n"
            "ip -n " + m_gw + " link add wan0 type veth peer name wan1 netns " + m_wan + "\n"
            "ip -n " + m_gw + " addr add " + kGatewayAddress + "/24 dev lan0\n"
            "ip -n " + m_lan + " addr add " + kLanAddress + "/24 dev lan1\n"
            "ip -n " + m_gw + " addr add 10.77.0.1/24 dev wan0\n"
            "ip -n " + m_wan + " addr add 10.77.0.2/24 dev wan1\n"
            "for n in " + m_gw + " " + m_lan + " " + m_wan + "; do ip -n $n link set lo up; done\n"
            "ip -n " + m_gw + " link set lan0 up\n"
            "ip -n " + m_gw + " link set wan0 up\n"
            "ip -n " + m_lan + " link set lan1 up\n"
            "ip -n " + m_wan + " link set wan1 up\n"
            "ip -n " + m_lan + " route add default via " + kGatewayAddress + "\n"
            "ip netns exec " + m_gw + " nft -f " + m_folder + "/chains.nft\n";
        writeFile("chains.nft",
                  "table inet filter {\n"
                  "  chain forward {\n    type filter hook forward priority 0; policy accept;\n    jump miniupnpd\n  }\n"
                  "  chain miniupnpd {\n  }\n"
                  "  chain prerouting {\n    type nat hook prerouting priority -100; policy accept;\n"
                  "    jump prerouting_miniupnpd\n  }\n"
                  "  chain postrouting {\n    type nat hook postrouting priority 100; policy accept;\n"
                  "    jump postrouting_miniupnpd\n  }\n"
                  "  chain prerouting_miniupnpd {\n  }\n"
                  "  chain postrouting_miniupnpd {\n  }\n"
                  "}\n");
        writeFile("rig.sh", script);
        output = RunCommand("sh " + m_folder + "/rig.sh", &status);
        if (status != 0) return "the namespaces could not be wired: " + output;

        writeFile("miniupnpd.conf",
                  std::string("ext_ifname=wan0\n"
                              "listening_ip=lan0\n"
                              "enable_natpmp=no\n"
                              "enable_upnp=yes\n"
                              "ext_ip=") + kExternalAddress +
                      "\n"
                      "force_igd_desc_v1=" + (options.describeVersion1 ? "yes" : "no") +
                      "\n"
                      "secure_mode=no\n"
                      "system_uptime=no\n"
                      "uuid=3a5b4c6d-1111-2222-3333-444455556666\n"
                      "allow 1024-65535 192.168.77.0/24 0-65535\n"
                      "deny 0-65535 0.0.0.0/0 0-65535\n");

        const std::string log = m_folder + "/miniupnpd.log";
        const pid_t pid = fork();
        if (pid < 0) return std::string("fork: ") + std::strerror(errno);
        if (pid == 0) {
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
            }
            const std::string conf = m_folder + "/miniupnpd.conf";
            const std::string pidFile = m_folder + "/miniupnpd.pid";
            execlp("ip", "ip", "netns", "exec", m_gw.c_str(), "miniupnpd", "-d", "-f", conf.c_str(), "-P",
                   pidFile.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        m_pid = pid;
        // Bounded wait for the process to say where it listens.
        for (int i = 0; i < 1000; ++i) {
            const std::string text = readLog();
            const size_t at = text.find("HTTP listening on port ");
            if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
                m_httpPort = uint16_t(std::atoi(text.c_str() + at + 23));
                return "";
            }
            int waitStatus;
            if (waitpid(m_pid, &waitStatus, WNOHANG) == m_pid) {
                m_pid = -1;
                return "miniupnpd exited: " + text;
            }
            poll(nullptr, 0, 5);
        }
        return "miniupnpd did not start: " + readLog();
    }

    void stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status;
            bool ended = false;
            for (int i = 0; i < 400 && !ended; ++i) {
                ended = waitpid(m_pid, &status, WNOHANG) == m_pid;
                if (!ended) poll(nullptr, 0, 5);
            }
            if (!ended) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
            }
            m_pid = -1;
        }
        if (m_made) {
            // Deleting a namespace takes its veth ends (and their peers) with it.
            RunCommand("ip netns del " + m_gw + "; ip netns del " + m_lan + "; ip netns del " + m_wan);
            m_made = false;
        }
        if (!m_folder.empty()) {
            RunCommand("rm -rf " + m_folder);
            m_folder.clear();
        }
    }

    const std::string& lanNamespace() const { return m_lan; }
    uint16_t httpPort() const { return m_httpPort; }
    std::string descriptionURL() const {
        return "http://" + std::string(kGatewayAddress) + ":" + std::to_string(m_httpPort) + "/rootDesc.xml";
    }
    // upnpc in the LAN namespace, against this gateway.
    std::string upnpc(const std::string& arguments) const {
        return RunCommand("ip netns exec " + m_lan + " upnpc -u " + descriptionURL() + " " + arguments);
    }
    // The gateway's own list of port mappings (its nftables DNAT rules).
    std::string natRules() const {
        return RunCommand("ip netns exec " + m_gw + " nft list chain inet filter prerouting_miniupnpd");
    }
    std::string readLog() const {
        std::ifstream in(m_folder + "/miniupnpd.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    void writeFile(const std::string& name, const std::string& text) {
        std::ofstream out(m_folder + "/" + name);
        out << text;
    }

    std::string m_gw, m_lan, m_wan;
    std::string m_folder;
    bool m_made = false;
    pid_t m_pid = -1;
    uint16_t m_httpPort = 0;
};

}  // namespace upnptest
