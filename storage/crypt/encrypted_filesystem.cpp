/*
 * Presents enciphered files as plain ones through the file system interface. OpenRead splits the
 * path into file and key name, fetches the key, opens the enciphered file through the manager and
 * hands out a handle only once its header has been authenticated. The handle's reader pulls
 * enciphered bytes through CHandleSource and returns plain ones, and each read is complete when
 * the call returns. The outcome of the last open is kept per thread, so it must be asked for on
 * the thread that made the open.
 */
#include "storage/crypt/encrypted_filesystem.h"

#include "core/log/log.h"
#include "storage/crypt/key_store.h"
#include "storage/fs/file_system_manager.h"

#include <cstring>

namespace {

thread_local u32 t_lastStatus = Enciphered::OK;
// Above zero while this thread is inside an inner open. It is shared by all instances of this file
// system, but not between threads.
thread_local u32 t_depth = 0;

// Reads the enciphered bytes through the inner file's requests.
class CHandleSource final : public Enciphered::ISource {
public:
    explicit CHandleSource(Pointer<IFileHandle> handle) : m_tHandle(std::move(handle)) {}
    bool ReadAt(u64 offset, u8* dst, u64 size, u64* got) override {
        Pointer<IFileRequest> r;
        SFileBuffer b;
        b.pData = dst;
        b.uSize = size;
        m_tHandle->Read(r, b, 0, offset, size);
        if (!r) return false;
        // Waiting here keeps the destination valid for the whole transfer, as it may be a local
        // buffer of the reader. A short transfer is passed on in the count, which the reader
        // compares with what it needs.
        r->Wait();
        *got = r->GetTransferred();
        return r->GetStatus() == FILE_OK;
    }

private:
    Pointer<IFileHandle> m_tHandle;
};

// Owns both the source and the reader that points to it, so that pointer holds as long as the
// handle lives.
class CEncipheredHandle final : public IFileHandle {
public:
    explicit CEncipheredHandle(Pointer<IFileHandle> inner) : m_tSource(std::move(inner)) {}
    Enciphered::CReader& Reader() { return m_tReader; }
    Enciphered::ISource* Source() { return &m_tSource; }

    void Read(Pointer<IFileRequest>& out, SFileBuffer buffer, u32, u64 offset, u64 length) override {
        CFileRequest* r = m_tRequest.Take(out, buffer, offset, length);
        u64 got = 0;
        u32 status = FILE_READ_FAILED;
        // A length beyond the buffer is refused before anything is read; a null buffer is accepted
        // only for a length of zero.
        if (length <= buffer.uSize && (buffer.pData || !length)) {
            // Held for the whole read, since loading a chunk changes the reader's buffer, cached
            // index and cipher state.
            CScopedLock hold(m_tLock);
            const u32 s = m_tReader.Read(offset, static_cast<u8*>(buffer.pData), length, &got);
            if (s == Enciphered::OK) {
                status = FILE_OK;
            } else {
                got = 0;
                Log::Print(1, "Storage", "Enciphered read failed at %llu: %s\n", static_cast<unsigned long long>(offset),
                           Enciphered::StatusText(s));
            }
        }
        // The result is set before completion is signalled, so whoever waits on the request finds
        // it there.
        r->SetResult(status, got);
        r->Complete();
    }
    void Write(Pointer<IFileRequest>& out, SFileBuffer, u32, u64, u64) override { Done(out, FILE_WRITE_FAILED, 0); }
    void QueryStatus(Pointer<IFileRequest>& out, u32) override { Done(out, FILE_OK, 0); }
    void Delete(Pointer<IFileRequest>& out, u32) override { Done(out, FILE_NOT_SUPPORTED, 0); }
    // Reports the plain length from the header, not the size on disk: 600 plain bytes in 256-byte
    // chunks take 680 bytes as a file.
    void GetInfo(Pointer<IFileRequest>& out, u32) override { Done(out, FILE_OK, m_tReader.Header().plainLength); }
    void Operation8(Pointer<IFileRequest>& out, u32) override { out.Reset(); }
    u32 Enumerate(const char*, IDirectoryVisitor*) override { return 0; }
    f32 GetProgress() override { return 1.0f; }
    u32 GetOpenStatus() override { return FILE_OK; }

private:
    void Done(Pointer<IFileRequest>& out, u32 status, u64 size) {
        CFileRequest* r = m_tRequest.Take(out, SFileBuffer(), 0, size);
        r->SetStatus(status);
        r->Complete();
    }
    CHandleSource m_tSource;
    Enciphered::CReader m_tReader;
    CMutex m_tLock;  // one chunk buffer per handle
    CKeptFileRequest<CFileRequest> m_tRequest;
};

}  // namespace

