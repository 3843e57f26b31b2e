#include "platform/sound/sound_engine.h"

#include "core/log/log.h"
#include "core/thread/make_thread.h"
#include "platform/driver_load.h"
#include "platform/sound/bank_format.h"
#include "platform/sound/sound_stream.h"
#include "platform/sound/wav_file.h"

#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <span>
#include <vector>

namespace Snd {
namespace {

constexpr u32 kMaxVoices = 64;
constexpr u32 kMaxPlaying = 64;
constexpr u32 kMaxStreamsPerPlaying = 4;

f32 DbToGain(f32 db) { return std::pow(10.0f, db / 20.0f); }

struct SMediaRt {
    u32 uRate = 0, uChannels = 0;
    std::vector<f32> samples;
};

struct SSoundRt {
    SBankSound def;
    const SMediaRt* pMedia = nullptr;
};

struct SBankRt {
    SBankData data;
    std::map<u32, SMediaRt> media;
};

struct SRamp {
    f32 fFrom = 0, fTo = 0, fValue = 0;
    u32 uElapsed = 0, uDuration = 0;
    ECurve eCurve = CURVE_LINEAR;
    void Advance(u32 frames) {
        if (uElapsed >= uDuration) {
            fValue = fTo;
            return;
        }
        uElapsed = uDuration - uElapsed <= frames ? uDuration : uElapsed + frames;  // no wrap near 2^32
        f32 t = f32(uElapsed) / f32(uDuration);
        switch (eCurve) {
            case CURVE_EXP: t = t * t; break;
            case CURVE_LOG: t = std::sqrt(t); break;
            case CURVE_SCURVE: t = t * t * (3.0f - 2.0f * t); break;
            default: break;
        }
        fValue = fFrom + (fTo - fFrom) * t;
    }
};

struct SPlaying {
    PlayingId uId = 0;
    UniqueId uEvent = 0;
    GameObjectId uObject = 0;
    u32 uFlags = 0;
    EventCallbackFn pCallback = nullptr;
    void* pCookie = nullptr;
    u32 uVoices = 0;
    bool bPaused = false;
    bool bStarving = false;
    bool bFailed = false;
    bool bOutputStarted = false;
    bool bLetGo = false;  // its output has started once (a seek does not undo it)
    bool bHeldAtEnd = false;  // kFlagHoldAtEnd: played out, waiting to be sought
    u64 uStartFrame = ~u64(0);
    u64 uClockQ16 = 0;  // position in source frames, 16 fraction bits
    f32 fTempo = 1.0f;
    // A playing id on another's clock: its position is the anchor plus what
    // the leader has played since the leader stood at its own anchor.
    PlayingId uLeader = 0;
    u64 uAnchorQ16 = 0;
    u64 uLeaderAnchorQ16 = 0;
    // Where the streams' output stands; apart from the clock only while a
    // follower's output runs behind or ahead of it.
    u64 uStreamQ16 = 0;
    // What the 16 fraction bits of the stream's step leave over, in 16 bits
    // more: a step rounded to 16 bits drifted the clock off what is heard
    // by milliseconds over a long song.
    u64 uStepCarry = 0;
    CStream* apStreams[kMaxStreamsPerPlaying] = {};
    u32 uStreams = 0;
};

struct SVoice {
    bool bUsed = false;
    u32 uPlaying = 0;  // index
    const SSoundRt* pSound = nullptr;
    f64 dPos = 0;
    f32 fLastGain = -1;
    std::unique_ptr<CStream> pStream;
    bool bFormatAsked = false;
};

struct SFinished {
    EventCallbackFn pCallback;
    void* pCookie;
    PlayingId uId;
    UniqueId uEvent;
    GameObjectId uObject;
};

struct SEngine {
    std::recursive_mutex lock;
    SInitSettings settings;
    IIOHook* pHook = nullptr;
    IIOHook* pBankHook = nullptr;
    bool bInit = false;
    std::set<GameObjectId> objects;
    std::map<UniqueId, std::unique_ptr<SBankRt>> banks;
    std::unordered_map<u32, SSoundRt> sounds;
    std::unordered_map<u32, const SBankSwitch*> switches;
    std::unordered_map<u32, const SBankEvent*> events;
    std::unordered_map<u32, const SBankDialogue*> dialogues;
    std::unordered_map<u32, SBankParam> params;
    std::unordered_map<u32, SRamp> globalParams;
    std::unordered_map<u64, SRamp> objectParams;
    std::unordered_map<u64, u32> objectSwitches;
    std::unordered_map<u32, u32> states;
    AudioInputSamplesFn pInputSamples = nullptr;
    AudioInputFormatFn pInputFormat = nullptr;
    SPlaying playing[kMaxPlaying];
    SVoice voices[kMaxVoices];
    u32 uNextPlaying = 1;
    u64 uRendered = 0;
    std::vector<f32> mix, scratch, input, captureBlock, loopback;
    SFinished finished[kMaxPlaying];
    u32 uFinished = 0;
    // Start frames of the last finished playing ids, for late askers.
    struct SPastStart {
        PlayingId uId = 0;
        u64 uFrame = ~u64(0);
    } past[kMaxPlaying];
    u32 uPastNext = 0;
    CWavWriter wav;
    std::atomic<bool> bWavFailed{false};
    CWavLoopReader captureWav;
    CaptureListenerFn pCaptureListener = nullptr;
    void* pCaptureCookie = nullptr;
    u64 uCaptured = 0;
    SDL_AudioDeviceID uDevice = 0, uCaptureDevice = 0;
    bool bSdlAudio = false;  // we started SDL's audio and stop it again
    std::thread paced;
    std::atomic<bool> bStopPaced{false};
    // The game's frames as it marks them: the paced sink keeps within a
    // short leash of the last one (see PacedLoop).
    std::atomic<u64> uGameFrames{0};
    std::mutex frameLock;
    std::condition_variable frameCv;
    // Opens the devices: probing the sound system takes tens of
    // milliseconds, more on a machine without a sound card.
    std::thread opener;
    std::mutex openerLock;  // over starting and joining the opener
    // Streams read ahead on their own thread, so the mixer never waits for,
    // nor allocates, a read.
    std::thread io;
    std::mutex ioLock;
    std::condition_variable ioCv;
    std::vector<CStream*> ioStreams;
    // Streams the mixer gave up, for the I/O thread to close and free: a
    // read in flight is waited out there, not under the engine lock.
    std::vector<std::unique_ptr<CStream>> retired;
    bool bIoRunning = false;  // the I/O thread takes retired streams
    bool bStopIo = false;
};

SEngine& E() {
    static SEngine* e = new SEngine;
    return *e;
}

void IoLoop() {
    SEngine& e = E();
    std::unique_lock<std::mutex> hold(e.ioLock);
    while (!e.bStopIo) {
        bool busy = false;
        for (CStream* s : e.ioStreams) busy |= s->ServiceIO(1);
        for (size_t i = 0; i < e.retired.size();)
            if (e.retired[i]->CloseWhenIdle()) {
                e.retired[i] = std::move(e.retired.back());
                e.retired.pop_back();
            } else {
                ++i;
            }
        if (busy) {
            // Lets a closing stream take the list between passes.
            hold.unlock();
            std::this_thread::yield();
            hold.lock();
        } else {
            e.ioCv.wait_for(hold, std::chrono::milliseconds(5));
        }
    }
    // The engine stops: reads still in flight are waited for.
    std::vector<std::unique_ptr<CStream>> last;
    last.swap(e.retired);
    e.bIoRunning = false;
    hold.unlock();
    last.clear();
}

void RegisterStream(SEngine& e, CStream* s) {
    {
        std::lock_guard<std::mutex> hold(e.ioLock);
        e.ioStreams.push_back(s);
    }
    e.ioCv.notify_one();
}

// Closes a stream given up. One whose read is still in flight (into its
// cache) goes to the I/O thread, which closes it once the read has ended:
// the engine lock is never held across a read. One the mixer gives up (it
// played out) always goes there: the mixer may run on the device's thread,
// which frees nothing.
void RetireStream(SEngine& e, std::unique_ptr<CStream> s, bool fromMixer) {
    {
        std::lock_guard<std::mutex> hold(e.ioLock);
        e.ioStreams.erase(std::remove(e.ioStreams.begin(), e.ioStreams.end(), s.get()), e.ioStreams.end());
        if (!(fromMixer && e.bIoRunning) && s->CloseWhenIdle()) return;
        if (e.bIoRunning) {
            e.retired.push_back(std::move(s));
            return;
        }
    }
    s->Close();
}

void LogError(const char* format, const char* a, const char* b) { Log::Print(1, "Sound", format, a, b); }

// A WAV file cut short is said once, by name; the run's end asks about it.
void ReportWavFailure(SEngine& e) {
    if (e.bWavFailed.exchange(true)) return;
    LogError("output file \"%s\" could not be written: %s", e.settings.pWavPath ? e.settings.pWavPath : "",
             e.wav.GetErrorText());
}

void WriteWav(SEngine& e, const f32* interleaved, u32 frames) {
    if (!e.wav.Write(interleaved, frames)) ReportWavFailure(e);
}

// ---- parameters -----------------------------------------------------------

u64 ObjectKey(GameObjectId o, u32 id) { return (u64(o) << 32) | id; }

f32 ParamValue(SEngine& e, u32 param, GameObjectId object) {
    if (auto it = e.objectParams.find(ObjectKey(object, param)); it != e.objectParams.end()) return it->second.fValue;
    if (auto it = e.globalParams.find(param); it != e.globalParams.end()) return it->second.fValue;
    if (auto it = e.params.find(param); it != e.params.end()) return it->second.fDefault;
    return 0.0f;
}

f32 CurveDb(const SParamBinding& b, f32 x) {
    const std::vector<SCurvePoint>& p = b.points;
    if (x <= p.front().fX) return p.front().fDb;
    if (x >= p.back().fX) return p.back().fDb;
    for (size_t i = 1; i < p.size(); ++i)
        if (x <= p[i].fX) {
            const f32 t = (x - p[i - 1].fX) / (p[i].fX - p[i - 1].fX);
            return p[i - 1].fDb + (p[i].fDb - p[i - 1].fDb) * t;
        }
    return p.back().fDb;
}

f32 VoiceGain(SEngine& e, const SVoice& v) {
    const SBankSound& s = v.pSound->def;
    const GameObjectId obj = e.playing[v.uPlaying].uObject;
    f32 db = s.fGainDb;
    for (const SParamBinding& b : s.bindings) db += CurveDb(b, ParamValue(e, b.uParam, obj));
    for (const SStateGain& g : s.stateGains) {
        auto it = e.states.find(g.uGroup);
        if (it != e.states.end() && it->second == g.uState) db += g.fDb;
    }
    // However loud the bank's gains add up to, the gain stays finite: an
    // infinite one makes NaN of every silent sample it meets.
    return db <= -96.0f ? 0.0f : DbToGain(std::min(db, 96.0f));
}

// ---- voices ---------------------------------------------------------------

SPlaying* FindPlaying(SEngine& e, PlayingId id) {
    if (!id) return nullptr;
    for (SPlaying& p : e.playing)
        if (p.uId == id) return &p;
    return nullptr;
}

const SSoundRt* Resolve(SEngine& e, u32 target, GameObjectId obj) {
    if (auto it = e.sounds.find(target); it != e.sounds.end()) return &it->second;
    auto sw = e.switches.find(target);
    if (sw == e.switches.end()) return nullptr;
    u32 state = sw->second->uDefault;
    if (auto it = e.objectSwitches.find(ObjectKey(obj, sw->second->uGroup)); it != e.objectSwitches.end()) state = it->second;
    for (const SSwitchEntry& en : sw->second->entries)
        if (en.uState == state) return Resolve(e, en.uSound, obj);
    for (const SSwitchEntry& en : sw->second->entries)
        if (en.uState == sw->second->uDefault) return Resolve(e, en.uSound, obj);
    return nullptr;
}

void ReleaseVoice(SEngine& e, SVoice& v, bool fromMixer = false) {
    if (v.pStream) RetireStream(e, std::move(v.pStream), fromMixer);
    v.pStream.reset();
    v.bUsed = false;
    v.pSound = nullptr;
    SPlaying& p = e.playing[v.uPlaying];
    if (p.uVoices) --p.uVoices;
}

void FinishPlaying(SEngine& e, SPlaying& p, bool notify) {
    e.past[e.uPastNext] = {p.uId, p.uStartFrame};
    e.uPastNext = (e.uPastNext + 1) % kMaxPlaying;
    if (notify && p.pCallback && (p.uFlags & kFlagEndOfEventCallback) && e.uFinished < kMaxPlaying)
        e.finished[e.uFinished++] = {p.pCallback, p.pCookie, p.uId, p.uEvent, p.uObject};
    p = SPlaying();
}

bool StartVoice(SEngine& e, u32 playingIndex, const SSoundRt* s, u32 externalCount, const SExternalSource* externals) {
    SVoice* v = nullptr;
    for (SVoice& c : e.voices)
        if (!c.bUsed) {
            v = &c;
            break;
        }
    if (!v) return false;
    SPlaying& p = e.playing[playingIndex];
    const u32 kind = s->def.uKind;
    std::unique_ptr<CStream> stream;
    if (kind == SOURCE_STREAM || kind == SOURCE_EXTERNAL) {
        if (p.uStreams >= kMaxStreamsPerPlaying) return false;
        stream = std::make_unique<CStream>(e.pHook, e.settings.uSampleRate);
        bool ok = false;
        if (kind == SOURCE_STREAM) {
            ok = stream->Open(s->def.uSource);
        } else {
            for (u32 i = 0; i < externalCount; ++i)
                if (externals[i].uCookie == s->def.uSource && externals[i].pFileName) {
                    ok = stream->Open(externals[i].pFileName);
                    break;
                }
        }
        if (!ok) return false;
        p.apStreams[p.uStreams++] = stream.get();
        RegisterStream(e, stream.get());
    }
    v->bUsed = true;
    v->uPlaying = playingIndex;
    v->pSound = s;
    v->dPos = 0;
    v->fLastGain = -1;
    v->bFormatAsked = false;
    v->pStream = std::move(stream);
    ++p.uVoices;
    return true;
}

// Plays the sounds of a resolved list as one playing id; all or nothing.
PlayingId StartPlaying(SEngine& e, UniqueId eventId, GameObjectId obj, u32 flags, EventCallbackFn cb, void* cookie,
                       std::span<const SSoundRt* const> sounds, u32 externalCount, const SExternalSource* externals) {
    u32 index = kMaxPlaying;
    for (u32 i = 0; i < kMaxPlaying; ++i)
        if (!e.playing[i].uId) {
            index = i;
            break;
        }
    if (index == kMaxPlaying) return 0;
    SPlaying& p = e.playing[index];
    p = SPlaying();
    p.uId = e.uNextPlaying++;
    if (!e.uNextPlaying) e.uNextPlaying = 1;
    p.uEvent = eventId;
    p.uObject = obj;
    p.uFlags = flags;
    p.bPaused = (flags & kFlagStartPaused) != 0;
    p.pCallback = cb;
    p.pCookie = cookie;
    for (const SSoundRt* s : sounds)
        if (!StartVoice(e, index, s, externalCount, externals)) {
            for (SVoice& v : e.voices)
                if (v.bUsed && v.uPlaying == index) ReleaseVoice(e, v);
            p = SPlaying();
            return 0;
        }
    return p.uId;
}

// ---- rendering ------------------------------------------------------------

void MixMedia(SEngine& e, SVoice& v, f32* out, u32 frames, f32 g0, f32 g1, bool& done) {
    const SMediaRt& m = *v.pSound->pMedia;
    const u64 count = m.samples.size() / m.uChannels;
    const f64 step = f64(m.uRate) / e.settings.uSampleRate;
    const bool loop = v.pSound->def.uFlags & kSoundLoop;
    const f32 gs = frames ? (g1 - g0) / f32(frames) : 0.0f;
    for (u32 i = 0; i < frames; ++i) {
        if (v.dPos >= f64(count)) {
            if (!loop || !count) {
                done = true;
                return;
            }
            // A loop shorter than a step of the mix wraps more than once.
            v.dPos = std::fmod(v.dPos, f64(count));
        }
        const u64 a = u64(v.dPos);
        const f32 t = f32(v.dPos - f64(a));
        const u64 b = a + 1 < count ? a + 1 : (loop ? 0 : a);
        const f32 g = g0 + gs * f32(i);
        for (u32 c = 0; c < 2; ++c) {
            const u32 ch = m.uChannels > 1 ? c : 0;
            const f32 s = m.samples[a * m.uChannels + ch] * (1 - t) + m.samples[b * m.uChannels + ch] * t;
            out[2 * i + c] += s * g;
        }
        v.dPos += step;
    }
}

void MixInput(SEngine& e, SVoice& v, f32* out, u32 frames, f32 g0, f32 g1) {
    const PlayingId id = e.playing[v.uPlaying].uId;
    if (!v.bFormatAsked) {
        v.bFormatAsked = true;
        SAudioFormat f;
        f.uSampleRate = e.settings.uSampleRate;
        if (e.pInputFormat) e.pInputFormat(id, f);
    }
    SAudioBuffer b;
    b.pData = e.input.data();
    b.uMaxFrames = frames;
    std::fill(e.input.begin(), e.input.begin() + frames, 0.0f);
    if (e.pInputSamples) e.pInputSamples(id, b);
    const f32 gs = frames ? (g1 - g0) / f32(frames) : 0.0f;
    for (u32 i = 0; i < frames; ++i) {
        const f32 s = e.input[i] * (g0 + gs * f32(i));
        out[2 * i] += s;
        out[2 * i + 1] += s;
    }
}

void FeedCapture(SEngine& e, u32 frames) {
    if (!e.pCaptureListener || !e.captureWav.IsOpen()) return;
    e.captureWav.Read(e.captureBlock.data(), frames);
    e.pCaptureListener(e.pCaptureCookie, e.captureBlock.data(), frames, e.uCaptured);
    e.uCaptured += frames;
}

// Loopback: what was rendered at frame t is captured at frame t + delay.
void FeedLoopback(SEngine& e, const f32* out, u32 frames) {
    const u64 size = e.loopback.size();
    const u64 delay = u64(e.settings.iLoopbackDelay);
    const u64 t0 = e.uRendered;
    for (u32 i = 0; i < frames; ++i) e.loopback[(t0 + i) % size] = 0.5f * (out[2 * i] + out[2 * i + 1]);
    for (u32 i = 0; i < frames; ++i) {
        const u64 t = t0 + i;
        e.captureBlock[i] = t >= delay ? e.loopback[(t - delay) % size] : 0.0f;
    }
    if (e.pCaptureListener) e.pCaptureListener(e.pCaptureCookie, e.captureBlock.data(), frames, t0);
    e.uCaptured = t0 + frames;
}

// A playing's clock counts frames of its first stream (the song's); a stem
// at another rate is scaled to them.
u32 RateOf(const SPlaying& p) { return p.uStreams ? p.apStreams[0]->GetSourceRate() : 0; }

u64 InLeadFrames(const SPlaying& p, const CStream& s, u64 frames) {
    const u32 lead = RateOf(p), own = s.GetSourceRate();
    return lead && own && lead != own ? u64((unsigned __int128)frames * lead / own) : frames;
}

u64 LengthOf(const SPlaying& p) {
    u64 length = 0;
    for (u32 s = 0; s < p.uStreams; ++s)
        length = std::max(length, InLeadFrames(p, *p.apStreams[s], p.apStreams[s]->GetLength()));
    return length;
}

// Where a follower stands when its leader's clock stands at leaderQ16.
u64 FollowerTarget(const SPlaying& p, const SPlaying& leader, u64 leaderQ16) {
    const u32 rl = RateOf(leader);
    // A leader whose stream has not opened (or never will) has no rate to
    // turn its clock into ours.
    if (leaderQ16 <= p.uLeaderAnchorQ16 || !rl) return p.uAnchorQ16;
    const u32 rf = RateOf(p) ? RateOf(p) : rl;
    const unsigned __int128 d = leaderQ16 - p.uLeaderAnchorQ16;
    u64 t = p.uAnchorQ16 + u64(d * rf / rl);
    if (const u64 length = LengthOf(p)) t = std::min(t, length << 16);
    return t;
}

// The leader of a follower, while it sets the follower's clock: not failed,
// its rate known, and playing or paused once it has played (a pause stops
// both). Null when the follower runs on its own: a leader not yet let go
// holds nobody back.
SPlaying* RunningLeader(SEngine& e, SPlaying& p) {
    if (!p.uLeader) return nullptr;
    SPlaying* l = FindPlaying(e, p.uLeader);
    if (!l) {
        p.uLeader = 0;  // the leader ended: the follower goes on alone
        return nullptr;
    }
    if ((l->bPaused && !l->bLetGo) || l->bFailed || !RateOf(*l) || !p.uStreams) return nullptr;
    return l;
}

struct SLock {
    bool locked = false;
    u64 from = 0, to = 0;  // the follower's clock at this block's start and end
};

void RenderPlaying(SEngine& e, u32 pi, f32* out, u32 frames, u32 wait, const SLock& lock) {
    SPlaying& p = e.playing[pi];
    bool ready = true, drained = p.uStreams > 0, starved = false;
    for (u32 s = 0; s < p.uStreams; ++s) {
        CStream* st = p.apStreams[s];
        st->Pump(p.bPaused ? 0 : wait, frames);  // paused streams still read ahead
        if (st->IsFailed()) p.bFailed = true;
        if (!st->IsDrained()) drained = false;
        if (!p.bOutputStarted && !st->IsBuffered()) ready = false;
        if (p.bOutputStarted && st->Available() < frames && !st->IsDrained()) {
            if (!(st->IsBuffered() && st->Available() > 0)) starved = true;
        }
    }
    if (p.bFailed) return;  // silent until stopped; the status tells why
    if (p.uStreams && drained) {
        if (p.uFlags & kFlagHoldAtEnd) {
            p.bHeldAtEnd = true;
            // Played out: the clock stands at the end, not a frame or two
            // short of it where the rounding of its step left it.
            if (const u64 length = LengthOf(p); length && !lock.locked) p.uClockQ16 = p.uStreamQ16 = length << 16;
            return;
        }
        for (SVoice& v : e.voices)
            if (v.bUsed && v.uPlaying == pi) ReleaseVoice(e, v, true);
        FinishPlaying(e, p, true);
        return;
    }
    if (p.bPaused || !ready) return;
    p.bStarving = starved;
    if (starved) return;
    const u32 rate = RateOf(p);
    const u64 stepQ32 = rate ? u64(std::llround(f64(p.fTempo) * rate / e.settings.uSampleRate * 4294967296.0)) : 0;
    const u64 step = stepQ32 >> 16;
    if (lock.locked && step) {
        // Output that fell behind the leader's clock (a late start, a stall)
        // is skipped; output ahead of it waits for the leader.
        const u64 slack = step * frames / 2;
        if (p.uStreamQ16 + slack < lock.from) {
            const u64 behind = (lock.from - p.uStreamQ16) >> 16;
            const u64 drop = u64(std::llround(f64(behind) * e.settings.uSampleRate / (f64(rate) * p.fTempo)));
            bool held = true;
            for (u32 s = 0; s < p.uStreams; ++s)
                held &= p.apStreams[s]->Available() >= drop + frames || p.apStreams[s]->IsDrained();
            if (!held) {
                // Too far behind for what is read: read again from a little
                // past the clock, and wait there for it.
                const u64 at = std::min((lock.to >> 16) + u64(CStream::kRingFrames) * rate / e.settings.uSampleRate,
                                        LengthOf(p));
                for (u32 s = 0; s < p.uStreams; ++s) p.apStreams[s]->Seek(at, rate);
                p.uStreamQ16 = at << 16;
                p.bOutputStarted = false;
                return;
            }
            for (u32 s = 0; s < p.uStreams; ++s) p.apStreams[s]->Skip(u32(drop));
            p.uStreamQ16 = lock.from;
        } else if (p.uStreamQ16 > lock.from + slack || lock.to <= lock.from) {
            return;  // ahead, or the leader stood still in this block
        }
    }
    bool any = false;
    for (SVoice& v : e.voices) {
        if (!v.bUsed || v.uPlaying != pi) continue;
        const f32 target = VoiceGain(e, v);
        const f32 from = v.fLastGain < 0 ? target : v.fLastGain;
        v.fLastGain = target;
        bool done = false;
        const u32 kind = v.pSound->def.uKind;
        if (kind == SOURCE_MEDIA) MixMedia(e, v, out, frames, from, target, done);
        else if (kind == SOURCE_INPUT) MixInput(e, v, out, frames, from, target);
        else v.pStream->MixInto(out, frames, from, target);
        any = true;
        if (done) ReleaseVoice(e, v);
    }
    if (any && !p.bOutputStarted) {
        p.bOutputStarted = p.bLetGo = true;
        p.uStartFrame = e.uRendered;
    }
    if (p.uStreams) {
        const u64 moved = stepQ32 * frames + p.uStepCarry;
        p.uStepCarry = moved & 0xFFFF;
        p.uStreamQ16 = std::min(p.uStreamQ16 + (moved >> 16), LengthOf(p) << 16);
        if (!lock.locked) p.uClockQ16 = p.uStreamQ16;
    }
    if (!p.uVoices) FinishPlaying(e, p, true);
}

void RenderLocked(SEngine& e, f32* out, u32 frames) {
    std::fill(out, out + size_t(frames) * 2, 0.0f);
    if (!e.bInit) return;
    // Ramps move by the frames of this block.
    for (auto& [id, r] : e.globalParams) r.Advance(frames);
    for (auto& [id, r] : e.objectParams) r.Advance(frames);
    const bool stepped = e.settings.eSink == SINK_NULL || (e.settings.eSink == SINK_WAV && !e.settings.bPaced);
    const u32 wait = stepped ? e.settings.uStreamWaitMs : 0;
    u64 before[kMaxPlaying];
    for (u32 pi = 0; pi < kMaxPlaying; ++pi) before[pi] = e.playing[pi].uClockQ16;
    // Leaders first, so that their followers see where this block took them.
    for (u32 pi = 0; pi < kMaxPlaying; ++pi)
        if (e.playing[pi].uId && !e.playing[pi].uLeader) RenderPlaying(e, pi, out, frames, wait, SLock());
    for (u32 pi = 0; pi < kMaxPlaying; ++pi) {
        SPlaying& p = e.playing[pi];
        if (!p.uId || !p.uLeader) continue;
        const PlayingId id = p.uId;
        SLock lock;
        if (SPlaying* l = RunningLeader(e, p)) {
            lock.locked = true;
            lock.from = FollowerTarget(p, *l, before[l - e.playing]);
            lock.to = FollowerTarget(p, *l, l->uClockQ16);
        }
        RenderPlaying(e, pi, out, frames, wait, lock);
        if (p.uId != id) continue;  // it ended in this block
        if (lock.locked) {
            p.uClockQ16 = lock.to;
        } else if (SPlaying* l = p.uLeader ? FindPlaying(e, p.uLeader) : nullptr) {
            // Running on its own while the leader stands: the anchors move
            // with it, so the two go on from here once the leader plays.
            p.uAnchorQ16 = p.uClockQ16;
            p.uLeaderAnchorQ16 = l->uClockQ16;
        }
    }
    if (e.settings.iLoopbackDelay >= 0) FeedLoopback(e, out, frames);
    e.uRendered += frames;
}

void RunCallbacks(SEngine& e, SFinished* list, u32 count) {
    (void)e;
    for (u32 i = 0; i < count; ++i) list[i].pCallback(list[i].pCookie, list[i].uId, list[i].uEvent, list[i].uObject);
}

void Render(f32* out, u32 frames) {
    SEngine& e = E();
    SFinished done[kMaxPlaying];
    u32 doneCount = 0;
    {
        std::lock_guard<std::recursive_mutex> hold(e.lock);
        u32 at = 0;
        while (at < frames) {
            const u32 n = std::min(frames - at, e.settings.uBufferFrames);
            FeedCapture(e, n);
            RenderLocked(e, out + size_t(at) * 2, n);
            at += n;
        }
        doneCount = e.uFinished;
        std::copy(e.finished, e.finished + doneCount, done);
        e.uFinished = 0;
    }
    RunCallbacks(e, done, doneCount);
}

// SDL's audio thread calls these: what the mix or a listener throws must not
// unwind its C frames. The block is lost (silence out) and the device plays on.
void SdlCallback(void*, Uint8* stream, int len) {
    try {
        Render(reinterpret_cast<f32*>(stream), u32(len) / 8);
    } catch (...) {
        std::memset(stream, 0, size_t(len));
    }
}

void SdlCapture(void*, Uint8* stream, int len) {
    SEngine& e = E();
    std::lock_guard<std::recursive_mutex> hold(e.lock);
    const u32 frames = u32(len) / 4;
    try {
        if (e.pCaptureListener)
            e.pCaptureListener(e.pCaptureCookie, reinterpret_cast<const f32*>(stream), frames, e.uCaptured);
    } catch (...) {
    }
    e.uCaptured += frames;
}

// How long the paced sink waits for a game frame before it stops waiting
// for the game (one that no longer marks its frames).
constexpr auto kGameFrameWait = std::chrono::seconds(1);

void PacedLoop() {
    SEngine& e = E();
    std::vector<f32> buf(size_t(e.settings.uBufferFrames) * 2);
    const bool toWav = e.settings.eSink == SINK_WAV;
    const auto period = std::chrono::nanoseconds(u64(e.settings.uBufferFrames) * 1000000000ull / e.settings.uSampleRate);
    // Without a device the sink is the only listener: while the game marks
    // its frames, it mixes at most about 50 ms (or one buffer) past the last
    // one, so a starved game thread finds the music where it left it instead
    // of a stretch of notes gone by unjudged.
    const u32 leash = std::max(e.settings.uBufferFrames, e.settings.uSampleRate / 20);
    u64 seen = e.uGameFrames.load();
    u32 ahead = 0;
    bool free = true;  // no game frame marked yet, or the game stopped marking
    auto next = std::chrono::steady_clock::now();
    while (!e.bStopPaced.load()) {
        const u64 frame = e.uGameFrames.load();
        if (frame != seen) {
            seen = frame;
            ahead = 0;
            free = false;
        } else if (!free && ahead + e.settings.uBufferFrames > leash) {
            std::unique_lock<std::mutex> wait(e.frameLock);
            const bool marked = e.frameCv.wait_for(wait, kGameFrameWait, [&] {
                return e.uGameFrames.load() != seen || e.bStopPaced.load();
            });
            if (!marked) free = true;
            next = std::chrono::steady_clock::now();
            continue;
        }
        Render(buf.data(), e.settings.uBufferFrames);
        if (toWav) WriteWav(e, buf.data(), e.settings.uBufferFrames);
        ahead += e.settings.uBufferFrames;
        next += period;
        // Held up for longer than a few buffers (a starved thread), it goes
        // on from now as a device would after an underrun: mixing the lost
        // time in one burst would make the music clock jump past notes.
        const auto now = std::chrono::steady_clock::now();
        if (now - next > 4 * period) next = now;
        std::this_thread::sleep_until(next);
    }
}

void StopPaced(SEngine& e) {
    {
        std::lock_guard<std::mutex> wait(e.frameLock);
        e.bStopPaced = true;
    }
    e.frameCv.notify_all();
    e.paced.join();
}

bool StartSdlAudio(SEngine& e) {
    if (SDL_WasInit(SDL_INIT_AUDIO)) return true;
    e.bSdlAudio = true;  // stopped again at Term, even when it failed to start
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

bool OpenDevice(SEngine& e) {
    if (!StartSdlAudio(e)) return false;
    SDL_AudioSpec want{}, have{};
    want.freq = int(e.settings.uSampleRate);
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = Uint16(e.settings.uBufferFrames);
    want.callback = SdlCallback;
    // Opened on the device thread while the game thread may read the ids.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device) return false;
    {
        std::lock_guard<std::recursive_mutex> hold(e.lock);
        e.uDevice = device;
    }
    SDL_PauseAudioDevice(device, 0);
    return true;
}

bool OpenCaptureDevice(SEngine& e) {
    if (!StartSdlAudio(e)) return false;
    if (SDL_GetNumAudioDevices(1) <= 0) return false;
    SDL_AudioSpec want{}, have{};
    want.freq = int(e.settings.uSampleRate);
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = SdlCapture;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (!device) return false;
    {
        std::lock_guard<std::recursive_mutex> hold(e.lock);
        e.uCaptureDevice = device;
    }
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void RegisterBankLocked(SEngine& e, std::unique_ptr<SBankRt> bank) {
    SBankRt& b = *bank;
    for (const SBankMedia& m : b.data.media) {
        SMediaRt& rt = b.media[m.uId];
        rt.uRate = m.uRate;
        rt.uChannels = m.uChannels;
        rt.samples.resize(m.samples.size());
        for (size_t i = 0; i < m.samples.size(); ++i) rt.samples[i] = f32(m.samples[i]) / 32768.0f;
    }
    for (const SBankSound& s : b.data.sounds) {
        SSoundRt& rt = e.sounds[s.uId];
        rt.def = s;
        rt.pMedia = s.uKind == SOURCE_MEDIA ? &b.media[s.uSource] : nullptr;
    }
    for (const SBankSwitch& s : b.data.switches) e.switches[s.uId] = &s;
    for (const SBankEvent& ev : b.data.events) e.events[ev.uId] = &ev;
    for (const SBankDialogue& d : b.data.dialogues) e.dialogues[d.uId] = &d;
    for (const SBankParam& p : b.data.params) e.params[p.uId] = p;
    const u32 id = b.data.uBankId;
    e.banks[id] = std::move(bank);
}

void StopAllLocked(SEngine& e) {
    for (SVoice& v : e.voices)
        if (v.bUsed) ReleaseVoice(e, v);
    for (SPlaying& p : e.playing) p = SPlaying();
}

}  // namespace

Result Init(const SInitSettings& settings, IIOHook* hook, IIOHook* bankHook) {
    SEngine& e = E();
    std::lock_guard<std::recursive_mutex> hold(e.lock);
    if (e.bInit) return RESULT_FAIL;
    if (settings.uSampleRate < 8000 || settings.uSampleRate > 192000 || settings.uBufferFrames < 16 ||
        settings.uBufferFrames > 8192)
        return RESULT_INVALID_PARAMETER;
    e.settings = settings;
    e.uGameFrames = 0;
    e.pHook = hook;
    e.pBankHook = bankHook ? bankHook : hook;
    e.mix.assign(size_t(settings.uBufferFrames) * 2, 0.0f);
    e.input.assign(settings.uBufferFrames, 0.0f);
    e.captureBlock.assign(settings.uBufferFrames, 0.0f);
    e.loopback.assign(settings.iLoopbackDelay >= 0 ? size_t(settings.iLoopbackDelay) + 2 * settings.uBufferFrames : 0, 0.0f);
    e.uRendered = e.uCaptured = 0;
    e.bWavFailed = false;
    if (settings.eSink == SINK_WAV && (!settings.pWavPath || !e.wav.Open(settings.pWavPath, settings.uSampleRate, 2)))
        return RESULT_FAIL;
    if (settings.pCaptureWav && !e.captureWav.Open(settings.pCaptureWav, settings.uSampleRate)) {
        LogError("capture file \"%s\" could not be read%s", settings.pCaptureWav, "");
        e.wav.Close();
        return RESULT_FAIL;
    }
    e.bInit = true;
    e.ioStreams.reserve(kMaxVoices);
    e.retired.reserve(2 * kMaxVoices);
    e.bStopIo = false;
    e.bIoRunning = true;
    int error = MakeThread(e.io, IoLoop);
    if (!error && (settings.eSink == SINK_PACED || (settings.eSink == SINK_WAV && settings.bPaced))) {
        e.bStopPaced = false;
        error = MakeThread(e.paced, PacedLoop);
    }
    if (error) {
        // Streams would never be read, or nothing would mix: no engine.
        LogError("its thread could not be created (%s)%s", std::strerror(error), "");
        e.bIoRunning = e.io.joinable();
        Term();
        return RESULT_FAIL;
    }
    return RESULT_SUCCESS;
}

void ReleaseThreadState() { SDL_TLSCleanup(); }

Result StartDevices() {
    SEngine& e = E();
    if (!e.bInit) return RESULT_FAIL;
    const SInitSettings& s = e.settings;
    // The caller goes on while the devices open; until then nothing is
    // mixed, as before a device's first callback.
    const auto open = [](bool capture, bool output) {
        // The sound system's libraries load after the GL driver's: the
        // loader would take them in turn, and the first frame waits for the
        // driver, not for the sound.
        DriverLoad::Wait();
        SEngine& en = E();
        if (capture) OpenCaptureDevice(en);
        if (output && !OpenDevice(en)) {
            {
                std::lock_guard<std::recursive_mutex> hold(en.lock);
                en.settings.eSink = SINK_PACED;
            }
            en.bStopPaced = false;
            if (const int error = MakeThread(en.paced, PacedLoop))
                LogError("no device, and the pacing thread could not be created (%s): the sound is not mixed%s",
                         std::strerror(error), "");
        }
    };
    int error = 0;
    bool capture = false, output = false;
    {
        std::lock_guard<std::mutex> opening(e.openerLock);
        if (e.opener.joinable()) return RESULT_SUCCESS;  // asked before
        capture = s.bCaptureDevice && !s.pCaptureWav && s.iLoopbackDelay < 0 && !e.uCaptureDevice;
        output = s.eSink == SINK_DEVICE && !e.uDevice;
        if (!capture && !output) return RESULT_SUCCESS;
        error = MakeThread(e.opener, [open, capture, output] {
            open(capture, output);
            ReleaseThreadState();
        });
    }
    if (error) {
        // Opened here instead, once the driver has loaded, and outside the
        // opener's lock: the open takes the engine's lock, which a failed
        // start holds while it waits for the opener.
        LogError("the devices' thread could not be created (%s); they open on this one%s", std::strerror(error), "");
        open(capture, output);
    }
    return RESULT_SUCCESS;
}

void WaitForDevices() {
    SEngine& e = E();
    // Any thread may ask; one joins.
    std::lock_guard<std::mutex> opening(e.openerLock);
    if (e.opener.joinable()) e.opener.join();
}

void Term() {
    SEngine& e = E();
    WaitForDevices();
    if (e.uDevice) SDL_CloseAudioDevice(e.uDevice);
    if (e.uCaptureDevice) SDL_CloseAudioDevice(e.uCaptureDevice);
    e.uDevice = e.uCaptureDevice = 0;
    if (e.bSdlAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    e.bSdlAudio = false;
    if (e.paced.joinable()) StopPaced(e);
    if (e.io.joinable()) {
        {
            std::lock_guard<std::mutex> io(e.ioLock);
            e.bStopIo = true;
        }
        e.ioCv.notify_all();
        e.io.join();
    }
    std::lock_guard<std::recursive_mutex> hold(e.lock);
    if (!e.bInit) return;
    StopAllLocked(e);
    e.uFinished = 0;
    e.objects.clear();
    e.sounds.clear();
    e.switches.clear();
    e.events.clear();
    e.dialogues.clear();
    e.params.clear();
    e.banks.clear();
    e.globalParams.clear();
    e.objectParams.clear();
    e.objectSwitches.clear();
    e.states.clear();
    e.pInputSamples = nullptr;
    e.pInputFormat = nullptr;
    e.pCaptureListener = nullptr;
    if (e.wav.IsOpen() && !e.wav.Close()) ReportWavFailure(e);
    e.captureWav.Close();
    e.bInit = false;
}

bool IsInitialized() { return E().bInit; }
bool HasWavFailed() { return E().bWavFailed.load(); }
u32 GetSampleRate() { return E().settings.uSampleRate; }
ESink GetSink() { return E().settings.eSink; }

Result RegisterGameObj(GameObjectId o) {
    SEngine& e = E();
    std::lock_guard<std::recursive_mutex> hold(e.lock);
    if (!e.bInit || o == kNoGameObject) return RESULT_FAIL;
    e.objects.insert(o);
    return RESULT_SUCCESS;
}

Result UnregisterGameObj(GameObjectId o) {
    SEngine& e = E();
    std::lock_guard<std::recursive_mutex> hold(e.lock);
    if (!e.objects.erase(o)) return RESULT_FAIL;
    for (u32 i = 0; i < kMaxPlaying; ++i)
        if (e.playing[i].uId && e.playing[i].uObject == o) {
            for (SVoice& v : e.voices)
                if (v.bUsed && v.uPlaying == i) ReleaseVoice(e, v);
            e.playing[i] = SPlaying();
        }
    for (auto it = e.objectParams.begin(); it != e.objectParams.end();)
        it = (it->first >> 32) == o ? e.objectParams.erase(it) : std::next(it);
    // Its switches go too: kept, they piled up over the objects of every
    // movie and song, and an object registered again took the last picks.
    for (auto it = e.objectSwitches.begin(); it != e.objectSwitches.end();)
        it = (it->first >> 32) == o ? e.objectSwitches.erase(it) : std::next(it);
    return RESULT_SUCCESS;
}

bool IsGameObjRegistered(GameObjectId o) {
    SEngine& e = E();
    std::lock_guard<std::recursive_mutex> hold(e.lock);
    return e.objects.count(o) != 0;
}

Result LoadBankMemory(const void* data, size_t size, const char* name, UniqueId& bankId) {
    SEngine& e = E();
    name = name ? name : "(memory)";
    auto bank = std::make_unique<SBankRt>();
    std::string why;
    if (!ReadBank(static_cast<const u8*>(data), size, bank->data, why)) {
        LogError("bank \"%s\" refused: %s", name, why.c_str());
        return RESULT_FAIL;
    }
    std::lock_guard<std::recursive_mutex> hold(e.lock);
    if (!e.bInit) return RESULT_FAIL;
    const SBankData& b = bank->data;
    // Ids already taken by a loaded bank refuse the whole bank.
    bool clash = e.banks.count(b.uBankId) != 0;
    for (const SBankSound& s : b.sounds) clash |= e.sounds.count(s.uId) || e.switches.count(s.uId);
    for (const SBankSwitch& s : b.switches) clash |= e.sounds.count(s.uId) || e.switches.count(s.uId);
    for (const SBankEvent& ev : b.events) clash |= e.events.count(ev.uId) || e.dialogues.count(ev.uId);
    for (const SBankDialogue& d : b.dialogues) clash |= e.events.count(d.uId) || e.dialogues.count(d.uId);
    for (const SBankParam& p : b.params) clash |= e.params.count(p.uId) != 0;
    if (clash) {
        LogError("bank \"%s\" refused: %s", name, "an id is already loaded");
        return RESULT_FAIL;
    }
    // Event targets may live in banks loaded before this one, but not in no bank at all.
    bankId = b.uBankId;
    RegisterBankLocked(e, std::move(bank));
    return RESULT_SUCCESS;
}

Result LoadBank(const char* fileName, UniqueId& bankId) {
    SEngine& e = E();
    if (!e.bInit || !e.pBankHook || !fileName) return RESULT_INVALID_PARAMETER;
    SFileDesc desc;
    bool sync = true;
    Result r = e.pBankHook->Open(fileName, OPEN_READ, desc, sync);
    if (r != RESULT_SUCCESS) {
        LogError("bank \"%s\" could not be opened%s", fileName, "");
        return RESULT_FAIL;
    }
    if (!sync) {
        r = e.pBankHook->Poll(desc, 0xFFFFFFFFu);
        if (r != RESULT_SUCCESS) {
            LogError("bank \"%s\" could not be opened%s", fileName, "");
            return RESULT_FAIL;
        }
    }
    std::vector<u8> bytes(size_t(std::max<i64>(desc.iFileSize, 0)));
    u64 at = 0;
    while (at < bytes.size()) {
        SIOTransfer t;
        t.pBuffer = bytes.data() + at;
        t.uOffset = at;
        t.uSize = u32(std::min<u64>(bytes.size() - at, 1u << 20));
        r = e.pBankHook->Read(desc, t);
        if (r == RESULT_PENDING) continue;
        if (r != RESULT_SUCCESS) break;
        e.pBankHook->Update(desc, t, 0xFFFFFFFFu);
        if (t.eState != SIOTransfer::DONE || !t.uTransferred) break;
        at += t.uTransferred;
    }
    e.pBankHook->Close(desc);
    if (at < bytes.size() || bytes.empty()) {
        LogError("bank \"%s\" could not be read%s", fileName, "");
        return RESULT_FAIL;
    }
    return LoadBankMemory(bytes.data(), bytes.size(), fileName, bankId);
}

Result UnloadBank(UniqueId bankId) {
    SEngine& e = E();
    std::lock_guard<std::recursive_mutex> hold(e.lock);
    auto it = e.banks.find(bankId);
    if (it == e.banks.end()) return RESULT_FAIL;
    // Voices of this bank stop first: they point into it.
    const SBankData& b = it->second->data;
    for (const SBankSound& s : b.sounds) {
        const SSoundRt* rt = &e.sounds[s.uId];
        for (SVoice& v : e.voices)
            if (v.bUsed && v.pSound == rt) ReleaseVoice(e, v);
        e.sounds.erase(s.uId);
    }
    for (SPlaying& p : e.playing)
        if (p.uId && !p.uVoices) p = SPlaying();
    for (const SBankSwitch& s : b.switches) e.switches.erase(s.uId);
    for (const SBankEvent& ev : b.events) e.events.erase(ev.uId);
    for (const SBankDialogue& d : b.dialogues) e.dialogues.erase(d.uId);
    for (const SBankParam& p : b.params) e.params.erase(p.uId);
    e.banks.erase(it);
    return RESULT_SUCCESS;
}

u32 GetLoadedBankCount() {
    std::lock_guard<std::recursive_mutex> hold(E().lock);
    return u32(E().banks.size());
}

bool HasEvent(UniqueId id) {
    std::lock_guard<std::recursive_mutex> hold(E().lock);
    return E().events.count(id) || E().dialogues.count(id);
}

PlayingId PostEvent(UniqueId eventId, GameObjectId obj, u32 flags, EventCallbackFn cb, void* cookie, u32 externalCount,
                    const SExternalSource* externals) {
    SEngine& e = E();
    std::lock_guard<std::recursive_mutex> hold(e.lock);
    if (!e.bInit || !e.objects.count(obj)) return 0;
    auto it = e.events.find(eventId);
    if (it == e.events.end()) return 0;
    // An event starts a few sounds: those are listed on the stack, so that
    // a sound played during a song allocates nothing.
    constexpr size_t kListed = 16;
    const SSoundRt* listed[kListed];
    size_t count = 0;
    std::vector<const SSoundRt*> more;
    for (const SBankAction& a : it->second->actions) {
        if (a.uKind == ACTION_SET_STATE) {
            e.states[a.uTarget] = a.uExtra;
        } else if (a.uKind == ACTION_STOP) {
            const SSoundRt* s = Resolve(e, a.uTarget, obj);
            for (SVoice& v : e.voices)
                if (v.bUsed && v.pSound == s && e.playing[v.uPlaying].uObject == obj) ReleaseVoice(e, v);
        } else if (const SSoundRt* s = Resolve(e, a.uTarget, obj)) {
            if (count < kListed && more.empty()) {
                listed[count++] = s;
            } else {
                if (more.empty()) more.assign(listed, listed + count);
                more.push_back(s);
            }
        }
    }
    const std::span<const SSoundRt* const> sounds =
        more.empty() ? std::span<const SSoundRt* const>(listed, count) : std::span<const SSoundRt* const>(more);
    if (sounds.empty()) {
        // Nothing to hear: the event still ran, and ends at once.
        PlayingId id = StartPlaying(e, eventId, obj, flags, cb, cookie, sounds, 0, nullptr);
        if (SPlaying* p = FindPlaying(e, id)) FinishPlaying(e, *p, true);
        return id;
    }
    return StartPlaying(e, eventId, obj, flags, cb, cookie, sounds, externalCount, externals);
}

PlayingId PostDialogueEvent(UniqueId eventId, const u32* args, u32 argCount, GameObjectId obj, u32 flags,
                            EventCallbackFn cb, void* cookie) {
    SEngine& e = E();
    std::lock_guard<std::recursive_mutex> hold(e.lock);
    if (!e.bInit || !e.objects.count(obj)) return 0;
    auto it = e.dialogues.find(eventId);
    if (it == e.dialogues.end() || argCount != it->second->uArgCount || (argCount && !args)) return 0;
    // First path whose every argument matches (0 in the path matches any).
    for (const SDialoguePath& p : it->second->paths) {
        bool match = true;
        for (u32 i = 0; i < argCount; ++i) match &= p.auArgs[i] == 0 || p.auArgs[i] == args[i];
        if (!match) continue;
        const SSoundRt* s = Resolve(e, p.uTarget, obj);
        if (!s) return 0;
        return StartPlaying(e, eventId, obj, flags, cb, cookie, std::span<const SSoundRt* const>(&s, 1), 0, nullptr);
    }
    return 0;
}

void StopPlayingId(PlayingId id) {
    SEngine& e = E();
    std::lock_guard<std::recursive_mutex> hold(e.lock);
    SPlaying* p = FindPlaying(e, id);
    if (!p) return;
    const u32 index = u32(p - e.playing);
    for (SVoice& v : e.voices)
        if (v.bUsed && v.uPlaying == index) ReleaseVoice(e, v);
    FinishPlaying(e, *p, true);
}

Result SetRTPCValue(UniqueId param, f32 value, GameObjectId obj, u32 rampMs, ECurve curve) {
    SEngine& e = E();
    std::lock_guard<std::recursive_mutex> hold(e.lock);
    if (!e.bInit || !std::isfinite(value)) return RESULT_INVALID_PARAMETER;
    if (obj != kNoGameObject && !e.objects.count(obj)) return RESULT_FAIL;
    if (auto p = e.params.find(param); p != e.params.end()) value = std::clamp(value, p->second.fMin, p->second.fMax);
    const f32 current = ParamValue(e, param, obj);
    SRamp& r = obj == kNoGameObject ? e.globalParams[param] : e.objectParams[ObjectKey(obj, param)];
    r.fFrom = current;
    r.fTo = value;
    r.uElapsed = 0;
    // Held at the longest the counter takes: cut to 32 bits, a ramp of a day
    // became one of a few frames.
    r.uDuration = u32(std::min<u64>(u64(rampMs) * e.settings.uSampleRate / 1000, ~u32(0)));
    r.eCurve = curve;
    r.fValue = r.uDuration ? current : value;
    return RESULT_SUCCESS;
}

Result GetRTPCValue(UniqueId param, GameObjectId obj, f32& value) {
    SEngine& e = E();
    std::lock_guard<std::recursive_mutex> hold(e.lock);
    if (!e.bInit) return RESULT_FAIL;
    value = ParamValue(e, param, obj);
    return RESULT_SUCCESS;
}

Result SetSwitch(UniqueId group, UniqueId state, GameObjectId obj) {
    SEngine& e = E();
    std::lock_guard<std::recursive_mutex> hold(e.lock);
    if (!e.bInit || !e.objects.count(obj)) return RESULT_FAIL;
    e.objectSwitches[ObjectKey(obj, group)] = state;
    return RESULT_SUCCESS;
}

Result SetState(UniqueId group, UniqueId state) {
    SEngine& e = E();
    std::lock_guard<std::recursive_mutex> hold(e.lock);
    if (!e.bInit) return RESULT_FAIL;
    e.states[group] = state;
    return RESULT_SUCCESS;
}

UniqueId GetState(UniqueId group) {
    SEngine& e = E();
    std::lock_guard<std::recursive_mutex> hold(e.lock);
    auto it = e.states.find(group);
    return it == e.states.end() ? 0 : it->second;
}

void SetAudioInputCallbacks(AudioInputSamplesFn samples, AudioInputFormatFn format) {
    SEngine& e = E();
    std::lock_guard<std::recursive_mutex> hold(e.lock);
    e.pInputSamples = samples;
    e.pInputFormat = format;
}

Result GetPlayingStatus(PlayingId id, SPlayingStatus& out) {
    SEngine& e = E();
    std::lock_guard<std::recursive_mutex> hold(e.lock);
    out = SPlayingStatus();
    out.uRendered = e.uRendered;
    SPlaying* p = FindPlaying(e, id);
    if (!p) {
        out.bEnded = id != 0 && id < e.uNextPlaying;
        return id ? RESULT_SUCCESS : RESULT_FAIL;
    }
    out.bActive = true;
    out.bEnded = p->bHeldAtEnd;
    out.bPaused = p->bPaused;
    out.bStarving = p->bStarving;
    out.bFailed = p->bFailed;
    out.bBuffered = p->uStreams > 0;
    for (u32 s = 0; s < p->uStreams; ++s) {
        out.bBuffered &= p->apStreams[s]->IsBuffered();
        out.bFailed |= p->apStreams[s]->IsFailed();
    }
    // The position, the length and the rate all count the clock's frames.
    out.uLength = LengthOf(*p);
    out.uSourceRate = RateOf(*p);
    // Playing out, a stream whose reads run behind is still buffered until
    // it starves: else the music's readers would stand while it plays on.
    if (p->bOutputStarted && !p->bStarving && !out.bFailed) out.bBuffered = true;
    out.uPosition = p->uClockQ16 >> 16;
    return RESULT_SUCCESS;
}

Result PausePlayingId(PlayingId id) {
    SEngine& e = E();
    std::lock_guard<std::recursive_mutex> hold(e.lock);
    SPlaying* p = FindPlaying(e, id);
    if (!p) return RESULT_FAIL;
    p->bPaused = true;
    return RESULT_SUCCESS;
}

Result ResumePlayingId(PlayingId id) {
    SEngine& e = E();
    std::lock_guard<std::recursive_mutex> hold(e.lock);
    SPlaying* p = FindPlaying(e, id);
    if (!p) return RESULT_FAIL;
    p->bPaused = false;
    return RESULT_SUCCESS;
}

Result SeekPlayingId(PlayingId id, u64 frame) {
    SEngine& e = E();
    std::lock_guard<std::recursive_mutex> hold(e.lock);
    SPlaying* p = FindPlaying(e, id);
    if (!p || !p->uStreams) return RESULT_FAIL;
    const u64 length = LengthOf(*p);
    if (length && frame > length) return RESULT_INVALID_PARAMETER;
    for (u32 s = 0; s < p->uStreams; ++s) p->apStreams[s]->Seek(frame, RateOf(*p));
    p->uClockQ16 = p->uStreamQ16 = frame << 16;
    p->uStepCarry = 0;
    p->bOutputStarted = false;  // waits for the buffers again
    p->bHeldAtEnd = false;
    // A seek of either side of a follower takes both from where they stand.
    if (SPlaying* l = FindPlaying(e, p->uLeader)) {
        p->uAnchorQ16 = p->uClockQ16;
        p->uLeaderAnchorQ16 = l->uClockQ16;
    }
    for (SPlaying& f : e.playing)
        if (f.uId && f.uLeader == id) {
            f.uAnchorQ16 = f.uClockQ16;
            f.uLeaderAnchorQ16 = p->uClockQ16;
        }
    return RESULT_SUCCESS;
}

Result SeekPlayingIdWith(PlayingId id, u64 frame, u64 leaderFrame) {
    SEngine& e = E();
    std::lock_guard<std::recursive_mutex> hold(e.lock);
    SPlaying* p = FindPlaying(e, id);
    SPlaying* l = p ? FindPlaying(e, p->uLeader) : nullptr;
    if (!l) return SeekPlayingId(id, frame);
    // Read from where the pair stands now: frame plus what the leader has
    // played past leaderFrame.
    p->uAnchorQ16 = frame << 16;
    p->uLeaderAnchorQ16 = leaderFrame << 16;
    const u64 at = FollowerTarget(*p, *l, l->uClockQ16) >> 16;
    const Result r = SeekPlayingId(id, at);
    if (r == RESULT_SUCCESS) {
        p->uAnchorQ16 = frame << 16;
        p->uLeaderAnchorQ16 = leaderFrame << 16;
    }
    return r;
}

Result FollowPlayingId(PlayingId id, PlayingId leader) {
    SEngine& e = E();
    std::lock_guard<std::recursive_mutex> hold(e.lock);
    SPlaying* p = FindPlaying(e, id);
    if (!p) return RESULT_FAIL;
    if (!leader) {
        p->uLeader = 0;
        return RESULT_SUCCESS;
    }
    SPlaying* l = FindPlaying(e, leader);
    if (!l) return RESULT_FAIL;
    // One level only: a leader follows nobody, a follower leads nobody.
    if (leader == id || l->uLeader) return RESULT_INVALID_PARAMETER;
    for (const SPlaying& f : e.playing)
        if (f.uId && f.uLeader == id) return RESULT_INVALID_PARAMETER;
    p->uLeader = leader;
    p->uAnchorQ16 = p->uClockQ16;
    p->uLeaderAnchorQ16 = l->uClockQ16;
    return RESULT_SUCCESS;
}

Result SetPlayingTempo(PlayingId id, f32 tempo) {
    SEngine& e = E();
    std::lock_guard<std::recursive_mutex> hold(e.lock);
    SPlaying* p = FindPlaying(e, id);
    if (!p || !p->uStreams || !(tempo >= 0.25f && tempo <= 4.0f)) return RESULT_INVALID_PARAMETER;
    if (tempo == p->fTempo) return RESULT_SUCCESS;
    p->fTempo = tempo;
    // What the streams hold was made at the old tempo (and the stretcher
    // holds input it has not given out): they read again from where the
    // output stands, or the clock, moving at the new tempo, and what is
    // heard would part.
    const u64 at = p->uStreamQ16 >> 16;
    for (u32 s = 0; s < p->uStreams; ++s) {
        p->apStreams[s]->SetTempo(tempo);
        p->apStreams[s]->Seek(at, RateOf(*p));
    }
    p->uStreamQ16 = at << 16;
    p->uStepCarry = 0;
    if (!p->uLeader) p->uClockQ16 = p->uStreamQ16;
    return RESULT_SUCCESS;
}

u32 GetActiveVoiceCount() {
    SEngine& e = E();
    std::lock_guard<std::recursive_mutex> hold(e.lock);
    u32 n = 0;
    for (const SVoice& v : e.voices) n += v.bUsed;
    return n;
}

void RenderFrames(f32* out, u32 frames) { Render(out, frames); }

void Step(u32 frames) {
    SEngine& e = E();
    if (e.paced.joinable()) return;  // the sink's own thread renders
    u32 at = 0;
    while (at < frames) {
        const u32 n = std::min(frames - at, u32(e.mix.size() / 2));
        if (!n) return;
        Render(e.mix.data(), n);
        if (e.settings.eSink == SINK_WAV) WriteWav(e, e.mix.data(), n);
        at += n;
    }
}

void MarkGameFrame() {
    SEngine& e = E();
    {
        std::lock_guard<std::mutex> wait(e.frameLock);
        e.uGameFrames.fetch_add(1);
    }
    e.frameCv.notify_one();
}

void PumpStreams(u32 waitMs) {
    SEngine& e = E();
    std::lock_guard<std::recursive_mutex> hold(e.lock);
    for (SPlaying& p : e.playing)
        if (p.uId)
            for (u32 s = 0; s < p.uStreams; ++s) p.apStreams[s]->Pump(waitMs, CStream::kRingFrames);
}

u64 GetRenderedFrames() {
    SEngine& e = E();
    std::lock_guard<std::recursive_mutex> hold(e.lock);  // a sink's thread may be rendering
    return e.uRendered;
}

void SetCaptureListener(CaptureListenerFn listener, void* cookie) {
    SEngine& e = E();
    std::lock_guard<std::recursive_mutex> hold(e.lock);
    e.pCaptureListener = listener;
    e.pCaptureCookie = cookie;
}

bool HasCaptureSource() {
    SEngine& e = E();
    // The answer names a capture device only once its opening has ended.
    WaitForDevices();
    std::lock_guard<std::recursive_mutex> hold(e.lock);
    return e.bInit && (e.uCaptureDevice || e.captureWav.IsOpen() || e.settings.iLoopbackDelay >= 0);
}

u64 GetPlayingStartFrame(PlayingId id) {
    SEngine& e = E();
    std::lock_guard<std::recursive_mutex> hold(e.lock);
    if (SPlaying* p = FindPlaying(e, id)) return p->uStartFrame;
    for (const auto& past : e.past)
        if (id && past.uId == id) return past.uFrame;
    return ~u64(0);
}

}  // namespace Snd
