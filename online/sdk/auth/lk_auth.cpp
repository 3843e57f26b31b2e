#include "online/sdk/auth/lk_auth.h"

#include "online/sdk/foundation/lk_base64.h"
#include "online/sdk/foundation/lk_byte_packer.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/foundation/lk_random.h"
#include "online/sdk/http/lk_http_wrapper.h"
#include "online/sdk/json/lk_json.h"
#include "online/sdk/lobby/lk_lobby_error_code.h"

#include <cstring>

namespace {

// Longest ticket text the reply may carry.
constexpr size_t kMaxTicketText = 204;

uint64_t LoadU64(const uint8_t* in) { return lkLoadUInt64LE(in); }

void StoreU64(uint8_t* out, uint64_t value) {
    lkStoreUInt32LE(out, uint32_t(value));
    lkStoreUInt32LE(out + 4, uint32_t(value >> 32));
}

} // namespace

// --- lkAuthTicket ---

bool lkAuthTicket::read(const uint8_t* bytes, size_t length) {
    if (!bytes || length < kSize) return false;
    m_magic = lkLoadUInt32LE(bytes);
    m_byte4 = bytes[4];
    m_value = lkLoadUInt32LE(bytes + 5);
    m_word9 = lkLoadUInt32LE(bytes + 9);
    m_word13 = lkLoadUInt32LE(bytes + 13);
    m_word17 = LoadU64(bytes + 17);
    m_userId = LoadU64(bytes + 25);
    std::memcpy(m_text, bytes + 33, sizeof m_text);
    std::memcpy(m_sessionKey, bytes + 97, sizeof m_sessionKey);
    std::memcpy(m_bytes121, bytes + 121, sizeof m_bytes121);
    std::memcpy(m_bytes124, bytes + 124, sizeof m_bytes124);
    return true;
}

void lkAuthTicket::write(uint8_t* bytes) const {
    lkStoreUInt32LE(bytes, m_magic);
    bytes[4] = m_byte4;
    lkStoreUInt32LE(bytes + 5, m_value);
    lkStoreUInt32LE(bytes + 9, m_word9);
    lkStoreUInt32LE(bytes + 13, m_word13);
    StoreU64(bytes + 17, m_word17);
    StoreU64(bytes + 25, m_userId);
    std::memcpy(bytes + 33, m_text, sizeof m_text);
    std::memcpy(bytes + 97, m_sessionKey, sizeof m_sessionKey);
    std::memcpy(bytes + 121, m_bytes121, sizeof m_bytes121);
    std::memcpy(bytes + 124, m_bytes124, sizeof m_bytes124);
}

// --- lkEnvironmentString ---

lkEnvironmentString::lkEnvironmentString(const char* host0, const char* host1, const char* host2) {
    const char* hosts[kCount] = {host0, host1, host2};
    for (uint32_t i = 0; i < kCount; ++i) {
        if (!hosts[i]) continue;
        const size_t length = strnlen(hosts[i], kMaxHostLength);
        std::memcpy(m_hosts[i], hosts[i], length);
        m_hosts[i][length] = '\0';
    }
}

const char* lkEnvironmentString::getHost(uint32_t index) const { return index < kCount ? m_hosts[index] : ""; }

// --- lkAuth ---

lkAuth::lkAuth(uint32_t titleId, const lkEnvironmentString& environment, uint16_t port)
    : m_titleId(titleId), m_http(new lkHTTPWrapper()), m_environment(environment), m_port(port) {}

lkAuth::~lkAuth() {
    releaseRequestBody();
    if (m_http) {
        // A transfer still running writes into this object.
        m_http->abortOperation();
        m_http->stopWorker();
    }
    m_http.reset();
}

void lkAuth::releaseRequestBody() {
    lkDeallocate(m_requestBody);
    m_requestBody = nullptr;
    m_requestBodyLength = 0;
}

const char* lkAuth::statusName(int32_t status) {
    static const char* const kNames[] = {"LK_EMPTY", "LK_PENDING", "LK_DONE", "LK_FAILED", "LK_TIMED_OUT", "LK_FAILED_TO_START"};
    return status >= 0 && status < 6 ? kNames[status] : "Unknown";
}

