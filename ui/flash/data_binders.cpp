/*
 * Keeps the running Flash movies under numeric ids and carries calls both ways between game code
 * and their ActionScript. SetLoader has to come first: LoadMovie fails without a loader, and
 * otherwise reads or reuses a definition, makes an instance and files it under a new id. The
 * movies, stage sizes, definitions, loader and render lists share one mutex, which is dropped
 * before a movie is advanced or invoked. Binders are created from class names and put named
 * functions on an object of a movie. A plain handler looks up its behaviour by name when it is
 * called, so behaviours can be set before or after the functions are installed.
 */
#include "ui/flash/data_binders.h"

#include "ui/flash/channel_binders.h"
#include "ui/flash/common_callbacks.h"
#include "ui/flash/event_binder.h"
#include "ui/flash/guitar_feedback_binder.h"
#include "ui/flash/hud_binders.h"
#include "ui/flash/menu_binder.h"
#include "ui/flash/flash_engine.h"
#include "ui/frontend/touch_regions.h"

#include "core/event/post_event.h"
#include "core/platformhooks/platform_hooks.h"
#include "core/thread/lock.h"
#include "game/services/game_data.h"
#include "game/session/game_clock.h"
#include "platform/display_host.h"

#include <atomic>
#include <map>
#include <mutex>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

using FlashKit::Movie;
using FlashKit::Ptr;
using FlashKit::Value;

// ------------------------------------------------------------------ movies

namespace {
// The ExternalInterface listeners; the loader's handler hands each call to them.
struct SExternalListeners {
    // Guards the array and the count. It is not held while a listener is told, so a listener can
    // add or remove listeners from inside its call.
    std::mutex lock;
    // The first count entries are in use, in the order they were added; the rest are null.
    IExternalInterfaceListener* listeners[CScaleformManager::kMaxExternalListeners] = {};
    u32 count = 0;
};
// Allocated and not deleted, so a late call during program exit still finds a live lock and list.
SExternalListeners& Listeners() {
    static SExternalListeners* s = new SExternalListeners();  // lives for the whole program
    return *s;
}

// The loader's ExternalInterface state, made in the player's memory with
// each loader it is given to.
class CExternalInterfaceHandler final : public FlashKit::ExternalInterface {
public:
    void Callback(Movie* movie, const char* method, const Value* args, u32 count) override;
};

// Sizes in the movie's stage units; all zero stands for an id that is not known.
struct SStageSize {
    u32 visibleWidth = 0, visibleHeight = 0, authoredWidth = 0, authoredHeight = 0;
};

// All fields are read and written under the lock. References taken out of here are first copied to
// locals that outlive the guard, so the last release of a movie, definition or loader does not
// happen with the lock held.
struct SMovies {
    std::mutex lock;
    // Holds one reference per movie. The map is ordered by id, so a walk meets the oldest movie
    // first.
    std::map<u32, Ptr<Movie>> byId;
    // Has the same keys as byId: AddMovie and the unloading calls change both under one lock.
    std::map<u32, SStageSize> stages;
    // Starts at 1 because 0 is what AddMovie answers for no movie. Ids of removed movies are not
    // handed out again while the counter climbs.
    u32 next = 1;
    Ptr<FlashKit::Loader> loader;
    // The handler made for the current loader, kept here as long as that loader is.
    Ptr<CExternalInterfaceHandler> external;
    // Keyed by the file string exactly as LoadMovie got it, with case. The reference here lets a
    // definition outlive its last movie, until the file is released or the loader changes.
    std::map<std::string, Ptr<FlashKit::MovieDef>> definitions;
    // Borrowed from the renderer; null means there is nothing to draw with yet.
    CFlashRenderLists* lists = nullptr;
};
SMovies& Movies() {
    static SMovies* s = new SMovies();  // lives for the whole program
    return *s;
}
// Lets the calls below treat a null id pointer and an unknown id alike: both come back as a null
// movie.
Movie* MovieOf(const u32* id) { return id ? CScaleformManager::FindMovie(*id) : nullptr; }

// The stage's "stageWidth" and "stageHeight"; false leaves both as they are.
bool ReadStage(Movie* movie, u32* width, u32* height) {
    Value stage, w, h;
    if (!movie || !movie->GetVariable(&stage, "root.stage") || !stage.IsObject()) return false;
    // Both members are fetched before either output is written, so a stage with a width but no
    // height changes nothing.
    if (!stage.GetMember("stageWidth", &w) || !stage.GetMember("stageHeight", &h)) return false;
    *width = u32(w.GetNumeric());
    *height = u32(h.GetNumeric());
    return true;
}

// Tells the listeners in the order they were added. One that is added during the delivery is not
// in the copy and first hears the next call.
void CExternalInterfaceHandler::Callback(Movie* movie, const char* method, const Value* args, u32 n) {
    // A copy: a listener may remove itself (or another) while it is told.
    SExternalListeners& h = Listeners();
    IExternalInterfaceListener* copy[CScaleformManager::kMaxExternalListeners];
    u32 copied = 0;
    {
        std::lock_guard<std::mutex> guard(h.lock);
        copied = h.count;
        for (u32 i = 0; i < copied; ++i) copy[i] = h.listeners[i];
    }
    for (u32 i = 0; i < copied; ++i) {
        bool still = false;
        {
            // Looks again before each delivery, since an earlier listener may have changed the
            // list. With A, B and C registered and A removing B, B is still in the copy but no
            // longer in the list, so it is skipped and C is told.
            std::lock_guard<std::mutex> guard(h.lock);
            for (u32 k = 0; k < h.count && !still; ++k) still = h.listeners[k] == copy[i];
        }
        // Listeners get an empty string for a null method, and a count of 0 when there is no
        // argument array, so they can loop over the count without testing the pointer.
        if (still) copy[i]->OnExternalCall(movie, method ? method : "", args, args ? n : 0);
    }
}
}  // namespace

// Fails for null and for a full list. Duplicates are not looked for: a listener added twice is
// told twice and has to be removed twice.
bool CScaleformManager::AddExternalInterfaceHandler(IExternalInterfaceListener* listener) {
    if (!listener) return false;
    SExternalListeners& h = Listeners();
    std::lock_guard<std::mutex> guard(h.lock);
    if (h.count >= kMaxExternalListeners) return false;
    h.listeners[h.count++] = listener;
    return true;
}

