/*
 * Guards each asset record's data with a lock and supplies the plain-file handler that fills it.
 * Load reads the file into a terminated container and stores it through SetData; Unload stores an
 * empty pointer the same way. GetData returns a counted reference, so an object already handed out
 * survives its replacement.
 */
#include "storage/asset/asset.h"

#include "core/memory/mem.h"
#include "storage/fs/file_stream.h"

#include <utility>

Pointer<CAsset> CAsset::Create(IAllocPool* heap) { return ResourceRegistry::Instance().Create<CAsset>(heap); }

CAsset::~CAsset() = default;

Pointer<IResource> CAsset::GetData() const {
    CScopedLock lock(m_dataLock);
    return m_data;
}

void CAsset::SetData(const Pointer<IResource>& data) {
    // Starts as a copy of the new data and leaves the swap holding the previous data. A destructor
    // running under the lock could call back into this record and block on it.
    Pointer<IResource> old = data;
    {
        CScopedLock lock(m_dataLock);
        std::swap(m_data, old);
    }
    // The old data's last release runs outside the lock.
}

bool CAsset::HasData() const {
    CScopedLock lock(m_dataLock);
    return bool(m_data);
}

// ---------------------------------------------------------------------------

CAssetHandler::~CAssetHandler() { m_extensions.Release(); }

// ---------------------------------------------------------------------------

CGenericFileContainer::~CGenericFileContainer() { FreeBuffer(); }

bool CGenericFileContainer::AllocBuffer(u32 size) {
    // Freed first, so a failed allocation leaves the container empty with size 0.
    FreeBuffer();
    m_pBuffer = static_cast<char*>(Mem::AllocAligned(size_t(size) + 1, 16));
    if (m_pBuffer == nullptr) return false;
    m_size = size;
    m_pBuffer[size] = '\0';
    return true;
}

void CGenericFileContainer::FreeBuffer() {
    if (m_pBuffer) Mem::FreeArray(m_pBuffer);
    m_pBuffer = nullptr;
    m_size = 0;
}

// ---------------------------------------------------------------------------

Pointer<CGenericFileContainer> CGenericFileHandler::ReadWholeFile(const char* path, bool* opened) {
    CFileStream stream;
    const bool open = stream.Open(path, CFileStream::MODE_READ);
    // Reported before anything is read, so a caller can tell a file that did not open from one
    // that failed later.
    if (opened) *opened = open;
    if (!open) return Pointer<CGenericFileContainer>();
    const u64 size = stream.GetSize();
    Pointer<CGenericFileContainer> container;
    // The largest accepted size, 0xFFFFFFFE, still fits in 32 bits with its terminator added.
    if (size > 0xFFFFFFFEu) return container;
    container = ResourceRegistry::Instance().Create<CGenericFileContainer>(nullptr);
    if (!container || !container->AllocBuffer(u32(size))) return Pointer<CGenericFileContainer>();
    u64 got = 0;
    // An empty file skips the read and counts as success: its container holds just the terminator.
    const u32 status = size == 0 ? u32(FILE_OK) : stream.Read(container->Buffer(), size, &got);
    if (status != FILE_OK || got != size) return Pointer<CGenericFileContainer>();
    return container;
}

void CGenericFileHandler::Load(const Pointer<CAsset>& asset) {
    if (!asset) return;
    bool opened = false;
    // When the file opens but cannot be read whole, the container is empty, and storing it clears
    // the record's data.
    Pointer<CGenericFileContainer> container = ReadWholeFile(asset->GetPath(), &opened);
    // A file that does not open leaves the record as it was.
    if (opened) asset->SetData(Pointer<IResource>(container.Get()));
}

void CDataAssetHandler::Unload(CAsset* asset) {
    if (asset) asset->SetData(Pointer<IResource>());
}

bool CDataAssetHandler::Owns(const CAsset* asset, const IResource* object) const {
    // Compares addresses only; the temporary reference goes at the end of the expression.
    return asset != nullptr && asset->GetData().Get() == object;
}

Pointer<IResource> CDataAssetHandler::GetData(const CAsset* asset) const {
    return asset ? asset->GetData() : Pointer<IResource>();
}
