/*
 * Keeps one process-wide storage object and turns a user number and a file name into a native path
 * for that user. Session data passes through it: the directory finds the open session, the session
 * writes or reads its values as one string, and UserStorage moves that string to or from disk.
 * Create must run before Get returns an object, and Destroy allows a new one to be made. The
 * installed session directory lives outside the object, so it outlasts Destroy.
 */
#include "storage/save_storage.h"

#include "core/memory/alloc_pool.h"
#include "core/memory/mem.h"
#include "storage/save/user_storage.h"
#include "storage/save_data.h"

#include <atomic>
#include <cstring>
#include <new>

namespace {
CSaveStorage* g_pStorage = nullptr;
// Not owned: Destroy leaves both the directory and this pointer alone.
std::atomic<ISessionDirectory*> g_pInstalledSessions{nullptr};
}

void CSaveStorage::InstallSessionDirectory(ISessionDirectory* directory) { g_pInstalledSessions.store(directory); }

ISessionDirectory* CSaveStorage::GetInstalledSessionDirectory() { return g_pInstalledSessions.load(); }

ISessionDirectory* CSaveStorage::GetSessionDirectory() const {
    return m_pSessions ? m_pSessions : g_pInstalledSessions.load();
}

CSaveStorage::CSaveStorage(IAllocPool* heap, const char* path, u32 flags)
    : m_pHeap(heap), m_tPath(path ? path : kDefaultPath), m_uFlags(flags) {}

CSaveStorage* CSaveStorage::Create(IAllocPool* heap) { return Create(heap, kDefaultPath, kDefaultFlags); }

CSaveStorage* CSaveStorage::Create(IAllocPool* heap, const char* path, u32 flags) {
    // Once a storage exists, the heap, path and flags of a later call are ignored.
    if (g_pStorage) return g_pStorage;
    void* block = heap ? heap->Alloc(sizeof(CSaveStorage), Mem::kMinAlignment, 0, 0, "save storage")
                       : Mem::Alloc(sizeof(CSaveStorage));
    // A failed allocation leaves the pointer null, so a later Create tries again.
    if (block) g_pStorage = new (block) CSaveStorage(heap, path, flags);
    return g_pStorage;
}

CSaveStorage* CSaveStorage::Get() { return g_pStorage; }

void CSaveStorage::Destroy() {
    CSaveStorage* storage = g_pStorage;
    if (!storage) return;
    g_pStorage = nullptr;
    // Read out before the destructor runs, because the block must go back to the allocator it came
    // from.
    IAllocPool* heap = storage->m_pHeap;
    storage->~CSaveStorage();
    if (heap)
        heap->Free(storage, 0, 0, "save storage");
    else
        Mem::Free(storage);
}

u32 CSaveStorage::IsUserValid(u32 user) { return SaveStorage::IsUserValid(user); }

bool CSaveStorage::MakeSavePath(u32 user, const char* file, std::string& native) const {
    // The user's number follows as the path's query: a "?" in the name
    // would start it early and pick another user's folder.
    if (!file || !*file || std::strchr(file, '?')) return false;
    // With the default path, user 7 and "session_race_12.dat" give
    // "/UserStorage/SaveGame/session_race_12.dat?userid=7".
    const std::string path = std::string(m_tPath.c_str()) + "/" + file + "?userid=" + std::to_string(user);
    return UserStorage::ResolvePath(path.c_str(), native);
}

bool CSaveStorage::StoreSessionData(u32 user, const char* type, const char* instance) {
    ISessionDirectory* sessions = GetSessionDirectory();
    // A null type or instance leaves the session null, and the test below then returns before
    // either text is joined into a name.
    ISessionData* session = sessions && type && instance ? sessions->FindSession(user, type, instance) : nullptr;
    std::string native;
    if (!session || !MakeSavePath(user, (std::string("session_") + type + "_" + instance + ".dat").c_str(), native))
        return false;
    std::string data;
    session->SaveValues(data);
    return UserStorage::WriteAtomic(native.c_str(), data.data(), data.size()) == 0;
}

bool CSaveStorage::RestoreSessionData(u32 user, const char* type, const char* instance) {
    ISessionDirectory* sessions = GetSessionDirectory();
    ISessionData* session = sessions && type && instance ? sessions->FindSession(user, type, instance) : nullptr;
    std::string native, data;
    if (!session || !MakeSavePath(user, (std::string("session_") + type + "_" + instance + ".dat").c_str(), native))
        return false;
    // A missing or unreadable file returns here, so the session keeps the values it has.
    if (UserStorage::ReadWhole(native.c_str(), data) != 0) return false;
    session->RestoreValues(data);
    return true;
}
