#pragma once
// The game object over a real event manager, file system and asset manager
// on a temporary bundle, with recording stand-ins for what the layers above
// it provide: each call they get goes into one journal, in order, together
// with the calls of the recording game modes and the events the game posts.
#include "core/event/event_manager.h"
#include "core/platformhooks/platform_hooks.h"
#include "audio/game_audio.h"
#include "game/config/config_overrides.h"
#include "game/config/game_config.h"
#include "game/game.h"
#include "game/game_host.h"
#include "game/session/game_mode_base.h"
#include "render/fade/screen_fade.h"
#include "storage/asset/asset_manager.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

using Journal = std::vector<std::string>;

class CRecordingUI final : public IGameUI {
public:
    // The load result is copied, while the splash answer is a reference into the host, so a test
    // can change it after the UI exists.
    CRecordingUI(Journal& j, bool loads, i32& splash) : m_j(j), m_bLoads(loads), m_splash(splash) {}
    ~CRecordingUI() override { m_j.push_back("ui delete"); }
    bool Load(const char* file) override {
        m_j.push_back(std::string("ui load ") + file);
        return m_bLoads;
    }
    void CreateRenderLayer() override { m_j.push_back("ui layer"); }
    bool LoadMovie(const char* name) override {
        m_j.push_back(std::string("movie load ") + name);
        // The set backs IsMovieLoaded. Loading a name twice journals twice but holds it once, so a
        // single unload clears it.
        m_loaded.insert(name);
        return true;
    }
    void UnloadMovie(const char* name) override {
        m_j.push_back(std::string("movie unload ") + name);
        m_loaded.erase(name);
    }
    bool IsMovieLoaded(const char* name) override { return m_loaded.count(name) != 0; }
    i32 QuerySplash(const char*) override { return m_splash; }
    void StartSplash(const char* movie) override { m_j.push_back(std::string("splash start ") + movie); }
    void SetBootReady() override { m_j.push_back("ui boot ready"); }
    void PrepareChannelPlay(u32 flag) override { m_j.push_back("ui channel prepare " + std::to_string(flag)); }
    void StartChannelPlay() override { m_j.push_back("ui channel start"); }
    void Update(f32) override {}
    void Submit() override {}

private:
    Journal& m_j;
    bool m_bLoads;
    i32& m_splash;
    std::set<std::string> m_loaded;
};

class CRecordingFlash final : public IFlashManager {
public:
    explicit CRecordingFlash(Journal& j) : m_j(j) {}
    void Initialise(IAllocPool*) override { m_j.push_back("flash init"); }
    void SetTranslator(CStringTableWrapper* table) override {
        // Kept so that a test can check which table is set now; the journal only tells a table
        // from none.
        translator = table;
        m_j.push_back(table ? "flash translator" : "flash translator none");
    }
    void SetLanguage(const char* code) override { m_j.push_back(std::string("flash language ") + code); }
    CStringTableWrapper* translator = nullptr;
    void AttachLayer(u32 layer, CRenderLayer* rl) override {
        // Clearing a layer other than 0 leaves no entry: a null layer for index 2 is silent, while
        // a null layer for index 0 still writes "flash attach 0".
        if (rl || layer == 0) m_j.push_back("flash attach " + std::to_string(layer));
    }
    void SetViewport(u32 w, u32 h) override { m_j.push_back("flash viewport " + std::to_string(w) + "x" + std::to_string(h)); }
    void SetVisible(bool v) override { m_j.push_back(std::string("flash visible ") + (v ? "1" : "0")); }
    void SetSoundGameObject(u32 id, bool) override { m_j.push_back("flash sound " + std::to_string(id)); }
    bool IsRendererReady() const override { return true; }
    bool IsIdle() const override { return idle; }
    void Update(f32) override {}
    void SubmitLayer(u32) override {}
    void CleanUp() override { m_j.push_back("flash cleanup"); }
    void Finish() override { m_j.push_back("flash finish"); }
    // Ids for the two movies the intro looks up once they are loaded.
    i32 FindMovieByFile(const char* file) override {
        // The match is exact, case included, and any other file gives -1.
        if (!std::strcmp(file, "Flash/Output/Spinner.swf")) return 7;
        if (!std::strcmp(file, "Flash/Output/Persistent.swf")) return 3;
        return -1;
    }
    FlashKit::Movie* GetMovie(i32 id) override {
        // Looking the id up with find adds no empty entry. A known id still yields null until a
        // test puts a movie in the map, which doesn't own it.
        auto it = movies.find(id);
        return it == movies.end() ? nullptr : it->second;
    }
    bool idle = true;
    // Movies a test has loaded, by the ids above.
    std::map<i32, FlashKit::Movie*> movies;

private:
    Journal& m_j;
};

