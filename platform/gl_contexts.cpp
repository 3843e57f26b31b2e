#include "platform/gl_contexts.h"

#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

namespace {
const EGLint kContextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
}  // namespace

bool CGLContexts::CreateHeadless() {
    Destroy();
    m_display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (m_display == EGL_NO_DISPLAY) return false;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(m_display, &major, &minor)) {
        m_display = EGL_NO_DISPLAY;
        return false;
    }
    eglBindAPI(EGL_OPENGL_ES_API);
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
    if (!eglChooseConfig(m_display, configAttribs, &m_config, 1, &count) || count < 1) {
        // Surfaceless contexts need no particular surface format.
        m_config = EGL_NO_CONFIG_KHR;
    }
    m_aContexts[0] = eglCreateContext(m_display, m_config, EGL_NO_CONTEXT, kContextAttribs);
    if (m_aContexts[0] == EGL_NO_CONTEXT) return false;
    m_bOwnsContext0 = true;
    return CreateShared();
}

bool CGLContexts::CreateFromCurrent() {
    Destroy();
    m_display = eglGetCurrentDisplay();
    EGLContext current = eglGetCurrentContext();
    if (m_display == EGL_NO_DISPLAY || current == EGL_NO_CONTEXT) return false;
    EGLint configId = 0;
    eglQueryContext(m_display, current, EGL_CONFIG_ID, &configId);
    const EGLint byId[] = {EGL_CONFIG_ID, configId, EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(m_display, byId, &m_config, 1, &count) || count < 1) m_config = EGL_NO_CONFIG_KHR;
    m_windowSurface = eglGetCurrentSurface(EGL_DRAW);
    m_aContexts[0] = current;
    m_bOwnsContext0 = false;
    return CreateShared();
}

bool CGLContexts::CreateShared() {
    // Created in the order 2, 3, 1, each in context 0's share group.
    static const u32 kOrder[] = {GLContext::kVideo, GLContext::kLoader, GLContext::kGameLoop};
    for (u32 index : kOrder) m_aContexts[index] = eglCreateContext(m_display, m_config, m_aContexts[0], kContextAttribs);
    return true;
}

bool CGLContexts::MakeCurrent(u32 index) {
    if (!Exists(index)) return false;
    EGLSurface surface = (index == GLContext::kRender) ? m_windowSurface : EGL_NO_SURFACE;
    if (!eglMakeCurrent(m_display, surface, surface, m_aContexts[index])) return false;
    return true;
}

void CGLContexts::ReleaseCurrent() {
    if (m_display != EGL_NO_DISPLAY) eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

i32 CGLContexts::CurrentIndex() const {
    EGLContext current = eglGetCurrentContext();
    if (current == EGL_NO_CONTEXT) return -1;
    for (u32 i = 0; i < GLContext::kCount; ++i)
        if (m_aContexts[i] == current) return i32(i);
    return -1;
}

void CGLContexts::Destroy() {
    if (m_display == EGL_NO_DISPLAY) return;
    const i32 current = CurrentIndex();
    if (current >= 0) ReleaseCurrent();
    for (u32 i = 0; i < GLContext::kCount; ++i) {
        if (m_aContexts[i] != EGL_NO_CONTEXT && (i != 0 || m_bOwnsContext0)) eglDestroyContext(m_display, m_aContexts[i]);
        m_aContexts[i] = EGL_NO_CONTEXT;
    }
    m_display = EGL_NO_DISPLAY;
    m_config = nullptr;
    m_windowSurface = EGL_NO_SURFACE;
    m_bOwnsContext0 = false;
}

// ------------------------------------------------------------ CGLDrawable

CGLDrawable::~CGLDrawable() { Destroy(); }

bool CGLDrawable::Create(u32 width, u32 height) {
    Destroy();
    if (width == 0 || height == 0 || eglGetCurrentContext() == EGL_NO_CONTEXT) return false;
    GLuint fb = 0, rb[2] = {0, 0};
    glGenFramebuffers(1, &fb);
    glGenRenderbuffers(2, rb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, GLsizei(width), GLsizei(height));
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
    glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, GLsizei(width), GLsizei(height));
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        glDeleteFramebuffers(1, &fb);
        glDeleteRenderbuffers(2, rb);
        return false;
    }
    m_uFrameBuffer = fb;
    m_uColour = rb[0];
    m_uDepthStencil = rb[1];
    m_uWidth = width;
    m_uHeight = height;
    return true;
}

void CGLDrawable::Destroy() {
    if (m_uFrameBuffer == 0) return;
    // Without a context the names die with the share group.
    if (eglGetCurrentContext() != EGL_NO_CONTEXT) {
        GLuint fb = m_uFrameBuffer, rb[2] = {m_uColour, m_uDepthStencil};
        glDeleteFramebuffers(1, &fb);
        glDeleteRenderbuffers(2, rb);
    }
    m_uFrameBuffer = m_uColour = m_uDepthStencil = 0;
    m_uWidth = m_uHeight = 0;
}

bool CGLDrawable::Bind() const {
    if (m_uFrameBuffer == 0) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, m_uFrameBuffer);
    glViewport(0, 0, GLsizei(m_uWidth), GLsizei(m_uHeight));
    return true;
}
