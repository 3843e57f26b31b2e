#pragma once
// The event binder: a movie subscribes its own ActionScript functions to
// named game events ("ExtRegisterEventCallback") and posts named events
// itself ("ExtSendEvent"). A delivery calls the function with an "Object"
// built from the event's payload.
#include "core/string/string.h"
#include "ui/flash/data_binders.h"

struct SEventCallbackEntry {
    CFixedString<64> eventName;
    CFixedString<64> callbackPath;  // an ActionScript path of the movie, such as "_root.onEvent"
};

class CScaleformEventCallbackHandler final : public CScaleformFunctionHandler {
public:
    static constexpr i32 kMaxEntries = 64;

    explicit CScaleformEventCallbackHandler(u32 movieId);
    // Every subscription ends with the handler.
    ~CScaleformEventCallbackHandler() override;

    void Call(const FlashKit::CallParams& params) override;
    // The listener: context is the index of the record that subscribed.
    void OnEvent(u32 context, u32 kind, u32 reserved, uptr value);

    // One member per declared field of the payload (its class's and its
    // parents'), named after the field.
    static void FillPayloadMembers(const FlashKit::Value& object, const IObject* payload);

    i32 GetCount() const { return m_iCount; }
    const SEventCallbackEntry& GetEntry(i32 i) const { return m_aEntries[i]; }
    u32 GetMovieId() const { return m_uMovieId; }

private:
    SEventCallbackEntry m_aEntries[kMaxEntries];
    i32 m_iCount = 0;
    u32 m_uMovieId = 0;
};

// "ExtSendEvent": posts the named event with the default payload.
class CScaleformSendEventHandler final : public CScaleformFunctionHandler {
public:
    CScaleformSendEventHandler() : CScaleformFunctionHandler("ExtSendEvent") {}
    void Call(const FlashKit::CallParams& params) override;
};

namespace EventBinder {
// The event binder's functions, in their order, on the target.
void Bind(const u32* movieId, const FlashKit::Value& target);
}  // namespace EventBinder
