#pragma once
// Helpers the SDK's network tests share: loopback addresses and sockets of
// the test's own, bounded waits on a descriptor (never a sleep), moving the
// SDK clock, hex text for byte strings and big-endian fields.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/platform/lk_platform.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace nettest {

using Bytes = std::vector<uint8_t>;

inline lkInetAddr Inet(const char* text) {
    lkInetAddr a;
    lkPlatform::inetAddrFromText(a, LK_AF_INET, text);
    return a;
}

inline lkInetAddr Loopback() { return Inet("127.0.0.1"); }

// The port a socket is bound to; 0 when it cannot be read.
inline uint16_t LocalPort(int handle) {
    sockaddr_in in;
    socklen_t length = sizeof(in);
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&in), &length) != 0) return 0;
    return ntohs(in.sin_port);
}

// Waits for an event on a descriptor; the events that came, 0 on timeout.
inline short WaitFor(int handle, short events, int milliseconds = 5000) {
    pollfd p{handle, events, 0};
    return poll(&p, 1, milliseconds) > 0 ? p.revents : 0;
}

// Runs step() until done() holds, waiting up to 10 ms between rounds for
// any of the descriptors that handles() names; false after `rounds` rounds.
template <class Step, class Handles, class Done>
bool StepUntil(int rounds, Step step, Handles handles, Done done) {
    for (int round = 0; round < rounds; ++round) {
        step();
        if (done()) return true;
        std::vector<pollfd> fds;
        for (int handle : handles()) fds.push_back({handle, POLLIN, 0});
        poll(fds.data(), fds.size(), 10);
    }
    return false;
}

// Moves the SDK clock forward instead of waiting.
inline void Advance(double seconds) { lkPlatform::advanceClock(int64_t(seconds * 1e6)); }

// Bytes from hex digits; anything else (spaces, colons) is skipped.
inline Bytes Hex(const std::string& text) {
    Bytes out;
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string ToHex(const uint8_t* data, size_t length) {
    static const char* kDigits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out;
}

inline std::string ToHex(const Bytes& bytes) { return ToHex(bytes.data(), bytes.size()); }

// Big-endian fields, as the wire forms under test have them.
inline void PutU16(Bytes& out, uint16_t value) {
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

inline void PutU32(Bytes& out, uint32_t value) {
    PutU16(out, uint16_t(value >> 16));
    PutU16(out, uint16_t(value));
}

inline uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// A plain UDP socket of the test's own, bound to a free port on 127.0.0.1.
class LoopbackUdp {
public:
    LoopbackUdp() {
        m_handle = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(m_handle, reinterpret_cast<sockaddr*>(&in), sizeof(in)), 0);
        m_port = LocalPort(m_handle);
    }
    ~LoopbackUdp() { close(m_handle); }
    LoopbackUdp(const LoopbackUdp&) = delete;
    LoopbackUdp& operator=(const LoopbackUdp&) = delete;

    int handle() const { return m_handle; }
    uint16_t port() const { return m_port; }
    lkAddr address() const { return lkAddr(Loopback(), m_port); }

    // Every datagram waiting now, after waiting up to waitMilliseconds for
    // the first (loopback delivery is immediate).
    std::vector<Bytes> drain(int waitMilliseconds = 0) {
        std::vector<Bytes> got;
        if (waitMilliseconds > 0) WaitFor(m_handle, POLLIN, waitMilliseconds);
        uint8_t buffer[2048];
        for (;;) {
            const ssize_t n = recv(m_handle, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n < 0) break;
            got.emplace_back(buffer, buffer + n);
        }
        return got;
    }

private:
    int m_handle = -1;
    uint16_t m_port = 0;
};

}  // namespace nettest
