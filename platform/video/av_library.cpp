/*
 * Opens the four media libraries at run time and fills a table of function pointers from them, all
 * or nothing. The constructor opens them in enum order, then looks up each function in the
 * header's list; the first failure records its reason, closes what was opened and leaves the
 * object not loaded.
 */
#include "platform/video/av_library.h"

#include <dlfcn.h>

// Two steps are needed: # does not expand its argument, so one macro alone would give the text
// "LIBAVUTIL_VERSION_MAJOR" instead of its number.
#define ENGINE_AV_STR2(x) #x
#define ENGINE_AV_STR(x) ENGINE_AV_STR2(x)

CAvLibrary::SNames CAvLibrary::DefaultNames() {
    SNames n{};
    n.names[kUtil] = "libavutil.so." ENGINE_AV_STR(LIBAVUTIL_VERSION_MAJOR);
    n.names[kCodec] = "libavcodec.so." ENGINE_AV_STR(LIBAVCODEC_VERSION_MAJOR);
    n.names[kFormat] = "libavformat.so." ENGINE_AV_STR(LIBAVFORMAT_VERSION_MAJOR);
    n.names[kScale] = "libswscale.so." ENGINE_AV_STR(LIBSWSCALE_VERSION_MAJOR);
    return n;
}

const CAvLibrary& CAvLibrary::Shared() {
    // Never closed: a video thread may still be decoding while statics go.
    static const CAvLibrary* s_library = new CAvLibrary(DefaultNames());
    return *s_library;
}

CAvLibrary::CAvLibrary(const SNames& names) {
    for (int i = 0; i < kLibraryCount; ++i) {
        const char* name = names.names[i];
        if (!name || !*name) {
            m_error = "no name for a video library";
            CloseAll();
            return;
        }
        // Lazy binding: only the functions called get resolved, when called.
        m_aHandles[i] = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
        if (!m_aHandles[i]) {
            const char* why = dlerror();
            m_error = std::string("cannot load ") + name + (why ? std::string(": ") + why : std::string());
            CloseAll();
            return;
        }
    }
#define ENGINE_AV_RESOLVE(lib, fn)                                                                  \
    m_functions.fn = reinterpret_cast<decltype(m_functions.fn)>(dlsym(m_aHandles[lib], #fn));       \
    if (!m_functions.fn) {                                                                          \
        m_error = std::string(names.names[lib]) + " has no " #fn;                                   \
        CloseAll();                                                                                 \
        return;                                                                                     \
    }
    // Expands to one lookup and check per function. The return inside leaves the constructor, so
    // m_bLoaded is set only when each of them was found.
    ENGINE_AV_FUNCTIONS(ENGINE_AV_RESOLVE)
#undef ENGINE_AV_RESOLVE
    // The libraries' own notices would go to stderr; the engine reports
    // failures through the errors it returns.
    m_functions.av_log_set_level(AV_LOG_QUIET);
    m_bLoaded = true;
}

CAvLibrary::~CAvLibrary() { CloseAll(); }

// Clears the table first, so no pointer into an unloaded library remains, then closes in reverse
// order of opening. Handles become null, which makes a repeated call harmless.
void CAvLibrary::CloseAll() {
    m_functions = SAvFunctions{};
    m_bLoaded = false;
    for (int i = kLibraryCount - 1; i >= 0; --i) {
        if (m_aHandles[i]) dlclose(m_aHandles[i]);
        m_aHandles[i] = nullptr;
    }
}
