/*
 * Plays a list of screens one after another through the shared media player and the save spinner.
 * The first NextScreen call starts the list; until then Update finds no current screen and
 * returns. Each Update asks whether the current screen is done, which the end of its video, a
 * press or a call from the movie can bring about, then ends it and begins the next. The done flag
 * is the one link between those sources and Update, so a screen is closed in Update or Stop and
 * nowhere else. Two focus events pause and resume the player meanwhile.
 */
#include "ui/frontend/game_ui_splash.h"

#include "core/event/event_manager.h"
#include "core/thread/thread.h"
#include "core/type/field_descriptor.h"
#include "core/user/user_profile_registry.h"
#include "game/game.h"
#include "game/services/game_transitions.h"
#include "input/input_manager.h"
#include "input/touchscreen_template.h"
#include "input/user_ports.h"
#include "ui/frontend/game_ui_member.h"
#include "video/media_player.h"
#include "video/video_manager.h"

namespace {

constexpr const char* kLostFocus = "EVENT_GAME_LOST_FOCUS";
constexpr const char* kGainedFocus = "EVENT_GAME_GAINED_FOCUS";

// Null while the game or its transitions do not exist; callers then go on without a spinner.
SaveIndicator* Spinner() {
    CGame* game = CGame::GetInstance();
    CGameTransitions* transitions = game ? game->GetTransitions() : nullptr;
    return transitions ? &transitions->GetSaveIndicator() : nullptr;
}

// A press other than whammy and tilt, or the first touch point down.
bool SkipsTheScreen(const CHWPeripheral* controller) {
    if (!controller) return false;
    for (u32 i = 0; i < controller->m_aButtons.Count(); ++i)
        if (i != 21 && i != 22 && controller->m_aButtons[i].IsPressed()) return true;
    return CTouchscreenIOSTemplate::IsAnyTouchActive(controller, 1);
}

// Looks at controllers no user owns as well as at those in user slots, so a press counts before
// anyone has been given a controller.
bool AnyControllerSkips() {
    CGame* game = CGame::GetInstance();
    CUserPorts* ports = game ? game->GetUserPorts() : nullptr;
    if (!ports) return false;
    CInputList<CHWPeripheral> unassigned;
    ports->CopyUnassignedControllers(&unassigned);
    for (CHWPeripheral* c : unassigned)
        if (SkipsTheScreen(c)) return true;
    for (u32 slot = 0; slot < CUserPorts::kSlots; ++slot) {
        const u32 user = ports->GetSlotUser(slot);
        // An empty slot reports kNoUser, which must not be looked up as a user.
        CRootPort* port = user == CUserPorts::kNoUser ? nullptr : ports->GetUserPort(user);
        if (!port) continue;
        // User ports hold hardware peripherals only.
        for (CPeripheral* p : port->GetPeripherals())
            if (SkipsTheScreen(static_cast<CHWPeripheral*>(p))) return true;
    }
    return false;
}

class CDiskInstallHandler final : public FlashKit::FunctionHandler {
public:
    // The result pointer is tested because a call may come without a place for an answer.
    void Call(const FlashKit::CallParams& params) override {
        if (params.pResult) params.pResult->SetBoolean(false);
    }
};

}  // namespace

CGameUISplash::CGameUISplash() {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    // The destructor builds the same pairs of object and method again to unsubscribe, so a handler
    // changed here must change there too.
    events.SubscribeEx(kLostFocus, EventDelegate(this, &CGameUISplash::OnLostFocus), Thread::GetCurrentId());
    events.SubscribeEx(kGainedFocus, EventDelegate(this, &CGameUISplash::OnGainedFocus), Thread::GetCurrentId());
}

CGameUISplash::~CGameUISplash() {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) {
        events.Unsubscribe(kLostFocus, EventDelegate(this, &CGameUISplash::OnLostFocus));
        events.Unsubscribe(kGainedFocus, EventDelegate(this, &CGameUISplash::OnGainedFocus));
    }
    for (u32 i = 0; i < screens.Count(); ++i) delete screens[i];
}

// Null before the start, and again once the index equals the count: with three screens, index 2 is
// the last one and index 3 gives null.
CGameUISplashScreen* CGameUISplash::GetCurrentScreen() const {
    return m_pPlaying && m_uIndex < m_pPlaying->Count() ? (*m_pPlaying)[m_uIndex] : nullptr;
}

// With three screens the calls give index 0, 1, 2 and then 3, where nothing begins and IsFinished
// turns true. An empty list is finished after the first call.
void CGameUISplash::NextScreen() {
    if (!m_pPlaying || m_uIndex >= m_pPlaying->Count()) {
        m_uIndex = 0;
        m_pPlaying = &screens;
    } else {
        ++m_uIndex;
    }
    if (CGameUISplashScreen* screen = GetCurrentScreen()) BeginScreen(*screen);
}

void CGameUISplash::BeginScreen(CGameUISplashScreen& screen) {
    screen.owner = this;
    if (screen.invoke.Length() && GameUIMember::IsUsable(member)) GameUIMember::Call(member, screen.invoke.c_str());
    if (screen.video.Length())
        if (CMediaPlayer* player = CMediaPlayer::Get()) {
            // One player serves all the screens, so it is stopped before another file is opened on
            // it.
            player->Stop(false);
            player->OpenFrontEndVideo(screen.video.c_str(), screen.audio.c_str());
            player->Hold(0, 0);
            player->Start();
        }
    if (screen.spinner)
        if (SaveIndicator* spinner = Spinner()) spinner->Show();
}