int32_t lkAuth::mapHTTPOutcome(int32_t httpStatus, int32_t wrapperError) {
    switch (httpStatus) {
    case 200:
        return LK_AUTH_NO_ERROR;
    case 400:
    case 403:
    case 404:
        return LK_AUTH_BAD_REQUEST;
    case 503:
    case 0: {
        // The wrapper's codes: 1 TLS connect failure, 2 unresolved host,
        // 4 failed connection.
        switch (wrapperError) {
        case 1:
            return LK_AUTH_SSL_CERTIFICATE_ERROR;
        case 2:
            return LK_AUTH_DNS_RESOLUTION_ERROR;
        case 3:
            return LK_AUTH_PLATFORM_TOKEN_RETRIEVAL_ERROR;
        case 4:
            return LK_AUTH_SERVER_UNAVAILABLE_ERROR;
        default:
            // With a 503 the server answered, so it is unavailable; without
            // any status nothing more is known.
            return httpStatus == 503 ? LK_AUTH_SERVER_UNAVAILABLE_ERROR : LK_AUTH_UNKNOWN_ERROR;
        }
    }
    default:
        return LK_AUTH_UNKNOWN_ERROR;
    }
}

void lkAuth::setError(int32_t code) {
    m_errorCode.store(code);
    m_state.store(kIdle);
}

int32_t lkAuth::getStatus() {
    if (m_state.load() != kPending) return m_state.load();
    // Until this exchange has started an HTTP operation the wrapper's status
    // is the last exchange's.
    if (!m_operationStarted.load()) return kPending;
    const int32_t status = m_http->getStatus();
    if (status == 0 || status == 1) return kPending;
    int32_t code;
    if (status == 2) {
        code = handleReply();
        if (code == LK_AUTH_CONTINUING) return m_state.load();
    } else {
        lkLogMessage("auth: HTTP operation ended with %s", statusName(status));
        code = mapHTTPOutcome(m_http->getHTTPStatusCode(), m_http->getErrorCode());
    }
    m_errorCode.store(code);
    m_state.store(kIdle);
    m_http->stopWorker();
    releaseRequestBody();
    return kIdle;
}

bool lkAuth::isExpectedTask(uint64_t replyTask, uint64_t expectedTask) { return replyTask == expectedTask; }

bool lkAuth::decryptClientTicket(uint32_t /*ivSeed*/, uint8_t* /*ticket*/, uint32_t /*length*/) { return true; }

bool lkAuth::readExtraReply(const lkJSON& /*reply*/) { return true; }

bool lkAuth::writeRequest(lkJSONWriter& writer) { return writer.addUInt64("version", m_version, true); }

uint32_t lkAuth::getExtraHeaders(lkHTTPHeader* /*pairs*/, uint32_t /*room*/) { return 0; }

bool lkAuth::sendAuthRequest() {
    uint32_t index = 0;
    if (!getEnvironment(index)) {
        lkLogMessage("auth: no environment");
        m_errorCode.store(LK_AUTH_ENVIRONMENT_ERROR);
        return false;
    }
    m_ivSeed = lkRandom::getInstance().nextUInt32();

    char outer[kRequestBufferSize];
    char inner[kRequestBufferSize];
    lkJSONWriter outerWriter(outer, sizeof outer);
    lkJSONWriter innerWriter(inner, sizeof inner);
    const bool built = outerWriter.beginObject() &&
                       outerWriter.addUInt64("auth_task", uint64_t(uint32_t(m_requestTask)), true) &&
                       outerWriter.addUInt64("iv_seed", m_ivSeed, true) &&
                       outerWriter.addUInt64("title_id", m_titleId, true) && innerWriter.beginObject() &&
                       writeRequest(innerWriter) && innerWriter.endObject() && innerWriter.isComplete() &&
                       outerWriter.addString("extra_data", inner) && outerWriter.endObject() &&
                       outerWriter.isComplete();
    if (!built) {
        lkLogMessage("auth: request could not be built");
        m_errorCode.store(LK_AUTH_JSON_FORMAT_ERROR);
        return false;
    }

    releaseRequestBody();
    m_requestBodyLength = outerWriter.getLength();
    m_requestBody = static_cast<char*>(lkAllocate(m_requestBodyLength + 1));
    std::memcpy(m_requestBody, outer, m_requestBodyLength + 1);

    char url[kURLSize];
    const int urlLength = lkSnprintf(url, sizeof url, "http://%s:%d/auth/", m_environment.getHost(index), int(m_port));
    if (urlLength < 0 || size_t(urlLength) >= sizeof url) {
        // A cut URL would post to some other place.
        lkLogMessage("auth: host name too long");
        m_errorCode.store(LK_START_TASK_FAILED);
        return false;
    }

    const uint64_t transactionId = lkRandom::getInstance().nextUInt64();
    lkHTTPHeader headers[1] = {};
    uint32_t headerCount = getExtraHeaders(headers, 1);
    if (headerCount > 1) headerCount = 1;

    std::memset(m_reply, 0, sizeof m_reply);
    const int32_t status = m_http->httpPost(url, m_requestBody, uint32_t(m_requestBodyLength), m_reply, uint32_t(kReplySize),
                                            nullptr, "application/json", transactionId, headers, headerCount);
    // A quick worker may have finished already; the pump reads the outcome.
    if (status == 1 || status == 2 || status == 3) {
        m_operationStarted.store(true);
        m_state.store(kPending);
        return true;
    }
    lkLogMessage("auth: request could not be started (%d)", status);
    m_errorCode.store(LK_START_TASK_FAILED);
    return false;
}

