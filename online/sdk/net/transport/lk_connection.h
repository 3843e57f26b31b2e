#pragma once
// The abstract peer connection the registry drives, its listeners, the
// interceptors that received messages are offered to, and its traffic
// counters.
#include "online/sdk/foundation/lk_array.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/net/transport/lk_addr_handle.h"
#include "online/sdk/net/transport/lk_message.h"

#include <cstdint>

enum lkConnectionStatus : int32_t {
    LK_CONNECTION_INITIAL = 0,
    LK_CONNECTION_CONNECTING = 1,
    LK_CONNECTION_CONNECTED = 2,
    LK_CONNECTION_DISCONNECTING = 3,
    LK_CONNECTION_DISCONNECTED = 4,
};

class lkConnection;

// What a connection reports to the layers that use it. Not owned by the
// connection: whoever adds one removes it before destroying it.
class lkConnectionListener : public lkAllocated {
public:
    lkConnectionListener() = default;
    virtual ~lkConnectionListener();

    virtual void onConnect(const lkReference<lkConnection>& connection);
    virtual void onConnectFailed(const lkReference<lkConnection>& connection);
    virtual void onDisconnect(const lkReference<lkConnection>& connection);
    // A restart of the peer reads as a disconnect followed by a connect.
    virtual void onReconnect(const lkReference<lkConnection>& connection);
};

// A layer that takes received messages; the first that returns true
// consumes the message.
class lkDispatchInterceptor : public lkAllocated {
public:
    lkDispatchInterceptor() = default;
    virtual ~lkDispatchInterceptor();

    virtual bool interceptMessage(const lkDispatchedMessage& message) = 0;
    virtual bool interceptLateMessage(const lkDispatchedMessage& message);

    // Offers the message to each interceptor in list order until one takes
    // it (interceptLateMessage when late is set); true when one did. The
    // list is re-read on every step, so an interceptor may edit it.
    static bool offer(const lkArray<lkDispatchInterceptor*>& interceptors, const lkDispatchedMessage& message,
                      bool late);
};

// Traffic counters of a connection. They wrap at 2^32.
class lkConnectionStats {
public:
    lkConnectionStats();

    void addBytesSent(uint32_t bytes) { bytesSent += bytes; }
    void addBytesReceived(uint32_t bytes) { bytesReceived += bytes; }
    void addPacketsSent(uint32_t packets) { packetsSent += packets; }
    void addPacketsReceived(uint32_t packets) { packetsReceived += packets; }
    void addSentPacketSize(uint32_t size);
    void addReceivedPacketSize(uint32_t size);
    // A round-trip sample in seconds.
    void addRoundTrip(float seconds);

    uint32_t getBytesSent() const { return bytesSent; }
    uint32_t getBytesReceived() const { return bytesReceived; }
    uint32_t getAvgSentSize() const { return avgSentSize; }
    uint32_t getAvgReceivedSize() const { return avgReceivedSize; }
    uint32_t getMaxSentSize() const { return maxSentSize; }
    uint32_t getMinSentSize() const { return minSentSize; }
    uint32_t getMaxReceivedSize() const { return maxReceivedSize; }
    uint32_t getMinReceivedSize() const { return minReceivedSize; }
    uint32_t getPacketsSent() const { return packetsSent; }
    uint32_t getPacketsReceived() const { return packetsReceived; }
    float getMaxRoundTrip() const { return maxRoundTrip; }
    float getMinRoundTrip() const { return minRoundTrip; }
    float getLastRoundTrip() const { return lastRoundTrip; }

private:
    uint32_t bytesSent;
    uint32_t bytesReceived;
    uint32_t avgSentSize;
    uint32_t avgReceivedSize;
    uint32_t maxSentSize;
    uint32_t minSentSize;
    uint32_t maxReceivedSize;
    uint32_t minReceivedSize;
    uint32_t packetsSent;
    uint32_t packetsReceived;
    float maxRoundTrip;
    float minRoundTrip;
    float lastRoundTrip;
};

class lkConnection : public lkReferencable {
public:
    // For a connection to a known peer.
    explicit lkConnection(const lkReference<lkCommonAddr>& commonAddr);
    // For a sender not known yet: the address set comes with the handshake.
    lkConnection();
    ~lkConnection() override;

    lkConnection(const lkConnection&) = delete;
    lkConnection& operator=(const lkConnection&) = delete;

    // One datagram from the peer; true when accepted.
    virtual bool processPacket(const uint8_t* data, uint32_t length) = 0;
    // Queues the message for the peer; true when queued.
    virtual bool send(const lkReference<lkMessage>& message, bool reliable) = 0;
    // The next received message in delivery order; false when none.
    virtual bool getMessage(lkReference<lkMessage>& out) = 0;
    // The next unreliable message that came after a newer one; false when none.
    virtual bool getLateMessage(lkReference<lkMessage>& out) = 0;
    virtual lkConnectionStatus getStatus() const;
    virtual bool connect();
    // Graceful close.
    virtual void close();
    // Immediate disconnect.
    virtual void abort();
    // Writes the next datagram into buffer; its length, 0 when none is due.
    virtual uint32_t getDataToSend(uint8_t* buffer, uint32_t size) = 0;

    void getCommonAddr(lkReference<lkCommonAddr>& out) const;
    lkReference<lkAddrHandle>& getAddrHandle() { return addrHandle; }
    const lkReference<lkAddrHandle>& getAddrHandle() const { return addrHandle; }
    void setAddrHandle(const lkReference<lkAddrHandle>& handle);

    // The same listener may be added twice; removal takes out every entry.
    void addListener(lkConnectionListener* listener);
    void removeListener(lkConnectionListener* listener);
    const lkArray<lkConnectionListener*>& getListeners() const { return listeners; }

protected:
    void setStatus(lkConnectionStatus value) { status = value; }
    void setCommonAddr(const lkReference<lkCommonAddr>& addr) { commonAddr = addr; }

    enum Notification { NOTIFY_CONNECT, NOTIFY_CONNECT_FAILED, NOTIFY_DISCONNECT, NOTIFY_RECONNECT };
    // Tells every listener in list order, each call with a reference of its
    // own to this connection. The list is re-read on every step.
    void notifyListeners(Notification what);
    // The same over a copy of the list taken first, skipping the listeners
    // removed by an earlier call, so that a listener may remove itself or
    // others while it is told.
    void notifyRegisteredListeners(Notification what);

private:
    void notifyOne(lkConnectionListener* listener, Notification what);

    lkReference<lkCommonAddr> commonAddr;
    lkReference<lkAddrHandle> addrHandle;
    lkArray<lkConnectionListener*> listeners;
    lkConnectionStatus status;
};