// Takes out the first match and closes the gap, so the others keep their order: [A, B, C] without
// B becomes [A, C, null] with a count of 2. False means the listener was not there.
bool CScaleformManager::RemoveExternalInterfaceHandler(IExternalInterfaceListener* listener) {
    SExternalListeners& h = Listeners();
    std::lock_guard<std::mutex> guard(h.lock);
    for (u32 i = 0; i < h.count; ++i) {
        if (h.listeners[i] != listener) continue;
        for (u32 k = i + 1; k < h.count; ++k) h.listeners[k - 1] = h.listeners[k];
        h.listeners[--h.count] = nullptr;
        return true;
    }
    return false;
}

// Files the movie under a new id and takes a reference of its own beside the caller's. The sizes
// are worked out before the lock is taken, so the movie is not queried while the registry is
// locked.
u32 CScaleformManager::AddMovie(Movie* movie) {
    if (!movie) return 0;
    // The file's stage is the authored size; the stage reports the part
    // its viewport shows.
    SStageSize size;
    if (const FlashKit::MovieDef* def = movie->GetMovieDef()) {
        size.authoredWidth = size.visibleWidth = def->GetWidth();
        size.authoredHeight = size.visibleHeight = def->GetHeight();
    }
    // Overwrites the visible size only if the stage could be read; otherwise it stays equal to the
    // authored size, or zero without a definition.
    ReadStage(movie, &size.visibleWidth, &size.visibleHeight);
    SMovies& m = Movies();
    std::lock_guard<std::mutex> guard(m.lock);
    const u32 id = m.next++;
    m.byId[id] = Ptr<Movie>(movie);
    m.stages[id] = size;
    return id;
}

// An unknown id returns early, so removing the same id twice does no harm.
void CScaleformManager::RemoveMovie(u32 id) {
    Ptr<Movie> gone;
    {
        SMovies& m = Movies();
        std::lock_guard<std::mutex> guard(m.lock);
        auto it = m.byId.find(id);
        if (it == m.byId.end()) return;
        // The extra reference keeps the erase below from being the one that frees the movie while
        // the lock is held.
        gone = it->second;
        m.byId.erase(it);
        m.stages.erase(id);
    }
    // A movie that is gone leaves no touch regions that could still fire.
    if (CTouchRegionRegistry* regions = CTouchRegionRegistry::Get()) regions->FreeMovieRegions(id);
    // Released outside the lock: the movie frees its function objects, and
    // with them handlers whose destructors may post.
}

// The pointer comes without a reference of its own and is good while the registry keeps the movie.
// Callers that run the movie's code wrap it in a Ptr first, so that a script which unloads its own
// movie does not free it in the middle of the call.
Movie* CScaleformManager::FindMovie(u32 id) {
    SMovies& m = Movies();
    std::lock_guard<std::mutex> guard(m.lock);
    auto it = m.byId.find(id);
    return it == m.byId.end() ? nullptr : it->second.Get();
}

// Compares the file's URL without regard to case. If several movies came from the file, the lowest
// id wins, which is the one added first; on false the output is untouched.
bool CScaleformManager::FindMovieByFile(const char* file, u32* outId) {
    if (!file || !outId) return false;
    SMovies& m = Movies();
    std::lock_guard<std::mutex> guard(m.lock);
    for (const auto& [id, movie] : m.byId) {
        const FlashKit::MovieDef* def = movie ? movie->GetMovieDef() : nullptr;
        const char* url = def ? def->GetFileURL() : nullptr;
        if (url && strcasecmp(url, file) == 0) {
            *outId = id;
            return true;
        }
    }
    return false;
}

// The way back from a movie pointer, as an ExternalInterface listener gets it, to the id the rest
// of the calls take. It compares addresses and does not look into the movie, so a stale pointer is
// simply not found.
bool CScaleformManager::FindMovieId(const Movie* movie, u32* outId) {
    if (!movie || !outId) return false;
    SMovies& m = Movies();
    std::lock_guard<std::mutex> guard(m.lock);
    for (const auto& [id, live] : m.byId)
        if (live.Get() == movie) {
            *outId = id;
            return true;
        }
    return false;
}

namespace {
// A copy made under the lock. An unknown id gives zeros, which the four getters below pass on as
// they are.
SStageSize StageOf(u32 id) {
    SMovies& m = Movies();
    std::lock_guard<std::mutex> guard(m.lock);
    auto it = m.stages.find(id);
    return it == m.stages.end() ? SStageSize{} : it->second;
}
}  // namespace

u32 CScaleformManager::GetVisibleStageWidth(u32 id) { return StageOf(id).visibleWidth; }
u32 CScaleformManager::GetVisibleStageHeight(u32 id) { return StageOf(id).visibleHeight; }
u32 CScaleformManager::GetAuthoredStageWidth(u32 id) { return StageOf(id).authoredWidth; }
u32 CScaleformManager::GetAuthoredStageHeight(u32 id) { return StageOf(id).authoredHeight; }

// Reads the stage again after the device was turned, but only when the stored size has the wrong
// shape for the current orientation. It does nothing for an unknown id.
void CScaleformManager::RefreshStageSize(u32 id) {
    // A tablet or a second screen keeps the stage it was given.
    const SPlatformShell& shell = Platform::GetShell();
    if (DisplayHost::IsExternalDisplayActive()) return;
    if (shell.getUserInterfaceIdiom && shell.getUserInterfaceIdiom() == 1) return;
    Movie* movie = FindMovie(id);
    if (!movie) return;
    const SStageSize size = StageOf(id);
    const i32 o = DisplayHost::GetStatusBarOrientation();
    const bool landscape = o == Orientation::kLandscapeLeft || o == Orientation::kLandscapeRight;
    // The stored shape already fits. In landscape 1024 by 768 returns here, while 768 by 1024 goes
    // on and is read again; a square fits both ways.
    if (landscape ? size.visibleWidth >= size.visibleHeight : size.visibleWidth <= size.visibleHeight) return;
    u32 w = size.visibleWidth, h = size.visibleHeight;
    if (!ReadStage(movie, &w, &h)) return;
    SMovies& m = Movies();
    std::lock_guard<std::mutex> guard(m.lock);
    // Looked up again because the stage was read without the lock and the movie may have been
    // removed meanwhile. Writing through the operator [] would bring back an entry for a movie
    // that is gone.
    auto it = m.stages.find(id);
    if (it == m.stages.end()) return;
    it->second.visibleWidth = w;
    it->second.visibleHeight = h;
}

