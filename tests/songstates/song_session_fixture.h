/*
 * Provides a gtest fixture that runs the real song state machine against hosts whose answers a
 * test sets through plain fields. A test builds a machine with Make, advances it with Frames or
 * RunTo, posts events, and then checks the state stack, the request queue or the host's log. The
 * session host and the pause controller write to one shared log, so the order of calls across both
 * can be compared. SetUp installs the configuration, hosts, clock and players before a machine
 * exists. TearDown ends the machine first and then undoes those steps in reverse order.
 */
#pragma once
// A song session on the real machine, states, game types, players, clock
// and events. What lies outside the session (HUD, menus, the track ring,
// the channel session) is a host that keeps the state a test sets and logs
// the calls it receives.
#include "core/event/event_manager.h"
#include "game/config/game_config.h"
#include "game/payload/player_payloads.h"
#include "game/session/game_time.h"
#include "game/session/players.h"
#include "game/session/song_state_machine.h"
#include "game/session/song_states.h"
#include "platform/display_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Frames of 1/64 s: every sum of frame steps is exact in a float.
constexpr f32 kFrame = 1.0f / 64.0f;

// Listens to a fixed list of events for as long as it lives. The delegates hold this object's
// address, so a recorder must stay where it was constructed.
class CEventRecorder {
public:
    // In the initialiser, names is the parameter, which hides the public member of the same name;
    // that member starts empty.
    explicit CEventRecorder(std::vector<std::string> names) : m_names(std::move(names)) {
        // The index into m_names is handed over as the subscription context, and Record turns it
        // back into a name. With {"A", "B"}, a post of B arrives with context 1.
        for (u32 i = 0; i < m_names.size(); ++i)
            EventManager::Instance().Subscribe(m_names[i].c_str(), EventDelegate(this, &CEventRecorder::Record), i);
    }
    // The event manager outlives a test, so the delegates must be withdrawn before this object
    // goes away. They are built the same way as in the constructor so that they match.
    ~CEventRecorder() {
        for (const std::string& n : m_names)
            EventManager::Instance().Unsubscribe(n.c_str(), EventDelegate(this, &CEventRecorder::Record));
    }
    // names, values and texts grow by one entry per delivery, so the same index in each describes
    // the same event. A test that clears only one of them loses that match.
    std::vector<std::string> names;
    std::vector<uptr> values;  // payload addresses, valid during the post only
    // Holds an empty string for a delivery whose payload is not a track asset error.
    std::vector<std::string> texts;

private:
    void Record(u32 context, u32 kind, u32, uptr value) {
        names.push_back(m_names[context]);
        values.push_back(value);
        std::string text;
        // Only the two payload kinds carry an object address in value. For other kinds, and for
        // zero, it must not be dereferenced.
        if ((kind == kEventArgPayload || kind == kEventArgPayload2) && value) {
            const IObject* o = reinterpret_cast<const IObject*>(value);
            // The run-time type is checked before the downcast, since the address alone does not
            // tell which payload class it points to.
            if (o->GetTypeInfo()->IsKindOf(CEventDataTrackAssetError::s_TypeInfo.NameHash())) {
                const auto* e = static_cast<const CEventDataTrackAssetError*>(o);
                // Path and error kind are joined by a space, as in "Tracks/Song/Music.ogg 0".
                text = std::string(e->m_szPath.c_str()) + " " + std::to_string(e->m_iErrorKind);
            }
        }
        texts.push_back(text);
    }
    std::vector<std::string> m_names;
};

