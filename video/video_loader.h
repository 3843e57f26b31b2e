#pragma once
// The video loader: at most four streams at a time bring a video's bytes in
// through the file system (local files, or the streamed-data mount whose
// files the stream cache keeps). Kind 1 is a file stream read in chunks that
// reports each chunk stored and released and asks the cache check before
// each read; kind 2 is a plain stream read whole that only reports the end.
// Streams advance only when the loader is pumped, so on a stepped clock the
// same chunks arrive on the same updates.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/string/string.h"
#include "storage/fs/file_stream.h"

#include <vector>

class CVideoLoaderStream;

// (stream, succeeded)
using VideoLoadFinished = Delegate<void(CVideoLoaderStream* stream, bool succeeded)>;
// (stream, chunk index, offset, bytes)
using VideoChunkStored = Delegate<void(CVideoLoaderStream* stream, u32 chunk, u64 offset, u32 bytes)>;
using VideoChunkReleased = Delegate<void(CVideoLoaderStream* stream, u32 chunk)>;
// (stream, chunk index, offset, bytes) -> may the chunk be read now; false
// holds the stream until a later pump (the cache has no room yet).
using VideoCacheCheck = Delegate<bool(CVideoLoaderStream* stream, u32 chunk, u64 offset, u32 bytes)>;

class CVideoLoaderStream {
public:
    enum EKind : u32 { kFile = 1, kPlain = 2 };
    enum EState : u32 { kIdle = 0, kLoading = 1, kLoaded = 2, kFailed = 3 };

    u32 GetKind() const { return m_uKind; }
    u32 GetState() const { return m_uState; }
    const char* GetPath() const { return m_path.c_str(); }
    u32 GetStartArgument() const { return m_uStartArgument; }
    // The bytes read so far (all of them once loaded).
    const std::vector<u8>& GetBytes() const { return m_aBytes; }
    u64 GetSize() const { return m_uSize; }
    u32 GetChunksStored() const { return m_uChunks; }
    // Hands the bytes read to the caller (the stream keeps none).
    void TakeBytes(std::vector<u8>& out) { out.swap(m_aBytes); m_aBytes.clear(); }
    // Starts reading (the caller's argument is kept for it).
    void Start(u32 argument);

private:
    friend class CVideoLoader;
    void Reset();
    // One step: a chunk (kind 1) or the whole file (kind 2).
    void Pump(u32 chunkSize);
    void Finish(bool ok);

    bool m_bInUse = false;
    u32 m_uKind = 0;
    u32 m_uState = kIdle;
    u32 m_uStartArgument = 0;
    bool m_bStarted = false;
    CFixedString<260> m_path;
    CFileStream m_file;
    u64 m_uSize = 0;
    u32 m_uChunks = 0;
    std::vector<u8> m_aBytes;
    VideoLoadFinished m_finished;
    VideoChunkStored m_stored;
    VideoChunkReleased m_released;
    VideoCacheCheck m_cacheCheck;
};

class CVideoLoader {
public:
    static constexpr u32 kStreamPlaces = 4;
    static constexpr u32 kDefaultChunkSize = 64 * 1024;
    // Larger media are refused: they are read into memory whole.
    static constexpr u64 kMaxBytes = 256ull * 1024 * 1024;

    // A stream for the path, or null when all four places are in use, the
    // kind is not 1 or 2, or the path is empty.
    CVideoLoaderStream* Open(const char* path, u32 kind, u32 reserved, const VideoLoadFinished& finished,
                             const VideoChunkStored& stored, const VideoChunkReleased& released,
                             const VideoCacheCheck& cacheCheck);
    // Releases the stream's chunks (kind 1 reports each) and frees its place.
    void Close(CVideoLoaderStream* stream);
    // Advances every started stream by one step.
    void Update();
    u32 GetStreamsInUse() const;
    void SetChunkSize(u32 bytes) { m_uChunkSize = bytes ? bytes : kDefaultChunkSize; }

private:
    CVideoLoaderStream m_aStreams[kStreamPlaces];
    u32 m_uChunkSize = kDefaultChunkSize;
};
