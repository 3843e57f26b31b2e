#pragma once
// A discovery server of the test's own on one loopback address: it may
// answer public-address requests (type 30) and NAT-type requests (type 20)
// with the sender's address as it sees it, every answer from its one
// socket. It runs on the test's thread: serve() answers what is waiting.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/net/lk_addr_probe.h"
#include "online/sdk/net/lk_nat_type_discovery.h"
#include "online/sdk/platform/lk_platform.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace discoverytest {

class TestDiscoveryServer {
public:
    // Port 0 takes a free one.
    TestDiscoveryServer(const char* address, uint16_t port, bool answersAddress = true, bool answersType = true)
        : m_answersAddress(answersAddress), m_answersType(answersType) {
        m_handle = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = htons(port);
        inet_pton(AF_INET, address, &in.sin_addr);
        m_bound = m_handle >= 0 && bind(m_handle, reinterpret_cast<sockaddr*>(&in), sizeof(in)) == 0;
        socklen_t length = sizeof(in);
        if (m_bound && getsockname(m_handle, reinterpret_cast<sockaddr*>(&in), &length) == 0) m_port = ntohs(in.sin_port);
    }
    ~TestDiscoveryServer() {
        if (m_handle >= 0) close(m_handle);
    }
    TestDiscoveryServer(const TestDiscoveryServer&) = delete;
    TestDiscoveryServer& operator=(const TestDiscoveryServer&) = delete;

    bool bound() const { return m_bound; }
    uint16_t port() const { return m_port; }
    int handle() const { return m_handle; }
    uint32_t addressRequests() const { return m_addressRequests; }
    uint32_t typeRequests() const { return m_typeRequests; }

    // Answers what is waiting.
    void serve() {
        uint8_t buffer[1500];
        for (;;) {
            sockaddr_in from{};
            socklen_t length = sizeof(from);
            const ssize_t n =
                recvfrom(m_handle, buffer, sizeof(buffer), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
            if (n <= 0) return;
            if (buffer[0] == LK_ADDR_PROBE_REQUEST) {
                ++m_addressRequests;
                if (m_answersAddress) answerAddress(from);
            } else if (buffer[0] == LK_NAT_TYPE_REQUEST) {
                ++m_typeRequests;
                if (m_answersType) answerType(from);
            }
        }
    }

private:
    // Version 2: the mapped address as the server saw it.
    void answerAddress(const sockaddr_in& from) {
        uint8_t out[16];
        uint32_t at = 0;
        out[at++] = LK_ADDR_PROBE_REQUEST + 1;  // a reply type of the probe range
        out[at++] = 2;  // version, little-endian
        out[at++] = 0;
        const lkAddr seen(Sender(from));
        uint32_t next = 0;
        if (!seen.serialize(out, sizeof(out), at, next)) return;
        sendto(m_handle, out, next, 0, reinterpret_cast<const sockaddr*>(&from), sizeof(from));
    }
    // The reply the discovery reads for the test it asked: both addresses
    // are the sender's as seen.
    void answerType(const sockaddr_in& from) {
        uint8_t out[32];
        uint32_t at = 0;
        out[at++] = LK_NAT_TYPE_REPLY;
        out[at++] = 2;
        out[at++] = 0;
        const lkAddr seen(Sender(from));
        uint32_t next = 0;
        if (!seen.serialize(out, sizeof(out), at, next)) return;
        at = next;
        if (!seen.serialize(out, sizeof(out), at, next)) return;
        sendto(m_handle, out, next, 0, reinterpret_cast<const sockaddr*>(&from), sizeof(from));
    }
    static lkAddr Sender(const sockaddr_in& from) {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof(text));
        lkInetAddr address;
        lkPlatform::inetAddrFromText(address, LK_AF_INET, text);
        return lkAddr(address, ntohs(from.sin_port));
    }

    int m_handle = -1;
    bool m_bound = false;
    uint16_t m_port = 0;
    bool m_answersAddress;
    bool m_answersType;
    uint32_t m_addressRequests = 0;
    uint32_t m_typeRequests = 0;
};

}  // namespace discoverytest