// Writes into the host's log by reference, so its entries, including the one from its destructor,
// can still be read after the controller is deleted.
class CTestPauseController final : public ISongPauseController {
public:
    explicit CTestPauseController(std::vector<std::string>& log) : m_log(log) {}
    ~CTestPauseController() override { m_log.push_back("PauseControllerDestroyed"); }
    bool multiPause = false;
    i32 states[kPlayers] = {};
    u32 pauses = 0;
    bool IsMultiPause() const override { return multiPause; }
    i32 GetPlayerPauseState(u32 p) const override { return states[p]; }
    // Only counts and logs the call. It posts no paused event, so a test that wants the pause to
    // take effect must post that event itself.
    void Pause(i32 player) override {
        ++pauses;
        m_log.push_back("Pause " + std::to_string(player));
    }
    void RestartReset() override { m_log.push_back("PauseRestartReset"); }
    // Render and Update only count, which keeps their calls out of the log that tests compare
    // entry by entry.
    void Render() override { ++renders; }
    void Update(f32) override { ++updates; }
    u32 renders = 0, updates = 0;
    void LoadSessionMenus() override { m_log.push_back("LoadSessionMenus"); }

private:
    std::vector<std::string>& m_log;
};

// Getters answer from public fields that a test may change between frames, while commands append a
// line to log in the order in which they arrive.
class CTestSessionHost : public ISongSessionHost {
public:
    std::vector<std::string> log;
    // Null until a controller is created and again once it is destroyed, so tests may use it only
    // while a machine is alive.
    CTestPauseController* pause = nullptr;
    bool hasTrack = false, hasSlot = false, audioEnded = false, loaderIdle = true;
    i32 musicRecord = 0, trackMode = 2, playState = 1, setlistSong = 0, onAir = -1, channel = 5;
    f32 trackEnd = 100.0f, tolerance = 0.0f;
    bool channelSession = false, rewardsService = false, menuLoads = true;
    SResultsSessionValues results;
    const char* songSetlist = nullptr;
    ISongSessionTrack* tracks[kTracks] = {};

    // The controller is allocated here and released in DestroyPauseController; the host's pointer
    // only lets tests reach it.
    ISongPauseController* CreatePauseController() override { return pause = new CTestPauseController(log); }
    void DestroyPauseController(ISongPauseController* c) override {
        delete c;
        pause = nullptr;
    }
    void ActivateHUD() override { log.push_back("ActivateHUD"); }
    void ResetHUDSessionEnd() override { log.push_back("ResetHUDSessionEnd"); }
    void ResetPlayerPowers(CPlayer*) override { log.push_back("ResetPlayerPowers"); }
    bool HasCurrentTrack() override { return hasTrack; }
    bool HasCurrentSlot() override { return hasSlot; }
    i32 GetMusicRecordState() override { return musicRecord; }
    const char* GetMusicRecordPath() override { return "Tracks/Song/Music.ogg"; }
    bool HasTrackAudioEnded() override { return audioEnded; }
    void RestartTrackAudio() override { log.push_back("RestartTrackAudio"); }
    i32 GetCurrentTrackMode() override { return trackMode; }
    i32 GetCurrentTrackPlayState() override { return playState; }
    f32 GetCurrentTrackEnd() override { return trackEnd; }
    f32 GetEndOfTrackTolerance() override { return tolerance; }
    void EndAndUnload() override { log.push_back("EndAndUnload"); }
    void EndSong() override { log.push_back("EndSong"); }
    // An index past the array gives null instead of reading beyond it.
    ISongSessionTrack* GetTrack(u32 i) override { return i < kTracks ? tracks[i] : nullptr; }
    bool IsFileLoaderIdle() override { return loaderIdle; }
    void ReleaseTrackRing() override { log.push_back("ReleaseTrackRing"); }
    i32 GetSetlistSongIndex() override { return setlistSong; }
    void ResetSetlist() override { log.push_back("ResetSetlist"); }
    void OpenGuide() override { log.push_back("OpenGuide"); }
    // The flag is logged as 1 or 0, so setting bits 4 gives "BlockBits 4 1". The middle argument
    // is not recorded.
    void SetBlockBits(u32 bits, i32, bool on) override {
        log.push_back("BlockBits " + std::to_string(bits) + " " + std::to_string(on));
    }
    // Service 25 follows rewardsService; every other number is reported as unavailable.
    bool IsServiceAvailable(u32 s) override { return s == 25 && rewardsService; }
    void GetResultsSessionValues(SResultsSessionValues& out) override { out = results; }
    // The path is logged before the answer is given, so an attempt that menuLoads turns into a
    // failure still leaves its entry.
    bool LoadResultsMenuSystem(const char* path) override {
        log.push_back(std::string("LoadMenuSystem ") + path);
        return menuLoads;
    }
    void DeleteResultsMenuSystem() override { log.push_back("DeleteMenuSystem"); }
    bool GiveResultsMenuData(const char* menu, const CGameponentDataSetlist*) override {
        log.push_back(std::string("MenuData ") + menu);
        return true;
    }
    const char* FindCurrentSongSetlistName() override { return songSetlist; }
    // A null child is written as "(first)", because a null pointer must not be appended to a
    // string.
    void SetResultsBackground(const char* child, const char* image) override {
        log.push_back(std::string("Background ") + (child ? child : "(first)") + " " + image);
    }
    void AddInputSource(u32 source) override { log.push_back("InputSource " + std::to_string(source)); }
    void RegisterMenuSystem(const char* n) override { log.push_back(std::string("Register ") + n); }
    void UnregisterMenuSystem(const char* n) override { log.push_back(std::string("Unregister ") + n); }
    void GoToMenu(const char* m) override { log.push_back(std::string("GoTo ") + m); }
    bool HasChannelSession() override { return channelSession; }
    i32 GetOnAirState() override { return onAir; }
    // The requested and the current channel come from the same field, so they agree unless the
    // test changes it between the two calls.
    i32 RequestScheduledChannel() override { return channel; }
    i32 GetScheduleCurrentChannel() override { return channel; }
    void InvokeIfAvailable(const char* movie, const char* fn) override { log.push_back(std::string(movie) + " " + fn); }

