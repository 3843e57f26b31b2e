#include "game/rules/singing_microphone.h"

#include "game/config/game_config.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/session/players.h"
#include "input/input_manager.h"
#include "input/singing/singing_analyser.h"
#include "platform/sound/sound_engine.h"

// The play-and-flow unit registers both gameponents (game/types/play_flow_unit.cpp).

bool IsCyberSingMode() {
    const CGameConfig* config = GameConfig::Get();
    return config && config->CyberSingMode != 0;
}

// ---------------------------------------------------------------- microphone

namespace {

// The microphone port of a vocalist, or -1 (not a vocalist, or no
// microphone component).
i32 VocalistPort(CPlayer* player) {
    // No player, no vocals role and no microphone data all give -1, which OnPlayerActivated takes
    // as nothing to open.
    if (!player) return -1;
    const CPlayerDataRoles* roles = player->Find<CPlayerDataRoles>();
    if (!roles || !roles->HasRole(kRoleVocals)) return -1;
    const CPlayerDataMicrophone* mic = player->Find<CPlayerDataMicrophone>();
    return mic ? mic->m_iMicrophoneIndex : -1;
}

bool IsVocalist(CPlayer* player) {
    // Asks for the role alone, so a vocalist without microphone data still closes the capture when
    // deactivated.
    const CPlayerDataRoles* roles = player ? player->Find<CPlayerDataRoles>() : nullptr;
    return roles && roles->HasRole(kRoleVocals);
}

CPlayer* PayloadPlayer(u32 kind, uptr payload) {
    const auto* e = PayloadAs<CEventDataPlayer>(kind, payload);
    if (!e) return nullptr;
    // The player in the payload wins; the index is looked up only when that pointer is null.
    if (e->m_pPlayer) return e->m_pPlayer;
    CGamePlayers* players = CGamePlayers::Get();
    return players ? players->GetPlayerAtIndex(e->m_iPlayerIndex) : nullptr;
}

void PostEmpty(const char* name) {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName(name), SEventArg());
}

}  // namespace

CGameponentMic::CGameponentMic()
    : m_pAnalyser(std::make_unique<CSingingAnalyser>()), m_pCapture(std::make_unique<CVocalCapture>()) {}

CGameponentMic::~CGameponentMic() {
    Subscribe(false);
    m_pCapture.reset();
    m_pAnalyser.reset();
}

bool CGameponentMic::Subscribe(bool on) {
    EventManager& events = EventManager::Instance();
    // Asking for the state already held does nothing, so the destructor does not unsubscribe a
    // second time after Shutdown.
    if (!events.IsInitialised() || on == m_bSubscribed) return false;
    const struct {
        const char* name;
        void (CGameponentMic::*fn)(u32, u32, u32, uptr);
    } table[] = {
        {MicEvents::kPlayerActivated, &CGameponentMic::OnPlayerActivated},
        {MicEvents::kPlayerDeactivated, &CGameponentMic::OnPlayerDeactivated},
        {MicEvents::kStartRequested, &CGameponentMic::OnStartConnectedMics},
        {MicEvents::kStopRequested, &CGameponentMic::OnStopConnectedMics},
    };
    // Unsubscribing builds the delegate anew from the same name and method, so both directions
    // have to use this one table.
    for (const auto& e : table) {
        if (on)
            events.Subscribe(e.name, EventDelegate(this, e.fn));
        else
            events.Unsubscribe(e.name, EventDelegate(this, e.fn));
    }
    m_bSubscribed = on;
    return true;
}

u32 CGameponentMic::Initialise(IAllocPool* heap) {
    // Switched off beside the stand-in singer; its handlers still work.
    if (IsCyberSingMode()) SetEnabled(false);
    const u32 base = CGameModeGameponentBase::Initialise(heap);
    m_analysis.SetPublishName(MicEvents::kPublishMic);
    m_microphone.SetPublishName(MicEvents::kPublishInfo);
    if (base == 0) {
        m_pOutput->Add(&m_analysis);
        m_pOutput->Add(&m_microphone);
    }
    Subscribe(true);
    return base;
}

void CGameponentMic::StopAndClose() {
    // A capture that is not open is left alone, so shutdown, deactivation and a stop request may
    // follow each other in any order.
    if (!m_pCapture->IsOpen()) return;
    if (m_pCapture->IsRunning()) m_pCapture->Stop();
    m_pCapture->Close();
}

u32 CGameponentMic::Shutdown() {
    Subscribe(false);
    StopAndClose();
    return CGameModeGameponentBase::Shutdown();
}

