/*
 * Passes microphone samples to engine events that take them as audio input. Feed pushes each block
 * into the ring of every registered capture, and SampleCallback later drains the ring of the
 * capture whose playing id the engine names. A capture is listed in the registry from Start to
 * Stop; the registry keeps plain pointers and owns none of them, so a capture must be stopped
 * before it is destroyed. Locks are taken in one order: s_creationLock, then s_registryLock, then
 * a capture's m_mutex.
 */
#include "audio/capture.h"

#include "core/log/log.h"
#include "platform/sound/sound_engine.h"

#include <algorithm>
#include <cmath>

namespace {

CMicrophoneCaptureRegistry* s_registry = nullptr;
bool s_disabled = false;
CMutex s_registryLock;  // lives for the whole run
CMutex s_creationLock;

}  // namespace

// ---- captures ---------------------------------------------------------------

CMicrophoneCapture::CMicrophoneCapture(u32 gameObject, u32 eventId) : m_uGameObject(gameObject), m_uEventId(eventId) {}

// Registering comes first, so a full registry costs no event; when the engine then refuses the
// event, the slot is handed back. A second Start on a running capture returns false and changes
// nothing.
bool CMicrophoneCapture::Start() {
    CMicrophoneCaptureRegistry* reg = CMicrophoneCaptureRegistry::Get();
    u32 slot;
    if (m_bRunning || !reg || !reg->Register(this, slot)) return false;
    const Snd::PlayingId id = Snd::PostEvent(m_uEventId, m_uGameObject);
    if (!id) {
        reg->Unregister(this);
        return false;
    }
    m_uPlayingId.store(id);
    m_bRunning = true;
    return true;
}

void CMicrophoneCapture::Stop() {
    if (!m_bRunning) return;
    // Unregister takes the registry lock, so once it returns no callback or Feed is still inside
    // this capture, and none can find it again.
    if (CMicrophoneCaptureRegistry* reg = CMicrophoneCaptureRegistry::Get()) reg->Unregister(this);
    Snd::StopPlayingId(m_uPlayingId.exchange(0));
    m_bRunning = false;
}

void CMicrophoneCapture::Push(const f32* mono, u32 frames, u64 firstFrame) {
    CScopedLock hold(m_mutex);
    for (u32 i = 0; i < frames; ++i) {
        if (m_uCount == kRingSamples) {  // full: the oldest goes
            m_uRead = (m_uRead + 1) % kRingSamples;
            --m_uCount;
        }
        // Read position plus count is the write position: with m_uRead 3070 and m_uCount 5 the
        // sample lands at 3075 % 3072 = 3.
        m_afRing[(m_uRead + m_uCount) % kRingSamples] = mono[i];
        ++m_uCount;
    }
    m_uClock.store(firstFrame + frames, std::memory_order_release);
}

void CMicrophoneCapture::Fill(Snd::SAudioBuffer& b) {
    CScopedLock hold(m_mutex);
    const u32 n = std::min(b.uMaxFrames, m_uCount);
    for (u32 i = 0; i < n; ++i) b.pData[i] = m_afRing[(m_uRead + i) % kRingSamples];
    m_uRead = (m_uRead + n) % kRingSamples;
    m_uCount -= n;
    b.uValidFrames = n;
}

void CMicrophoneCapture::Format(Snd::SAudioFormat& format) {
    format.uChannels = 1;
    m_uFormatRate = format.uSampleRate;
}

u32 CMicrophoneCapture::Buffered() {
    CScopedLock hold(m_mutex);
    return m_uCount;
}

void CLatencyCapture::Push(const f32* mono, u32 frames, u64 firstFrame) {
    CMicrophoneCapture::Push(mono, frames, firstFrame);
    // The capture runs at the engine's rate, which need not be 48 kHz.
    const u32 rate = Snd::GetSampleRate();
    // A tenth of a second in frames: 4800 at 48000, 4410 at 44100. m_uQuiet stops counting there
    // and starts at ~0, so a loud first sample is an onset too.
    const u32 window = (rate ? rate : 48000u) / 10;
    CScopedLock hold(m_mutex);
    for (u32 i = 0; i < frames; ++i) {
        if (std::fabs(mono[i]) >= 0.05f) {
            // A loud sample after a tenth of a second of quiet starts an onset.
            if (m_uQuiet >= window && m_uOnsets < kMaxOnsets) m_auOnsets[m_uOnsets++] = firstFrame + i;
            m_uQuiet = 0;
        } else if (m_uQuiet < window) {
            ++m_uQuiet;
        }
    }
}

u64 CLatencyCapture::FirstOnsetFrom(u64 frame) {
    CScopedLock hold(m_mutex);
    // Onsets are stored in the order they were heard, so the first match is the earliest.
    for (u32 i = 0; i < m_uOnsets; ++i)
        if (m_auOnsets[i] >= frame) return m_auOnsets[i];
    return ~u64(0);
}

