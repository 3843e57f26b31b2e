/*
 * Reads video files into memory step by step through a fixed set of stream places. Open claims a
 * place, Start lets it load, and each Update moves the loading streams one step until Finish
 * reports the result. The place and its bytes stay taken until Close, after success and failure
 * alike.
 */
#include "video/video_loader.h"

#include "core/log/log.h"

// Works once per Open: m_bStarted stays set after the end, so a finished or failed stream cannot
// be started again.
void CVideoLoaderStream::Start(u32 argument) {
    if (!m_bInUse || m_bStarted) return;
    m_uStartArgument = argument;
    m_bStarted = true;
    m_uState = kLoading;
}

void CVideoLoaderStream::Reset() {
    m_file.Close();
    m_bInUse = false;
    m_uKind = 0;
    m_uState = kIdle;
    m_uStartArgument = 0;
    m_bStarted = false;
    m_path.Assign("");
    m_uSize = 0;
    m_uChunks = 0;
    m_aBytes.clear();
    // clear alone keeps the capacity, which could hold up to 256 MiB in an idle place.
    m_aBytes.shrink_to_fit();
    m_finished.Reset();
    m_stored.Reset();
    m_released.Reset();
    m_cacheCheck.Reset();
}

// The file is closed and the state set before the call, so the handler sees the final result.
void CVideoLoaderStream::Finish(bool ok) {
    m_file.Close();
    m_uState = ok ? kLoaded : kFailed;
    if (!ok) Log::Print(1, "video", "cannot read video \"%s\"", m_path.c_str());
    if (m_finished.IsBound()) m_finished(this, ok);
}

// The first step opens the file and also reads from it. A 150 KiB file of kind 1 with 64 KiB
// chunks takes three steps of 64, 64 and 22 KiB.
void CVideoLoaderStream::Pump(u32 chunkSize) {
    if (!m_bInUse || m_uState != kLoading) return;
    if (!m_file.IsOpen()) {
        if (!m_file.Open(m_path.c_str(), CFileStream::MODE_READ)) return Finish(false);
        m_uSize = m_file.GetSize();
        if (m_uSize == 0 || m_uSize > CVideoLoader::kMaxBytes) return Finish(false);
        m_aBytes.reserve(size_t(m_uSize));
    }
    const u64 offset = m_aBytes.size();
    const u64 left = m_uSize - offset;
    const u32 want = m_uKind == kPlain ? u32(left) : u32(left < chunkSize ? left : chunkSize);
    // A refusal changes nothing, so the next pump asks for the same chunk again.
    if (m_uKind == kFile && m_cacheCheck.IsBound() && !m_cacheCheck(this, m_uChunks, offset, want)) return;
    m_aBytes.resize(size_t(offset + want));
    u64 got = 0;
    const u32 status = m_file.Read(m_aBytes.data() + offset, want, &got);
    if (status != 0 || got != want) {
        // Drops the space added for the failed read, leaving only bytes from complete chunks.
        m_aBytes.resize(size_t(offset));
        return Finish(false);
    }
    if (m_uKind == kFile && m_stored.IsBound()) m_stored(this, m_uChunks, offset, want);
    ++m_uChunks;
    if (m_aBytes.size() == m_uSize) Finish(true);
}

CVideoLoaderStream* CVideoLoader::Open(const char* path, u32 kind, u32, const VideoLoadFinished& finished,
                                       const VideoChunkStored& stored, const VideoChunkReleased& released,
                                       const VideoCacheCheck& cacheCheck) {
    if (!path || !*path || (kind != CVideoLoaderStream::kFile && kind != CVideoLoaderStream::kPlain)) return nullptr;
    for (CVideoLoaderStream& s : m_aStreams) {
        if (s.m_bInUse) continue;
        s.Reset();
        // The place is marked in use only after this, so a path that Assign refuses leaves it
        // free.
        if (!s.m_path.Assign(path)) return nullptr;
        s.m_bInUse = true;
        s.m_uKind = kind;
        s.m_finished = finished;
        if (kind == CVideoLoaderStream::kFile) {
            s.m_stored = stored;
            s.m_released = released;
            s.m_cacheCheck = cacheCheck;
        }
        return &s;
    }
    return nullptr;
}

void CVideoLoader::Close(CVideoLoaderStream* stream) {
    if (!stream || !stream->m_bInUse) return;
    // Reported before Reset, while the stream still has its path and chunk count.
    if (stream->m_released.IsBound())
        for (u32 i = 0; i < stream->m_uChunks; ++i) stream->m_released(stream, i);
    stream->Reset();
}

void CVideoLoader::Update() {
    for (CVideoLoaderStream& s : m_aStreams) s.Pump(m_uChunkSize);
}

u32 CVideoLoader::GetStreamsInUse() const {
    u32 n = 0;
    for (const CVideoLoaderStream& s : m_aStreams) n += s.m_bInUse ? 1 : 0;
    return n;
}