    // Compares whole entries, so "Pause" does not match "Pause 0". It says nothing about order or
    // number; for those a test compares log itself.
    bool Logged(const std::string& entry) const {
        for (const auto& e : log)
            if (e == entry) return true;
        return false;
    }
};

// The channel session's answer to "has a set list", through the game-type host.
class CTestTypeHost final : public IGameTypeHost {
public:
    // False by default, which makes a channel session a live one in the state machine's tests.
    bool hasSetlist = false;
    bool guitarHUD = false;
    bool hudReady = false;
    i32 channelState = 0;  // 3: the channel session has loaded
    bool primaryPlayer = false;
    bool ChannelHasSetlist() override { return hasSetlist; }
    i32 GetChannelSessionState() override { return channelState; }
    bool HasPrimaryUserPlayer() override { return primaryPlayer; }
    bool AnyGuitarHUDActive() override { return guitarHUD; }
    bool AreGuitarHUDsReady() override { return hudReady; }
    std::vector<std::string> channelMovieCalls;
    void InvokeChannelMovie(const char* path) override { channelMovieCalls.push_back(path); }
};

// Both answers stay false until a test changes them, so neither the lead-in nor the track ends by
// itself.
class CTestAudio final : public ITrackAudioObject {
public:
    bool ended = false, leadInDone = false;
    bool HasReachedEnd() const override { return ended; }
    bool IsLeadInComplete() const override { return leadInDone; }
};

// Refuses every context and frame buffer request, so nothing here depends on a GL context. The
// external flag drives both the screen index (1 or -1) and the active answer, which keeps the two
// consistent.
class CTestDisplay final : public IDisplayHost {
public:
    bool external = false;
    bool HasMainView() override { return true; }
    bool SetCurrentGLContext(i32) override { return false; }
    void ReleaseGLContext() override {}
    bool BindFrameBuffer(i32) override { return false; }
    void Display(i32) override {}
    bool GetFrameBufferDimensions(i32, u32&, u32&) override { return false; }
    i32 GetMainScreenIndex() override { return 0; }
    i32 GetExternalScreenIndex() override { return external ? 1 : -1; }
    bool IsExternalDisplayActive() override { return external; }
    void SetOrientation(i32, i32) override {}
    i32 GetStatusBarOrientation() override { return 0; }
    void WaitForDisplayChange() override {}
    bool ConfigureDrawable(i32, const SDrawableFormat&) override { return false; }
};

