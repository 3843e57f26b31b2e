#pragma once
// Video decoding in software (FFmpeg's libavformat, libavcodec, libswscale,
// opened on first use through CAvLibrary) in the hardware decoder's place. A video thread decodes ahead into a fixed
// pool of RGBA frames; whoever shows the video asks for the frame of a given
// time, and the render thread uploads it into one of the decoder's own GL
// textures, which come back to the decoder through ReleaseTexture.
//
// Time is whatever clock the caller passes in (the video's sound, or the
// sound engine's clock): the decoder never reads a wall clock, so the frame
// shown at time t is always the same.
#include "core/base/types.h"
#include "core/thread/lock.h"

#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVIOContext;
struct SwsContext;
struct SAvFunctions;
class CAvLibrary;

struct SVideoFrame {
    f64 time = 0.0;      // presentation time, seconds from the stream's start
    u32 width = 0;
    u32 height = 0;
    u32 index = 0;       // decode order since open or the last seek
    std::vector<u8> rgba;  // width x height x 4, top row first
};

class CVideoDecoder {
public:
    static constexpr u32 kPoolFrames = 4;
    static constexpr u32 kTextureCount = 3;
    // Larger pictures are refused: the pool (four frames) is allocated up
    // front, at most 64 MiB.
    static constexpr u32 kMaxDimension = 2048;

    // Decodes with the process's shared libraries, opened by the first Open.
    CVideoDecoder();
    // Decodes with these libraries (which must outlive the decoder).
    explicit CVideoDecoder(const CAvLibrary& library);
    ~CVideoDecoder();
    CVideoDecoder(const CVideoDecoder&) = delete;
    CVideoDecoder& operator=(const CVideoDecoder&) = delete;

    // Brings the shared libraries into the process now when they are not
    // yet, and waits while the loader maps them (tens of milliseconds): for
    // a loading thread, ahead of the videos it asks another thread to open.
    // True when they are loaded.
    static bool LoadSharedLibraries();

    // Opens a media file ("mp4", "webm", anything libavformat reads) and
    // prepares its first video stream. False with the reason (also when the
    // decoding libraries cannot be loaded).
    bool Open(const char* path, std::string& error);
    // The same from bytes in memory, which must outlive the decoder's use.
    bool OpenMemory(const u8* data, size_t size, std::string& error);
    void Close();
    bool IsOpen() const { return m_pCodec != nullptr; }

    u32 GetWidth() const { return m_uWidth; }
    u32 GetHeight() const { return m_uHeight; }
    f64 GetDuration() const { return m_fDuration; }  // seconds; 0 when unknown
    f64 GetFrameRate() const { return m_fFrameRate; }
    bool HasAudio() const { return m_bHasAudio; }

    // Decodes until the pool has no free frame or the stream ends; returns
    // the frames decoded. The video thread calls it; tests step it.
    u32 DecodeAhead();
    // The newest decoded frame whose time is at or before t; frames before it
    // go back to the pool (counted as dropped when never shown). Null while
    // nothing up to t is decoded. The frame stays valid until the next call.
    const SVideoFrame* FrameAt(f64 t);
    // Every frame decoded and none left to show after the current one.
    bool IsEnded();
    // Starts decoding again at the key frame at or before t.
    bool Seek(f64 t, std::string& error);
    u32 GetDroppedFrames() const { return m_uDropped; }
    u32 GetDecodedFrames() const { return m_uDecoded; }

    // Render thread, a GL context current: copies the frame into a free
    // texture of the decoder's and returns its GL name (0 when all are in use
    // or the frame does not fit). The texture is the caller's until it hands
    // it back with ReleaseTexture.
    u32 UploadTexture(const SVideoFrame& frame);
    void ReleaseTexture(u32 name);
    // Deletes the textures (GL context current); Close leaves them to this.
    void DestroyTextures();
    u32 GetTexturesInUse() const;

private:
    enum class ESlot : u8 { kFree, kDecoding, kReady, kCurrent };
    struct SSlot {
        ESlot state = ESlot::kFree;
        bool shown = false;
        SVideoFrame frame;
    };
    struct SMemorySource {
        const u8* data = nullptr;
        size_t size = 0;
        size_t position = 0;
    };
    static int ReadMemory(void* opaque, u8* buf, int size);
    static i64 SeekMemory(void* opaque, i64 offset, int whence);

    // Loads the libraries on first use; false with the reason.
    bool Bind(std::string& error);
    bool OpenContext(std::string& error);
    bool Fail(std::string& error, const std::string& why, int code = 0);
    // Decodes one frame into the slot; false at the end of the stream.
    bool DecodeOne(SSlot& slot);

    const CAvLibrary* m_pLibrary = nullptr;  // null: the shared one
    const SAvFunctions* m_pAv = nullptr;     // set by the first Open that loads
    AVFormatContext* m_pFormat = nullptr;
    AVCodecContext* m_pCodec = nullptr;
    AVFrame* m_pFrame = nullptr;
    AVPacket* m_pPacket = nullptr;
    AVIOContext* m_pIo = nullptr;
    SwsContext* m_pScale = nullptr;
    // The scaler's SIMD paths write whole vectors past a row's end, so it
    // draws into this aligned, padded picture and the rows are copied out.
    u8* m_pScratch = nullptr;
    int m_iScratchStride = 0;
    SMemorySource m_memory;
    int m_iStream = -1;
    f64 m_fTimeBase = 0.0;
    f64 m_fStartTime = 0.0;
    u32 m_uWidth = 0;
    u32 m_uHeight = 0;
    f64 m_fDuration = 0.0;
    f64 m_fFrameRate = 0.0;
    bool m_bHasAudio = false;
    bool m_bInputEnded = false;
    bool m_bDecoderDrained = false;
    u32 m_uNextIndex = 0;
    f64 m_fSkipBefore = -1.0;
    u32 m_uDropped = 0;
    u32 m_uDecoded = 0;

    // Guards the slots' states; decoding itself runs outside it.
    mutable CMutex m_lock;
    CMutex m_decodeLock;
    SSlot m_aSlots[kPoolFrames];

    struct STexture {
        u32 name = 0;
        u32 width = 0;
        u32 height = 0;
        bool inUse = false;
    };
    STexture m_aTextures[kTextureCount];
};
