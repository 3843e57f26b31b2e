/*
 * Decodes the picture stream of a video into a fixed set of RGBA slots and lends out the one that
 * fits a given time. Open and OpenMemory bind the library functions, set up the input and meet in
 * OpenContext; after that DecodeAhead fills free slots while FrameAt picks a picture and frees the
 * ones it passes. m_decodeLock is held while decoding, seeking and closing, and m_lock guards slot
 * states and textures; where both are needed, m_decodeLock comes first. The textures form a pool
 * of their own that Close leaves alone.
 */
#include "platform/video/video_decoder.h"

#include "platform/video/av_library.h"

#include <GLES3/gl3.h>

#include <cstring>

namespace {
constexpr int kIoBufferSize = 32 * 1024;
// Stream times are integers in their time base; a frame at 0.7 s may come
// out as 0.70000000000000007. A tenth of a millisecond absorbs that.
constexpr f64 kTimeSlack = 1e-4;
// A damaged stream can fail packet after packet; past this many in a row it
// counts as ended instead of spinning.
constexpr u32 kMaxConsecutiveErrors = 64;

std::string AvError(const SAvFunctions& av, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av.av_strerror(code, text, sizeof text);
    return text;
}
}  // namespace

CVideoDecoder::CVideoDecoder() = default;

// Only the address is kept, so the library must outlive the decoder.
CVideoDecoder::CVideoDecoder(const CAvLibrary& library) : m_pLibrary(&library) {}

CVideoDecoder::~CVideoDecoder() { Close(); }

// Called early, this takes the cost of loading the libraries away from the first Open.
bool CVideoDecoder::LoadSharedLibraries() { return CAvLibrary::Shared().IsLoaded(); }

// m_pAv is set once and survives Close, so opening another video skips the check.
bool CVideoDecoder::Bind(std::string& error) {
    if (m_pAv) return true;
    const CAvLibrary& library = m_pLibrary ? *m_pLibrary : CAvLibrary::Shared();
    if (!library.IsLoaded()) {
        error = "video decoding unavailable: " + library.GetError();
        return false;
    }
    m_pAv = &library.Functions();
    return true;
}

// Ends a failed open: whatever was built so far is released by Close, and the false result lets
// callers return it directly. The code's text is added only once the libraries are bound, because
// av_strerror comes from them.
bool CVideoDecoder::Fail(std::string& error, const std::string& why, int code) {
    error = code && m_pAv ? why + ": " + AvError(*m_pAv, code) : why;
    Close();
    return false;
}

// Short reads are fine: with 10 bytes left, a request for 32 returns 10. After that the answer
// must be AVERROR_EOF, as the library does not take 0 for the end.
int CVideoDecoder::ReadMemory(void* opaque, u8* buf, int size) {
    auto* m = static_cast<SMemorySource*>(opaque);
    if (m->position >= m->size) return AVERROR_EOF;
    const size_t n = std::min(size_t(size), m->size - m->position);
    std::memcpy(buf, m->data + m->position, n);
    m->position += n;
    return int(n);
}

i64 CVideoDecoder::SeekMemory(void* opaque, i64 offset, int whence) {
    auto* m = static_cast<SMemorySource*>(opaque);
    // AVSEEK_SIZE is a question about the total size, so the position must not move.
    if (whence & AVSEEK_SIZE) return i64(m->size);
    i64 base = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = i64(m->position); break;
    case SEEK_END: base = i64(m->size); break;
    default: return -1;
    }
    const i64 target = base + offset;
    // A target equal to the size is allowed; the next read then reports the end.
    if (target < 0 || u64(target) > m->size) return -1;
    m->position = size_t(target);
    return target;
}

bool CVideoDecoder::Open(const char* path, std::string& error) {
    Close();
    if (!path || !*path) return Fail(error, "no video path");
    if (!Bind(error)) return false;
    const SAvFunctions& av = *m_pAv;
    int rc = av.avformat_open_input(&m_pFormat, path, nullptr, nullptr);
    if (rc < 0) {
        // The failed open has already freed the context, so Close must not find a pointer to it.
        m_pFormat = nullptr;
        return Fail(error, std::string(path) + ": cannot open", rc);
    }
    return OpenContext(error);
}