u32 CGameponentMic::Update(f32) {
    // The analyser's step: what the capture gathered since the last frame.
    CSingingAnalyser& a = *m_pAnalyser;
    CVocalCapture& c = *m_pCapture;
    // Falls back to 48000 when the sound engine is not up or reports 0, so the analyser is not
    // given a rate of 0.
    const u32 rate = Snd::IsInitialized() && Snd::GetSampleRate() ? Snd::GetSampleRate() : 48000u;
    // Reads blocks of at most 1024 samples until nothing is left, so the analyser's update below
    // sees all the sound gathered so far.
    for (u32 n; (n = c.Read(m_afBlock, kBlock)) != 0;) a.AddSamples(m_afBlock, n, rate);
    a.Update();
    // A microphone unplugged while the capture ran took the capture's
    // listener with it: stopped, the capture starts on the next one.
    if (c.IsRunning() && !c.IsDevicePresent()) c.Stop();
    // A standing start request opens port 0 whenever the capture is closed. Starting is a separate
    // step, so an open capture without a device waits and starts in the first update that finds
    // one.
    if (m_bStartConnected && !c.IsOpen()) c.Open(kCaptureBuffer, CVocalCapture::kClientId, 0);
    if (c.IsOpen() && c.IsDevicePresent() && !c.IsRunning()) c.Start();
    // The newest result, field by field.
    if (!m_analysis.m_uCount) m_analysis.Append(CSingerSingingAnalysisData());
    CSingerSingingAnalysisData& s = m_analysis.m_aSingers[0];
    s.m_fHarmonicRichness = a.richnessValue;
    s.m_iDetection = i32(a.voicingState);
    s.m_note = a.note;
    s.m_uRap = a.rapDetected;
    CheckMicConnection();
    return 0;
}

void CGameponentMic::CheckMicConnection() {
    // Read before the byte is overwritten, since events mark changes only: 0 to 1 posts
    // kConnected, 1 to 0 posts kDisconnected, 1 to 1 posts nothing.
    const bool before = m_microphone.m_auBytes[CGameponentMicMicrophoneData::kConnected] != 0;
    m_microphone.m_auBytes[CGameponentMicMicrophoneData::kCaptureOpen] = m_pCapture->IsOpen() ? 1 : 0;
    bool connected = true;
    if (!IsCyberSingMode()) {
        InputManager* input = InputManager::Get();
        CHWPeripheral* p = input ? input->FindPeripheral(&InputType::kMicrophone, 0) : nullptr;
        CMicrophonePeripheral* mic = CMicrophonePeripheral::Get();
        connected = p && p == mic && mic->GetStateWord() != 0;
    }
    m_microphone.m_auBytes[CGameponentMicMicrophoneData::kConnected] = connected ? 1 : 0;
    if (connected && !before) PostEmpty(MicEvents::kConnected);
    if (!connected && before) PostEmpty(MicEvents::kDisconnected);
}

void CGameponentMic::OnPlayerActivated(u32, u32 kind, u32, uptr payload) {
    const i32 port = VocalistPort(PayloadPlayer(kind, payload));
    if (port < 0) return;
    // With a state word of 0 the capture stays open but idle, and Update starts it once the device
    // is present.
    if (m_pCapture->Open(kCaptureBuffer, CVocalCapture::kClientId, port) && m_pCapture->GetStateWord() != 0)
        m_pCapture->Start();
}

void CGameponentMic::OnPlayerDeactivated(u32, u32 kind, u32, uptr payload) {
    if (IsVocalist(PayloadPlayer(kind, payload))) StopAndClose();
}

// Only notes the request; the next Update opens the capture.
void CGameponentMic::OnStartConnectedMics(u32, u32, u32, uptr) { m_bStartConnected = true; }

void CGameponentMic::OnStopConnectedMics(u32, u32, u32, uptr) {
    StopAndClose();
    // Were the flag left set, the next Update would open the capture again.
    m_bStartConnected = false;
}

// ---------------------------------------------------------------- stand-in

u32 CGameponentCyberSing::Initialise(IAllocPool* heap) {
    // Outside this mode the base is not initialised and no stream is added, yet the result is 0,
    // as on success.
    if (!IsCyberSingMode()) {
        SetEnabled(false);
        return 0;
    }
    const u32 base = CGameModeGameponentBase::Initialise(heap);
    m_analysis.SetPublishName(MicEvents::kPublishCyberSing);
    if (base == 0) m_pOutput->Add(&m_analysis);
    return base;
}
