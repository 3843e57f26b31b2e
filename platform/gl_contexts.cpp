/*
 * Makes the engine's EGL contexts as one share group, and the frame buffer objects that are drawn
 * into. CreateHeadless or CreateFromCurrent fills slot 0 first, since every other context is
 * created with Get(0) as its share partner; CreateShared and CreateLate fill the rest. A thread
 * takes a context through MakeCurrent, and Destroy empties all slots but destroys only what this
 * object made. CGLDrawable works on whatever context is current, and keeps new buffers only once
 * the frame buffer is complete with them.
 */
#include "platform/gl_contexts.h"

#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

namespace {
const EGLint kContextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
}  // namespace

// Keeps nothing in the object: EGL answers the same display for the same platform arguments, so
// CreateHeadless picks up this initialised one.
bool CGLContexts::StartHeadlessDriver() {
    // Initialising an initialised display only answers its version.
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    return display != EGL_NO_DISPLAY && eglInitialize(display, &major, &minor);
}

bool CGLContexts::CreateHeadless() {
    Destroy();
    m_display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (m_display == EGL_NO_DISPLAY) return false;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(m_display, &major, &minor)) {
        // Destroy and ReleaseCurrent take a set m_display as a usable one, so a display that
        // failed to start must not stay here.
        m_display = EGL_NO_DISPLAY;
        return false;
    }
    // The bound API is per-thread state. CreateShared and CreateLate may run on other threads and
    // bind nothing, relying on OpenGL ES being EGL's default.
    eglBindAPI(EGL_OPENGL_ES_API);
    // EGL_SURFACE_TYPE has to be spelled out: left away, it defaults to window-capable configs,
    // which a surfaceless display need not have.
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                    EGL_SURFACE_TYPE,    EGL_DONT_CARE,
                                    EGL_RED_SIZE,        8,
                                    EGL_GREEN_SIZE,      8,
                                    EGL_BLUE_SIZE,       8,
                                    EGL_ALPHA_SIZE,      8,
                                    EGL_DEPTH_SIZE,      24,
                                    EGL_STENCIL_SIZE,    8,
                                    EGL_NONE};
    EGLint count = 0;
    // eglChooseConfig also succeeds with no match, hence the separate test of count.
    if (!eglChooseConfig(m_display, configAttribs, &m_config, 1, &count) || count < 1) {
        // Surfaceless contexts need no particular surface format.
        m_config = EGL_NO_CONFIG_KHR;
    }
    m_aContexts[0].store(eglCreateContext(m_display, m_config, EGL_NO_CONTEXT, kContextAttribs));
    if (!Exists(0)) return false;
    m_bOwnsContext0 = true;
    return m_bDeferShared || CreateShared();
}

bool CGLContexts::CreateFromCurrent() {
    Destroy();
    m_display = eglGetCurrentDisplay();
    EGLContext current = eglGetCurrentContext();
    if (m_display == EGL_NO_DISPLAY || current == EGL_NO_CONTEXT) return false;
    EGLint configId = 0;
    eglQueryContext(m_display, current, EGL_CONFIG_ID, &configId);
    // With EGL_CONFIG_ID given, EGL ignores other criteria and returns that one config, so the
    // contexts made later match the adopted one.
    const EGLint byId[] = {EGL_CONFIG_ID, configId, EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(m_display, byId, &m_config, 1, &count) || count < 1) m_config = EGL_NO_CONFIG_KHR;
    m_windowSurface = eglGetCurrentSurface(EGL_DRAW);
    m_aContexts[0].store(current);
    // Context 0 belongs to whoever made it current; with this false, Destroy clears the slot but
    // leaves the context alive.
    m_bOwnsContext0 = false;
    return m_bDeferShared || CreateShared();
}

bool CGLContexts::CreateShared() {
    // Created in the order 3, 1, each in context 0's share group. The video
    // context (2) follows later: nothing before the first frame uses it, and
    // every context made costs the software rasteriser several milliseconds.
    static const u32 kOrder[] = {GLContext::kLoader, GLContext::kGameLoop};
    for (u32 index : kOrder)
        m_aContexts[index].store(eglCreateContext(m_display, m_config, Get(0), kContextAttribs));
    m_sharedMaker = std::this_thread::get_id();
    return true;
}

