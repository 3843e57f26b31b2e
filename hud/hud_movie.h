#pragma once
// The HUD movie as the HUD system drives it: loaded by path, its functions
// called by name, advanced each frame and queued for drawing. The movie
// layer below plays it with our movie player; the movie's pause button
// reaches the HUD as the frame's triggered action.
#include "core/base/types.h"
#include "platform/flash/flash_kit.h"

#include <memory>

class IHUDMovieLayer {
public:
    static constexpr u32 kPauseAction = 17;
    virtual ~IHUDMovieLayer() = default;
    // A handle (0 when the movie did not load).
    virtual u32 Load(const char* path) = 0;
    virtual void Release(u32 handle, const char* path) = 0;
    virtual bool HasFunction(u32 handle, const char* path) = 0;
    virtual bool Invoke(u32 handle, const char* path) = 0;
    virtual void Advance(u32 handle, f32 dt) = 0;
    virtual bool IsRenderingEnabled() = 0;
    // Queues the movie for this frame's draw; false when not drawn.
    virtual bool Queue(u32 handle, u32 sortKey) = 0;
    // The action the player triggered on the movie this frame (0: none);
    // reading it clears it. A pause region the movie registered gives the
    // pause on every frame a finger holds it.
    virtual u32 TakeTriggeredAction(u32 handle) = 0;
    // The movie behind a handle, for the widgets that resolve its objects
    // by path (none: the widgets stay unresolved).
    virtual FlashKit::Movie* FindMovie(u32 /*handle*/) const { return nullptr; }
    // The game's common ActionScript callbacks installed on the movie, and
    // the movie's registrations with the front end released before it goes.
    virtual void InstallCommonCallbacks(u32 /*handle*/) {}
    virtual void ReleaseRegistrations(u32 /*handle*/) {}
};

// What the movie calls back through its ExternalInterface, handed to every
// listener added (game-loop thread: the movie calls while it advances).
class IHUDMovieCallbackListener {
public:
    virtual ~IHUDMovieCallbackListener() = default;
    virtual void OnCallback(FlashKit::Movie* caller, const char* name, const FlashKit::Value* args, u32 count) = 0;
};
namespace HUDMovieCallbacks {
static constexpr u32 kMaxListeners = 16;
// False when the listener is there already or the list is full.
bool AddCallbackListener(IHUDMovieCallbackListener* listener);
void RemoveCallbackListener(IHUDMovieCallbackListener* listener);
void Dispatch(FlashKit::Movie* caller, const char* name, const FlashKit::Value* args, u32 count);
}  // namespace HUDMovieCallbacks

// What installs the common callbacks on a registered movie id: the game's
// own common callbacks unless another installer is set (null puts them back).
namespace HUDMovieHooks {
using Installer = void (*)(u32 movieId);
void SetCommonCallbacksInstaller(Installer installer);
Installer GetCommonCallbacksInstaller();
}  // namespace HUDMovieHooks

// The movie layer over our movie player: movies read through the engine
// file system, every call across the movie's boundary recorded in a journal
// that tests and benchmarks read.
class CHUDFlashMovieLayer final : public IHUDMovieLayer {
public:
    static constexpr u32 kMaxQueued = 64;
    static constexpr const char* kFontsMovie = "fonts_en.swf";
    CHUDFlashMovieLayer();
    ~CHUDFlashMovieLayer() override;

    u32 Load(const char* path) override;
    void Release(u32 handle, const char* path) override;
    bool HasFunction(u32 handle, const char* path) override;
    bool Invoke(u32 handle, const char* path) override;
    void Advance(u32 handle, f32 dt) override;
    bool IsRenderingEnabled() override { return m_bRendering; }
    bool Queue(u32 handle, u32 sortKey) override;
    u32 TakeTriggeredAction(u32 handle) override;
    void InstallCommonCallbacks(u32 handle) override;
    void ReleaseRegistrations(u32 handle) override;
    // The movie's id among the front end's movies (0 while unregistered).
    u32 GetRegisteredId() const;

    void SetRenderingEnabled(bool on) { m_bRendering = on; }
    FlashKit::Movie* GetMovie(u32 handle) const;
    // The loader movies are made with (its fonts, images and states).
    FlashKit::Loader* GetLoader() const;
    FlashKit::Movie* FindMovie(u32 handle) const override { return GetMovie(handle); }
    // Calls across the movie boundary so far, and the draws queued since
    // the last EndFrame.
    u64 GetJournalCount() const;
    u32 GetQueuedCount() const { return m_uQueued; }
    void EndFrame() { m_uQueued = 0; }
    // Sends a press at stage coordinates to the movie.
    void Press(u32 handle, f32 x, f32 y);

private:
    void LoadFonts();
    struct SState;
    std::unique_ptr<SState> m_pState;
    bool m_bRendering = true;
    u32 m_uQueued = 0;
};
