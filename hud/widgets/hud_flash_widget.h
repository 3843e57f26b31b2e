#pragma once
// The program side of one element of the HUD movie: it resolves the movie's
// objects by path, keeps them as movie values and calls their functions
// when the game's data changes. A HUD component owns each widget by value.
#include "hud/hud_fade_timer.h"
#include "platform/flash/flash_kit.h"

class CHUDSystem;

namespace HUDMovie {
// The HUD system's movie (none before it is loaded or without a layer).
FlashKit::Movie* Get();
// Reads the value at a path of the HUD movie; false (out undefined) when
// there is no movie or nothing at the path.
bool GetVariable(FlashKit::Value* out, const char* path);
// Calls a function member of a value that is set; false otherwise.
bool Call(const FlashKit::Value& on, const char* name, const FlashKit::Value* args = nullptr, u32 count = 0);
}  // namespace HUDMovie

class CHUDFlashWidget {
public:
    virtual ~CHUDFlashWidget() = default;
    virtual void Attach(CHUDSystem& /*hud*/) {}
    virtual void Activate() {
        m_bRevealPending = false;
        m_bShowPending = false;
        if (!m_bReady) Bind();
        IsReady();
    }
    virtual void Update(f32 timeStep);
    virtual void Render() {}
    virtual void Deactivate() {}
    virtual void Shutdown() {}
    virtual void Reset() {}
    virtual void Bind() {}
    virtual void Release() { m_bReady = false; }
    virtual bool IsReady() { return m_bReady; }
    virtual void Show(bool /*immediate*/) {}
    virtual void Hide(bool /*flag*/ = false) {}
    virtual void Conceal(bool /*immediate*/) {}
    virtual void Reveal(bool /*immediate*/) {}

    const CHUDFadeTimer& GetFade() const { return m_fade; }
    i32 GetFadeState() const { return m_fade.m_iState; }
    bool IsOnScreen() const { return m_fade.IsOnScreen(); }
    bool IsFrozen() const { return m_fade.m_iState == CHUDFadeTimer::kFrozen; }
    bool IsRevealPending() const { return m_bRevealPending; }
    void SetShowPending(bool on) { m_bShowPending = on; }
    bool IsShowPending() const { return m_bShowPending; }

protected:
    // The fades every widget shares.
    void FadeIn(bool immediate);
    void HideAtOnce();
    void FadeReset();
    void ConcealFade(bool immediate);
    void RevealFade(bool immediate);

    CHUDFadeTimer m_fade;
    bool m_bReady = false;
    bool m_bRevealPending = false;
    bool m_bShowPending = false;
};
