#include "hud/hud_movie.h"

#include "core/log/log.h"
#include "core/thread/lock.h"
#include "game/game_host.h"
#include "storage/asset/asset.h"

#include "ui/flash/common_callbacks.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/flash_engine.h"
#include "ui/flash/flash_images.h"
#include "ui/frontend/touch_regions.h"

#include <atomic>
#include <cstring>
#include <string>

using namespace FlashKit;

namespace {

class CCountingJournal final : public Journal {
public:
    void Record(const JournalEntry&) override { m_uCount.fetch_add(1, std::memory_order_relaxed); }
    u64 Count() const { return m_uCount.load(std::memory_order_relaxed); }

private:
    std::atomic<u64> m_uCount{0};
};

class CPauseInterface final : public ExternalInterface {
public:
    void Callback(Movie* movie, const char* method, const Value* args, u32 count) override {
        if (method && std::strcmp(method, "HUD_PauseTouched") == 0) m_uAction = IHUDMovieLayer::kPauseAction;
        HUDMovieCallbacks::Dispatch(movie, method, args, count);
    }
    u32 m_uAction = 0;
};

IHUDMovieCallbackListener* g_apListeners[HUDMovieCallbacks::kMaxListeners] = {};

}  // namespace

bool HUDMovieCallbacks::AddCallbackListener(IHUDMovieCallbackListener* listener) {
    if (!listener) return false;
    for (IHUDMovieCallbackListener* l : g_apListeners)
        if (l == listener) return false;
    for (IHUDMovieCallbackListener*& l : g_apListeners)
        if (!l) {
            l = listener;
            return true;
        }
    return false;
}

void HUDMovieCallbacks::RemoveCallbackListener(IHUDMovieCallbackListener* listener) {
    for (IHUDMovieCallbackListener*& l : g_apListeners)
        if (l == listener) l = nullptr;
}

void HUDMovieCallbacks::Dispatch(Movie* caller, const char* name, const Value* args, u32 count) {
    if (!name) return;
    // A handler may add or remove listeners, and destroy them: visit those
    // there at the start, each only while it is still listed.
    IHUDMovieCallbackListener* listeners[kMaxListeners];
    for (u32 i = 0; i < kMaxListeners; ++i) listeners[i] = g_apListeners[i];
    for (u32 i = 0; i < kMaxListeners; ++i)
        if (IHUDMovieCallbackListener* l = listeners[i]; l && g_apListeners[i] == l)
            l->OnCallback(caller, name, args, count);
}

struct CHUDFlashMovieLayer::SState {
    Ptr<Loader> loader;
    Ptr<CCountingJournal> journal;
    Ptr<CPauseInterface> external;
    Ptr<Movie> movie;
    std::string path;
    u32 handle = 0;
    u32 nextHandle = 1;
    u32 registeredId = 0;
    bool fontsLoaded = false;
    std::vector<Pointer<CAsset>> fontPages;
};

namespace {
std::atomic<HUDMovieHooks::Installer> g_installer{&InstallCommonCallbacks};
}  // namespace

namespace HUDMovieHooks {
void SetCommonCallbacksInstaller(Installer installer) {
    g_installer.store(installer ? installer : &InstallCommonCallbacks);
}
Installer GetCommonCallbacksInstaller() { return g_installer.load(); }
}  // namespace HUDMovieHooks

void CHUDFlashMovieLayer::InstallCommonCallbacks(u32 handle) {
    Movie* movie = GetMovie(handle);
    if (!movie || m_pState->registeredId != 0) return;
    m_pState->registeredId = CScaleformManager::AddMovie(movie);
    if (m_pState->registeredId) g_installer.load()(m_pState->registeredId);
}

void CHUDFlashMovieLayer::ReleaseRegistrations(u32 handle) {
    if (handle == 0 || handle != m_pState->handle || m_pState->registeredId == 0) return;
    if (CTouchRegionRegistry* regions = CTouchRegionRegistry::Get()) regions->FreeMovieRegions(m_pState->registeredId);
    CScaleformManager::RemoveMovie(m_pState->registeredId);
    m_pState->registeredId = 0;
}

u32 CHUDFlashMovieLayer::GetRegisteredId() const { return m_pState->registeredId; }

CHUDFlashMovieLayer::CHUDFlashMovieLayer() : m_pState(new SState()) {
    // Without the movie player's memory there is nothing to play with.
    if (!IsSystemStarted()) return;
    m_pState->loader = Ptr<Loader>::Adopt(new Loader());
    // The movie comes in the common UI archive, its images are textures.
    auto* opener = new CFlashAssetFileOpener();
    auto* images = new CFlashImageCreator();
    auto* translator = new CFlashTranslator();
    m_pState->loader->SetFileOpener(opener);
    m_pState->loader->SetImageCreator(images);
    m_pState->loader->SetTranslator(translator);
    opener->Release();
    images->Release();
    translator->Release();
    m_pState->journal = Ptr<CCountingJournal>::Adopt(new CCountingJournal());
    m_pState->external = Ptr<CPauseInterface>::Adopt(new CPauseInterface());
    m_pState->loader->SetExternalInterface(m_pState->external.Get());
}