// Turns an ActionScript rectangle into two points with four coordinates. A rectangle with a
// topLeft of x 10 and y 20 gives 10, 20, 0, 1; a missing corner gives 0, 0, 0, 1, and a missing
// coordinate stays 0.
void CScaleformManager::ReadRect(const Value& rect, f32 topLeft[4], f32 bottomRight[4]) {
    const char* const names[2] = {"topLeft", "bottomRight"};
    f32* const points[2] = {topLeft, bottomRight};
    for (u32 i = 0; i < 2; ++i) {
        f32* p = points[i];
        p[0] = p[1] = p[2] = 0.0f;
        // The fourth coordinate is 1 so that a 4x4 matrix moves the point as a position; with 0
        // its translation would be lost.
        p[3] = 1.0f;
        Value corner, x, y;
        if (!rect.GetMember(names[i], &corner) || !corner.IsObject()) continue;
        if (corner.GetMember("x", &x)) p[0] = f32(x.GetNumeric());
        if (corner.GetMember("y", &y)) p[1] = f32(y.GetNumeric());
    }
}

// Makes the loader the one LoadMovie uses; null takes the current one away, after which LoadMovie
// fails. Movies already running stay in the registry under their ids.
void CScaleformManager::SetLoader(FlashKit::Loader* loader) {
    // The order of these locals matters. They are destroyed in reverse, after the guard declared
    // last has let go of the lock: first the old definitions, then the old handler, and the old
    // loader at the end.
    Ptr<FlashKit::Loader> gone;
    Ptr<CExternalInterfaceHandler> goneHandler;
    std::map<std::string, Ptr<FlashKit::MovieDef>> goneDefinitions;
    Ptr<CExternalInterfaceHandler> handler;
    if (loader) handler = Ptr<CExternalInterfaceHandler>::Adopt(new CExternalInterfaceHandler());
    // The handler is in place before the loader is published below, so a movie loaded through the
    // registry finds its ExternalInterface calls connected. Giving the same loader again replaces
    // its handler but keeps the definitions.
    if (loader && handler) loader->SetExternalInterface(handler.Get());
    SMovies& m = Movies();
    std::lock_guard<std::mutex> guard(m.lock);
    gone = m.loader;
    goneHandler = m.external;
    // A definition belongs to the loader that read it.
    if (m.loader.Get() != loader) goneDefinitions.swap(m.definitions);
    m.loader = Ptr<FlashKit::Loader>(loader);
    m.external = handler;
}

// Makes a running instance of the file and writes its id. The file is read without the registry's
// lock, so other threads can use their movies during a slow load. On false the output is
// untouched.
bool CScaleformManager::LoadMovie(const char* file, u32* outId, bool advanceNow) {
    if (!file || !outId) return false;
    Ptr<FlashKit::Loader> loader;
    {
        SMovies& m = Movies();
        std::lock_guard<std::mutex> guard(m.lock);
        // The reference keeps this loader alive through the whole load, even if SetLoader replaces
        // it meanwhile.
        loader = m.loader;
    }
    if (!loader) return false;
    Ptr<FlashKit::MovieDef> def;
    {
        SMovies& m = Movies();
        std::lock_guard<std::mutex> guard(m.lock);
        auto it = m.definitions.find(file);
        if (it != m.definitions.end()) def = it->second;
    }
    if (!def) {
        def = Ptr<FlashKit::MovieDef>::Adopt(loader->CreateMovie(file));
        if (!def) return false;
        SMovies& m = Movies();
        std::lock_guard<std::mutex> guard(m.lock);
        // Another thread may have changed the loader while the file was being read. The definition
        // then still serves this one movie but is not kept, since the map holds definitions of the
        // current loader. If another thread kept the same file first, emplace leaves that entry
        // alone.
        if (m.loader.Get() == loader.Get()) m.definitions.emplace(file, def);
    }
    Ptr<Movie> movie = Ptr<Movie>::Adopt(def->CreateInstance(FlashKit::MovieDef::MemoryParams(), true));
    if (!movie) return false;
    // A clear background lets what was drawn before show behind the movie instead of the file's
    // stage colour.
    movie->SetBackgroundAlpha(0.0f);
    // Comes before the first advance, so that the movie's first frame already runs with the cache
    // in place.
    FlashImages::InstallImageCache(movie.Get());
    // Runs the first frame without letting time pass. The movie has no id until AddMovie below, so
    // FindMovieId fails for a listener called from this frame. AddMovie then reads the stage as
    // that frame left it.
    if (advanceNow) movie->Advance(0.0f, 0);
    *outId = AddMovie(movie.Get());
    return true;
}

// Tells whether the definition is kept, not whether a movie runs. It stays true after UnloadMovie
// takes the file's last movie.
bool CScaleformManager::IsMovieFileLoaded(const char* file) {
    if (!file) return false;
    SMovies& m = Movies();
    std::lock_guard<std::mutex> guard(m.lock);
    return m.definitions.count(file) != 0;
}

// Leaves the definition in place, so the next LoadMovie of the same file makes an instance without
// reading it again.
bool CScaleformManager::UnloadMovie(u32 id) {
    if (!FindMovie(id)) return false;
    RemoveMovie(id);
    return true;
}

