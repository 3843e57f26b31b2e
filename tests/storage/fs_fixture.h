/*
 * Opens made on the recording file system go into one list, and the handles it gives out append
 * their reads, writes and other operations to a second list in the same object, under the same
 * mutex. The handles borrow both by pointer, so the file system must outlive them. Their requests
 * are complete from the start, and no file is touched. Tests over real files use the folder
 * description instead, and the counter serves as the callback target of a request.
 */
#pragma once
// File systems for observing the manager: one that records what it is asked
// and can hold an open until released, over real files in a folder.
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "tests/storage/temp_dir.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

// Records every operation issued on it, in order.
class CRecordingHandle : public IFileHandle {
public:
    explicit CRecordingHandle(std::vector<std::string>* log, std::mutex* m) : m_pLog(log), m_pMutex(m) {}
    // Nothing is put in the buffer; a test sees FILE_OK and a log entry such as "read@4096", not
    // file contents.
    void Read(Pointer<IFileRequest>& out, SFileBuffer b, u32, u64 offset, u64) override {
        Note("read@" + std::to_string(offset));
        out = Pointer<IFileRequest>(new CCompletedFileRequest(FILE_OK, b));
    }
    void Write(Pointer<IFileRequest>& out, SFileBuffer b, u32, u64 offset, u64) override {
        Note("write@" + std::to_string(offset));
        out = Pointer<IFileRequest>(new CCompletedFileRequest(FILE_OK, b));
    }
    void QueryStatus(Pointer<IFileRequest>& out, u32) override { Simple(out, "query"); }
    void Delete(Pointer<IFileRequest>& out, u32) override { Simple(out, "delete"); }
    void GetInfo(Pointer<IFileRequest>& out, u32) override { Simple(out, "info"); }
    void Operation8(Pointer<IFileRequest>& out, u32) override { Simple(out, "op8"); }
    u32 Enumerate(const char*, IDirectoryVisitor*) override { return 0; }
    f32 GetProgress() override { return 1.0f; }
    u32 GetOpenStatus() override { return FILE_OK; }

private:
    void Note(const std::string& s) {
        std::lock_guard<std::mutex> l(*m_pMutex);
        m_pLog->push_back(s);
    }
    void Simple(Pointer<IFileRequest>& out, const char* what) {
        Note(what);
        out = Pointer<IFileRequest>(new CCompletedFileRequest(FILE_OK));
    }
    std::vector<std::string>* m_pLog;
    std::mutex* m_pMutex;
};

class CRecordingFilesystem : public IFilesystem {
public:
    // With answers false an open is still logged, but the caller's pointer is left as it was, as
    // from a mount that lacks the file.
    explicit CRecordingFilesystem(const char* name, bool answers = true) : m_sName(name), m_bAnswers(answers) {}

    bool OnUnmount() override {
        Note("unmount:" + m_sName);
        ++unmounts;
        return true;
    }
    void OpenRead(Pointer<IFileHandle>& out, const char* path) override { Open(out, "read", path); }
    void OpenWrite(Pointer<IFileHandle>& out, const char* path, u64) override { Open(out, "write", path); }
    void OpenUpdate(Pointer<IFileHandle>& out, const char* path, u64) override { Open(out, "update", path); }
    const char* GetName() override { return m_sName.c_str(); }
    void Notify(u32 argument) override { Note("notify:" + m_sName + ":" + std::to_string(argument)); }

    std::vector<std::string> Opens() {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_opens;
    }
    std::vector<std::string> Ops() {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_ops;
    }

    // An open of this path waits until Release().
    std::string holdPath;
    // The opening thread signals held once it is inside the open, then waits for release. Set
    // holdPath before that open starts, as it is read without the lock.
    CSemaphore held, release;
    std::atomic<int> unmounts{0};
    std::atomic<ThreadId> lastOpenThread{0};
    // Null drops the unmount and notify notes. Several file systems given the same vector show
    // their order relative to each other.
    std::vector<std::string>* sharedLog = nullptr;

private:
    void Note(const std::string& s) {
        if (sharedLog) sharedLog->push_back(s);
    }
    void Open(Pointer<IFileHandle>& out, const char* mode, const char* path) {
        // The wait comes before the lock is taken, so Opens() can be called meanwhile; the held
        // open joins the list after its release.
        if (path == holdPath) {
            held.Signal();
            release.Wait();
        }
        {
            std::lock_guard<std::mutex> l(m_mutex);
            m_opens.push_back(std::string(mode) + ":" + path);
            lastOpenThread = Thread::GetCurrentId();
        }
        if (m_bAnswers) out = Pointer<IFileHandle>(new CRecordingHandle(&m_ops, &m_mutex));
    }
    std::string m_sName;
    bool m_bAnswers;
    std::mutex m_mutex;
    std::vector<std::string> m_opens;
    std::vector<std::string> m_ops;
};

inline SNativeFilesystemDesc NativeDesc(const TempDir& dir, bool writable = true) {
    SNativeFilesystemDesc d;
    d.tBasePath.Assign(dir.Path().string().c_str());
    d.uFlags = writable ? u32(NATIVE_WRITABLE) : 0u;
    return d;
}

// Callback target counting its calls.
struct CallbackCounter {
    std::atomic<int> calls{0};
    std::atomic<u32> lastStatus{~0u};
    CSemaphore fired;
    void OnDone(Pointer<IFileRequest> r) {
        // Status and count are stored before the signal, so a thread woken by fired reads both up
        // to date.
        lastStatus.store(r->GetStatus());
        calls.fetch_add(1);
        fired.Signal();
    }
    FileRequestCallback Callback() { return FileRequestCallback(this, &CallbackCounter::OnDone); }
};
