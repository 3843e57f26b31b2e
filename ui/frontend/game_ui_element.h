#pragma once
// The bases of what a game UI movie definition declares: the named elements
// that program code drives (each finds its ActionScript object by path and
// hands it to its data binders), and the callback sets installed into the
// loaded movie.
#include "core/containers/pod_array.h"
#include "core/string/string.h"
#include "core/type/object.h"
#include "core/type/type_info.h"
#include "platform/flash/flash_kit.h"

#include <cstddef>

class CGameUIMovie;
class CScaleformDataBinder;

class CGameUIElement : public IObject, public FlashKit::FunctionHandler {
    ENGINE_TYPE(CGameUIElement)
public:
    CGameUIElement() = default;
    // Deletes the binders and releases the member value.
    ~CGameUIElement() override;
    CGameUIElement(const CGameUIElement&) = delete;
    CGameUIElement& operator=(const CGameUIElement&) = delete;

    // The program's allocator, not the movie player's block: the element is
    // made by the type registry and deleted by its movie definition, and
    // its own player reference is never released.
    static void* operator new(size_t size) { return ::operator new(size); }
    static void operator delete(void* p) { ::operator delete(p); }

    virtual void Update(f32 deltaSeconds) { (void)deltaSeconds; }
    virtual void Render() {}
    virtual void Notify() {}
    virtual void OnBound() {}
    virtual void OnUnbind() {}
    void Call(const FlashKit::CallParams& params) override { (void)params; }

    // Takes the movie's id, reads the object at "Scaleform Object" (a
    // missing one stays undefined), binds every binder, then OnBound.
    void Bind(const CGameUIMovie& movie);
    // OnUnbind, then the member value is released and becomes null.
    void Unbind();

    u32 GetMovieId() const { return movieId; }
    const FlashKit::Value& GetMember() const { return member; }

    CFixedString<64> name;
    CFixedString<128> scaleformObject;
    u32 movieId = 0;
    FlashKit::Value member;
    PodArray<CScaleformDataBinder*> bindings;  // owned
};

class CGameUICallbacks : public IObject {
    ENGINE_TYPE(CGameUICallbacks)
public:
    CGameUICallbacks() = default;
    ~CGameUICallbacks() override = default;
    // After the elements are bound, only when the movie's root is defined.
    virtual void Install(CGameUIMovie& movie) { (void)movie; }
    // Before the movie is released.
    virtual void Uninstall(CGameUIMovie& movie) { (void)movie; }
};