bool CVideoDecoder::OpenMemory(const u8* data, size_t size, std::string& error) {
    Close();
    if (!data || size == 0) return Fail(error, "no video data");
    if (!Bind(error)) return false;
    const SAvFunctions& av = *m_pAv;
    // The bytes are not copied: the caller has to keep them in place until Close.
    m_memory = SMemorySource{data, size, 0};
    m_pFormat = av.avformat_alloc_context();
    u8* buffer = static_cast<u8*>(av.av_malloc(kIoBufferSize));
    if (!m_pFormat || !buffer) {
        // av_free accepts null, so this covers either allocation failing; a context that was
        // allocated is freed by Close.
        av.av_free(buffer);
        return Fail(error, "out of memory");
    }
    // On success the buffer belongs to the I/O context. The library may replace it later, which is
    // why Close frees m_pIo->buffer and not this pointer.
    m_pIo = av.avio_alloc_context(buffer, kIoBufferSize, 0, &m_memory, &ReadMemory, nullptr, &SeekMemory);
    if (!m_pIo) {
        av.av_free(buffer);
        return Fail(error, "out of memory");
    }
    m_pFormat->pb = m_pIo;
    // Tells the library that pb is the caller's, so avformat_close_input leaves it for Close to
    // free.
    m_pFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
    const int rc = av.avformat_open_input(&m_pFormat, nullptr, nullptr, nullptr);
    if (rc < 0) {
        m_pFormat = nullptr;  // freed by the failed open
        return Fail(error, "not a video this engine reads", rc);
    }
    return OpenContext(error);
}

