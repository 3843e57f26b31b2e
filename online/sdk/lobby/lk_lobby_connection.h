#pragma once
// The client end of the one TCP connection to the lobby server: a
// non-blocking connect, the client hello and the challenge handshake, then
// length-delimited frames whose bodies are AES-128-CBC encrypted and carry a
// truncated HMAC-SHA1 and a per-direction frame counter. Everything runs on
// the caller's thread inside these calls; nothing blocks, nothing locks.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_bandwidth_limiter.h"
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_linked_list.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/foundation/lk_socket.h"
#include "online/sdk/lobby/lk_auth_info.h"
#include "online/sdk/lobby/lk_task_byte_buffer.h"

#include <cstdint>

class lkCypherAES;
class lkLobbyConnection;

// Told about the connection's own life. The connection passes a reference to
// itself that it holds for the call, so a listener may drop its own inside.
class lkLobbyConnectionListener {
public:
    virtual ~lkLobbyConnectionListener() = default;
    // The TCP connection is up and the hello queued; the handshake is not
    // done yet (that is message kind 4).
    virtual void onConnect(lkReference<lkLobbyConnection> connection) { (void)connection; }
    // A failure while the status is connecting.
    virtual void onConnectFailed(lkReference<lkLobbyConnection> connection) { (void)connection; }
    // A failure or close in any other status.
    virtual void onDisconnect(lkReference<lkLobbyConnection> connection) { (void)connection; }
};

// A run of bytes still to be written from, or read into, a buffer that the
// transfer keeps alive.
class lkPendingBufferTransfer : public lkReferencable {
public:
    // Nothing to transfer.
    lkPendingBufferTransfer() = default;
    // Raw data: from the buffer's data start, its whole data size, unthrottled.
    explicit lkPendingBufferTransfer(const lkReference<lkByteBuffer>& buffer);
    // A frame: from the task buffer's header start for length bytes.
    lkPendingBufferTransfer(const lkReference<lkTaskByteBuffer>& buffer, uint32_t length, bool throttled);
    lkPendingBufferTransfer(const lkPendingBufferTransfer& other) = default;
    lkPendingBufferTransfer& operator=(const lkPendingBufferTransfer& other) = default;
    ~lkPendingBufferTransfer() override;

    uint8_t* getPosition() const { return m_position; }
    uint32_t getRemaining() const { return m_remaining; }
    bool isThrottled() const { return m_throttled; }
    // Moves past count bytes (at most the remaining ones).
    void advance(uint32_t count);

private:
    lkReference<lkByteBuffer> m_buffer;
    uint8_t* m_position = nullptr;
    uint32_t m_remaining = 0;
    bool m_throttled = false;
};

class lkLobbyConnection : public lkReferencable {
public:
    // Transport status.
    static constexpr uint32_t STATUS_INITIAL = 0;
    static constexpr uint32_t STATUS_CONNECTING = 1;
    static constexpr uint32_t STATUS_CONNECTED = 2;
    static constexpr uint32_t STATUS_DISCONNECTING = 3;
    static constexpr uint32_t STATUS_DISCONNECTED = 4;

    // Handshake stage.
    static constexpr uint32_t STAGE_NONE = 0;
    static constexpr uint32_t STAGE_HELLO_SENT = 1;
    static constexpr uint32_t STAGE_REPLY_SENT = 2;
    static constexpr uint32_t STAGE_ESTABLISHED = 3;

    // Kinds of the messages receiveMessage hands out.
    static constexpr uint8_t MESSAGE_TASK_REPLY = 1;
    static constexpr uint8_t MESSAGE_PUSHED = 2;
    static constexpr uint8_t MESSAGE_LOBBY_ERROR = 3;
    static constexpr uint8_t MESSAGE_ACCEPTED = 4;
    static constexpr uint8_t MESSAGE_RAW_TASK_REPLY = 5;

    // Room before the payload of a task buffer that the frame header takes.
    static constexpr uint32_t FRAME_HEADER_SIZE = 31;
    // The protocol version the hello and the handshake transcript carry.
    static constexpr uint32_t PROTOCOL_VERSION = 210;

    // The first body byte of a frame: the handshake's messages and data.
    static constexpr uint8_t FRAME_CHALLENGE = 0x81;
    static constexpr uint8_t FRAME_REPLY = 0x82;
    static constexpr uint8_t FRAME_ACCEPTED = 0x83;
    static constexpr uint8_t FRAME_ERROR = 0x84;
    static constexpr uint8_t FRAME_DATA = 0x85;
    static constexpr uint8_t FRAME_CLIENT_DATA = 0x86;

    // unused is accepted for the caller's sake and ignored. A socket of the
    // server's family is created here; a failure shows at connect.
    lkLobbyConnection(const lkAddr& server, lkLobbyConnectionListener* listener, bool sendHelloOnConnect,
                      bool unused, uint32_t maximumSendPayload, uint32_t maximumReceiveFrame);
    ~lkLobbyConnection() override;

