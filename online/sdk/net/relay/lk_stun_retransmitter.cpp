#include "online/sdk/net/relay/lk_stun_retransmitter.h"

#include "online/sdk/platform/lk_platform.h"

#include <cstring>

lkStunRetransmitter::lkStunRetransmitter(lkSocket* socket) : m_socket(socket) {}

lkStunRetransmitter::~lkStunRetransmitter() { m_overflow.clear(); }

int32_t lkStunRetransmitter::send(const lkAddr& destination, const void* bytes, uint32_t length,
                                  uint64_t transaction) {
    if (!bytes || length == 0 || length > lkStunPendingRequest::kCopySize) return LK_NET_MSG_TOO_LARGE;
    lkStunPendingRequest* request = &m_embedded;
    if (m_embedded.inUse) {
        m_overflow.append(lkStunPendingRequest());
        request = &m_overflow.getTail()->value;
    }
    request->inUse = 1;
    request->destination = destination;
    request->length = length;
    request->transaction = transaction;
    std::memcpy(request->datagram, bytes, length);
    request->timeout = kFirstTimeout;
    request->retransmissions = 0;
    request->stopwatch.start();
    return m_socket->sendTo(request->destination, request->datagram, request->length);
}

int32_t lkStunRetransmitter::sendTo(const lkAddr& destination, const void* bytes, uint32_t length) {
    return m_socket->sendTo(destination, bytes, length);
}

int32_t lkStunRetransmitter::receiveFrom(lkAddr& source, void* buffer, uint32_t size) {
    return m_socket->receiveFrom(source, buffer, size);
}

void lkStunRetransmitter::transmit(lkStunPendingRequest& request) {
    // A lost resend is like a lost datagram: the next time-out covers it.
    (void)m_socket->sendTo(request.destination, request.datagram, request.length);
}

bool lkStunRetransmitter::step(lkStunPendingRequest& request) {
    if (request.stopwatch.getElapsedTimeInSeconds() < request.timeout) return false;
    if (request.retransmissions >= kMaxRetransmissions) return true;
    ++request.retransmissions;
    request.stopwatch.start();
    request.timeout = request.retransmissions == kMaxRetransmissions ? kLastTimeout : request.timeout * 2.0f;
    transmit(request);
    return false;
}

void lkStunRetransmitter::pump() {
    if (m_embedded.inUse && step(m_embedded)) m_embedded.inUse = 0;
    for (List::Node* node = m_overflow.getHead(); node;) {
        if (step(node->value)) node = m_overflow.remove(node);
        else node = node->next;
    }
}

void lkStunRetransmitter::complete(uint64_t transaction) {
    if (m_embedded.transaction == transaction) {
        m_embedded.inUse = 0;
        return;
    }
    for (List::Node* node = m_overflow.getHead(); node; node = node->next) {
        if (node->value.transaction == transaction) {
            m_overflow.remove(node);
            return;
        }
    }
}

bool lkStunRetransmitter::isPending(uint64_t transaction) const {
    if (m_embedded.inUse && m_embedded.transaction == transaction) return true;
    for (List::Node* node = m_overflow.getHead(); node; node = node->next)
        if (node->value.transaction == transaction) return true;
    return false;
}