// Removes all movies whose URL equals the file, and the kept definition with them. The answer is
// about the definition: it is true if one was kept, even when no movie was running from it.
bool CScaleformManager::UnloadMoviesOfFile(const char* file) {
    if (!file) return false;
    // Declared outside the locked block: these references carry the movies past the guard, so none
    // is freed under the lock.
    std::vector<Ptr<Movie>> gone;
    std::vector<u32> goneIds;
    Ptr<FlashKit::MovieDef> goneDef;
    {
        SMovies& m = Movies();
        std::lock_guard<std::mutex> guard(m.lock);
        for (auto it = m.byId.begin(); it != m.byId.end();) {
            const FlashKit::MovieDef* def = it->second ? it->second->GetMovieDef() : nullptr;
            const char* url = def ? def->GetFileURL() : nullptr;
            // Compared with case, as the keys of the definitions are, unlike the search in
            // FindMovieByFile.
            if (url && std::strcmp(url, file) == 0) {
                gone.push_back(it->second);
                goneIds.push_back(it->first);
                m.stages.erase(it->first);
                // The erase gives the next entry, so this branch must not step the iterator again.
                // The id and the reference were saved above, because the old iterator is no longer
                // valid after this.
                it = m.byId.erase(it);
            } else {
                ++it;
            }
        }
        auto d = m.definitions.find(file);
        if (d != m.definitions.end()) {
            goneDef = d->second;
            m.definitions.erase(d);
        }
    }
    // Released outside the lock, as RemoveMovie does.
    if (CTouchRegionRegistry* regions = CTouchRegionRegistry::Get())
        for (u32 id : goneIds) regions->FreeMovieRegions(id);
    return goneDef.Get() != nullptr;
}

// Holds a reference for the whole call, so a movie that is unloaded by its own script lives until
// the advance returns. The registry's lock is free by then, which lets the script's callbacks use
// this manager; the Flash lock keeps the render thread out.
void CScaleformManager::AdvanceMovie(f32 deltaSeconds, u32 id) {
    Ptr<Movie> movie(FindMovie(id));
    if (!movie) return;
    CScopedLock flash(GetFlashLock());
    movie->Advance(deltaSeconds, 2, true);
}

// Records the calling thread, so it has to be called on the thread that is to do the capturing,
// not on one that merely sets the movie up.
void CScaleformManager::SetCaptureThread(u32 id) {
    Ptr<Movie> movie(FindMovie(id));
    if (movie) movie->SetCaptureThread(Thread::GetCurrentId());
}

bool CScaleformManager::PauseMovie(u32 id, bool pause) {
    Ptr<Movie> movie(FindMovie(id));
    if (!movie) return false;
    // The flag is the driving thread's alone (the render thread never reads
    // it), so no Flash lock: pause listeners run inside event deliveries,
    // and a movie's advance posts events while it holds that lock.
    movie->SetPause(pause);
    return true;
}

// Gives up the definition only if no registered movie was made from it; otherwise it answers false
// and changes nothing. UnloadMoviesOfFile is the call that takes the movies down as well.
bool CScaleformManager::ReleaseMovieFile(const char* file) {
    if (!file) return false;
    Ptr<FlashKit::MovieDef> gone;
    {
        SMovies& m = Movies();
        std::lock_guard<std::mutex> guard(m.lock);
        auto d = m.definitions.find(file);
        if (d == m.definitions.end()) return false;
        for (const auto& [id, movie] : m.byId)
            if (movie && movie->GetMovieDef() == d->second.Get()) return false;
        gone = d->second;
        m.definitions.erase(d);
    }
    // Released outside the lock, as the movies are.
    return true;
}

// The lists stay their owner's property: no reference is taken, so they have to live as long as
// they are set here. Null takes them back, and queueing fails from then on.
void CScaleformManager::SetRenderLists(CFlashRenderLists* lists) {
    SMovies& m = Movies();
    std::lock_guard<std::mutex> guard(m.lock);
    m.lists = lists;
}

bool CScaleformManager::IsRendererReady() {
    SMovies& m = Movies();
    std::lock_guard<std::mutex> guard(m.lock);
    return m.lists != nullptr;
}

// Puts the movie's display handle in a layer's list; nothing is drawn here. The list and a
// reference to the movie are taken under one lock, and the queueing itself runs without it.
bool CScaleformManager::QueueMovieRender(u32 id, i32 renderOrder, i32 layer) {
    CFlashRenderLists* lists = nullptr;
    Ptr<Movie> movie;
    {
        SMovies& m = Movies();
        std::lock_guard<std::mutex> guard(m.lock);
        lists = m.lists;
        auto it = m.byId.find(id);
        if (it != m.byId.end()) movie = it->second;
    }
    // A negative layer is refused before the cast below, which would turn -1 into 4294967295.
    if (!lists || !movie || layer < 0) return false;
    return lists->Queue(u32(layer), movie->GetDisplayHandle(), u32(renderOrder));
}

// Wraps the handler in an ActionScript function object and stores that as a member of the target.
// The caller's reference is not used up; CScaleformDataBinder::Install gives it back itself.
bool CScaleformManager::InstallFunction(const u32* movieId, const Value& target, const char* name,
                                        FlashKit::FunctionHandler* handler) {
    Movie* movie = MovieOf(movieId);
    if (!movie || !handler || !name) return false;
    Value fn;
    movie->CreateFunction(&fn, handler, nullptr);
    if (!fn.IsObject()) return false;
    return target.SetMember(name, fn);
}

// The same for functions the movie calls on its main timeline; a movie without a reachable root
// gets nothing.
bool CScaleformManager::InstallFunctionOnRoot(const u32* movieId, const char* name,
                                              FlashKit::FunctionHandler* handler) {
    Movie* movie = MovieOf(movieId);
    Value root;
    if (!movie || !movie->GetVariable(&root, "_root")) return false;
    return InstallFunction(movieId, root, name, handler);
}

// As with the calls that follow, a null id, an unknown id and a null path all answer false instead
// of reaching the player.
bool CScaleformManager::IsAvailable(const u32* movieId, const char* path) {
    Movie* movie = MovieOf(movieId);
    return movie && path && movie->IsAvailable(path);
}

bool CScaleformManager::GetVariable(const u32* movieId, Value* out, const char* path) {
    Movie* movie = MovieOf(movieId);
    return movie && out && path && movie->GetVariable(out, path);
}

bool CScaleformManager::SetVariable(const u32* movieId, const char* path, const Value& value) {
    Movie* movie = MovieOf(movieId);
    return movie && path && movie->SetVariable(path, value);
}

