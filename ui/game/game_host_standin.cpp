#include "ui/game/game_host_standin.h"
#include "ui/menus/dialog_manager.h"
#include "game/config/game_config.h"
#include "game/game.h"

#include "audio/flash_sound.h"
#include "core/log/log.h"
#include "core/thread/lock.h"
#include "render/layer/render_layer.h"
#include "render/sprite/sprite_pool.h"
#include "storage/asset/asset_manager.h"
#include "storage/fs/file_stream.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/flash_engine.h"
#include "ui/flash/flash_images.h"
#include "ui/flash/flash_startup.h"
#include "ui/flash_asset_handler.h"
#include "ui/frontend/frontend_states.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/touch_regions.h"
#include "storage/asset/asset.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace FlashKit;

namespace {
const char* const kCommonArchive = "FAR/CommonUI.FAR";

struct SMovieName {
    const char* name;
    const char* file;
    u32 layer;
    u32 order;  // larger is further back on its layer
};
// Which layer each movie draws in.
const SMovieName kMovies[] = {
    {"Persistent", "Flash/Output/Persistent.swf", IFlashManager::LAYER_OSD, 100},
    {"Spinner", "Flash/Output/Spinner.swf", IFlashManager::LAYER_SPINNER, 100},
    {"PreFE", "Flash/Output/PreFE.swf", IFlashManager::LAYER_MENUS, 2000},
    {"FrontEnd", "Flash/Output/FrontEnd.swf", IFlashManager::LAYER_MENUS, 1000},
    // The channel mode's overlay, over the menus it plays beside.
    {"QBTV", "Flash/Output/QBTV.swf", IFlashManager::LAYER_MENUS, 500},
    // The results screens, over the stage the song was played on.
    {"Results", "Flash/Output/Results.swf", IFlashManager::LAYER_MENUS, 400},
};
const SMovieName* FindMovieName(const char* name) {
    for (const SMovieName& m : kMovies)
        if (!std::strcmp(m.name, name)) return &m;
    return nullptr;
}
}  // namespace

class CStandInFlashManager final : public IFlashManager {
public:
    // A host taken down before any frame ran (a start-up that failed after
    // the boot) gives back what Initialise took, as the last frame would.
    ~CStandInFlashManager() override {
        if (m_loader) Finish();
    }

