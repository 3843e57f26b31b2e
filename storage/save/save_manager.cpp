/*
 * Keeps players' saves in memory and does their file work on a worker thread. Public calls queue
 * jobs, Run hands them one by one to RunJob, and Update takes the results back on the caller's
 * thread, where Post changes the open saves and sends the events. m_tLock guards the job and
 * result queues and the stop flag; the open saves, the deletions and the configuration have no
 * lock, so the public calls and Update belong on one thread. A change counter stamps jobs and
 * edits, so that a late read cannot replace newer data. The configuration has to be loaded first,
 * as sections are found through it.
 */
#include "storage/save/save_manager.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "core/thread/make_thread.h"
#include "core/xml/xml_parse.h"
#include "storage/fs/file_stream.h"
#include "storage/save/user_storage.h"
#include "storage/save_storage.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>

namespace {
// Wall-clock time, so stamps from different runs can be compared, though they follow any change of
// the system clock.
u64 NowMs() {
    using namespace std::chrono;
    return u64(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}
std::string FileOf(const std::string& slot) { return slot + ".sav"; }

// A slot's name is its file's name in the user's folder: a "?" or "&" would
// reach the storage path's query (another user's folder), a slash a folder.
bool IsPlainFileName(const char* name) {
    // An empty name would pass this loop; LoadConfigText refuses it before calling.
    for (const char* p = name; *p; ++p) {
        const char c = *p;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            return false;
    }
    return true;
}
}  // namespace

SaveManager::SaveManager(IAllocPool* heap, CSaveStorage* storage, u32 saveFormat)
    : m_pHeap(heap), m_pStorage(storage), m_uSaveFormat(saveFormat) {
    // Started in the body, once the members are set, because Run uses them at once. The thread
    // keeps this pointer, so the object must stay where it is. On an error the thread stays
    // unjoinable, which is what Queue tests.
    if (const int error = MakeThread(m_tThread, [this] { Run(); }))
        Log::Print(1, "Save", "The save thread could not be created (%s); saves run on the caller's thread\n",
                   std::strerror(error));
}

SaveManager::~SaveManager() {
    {
        // Set under the lock so that the worker cannot miss it between testing its condition and
        // going to sleep.
        std::lock_guard<std::mutex> hold(m_tLock);
        m_bStop = true;
    }
    m_tWake.notify_all();
    // Run empties the job queue before it returns, so saves queued earlier are still attempted.
    // They need the storage to be attached until this join ends, and their results are not posted.
    if (m_tThread.joinable()) m_tThread.join();
}

bool SaveManager::LoadConfig(const char* path) {
    FileBuffer file;
    if (!path || file.Load(path) != 0) {
        Log::Print(1, "Save", "Save configuration %s not read\n", path ? path : "");
        return false;
    }
    if (!LoadConfigText(reinterpret_cast<const char*>(file.GetData()), file.GetSize())) {
        Log::Print(1, "Save", "Save configuration %s is malformed\n", path);
        return false;
    }
    return true;
}

// Everything is read into local lists and moved into the members at the end, so a refused text
// leaves the earlier configuration in force. Open saves are found by slot name and not by pointer,
// so they outlast a new configuration.
bool SaveManager::LoadConfigText(const char* text, u64 size) {
    std::vector<char> copy(text, text + size);
    copy.push_back('\0');
    XmlDocument doc;
    try {
        Xml::Parse(doc, copy.data());
    } catch (...) {
        return false;
    }
    const XmlElement* root = doc.first_node();
    if (!root) return false;
    std::vector<SSlot> slots;
    std::vector<SSessionRule> rules;
    for (const XmlElement* s = root->first_node("Save"); s; s = s->next_sibling("Save")) {
        SSlot slot;
        const char* name = XmlNode::GetAttributeValue(s, "Name");
        // 31 characters and a terminator fill the CFixedString<32> in which callers pass names.
        if (!name || !*name || std::strlen(name) > 31 || !IsPlainFileName(name)) return false;
        slot.name = name;
        for (const XmlElement* c = s->first_node("Section"); c; c = c->next_sibling("Section")) {
            const char* section = XmlNode::GetAttributeValue(c, "Name");
            if (!section || !*section || std::strlen(section) > SavePackage::kMaxSectionName) return false;
            slot.sections.push_back(section);
        }
        slots.push_back(std::move(slot));
    }
    for (const XmlElement* s = root->first_node("Session"); s; s = s->next_sibling("Session")) {
        const char* session = XmlNode::GetAttributeValue(s, "Name");
        const char* section = XmlNode::GetAttributeValue(s, "SectionName");
        // An incomplete session rule is dropped, whereas a bad slot or section name refuses the
        // whole text.
        if (session && section) rules.push_back({session, section});
    }
    if (slots.empty()) return false;
    // A slot is one package: its sections and its sessions' sections must
    // fit one, or its saves would be written and then never read back.
    for (const SSlot& slot : slots) {
        // A set, so that a section listed twice, or a session named by two rules, counts once.
        // Sections A and B with a session S stored under A make three names: A, B and @S.
        std::set<std::string> names(slot.sections.begin(), slot.sections.end());
        for (const SSessionRule& rule : rules) {
            std::string name;
            if (std::find(slot.sections.begin(), slot.sections.end(), rule.section) != slot.sections.end() &&
                SessionSectionName(rule.session, name))
                names.insert(name);
        }
        if (names.size() > SavePackage::kMaxSections) return false;
    }
    // The worker gets slot and section names inside its jobs and does not read these lists, so no
    // lock is needed.
    m_aSlots = std::move(slots);
    m_aSessionRules = std::move(rules);
    return true;
}

void SaveManager::AttachStorage(CSaveStorage* storage) { m_pStorage = storage; }
// A job that has already loaded the pointer goes on using it, so the storage has to live until
// that job is done. Jobs that start later end with SAVE_STOPPED.
void SaveManager::DetachStorage() { m_pStorage = nullptr; }

void SaveManager::SetStorageValue(u32 value) {
    // Loaded once, so a detach between the test and the call cannot turn the pointer null.
    if (CSaveStorage* s = m_pStorage.load()) s->SetStorageValue(value);
}

// A section listed in two slots belongs to the first. The pointer is good until the next
// configuration is loaded.
const SaveManager::SSlot* SaveManager::SlotOfSection(const std::string& section) const {
    for (const SSlot& s : m_aSlots)
        if (std::find(s.sections.begin(), s.sections.end(), section) != s.sections.end()) return &s;
    return nullptr;
}

// The pointer goes into a vector: opening or deleting a save makes it invalid.
SaveManager::SOpenSave* SaveManager::FindOpen(u32 user, const std::string& slot) {
    for (SOpenSave& o : m_aOpen)
        if (o.user == user && o.slot == slot) return &o;
    return nullptr;
}

const SaveManager::SOpenSave* SaveManager::FindOpen(u32 user, const std::string& slot) const {
    for (const SOpenSave& o : m_aOpen)
        if (o.user == user && o.slot == slot) return &o;
    return nullptr;
}

void SaveManager::Queue(SJob job) {
    // Stamps the job with the latest change made before it. A later edit or deletion gets a higher
    // number, and that is how Post recognises a read that has been overtaken.
    job.queuedAt = m_uChanges;
    // Raised before the job runs and lowered after its result is posted, so GetState answers 1 for
    // the whole time between.
    m_uInFlight.fetch_add(1);
    if (!m_tThread.joinable()) {
        // Without the thread the job runs here; its result is taken up as
        // the thread's would be.
        SResult r = RunJob(job);
        std::lock_guard<std::mutex> hold(m_tLock);
        m_aResults.push_back(std::move(r));
        return;
    }
    {
        std::lock_guard<std::mutex> hold(m_tLock);
        m_aJobs.push_back(std::move(job));
    }
    m_tWake.notify_one();
}

// Queues one job per configured slot and returns their number, which is how many results to wait
// for: two slots give 2.
u32 SaveManager::InitialiseUser(u32 user) {
    for (const SSlot& s : m_aSlots) {
        m_iInitsPending.fetch_add(1);
        Queue(SJob{JOB_INITIALISE, user, s.name, std::string(), {}});
    }
    return u32(m_aSlots.size());
}

void SaveManager::LoadSection(u32 user, const CFixedString<32>& section) {
    m_iLoadsPending.fetch_add(1);
    const SSlot* slot = SlotOfSection(section.c_str());
    // An unknown section is queued too, with an empty slot, so the caller learns of it through the
    // usual event and not from this call.
    Queue(SJob{JOB_LOAD, user, slot ? slot->name : std::string(), section.c_str(), {}});
}

bool SaveManager::SessionSectionName(const std::string& session, std::string& out) {
    // The "@" sets session values apart from plain sections in the same package: session "stats"
    // is stored as "@stats". The name is written to out even when the answer is false.
    out = "@" + session;
    return !session.empty() && out.size() <= SavePackage::kMaxSectionName;
}

// Copies the values of the user's open sessions tied to this section into the package. It runs on
// the caller's thread before the package is handed to the worker.
void SaveManager::StoreSessions(u32 user, const std::string& section, SavePackage::SPackage& package) {
    CSaveStorage* storage = m_pStorage.load();
    ISessionDirectory* sessions = storage ? storage->GetSessionDirectory() : nullptr;
    if (!sessions) return;
    for (const SSessionRule& rule : m_aSessionRules) {
        std::string name;
        if (rule.section != section || !SessionSectionName(rule.session, name)) continue;
        ISessionData* data = sessions->FindSessionOfType(user, rule.session.c_str());
        if (!data) continue;  // not open: what was saved before stays
        std::string bytes;
        data->SaveValues(bytes);
        // Tested before the package is touched, so values that are too large leave the stored ones
        // in place.
        if (bytes.size() > SavePackage::kMaxSectionSize) {
            Log::Print(1, "Save", "Values of session %s are too large to save; the saved ones stay\n",
                       rule.session.c_str());
            continue;
        }
        SavePackage::SSection* s = package.Find(name);
        if (!s) {
            package.sections.push_back({name, {}});
            s = &package.sections.back();
        }
        s->data = std::move(bytes);
    }
}

void SaveManager::RestoreSessions(u32 user, const std::string& section, const SavePackage::SPackage& package) {
    CSaveStorage* storage = m_pStorage.load();
    ISessionDirectory* sessions = storage ? storage->GetSessionDirectory() : nullptr;
    if (!sessions) return;
    for (const SSessionRule& rule : m_aSessionRules) {
        std::string name;
        if (rule.section != section || !SessionSectionName(rule.session, name)) continue;
        const SavePackage::SSection* s = package.Find(name);
        // Looked up just when the package holds values for the session; without them the session
        // keeps its own.
        ISessionData* data = s ? sessions->FindSessionOfType(user, rule.session.c_str()) : nullptr;
        if (data) data->RestoreValues(s->data);
    }
}

// Writes the whole slot that contains the section, with the other sections as they stand in
// memory.
void SaveManager::SaveSection(u32 user, const CFixedString<32>& section) {
    const SSlot* slot = SlotOfSection(section.c_str());
    SOpenSave* open = slot ? FindOpen(user, slot->name) : nullptr;
    SJob job{JOB_SAVE, user, slot ? slot->name : std::string(), section.c_str(), {}};
    if (open) {
        StoreSessions(user, section.c_str(), open->package);
        open->package.format = u16(m_uSaveFormat);
        // Counts saves asked for, so a write that fails has used up its number as well.
        open->package.number += 1;
        open->package.time = NowMs();
        // The job gets its own copy, so edits made while the worker writes do not reach the file
        // half-way.
        job.package = open->package;
        // Cleared when the write is queued, not when it is done. An edit made meanwhile sets it
        // again, and Post sets it again if the write fails.
        open->dirty = false;
        // Must come before Queue. With the counter at 7 this save becomes change 8, so a read
        // queued earlier carries at most 7 and is too old, while one queued afterwards carries 8
        // and is accepted.
        open->changedAt = ++m_uChanges;
    } else {
        // Writing an empty package would replace the player's save on the device.
        job.unread = true;
    }
    m_iSavesPending.fetch_add(1);
    Queue(std::move(job));
}

// Takes a slot's name, not a section's. The copy in memory goes at once and the file when the job
// runs; a save queued earlier is written first and then removed with it.
void SaveManager::DeleteSave(u32 user, const CFixedString<32>& name) {
    m_aOpen.erase(std::remove_if(m_aOpen.begin(), m_aOpen.end(),
                                 [&](const SOpenSave& o) { return o.user == user && o.slot == name.c_str(); }),
                  m_aOpen.end());
    // Numbers the deletion so that reads queued before it do not reopen the save. A read stamped 3
    // loses to a deletion at 4, while one queued afterwards is stamped 4 or more and counts.
    const u64 at = ++m_uChanges;
    auto deleted = std::find_if(m_aDeleted.begin(), m_aDeleted.end(),
                                [&](const SDeleted& d) { return d.user == user && d.slot == name.c_str(); });
    // One record per user and slot, moved forward on a repeat, so DeletedSince can stop at its
    // first match.
    if (deleted != m_aDeleted.end())
        deleted->at = at;
    else
        m_aDeleted.push_back(SDeleted{user, name.c_str(), at});
    Queue(SJob{JOB_DELETE, user, name.c_str(), std::string(), {}});
}

// Takes the section off the open list and nothing more. Its data stays in the package, unsaved
// edits included, and later saves of the slot still write it.
void SaveManager::CloseSection(u32 user, const CFixedString<32>& section) {
    const SSlot* slot = SlotOfSection(section.c_str());
    SOpenSave* open = slot ? FindOpen(user, slot->name) : nullptr;
    if (!open) return;
    auto& s = open->openSections;
    s.erase(std::remove(s.begin(), s.end(), std::string(section.c_str())), s.end());
}

u32 SaveManager::IsSectionOpen(u32 user, const CFixedString<32>& section) {
    const SSlot* slot = SlotOfSection(section.c_str());
    const SOpenSave* open = slot ? FindOpen(user, slot->name) : nullptr;
    if (!open) return 0;
    const auto& s = open->openSections;
    return std::find(s.begin(), s.end(), std::string(section.c_str())) != s.end() ? 1u : 0u;
}

bool SaveManager::GetSectionData(u32 user, const char* section, std::string& out) const {
    const SSlot* slot = section ? SlotOfSection(section) : nullptr;
    const SOpenSave* open = slot ? FindOpen(user, slot->name) : nullptr;
    if (!open || std::find(open->openSections.begin(), open->openSections.end(), section) == open->openSections.end())
        return false;
    const SavePackage::SSection* s = open->package.Find(section);
    // An open section without stored data, as in a new save, succeeds with an empty string. False
    // is kept for a section that is not open.
    out = s ? s->data : std::string();
    return true;
}

bool SaveManager::SetSectionData(u32 user, const char* section, const std::string& data) {
    const SSlot* slot = section ? SlotOfSection(section) : nullptr;
    SOpenSave* open = slot ? FindOpen(user, slot->name) : nullptr;
    if (!open || std::find(open->openSections.begin(), open->openSections.end(), section) == open->openSections.end())
        return false;
    // A package with more would be written, then refused by every load.
    if (data.size() > SavePackage::kMaxSectionSize) return false;
    SavePackage::SSection* s = open->package.Find(section);
    if (!s) {
        open->package.sections.push_back({section, {}});
        s = &open->package.sections.back();
    }
    s->data = data;
    // Besides marking work to be saved, this keeps the result of a read from replacing the edit.
    open->dirty = true;
    open->changedAt = ++m_uChanges;
    return true;
}

// Counts edits that no save has been asked for yet as well as saves on their way, so it can stay
// true with no job running.
bool SaveManager::HasPendingSaves() const {
    if (m_iSavesPending.load() > 0) return true;
    for (const SOpenSave& o : m_aOpen)
        if (o.dirty) return true;
    return false;
}

u32 SaveManager::GetState() const { return m_uInFlight.load() > 0 ? 1u : 0u; }

void SaveManager::Run() {
    for (;;) {
        SJob job;
        {
            std::unique_lock<std::mutex> hold(m_tLock);
            // The condition is tested again after each wake-up, so a spurious one does no harm,
            // and a job queued before the thread first waits is seen at once.
            m_tWake.wait(hold, [&] { return m_bStop || !m_aJobs.empty(); });
            if (m_aJobs.empty()) return;  // stopping with nothing left
            job = std::move(m_aJobs.front());
            m_aJobs.pop_front();
        }
        // Run without the lock, so callers can queue more while the disk is busy. One worker takes
        // jobs from the front, so a load queued after a save reads what that save wrote.
        SResult r = RunJob(job);
        std::lock_guard<std::mutex> hold(m_tLock);
        m_aResults.push_back(std::move(r));
    }
}

// Does a job's file work and puts the outcome in the result. It leaves the open saves alone, since
// it normally runs on the worker; Post applies the result later.
SaveManager::SResult SaveManager::RunJob(SJob& job) {
    SResult r{job.kind, job.user, job.slot, job.section, SAVE_OK, {}, job.queuedAt};
    // Loaded once, so one job deals with one storage even if another is attached meanwhile.
    CSaveStorage* storage = m_pStorage.load();
    if (!storage) {
        r.result = SAVE_STOPPED;
        return r;
    }
    if (job.slot.empty()) {
        r.result = SAVE_UNKNOWN_SECTION;
        return r;
    }
    if (storage->IsUserValid(job.user) != 1) {
        r.result = SAVE_INVALID_USER;
        return r;
    }
    std::string native;
    if (!storage->MakeSavePath(job.user, FileOf(job.slot).c_str(), native)) {
        r.result = SAVE_RETRY;
        return r;
    }
    switch (job.kind) {
        case JOB_INITIALISE:
        case JOB_LOAD: {
            std::string bytes;
            const int e = UserStorage::ReadWhole(native.c_str(), bytes);
            // No file is the normal case for a new player. The package stays empty, and Post opens
            // it as a save without sections.
            if (e == ENOENT) {
                r.result = job.kind == JOB_INITIALISE ? SAVE_NEW : SAVE_NOTHING_SAVED;
                break;
            }
            // Other read errors must not pass for an empty save: Post would open that one, and the
            // next write would replace the file that could not be read.
            if (e != 0) {
                r.result = SAVE_RETRY;
                break;
            }
            const u32 s = SavePackage::Read(reinterpret_cast<const u8*>(bytes.data()), bytes.size(), r.package);
            // A sound package in another format is refused as well. The format is compared in 16
            // bits, the width in which SaveSection stores it.
            if (s == SavePackage::OK && r.package.format != u16(m_uSaveFormat)) {
                r.result = SAVE_CORRUPT_VERSION;
            } else if (s != SavePackage::OK) {
                r.result = s == SavePackage::BAD_VERSION ? SAVE_CORRUPT_VERSION : SAVE_CORRUPT;
                Log::Print(1, "Save", "Save %s of user %u is damaged: %s\n", job.slot.c_str(), job.user,
                           SavePackage::StatusText(s));
            }
            break;
        }
        case JOB_SAVE: {
            if (job.unread) {
                r.result = SAVE_UNKNOWN_SECTION;
                break;
            }
            if (!SavePackage::Fits(job.package)) {
                // Written, it would read back as damaged and every section of
                // the save would be lost: the save on the device stays.
                Log::Print(1, "Save", "Save %s of user %u is past the save's limits; not written\n", job.slot.c_str(),
                           job.user);
                r.result = SAVE_NO_SPACE;
                break;
            }
            const std::vector<u8> bytes = SavePackage::Write(job.package);
            const int e = UserStorage::WriteAtomic(native.c_str(), bytes.data(), bytes.size());
            r.result = e == 0 ? SAVE_OK : e == ENOSPC || e == EDQUOT ? SAVE_NO_SPACE : SAVE_RETRY;
            // Just the number and time go back, for the event; the sections are already in the
            // open save.
            r.package.number = job.package.number;
            r.package.time = job.package.time;
            break;
        }
        case JOB_DELETE: {
            const int e = UserStorage::Remove(native.c_str());
            // A file that is not there counts as deleted, so deleting twice succeeds.
            r.result = e == 0 || e == ENOENT ? SAVE_OK : SAVE_RETRY;
            break;
        }
    }
    return r;
}

// Equal stamps mean that the read was queued after the last change, so it saw the file as that
// change's save left it. If that save failed, its result is posted first and sets dirty again, so
// the read is still refused.
bool SaveManager::IsCurrent(const SOpenSave& open, const SResult& r) {
    // Changes not written yet, or changed after the read was asked for: what
    // was read is older than what is held.
    return !open.dirty && open.changedAt <= r.queuedAt;
}

bool SaveManager::DeletedSince(const SResult& r) const {
    for (const SDeleted& d : m_aDeleted)
        if (d.user == r.user && d.slot == r.slot) return d.at > r.queuedAt;
    return false;
}

// Runs on the thread that calls Update and without m_tLock. The pending counters are lowered
// before the events go out, so a listener run inside the post no longer counts this job there,
// while GetState still answers 1.
void SaveManager::Post(const SResult& r) {
    EventManager& events = EventManager::Instance();
    switch (r.kind) {
        case JOB_INITIALISE: {
            // A save deleted after the read was asked for is not opened again.
            if ((r.result == SAVE_OK || r.result == SAVE_NEW) && !DeletedSince(r)) {
                SOpenSave* open = FindOpen(r.user, r.slot);
                if (!open) {
                    // Opens the slot with no section open; reading or editing a section takes a
                    // LoadSection first.
                    m_aOpen.push_back(SOpenSave{r.user, r.slot, r.package, {}, false});
                } else if (IsCurrent(*open, r)) {
                    open->package = r.package;
                }
            }
            CSaveInitialisedEventData data;
            data.saveName.Assign(r.slot.c_str());
            data.result = r.result;
            m_iInitsPending.fetch_sub(1);
            if (events.IsInitialised()) events.Post(CEventName("EVENT_SAVE_DATA_INITIALISED"), SEventArg::Payload(&data));
            break;
        }
        case JOB_LOAD: {
            CSaveFinishedEventData data;
            // The save's name: what a caller deletes when it reads as corrupt.
            data.saveName.Assign(r.slot.empty() ? r.section.c_str() : r.slot.c_str());
            data.result = r.result;
            if ((r.result == SAVE_OK || r.result == SAVE_NOTHING_SAVED) && !DeletedSince(r)) {
                SOpenSave* open = FindOpen(r.user, r.slot);
                if (!open) {
                    m_aOpen.push_back(SOpenSave{r.user, r.slot, r.package, {}, false});
                    // Taken after the insertion, which may have moved the vector's contents.
                    open = &m_aOpen.back();
                } else if (IsCurrent(*open, r)) {
                    open->package = r.package;
                }
                // A section loaded twice is listed once.
                if (std::find(open->openSections.begin(), open->openSections.end(), r.section) ==
                    open->openSections.end())
                    open->openSections.push_back(r.section);
                // Uses the package now held, which is newer than the one read when IsCurrent
                // refused the read. The number and time below come from it too.
                RestoreSessions(r.user, r.section, open->package);
                data.device.number = open->package.number;
                data.device.time = open->package.time;
            }
            m_iLoadsPending.fetch_sub(1);
            if (events.IsInitialised()) events.Post(CEventName("EVENT_SAVE_DATA_LOADED"), SEventArg::Payload(&data));
            break;
        }
        case JOB_SAVE: {
            CSaveFinishedEventData data;
            data.saveName.Assign(r.slot.empty() ? r.section.c_str() : r.slot.c_str());
            data.result = r.result;
            data.device.number = r.package.number;
            data.device.time = r.package.time;
            if (r.result != SAVE_OK)
                if (SOpenSave* open = FindOpen(r.user, r.slot)) open->dirty = true;  // still to be written
            m_iSavesPending.fetch_sub(1);
            if (events.IsInitialised()) events.Post(CEventName("EVENT_SAVE_DATA_SAVED"), SEventArg::Payload(&data));
            break;
        }
        case JOB_DELETE: {
            CSaveDeletedEventData data;
            data.saveName.Assign(r.slot.c_str());
            if (events.IsInitialised()) events.Post(CEventName("EVENT_SAVE_DATA_DELETED"), SEventArg::Payload(&data));
            break;
        }
    }
}

void SaveManager::Update() {
    // Leaves without the lock when nothing is queued, running or waiting to be posted, so calling
    // this often is cheap.
    if (m_uInFlight.load() == 0) return;
    for (;;) {
        SResult r;
        {
            std::lock_guard<std::mutex> hold(m_tLock);
            if (m_aResults.empty()) return;
            r = std::move(m_aResults.front());
            m_aResults.pop_front();
        }
        // Called with the lock released: a listener may ask for another save or load, and Queue
        // takes the same lock, which is not recursive.
        Post(r);
        m_uInFlight.fetch_sub(1);
    }
}