bool CGLContexts::CreateDeferredShared() {
    if (!Exists(GLContext::kRender)) return false;
    if (Exists(GLContext::kLoader) && Exists(GLContext::kGameLoop)) return true;
    return CreateShared();
}

bool CGLContexts::CreateLate(u32 index) {
    if (index == GLContext::kRender || index >= GLContext::kCount || !Exists(0)) return false;
    if (Exists(index)) return true;
    EGLContext made = eglCreateContext(m_display, m_config, Get(0), kContextAttribs);
    if (made == EGL_NO_CONTEXT) return false;
    // The exchange stores made only while the slot still equals none. If two threads both get
    // here, the first fills the slot, the second destroys its own context, and both return true.
    EGLContext none = EGL_NO_CONTEXT;
    // Another thread made it meanwhile: theirs stays.
    if (!m_aContexts[index].compare_exchange_strong(none, made)) eglDestroyContext(m_display, made);
    return true;
}

bool CGLContexts::MakeCurrent(u32 index) {
    if (!Exists(index)) return false;
    // Only context 0 draws to the window. Headless, m_windowSurface stays EGL_NO_SURFACE unless
    // SetWindowSurface is called, so context 0 runs without a surface too.
    EGLSurface surface = (index == GLContext::kRender) ? m_windowSurface : EGL_NO_SURFACE;
    if (!eglMakeCurrent(m_display, surface, surface, Get(index))) return false;
    return true;
}

void CGLContexts::ReleaseCurrent() {
    if (m_display != EGL_NO_DISPLAY) eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool CGLContexts::StartShaderCompiler() {
    if (eglGetCurrentContext() == EGL_NO_CONTEXT) return false;
    static const char* const kSource = "void main() { gl_Position = vec4(0.0); }";
    const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
    if (shader == 0) return false;
    glShaderSource(shader, 1, &kSource, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    // Asking for the status makes the driver finish the compile, so its start-up cost is paid
    // before this returns.
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    glDeleteShader(shader);
    return compiled != 0;
}

i32 CGLContexts::CurrentIndex() const {
    EGLContext current = eglGetCurrentContext();
    if (current == EGL_NO_CONTEXT) return -1;
    for (u32 i = 0; i < GLContext::kCount; ++i)
        if (Get(i) == current) return i32(i);
    return -1;
}

void CGLContexts::Destroy() {
    if (m_display == EGL_NO_DISPLAY) return;
    const i32 current = CurrentIndex();
    // eglDestroyContext only marks a context that is still current, which then lives on until
    // released. This releases the calling thread's; other threads must call ReleaseCurrent
    // themselves beforehand.
    if (current >= 0) ReleaseCurrent();
    for (u32 i = 0; i < GLContext::kCount; ++i) {
        const EGLContext context = m_aContexts[i].exchange(EGL_NO_CONTEXT);
        if (context != EGL_NO_CONTEXT && (i != 0 || m_bOwnsContext0)) eglDestroyContext(m_display, context);
    }
    m_display = EGL_NO_DISPLAY;
    m_config = nullptr;
    m_windowSurface = EGL_NO_SURFACE;
    m_bOwnsContext0 = false;
}

// ------------------------------------------------------------ CGLDrawable

CGLDrawable::~CGLDrawable() { Destroy(); }

namespace {
// Attaches fresh depth and stencil buffers of these sizes to the bound frame
// buffer; false when the sizes have no format or the buffer is incomplete.
bool AttachDepthStencil(GLsizei width, GLsizei height, u32 depthBits, u32 stencilBits, GLuint& depth,
                        GLuint& stencil) {
    // Zeroed first so that after any failure the caller can hand both names to DeleteBuffers.
    depth = stencil = 0;
    GLenum depthFormat = 0;
    // 24 + 8 gives one packed buffer, 24 + 0 or 16 + 0 depth alone, 16 + 8 two separate buffers,
    // and 0 + 8 stencil alone. A depth of 32 is refused before anything is made.
    if (depthBits == 24 && stencilBits == 8) depthFormat = GL_DEPTH24_STENCIL8_OES;
    else if (depthBits == 24) depthFormat = GL_DEPTH_COMPONENT24_OES;
    else if (depthBits == 16) depthFormat = GL_DEPTH_COMPONENT16;
    else if (depthBits != 0) return false;
    if (stencilBits != 0 && stencilBits != 8) return false;
    const bool packed = depthFormat == GL_DEPTH24_STENCIL8_OES;
    if (depthFormat) {
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, width, height);
    }
    if (stencilBits && !packed) {
        glGenRenderbuffers(1, &stencil);
        glBindRenderbuffer(GL_RENDERBUFFER, stencil);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, width, height);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    // Core ES 2 has no joint depth-stencil attachment point, so a packed buffer is attached at
    // both.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, packed ? depth : stencil);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void DeleteBuffers(GLuint depth, GLuint stencil) {
    if (depth) glDeleteRenderbuffers(1, &depth);
    if (stencil) glDeleteRenderbuffers(1, &stencil);
}
}  // namespace

bool CGLDrawable::Create(u32 width, u32 height) {
    Destroy();
    if (width == 0 || height == 0 || eglGetCurrentContext() == EGL_NO_CONTEXT) return false;
    GLuint fb = 0, colour = 0, depth = 0, stencil = 0;
    glGenFramebuffers(1, &fb);
    glGenRenderbuffers(1, &colour);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, GLsizei(width), GLsizei(height));
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    // Uses the remembered bit sizes, which Destroy does not reset: a drawable made again after
    // SetDepthStencil(16, 0) is again 16 + 0.
    const bool complete =
        AttachDepthStencil(GLsizei(width), GLsizei(height), m_uDepthBits, m_uStencilBits, depth, stencil);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        glDeleteFramebuffers(1, &fb);
        glDeleteRenderbuffers(1, &colour);
        DeleteBuffers(depth, stencil);
        return false;
    }
    m_uFrameBuffer = fb;
    m_uColour = colour;
    m_uDepth = depth;
    m_uStencil = stencil;
    m_uWidth = width;
    m_uHeight = height;
    return true;
}

