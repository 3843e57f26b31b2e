#include "online/sdk/net/transport/lk_loopback_connection.h"

#include "online/sdk/foundation/lk_bit_buffer.h"

lkLoopbackConnection::lkLoopbackConnection(const lkReference<lkCommonAddr>& commonAddr)
    : lkConnection(commonAddr) {}

lkLoopbackConnection::~lkLoopbackConnection() { queue.clear(); }

bool lkLoopbackConnection::processPacket(const uint8_t*, uint32_t) { return true; }

bool lkLoopbackConnection::send(const lkReference<lkMessage>& message, bool) {
    if (!message) return false;
    // The receiver reads the very object the sender wrote: start it after
    // the marker bit.
    lkReference<lkBitBuffer> bits;
    message->getBitBuffer(bits);
    bits->setReadPosition(1);
    queue.append(message);
    return true;
}

bool lkLoopbackConnection::getMessage(lkReference<lkMessage>& out) { return queue.takeFront(out); }

bool lkLoopbackConnection::getLateMessage(lkReference<lkMessage>&) { return false; }

uint32_t lkLoopbackConnection::getDataToSend(uint8_t*, uint32_t) { return 0; }

void lkLoopbackConnection::update() {
    // A listener may let go of the last reference to this connection while
    // it is told; the status is set after the calls.
    lkReference<lkConnection> keep;
    if (!getListeners().isEmpty()) keep = this;
    const lkConnectionStatus now = getStatus();
    if (now == LK_CONNECTION_DISCONNECTING) {
        notifyListeners(NOTIFY_DISCONNECT);
        setStatus(LK_CONNECTION_DISCONNECTED);
    } else if (now == LK_CONNECTION_CONNECTING) {
        notifyListeners(NOTIFY_CONNECT);
        setStatus(LK_CONNECTION_CONNECTED);
    }
}
