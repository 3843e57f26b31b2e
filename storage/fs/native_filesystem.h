#pragma once
// The file system over the machine's own folders. Paths are folded the way
// data paths are (lower case, forward slashes, one leading slash) and joined
// to the base folder; without a base folder, to the bundle or documents
// folder. Requests run to completion in the call that makes them.
#include "storage/fs/file_request.h"

class FileSystemManager;

struct SNativeFilesystemDesc {
    CFixedString<260> tBasePath;
    u32 uFlags = 0;  // NATIVE_WRITABLE
};

enum : u32 { NATIVE_WRITABLE = 1 };

class CNativeFilesystem : public IFilesystem {
public:
    static u32 Create(FileSystemManager* manager, const char* mountName, const SNativeFilesystemDesc& desc, u32 order,
                      u32* idOut);

    explicit CNativeFilesystem(const SNativeFilesystemDesc& desc);

    bool OnUnmount() override { return true; }
    void OpenRead(Pointer<IFileHandle>& out, const char* path) override;
    void OpenWrite(Pointer<IFileHandle>& out, const char* path, u64 sizeHint) override;
    void OpenUpdate(Pointer<IFileHandle>& out, const char* path, u64 sizeHint) override;
    const char* GetName() override { return "NativeFileSystem"; }
    u32 Rename(const char* from, const char* to) override;
    u32 IsReady() const { return 1; }

    // The native path for a path of this file system; false when the path
    // would leave the base folder or does not fit.
    bool MakeNativePath(const char* path, bool forWriting, CFixedString<260>& out) const;

private:
    void Open(Pointer<IFileHandle>& out, const char* path, const char* mode, bool writing);

    CFixedString<260> m_tBase;
    bool m_bWritable;
};
