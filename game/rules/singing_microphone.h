#pragma once
// The microphone gameponent owns the vocal capture (audio/microphone.h) and
// the singing analyser: it opens the capture on an activated vocalist's microphone
// port, runs the analyser every frame, publishes its newest result as the
// singing analysis and the connection state as microphone information, and
// posts "EVENT_MIC_CONNECTED" / "EVENT_MIC_DISCONNECTED" on each change.
// The stand-in singer replaces it when "CyberSingMode" is non-zero.
#include "audio/microphone.h"
#include "game/rules/singing_records.h"
#include "game/session/game_mode_base.h"
#include "game/session/song_states.h"

#include <memory>

class CSingingAnalyser;

namespace MicEvents {
constexpr const char* kPublishMic = "EVENT_GAMEPONENT_DATA_PUBLISH_MIC";
constexpr const char* kPublishInfo = "EVENT_GAMEPONENT_DATA_PUBLISH_MICROPHONE_INFO";
constexpr const char* kPublishCyberSing = "EVENT_GAMEPONENT_DATA_PUBLISH_CYBERSING";
constexpr const char* kConnected = "EVENT_MIC_CONNECTED";
constexpr const char* kDisconnected = "EVENT_MIC_DISCONNECTED";
constexpr const char* kPlayerActivated = "EVENT_PLAYER_ACTIVATED";
constexpr const char* kPlayerDeactivated = "EVENT_PLAYER_DEACTIVATED";
constexpr const char* kStartRequested = "EVENT_START_CONNECTED_MICS_REQUESTED";
constexpr const char* kStopRequested = "EVENT_STOP_CONNECTED_MICS_REQUESTED";
}  // namespace MicEvents

// Whether the game configuration's "CyberSingMode" is set (0 without one).
bool IsCyberSingMode();

class CGameponentMic : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentMic)
public:
    CGameponentMic();
    ~CGameponentMic() override;
    CGameponentMic(const CGameponentMic&) = delete;
    CGameponentMic& operator=(const CGameponentMic&) = delete;

    u32 Initialise(IAllocPool* heap) override;
    u32 Shutdown() override;
    u32 Update(f32 frameTime) override;
    u32 GetInputStreamSize() const override { return 1; }
    u32 GetOutputStreamSize() const override { return 2; }

    void CheckMicConnection();
    void OnPlayerActivated(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnPlayerDeactivated(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnStartConnectedMics(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnStopConnectedMics(u32 context, u32 kind, u32 reserved, uptr payload);

    CGameponentSingingAnalysisData& GetAnalysisOutput() { return m_analysis; }
    CGameponentMicMicrophoneData& GetMicrophoneOutput() { return m_microphone; }
    static constexpr u32 kCaptureBuffer = 2000;
    static constexpr u32 kBlock = 1024;
    CVocalCapture& GetCapture() { return *m_pCapture; }
    CSingingAnalyser& GetAnalyser() { return *m_pAnalyser; }
    bool IsStartRequested() const { return m_bStartConnected; }

private:
    void StopAndClose();
    bool Subscribe(bool on);

    CGameponentSingingAnalysisData m_analysis;
    CGameponentMicMicrophoneData m_microphone;
    std::unique_ptr<CSingingAnalyser> m_pAnalyser;
    std::unique_ptr<CVocalCapture> m_pCapture;
    bool m_bStartConnected = false;
    bool m_bSubscribed = false;
    f32 m_afBlock[kBlock] = {};
};

// Stands in for the microphone: its analysis keeps the initial sample
// (no detection).
class CGameponentCyberSing : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentCyberSing)
public:
    u32 Initialise(IAllocPool* heap) override;
    u32 Update(f32) override { return 0; }
    u32 GetInputStreamSize() const override { return 1; }
    u32 GetOutputStreamSize() const override { return 1; }
    CGameponentSingingAnalysisData& GetOutput() { return m_analysis; }

private:
    CGameponentSingingAnalysisData m_analysis;
};