// ---- registry ---------------------------------------------------------------

CMicrophoneCaptureRegistry::CMicrophoneCaptureRegistry() {
    // m_auIds is a stack of slot ids: positions from m_uUsed up hold the free ones. With 0, 1 and
    // 2 taken, giving 0 back writes it at position 2, and the next Register takes it from there.
    for (u32 i = 0; i < kSlots; ++i) {
        m_aSlots[i].uId = i;
        m_auIds[i] = i;
    }
}

CMutex& CMicrophoneCaptureRegistry::Lock() { return s_registryLock; }

bool CMicrophoneCaptureRegistry::Create() {
    CScopedLock hold(s_creationLock);
    if (!s_registry) {
        CScopedLock reg(s_registryLock);
        s_registry = new CMicrophoneCaptureRegistry;
        s_disabled = false;
    }
    return true;
}

void CMicrophoneCaptureRegistry::Destroy() {
    CScopedLock hold(s_creationLock);
    // Taking the registry lock waits for a running callback or Feed to finish before the registry
    // is freed; later ones find s_registry null and leave.
    CScopedLock reg(s_registryLock);
    if (!s_registry) return;
    s_disabled = true;
    s_registry->m_uIdCount = 0;
    s_registry->m_uSlotCount = 0;
    delete s_registry;
    s_registry = nullptr;
}

CMicrophoneCaptureRegistry* CMicrophoneCaptureRegistry::Get() {
    CScopedLock reg(s_registryLock);
    return s_disabled ? nullptr : s_registry;
}

bool CMicrophoneCaptureRegistry::Register(CMicrophoneCapture* capture, u32& slot) {
    CScopedLock hold(s_registryLock);
    if (!capture) return false;
    // A capture listed twice would be pushed each block twice and fill its ring with repeated
    // samples.
    for (SEntry* e = m_pHead; e; e = e->pNext)
        if (e->pOwner == capture) return false;
    if (m_uUsed >= kSlots) {
        Log::Print(1, "Audio", "microphone capture refused: all %u capture slots are in use", kSlots);
        return false;
    }
    const u32 id = m_auIds[m_uUsed++];
    SEntry& e = m_aSlots[id];
    e.uInUse = 1;
    e.pOwner = capture;
    e.pNext = nullptr;
    e.pPrev = m_pTail;
    if (m_pTail) m_pTail->pNext = &e;
    else m_pHead = &e;
    m_pTail = &e;
    slot = id;
    return true;
}

bool CMicrophoneCaptureRegistry::Unregister(CMicrophoneCapture* capture) {
    CScopedLock hold(s_registryLock);
    SEntry* e = m_pHead;
    while (e && e->pOwner != capture) e = e->pNext;
    if (!e) return false;
    if (e->pPrev) e->pPrev->pNext = e->pNext;
    else m_pHead = e->pNext;
    if (e->pNext) e->pNext->pPrev = e->pPrev;
    else m_pTail = e->pPrev;
    e->pNext = e->pPrev = nullptr;
    m_auIds[--m_uUsed] = e->uId;
    e->uInUse = 0;
    return true;
}

void CMicrophoneCaptureRegistry::SampleCallback(Snd::PlayingId id, Snd::SAudioBuffer& b) {
    CScopedLock hold(s_registryLock);
    // Set first, so an id with no capture yields a buffer of pure silence. With 512 frames asked
    // for and 300 in the ring, 300 count as valid and frames 300 to 511 are zeroed.
    b.uValidFrames = 0;
    if (s_registry && !s_disabled)
        for (SEntry* e = s_registry->m_pHead; e; e = e->pNext)
            if (e->pOwner->GetPlayingId() == id) {
                e->pOwner->Fill(b);
                break;
            }
    b.uValidFrames = std::min(b.uValidFrames, b.uMaxFrames);
    std::fill(b.pData + b.uValidFrames, b.pData + b.uMaxFrames, 0.0f);
}

void CMicrophoneCaptureRegistry::FormatCallback(Snd::PlayingId id, Snd::SAudioFormat& format) {
    CScopedLock hold(s_registryLock);
    if (!s_registry || s_disabled) return;
    for (SEntry* e = s_registry->m_pHead; e; e = e->pNext)
        if (e->pOwner->GetPlayingId() == id) {
            e->pOwner->Format(format);
            return;
        }
}

void CMicrophoneCaptureRegistry::Feed(void*, const f32* mono, u32 frames, u64 firstFrame) {
    CScopedLock hold(s_registryLock);
    if (!s_registry || s_disabled) return;
    for (SEntry* e = s_registry->m_pHead; e; e = e->pNext) e->pOwner->Push(mono, frames, firstFrame);
}
