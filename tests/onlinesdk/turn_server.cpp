/*
 * Runs a real turnserver process on loopback for a test and takes it down again. Starting makes a
 * temporary folder, picks a port, writes a config file there, forks the server and then probes it
 * over UDP until it replies. The child's pid and the folder's path are the shared state: once
 * either is set, stop() is what releases it, both for a failed start and for a normal end.
 * Failures are returned as false with the reason in m_error.
 */
#include "turn_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

namespace turntest {
namespace {

// A port free for both UDP and TCP on loopback: the server listens on both.
uint16_t FindFreePort() {
    // The kernel picks a free UDP port, but the same number may be in use for TCP; each retry then
    // asks for another.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int udp = socket(AF_INET, SOCK_DGRAM, 0);
        if (udp < 0) return 0;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(udp, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            close(udp);
            return 0;
        }
        socklen_t length = sizeof(address);
        // Port 0 was bound, so the number actually given has to be read back; the TCP bind below
        // reuses this address.
        getsockname(udp, reinterpret_cast<sockaddr*>(&address), &length);
        const int tcp = socket(AF_INET, SOCK_STREAM, 0);
        const bool tcpFree = tcp >= 0 && bind(tcp, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        if (tcp >= 0) close(tcp);
        // Closed only after the TCP attempt, so both binds held the same number at once.
        close(udp);
        if (tcpFree) return ntohs(address.sin_port);
    }
    return 0;
}

// Waits for the child to end, at most timeoutMs; true when it ended.
bool WaitForExit(pid_t pid, int timeoutMs) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return true;
    // A pidfd becomes readable when its process ends, which turns poll() into a wait with a
    // timeout; waitpid() itself has none.
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        pollfd entry{fd, POLLIN, 0};
        poll(&entry, 1, timeoutMs);
        close(fd);
    }
    return waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

// Searches the PATH folders for an executable turnserver, as execvp() does later in the child.
bool TurnServer::isInstalled() {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::stringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty()) continue;
        if (access((folder + "/turnserver").c_str(), X_OK) == 0) return true;
    }
    return false;
}

bool TurnServer::start(const TurnServerOptions& options) {
    // A second start() first ends the earlier server and removes its folder, before m_pid and
    // m_folder are overwritten.
    stop();
    m_options = options;
    m_error.clear();
    if (!isInstalled()) {
        m_error = "turnserver is not installed";
        return false;
    }
    // mkdtemp() replaces the X's in place, so this must be a writable array.
    char folderTemplate[] = "/tmp/turntest.XXXXXX";
    if (!mkdtemp(folderTemplate)) {
        m_error = std::string("mkdtemp: ") + std::strerror(errno);
        return false;
    }
    // From here on the folder exists, so every failing path below calls stop() to delete it.
    m_folder = folderTemplate;
    m_port = FindFreePort();
    if (m_port == 0) {
        m_error = "no free loopback port";
        stop();
        return false;
    }
    // Relay ports from a range of their own, so that servers of tests that
    // run at the same time rarely meet there.
    std::random_device seed;
    // One of 60 blocks of 256 ports: a remainder of 0 gives 49152-49407, and 59 gives 64256-64511,
    // still below 65535.
    const uint32_t minPort = 49152 + (seed() % 60u) * 256u;
    const std::string config = m_folder + "/turnserver.conf";
    {
        // The enclosing block closes the file before the fork, so the child finds the full text.
        std::ofstream out(config);
        out << "listening-ip=127.0.0.1\n"
            << "relay-ip=127.0.0.1\n"
            << "listening-port=" << m_port << "\n"
            << "min-port=" << minPort << "\n"
            << "max-port=" << (minPort + 255) << "\n"
            << "fingerprint\n"
            << "lt-cred-mech\n"
            << "user=" << options.userName << ":" << options.password << "\n"
            << "realm=" << options.realm << "\n"
            << "no-tls\nno-dtls\nno-cli\nallow-loopback-peers\n"
            << "userdb=" << m_folder << "/turndb\n"
            << "pidfile=" << m_folder << "/turnserver.pid\n"
            << "log-file=" << m_folder << "/turn.log\n"
            << "simple-log\n";
        // Zero writes no line, which leaves the lifetime limit to the server's default.
        if (options.maxLifetime != 0) out << "max-allocate-lifetime=" << options.maxLifetime << "\n";
        if (options.serverRelay) out << "server-relay\n";
        if (!out) {
            m_error = "cannot write " + config;
            stop();
            return false;
        }
    }
    const std::string output = m_folder + "/stdout.log";
    // argv points into these strings, so the vector must stay alive and unchanged until execvp().
    std::vector<std::string> arguments = {"turnserver", "-c", config};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) {
        m_error = std::string("fork: ") + std::strerror(errno);
        stop();
        return false;
    }
    if (pid == 0) {
        const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
            close(fd);
        }
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, STDIN_FILENO);
        chdir(m_folder.c_str());
        execvp("turnserver", argv.data());
        // Reached only when execvp() fails. _exit() skips the exit handlers and stdio buffers
        // inherited from the parent, and the parent reports status 127.
        _exit(127);
    }
    m_pid = pid;
    if (!waitUntilAnswering()) {
        // The logs must be read before stop() deletes their folder.
        m_error += "\n" + readLog();
        stop();
        return false;
    }
    return true;
}

