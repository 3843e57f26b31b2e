#pragma once
// The microphone as an input peripheral, fed by the sound engine's capture
// (a device, or the WAV feeder), and the vocal capture that listens to it.
#include "core/thread/lock.h"
#include "input/peripheral.h"

#include <vector>

class CMicrophonePeripheral final : public CMicrophoneTemplate {
public:
    class ISampleListener {
    public:
        virtual ~ISampleListener() = default;
        virtual void OnSamples(const f32* mono, u32 frames, u64 firstFrame) = 0;
    };
    enum : u32 { STATE_CONNECTED = 0x1, STATE_CAPTURING = 0x2 };

    explicit CMicrophonePeripheral(u32 port);
    ~CMicrophonePeripheral() override;
    void Update(f32) override {}

    u32 GetStateWord();
    u32 GetPort() const { return m_uPort; }
    bool AddListener(ISampleListener* l);
    void RemoveListener(ISampleListener* l);
    void Feed(const f32* mono, u32 frames, u64 firstFrame);
    u64 GetFramesSeen();

    // The one the audio layer made, or null.
    static CMicrophonePeripheral* Get();
    static void Create(u32 port);
    static void Destroy();

private:
    u32 m_uPort;
    CMutex m_lock;
    std::vector<ISampleListener*> m_listeners;
    u64 m_uFrames = 0;
};

// The vocal analyser's capture of one microphone port.
class CVocalCapture : public CMicrophonePeripheral::ISampleListener {
public:
    static constexpr u32 kClientId = 0xD58B8C82u;
    static constexpr u32 kRingSamples = 4096;

    ~CVocalCapture() override { Close(); }
    // 1 when the port has a microphone (the capture is then open), else 0.
    u32 Open(u32 object, u32 clientId, i32 port);
    bool Start();
    void Stop();
    void Close();
    bool IsDevicePresent() const;
    bool IsOpen() const { return m_bOpen; }
    bool IsRunning() const { return m_bRunning; }
    u32 GetStateWord() const { return m_uState; }
    i32 GetPort() const { return m_iPort; }
    // The oldest samples captured, at most max; answers how many.
    u32 Read(f32* out, u32 max);

    void OnSamples(const f32* mono, u32 frames, u64 firstFrame) override;

private:
    CMicrophonePeripheral* Find() const;

    bool m_bOpen = false;
    bool m_bRunning = false;
    u32 m_uObject = 0, m_uClient = 0, m_uState = 0;
    i32 m_iPort = -1;
    CMutex m_lock;
    f32 m_afRing[kRingSamples] = {};
    u32 m_uRead = 0, m_uCount = 0;
};
