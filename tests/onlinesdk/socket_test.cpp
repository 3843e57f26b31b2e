// UDP and TCP sockets on the loopback interface, with their result codes.
#include "online/sdk/foundation/lk_socket.h"
#include "online/sdk/platform/lk_platform.h"
#include "tests/onlinesdk/net_test_util.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

using nettest::LocalPort;
using nettest::Loopback;
using nettest::WaitFor;

// A listening TCP socket of the test's own on 127.0.0.1.
class Listener {
public:
    // Port 0 is left in the zeroed address, so the kernel picks a free port, and LocalPort can
    // read it back only after the bind. The checks are EXPECT and not ASSERT because a constructor
    // cannot hold gtest's fatal assertions.
    Listener() {
        m_handle = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(m_handle, reinterpret_cast<sockaddr*>(&in), sizeof(in)), 0);
        EXPECT_EQ(listen(m_handle, 4), 0);
        m_port = LocalPort(m_handle);
    }
    ~Listener() { close(m_handle); }
    uint16_t port() const { return m_port; }
    // The descriptor belongs to the caller, who must close it. The listening socket is blocking,
    // so the wait comes first: if it ends without POLLIN the result is -1 instead of a test stuck
    // in accept.
    int accept() {
        if (!(WaitFor(m_handle, POLLIN) & POLLIN)) return -1;
        // The leading :: picks the system call; without it the name would find this method.
        return ::accept(m_handle, nullptr, nullptr);
    }

private:
    int m_handle = -1;
    uint16_t m_port = 0;
};

// A port nobody listens on: bound, then closed.
uint16_t ClosedPort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The socket is bound to a port of the kernel's choice but listen is not called on it, so a
    // connect to that port is refused once the socket is closed.
    bind(s, reinterpret_cast<sockaddr*>(&in), sizeof(in));
    uint16_t port = LocalPort(s);
    close(s);
    return port;
}

// Reads the mode from the descriptor itself and not from the wrapper. The handle must be open,
// since the -1 of a failed fcntl has the O_NONBLOCK bit set as well.
bool IsNonBlocking(int handle) { return (fcntl(handle, F_GETFL, 0) & O_NONBLOCK) != 0; }

// ---- UDP -----------------------------------------------------------------

TEST(UdpSocket, SendsAndReceivesADatagram) {
    lkSocket a, b;
    // The first argument asks for a blocking socket, the second for broadcast. Both sockets here
    // are non-blocking, and only b may broadcast.
    ASSERT_TRUE(a.create(false, false));
    // A second create on an open socket returns false; the socket made first goes on being used
    // below.
    EXPECT_FALSE(a.create(false, false));
    ASSERT_TRUE(b.create(false, true));
    EXPECT_TRUE(IsNonBlocking(a.getHandle()));
    ASSERT_EQ(a.bind(lkAddr(Loopback(), 0)), 1);
    ASSERT_EQ(b.bind(lkAddr(Loopback(), 0)), 1);
    // b was bound to port 0, so its real port has to be asked for after the bind.
    const lkAddr toB(Loopback(), LocalPort(b.getHandle()));

    uint8_t buffer[64];
    lkAddr from;
    // Nothing has been sent yet. An empty queue on a non-blocking socket gives its own code, apart
    // from an error and from a length.
    EXPECT_EQ(b.receiveFrom(from, buffer, sizeof(buffer)), LK_NET_WOULD_BLOCK);
    EXPECT_EQ(a.sendTo(toB, "hello", 5), 5);
    // The receive below does not wait, so the test must wait here for the datagram to be queued.
    ASSERT_TRUE(WaitFor(b.getHandle(), POLLIN) & POLLIN);
    EXPECT_EQ(b.receiveFrom(from, buffer, sizeof(buffer)), 5);
    EXPECT_EQ(std::memcmp(buffer, "hello", 5), 0);
    // The sender's address is known in advance because a was bound to the loopback before it sent
    // anything.
    EXPECT_TRUE(from == lkAddr(Loopback(), LocalPort(a.getHandle())));
    // One receive took the whole datagram, so the queue is empty again.
    EXPECT_EQ(b.receiveFrom(from, buffer, sizeof(buffer)), LK_NET_WOULD_BLOCK);
}

