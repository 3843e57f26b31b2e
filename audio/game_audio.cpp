/*
 * Starts and stops the sound engine and gives the game its calls for events, parameters, states
 * and switches. CGameAudio::Initialise copies the stored settings, has AudioSystem bring the
 * engine up on a short-lived thread, then connects the microphone, game objects and banks;
 * Shutdown cuts the callbacks first and then takes the rest down. AudioManager posts events with
 * itself as the callback cookie and owns the thread that measures the delay from a played click to
 * the microphone. Settings and file paths have to be set before Initialise to reach the engine.
 */
#include "audio/game_audio.h"

#include "audio/audio_asset_handlers.h"
#include "audio/capture.h"
#include "audio/microphone.h"
#include "audio/track_audio.h"
#include "core/log/log.h"
#include "core/thread/make_thread.h"
#include "storage/asset/asset_manager.h"

#include <chrono>
#include <cstring>
#include <cmath>
#include <string>
#include <thread>

// ---- wait events ------------------------------------------------------------

CWaitEvent::CWaitEvent(u32 autoReset) : m_uAutoReset(autoReset) {
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &a);
    pthread_mutexattr_destroy(&a);
    pthread_cond_init(&m_cond, nullptr);
}

CWaitEvent::~CWaitEvent() {
    pthread_cond_destroy(&m_cond);
    pthread_mutex_destroy(&m_mutex);
}

void CWaitEvent::Signal() {
    pthread_mutex_lock(&m_mutex);
    m_uSignalled = 1;
    pthread_cond_broadcast(&m_cond);
    pthread_mutex_unlock(&m_mutex);
}

void CWaitEvent::Wait() {
    pthread_mutex_lock(&m_mutex);
    while (!m_uSignalled) {
        ++m_uWaiters;
        // Gives up the mutex while asleep. The mutex is recursive but locked only once here, which
        // matters: a second level would stay held and Signal could not get in.
        pthread_cond_wait(&m_cond, &m_mutex);
        --m_uWaiters;
    }
    // The flag stays up until the last waiter leaves, so one Signal frees them all: with three
    // asleep, the first two see 2 and 1 still waiting and the third clears it. A Signal with
    // nobody waiting is kept for the next Wait.
    if (m_uAutoReset && m_uWaiters == 0) m_uSignalled = 0;
    pthread_mutex_unlock(&m_mutex);
}

u32 CWaitEvent::IsSignalled() {
    pthread_mutex_lock(&m_mutex);
    const u32 s = m_uSignalled;
    pthread_mutex_unlock(&m_mutex);
    return s;
}

// ---- audio system -----------------------------------------------------------

namespace AudioSystem {
namespace {

CWaitEvent s_started(1);
CWaitEvent s_stopped(1);
CAudioIOHookDeferred* s_deferred = nullptr;
CAudioIOHookBlocking* s_blocking = nullptr;
bool s_started_ok = false;

constexpr u32 kStreamDevice = 1;
constexpr u32 kBankDevice = 2;

}  // namespace

CWaitEvent& StartedEvent() { return s_started; }
CWaitEvent& StoppedEvent() { return s_stopped; }
CAudioIOHookDeferred* DeferredHook() { return s_deferred; }
CAudioIOHookBlocking* BlockingHook() { return s_blocking; }
bool IsStarted() { return s_started_ok; }

bool Start(const SAudioSettings& settings) {
    if (s_started_ok) return true;
    std::thread t;
    // settings is captured by reference, which holds because Start waits for the thread and joins
    // it before returning.
    const int error = MakeThread(t, [&settings] {
        bool ok = AudioFiles::CreateRecordPool();
        if (ok) {
            s_deferred = new CAudioIOHookDeferred(settings.pBasePath, kStreamDevice);
            s_blocking = new CAudioIOHookBlocking(settings.pBasePath, kBankDevice);
            ok = Snd::Init(settings.engine, s_deferred, s_blocking) == Snd::RESULT_SUCCESS;
            if (ok) Snd::StartDevices();
            Snd::ReleaseThreadState();  // this thread ends here
        }
        if (!ok) {
            delete s_deferred;
            delete s_blocking;
            s_deferred = nullptr;
            s_blocking = nullptr;
            AudioFiles::DestroyRecordPool();
            Log::Print(1, "Audio", "the sound engine did not start%s", "");
        }
        // Set before the signal, so that Start reads the thread's answer once its wait is over.
        s_started_ok = ok;
        s_started.Signal();
    });
    // No thread exists to signal, so going on to Wait would block for ever.
    if (error) {
        Log::Print(1, "Audio", "the sound engine did not start: its thread could not be created (%s)", std::strerror(error));
        return false;
    }
    s_started.Wait();
    t.join();
    return s_started_ok;
}

void Stop() {
    if (!s_started_ok) return;
    static const auto stop = [] {
        // The engine reads through the hooks, so it ends before they are deleted; the record pool
        // goes after both.
        Snd::Term();
        delete s_deferred;
        delete s_blocking;
        s_deferred = nullptr;
        s_blocking = nullptr;
        AudioFiles::DestroyRecordPool();
        s_started_ok = false;
    };
    std::thread t;
    const int error = MakeThread(t, [] {
        stop();
        Snd::ReleaseThreadState();
        s_started.Signal();
    });
    if (error) {
        // Stopped here instead: the engine's threads and files must end.
        stop();
        return;
    }
    s_started.Wait();
    t.join();
}

}  // namespace AudioSystem