bool CGLDrawable::SetDepthStencil(u32 depthBits, u32 stencilBits) {
    if (m_uFrameBuffer == 0 || eglGetCurrentContext() == EGL_NO_CONTEXT) return false;
    if (depthBits == m_uDepthBits && stencilBits == m_uStencilBits) return true;
    // The caller's frame buffer binding is put back at the end, whether or not the change
    // succeeds.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, m_uFrameBuffer);
    GLuint depth = 0, stencil = 0;
    const GLsizei w = GLsizei(m_uWidth), h = GLsizei(m_uHeight);
    const bool ok = AttachDepthStencil(w, h, depthBits, stencilBits, depth, stencil);
    if (ok) {
        // The old buffers go only after the new ones are attached and complete; until then they
        // are the way back.
        DeleteBuffers(m_uDepth, m_uStencil);
        m_uDepth = depth;
        m_uStencil = stencil;
        m_uDepthBits = depthBits;
        m_uStencilBits = stencilBits;
    } else {
        DeleteBuffers(depth, stencil);
        // The old buffers go back; they were complete before.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_uDepth);
        // After 24 + 8, m_uStencil is 0 but m_uStencilBits is 8, so the packed m_uDepth is
        // attached again; after 16 + 0 both are 0 and the stencil point stays empty.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  m_uStencil ? m_uStencil : (m_uStencilBits ? m_uDepth : 0));
    }
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    return ok;
}

void CGLDrawable::Destroy() {
    if (m_uFrameBuffer == 0) return;
    // Without a context the names die with the share group.
    if (eglGetCurrentContext() != EGL_NO_CONTEXT) {
        GLuint fb = m_uFrameBuffer, colour = m_uColour;
        glDeleteFramebuffers(1, &fb);
        glDeleteRenderbuffers(1, &colour);
        DeleteBuffers(m_uDepth, m_uStencil);
    }
    m_uFrameBuffer = m_uColour = m_uDepth = m_uStencil = 0;
    m_uWidth = m_uHeight = 0;
}

bool CGLDrawable::Bind() const {
    if (m_uFrameBuffer == 0) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, m_uFrameBuffer);
    // The viewport belongs to the context, not to the frame buffer, so it is set with each bind.
    glViewport(0, 0, GLsizei(m_uWidth), GLsizei(m_uHeight));
    return true;
}
