#pragma once
// "/UserStorage": a native folder under the documents directory. A path's
// "?userid=N&visibility=WORD" suffix picks the user's own file:
// "/UserStorage/SaveGame/a.sav?userid=7" is
// "<documents>/userstorage/7/private/savegame/a.sav". Names that would
// climb out, or carry anything but letters, digits, '.', '_' and '-', are
// refused. Writes are crash-safe: beside, synced, renamed.
#include "storage/fs/native_filesystem.h"

#include <string>

namespace UserStorage {
constexpr const char* kMountName = "/UserStorage";
constexpr const char* kDefaultVisibility = "private";

// The native path of a "/UserStorage/..." path (or of the part after the
// mount name); false when refused.
bool ResolvePath(const char* path, std::string& native);
// Writes the bytes to path.tmp, syncs them, renames over path and syncs
// the folder, so a crash leaves the old or the new file. Answers 0, or the
// errno of the failing step (ENOSPC for a full disk). Allocates nothing.
int WriteAtomic(const char* nativePath, const void* data, u64 size);
// Removes the file and syncs its folder, so the removal lasts a crash.
// Answers 0, ENOENT when it was not there, or the errno of the failing step.
int Remove(const char* nativePath);
// 0 and the bytes, ENOENT when missing, or another errno (out untouched).
int ReadWhole(const char* nativePath, std::string& out);
}  // namespace UserStorage

// The mount of "/UserStorage" in the file system manager.
class CUserStorageFilesystem : public IFilesystem {
public:
    CUserStorageFilesystem();
    bool OnUnmount() override { return true; }
    void OpenRead(Pointer<IFileHandle>& out, const char* path) override;
    void OpenWrite(Pointer<IFileHandle>& out, const char* path, u64 sizeHint) override;
    void OpenUpdate(Pointer<IFileHandle>& out, const char* path, u64 sizeHint) override;
    const char* GetName() override { return "UserStorage"; }
    static u32 Mount(FileSystemManager* manager, u32* idOut);

private:
    void Open(Pointer<IFileHandle>& out, const char* path, const char* mode);
};
