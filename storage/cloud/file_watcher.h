#pragma once
// The file watcher: online files that are fetched when one of its trigger
// events is posted, and handed to their receivers from the download
// queue's update, on the game loop.
#include "storage/download/download_queue.h"

#include <memory>
#include <string>
#include <vector>

class IFileWatcherReceiver {
public:
    virtual ~IFileWatcherReceiver() = default;
    virtual void OnFileArrived(const char* name, const u8* data, u64 size) = 0;
    virtual void OnFileFailed(const char* name, u32 error) = 0;
};

class FileWatcher {
public:
    static constexpr u32 kMaxTriggerEvents = 4;

    FileWatcher() = default;
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // The queue the files come through (not owned).
    void SetQueue(CFileDownloadQueue* queue) { m_pQueue = queue; }

    // At most 4; a name already present is only marked again. Subscribes to
    // the event; its post starts the requested downloads.
    bool AddTriggerEvent(const char* name);
    u32 GetTriggerCount() const { return u32(m_aTriggers.size()); }

    // Registers a file with its receiver and trigger event; a name already
    // registered gets the new receiver.
    bool RequestFile(const char* name, IFileWatcherReceiver* receiver, const char* triggerEvent, u32 category = 0);
    void RemoveReceiver(IFileWatcherReceiver* receiver);
    // Starts the downloads of every file waiting for that trigger (all with null).
    void Start(const char* triggerEvent);

private:
    struct SFile {
        std::string name;
        std::string trigger;
        IFileWatcherReceiver* receiver;
        FileWatcher* owner;
        CFileDownloadRequest request;
        void Done(u32 result, const SDownloadData& data, const u8* validator);
    };
    struct STrigger {
        std::string name;
        bool marked;
    };
    void OnTrigger(u32 context, u32 kind, u32 reserved, uptr value);

    CFileDownloadQueue* m_pQueue = nullptr;
    std::vector<STrigger> m_aTriggers;
    std::vector<std::unique_ptr<SFile>> m_aFiles;
};
