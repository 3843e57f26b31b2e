/*
 * Keeps a single list as the source for the GL calls: an entry gives the name without its gl
 * prefix, the return type, the parameters and the matching arguments. The struct turns the list
 * into function pointers, and the code that fills the default table expands the same list, so
 * supporting another entry point takes one new line here. A call runs from gl() to the calling
 * thread's table and through the member to the function behind it. As the choice is made per
 * thread, SetThreadApi leaves the calls of other threads untouched.
 */
#pragma once
// The OpenGL ES entry points the renderer uses, reached through one table of
// function pointers. The table starts on the real GL; a test that checks the
// exact calls installs a recording table of its own on its thread.
#include <GLES3/gl3.h>

// name, return type, parameter list, argument list
#define ENGINE_GL_FUNCTIONS(X)                                                                                       \
    X(ActiveTexture, void, (GLenum a), (a))                                                                          \
    X(AttachShader, void, (GLuint a, GLuint b), (a, b))                                                              \
    X(BindBuffer, void, (GLenum a, GLuint b), (a, b))                                                                \
    X(BindFramebuffer, void, (GLenum a, GLuint b), (a, b))                                                           \
    X(BindRenderbuffer, void, (GLenum a, GLuint b), (a, b))                                                          \
    X(BindTexture, void, (GLenum a, GLuint b), (a, b))                                                               \
    X(BindVertexArray, void, (GLuint a), (a))                                                                        \
    X(BlendEquationSeparate, void, (GLenum a, GLenum b), (a, b))                                                     \
    X(BlendFuncSeparate, void, (GLenum a, GLenum b, GLenum c, GLenum d), (a, b, c, d))                               \
    X(BufferData, void, (GLenum a, GLsizeiptr b, const void* c, GLenum d), (a, b, c, d))                             \
    X(CheckFramebufferStatus, GLenum, (GLenum a), (a))                                                               \
    X(Clear, void, (GLbitfield a), (a))                                                                              \
    X(ClearColor, void, (GLfloat a, GLfloat b, GLfloat c, GLfloat d), (a, b, c, d))                                  \
    X(ClearDepthf, void, (GLfloat a), (a))                                                                           \
    X(ClearStencil, void, (GLint a), (a))                                                                            \
    X(ColorMask, void, (GLboolean a, GLboolean b, GLboolean c, GLboolean d), (a, b, c, d))                           \
    X(CompileShader, void, (GLuint a), (a))                                                                          \
    X(CompressedTexImage2D, void,                                                                                    \
      (GLenum a, GLint b, GLenum c, GLsizei d, GLsizei e, GLint f, GLsizei g, const void* h),                        \
      (a, b, c, d, e, f, g, h))                                                                                      \
    X(CreateProgram, GLuint, (), ())                                                                                 \
    X(CreateShader, GLuint, (GLenum a), (a))                                                                         \
    X(CullFace, void, (GLenum a), (a))                                                                               \
    X(DeleteBuffers, void, (GLsizei a, const GLuint* b), (a, b))                                                     \
    X(DeleteFramebuffers, void, (GLsizei a, const GLuint* b), (a, b))                                                \
    X(DeleteProgram, void, (GLuint a), (a))                                                                          \
    X(DeleteRenderbuffers, void, (GLsizei a, const GLuint* b), (a, b))                                               \
    X(DeleteShader, void, (GLuint a), (a))                                                                           \
    X(DeleteTextures, void, (GLsizei a, const GLuint* b), (a, b))                                                    \
    X(DeleteVertexArrays, void, (GLsizei a, const GLuint* b), (a, b))                                                \
    X(DepthFunc, void, (GLenum a), (a))                                                                              \
    X(DepthMask, void, (GLboolean a), (a))                                                                           \
    X(Disable, void, (GLenum a), (a))                                                                                \
    X(DisableVertexAttribArray, void, (GLuint a), (a))                                                               \
    X(DrawArrays, void, (GLenum a, GLint b, GLsizei c), (a, b, c))                                                   \
    X(DrawElements, void, (GLenum a, GLsizei b, GLenum c, const void* d), (a, b, c, d))                              \
    X(Enable, void, (GLenum a), (a))                                                                                 \
    X(EnableVertexAttribArray, void, (GLuint a), (a))                                                                \
    X(Finish, void, (), ())                                                                                          \
    X(FramebufferRenderbuffer, void, (GLenum a, GLenum b, GLenum c, GLuint d), (a, b, c, d))                         \
    X(FramebufferTexture2D, void, (GLenum a, GLenum b, GLenum c, GLuint d, GLint e), (a, b, c, d, e))                \
    X(FrontFace, void, (GLenum a), (a))                                                                              \
    X(GenBuffers, void, (GLsizei a, GLuint* b), (a, b))                                                              \
    X(GenFramebuffers, void, (GLsizei a, GLuint* b), (a, b))                                                         \
    X(GenRenderbuffers, void, (GLsizei a, GLuint* b), (a, b))                                                        \
    X(GenTextures, void, (GLsizei a, GLuint* b), (a, b))                                                             \
    X(GenVertexArrays, void, (GLsizei a, GLuint* b), (a, b))                                                         \
    X(GetAttribLocation, GLint, (GLuint a, const GLchar* b), (a, b))                                                 \
    X(GetFloatv, void, (GLenum a, GLfloat* b), (a, b))                                                               \
    X(GetIntegerv, void, (GLenum a, GLint* b), (a, b))                                                               \
    X(GetProgramInfoLog, void, (GLuint a, GLsizei b, GLsizei* c, GLchar* d), (a, b, c, d))                           \
    X(GetProgramiv, void, (GLuint a, GLenum b, GLint* c), (a, b, c))                                                 \
    X(GetShaderInfoLog, void, (GLuint a, GLsizei b, GLsizei* c, GLchar* d), (a, b, c, d))                            \
    X(GetShaderiv, void, (GLuint a, GLenum b, GLint* c), (a, b, c))                                                  \
    X(GetString, const GLubyte*, (GLenum a), (a))                                                                    \
    X(GetUniformLocation, GLint, (GLuint a, const GLchar* b), (a, b))                                                \
    X(IsTexture, GLboolean, (GLuint a), (a))                                                                         \
    X(LinkProgram, void, (GLuint a), (a))                                                                            \
    X(MapBufferRange, void*, (GLenum a, GLintptr b, GLsizeiptr c, GLbitfield d), (a, b, c, d))                       \
    X(PixelStorei, void, (GLenum a, GLint b), (a, b))                                                                \
    X(ReadPixels, void, (GLint a, GLint b, GLsizei c, GLsizei d, GLenum e, GLenum f, void* g), (a, b, c, d, e, f, g)) \
    X(RenderbufferStorage, void, (GLenum a, GLenum b, GLsizei c, GLsizei d), (a, b, c, d))                           \
    X(Scissor, void, (GLint a, GLint b, GLsizei c, GLsizei d), (a, b, c, d))                                         \
    X(ShaderSource, void, (GLuint a, GLsizei b, const GLchar* const* c, const GLint* d), (a, b, c, d))               \
    X(StencilFunc, void, (GLenum a, GLint b, GLuint c), (a, b, c))                                                   \
    X(StencilMask, void, (GLuint a), (a))                                                                            \
    X(StencilOp, void, (GLenum a, GLenum b, GLenum c), (a, b, c))                                                    \
    X(TexImage2D, void, (GLenum a, GLint b, GLint c, GLsizei d, GLsizei e, GLint f, GLenum g, GLenum h, const void* i), \
      (a, b, c, d, e, f, g, h, i))                                                                                   \
    X(TexParameterf, void, (GLenum a, GLenum b, GLfloat c), (a, b, c))                                               \
    X(TexParameteri, void, (GLenum a, GLenum b, GLint c), (a, b, c))                                                 \
    X(Uniform1i, void, (GLint a, GLint b), (a, b))                                                                   \
    X(Uniform4fv, void, (GLint a, GLsizei b, const GLfloat* c), (a, b, c))                                           \
    X(UniformMatrix4fv, void, (GLint a, GLsizei b, GLboolean c, const GLfloat* d), (a, b, c, d))                     \
    X(UnmapBuffer, GLboolean, (GLenum a), (a))                                                                       \
    X(UseProgram, void, (GLuint a), (a))                                                                             \
    X(VertexAttribPointer, void, (GLuint a, GLint b, GLenum c, GLboolean d, GLsizei e, const void* f),               \
      (a, b, c, d, e, f))                                                                                            \
    X(Viewport, void, (GLint a, GLint b, GLsizei c, GLsizei d), (a, b, c, d))