// Asks the movie's own ActionScript for a class by its full dotted name. The result has to be an
// object as well, so true means that members can be set on it.
bool CScaleformManager::GetDefinitionByName(const u32* movieId, const char* className, Value* out) {
    Movie* movie = MovieOf(movieId);
    if (!movie || !out || !className) return false;
    Value name(className);
    return movie->Invoke("flash.utils.getDefinitionByName", out, &name, 1) && out->IsObject();
}

// Checks first that the path exists, so a function that a movie may or may not have can be called
// without testing for it. The calls below keep the same rule.
bool CScaleformManager::InvokeIfAvailable(const u32* movieId, const char* path) {
    Movie* movie = MovieOf(movieId);
    if (!movie || !path || !movie->IsAvailable(path)) return false;
    return movie->Invoke(path);
}

bool CScaleformManager::Invoke(const u32* movieId, const char* path, const Value* args, u32 count) {
    Movie* movie = MovieOf(movieId);
    if (!movie || !path || !movie->IsAvailable(path)) return false;
    return movie->Invoke(path, nullptr, args, count);
}

// An empty string is the answer both for a call that could not be made and for one that returned
// no text; use the other form where the two must be told apart. The text is copied out before the
// result value goes.
std::string CScaleformManager::InvokeWithResult(const u32* movieId, const char* path, const Value* args, u32 count) {
    Movie* movie = MovieOf(movieId);
    Value result;
    if (!movie || !path || !movie->IsAvailable(path) || !movie->Invoke(path, &result, args, count)) return "";
    const char* text = result.GetString();
    return text ? text : "";
}

// When the movie or the path is missing, the result is left as the caller had it.
bool CScaleformManager::InvokeWithResult(const u32* movieId, const char* path, Value* result, const Value* args,
                                         u32 count) {
    Movie* movie = MovieOf(movieId);
    if (!movie || !path || !result || !movie->IsAvailable(path)) return false;
    return movie->Invoke(path, result, args, count);
}

bool CScaleformManager::CreateArray(const u32* movieId, Value* out) {
    Movie* movie = MovieOf(movieId);
    if (!movie || !out) return false;
    movie->CreateArray(out);
    return true;
}

// The output is cleared first, so a failed call does not leave an older object in it, and the test
// at the end can only speak of the new one.
bool CScaleformManager::CreateObject(const u32* movieId, Value* out, const char* className) {
    if (!out) return false;
    out->SetUndefined();
    Movie* movie = MovieOf(movieId);
    if (!movie || !className) return false;
    movie->CreateObject(out, className);
    return out->IsObject();
}

// ---------------------------------------------------------------- handlers

namespace {
// Counts handlers of all movies together. It is atomic because handlers can be made and freed on
// different threads.
std::atomic<i32> g_liveHandlers{0};
// One behaviour per function name, shared by the plain handlers of that name in all movies.
struct SBehaviours {
    std::mutex lock;
    std::map<std::string, CScaleformFunctionHandler::CallFn> byName;
};
SBehaviours& Behaviours() {
    static SBehaviours* s = new SBehaviours();
    return *s;
}
}  // namespace

// The count follows the construction and destruction of this part of a handler, so derived handler
// classes need no code of their own for it.
CScaleformFunctionHandler::SCounted::SCounted() { g_liveHandlers.fetch_add(1); }
CScaleformFunctionHandler::SCounted::~SCounted() { g_liveHandlers.fetch_sub(1); }
i32 CScaleformFunctionHandler::LiveCount() { return g_liveHandlers.load(); }

// Replaces the function's behaviour, or takes it away when call is empty. Functions already
// installed follow at their next call, since Call looks the name up each time.
void CScaleformFunctionHandler::SetBehaviour(const char* function, CallFn call) {
    if (!function) return;
    SBehaviours& b = Behaviours();
    std::lock_guard<std::mutex> guard(b.lock);
    if (call)
        b.byName[function] = std::move(call);
    else
        b.byName.erase(function);
}

// The installed functions stay on their movies but do nothing until a behaviour is set again.
void CScaleformFunctionHandler::ClearBehaviours() {
    SBehaviours& b = Behaviours();
    std::lock_guard<std::mutex> guard(b.lock);
    b.byName.clear();
}

// The behaviour is copied and then run without the lock, so it may call SetBehaviour itself, even
// to replace or remove the very one that is running.
void CScaleformFunctionHandler::Call(const FlashKit::CallParams& params) {
    CallFn call;
    {
        SBehaviours& b = Behaviours();
        std::lock_guard<std::mutex> guard(b.lock);
        auto it = b.byName.find(m_sFunction);
        if (it != b.byName.end()) call = it->second;
    }
    // Without a behaviour nothing is written: ActionScript sees undefined.
    if (call) call(params, *this);
}

// ----------------------------------------------------------------- binders

ENGINE_REGISTER_TYPE(CScaleformDataBinder, nullptr, 0, &MakeNothing, &DeclareNoFields);

// Takes over the one reference the caller made the handler with, whether or not the installing
// works, so the caller must not use or release the handler afterwards.
void CScaleformDataBinder::Install(const u32* movieId, const Value& target, const char* name,
                                   CScaleformFunctionHandler* handler) {
    if (!handler) return;  // the player's block is full
    // The call's own reference, beside the one the handler was made with.
    Ptr<FlashKit::FunctionHandler> call(handler);
    CScaleformManager::InstallFunction(movieId, target, name, handler);
    // Gives back the reference from new. Counted through: 1 when made, 2 with the local, 3 once a
    // function object holds it; this line and the end of the scope leave 1 for the movie. If
    // nothing was installed, the count reaches 0 at the end and the handler is freed.
    handler->Release();
}

// For functions without a class of their own: the name serves both as the member on the target and
// as the key of the behaviour.
void CScaleformDataBinder::Install(const u32* movieId, const Value& target, const char* name) {
    Install(movieId, target, name, new CScaleformFunctionHandler(name));
}

