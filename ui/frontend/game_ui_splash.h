#pragma once
// The splash screens played before the front end: logo videos, a screen
// that waits for the initial load, one that shows the save spinner. The
// boot starts the "Splash" element of the "PreFE" movie, polls it each frame
// and may stop it early. A screen ends when its video has played out, when
// the player skips it, or when the movie calls "ExtSplashScreenEnded".
// Game thread only.
#include "core/containers/pod_array.h"
#include "core/string/string.h"
#include "ui/flash/data_binders.h"
#include "ui/frontend/game_ui_element.h"

class CGameUISplash;

class CGameUISplashScreen : public IObject {
    ENGINE_TYPE(CGameUISplashScreen)
public:
    CGameUISplash* owner = nullptr;
    CFixedString<260> video;     // "Video": empty plays none
    CFixedString<260> audio;     // "Audio"
    CFixedString<128> invoke;    // "Invoke": called on the element's member at the start
    bool spinner = false;        // "Spinner"
    bool done = false;
    bool skippable = false;      // "Skippable"
    bool waitForInitialLoad = false;  // "Wait For Initial Load"
};

class CGameUISplash : public CGameUIElement {
    ENGINE_TYPE(CGameUISplash)
public:
    // Subscribes to the focus events on the calling thread.
    CGameUISplash();
    // Unsubscribes, then destroys the screens.
    ~CGameUISplash() override;

    void Update(f32 deltaSeconds) override;
    void Notify() override;
    void OnBound() override {}
    void OnUnbind() override {}
    // "ExtSplashScreenEnded".
    void Call(const FlashKit::CallParams& params) override;

    // Starts the sequence, or moves on to the next screen.
    void NextScreen();
    bool IsFinished() const { return m_pPlaying && m_uIndex == m_pPlaying->Count(); }
    // Cuts the sequence short: the current screen's spinner and video end,
    // the index stays (so the sequence never reads as finished).
    void Stop();

    bool IsStopped() const { return m_bStopped; }
    u32 GetIndex() const { return m_uIndex; }
    CGameUISplashScreen* GetCurrentScreen() const;

    PodArray<CGameUISplashScreen*> screens;  // "Screens", owned

private:
    void BeginScreen(CGameUISplashScreen& screen);
    void EndScreen(CGameUISplashScreen& screen);
    void UpdateScreen(CGameUISplashScreen& screen);
    void OnLostFocus(u32, u32, u32, uptr);
    void OnGainedFocus(u32, u32, u32, uptr);

    PodArray<CGameUISplashScreen*>* m_pPlaying = nullptr;
    u32 m_uIndex = 0;
    bool m_bStopped = false;
};

// Installs "ExtSplashScreenEnded" on its member, calling the owning element.
class CGameUISplashBinder : public CScaleformDataBinder {
    ENGINE_TYPE(CGameUISplashBinder)
public:
    void Bind(const u32* movieId, const FlashKit::Value& target) override;
};

// Installs "ExtShowDiskInstall" on the movie's root: there is never a disk
// install to show here, so it answers false.
class CGameUIDiskInstallBinder : public CScaleformDataBinder {
    ENGINE_TYPE(CGameUIDiskInstallBinder)
public:
    void Bind(const u32* movieId, const FlashKit::Value& target) override;
};
