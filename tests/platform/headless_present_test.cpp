#include "platform/gl_contexts.h"
#include "platform/window_system.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A fragment shader slow enough on the software rasteriser that a loop of
// presents runs ahead of it unless something holds the loop back.
const char* kVertex = "attribute vec2 p; varying vec2 uv; void main(){ uv = p; gl_Position = vec4(p, 0.0, 1.0); }";
const char* kFragment =
    "precision highp float; varying vec2 uv; uniform float k;"
    "void main(){ vec2 z = uv; for (int i = 0; i < 48; ++i) z = vec2(sin(z.x * k + z.y), cos(z.y * k - z.x));"
    " gl_FragColor = vec4(z * 0.5 + 0.5, 0.25, 1.0); }";

GLuint Program() {
    GLuint prog = glCreateProgram();
    for (int i = 0; i < 2; ++i) {
        GLuint s = glCreateShader(i == 0 ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
        const char* src = i == 0 ? kVertex : kFragment;
        glShaderSource(s, 1, &src, nullptr);
        glCompileShader(s);
        glAttachShader(prog, s);
        glDeleteShader(s);
    }
    glBindAttribLocation(prog, 0, "p");
    glLinkProgram(prog);
    GLint linked = 0;
    glGetProgramiv(prog, GL_LINK_STATUS, &linked);
    return linked ? prog : 0;
}

struct SFences {
    PFNEGLCREATESYNCKHRPROC create = reinterpret_cast<PFNEGLCREATESYNCKHRPROC>(eglGetProcAddress("eglCreateSyncKHR"));
    PFNEGLDESTROYSYNCKHRPROC destroy =
        reinterpret_cast<PFNEGLDESTROYSYNCKHRPROC>(eglGetProcAddress("eglDestroySyncKHR"));
    PFNEGLGETSYNCATTRIBKHRPROC attrib =
        reinterpret_cast<PFNEGLGETSYNCATTRIBKHRPROC>(eglGetProcAddress("eglGetSyncAttribKHR"));
};

}  // namespace

// Presents of frames the rasteriser takes long over never leave more than
// the frame just presented unfinished, as a double-buffered swap chain would:
// every earlier frame's own fence (made by the test before the present) has
// signalled when the present returns.
TEST(HeadlessPresent, FramesInFlightStayBoundedAsBehindASwapChain) {
    CHeadlessWindowSystem system;
    system.StartDriver();
    CGLContexts contexts;
    ASSERT_TRUE(system.CreateContexts(contexts));
    std::unique_ptr<INativeWindow> window(system.CreateWindow(0, 0, 0));
    ASSERT_TRUE(window);
    const SFences fences;
    ASSERT_TRUE(fences.create && fences.destroy && fences.attrib);
    CGLDrawable drawable;
    ASSERT_TRUE(drawable.Create(1024, 1024));
    ASSERT_TRUE(drawable.Bind());
    const GLuint prog = Program();
    ASSERT_NE(prog, 0u);
    glUseProgram(prog);
    const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
    glEnableVertexAttribArray(0);
    // Small enough that a loaded machine's frame stays well inside the
    // present's wait, which lets a frame go on after two seconds.
    glViewport(0, 0, 256, 256);

    const EGLDisplay display = contexts.GetDisplay();
    std::vector<EGLSyncKHR> frames;
    u32 worst = 0;
    for (u32 frame = 0; frame < 12; ++frame) {
        glUniform1f(glGetUniformLocation(prog, "k"), 1.0f + f32(frame));
        for (u32 pass = 0; pass < 3; ++pass) glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        const EGLSyncKHR fence = fences.create(display, EGL_SYNC_FENCE_KHR, nullptr);
        ASSERT_NE(fence, EGL_NO_SYNC_KHR);
        frames.push_back(fence);
        window->Present(contexts, drawable.GetFrameBuffer(), 1024, 1024);
        u32 unfinished = 0;
        for (EGLSyncKHR f : frames) {
            EGLint status = 0;
            ASSERT_TRUE(fences.attrib(display, f, EGL_SYNC_STATUS_KHR, &status));
            if (status != EGL_SIGNALED_KHR) ++unfinished;
        }
        worst = unfinished > worst ? unfinished : worst;
    }
    EXPECT_LE(worst, 1u);
    EXPECT_EQ(window->GetPresentCount(), 12u);
    // The frames still draw what they were asked to.
    glFinish();
    u8 pixel[4] = {};
    glReadPixels(128, 128, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[3], 255);
    EXPECT_NEAR(pixel[2], 64, 1);
    for (EGLSyncKHR f : frames) fences.destroy(display, f);
    glDeleteProgram(prog);
    window.reset();
    drawable.Destroy();
    contexts.Destroy();
}

// The compiler is started with whatever context the thread holds, and the
// shader that starts it is gone again: a fresh context keeps its names free.
// Without a current context nothing is made.
TEST(GLContexts, StartingTheShaderCompilerNeedsACurrentContextAndLeavesNoShader) {
    CHeadlessWindowSystem system;
    system.StartDriver();
    ASSERT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    EXPECT_FALSE(CGLContexts::StartShaderCompiler());

    CGLContexts contexts;
    ASSERT_TRUE(system.CreateContexts(contexts));
    EXPECT_TRUE(CGLContexts::StartShaderCompiler());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    for (GLuint name = 1; name <= 16; ++name) EXPECT_FALSE(glIsShader(name)) << name;
    // The context compiles the engine's shaders as before.
    EXPECT_NE(Program(), 0u);

    contexts.ReleaseCurrent();
    EXPECT_FALSE(CGLContexts::StartShaderCompiler());
}