bool TurnServer::waitUntilAnswering() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        m_error = "socket failed";
        return false;
    }
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(m_port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::random_device random;
    bool answered = false;
    // A binding request every 100 ms for at most 10 s.
    for (int attempt = 0; attempt < 100 && !answered; ++attempt) {
        int status = 0;
        // This call reaps an ended child, so m_pid is reset to keep stop() from signalling a pid
        // the system may have reused.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            m_error = "turnserver exited with status " + std::to_string(WEXITSTATUS(status));
            close(fd);
            return false;
        }
        // A bare STUN header: type 0x0001 (binding request), length 0, the magic cookie, then 12
        // random bytes as transaction id.
        uint8_t request[20] = {0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xA4, 0x42};
        for (int i = 8; i < 20; ++i) request[i] = uint8_t(random());
        sendto(fd, request, sizeof(request), 0, reinterpret_cast<sockaddr*>(&server), sizeof(server));
        pollfd entry{fd, POLLIN, 0};
        while (!answered && poll(&entry, 1, 100) > 0) {
            uint8_t reply[1500];
            const ssize_t n = recv(fd, reply, sizeof(reply), 0);
            if (n < 0) break;  // refused while the server starts: send again
            // Accepts only a binding success (0x0101) that echoes this attempt's id; anything else
            // is dropped and polling goes on.
            answered = n >= 20 && reply[0] == 0x01 && reply[1] == 0x01 && std::memcmp(reply + 8, request + 8, 12) == 0;
        }
    }
    close(fd);
    if (!answered) m_error = "turnserver did not answer on port " + std::to_string(m_port);
    return answered;
}

void TurnServer::stop() {
    if (m_pid > 0) {
        // SIGTERM gets five seconds before SIGKILL. The child is ended before the folder is
        // removed, since its logs are in there.
        kill(m_pid, SIGTERM);
        if (!WaitForExit(m_pid, 5000)) {
            kill(m_pid, SIGKILL);
            WaitForExit(m_pid, 5000);
        }
        m_pid = -1;
    }
    if (!m_folder.empty()) {
        // With an error_code remove_all() reports failures without throwing; clearing the path
        // makes a repeated stop() do nothing.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        m_folder.clear();
    }
}

// Joins the captured console output and the server's own log, in that order; a file that can't be
// opened adds nothing.
std::string TurnServer::readLog() const {
    std::string text;
    for (const char* name : {"/stdout.log", "/turn.log"}) {
        std::ifstream in(m_folder + name);
        std::stringstream content;
        content << in.rdbuf();
        text += content.str();
    }
    return text;
}

}  // namespace turntest
