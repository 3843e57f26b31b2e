#pragma once
// The packed-image file system: the files of one packed image, read-only,
// found by the hash of their whole path. The image is read through the
// storage device under it (a native file system); its device operations go
// to that device too.
//
// A missing image gives a file system that finds nothing; so does a damaged
// one, refused when mounted. Either is one log line, never a failed mount.
#include "storage/fs/file_request.h"
#include "storage/image/image_format.h"

class FileSystemManager;

class CFilesystem : public IFilesystem {
public:
    // The image path is a data path of the bundle (for "DISC0.IMG": the
    // bundle's "disc0.img"); the image is read when mounted.
    static u32 Create(FileSystemManager* manager, const char* mountName, const char* imagePath, u32 order,
                      u32* idOut);

    // Reads the header and table of the image at `imagePath` on `device`.
    CFilesystem(IFilesystem* device, const char* imagePath);
    ~CFilesystem() override;
    CFilesystem(const CFilesystem&) = delete;
    CFilesystem& operator=(const CFilesystem&) = delete;

    bool OnUnmount() override { return true; }
    void OpenRead(Pointer<IFileHandle>& out, const char* path) override;
    void OpenWrite(Pointer<IFileHandle>& out, const char*, u64) override { out.Reset(); }
    void OpenUpdate(Pointer<IFileHandle>& out, const char*, u64) override { out.Reset(); }
    u32 DeviceOperation8() override;
    void DeviceOperation9() override;
    void DeviceOperation10() override;
    u32 DeviceOperation11() override;
    const char* GetName() override { return "FileSystem"; }
    u32 DeviceOperation13() override;

    // True when the image was found and its table read.
    bool IsImageOpen() const { return static_cast<bool>(m_image); }
    u32 GetEntryCount() const { return m_uEntryCount; }
    IFilesystem* GetDevice() const { return m_device.Get(); }

private:
    bool ReadTable(const char* imagePath);
    void Refuse(const char* imagePath, const char* problem);

    Pointer<IFilesystem> m_device;
    Pointer<IFileHandle> m_image;
    u64 m_uImageSize = 0;
    DiscImage::SEntry* m_pEntries = nullptr;
    u32 m_uEntryCount = 0;
};