class CRecordingHUD final : public IHUDSystem {
public:
    explicit CRecordingHUD(Journal& j) : m_j(j) {}
    void LoadCommonArchive() override { m_j.push_back("hud load common"); }
    i32 GetCommonArchiveState() const override { return state; }
    void Shutdown() override { m_j.push_back("hud shutdown"); }
    // Reads as loaded from the start, even before LoadCommonArchive is called; a test sets another
    // state to change the answer.
    i32 state = CAssetManager::STATE_LOADED;

private:
    Journal& m_j;
};

class CRecordingDialogs final : public IDialogManager {
public:
    explicit CRecordingDialogs(Journal& j) : m_j(j) {}
    void Update(f32) override { ++updates; }
    void Submit() override {}
    bool HasOpenDialogs() override { return open != 0; }
    void CloseAllDialogsForAllPlayers() override {
        m_j.push_back("dialogs close all");
        open = 0;
    }
    // A test sets open to a non-zero value to simulate open dialogs, and closing them all resets
    // it to 0.
    u32 updates = 0, open = 0;

private:
    Journal& m_j;
};

class CRecordingHost final : public IGameHost {
public:
    explicit CRecordingHost(Journal& j) : flash(j), hud(j), dialogs(j), m_j(j) {}
    // The host keeps no pointer to the new UI, so deleting it is up to the caller. uiLoads is read
    // here and has to be set before this call; splash may change later.
    IGameUI* CreateGameUI() override { return new CRecordingUI(m_j, uiLoads, splash); }
    IFlashManager* GetFlashManager() override { return &flash; }
    IHUDSystem* GetHUDSystem() override { return &hud; }
    IDialogManager* GetDialogManager() override { return &dialogs; }
    CRecordingFlash flash;
    CRecordingHUD hud;
    CRecordingDialogs dialogs;
    bool uiLoads = true;
    i32 splash = 1;

private:
    Journal& m_j;
};

// A game mode that journals every call the game-mode states make.
class CRecordingMode final : public CGameModeBase {
public:
    // loadFrames is the number of UpdateLoad calls before the mode reports itself loaded: with 3,
    // IsLoaded turns 1 after the third call, and with 0 it is 1 at once.
    CRecordingMode(Journal& j, const char* name, u32 loadFrames = 1) : m_j(j), m_name(name), m_uLoadFrames(loadFrames) {}
    ~CRecordingMode() override { Note("destroyed"); }
    void BeginLoad() override { Note("BeginLoad"); }
    void OnLoadStarted() override { Note("OnLoadStarted"); }
    void UpdateLoad() override {
        // Without the test for zero, one more call would wrap the unsigned count to its maximum
        // and the mode would read as not loaded again.
        if (m_uLoadFrames) --m_uLoadFrames;
    }
    u32 IsLoaded() override { return m_uLoadFrames == 0 ? 1u : 0u; }
    void OnLoadComplete() override { Note("OnLoadComplete"); }
    void Start() override { Note("Start"); }
    void Update(f32) override { ++updates; }
    void Stop() override { Note("Stop"); }
    void Pause() override { Note("Pause"); }
    void Resume() override { Note("Resume"); }
    void BeginUnload() override { Note("BeginUnload"); }
    u32 IsUnloaded() override { return 1; }
    void OnUnloadComplete() override { Note("OnUnloadComplete"); }
    u32 updates = 0;

private:
    void Note(const char* what) { m_j.push_back(m_name + " " + what); }
    Journal& m_j;
    std::string m_name;
    u32 m_uLoadFrames;
};

class GameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The event manager is a singleton that TearDown leaves running, so a later test in the
        // same process finds it initialised.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        // mkdtemp overwrites the X characters in place, which is why this is a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/game_object_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        m_fsm = std::make_unique<FileSystemManager>(nullptr);
        SNativeFilesystemDesc desc;
        desc.tBasePath.Assign(m_dir.c_str());
        desc.uFlags = NATIVE_WRITABLE;
        CNativeFilesystem::Create(m_fsm.get(), "/", desc, 99, nullptr);
        CAssetManager::Create();
        ConfigOverrides::Clear();
        m_host = std::make_unique<CRecordingHost>(m_journal);
        GameHost::Set(m_host.get());
        // The hash of each name goes along with its subscription, and OnEvent uses it to find the
        // name again.
        for (const char* e : kEvents)
            EventManager::Instance().SubscribeEx(e, EventDelegate(this, &GameFixture::OnEvent), 0, Hash(e));
    }
    void TearDown() override {
        // The game goes first, while the host, the journal and the subscriptions still exist, so
        // what its destruction calls or posts can still be recorded.
        m_game.Reset();
        // The delegates hold this fixture's address and the event manager outlives it, so a
        // subscription left behind would call into a dead object.
        for (const char* e : kEvents) EventManager::Instance().Unsubscribe(e, EventDelegate(this, &GameFixture::OnEvent));
        GameHost::Set(nullptr);
        GameHost::SetSessionHooks(nullptr);
        // The boot starts the game audio; the engine ends it after the game.
        CGameAudio::Destroy();
        ConfigOverrides::Clear();
        GameConfig::Destroy();
        Platform::SetShell(SPlatformShell());
        // SetUp can stop at a failed assertion before creating the asset manager, and TearDown
        // runs even then.
        if (CAssetManager::Exists()) CAssetManager::Destroy();
        m_fsm.reset();
        std::filesystem::remove_all(m_dir);
    }

    // The bundle's names are lower case, as the native file system looks them up.
    void WriteFile(std::string path, const std::string& text) {
        // The cast keeps negative char values out of tolower, where they are undefined. Only the
        // relative path is lowered, since the temporary directory's name may contain capitals. The
        // path must not start with a slash, or joining it below would drop m_dir.
        for (char& c : path) c = char(std::tolower(u8(c)));
        const std::filesystem::path p = std::filesystem::path(m_dir) / path;
        std::filesystem::create_directories(p.parent_path());
        // The temporary stream closes at the end of this statement, so the file is complete when
        // the function returns.
        std::ofstream(p, std::ios::binary) << text;
    }
    CGame& MakeGame() {
        m_game = CGame::Create();
        return *m_game;
    }
    CGame& Booted() {
        CGame& g = MakeGame();
        // An EXPECT, because the ASSERT macros need a function returning void; after a failed boot
        // the test is marked failed but goes on.
        EXPECT_EQ(g.Boot(), 1u);
        return g;
    }
    // Frames until the state has been entered (false after max frames).
    // The game's own archives load on the asset thread in real time; a test
    // that counts game frames for something else waits for them first.
    static void WaitForTheGamesArchives(CGame& game) {
        const auto loading = [](CAssetManager::CBatch* b) { return b && b->GetState() == CAssetManager::STATE_SUBMITTED; };
        // Waits at least 2 ms a round, up to 10000 rounds or some 20 s for each batch, without
        // advancing game time. A null batch counts as not loading. Running out of rounds is not
        // reported to the caller.
        for (int i = 0; i < 10000 && loading(game.GetGameArchiveBatch()); ++i) usleep(2000);
        for (int i = 0; i < 10000 && loading(game.GetBootArchiveBatch()); ++i) usleep(2000);
    }
    // A long fade out, under way: the game's state changes wait for it.
    // False when it is not fading.
    static bool StartAFadeThatHoldsTheChange() {
        CScreenFade* fade = CScreenFade::CreateInstance();
        const f32 black[4] = {0, 0, 0, 1};
        fade->FadeOut(100.0f, black, 0.0f, false);
        // A small first step puts the fade under way before IsFading is asked.
        fade->Update(0.01f);
        return fade->IsFading();
    }
    // Frames with time for the asset thread between them.
    static void Frames(CGame& game, u32 count) {
        for (u32 i = 0; i < count; ++i) {
            game.Update(1.0f / 60);
            usleep(2000);
        }
    }
    // Needs a game from MakeGame or Booted. The state is compared only after each update, so one
    // entered and left within a single update is missed, and one already current still costs a
    // frame. The defaults cover 1000 / 60, about 16.7 s of game time.
    bool RunTo(i32 state, u32 max = 1000, f32 step = 1.0f / 60) {
        for (u32 i = 0; i < max; ++i) {
            m_game->Update(step);
            // The asset manager's thread loads the batches meanwhile.
            usleep(2000);
            if (m_game->GetGameState() == state) return true;
        }
        return false;
    }
    bool Has(const std::string& entry) const {
        for (const auto& e : m_journal)
            if (e == entry) return true;
        return false;
    }
    // Gives the first match. A missing entry yields the largest size_t, so it compares as later
    // than everything: IndexOf(a) < IndexOf(b) also holds when only b is missing, and an order
    // check should confirm b with Has.
    size_t IndexOf(const std::string& entry) const {
        for (size_t i = 0; i < m_journal.size(); ++i)
            if (m_journal[i] == entry) return i;
        return size_t(-1);
    }

    // Subscribing, unsubscribing and OnEvent all walk this list, so adding a name here is enough
    // to have that event journaled. The names' hashes must differ, or one event would be journaled
    // under two names.
    static constexpr const char* kEvents[] = {
        "EVENT_GAMEMODE_STATE_LOAD_ENTERED", "EVENT_GAMEMODE_STATE_PLAY_ENTERED",  "EVENT_GAMEMODE_STATE_PLAY_EXITED",
        "EVENT_GAMEMODE_STATE_PAUSE_ENTERED", "EVENT_GAMEMODE_STATE_PAUSE_EXITED", "EVENT_GAMEMODE_STATE_UNLOAD_ENTERED",
        "EVENT_SAVEGAME_UNLOADED",            "EVENT_SAVEGAME_LOADED",             "EVENT_FE_SPLASH_1_ENTERED",
        "EVENT_FE_SPLASH_1_EXITED",           "EVENT_GAMEMODE_REBOOT_REQUESTED"};
    // Starts at 5381 and wraps at 32 bits: "A" gives 5381 * 33 + 65 = 177638. The cast stops
    // characters above 127 from being sign-extended.
    static u32 Hash(const char* s) {
        u32 h = 5381;
        for (; *s; ++s) h = h * 33 + u8(*s);
        return h;
    }
    void OnEvent(u32 context, u32, u32, uptr) {
        for (const char* e : kEvents)
            if (Hash(e) == context) m_journal.push_back(std::string("event ") + e);
    }

    std::string m_dir;
    std::unique_ptr<FileSystemManager> m_fsm;
    // Declared before the host and the game, so it is destroyed after them; their destructors may
    // still write to it.
    Journal m_journal;
    std::unique_ptr<CRecordingHost> m_host;
    Pointer<CGame> m_game;
};