namespace {

// Each base is joined with each ending below, which makes 15 names, from ExtGetTelemetryDataInt to
// ExtGetPlayerTelemetryDataString.
const char* const kTelemetryBases[] = {"ExtGetTelemetryData", "ExtGetMainUserTelemetryData",
                                       "ExtGetPlayerTelemetryData"};
const char* const kTelemetryEndings[] = {"Int", "UInt", "Number", "Boolean", "String"};
const char* const kCommonCallbacksClass = CommonCallbacks::kClass;

// The static strings own the text that the returned pointers refer to, so they have to stay
// unchanged once filled.
std::vector<const char*> TelemetryNames() {
    static std::vector<std::string> names;
    if (names.empty())
        for (const char* base : kTelemetryBases)
            for (const char* ending : kTelemetryEndings) names.push_back(std::string(base) + ending);
    // The pointers are collected after the last string was added: a growing vector moves its
    // strings, and the text of a short one may move with it.
    std::vector<const char*> out;
    for (const std::string& n : names) out.push_back(n.c_str());
    return out;
}

// Pairs a binder's class name with the functions it installs. An empty list is a binder that can
// be created but installs nothing. A name may stand in two rows, as ExtGetCRMRecommendation does
// under awards and recommendation; both then run the same behaviour. The translation, onboarding
// and forwarding binders have rows too, but their Bind does not go through RowOf.
const std::vector<DataBinders::SBinderRow>& Rows() {
    static const std::vector<DataBinders::SBinderRow> rows = {
        {"CScaleformProgrammeInfoDataBinder", {"ExtGetProgrammeInfo"}},
        {"CScaleformSetTranslateBinder", {"ExtTranslate"}},
        {"CScaleformRewardDataBinder", {"ExtRewardRequestEndOfSongXP", "ExtRewardRequestEndOfPremiumSong"}},
        {"CScaleformTelemetryDataBinder", TelemetryNames()},
        {"CScaleformTrackInfoDataBinder", {"ExtGetTrackInfo"}},
        {"CScaleformUserInfoBinder", {"ExtGetUserInfos"}},
        {"CScaleformLeaderboardDataBinder", {"ExtGetLeaderboardInfo"}},
        {"CScaleformRivalsLeaderboardDataBinder", {}},
        {"CScaleformBlurDataBinder", {"ExtSetBlur"}},
        {"CScaleformCreditsDataBinder", {"ExtGetCreditsData", "ExtCreditsCompleted"}},
        {"CScaleformAwardsDataBinder",
         {"ExtGetPlayerCoinsAwarded", "ExtRewardAwards", "ExtGetCRMRecommendation", "ExtClearTheRewardInfo",
          "ExtGetTheRewardInfo", "ExtSetTheRewardInfo", "ExtSetRewardButtonPress", "ExtGetReplaySong",
          "ExtGetReplayKillSwitch", "ExtHasPremiumShowBeenUnlocked", "ExtGetResultScreenType",
          "ExtGetTrackInSongCatalog", "ExtResultsEnded", "ExtGetResultsLeaderboardHolder", "ExtGetPremiumResultsMode",
          "ExtGetPremiumPositionHolder", "ExtGetPremiumPrizes", "ExtEndOfPremiumResults", "ExtGetPlatformString",
          "ExtIsLocalPlayerTheWinner"}},
        {"CScaleformRivalsArenaResultsDataBinder", {}},
        {"CScaleformPremiumShowUnlocksDataBinder", {"ExtGetPremiumShowUnlockInfos"}},
        {"CScaleformPremiumShowTriggerDataBinder", {"ExtEnablePremiumShowScreenTrigger"}},
        {"CScaleformActivatePlayerDataBinder", {"ExtActivatePlayer"}},
        {"CScaleformEPGDataBinder",
         {"ExtActivateGuideMenu", "ExtEnableGuideMenu", "ExtSongListFreePlayTokenAwarded",
          "ExtOnboardingFreeCoinsAwarded"}},
        {"CScaleformChannelBinder",
         {"ExtGetChannel", "ExtRequestChannelChange", "ExtGetTrackOnChannel", "ExtGetInitialOnboardingChannelID",
          "ExtEnableChannelChanging", "ExtGetSecondsFromStartOfCurrentContent", "ExtGetContentDuration",
          "ExtGetTimeRemaining"}},
        {"CScaleformDropInDropOutBinder", {"ExtSetDropoutEnabled", "ExtSetDropinEnabled"}},
        {"CScaleformMenuDataBinder",
         {"ExtEnableMenuInput", "ExtSetMenuOption", "ExtSetMenuOptionByIndex", "ExtHighlightMenuOption",
          "ExtStopHighlightingMenuOption", "ExtMakeMenuInput", "ExtDisableMenuOptions", "ExtEnableMenuOptions",
          "ExtLockMenuOptions", "ExtRestrictDialogForOnboarding"}},
        {"CScaleformVantaPowerSelectDataBinder", {"ExtSetVantaPowerSelectEnabled"}},
        {"CScaleformEventDataBinder", {"ExtRegisterEventCallback", "ExtSendEvent"}},
        {"CScaleformHUDDataBinder",
         {"ExtOnHUDFeatureEnter", "ExtSetHUDFeatureVisible", "ExtHUDFeatureShowDarkBG", "ExtHUDFeatureFade"}},
        {"CScaleformPauseMenuDataBinder", {"ExtSetPauseMenuEnabled", "ExtSetPaused"}},
        {"CScaleformOnboardingDataBinder",
         {"ExtShowRetryTutorialPrompt", "ExtActivateAutoplay", "ExtSetDropInDropOutEnabled",
          "ExtSetDynamicDifficultyEnabled", "ExtRegisterTutorialFlashMovieWithPause", "ExtActivateVantaPower",
          "ExtOnHUDFeatureEnterTut", "ExtSetHUDFeatureVisibleTut", "ExtBlockVantaPowerActivation"}},
        {"CScaleformLeftyFlipDataBinder", {"ExtGetLeftyFlipEnabled"}},
        {"CScaleformSavePointDataBinder", {"ExtSetSavePoint", "ExtSetOnboardingCompleted"}},
        {"CScaleformContentTracksDataBinder", {"ExtGetTracksOverlappingCurrentContent"}},
        {"CScaleformPauseServerTimeDataBinder", {"ExtPauseServerTime"}},
        {"CScaleformGuitarFeedbackDataBinder",
         {"ExtGetGuitarNotesHitAndMissed", "ExtGetStrumCount", "ExtGetButtonPressInfo", "ExtForceShowCatchers"}},
        {"CScaleformRivalsDataBinder",
         {"ExtRivalsIsChallengeResultReady", "ExtRivalsIsLocalWin", "ExtRivalsCanStart", "ExtRivalsCanMaintain",
          "ExtRivalsGetTimeInSecondsToScheduledFinish", "ExtRivalsDidPreviousTrackSupportRivals",
          "ExtRivalsGetPlayerNames"}},
        {"CScaleformCompanionAppDataBinder", {"ExtGetCompanionResults"}},
        {"CScaleformVocalistDataBinder", {"ExtGetVocalistResults"}},
        {"CScaleformQBTVLeaderboardDataBinder", {"ExtGetQBTVLeaderboardData"}},
        {"CScaleformRecommendationDataBinder", {"ExtGetCRMRecommendation"}},
        {"CScaleformResultsDataBinder", {"ExtGetResultsInfo"}},
        {"CScaleformNonPlayingResultsDataBinder",
         {"ExtGetNonPlayingResultsMode", "ExtGetNonPlayingResultsMessageHolder", "ExtGetNonPlayingResultsScoreHolder",
          "ExtGetNonPlayingResultsLeaderboardHolder", "ExtGetNonPlayingResultsSongGoalsHolder",
          "ExtGetNonPlayingResultsRecommendedHolder"}},
        {"CScaleformAwardsXPInfoDataBinder", {"ExtGetPlayerLevelXP"}},
        {"CScaleformSetlistTypeDataBinder", {"ExtGetSetlistType"}},
        {"CScaleformGameTimeDataBinder", {"ExtGetGameTime"}},
        {"CScaleformLoopCurrentTrackDataBinder", {"ExtLoopCurrentTrack"}},
        {"CScaleformMobileDataBinder", {"ExtIsMobile", "ExtIsSecondScreenConnected"}},
    };
    return rows;
}

// Matches by the hash of the class name, so a row has to spell the name exactly as the class is
// registered. A null type or a class without a row gives null.
const DataBinders::SBinderRow* RowOf(const CTypeInfo* type) {
    for (const DataBinders::SBinderRow& r : Rows())
        if (type && type->NameHash() == HashName(r.className)) return &r;
    return nullptr;
}

// A binder that installs its table row on the target.
class CScaleformTableBinder : public CScaleformDataBinder {
public:
    // The type is that of the concrete class, which is how one Bind serves all table binders.
    // Without a row it installs nothing and reports nothing.
    void Bind(const u32* movieId, const Value& target) override {
        const DataBinders::SBinderRow* row = RowOf(GetTypeInfo());
        if (!row) return;
        for (const char* name : row->functions) InstallOne(movieId, target, name);
    }

protected:
    // The place for a derived binder to give one of its functions a handler of its own, as the
    // credits binder does, while the rest keep the plain one.
    virtual void InstallOne(const u32* movieId, const Value& target, const char* name) {
        Install(movieId, target, name);
    }
};

}  // namespace

