/*
 * Turns the calls a Flash movie makes to gfxProcessSound into sound-engine events, parameters and
 * switches. Install puts a function on the movie's Extensions class whose handler holds a
 * reference to the slot's sound object, so that object lives on for the movie after the slot has
 * let it go. Call reads the arguments and acts on the sound object, or straight on another game
 * object when the movie names one.
 */
#include "audio/flash_sound.h"

#include "platform/sound/sound_engine.h"

#include <cmath>

namespace {
using FlashKit::Value;

bool IsUInt(const Value& v) { return v.GetType() == FlashKit::VT_UInt; }
bool IsString(const Value& v) { return v.GetType() == FlashKit::VT_String; }
bool IsNumeric(const Value& v) {
    const u32 t = v.GetType();
    return t == FlashKit::VT_Number || t == FlashKit::VT_Int || t == FlashKit::VT_UInt;
}

// Names reach the engine as the ids its banks are built with.
Snd::UniqueId Id(const char* name) { return Snd::HashName(name); }

void PostOn(u32 object, const char* name) { Snd::PostEvent(Id(name), object); }
void ParameterOn(u32 object, const char* name, f32 value) {
    Snd::SetRTPCValue(Id(name), value, object, 0, Snd::CURVE_LINEAR);
}
void SwitchOn(u32 object, const char* group, const char* state) { Snd::SetSwitch(Id(group), Id(state), object); }
}  // namespace

// ---- the sound object -------------------------------------------------------

CFlashSoundObject::CFlashSoundObject(u32 gameObject, bool externallyRegistered)
    : m_uGameObject(gameObject), m_bExternallyRegistered(externallyRegistered) {
    // The destructor mirrors this test: a game object registered by someone else is left
    // registered.
    if (!m_bExternallyRegistered) Snd::RegisterGameObj(m_uGameObject);
}

CFlashSoundObject::~CFlashSoundObject() {
    if (!m_bExternallyRegistered) Snd::UnregisterGameObj(m_uGameObject);
}

void CFlashSoundObject::PostEvent(const char* name) {
    if (!name) return;
    m_uLastPlayingId = Snd::PostEvent(Id(name), m_uGameObject);
}

void CFlashSoundObject::SetParameter(const char* name, f32 value) {
    if (name) ParameterOn(m_uGameObject, name, value);
}

void CFlashSoundObject::SetSwitch(const char* group, const char* state) {
    if (group && state) SwitchOn(m_uGameObject, group, state);
}

// ---- "gfxProcessSound" ------------------------------------------------------

CFlashProcessSoundHandler::CFlashProcessSoundHandler(CFlashSoundObject* object) : m_pObject(object) {
    if (m_pObject) m_pObject->AddRef();
}

CFlashProcessSoundHandler::~CFlashProcessSoundHandler() {
    if (m_pObject) m_pObject->Release();
}

// A string in first place posts that event; otherwise the first argument is an unsigned code, 0
// for an event, 1 for a parameter, 2 for a switch. Wrong types or too few arguments end the call
// without touching the engine.
void CFlashProcessSoundHandler::Call(const FlashKit::CallParams& params) {
    if (params.pResult) params.pResult->SetUndefined();  // nothing goes back to the movie
    const Value* a = params.pArgs;
    const u32 n = a ? params.uArgCount : 0;
    if (!n || !m_pObject) return;
    // Only VT_UInt counts as a code: the same number sent as VT_Int or VT_Number is ignored.
    if (!IsUInt(a[0])) {
        if (IsString(a[0])) m_pObject->PostEvent(a[0].GetString());
        return;
    }
    switch (a[0].GetUInt()) {
        case 0:
            if (n < 2 || !IsString(a[1])) return;
            // (0, name, 103) posts on game object 103 and leaves the sound object's last playing
            // id alone. With a third argument of another type, or more than three arguments, the
            // event goes to the sound object.
            if (n == 3 && IsUInt(a[2])) PostOn(a[2].GetUInt(), a[1].GetString());
            else m_pObject->PostEvent(a[1].GetString());
            return;
        case 1: {
            if (n < 3 || !IsString(a[1]) || !IsNumeric(a[2])) return;
            const f64 v = a[2].GetNumeric();
            if (!std::isfinite(v)) return;  // the engine takes no NaN or infinity
            const f32 value = f32(v);
            if (n == 4 && IsUInt(a[3])) ParameterOn(a[3].GetUInt(), a[1].GetString(), value);
            else m_pObject->SetParameter(a[1].GetString(), value);
            return;
        }
        case 2:
            if (n < 3 || !IsString(a[1]) || !IsString(a[2])) return;
            if (n == 4 && IsUInt(a[3])) SwitchOn(a[3].GetUInt(), a[1].GetString(), a[2].GetString());
            else m_pObject->SetSwitch(a[1].GetString(), a[2].GetString());
            return;
        default:
            return;
    }
}

// ---- the slot ---------------------------------------------------------------

bool CFlashSoundSlot::SetSoundObject(u32 gameObject, bool externallyRegistered) {
    CFlashSoundObject* object = new CFlashSoundObject(gameObject, externallyRegistered);
    if (!object) return false;
    if (m_pObject) m_pObject->Release();
    // The new object comes with a count of one, which the slot takes over, so no AddRef is needed.
    m_pObject = object;
    return true;
}

void CFlashSoundSlot::ClearSoundObject() {
    if (m_pObject) m_pObject->Release();
    m_pObject = nullptr;
}

namespace {
bool ExtensionsClass(FlashKit::Movie* movie, Value& out) {
    Value name("scaleform.gfx.Extensions");
    // Succeeds only with an object in out: a null movie, a failed call or an undefined result all
    // count as a missing class.
    return movie && movie->Invoke("flash.utils.getDefinitionByName", &out, &name, 1) && out.IsObject();
}
}  // namespace

bool CFlashSoundSlot::Install(FlashKit::Movie* movie) const {
    Value cls;
    if (!m_pObject || !ExtensionsClass(movie, cls)) return false;
    CFlashProcessSoundHandler* handler = new CFlashProcessSoundHandler(m_pObject);
    if (!handler) return false;
    Value fn;
    movie->CreateFunction(&fn, handler);
    handler->Release();  // the function keeps it
    return fn.IsObject() && cls.SetMember("gfxProcessSound", fn);
}

bool CFlashSoundSlot::Uninstall(FlashKit::Movie* movie) {
    Value cls;
    return ExtensionsClass(movie, cls) && cls.SetMember("gfxProcessSound", Value::Null());
}
