#pragma once
// Values shared by our sound engine and the game layer over it: results,
// file open modes, the file descriptor and the low-level I/O hook through
// which the engine reads every file (banks and streams).
#include "core/base/types.h"
#include "core/ref/ref_counted.h"

#include <atomic>

namespace Snd {

using GameObjectId = u32;
using PlayingId = u32;  // 0: nothing plays
using UniqueId = u32;

constexpr GameObjectId kNoGameObject = 0xFFFFFFFFu;  // global scope

enum Result : i32 {
    RESULT_SUCCESS = 1,
    RESULT_FAIL = 2,
    RESULT_PENDING = 3,  // a read or open has not finished yet; ask again
    RESULT_INVALID_PARAMETER = 31,
};

enum OpenMode : u32 {
    OPEN_READ = 0,
    OPEN_WRITE = 1,
    OPEN_WRITE_OVERWRITE = 2,
    OPEN_READ_WRITE = 3,
};

// What the hook keeps about one open file. The engine reads only the size.
struct SFileDesc {
    i64 iFileSize = 0;
    u32 uSector = 0;
    u32 uCustomParamSize = 0;
    void* pCustomParam = nullptr;
    u32 hFile = 0;
    u32 uDeviceId = 0;
};

// One read the engine asked the hook for.
struct SIOTransfer {
    enum EState : u32 { IDLE = 0, PENDING = 1, DONE = 2, FAILED = 3 };
    void* pBuffer = nullptr;
    u64 uOffset = 0;
    u32 uSize = 0;
    u32 uTransferred = 0;
    EState eState = IDLE;
    Pointer<CRefCounted> tRequest;  // the hook's own request while pending
};

// The engine's only way to files. Opens may finish later ("deferred"):
// the first Read or Poll on the descriptor then completes them.
class IIOHook {
public:
    virtual ~IIOHook() = default;
    // syncOpen in: the engine wants the size at once; out: whether it is known.
    virtual Result Open(const char* fileName, OpenMode mode, SFileDesc& desc, bool& syncOpen) = 0;
    virtual Result Open(u32 fileId, OpenMode mode, SFileDesc& desc, bool& syncOpen) = 0;
    // Finishes a deferred open: SUCCESS with the size in desc, PENDING, or
    // FAIL (the descriptor is then cleared and must not be closed).
    virtual Result Poll(SFileDesc& desc, u32 waitMs) = 0;
    // Starts a read (SUCCESS), or PENDING when the file is busy or not open yet.
    virtual Result Read(SFileDesc& desc, SIOTransfer& transfer) = 0;
    // Moves a finished read into the transfer's state, waiting at most waitMs.
    virtual void Update(SFileDesc& desc, SIOTransfer& transfer, u32 waitMs) = 0;
    virtual Result Close(SFileDesc& desc) = 0;
};

// Ids of names: FNV-1a (32 bits) over the name's ASCII letters lower-cased.
constexpr u32 HashName(const char* name) {
    u32 h = 2166136261u;
    if (!name) return h;
    for (; *name; ++name) {
        char c = *name;
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        h = (h ^ u8(c)) * 16777619u;
    }
    return h;
}

enum ECurve : u32 {
    CURVE_LINEAR = 0,
    CURVE_EXP = 1,     // slow start
    CURVE_LOG = 2,     // fast start
    CURVE_SCURVE = 3,
};

// Audio-input callbacks: the engine asks for mono float samples.
struct SAudioFormat {
    u32 uSampleRate = 48000;
    u32 uChannels = 1;
};
struct SAudioBuffer {
    f32* pData = nullptr;
    u32 uMaxFrames = 0;
    u32 uValidFrames = 0;  // set by the callback
};
using AudioInputSamplesFn = void (*)(PlayingId id, SAudioBuffer& buffer);
using AudioInputFormatFn = void (*)(PlayingId id, SAudioFormat& format);

// End-of-event notification, from the engine's render thread.
constexpr u32 kFlagEndOfEventCallback = 0x2000;  // PostEvent flag asking for it
// PostEvent flag: the event starts paused, so that no block renders it
// before its owner lets it go.
constexpr u32 kFlagStartPaused = 0x4000;
// PostEvent flag: once its streams have played out, the event stays where
// it ended (its status ended, still active) until it is sought back or
// stopped, so that a loop takes it round again without opening its files
// or making its buffers anew.
constexpr u32 kFlagHoldAtEnd = 0x8000;
using EventCallbackFn = void (*)(void* cookie, PlayingId id, UniqueId eventId, GameObjectId object);

struct SExternalSource {
    u32 uCookie = 0;              // the source slot named in the bank
    const char* pFileName = nullptr;  // opened through the hook
};

}  // namespace Snd
