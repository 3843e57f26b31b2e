/*
 * Opens real files for reading and decides, read by read, whether the bytes come at once or later.
 * The file system owns the gate flag, its mutex and the queue of held reads, and lends them to its
 * handles by pointer, so it must outlive them. Reads let through run on the caller's thread, held
 * ones on the thread that calls Release. Once opened, the gate stays open.
 */
#pragma once
// A file system whose reads past a byte limit wait until the test opens the
// gate: audio that runs dry on demand, for starvation and recovery tests.
#include "storage/fs/file_request.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

// Reads past `limit` bytes wait until the gate opens.
class CGateHandle : public IFileHandle {
public:
    CGateHandle(FILE* f, u64 limit, std::atomic<bool>* open, std::mutex* m, std::deque<std::function<void()>>* held)
        : m_f(f), m_limit(limit), m_open(open), m_mutex(m), m_held(held) {}
    ~CGateHandle() override { fclose(m_f); }
    void Read(Pointer<IFileRequest>& out, SFileBuffer b, u32, u64 offset, u64 length) override {
        CFileRequest* r = new CFileRequest;
        out = Pointer<IFileRequest>(r);
        Pointer<IFileRequest> keep = out;
        // A held read keeps its request and this handle referenced, so the FILE stays open until
        // it has run; the buffer is only pointed at and must last as long.
        Pointer<IFileHandle> self(this);
        auto run = [this, self, keep, r, b, offset, length] {
            std::lock_guard<std::mutex> l(m_io);
            fseek(m_f, long(offset), SEEK_SET);
            // A read cut short by the end of the file still ends as FILE_OK, with the bytes got as
            // its result.
            const size_t got = fread(b.pData, 1, size_t(length), m_f);
            r->SetResult(FILE_OK, got);
            r->Complete();
        };
        // Held across the test and the queueing, so Release cannot empty the queue in between and
        // strand this read.
        std::lock_guard<std::mutex> l(*m_mutex);
        // With a limit of 4096, 96 bytes from 4000 run now, while 97 wait as a whole.
        if (offset + length <= m_limit || m_open->load())
            run();
        else
            m_held->push_back(run);
    }
    void Write(Pointer<IFileRequest>& out, SFileBuffer, u32, u64, u64) override { out = new CCompletedFileRequest(FILE_NOT_SUPPORTED); }
    void QueryStatus(Pointer<IFileRequest>& out, u32) override { out = new CCompletedFileRequest(FILE_OK); }
    void Delete(Pointer<IFileRequest>& out, u32) override { out = new CCompletedFileRequest(FILE_NOT_SUPPORTED); }
    void GetInfo(Pointer<IFileRequest>& out, u32) override {
        CFileRequest* r = new CFileRequest;
        out = Pointer<IFileRequest>(r);
        // Sizing moves the file position that reads share, hence the same lock.
        std::lock_guard<std::mutex> l(m_io);
        fseek(m_f, 0, SEEK_END);
        r->SetFileSize(u64(ftell(m_f)));
        r->SetStatus(FILE_OK);
        r->Complete();
    }
    void Operation8(Pointer<IFileRequest>& out, u32) override { out.Reset(); }
    u32 Enumerate(const char*, IDirectoryVisitor*) override { return 0; }
    f32 GetProgress() override { return 1; }
    u32 GetOpenStatus() override { return FILE_OK; }

private:
    FILE* m_f;
    u64 m_limit;
    std::atomic<bool>* m_open;
    std::mutex* m_mutex;
    std::deque<std::function<void()>>* m_held;
    std::mutex m_io;
};

class CGateFilesystem : public IFilesystem {
public:
    CGateFilesystem(std::string root, u64 limit) : m_root(std::move(root)), m_limit(limit) {}
    bool OnUnmount() override { return true; }
    void OpenRead(Pointer<IFileHandle>& out, const char* path) override {
        FILE* f = fopen((m_root + path).c_str(), "rb");
        if (f) out = new CGateHandle(f, m_limit, &m_open, &m_mutex, &m_held);
    }
    void OpenWrite(Pointer<IFileHandle>& out, const char*, u64) override { out.Reset(); }
    void OpenUpdate(Pointer<IFileHandle>& out, const char*, u64) override { out.Reset(); }
    const char* GetName() override { return "gate"; }
    void Release() {
        std::deque<std::function<void()>> run;
        {
            std::lock_guard<std::mutex> l(m_mutex);
            m_open = true;
            run.swap(m_held);
        }
        // Run in queued order and outside the lock, so new reads need not wait for these.
        for (auto& f : run) f();
    }

private:
    std::string m_root;
    u64 m_limit;
    std::atomic<bool> m_open{false};
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_held;
};
