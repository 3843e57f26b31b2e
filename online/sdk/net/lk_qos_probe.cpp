#include "online/sdk/net/lk_qos_probe.h"

#include "online/sdk/foundation/lk_byte_packer.h"
#include "online/sdk/foundation/lk_socket.h"

#include <cstdint>

namespace {

// One tick's worth of the rate in bytes, as the credit counts it: 409.
uint32_t CreditIncrement(uint32_t rate) {
    return uint32_t(float(rate / 8) * lkQoSProbe::kCreditTick);
}

}  // namespace

uint32_t lkQoSMeasureBandwidth(uint32_t length, float gapSeconds) {
    if (!(gapSeconds > 0.0f)) return lkQoSReply::kUnmeasured;
    const float bits = float(uint64_t(length) * 8u + lkQoSProbe::kHeaderBytes * 8u);
    const float perSecond = bits / gapSeconds;
    // A gap of a few microseconds can give more than 32 bits hold; the
    // conversion of such a float would be undefined.
    if (!(perSecond < 4294967296.0f)) return lkQoSReply::kUnmeasured;
    return uint32_t(perSecond);
}

// ---- send credit -----------------------------------------------------------

void lkSendCredit::reset() {
    m_credit = 0;
    m_used = false;
}

void lkSendCredit::refill(uint32_t increment) {
    const int32_t step = int32_t(increment);
    const int32_t q = step != 0 ? m_credit / step : 2;
    if (q <= 1 && !(m_credit >= 1 && !m_used)) m_credit += step;
    m_used = false;
}

bool lkSendCredit::hasCredit(uint32_t) const { return m_credit > 0; }

void lkSendCredit::consume(uint32_t amount) {
    m_credit -= int32_t(amount);
    m_used = true;
}

// ---- the probe ---------------------------------------------------------------

uint32_t lkQoSTargetHasher::hash(const lkReference<lkCommonAddr>& key) const {
    // The identity of the set: the low four bytes of its address.
    const uint32_t low = uint32_t(reinterpret_cast<uintptr_t>(key.get()));
    uint8_t bytes[4];
    lkStoreUInt32LE(bytes, low);
    return lkHashBytes(bytes, sizeof bytes);
}

lkQoSProbe::lkQoSProbe() = default;

lkQoSProbe::~lkQoSProbe() {
    m_socket = nullptr;
    m_natTravClient = nullptr;
    m_sendCredit = nullptr;
    // The members free the rest; no listener hears of it.
}

bool lkQoSProbe::init(lkSocket* socket, lkNATTravClient* natTravClient, lkSendCredit* sendCredit) {
    if (m_status != LK_QOS_PROBE_UNINITIALISED || !socket || !natTravClient || !sendCredit) return false;
    m_rate = kRate;
    m_socket = socket;
    m_natTravClient = natTravClient;
    m_sendCredit = sendCredit;
    m_nextProbeId = 0;
    m_listenerIds.clear();
    m_listenerStats.clear();
    m_answering = 0;
    m_requestsPerCycle = kRequestsPerCycle;
    m_requestInterval = kRequestInterval;
    m_pairWindow = kPairWindow;
    m_responderTableLimit = kResponderTableLimit;
    m_pairMode = false;

    m_creditTick.start();
    m_sendCredit->reset();
    m_sendCredit->refill(CreditIncrement(m_rate));
    m_status = LK_QOS_PROBE_INITIALISED;
    return true;
}

bool lkQoSProbe::quit() {
    if (m_status == LK_QOS_PROBE_UNINITIALISED) return false;
    clear();
    m_status = LK_QOS_PROBE_UNINITIALISED;
    m_socket = nullptr;
    m_natTravClient = nullptr;
    m_sendCredit = nullptr;
    return true;
}

void lkQoSProbe::clear() {
    if (m_waiting.getCount() != 0) {
        lkArray<lkReference<lkCommonAddr>> targets;
        for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) targets.append(it.key());
        // The client reports each cancellation back through onNATTravFailed,
        // which tells the waiting probes' listeners and drops the entry.
        for (const lkReference<lkCommonAddr>& target : targets) m_natTravClient->cancel(target);
    }
    m_outstanding.clear();
    m_waiting.clear();
}

