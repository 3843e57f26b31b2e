#pragma once
// Packed images over real files: writing them into a temporary folder,
// reading entries back through a file system or the manager, and catching
// the engine's log lines.
#include "core/log/log.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "storage/image/image_filesystem.h"
#include "tests/storage/log_capture.h"
#include "tests/storage/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

inline std::vector<u8> Bytes(const std::string& s) { return std::vector<u8>(s.begin(), s.end()); }

inline void WriteBytes(const std::filesystem::path& path, const std::vector<u8>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<u8> PackImage(const std::vector<DiscImage::SSourceFile>& files) {
    std::vector<u8> image;
    std::string error;
    EXPECT_TRUE(DiscImage::BuildImage(files, image, &error)) << error;
    return image;
}

// A read-only native device over a folder.
inline Pointer<IFilesystem> FolderDevice(const std::filesystem::path& dir) {
    SNativeFilesystemDesc desc;
    desc.tBasePath.Assign(dir.string().c_str());
    return Pointer<IFilesystem>(new CNativeFilesystem(desc));
}

struct SReadBack {
    bool opened = false;
    u32 status = ~0u;
    std::vector<u8> data;
};

// Opens the path on the handle source and reads it whole.
inline SReadBack ReadWhole(Pointer<IFileHandle> handle) {
    SReadBack r;
    if (!handle) return r;
    r.opened = true;
    Pointer<IFileRequest> info;
    handle->GetInfo(info, 0);
    info->Wait();
    r.status = info->GetStatus();
    if (r.status != FILE_OK) return r;
    r.data.resize(size_t(info->GetSize()));
    Pointer<IFileRequest> read;
    handle->Read(read, SFileBuffer{r.data.data(), r.data.size()}, 0, 0, r.data.size());
    read->Wait();
    r.status = read->GetStatus();
    r.data.resize(size_t(read->GetTransferred()));
    return r;
}

inline SReadBack ReadFromFs(IFilesystem& fs, const char* path) {
    Pointer<IFileHandle> handle;
    fs.OpenRead(handle, path);
    return ReadWhole(handle);
}

// Through the manager's deferred open, as callers see it.
inline SReadBack ReadThroughManager(const char* path) {
    Pointer<IFileHandle> handle;
    FileSystemManager::Get()->OpenRead(handle, path);
    return ReadWhole(handle);
}

// Every line printed to the engine's channel while it lives.
