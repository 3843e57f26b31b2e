/*
 * UDP and TCP sockets that each own one descriptor: create obtains it, the other calls hand it to
 * the platform layer, and the destructor closes it. The shorter create and bind forms end in the
 * fuller ones, so the real work sits in one place.
 */
#include "online/sdk/foundation/lk_socket.h"

#include "online/sdk/foundation/lk_log.h"

// A virtual call made in a destructor reaches this class's close, not an override in a derived
// class.
lkSocket::~lkSocket() { close(); }

bool lkSocket::create(bool blocking, bool broadcast) { return create(LK_AF_INET, blocking, broadcast); }

bool lkSocket::create(uint16_t family, bool blocking, bool broadcast) {
    // Refused rather than replaced: overwriting m_handle would lose the open descriptor.
    if (isOpen()) {
        lkLogMessage("lkSocket::create: already open");
        return false;
    }
    m_handle = lkPlatform::udpCreate(family, blocking, broadcast);
    if (!isOpen()) lkLogMessage("lkSocket::create: no socket");
    return isOpen();
}

// The socket does not remember its family, so the port alone means the IPv4 any-address; for
// another family use the form that names it.
int32_t lkSocket::bind(uint16_t port) { return bind(LK_AF_INET, port); }

int32_t lkSocket::bind(uint16_t family, uint16_t port) {
    lkInetAddr any;
    any.setAny(family);
    return bind(lkAddr(any, port));
}

int32_t lkSocket::bind(const lkAddr& address) {
    return lkPlatform::udpBind(m_handle, address.getAddress(), address.getPort());
}

int32_t lkSocket::sendTo(const lkAddr& address, const void* data, uint32_t length) {
    return lkPlatform::udpSendTo(m_handle, address.getAddress(), address.getPort(), data, length);
}

int32_t lkSocket::receiveFrom(lkAddr& address, void* buffer, uint32_t size) {
    lkInetAddr from;
    uint16_t port = 0;
    int32_t result = lkPlatform::udpReceiveFrom(m_handle, from, port, buffer, size);
    // For other results, such as no datagram waiting, the caller's address keeps its former value.
    // A count of 0 still fills it.
    if (result >= 0 || result == LK_NET_UNREACHABLE) address = lkAddr(from, port);
    return result;
}

bool lkSocket::close() { return lkPlatform::udpClose(m_handle); }

lkStreamSocket::~lkStreamSocket() { close(); }

bool lkStreamSocket::create(uint16_t family, bool blocking) {
    if (isOpen()) return false;
    m_handle = lkPlatform::tcpCreate(family, blocking);
    return isOpen();
}

int32_t lkStreamSocket::connect(const lkAddr& address) {
    return lkPlatform::tcpConnect(m_handle, address.getAddress(), address.getPort());
}

bool lkStreamSocket::checkConnect(int32_t& state) {
    state = 1;
    return lkPlatform::tcpCheckConnect(m_handle, state);
}

bool lkStreamSocket::isWritable() const { return lkPlatform::tcpIsWritable(m_handle); }

int32_t lkStreamSocket::send(const void* data, uint32_t length) { return lkPlatform::tcpSend(m_handle, data, length); }

int32_t lkStreamSocket::receive(void* buffer, uint32_t size) { return lkPlatform::tcpReceive(m_handle, buffer, size); }

bool lkStreamSocket::close() {
    lkPlatform::tcpClose(m_handle);
    // With the handle reset, create can be used again, and a second close, the destructor's
    // included, does not pass the old descriptor.
    m_handle = LK_INVALID_SOCKET;
    return true;
}
