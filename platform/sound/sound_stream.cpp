/*
 * Carries a file from the I/O hook to the mixer in two halves that run on different threads. The
 * I/O side, through ServiceIO, finishes the open, fills m_cache block by block and prepares a
 * decoder in m_opened. The mixer's side, through Pump, takes that decoder, carries out a pending
 * seek and decodes into the ring, which MixInto and Skip drain. The halves meet in a few atomics
 * (size known, bytes cached, decoder ready, failed) and a condition variable that wakes a waiting
 * Pump. Close frees both sides' state, so neither may still be running.
 */
#include "platform/sound/sound_stream.h"

#include <SoundTouch.h>
#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <samplerate.h>
#include <sndfile.h>

namespace Snd {
namespace {

sf_count_t VioLength(void* self) { return static_cast<CStream*>(self)->VioSize(); }
sf_count_t VioSeekFn(sf_count_t offset, int whence, void* self) { return static_cast<CStream*>(self)->VioSeek(offset, whence); }
sf_count_t VioReadFn(void* dst, sf_count_t count, void* self) { return static_cast<CStream*>(self)->VioRead(dst, count); }
sf_count_t VioWriteFn(const void*, sf_count_t, void*) { return 0; }
sf_count_t VioTellFn(void* self) { return static_cast<CStream*>(self)->VioTell(); }
// The entries stand in libsndfile's order: length, seek, read, write, tell.
SF_VIRTUAL_IO s_vio = {VioLength, VioSeekFn, VioReadFn, VioWriteFn, VioTellFn};

// The decoder never reads past what is cached: it waits for this much
// ahead of its position, or for the whole file.
constexpr u64 kDecodeMargin = 32 * 1024;

}  // namespace

// All working buffers are sized here, so decoding does not grow them. m_raw has room for 8
// channels, the most OpenDecoder accepts; m_resampled and m_stretched hold 4128 stereo frames
// each.
CStream::CStream(IIOHook* hook, u32 outRate) : m_pHook(hook), m_uOutRate(outRate) {
    m_ring.resize(size_t(kRingFrames) * 2);
    m_raw.resize(size_t(kChunkFrames) * 8);
    m_stereo.resize(size_t(kChunkFrames) * 2);
    m_resampled.resize(size_t(kChunkFrames) * 2 * 8 + 64);
    m_stretched.resize(size_t(kChunkFrames) * 2 * 8 + 64);
}

CStream::~CStream() { Close(); }

// Answers false so that callers can return it directly. Nothing clears the flag again, and a Pump
// waiting for bytes wakes and gives up.
bool CStream::Fail() {
    m_bFailed = true;
    NotifyIO();
    return false;
}

// The state Pump waits on is changed before this takes the lock. A waiter therefore sees the
// change when it tests its condition, or is already asleep and gets the notify.
void CStream::NotifyIO() {
    std::lock_guard<std::mutex> hold(m_ioLock);
    m_ioCv.notify_all();
}

// Once a file is fully cached its decoder has been tried in the same call, since the amount
// OpenDecoder waits for never exceeds the file's size.
bool CStream::ServiceIO(u32 waitMs) {
    if (!m_bHookOpen || m_bFailed) return false;
    PumpIO(waitMs);
    if (!m_bDecoderTried && m_bSized && !m_bFailed) OpenDecoder();
    return m_bHookOpen && !m_bFailed && (!m_bSized || m_uCached < u64(m_desc.iFileSize));
}

bool CStream::Open(const char* fileName) {
    if (!m_pHook || !fileName) return Fail();
    bool sync = false;
    return AfterOpen(m_pHook->Open(fileName, OPEN_READ, m_desc, sync), sync);
}

bool CStream::Open(u32 fileId) {
    if (!m_pHook) return Fail();
    bool sync = false;
    return AfterOpen(m_pHook->Open(fileId, OPEN_READ, m_desc, sync), sync);
}

// A synchronous open knows its size now; otherwise PumpIO polls for it. An empty file fails with
// m_bHookOpen set, so Close still returns the descriptor.
bool CStream::AfterOpen(Result r, bool sync) {
    if (r != RESULT_SUCCESS) {
        m_desc = SFileDesc();
        return Fail();
    }
    m_bHookOpen = true;
    if (sync) {
        if (m_desc.iFileSize <= 0) return Fail();
        m_bSized = true;
        m_cache.resize(size_t(m_desc.iFileSize));
    }
    return true;
}

void CStream::FreeDecoder(SNDFILE*& file, SRC_STATE*& resampler, std::unique_ptr<soundtouch::SoundTouch>& stretch) {
    if (file) sf_close(file);
    file = nullptr;
    if (resampler) src_delete(resampler);
    resampler = nullptr;
    stretch.reset();
}

void CStream::Close() {
    // The I/O thread no longer services this stream: a decoder it opened
    // and the mixer did not take yet is ours to free.
    FreeDecoder(m_pFile, m_pResampler, m_pStretch);
    FreeDecoder(m_opened.pFile, m_opened.pResampler, m_opened.pStretch);
    if (m_bHookOpen && m_pHook) {
        // The read in flight writes into m_cache, so it is waited for before the descriptor closes
        // and the cache can go away.
        if (m_transfer.eState == SIOTransfer::PENDING) m_pHook->Update(m_desc, m_transfer, 0xFFFFFFFFu);
        m_pHook->Close(m_desc);
    }
    m_bHookOpen = false;
}

bool CStream::CloseWhenIdle() {
    if (m_bHookOpen && m_pHook && m_transfer.eState == SIOTransfer::PENDING) {
        // A zero wait only collects a finished read; the caller tries again later.
        m_pHook->Update(m_desc, m_transfer, 0);
        if (m_transfer.eState == SIOTransfer::PENDING) return false;
    }
    Close();
    return true;
}

i64 CStream::VioRead(void* dst, i64 count) {
    const i64 left = i64(m_uCached) - m_iVioPos;
    // The position may lie past the cached bytes, which makes left negative: with 65536 cached and
    // the position at 70000 it is -4464, and 0 bytes are given. The decoder would take that for
    // the end of the file, which is why Decode and DoSeek wait for bytes first.
    const i64 n = std::clamp<i64>(std::min(count, left), 0, count);
    if (n > 0) std::memcpy(dst, m_cache.data() + m_iVioPos, size_t(n));
    m_iVioPos += n;
    return n;
}

// Bounded by the file's size, not by what is cached, so the decoder can seek to the end before
// those bytes arrive.
i64 CStream::VioSeek(i64 offset, int whence) {
    i64 base = whence == SEEK_CUR ? m_iVioPos : whence == SEEK_END ? m_desc.iFileSize : 0;
    m_iVioPos = std::clamp<i64>(base + offset, 0, m_desc.iFileSize);
    return m_iVioPos;
}

// Moves the I/O on by one step: finish the open, collect the read in flight, start the next. At
// most one read is in flight.
void CStream::PumpIO(u32 waitMs) {
    if (!m_bHookOpen || m_bFailed) return;
    if (!m_bSized) {
        const Result r = m_pHook->Poll(m_desc, waitMs);
        if (r == RESULT_PENDING) return;
        if (r != RESULT_SUCCESS || m_desc.iFileSize <= 0) {
            if (r != RESULT_SUCCESS) m_bHookOpen = false;  // the hook gave the descriptor back
            Fail();
            return;
        }
        // Sized once for the whole file, before m_bSized is set. Reads write through pointers into
        // this buffer, so it must not be resized later.
        m_cache.resize(size_t(m_desc.iFileSize));
        m_bSized = true;
        NotifyIO();
    }
    if (m_transfer.eState == SIOTransfer::PENDING) {
        m_pHook->Update(m_desc, m_transfer, waitMs);
        if (m_transfer.eState == SIOTransfer::PENDING) return;
    }
    if (m_transfer.eState == SIOTransfer::DONE) {
        // Raised only after the bytes are in place, because the mixer's side reads the cache up to
        // this count.
        m_uCached += m_transfer.uTransferred;
        m_transfer.eState = SIOTransfer::IDLE;
        // A read that brings nothing before the end counts as a failure.
        if (m_transfer.uTransferred == 0 && m_uCached < u64(m_desc.iFileSize)) Fail();
        NotifyIO();
    } else if (m_transfer.eState == SIOTransfer::FAILED) {
        Fail();
        return;
    }
    if (m_transfer.eState == SIOTransfer::IDLE && m_uCached < u64(m_desc.iFileSize)) {
        m_transfer.pBuffer = m_cache.data() + m_uCached;
        m_transfer.uOffset = m_uCached;
        // A 150000-byte file takes reads of 65536, 65536 and 18928 bytes when each is filled;
        // after a short one the next starts where it stopped.
        m_transfer.uSize = u32(std::min<u64>(kReadBlock, u64(m_desc.iFileSize) - m_uCached));
        m_transfer.uTransferred = 0;
        if (m_pHook->Read(m_desc, m_transfer) == RESULT_FAIL) Fail();
    }
}

bool CStream::OpenDecoder() {
    const u64 size = u64(m_desc.iFileSize);
    // Waits for 65536 bytes, or the whole of a smaller file. Leaving before m_bDecoderTried is set
    // lets ServiceIO try again.
    if (m_uCached < std::min<u64>(size, 2 * kDecodeMargin)) return false;
    m_bDecoderTried = true;
    SOpened& d = m_opened;
    SF_INFO info{};
    // The mixer's side reads through the virtual file only once it has
    // taken the decoder, so the position is the I/O side's until then.
    m_iVioPos = 0;
    d.pFile = sf_open_virtual(&s_vio, SFM_READ, &info, this);
    if (!d.pFile) return Fail();
    // More than 8 channels would overrun m_raw. The open file stays in m_opened, where Close frees
    // it.
    if (info.channels < 1 || info.channels > 8 || info.samplerate < 1000 || info.samplerate > 384000) return Fail();
    d.uSourceRate = u32(info.samplerate);
    d.uChannels = u32(info.channels);
    d.uLength = info.frames > 0 ? u64(info.frames) : 0;
    if (d.uSourceRate != m_uOutRate) {
        int err = 0;
        // Two channels, since Decode folds to stereo before resampling.
        d.pResampler = src_new(SRC_SINC_FASTEST, 2, &err);
        if (!d.pResampler) return Fail();
    }
    d.pStretch = std::make_unique<soundtouch::SoundTouch>();
    d.pStretch->setSampleRate(m_uOutRate);
    d.pStretch->setChannels(2);
    // Pairs with the acquire load in Pump: whoever sees true also sees all of m_opened. From here
    // on m_opened and m_iVioPos belong to the mixer's side.
    m_bDecoderReady.store(true, std::memory_order_release);
    NotifyIO();
    return true;
}

void CStream::TakeDecoder() {
    SOpened& d = m_opened;
    m_pFile = d.pFile;
    m_pResampler = d.pResampler;
    m_pStretch = std::move(d.pStretch);
    // Cleared so that Close does not free the same decoder twice.
    d.pFile = nullptr;
    d.pResampler = nullptr;
    m_uSourceRate = d.uSourceRate;
    m_uChannels = d.uChannels;
    m_uLength = d.uLength;
    // The tempo is the mixer side's: set while the decoder was opening, it
    // holds from the first frame.
    m_pStretch->setTempo(m_fTempo);
}

// Frames that do not fit are dropped, so Decode keeps each batch within the room left. The mask
// wraps the index because kRingFrames is a power of two: read 16000 plus count 1000 lands at 616.
void CStream::Push(const f32* stereo, u32 frames) {
    for (u32 i = 0; i < frames && m_uRingCount < kRingFrames; ++i) {
        const u32 at = (m_uRingRead + m_uRingCount) & (kRingFrames - 1);
        m_ring[2 * at] = stereo[2 * i];
        m_ring[2 * at + 1] = stereo[2 * i + 1];
        ++m_uRingCount;
    }
}

void CStream::DoSeek() {
    const u64 size = u64(m_desc.iFileSize);
    // Frame 48000 at 48000 Hz becomes 44100 in a 44100 Hz file. The product is 128 bits wide so
    // that it cannot overflow.
    const u64 frame = m_uSeekRate && m_uSourceRate && m_uSeekRate != m_uSourceRate
                          ? u64((unsigned __int128)m_uSeekFrame * m_uSourceRate / m_uSeekRate)
                          : m_uSeekFrame;
    // Guesses the byte position in proportion to the frame: halfway into a 1000000-byte file needs
    // 532768 bytes cached. With no known length, the whole file is needed.
    const u64 target = m_uLength ? std::min<u64>(size, frame * size / m_uLength + kDecodeMargin) : size;
    if (m_uCached < size && m_uCached < target) return;  // not cached yet
    m_bSeekPending = false;
    // Everything made before the seek goes: ring, resampler history, stretcher and carry. Clearing
    // the end flags lets a stream that had played out decode again.
    m_uRingRead = m_uRingCount = 0;
    if (m_pResampler) src_reset(m_pResampler);
    m_pStretch->clear();
    m_bEof = m_bFlushed = m_bStretchFlushed = false;
    m_uCarry = 0;
    if (sf_seek(m_pFile, sf_count_t(std::min(frame, m_uLength)), SEEK_SET) < 0) Fail();
}

void CStream::Decode() {
    const u64 size = u64(m_desc.iFileSize);
    const bool stretch = m_fTempo != 1.0f;
    const f64 ratio = m_pResampler ? f64(m_uOutRate) / m_uSourceRate : 1.0;
    // Needs 2048 free frames, which matches IsBuffered's threshold of 14336 in the ring.
    while (!m_bFlushed && !m_bFailed && kRingFrames - m_uRingCount >= 4 * kChunkFrames) {
        // The resampler gives out no more than the ring (or, stretching,
        // its buffer) takes: from a low rate, a whole chunk would make more.
        const u32 room = kRingFrames - m_uRingCount;
        const u32 cap = std::min<u32>(stretch ? ~0u : room, u32(m_resampled.size() / 2));
        u32 got = 0;
        if (m_uCarry) {
            got = m_uCarry;  // what the resampler left of the last chunk
            m_uCarry = 0;
        } else if (!m_bEof) {
            if (m_uCached < size && m_uCached < u64(m_iVioPos) + kDecodeMargin) return;  // wait for bytes
            // Asks for input whose output fits cap with 32 frames to spare: from 8000 to 48000 Hz
            // with a cap of 2048, (2048 - 32) / 6 = 336 frames.
            const u32 want = m_pResampler ? u32(std::clamp((f64(cap) - 32.0) / ratio, 1.0, f64(kChunkFrames)))
                                          : kChunkFrames;
            got = u32(sf_readf_float(m_pFile, m_raw.data(), want));
            if (got == 0) m_bEof = true;
            // Damaged float data must not poison the mix: no NaN, nothing huge.
            auto clean = [](f32 v) { return std::isfinite(v) ? std::clamp(v, -8.0f, 8.0f) : 0.0f; };
            // Mono goes to both sides; channels past the second are ignored.
            for (u32 i = 0; i < got; ++i) {
                const f32* f = &m_raw[size_t(i) * m_uChannels];
                m_stereo[2 * i] = clean(f[0]);
                m_stereo[2 * i + 1] = clean(m_uChannels > 1 ? f[1] : f[0]);
            }
        }
        const f32* frames = m_stereo.data();
        u32 count = got;
        if (m_pResampler) {
            SRC_DATA d{};
            d.data_in = m_stereo.data();
            d.input_frames = got;
            d.data_out = m_resampled.data();
            d.output_frames = long(cap);
            d.src_ratio = ratio;
            d.end_of_input = m_bEof ? 1 : 0;
            if (src_process(m_pResampler, &d) != 0) {
                Fail();
                return;
            }
            // If 500 of 512 frames were taken, the last 12 move to the front and go in before
            // anything new is decoded.
            if (u32(d.input_frames_used) < got) {
                m_uCarry = got - u32(d.input_frames_used);
                std::memmove(m_stereo.data(), m_stereo.data() + 2 * size_t(d.input_frames_used),
                             sizeof(f32) * 2 * m_uCarry);
            }
            frames = m_resampled.data();
            count = u32(d.output_frames_gen);
        }
        // After the end of the file the resampler still holds a tail, so it is run with no input
        // until it gives nothing.
        const bool inputDone = m_bEof && (!m_pResampler || count == 0);
        if (stretch) {
            if (count) m_pStretch->putSamples(frames, count);
            // Flushed once, after the resampler's tail: what the flush gives
            // out can be more than the ring takes, and is drained on later
            // passes before the stream counts as played out.
            if (inputDone && !m_bStretchFlushed) {
                m_pStretch->flush();
                m_bStretchFlushed = true;
            }
            for (;;) {
                const u32 room = std::min<u32>(kRingFrames - m_uRingCount, u32(m_stretched.size() / 2));
                if (!room) break;
                const u32 n = m_pStretch->receiveSamples(m_stretched.data(), room);
                if (!n) break;
                Push(m_stretched.data(), n);
            }
            if (m_bStretchFlushed && m_pStretch->numSamples() == 0) m_bFlushed = true;
        } else {
            Push(frames, count);
            if (inputDone) m_bFlushed = true;
        }
    }
}

void CStream::Pump(u32 waitMs, u32 framesWanted) {
    (void)framesWanted;
    // Stepped sinks wait for the I/O side until the ring is full, the file
    // ends, or no bytes came within waitMs.
    for (bool first = true;; first = false) {
        if (m_bFailed) return;
        const u64 before = m_uCached;
        const bool sized = m_bSized;
        const bool ready = m_bDecoderReady.load(std::memory_order_acquire);
        // Compares with the values at the start of this pass. A wait in which nothing moved ends
        // the call, after one more try at decoding.
        auto moved = [&] { return m_uCached != before || m_bSized != sized || m_bDecoderReady != ready; };
        if (!first) {
            std::unique_lock<std::mutex> hold(m_ioLock);
            m_ioCv.wait_for(hold, std::chrono::milliseconds(waitMs), [&] { return moved() || m_bFailed; });
        }
        if (m_bFailed) return;
        if (!m_pFile && m_bDecoderReady.load(std::memory_order_acquire)) TakeDecoder();
        if (m_pFile) {
            if (m_bSeekPending) DoSeek();
            // While a seek waits for its bytes, decoding on would fill the ring from the old
            // position.
            if (!m_bSeekPending) Decode();
        }
        if (!waitMs || IsBuffered() || m_bFailed) return;
        if (!first && !moved()) return;  // nothing came in time
    }
}

u32 CStream::MixInto(f32* out, u32 frames, f32 gainFrom, f32 gainTo) {
    const u32 n = std::min(frames, m_uRingCount);
    // The ramp spans the frames asked for, not those available: from 0 to 1 over 512, frame 256
    // gets 0.5 and the last 511/512. A short ring stops partway up the ramp.
    const f32 step = frames ? (gainTo - gainFrom) / f32(frames) : 0.0f;
    for (u32 i = 0; i < n; ++i) {
        const u32 at = (m_uRingRead + i) & (kRingFrames - 1);
        const f32 g = gainFrom + step * f32(i);
        out[2 * i] += m_ring[2 * at] * g;
        out[2 * i + 1] += m_ring[2 * at + 1] * g;
    }
    m_uRingRead = (m_uRingRead + n) & (kRingFrames - 1);
    m_uRingCount -= n;
    return n;
}

u32 CStream::Skip(u32 frames) {
    const u32 n = std::min(frames, m_uRingCount);
    m_uRingRead = (m_uRingRead + n) & (kRingFrames - 1);
    m_uRingCount -= n;
    return n;
}

// Only notes the target, so it works before the decoder exists; Pump carries it out, and a later
// seek replaces one still pending.
void CStream::Seek(u64 frame, u32 frameRate) {
    m_uSeekFrame = frame;
    m_uSeekRate = frameRate;
    m_bSeekPending = true;
}

// Out-of-range tempos are brought to the nearest limit: 8 becomes 4. Before TakeDecoder there is
// no stretcher, and only the field is set.
void CStream::SetTempo(f32 tempo) {
    tempo = std::clamp(tempo, 0.25f, 4.0f);
    if (tempo == m_fTempo) return;
    // What is buffered was made at the old tempo: decode again from here.
    m_fTempo = tempo;
    if (m_pStretch) m_pStretch->setTempo(tempo);
}

}  // namespace Snd