bool lkQoSProbe::startProbe(const lkReference<lkCommonAddr>& target, const lkSecurityId& securityId,
                            lkQoSProbeListener* listener, uint32_t cycles) {
    if (m_status != LK_QOS_PROBE_INITIALISED || !target || !listener) return false;
    const lkReference<lkCommonAddr> key = target;  // the caller's reference may go inside the call
    lkQoSProbeRecord record;
    record.target = key;
    record.securityId = securityId;
    record.listener = listener;
    record.cyclesWanted = cycles;

    lkArray<lkQoSProbeRecord>* list = m_waiting.find(key);
    if (list) {
        // An entry means our traversal of the target is still to report:
        // the record joins it. Asking again would only take the client's
        // one place for a second listener.
        list->append(record);
        return true;
    }
    m_waiting.insert(key, lkArray<lkQoSProbeRecord>());
    list = m_waiting.find(key);
    list->append(record);
    // Queued first: a target reached before is reported inside the call.
    if (m_natTravClient->startTraversal(key, this)) return true;

    // Refused without a report: nothing would ever end this probe, so take
    // it back (it is still the last of its list).
    if ((list = m_waiting.find(key)) != nullptr && list->getSize() != 0) {
        list->removeAt(list->getSize() - 1);
        if (list->isEmpty()) m_waiting.remove(key);
    }
    return false;
}

void lkQoSProbe::pump() {
    if (m_status != LK_QOS_PROBE_INITIALISED) return;

    if (m_creditTick.getElapsedTimeInSeconds() > kCreditTick) {
        m_sendCredit->refill(CreditIncrement(m_rate));
        m_creditTick.start();
    }

    if (m_outstanding.getCount() != 0 && m_sendCredit->hasCredit(0)) {
        lkArray<uint32_t> failed;
        bool stop = false;
        for (auto it = m_outstanding.begin(); it != m_outstanding.end(); ++it) {
            if (!m_sendCredit->hasCredit(0) || stop) break;
            lkQoSProbeRecord& record = it.value();
            if (record.sent != 0 && record.lastSend.getElapsedTimeInSeconds() <= m_requestInterval) continue;
            if (record.sent < m_requestsPerCycle)
                sendRequest(record, it.key(), stop);
            else
                failed.append(it.key());
        }
        for (uint32_t id : failed) {
            // Out of the table before the listener runs, so that it may start
            // or end probes from inside the call.
            lkQoSProbeRecord record;
            if (!m_outstanding.remove(id, record)) continue;
            record.listener->onQoSProbeFailed(record.target);
        }
    }

    // A listener may have quit the probe above.
    if (m_status == LK_QOS_PROBE_INITIALISED) pumpResponder();
}

void lkQoSProbe::sendRequest(lkQoSProbeRecord& record, uint32_t probeId, bool& stop) {
    const uint32_t listenerId = lkLoadUInt32LE(record.securityId.getBytes());
    lkQoSRequest request(listenerId, probeId);
    if (record.cyclesWanted != 0 && record.cyclesDone == record.cyclesWanted - 1) request.setDataFlag(1);

    uint8_t buffer[kBufferSize];
    uint32_t length = 0;
    if (!request.serialize(buffer, sizeof buffer, 0, length)) {
        stop = true;
        return;
    }
    const uint32_t copies = m_pairMode ? 2u : 1u;
    const uint32_t cost = copies * (length + kHeaderBytes);
    if (!m_sendCredit->hasCredit(cost)) {
        stop = true;
        return;
    }
    for (uint32_t i = 0; i < copies; ++i)
        if (m_socket->sendTo(record.reachedAddr, buffer, length) < 0) break;
    // Charged and counted even when a send failed: it is not retried.
    record.sent += 1;
    record.lastSend.start();
    m_sendCredit->consume(cost);
}

void lkQoSProbe::onNATTravSucceeded(const lkReference<lkCommonAddr>& target, const lkAddr& reached) {
    const lkReference<lkCommonAddr> key = target;
    const lkAddr reachedAddr = reached;
    lkArray<lkQoSProbeRecord> records;
    if (!m_waiting.remove(key, records)) return;
    for (lkQoSProbeRecord& record : records) {
        record.reachedAddr = reachedAddr;
        m_outstanding.insert(takeProbeId(), record);
    }
}

void lkQoSProbe::onNATTravFailed(const lkReference<lkCommonAddr>& target) {
    const lkReference<lkCommonAddr> key = target;
    lkArray<lkQoSProbeRecord> records;
    // Taken out first: a listener that starts a new probe of the target
    // gets an entry of its own.
    if (!m_waiting.remove(key, records)) return;
    for (const lkQoSProbeRecord& record : records) record.listener->onQoSProbeFailed(record.target);
}

