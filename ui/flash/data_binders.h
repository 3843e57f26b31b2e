#pragma once
// Data binders: small registered objects, created by class name, that give
// one ActionScript object of one movie its native "Ext" functions. Each
// installed function is a handler object of the movie player, counted by
// reference: once installed, the movie's function object holds the only
// lasting reference, so the handler lives as long as the movie keeps it.
//
// The movies are known by a 32-bit id (CScaleformManager); binders get a
// pointer to it and pass it on unchanged.
#include "core/base/types.h"
#include "core/event/event_manager.h"
#include "core/type/object.h"
#include "core/type/type_info.h"
#include "platform/flash/flash_kit.h"
#include "storage/asset/asset_manager.h"

#include <functional>
#include <string>
#include <vector>

// Told of every ExternalInterface call of any movie; compares the method
// name itself.
class IExternalInterfaceListener {
public:
    virtual ~IExternalInterfaceListener() = default;
    virtual void OnExternalCall(FlashKit::Movie* movie, const char* method, const FlashKit::Value* args,
                                u32 count) = 0;
};

// Loaded movies by id, and the operations binders use on them. Every
// operation does nothing (or answers false) for an id no movie has.
class CFlashRenderLists;
class CScaleformBackgroundLoads;
class CScaleformRenderSide;
class CTexture;
class IAllocPool;
class CMutex;

class CScaleformManager {
public:
    // The Flash player, once per process until it is stopped; false when
    // it could not start (a second start answers whether it runs).
    static bool InitFlashKit(IAllocPool* heap, u32 value);
    // The manager's engine side (flash_layer_resources.cpp): made once, under
    // the creation lock, with its asset handler, background loads and render
    // lists; Destroy lets them go.
    static CMutex& GetCreationLock();
    static bool CreateInstance();
    static void DestroyInstance();
    static bool HasInstance();
    // Null without an instance.
    static CScaleformBackgroundLoads* GetBackgroundLoads();
    static CScaleformRenderSide* GetRenderSide();
    // Render thread: the render side drawing into the target with the
    // layer's colour and depth targets; false without an instance.
    static bool InitRenderer(CTexture* target, CTexture* colour, CTexture* depth);
    // Waits for a draw in progress, then destroys the render side.
    static void ShutdownRenderer();
    // Held by the render side's users: a draw, a reset, its shutdown.
    static CMutex& GetRenderSideLock();

    // The movie is held (one reference) until it is removed.
    static u32 AddMovie(FlashKit::Movie* movie);
    static void RemoveMovie(u32 id);
    static FlashKit::Movie* FindMovie(u32 id);
    // The id of the first added movie made from that file (compared without
    // regard to case, as the archives name files); false when none is.
    static bool FindMovieByFile(const char* file, u32* outId);
    // The id a live movie was added under; false for a movie not added.
    static bool FindMovieId(const FlashKit::Movie* movie, u32* outId);

