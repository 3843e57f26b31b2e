/*
 * Builds a GL program from two shader sources, with the caller's context current. Failures are
 * logged and yield 0, and objects made on the way are deleted.
 */
#include "video/video_gl_program.h"

#include "core/log/log.h"

namespace VideoGL {
namespace {
GLuint Compile(GLenum type, const char* source, const char* what) {
    const GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char text[512] = {};
        glGetShaderInfoLog(s, sizeof text, nullptr, text);
        Log::Print(1, "video", "%s shader not compiled: %s", what, text);
        glDeleteShader(s);
        return 0;
    }
    return s;
}
}  // namespace

GLuint LinkProgram(const char* vertex, const char* fragment, const char* what) {
    // Both stages are compiled before either is checked, so one run logs the errors of both.
    const GLuint vs = Compile(GL_VERTEX_SHADER, vertex, what);
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment, what);
    GLuint p = 0;
    if (vs && fs) {
        p = glCreateProgram();
        glAttachShader(p, vs);
        glAttachShader(p, fs);
        glLinkProgram(p);
        GLint ok = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        if (!ok) {
            char text[512] = {};
            glGetProgramInfoLog(p, sizeof text, nullptr, text);
            Log::Print(1, "video", "%s program not linked: %s", what, text);
            glDeleteProgram(p);
            p = 0;
        }
    }
    // A shader attached to a program is only marked for deletion here and goes when the program
    // does, so the linked program stays usable.
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return p;
}
}  // namespace VideoGL
