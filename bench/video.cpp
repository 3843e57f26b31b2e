// Video: decode plus upload per frame against the same libraries' decode
// alone, frames dropped per minute with both crowd streams on 60 Hz display
// ticks, and heap allocations of the manager's update and the render-side
// upload after warm-up.
#include "alloc_counter.h"
#include "core/resource/resource_registry.h"
#include "platform/video/video_decoder.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "video/video_manager.h"
#include "video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// A surfaceless context for the uploads.
struct SGL {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    bool ok = false;
    // Each early return leaves ok false, which the benchmarks test before any GL call. The context
    // becomes current on the calling thread, so uploads must run on the thread that first called
    // GL().
    SGL() {
        display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return;
        eglBindAPI(EGL_OPENGL_ES_API);
        // Surface type is set to don't-care because EGL otherwise asks for window support, which a
        // surfaceless display need not offer.
        const EGLint config[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, EGL_DONT_CARE, EGL_NONE};
        EGLConfig c;
        EGLint n = 0;
        if (!eglChooseConfig(display, config, &c, 1, &n) || n < 1) return;
        const EGLint attrs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
        context = eglCreateContext(display, c, EGL_NO_CONTEXT, attrs);
        ok = context != EGL_NO_CONTEXT && eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
    }
};
// The context is created on the first call and then shared by the benchmarks that upload. A failed
// set-up is kept too and is not tried again.
SGL& GL() {
    static SGL gl;
    return gl;
}

// A fixture video of the size, made once per size: 60 frames at 30 a second.
std::string Video(u32 w, u32 h) {
    // The process id keeps two concurrent runs from writing the same file; within one run the size
    // alone tells the videos apart.
    const std::string path = "/tmp/bench_video_" + std::to_string(w) + "x" + std::to_string(h) + "_" +
                             std::to_string(getpid()) + ".webm";
    if (access(path.c_str(), R_OK) == 0) return path;
    VideoGen::SSpec spec;
    spec.width = w;
    spec.height = h;
    spec.fps = 30;
    spec.bar = true;
    // Gives neighbouring frames different colours: frame 0 is 0x203040, frame 1 is 0x233241 and
    // frame 59 is 0xD1A67B. No channel overflows into the next over the 60 frames.
    for (u32 i = 0; i < 60; ++i) spec.colours.push_back(0x203040u + i * 0x030201u);
    std::string error;
    if (!VideoGen::Write(path, spec, error)) return "";
    return path;
}