    void Initialise(IAllocPool*) override {
        if (m_loader) return;
        // Whoever started the player (the boot on the Flash heap, a test on
        // a block of its own), the movies need it running.
        if (!FlashKit::IsSystemStarted()) return;
        // The movies and the files beside them come in the common UI archive.
        CFlashAssetHandler::CreateHandler();
        if (CAssetManager::Exists()) {
            if (Pointer<CAssetManager::CArchiveBatch> batch = CAssetManager::CreateArchiveBatch(true)) {
                batch->AddArchive(kCommonArchive, 0, nullptr);
                // Waited for here, so not held for the frame's post-batch pass.
                batch->SetSync(false);
                CAssetManager::Get()->SubmitBatch(Pointer<CAssetManager::CBatch>(batch.Get()));
                batch->Wait();
                m_archive = Pointer<CAssetManager::CBatch>(batch.Get());
                if (batch->GetState() != CAssetManager::STATE_LOADED)
                    ::Log::Print(1, "Flash", "\"%s\" did not load: no movies\n", kCommonArchive);
            }
        }
        m_loader = Ptr<Loader>::Adopt(new Loader());
        auto* opener = new CFlashAssetFileOpener();
        auto* images = new CFlashImageCreator();
        auto* translator = new CFlashTranslator();
        translator->SetTable(m_pTable);
        m_pTranslator = translator;
        m_loader->SetFileOpener(opener);
        m_loader->SetImageCreator(images);
        m_loader->SetTranslator(translator);
        opener->Release();
        images->Release();
        translator->Release();
        // The texts of the menus and the spinner draw with these.
        LoadEngineFonts(m_loader.Get(), "fonts_en.swf", m_fontPages);
        // Pictures the movies name by URL: a missing one is loaded in a
        // batch the frames drive, and swapped in when it has arrived.
        CScaleformManager::SubscribeImageEvents();
    }
    // The render thread draws the layer's movies from its draw callback,
    // with sprites it alone makes from the movies' last snapshots.
    void AttachLayer(u32 layer, CRenderLayer* renderLayer) override {
        if (layer >= LAYER_COUNT) return;
        Detach(layer);
        // Without the movie player there is nothing to draw with.
        if (!renderLayer || !m_loader) return;
        m_layers[layer] = renderLayer;
        if (CSpritePool* pool = renderLayer->GetSpritePool()) pool->SetRenderThreadOnly(true);
        m_drawers[layer] = std::make_unique<CFlashLayerDrawer>(&m_lists, layer, renderLayer);
        renderLayer->SetDrawCallback(m_drawers[layer]->Callback());
    }
    CFlashLayerDrawer* GetDrawer(u32 layer) const { return layer < LAYER_COUNT ? m_drawers[layer].get() : nullptr; }
    void SetViewport(u32 width, u32 height) override {
        m_uWidth = width;
        m_uHeight = height;
        for (SMovie& m : m_movies) Fit(m);
    }
    void SetVisible(bool visible) override { m_bVisible = visible; }
    // Movies loaded from now on play their sounds on this game object.
    void SetSoundGameObject(u32 id, bool registered) override {
        // Without the player there are no movies to give it to.
        if (!FlashKit::IsSystemStarted()) return;
        if (!m_sound.SetSoundObject(id, registered))
            ::Log::Print(1, "Flash", "No sound object for game object %u: the player's block is full\n", id);
    }
    void ClearSoundObject() { m_sound.ClearSoundObject(); }
    CFlashSoundSlot& GetSoundSlot() { return m_sound; }
    bool IsRendererReady() const override { return true; }
    bool IsIdle() const override { return true; }
    void Update(f32 step) override {
        // A frame shows at least one display refresh of the movies: an
        // unpaced headless run plays them as a 60 Hz screen would.
        const f32 advance = step > 1.0f / 60 ? step : 1.0f / 60;
        // Batches first, then the preloads whose batch has loaded are told.
        CScaleformManager::ProcessImageBatches();
        CScaleformManager::ProcessPreloads();
        for (SMovie& m : m_movies) {
            // The render thread swaps loaded textures into the movies'
            // images under the same lock.
            CScopedLock flash(CScaleformManager::GetFlashLock());
            m.movie->Advance(advance, 2, true);
        }
    }
    // Queues the layer's movies for this frame; the render thread draws
    // them once the frame is handed over.
    void SubmitLayer(u32 layer) override {
        if (!m_bVisible || layer >= LAYER_COUNT || !m_drawers[layer]) return;
        for (SMovie& m : m_movies)
            if (m.layer == layer) m_lists.Queue(layer, m.movie->GetDisplayHandle(), m.order);
    }
    void CleanUp() override {
        if (!m_loader) return;
        for (SMovie& m : m_movies) {
            CScaleformManager::RemoveMovie(m.key);
            CFlashSoundSlot::Uninstall(m.movie.Get());
        }
        for (u32 i = 0; i < LAYER_COUNT; ++i) Detach(i);
        m_lists.Clear();
        m_movies.clear();
    }
    void Finish() override {
        // The movies still loaded keep the sound object until they go.
        m_sound.ClearSoundObject();
        CleanUp();
        if (m_loader) {
            // The queued images hold their movies: they go before the
            // loader that made them.
            CScaleformManager::UnsubscribeImageEvents();
            CScaleformManager::ShutdownImages();
        }
        m_fontPages.clear();
        m_pTranslator = nullptr;
        m_loader.Reset();
        m_archive.Reset();
        CFlashAssetHandler::ReleaseHandler();
    }
    void SetTranslator(CStringTableWrapper* table) override {
        m_pTable = table;
        if (m_pTranslator) m_pTranslator->SetTable(table);
    }
    void SetLanguage(const char* code) override { m_language = code ? code : ""; }
    const char* GetLanguage() const override { return m_language.c_str(); }
    bool QueueMovie(u32 layer, Movie* movie, u32 order) override {
        if (!m_bVisible || !movie || layer >= LAYER_COUNT || !m_drawers[layer]) return false;
        FitMovie(movie);
        return m_lists.Queue(layer, movie->GetDisplayHandle(), order);
    }
    void FitMovie(Movie* movie) override {
        if (!movie) return;
        const Viewport& vp = movie->GetViewport();
        if (vp.iWidth == i32(m_uWidth) && vp.iHeight == i32(m_uHeight)) return;
        movie->SetViewScaleMode(kScale_NoBorder);
        Viewport fit;
        fit.iWidth = fit.iBufferWidth = i32(m_uWidth);
        fit.iHeight = fit.iBufferHeight = i32(m_uHeight);
        movie->SetViewport(fit);
    }
    Movie* GetMovie(i32 id) override {
        return id >= 0 && size_t(id) < m_movies.size() ? m_movies[size_t(id)].movie.Get() : nullptr;
    }
    i32 FindMovieByFile(const char* file) override {
        for (size_t i = 0; i < m_movies.size(); ++i)
            if (m_movies[i].file == file) return i32(i);
        return -1;
    }

