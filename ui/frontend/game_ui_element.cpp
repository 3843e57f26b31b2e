/*
 * Ties a declared UI element to its ActionScript object for as long as a movie is bound. Bind
 * resolves the object and hands it to the binders before the element's own hook runs; Unbind calls
 * the hook first and lets go of the value afterwards. The registration at the end lets the fields
 * be filled by name.
 */
#include "ui/frontend/game_ui_element.h"

#include "core/type/field_descriptor.h"
#include "ui/flash/data_binders.h"
#include "ui/frontend/game_ui.h"

CGameUIElement::~CGameUIElement() {
    for (u32 i = 0; i < bindings.Count(); ++i) delete bindings[i];
    bindings.Release();
    member.Release();
}

void CGameUIElement::Bind(const CGameUIMovie& movie) {
    movieId = movie.movieId;
    member = FlashKit::Value();
    // A path the movie lacks leaves the value undefined; the binders still run.
    CScaleformManager::GetVariable(&movieId, &member, scaleformObject.c_str());
    for (u32 i = 0; i < bindings.Count(); ++i) {
        CScaleformDataBinder* binder = bindings[i];
        // Null entries and entries of another type are skipped, so the cast-free calls below only
        // reach real binders.
        if (!binder || !binder->GetTypeInfo()->IsKindOf(CScaleformDataBinder::s_TypeInfo.NameHash())) continue;
        binder->SetOwner(this);
        binder->Bind(&movieId, member);
    }
    OnBound();
}

void CGameUIElement::Unbind() {
    OnUnbind();
    // Last, so that an OnUnbind override can still use the object.
    member.SetNull();
}

namespace {
void DeclareElementFields(FieldList& f) {
    using C = CGameUIElement;
    Fields::Text(f, "Name", &C::name);
    Fields::Text(f, "Scaleform Object", &C::scaleformObject);
    Fields::ObjectArray(f, "Bindings", &C::bindings);
}
}  // namespace

ENGINE_REGISTER_TYPE(CGameUIElement, nullptr, 0, &MakeInstance<CGameUIElement>, &DeclareElementFields);
ENGINE_REGISTER_TYPE(CGameUICallbacks, nullptr, 0, &MakeInstance<CGameUICallbacks>, nullptr);