TEST(UdpSocket, ABlockingSocketIsBlocking) {
    lkSocket s;
    ASSERT_TRUE(s.create(true, false));
    EXPECT_FALSE(IsNonBlocking(s.getHandle()));
    // Starts at 1, the opposite of the expected value, so an option that was not read cannot pass
    // for one that is off.
    int broadcast = 1;
    socklen_t length = sizeof(broadcast);
    getsockopt(s.getHandle(), SOL_SOCKET, SO_BROADCAST, &broadcast, &length);
    EXPECT_EQ(broadcast, 0);
}

TEST(UdpSocket, ADatagramTooLargeIsRefused) {
    lkSocket s;
    ASSERT_TRUE(s.create(false, false));
    // An IPv4 datagram carries at most 65507 bytes of payload (65535 less 20 for the IP header and
    // 8 for the UDP header), so 70000 cannot go out whole. The refusal comes from the local send,
    // so no receiver is needed.
    std::vector<uint8_t> huge(70000, 1);
    EXPECT_EQ(s.sendTo(lkAddr(Loopback(), 9), huge.data(), uint32_t(huge.size())), LK_NET_MSG_TOO_LARGE);
}

TEST(UdpSocket, ABindThatFailsClosesTheSocket) {
    lkSocket first, second;
    ASSERT_TRUE(first.create(false, false));
    ASSERT_EQ(first.bind(lkAddr(Loopback(), 0)), 1);
    ASSERT_TRUE(second.create(false, false));
    // The port is already held by first, so the system refuses it. The failed bind also closes
    // second, which is why the next bind reports LK_NET_NO_SOCKET and not LK_NET_ERROR.
    EXPECT_EQ(second.bind(lkAddr(Loopback(), LocalPort(first.getHandle()))), LK_NET_ERROR);
    EXPECT_FALSE(second.isOpen());
    EXPECT_EQ(second.bind(lkAddr(Loopback(), 0)), LK_NET_NO_SOCKET);
    // Closed, it can be made again.
    EXPECT_TRUE(second.create(false, false));
}

TEST(UdpSocket, WithoutASocketNothingReachesTheSystem) {
    lkSocket s;
    uint8_t buffer[8];
    // A recognisable address, to show below that a receive without a socket leaves the caller's
    // address as it was.
    lkAddr from("1.2.3.4:5");
    EXPECT_EQ(s.sendTo(lkAddr(Loopback(), 9), "x", 1), LK_NET_NO_SOCKET);
    EXPECT_EQ(s.receiveFrom(from, buffer, sizeof(buffer)), LK_NET_NO_SOCKET);
    EXPECT_TRUE(from == lkAddr("1.2.3.4:5"));
    // Closing a socket that was not created counts as success, so cleanup code need not ask first.
    EXPECT_TRUE(s.close());
    int32_t none = -1;
    EXPECT_EQ(lkPlatform::udpSendTo(none, Loopback(), 9, "x", 1), LK_NET_NO_SOCKET);
    EXPECT_TRUE(lkPlatform::udpClose(none));

    ASSERT_TRUE(s.create(false, false));
    // Close puts the handle back to -1, and that makes the second close below a harmless success.
    EXPECT_TRUE(s.close());
    EXPECT_EQ(s.getHandle(), -1);
    EXPECT_TRUE(s.close());
}

TEST(UdpSocket, AnIPv6SocketServesIPv4Too) {
    int32_t handle = lkPlatform::udpCreate(LK_AF_INET6, false, false);
    ASSERT_NE(handle, -1);
    // Starts at 1 so that the 0 below must come from the system. With IPV6_V6ONLY off, the one
    // socket also takes IPv4 traffic, as IPv4-mapped addresses.
    int only = 1;
    socklen_t length = sizeof(only);
    getsockopt(handle, IPPROTO_IPV6, IPV6_V6ONLY, &only, &length);
    EXPECT_EQ(only, 0);
    // The close writes -1 back into the caller's variable, so the stale number cannot be used
    // again by mistake.
    EXPECT_TRUE(lkPlatform::udpClose(handle));
    EXPECT_EQ(handle, -1);
}

