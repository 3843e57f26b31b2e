#pragma once
// A file system of enciphered files kept in a folder of another mount. A
// path names its key: "file.bin?keyname=NAME" opens <folder>/file.bin and
// deciphers it with the key and counter the key store holds under NAME.
// Opens fail for an unknown name, a wrong key or a damaged header; a read
// fails for a damaged chunk. Nothing is written through it.
#include "storage/crypt/enciphered_format.h"
#include "storage/fs/file_request.h"

class EncryptionKeyStore;
class FileSystemManager;
class IAllocPool;

struct SEncryptedFilesystemDesc {
    FileSystemManager* pManager = nullptr;
    EncryptionKeyStore* pKeyStore = nullptr;
    IAllocPool* pHeap = nullptr;
    CFixedString<260> tPath;  // folder of the enciphered files, a manager path
    u32 uFast = 0;
};

class CEncryptedFilesystem : public IFilesystem {
public:
    explicit CEncryptedFilesystem(const SEncryptedFilesystemDesc& desc);

    bool OnUnmount() override { return true; }
    void OpenRead(Pointer<IFileHandle>& out, const char* path) override;
    void OpenWrite(Pointer<IFileHandle>& out, const char*, u64) override { out.Reset(); }
    void OpenUpdate(Pointer<IFileHandle>& out, const char*, u64) override { out.Reset(); }
    const char* GetName() override { return "CEncryptedFilesystem"; }

    // Why the last open on this thread failed (an Enciphered status), for
    // the error a caller reports.
    static u32 LastOpenStatus();

    // Splits "name?keyname=KEY&..." into the name and the key name; false
    // when there is no key name.
    static bool SplitKeyName(const char* path, CFixedString<260>& name, CFixedString<64>& key);

private:
    SEncryptedFilesystemDesc m_tDesc;
};
