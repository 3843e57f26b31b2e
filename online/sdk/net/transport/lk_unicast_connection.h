#pragma once
// The transport to one remote peer: a four-way set-up with a sealed cookie
// (the responder keeps nothing until the cookie comes back), reliable and
// unreliable messages sharing datagrams, heartbeats, and an orderly shutdown.
// The registry feeds it every datagram from the peer (processPacket) and asks
// it once per pump for the next one to send (getDataToSend); every timer is
// a stopwatch polled there.
#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_linked_list.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/net/transport/lk_connection.h"
#include "online/sdk/net/transport/lk_unreliable_window.h"

#include <cstdint>

class lkAddrHandleList;
class lkChunk;
class lkCookieEchoChunk;
class lkDataChunk;
class lkInitAckChunk;
class lkInitChunk;
class lkMessage;
class lkPacket;
class lkReliableReceiveWindow;
class lkReliableSendWindow;
class lkSAckChunk;

// Association states.
enum : uint32_t {
    LK_UNICAST_CLOSED = 0,
    LK_UNICAST_INIT_SENT = 1,
    LK_UNICAST_COOKIE_ECHOED = 2,
    LK_UNICAST_ESTABLISHED = 3,
    LK_UNICAST_SHUTDOWN_PENDING = 4,
    LK_UNICAST_SHUTDOWN_SENT = 5,
    LK_UNICAST_SHUTDOWN_RECEIVED = 6,
    LK_UNICAST_SHUTDOWN_ACK_SENT = 7,
};

class lkUnicastConnection : public lkConnection {
public:
    // Largest message send admits: bit part bytes plus byte part bytes.
    static constexpr uint32_t kMaxMessageSize = 1236;
    // Room for chunks in a packet built for the registry's 1256-byte buffer.
    static constexpr uint32_t kMaxChunkRoom = 1244;
    // INITs, COOKIE_ECHOs and shutdown chunks: the fifth send is the last.
    static constexpr uint8_t kMaxSends = 5;
    static constexpr float kResendSeconds = 0.5f;
    static constexpr float kShutdownGuardSeconds = 5.0f;
    static constexpr float kSilenceSeconds = 9.0f;
    static constexpr float kHeartbeatSeconds = 1.8f;
    // IPv4 and UDP header bytes counted with every datagram.
    static constexpr uint32_t kHeaderOverhead = 28;

    // A null list is accepted; INITs and COOKIE_ECHOs are then refused.
    lkUnicastConnection(const lkReference<lkCommonAddr>& commonAddr, lkAddrHandleList* addrHandleList,
                        bool acceptLateUnreliable);
    // For a sender the registry does not know yet: the address set comes
    // from the address handle during the handshake.
    lkUnicastConnection(lkAddrHandleList* addrHandleList, bool acceptLateUnreliable);
    ~lkUnicastConnection() override;

    lkUnicastConnection(const lkUnicastConnection&) = delete;
    lkUnicastConnection& operator=(const lkUnicastConnection&) = delete;

    // True when the last chunk handled was accepted.
    bool processPacket(const uint8_t* data, uint32_t length) override;
    // Only while established; false for a message over 1236 bytes, one
    // whose chunk could never fit a packet, or a 129th unacknowledged one.
    bool send(const lkReference<lkMessage>& message, bool reliable) override;
    // The next reliable message in order, else the next unreliable one.
    bool getMessage(lkReference<lkMessage>& out) override;
    // The next unreliable message that arrived after a newer one.
    bool getLateMessage(lkReference<lkMessage>& out) override;
    // From the association state.
    lkConnectionStatus getStatus() const override;
    // Starts the set-up as initiator; only from CLOSED.
    bool connect() override;
    void close() override;
    // Ends the association at once; the listeners hear of it by state.
    void abort() override;
    // At most one datagram into buffer; its length, 0 when nothing is due.
    uint32_t getDataToSend(uint8_t* buffer, uint32_t size) override;

    uint32_t getState() const { return state; }
    uint32_t getLocalTag() const { return localTag; }
    uint32_t getPeerTag() const { return peerTag; }
    float getSmoothedRoundTrip() const { return srtt; }
    float getRoundTripVariation() const { return rttvar; }
    const lkConnectionStats& getStatistics() const { return statistics; }
    uint32_t getControlQueueCount() const { return controlQueue.getCount(); }

private:
    struct ControlEntry {
        lkReference<lkChunk> chunk;
        uint8_t sendAlone;
    };
    struct ResendTimer {
        lkStopwatch watch;
        uint8_t sendCount = 0;
    };

    void reset();
    void appendControl(const lkReference<lkChunk>& chunk, bool sendAlone);
    // Refreshes the peer's address set from the address handle.
    void refreshCommonAddr();

    bool sendInit();
    bool sendInitAck(const lkInitChunk& init);
    bool sendCookieEcho(const lkReference<lkInitAckChunk>& initAck);
    bool sendCookieAck();
    bool sendHeartbeatAck();
    bool sendShutdown();
    bool sendShutdownAck();
    bool sendShutdownComplete();
    bool sendShutdownChunk(const lkReference<lkChunk>& chunk);

    bool handleInit(const lkInitChunk& init);
    bool handleInitAck(const lkReference<lkInitAckChunk>& initAck, uint32_t packetTag);
    bool handleCookieEcho(const lkCookieEchoChunk& cookieEcho);
    bool handleCookieAck(uint32_t packetTag);
    bool handleData(const lkReference<lkDataChunk>& data);
    bool handleSAck(const lkReference<lkSAckChunk>& sack);
    bool handleHeartbeat();
    bool handleShutdown();
    bool handleShutdownAck();
    bool handleShutdownComplete();

    void notifyConnectResult(bool success);
    void notifyDisconnect();
    void notifyReconnect();

    lkConnectionStats statistics;
    lkReliableSendWindow* sendWindow = nullptr;
    lkReliableReceiveWindow* receiveWindow = nullptr;
    lkUnreliableSendWindow unreliableSendWindow;
    lkUnreliableReceiveWindow unreliableReceiveWindow;
    lkLinkedList<ControlEntry> controlQueue;
    lkStopwatch lastSendTimer;
    lkStopwatch lastReceiveTimer;
    uint32_t state = LK_UNICAST_CLOSED;
    uint32_t localTag = 0;
    uint32_t peerTag = 0;
    ResendTimer initTimer;
    ResendTimer cookieTimer;
    ResendTimer shutdownTimer;
    lkStopwatch shutdownGuard;
    lkReference<lkInitAckChunk> keptInitAck;
    float srtt = 0.0f;
    float rttvar = 0.0f;
    lkAddrHandleList* addrHandleList;
    uint8_t acceptLateUnreliable;
};
