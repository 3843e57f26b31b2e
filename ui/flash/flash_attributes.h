#pragma once
// Attribute values of registered objects as Flash values: what the data
// binders put on the ActionScript objects of a movie. An attribute is found
// by the hash of its name in the object's class, then in its parents, and
// read through its binder; the value kinds 1 to 8 have a Flash form.
#include "core/type/field_descriptor.h"
#include "core/type/object.h"
#include "platform/flash/flash_kit.h"

namespace FlashAttributes {

// The attribute's value: bool (1) a Boolean, signed 32-bit (2) an Int,
// unsigned 32-bit (3) a UInt, 64-bit integers (4, 5) and floats (6) a
// Number, texts and paths (7, 8) a String. False (out untouched) when the
// class has no attribute of that name or its kind has no Flash form.
// A text (7) points into the object and is valid while the object is; a
// path (8) is read into *path, which must outlive the value (no place for
// it: false).
bool GetValue(const IObject* object, const char* attribute, FlashKit::Value& out, FieldFixedText* path = nullptr);

// The value set as the target object's member (named as the attribute when
// member is null). False when the attribute has no Flash form or the target
// is not a live object.
bool CopyToFlash(const IObject* object, const char* attribute, const FlashKit::Value& target,
                 const char* member = nullptr);

// Every attribute of kinds 1 to 8 of the class and its parents, each as the
// member of its own name (a name declared again by a subclass counts once,
// as the subclass's). The number of members set.
u32 CopyAllToFlash(const IObject* object, const FlashKit::Value& target);

}  // namespace FlashAttributes
