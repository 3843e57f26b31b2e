#pragma once
// One authentication exchange with the service's authentication server: a
// JSON request posted over HTTP, a JSON reply carrying a client ticket (the
// account and the session key) and a server ticket for the lobby server.
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/lobby/lk_auth_info.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class lkHTTPWrapper;
struct lkHTTPHeader;
class lkJSON;
class lkJSONWriter;

// The decoded client ticket: 128 bytes on the wire, numbers least
// significant byte first.
struct lkAuthTicket : public lkAllocated {
    static constexpr uint32_t kSize = 128;
    // Marks a plain (not enciphered) ticket; the server writes the same.
    static constexpr uint32_t kMagic = 0x3154414Cu;

    uint32_t m_magic = 0;
    uint8_t m_byte4 = 0;
    uint32_t m_value = 0;
    uint32_t m_word9 = 0;
    uint32_t m_word13 = 0;
    uint64_t m_word17 = 0;
    uint64_t m_userId = 0;
    char m_text[64] = {};
    uint8_t m_sessionKey[24] = {};
    uint8_t m_bytes121[3] = {0x55, 0x33, 0x22};
    uint8_t m_bytes124[4] = {};

    // Reads the 128-byte layout; false (nothing changed) for a short input.
    bool read(const uint8_t* bytes, size_t length);
    // The 128-byte layout, for servers of our own and tests.
    void write(uint8_t* bytes) const;
};

// The three host names of the service's environments.
class lkEnvironmentString : public lkAllocated {
public:
    static constexpr size_t kMaxHostLength = 1023;
    static constexpr uint32_t kCount = 3;

    // Each text is cut to kMaxHostLength characters; null reads as "".
    lkEnvironmentString(const char* host0, const char* host1, const char* host2);

    // The host of index 0 to 2; "" beyond.
    const char* getHost(uint32_t index) const;

private:
    char m_hosts[kCount][kMaxHostLength + 1] = {};
};

class lkAuth : public lkAllocated {
public:
    static constexpr int32_t kNoTask = 65535;
    static constexpr size_t kReplySize = 1024;
    static constexpr size_t kRequestBufferSize = 2048;
    static constexpr size_t kURLSize = 512;

    enum State : int32_t { kIdle = 0, kPending = 1 };

    lkAuth(uint32_t titleId, const lkEnvironmentString& environment, uint16_t port);
    virtual ~lkAuth();
    lkAuth(const lkAuth&) = delete;
    lkAuth& operator=(const lkAuth&) = delete;

    // Whether a request may be sent, and the host index to send it to.
    virtual bool getEnvironment(uint32_t& index) = 0;
    // The pump: called regularly by the host; the state (1 pending, 0 done).
    virtual int32_t getStatus();
    // A finished HTTP operation; an error code, LK_AUTH_CONTINUING to go on.
    virtual int32_t handleReply() = 0;
    virtual bool isExpectedTask(uint64_t replyTask, uint64_t expectedTask);
    // Turns an enciphered client ticket into plain bytes in place.
    virtual bool decryptClientTicket(uint32_t ivSeed, uint8_t* ticket, uint32_t length);
    // Fields of a derived protocol in the reply.
    virtual bool readExtraReply(const lkJSON& reply);
    // The members of "extra_data".
    virtual bool writeRequest(lkJSONWriter& writer);
    // Extra HTTP header pairs for the request; their number.
    virtual uint32_t getExtraHeaders(lkHTTPHeader* pairs, uint32_t room);

    int32_t getErrorCode() const { return m_errorCode.load(); }
    const lkAuthInfo& getAuthInfo() const { return m_authInfo; }
    const lkAuthTicket& getAuthTicket() const { return m_authTicket; }

    // Builds and posts the request; true when it was posted.
    bool sendAuthRequest();
    // Reads the finished reply; an error code (LK_AUTH_NO_ERROR on success).
    int32_t readReply(int32_t expectedReplyTask, uint32_t expectedClientTicketSize);
    // Reads a reply text (cut to kReplySize) as if it had arrived with
    // HTTP status 200.
    int32_t readReplyText(const char* text, size_t length, int32_t expectedReplyTask, uint32_t expectedClientTicketSize);
    // Stores the code and ends the exchange.
    void setError(int32_t code);

    // What the exchange holds, for the host's diagnostics and tests.
    int32_t getState() const { return m_state.load(); }
    uint32_t getTitleId() const { return m_titleId; }
    int32_t getRequestTask() const { return m_requestTask; }
    int32_t getReplyTask() const { return m_replyTask; }
    uint32_t getVersion() const { return m_version; }
    uint32_t getIVSeed() const { return m_ivSeed; }
    uint16_t getPort() const { return m_port; }
    const lkEnvironmentString& getEnvironmentString() const { return m_environment; }
    // The posted request body (not terminated) while the exchange runs.
    const char* getRequestBody() const { return m_requestBody; }
    size_t getRequestBodyLength() const { return m_requestBodyLength; }

    // The error code for a finished HTTP operation's outcome.
    static int32_t mapHTTPOutcome(int32_t httpStatus, int32_t wrapperError);
    // The name of a wrapper status for the log.
    static const char* statusName(int32_t status);

protected:
    lkHTTPWrapper& http() { return *m_http; }
    void releaseRequestBody();
    int32_t parseReply(int32_t expectedReplyTask, uint32_t expectedClientTicketSize);

    uint32_t m_titleId;
    int32_t m_requestTask = kNoTask;
    int32_t m_replyTask = kNoTask;
    uint32_t m_version = 0;
    std::atomic<int32_t> m_state{kIdle};
    lkAuthInfo m_authInfo;
    lkAuthTicket m_authTicket;
    lkReference<lkHTTPWrapper> m_http;
    char* m_requestBody = nullptr;
    size_t m_requestBodyLength = 0;
    // One more than the wrapper may fill, so the reply is always terminated.
    char m_reply[kReplySize + 1] = {};
    std::atomic<int32_t> m_errorCode{0};
    lkEnvironmentString m_environment;
    uint16_t m_port;
    uint32_t m_ivSeed = 0;
    // This exchange has started an HTTP operation.
    std::atomic<bool> m_operationStarted{false};
};