// ---- language table ---------------------------------------------------------

namespace {
struct SLanguage {
    const char* code;
    const char* name;
};
constexpr SLanguage kLanguages[CBankLanguageTable::kEntries] = {
    {"de", "German"}, {"en", "English(US)"}, {"es", "Spanish(Spain)"},
    {"fr", "French(France)"}, {"it", "Italian"}, {"pt", "Portuguese(Portugal)"},
};
}  // namespace

// Wraps at 32 bits. For "de": 5381 * 33 + 100 = 177673, then 177673 * 33 + 101 = 5863310. Null and
// empty text both give 5381.
u32 CBankLanguageTable::Djb2(const char* text) {
    u32 h = 5381;
    for (; text && *text; ++text) h = h * 33 + u8(*text);
    return h;
}

CBankLanguageTable::CBankLanguageTable() {
    m_pool.Init(kEntries, u32(HashMap<const char*>::kNodeSize));
    m_map.Init(&m_pool, kEntries);
    for (const SLanguage& l : kLanguages) m_map.Insert(Djb2(l.code), l.name);
}

CBankLanguageTable::~CBankLanguageTable() {
    m_map.Destroy();  // nodes back to the pool first
    m_pool.Release();
}

const char* CBankLanguageTable::Find(const char* code) const {
    // Only the hash is compared, not the text, and case counts: "de" finds "German", while "DE"
    // gives null.
    const char* const* v = m_map.FindValue(Djb2(code));
    return v ? *v : nullptr;
}

// ---- sound-bank assets ------------------------------------------------------

namespace {
SAudioSettings& Settings() {
    // Allocated once and never freed, so it is there for code running before main or during exit.
    static SAudioSettings* s = new SAudioSettings;
    return *s;
}
std::string& OutputWav() {
    static std::string* s = new std::string;
    return *s;
}
std::string& MicrophoneWav() {
    static std::string* s = new std::string;
    return *s;
}
}  // namespace

bool LoadSoundBankAsset(const char* bankName, Pointer<IResource>& out) {
    // Reset first, so a failure leaves no earlier bank in out.
    out.Reset();
    if (!bankName || !*bankName || !CAssetManager::Exists()) return false;
    CFixedString<260> path(Settings().pBasePath);
    path.Append(bankName);
    // Bank names may come with backslashes: below a base of "audio/", "music\a.bnk" becomes
    // "audio/music/a.bnk".
    for (char* c = path.Buffer(); *c; ++c)
        if (*c == '\\') *c = '/';
    path.Recount();
    out = CAssetManager::Get()->FindAsset(path.c_str(), false);
    return bool(out);
}

// ---- audio manager ----------------------------------------------------------