// Undoes what BeginScreen started, and only that: a screen without a spinner or video leaves the
// other's state alone.
void CGameUISplash::EndScreen(CGameUISplashScreen& screen) {
    if (screen.spinner)
        if (SaveIndicator* spinner = Spinner()) spinner->Hide();
    if (screen.video.Length())
        if (CMediaPlayer* player = CMediaPlayer::Get()) player->Close();
}

void CGameUISplash::UpdateScreen(CGameUISplashScreen& screen) {
    CMediaPlayer* player = CMediaPlayer::Get();
    CVideoManager* videos = player ? player->GetManager() : nullptr;
    const bool playing = videos && videos->IsVideoPlaying(player->GetSlot()) && videos->IsVideoShown();
    // Without a video on show neither test below runs, so a screen with no video normally waits
    // for Notify.
    if (!playing) return;
    if (screen.video.Length() && !player->IsRunning()) screen.done = true;
    if (screen.skippable && player->IsRunning() && AnyControllerSkips()) screen.done = true;
}

void CGameUISplash::Update(f32) {
    CGameUISplashScreen* screen = GetCurrentScreen();
    if (!screen) return;
    UpdateScreen(*screen);
    bool ended = screen->done;
    // The done flag stays set while the load goes on. A skip at second 3 of a load that takes 8 is
    // remembered, and the screen ends at the first Update after the load.
    if (screen->waitForInitialLoad) {
        const CGame* game = CGame::GetInstance();
        ended = ended && game && game->IsInitialLoadComplete();
    }
    if (!ended || m_bStopped) return;
    // Ending comes first: the other way round, this would close the video and hide the spinner the
    // next screen had just started.
    EndScreen(*screen);
    NextScreen();
}

// Only marks the screen. The change itself waits for the next Update, so the movie's call returns
// before anything is closed.
void CGameUISplash::Notify() {
    if (CGameUISplashScreen* screen = GetCurrentScreen()) screen->done = true;
}

void CGameUISplash::Call(const FlashKit::CallParams&) { Notify(); }

void CGameUISplash::Stop() {
    // Keeps Update from ending the same screen a second time or moving on to another.
    m_bStopped = true;
    if (CGameUISplashScreen* screen = GetCurrentScreen()) EndScreen(*screen);
}

void CGameUISplash::OnLostFocus(u32, u32, u32, uptr) {
    if (GetCurrentScreen())
        if (CMediaPlayer* player = CMediaPlayer::Get()) player->Pause();
}

void CGameUISplash::OnGainedFocus(u32, u32, u32, uptr) {
    if (GetCurrentScreen())
        if (CMediaPlayer* player = CMediaPlayer::Get()) player->Resume();
}

void CGameUISplashBinder::Bind(const u32* movieId, const FlashKit::Value& target) {
    // An owner that is not a UI element gets no function installed. Otherwise the movie's call
    // arrives in the element's Call.
    if (auto* element = dynamic_cast<CGameUIElement*>(GetOwner()))
        CScaleformManager::InstallFunction(movieId, target, "ExtSplashScreenEnded", element);
}

void CGameUIDiskInstallBinder::Bind(const u32* movieId, const FlashKit::Value&) {
    FlashKit::FunctionHandler* handler = new CDiskInstallHandler();
    CScaleformManager::InstallFunctionOnRoot(movieId, "ExtShowDiskInstall", handler);
    // The movie keeps its own reference.
    handler->Release();
}

namespace {
// The owner and done members are not declared, as they are set while the sequence runs.
void DeclareScreenFields(FieldList& f) {
    using C = CGameUISplashScreen;
    Fields::Text(f, "Video", &C::video);
    Fields::Text(f, "Audio", &C::audio);
    Fields::Text(f, "Invoke", &C::invoke);
    Fields::Value(f, "Spinner", &C::spinner);
    Fields::Value(f, "Skippable", &C::skippable);
    Fields::Value(f, "Wait For Initial Load", &C::waitForInitialLoad);
}
void DeclareSplashFields(FieldList& f) { Fields::ObjectArray(f, "Screens", &CGameUISplash::screens); }
void DeclareNothing(FieldList&) {}
}  // namespace

ENGINE_REGISTER_TYPE(CGameUISplashScreen, nullptr, 0, &MakeInstance<CGameUISplashScreen>, &DeclareScreenFields);
ENGINE_REGISTER_TYPE(CGameUISplash, &CGameUIElement::s_TypeInfo, 0, &MakeInstance<CGameUISplash>,
                     &DeclareSplashFields);
ENGINE_REGISTER_TYPE(CGameUISplashBinder, &CScaleformDataBinder::s_TypeInfo, 0, &MakeInstance<CGameUISplashBinder>,
                     &DeclareNothing);
ENGINE_REGISTER_TYPE(CGameUIDiskInstallBinder, &CScaleformDataBinder::s_TypeInfo, 0,
                     &MakeInstance<CGameUIDiskInstallBinder>, &DeclareNothing);
