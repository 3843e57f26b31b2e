#pragma once
// A simulated Bluetooth guitar: the guitar side of the platform layer until
// the Bluetooth transport exists. Reports are 20-byte values exactly as the
// guitar's input characteristic delivers them; a thread of its own stores
// them into the slot's status record, as the Bluetooth callbacks would.
#include "core/base/types.h"
#include "core/thread/lock.h"
#include "core/thread/thread.h"

#include <atomic>
#include <cstddef>

namespace GuitarSim {
constexpr u32 kReportLength = 20;

// Where the simulated guitar's reports and connections go: the input
// subsystem's guitar status records, which install themselves here (the
// platform layer sits below input). Unset, reports are refused.
struct SReportSink {
    bool (*receiveReport)(const u8* bytes, size_t length, i32 slot) = nullptr;
    void (*setConnected)(u32 connected, i32 slot) = nullptr;
};
void SetReportSink(const SReportSink& sink);

struct SReport {
    u8 m_aBytes[kReportLength] = {0, 0, 8, 0, 0x80};  // centred hat, strum bar at rest

    // Button word (bytes 0-1, low byte first), hat, extra buttons, strum
    // byte, whammy and tilt.
    static SReport Make(u16 buttons, u8 hat = 8, u8 extra = 0, u8 strum = 0x80, u8 whammy = 0, u8 tilt = 0);
};
}  // namespace GuitarSim

class CGuitarSim {
public:
    static constexpr u32 kQueueCapacity = 64;

    // slot: the guitar slot (0 or 1) the reports are stored into.
    explicit CGuitarSim(u32 slot);
    ~CGuitarSim();
    CGuitarSim(const CGuitarSim&) = delete;
    CGuitarSim& operator=(const CGuitarSim&) = delete;

    // The guitar takes or leaves its slot.
    void Attach();
    void Detach();

    // Hands one report of length bytes to the delivery thread; false when
    // the queue is full or the report is longer than a queue entry.
    bool Send(const u8* bytes, u32 length);
    bool Send(const GuitarSim::SReport& report) { return Send(report.m_aBytes, GuitarSim::kReportLength); }
    // Waits until every report sent so far has been stored.
    void WaitDelivered();

    u64 GetDelivered() const { return m_uDelivered.load(std::memory_order_acquire); }
    u64 GetRefused() const { return m_uRefused.load(std::memory_order_acquire); }
    u32 GetSlot() const { return m_uSlot; }

private:
    struct SEntry {
        u8 m_aBytes[32];
        u32 m_uLength;
    };
    void Deliver();

    u32 m_uSlot;
    CSignalThread m_thread;
    CMutex m_lock;
    SEntry m_aQueue[kQueueCapacity];
    u32 m_uHead = 0;
    u32 m_uCount = 0;
    u64 m_uSent = 0;
    std::atomic<u64> m_uDelivered{0};
    std::atomic<u64> m_uRefused{0};
    pthread_mutex_t m_doneMutex;
    pthread_cond_t m_doneCond;
};
