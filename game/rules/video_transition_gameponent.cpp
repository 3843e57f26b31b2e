/*
 * Drives a set-list transition controller from game commands while a mode runs. Activation creates
 * the controller, but only with videos on, so the later steps test for it before touching it.
 * Commands reach Execute by two routes: the queue drained in Update, and an event that runs at
 * once. PublishOutputData then hands out the controller behind a counted reference with the
 * current timeline and its progress, and Shutdown or destruction drops both references held here.
 */
#include "game/rules/video_transition_gameponent.h"

#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/rules/hud_access.h"
#include "game/services/game_data.h"
#include "game/session/game_types.h"
#include "video/video_manager.h"
#include "video/video_transition.h"

#include <cstring>

namespace {

// The "QBTV" row of the game-type table.
constexpr i32 kChannelGameType = 1;

// Missing game data counts as videos off.
bool VideosEnabled() {
    const CGameData* data = CGameData::Get();
    return data && data->AreVideosEnabled();
}

// Reads the word's bits as a float rather than converting the number: 0x3F800000 gives 1.0. The
// copy avoids type punning through a pointer.
f32 FloatOf(u32 bits) {
    f32 value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

// Without a shared video manager both sources stay null. A null name becomes an empty one, which
// Execute later replaces with kDefaultSetlist.
SVideoTransitionSetup SVideoTransitionSetup::FromSharedVideos(const char* setlistName) {
    SVideoTransitionSetup setup;
    if (Pointer<CVideoManager> videos = CVideoManager::GetShared()) {
        setup.m_pVideoSourceA = videos->GetVideoObject(3);
        setup.m_pVideoSourceB = videos->GetVideoObject(1);
    }
    setup.m_szSetlistName.Assign(setlistName ? setlistName : "");
    return setup;
}

CVideoTransitionControllerRef::CVideoTransitionControllerRef(std::unique_ptr<CSetlistTransitionController> controller)
    : m_pController(std::move(controller)) {}

// Defined here because the header only forward-declares the controller, and unique_ptr needs the
// complete type to delete it.
CVideoTransitionControllerRef::~CVideoTransitionControllerRef() = default;

CGameponentVideoTransition::CGameponentVideoTransition() { Subscribe(true); }

CGameponentVideoTransition::CGameponentVideoTransition(const SVideoTransitionSetup& setup)
    : m_pVideoSourceA(setup.m_pVideoSourceA), m_pVideoSourceB(setup.m_pVideoSourceB) {
    m_szSetlistName.Assign(setup.m_szSetlistName.c_str());
    Subscribe(true);
}

CGameponentVideoTransition::~CGameponentVideoTransition() {
    // Unsubscribing comes first, so no immediate command can reach a half-dismantled object.
    Subscribe(false);
    m_HudToGame.Reset();
    m_Transition.m_pOutput = nullptr;
    m_Commands.Reset();
    m_pController = nullptr;
    m_pVideoSourceA = nullptr;
    m_pVideoSourceB = nullptr;
}

void CGameponentVideoTransition::Subscribe(bool on) {
    EventManager& events = EventManager::Instance();
    // Repeated calls change nothing, so a handler is neither added nor removed twice. While the
    // event manager is down the flag keeps its value, and a later call can still subscribe.
    if (on == m_bSubscribed || !events.IsInitialised()) return;
    const EventDelegate handler(this, &CGameponentVideoTransition::OnImmediateCommand);
    if (on)
        m_bSubscribed = events.Subscribe(kImmediateCommanded, handler);
    else {
        events.Unsubscribe(kImmediateCommanded, handler);
        m_bSubscribed = false;
    }
}

Pointer<CRenderObject> CGameponentVideoTransition::AcquireRenderObject(IAllocPool* heap) {
    return RenderObjectCache::Acquire(kRenderObjectName, heap);
}

u32 CGameponentVideoTransition::Initialise(IAllocPool* heap) {
    const u32 result = CGameModeGameponentBase::Initialise(heap);
    m_Transition.SetPublishName(SongDataEvents::kTransition);
    if (result != 0) return result;
    // Add returns 0 on success: the output block is linked only once the command queue is. A
    // failure here does not change the returned result.
    if (m_pInput->Add(&m_Commands) == 0) m_pOutput->Add(&m_Transition);
    return result;
}

u32 CGameponentVideoTransition::ResetDataStreams() {
    const u32 result = CGameModeGameponentBase::ResetDataStreams();
    if (VideosEnabled() && m_pController) m_pController->Get().ResetTransitions();
    return result;
}

u32 CGameponentVideoTransition::Shutdown() {
    if (m_pController) {
        CSetlistTransitionController& controller = m_pController->Get();
        // The controller is resumed and its state applied before the references go, because a
        // reader still holding the published reference can keep it alive past this point.
        controller.Resume();
        controller.ApplyTransitionState();
        m_pController = nullptr;
        m_Transition.m_pOutput = nullptr;
    }
    return CGameModeGameponentBase::Shutdown();
}

void CGameponentVideoTransition::OnActivate() {
    if (!VideosEnabled()) return;
    auto controller = std::make_unique<CSetlistTransitionController>();
    controller->SetParticleManager(HUDAccess::GetParticleManager());
    Pointer<CVideoManager> videos = CVideoManager::GetShared();
    controller->Setup(videos ? &videos->GetOutput() : nullptr, m_pVideoSourceA, m_pVideoSourceB);
    // Activating again replaces the earlier controller; the old one lives on only while a
    // published reference holds it.
    m_pController = new CVideoTransitionControllerRef(std::move(controller));
}

u32 CGameponentVideoTransition::Update(f32 frameTime) {
    CGameModeGameponentBase::Update(frameTime);
    // The HUD shows the first player's highway: only then do misses pulse.
    m_bActive = m_HudToGame.players[0].highwayVisible;
    // Runs before the queue, so a pulse left from an earlier frame is cleared and a queued
    // kSetNegativePulse is then ignored by Execute while the highway is hidden.
    if (m_bActive == 0 && m_pController) m_pController->Get().ClearNegativePulse();
    const u32 n = m_Commands.GetCount();
    for (u32 i = 0; i < n; ++i) Execute(m_Commands.GetCommand(i));
    m_Commands.Reset();
    return 0;
}

u32 CGameponentVideoTransition::PublishOutputData() {
    if (VideosEnabled() && m_pController) {
        CSetlistTransitionController& controller = m_pController->Get();
        // When the current or pending game type is the channel one, the timeline number and
        // progress keep their last values; the controller reference below still goes out.
        if (!IsQBTVGameType() && GetPendingGameType() != kChannelGameType) {
            const u32 current = controller.GetCurrentTimeline();
            CTransitionTimeline& timeline = controller.GetTimeline(current);
            m_Transition.m_uTransition = current;
            const f32 length = timeline.GetLength();
            // Progress is the played share of the timeline: 1.5 of 6.0 gives 0.25. A timeline of
            // zero length reports 0 instead of dividing by zero.
            m_Transition.m_fProgress = length > 0.0f ? timeline.GetTime() / length : 0.0f;
        }
        m_Transition.m_pOutput = Pointer<CRefCounted>(m_pController.Get());
    }
    return CGameModeGameponentBase::PublishOutputData();
}

void CGameponentVideoTransition::OnImmediateCommand(u32, u32 kind, u32, uptr payload) {
    // A payload of another type gives null and is ignored.
    if (const auto* command = PayloadAs<CEventDataVideoTransition>(kind, payload)) Execute(*command);
}

void CGameponentVideoTransition::Execute(const CEventDataVideoTransition& command) {
    if (!VideosEnabled() || !m_pController || command.m_uTransition > kClearNegativePulse) return;
    CSetlistTransitionController& controller = m_pController->Get();
    // Most commands that take a value use word 0; drawing reads word 3 and timeline selection word
    // 4.
    const u32 argument = command.m_auWords[0];
    switch (command.m_uTransition) {
        case kResetTransitions: controller.ResetTransitions(); break;
        case kLoadSetlistTransitions:
            controller.LoadSetlistTransitions(m_szSetlistName.IsEmpty() ? kDefaultSetlist : m_szSetlistName.c_str());
            break;
        case kApplyTransitionState: controller.ApplyTransitionState(); break;
        case kNothing: break;
        // The controller's own command is the crowd's state it plays to.
        case kControllerCommand: controller.SetState(i32(argument)); break;
        case kSubmitTransition: controller.SubmitTransition(); break;
        case kDrawTransition: controller.DrawTransition(command.m_auWords[3]); break;
        case kSelectTimeline: controller.SelectTimeline(i32(command.m_auWords[4])); break;
        // One unsigned value: the level of the current timeline's first key.
        case kSetTimelineValue: controller.SetTimelineValue(0, f32(argument)); break;
        case kSuspend: controller.Suspend(); break;
        case kResume: controller.Resume(); break;
        case kSetNegativePulse:
            // m_bActive dates from the last Update, which also holds for immediate commands
            // arriving between updates. The argument carries float bits here, unlike
            // kSetTimelineValue, where the integer 2 becomes 2.0.
            if (m_bActive != 0) controller.SetNegativePulse(FloatOf(argument));
            break;
        case kClearNegativePulse: controller.ClearNegativePulse(); break;
    }
}