    // Each movie's stage as it was added: the authored size (its file's)
    // and the visible part the stage reports under its viewport; 0 for an
    // unknown id.
    static u32 GetVisibleStageWidth(u32 id);
    static u32 GetVisibleStageHeight(u32 id);
    static u32 GetAuthoredStageWidth(u32 id);
    static u32 GetAuthoredStageHeight(u32 id);
    // Reads the visible stage again when the stored one lies across the
    // device's orientation (not on a tablet or with a second screen).
    static void RefreshStageSize(u32 id);
    // The "x" and "y" of a rectangle's "topLeft" and "bottomRight" members
    // as points (x, y, 0, 1); a missing member leaves 0.
    static void ReadRect(const FlashKit::Value& rect, f32 topLeft[4], f32 bottomRight[4]);
    // The loader LoadMovie reads files with (held; null lets it go).
    static void SetLoader(FlashKit::Loader* loader);
    // A new instance of the file's movie, added under a new id; with
    // advanceNow its first frame is advanced at once. False without a
    // loader or when the file or the instance cannot be made.
    // Each file's definition is read once and kept until the file is
    // unloaded (or the loader changes).
    static bool LoadMovie(const char* file, u32* outId, bool advanceNow);
    // The file's definition is held.
    static bool IsMovieFileLoaded(const char* file);
    // False when no movie has the id.
    static bool UnloadMovie(u32 id);
    // Every movie of the file goes, then its definition; false when the
    // definition was not held.
    static bool UnloadMoviesOfFile(const char* file);
    // At most 2 catch-up frames; captured for drawing.
    static void AdvanceMovie(f32 deltaSeconds, u32 id);
    // The calling thread advances and captures the movie from now on (a
    // movie made on a worker is handed to the game thread so).
    static void SetCaptureThread(u32 id);
    // Paused, the movie runs no frames and its time stands still; resumed,
    // it goes on from that time. False for an unknown id.
    static bool PauseMovie(u32 id, bool pause);
    // The file's definition is let go once no loaded movie was made from
    // it; false while one is, or when the definition was not held.
    static bool ReleaseMovieFile(const char* file);
    // The render lists the game thread fills for the Flash layers (null:
    // nothing is drawn, and the renderer is not ready).
    static void SetRenderLists(CFlashRenderLists* lists);
    static bool IsRendererReady();
    // The movie's display goes on the layer's list of this frame.
    static bool QueueMovieRender(u32 id, i32 renderOrder, i32 layer);

    // ExternalInterface calls of the loader's movies reach the listeners in
    // the order they were added. Add answers false when 20 are listening;
    // Remove takes the first equal entry, false when it is absent.
    static constexpr u32 kMaxExternalListeners = 20;
    static bool AddExternalInterfaceHandler(IExternalInterfaceListener* listener);
    static bool RemoveExternalInterfaceHandler(IExternalInterfaceListener* listener);

    // Makes a function object for the handler in the movie and sets it as
    // the target's member of that name (the movie then holds the handler).
    static bool InstallFunction(const u32* movieId, const FlashKit::Value& target, const char* name,
                                FlashKit::FunctionHandler* handler);
    static bool InstallFunctionOnRoot(const u32* movieId, const char* name, FlashKit::FunctionHandler* handler);
    static bool IsAvailable(const u32* movieId, const char* path);
    static bool GetVariable(const u32* movieId, FlashKit::Value* out, const char* path);
    static bool SetVariable(const u32* movieId, const char* path, const FlashKit::Value& value);
    // The ActionScript class object of that name; false without one.
    static bool GetDefinitionByName(const u32* movieId, const char* className, FlashKit::Value* out);
    // Calls the function at the path when it exists.
    static bool InvokeIfAvailable(const u32* movieId, const char* path);
    // The same with arguments; false when the path is missing or the call fails.
    static bool Invoke(const u32* movieId, const char* path, const FlashKit::Value* args, u32 count);
    // The call's text answer: "" when the path is missing, the call fails or
    // it answers anything but a string.
    static std::string InvokeWithResult(const u32* movieId, const char* path, const FlashKit::Value* args = nullptr,
                                        u32 count = 0);
    // The call's answer into result; false (result untouched) when the path
    // is missing, and false when the call fails.
    static bool InvokeWithResult(const u32* movieId, const char* path, FlashKit::Value* result,
                                 const FlashKit::Value* args, u32 count);
    // An object of the named ActionScript class; false (out undefined) when
    // the movie or the class is missing.
    static bool CreateObject(const u32* movieId, FlashKit::Value* out, const char* className);
    // An empty ActionScript array; true whenever the movie is live.
    static bool CreateArray(const u32* movieId, FlashKit::Value* out);

    // The Flash lock: held around movie advances and the render thread's
    // swapping of loaded textures into movie images.
    static CMutex& GetFlashLock();
    // Images the movies name by URL (flash_images.cpp). The batch that
    // loads the texture file: a submitted one already asking for it, or the
    // open batch (submitted first once it holds 3 requests).
    static CBatchPtr GetOrCreateImageBatch(const char* textureName);
    // Game thread, each frame, in this order: submits or drops the open
    // batch and cancels submitted batches nobody waits for; then tells the
    // movies' listeners of loaded preloads ("loadTDGImage").
    static void ProcessImageBatches();
    static void ProcessPreloads();
    // Render thread, before drawing: loaded textures into movie images.
    static void ProcessLoadedImages();
    // The three image events, on the calling thread's queue.
    static void SubscribeImageEvents();
    static void UnsubscribeImageEvents();
    // Drains both queues and lets the batches go.
    static void ShutdownImages();
};

