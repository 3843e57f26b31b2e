#pragma once
// The game's audio layer over our sound engine: the audio system's start and
// stop, the game audio singleton, the audio manager's calls, sound-bank
// assets and the bank manager's language table.
#include "audio/audio_file.h"
#include "audio/track_audio.h"
#include "core/base/delegate.h"
#include "core/containers/fixed_block_pool.h"
#include "core/containers/hash_map.h"
#include "core/thread/thread.h"
#include "platform/sound/sound_engine.h"
#include "storage/asset/asset.h"

#include <pthread.h>
#include <vector>

class EncryptionKeyStore;

// Game objects the game posts on.
namespace AudioObjects {
constexpr u32 kFrontEnd = 10;
constexpr u32 kTrack = 100;
constexpr u32 kRadioMusic = 101;
constexpr u32 kVoiceOver = 102;
constexpr u32 kRadio = 104;
constexpr u32 kStyleLeft = 1000;
constexpr u32 kStyleRight = 1001;
constexpr u32 kCapture = 2000;
constexpr u32 kLatency = 2001;
constexpr u32 kHighway = 103;
}  // namespace AudioObjects

// A flag that wakes one waiter at a time (auto-reset) or all (manual).
class CWaitEvent {
public:
    explicit CWaitEvent(u32 autoReset = 1);
    ~CWaitEvent();
    CWaitEvent(const CWaitEvent&) = delete;
    CWaitEvent& operator=(const CWaitEvent&) = delete;
    void Signal();
    void Wait();
    u32 IsSignalled();

private:
    u32 m_uAutoReset;
    pthread_mutex_t m_mutex;
    pthread_cond_t m_cond;
    u32 m_uWaiters = 0;
    u32 m_uSignalled = 0;
};

struct SAudioSettings {
    Snd::SInitSettings engine;
    const char* pBasePath = "/audio/";  // where banks and "<id>.wem" live
    std::vector<const char*> banks = {"init.bnk", "game.bnk"};
    u32 uMicrophonePort = 0;  // the input port the microphone peripheral joins
};

namespace AudioSystem {
CWaitEvent& StartedEvent();
CWaitEvent& StoppedEvent();
// Both run on a thread of their own; the caller waits for the answer.
bool Start(const SAudioSettings& settings);
void Stop();
bool IsStarted();
CAudioIOHookDeferred* DeferredHook();
CAudioIOHookBlocking* BlockingHook();
}  // namespace AudioSystem

// The language table of the bank manager: djb2 of a two-letter code to the
// engine's language name.
class CBankLanguageTable {
public:
    static constexpr u32 kEntries = 6;
    CBankLanguageTable();
    ~CBankLanguageTable();
    const char* Find(const char* code) const;
    u32 Count() const { return m_map.Count(); }
    u32 NodesInUse() const { return m_pool.InUse(); }
    static u32 Djb2(const char* text);

private:
    HashMap<const char*> m_map;
    CFixedBlockPool m_pool;
};

class SoundBankManager {
public:
    SoundBankManager() = default;
    const CBankLanguageTable& Languages() const { return m_languages; }

private:
    CBankLanguageTable m_languages;
};

// Counted handle to a sound-bank asset ("\" becomes "/", below the audio
// base path); null when there is none.
bool LoadSoundBankAsset(const char* bankName, Pointer<IResource>& out);

class AudioManager {
public:
    // Created on first use.
    static AudioManager* Get();
    static void Destroy();

    bool PostEventById(u32 object, u32 eventId);
    bool PostEventByName(u32 object, const char* name);
    bool PostDialogueEvent(u32 eventId, const u32* args, u32 count);

    using EndDelegate = Delegate<void(u32 object)>;
    void SetEventEndCallback(const EndDelegate& d);
    void ClearEventEndCallback();

    // Latency analysis on "AnalyseAudioLatencyThread": wakes it once.
    void StartLatencyAnalysis();
    bool IsLatencyAnalysisFinished() const { return m_bLatencyFinished.load(); }
    f32 GetMeasuredLatency() const { return m_fLatencyMs.load(); }  // ms, negative: no result

private:
    AudioManager();
    ~AudioManager();
    static void OnEventEnd(void* cookie, Snd::PlayingId id, Snd::UniqueId eventId, Snd::GameObjectId object);
    void AnalyseLatency();

    CMutex m_endLock;
    EndDelegate m_end;
    CSignalThread m_latencyThread{"AnalyseAudioLatencyThread"};
    std::atomic<bool> m_bLatencyFinished{false};
    std::atomic<f32> m_fLatencyMs{-1.0f};
};

class CGameAudio {
public:
    static CGameAudio* Get();  // created on first use
    static void Destroy();
    // Set before Initialise; tests choose the sink and capture here.
    static void SetSettings(const SAudioSettings& settings);
    // The program's sound output as a WAV file instead of the device,
    // rendered on the monotonic clock; null or "" goes back to the settings.
    static void SetOutputWav(const char* path);
    static const char* GetOutputWav();
    // The microphone fed from this WAV file, looping, instead of a capture
    // device; null or "" goes back to the settings.
    static void SetMicrophoneWav(const char* path);

    virtual ~CGameAudio();
    virtual void Initialise();
    virtual void Shutdown();
    virtual void PreUpdate(f32 dt);
    virtual void PostUpdate(f32 dt);

    bool IsInitialised() const { return m_bInitialised; }
    bool PostEventById(u32 object, u32 eventId) { return AudioManager::Get()->PostEventById(object, eventId); }
    bool PostDialogueEvent(u32 eventId, const u32* args, u32 count) {
        return AudioManager::Get()->PostDialogueEvent(eventId, args, count);
    }
    void SetEventEndCallback(const AudioManager::EndDelegate& d) { AudioManager::Get()->SetEventEndCallback(d); }
    void ClearEventEndCallback() { AudioManager::Get()->ClearEventEndCallback(); }
    SoundBankManager& Banks() { return m_banks; }
    // Adds the concert track-audio key (from the bundle's key file) to the
    // store the enciphered mount reads with.
    bool RegisterTrackAudioKey(EncryptionKeyStore* store);
    // Follows the media time of the song being played.
    TrackAnalysisCursor& GetAnalysisCursor() { return m_analysis; }

private:
    CGameAudio() = default;
    bool m_bInitialised = false;
    SoundBankManager m_banks;
    TrackAnalysisCursor m_analysis;
};

// The calls the game makes; the ones without a manager create it on first use.
bool SetGlobalAudioParameter(u32 parameterId, f32 value);
bool SetGlobalAudioParameter(AudioManager* manager, u32 parameterId, f32 value);
bool SetAudioObjectParameter(AudioManager* manager, u32 object, u32 parameterId, f32 value);
bool SetAudioState(u32 group, u32 state);
bool SetAudioState(AudioManager* manager, u32 group, u32 state);
bool SetAudioSwitch(u32 object, u32 group, u32 state);
// A switch on every game object of the layer; state 0 returns to the default.
bool SetGameAudioSwitch(u32 group, u32 state);
bool PostAudioEvent(AudioManager* manager, u32 object, const char* eventName);
// pattern holds one "%s": "Highway_%s_Appear" or "Highway_%s_Disappear".
bool PlayHighwaySound(u32 guitarPosition, const char* pattern);
