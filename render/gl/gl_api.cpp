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

thread_local const SGLApi* t_api = nullptr;
}  // namespace

const SGLApi& GL::RealApi() { return g_real; }
const SGLApi& GL::Api() { return t_api ? *t_api : g_real; }
void GL::SetThreadApi(const SGLApi* api) { t_api = api; }

#include "render/gl/gl_shadow.h"

SGLShadow& GL::Shadow() {
    thread_local SGLShadow shadow;
    return shadow;
}
