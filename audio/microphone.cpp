/*
 * Passes mono samples from the sound engine's capture to registered listeners, and keeps the
 * newest of them in a ring that a reader drains. A single peripheral is held in a global behind
 * its own lock. Feed walks the listeners under the peripheral's lock, and CVocalCapture then
 * copies the block under its own lock, the same one Read takes. A capture has to be opened on a
 * port before Start registers it; Stop, or Close through it, takes it off the list again.
 */
#include "audio/microphone.h"

#include "input/input_manager.h"
#include "platform/sound/sound_engine.h"

#include <algorithm>

namespace {
CMicrophonePeripheral* s_microphone = nullptr;
CMutex s_microphoneLock;
}  // namespace

CMicrophonePeripheral::CMicrophonePeripheral(u32 port) : CMicrophoneTemplate(InputType::kMicrophone, port), m_uPort(port) {}

CMicrophonePeripheral::~CMicrophonePeripheral() = default;

u32 CMicrophonePeripheral::GetStateWord() {
    CScopedLock hold(m_lock);
    // Capturing means that at least one listener is registered, not that samples are arriving.
    return (IsConnected() ? STATE_CONNECTED : 0u) | (m_listeners.empty() ? 0u : STATE_CAPTURING);
}

bool CMicrophonePeripheral::AddListener(ISampleListener* l) {
    CScopedLock hold(m_lock);
    // A listener registered twice would get every block twice, so null and duplicates are refused.
    if (!l || std::find(m_listeners.begin(), m_listeners.end(), l) != m_listeners.end()) return false;
    m_listeners.push_back(l);
    return true;
}

void CMicrophonePeripheral::RemoveListener(ISampleListener* l) {
    CScopedLock hold(m_lock);
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), l), m_listeners.end());
}

void CMicrophonePeripheral::Feed(const f32* mono, u32 frames, u64 firstFrame) {
    CScopedLock hold(m_lock);
    // The end of the latest block, not a running sum: 480 frames starting at 9600 give 10080, even
    // if earlier blocks were missed.
    m_uFrames = firstFrame + frames;
    for (ISampleListener* l : m_listeners) l->OnSamples(mono, frames, firstFrame);
}

u64 CMicrophonePeripheral::GetFramesSeen() {
    CScopedLock hold(m_lock);
    return m_uFrames;
}

CMicrophonePeripheral* CMicrophonePeripheral::Get() {
    CScopedLock hold(s_microphoneLock);
    return s_microphone;
}

void CMicrophonePeripheral::Create(u32 port) {
    // Asked before the lock: the mixer takes the engine's lock, then this one.
    const bool source = Snd::HasCaptureSource();
    CScopedLock hold(s_microphoneLock);
    if (s_microphone || !InputManager::Get() || !source) return;
    s_microphone = new CMicrophonePeripheral(port);
    s_microphone->SetConnected();
}

void CMicrophonePeripheral::Destroy() {
    CScopedLock hold(s_microphoneLock);
    delete s_microphone;
    s_microphone = nullptr;
}

// ---- vocal capture ----------------------------------------------------------

CMicrophonePeripheral* CVocalCapture::Find() const {
    InputManager* m = InputManager::Get();
    if (!m || m_iPort < 0) return nullptr;
    CHWPeripheral* p = m->FindPeripheral(&InputType::kMicrophone, u32(m_iPort));
    // Only the layer's own microphone carries samples.
    return p && p == CMicrophonePeripheral::Get() ? static_cast<CMicrophonePeripheral*>(p) : nullptr;
}

u32 CVocalCapture::Open(u32 object, u32 clientId, i32 port) {
    Close();
    m_iPort = port;
    CMicrophonePeripheral* mic = Find();
    if (!mic) {
        m_iPort = -1;
        return 0;
    }
    m_uObject = object;
    m_uClient = clientId;
    // A snapshot taken before this capture registers itself; GetStateWord does not follow later
    // changes.
    m_uState = mic->GetStateWord();
    m_bOpen = true;
    return 1;
}

bool CVocalCapture::Start() {
    if (!m_bOpen || m_bRunning) return false;
    CMicrophonePeripheral* mic = Find();
    if (!mic || !mic->AddListener(this)) return false;
    m_bRunning = true;
    return true;
}

void CVocalCapture::Stop() {
    if (!m_bRunning) return;
    // Taken from Get, not Find, so removal does not depend on the input manager still knowing the
    // port.
    if (CMicrophonePeripheral* mic = CMicrophonePeripheral::Get()) mic->RemoveListener(this);
    m_bRunning = false;
}

void CVocalCapture::Close() {
    Stop();
    m_bOpen = false;
    m_uState = 0;
    m_iPort = -1;
}

bool CVocalCapture::IsDevicePresent() const { return Find() != nullptr; }

void CVocalCapture::OnSamples(const f32* mono, u32 frames, u64) {
    CScopedLock hold(m_lock);
    for (u32 i = 0; i < frames; ++i) {
        // A full ring drops its oldest sample: with read 10 and count 4096, read becomes 11 and
        // the new sample lands in slot (11 + 4095) % 4096 = 10.
        if (m_uCount == kRingSamples) {
            m_uRead = (m_uRead + 1) % kRingSamples;
            --m_uCount;
        }
        m_afRing[(m_uRead + m_uCount) % kRingSamples] = mono[i];
        ++m_uCount;
    }
}

u32 CVocalCapture::Read(f32* out, u32 max) {
    CScopedLock hold(m_lock);
    const u32 n = std::min(max, m_uCount);
    for (u32 i = 0; i < n; ++i) out[i] = m_afRing[(m_uRead + i) % kRingSamples];
    m_uRead = (m_uRead + n) % kRingSamples;
    m_uCount -= n;
    return n;
}
