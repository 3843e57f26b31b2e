#pragma once
// The content stack over real files: a file system manager with the native
// folders of a temporary directory and the archive file system mounted at
// the root, the archive table, and helpers that write FAR fixtures.
#include "storage/archive/archive_filesystem.h"
#include "storage/archive/archive_table.h"
#include "storage/archive/far_writer.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "tests/storage/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <memory>
#include <random>
#include <string>
#include <vector>

// A device over bytes in memory whose reads, while `hold` is set, stay
// pending until CompleteHeld; waiting on a pending read signals `waiting`.
// It can also fail reads from an offset on, and damage the read of a FAR
// table of contents (at offset 32).
class CHeldRequest : public CFileRequest {
public:
    explicit CHeldRequest(CSemaphore* waiting) : m_pWaiting(waiting) {}
    void Wait() override {
        if (!IsComplete()) m_pWaiting->Signal();
        CFileRequest::Wait();
    }
    SFileBuffer buffer;
    u64 offset = 0, length = 0;

private:
    CSemaphore* m_pWaiting;
};

class CHeldHandle : public IFileHandle {
public:
    enum ETable : u32 { TABLE_FINE, TABLE_SHORT, TABLE_ERROR_BUT_WHOLE };

    CHeldHandle(std::vector<u8> bytes, bool holdAtFirst) : hold(holdAtFirst), m_bytes(std::move(bytes)) {}
    void Read(Pointer<IFileRequest>& out, SFileBuffer b, u32, u64 offset, u64 length) override {
        Pointer<CHeldRequest> r(new CHeldRequest(&waiting));
        r->buffer = b;
        r->offset = offset;
        r->length = length;
        out = Pointer<IFileRequest>(r.Get());
        if (hold.load()) {
            std::lock_guard<std::mutex> l(m_mutex);
            m_held.push_back(r);
        } else {
            Finish(*r);
        }
    }
    void Write(Pointer<IFileRequest>& out, SFileBuffer, u32, u64, u64) override { Done(out); }
    void QueryStatus(Pointer<IFileRequest>& out, u32) override { Done(out); }
    void Delete(Pointer<IFileRequest>& out, u32) override { Done(out); }
    void GetInfo(Pointer<IFileRequest>& out, u32) override {
        Pointer<CFileRequest> r(new CFileRequest);
        r->SetFileSize(m_bytes.size());
        r->SetStatus(FILE_OK);
        r->Complete();
        out = Pointer<IFileRequest>(r.Get());
    }
    void Operation8(Pointer<IFileRequest>& out, u32) override { out.Reset(); }
    u32 Enumerate(const char*, IDirectoryVisitor*) override { return 0; }
    f32 GetProgress() override { return 1.0f; }
    u32 GetOpenStatus() override { return FILE_OK; }

    size_t HeldCount() {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_held.size();
    }
    // Writes the bytes of every held read into its buffer and completes it.
    void CompleteHeld() {
        std::vector<Pointer<CHeldRequest>> held;
        {
            std::lock_guard<std::mutex> l(m_mutex);
            held.swap(m_held);
        }
        for (Pointer<CHeldRequest>& r : held) Finish(*r);
    }

    std::atomic<bool> hold;
    CSemaphore waiting{0};
    std::atomic<u64> failFrom{~u64(0)};  // reads reaching this offset fail
    std::atomic<u32> table{TABLE_FINE};

private:
    void Finish(CHeldRequest& r) {
        u64 n = r.offset >= m_bytes.size() ? 0 : std::min<u64>(r.length, m_bytes.size() - r.offset);
        u32 status = FILE_OK;
        if (r.offset == 32 && table.load() != TABLE_FINE) {
            if (table.load() == TABLE_SHORT) n /= 2;
            else status = FILE_READ_FAILED;
        } else if (r.offset + r.length > failFrom.load()) {
            n = 0;
            status = FILE_READ_FAILED;
        }
        if (n) std::memcpy(r.buffer.pData, m_bytes.data() + r.offset, size_t(n));
        r.SetResult(status, n);
        r.Complete();
    }
    static void Done(Pointer<IFileRequest>& out) { out = Pointer<IFileRequest>(new CCompletedFileRequest(FILE_OK)); }
    std::vector<u8> m_bytes;
    std::mutex m_mutex;
    std::vector<Pointer<CHeldRequest>> m_held;
};