TEST(UdpSocket, BindsByPortToTheAnyAddressOfTheFamily) {
    // With byFamily the bind names the family as well as the port; without it the port-only
    // overload is called.
    struct Case {
        const char* what;
        uint16_t family;
        bool byFamily;
    } cases[] = {
        {"port only: IPv4", LK_AF_INET, false},
        {"IPv4 by family", LK_AF_INET, true},
        {"IPv6 by family", LK_AF_INET6, true},
    };
    for (const Case& c : cases) {
        lkSocket s;
        ASSERT_TRUE(s.create(c.family, false, false)) << c.what;
        // The cast makes the argument a port number, which selects the port-only overload.
        EXPECT_EQ(c.byFamily ? s.bind(c.family, 0) : s.bind(uint16_t(0)), 1) << c.what;
        // sockaddr_storage has room for either family. The family is asserted before the cast
        // below, since the bytes may be read as sockaddr_in6 or sockaddr_in only when it matches.
        sockaddr_storage bound{};
        socklen_t length = sizeof(bound);
        ASSERT_EQ(getsockname(s.getHandle(), reinterpret_cast<sockaddr*>(&bound), &length), 0) << c.what;
        if (c.family == LK_AF_INET6) {
            ASSERT_EQ(bound.ss_family, AF_INET6) << c.what;
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&bound);
            EXPECT_TRUE(IN6_IS_ADDR_UNSPECIFIED(&in6->sin6_addr)) << c.what;
        } else {
            ASSERT_EQ(bound.ss_family, AF_INET) << c.what;
            EXPECT_EQ(reinterpret_cast<const sockaddr_in*>(&bound)->sin_addr.s_addr, htonl(INADDR_ANY)) << c.what;
        }
    }
    // A closed socket has nothing to bind.
    lkSocket closed;
    EXPECT_EQ(closed.bind(uint16_t(0)), LK_NET_NO_SOCKET);
    EXPECT_EQ(closed.bind(LK_AF_INET6, 0), LK_NET_NO_SOCKET);
}

TEST(UdpSocket, CreatingAnOpenSocketLeavesItAsItIs) {
    lkSocket s;
    ASSERT_TRUE(s.create(LK_AF_INET, false, true));
    const int32_t handle = s.getHandle();
    // Starts at 0, so the 1 below proves that the third argument of create switched broadcast on.
    int broadcast = 0;
    socklen_t length = sizeof(broadcast);
    ASSERT_EQ(getsockopt(handle, SOL_SOCKET, SO_BROADCAST, &broadcast, &length), 0);
    EXPECT_EQ(broadcast, 1);
    EXPECT_FALSE(s.create(false, false));
    // This call asks for another family and for blocking mode. The checks that follow show the
    // same handle, still non-blocking, so a refused create changes nothing.
    EXPECT_FALSE(s.create(LK_AF_INET6, true, false));
    EXPECT_EQ(s.getHandle(), handle);
    EXPECT_TRUE(IsNonBlocking(handle));
    // Through the base of a derived owner the same calls reach the object.
    lkSocket* owned = new lkSocket();
    ASSERT_TRUE(owned->create(false, false));
    // Copied out before the delete, as the object can no longer be asked afterwards.
    const int32_t ownedHandle = owned->getHandle();
    delete owned;
    // F_GETFD fails on a number that is not an open descriptor. The check has to follow the delete
    // directly, because the next descriptor opened could get the same number.
    EXPECT_EQ(fcntl(ownedHandle, F_GETFD), -1) << "deleting closes the descriptor";
}

// ---- TCP -----------------------------------------------------------------

// A client connected to the listener, and the server's end of it.
struct Connected {
    // Members are destroyed in reverse order after the destructor's body: first the server's end
    // is closed there, then the client goes, then the listener.
    Listener listener;
    lkStreamSocket client;
    int server = -1;

