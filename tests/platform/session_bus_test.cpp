// Which session bus the engine lets SDL join: a running one, never one it
// would have to start.
#include "platform/session_bus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// Copies the value, because a later setenv or unsetenv may invalidate the pointer getenv returned.
// An unset variable gives nullopt, which stays distinct from one set to an empty string.
std::optional<std::string> Get(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}
// Undoes what Get read: nullopt removes the variable instead of setting it empty, so a Get
// followed by a Put restores the exact state.
void Put(const char* name, const std::optional<std::string>& v) {
    if (v) setenv(name, v->c_str(), 1);
    else unsetenv(name);
}

// The environment belongs to the whole process, so both variables are saved before each test and
// put back after it.
class SessionBus : public ::testing::Test {
protected:
    void SetUp() override {
        m_address = Get("DBUS_SESSION_BUS_ADDRESS");
        m_runtime = Get("XDG_RUNTIME_DIR");
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/session-bus-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override {
        Put("DBUS_SESSION_BUS_ADDRESS", m_address);
        Put("XDG_RUNTIME_DIR", m_runtime);
        // rmdir takes only an empty directory, so the entry goes first; in tests that made none,
        // unlink just fails.
        unlink((m_dir + "/bus").c_str());
        rmdir(m_dir.c_str());
    }
    // A listening socket where the user's bus would be.
    void MakeUserBus() {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const std::string path = m_dir + "/bus";
        // Strictly less leaves room for the terminating zero, which the zeroed struct supplies
        // because copy adds none.
        ASSERT_LT(path.size(), sizeof a.sun_path);
        path.copy(a.sun_path, path.size());
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        // Closing the descriptor does not remove the name bind created; it stays until TearDown
        // unlinks it.
        close(fd);
    }
    std::optional<std::string> m_address, m_runtime;
    std::string m_dir;
};
}  // namespace

TEST_F(SessionBus, AnAddressInTheEnvironmentIsKept) {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus", 1);
    Platform::UseOnlyARunningSessionBus();
    EXPECT_EQ(Get("DBUS_SESSION_BUS_ADDRESS"), "unix:path=/run/user/1000/bus");
}

TEST_F(SessionBus, TheUsersBusSocketIsLeftForTheLibraryToFind) {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    MakeUserBus();
    setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
    Platform::UseOnlyARunningSessionBus();
    EXPECT_EQ(Get("DBUS_SESSION_BUS_ADDRESS"), std::nullopt);
}

// Without a bus the library could only start one: the address says none.
TEST_F(SessionBus, WithoutARunningBusNoneIsStarted) {
    struct Case {
        const char* why;
        std::optional<std::string> runtime;
        bool plainFileAsBus;
    };
    const Case cases[] = {
        {"no runtime directory", std::nullopt, false},
        {"an empty runtime directory name", std::string(), false},
        {"a runtime directory without the socket", m_dir, false},
        {"a plain file where the socket would be", m_dir, true},
    };
    for (const Case& c : cases) {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        Put("XDG_RUNTIME_DIR", c.runtime);
        // The cases share one directory, so an entry left by an earlier case must not decide this
        // one.
        unlink((m_dir + "/bus").c_str());
        if (c.plainFileAsBus) {
            FILE* f = std::fopen((m_dir + "/bus").c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fclose(f);
        }
        Platform::UseOnlyARunningSessionBus();
        EXPECT_EQ(Get("DBUS_SESSION_BUS_ADDRESS"), "disabled:") << c.why;
    }
}
