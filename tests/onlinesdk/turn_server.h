#pragma once
// A real TURN server for tests: the installed turnserver, started in the
// foreground on a free loopback port with long-term credentials, its
// configuration, database and log in a temporary folder of its own, and
// stopped (and the folder removed) when the object goes.
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace turntest {

struct TurnServerOptions {
    std::string userName = "relayuser";
    std::string password = "relaypass";
    std::string realm = "relay.test";
    // Allocation lifetime cap the server grants (seconds); 0 keeps its default.
    uint32_t maxLifetime = 0;
    // Relays datagrams to and from peers without permissions (coturn's
    // server-relay), as the message relay's clients ask for none.
    bool serverRelay = false;
};

class TurnServer {
public:
    TurnServer() = default;
    ~TurnServer() { stop(); }
    TurnServer(const TurnServer&) = delete;
    TurnServer& operator=(const TurnServer&) = delete;

    // Whether a turnserver binary is on the PATH.
    static bool isInstalled();

    // Starts the server and waits (bounded) until it answers a STUN binding
    // request on its port. False with getError() set when it cannot.
    bool start(const TurnServerOptions& options = {});
    // SIGTERM, then waits for the process; removes the folder.
    void stop();

    bool isRunning() const { return m_pid > 0; }
    uint16_t getPort() const { return m_port; }
    // "127.0.0.1".
    const char* getHost() const { return "127.0.0.1"; }
    const TurnServerOptions& getOptions() const { return m_options; }
    const std::string& getError() const { return m_error; }
    const std::string& getFolder() const { return m_folder; }
    // The server's log so far, for failure messages.
    std::string readLog() const;

private:
    bool waitUntilAnswering();

    TurnServerOptions m_options;
    std::string m_folder;
    std::string m_error;
    pid_t m_pid = -1;
    uint16_t m_port = 0;
};

}  // namespace turntest