    // A void method and not a constructor, since ASSERT needs a void function to return from. A
    // failure in here ends open() alone.
    void open() {
        ASSERT_TRUE(client.create(false));
        int32_t result = client.connect(lkAddr(Loopback(), listener.port()));
        ASSERT_TRUE(result == LK_NET_WOULD_BLOCK || result == 1) << result;
        // POLLOUT marks the end of a connect in progress; before that checkConnect could not yet
        // report 1.
        ASSERT_TRUE(WaitFor(client.getHandle(), POLLOUT) & POLLOUT);
        int32_t state = 0;
        ASSERT_TRUE(client.checkConnect(state));
        ASSERT_EQ(state, 1);
        // The kernel completes the handshake from the listen backlog, so the client can be
        // connected before anyone accepts.
        server = listener.accept();
        ASSERT_GE(server, 0);
    }
    ~Connected() {
        // A test that closes the server's end itself must set it to -1, or the descriptor would be
        // closed twice.
        if (server >= 0) close(server);
    }
};

TEST(TcpSocket, ConnectsSendsAndReceives) {
    Connected c;
    c.open();
    EXPECT_TRUE(c.client.isWritable());
    EXPECT_TRUE(IsNonBlocking(c.client.getHandle()));
    // Connecting again reports the connection.
    EXPECT_EQ(c.client.connect(lkAddr(Loopback(), c.listener.port())), 1);

    uint8_t buffer[32];
    EXPECT_EQ(c.client.receive(buffer, sizeof(buffer)), LK_NET_WOULD_BLOCK);
    EXPECT_EQ(c.client.send("ping", 4), 4);
    // The accepted descriptor is a blocking one, so this recv waits for the bytes by itself. The
    // client's non-blocking receive needs the WaitFor further down.
    ASSERT_EQ(recv(c.server, buffer, sizeof(buffer), 0), 4);
    EXPECT_EQ(std::memcmp(buffer, "ping", 4), 0);
    ASSERT_EQ(send(c.server, "pong!", 5, 0), 5);
    ASSERT_TRUE(WaitFor(c.client.getHandle(), POLLIN) & POLLIN);
    EXPECT_EQ(c.client.receive(buffer, sizeof(buffer)), 5);
    EXPECT_EQ(std::memcmp(buffer, "pong!", 5), 0);

    // The peer closes: the stream ends with 0.
    close(c.server);
    c.server = -1;
    // The end of a stream also raises POLLIN. The receive then gives 0, which differs from
    // LK_NET_WOULD_BLOCK, where the stream is merely idle.
    ASSERT_TRUE(WaitFor(c.client.getHandle(), POLLIN) & POLLIN);
    EXPECT_EQ(c.client.receive(buffer, sizeof(buffer)), 0);
}

TEST(TcpSocket, AFullSendBufferWouldBlock) {
    Connected c;
    c.open();
    // The server's end does not read, so the data piles up in the kernel's buffers until the
    // client's send has no room left.
    std::vector<uint8_t> chunk(65536, 7);
    int32_t result = 0;
    long total = 0;
    // A partial send is positive and the loop goes on; the first result of 0 or less ends it. The
    // limit of 4096 rounds of 65536 bytes, 256 MiB in all, keeps the test finite if the buffers
    // should not fill.
    for (int i = 0; i < 4096 && (result = c.client.send(chunk.data(), uint32_t(chunk.size()))) > 0; ++i)
        total += result;
    EXPECT_EQ(result, LK_NET_WOULD_BLOCK);
    EXPECT_GT(total, 0);
    EXPECT_FALSE(c.client.isWritable());
}