CEncryptedFilesystem::CEncryptedFilesystem(const SEncryptedFilesystemDesc& desc) : m_tDesc(desc) {}

u32 CEncryptedFilesystem::LastOpenStatus() { return t_lastStatus; }

// From "a/b.bin?x=1&keyname=main" this takes the name "a/b.bin", passes over "x=1" and takes the
// key "main". The name is already filled in when no key is found, so it counts only with a true
// result.
bool CEncryptedFilesystem::SplitKeyName(const char* path, CFixedString<260>& name, CFixedString<64>& key) {
    if (!path) return false;
    const char* q = std::strchr(path, '?');
    if (!q) return false;
    name.Assign(path, u32(q - path));
    for (const char* p = q + 1; *p;) {
        const char* end = std::strchr(p, '&');
        const u32 n = end ? u32(end - p) : u32(std::strlen(p));
        // More than 8 characters are required, so "keyname=" with nothing after it is passed over.
        if (n > 8 && std::strncmp(p, "keyname=", 8) == 0) {
            // The key name holds 63 characters and a closing zero. A longer one is refused, as a
            // shortened name could match another key.
            if (n - 8 >= 64) return false;
            key.Assign(p + 8, n - 8);
            return true;
        }
        if (!end) break;
        p = end + 1;
    }
    return false;
}

void CEncryptedFilesystem::OpenRead(Pointer<IFileHandle>& out, const char* path) {
    out.Reset();
    // Stands for every early return below that sets no status of its own, such as an unknown key
    // or a path that is too long.
    t_lastStatus = Enciphered::BAD_TAG;
    CFixedString<260> name;
    CFixedString<64> keyName;
    if (!m_tDesc.pManager || !m_tDesc.pKeyStore || !SplitKeyName(path, name, keyName)) return;
    u8 key[Enciphered::kKeySize], counter[Enciphered::kKeySize];
    if (!m_tDesc.pKeyStore->Find(keyName.c_str(), key, counter)) {
        Log::Print(1, "Storage", "No key named %s for %s\n", keyName.c_str(), name.c_str());
        return;
    }
    CFixedString<260> inner;
    // Leading separators are skipped, so the joined path has exactly one between folder and name.
    const char* rest = name.c_str();
    while (*rest == '/' || *rest == '\\') ++rest;
    // The fixed string would keep only its first 259 characters, which name
    // another file: a path that does not fit opens nothing.
    if (m_tDesc.tPath.Length() + 1 + std::strlen(rest) > inner.Capacity() - 1) {
        Log::Print(1, "Storage", "Enciphered path too long: %s\n", name.c_str());
        return;
    }
    inner.Format("%s/%s", m_tDesc.tPath.c_str(), rest);
    // The folder must not lead back into this file system.
    if (t_depth > 0) return;
    Pointer<IFileHandle> handle;
    ++t_depth;
    // If the path resolves to a file system of this kind again, the nested OpenRead sees the
    // raised depth and returns without a handle, which ends the recursion after one step.
    m_tDesc.pManager->ResolveOpen(0, handle, inner.c_str(), 0);
    --t_depth;
    if (!handle) {
        // Here the status means that the inner file could not be opened at all.
        t_lastStatus = Enciphered::TRUNCATED;
        return;
    }
    Pointer<CEncipheredHandle> h(new CEncipheredHandle(handle));
    // Only the header is checked at this point. A damaged chunk shows up later, as a failed read
    // on a handle that opened normally.
    const u32 s = h->Reader().Open(h->Source(), key, sizeof key, counter, sizeof counter);
    std::memset(key, 0, sizeof key);
    std::memset(counter, 0, sizeof counter);
    t_lastStatus = s;
    if (s != Enciphered::OK) {
        Log::Print(1, "Storage", "Cannot open enciphered file %s: %s\n", name.c_str(), Enciphered::StatusText(s));
        return;
    }
    // Set last, so the caller's handle stays empty after any failure.
    out = Pointer<IFileHandle>(h.Get());
}

u32 FileSystemManager::MountEncrypted(const char* mountPoint, const SEncryptedFilesystemDesc& desc, u32 /*deviceType*/,
                                      u32* idOut) {
    // Checked before the file system is created; in this case the id is not written.
    if (m_uMountCount >= kMaxMounts) return 1;
    Pointer<IFilesystem> filesystem(new CEncryptedFilesystem(desc));
    return Mount(mountPoint, filesystem.Get(), 50, idOut);
}