CHUDFlashMovieLayer::~CHUDFlashMovieLayer() {
    if (m_pState->registeredId) CScaleformManager::RemoveMovie(m_pState->registeredId);
}

u32 CHUDFlashMovieLayer::Load(const char* path) {
    SState& s = *m_pState;
    if (!s.loader || !path) return 0;
    if (s.movie && s.path == path) return s.handle;
    LoadFonts();
    Ptr<MovieDef> def = Ptr<MovieDef>::Adopt(s.loader->CreateMovie(path));
    if (!def) {
        ::Log::Print(1, "HUD", "Movie \"%s\" did not load: %s\n", path, s.loader->GetLastError());
        return 0;
    }
    Ptr<Movie> movie = Ptr<Movie>::Adopt(def->CreateInstance(MovieDef::MemoryParams(), true));
    if (!movie) {
        ::Log::Print(1, "HUD", "Movie \"%s\" did not start: %s\n", path, s.loader->GetLastError());
        return 0;
    }
    movie->SetJournal(s.journal.Get());
    // It can ask for its pictures ahead of time, as every movie can.
    FlashImages::InstallImageCache(movie.Get());
    // Fitted now, as the game's movie host shows it: the stage it reports
    // when it is registered is the one its touch regions are turned with.
    if (IGameHost* host = GameHost::Get())
        if (IFlashManager* flash = host->GetFlashManager()) flash->FitMovie(movie.Get());
    s.movie = movie;
    s.path = path;
    s.handle = s.nextHandle++;
    return s.handle;
}

void CHUDFlashMovieLayer::LoadFonts() {
    SState& s = *m_pState;
    if (s.fontsLoaded) return;
    // The texts draw with the front end's fonts; without them the movie
    // still plays, its texts unseen.
    if (!LoadEngineFonts(s.loader.Get(), kFontsMovie, s.fontPages)) {
        ::Log::Print(2, "HUD", "Fonts \"%s\" did not load: %s\n", kFontsMovie, s.loader->GetLastError());
        return;
    }
    s.fontsLoaded = true;
}

void CHUDFlashMovieLayer::Release(u32 handle, const char*) {
    SState& s = *m_pState;
    if (handle == 0 || handle != s.handle) return;
    // The front end's list holds the movie too: it goes from there first.
    ReleaseRegistrations(handle);
    // A press not yet taken goes with its movie, or the next movie's first
    // frame would answer it.
    if (s.external) s.external->m_uAction = 0;
    s.movie = Ptr<Movie>();
    s.path.clear();
    s.handle = 0;
}

Movie* CHUDFlashMovieLayer::GetMovie(u32 handle) const {
    return handle != 0 && handle == m_pState->handle ? m_pState->movie.Get() : nullptr;
}

FlashKit::Loader* CHUDFlashMovieLayer::GetLoader() const { return m_pState->loader.Get(); }

bool CHUDFlashMovieLayer::HasFunction(u32 handle, const char* path) {
    Movie* m = GetMovie(handle);
    return m && m->IsAvailable(path);
}

bool CHUDFlashMovieLayer::Invoke(u32 handle, const char* path) {
    Movie* m = GetMovie(handle);
    return m && m->Invoke(path);
}

void CHUDFlashMovieLayer::Advance(u32 handle, f32 dt) {
    Movie* m = GetMovie(handle);
    if (!m) return;
    // The render thread swaps loaded textures into the movie's images
    // under the same lock.
    CScopedLock flash(CScaleformManager::GetFlashLock());
    m->Advance(dt, 2, true);
}

bool CHUDFlashMovieLayer::Queue(u32 handle, u32 sortKey) {
    Movie* movie = GetMovie(handle);
    if (!movie) return false;
    // In the game the movie manager draws it on the OSD layer, beside the
    // front end's own movies, once per frame.
    if (IGameHost* host = GameHost::Get())
        if (IFlashManager* flash = host->GetFlashManager())
            return flash->QueueMovie(IFlashManager::LAYER_OSD, movie, sortKey);
    if (m_uQueued >= kMaxQueued) return false;
    ++m_uQueued;
    return true;
}

u32 CHUDFlashMovieLayer::TakeTriggeredAction(u32 handle) {
    if (!GetMovie(handle)) return 0;
    if (!m_pState->external) return 0;
    u32 a = m_pState->external->m_uAction;
    m_pState->external->m_uAction = 0;
    // The pause regions the movie registered count as its pause button,
    // on every frame a finger holds one.
    CTouchRegionRegistry* regions = CTouchRegionRegistry::Get();
    if (a == 0 && regions && m_pState->registeredId != 0) {
        SMenuInput touched;
        regions->HUDTouchPass(touched, m_pState->registeredId);
        if (touched.code == kPauseAction) a = kPauseAction;
    }
    return a;
}

u64 CHUDFlashMovieLayer::GetJournalCount() const { return m_pState->journal ? m_pState->journal->Count() : 0; }

void CHUDFlashMovieLayer::Press(u32 handle, f32 x, f32 y) {
    Movie* m = GetMovie(handle);
    if (!m) return;
    InputEvent e;
    e.uKind = InputEvent::kMouseDown;
    e.fX = x;
    e.fY = y;
    m->HandleEvent(e);
}
