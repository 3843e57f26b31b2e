/*
 * Turns fields of registered objects into ActionScript values. A lookup hashes the attribute's
 * name and finds its descriptor through the object's type info; Read then fetches the value by
 * kind, and the copy functions set it as a member of a target object. Nothing is kept between
 * calls: the buffer that a path needs belongs to the caller, or to CopyField's stack while the
 * member is set.
 */
#include "ui/flash/flash_attributes.h"

#include "core/type/attribute_binder.h"
#include "core/type/field_descriptor.h"
#include "core/type/type_info.h"

#include <vector>

namespace FlashAttributes {
namespace {

// Relies on the kinds with a Flash form being numbered without a gap between these two.
bool HasFlashForm(u32 kind) { return kind >= kFieldBool && kind <= kFieldFixedText; }

// The value of a binder of kinds 1 to 8.
bool Read(const CFieldDescriptor* field, const IObject* object, FlashKit::Value& out, FieldFixedText* path) {
    const u32 kind = field->GetKind();
    if (!HasFlashForm(kind)) return false;
    // The cast is unchecked and rests on the kind test above it.
    const auto* v = static_cast<const CValueField*>(field);
    switch (kind) {
        case kFieldBool: {
            u8 b = 0;
            v->GetValue(object, &b);
            out.SetBoolean(b != 0);
            return true;
        }
        case kFieldInt32: {
            i32 i = 0;
            v->GetValue(object, &i);
            out.SetInt(i);
            return true;
        }
        case kFieldUInt32: {
            u32 u = 0;
            v->GetValue(object, &u);
            out.SetUInt(u);
            return true;
        }
        case kFieldInt64: {
            i64 l = 0;
            v->GetValue(object, &l);
            // A Number is a double, so integers beyond 2^53 lose their lowest digits:
            // 9007199254740993 arrives as 9007199254740992.
            out.SetNumber(f64(l));
            return true;
        }
        case kFieldUInt64: {
            u64 l = 0;
            v->GetValue(object, &l);
            out.SetNumber(f64(l));
            return true;
        }
        case kFieldFloat: {
            f32 f = 0.0f;
            v->GetValue(object, &f);
            out.SetNumber(f64(f));
            return true;
        }
        case kFieldText: {
            const char* text = nullptr;
            v->GetValue(object, &text);
            // A null text becomes an empty String, so the attribute still counts as read.
            out.SetString(text ? text : "");
            return true;
        }
        case kFieldFixedText: {
            // The binder gives a copy: the value points at the caller's.
            if (!path) return false;
            v->GetValue(object, path);
            out.SetString(path->c_str());
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

bool GetValue(const IObject* object, const char* attribute, FlashKit::Value& out, FieldFixedText* path) {
    if (!object || !attribute) return false;
    const CFieldDescriptor* field = FindAttribute(object->GetTypeInfo(), HashName(attribute));
    if (!field) return false;
    return Read(field, object, out, path);
}

namespace {
bool CopyField(const CFieldDescriptor* field, const IObject* object, const FlashKit::Value& target, const char* member) {
    if (!field || !HasFlashForm(field->GetKind())) return false;
    FlashKit::Value value;
    FieldFixedText path;  // lives until the kit has copied the text
    if (!Read(field, object, value, &path)) return false;
    return target.SetMember(member, value);
}
}  // namespace

bool CopyToFlash(const IObject* object, const char* attribute, const FlashKit::Value& target, const char* member) {
    if (!object || !attribute || !target.IsObject()) return false;
    const CFieldDescriptor* field = FindAttribute(object->GetTypeInfo(), HashName(attribute));
    return CopyField(field, object, target, member ? member : attribute);
}

u32 CopyAllToFlash(const IObject* object, const FlashKit::Value& target) {
    if (!object || !target.IsObject()) return 0;
    // The class first, then its parents: a name declared again below is the
    // subclass's, as the object reader finds it.
    std::vector<u32> done;
    u32 count = 0;
    for (const CTypeInfo* t = object->GetTypeInfo(); t; t = t->Parent()) {
        for (const CFieldDescriptor* f : t->Fields()) {
            if (!f || !HasFlashForm(f->GetKind())) continue;
            const u32 h = f->NameHash().Value();
            bool seen = false;
            // Hashes are compared, not names, which matches how a single attribute is looked up.
            for (u32 d : done) seen = seen || d == h;
            if (seen) continue;
            // Recorded before the copy is tried: if the subclass's member cannot be set, the
            // parent's field of the same name does not take its place.
            done.push_back(h);
            // A member the target refuses is not counted, so the result can be lower than the
            // number of names in done.
            if (CopyField(f, object, target, f->Name())) ++count;
        }
    }
    return count;
}

}  // namespace FlashAttributes
