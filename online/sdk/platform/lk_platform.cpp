/*
 * Implements the SDK's platform layer on POSIX calls: random bytes, UDP and TCP sockets, host
 * lookup, address conversion, mutexes, semaphores and threads. Socket calls turn an lkInetAddr
 * into a system address with toSockaddr(), and received addresses come back through
 * fromSockaddr(). Data calls return a byte count of zero or more on success and an LK_NET code on
 * failure, chosen from errno. The random descriptor and its lock are the only state kept between
 * calls; handles belong to the caller.
 */
#include "online/sdk/platform/lk_platform.h"

#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/foundation/lk_memory.h"
#include "platform/device_id.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// The SDK numbers its families as its first platform did; the system's
// own numbers stay inside this file.
int SystemFamily(uint16_t family) {
    // An unknown family becomes -1, which socket() and getaddrinfo() reject, so the error surfaces
    // in the caller's normal failure path.
    switch (family) {
    case LK_AF_UNSPEC: return AF_UNSPEC;
    case LK_AF_INET: return AF_INET;
    case LK_AF_INET6: return AF_INET6;
    default: return -1;
    }
}

// A system family without an SDK number passes through with its own value, cut to 16 bits.
uint16_t SdkFamily(int family) {
    switch (family) {
    case AF_INET: return LK_AF_INET;
    case AF_INET6: return LK_AF_INET6;
    default: return uint16_t(family);
    }
}

// Reads the flags first so that only O_NONBLOCK changes and the other status flags survive.
bool SetBlocking(int handle, bool blocking) {
    int flags = fcntl(handle, F_GETFL, 0);
    if (flags < 0) return false;
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(handle, F_SETFL, flags) == 0;
}

// A count the int32 result can carry.
size_t ClampLength(uint32_t length) { return length > uint32_t(INT32_MAX) ? size_t(INT32_MAX) : size_t(length); }

bool IsWouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// Errors meaning that the peer or the route is gone. ECONNREFUSED is not among them;
// udpReceiveFrom() adds it for itself.
bool IsUnreachable(int error) {
    return error == ENETDOWN || error == ENETUNREACH || error == ECONNABORTED || error == ECONNRESET ||
           error == ETIMEDOUT || error == EHOSTUNREACH;
}

// The random source: one descriptor for the process, opened on first use.
// The lock keeps two first users from opening it twice and a reopening
// from closing a descriptor another thread reads.
pthread_mutex_t g_randomLock = PTHREAD_MUTEX_INITIALIZER;
int g_randomHandle = -1;

}  // namespace

