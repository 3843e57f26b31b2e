#pragma once
// One streamed source: bytes read through the hook into a cache, decoded by
// libsndfile, resampled to the mix rate by libsamplerate and time-stretched
// by SoundTouch into a ring of stereo frames that the mixer drains.
#include "platform/sound/sound_types.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

typedef struct sf_private_tag SNDFILE;
typedef struct SRC_STATE_tag SRC_STATE;
namespace soundtouch {
class SoundTouch;
}

namespace Snd {

class CStream {
public:
    static constexpr u32 kRingFrames = 16384;
    static constexpr u32 kChunkFrames = 512;
    static constexpr u32 kReadBlock = 64 * 1024;

    CStream(IIOHook* hook, u32 outRate);
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    // Starts a deferred open; false when the hook refused it at once.
    bool Open(const char* fileName);
    bool Open(u32 fileId);
    void Close();
    // The I/O side's close of a stream given up by the mixer: false while
    // its read is still in flight (the read writes into this stream's cache).
    bool CloseWhenIdle();

    // The I/O side, on the engine's I/O thread only: finishes the open,
    // reads ahead into the cache and opens the decoder once enough is
    // cached. Answers whether reading is still to do.
    bool ServiceIO(u32 waitMs);
    // Decoding, on the mixer's side (it takes the decoder the I/O side
    // opened); with waitMs, waits that long at most for the I/O side each
    // time it is short of bytes or of its decoder.
    void Pump(u32 waitMs, u32 framesWanted);
    // Adds frames * gain into out (stereo); answers frames taken.
    u32 MixInto(f32* out, u32 frames, f32 gainFrom, f32 gainTo);
    // Drops up to frames of what is ready to mix; answers frames dropped.
    u32 Skip(u32 frames);

    // frame counts frames at frameRate (0: this stream's own rate): a seek
    // given in another stream's frames lands at the same time here.
    void Seek(u64 frame, u32 frameRate = 0);
    void SetTempo(f32 tempo);
    f32 GetTempo() const { return m_fTempo; }

    u32 Available() const { return m_uRingCount; }
    bool IsOpen() const { return m_pFile != nullptr; }
    bool IsFailed() const { return m_bFailed; }
    bool IsBuffered() const { return m_pFile && (m_bFlushed || m_uRingCount >= kRingFrames - 4 * kChunkFrames); }
    bool IsDrained() const { return m_pFile && m_bFlushed && m_uRingCount == 0 && !m_bSeekPending; }
    u32 GetSourceRate() const { return m_uSourceRate; }
    u64 GetLength() const { return m_uLength; }

    // The bytes cached so far, for the decoder's virtual file.
    i64 VioSize() const { return m_desc.iFileSize; }
    i64 VioRead(void* dst, i64 count);
    i64 VioSeek(i64 offset, int whence);
    i64 VioTell() const { return m_iVioPos; }

private:
    bool AfterOpen(Result r, bool sync);
    void PumpIO(u32 waitMs);
    void NotifyIO();
    bool OpenDecoder();
    void TakeDecoder();
    void FreeDecoder(SNDFILE*& file, SRC_STATE*& resampler, std::unique_ptr<soundtouch::SoundTouch>& stretch);
    void Decode();
    void DoSeek();
    void Push(const f32* stereo, u32 frames);
    bool Fail();

    IIOHook* m_pHook;
    u32 m_uOutRate;
    SFileDesc m_desc;
    bool m_bHookOpen = false;   // a descriptor to close
    std::atomic<bool> m_bSized{false};  // the open finished with a size
    std::atomic<bool> m_bFailed{false};
    std::vector<u8> m_cache;
    std::atomic<u64> m_uCached{0};  // bytes the decoder may read
    std::mutex m_ioLock;
    std::condition_variable m_ioCv;
    SIOTransfer m_transfer;
    i64 m_iVioPos = 0;

    // The decoder as the I/O thread opens it: its allocations stay off the
    // mixer's thread (the game's, on the stepped sinks). The mixer's side
    // takes it once m_bDecoderReady says it is whole.
    struct SOpened {
        SNDFILE* pFile = nullptr;
        SRC_STATE* pResampler = nullptr;
        std::unique_ptr<soundtouch::SoundTouch> pStretch;
        u32 uSourceRate = 0;
        u32 uChannels = 0;
        u64 uLength = 0;
    } m_opened;
    bool m_bDecoderTried = false;  // I/O side
    std::atomic<bool> m_bDecoderReady{false};

    SNDFILE* m_pFile = nullptr;
    SRC_STATE* m_pResampler = nullptr;
    std::unique_ptr<soundtouch::SoundTouch> m_pStretch;
    u32 m_uSourceRate = 0;
    u32 m_uChannels = 0;
    u64 m_uLength = 0;
    bool m_bEof = false;
    bool m_bFlushed = false;
    bool m_bStretchFlushed = false;  // the stretcher was given its flush
    u32 m_uCarry = 0;  // frames at m_stereo's start the resampler has not taken
    bool m_bSeekPending = false;
    u64 m_uSeekFrame = 0;
    u32 m_uSeekRate = 0;
    f32 m_fTempo = 1.0f;

    std::vector<f32> m_raw, m_stereo, m_resampled, m_stretched;
    std::vector<f32> m_ring;  // kRingFrames stereo frames
    u32 m_uRingRead = 0;
    u32 m_uRingCount = 0;
};

}  // namespace Snd