// One Ext function. Its behaviour is installed by the code that owns the
// data it serves (by function name); a function with none installed
// returns undefined to ActionScript.
class CScaleformFunctionHandler : public FlashKit::FunctionHandler {
public:
    // Called with the handler, so a behaviour reads the state it carries.
    using CallFn = std::function<void(const FlashKit::CallParams&, const CScaleformFunctionHandler&)>;
    static void SetBehaviour(const char* function, CallFn call);
    static void ClearBehaviours();

    explicit CScaleformFunctionHandler(const char* function) : m_sFunction(function ? function : "") {}
    void Call(const FlashKit::CallParams& params) override;
    const std::string& GetFunctionName() const { return m_sFunction; }

    // Live handlers, so a test can see that the movie freed them.
    static i32 LiveCount();

protected:
    struct SCounted {
        SCounted();
        ~SCounted();
    } m_counted;

private:
    std::string m_sFunction;
};

// A handler keeping a copy of a published data record: the record's copy
// operation is subscribed to its publish event, and an optional request is
// posted so the data comes at once. The subscription ends with the handler.
template <class Record>
class TScaleformRecordHandler final : public CScaleformFunctionHandler {
public:
    TScaleformRecordHandler(const char* function, const char* publishName, const char* request)
        : CScaleformFunctionHandler(function), m_sPublish(publishName) {
        EventManager& events = EventManager::Instance();
        if (!events.IsInitialised()) return;
        m_bSubscribed = events.Subscribe(m_sPublish.c_str(), EventDelegate(&m_record, &Record::Receive));
        if (request) events.Post(CEventName(request), EventArgNone);
    }
    ~TScaleformRecordHandler() override {
        if (m_bSubscribed && EventManager::Instance().IsInitialised())
            EventManager::Instance().Unsubscribe(m_sPublish.c_str(), EventDelegate(&m_record, &Record::Receive));
    }
    const Record& GetRecord() const { return m_record; }

private:
    Record m_record;
    std::string m_sPublish;
    bool m_bSubscribed = false;
};

// The base of every binder: it holds its owner (not owned) and nothing else.
class CScaleformDataBinder : public IObject {
    ENGINE_TYPE(CScaleformDataBinder)
public:
    CScaleformDataBinder() = default;
    ~CScaleformDataBinder() override = default;

    void SetOwner(IObject* owner) { m_pOwner = owner; }
    IObject* GetOwner() const { return m_pOwner; }
    // Installs the binder's Ext functions.
    virtual void Bind(const u32* movieId, const FlashKit::Value& target) = 0;
    // The binder's dynamic-content movie is running.
    virtual void OnMovieLoaded(const u32* /*movieId*/) {}

    // One handler installed under the name: both of the binder's references
    // are dropped afterwards, whatever the install answered.
    static void Install(const u32* movieId, const FlashKit::Value& target, const char* name,
                        CScaleformFunctionHandler* handler);
    static void Install(const u32* movieId, const FlashKit::Value& target, const char* name);

protected:
    IObject* m_pOwner = nullptr;
};

namespace DataBinders {
// One row of the binder table: the class and its functions in install order.
struct SBinderRow {
    const char* className;
    std::vector<const char*> functions;
};
const std::vector<SBinderRow>& Table();

// Each name of the list that names a binder class makes one binder, in
// list order; other names make nothing. The caller owns what is made.
std::vector<CScaleformDataBinder*> CreateByName(const std::vector<std::string>& classNames);
// A UI element's bound objects: every binder among them gets the element
// as owner, then Bind with the element's movie and value.
void BindElement(const std::vector<IObject*>& bound, IObject* element, const u32* movieId,
                 const FlashKit::Value& value);
}  // namespace DataBinders
