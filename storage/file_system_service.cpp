/*
 * Holds one atomic pointer to the current service, which starts at an idle object so that Get can
 * return a reference.
 */
#include "storage/file_system_service.h"

#include <atomic>

namespace {
// Nothing is mounted, so there is nothing to complete.
class CIdleFileSystem final : public IFileSystemService {
public:
    void Update() override {}
};
CIdleFileSystem g_idle;
std::atomic<IFileSystemService*> g_pService{&g_idle};
}  // namespace

IFileSystemService& FileSystemService::Get() { return *g_pService.load(std::memory_order_acquire); }
// The pointer is not owned: pass null before destroying an installed service.
void FileSystemService::Set(IFileSystemService* service) {
    g_pService.store(service ? service : &g_idle, std::memory_order_release);
}

bool FileSystemService::IsInstalled() { return g_pService.load(std::memory_order_acquire) != &g_idle; }