bool lkQoSProbe::acceptPacket(lkSocket*, const lkAddr& source, const uint8_t* bytes, uint32_t length,
                              uint8_t firstByte) {
    if (m_status != LK_QOS_PROBE_INITIALISED) return false;
    if (firstByte < LK_QOS_FIRST_TYPE || firstByte > LK_QOS_LAST_TYPE) return false;
    uint32_t end = 0;
    if (firstByte == LK_QOS_REPLY) {
        lkQoSReply reply;
        if (!reply.deserialize(bytes, length, 0, end) || end != length) return false;
        return handleReply(reply, source, length);
    }
    if (firstByte == LK_QOS_REQUEST) {
        lkQoSRequest request;
        if (!request.deserialize(bytes, length, 0, end) || end != length) return false;
        return handleRequest(request, source, length);
    }
    return false;
}

bool lkQoSProbe::handleReply(const lkQoSReply& reply, const lkAddr& source, uint32_t length) {
    const uint32_t needed = m_pairMode ? 2u : 1u;
    if (m_status == LK_QOS_PROBE_UNINITIALISED) return false;
    lkQoSProbeRecord* record = m_outstanding.find(reply.getProbeId());
    if (!record || record->reachedAddr != source) return false;

    record->replies += 1;
    const float rtt = reply.getRoundTripTime();
    if (record->rttMinimum == lkQoSProbeRecord::kNoRoundTrip || record->rttMinimum > rtt) record->rttMinimum = rtt;
    record->rttSum += rtt;
    if (record->replies < needed) {
        record->firstReply.start();
        return true;
    }
    lkQoSProbeRecord finished;
    m_outstanding.remove(reply.getProbeId(), finished);
    completeCycle(reply, finished, length);
    return true;
}

void lkQoSProbe::completeCycle(const lkQoSReply& reply, lkQoSProbeRecord& record, uint32_t length) {
    const uint32_t needed = m_pairMode ? 2u : 1u;
    record.cyclesDone += 1;
    const float gap = record.firstReply.getElapsedTimeInSeconds();
    const uint32_t measured =
        (gap != 0.0f && m_pairMode) ? lkQoSMeasureBandwidth(length, gap) : lkQoSReply::kUnmeasured;
    record.downstreamSum += measured;
    record.upstreamSum += reply.getBandwidth();

    if (record.cyclesDone < record.cyclesWanted) {
        record.sent = 0;
        record.replies = 0;
        record.lastSend.reset();
        record.firstReply.reset();
        m_outstanding.insert(takeProbeId(), record);
        return;
    }

    lkQoSProbeResult result;
    result.target = record.target;
    result.reachedAddr = record.reachedAddr;
    result.averageRtt = record.rttSum / float(needed * record.cyclesDone);
    result.data = reply.getData();
    result.dataLength = reply.getDataLength();
    result.statusFlag = uint8_t(reply.getStatus() ^ 1u);
    if (m_pairMode) {
        result.downstreamBandwidth = record.downstreamSum / record.cyclesDone;
        result.upstreamBandwidth = record.upstreamSum / record.cyclesDone;
    } else {
        result.downstreamBandwidth = lkQoSReply::kUnmeasured;
        result.upstreamBandwidth = lkQoSReply::kUnmeasured;
    }
    result.minimumRtt = record.rttMinimum;
    record.listener->onQoSProbeSucceeded(result);
}

// ---- the responder -------------------------------------------------------------

bool lkQoSProbe::addListenerId(uint32_t listenerId) {
    if (isListening(listenerId)) return false;
    m_listenerIds.append(listenerId);
    lkQoSListenerStats stats;
    stats.listenerId = listenerId;
    m_listenerStats.append(stats);
    return true;
}

const lkQoSListenerStats* lkQoSProbe::getListenerStats(uint32_t listenerId) const {
    for (const lkQoSListenerStats& stats : m_listenerStats)
        if (stats.listenerId == listenerId) return &stats;
    return nullptr;
}

lkQoSListenerStats* lkQoSProbe::findStats(uint32_t listenerId) {
    for (lkQoSListenerStats& stats : m_listenerStats)
        if (stats.listenerId == listenerId) return &stats;
    return nullptr;
}

bool lkQoSProbe::isListening(uint32_t listenerId) const {
    for (uint32_t id : m_listenerIds)
        if (id == listenerId) return true;
    return false;
}

void lkQoSProbe::countRequest(uint32_t listenerId, uint8_t dataFlag) {
    lkQoSListenerStats* stats = findStats(listenerId);
    if (!stats) return;
    if (dataFlag == 1)
        stats->dataRequests += 1;
    else
        stats->plainRequests += 1;
}

