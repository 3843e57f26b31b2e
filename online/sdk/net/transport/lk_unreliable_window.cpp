/*
 * Queues unreliable data chunks for sending and sorts received ones into newer and late. A chunk
 * gets its number only as a packet takes it; on the receiving side the highest number delivered so
 * far picks the list. Resetting returns both sides to matching starts: next number 0, last
 * delivered -1.
 */
#include "online/sdk/net/transport/lk_unreliable_window.h"

#include "online/sdk/net/transport/lk_packet.h"

lkUnreliableSendWindow::lkUnreliableSendWindow() : nextSequence(0) {}

lkUnreliableSendWindow::~lkUnreliableSendWindow() = default;

void lkUnreliableSendWindow::add(const lkReference<lkDataChunk>& chunk) {
    if (chunk) pending.append(chunk);
}

void lkUnreliableSendWindow::writeTo(lkPacket& packet) {
    while (lkReference<lkDataChunk>* front = pending.getFront()) {
        // A refused chunk stays at the front and gets the same number again.
        (*front)->setSequenceNumber(nextSequence);
        if (!packet.addChunk(*front)) return;
        nextSequence = static_cast<uint16_t>(nextSequence + 1);
        pending.remove(pending.getHead());
    }
}

void lkUnreliableSendWindow::reset() {
    nextSequence = 0;
    pending.clear();
}

lkUnreliableReceiveWindow::lkUnreliableReceiveWindow() : lastSequence(-1) {}

lkUnreliableReceiveWindow::~lkUnreliableReceiveWindow() {
    late.clear();
    inOrder.clear();
}

bool lkUnreliableReceiveWindow::add(const lkReference<lkDataChunk>& chunk, bool acceptLate) {
    if (!chunk) return true;
    // Widening the 16-bit number against the last delivered one lets the comparison hold when the
    // sender wraps from 65535 to 0. A duplicate is not greater, so it takes the late path.
    const int32_t widened = lkSequenceNumber::extend(lastSequence.get(), chunk->getSequenceNumber(), 16);
    if (widened > lastSequence.get()) {
        // Numbers skipped by loss are never waited for.
        inOrder.append(chunk);
        lastSequence.set(widened);
    } else if (acceptLate) {
        late.append(chunk);
    }
    return true;
}

void lkUnreliableReceiveWindow::takeInOrder(lkReference<lkDataChunk>& out) {
    out = nullptr;
    inOrder.takeFront(out);
}

void lkUnreliableReceiveWindow::takeLate(lkReference<lkDataChunk>& out) {
    out = nullptr;
    late.takeFront(out);
}

void lkUnreliableReceiveWindow::reset() {
    lastSequence.set(-1);
    late.clear();
    inOrder.clear();
}
