#pragma once
// What the game object needs of the layers above it -- the game UI and its
// movies, the movie manager's layers, the HUD system -- declared here and
// installed by the composition root (SetGameHost). Without a host those
// steps of the boot and the frame are skipped and the game UI cannot load.
#include "core/base/types.h"

#include <memory>

class IAllocPool;
class CRenderLayer;
namespace FlashKit {
class Movie;
}

// The game UI: the menus' file, its movies and its render layer.
class IGameUI {
public:
    virtual ~IGameUI() = default;
    // The UI file; false when it cannot be read.
    virtual bool Load(const char* file) = 0;
    virtual void CreateRenderLayer() = 0;
    virtual bool LoadMovie(const char* name) = 0;
    virtual void UnloadMovie(const char* name) = 0;
    virtual bool IsMovieLoaded(const char* name) {
        (void)name;
        return false;
    }
    // The movie's key with the Flash layer's movie manager, 0 when it is not loaded.
    virtual u32 GetMovieId(const char* name) {
        (void)name;
        return 0;
    }
    // The loaded movie of that name, null when it is not loaded.
    virtual FlashKit::Movie* GetMovie(const char* name) {
        (void)name;
        return nullptr;
    }
    // The movie's "Splash" element: -1 no such element (or not a splash),
    // 0 showing or not started, 1 done.
    virtual i32 QuerySplash(const char* movie) = 0;
    virtual void StartSplash(const char* movie) = 0;
    virtual void SetBootReady() = 0;
    // The front end's two steps from the channel guide into channel play.
    virtual void PrepareChannelPlay(u32 flag) { (void)flag; }
    virtual void StartChannelPlay() {}
    virtual void Update(f32 step) = 0;
    virtual void Submit() = 0;
};

// The movie manager: movies drawn into the three layers the game makes.
class CStringTableWrapper;

class IFlashManager {
public:
    enum ELayer : u32 { LAYER_MENUS = 0, LAYER_OSD = 1, LAYER_SPINNER = 2, LAYER_COUNT = 3 };
    virtual ~IFlashManager() = default;
    virtual void Initialise(IAllocPool* heap) = 0;
    virtual void AttachLayer(u32 layer, CRenderLayer* renderLayer) = 0;
    virtual void SetViewport(u32 width, u32 height) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void SetSoundGameObject(u32 id, bool registered) = 0;
    // The game's string table, which the movies' texts are translated
    // through (its raw-keys mode shows keys); null goes back to the plain
    // tables. The table must outlive its use here.
    virtual void SetTranslator(CStringTableWrapper* table) { (void)table; }
    // The language code the movies are told.
    virtual void SetLanguage(const char* code) { (void)code; }
    virtual const char* GetLanguage() const { return ""; }
    virtual bool IsRendererReady() const = 0;
    // No movie work left (the reset and the drain wait for it).
    virtual bool IsIdle() const = 0;
    virtual void Update(f32 step) = 0;
    // Draws the layer's movies this frame.
    virtual void SubmitLayer(u32 layer) = 0;
    // Frees the movies and their images; Finish ends the manager's work.
    virtual void CleanUp() = 0;
    virtual void Finish() = 0;
    // The id of a loaded movie by file, -1 when none.
    virtual i32 FindMovieByFile(const char* file) = 0;
    // A loaded movie by id, null when there is none.
    virtual FlashKit::Movie* GetMovie(i32 id) {
        (void)id;
        return nullptr;
    }
    // Draws a movie this manager does not own (the HUD's) on a layer this
    // frame, fitted to the manager's viewport; false when it is not drawn.
    virtual bool QueueMovie(u32 layer, FlashKit::Movie* movie, u32 order) {
        (void)layer;
        (void)movie;
        (void)order;
        return false;
    }
    // Fits a movie this manager does not own to its viewport as it fits its
    // own, so the stage the movie reports is the one it will be shown with.
    virtual void FitMovie(FlashKit::Movie* movie) { (void)movie; }
};

// The in-game HUD system as the boot sees it.
class IHUDSystem {
public:
    virtual ~IHUDSystem() = default;
    virtual void LoadCommonArchive() = 0;
    // 2 loaded, 1 loading, any other value: ended without loading (or not started).
    virtual i32 GetCommonArchiveState() const = 0;
    bool IsCommonArchiveLoaded() const { return GetCommonArchiveState() == 2; }
    virtual void Shutdown() = 0;
};

// The dialog manager as the game drives it: its update in the front end
// and in play, its layer in the frame, closing every dialog on a reset.
class IDialogManager {
public:
    virtual ~IDialogManager() = default;
    virtual void Update(f32 step) = 0;
    virtual void Submit() = 0;
    virtual bool HasOpenDialogs() = 0;
    virtual void CloseAllDialogsForAllPlayers() = 0;
    // Closes the dialog each player is shown; what waits behind it stays.
    virtual void CloseShownDialogs() {}
    // Closes every dialog of the player, shown or queued.
    virtual void CloseAllDialogs(i32 player) { (void)player; }
};