int32_t lkAuth::readReply(int32_t expectedReplyTask, uint32_t expectedClientTicketSize) {
    const int32_t httpStatus = m_http->getHTTPStatusCode();
    if (httpStatus != 200) return mapHTTPOutcome(httpStatus, m_http->getErrorCode());
    return parseReply(expectedReplyTask, expectedClientTicketSize);
}

int32_t lkAuth::readReplyText(const char* text, size_t length, int32_t expectedReplyTask, uint32_t expectedClientTicketSize) {
    std::memset(m_reply, 0, sizeof m_reply);
    if (text) std::memcpy(m_reply, text, length < kReplySize ? length : kReplySize);
    return parseReply(expectedReplyTask, expectedClientTicketSize);
}

int32_t lkAuth::parseReply(int32_t expectedReplyTask, uint32_t expectedClientTicketSize) {
    // The buffer keeps one zero past what the wrapper may write.
    m_reply[kReplySize] = '\0';
    lkJSON reply;
    if (!reply.parse(m_reply) || !reply.isObject()) return LK_AUTH_JSON_FORMAT_ERROR;

    uint64_t replyTask = 0;
    if (!reply.getUInt64("auth_task", replyTask) || !isExpectedTask(replyTask, uint64_t(int64_t(expectedReplyTask)))) {
        return LK_AUTH_REPLY_CONTENT_ERROR;
    }
    m_replyTask = int32_t(replyTask);

    uint64_t code = 0;
    if (!reply.getUInt64("code", code)) return LK_AUTH_REPLY_CONTENT_ERROR;
    if (code != LK_AUTH_NO_ERROR) return int32_t(code);

    uint64_t ivSeed = 0;
    char clientText[kMaxTicketText + 1];
    char serverText[kMaxTicketText + 1];
    if (!reply.getUInt64("iv_seed", ivSeed) || !reply.getString("client_ticket", clientText, sizeof clientText) ||
        !reply.getString("server_ticket", serverText, sizeof serverText)) {
        return LK_AUTH_REPLY_CONTENT_ERROR;
    }

    if (expectedClientTicketSize != lkAuthTicket::kSize) return LK_AUTH_REPLY_CONTENT_ERROR;
    uint8_t clientTicket[lkAuthTicket::kSize];
    if (lkBase64::decode(clientText, std::strlen(clientText), clientTicket, sizeof clientTicket) != expectedClientTicketSize) {
        return LK_AUTH_REPLY_CONTENT_ERROR;
    }
    if (lkBase64::decode(serverText, std::strlen(serverText), m_authInfo.m_ticket, sizeof m_authInfo.m_ticket) !=
        sizeof m_authInfo.m_ticket) {
        return LK_AUTH_REPLY_CONTENT_ERROR;
    }
    if (!readExtraReply(reply)) return LK_AUTH_REPLY_CONTENT_ERROR;

    if (lkLoadUInt32LE(clientTicket) != lkAuthTicket::kMagic &&
        !decryptClientTicket(uint32_t(ivSeed), clientTicket, sizeof clientTicket)) {
        return LK_AUTH_REPLY_CONTENT_ERROR;
    }
    m_authTicket.read(clientTicket, sizeof clientTicket);
    if (m_authTicket.m_magic != lkAuthTicket::kMagic) {
        return replyTask == 11 || replyTask == 13 ? LK_AUTH_INCORRECT_PASSWORD : LK_AUTH_TICKET_DECRYPTION_ERROR;
    }

    m_authInfo.m_word0 = m_authTicket.m_value;
    m_authInfo.m_word1 = uint32_t(ivSeed);
    std::memcpy(m_authInfo.m_key, m_authTicket.m_sessionKey, sizeof m_authInfo.m_key);
    return LK_AUTH_NO_ERROR;
}