class CHeldFilesystem : public IFilesystem {
public:
    CHeldFilesystem(const char* path, std::vector<u8> bytes, bool hold)
        : handle(new CHeldHandle(std::move(bytes), hold)), m_path(path) {}
    bool OnUnmount() override { return true; }
    void OpenRead(Pointer<IFileHandle>& out, const char* path) override {
        out.Reset();
        if (m_path == path) out = Pointer<IFileHandle>(handle.Get());
    }
    void OpenWrite(Pointer<IFileHandle>& out, const char*, u64) override { out.Reset(); }
    void OpenUpdate(Pointer<IFileHandle>& out, const char*, u64) override { out.Reset(); }
    const char* GetName() override { return "Held"; }
    Pointer<CHeldHandle> handle;

private:
    std::string m_path;
};

inline std::vector<u8> TextBytes(const std::string& s) { return std::vector<u8>(s.begin(), s.end()); }

inline std::vector<u8> NoiseBytes(size_t n, u32 seed) {
    std::mt19937 rng(seed);
    std::vector<u8> out(n);
    for (u8& b : out) b = u8(rng());
    return out;
}

// Compressible but not trivially so.
inline std::vector<u8> TextLikeBytes(size_t n, u32 seed) {
    std::mt19937 rng(seed);
    static const char kWords[][8] = {"note ", "beat ", "track ", "<x/> ", "tempo ", "\n"};
    std::vector<u8> out;
    out.reserve(n);
    while (out.size() < n) {
        const char* w = kWords[rng() % 6];
        for (; *w && out.size() < n; ++w) out.push_back(u8(*w));
    }
    return out;
}

// The archive of the walk-through: under a mount prefix, a stored and a zlib
// entry, a bank with extension exactly "bnk" and one with "BNK".
inline std::vector<Far::SWriterEntry> HudEntries() {
    return {{"a.txt", TextBytes("alpha text"), false},
            {"b.xml", TextBytes("<b>" + std::string(700, 'b') + "</b>"), true},
            {"snd.bnk", TextBytes("sound bank"), false},
            {"X.BNK", TextBytes("upper bank"), false}};
}

class ContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_fsm = std::make_unique<FileSystemManager>(nullptr);
        SNativeFilesystemDesc desc;
        desc.tBasePath.Assign(m_dir.Path().string().c_str());
        desc.uFlags = NATIVE_WRITABLE;
        CNativeFilesystem::Create(m_fsm.get(), "/", desc, 99, nullptr);
        ArchiveTable::Create();
        CArchiveFilesystem::Create("/", 99, nullptr);
    }
    void TearDown() override {
        ArchiveTable::Destroy();
        m_fsm.reset();
    }

    // Writes the bytes at a path relative to the temporary directory.
    void WriteFile(const std::string& rel, const std::vector<u8>& bytes) {
        std::filesystem::path p = m_dir.Path() / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::vector<u8> WriteFar(const std::string& rel, const std::vector<Far::SWriterEntry>& entries,
                             u32 version = Far::kVersion) {
        std::vector<u8> image;
        std::string error;
        EXPECT_TRUE(Far::BuildArchive(entries, image, &error, version)) << error;
        WriteFile(rel, image);
        return image;
    }

    // Opens a path through the manager and reads it whole (at most `limit`).
    static std::vector<u8> ReadAll(const char* path, u64 limit = 1u << 26, u32* status = nullptr) {
        Pointer<IFileHandle> handle;
        FileSystemManager::Get()->OpenRead(handle, path);
        Pointer<IFileRequest> info;
        handle->GetInfo(info, 0);
        info->Wait();
        u64 size = info->GetStatus() == FILE_OK ? info->GetSize() : 0;
        if (size > limit) size = limit;
        std::vector<u8> out(size);
        if (status) *status = info->GetStatus();
        if (size == 0) return out;
        Pointer<IFileRequest> read;
        handle->Read(read, SFileBuffer{out.data(), size}, 0, 0, size);
        read->Wait();
        if (status) *status = read->GetStatus();
        out.resize(read->GetTransferred());
        return out;
    }

    TempDir m_dir;
    std::unique_ptr<FileSystemManager> m_fsm;
};
