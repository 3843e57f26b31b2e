#pragma once
// Microphone captures: each runs an engine event whose input source it
// fills from its ring of microphone samples. The registry keeps the running
// ones (eight at most) for the engine's audio-input callbacks.
#include "core/thread/lock.h"
#include "platform/sound/sound_types.h"

#include <atomic>

class CMicrophoneCapture {
public:
    static constexpr u32 kRingSamples = 3072;

    CMicrophoneCapture(u32 gameObject, u32 eventId);
    virtual ~CMicrophoneCapture() = default;  // the mutex goes with the object
    CMicrophoneCapture(const CMicrophoneCapture&) = delete;
    CMicrophoneCapture& operator=(const CMicrophoneCapture&) = delete;

    // Registers and posts the capture's event; false when either fails.
    bool Start();
    void Stop();
    bool IsRunning() const { return m_bRunning; }
    Snd::PlayingId GetPlayingId() const { return m_uPlayingId.load(); }
    void SetPlayingId(Snd::PlayingId id) { m_uPlayingId.store(id); }
    u32 GetGameObject() const { return m_uGameObject; }
    u32 GetEventId() const { return m_uEventId; }

    // Microphone samples in (firstFrame: the capture clock of the first).
    virtual void Push(const f32* mono, u32 frames, u64 firstFrame);
    // The engine's buffer out: what the ring holds, at most the buffer.
    virtual void Fill(Snd::SAudioBuffer& buffer);
    virtual void Format(Snd::SAudioFormat& format);

    // Read by the latency analysis while the mixer pushes.
    u64 GetClock() const { return m_uClock.load(std::memory_order_acquire); }
    u32 Buffered();

protected:
    std::atomic<u64> m_uClock{0};  // microphone frames seen
    f32 m_afRing[kRingSamples] = {};
    u32 m_uRead = 0, m_uCount = 0;
    CMutex m_mutex;
    u32 m_uGameObject;
    u32 m_uEventId;
    std::atomic<Snd::PlayingId> m_uPlayingId{0};
    bool m_bRunning = false;
    u32 m_uFormatRate = 0;
};

// Notes where loud onsets begin, in capture frames, for the latency analysis.
class CLatencyCapture : public CMicrophoneCapture {
public:
    static constexpr u32 kMaxOnsets = 16;
    CLatencyCapture(u32 gameObject, u32 eventId) : CMicrophoneCapture(gameObject, eventId) {}
    void Push(const f32* mono, u32 frames, u64 firstFrame) override;
    // The first onset at or after frame, or ~0.
    u64 FirstOnsetFrom(u64 frame);

private:
    u64 m_auOnsets[kMaxOnsets] = {};
    u32 m_uOnsets = 0;
    u32 m_uQuiet = ~0u;  // frames since the last loud sample (quiet before any sound)
};

class CMicrophoneCaptureRegistry {
public:
    static constexpr u32 kSlots = 8;
    struct SEntry {
        SEntry* pNext = nullptr;
        SEntry* pPrev = nullptr;
        u32 uInUse = 0;
        u32 uId = 0;
        CMicrophoneCapture* pOwner = nullptr;
    };

    CMicrophoneCaptureRegistry();

    // The singleton: made by the audio layer's start, freed by its stop.
    static bool Create();
    static void Destroy();
    static CMicrophoneCaptureRegistry* Get();
    static CMutex& Lock();

    // Under the lock: false for a capture already in, or with all slots taken.
    bool Register(CMicrophoneCapture* capture, u32& slot);
    bool Unregister(CMicrophoneCapture* capture);

    // The engine's audio-input callbacks.
    static void SampleCallback(Snd::PlayingId id, Snd::SAudioBuffer& buffer);
    static void FormatCallback(Snd::PlayingId id, Snd::SAudioFormat& format);
    // The microphone's samples, to every running capture.
    static void Feed(void* cookie, const f32* mono, u32 frames, u64 firstFrame);

    u32 GetUsed() const { return m_uUsed; }
    u32 GetIdAt(u32 position) const { return m_auIds[position]; }
    const SEntry* GetHead() const { return m_pHead; }
    const SEntry& GetSlot(u32 i) const { return m_aSlots[i]; }
    u32 GetIdCount() const { return m_uIdCount; }
    u32 GetSlotCount() const { return m_uSlotCount; }

private:
    u32 m_uUsed = 0;
    u32 m_auIds[kSlots];
    u32 m_uIdCount = kSlots;
    SEntry m_aSlots[kSlots];
    u32 m_uSlotCount = kSlots;
    SEntry* m_pHead = nullptr;
    SEntry* m_pTail = nullptr;
};