namespace {
AudioManager* s_manager = nullptr;
CMutex s_managerLock;
constexpr u32 kLatencyClickEvent = Snd::HashName("Play_LatencyClick");
constexpr u32 kLatencyCaptureEvent = Snd::HashName("Play_LatencyCapture");
}  // namespace

// Makes the manager, and with it the latency thread, on the first call; a call after Destroy makes
// a new one.
AudioManager* AudioManager::Get() {
    CScopedLock hold(s_managerLock);
    if (!s_manager) s_manager = new AudioManager;
    return s_manager;
}

void AudioManager::Destroy() {
    CScopedLock hold(s_managerLock);
    delete s_manager;
    s_manager = nullptr;
}

AudioManager::AudioManager() {
    m_latencyThread.SetCallback(Delegate<void()>(this, &AudioManager::AnalyseLatency));
    if (!m_latencyThread.Start())
        Log::Print(1, "Audio", "thread \"AnalyseAudioLatencyThread\" could not be created (%s): no latency is measured",
                   std::strerror(m_latencyThread.GetStartError()));
}

AudioManager::~AudioManager() {
    ClearEventEndCallback();
    // The thread writes the latency members, so it must end before they go.
    m_latencyThread.Shutdown();
}

void AudioManager::OnEventEnd(void* cookie, Snd::PlayingId, Snd::UniqueId, Snd::GameObjectId object) {
    AudioManager* m = static_cast<AudioManager*>(cookie);
    // The lock makes a clear final: no call starts after it returns.
    CScopedLock hold(m->m_endLock);
    // Runs with m_endLock held, so another thread's set or clear waits until the delegate returns.
    if (m->m_end) m->m_end(object);
}

bool AudioManager::PostEventById(u32 object, u32 eventId) {
    // The manager goes out as the cookie for OnEventEnd, so it must outlive the events it posted;
    // CGameAudio::Shutdown keeps to that.
    return Snd::PostEvent(eventId, object, Snd::kFlagEndOfEventCallback, &AudioManager::OnEventEnd, this) != 0;
}

bool AudioManager::PostEventByName(u32 object, const char* name) {
    return name && PostEventById(object, Snd::HashName(name));
}

bool AudioManager::PostDialogueEvent(u32 eventId, const u32* args, u32 count) {
    if (count > 4) return false;
    return Snd::PostDialogueEvent(eventId, args, count, AudioObjects::kRadio, Snd::kFlagEndOfEventCallback,
                                  &AudioManager::OnEventEnd, this) != 0;
}

void AudioManager::SetEventEndCallback(const EndDelegate& d) {
    CScopedLock hold(m_endLock);
    m_end = d;
}

void AudioManager::ClearEventEndCallback() {
    CScopedLock hold(m_endLock);
    m_end.Reset();
}

void AudioManager::StartLatencyAnalysis() {
    if (m_latencyThread.GetStartError() != 0) {
        // Nothing would measure it: finished at once, with no result.
        m_fLatencyMs.store(-1.0f);
        m_bLatencyFinished.store(true);
        return;
    }
    // Cleared before the wake: done afterwards, it could wipe out the finished mark of a quick
    // run.
    m_bLatencyFinished.store(false);
    m_latencyThread.Wake();
}