    bool Load(const char* name) {
        const SMovieName* known = FindMovieName(name);
        if (!known || !m_loader) return false;
        if (FindMovieByFile(known->file) >= 0) return true;
        Ptr<MovieDef> def = Ptr<MovieDef>::Adopt(m_loader->CreateMovie(known->file));
        if (!def) {
            ::Log::Print(1, "Flash", "Movie \"%s\" did not load: %s\n", known->file, m_loader->GetLastError());
            return false;
        }
        SMovie m;
        m.movie = Ptr<Movie>::Adopt(def->CreateInstance(MovieDef::MemoryParams(), true));
        if (!m.movie) {
            ::Log::Print(1, "Flash", "Movie \"%s\" did not start: %s\n", known->file, m_loader->GetLastError());
            return false;
        }
        m.file = known->file;
        m.name = name;
        m.layer = known->layer;
        m.order = known->order;
        m.movie->SetViewScaleMode(kScale_NoBorder);
        // A movie without the extensions class makes no sounds.
        m_sound.Install(m.movie.Get());
        // Every movie can ask for its pictures ahead of time.
        FlashImages::InstallImageCache(m.movie.Get());
        Fit(m);
        // The HUD's widgets and the binders find the movie by file or key.
        m.key = CScaleformManager::AddMovie(m.movie.Get());
        m_movies.push_back(std::move(m));
        return true;
    }
    void Unload(const char* name) {
        for (size_t i = 0; i < m_movies.size(); ++i)
            if (m_movies[i].name == name) {
                CScaleformManager::RemoveMovie(m_movies[i].key);
                CFlashSoundSlot::Uninstall(m_movies[i].movie.Get());
                m_movies.erase(m_movies.begin() + long(i));
                return;
            }
    }
    Movie* Find(const char* name) {
        for (SMovie& m : m_movies)
            if (m.name == name) return m.movie.Get();
        return nullptr;
    }
    u32 FindKey(const char* name) const {
        for (const SMovie& m : m_movies)
            if (m.name == name) return m.key;
        return 0;
    }

private:
    struct SMovie {
        Ptr<Movie> movie;
        std::string file, name;
        u32 key = 0;  // the movie's key with CScaleformManager
        u32 layer = 0;
        u32 order = 0;
    };
    // Returns once the render thread no longer draws with the layer's drawer.
    void Detach(u32 layer) {
        if (m_layers[layer]) m_layers[layer]->SetDrawCallback(CRenderLayer::DrawCallback());
        m_drawers[layer].reset();
        m_layers[layer] = nullptr;
    }
    void Fit(SMovie& m) {
        Viewport vp;
        vp.iWidth = vp.iBufferWidth = i32(m_uWidth);
        vp.iHeight = vp.iBufferHeight = i32(m_uHeight);
        m.movie->SetViewport(vp);
    }

    Ptr<Loader> m_loader;
    // The loader's, while it stands.
    CFlashTranslator* m_pTranslator = nullptr;
    CStringTableWrapper* m_pTable = nullptr;
    std::string m_language;
    CFlashSoundSlot m_sound;
    Pointer<CAssetManager::CBatch> m_archive;
    std::vector<Pointer<CAsset>> m_fontPages;
    CFlashRenderLists m_lists;
    std::unique_ptr<CFlashLayerDrawer> m_drawers[LAYER_COUNT];
    Pointer<CRenderLayer> m_layers[LAYER_COUNT];
    std::vector<SMovie> m_movies;
    u32 m_uWidth = 1280, m_uHeight = 720;
    bool m_bVisible = true;
};

