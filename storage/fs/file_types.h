/*
 * Defines how file systems, handles and requests fit together: a file system opens handles, and a
 * handle's operations hand back requests that finish later. Results come through out pointers, and
 * the manager takes a null out from a file system as a sign to try the next mount. Callers poll
 * IsComplete or block in Wait before they read a request's status and counts.
 */
#pragma once
// The contract every mountable file system implements: file systems, open
// files and asynchronous requests, all reference counted.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "core/thread/lock.h"

// Status codes of requests and handles.
enum : u32 {
    FILE_OK = 0,
    // The manager also uses this for a path no mount serves. From Rename, it and
    // FILE_NOT_SUPPORTED let the search go on to the next mount.
    FILE_NOT_OPENED = 1,
    FILE_CANCELLED = 4,
    FILE_READ_FAILED = 5,
    FILE_PENDING = 6,
    FILE_WRITE_FAILED = 7,
    FILE_NOT_SUPPORTED = 8,
    FILE_FAILED = 9,
};

// A bare pointer and size with no ownership: copies share the same memory, and whoever allocated
// it must keep it until the request has finished.
struct SFileBuffer {
    void* pData = nullptr;
    u64 uSize = 0;
};

class IFileRequest;
class IFileHandle;
class IFilesystem;

using FileRequestCallback = Delegate<void(Pointer<IFileRequest>)>;

class IFileRequest : public CRefCounted {
public:
    virtual bool IsComplete() = 0;
    virtual void Wait() = 0;
    virtual void AddWaitSemaphore(CSemaphore* semaphore) = 0;
    virtual void RemoveWaitSemaphore(CSemaphore* semaphore) = 0;
    virtual void SetCallback(const FileRequestCallback& callback) = 0;
    virtual u32 GetStatus() = 0;
    virtual SFileBuffer GetBuffer() = 0;
    virtual u64 GetOffset() = 0;
    // After GetInfo this is the file's length. The bytes moved by a read or write come from
    // GetTransferred, which can be less than was asked for.
    virtual u64 GetSize() = 0;
    virtual u64 GetTransferred() = 0;
    virtual u64 GetReserved() = 0;
    virtual void Cancel() = 0;
};

// Called once per directory entry; answering 0 stops the walk.
class IDirectoryVisitor {
public:
    virtual u32 Visit(const char* path, u32 isDirectory) = 0;
    virtual ~IDirectoryVisitor() = default;
};

// Holds no current position: each read and write names its own offset, and a stream position is
// kept by the caller.
class IFileHandle : public CRefCounted {
public:
    virtual void Read(Pointer<IFileRequest>& out, SFileBuffer buffer, u32 flags, u64 offset, u64 length) = 0;
    virtual void Write(Pointer<IFileRequest>& out, SFileBuffer buffer, u32 flags, u64 offset, u64 length) = 0;
    // Serves to wait for an open: CFileStream::Open and the manager's warm-up issue it first and
    // use the handle only after FILE_OK.
    virtual void QueryStatus(Pointer<IFileRequest>& out, u32 argument) = 0;
    virtual void Delete(Pointer<IFileRequest>& out, u32 argument) = 0;
    virtual void GetInfo(Pointer<IFileRequest>& out, u32 argument) = 0;
    virtual void Operation8(Pointer<IFileRequest>& out, u32 argument) = 0;
    virtual void Operation9(Pointer<CRefCounted>& out) { out.Reset(); }
    virtual void Operation10(Pointer<CRefCounted>& out) { out.Reset(); }
    virtual u32 Enumerate(const char* path, IDirectoryVisitor* visitor) = 0;
    virtual f32 GetProgress() = 0;
    virtual u32 GetOpenStatus() = 0;
};

class IFilesystem : public CRefCounted {
public:
    // Called after the mount has left the table and with no lock held. The manager ignores the
    // result.
    virtual bool OnUnmount() = 0;
    // The path is what follows the mount name, such as "/a.txt" or an empty string, or the whole
    // path for a root mount.
    virtual void OpenRead(Pointer<IFileHandle>& out, const char* path) = 0;
    virtual void OpenWrite(Pointer<IFileHandle>& out, const char* path, u64 sizeHint) = 0;
    virtual void OpenUpdate(Pointer<IFileHandle>& out, const char* path, u64 sizeHint) = 0;
    // Storage-device operations; only devices give them meaning.
    virtual void DeviceOperation7() {}
    virtual u32 DeviceOperation8() { return 0; }
    virtual void DeviceOperation9() {}
    virtual void DeviceOperation10() {}
    virtual u32 DeviceOperation11() { return 1; }
    virtual const char* GetName() = 0;
    virtual u32 DeviceOperation13() { return 0; }
    virtual bool IsStorageDevice() { return false; }
    virtual void Query(Pointer<IFileRequest>& out, const char* path, u32 argument);
    virtual void Notify(u32 /*argument*/) {}
    // Moves a finished file into place in one step; FILE_NOT_SUPPORTED where
    // the file system cannot.
    virtual u32 Rename(const char* /*from*/, const char* /*to*/) { return FILE_NOT_SUPPORTED; }
};