namespace lkPlatform {

// Returns the needed size whether or not anything was written, so a null buffer works as a size
// query. With a size of 8 the buffer stays untouched and the result is still 16.
uint32_t getDeviceId(uint8_t* buffer, uint32_t size) {
    if (buffer && size >= 16) Platform::GetDeviceIdentifier(buffer);
    return 16;
}

// Returns the number of bytes read, which may be fewer than count, or -1 after two failures. The
// caller must compare the result with count before using the buffer.
int32_t getRandomBytes(void* buffer, uint32_t count) {
    pthread_mutex_lock(&g_randomLock);
    if (g_randomHandle < 0) g_randomHandle = open("/dev/urandom", O_RDONLY);
    ssize_t got = g_randomHandle < 0 ? -1 : read(g_randomHandle, buffer, ClampLength(count));
    // One retry on a freshly opened descriptor, in case the kept one has gone bad. The old one is
    // closed first so that it does not leak.
    if (got < 0) {
        lkLogMessage("random source read failed: %d", errno);
        if (g_randomHandle >= 0) close(g_randomHandle);
        g_randomHandle = open("/dev/urandom", O_RDONLY);
        got = g_randomHandle < 0 ? -1 : read(g_randomHandle, buffer, ClampLength(count));
    }
    pthread_mutex_unlock(&g_randomLock);
    return int32_t(got);
}

int32_t udpCreate(uint16_t family, bool blocking, bool broadcast) {
    int handle = socket(SystemFamily(family), SOCK_DGRAM, IPPROTO_UDP);
    if (handle < 0) {
        lkLogMessage("udp socket: %d", errno);
        return LK_INVALID_SOCKET;
    }
    // An IPv6 socket serves IPv4 too; on an IPv4 socket this fails harmlessly.
    int off = 0;
    // Done before any bind, because the system refuses to change this option on a bound socket.
    setsockopt(handle, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off));
    // IPv6 has no broadcast, so the request is ignored for that family. A failure is only logged
    // and the socket is still returned.
    if (family == LK_AF_INET && broadcast) {
        int on = 1;
        if (setsockopt(handle, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0) lkLogMessage("broadcast: %d", errno);
    }
    // A new socket blocks by default, so only the non-blocking case needs a call. If that fails
    // the socket is given up, since a caller expecting WOULD_BLOCK would hang in its first
    // receive.
    if (!blocking && !SetBlocking(handle, false)) {
        lkLogMessage("udp non-blocking: %d", errno);
        close(handle);
        return LK_INVALID_SOCKET;
    }
    return handle;
}

// Returns 1 when bound. An address of unsupported family skips bind() and takes the same failure
// path, which closes the socket and invalidates the caller's handle.
int32_t udpBind(int32_t& handle, const lkInetAddr& address, uint16_t port) {
    if (handle == LK_INVALID_SOCKET) return LK_NET_NO_SOCKET;
    sockaddr_storage area;
    socklen_t length = 0;
    if (toSockaddr(address, port, area, length) && bind(handle, reinterpret_cast<sockaddr*>(&area), length) == 0)
        return 1;
    lkLogMessage("udp bind: %d", errno);
    // Closed here, so that no later call closes a stale descriptor.
    close(handle);
    handle = LK_INVALID_SOCKET;
    return LK_NET_ERROR;
}

int32_t udpSendTo(int32_t handle, const lkInetAddr& address, uint16_t port, const void* data, uint32_t length) {
    if (handle == LK_INVALID_SOCKET) return LK_NET_NO_SOCKET;
    sockaddr_storage area;
    socklen_t areaLength = 0;
    if (!toSockaddr(address, port, area, areaLength)) return LK_NET_SEND_INVALID;
    ssize_t sent = sendto(handle, data, ClampLength(length), 0, reinterpret_cast<sockaddr*>(&area), areaLength);
    if (sent >= 0) return int32_t(sent);
    // Saved before logging, which may itself change errno.
    int error = errno;
    lkLogMessage("udp send: %d", error);
    if (IsWouldBlock(error)) return LK_NET_WOULD_BLOCK;
    if (error == EMSGSIZE) return LK_NET_MSG_TOO_LARGE;
    if (error == EINVAL) return LK_NET_SEND_INVALID;
    if (IsUnreachable(error)) return LK_NET_UNREACHABLE;
    return LK_NET_ERROR;
}

// A socket that queues its errors (IP_RECVERR) keeps the destination of
// each undeliverable datagram there: take the oldest, which also lets the
// next one be reported.
static void ReadRefusedAddr(int32_t handle, lkInetAddr& address, uint16_t& port) {
#ifdef MSG_ERRQUEUE
    // With MSG_ERRQUEUE the name field receives the original destination of the failed datagram.
    // No data buffer is supplied, so its payload is discarded. If the queue is empty, address and
    // port keep their old values.
    sockaddr_storage offender;
    std::memset(&offender, 0, sizeof(offender));
    uint8_t control[512];
    msghdr message{};
    message.msg_name = &offender;
    message.msg_namelen = sizeof(offender);
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    if (recvmsg(handle, &message, MSG_ERRQUEUE | MSG_DONTWAIT) >= 0 && message.msg_namelen > 0 &&
        offender.ss_family != AF_UNSPEC)
        fromSockaddr(address, reinterpret_cast<sockaddr*>(&offender), port);
#else
    (void)handle;
    (void)address;
    (void)port;
#endif
}

int32_t udpReceiveFrom(int32_t handle, lkInetAddr& address, uint16_t& port, void* buffer, uint32_t length) {
    if (handle == LK_INVALID_SOCKET) return LK_NET_NO_SOCKET;
    sockaddr_storage from;
    // Zeroing leaves the family at AF_UNSPEC unless the system writes an address, which the
    // refusal branch below tests.
    std::memset(&from, 0, sizeof(from));
    socklen_t fromLength = sizeof(from);
    ssize_t got = recvfrom(handle, buffer, ClampLength(length), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    // Zero is a valid empty datagram, not an end of stream. A datagram longer than the buffer is
    // cut to fit and the rest is lost.
    if (got >= 0) {
        fromSockaddr(address, reinterpret_cast<sockaddr*>(&from), port);
        return int32_t(got);
    }
    int error = errno;
    lkLogMessage("udp receive: %d", error);
    if (IsWouldBlock(error)) return LK_NET_WOULD_BLOCK;
    if (error == EMSGSIZE) return LK_NET_MSG_TOO_LARGE;
    if (error == EINVAL) return LK_NET_RECEIVE_INVALID;
    if (error == EINTR) return LK_NET_INTERRUPTED;
    // A refused datagram is how a closed port shows on this system.
    if (IsUnreachable(error) || error == ECONNREFUSED) {
        // The system names the sender of an undeliverable datagram when it can.
        if (fromLength > 0 && from.ss_family != AF_UNSPEC)
            fromSockaddr(address, reinterpret_cast<sockaddr*>(&from), port);
        else
            ReadRefusedAddr(handle, address, port);
        // The address may now name the unreachable peer, so one socket serving several peers can
        // tell which one failed.
        return LK_NET_UNREACHABLE;
    }
    return LK_NET_ERROR;
}

bool udpClose(int32_t& handle) {
    if (handle == LK_INVALID_SOCKET) return true;
    bool closed = close(handle) == 0;
    if (!closed) lkLogMessage("udp close: %d", errno);
    // Invalidated even when close() reports an error: the descriptor number may already be in use
    // elsewhere, and closing it again could hit another file.
    handle = LK_INVALID_SOCKET;
    return closed;
}

// Blocks the calling thread until the lookup ends. Returns how many entries of out were filled, at
// most capacity, and 0 on failure.
uint32_t resolveHost(uint16_t family, const char* host, lkInetAddr* out, uint32_t capacity) {
    if (!host || !out || capacity == 0) return 0;
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    // The socket type stays 0, so the system may list one address once per type, and each listing
    // takes a slot in out.
    hints.ai_family = SystemFamily(family);
    addrinfo* results = nullptr;
    int status = getaddrinfo(host, nullptr, &hints, &results);
    if (status != 0 || !results) {
        lkLogMessage("host lookup: %d", status);
        return 0;
    }
    uint32_t count = 0;
    for (addrinfo* r = results; r && count < capacity; r = r->ai_next) {
        lkInetAddr& entry = out[count];
        entry.setFamily(SdkFamily(r->ai_family));
        if (r->ai_family == AF_INET6 && r->ai_addr && r->ai_addrlen >= sizeof(sockaddr_in6))
            std::memcpy(entry.getStorage(), &reinterpret_cast<const sockaddr_in6*>(r->ai_addr)->sin6_addr, 16);
        else if (r->ai_family == AF_INET && r->ai_addr && r->ai_addrlen >= sizeof(sockaddr_in))
            std::memcpy(entry.getStorage(), &reinterpret_cast<const sockaddr_in*>(r->ai_addr)->sin_addr, 4);
        ++count;
    }
    // The address bytes were copied into out, so the system's list can go.
    freeaddrinfo(results);
    return count;
}

// Nothing to cancel: resolveHost() has finished by the time it returns.
void cancelHostLookup(void* /*lookup*/) {}

int32_t tcpCreate(uint16_t family, bool blocking) {
    int handle = socket(SystemFamily(family), SOCK_STREAM, IPPROTO_TCP);
    if (handle < 0) {
        lkLogMessage("tcp socket: %d", errno);
        return LK_INVALID_SOCKET;
    }
    if (!SetBlocking(handle, blocking)) lkLogMessage("tcp blocking mode: %d", errno);
    return handle;
}

// Returns 1 when connected and WOULD_BLOCK while a non-blocking attempt is under way. Calling
// again is allowed: EALREADY means still pending, and EISCONN means the earlier attempt succeeded.
int32_t tcpConnect(int32_t handle, const lkInetAddr& address, uint16_t port) {
    sockaddr_storage area;
    socklen_t length = 0;
    if (!toSockaddr(address, port, area, length)) return LK_NET_ERROR;
    if (connect(handle, reinterpret_cast<sockaddr*>(&area), length) == 0) return 1;
    int error = errno;
    lkLogMessage("tcp connect: %d", error);
    switch (error) {
    case EISCONN: return 1;
    case EINPROGRESS:
    case EALREADY: return LK_NET_WOULD_BLOCK;
    case EADDRINUSE: return LK_NET_ADDR_IN_USE;
    case ENETUNREACH:
    case ETIMEDOUT:
    case ECONNREFUSED: return LK_NET_UNREACHABLE;
    default: return LK_NET_ERROR;
    }
}

// Polls without waiting. False with state 1 means still connecting. A failed attempt can report
// POLLERR together with POLLOUT, so the caller must check state even when the result is true.
bool tcpCheckConnect(int32_t handle, int32_t& state) {
    if (handle < 0) {
        state = LK_NET_NO_SOCKET;
        return false;
    }
    pollfd p{handle, POLLOUT, 0};
    if (poll(&p, 1, 0) < 0) {
        lkLogMessage("tcp connect poll: %d", errno);
        state = LK_NET_ERROR;
        return false;
    }
    state = (p.revents & POLLERR) ? LK_NET_ERROR : 1;
    return (p.revents & POLLOUT) != 0;
}

bool tcpIsWritable(int32_t handle) {
    if (handle < 0) return false;
    pollfd p{handle, POLLOUT, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLOUT) != 0;
}

int32_t tcpSend(int32_t handle, const void* data, uint32_t length) {
    if (handle == LK_INVALID_SOCKET) return LK_NET_NO_SOCKET;
    // A peer that closed would otherwise end the process with SIGPIPE.
    ssize_t sent = send(handle, data, ClampLength(length), MSG_NOSIGNAL);
    if (sent >= 0) return int32_t(sent);
    int error = errno;
    lkLogMessage("tcp send: %d", error);
    if (error == EINTR) return LK_NET_INTERRUPTED;
    if (IsWouldBlock(error)) return LK_NET_WOULD_BLOCK;
    if (error == ECONNRESET) return LK_NET_UNREACHABLE;
    return LK_NET_ERROR;
}

int32_t tcpReceive(int32_t handle, void* buffer, uint32_t length) {
    if (handle == LK_INVALID_SOCKET) return LK_NET_NO_SOCKET;
    ssize_t got = recv(handle, buffer, ClampLength(length), 0);
    // Zero for a non-empty buffer means that the peer has closed its sending side.
    if (got >= 0) return int32_t(got);
    int error = errno;
    lkLogMessage("tcp receive: %d", error);
    if (error == EINTR) return LK_NET_INTERRUPTED;
    if (IsWouldBlock(error)) return LK_NET_WOULD_BLOCK;
    if (error == ECONNREFUSED) return LK_NET_UNREACHABLE;
    if (error == ENOTCONN) return LK_NET_NOT_CONNECTED;
    return LK_NET_ERROR;
}

// Takes the handle by value, unlike udpClose(), so the caller must forget it afterwards. The
// result is true even when close() fails.
bool tcpClose(int32_t handle) {
    if (handle != LK_INVALID_SOCKET && close(handle) != 0) lkLogMessage("tcp close: %d", errno);
    return true;
}

void initInetAddr(lkInetAddr& address) {
    std::memset(address.getStorage(), 0, lkInetAddr::kStorageSize);
    static const uint8_t unset[4] = {0, 255, 0, 255};
    std::memcpy(address.getStorage(), unset, 4);
    address.setFamily(LK_AF_INET);
}

// Returns 1 if the text parsed, else 0; the family is set either way. On failure an IPv6 address
// becomes all zeros, while an IPv4 one keeps its previous bytes.
int32_t inetAddrFromText(lkInetAddr& address, uint16_t family, const char* text) {
    int parsed = 0;
    if (family == LK_AF_INET6) {
        uint8_t bytes[16] = {};
        if (text) parsed = inet_pton(AF_INET6, text, bytes) == 1;
        if (!parsed) std::memset(bytes, 0, sizeof(bytes));
        std::memcpy(address.getStorage(), bytes, sizeof(bytes));
    } else if (text) {
        // Written only when the text parses.
        parsed = inet_pton(AF_INET, text, address.getStorage()) == 1;
    }
    address.setFamily(family);
    return parsed;
}

// The families treat a short buffer differently. IPv6 text is cut and its full length returned:
// "::1" with size 3 stores "::" and returns 3, and a null buffer just asks for the length. IPv4
// returns 0 if the text does not fit.
uint32_t inetAddrToText(const lkInetAddr& address, char* buffer, uint32_t size) {
    if (address.getFamily() == LK_AF_INET6) {
        char text[65];
        if (!inet_ntop(AF_INET6, address.getStorage(), text, sizeof(text))) return 0;
        size_t length = std::strlen(text);
        if (buffer && size > 0) {
            size_t copied = length < size - 1 ? length : size - 1;
            std::memcpy(buffer, text, copied);
            buffer[copied] = '\0';
        }
        return uint32_t(length);
    }
    if (!buffer || !inet_ntop(AF_INET, address.getStorage(), buffer, size)) return 0;
    return uint32_t(std::strlen(buffer));
}

bool inetAddrEquals(const lkInetAddr& a, const lkInetAddr& b) {
    // Compared first, so an IPv4 address never equals its IPv6-mapped form, and one address size
    // then serves both sides.
    if (a.getFamily() != b.getFamily()) return false;
    return std::memcmp(a.getStorage(), b.getStorage(), a.getAddressSize()) == 0;
}

bool inetAddrNotEquals(const lkInetAddr& a, const lkInetAddr& b) { return !inetAddrEquals(a, b); }

uint16_t inetAddrGetFamily(const lkInetAddr& address) { return address.getFamily(); }

// Sets length to the exact structure size for the family, as bind() and connect() expect. Any
// family but the two handled gives false and length 0.
bool toSockaddr(const lkInetAddr& address, uint16_t port, sockaddr_storage& out, socklen_t& length) {
    std::memset(&out, 0, sizeof(out));
    if (address.getFamily() == LK_AF_INET) {
        sockaddr_in in;
        std::memset(&in, 0, sizeof(in));
        in.sin_family = AF_INET;
        // Ports are in host order in the SDK and in network order here: 8080, or 0x1F90, is stored
        // as the bytes 1F 90.
        in.sin_port = htons(port);
        std::memcpy(&in.sin_addr, address.getStorage(), 4);
        std::memcpy(&out, &in, sizeof(in));
        length = sizeof(in);
        return true;
    }
    if (address.getFamily() == LK_AF_INET6) {
        sockaddr_in6 in6;
        // Flow label and scope stay 0, as lkInetAddr supplies neither here.
        std::memset(&in6, 0, sizeof(in6));
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(port);
        std::memcpy(&in6.sin6_addr, address.getStorage(), 16);
        std::memcpy(&out, &in6, sizeof(in6));
        length = sizeof(in6);
        return true;
    }
    length = 0;
    return false;
}

// The memory behind from must hold the full structure its family implies; the callers above pass a
// sockaddr_storage, which does.
bool fromSockaddr(lkInetAddr& address, const sockaddr* from, uint16_t& port) {
    if (!from) return false;
    if (from->sa_family == AF_INET) {
        sockaddr_in in;
        std::memcpy(&in, from, sizeof(in));
        address.setFamily(LK_AF_INET);
        std::memcpy(address.getStorage(), &in.sin_addr, 4);
        port = ntohs(in.sin_port);
        return true;
    }
    if (from->sa_family == AF_INET6) {
        sockaddr_in6 in6;
        std::memcpy(&in6, from, sizeof(in6));
        address.setFamily(LK_AF_INET6);
        std::memcpy(address.getStorage(), &in6.sin6_addr, 16);
        port = ntohs(in6.sin6_port);
        return true;
    }
    // For another family only the family is recorded; the address bytes and port keep their old
    // values.
    address.setFamily(SdkFamily(from->sa_family));
    return false;
}

void mutexInit(lkPlatformMutex& mutex) {
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0) {
        lkLogMessage("mutex attributes");
        return;
    }
    // Recursive, so a thread holding the mutex may lock it again, but must unlock it as many times
    // as it locked it.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    if (pthread_mutex_init(&mutex, &attributes) != 0) lkLogMessage("mutex init");
    // The mutex does not need its attributes once initialized.
    pthread_mutexattr_destroy(&attributes);
}

bool mutexLock(lkPlatformMutex& mutex) { return pthread_mutex_lock(&mutex) == 0; }
bool mutexUnlock(lkPlatformMutex& mutex) { return pthread_mutex_unlock(&mutex) == 0; }
bool mutexDestroy(lkPlatformMutex& mutex) { return pthread_mutex_destroy(&mutex) == 0; }

// The zero passed to sem_init() limits the semaphore to this process. The caller owns the result
// and releases it with semaphoreDestroy(); null means failure.
lkPlatformSemaphore semaphoreCreate(uint32_t initialCount) {
    auto* semaphore = static_cast<sem_t*>(lkAllocate(sizeof(sem_t)));
    if (sem_init(semaphore, 0, initialCount) != 0) {
        lkLogMessage("semaphore: %d", errno);
        lkDeallocate(semaphore);
        return nullptr;
    }
    return semaphore;
}

// No thread may still be waiting on the semaphore, since its memory is freed here.
int32_t semaphoreDestroy(lkPlatformSemaphore semaphore) {
    if (!semaphore) return -1;
    int result = sem_destroy(semaphore);
    lkDeallocate(semaphore);
    return result;
}

int32_t semaphoreRelease(lkPlatformSemaphore semaphore) { return semaphore ? sem_post(semaphore) : -1; }

// A signal can interrupt the wait without a release, so EINTR waits again. A null semaphore
// returns true at once, without waiting.
bool semaphoreWait(lkPlatformSemaphore semaphore) {
    if (!semaphore) return true;
    while (sem_wait(semaphore) != 0 && errno == EINTR) {
    }
    return true;
}

// pthread_create() returns its error instead of setting errno. Default attributes make the thread
// joinable, so its resources last until threadJoin().
bool threadCreate(lkThreadRoutine routine, void* argument, lkPlatformThread& thread) {
    int result = pthread_create(&thread, nullptr, routine, argument);
    if (result != 0) lkLogMessage("thread create: %d", result);
    return result == 0;
}

bool threadSetUp(lkPlatformThread, uint32_t, uint32_t) { return true; }
int32_t threadJoin(lkPlatformThread thread) { return pthread_join(thread, nullptr); }
// Only a request: by default the thread ends at its next cancellation point and still has to be
// joined.
int32_t threadCancel(lkPlatformThread thread) { return pthread_cancel(thread); }
// Nothing to free here; threadJoin() is what gives back the thread's resources.
void threadRelease(lkPlatformThread) {}

}  // namespace lkPlatform
