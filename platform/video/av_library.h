#pragma once
// The decoding libraries (libavformat, libavcodec, libswscale, libavutil),
// opened on first use instead of at exec: with their own dependencies they
// are most of the shared objects the dynamic loader would map and resolve
// before the first frame, and only a playing video needs them. Nothing of
// them is linked into the engine; a missing library or function leaves
// video off with the reason, and everything else runs.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <string>

// Every function the decoder calls, by the library that exports it.
#define ENGINE_AV_FUNCTIONS(X)         \
    X(kUtil, av_strerror)              \
    X(kUtil, av_log_set_level)         \
    X(kUtil, av_malloc)                \
    X(kUtil, av_mallocz)               \
    X(kUtil, av_free)                  \
    X(kUtil, av_freep)                 \
    X(kUtil, av_frame_alloc)           \
    X(kUtil, av_frame_free)            \
    X(kUtil, av_frame_unref)           \
    X(kCodec, avcodec_alloc_context3)  \
    X(kCodec, avcodec_free_context)    \
    X(kCodec, avcodec_parameters_to_context) \
    X(kCodec, avcodec_open2)           \
    X(kCodec, avcodec_send_packet)     \
    X(kCodec, avcodec_receive_frame)   \
    X(kCodec, avcodec_flush_buffers)   \
    X(kCodec, av_packet_alloc)         \
    X(kCodec, av_packet_free)          \
    X(kCodec, av_packet_unref)         \
    X(kFormat, avformat_alloc_context) \
    X(kFormat, avformat_open_input)    \
    X(kFormat, avformat_find_stream_info) \
    X(kFormat, avformat_close_input)   \
    X(kFormat, av_find_best_stream)    \
    X(kFormat, av_guess_frame_rate)    \
    X(kFormat, av_read_frame)          \
    X(kFormat, av_seek_frame)          \
    X(kFormat, avio_alloc_context)     \
    X(kFormat, avio_context_free)      \
    X(kScale, sws_getCachedContext)    \
    X(kScale, sws_scale)               \
    X(kScale, sws_freeContext)

// The resolved functions, named as the libraries name them.
struct SAvFunctions {
#define ENGINE_AV_MEMBER(lib, fn) decltype(&::fn) fn = nullptr;
    ENGINE_AV_FUNCTIONS(ENGINE_AV_MEMBER)
#undef ENGINE_AV_MEMBER
};

class CAvLibrary {
public:
    enum ELibrary { kUtil, kCodec, kFormat, kScale, kLibraryCount };
    // Shared-object names, opened in this order (each one's own dependencies
    // come first).
    struct SNames {
        const char* names[kLibraryCount];
    };
    // The names of the versions the engine was built against.
    static SNames DefaultNames();

    // The process's instance: opened by the first call (from any thread),
    // kept until exit.
    static const CAvLibrary& Shared();

    // Opens the named libraries and resolves every function; on any failure
    // nothing stays open and GetError says which library or function.
    explicit CAvLibrary(const SNames& names);
    ~CAvLibrary();
    CAvLibrary(const CAvLibrary&) = delete;
    CAvLibrary& operator=(const CAvLibrary&) = delete;

    bool IsLoaded() const { return m_bLoaded; }
    const std::string& GetError() const { return m_error; }
    // Valid only while IsLoaded.
    const SAvFunctions& Functions() const { return m_functions; }

private:
    void CloseAll();

    void* m_aHandles[kLibraryCount] = {};
    SAvFunctions m_functions;
    std::string m_error;
    bool m_bLoaded = false;
};