namespace {
class CStandInGameUI final : public IGameUI {
public:
    // The movies' touch regions live as long as the game's UI.
    explicit CStandInGameUI(CStandInFlashManager* flash) : m_pFlash(flash) { CTouchRegionRegistry::Create(); }
    ~CStandInGameUI() override { CTouchRegionRegistry::Destroy(); }
    bool Load(const char* file) override {
        CFileStream stream;
        m_pUI.reset();
        // The UI definition file is the game UI itself.
        if (CAssetManager::Exists()) {
            m_pUI.reset(CGameUI::LoadFromFile(file));
            return m_pUI != nullptr;
        }
        if (!stream.Open(file, CFileStream::MODE_READ)) return false;
        stream.Close();
        return true;
    }
    void CreateRenderLayer() override {}
    bool LoadMovie(const char* name) override {
        const bool loaded = name && m_pFlash->Find(name);
        if (!m_pFlash->Load(name)) return false;
        if (!loaded) InstallCallbacks(name);
        return true;
    }
    void UnloadMovie(const char* name) override {
        if (!name) return;
        if (CGameUIMovie* d = Definition(name); d && m_pFlash->Find(name)) {
            if (CTouchRegionRegistry* regions = CTouchRegionRegistry::Get(); regions && d->movieId)
                regions->FreeMovieRegions(d->movieId);
            for (u32 i = 0; i < d->GetCallbackCount(); ++i)
                if (CGameUICallbacks* c = d->GetCallbacks(i)) c->Uninstall(*d);
            d->root.Release();
            d->movieId = 0;
        }
        m_pFlash->Unload(name);
    }
    bool IsMovieLoaded(const char* name) override { return name && m_pFlash->Find(name) != nullptr; }
    u32 GetMovieId(const char* name) override { return name ? m_pFlash->FindKey(name) : 0; }
    Movie* GetMovie(const char* name) override { return name ? m_pFlash->Find(name) : nullptr; }
    i32 QuerySplash(const char* movie) override {
        Movie* m = m_pFlash->Find(movie);
        Value splash, running, started;
        if (!m || !m->GetVariable(&splash, "_root.Splash") || !splash.IsObject()) return -1;
        if (!m_bStarted) return 0;
        splash.GetMember("running", &running);
        return running.IsSet() && running.GetBool() ? 0 : 1;
    }
    void StartSplash(const char* movie) override {
        Movie* m = m_pFlash->Find(movie);
        if (!m) return;
        // The title card shows for the configured time ("SplashShowTime").
        if (const CGameConfig* config = GameConfig::Get())
            m->SetVariable("_root.Splash.seconds", Value(f64(config->SplashShowTime)));
        m_bStarted = m->Invoke("_root.Splash.showTitleCard");
    }
    void SetBootReady() override {}
    void StartChannelPlay() override { FrontEndStates::StartChannelGameMode(); }
    void Update(f32 step) override {
        if (m_pUI) m_pUI->Update(step);
    }
    void Submit() override {
        if (m_pUI) m_pUI->Render();
    }
    CGameUI* GetContainer() const { return m_pUI.get(); }

private:
    CGameUIMovie* Definition(const char* name) const { return m_pUI ? m_pUI->FindDefinition(name) : nullptr; }
    // The callback sets the movie's definition lists, as the game UI
    // installs them when it loads the movie itself.
    void InstallCallbacks(const char* name) {
        CGameUIMovie* d = Definition(name);
        if (!d) return;
        d->movieId = m_pFlash->FindKey(name);
        d->root = Value();
        CScaleformManager::GetVariable(&d->movieId, &d->root, "_root");
        if (d->root.IsUndefined()) return;
        for (u32 i = 0; i < d->GetCallbackCount(); ++i)
            if (CGameUICallbacks* c = d->GetCallbacks(i)) c->Install(*d);
    }

    CStandInFlashManager* m_pFlash;
    std::unique_ptr<CGameUI> m_pUI;
    bool m_bStarted = false;
};
}  // namespace

namespace {
// The dialog manager as the game drives it: its update each frame, and its
// shown dialogs drawn in the render pass.
class CStandInDialogs final : public IDialogManager {
public:
    void Update(f32 step) override { CDialogManager::Get().Update(step); }
    void Submit() override {
        if (CDialogManager::Exists()) CDialogManager::Get().Render();
    }
    bool HasOpenDialogs() override { return CDialogManager::Exists() && CDialogManager::Get().GetTotalQueuedCount(); }
    void CloseAllDialogsForAllPlayers() override {
        if (CDialogManager::Exists()) CDialogManager::Get().CloseAllDialogsForAllPlayers();
    }
    void CloseShownDialogs() override {
        if (!CDialogManager::Exists()) return;
        CDialogManager& manager = CDialogManager::Get();
        for (i32 p = 0; p < i32(CDialogManager::kPlayers); ++p)
            if (CDialogRequest* shown = manager.GetShownRequest(p)) manager.CloseDialog(shown);
    }
    void CloseAllDialogs(i32 player) override {
        if (CDialogManager::Exists()) CDialogManager::Get().CloseAllDialogs(player);
    }
};
}  // namespace

CStandInGameHost::CStandInGameHost() : m_pFlash(new CStandInFlashManager()) {}
CStandInGameHost::~CStandInGameHost() {
    delete m_pDialogs;
    delete m_pFlash;
}
IDialogManager* CStandInGameHost::GetDialogManager() {
    if (!m_pDialogs) m_pDialogs = new CStandInDialogs();
    return m_pDialogs;
}
IGameUI* CStandInGameHost::CreateGameUI() { return new CStandInGameUI(m_pFlash); }

CGameUI* FindGameUIContainer() {
    CGame* game = CGame::GetInstance();
    auto* ui = game ? dynamic_cast<CStandInGameUI*>(game->GetGameUI()) : nullptr;
    return ui ? ui->GetContainer() : nullptr;
}
IFlashManager* CStandInGameHost::GetFlashManager() { return m_pFlash; }
