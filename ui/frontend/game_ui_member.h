#pragma once
// What the game UI elements do with the ActionScript object they drive:
// add it to their movie on demand, remove it again, and call its methods
// only while it is a live object.
#include "platform/flash/flash_kit.h"
#include "ui/flash/data_binders.h"

namespace GameUIMember {

inline bool IsUsable(const FlashKit::Value& v) { return v.IsSet() && !v.IsOrphaned(); }

// "_root.AddMember" with the object's name; the object it gives becomes
// the member. False when the movie has no such function.
inline bool Add(const u32* movieId, const char* objectName, FlashKit::Value& member) {
    if (!CScaleformManager::IsAvailable(movieId, "_root.AddMember")) return false;
    const FlashKit::Value name(objectName ? objectName : "");
    FlashKit::Value made;
    if (!CScaleformManager::InvokeWithResult(movieId, "_root.AddMember", &made, &name, 1)) return false;
    member = made;
    return true;
}

// "_root.RemoveMember" with the member, which is released and becomes null.
inline void Remove(const u32* movieId, FlashKit::Value& member) {
    if (CScaleformManager::IsAvailable(movieId, "_root.RemoveMember"))
        CScaleformManager::Invoke(movieId, "_root.RemoveMember", &member, 1);
    member.Release();
    member.SetNull();
}

inline void Call(const FlashKit::Value& member, const char* method, const FlashKit::Value* args = nullptr,
                 u32 count = 0) {
    if (IsUsable(member)) member.Invoke(method, nullptr, args, count);
}

}  // namespace GameUIMember
