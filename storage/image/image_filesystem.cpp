/*
 * Serves the files packed in one image as read-only handles, found by path hash. Construction
 * opens the image through a device file system, checks its header and decodes its entry table into
 * memory; if a step fails, the image handle is dropped and later opens find nothing. OpenRead
 * looks a path up in that table and hands out a handle that shares the image and keeps its own
 * copy of the entry. Reads on the handle are shifted by the entry's offset, cut to its size, and
 * finished before the call returns.
 */
#include "storage/image/image_filesystem.h"

#include "core/log/log.h"
#include "core/string/paths.h"
#include "core/string/utf8_case.h"
#include "core/string/text_utils.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"

#include <cstring>
#include <new>

namespace {

class CImageRequest : public CFileRequest {
public:
    CImageRequest(SFileBuffer buffer, u64 offset, u64 length) {
        m_tBuffer = buffer;
        m_uOffset = offset;
        m_uSize = length;
    }
};

// One device read, waited for. Answers the status; a read that came back
// short of what the table promised counts as failed.
u32 ReadFromDevice(IFileHandle* image, void* into, u64 offset, u64 length, u32 flags, u64* transferred) {
    *transferred = 0;
    // An empty read never reaches the device, so `into` may be null here; ReadTable relies on this
    // for an image with no entries.
    if (length == 0) return FILE_OK;
    Pointer<IFileRequest> read;
    image->Read(read, SFileBuffer{into, length}, flags, offset, length);
    if (!read) return FILE_READ_FAILED;
    read->Wait();
    *transferred = read->GetTransferred();
    // Callers use this count as the number of valid bytes in their buffer, so it may not exceed
    // what was asked for.
    if (*transferred > length) *transferred = length;
    if (read->GetStatus() != FILE_OK) return read->GetStatus();
    return *transferred == length ? FILE_OK : FILE_READ_FAILED;
}

// The manager's access mode travels with every read to the device.
u32 CurrentAccessMode() {
    const FileSystemManager* manager = FileSystemManager::Get();
    return manager ? manager->GetAccessMode() : 1;
}

// An open entry: a window of the image that no read leaves.
class CImageFileHandle : public IFileHandle {
public:
    // Sharing the image and copying the entry keeps an open handle usable after the file system
    // and its table are gone.
    CImageFileHandle(const Pointer<IFileHandle>& image, const DiscImage::SEntry& entry, u32 accessMode)
        : m_image(image), m_tEntry(entry), m_uAccessMode(accessMode) {}

    void Read(Pointer<IFileRequest>& out, SFileBuffer buffer, u32, u64 offset, u64 length) override {
        CImageRequest* r = new CImageRequest(buffer, offset, length);
        // `out` takes the first reference before any work is done, and it keeps `r` alive for the
        // calls below.
        out = Pointer<IFileRequest>(r);
        u32 status = FILE_OK;
        u64 done = 0;
        if (length > buffer.uSize || (length && !buffer.pData)) {
            status = FILE_READ_FAILED;  // never past the caller's buffer
        } else if (offset < m_tEntry.size) {
            // The subtraction cannot wrap, as offset is below the size here. For an entry of 100
            // bytes at 4096, a read of 50 from 90 becomes 10 bytes at 4186 and succeeds with 10
            // transferred. A read from 100 or beyond succeeds with none.
            const u64 n = length < m_tEntry.size - offset ? length : m_tEntry.size - offset;
            status = ReadFromDevice(m_image.Get(), buffer.pData, m_tEntry.offset + offset, n, m_uAccessMode, &done);
        }
        r->SetResult(status, done);
        r->Complete();
    }

    void Write(Pointer<IFileRequest>& out, SFileBuffer buffer, u32, u64, u64) override {
        out = Pointer<IFileRequest>(new CCompletedFileRequest(FILE_NOT_SUPPORTED, buffer));
    }
    void QueryStatus(Pointer<IFileRequest>& out, u32) override { Finish(out, FILE_OK, 0); }
    void Delete(Pointer<IFileRequest>& out, u32) override {
        out = Pointer<IFileRequest>(new CCompletedFileRequest(FILE_NOT_SUPPORTED));
    }
    void GetInfo(Pointer<IFileRequest>& out, u32) override { Finish(out, FILE_OK, m_tEntry.size); }
    void Operation8(Pointer<IFileRequest>& out, u32) override { out.Reset(); }
    u32 Enumerate(const char*, IDirectoryVisitor*) override { return 0; }
    f32 GetProgress() override { return 1.0f; }
    u32 GetOpenStatus() override { return FILE_OK; }

private:
    static void Finish(Pointer<IFileRequest>& out, u32 status, u64 size) {
        // The entry size travels as the length of an empty request, which is how GetInfo hands it
        // to its caller.
        CImageRequest* r = new CImageRequest(SFileBuffer(), 0, size);
        out = Pointer<IFileRequest>(r);
        r->SetStatus(status);
        r->Complete();
    }

    Pointer<IFileHandle> m_image;
    DiscImage::SEntry m_tEntry;
    u32 m_uAccessMode;
};

}  // namespace

u32 CFilesystem::Create(FileSystemManager* manager, const char* mountName, const char* imagePath, u32 order,
                        u32* idOut) {
    // The image is shipped data: read-only, from the bundle.
    SNativeFilesystemDesc desc;
    desc.tBasePath.Assign(Platform::GetBundlePath());
    Pointer<IFilesystem> device(new CNativeFilesystem(desc));
    // The constructor has already read the image at this point; a missing or refused one is logged
    // there and does not stop the mount.
    Pointer<IFilesystem> filesystem(new CFilesystem(device.Get(), imagePath));
    return manager->Mount(mountName, filesystem.Get(), order, idOut);
}

