#include "platform/frame_capture.h"

#include "platform/display_host.h"

#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace FrameCapture {
namespace {
struct SFile {
    FILE* f = nullptr;
    ~SFile() {
        if (f)
            std::fclose(f);
    }
};
bool Fail(std::string* error, const std::string& text) {
    if (error)
        *error = text;
    return false;
}
}  // namespace

bool WritePNG(const char* path, u32 width, u32 height, const u8* rgba, bool bottomUp, std::string* error) {
    if (!path || !rgba || width == 0 || height == 0)
        return Fail(error, "nothing to write");
    SFile file;
    // Close-on-exec: a slow reader (a pipe) keeps the file open meanwhile.
    file.f = std::fopen(path, "wbe");
    if (!file.f)
        return Fail(error, std::string("cannot create ") + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return Fail(error, "libpng could not start");
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return Fail(error, std::string("libpng failed writing ") + path);
    }
    png_init_io(png, file.f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Captures are read back by tests and tools, not shipped: the fastest
    // deflate level keeps the render thread's stall short (a whole frame at
    // the default level costs more than drawing it).
    png_set_compression_level(png, 1);
    // No row filter: libpng's default tries all five on every row, several
    // times the cost of the deflate; the file is a tenth larger.
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_write_info(png, info);
    for (u32 y = 0; y < height; ++y) {
        const u32 row = bottomUp ? height - 1 - y : y;
        png_write_row(png, const_cast<png_bytep>(rgba + size_t(row) * width * 4));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // A small frame is still in the stream's buffer: a full disk shows only
    // when it is flushed and closed.
    const bool flushed = std::ferror(file.f) == 0;
    const bool closed = std::fclose(file.f) == 0;
    file.f = nullptr;
    if (!flushed || !closed)
        return Fail(error, std::string("cannot write ") + path + ": " + std::strerror(errno));
    return true;
}

bool ReadPNG(const char* path, u32& width, u32& height, std::vector<u8>& rgba, std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path))
        return Fail(error, std::string("cannot read ") + path);
    image.format = PNG_FORMAT_RGBA;
    width = image.width;
    height = image.height;
    rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return Fail(error, std::string("cannot decode ") + path);
    }
    return true;
}

namespace {
std::string Hex(GLenum value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%04X", unsigned(value));
    return text;
}

// The pixel size of the read frame buffer's colour buffer; false where GL ES
// 3.0 cannot tell (a texture attachment).
bool ReadBufferSize(GLint& width, GLint& height) {
    GLint framebuffer = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &framebuffer);
    if (framebuffer == 0) {
        const EGLDisplay display = eglGetCurrentDisplay();
        const EGLSurface surface = eglGetCurrentSurface(EGL_READ);
        return surface != EGL_NO_SURFACE && eglQuerySurface(display, surface, EGL_WIDTH, &width) &&
               eglQuerySurface(display, surface, EGL_HEIGHT, &height);
    }
    GLint attachment = GL_COLOR_ATTACHMENT0, type = GL_NONE, name = 0;
    glGetIntegerv(GL_READ_BUFFER, &attachment);
    glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, GLenum(attachment),
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type != GL_RENDERBUFFER)
        return false;
    glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, GLenum(attachment),
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    GLint previous = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &previous);
    glBindRenderbuffer(GL_RENDERBUFFER, GLuint(name));
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    glBindRenderbuffer(GL_RENDERBUFFER, GLuint(previous));
    return true;
}
}  // namespace

bool ReadPixels(u32 width, u32 height, std::vector<u8>& top, std::string* error) {
    top.clear();
    if (width == 0 || height == 0)
        return Fail(error, "nothing to read back");
    // glReadPixels leaves what it cannot read untouched: the file would be
    // black where the frame is missing.
    const GLenum status = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        return Fail(error, "the frame buffer cannot be read back: it is not complete (status " + Hex(status) + ")");
    GLint haveWidth = 0, haveHeight = 0;
    if (ReadBufferSize(haveWidth, haveHeight) && (GLint(width) > haveWidth || GLint(height) > haveHeight))
        return Fail(error, "the frame buffer is " + std::to_string(haveWidth) + " x " + std::to_string(haveHeight) +
                               ", smaller than the " + std::to_string(width) + " x " + std::to_string(height) +
                               " to read back");
    // Errors of earlier calls are not the read-back's.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    std::vector<u8> bottomUp(size_t(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    if (const GLenum e = glGetError(); e != GL_NO_ERROR)
        return Fail(error, "the GL refused the read-back (error " + Hex(e) + ")");
    top.resize(bottomUp.size());
    for (u32 y = 0; y < height; ++y)
        std::memcpy(&top[size_t(y) * width * 4], &bottomUp[size_t(height - 1 - y) * width * 4], size_t(width) * 4);
    return true;
}

bool SaveScreen(i32 screenIndex, const char* path, std::string* error) {
    u32 w = 0, h = 0;
    if (!DisplayHost::GetFrameBufferDimensions(screenIndex, w, h) || !DisplayHost::BindFrameBuffer(screenIndex))
        return Fail(error, "the screen has no drawable");
    std::vector<u8> pixels;
    if (!ReadPixels(w, h, pixels, error))
        return false;
    return WritePNG(path, w, h, pixels.data(), false, error);
}
}  // namespace FrameCapture
