// The SDL functions the engine calls, opened from the library at their first
// use. Linked at start, the library and the thirty-odd libraries it needs
// join the program's global scope: the loader maps and relocates them before
// main, and every symbol the GL driver resolves while it loads is looked up
// through all of them first (about a third more work for the driver's start,
// which the first frame waits for). Opened locally they stay out of it.
#include <SDL.h>

#include <dlfcn.h>

namespace {
const char* const kLibraryName = "libSDL2-2.0.so.0";

void* Library() {
    // Never closed: audio and window threads call into it until the end.
    static void* const s_handle = dlopen(kLibraryName, RTLD_LAZY | RTLD_LOCAL);
    return s_handle;
}

template <typename F>
F Resolve(const char* name) {
    void* handle = Library();
    return handle ? reinterpret_cast<F>(dlsym(handle, name)) : nullptr;
}
}  // namespace

// Without the library a call fails as SDL's own would: the window system
// then runs headless and the sound paces itself on the clock.
#define ENGINE_SDL_CALL(name, fallback, ...)                             \
    static const auto f = Resolve<decltype(&::name)>(#name);            \
    if (!f) return fallback;                                            \
    return f(__VA_ARGS__);
#define ENGINE_SDL_VOID(name, ...)                                       \
    static const auto f = Resolve<decltype(&::name)>(#name);            \
    if (f) f(__VA_ARGS__);

extern "C" {
int SDL_Init(Uint32 flags) { ENGINE_SDL_CALL(SDL_Init, -1, flags) }
int SDL_InitSubSystem(Uint32 flags) { ENGINE_SDL_CALL(SDL_InitSubSystem, -1, flags) }
void SDL_QuitSubSystem(Uint32 flags) { ENGINE_SDL_VOID(SDL_QuitSubSystem, flags) }
void SDL_Quit(void) { ENGINE_SDL_VOID(SDL_Quit) }
Uint32 SDL_WasInit(Uint32 flags) { ENGINE_SDL_CALL(SDL_WasInit, 0u, flags) }
const char* SDL_GetError(void) {
    static const auto f = Resolve<decltype(&::SDL_GetError)>("SDL_GetError");
    if (!f) return "libSDL2-2.0.so.0 could not be loaded";
    return f();
}
SDL_bool SDL_SetHint(const char* name, const char* value) { ENGINE_SDL_CALL(SDL_SetHint, SDL_FALSE, name, value) }
void SDL_TLSCleanup(void) { ENGINE_SDL_VOID(SDL_TLSCleanup) }

int SDL_GetNumAudioDevices(int iscapture) { ENGINE_SDL_CALL(SDL_GetNumAudioDevices, -1, iscapture) }
SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int iscapture, const SDL_AudioSpec* desired,
                                      SDL_AudioSpec* obtained, int allowed_changes) {
    ENGINE_SDL_CALL(SDL_OpenAudioDevice, 0u, device, iscapture, desired, obtained, allowed_changes)
}
void SDL_PauseAudioDevice(SDL_AudioDeviceID dev, int pause_on) { ENGINE_SDL_VOID(SDL_PauseAudioDevice, dev, pause_on) }
void SDL_CloseAudioDevice(SDL_AudioDeviceID dev) { ENGINE_SDL_VOID(SDL_CloseAudioDevice, dev) }

int SDL_GetNumVideoDisplays(void) { ENGINE_SDL_CALL(SDL_GetNumVideoDisplays, -1) }
int SDL_GetNumDisplayModes(int displayIndex) { ENGINE_SDL_CALL(SDL_GetNumDisplayModes, -1, displayIndex) }
int SDL_GetDisplayMode(int displayIndex, int modeIndex, SDL_DisplayMode* mode) {
    ENGINE_SDL_CALL(SDL_GetDisplayMode, -1, displayIndex, modeIndex, mode)
}
int SDL_GetDesktopDisplayMode(int displayIndex, SDL_DisplayMode* mode) {
    ENGINE_SDL_CALL(SDL_GetDesktopDisplayMode, -1, displayIndex, mode)
}
void SDL_DisableScreenSaver(void) { ENGINE_SDL_VOID(SDL_DisableScreenSaver) }
SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
    ENGINE_SDL_CALL(SDL_CreateWindow, nullptr, title, x, y, w, h, flags)
}
void SDL_DestroyWindow(SDL_Window* window) { ENGINE_SDL_VOID(SDL_DestroyWindow, window) }
void SDL_ShowWindow(SDL_Window* window) { ENGINE_SDL_VOID(SDL_ShowWindow, window) }
void SDL_HideWindow(SDL_Window* window) { ENGINE_SDL_VOID(SDL_HideWindow, window) }
void SDL_GetWindowSize(SDL_Window* window, int* w, int* h) { ENGINE_SDL_VOID(SDL_GetWindowSize, window, w, h) }
int SDL_PollEvent(SDL_Event* event) { ENGINE_SDL_CALL(SDL_PollEvent, 0, event) }
void SDL_StartTextInput(void) { ENGINE_SDL_VOID(SDL_StartTextInput) }
void SDL_StopTextInput(void) { ENGINE_SDL_VOID(SDL_StopTextInput) }

int SDL_GL_SetAttribute(SDL_GLattr attr, int value) { ENGINE_SDL_CALL(SDL_GL_SetAttribute, -1, attr, value) }
SDL_GLContext SDL_GL_CreateContext(SDL_Window* window) { ENGINE_SDL_CALL(SDL_GL_CreateContext, nullptr, window) }
void SDL_GL_DeleteContext(SDL_GLContext context) { ENGINE_SDL_VOID(SDL_GL_DeleteContext, context) }
int SDL_GL_MakeCurrent(SDL_Window* window, SDL_GLContext context) {
    ENGINE_SDL_CALL(SDL_GL_MakeCurrent, -1, window, context)
}
void SDL_GL_GetDrawableSize(SDL_Window* window, int* w, int* h) { ENGINE_SDL_VOID(SDL_GL_GetDrawableSize, window, w, h) }
int SDL_GL_SetSwapInterval(int interval) { ENGINE_SDL_CALL(SDL_GL_SetSwapInterval, -1, interval) }
}