    lkLobbyConnection(const lkLobbyConnection&) = delete;
    lkLobbyConnection& operator=(const lkLobbyConnection&) = delete;

    // True when connected or in progress; false when it failed at once (the
    // listener has then been told). A connection serves one attempt.
    bool connect(const lkAuthInfo& authInfo);
    // The close sequence: the listener is told once, the socket closed.
    void disconnect();
    // Connecting (1) until the handshake is established, then connected (2).
    uint32_t getStatus() const;

    // Advances the connection and reads at most one frame; true when a message
    // is handed out (kind 4 accepted, 3 lobby error, else a data frame's
    // inner type with its payload as the buffer's data).
    bool receiveMessage(uint8_t& kind, lkReference<lkByteBuffer>& buffer);

    // Frames, protects and queues the payload held in the buffer's data
    // region; the buffer must not change until its bytes are out.
    virtual bool send(const lkReference<lkTaskByteBuffer>& buffer, uint32_t payloadSize);

    lkBandwidthLimiter& getBandwidthLimiter();
    // Throttle flag of the data frames queued from now on.
    void setThrottled(bool throttled);

    // HKDF-Expand (RFC 5869) over HMAC-SHA1: the first outputLength bytes of
    // T(1), T(2), ...; fails for a secret under 9 bytes, a label over 378
    // bytes or an output of 2,000 bytes or more.
    static bool deriveKey(const uint8_t* secret, uint32_t secretLength, const uint8_t* label,
                          uint32_t labelLength, uint8_t* output, uint32_t outputLength);

private:
    // Frame reader states.
    enum : uint32_t { RECEIVE_IDLE = 0, RECEIVE_LENGTH = 1, RECEIVE_KIND = 2, RECEIVE_BODY = 3, RECEIVE_READY = 4 };

    lkReference<lkLobbyConnection> keepAlive();
    void updateOutgoing();
    // Writes the queue; false when it stopped early (would block, throttled
    // or the connection closed).
    bool writeQueue();
    void notifyConnectResult();
    void sendHello();
    bool sendRaw(const uint8_t* data, uint32_t length);
    bool receiveFrame();
    void endByServerClose();
    void closeSequence();
    bool sendMessage(const lkReference<lkTaskByteBuffer>& buffer, uint32_t payloadSize);

    // The security side (lk_lobby_handshake.cpp).
    bool handleChallenge(const uint8_t* body, uint32_t bodyLength);
    bool handleAccepted(const uint8_t* body, uint32_t bodyLength, uint8_t& kind, lkReference<lkByteBuffer>& buffer);
    bool handleError(const uint8_t* body, uint32_t bodyLength, uint8_t& kind, lkReference<lkByteBuffer>& buffer);
    bool checkFrame(const uint8_t* body, uint32_t bodyLength, uint8_t& kind, lkReference<lkByteBuffer>& buffer);
    // Builds the data frame around the payload in place; the C + 34 frame
    // bytes from the header start on success.
    bool buildFrame(lkTaskByteBuffer& buffer, uint32_t payloadSize, uint32_t& frameLength);

    lkAddr m_serverAddress;
    bool m_sendHelloOnConnect;
    uint32_t m_maximumSendPayload;
    uint32_t m_maximumReceiveFrame;
    uint32_t m_receiveState = RECEIVE_IDLE;
    uint8_t m_lengthBytes[4] = {};
    uint32_t m_lengthBytesRead = 0;
    uint8_t m_kindByte = 0;
    uint32_t m_frameLength = 0;
    lkReference<lkTaskByteBuffer> m_receiveBuffer;
    lkReference<lkPendingBufferTransfer> m_receiveTransfer;
    lkLinkedList<lkPendingBufferTransfer> m_sendQueue;
    lkStreamSocket m_socket;
    uint32_t m_status = STATUS_INITIAL;
    lkLobbyConnectionListener* m_listener;
    uint8_t m_ticketKey[24] = {};
    lkStopwatch m_lastSendClock;
    lkStopwatch m_lastReceiveClock;
    lkStopwatch m_connectClock;
    lkBandwidthLimiter m_bandwidthLimiter;
    bool m_throttleNewFrames = false;
    lkAuthInfo m_authInfo;
    uint32_t m_stage = STAGE_NONE;
    uint32_t m_receiveCounter = 0;
    uint32_t m_sendCounter = 0;
    uint8_t m_clientNonce[8] = {};
    uint8_t m_serverNonce[8] = {};
    uint8_t m_expectedServerProof[8] = {};
    lkCypherAES* m_sendCipher = nullptr;
    lkCypherAES* m_receiveCipher = nullptr;
    uint8_t m_sendMacKey[20] = {};
    uint8_t m_receiveMacKey[20] = {};
    uint64_t m_sessionValue = 0;
    bool m_closing = false;  // the listener is being told of the close
};
