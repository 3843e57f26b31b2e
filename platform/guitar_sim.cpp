/*
 * Queues guitar reports and hands them to the installed sink, normally on a thread of their own.
 * Send copies the bytes into a ring buffer under m_lock and wakes the thread; Deliver empties the
 * ring and calls the sink with that lock released. m_uSent and m_uDelivered count the two ends,
 * and WaitDelivered blocks until the second reaches the first. Install the sink before reports are
 * sent, as g_sink is read without a lock.
 */
#include "platform/guitar_sim.h"

#include <cstring>
#include <ctime>

namespace {
GuitarSim::SReportSink g_sink;
}

void GuitarSim::SetReportSink(const SReportSink& sink) { g_sink = sink; }

GuitarSim::SReport GuitarSim::SReport::Make(u16 buttons, u8 hat, u8 extra, u8 strum, u8 whammy, u8 tilt) {
    SReport r;
    // Buttons 0x0120 become the bytes 0x20, 0x01. Bytes not set in this function keep their zero.
    r.m_aBytes[0] = u8(buttons & 0xFF);
    r.m_aBytes[1] = u8(buttons >> 8);
    r.m_aBytes[2] = hat;
    r.m_aBytes[3] = extra;
    r.m_aBytes[4] = strum;
    r.m_aBytes[6] = whammy;
    r.m_aBytes[19] = tilt;
    return r;
}

CGuitarSim::CGuitarSim(u32 slot) : m_uSlot(slot), m_thread("GuitarSim") {
    pthread_mutex_init(&m_doneMutex, nullptr);
    pthread_cond_init(&m_doneCond, nullptr);
    m_thread.SetCallback(Delegate<void()>(this, &CGuitarSim::Deliver));
    // Started last, since Deliver uses the mutex and condition made above.
    m_thread.Start();
}

CGuitarSim::~CGuitarSim() {
    // The thread stops first, because Deliver locks m_doneMutex and signals m_doneCond.
    m_thread.Shutdown();
    pthread_cond_destroy(&m_doneCond);
    pthread_mutex_destroy(&m_doneMutex);
}

void CGuitarSim::Attach() {
    if (g_sink.setConnected) g_sink.setConnected(1, i32(m_uSlot));
}
void CGuitarSim::Detach() {
    if (g_sink.setConnected) g_sink.setConnected(0, i32(m_uSlot));
}

bool CGuitarSim::Send(const u8* bytes, u32 length) {
    if (length > sizeof(SEntry::m_aBytes) || (length && !bytes)) return false;
    {
        CScopedLock lock(m_lock);
        if (m_uCount == kQueueCapacity) return false;
        // With the head at 62 and 3 entries waiting, the new one goes to (62 + 3) % 64 = 1.
        SEntry& e = m_aQueue[(m_uHead + m_uCount) % kQueueCapacity];
        if (length) std::memcpy(e.m_aBytes, bytes, length);
        e.m_uLength = length;
        ++m_uCount;
        ++m_uSent;
    }
    // Without its thread (the system could not make it) the sender
    // delivers: a waiter would otherwise wait for ever.
    if (m_thread.GetStartError() != 0)
        Deliver();
    else
        m_thread.Wake();
    return true;
}

void CGuitarSim::Deliver() {
    for (;;) {
        SEntry e;
        {
            CScopedLock lock(m_lock);
            if (m_uCount == 0) break;
            e = m_aQueue[m_uHead];
            m_uHead = (m_uHead + 1) % kQueueCapacity;
            --m_uCount;
        }
        // Only the entry's own bytes are handed over, as the transport would.
        if (!g_sink.receiveReport || !g_sink.receiveReport(e.m_aBytes, e.m_uLength, i32(m_uSlot)))
            m_uRefused.fetch_add(1, std::memory_order_acq_rel);
        // Refused reports count as delivered too. Raising the count under m_doneMutex keeps a
        // waiter from missing the broadcast between its test and its wait.
        pthread_mutex_lock(&m_doneMutex);
        m_uDelivered.fetch_add(1, std::memory_order_acq_rel);
        pthread_cond_broadcast(&m_doneCond);
        pthread_mutex_unlock(&m_doneMutex);
    }
}

void CGuitarSim::WaitDelivered() {
    u64 target;
    {
        CScopedLock lock(m_lock);
        target = m_uSent;
    }
    pthread_mutex_lock(&m_doneMutex);
    while (m_uDelivered.load(std::memory_order_acquire) < target) {
        // A generous guard: a thread that never delivers fails the caller's
        // checks instead of hanging it.
        timespec deadline{};
        clock_gettime(CLOCK_REALTIME, &deadline);
        // Each wake-up sets a new deadline, so the limit is ten seconds without a signal, not ten
        // for the whole wait.
        deadline.tv_sec += 10;
        if (pthread_cond_timedwait(&m_doneCond, &m_doneMutex, &deadline) != 0) break;
    }
    pthread_mutex_unlock(&m_doneMutex);
}