void lkQoSProbe::countReply(uint32_t listenerId, uint8_t dataFlag) {
    lkQoSListenerStats* stats = findStats(listenerId);
    if (!stats) return;
    if (dataFlag != 0) {
        stats->dataReplies += 1;
        stats->dataBytes += m_replyTemplate.getDataLength();
    } else {
        stats->plainReplies += 1;
    }
}

bool lkQoSProbe::handleRequest(const lkQoSRequest& request, const lkAddr& source, uint32_t length) {
    const bool tracked = trackRequest(request, source, length);
    if (m_answering == 0) return true;
    if (m_status == LK_QOS_PROBE_UNINITIALISED) return false;
    if (m_sendCredit->hasCredit(0) && isListening(request.getListenerId()) && !m_pairMode) {
        lkQoSResponderRecord record;
        record.probeId = request.getProbeId();
        record.timeStamp = request.getSendTime();
        record.dataFlag = request.getDataFlag();
        record.listenerId = request.getListenerId();
        const bool sent = sendReply(source, record);
        countRequest(request.getListenerId(), request.getDataFlag());
        return sent;
    }
    return tracked;
}

bool lkQoSProbe::trackRequest(const lkQoSRequest& request, const lkAddr& source, uint32_t length) {
    if (m_answering == 0 || m_status == LK_QOS_PROBE_UNINITIALISED || !m_pairMode ||
        !isListening(request.getListenerId()))
        return false;
    const uint32_t key = source.getHash();
    if (lkQoSResponderRecord* record = m_responders.find(key)) {
        if (record->complete) return false;
        record->secondArrival.start();
        countRequest(request.getListenerId(), request.getDataFlag());
        record->bandwidth = lkQoSMeasureBandwidth(length, record->firstArrival.getElapsedTimeInSeconds());
        record->complete = true;
        record->dataFlag = request.getDataFlag();
        return true;
    }
    if (m_responders.getCount() < m_responderTableLimit) {
        lkQoSResponderRecord record;
        record.firstArrival.start();
        countRequest(request.getListenerId(), request.getDataFlag());
        record.requesterAddr = source;
        record.listenerId = request.getListenerId();
        record.probeId = request.getProbeId();
        record.timeStamp = request.getSendTime();
        record.dataFlag = 0;
        m_responders.insert(key, record);
        return true;
    }
    if (lkQoSListenerStats* stats = findStats(request.getListenerId())) stats->refusedRequests += 1;
    return false;
}

bool lkQoSProbe::sendReply(const lkAddr& destination, const lkQoSResponderRecord& record) {
    m_replyTemplate.setProbeId(record.probeId);
    m_replyTemplate.setTimeStamp(record.timeStamp);
    m_replyTemplate.setBandwidth(record.bandwidth);
    m_replyTemplate.setHoldTime(record.firstArrival.getElapsedTimeInSeconds());
    m_replyTemplate.setDataFlag(record.dataFlag);

    uint8_t first[kBufferSize];
    uint8_t second[kBufferSize];
    uint32_t firstLength = 0;
    uint32_t secondLength = 0;
    if (!m_replyTemplate.serialize(first, sizeof first, 0, firstLength)) return false;
    if (m_pairMode) {
        m_replyTemplate.setHoldTime(record.secondArrival.getElapsedTimeInSeconds());
        if (!m_replyTemplate.serialize(second, sizeof second, 0, secondLength)) return false;
    }
    const uint32_t total = firstLength + secondLength;
    if (!m_sendCredit->hasCredit(total)) return false;

    countReply(record.listenerId, record.dataFlag);
    int32_t result = m_socket->sendTo(destination, first, firstLength);
    if (m_pairMode && result >= 1) {
        countReply(record.listenerId, record.dataFlag);
        result = m_socket->sendTo(destination, second, secondLength);
    }
    if (result < 1) return false;
    // Replies are charged their own length only.
    m_sendCredit->consume(total);
    return true;
}

void lkQoSProbe::pumpResponder() {
    lkArray<uint32_t> finished;
    for (auto it = m_responders.begin(); it != m_responders.end(); ++it) {
        const lkQoSResponderRecord& record = it.value();
        if (record.firstArrival.getElapsedTimeInSeconds() > m_pairWindow || !record.complete) {
            finished.append(it.key());
        } else if (!m_sendCredit->hasCredit(0)) {
            continue;  // waits for credit until the window passes
        } else if (m_pairMode) {
            sendReply(record.requesterAddr, record);
            finished.append(it.key());
        }
    }
    for (uint32_t key : finished) m_responders.remove(key);
}
