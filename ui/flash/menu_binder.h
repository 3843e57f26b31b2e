#pragma once
// The menu binder: a movie restricts which navigation inputs a menu system
// takes, moves a menu's highlight and asks the onboarding highlight
// service to point at, disable, enable or lock options (by posting).
#include "core/string/string.h"
#include "ui/flash/data_binders.h"

class CMenuSystem;

// "ExtEnableMenuInput". Remembers the menu systems it restricted and frees
// them all when the movie lets it go.
class CScaleformMenuInputHandler final : public CScaleformFunctionHandler {
public:
    static constexpr u32 kMaxSystems = 100;

    CScaleformMenuInputHandler() : CScaleformFunctionHandler("ExtEnableMenuInput") {}
    ~CScaleformMenuInputHandler() override;
    void Call(const FlashKit::CallParams& params) override;

    u32 GetCount() const { return m_uCount; }

private:
    // With their names: a system the game UI no longer has by that name is
    // left alone when the handler goes.
    CMenuSystem* m_apSystems[kMaxSystems] = {};
    CFixedString<64> m_aszNames[kMaxSystems];
    u32 m_uCount = 0;
};

// A stateless handler: one plain function.
class CScaleformPlainHandler final : public CScaleformFunctionHandler {
public:
    using Fn = void (*)(const FlashKit::CallParams& params);
    CScaleformPlainHandler(const char* function, Fn fn) : CScaleformFunctionHandler(function), m_fn(fn) {}
    void Call(const FlashKit::CallParams& params) override {
        if (m_fn) m_fn(params);
    }

private:
    Fn m_fn;
};

class CPlayer;

namespace MenuBinder {
// The player of the game's primary user; null when there is none.
CPlayer* PrimaryUserPlayer();
// A kit number as a 32-bit integer (out of range and NaN: 0).
i32 IntOf(const FlashKit::Value& v);
void Bind(const u32* movieId, const FlashKit::Value& target);
}  // namespace MenuBinder