// Expects m_pFormat to be open. Any failure goes through Fail, so the decoder is either fully set
// up or closed.
bool CVideoDecoder::OpenContext(std::string& error) {
    const SAvFunctions& av = *m_pAv;
    int rc = av.avformat_find_stream_info(m_pFormat, nullptr);
    if (rc < 0) return Fail(error, "no stream information", rc);
    const AVCodec* codec = nullptr;
    m_iStream = av.av_find_best_stream(m_pFormat, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (m_iStream < 0 || !codec) return Fail(error, "no video stream this engine can decode");
    m_bHasAudio = av.av_find_best_stream(m_pFormat, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
    AVStream* stream = m_pFormat->streams[m_iStream];
    m_pCodec = av.avcodec_alloc_context3(codec);
    if (!m_pCodec) return Fail(error, "out of memory");
    rc = av.avcodec_parameters_to_context(m_pCodec, stream->codecpar);
    if (rc < 0) return Fail(error, "bad codec parameters", rc);
    // One thread: the same bytes always decode the same way, and the engine
    // runs its own video threads.
    m_pCodec->thread_count = 1;
    rc = av.avcodec_open2(m_pCodec, codec, nullptr);
    if (rc < 0) return Fail(error, "cannot open the decoder", rc);
    // Checked before the picture buffers are allocated, whose sizes are computed from these
    // numbers.
    if (m_pCodec->width <= 0 || m_pCodec->height <= 0 || u32(m_pCodec->width) > kMaxDimension ||
        u32(m_pCodec->height) > kMaxDimension)
        return Fail(error, "picture size out of range");
    m_uWidth = u32(m_pCodec->width);
    m_uHeight = u32(m_pCodec->height);
    m_fTimeBase = av_q2d(stream->time_base);
    // With a time base of 1/90000 a start_time of 9000 is 0.1 s. DecodeOne subtracts it so that
    // pictures count from zero, and Seek adds it back.
    m_fStartTime = stream->start_time != AV_NOPTS_VALUE ? f64(stream->start_time) * m_fTimeBase : 0.0;
    // The stream's own length is preferred; the container's is the fallback and counts in
    // AV_TIME_BASE units. With neither, the duration stays 0.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        m_fDuration = f64(stream->duration) * m_fTimeBase;
    else if (m_pFormat->duration != AV_NOPTS_VALUE && m_pFormat->duration > 0)
        m_fDuration = f64(m_pFormat->duration) / f64(AV_TIME_BASE);
    const AVRational rate = av.av_guess_frame_rate(m_pFormat, stream, nullptr);
    m_fFrameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
    m_pFrame = av.av_frame_alloc();
    m_pPacket = av.av_packet_alloc();
    if (!m_pFrame || !m_pPacket) return Fail(error, "out of memory");
    // Rows aligned to 64 bytes and a spare row and vector at the end.
    m_iScratchStride = int((m_uWidth * 4 + 63) & ~63u);
    m_pScratch = static_cast<u8*>(av.av_mallocz(size_t(m_iScratchStride) * (m_uHeight + 1) + 64));
    if (!m_pScratch) return Fail(error, "out of memory");
    CScopedLock lock(m_lock);
    for (SSlot& s : m_aSlots) {
        s = SSlot{};
        s.frame.width = m_uWidth;
        s.frame.height = m_uHeight;
        // Sized once here, so DecodeOne can copy its rows without checking or allocating.
        s.frame.rgba.assign(size_t(m_uWidth) * m_uHeight * 4, 0);
    }
    return true;
}

void CVideoDecoder::Close() {
    // Waits for a running DecodeAhead to finish before anything it uses is freed.
    CScopedLock decode(m_decodeLock);
    CScopedLock lock(m_lock);
    // Nothing of the libraries' exists before they are bound.
    if (m_pAv) {
        const SAvFunctions& av = *m_pAv;
        if (m_pScale) av.sws_freeContext(m_pScale);
        av.av_freep(&m_pScratch);
        if (m_pPacket) av.av_packet_free(&m_pPacket);
        if (m_pFrame) av.av_frame_free(&m_pFrame);
        if (m_pCodec) av.avcodec_free_context(&m_pCodec);
        if (m_pFormat) av.avformat_close_input(&m_pFormat);
        if (m_pIo) {
            // avio_context_free does not free the buffer, so it goes first. Both come after
            // avformat_close_input, since the format context refers to the I/O context.
            av.av_freep(&m_pIo->buffer);
            av.avio_context_free(&m_pIo);
        }
    }
    m_pScale = nullptr;
    m_iScratchStride = 0;
    m_memory = SMemorySource{};
    m_iStream = -1;
    m_uWidth = m_uHeight = 0;
    m_fDuration = m_fFrameRate = 0.0;
    m_fTimeBase = m_fStartTime = 0.0;
    m_bHasAudio = m_bInputEnded = m_bDecoderDrained = false;
    m_uNextIndex = m_uDropped = m_uDecoded = 0;
    m_fSkipBefore = -1.0;
    for (SSlot& s : m_aSlots) s = SSlot{};
}

// Asks the decoder for a picture and, while it has none, feeds it one packet at a time. When the
// input ends, a null packet starts the flush and the loop goes on until the decoder has given up
// the pictures it still held. The caller holds m_decodeLock and has marked the slot as decoding.
bool CVideoDecoder::DecodeOne(SSlot& slot) {
    const SAvFunctions& av = *m_pAv;
    u32 errors = 0;
    for (;;) {
        int rc = av.avcodec_receive_frame(m_pCodec, m_pFrame);
        if (rc == 0) {
            // Reuses the scaler while size and format stay the same. A stream that changes its
            // picture size midway is scaled to the size found at opening, which the slots were
            // made for.
            m_pScale = av.sws_getCachedContext(m_pScale, m_pFrame->width, m_pFrame->height, AVPixelFormat(m_pFrame->format),
                                            int(m_uWidth), int(m_uHeight), AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr,
                                            nullptr, nullptr);
            if (!m_pScale) {
                av.av_frame_unref(m_pFrame);
                if (++errors > kMaxConsecutiveErrors) return false;
                continue;
            }
            // Scales into the padded scratch picture and copies from there, because the slot's
            // rows are packed: at a width of 100 they are 400 bytes apart instead of 448.
            u8* dst[4] = {m_pScratch, nullptr, nullptr, nullptr};
            int dstStride[4] = {m_iScratchStride, 0, 0, 0};
            av.sws_scale(m_pScale, m_pFrame->data, m_pFrame->linesize, 0, m_pFrame->height, dst, dstStride);
            const size_t row = size_t(m_uWidth) * 4;
            for (u32 y = 0; y < m_uHeight; ++y)
                std::memcpy(slot.frame.rgba.data() + y * row, m_pScratch + size_t(y) * size_t(m_iScratchStride), row);
            const i64 pts = m_pFrame->best_effort_timestamp;
            slot.frame.index = m_uNextIndex++;
            // A timestamp of 99000 at 1/90000 with a start of 0.1 s gives 1.0 s. Without a
            // timestamp the index and rate stand in: index 30 at 25 frames per second is 1.2 s.
            if (pts != AV_NOPTS_VALUE)
                slot.frame.time = f64(pts) * m_fTimeBase - m_fStartTime;
            else
                slot.frame.time = m_fFrameRate > 0.0 ? f64(slot.frame.index) / m_fFrameRate : 0.0;
            av.av_frame_unref(m_pFrame);
            return true;
        }
        if (rc == AVERROR_EOF) {
            m_bDecoderDrained = true;
            return false;
        }
        // EAGAIN only means that the decoder wants more input, so it does not count as an error.
        if (rc != AVERROR(EAGAIN)) {
            if (++errors > kMaxConsecutiveErrors) {
                m_bDecoderDrained = true;
                return false;
            }
        }
        if (m_bInputEnded) {
            // The flush was sent: nothing more will come.
            if (rc == AVERROR(EAGAIN)) {
                m_bDecoderDrained = true;
                return false;
            }
            continue;
        }
        rc = av.av_read_frame(m_pFormat, m_pPacket);
        // Any read failure counts as the end of the input, a damaged file included, and the
        // pictures decoded so far still come out.
        if (rc < 0) {
            m_bInputEnded = true;
            av.avcodec_send_packet(m_pCodec, nullptr);
            continue;
        }
        // Packets of other streams, such as audio, are read and discarded.
        if (m_pPacket->stream_index == m_iStream) {
            if (av.avcodec_send_packet(m_pCodec, m_pPacket) < 0 && ++errors > kMaxConsecutiveErrors) {
                av.av_packet_unref(m_pPacket);
                m_bDecoderDrained = true;
                return false;
            }
        }
        av.av_packet_unref(m_pPacket);
    }
}

// Works until no slot is free or the decoder is drained, and returns the number of new pictures; 0
// is normal while the slots are full.
u32 CVideoDecoder::DecodeAhead() {
    CScopedLock decode(m_decodeLock);
    if (!m_pCodec) return 0;
    u32 decoded = 0;
    for (;;) {
        SSlot* slot = nullptr;
        {
            CScopedLock lock(m_lock);
            if (m_bDecoderDrained) break;
            for (SSlot& s : m_aSlots)
                if (s.state == ESlot::kFree) {
                    slot = &s;
                    break;
                }
            if (!slot) break;
            // This state keeps FrameAt away from the half-written picture and IsEnded from
            // reporting the end too early.
            slot->state = ESlot::kDecoding;
        }
        // The slot is this thread's while it decodes: no lock held.
        const bool ok = DecodeOne(*slot);
        CScopedLock lock(m_lock);
        if (!ok) {
            slot->state = ESlot::kFree;
            break;
        }
        slot->state = ESlot::kReady;
        slot->shown = false;
        ++decoded;
        ++m_uDecoded;
    }
    return decoded;
}

// Picks the latest ready picture that is due. With pictures at 0.00, 0.04 and 0.08 and t = 0.05,
// it returns 0.04, frees 0.00 as dropped and leaves 0.08 waiting.
const SVideoFrame* CVideoDecoder::FrameAt(f64 t) {
    CScopedLock lock(m_lock);
    SSlot* best = nullptr;
    SSlot* current = nullptr;
    for (SSlot& s : m_aSlots) {
        if (s.state == ESlot::kCurrent) current = &s;
        if (s.state != ESlot::kReady || s.frame.time > t + kTimeSlack) continue;
        if (!best || s.frame.time > best->frame.time ||
            (s.frame.time == best->frame.time && s.frame.index > best->frame.index))
            best = &s;
    }
    // Nothing newer is due, so the picture on show stays; before the first one the result is null.
    if (!best) return current ? &current->frame : nullptr;
    for (SSlot& s : m_aSlots) {
        if (&s == best) continue;
        const bool older = s.state == ESlot::kReady && s.frame.index < best->frame.index;
        if (older && !s.shown && s.frame.time >= m_fSkipBefore) ++m_uDropped;
        // The picture shown until now is freed too, so DecodeAhead may overwrite it. A pointer
        // from an earlier call is good only until a later call moves on, or until Seek or Close.
        if (older || s.state == ESlot::kCurrent) s.state = ESlot::kFree;
    }
    best->state = ESlot::kCurrent;
    best->shown = true;
    return &best->frame;
}

// A picture still on show does not count as pending, so this can be true while FrameAt goes on
// returning the last one.
bool CVideoDecoder::IsEnded() {
    CScopedLock lock(m_lock);
    if (!m_bDecoderDrained) return false;
    for (const SSlot& s : m_aSlots)
        if (s.state == ESlot::kReady || s.state == ESlot::kDecoding) return false;
    return true;
}

bool CVideoDecoder::Seek(f64 t, std::string& error) {
    CScopedLock decode(m_decodeLock);
    if (!m_pCodec) {
        error = "no video open";
        return false;
    }
    if (t < 0.0) t = 0.0;
    // Back to the stream's own units: t = 1.0 with a start of 0.1 s and a time base of 1/90000 is
    // about 99000.
    const i64 target = i64((t + m_fStartTime) / (m_fTimeBase > 0.0 ? m_fTimeBase : 1.0));
    const SAvFunctions& av = *m_pAv;
    // Backward lands on a key frame at or before the target, from which the pictures up to it can
    // be decoded. If the seek fails, the slots and end flags stay as they were.
    const int rc = av.av_seek_frame(m_pFormat, m_iStream, target, AVSEEK_FLAG_BACKWARD);
    if (rc < 0) {
        error = "seek failed: " + AvError(av, rc);
        return false;
    }
    // Drops the decoder's data from the old position, and also lets it take packets again after a
    // flush at the end.
    av.avcodec_flush_buffers(m_pCodec);
    CScopedLock lock(m_lock);
    m_bInputEnded = m_bDecoderDrained = false;
    // The current picture goes as well, so FrameAt returns null until a picture from the new
    // position is ready and due.
    for (SSlot& s : m_aSlots) s.state = ESlot::kFree;
    // Frames between the key frame and the target are skipped, not dropped.
    m_fSkipBefore = t;
    m_uNextIndex = 0;
    return true;
}

// Needs a current GL context. Returns 0 when the frame is empty or too short for its size, or when
// all textures of the pool are in use.
u32 CVideoDecoder::UploadTexture(const SVideoFrame& frame) {
    if (frame.width == 0 || frame.height == 0 || frame.rgba.size() < size_t(frame.width) * frame.height * 4) return 0;
    CScopedLock lock(m_lock);
    STexture* t = nullptr;
    for (STexture& s : m_aTextures)
        if (!s.inUse) {
            t = &s;
            break;
        }
    if (!t) return 0;
    GLint previous = 0;
    // Remembered and bound again at the end, so the caller's texture binding is unchanged.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    if (t->name == 0) {
        GLuint name = 0;
        glGenTextures(1, &name);
        t->name = name;
        // A zero size matches no frame, which sends a new texture through glTexImage2D below to
        // get its storage.
        t->width = t->height = 0;
    }
    glBindTexture(GL_TEXTURE_2D, t->name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (t->width != frame.width || t->height != frame.height) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(frame.width), GLsizei(frame.height), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, frame.rgba.data());
        // There are no mipmaps, and GL's default minifying filter would need them for the texture
        // to be usable.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        t->width = frame.width;
        t->height = frame.height;
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(frame.width), GLsizei(frame.height), GL_RGBA, GL_UNSIGNED_BYTE,
                        frame.rgba.data());
    }
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    t->inUse = true;
    return t->name;
}

// Only marks the texture as free; its name and storage stay for the next upload, so no GL call is
// made. Zero is ignored because unused entries carry that name.
void CVideoDecoder::ReleaseTexture(u32 name) {
    CScopedLock lock(m_lock);
    for (STexture& s : m_aTextures)
        if (s.name == name && name != 0) s.inUse = false;
}

// Deletes textures still in use as well, so names handed out earlier are invalid afterwards. It
// needs the GL context in which they were made.
void CVideoDecoder::DestroyTextures() {
    CScopedLock lock(m_lock);
    for (STexture& s : m_aTextures) {
        if (s.name) {
            GLuint name = s.name;
            glDeleteTextures(1, &name);
        }
        s = STexture{};
    }
}

u32 CVideoDecoder::GetTexturesInUse() const {
    CScopedLock lock(m_lock);
    u32 n = 0;
    for (const STexture& s : m_aTextures) n += s.inUse ? 1 : 0;
    return n;
}
