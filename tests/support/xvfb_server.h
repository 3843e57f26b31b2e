#pragma once
// A real X server for a test: Debian's Xvfb on a display number it picks
// itself (-displayfd, so parallel tests never collide), stopped by PID.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <csignal>
#include <string>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

class CXvfbServer {
public:
    CXvfbServer() = default;
    ~CXvfbServer() { Stop(); }
    CXvfbServer(const CXvfbServer&) = delete;
    CXvfbServer& operator=(const CXvfbServer&) = delete;

    // True once the server answers; the error says why not.
    bool Start(std::string& error, const char* screen = "1280x720x24") {
        int fds[2];
        if (pipe(fds) != 0) return Fail(error, "no pipe");
        m_pid = fork();
        if (m_pid < 0) return Fail(error, "no fork");
        if (m_pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 10000) > 0) {
            char c = 0;
            const ssize_t n = read(fds[0], &c, 1);
            if (n <= 0 || c == '\n') break;
            number.push_back(c);
        }
        close(fds[0]);
        if (number.empty()) {
            Stop();
            return Fail(error, "Xvfb did not start (is the xvfb package installed?)");
        }
        m_display = ":" + number;
        for (int i = 0; i < 100; ++i) {
            if (Display* d = XOpenDisplay(m_display.c_str())) {
                XCloseDisplay(d);
                return true;
            }
            usleep(50000);
        }
        Stop();
        return Fail(error, "Xvfb never answered on " + m_display);
    }

    void Stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        m_pid = -1;
    }

    const std::string& DisplayName() const { return m_display; }

private:
    static bool Fail(std::string& error, const std::string& why) {
        error = why;
        return false;
    }

    pid_t m_pid = -1;
    std::string m_display;
};

// The top-level window of that name, or 0; when viewable is set, only a
// window that is mapped and shown.
inline Window FindTopLevelWindow(Display* d, const char* title, bool viewable) {
    Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(d, children[i], &name) && name) {
            XWindowAttributes a;
            if (std::string(name) == title &&
                (!viewable || (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)))
                found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}
