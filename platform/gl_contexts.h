#pragma once
// The four OpenGL ES contexts of the engine, in one share group, on EGL.
// 0 render thread (and the main thread at set-up), 1 Game Loop, 2 video
// texture cache, 3 asset loading thread. Textures and buffers made on any of
// them are visible to all; frame buffer objects are not, so every drawable
// is made and used with context 0. Context 2 is made later than the others
// (CreateLate), by whichever thread needs it first.
//
// Headless: a surfaceless display, every context current without a surface
// and drawing into frame buffer objects. With a window: context 0 is the one
// the window back end made current with its window surface; the other three
// join its share group and run surfaceless.
#include "core/base/types.h"

#include <EGL/egl.h>

#include <atomic>
#include <thread>

namespace GLContext {
enum : u32 { kRender = 0, kGameLoop = 1, kVideo = 2, kLoader = 3, kCount = 4 };
}

class CGLContexts {
public:
    CGLContexts() = default;
    ~CGLContexts() { Destroy(); }
    CGLContexts(const CGLContexts&) = delete;
    CGLContexts& operator=(const CGLContexts&) = delete;

    // Context 0 with the ES 2 API on the surfaceless Mesa display, then 3
    // and 1 in its share group. False when the display or context 0 fails.
    bool CreateHeadless();
    // Initialises the display CreateHeadless uses (the driver's loading);
    // CreateHeadless then finds it initialised. False when there is none.
    static bool StartHeadlessDriver();
    // Context 0 is the one current on this thread (with its window surface);
    // 3 and 1 join its share group.
    bool CreateFromCurrent();
    // With DeferShared(true), CreateHeadless and CreateFromCurrent make
    // context 0 only; CreateDeferredShared then makes 3 and 1, on any thread
    // (none current needed), while context 0's thread goes on.
    void DeferShared(bool defer) { m_bDeferShared = defer; }
    bool CreateDeferredShared();
    // The thread that made contexts 3 and 1.
    std::thread::id GetSharedMaker() const { return m_sharedMaker; }
    // Makes context index (2) in context 0's share group unless it exists;
    // any thread, none current needed. Two threads asking at once make one.
    // False without context 0 or when EGL refuses.
    bool CreateLate(u32 index);

    // Makes context index current on the calling thread (context 0 with the
    // window surface when there is one). False for an index above 3, a missing
    // context or an EGL failure.
    bool MakeCurrent(u32 index);
    // Whatever context the calling thread holds is released.
    void ReleaseCurrent();
    // Compiles a throw-away vertex shader with the calling thread's context
    // and deletes it. The driver's compiler starts once per process, which
    // costs the software rasteriser several milliseconds: started here, while
    // other set-up runs, the engine's first shader does not wait for it.
    // False without a current context or when the compile fails.
    static bool StartShaderCompiler();
    // The context current on the calling thread, or -1.
    i32 CurrentIndex() const;

    bool Exists(u32 index) const { return Get(index) != EGL_NO_CONTEXT; }
    EGLContext Get(u32 index) const {
        return index < GLContext::kCount ? m_aContexts[index].load(std::memory_order_acquire) : EGL_NO_CONTEXT;
    }
    EGLDisplay GetDisplay() const { return m_display; }
    EGLConfig GetConfig() const { return m_config; }
    // The surface context 0 draws to when made current (window mode).
    void SetWindowSurface(EGLSurface surface) { m_windowSurface = surface; }
    EGLSurface GetWindowSurface() const { return m_windowSurface; }

    // Destroys the contexts this object made. The display is never
    // terminated: the driver outlives us until the process ends.
    void Destroy();

private:
    bool CreateShared();

    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLConfig m_config = nullptr;
    EGLSurface m_windowSurface = EGL_NO_SURFACE;
    // Atomic: a late context appears while other threads use the rest.
    std::atomic<EGLContext> m_aContexts[GLContext::kCount] = {EGL_NO_CONTEXT, EGL_NO_CONTEXT, EGL_NO_CONTEXT,
                                                              EGL_NO_CONTEXT};
    bool m_bOwnsContext0 = false;
    bool m_bDeferShared = false;
    std::thread::id m_sharedMaker;
};

// A frame buffer object that stands for a view's drawable: an RGBA8 colour
// render buffer and, by default, one depth-and-stencil render buffer (24 + 8
// bits). Made, bound, reformatted and destroyed with context 0 current.
class CGLDrawable {
public:
    CGLDrawable() = default;
    ~CGLDrawable();
    CGLDrawable(const CGLDrawable&) = delete;
    CGLDrawable& operator=(const CGLDrawable&) = delete;

    // False (and nothing made) when the frame buffer is not complete.
    bool Create(u32 width, u32 height);
    void Destroy();
    bool Bind() const;
    // Rebuilds the depth and stencil buffers with these sizes in bits (depth
    // 0, 16 or 24; stencil 0 or 8) on the same frame buffer. False, and the
    // buffers as they were, for other sizes, no drawable, or a combination
    // the driver cannot complete.
    bool SetDepthStencil(u32 depthBits, u32 stencilBits);
    u32 GetDepthBits() const { return m_uDepthBits; }
    u32 GetStencilBits() const { return m_uStencilBits; }
    bool IsValid() const { return m_uFrameBuffer != 0; }
    u32 GetFrameBuffer() const { return m_uFrameBuffer; }
    u32 GetWidth() const { return m_uWidth; }
    u32 GetHeight() const { return m_uHeight; }

private:
    u32 m_uFrameBuffer = 0;
    u32 m_uColour = 0;
    u32 m_uDepth = 0;    // the packed depth-and-stencil buffer when both are 24 + 8
    u32 m_uStencil = 0;  // a stencil buffer of its own otherwise
    u32 m_uDepthBits = 24;
    u32 m_uStencilBits = 8;
    u32 m_uWidth = 0;
    u32 m_uHeight = 0;
};
