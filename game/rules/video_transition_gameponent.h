#pragma once
// The set-list video transitions as the game drives them: queued commands of
// the play rules and immediate "EVENT_VIDEO_TRANSITION_IMMEDIATE_COMMANDED"
// posts run on the transition controller the component owns while its mode
// runs; the controller's state goes out as "EVENT_GAMEPONENT_DATA_PUBLISH_TRANSITION".
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "game/session/game_mode_base.h"
#include "game/session/hud_gameponents.h"
#include "game/session/song_data.h"
#include "render/scene/render_object_cache.h"
#include "video/video_manager.h"

#include <memory>

class CEventDataVideoTransition;
class CSetlistTransitionController;

// The controller behind a counted reference: the component and the
// published data's readers share it.
class CVideoTransitionControllerRef : public CRefCounted {
public:
    explicit CVideoTransitionControllerRef(std::unique_ptr<CSetlistTransitionController> controller);
    ~CVideoTransitionControllerRef() override;
    CSetlistTransitionController& Get() const { return *m_pController; }

private:
    std::unique_ptr<CSetlistTransitionController> m_pController;
};

// The mode's creation block.
struct SVideoTransitionSetup {
    Pointer<CVideoObject> m_pVideoSourceA;
    Pointer<CVideoObject> m_pVideoSourceB;
    CFixedString<32> m_szSetlistName;

    // The shared video manager's crowd sources (objects 3 and 1) and the
    // set list's name: what the concert modes hand over.
    static SVideoTransitionSetup FromSharedVideos(const char* setlistName);
};

class CGameponentVideoTransition : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentVideoTransition)
public:
    static constexpr const char* kImmediateCommanded = "EVENT_VIDEO_TRANSITION_IMMEDIATE_COMMANDED";
    static constexpr const char* kDefaultSetlist = "DefaultSetlist";
    enum ECommand : u32 {
        kResetTransitions = 0,
        kLoadSetlistTransitions = 1,
        kApplyTransitionState = 2,
        kNothing = 3,
        kControllerCommand = 4,
        kSubmitTransition = 5,
        kDrawTransition = 6,
        kSelectTimeline = 7,
        kSetTimelineValue = 8,
        kSuspend = 9,
        kResume = 10,
        kSetNegativePulse = 11,
        kClearNegativePulse = 12,
    };

    CGameponentVideoTransition();
    explicit CGameponentVideoTransition(const SVideoTransitionSetup& setup);
    ~CGameponentVideoTransition() override;
    CGameponentVideoTransition(const CGameponentVideoTransition&) = delete;
    CGameponentVideoTransition& operator=(const CGameponentVideoTransition&) = delete;

    u32 Initialise(IAllocPool* heap) override;
    u32 ResetDataStreams() override;
    u32 Shutdown() override;
    u32 Update(f32 frameTime) override;
    u32 PublishOutputData() override;
    // The mode's start: the controller is made and set up (videos on only).
    void OnActivate() override;

    // Runs one command now (nothing with videos off, without a controller
    // or for a number above 12).
    void Execute(const CEventDataVideoTransition& command);

    // The render object every transition shares, under the class's hashed
    // name (from the heap when one is given). Nothing of the transition's
    // own behaviour calls it.
    static constexpr HashName kRenderObjectName = HashName("CGameponentVideoTransition");
    static Pointer<CRenderObject> AcquireRenderObject(IAllocPool* heap = nullptr);

    CSetlistTransitionController* GetController() const { return m_pController ? &m_pController->Get() : nullptr; }
    const char* GetSetlistName() const { return m_szSetlistName.c_str(); }
    bool IsActive() const { return m_bActive != 0; }

    Pointer<CVideoObject> m_pVideoSourceA;
    Pointer<CVideoObject> m_pVideoSourceB;
    CFixedString<32> m_szSetlistName;
    u32 m_bActive = 1;
    Pointer<CVideoTransitionControllerRef> m_pController;
    CGameponentDataTransitionCommands m_Commands;
    CGameponentDataTransition m_Transition;
    // Linked by the stage mode only; elsewhere its first block stays idle.
    CHUDToGameGameponentData m_HudToGame;

private:
    void OnImmediateCommand(u32 context, u32 kind, u32 reserved, uptr payload);
    void Subscribe(bool on);

    bool m_bSubscribed = false;
};
