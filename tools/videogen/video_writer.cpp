/*
 * Encodes a list of colours as a video, one solid frame per colour, optionally with a white bar
 * moving down the picture. Write checks the spec, sets up container, encoder and scaler in an
 * SWriter, then paints each frame as RGBA, converts it to YUV and sends it to the encoder. Drain
 * moves finished packets from the encoder to the file after each frame and once more after the
 * flush. The order is fixed: open the encoder, write the header, send frames, flush, write the
 * trailer. Failures return false with a message in error.
 */
#include "video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace VideoGen {
namespace {
std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Owns every FFmpeg object of one run, so each early return in Write frees what exists so far;
// members still null are skipped.
struct SWriter {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scale = nullptr;
    ~SWriter() {
        if (scale) sws_freeContext(scale);
        if (packet) av_packet_free(&packet);
        if (frame) av_frame_free(&frame);
        if (codec) avcodec_free_context(&codec);
        if (format) {
            // The file handle hangs off the format context, so it is closed while that context
            // still exists.
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
    // Takes packets until the encoder wants more input (EAGAIN) or has been flushed (EOF); both
    // count as success, and other negative codes go back to the caller.
    int Drain() {
        for (;;) {
            int rc = avcodec_receive_packet(codec, packet);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 0;
            if (rc < 0) return rc;
            // Each frame lasts one tick; without a duration the mp4 muxer's
            // edit list leaves the last frame out.
            if (packet->duration <= 0) packet->duration = 1;
            // Packets are timed in frames, the stream in the unit the muxer settled on. With a
            // unit of 1/1000 s at 30 fps, tick 3 becomes 100. The duration is converted too, so it
            // has to be set before this.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The call takes over the packet's data and leaves it blank, so the same packet can be
            // filled again.
            rc = av_interleaved_write_frame(format, packet);
            if (rc < 0) return rc;
        }
    }
};
}  // namespace

bool Write(const std::string& path, const SSpec& spec, std::string& error) {
    av_log_set_level(AV_LOG_QUIET);
    // YUV 4:2:0 stores one colour sample per 2 x 2 pixels, hence the even sizes.
    if (spec.width < 16 || spec.height < 16 || spec.width % 2 || spec.height % 2 || spec.fps == 0 ||
        spec.colours.empty()) {
        error = "size must be even and at least 16, with a frame rate and at least one colour";
        return false;
    }
    // Any codec other than "mp4" is written as WebM with libvpx.
    const char* encoderName = spec.codec == "mp4" ? "mpeg4" : "libvpx";
    const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
    if (!encoder) {
        error = std::string("no encoder ") + encoderName;
        return false;
    }
    SWriter w;
    int rc = avformat_alloc_output_context2(&w.format, nullptr, spec.codec == "mp4" ? "mp4" : "webm", path.c_str());
    if (rc < 0 || !w.format) {
        error = "no container for " + path + ": " + AvError(rc);
        return false;
    }
    w.stream = avformat_new_stream(w.format, nullptr);
    w.codec = avcodec_alloc_context3(encoder);
    w.frame = av_frame_alloc();
    w.packet = av_packet_alloc();
    if (!w.stream || !w.codec || !w.frame || !w.packet) {
        error = "out of memory";
        return false;
    }
    w.codec->width = int(spec.width);
    w.codec->height = int(spec.height);
    // One tick per frame, so a frame's index is its timestamp.
    w.codec->time_base = AVRational{1, int(spec.fps)};
    w.codec->framerate = AVRational{int(spec.fps), 1};
    w.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    w.codec->gop_size = int(spec.fps);  // a key frame every second
    w.codec->max_b_frames = 0;
    w.codec->bit_rate = 2000000;
    w.codec->thread_count = 1;
    if (spec.codec != "mp4") {
        av_opt_set(w.codec->priv_data, "deadline", "good", 0);
        av_opt_set_int(w.codec->priv_data, "cpu-used", 4, 0);
        // Constant quality keeps solid colours close to their source.
        av_opt_set_int(w.codec->priv_data, "crf", 4, 0);
        w.codec->qmin = 0;
        w.codec->qmax = 10;
    } else {
        w.codec->qmin = 1;
        w.codec->qmax = 3;
    }
    // Containers with this flag keep the codec's setup data in the file header instead of the
    // packets. The encoder must know before it is opened.
    if (w.format->oformat->flags & AVFMT_GLOBALHEADER) w.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    rc = avcodec_open2(w.codec, encoder, nullptr);
    if (rc < 0) {
        error = "cannot open the encoder: " + AvError(rc);
        return false;
    }
    // Copied after the open, which may produce that setup data, and before the header that stores
    // it.
    avcodec_parameters_from_context(w.stream->codecpar, w.codec);
    // A request: writing the header may replace it, which is why Drain rescales.
    w.stream->time_base = w.codec->time_base;
    rc = avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) {
        error = "cannot write " + path + ": " + AvError(rc);
        return false;
    }
    rc = avformat_write_header(w.format, nullptr);
    if (rc < 0) {
        error = "cannot write the header: " + AvError(rc);
        return false;
    }
    w.frame->format = w.codec->pix_fmt;
    w.frame->width = w.codec->width;
    w.frame->height = w.codec->height;
    if (av_frame_get_buffer(w.frame, 0) < 0) {
        error = "out of memory";
        return false;
    }
    // Source and target sizes are equal, so this converts the pixel format without resizing.
    w.scale = sws_getContext(int(spec.width), int(spec.height), AV_PIX_FMT_RGBA, int(spec.width), int(spec.height),
                             AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
    std::vector<uint8_t> rgba(size_t(spec.width) * spec.height * 4);
    for (size_t i = 0; i < spec.colours.size(); ++i) {
        const uint32_t c = spec.colours[i];
        // The bar is 4 rows high and drops 4 rows a frame, then wraps: at height 16 it starts at
        // 0, 4, 8, 12, 0. Without a bar the start lies below the last row, so no pixel matches.
        const uint32_t barRow = spec.bar ? uint32_t((i * 4) % spec.height) : spec.height;
        for (uint32_t y = 0; y < spec.height; ++y)
            for (uint32_t x = 0; x < spec.width; ++x) {
                uint8_t* p = &rgba[(size_t(y) * spec.width + x) * 4];
                const bool white = y >= barRow && y < barRow + 4;
                // Colours are 0xRRGGBB with the top byte ignored: 0xFF8000 gives 255, 128, 0.
                p[0] = white ? 255 : uint8_t(c >> 16);
                p[1] = white ? 255 : uint8_t(c >> 8);
                p[2] = white ? 255 : uint8_t(c);
                p[3] = 255;
            }
        // The encoder may still hold a reference to the previous picture; this gives the frame its
        // own buffer before it is overwritten.
        av_frame_make_writable(w.frame);
        const uint8_t* src[4] = {rgba.data(), nullptr, nullptr, nullptr};
        const int srcStride[4] = {int(spec.width * 4), 0, 0, 0};
        sws_scale(w.scale, src, srcStride, 0, int(spec.height), w.frame->data, w.frame->linesize);
        w.frame->pts = int64_t(i);
        rc = avcodec_send_frame(w.codec, w.frame);
        // Draining after each frame leaves the encoder room to accept the next one.
        if (rc < 0 || (rc = w.Drain()) < 0) {
            error = "encoding failed: " + AvError(rc);
            return false;
        }
    }
    // A null frame marks the end of input, so packets the encoder held back come out in the last
    // drain. They must be written before the trailer.
    avcodec_send_frame(w.codec, nullptr);
    rc = w.Drain();
    if (rc < 0) {
        error = "encoding failed: " + AvError(rc);
        return false;
    }
    rc = av_write_trailer(w.format);
    if (rc < 0) {
        error = "cannot finish " + path + ": " + AvError(rc);
        return false;
    }
    return true;
}
}  // namespace VideoGen