// Makes and registers a binder that differs from the others by its type name alone. A new one
// needs a row in Rows under the same name as well; without it, the binder can be created but
// installs nothing.
#define TABLE_BINDER(Class)                          \
    class Class final : public CScaleformTableBinder { \
        ENGINE_TYPE(Class)                           \
    };                                               \
    ENGINE_REGISTER_TYPE(Class, &CScaleformDataBinder::s_TypeInfo, 0, &MakeInstance<Class>, &DeclareNoFields)

TABLE_BINDER(CScaleformProgrammeInfoDataBinder);
TABLE_BINDER(CScaleformRewardDataBinder);
TABLE_BINDER(CScaleformTelemetryDataBinder);
TABLE_BINDER(CScaleformTrackInfoDataBinder);
TABLE_BINDER(CScaleformUserInfoBinder);
TABLE_BINDER(CScaleformLeaderboardDataBinder);
TABLE_BINDER(CScaleformRivalsLeaderboardDataBinder);
TABLE_BINDER(CScaleformBlurDataBinder);
TABLE_BINDER(CScaleformAwardsDataBinder);
TABLE_BINDER(CScaleformRivalsArenaResultsDataBinder);
TABLE_BINDER(CScaleformPremiumShowUnlocksDataBinder);
TABLE_BINDER(CScaleformPremiumShowTriggerDataBinder);
TABLE_BINDER(CScaleformActivatePlayerDataBinder);
TABLE_BINDER(CScaleformEPGDataBinder);
TABLE_BINDER(CScaleformDropInDropOutBinder);
TABLE_BINDER(CScaleformVantaPowerSelectDataBinder);
TABLE_BINDER(CScaleformPauseMenuDataBinder);
TABLE_BINDER(CScaleformLeftyFlipDataBinder);
TABLE_BINDER(CScaleformSavePointDataBinder);
TABLE_BINDER(CScaleformPauseServerTimeDataBinder);
TABLE_BINDER(CScaleformRivalsDataBinder);
TABLE_BINDER(CScaleformCompanionAppDataBinder);
TABLE_BINDER(CScaleformVocalistDataBinder);
TABLE_BINDER(CScaleformQBTVLeaderboardDataBinder);
TABLE_BINDER(CScaleformRecommendationDataBinder);
TABLE_BINDER(CScaleformResultsDataBinder);
TABLE_BINDER(CScaleformNonPlayingResultsDataBinder);
TABLE_BINDER(CScaleformAwardsXPInfoDataBinder);
TABLE_BINDER(CScaleformSetlistTypeDataBinder);
TABLE_BINDER(CScaleformGameTimeDataBinder);
TABLE_BINDER(CScaleformLoopCurrentTrackDataBinder);
TABLE_BINDER(CScaleformMobileDataBinder);

