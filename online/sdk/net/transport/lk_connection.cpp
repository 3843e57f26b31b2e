/*
 * Supplies the base behaviour of a peer connection: its status, the peer's address and handle, and
 * the telling of listeners. The base connect, close and abort only set the status and tell nobody;
 * a derived class reports events through the two protected notify methods, which both end in
 * notifyOne. Beside the connection stand a helper that offers a received message to a list of
 * interceptors and the running counters for traffic and round trips.
 */
#include "online/sdk/net/transport/lk_connection.h"

lkConnectionListener::~lkConnectionListener() = default;

void lkConnectionListener::onConnect(const lkReference<lkConnection>&) {}
void lkConnectionListener::onConnectFailed(const lkReference<lkConnection>&) {}
void lkConnectionListener::onDisconnect(const lkReference<lkConnection>&) {}

// A listener that overrides only onDisconnect and onConnect sees a restart as the end of one
// session and then the start of the next, in that order. Overriding this method replaces both
// calls.
void lkConnectionListener::onReconnect(const lkReference<lkConnection>& connection) {
    // Each call gets a reference of its own.
    {
        lkReference<lkConnection> own(connection);
        onDisconnect(own);
    }
    lkReference<lkConnection> own(connection);
    onConnect(own);
}

lkDispatchInterceptor::~lkDispatchInterceptor() = default;

// An interceptor that does not override this lets late messages go on to the next one in the list.
bool lkDispatchInterceptor::interceptLateMessage(const lkDispatchedMessage&) { return false; }

bool lkDispatchInterceptor::offer(const lkArray<lkDispatchInterceptor*>& interceptors,
                                  const lkDispatchedMessage& message, bool late) {
    // Size and data are read again on every step: an interceptor may add or
    // remove interceptors while it is offered the message.
    for (uint32_t i = 0; i < interceptors.getSize(); ++i) {
        lkDispatchInterceptor* interceptor = interceptors.getData()[i];
        if (!interceptor) continue;
        const bool taken = late ? interceptor->interceptLateMessage(message) : interceptor->interceptMessage(message);
        if (taken) return true;
    }
    return false;
}

lkConnectionStats::lkConnectionStats()
    : bytesSent(0),
      bytesReceived(0),
      avgSentSize(0),
      avgReceivedSize(0),
      maxSentSize(0),
      minSentSize(0xFFFFFFFFu),
      maxReceivedSize(0),
      minReceivedSize(0xFFFFFFFFu),
      packetsSent(0),
      packetsReceived(0),
      maxRoundTrip(0.0f),
      minRoundTrip(0.0f),
      lastRoundTrip(0.0f) {}

namespace {

// An average of 0 stands for no sample yet, so the first size is taken whole instead of being
// halved. Sizes 100, 300, 100 give averages 100, 200, 150, with maximum 300 and minimum 100. The
// minimum starts at 0xFFFFFFFF so that the first sample always replaces it.
void addSize(uint32_t size, uint32_t& average, uint32_t& maximum, uint32_t& minimum) {
    if (size >= maximum) maximum = size;
    if (size <= minimum) minimum = size;
    // The running figure halves the distance to each new sample; the sum
    // wraps in 32 bits like every other counter here.
    average = average == 0 ? size : static_cast<uint32_t>(average + size) / 2u;
}

}  // namespace

void lkConnectionStats::addSentPacketSize(uint32_t size) { addSize(size, avgSentSize, maxSentSize, minSentSize); }

void lkConnectionStats::addReceivedPacketSize(uint32_t size) {
    addSize(size, avgReceivedSize, maxReceivedSize, minReceivedSize);
}

void lkConnectionStats::addRoundTrip(float seconds) {
    // Both bounds at 0 mean no sample yet, and the first one seeds them. Without this the minimum
    // would stay at 0, since no positive time is below it. Samples 0.2 then 0.1 leave maximum 0.2,
    // minimum 0.1 and last 0.1.
    if (maxRoundTrip == 0.0f && minRoundTrip == 0.0f) {
        maxRoundTrip = seconds;
        minRoundTrip = seconds;
    }
    if (seconds > maxRoundTrip) maxRoundTrip = seconds;
    if (seconds < minRoundTrip) minRoundTrip = seconds;
    lastRoundTrip = seconds;
}

lkConnection::lkConnection(const lkReference<lkCommonAddr>& commonAddr)
    : commonAddr(commonAddr), status(LK_CONNECTION_INITIAL) {}

// The common address stays null until a derived class calls setCommonAddr, so users of
// getCommonAddr must expect null.
lkConnection::lkConnection() : status(LK_CONNECTION_INITIAL) {}

lkConnection::~lkConnection() {
    listeners.clear();
    addrHandle = nullptr;
    commonAddr = nullptr;
}

lkConnectionStatus lkConnection::getStatus() const { return status; }

bool lkConnection::connect() {
    status = LK_CONNECTION_CONNECTING;
    return true;
}

void lkConnection::close() { status = LK_CONNECTION_DISCONNECTING; }

void lkConnection::abort() { status = LK_CONNECTION_DISCONNECTED; }

void lkConnection::getCommonAddr(lkReference<lkCommonAddr>& out) const { out = commonAddr; }

void lkConnection::setAddrHandle(const lkReference<lkAddrHandle>& handle) { addrHandle = handle; }

void lkConnection::addListener(lkConnectionListener* listener) { listeners.append(listener); }

void lkConnection::removeListener(lkConnectionListener* listener) { listeners.remove(listener); }

void lkConnection::notifyOne(lkConnectionListener* listener, Notification what) {
    // The reference keeps this connection alive through the call, whatever
    // the listener lets go of.
    lkReference<lkConnection> self(this);
    switch (what) {
        case NOTIFY_CONNECT: listener->onConnect(self); break;
        case NOTIFY_CONNECT_FAILED: listener->onConnectFailed(self); break;
        case NOTIFY_DISCONNECT: listener->onDisconnect(self); break;
        case NOTIFY_RECONNECT: listener->onReconnect(self); break;
    }
}

void lkConnection::notifyListeners(Notification what) {
    // No reference is taken without listeners: the registry builds
    // throw-away connections on the stack.
    if (listeners.isEmpty()) return;
    // Held across the whole loop: the reference in notifyOne ends with each call, and the loop
    // reads the list again after it, when a listener may have dropped the last outside reference.
    lkReference<lkConnection> keep(this);
    for (uint32_t i = 0; i < listeners.getSize(); ++i) notifyOne(listeners.getData()[i], what);
}

void lkConnection::notifyRegisteredListeners(Notification what) {
    if (listeners.isEmpty()) return;
    lkReference<lkConnection> keep(this);
    // The copy fixes who can be told: a listener added during the pass waits for the next
    // notification, and one entered twice is told twice.
    const lkArray<lkConnectionListener*> snapshot(listeners);
    for (lkConnectionListener* listener : snapshot) {
        bool registered = false;
        // Only pointer values are compared, so a listener that an earlier call removed and
        // destroyed is never touched.
        for (lkConnectionListener* current : listeners)
            if (current == listener) registered = true;
        if (registered) notifyOne(listener, what);
    }
}