// Plays a click and looks for it in the microphone's samples. The result stays -1 when there is no
// engine, capture source, free capture slot or click, or when nothing is heard in time.
void AudioManager::AnalyseLatency() {
    f32 result = -1.0f;
    if (Snd::IsInitialized() && Snd::HasCaptureSource()) {
        CLatencyCapture capture(AudioObjects::kLatency, kLatencyCaptureEvent);
        // The capture starts before the click is posted, so the microphone is already being
        // recorded when it sounds.
        if (capture.Start()) {
            const Snd::PlayingId click = Snd::PostEvent(kLatencyClickEvent, AudioObjects::kLatency);
            const u32 rate = Snd::GetSampleRate();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            u64 start = ~u64(0);
            while (click && std::chrono::steady_clock::now() < deadline) {
                // Asked again for as long as the answer is ~0. The start frame bounds the search,
                // so a noise from before the click is not taken for it.
                if (start == ~u64(0)) start = Snd::GetPlayingStartFrame(click);
                if (start != ~u64(0)) {
                    const u64 onset = capture.FirstOnsetFrom(start);
                    if (onset != ~u64(0)) {
                        // With start 96000, onset 98400 and rate 48000: 2400 * 1000 / 48000 = 50
                        // ms.
                        result = f32(f64(onset - start) * 1000.0 / rate);
                        break;
                    }
                    if (capture.GetClock() > start + rate) break;  // a second of silence: nothing came back
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            Snd::StopPlayingId(click);
            // The registry holds a pointer to this local capture, so it must be taken out before
            // the scope ends.
            capture.Stop();
        }
    }
    // Result before flag: whoever sees the finished mark then reads this run's value.
    m_fLatencyMs.store(result);
    m_bLatencyFinished.store(true);
}

// ---- game audio -------------------------------------------------------------

namespace {
CGameAudio* s_gameAudio = nullptr;
CMutex s_gameAudioLock;
// Initialise registers these game objects and SetGameAudioSwitch sets its switch on each, so an
// object added here gets both.
constexpr u32 kLayerObjects[] = {AudioObjects::kFrontEnd, AudioObjects::kTrack, AudioObjects::kRadioMusic, AudioObjects::kVoiceOver,
                                 AudioObjects::kHighway,  AudioObjects::kRadio,      AudioObjects::kStyleLeft,
                                 AudioObjects::kStyleRight, AudioObjects::kCapture, AudioObjects::kLatency};

// The engine's capture reaches the running captures and the microphone peripheral.
void FeedMicrophone(void* cookie, const f32* mono, u32 frames, u64 firstFrame) {
    CMicrophoneCaptureRegistry::Feed(cookie, mono, frames, firstFrame);
    if (CMicrophonePeripheral* mic = CMicrophonePeripheral::Get()) mic->Feed(mono, frames, firstFrame);
}

}  // namespace

CGameAudio* CGameAudio::Get() {
    CScopedLock hold(s_gameAudioLock);
    if (!s_gameAudio) s_gameAudio = new CGameAudio;
    return s_gameAudio;
}

void CGameAudio::Destroy() {
    CScopedLock hold(s_gameAudioLock);
    // The destructor is defaulted and stops nothing, so the engine must be shut down here.
    if (s_gameAudio) s_gameAudio->Shutdown();
    delete s_gameAudio;
    s_gameAudio = nullptr;
}

void CGameAudio::SetSettings(const SAudioSettings& settings) { Settings() = settings; }
void CGameAudio::SetOutputWav(const char* path) { OutputWav() = path ? path : ""; }
const char* CGameAudio::GetOutputWav() { return OutputWav().c_str(); }
void CGameAudio::SetMicrophoneWav(const char* path) { MicrophoneWav() = path ? path : ""; }

CGameAudio::~CGameAudio() = default;

void CGameAudio::Initialise() {
    if (m_bInitialised) return;
    // A copy, so the file overrides below do not alter the stored settings.
    SAudioSettings settings = Settings();
    if (!OutputWav().empty()) {
        // Whatever sink was asked for, the mix goes to the file as it would
        // to the device.
        settings.engine.eSink = Snd::SINK_WAV;
        settings.engine.pWavPath = OutputWav().c_str();
        settings.engine.bPaced = true;
    }
    if (!MicrophoneWav().empty()) settings.engine.pCaptureWav = MicrophoneWav().c_str();
    // On failure m_bInitialised stays false: PostUpdate and Shutdown then do nothing, and
    // Initialise may be called again.
    if (!AudioSystem::Start(settings)) {
        if (!OutputWav().empty()) Log::Print(1, "Audio", "The sound output file %s could not be written\n", OutputWav().c_str());
        if (!MicrophoneWav().empty()) Log::Print(1, "Audio", "The microphone file %s could not be read\n", MicrophoneWav().c_str());
        return;
    }
    AudioAssets::CreateHandlers();
    CMicrophoneCaptureRegistry::Create();
    Snd::SetAudioInputCallbacks(&CMicrophoneCaptureRegistry::SampleCallback, &CMicrophoneCaptureRegistry::FormatCallback);
    Snd::SetCaptureListener(&FeedMicrophone, nullptr);
    for (u32 o : kLayerObjects) Snd::RegisterGameObj(o);
    for (const char* bank : Settings().banks) {
        Snd::UniqueId id;
        Snd::LoadBank(bank, id);  // a refused bank is logged by name; the rest still load
    }
    // Last: it waits for the devices' opening, which the banks need not.
    CMicrophonePeripheral::Create(Settings().uMicrophonePort);
    m_bInitialised = true;
}

void CGameAudio::Shutdown() {
    if (!m_bInitialised) return;
    // Each source of calls is cut before its target goes: the listener before the peripheral, the
    // input callbacks before the registry.
    Snd::SetCaptureListener(nullptr, nullptr);
    CMicrophonePeripheral::Destroy();
    Snd::SetAudioInputCallbacks(nullptr, nullptr);
    CMicrophoneCaptureRegistry::Destroy();
    AudioAssets::ReleaseHandlers();
    // The engine stops first: no end-of-event call can then reach the manager.
    AudioSystem::Stop();
    AudioManager::Destroy();
    m_bInitialised = false;
}

// The leading :: picks the free function; without it the member would call itself.
bool CGameAudio::RegisterTrackAudioKey(EncryptionKeyStore* store) { return ::RegisterTrackAudioKey(store); }

void CGameAudio::PreUpdate(f32) {}

void CGameAudio::PostUpdate(f32) {
    // Reads ahead between the device's callbacks; never waits.
    if (!m_bInitialised) return;
    Snd::PumpStreams(0);
    Snd::MarkGameFrame();
}

// ---- calls ------------------------------------------------------------------

bool SetGlobalAudioParameter(u32 parameterId, f32 value) {
    return SetGlobalAudioParameter(AudioManager::Get(), parameterId, value);
}

bool SetGlobalAudioParameter(AudioManager*, u32 parameterId, f32 value) {
    return Snd::SetRTPCValue(parameterId, value) == Snd::RESULT_SUCCESS;
}

bool SetAudioObjectParameter(AudioManager*, u32 object, u32 parameterId, f32 value) {
    return Snd::SetRTPCValue(parameterId, value, object) == Snd::RESULT_SUCCESS;
}

bool SetAudioState(u32 group, u32 state) { return Snd::SetState(group, state) == Snd::RESULT_SUCCESS; }
bool SetAudioState(AudioManager*, u32 group, u32 state) { return SetAudioState(group, state); }

bool SetAudioSwitch(u32 object, u32 group, u32 state) {
    AudioManager::Get();
    return Snd::SetSwitch(group, state, object) == Snd::RESULT_SUCCESS;
}

bool SetGameAudioSwitch(u32 group, u32 state) {
    bool ok = true;
    // &= does not short-circuit, so after a refusal on one object the rest still get the switch;
    // the answer is then false.
    for (u32 o : kLayerObjects) ok &= Snd::SetSwitch(group, state, o) == Snd::RESULT_SUCCESS;
    return ok;
}

bool PostAudioEvent(AudioManager* manager, u32 object, const char* eventName) {
    return (manager ? manager : AudioManager::Get())->PostEventByName(object, eventName);
}

bool PlayHighwaySound(u32 guitarPosition, const char* pattern) {
    static const char* const kPositions[] = {"Left", "Right", "Centre"};
    if (!pattern || guitarPosition >= 3) return false;
    // Exactly one "%s" and no other conversion.
    const char* first = std::strstr(pattern, "%");
    // Format gets one argument, so a second conversion would read one that is not there.
    // "Play_%s_Hit" passes; "%d", "%%" and a trailing % do not.
    if (!first || first[1] != 's' || std::strstr(first + 2, "%")) return false;
    CFixedString<128> name;
    // Position 1 with "Play_%s_Hit" gives "Play_Right_Hit".
    name.Format(pattern, kPositions[guitarPosition]);
    return AudioManager::Get()->PostEventByName(AudioObjects::kHighway, name.c_str());
}
