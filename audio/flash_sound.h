#pragma once
// What the movies play: every movie gets "gfxProcessSound", whose handler
// turns its calls into events, parameters and switches of our sound engine
// on the movies' sound object's game object, or on one the call names.
#include "core/base/types.h"
#include "platform/flash/flash_kit.h"

// Bound to one game object; counted, held by the movies' handlers and by
// whoever installs it in new movies.
class CFlashSoundObject : public FlashKit::RefCounted {
public:
    // Registers the game object unless somebody else does.
    CFlashSoundObject(u32 gameObject, bool externallyRegistered);
    ~CFlashSoundObject() override;

    virtual void PostEvent(const char* eventName);
    virtual void SetParameter(const char* parameterName, f32 value);
    virtual void SetSwitch(const char* switchGroup, const char* switchState);

    u32 GetGameObject() const { return m_uGameObject; }
    // The engine's answer to the last PostEvent, kept as it came (0 when
    // the event was refused).
    u32 GetLastPlayingId() const { return m_uLastPlayingId; }
    bool IsExternallyRegistered() const { return m_bExternallyRegistered; }

private:
    u32 m_uGameObject;
    u32 m_uLastPlayingId = 0;
    bool m_bExternallyRegistered;
};

// The handler behind "gfxProcessSound"; keeps its sound object alive.
class CFlashProcessSoundHandler : public FlashKit::FunctionHandler {
public:
    explicit CFlashProcessSoundHandler(CFlashSoundObject* object);
    ~CFlashProcessSoundHandler() override;
    void Call(const FlashKit::CallParams& params) override;
    CFlashSoundObject* GetSoundObject() const { return m_pObject; }

private:
    CFlashSoundObject* m_pObject;
};

// The sound object the Flash layer gives each movie it creates.
class CFlashSoundSlot {
public:
    static constexpr const char* kFunctionPath = "scaleform.gfx.Extensions.gfxProcessSound";
    // The game's sound object: front-end sounds on game object 103, which
    // the audio layer registers.
    static constexpr u32 kFrontEndObject = 103;

    CFlashSoundSlot() = default;
    ~CFlashSoundSlot() { ClearSoundObject(); }
    CFlashSoundSlot(const CFlashSoundSlot&) = delete;
    CFlashSoundSlot& operator=(const CFlashSoundSlot&) = delete;

    // A new object (count 1) replaces and releases the one held; movies
    // installed before keep theirs. False when the player's block is full.
    bool SetSoundObject(u32 gameObject, bool externallyRegistered);
    void ClearSoundObject();
    CFlashSoundObject* GetSoundObject() const { return m_pObject; }

    // Sets "gfxProcessSound" on the movie's "scaleform.gfx.Extensions" to a
    // handler of the held object; false without an object, or when the
    // movie has no such class.
    bool Install(FlashKit::Movie* movie) const;
    // What an unloading movie does: the function becomes null.
    static bool Uninstall(FlashKit::Movie* movie);

private:
    CFlashSoundObject* m_pObject = nullptr;
};