class SongSession : public ::testing::Test {
public:
    enum EType : i32 { kConcert = 0, kChannel = 1 };

    void SetUp() override {
        // The event manager is shared by the whole process and TearDown leaves it running, so only
        // the first test to get here initialises it.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        config = GameConfig::Create();
        config->SetDefaults();
        // Set after SetDefaults so that no game type is preselected, whatever the default may be.
        config->GameTypeToActivate = -1;
        ISongSessionHost::Install(&host);
        IGameTypeHost::Install(&typeHost);
        DisplayHost::Install(&display);
        CreateGameTimeRecord();
        players = CGamePlayers::Create();
    }
    void TearDown() override {
        // Destroying the machine still calls the session host, for example to release the pause
        // controller, so it must come before the hosts are removed. A test that destroys the
        // machine itself has to null the pointer, or it would be destroyed a second time here.
        if (machine) machine->Destroy();
        machine = nullptr;
        CGamePlayers::Destroy();
        DestroyGameTimeRecord();
        DisplayHost::Install(nullptr);
        IGameTypeHost::Install(nullptr);
        ISongSessionHost::Install(nullptr);
        GameConfig::Destroy();
    }

    // The current type's track gets the test's audio, whose lead-in runs
    // until the test ends it.
    CSongStateMachine* Make(EType type) {
        // The type must be pending before Create, because Create builds the game type from it.
        SetPendingGameType(type);
        machine = CSongStateMachine::Create();
        if (CurrentGameType) CurrentGameType->CreateTrackData()->m_pAudio = &audio;
        return machine;
    }
    // Two frames bring a new concert machine through load-track into wait-for-load with an empty
    // queue, which is where most tests begin.
    void Frames(u32 n) {
        for (u32 i = 0; i < n; ++i) machine->Update(kFrame);
    }
    const char* Top() const { return machine->GetStates()->GetTopName(); }
    // Runs frames until the current state is the index (at most 64).
    bool RunTo(i32 index) {
        // The check comes before the update, so a state already reached costs no frame. The limit
        // of 64 updates is one second of game time. Inside the loop the queue must be empty too;
        // after the last update only the index is compared.
        for (u32 i = 0; i < 64; ++i) {
            if (machine->GetCurrentIndex() == index && !machine->HasPendingRequests()) return true;
            machine->Update(kFrame);
        }
        return machine->GetCurrentIndex() == index;
    }
    // The payload lives on this function's stack, so a handler may read it only during the post.
    void PostPause(const char* event, u32 paused, u32 gameplayWasActive, i32 player = 0) {
        CEventDataGameplayHasPaused p;
        p.m_iPlayerIndex = player;
        p.m_bPaused = paused;
        p.m_bGameplayWasActive = gameplayWasActive;
        EventManager::Instance().Post(CEventName(event), SEventArg::Payload(&p));
    }
    // Posts for player 0, with gameplay active unless the caller passes 0.
    void Pause(u32 active = 1) { PostPause(SongStateMachineEvents::kHasPaused, 1, active); }
    void Resume() { PostPause(SongStateMachineEvents::kHasUnpaused, 0, 1); }
    static void Post(const char* event) { EventManager::Instance().Post(CEventName(event), EventArgNone); }

    // The hosts and the audio are members, so their addresses stay valid until TearDown has
    // destroyed the machine and uninstalled them.
    CTestSessionHost host;
    CTestTypeHost typeHost;
    CTestDisplay display;
    CTestAudio audio;
    CGameConfig* config = nullptr;
    CGamePlayers* players = nullptr;
    CSongStateMachine* machine = nullptr;
};
