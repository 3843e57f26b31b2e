/*
 * Expands the function list twice in the same order, into wrappers and into their addresses, so
 * each address lands in its own slot. Calls use the thread's table if one is set, else this
 * default one.
 */
#include "render/gl/gl_api.h"

namespace {
#define ENGINE_GL_REAL(name, ret, params, args) \
    ret Real##name params { return gl##name args; }
ENGINE_GL_FUNCTIONS(ENGINE_GL_REAL)
#undef ENGINE_GL_REAL

const SGLApi g_real = {
#define ENGINE_GL_ENTRY(name, ret, params, args) &Real##name,
    ENGINE_GL_FUNCTIONS(ENGINE_GL_ENTRY)
#undef ENGINE_GL_ENTRY
};

// Borrowed, not owned: an installed table must outlive its use on the thread.
thread_local const SGLApi* t_api = nullptr;
}  // namespace

const SGLApi& GL::RealApi() { return g_real; }
const SGLApi& GL::Api() { return t_api ? *t_api : g_real; }
void GL::SetThreadApi(const SGLApi* api) { t_api = api; }

#include <cstring>

GLfloat GL::MaxAnisotropy() {
    // Asked once per table on each thread; not kept while no context
    // answers.
    thread_local const SGLApi* t_asked = nullptr;
    thread_local GLfloat t_max = 0.0f;
    const SGLApi& g = Api();
    // Installing another table changes the address compared here, so the next call asks again.
    if (t_asked == &g)
        return t_max;
    const GLubyte* text = g.GetString(GL_EXTENSIONS);
    if (!text)
        return 0.0f;
    GLfloat most = 0.0f;
    // Whole names only: another extension may begin with the same words.
    const char* all = reinterpret_cast<const char*>(text);
    const char* name = "GL_EXT_texture_filter_anisotropic";
    const size_t n = std::strlen(name);
    // The search resumes after a partial match, so a longer name earlier in the string does not
    // hide the exact one.
    for (const char* at = std::strstr(all, name); at; at = std::strstr(at + n, name))
        if ((at == all || at[-1] == ' ') && (at[n] == ' ' || at[n] == '\0')) {
            g.GetFloatv(kGLMaxTextureMaxAnisotropy, &most);
            break;
        }
    t_asked = &g;
    t_max = most;
    return t_max;
}

#include "render/gl/gl_shadow.h"

SGLShadow& GL::Shadow() {
    thread_local SGLShadow shadow;
    return shadow;
}
