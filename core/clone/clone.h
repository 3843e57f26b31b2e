#pragma once
// Deep copies of objects of registered classes, field by declared field.
//
// A class whose type record has a copy function (a class whose state is
// more than its declared fields, such as an event payload) is copied whole
// by it. Otherwise the clone is made by the factory of the class registered
// under the object's class name and every declared field is copied by name. Objects held
// by reference fields (and reference elements of collections) are cloned in
// turn and appended to the caller's created-objects list, which owns them:
// reference fields do not own what they point to. A reference back to an
// object being cloned gets that object's copy, so cycles stay cycles.
#include "core/containers/pod_array.h"
#include "core/type/object.h"

using CreatedObjects = PodArray<IObject*>;

enum ECloneStatus : u32 {
    kCloneOk = 0,
    kCloneNullObject,     // nothing to clone
    kCloneUnregistered,   // the class is not in the type map
    kCloneFactoryFailed,  // the factory made nothing
    kCloneCopyFailed,     // a field could not be copied
};

// The new object, or null. A clone whose fields could not all be copied is
// not handed out: it is destroyed together with every object made for it
// (they are taken off the list again), and the status says why.
IObject* CloneObject(const IObject* object, CreatedObjects* created, ECloneStatus* status = nullptr);

// Copies every declared field of source into destination; true when every
// field was copied. On false, the fields visited before the failing one are
// copied and the rest keep their values; objects made for reference fields
// stay on the list.
bool CopyFields(const IObject* source, IObject* destination, CreatedObjects* created);