// Holds one pointer per list entry, in list order. The order matters because the default table is
// filled by position: if the two expansions differed, BindBuffer could receive the address meant
// for BindFramebuffer, and since both take (GLenum, GLuint) and return void, the compiler would
// accept it. The members have no default value. A table built with braces gets null for the
// entries left out, and calling one of those is undefined, so a partial table is best started as a
// copy of RealApi() with single members replaced; the copy shares nothing with the constant
// original.
struct SGLApi {
// Spells one member: for BindBuffer it produces void(*BindBuffer)(GLenum a, GLuint b). The
// parentheses come from the list itself, where they also stop the commas between parameters from
// splitting the macro argument. args has no use in a declaration but must be accepted, because the
// list hands four arguments to whatever macro it is given; the wrappers need it to forward their
// parameters. The pointer has the default calling convention. The default table still fits where
// the GL header declares its functions with another one, because it holds ordinary wrapper
// functions and not the GL addresses themselves.
#define ENGINE_GL_MEMBER(name, ret, params, args) ret(*name) params;
    // Expanding the list instead of writing the members out keeps struct, wrappers and default
    // table in step: moving a line moves the member and its address together. A wrong signature
    // shows up in the wrapper, where an argument or result that does not convert to GL's own fails
    // to compile. Adding, removing or moving an entry shifts the offsets of the members behind it,
    // so code that includes this header has to be rebuilt together. An entry without parameters,
    // such as CreateProgram, becomes GLuint(*CreateProgram)().
    ENGINE_GL_FUNCTIONS(ENGINE_GL_MEMBER)
#undef ENGINE_GL_MEMBER
};