// The libraries alone: read, decode and convert to RGBA every frame.
void BM_FFmpegDecodeAlone(benchmark::State& state) {
    const std::string path = Video(u32(state.range(0)), u32(state.range(1)));
    u64 frames = 0;
    // Allocated once outside the timed loop at four bytes a pixel, so the buffer's allocation is
    // not counted. Its size relies on the video having the size given in the arguments.
    std::vector<u8> rgba(size_t(state.range(0)) * state.range(1) * 4);
    for (auto _ : state) {
        AVFormatContext* fmt = nullptr;
        if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) {
            state.SkipWithError("open");
            return;
        }
        avformat_find_stream_info(fmt, nullptr);
        const int si = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodec* codec = avcodec_find_decoder(fmt->streams[si]->codecpar->codec_id);
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(ctx, fmt->streams[si]->codecpar);
        // Decoding is held to one thread, and this has to be set before avcodec_open2, which sets
        // up the threading.
        ctx->thread_count = 1;
        avcodec_open2(ctx, codec, nullptr);
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        SwsContext* sws = nullptr;
        // Takes out every frame the decoder has ready, since one packet can yield none or several.
        // The loop ends on any non-zero result, be it a need for more input or the end of the
        // stream.
        auto drain = [&] {
            while (avcodec_receive_frame(ctx, frame) == 0) {
                // Returns the same context while size and format stay the same, so the scaler is
                // built on the first frame and reused after it.
                sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format),
                                           frame->width, frame->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr,
                                           nullptr, nullptr);
                u8* dst[1] = {rgba.data()};
                const int stride[1] = {frame->width * 4};
                sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
                ++frames;
            }
        };
        while (av_read_frame(fmt, pkt) >= 0) {
            if (pkt->stream_index == si) {
                avcodec_send_packet(ctx, pkt);
                // Emptying the decoder after each packet leaves it ready to accept the next one;
                // with unread output it could refuse input.
                drain();
            }
            // Frees the packet's data before the next read, also for packets of other streams.
            av_packet_unref(pkt);
        }
        // A null packet starts the flush: the decoder then hands out frames it was holding back,
        // which would otherwise be missing from the count.
        avcodec_send_packet(ctx, nullptr);
        drain();
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&ctx);
        avformat_close_input(&fmt);
    }
    state.SetItemsProcessed(i64(frames));
    // Rate and invert together turn the count into seconds per frame: 60 frames in 0.12 seconds
    // show as 0.002.
    state.counters["per_frame"] =
        benchmark::Counter(f64(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FFmpegDecodeAlone)->Args({128, 72})->Args({1280, 720})->Unit(benchmark::kMillisecond);

// Our decoder: every frame decoded into the pool, shown and uploaded into a
// decoder texture (glFinish: the upload is done), then handed back.
void BM_DecodeAndUpload(benchmark::State& state) {
    if (!GL().ok) {
        state.SkipWithError("no EGL context");
        return;
    }
    const std::string path = Video(u32(state.range(0)), u32(state.range(1)));
    // The third argument switches the upload on, so the paired runs of one size differ by the cost
    // of texture work.
    const bool upload = state.range(2) != 0;
    u64 frames = 0;
    for (auto _ : state) {
        // A new decoder for each iteration puts opening the file inside the measured time, as in
        // the run with the libraries alone.
        CVideoDecoder d;
        std::string error;
        if (!d.Open(path.c_str(), error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        const f64 step = 1.0 / d.GetFrameRate();
        for (u32 i = 0; i < 60; ++i) {
            const SVideoFrame* f = nullptr;
            // Asks for frame i and decodes further until it is shown, in at most eight tries. A
            // return of 0 from DecodeAhead also ends the wait.
            for (int k = 0; k < 8; ++k) {
                // The small offset puts the time just inside the frame, so rounding cannot select
                // the one before: at 30 a second, frame 3 is asked for at 0.100001 seconds.
                f = d.FrameAt(i * step + 1e-6);
                if ((f && f->index == i) || d.DecodeAhead() == 0) break;
            }
            if (!f) break;
            ++frames;
            if (upload) {
                const u32 t = d.UploadTexture(*f);
                // GL may queue the upload and return early; waiting here puts its full cost in the
                // measurement, and the texture is handed back only after it is done.
                glFinish();
                d.ReleaseTexture(t);
            }
        }
        // Textures go while the decoder still exists, as it leaves scope at the end of this
        // iteration.
        if (upload) d.DestroyTextures();
    }
    state.SetItemsProcessed(i64(frames));
    state.counters["per_frame"] =
        benchmark::Counter(f64(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DecodeAndUpload)
    ->Args({128, 72, 0})
    ->Args({128, 72, 1})
    ->Args({1280, 720, 0})
    ->Args({1280, 720, 1})
    ->Unit(benchmark::kMillisecond);

// The manager on the crowd pair: a bundle-like folder with both versions at
// the shipped size, mounted as the file system's root.
struct SCrowd {
    std::string dir;
    std::unique_ptr<FileSystemManager> fsm;
    CSteppedVideoClock clock;
    Pointer<CVideoManager> manager;
    i32 pos = -1, neg = -1;
    explicit SCrowd(u32 w, u32 h) {
        // mkdtemp writes the chosen name into this array, so it has to be writable and not a
        // string literal.
        char tmpl[] = "/tmp/bench-crowd-XXXXXX";
        dir = mkdtemp(tmpl);
        for (const char* kind : {"positive", "negative"}) {
            std::system(("mkdir -p " + dir + "/video/song/" + kind).c_str());
            VideoGen::SSpec spec;
            spec.width = w;
            spec.height = h;
            spec.fps = 30;
            spec.bar = true;
            // Three seconds of video in one plain colour, green for the positive version and dark
            // red for the negative.
            for (u32 i = 0; i < 90; ++i) spec.colours.push_back(kind[0] == 'p' ? 0x2E8B57u : 0x4B0000u);
            std::string error;
            VideoGen::Write(dir + "/video/song/" + kind + "/crowd.webm", spec, error);
        }
        fsm = std::make_unique<FileSystemManager>(nullptr);
        SNativeFilesystemDesc desc;
        desc.tBasePath.Assign(dir.c_str());
        CNativeFilesystem::Create(fsm.get(), "/", desc, 99, nullptr);
        manager = Pointer<CVideoManager>(new CVideoManager());
        // The manager gets the address of a member, so the clock has to live as long as the
        // manager uses it.
        manager->SetClock(&clock);
        SVideoRequest r;
        r.flags = SVideoRequest::kLoop;
        // The request is reused for the second version: only the path changes, and both loop.
        r.path = "Video/song/positive/crowd.webm";
        pos = manager->QueueRequest(r);
        r.path = "Video/song/negative/crowd.webm";
        neg = manager->QueueRequest(r);
        manager->LinkPair(pos, neg);
        manager->Prepare(pos);
        manager->Prepare(neg);
        // Zero-length updates let the decoder work through the preparation before playback starts.
        // The limit of 64 keeps a decoder that stays busy from hanging the set-up.
        for (int i = 0; i < 64 && !manager->IsDecoderIdle(); ++i) manager->Update(0.0f);
        manager->StartNow(pos);
    }
    // Tears down in order of use: GPU objects while the manager still exists, then the manager,
    // then a registry update on both lanes, and only then the file system and the folder its files
    // came from.
    ~SCrowd() {
        manager->ReleaseGpuObjects();
        manager.Reset();
        ResourceRegistry::Instance().Update();
        ResourceRegistry::Instance().UpdateLane(1);
        fsm.reset();
        std::system(("rm -rf " + dir).c_str());
    }
    // One 60 Hz display tick; a cut to the other version every 4 seconds.
    void Tick(u64 tick) {
        // Time comes from the tick number and not from the wall clock, so a slow machine plays the
        // same sequence. The clock is set first because the cut below is scheduled at its current
        // time.
        clock.Set(f64(tick) / 60.0);
        // Tick 240 is second 4, tick 480 second 8. Tick 0 is left out, as playback has only just
        // begun.
        if (tick % 240 == 0 && tick) manager->ScheduleCut(manager->GetAlternative(-1), clock.GetVideoClockTime(),
                                                          CVideoManager::CutCallback());
        manager->Update(1.0f / 60);
        manager->Render();
        ResourceRegistry::Instance().UpdateLane(1);
    }
};

void BM_CrowdPairDroppedFramesPerMinute(benchmark::State& state) {
    if (!GL().ok) {
        state.SkipWithError("no EGL context");
        return;
    }
    f64 dropped = 0, minutes = 0;
    for (auto _ : state) {
        SCrowd crowd(u32(state.range(0)), u32(state.range(1)));
        // 3600 ticks at 60 a second make one minute of video time, which is why each iteration
        // adds exactly 1 to minutes. The cuts fall on ticks 240 to 3360, 14 in all.
        for (u64 t = 0; t < 3600; ++t) crowd.Tick(t);
        // Drops of both versions count, whichever is on screen.
        dropped += crowd.manager->GetDroppedFrames(crowd.pos) + crowd.manager->GetDroppedFrames(crowd.neg);
        minutes += 1;
    }
    state.counters["dropped_per_minute"] = dropped / minutes;
}
// Fixed at one iteration, since one pass already covers a whole simulated minute.
BENCHMARK(BM_CrowdPairDroppedFramesPerMinute)->Args({128, 72})->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ManagerFrameAllocations(benchmark::State& state) {
    if (!GL().ok) {
        state.SkipWithError("no EGL context");
        return;
    }
    SCrowd crowd(128, 72);
    u64 tick = 0;
    // Ten seconds of ticks include the cuts at 240 and 480, so the first use of the cut path is
    // behind us before counting starts.
    for (; tick < 600; ++tick) crowd.Tick(tick);  // warm-up: every frame object made
    CCountingEntry counter;
    counter.Push();
    // The tick number continues from the warm-up, so the clock never jumps back.
    for (auto _ : state) crowd.Tick(tick++);
    counter.Pop();
    // The lower bound of 1 avoids a division by zero when no iteration ran.
    state.counters["allocs_per_frame"] = f64(counter.Count()) / f64(std::max<u64>(1, state.iterations()));
    state.counters["allocs_total"] = f64(counter.Count());
}
BENCHMARK(BM_ManagerFrameAllocations)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