TEST(TcpSocket, ASendAfterTheResetReportsIt) {
    Connected c;
    c.open();
    // Closing with a zero linger resets the connection.
    linger reset{1, 0};
    // The option must be set before the close, as it decides whether the close sends a reset or an
    // orderly end.
    setsockopt(c.server, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
    close(c.server);
    c.server = -1;
    // Without this wait the send could run before the reset arrives and succeed.
    ASSERT_TRUE(WaitFor(c.client.getHandle(), POLLHUP | POLLERR | POLLIN));
    // The first send picks up the pending reset and thereby clears it. The second finds only a
    // broken stream, hence the different code. By default such a send would raise SIGPIPE and end
    // the process.
    EXPECT_EQ(c.client.send("x", 1), LK_NET_UNREACHABLE);
    // The process is still here: a send on a broken stream raises no signal.
    EXPECT_EQ(c.client.send("x", 1), LK_NET_ERROR);
}

TEST(TcpSocket, ARefusedConnectShowsAsAnErrorState) {
    lkStreamSocket s;
    ASSERT_TRUE(s.create(false));
    int32_t result = s.connect(lkAddr(Loopback(), ClosedPort()));
    // The refusal can come at once or later. At once, connect returns it as LK_NET_UNREACHABLE;
    // later, it shows in the state as LK_NET_ERROR.
    if (result == LK_NET_WOULD_BLOCK) {
        // poll reports POLLERR and POLLHUP even when only POLLOUT was asked for.
        ASSERT_TRUE(WaitFor(s.getHandle(), POLLOUT) & (POLLERR | POLLHUP));
        int32_t state = 0;
        s.checkConnect(state);
        EXPECT_EQ(state, LK_NET_ERROR);
    } else {
        EXPECT_EQ(result, LK_NET_UNREACHABLE);
    }
    // A blocking connect reports the refusal itself.
    lkStreamSocket blocking;
    ASSERT_TRUE(blocking.create(true));
    EXPECT_FALSE(IsNonBlocking(blocking.getHandle()));
    EXPECT_EQ(blocking.connect(lkAddr(Loopback(), ClosedPort())), LK_NET_UNREACHABLE);
}

TEST(TcpSocket, ANonBlockingConnectIsInProgressThenConnected) {
    Listener listener;
    lkStreamSocket s;
    ASSERT_TRUE(s.create(LK_AF_INET, false));
    const int32_t result = s.connect(lkAddr(Loopback(), listener.port()));
    // On the loopback the kernel may finish at once; otherwise -2.
    ASSERT_TRUE(result == LK_NET_WOULD_BLOCK || result == 1) << result;
    ASSERT_TRUE(WaitFor(s.getHandle(), POLLOUT) & POLLOUT);
    int32_t status = 0;
    EXPECT_TRUE(s.checkConnected(status));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(s.connect(lkAddr(Loopback(), listener.port())), 1) << "already connected";
    lkStreamSocket closed;
    // status still holds 1 from the connected socket, so the code below proves that the failed
    // call wrote it.
    EXPECT_FALSE(closed.checkConnected(status));
    EXPECT_EQ(status, LK_NET_NO_SOCKET);
}

TEST(TcpSocket, AnUnconnectedOrMissingSocketSaysSo) {
    lkStreamSocket s;
    uint8_t buffer[4];
    int32_t state = 0;
    EXPECT_FALSE(s.checkConnect(state));
    EXPECT_EQ(state, LK_NET_NO_SOCKET);
    EXPECT_FALSE(s.isWritable());
    EXPECT_EQ(s.send("x", 1), LK_NET_NO_SOCKET);
    EXPECT_EQ(s.receive(buffer, sizeof(buffer)), LK_NET_NO_SOCKET);

    ASSERT_TRUE(s.create(false));
    EXPECT_FALSE(s.create(false));
    // The socket now exists but has no peer. Receive has a code of its own for that, while send
    // falls back to the general error.
    EXPECT_EQ(s.receive(buffer, sizeof(buffer)), LK_NET_NOT_CONNECTED);
    EXPECT_EQ(s.send("x", 1), LK_NET_ERROR);
    EXPECT_TRUE(s.close());
    EXPECT_EQ(s.getHandle(), -1);
    EXPECT_TRUE(s.close());
    EXPECT_TRUE(lkPlatform::tcpClose(-1));
}

TEST(TcpSocket, DestroyingASocketClosesItsDescriptor) {
    // Declared outside the block so that the number outlives the socket that owned it.
    int handle = -1;
    {
        lkStreamSocket s;
        ASSERT_TRUE(s.create(false));
        handle = s.getHandle();
        // The counterpart of the check after the block: the descriptor is open here, so its later
        // failure comes from the destructor.
        EXPECT_NE(fcntl(handle, F_GETFD), -1);
    }
    // Cleared so that EBADF below can only stem from this fcntl.
    errno = 0;
    EXPECT_EQ(fcntl(handle, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
    {
        // The same rule for the UDP class, whose destructor must release the descriptor too.
        lkSocket u;
        ASSERT_TRUE(u.create(false, false));
        handle = u.getHandle();
    }
    EXPECT_EQ(fcntl(handle, F_GETFD), -1);
}

}  // namespace
