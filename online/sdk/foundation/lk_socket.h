#pragma once
// The SDK's UDP and TCP sockets over the platform layer. Results are the
// platform's lkNetResult codes.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_memory.h"

#include <cstdint>

// A UDP socket: one descriptor, -1 when closed. Closed when destroyed.
class lkSocket : public lkAllocated {
public:
    lkSocket() = default;
    lkSocket(const lkSocket&) = delete;
    lkSocket& operator=(const lkSocket&) = delete;
    virtual ~lkSocket();

    // An IPv4 UDP socket; false when already open or when none can be made.
    virtual bool create(bool blocking, bool broadcast);
    // IPv6 sockets also take IPv4 traffic; broadcast applies to AF_INET only.
    virtual bool create(uint16_t family, bool blocking, bool broadcast);
    // 1 on success, -10 without a socket, -1 when refused: a failure closes
    // the socket. The port forms bind to the family's any-address.
    virtual int32_t bind(uint16_t port);
    virtual int32_t bind(uint16_t family, uint16_t port);
    virtual int32_t bind(const lkAddr& address);
    virtual int32_t sendTo(const lkAddr& address, const void* data, uint32_t length);
    // -2 when no datagram is waiting; the sender is filled for a count and
    // for -5.
    virtual int32_t receiveFrom(lkAddr& address, void* buffer, uint32_t size);
    // True on success, also when already closed.
    virtual bool close();

    int32_t getHandle() const { return m_handle; }
    bool isOpen() const { return m_handle != LK_INVALID_SOCKET; }

private:
    int32_t m_handle = LK_INVALID_SOCKET;
};

// A TCP stream socket: one descriptor, -1 when none. Closed when destroyed.
class lkStreamSocket : public lkAllocated {
public:
    lkStreamSocket() = default;
    lkStreamSocket(const lkStreamSocket&) = delete;
    lkStreamSocket& operator=(const lkStreamSocket&) = delete;
    ~lkStreamSocket();

    // False when already open or when no socket can be made.
    bool create(uint16_t family, bool blocking);
    bool create(bool blocking) { return create(LK_AF_INET, blocking); }
    // 1 connected (also when already), -2 in progress, -4, -5 or -1.
    int32_t connect(const lkAddr& address);
    // Sets state to 1, then polls: state -1 on an error, -10 without a
    // socket; true when the socket is writable.
    bool checkConnect(int32_t& state);
    bool checkConnected(int32_t& status) { return checkConnect(status); }
    bool isWritable() const;
    int32_t send(const void* data, uint32_t length);
    // 0 when the peer closed the stream.
    int32_t receive(void* buffer, uint32_t size);
    bool close();

    int32_t getHandle() const { return m_handle; }
    bool isOpen() const { return m_handle != LK_INVALID_SOCKET; }

private:
    int32_t m_handle = LK_INVALID_SOCKET;
};

using lkTCPSocket = lkStreamSocket;