CFilesystem::CFilesystem(IFilesystem* device, const char* imagePath) : m_device(device) {
    if (!imagePath) imagePath = "";
    // ReadTable can fail with the image already open. Dropping the handle makes OpenRead and
    // IsImageOpen treat a refused image like a missing one.
    if (!ReadTable(imagePath)) m_image.Reset();
}

CFilesystem::~CFilesystem() { delete[] m_pEntries; }

void CFilesystem::Refuse(const char* imagePath, const char* problem) {
    Log::Print(1, "FileSystem", "Packed image %s refused: %s; nothing is read from it\n", imagePath, problem);
}

// Each step relies on the one before: the size bounds the header read, and the checked header
// bounds the table allocation. The entry members are set at the very end, so a failure leaves them
// empty.
bool CFilesystem::ReadTable(const char* imagePath) {
    if (m_device) m_device->OpenRead(m_image, imagePath);
    if (!m_image) {
        Log::Print(1, "FileSystem", "Packed image %s not found; nothing is read from it\n", imagePath);
        return false;
    }
    Pointer<IFileRequest> info;
    m_image->GetInfo(info, 0);
    if (!info) {
        Refuse(imagePath, "its size is unknown");
        return false;
    }
    info->Wait();
    if (info->GetStatus() != FILE_OK) {
        Refuse(imagePath, "its size is unknown");
        return false;
    }
    m_uImageSize = info->GetSize();

    const u32 accessMode = CurrentAccessMode();
    u8 head[DiscImage::kHeaderSize];
    u64 got = 0;
    // Asking for 24 bytes of a smaller image would count as a failed read. Capped, a 10-byte image
    // is read whole and DecodeHeader can report the header as too short.
    const u64 headLength = m_uImageSize < sizeof(head) ? m_uImageSize : sizeof(head);
    if (ReadFromDevice(m_image.Get(), head, 0, headLength, accessMode, &got) != FILE_OK) {
        Refuse(imagePath, "its header could not be read");
        return false;
    }
    DiscImage::SHeader header;
    DiscImage::EStatus status = DiscImage::DecodeHeader(head, size_t(got), header);
    if (status == DiscImage::EStatus::Ok) status = DiscImage::CheckHeader(header, m_uImageSize);
    if (status != DiscImage::EStatus::Ok) {
        Refuse(imagePath, DiscImage::StatusText(status));
        return false;
    }

    // The table fits in the image (checked above), but the image's size is
    // the file's to say: a table no memory holds is refused.
    const u64 tableLength = DiscImage::TableEnd(header) - DiscImage::kHeaderSize;
    // With no entries both arrays stay null, which is valid: nothing is read or decoded, and the
    // image opens empty. That is why the check below tests the counts along with the pointers.
    u8* table = tableLength ? new (std::nothrow) u8[size_t(tableLength)] : nullptr;
    DiscImage::SEntry* entries = header.entryCount ? new (std::nothrow) DiscImage::SEntry[header.entryCount] : nullptr;
    if ((tableLength && !table) || (header.entryCount && !entries)) {
        delete[] table;
        delete[] entries;
        Refuse(imagePath, "no memory for its entry table");
        return false;
    }
    const u32 read = ReadFromDevice(m_image.Get(), table, DiscImage::kHeaderSize, tableLength, accessMode, &got);
    // A failed device read is reported as a short table, whatever status the device gave.
    status = read == FILE_OK ? DiscImage::DecodeTable(table, size_t(got), header, m_uImageSize, entries)
                             : DiscImage::EStatus::ShortTable;
    delete[] table;
    if (status != DiscImage::EStatus::Ok) {
        delete[] entries;
        Refuse(imagePath, DiscImage::StatusText(status));
        return false;
    }
    // Ownership passes to the member here and the destructor frees the array; the failure paths
    // above must free it themselves.
    m_pEntries = entries;
    m_uEntryCount = header.entryCount;
    return true;
}

void CFilesystem::OpenRead(Pointer<IFileHandle>& out, const char* path) {
    out.Reset();
    // Taken once per open and kept by the handle, so a later change of mode affects handles opened
    // afterwards and not this one.
    const u32 accessMode = CurrentAccessMode();
    if (!m_image || !path) return;
    const DiscImage::SEntry* entry = DiscImage::FindEntry(m_pEntries, m_uEntryCount, DiscImage::HashPath(path));
    if (!entry && Utf8Case::HasNonAscii(path)) {
        // The hashes fold ASCII letters only, but asset keys come with
        // Latin-1 and Cyrillic capitals folded to small letters: the packed
        // name may have had them as capitals.
        CFixedString<260> upper(path);
        // A path longer than the buffer was cut when copied, and the hash of a cut path could
        // match some other entry.
        if (upper.Length() == std::strlen(path)) {
            MakeUpperUtf8(upper);
            entry = DiscImage::FindEntry(m_pEntries, m_uEntryCount, DiscImage::HashPath(upper.c_str()));
        }
    }
    if (!entry) return;
    out = Pointer<IFileHandle>(new CImageFileHandle(m_image, *entry, accessMode));
}

u32 CFilesystem::DeviceOperation8() { return m_device ? m_device->DeviceOperation8() : 0; }
void CFilesystem::DeviceOperation9() {
    if (m_device) m_device->DeviceOperation9();
}
void CFilesystem::DeviceOperation10() {
    if (m_device) m_device->DeviceOperation10();
}
// With no device the answer is 1, where the neighbouring calls answer 0.
u32 CFilesystem::DeviceOperation11() { return m_device ? m_device->DeviceOperation11() : 1; }
u32 CFilesystem::DeviceOperation13() { return m_device ? m_device->DeviceOperation13() : 0; }
