/*
 * Keeps a list of named files and asks the download queue for them when a subscribed event is
 * posted. RequestFile stores an entry and subscribes its trigger, OnTrigger turns the event's
 * context back into a trigger name, Start enqueues the matching entries, and Done passes the
 * result to the receiver. Entries stay listed after a download, so a later post fetches them
 * again. The queue works with requests inside these entries, which is why they are cancelled
 * before being freed.
 */
#include "storage/cloud/file_watcher.h"

#include "core/event/event_manager.h"

#include <algorithm>
#include <cstring>

FileWatcher::~FileWatcher() {
    EventManager& events = EventManager::Instance();
    for (u32 i = 0; i < m_aTriggers.size(); ++i)
        if (events.IsInitialised())
            events.Unsubscribe(m_aTriggers[i].name.c_str(), EventDelegate(this, &FileWatcher::OnTrigger));
    if (m_pQueue)
        for (auto& f : m_aFiles) m_pQueue->Cancel(&f->request);
}

bool FileWatcher::AddTriggerEvent(const char* name) {
    if (!name || !*name) return false;
    for (STrigger& t : m_aTriggers) {
        // A known name needs no second subscription, and it is accepted even when all four places
        // are taken.
        if (t.name == name) {
            t.marked = true;
            return true;
        }
    }
    if (m_aTriggers.size() >= kMaxTriggerEvents) return false;
    EventManager& events = EventManager::Instance();
    // The context is the index the new entry is about to get: 0 for the first trigger, 1 for the
    // second. Entries are not removed singly, so the index keeps pointing at the same name.
    if (!events.IsInitialised() ||
        !events.Subscribe(name, EventDelegate(this, &FileWatcher::OnTrigger), u32(m_aTriggers.size())))
        return false;
    m_aTriggers.push_back({name, true});
    return true;
}

bool FileWatcher::RequestFile(const char* name, IFileWatcherReceiver* receiver, const char* triggerEvent,
                              u32 category) {
    if (!name || !*name || std::strlen(name) > 127 || !receiver) return false;
    for (auto& f : m_aFiles) {
        // Names are unique in the list. The request itself is left alone, so a download already
        // under way reports to the new receiver.
        if (f->name == name) {
            f->receiver = receiver;
            f->trigger = triggerEvent ? triggerEvent : "";
            return true;
        }
    }
    auto f = std::make_unique<SFile>();
    f->name = name;
    f->trigger = triggerEvent ? triggerEvent : "";
    f->receiver = receiver;
    f->owner = this;
    f->request.tPath.Assign(name);
    f->request.uCategory = category;
    // The completion is bound to the entry's address; moving the unique_ptr into the list, or
    // growing the list, does not change it.
    f->request.tCompletion = DownloadCompletion(f.get(), &SFile::Done);
    m_aFiles.push_back(std::move(f));
    if (triggerEvent && *triggerEvent) AddTriggerEvent(triggerEvent);
    return true;
}

void FileWatcher::RemoveReceiver(IFileWatcherReceiver* receiver) {
    for (auto it = m_aFiles.begin(); it != m_aFiles.end();) {
        if ((*it)->receiver == receiver) {
            // The request lives inside the entry, so it must leave the queue before erase frees
            // it. One receiver may have several files, hence the walk through the whole list.
            if (m_pQueue) m_pQueue->Cancel(&(*it)->request);
            it = m_aFiles.erase(it);
        } else {
            ++it;
        }
    }
}

void FileWatcher::Start(const char* triggerEvent) {
    // A receiver told of a failure may request or drop files, and add a
    // trigger, which moves the name the trigger's post handed here: walk the
    // files listed now with a copy of the name, each only while still listed.
    const std::string trigger = triggerEvent ? triggerEvent : "";
    std::vector<SFile*> round;
    round.reserve(m_aFiles.size());
    for (const auto& f : m_aFiles) round.push_back(f.get());
    for (SFile* f : round) {
        const bool listed = std::any_of(m_aFiles.begin(), m_aFiles.end(),
                                        [f](const std::unique_ptr<SFile>& now) { return now.get() == f; });
        if (!listed) continue;
        // Null matches every file, while an empty string matches only files registered without a
        // trigger.
        if (triggerEvent && f->trigger != trigger) continue;
        if (!m_pQueue) {
            f->receiver->OnFileFailed(f->name.c_str(), DOWNLOAD_NETWORK_ERROR);
            continue;
        }
        if (f->request.uState.load() == DOWNLOAD_LIVE) continue;  // already on its way
        if (!m_pQueue->Enqueue(&f->request)) f->receiver->OnFileFailed(f->name.c_str(), DOWNLOAD_BAD_PATH);
    }
}

void FileWatcher::OnTrigger(u32 context, u32, u32, uptr) {
    if (context < m_aTriggers.size()) Start(m_aTriggers[context].name.c_str());
}

void FileWatcher::SFile::Done(u32 result, const SDownloadData& data, const u8* validator) {
    // Kept in the request for the next fetch. It is copied before the receiver is called, since a
    // receiver may drop this file and free the entry.
    std::memcpy(request.aValidator, validator, kDownloadValidatorSize);
    if (result == DOWNLOAD_NEW_DATA)
        receiver->OnFileArrived(name.c_str(), data.pData, data.uSize);
    else if (result != DOWNLOAD_NOT_MODIFIED)
        receiver->OnFileFailed(name.c_str(), result);
}