namespace {
// The movie's end of the credits: the credits timeline ends them, their
// listeners hear of it, and the game no longer counts them as shown.
class CCreditsCompletedHandler final : public CScaleformFunctionHandler {
public:
    CCreditsCompletedHandler() : CScaleformFunctionHandler("ExtCreditsCompleted") {}
    // Replaces the lookup by name, so a behaviour set for ExtCreditsCompleted is not run by this
    // handler.
    void Call(const FlashKit::CallParams&) override {
        PostEvent("EVENT_STOP_CREDITS_REQUESTED");
        PostEvent("EVENT_CREDITS_FINISHED");
        // The game data may not exist, for example when no game is set up; the two events are
        // posted all the same.
        if (CGameData* data = CGameData::Get()) data->SetCreditsPlaying(false);
    }
};
}  // namespace

class CScaleformCreditsDataBinder final : public CScaleformTableBinder {
    ENGINE_TYPE(CScaleformCreditsDataBinder)
protected:
    // Gives the end of the credits its own handler. The row's other function, ExtGetCreditsData,
    // keeps the plain handler and its behaviour by name.
    void InstallOne(const u32* movieId, const Value& target, const char* name) override {
        if (std::strcmp(name, "ExtCreditsCompleted") == 0)
            return Install(movieId, target, name, new CCreditsCompletedHandler());
        Install(movieId, target, name);
    }
};
ENGINE_REGISTER_TYPE(CScaleformCreditsDataBinder, &CScaleformDataBinder::s_TypeInfo, 0,
                     &MakeInstance<CScaleformCreditsDataBinder>, &DeclareNoFields);

// Installs on the common-callbacks class object, not on its target.
class CScaleformSetTranslateBinder final : public CScaleformDataBinder {
    ENGINE_TYPE(CScaleformSetTranslateBinder)
public:
    // The class is looked up anew in the movie at each call, and a movie without it gets nothing.
    // Install takes over the reference MakeHandler returns and accepts null.
    void Bind(const u32* movieId, const Value&) override {
        Value cls;
        if (!CScaleformManager::GetDefinitionByName(movieId, kCommonCallbacksClass, &cls)) return;
        // The common callbacks' own translation handler.
        Install(movieId, cls, "ExtTranslate", CommonCallbacks::MakeHandler("ExtTranslate"));
        // The class object's value is released as it goes out of scope.
    }
};
ENGINE_REGISTER_TYPE(CScaleformSetTranslateBinder, &CScaleformDataBinder::s_TypeInfo, 0,
                     &MakeInstance<CScaleformSetTranslateBinder>, &DeclareNoFields);

// Tells its movie once it runs.
class CScaleformOnboardingDataBinder final : public CScaleformDataBinder {
    ENGINE_TYPE(CScaleformOnboardingDataBinder)
public:
    void Bind(const u32* movieId, const Value& target) override { HUDBinders::BindOnboarding(movieId, target); }
    // A movie whose content has no onInitialized function is passed over, because the path is
    // checked before the call.
    void OnMovieLoaded(const u32* movieId) override {
        CScaleformManager::InvokeIfAvailable(movieId, "_root.myContent.onInitialized");
    }
};
ENGINE_REGISTER_TYPE(CScaleformOnboardingDataBinder, &CScaleformDataBinder::s_TypeInfo, 0,
                     &MakeInstance<CScaleformOnboardingDataBinder>, &DeclareNoFields);

// Binders whose handlers live beside them.
#define FORWARDING_BINDER(Class, BindFn)                                                               \
    class Class final : public CScaleformDataBinder {                                                  \
        ENGINE_TYPE(Class)                                                                             \
    public:                                                                                            \
        void Bind(const u32* movieId, const Value& target) override { BindFn(movieId, target); }       \
    };                                                                                                 \
    ENGINE_REGISTER_TYPE(Class, &CScaleformDataBinder::s_TypeInfo, 0, &MakeInstance<Class>, &DeclareNoFields)

// The functions named here get the movie and the target but not the binder, so the owner set by
// BindElement does not reach them.
FORWARDING_BINDER(CScaleformEventDataBinder, EventBinder::Bind);
FORWARDING_BINDER(CScaleformMenuDataBinder, MenuBinder::Bind);
FORWARDING_BINDER(CScaleformHUDDataBinder, HUDBinders::BindHUD);
FORWARDING_BINDER(CScaleformChannelBinder, ChannelBinders::BindChannel);
FORWARDING_BINDER(CScaleformContentTracksDataBinder, ChannelBinders::BindContentTracks);
FORWARDING_BINDER(CScaleformGuitarFeedbackDataBinder, GuitarFeedbackBinder::Bind);

const std::vector<DataBinders::SBinderRow>& DataBinders::Table() { return Rows(); }

// The caller owns the objects returned. Names that yield no binder leave no gap: three names with
// an unknown one in the middle give two binders, so positions in the result need not match those
// in the input.
std::vector<CScaleformDataBinder*> DataBinders::CreateByName(const std::vector<std::string>& classNames) {
    std::vector<CScaleformDataBinder*> out;
    for (const std::string& name : classNames) {
        IObject* made = TypeRegistry::Create(name.c_str());
        if (!made) continue;  // not a registered class: skipped quietly
        // Has to come before the static_cast below, which does not check the type itself.
        if (!made->GetTypeInfo()->IsKindOf(CScaleformDataBinder::s_TypeInfo.NameHash())) {
            delete made;  // a registered class that is no binder is never used as one
            continue;
        }
        out.push_back(static_cast<CScaleformDataBinder*>(made));
    }
    return out;
}

// Binds one element's value with all binders in the list. Null entries and objects of other
// classes are passed over, so a mixed list is fine.
void DataBinders::BindElement(const std::vector<IObject*>& bound, IObject* element, const u32* movieId,
                              const Value& value) {
    for (IObject* o : bound) {
        if (!o || !o->GetTypeInfo() || !o->GetTypeInfo()->IsKindOf(CScaleformDataBinder::s_TypeInfo.NameHash()))
            continue;
        auto* binder = static_cast<CScaleformDataBinder*>(o);
        // Set before Bind, so a binder can already use its owner while it installs. Binding the
        // same binder to another element replaces the owner.
        binder->SetOwner(element);
        binder->Bind(movieId, value);
    }
}