namespace GL {
// The real entry points.
const SGLApi& RealApi();
// The table of the calling thread: its own when one was installed, else
// the real one.
const SGLApi& Api();
// Installs a table for the calling thread; null goes back to the real one.
void SetThreadApi(const SGLApi* api);
}  // namespace GL

// Looks the table up at each use, so a table installed between two calls already serves the
// second. A reference kept across SetThreadApi goes on naming the former table, and one handed to
// another thread carries this thread's choice along; call gl() afresh in both cases. With nothing
// installed the result is the real table, so the reference needs no null test. Nothing here makes
// a context current or checks for one, and the real entry points need one on the calling thread.
inline const SGLApi& gl() { return GL::Api(); }

// GL_EXT_texture_filter_anisotropic.
constexpr GLenum kGLTextureMaxAnisotropy = 0x84FE;
// The limit to ask for with GetFloatv; the constant above is the texture parameter that sets a
// value up to that limit. Both depend on the extension. Without it GL answers the query with
// GL_INVALID_ENUM and leaves the output variable as it was, which is why MaxAnisotropy looks
// through the extension string before it asks and starts its result at zero.
constexpr GLenum kGLMaxTextureMaxAnisotropy = 0x84FF;

namespace GL {
// The largest texture anisotropy of the calling thread's table and context:
// 0 when the anisotropic filtering extension is absent (or no context is
// current).
GLfloat MaxAnisotropy();
}  // namespace GL
