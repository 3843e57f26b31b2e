#pragma once
// nginx in the foreground with a configuration of its own, on 127.0.0.1
// and a free port, serving a folder; stopped by its PID. Also a raw peer
// that promises a body longer than it sends.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

inline int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    close(s);
    return ntohs(a.sin_port);
}

inline bool PortAnswers(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(u_short(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

class NginxServer {
public:
    // root: the folder served; /error/ answers 500, /slow/ sends 1 KB a second.
    // serverLines go into the server block as they are.
    explicit NginxServer(const std::filesystem::path& prefix, const std::string& serverLines = "")
        : m_prefix(prefix) {
        namespace fs = std::filesystem;
        for (const char* d : {"conf", "logs", "tmp", "html"}) fs::create_directories(prefix / d);
        // The free port can be taken by another test before nginx binds it:
        // then nginx ends at once, and whatever took the port must not pass
        // for it. nginx writes its pid file only once it listens.
        for (int attempt = 0; attempt < 8 && m_pid <= 0; ++attempt) Start(serverLines);
    }
    ~NginxServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGQUIT);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }
    bool Running() const { return m_pid > 0 && PortAnswers(m_port); }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }
    std::filesystem::path Html() const { return m_prefix / "html"; }
    void Put(const std::string& rel, const std::string& bytes) {
        std::filesystem::create_directories((Html() / rel).parent_path());
        std::ofstream(Html() / rel, std::ios::binary) << bytes;
    }

private:
    void Start(const std::string& serverLines) {
        namespace fs = std::filesystem;
        m_port = FreePort();
        const std::string p = m_prefix.string();
        const fs::path pidFile = m_prefix / "logs" / "nginx.pid";
        std::error_code ec;
        fs::remove(pidFile, ec);
        std::ofstream(m_prefix / "conf" / "nginx.conf")
            << "daemon off;\nworker_processes 1;\npid " << p << "/logs/nginx.pid;\nerror_log " << p
            << "/logs/error.log;\nevents { worker_connections 64; }\nhttp {\n  access_log off;\n"
            << "  client_body_temp_path " << p << "/tmp/body;\n  proxy_temp_path " << p << "/tmp/proxy;\n"
            << "  fastcgi_temp_path " << p << "/tmp/fcgi;\n  uwsgi_temp_path " << p << "/tmp/uwsgi;\n"
            << "  scgi_temp_path " << p << "/tmp/scgi;\n  default_type application/octet-stream;\n"
            << "  server {\n    listen 127.0.0.1:" << m_port << ";\n    root " << p << "/html;\n"
            << "    location /error/ { return 500; }\n"
            << "    location /slow/ { limit_rate 1k; limit_rate_after 0; }\n"
            << serverLines << "  }\n}\n";
        m_pid = fork();
        if (m_pid == 0) {
            execlp("nginx", "nginx", "-p", p.c_str(), "-c", (p + "/conf/nginx.conf").c_str(), (char*)nullptr);
            _exit(127);
        }
        if (m_pid < 0) return;
        for (int i = 0; i < 500; ++i) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;  // it could not listen: try another port
                return;
            }
            if (fs::exists(pidFile, ec) && PortAnswers(m_port)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::filesystem::path m_prefix;
    int m_port = 0;
    pid_t m_pid = -1;
};

// Answers every connection with a 200 that promises 1000 bytes, sends 10
// and closes.
class ShortBodyPeer {
public:
    explicit ShortBodyPeer(std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789")
        : m_reply(std::move(reply)) {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &n);
        m_port = ntohs(a.sin_port);
        listen(m_listen, 4);
        m_thread = std::thread([this] {
            for (;;) {
                const int c = accept(m_listen, nullptr, nullptr);
                if (c < 0 || m_stop) {
                    if (c >= 0) close(c);
                    return;
                }
                char buffer[2048];
                (void)!read(c, buffer, sizeof buffer);
                (void)!write(c, m_reply.data(), m_reply.size());
                close(c);
            }
        });
    }
    ~ShortBodyPeer() {
        m_stop = true;
        shutdown(m_listen, SHUT_RDWR);
        close(m_listen);
        m_thread.join();
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }

private:
    std::string m_reply;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
