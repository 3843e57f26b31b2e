// The manager's whole-path request forms and its native mount.
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"

// A full table is refused here, before the file system is created, because Mount answers 0 even
// when it has no room. The unnamed parameter is ignored.
u32 FileSystemManager::MountNative(const char* mountPoint, const SNativeFilesystemDesc& desc, u32, u32* idOut) {
    if (GetMountCount() >= kMaxMounts) return 1;
    return CNativeFilesystem::Create(this, mountPoint, desc, 99, idOut);
}

// A mode that is neither write nor update opens for reading. The handle comes back before the file
// is open, so a bad path shows in its status, not as a null out.
void FileSystemManager::OpenFile(Pointer<IFileHandle>& out, const char* path, u32 mode) {
    switch (mode) {
        case CDeferredFileHandle::MODE_WRITE: OpenWrite(out, path, 0); break;
        case CDeferredFileHandle::MODE_UPDATE: OpenUpdate(out, path, 0); break;
        default: OpenRead(out, path); break;
    }
}

void FileSystemManager::QueryAsync(Pointer<IFileRequest>& out, const char* path, u32 argument) {
    Query(out, path, argument);
    // Query is virtual. The base one always fills out, so this covers an override that leaves it
    // null.
    if (!out) out = Pointer<IFileRequest>(new CCompletedFileRequest(FILE_NOT_OPENED));
}

void FileSystemManager::ReadAsync(Pointer<IFileRequest>& out, const char* path, SFileBuffer buffer, u64 offset,
                                  u64 length) {
    ReadFile(out, path, buffer, 0, offset, length);
    if (!out) out = Pointer<IFileRequest>(new CCompletedFileRequest(FILE_NOT_OPENED, buffer));
}

void FileSystemManager::WriteAsync(Pointer<IFileRequest>& out, const char* path, SFileBuffer buffer, u64 offset,
                                   u64 length) {
    WriteFile(out, path, buffer, 0, offset, length);
    if (!out) out = Pointer<IFileRequest>(new CCompletedFileRequest(FILE_NOT_OPENED, buffer));
}