// What the services above the game answer its frame and its handlers: the
// kill switch, the event log, the online processor, the user defaults and
// the song's pause controller. Installed by the composition root.
// The marketing messages' client the game holds once the online service
// answers: stepped with the frame's services, deleted at the shutdown.
class IGameMarketingMessages {
public:
    virtual ~IGameMarketingMessages() = default;
    virtual void Update() = 0;
};

class IGameSessionHooks {
public:
    virtual ~IGameSessionHooks() = default;
    // Kill-switch services by index: 1 the telemetry, 2 high-quality video.
    virtual bool IsServiceAvailable(u32 service) = 0;
    // The video level the kill switch holds video to while 2 is killed.
    virtual i32 GetKilledVideoLevel() = 0;
    // Once a frame: the kill switch takes the user's share bucket as soon
    // as a user name is known.
    virtual void DeriveUserBucket() {}
    virtual void SetEventLogDisabled(bool disabled) = 0;
    // The frame's elapsed seconds, counted towards the next friends refresh.
    virtual void AdvanceFriendsRefresh(f32 /*elapsedSeconds*/) {}
    // The online processor's sign-in source word; -1 when there is none.
    virtual i32 GetSignInSource() = 0;
    virtual void SetUserDefaultInt(const char* key, i32 value) = 0;
    // A stored user default, 0 when none is stored.
    virtual i32 GetUserDefaultInt(const char* key) {
        (void)key;
        return 0;
    }
    virtual bool IsEnterpriseBuild() { return false; }
    virtual bool IsAnyBLEGuitarAttached() = 0;
    // Whether the picture may move between screens; whether the player may
    // back out of the current screen.
    virtual void SetCanChangeScreen(bool can) = 0;
    virtual void SetCanBackout(bool can) = 0;
    // Whether the shell pauses the game by itself when the application loses
    // focus; while changes are not allowed, SetCanPause is ignored.
    virtual void SetCanPause(bool can) { (void)can; }
    virtual void SetAllowSetCanPause(bool allow) { (void)allow; }
    // Whether the platform's achievements of the user are loaded.
    virtual bool AreAchievementsReady(u32 user) {
        (void)user;
        return false;
    }
    // Whether a pause controller exists; whether it holds the rotation pause
    // back (its slot check is clear and a player slot is busy); the pause.
    virtual bool HasPauseController() = 0;
    virtual bool IsRotationPauseHeld() = 0;
    virtual void RequestPause() = 0;
    // The shop's marketplace manager: made at the boot once the features
    // exist, stepped every frame, destroyed before the features go.
    virtual void CreateMarketplace() {}
    virtual void UpdateMarketplace(f32 /*step*/) {}
    virtual void DestroyMarketplace() {}
    // The platform achievements of the signed-in users: started at the boot
    // once the users are known, stepped every frame, stopped with the game.
    virtual void StartAchievements() {}
    virtual void UpdateAchievements() {}
    virtual void StopAchievements() {}
    // A new marketing messages' client while the connection status reports
    // online; null otherwise (the game asks again next frame).
    virtual std::unique_ptr<IGameMarketingMessages> CreateMarketingMessagesIfOnline() { return nullptr; }
    // The commerce feature buys for this user: the claim of a controller
    // hands it the primary user's profile id.
    virtual void SetCommerceUserId(u32 /*userId*/) {}
    // The menus' header and connection-status object: made at the boot,
    // deleted with the game UI.
    virtual void CreateHeaderStatus() {}
    virtual void DestroyHeaderStatus() {}
    // The channel's store front: made at the boot before the marketplace,
    // stepped every frame before it, told of each regained focus, deleted
    // before the progression stores.
    virtual void CreateStoreFront() {}
    virtual void UpdateStoreFront(f32 /*step*/) {}
    virtual void OnStoreFrontFocusRegained() {}
    virtual void DestroyStoreFront() {}
};

// The front end's controller as the game object drives it: made and set
// up at the boot, updated and rendered every frame, asked to load the
// front end when the front-end game mode starts, and shut down with the
// game. Installed by the composition root; without one those steps are
// skipped.
class IFrontEndHost {
public:
    virtual ~IFrontEndHost() = default;
    virtual void Initialise() = 0;
    virtual void Shutdown() = 0;
    virtual void LoadFrontEnd() = 0;
    virtual void Update(f32 deltaSeconds) = 0;
    virtual void Render() = 0;
};

class IGameHost {
public:
    virtual ~IGameHost() = default;
    // A new game UI, deleted by the game.
    virtual IGameUI* CreateGameUI() = 0;
    virtual IFlashManager* GetFlashManager() = 0;
    virtual IHUDSystem* GetHUDSystem() = 0;
    // Made on first use by the host; none: the steps that use it are skipped.
    virtual IDialogManager* GetDialogManager() { return nullptr; }
};

namespace GameHost {
IGameHost* Get();
void Set(IGameHost* host);
IGameSessionHooks* GetSessionHooks();
void SetSessionHooks(IGameSessionHooks* hooks);
IFrontEndHost* GetFrontEnd();
void SetFrontEnd(IFrontEndHost* frontEnd);
// The session hooks' answer; false without hooks.
bool IsAnyBLEGuitarAttached();
}  // namespace GameHost
