#pragma once
// The SDK's one way to the operating system: random bytes, the device
// identifier, UDP and TCP sockets, address conversion, host lookup, mutexes,
// semaphores, threads, clocks and sleeping. Apart from the random source's
// descriptor it keeps no state; every call runs on the caller's thread.
#include "online/sdk/foundation/lk_clock.h"

#include <pthread.h>
#include <semaphore.h>
#include <sys/socket.h>

#include <cstdint>

class lkInetAddr;

// The SDK's own address family numbers, whatever the system's are.
constexpr uint16_t LK_AF_UNSPEC = 0;
constexpr uint16_t LK_AF_INET = 2;
constexpr uint16_t LK_AF_INET6 = 30;

// Results of the socket operations: 0 or more is a count (or success);
// the negative values name the failure.
enum lkNetResult : int32_t {
    LK_NET_ERROR = -1,             // any other system error
    LK_NET_WOULD_BLOCK = -2,       // also a TCP connect in progress
    LK_NET_ADDR_IN_USE = -4,
    LK_NET_UNREACHABLE = -5,       // down, unreachable, aborted, reset, refused, timed out
    LK_NET_MSG_TOO_LARGE = -6,
    LK_NET_SEND_INVALID = -7,      // invalid argument on a UDP send
    LK_NET_INTERRUPTED = -8,
    LK_NET_RECEIVE_INVALID = -9,   // invalid argument on a UDP receive
    LK_NET_NO_SOCKET = -10,        // the handle is -1
    LK_NET_NOT_CONNECTED = -11,
};

constexpr int32_t LK_INVALID_SOCKET = -1;

using lkPlatformMutex = pthread_mutex_t;
using lkPlatformSemaphore = sem_t*;
using lkPlatformThread = pthread_t;
using lkThreadRoutine = void* (*)(void*);

namespace lkPlatform {

// Always 16; writes the identifier only into a buffer of 16 bytes or more.
uint32_t getDeviceId(uint8_t* buffer, uint32_t size);
// One read from "/dev/urandom" (retried once on a fresh descriptor).
int32_t getRandomBytes(void* buffer, uint32_t count);

int32_t udpCreate(uint16_t family, bool blocking, bool broadcast);
// 1, -1 or -10; a failure closes the socket and sets the handle to -1.
int32_t udpBind(int32_t& handle, const lkInetAddr& address, uint16_t port);
int32_t udpSendTo(int32_t handle, const lkInetAddr& address, uint16_t port, const void* data, uint32_t length);
// Fills the sender's address and port on success and on -5.
int32_t udpReceiveFrom(int32_t handle, lkInetAddr& address, uint16_t& port, void* buffer, uint32_t length);
bool udpClose(int32_t& handle);

// System name lookup (family 0 for any): the number of entries filled.
uint32_t resolveHost(uint16_t family, const char* host, lkInetAddr* out, uint32_t capacity);
inline uint32_t getHostByName(uint16_t family, const char* host, lkInetAddr* out, uint32_t capacity) {
    return resolveHost(family, host, out, capacity);
}
// Does nothing here: a lookup that timed out is left to finish.
void cancelHostLookup(void* lookup);

int32_t tcpCreate(uint16_t family, bool blocking);
int32_t tcpConnect(int32_t handle, const lkInetAddr& address, uint16_t port);
bool tcpCheckConnect(int32_t handle, int32_t& state);
bool tcpIsWritable(int32_t handle);
int32_t tcpSend(int32_t handle, const void* data, uint32_t length);
// 0 when the peer closed the stream.
int32_t tcpReceive(int32_t handle, void* buffer, uint32_t length);
bool tcpClose(int32_t handle);

void initInetAddr(lkInetAddr& address);
// 1 when parsed, 0 when the text is no address of that family.
int32_t inetAddrFromText(lkInetAddr& address, uint16_t family, const char* text);
// The length of the text, 0 on failure (IPv6: the full length, cut to fit).
uint32_t inetAddrToText(const lkInetAddr& address, char* buffer, uint32_t size);
bool inetAddrEquals(const lkInetAddr& a, const lkInetAddr& b);
bool inetAddrNotEquals(const lkInetAddr& a, const lkInetAddr& b);
uint16_t inetAddrGetFamily(const lkInetAddr& address);
// The system socket address in a zeroed 128-byte area; false for a family
// other than LK_AF_INET or LK_AF_INET6.
bool toSockaddr(const lkInetAddr& address, uint16_t port, sockaddr_storage& out, socklen_t& length);
bool fromSockaddr(lkInetAddr& address, const sockaddr* from, uint16_t& port);

void mutexInit(lkPlatformMutex& mutex);
bool mutexLock(lkPlatformMutex& mutex);
bool mutexUnlock(lkPlatformMutex& mutex);
bool mutexDestroy(lkPlatformMutex& mutex);

// Null on failure.
lkPlatformSemaphore semaphoreCreate(uint32_t initialCount);
int32_t semaphoreDestroy(lkPlatformSemaphore semaphore);
int32_t semaphoreRelease(lkPlatformSemaphore semaphore);
bool semaphoreWait(lkPlatformSemaphore semaphore);

bool threadCreate(lkThreadRoutine routine, void* argument, lkPlatformThread& thread);
bool threadSetUp(lkPlatformThread thread, uint32_t flags, uint32_t priority);
int32_t threadJoin(lkPlatformThread thread);
int32_t threadCancel(lkPlatformThread thread);
void threadRelease(lkPlatformThread thread);

}  // namespace lkPlatform
