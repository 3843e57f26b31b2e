/*
 * Frees space on the streamed-data cache device, first through a script run in a movie player,
 * then by evicting the oldest tracks. MakeRoom runs the script stage itself when it is on the
 * script thread; any other thread leaves a job that PumpScript picks up. RunScriptStage makes a
 * context active and invokes the script, which comes back through CScriptFunction into Call to
 * list tracks, evict them or query the schedule. m_tLock covers the work of both stages,
 * m_tJobLock only the handed-over job. Tracks being streamed are collected into the context and
 * spared by both stages.
 */
#include "game/services/stream_cache_policy.h"

#include "core/hash/hash_name.h"
#include "core/log/log.h"
#include "game/services/cache_script.h"
#include "game/services/game_storage.h"
#include "platform/flash/flash_kit.h"
#include "storage/cache/cache_device.h"
#include "storage/sql/database.h"
#include "storage/sql/sql_statement.h"

#include <sqlite3.h>
#include <tomcrypt.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>

using FlashKit::Value;

const RegistryTypeInfo IChannelDatabaseFeature::kKey{"CDatabaseRef_featureTypeInfo"};

// Null without a registry or when the registered feature is of another type, so callers test the
// result each time.
IChannelDatabaseFeature* IChannelDatabaseFeature::Find() {
    ServiceRegistry* registry = ServiceRegistry::Instance();
    return registry ? dynamic_cast<IChannelDatabaseFeature*>(registry->GetFeature(kKey)) : nullptr;
}

namespace {

// Each value is both the index into kFunctionNames and the id a CScriptFunction passes to Call, so
// the two lists must keep the same order.
enum : u32 {
    FN_GET_CACHED_TRACKS,
    FN_GET_CACHE_SPACE_AVAILABLE,
    FN_EVICT_TRACK,
    FN_IS_SCHEDULE_AVAILABLE,
    FN_QUERY_SCHEDULE,
    FN_GET_NOW,
    // These three stay consecutive and in this order: Call uses the distance from FN_COLUMN_AS_INT
    // as the index into a cell, so ColumnAsString reads element 2, where QuerySchedule puts the
    // text.
    FN_COLUMN_AS_INT,
    FN_COLUMN_AS_NUMBER,
    FN_COLUMN_AS_STRING,
    FN_COUNT
};
const char* const kFunctionNames[FN_COUNT] = {"GetCachedTracks", "GetCacheSpaceAvailable", "EvictTrack",
                                              "IsScheduleAvailable", "QuerySchedule", "GetNow",
                                              "ColumnAsInt", "ColumnAsNumber", "ColumnAsString"};

bool ValidCacheChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '@') return true;
    // strchr also finds the terminating zero of its list, hence the separate test. The backslash,
    // double quote, asterisk, angle brackets and vertical bar are among the characters refused.
    return std::strchr(" !#$%&'()-./:;=?[]^_`{}~", c) != nullptr && c != '\0';
}

// A component "." or ".." would climb out of the folder the name is filed in.
bool Climbs(const std::string& name) {
    size_t start = 0;
    // Equality is let in so that the empty part after a trailing slash is looked at too; start
    // then passes the end and the loop stops. "/a/../b" is caught at its third part, while "a..b"
    // is a single part and passes.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part == "." || part == "..") return true;
        start = end + 1;
    }
    return false;
}

// The engine clock: Unix time, whole seconds as milliseconds. The script
// sets it against the cached tracks' creation times and the schedule, which
// are on that clock (not on the monotonic ticks, which count from boot).
u64 NowMs() {
    const std::time_t now = std::time(nullptr);
    // A failed clock read gives -1, which would turn into a huge unsigned time; it is answered as
    // 0.
    return now > 0 ? u64(now) * 1000ull : 0;
}

// The script's numbers may be anything (NaN, fractions, past any integer
// type): an index or an id is only a whole number in range, and an integer
// answer wraps as the script's own `v | 0` does, so none meets a plain cast.
bool IsWholeIn(f64 v, f64 lowest, f64 highest) { return v >= lowest && v <= highest && v == std::trunc(v); }
i32 ScriptInt32(f64 v) {
    if (!std::isfinite(v)) return 0;
    // fmod keeps the sign of v, so a negative remainder is moved up into 0 to 4294967295 before
    // the cast. -1 becomes 4294967295 and comes out as -1 again; 4294967297.5 is cut to 4294967297
    // and comes out as 1.
    f64 m = std::fmod(std::trunc(v), 4294967296.0);
    if (m < 0) m += 4294967296.0;
    return i32(u32(m));
}

}  // namespace

// ---------------------------------------------------------------------------
// Script functions

class CGameStreamCachePolicy::CScriptFunction final : public FlashKit::FunctionHandler {
public:
    CScriptFunction(CGameStreamCachePolicy* owner, u32 which) : m_pOwner(owner), m_uWhich(which) {}
    void Call(const FlashKit::CallParams& p) override {
        if (m_pOwner) m_pOwner->Call(m_uWhich, p.pArgs, p.uArgCount, p.pResult);
        m_pMovie = p.pMovie;
    }
    // The movie can hold its own reference to the handler and so keep it past the policy's
    // release; a call made after this finds no owner and does nothing.
    void Detach() { m_pOwner = nullptr; }
    CGameStreamCachePolicy* m_pOwner;
    u32 m_uWhich;
    FlashKit::Movie* m_pMovie = nullptr;
};

// One schedule query: its rows are gathered on the database worker and
// handed to the script on the script thread once the query is done.
struct CGameStreamCachePolicy::SQuery {
    struct SParam {
        int type = SQLITE_NULL;
        i64 i = 0;
        f64 d = 0;
        std::string s;
    };
    struct SCell {
        i32 i = 0;
        f64 d = 0;
        std::string s;
    };
    std::vector<SParam> params;
    std::vector<std::vector<SCell>> rows;
    std::mutex lock;
    std::condition_variable wake;
    // These two decide who frees the record, both under the lock. If done comes first the waiting
    // script thread deletes it; if the wait ran out first, abandoned is set and Done deletes it on
    // the worker.
    bool done = false, abandoned = false;
    int code = 0;

    int Bind(SqlStatement* statement) {
        sqlite3_stmt* s = statement ? statement->GetHandle() : nullptr;
        if (!s) return SQLITE_MISUSE;
        // The schedule is read, never changed, from the script.
        if (!sqlite3_stmt_readonly(s)) return SQLITE_READONLY;
        // SQLite counts parameters from 1, hence k + 1. A value of no listed type is bound as
        // NULL, so the ones after it keep their places.
        for (size_t k = 0; k < params.size(); ++k) {
            const int index = int(k) + 1;
            const SParam& v = params[k];
            int r = SQLITE_OK;
            switch (v.type) {
                case SQLITE_INTEGER: r = sqlite3_bind_int64(s, index, v.i); break;
                case SQLITE_FLOAT: r = sqlite3_bind_double(s, index, v.d); break;
                // SQLITE_TRANSIENT makes SQLite take its own copy of the text.
                case SQLITE_TEXT: r = sqlite3_bind_text(s, index, v.s.c_str(), int(v.s.size()), SQLITE_TRANSIENT); break;
                default: r = sqlite3_bind_null(s, index); break;
            }
            if (r != SQLITE_OK) return r;
        }
        return SQLITE_OK;
    }
    bool Row(SqlStatement* statement) {
        sqlite3_stmt* s = statement->GetHandle();
        std::vector<SCell> row(size_t(sqlite3_column_count(s)));
        // The script picks the form of a column only later, when the statement is gone, so each
        // cell is read as integer, number and text at once. An SQL NULL arrives as 0, 0.0 and an
        // empty string.
        for (int c = 0; c < int(row.size()); ++c) {
            row[size_t(c)].i = sqlite3_column_int(s, c);
            row[size_t(c)].d = sqlite3_column_double(s, c);
            const unsigned char* t = sqlite3_column_text(s, c);
            row[size_t(c)].s = t ? reinterpret_cast<const char*>(t) : "";
        }
        std::lock_guard<std::mutex> hold(lock);
        rows.push_back(std::move(row));
        return true;
    }
    void Done(int result) {
        bool drop;
        {
            // The waiter is notified with the lock still held, because it may delete this record
            // as soon as it can take the lock. For the same reason abandoned is copied out here
            // and no member is touched afterwards, and the delete waits until the guard has let go
            // of the mutex it would destroy.
            std::lock_guard<std::mutex> hold(lock);
            code = result;
            done = true;
            drop = abandoned;
            wake.notify_all();
        }
        if (drop) delete this;
    }
};

// ---------------------------------------------------------------------------

CGameStreamCachePolicy::CGameStreamCachePolicy() = default;

CGameStreamCachePolicy::~CGameStreamCachePolicy() {
    // The listeners go first, so no load or unload notice can reach the policy while its functions
    // are being released.
    Unregister();
    for (CScriptFunction* f : m_aFunctions) {
        f->Detach();
        f->Release();
    }
}

void CGameStreamCachePolicy::SetDevice(CCacheStorageDevice* device) { m_pDevice = device; }

void CGameStreamCachePolicy::Register() {
    if (m_bRegistered) return;
    // Set before the features are looked up, so both must exist by the first call: a second one
    // returns at once until Unregister has run.
    m_bRegistered = true;
    if (IChannelDatabaseFeature* db = IChannelDatabaseFeature::Find()) {
        db->AddOpenedListener(IChannelDatabaseFeature::OpenedListener(this, &CGameStreamCachePolicy::OnDatabaseOpened));
        db->AddClosedListener(IChannelDatabaseFeature::ClosedListener(this, &CGameStreamCachePolicy::OnDatabaseClosed));
    }
    if (CCacheScript* script = CCacheScript::Find()) {
        script->AddScriptLoadedListener(CCacheScript::Listener(this, &CGameStreamCachePolicy::OnScriptLoaded));
        script->AddScriptUnloadedListener(CCacheScript::Listener(this, &CGameStreamCachePolicy::OnScriptUnloaded));
    }
}

void CGameStreamCachePolicy::Unregister() {
    if (!m_bRegistered) return;
    m_bRegistered = false;
    if (IChannelDatabaseFeature* db = IChannelDatabaseFeature::Find()) {
        // Built from the same object and method as in Register, which is what identifies the
        // listener to remove.
        db->RemoveOpenedListener(
            IChannelDatabaseFeature::OpenedListener(this, &CGameStreamCachePolicy::OnDatabaseOpened));
        db->RemoveClosedListener(
            IChannelDatabaseFeature::ClosedListener(this, &CGameStreamCachePolicy::OnDatabaseClosed));
    }
    if (CCacheScript* script = CCacheScript::Find()) {
        script->RemoveScriptLoadedListener(CCacheScript::Listener(this, &CGameStreamCachePolicy::OnScriptLoaded));
        script->RemoveScriptUnloadedListener(
            CCacheScript::Listener(this, &CGameStreamCachePolicy::OnScriptUnloaded));
    }
}

// Only the pointer is kept, in an atomic; RunScriptStage loads it once for each run.
void CGameStreamCachePolicy::OnDatabaseOpened(CDatabase* database) { m_pDatabase.store(database); }
void CGameStreamCachePolicy::OnDatabaseClosed() { m_pDatabase.store(nullptr); }

void CGameStreamCachePolicy::OnScriptLoaded(FlashKit::Movie* movie) {
    // The functions made for an earlier movie are dropped first, so a second load never leaves two
    // sets. A null movie ends with no script at all.
    OnScriptUnloaded(m_pScriptMovie);
    if (!movie) return;
    m_pScriptMovie = movie;
    // Puts each function under the movie's root, for example "_root.EvictTrack". The list keeps
    // the handler for the later Detach and Release.
    for (u32 i = 0; i < FN_COUNT; ++i) {
        auto* f = new CScriptFunction(this, i);
        if (!f) continue;  // the player's block is full
        Value fn;
        movie->CreateFunction(&fn, f);
        const std::string path = std::string("_root.") + kFunctionNames[i];
        movie->SetVariable(path.c_str(), fn);
        m_aFunctions.push_back(f);
    }
}

void CGameStreamCachePolicy::OnScriptUnloaded(FlashKit::Movie*) {
    m_pScriptMovie = nullptr;
    for (CScriptFunction* f : m_aFunctions) {
        f->Detach();
        f->Release();
    }
    m_aFunctions.clear();
}

void CGameStreamCachePolicy::OnCacheHit(u64 bytes) {
    m_uHitCount.fetch_add(1);
    m_uHitBytes.fetch_add(bytes);
}

void CGameStreamCachePolicy::OnCacheMiss(u64 bytes) {
    m_uMissCount.fetch_add(1);
    m_uMissedBytes.fetch_add(bytes);
}

// Each counter is taken and zeroed in one atomic step, so no hit or miss is lost between samples.
// The four are not taken together: a hit landing between the first two steps shows its bytes in
// this sample and its count in the next.
CGameStreamCachePolicy::SCounts CGameStreamCachePolicy::TakeCounters() {
    SCounts c;
    c.uHitCount = m_uHitCount.exchange(0);
    c.uHitBytes = m_uHitBytes.exchange(0);
    c.uMissCount = m_uMissCount.exchange(0);
    c.uMissedBytes = m_uMissedBytes.exchange(0);
    return c;
}

void CGameStreamCachePolicy::ResetCounters() {
    m_uHitCount = 0;
    m_uMissCount = 0;
    m_uHitBytes = 0;
    m_uMissedBytes = 0;
}

u32 CGameStreamCachePolicy::GetStreamedDataDevice() { return CGameStorage::GetStreamedDataMountId(); }

// ---------------------------------------------------------------------------
// Names

bool CGameStreamCachePolicy::GetCacheName(const char* path, std::string& out) {
    out.clear();
    // Every refusal from here on leaves out empty, since it is filled only at the very end.
    if (!path || std::strlen(path) > 259) return false;
    std::string p(path);
    CFixedString<64> prefix;
    prefix.Format("qblive/%s%s/Setlists/", "live", "/8");
    const size_t n = prefix.Length();
    // A set list path is filed as a track. "qblive/live/8/Setlists/abc/x.bin" becomes
    // "assets/tracks/N/x.bin", where N is the CRC-32 of "abc" modulo 10000, so the track listing
    // and eviction below cover set lists too.
    if (p.compare(0, n, prefix.c_str()) == 0) {
        const size_t slash = p.find('/', n);
        const std::string setlist = p.substr(n, slash == std::string::npos ? std::string::npos : slash - n);
        const std::string rest = slash == std::string::npos ? std::string() : p.substr(slash + 1);
        char buf[300];
        std::snprintf(buf, sizeof buf, "assets/tracks/%u/%s", HashDetail::Crc32Text(setlist.c_str()) % 10000u, rest.c_str());
        p = buf;
    }
    // The first path component is dropped and at most the next two become folders, so
    // "assets/tracks/12/a/b.bin" is filed under "/tracks/12/". The digest of the whole rewritten
    // path follows as 32 hex digits, which keeps files of one track apart whatever lies deeper in
    // their paths.
    std::string name = "/";
    {
        std::vector<std::string> parts;
        size_t start = 0;
        for (;;) {
            const size_t end = p.find('/', start);
            parts.push_back(p.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos || parts.size() == 3) break;
            start = end + 1;
        }
        for (size_t k = 1; k < parts.size(); ++k) name += parts[k] + "/";
    }
    hash_state md;
    unsigned char digest[16];
    md5_init(&md);
    md5_process(&md, reinterpret_cast<const unsigned char*>(p.data()), static_cast<unsigned long>(p.size()));
    md5_done(&md, digest);
    char hex[3];
    for (unsigned char b : digest) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        name += hex;
    }
    // Must come before the Climbs test, which splits at forward slashes only: a part such as
    // "..\x" shows its ".." component only after the replacement.
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.empty() || Climbs(name)) return false;
    for (char c : name)
        if (!ValidCacheChar(c)) return false;
    out = name;
    return true;
}

// Gives the number after the first "tracks/", so "/tracks/12/abc" gives 12, and -1 when there is
// none. A negative number in the path is returned as it stands, which is why callers test for id
// >= 0 rather than for -1.
i32 CGameStreamCachePolicy::ParseTrackIdFromPath(const char* path) {
    if (!path) return -1;
    std::string p(path);
    std::replace(p.begin(), p.end(), '\\', '/');
    const size_t at = p.find("tracks/");
    if (at == std::string::npos) return -1;
    const size_t from = at + 7;
    const size_t end = p.find('/', from);
    const std::string text = p.substr(from, end == std::string::npos ? std::string::npos : end - from);
    // Read as "%d" reads it, but a number past the range is no id: cut to
    // 32 bits it would name another track, whose folder an eviction removes.
    char* stop = nullptr;
    // strtol sets errno on overflow but never clears it, so an older ERANGE would reject a good
    // number. The 32-bit bounds are for platforms whose long is wider.
    errno = 0;
    const long id = std::strtol(text.c_str(), &stop, 10);
    if (stop == text.c_str() || errno == ERANGE || id < INT32_MIN || id > INT32_MAX) return -1;
    return i32(id);
}

// ---------------------------------------------------------------------------
// Listing and eviction

void CGameStreamCachePolicy::CollectProtected(SCacheEvictionContext& context) {
    context.aProtected.clear();
    context.aProtected.reserve(2);
    CStreamedContentSystem* system = SS::GetSystem();
    // Without a streaming system nothing is active and the list stays empty.
    if (!system) return;
    system->EnumerateActive([&](const char* path) {
        std::string name;
        // The cache name is tried first because a set list path carries no track id until
        // GetCacheName has rewritten it. The raw path is the fallback for names that were refused
        // or hold no id.
        i32 id = GetCacheName(path, name) ? ParseTrackIdFromPath(name.c_str()) : -1;
        if (id < 0) id = ParseTrackIdFromPath(path);
        if (id >= 0 && std::find(context.aProtected.begin(), context.aProtected.end(), u32(id)) ==
                           context.aProtected.end())
            context.aProtected.push_back(u32(id));
    });
    SS::ReleaseSystem(system);
}

std::vector<SCachedTrack> CGameStreamCachePolicy::ListCachedTracks(SCacheEvictionContext& context) {
    // Refreshes the protected list as well, so an EvictTrack that follows on the same context
    // works from the current one.
    CollectProtected(context);
    std::vector<SCachedTrack> tracks;
    if (!context.pDevice) return tracks;
    // A track counts as old as its oldest file: files stamped 50 and 100 seconds give the track
    // 50.
    std::map<u32, u64> oldest;
    context.pDevice->List("/tracks", [&](const char* path, u64 seconds) {
        const i32 id = ParseTrackIdFromPath(path);
        if (id >= 0) {
            auto it = oldest.find(u32(id));
            if (it == oldest.end() || seconds < it->second) oldest[u32(id)] = seconds;
        }
        return true;
    });
    for (const auto& [id, seconds] : oldest) {
        if (std::find(context.aProtected.begin(), context.aProtected.end(), id) != context.aProtected.end())
            continue;
        SCachedTrack t;
        t.uTrackId = id;
        t.tCreationTime = CTimeValue::FromMs(i64(seconds * 1000));
        tracks.push_back(t);
    }
    // Oldest first, the order in which MakeRoom evicts. The map hands the tracks over by rising id
    // and the sort is stable, so tracks of equal age stay in id order.
    std::stable_sort(tracks.begin(), tracks.end(), [](const SCachedTrack& a, const SCachedTrack& b) {
        return CTimeValue::LessSigned(a.tCreationTime, b.tCreationTime);
    });
    return tracks;
}

bool CGameStreamCachePolicy::EvictTrack(SCacheEvictionContext& context, i32 trackId) {
    // Relies on context.aProtected having been filled by CollectProtected and on the caller
    // holding m_tLock, as both MakeRoom and RunScriptStage do.
    if (!context.pDevice || trackId < 0) return false;
    // A track being streamed stays, whoever asks.
    if (std::find(context.aProtected.begin(), context.aProtected.end(), u32(trackId)) != context.aProtected.end())
        return false;
    char dir[64];
    std::snprintf(dir, sizeof dir, "/tracks/%d", trackId);
    // The names are gathered first and removed afterwards, so the folder is not changed while it
    // is being listed.
    std::vector<std::string> files;
    context.pDevice->List(dir, [&](const char* path, u64) {
        files.emplace_back(path);
        return true;
    });
    CStreamCache* cache = SS::GetStreamCache();
    for (const std::string& f : files) {
        context.pDevice->Remove(f.c_str());
        // The stream cache's entry has to go with its file, or the cache would go on naming a file
        // that is no longer there.
        if (cache) cache->RemoveEntry(f);
    }
    if (cache) SS::ReleaseStreamCache(cache);
    // dir + 1 skips the leading slash: joining a path with an absolute one would throw the device
    // folder away. remove_all then takes the emptied folder and whatever the listing did not name.
    const std::filesystem::path native = std::filesystem::path(context.pDevice->GetFolder()) / std::string(dir + 1);
    std::error_code ec;
    std::filesystem::remove_all(native, ec);
    if (context.tEvicted.IsBound()) context.tEvicted(dir);
    // Success means the folder is gone, so a track that was never cached answers true as well.
    return !std::filesystem::exists(native, ec);
}

// ---------------------------------------------------------------------------
// Making room

bool CGameStreamCachePolicy::MakeRoom(u64 bytes) {
    if (!m_pDevice) return false;
    MakeRoom(bytes, m_pDevice, nullptr);
    // Judged by the bytes asked for, without the headroom, so the answer can be true even when
    // eviction stopped short of its full target.
    return m_pDevice->GetFreeSpace() >= bytes;
}

void CGameStreamCachePolicy::MakeRoom(u64 required, CCacheStorageDevice* device, IFilesystem* filesystem) {
    if (!device) return;
    SCacheEvictionContext context;
    context.pAllocator = m_pAllocator;
    context.pDevice = device;
    context.pFilesystem = filesystem;
    u64 free = device->GetFreeSpace();
    m_uFreeSpace = free;
    // Held at the largest u64 when the sum would overflow; a wrapped, small target would look
    // already met and nothing would be evicted.
    const u64 target = required > ~0ull - kHeadroom ? ~0ull : required + kHeadroom;
    if (target > free) {
        // The script thread must run the stage itself: PumpScript is run by this same thread, so a
        // job left for it could not start while the thread waits here.
        if (m_uScriptThread != 0 && Thread::GetCurrentId() == m_uScriptThread) {
            RunScriptStage(required, context);
        } else if (m_uScriptThread != 0) {
            // The movie player is not ours to call from here: hand the stage
            // to its thread and wait, for a while, for it to be run.
            SJob job;
            job.uRequired = required;
            job.pContext = &context;
            std::unique_lock<std::mutex> hold(m_tJobLock);
            // There is one slot. While another thread's job is still waiting in it, this call
            // skips the script and goes on to eviction by age.
            if (!m_pJob) {
                m_pJob = &job;
                const bool ran = m_tJobDone.wait_for(hold, std::chrono::milliseconds(m_uScriptWaitMs),
                                                     [&] { return job.bDone; });
                // PumpScript empties the slot and sets bRunning under the same lock, so a job that
                // is not running is still the one in the slot and can be withdrawn.
                if (!ran && !job.bRunning) {
                    m_pJob = nullptr;
                    Log::Print(1, "Game", "Cache eviction script not run in time; evicting by age\n");
                } else {
                    // A started job uses job and context on this stack, so there is no way out
                    // before bDone, however long the script takes. If the first wait already saw
                    // bDone this returns at once.
                    m_tJobDone.wait(hold, [&] { return job.bDone; });
                }
            }
        }
    }
    free = device->GetFreeSpace();
    m_uFreeSpace = free;
    if (free < target) {
        // Taken only after the wait for the script: RunScriptStage needs this lock on the other
        // thread, and holding it through the wait would block both.
        CScopedLock hold(m_tLock);
        for (const SCachedTrack& t : ListCachedTracks(context)) {
            // Measured anew before each track, so no more go than needed. With a target of 100 and
            // 40 free, two tracks of 30 bring it to 100 and the third stays.
            if (device->GetFreeSpace() >= target) break;
            EvictTrack(context, i32(t.uTrackId));
        }
        m_uFreeSpace = device->GetFreeSpace();
    }
}

// To be called regularly on the script thread; it does nothing when no job waits.
void CGameStreamCachePolicy::PumpScript() {
    SJob* job;
    {
        std::lock_guard<std::mutex> hold(m_tJobLock);
        job = m_pJob;
        if (!job) return;
        m_pJob = nullptr;
        // Set in the same locked step that empties the slot, so the waiter sees the job either as
        // untaken or as running.
        job->bRunning = true;
    }
    // Run without m_tJobLock, so the waiting thread can wake from its timed wait and find the job
    // running.
    RunScriptStage(job->uRequired, *job->pContext);
    // The job is on the waiter's stack and may vanish once the lock is released after bDone, so it
    // is not touched beyond this block.
    std::lock_guard<std::mutex> hold(m_tJobLock);
    job->bDone = true;
    m_tJobDone.notify_all();
}

namespace {
class CContextData final : public FlashKit::UserData {
public:
    explicit CContextData(SCacheEvictionContext* c) : context(c) {}
    SCacheEvictionContext* context;
};
}  // namespace

void CGameStreamCachePolicy::RunScriptStage(u64 required, SCacheEvictionContext& context) {
    CScopedLock hold(m_tLock);
    // The channel-mode movie may have been unloaded since it was handed over.
    if (m_pScriptMovie)
        if (CCacheScript* script = CCacheScript::Find()) script->NotifyIfScriptGone();
    // Done before the script starts, so EvictTrack spares streamed tracks even if the script never
    // asks for the list.
    CollectProtected(context);
    CDatabase* database = m_pDatabase.load();
    IChannelDatabaseFeature* feature = database ? IChannelDatabaseFeature::Find() : nullptr;
    // Paired with ReleaseUse at the end; the database is offered to the script through the context
    // only between the two.
    if (feature) feature->AddUse();
    context.pDatabase = database;
    // Tested again because the notice above can lead to OnScriptUnloaded, which clears the
    // pointer.
    if (m_pScriptMovie) {
        Value object;
        if (m_pScriptMovie->GetVariable(&object, kScriptObject) && object.IsObject()) {
            auto* data = new CContextData(&context);
            if (data) {
                object.SetUserData(data);
                // The script object holds its own reference by now, so the one from new is given
                // up.
                data->Release();
            }
            // Set only around the invocation; Call and QuerySchedule use it to tell that the
            // script's run is in progress.
            m_pActive = &context;
            // The script is given the bytes asked for, without the headroom; MakeRoom makes up any
            // shortfall by age.
            const Value arg{f64(required)};
            m_pScriptMovie->Invoke(kScriptRun, nullptr, &arg, 1);
            m_pActive = nullptr;
            Value again;
            // The object is fetched afresh, since the script may have put another one under the
            // name. Its user data points to a context on MakeRoom's stack and must not stay
            // behind.
            if (m_pScriptMovie->GetVariable(&again, kScriptObject) && again.IsObject()) again.SetUserData(nullptr);
        }
    }
    context.pDatabase = nullptr;
    if (feature) feature->ReleaseUse();
}

void CGameStreamCachePolicy::Call(u32 which, const Value* args, u32 count, Value* result) {
    SCacheEvictionContext* context = m_pActive;
    FlashKit::Movie* movie = m_pScriptMovie;
    // Set first, so every early return below answers undefined.
    if (result) result->SetUndefined();
    auto arg = [&](u32 i) -> const Value* { return i < count ? &args[i] : nullptr; };
    switch (which) {
        case FN_GET_NOW:
            if (result) *result = Value(f64(NowMs()));
            return;
        case FN_COLUMN_AS_INT:
        case FN_COLUMN_AS_NUMBER:
        case FN_COLUMN_AS_STRING: {
            const Value* row = arg(0);
            const Value* col = arg(1);
            Value cell, v;
            // A row is an array of cells and a cell holds integer, number and text in that order:
            // ColumnAsNumber(row, 2) reads element 1 of cell 2. A column that is negative,
            // fractional or NaN is refused before the cast.
            if (!row || !col || !row->IsObject() || !IsWholeIn(col->GetNumeric(), 0, 4294967295.0) ||
                !row->GetElement(u32(col->GetNumeric()), &cell) || !cell.GetElement(which - FN_COLUMN_AS_INT, &v))
                return;
            if (result) *result = which == FN_COLUMN_AS_INT ? Value::Int(ScriptInt32(v.GetNumeric())) : v;
            return;
        }
        default:
            break;
    }
    if (!context) return;  // only while the script's Run is running
    switch (which) {
        case FN_GET_CACHED_TRACKS: {
            const Value* array = arg(0);
            if (!array || !array->IsObject() || !movie) return;
            // The tracks are appended to the script's own array; the function itself answers
            // undefined.
            for (const SCachedTrack& t : ListCachedTracks(*context)) {
                Value o;
                movie->CreateObject(&o, "Object");
                if (!o.IsObject()) return;
                o.SetMember("TrackID", Value::Int(i32(t.uTrackId)));
                // Handed over in whole seconds: 1500000 ms goes out as 1500.
                o.SetMember("CreationTime", Value(f64(u64(t.tCreationTime.GetMs()) / 1000u)));
                array->PushBack(o);
            }
            return;
        }
        case FN_GET_CACHE_SPACE_AVAILABLE:
            if (result) *result = Value(f64(context->pDevice ? context->pDevice->GetFreeSpace() : 0));
            return;
        case FN_EVICT_TRACK: {
            const Value* id = arg(0);
            // The range is tested before the cast, so a bad id answers false and never reaches
            // EvictTrack.
            const bool ok = id && IsWholeIn(id->GetNumeric(), 0, 2147483647.0) &&
                            EvictTrack(*context, i32(id->GetNumeric()));
            if (result) *result = Value(ok);
            return;
        }
        case FN_IS_SCHEDULE_AVAILABLE:
            if (result) *result = Value(context->pDatabase != nullptr);
            return;
        case FN_QUERY_SCHEDULE: {
            const Value* sql = arg(0);
            const Value* fn = arg(1);
            // Missing arguments become an empty statement and an undefined function; without a
            // function the query still runs and only its code comes back.
            const u32 code = QuerySchedule(sql ? sql->GetString() : "", fn ? *fn : Value(), arg(2));
            if (result) *result = Value::Int(i32(code));
            return;
        }
        default:
            return;
    }
}

// Runs a query on the database worker and blocks the script thread until it is done or
// kQueryWaitMs has passed. Answers the code passed to Done, kNoDatabase without a database, or
// SQLITE_BUSY when the query was not queued or took too long.
u32 CGameStreamCachePolicy::QuerySchedule(const char* sql, const Value& rowFunction, const Value* params) {
    SCacheEvictionContext* context = m_pActive;
    if (!context || !context->pDatabase) return kNoDatabase;
    auto* q = new SQuery;
    if (params && params->IsObject()) {
        const u32 n = params->GetArraySize();
        for (u32 i = 0; i < n; ++i) {
            Value v;
            params->GetElement(i, &v);
            SQuery::SParam p;
            switch (v.GetType()) {
                case FlashKit::VT_Int:
                case FlashKit::VT_UInt:
                case FlashKit::VT_Boolean:
                    p.type = SQLITE_INTEGER;
                    p.i = v.GetType() == FlashKit::VT_Int ? v.GetInt()
                          : v.GetType() == FlashKit::VT_UInt ? i64(v.GetUInt()) : i64(v.GetBool());
                    break;
                case FlashKit::VT_Number:
                    p.type = SQLITE_FLOAT;
                    p.d = v.GetNumber();
                    break;
                case FlashKit::VT_String:
                    p.type = SQLITE_TEXT;
                    p.s = v.GetString();
                    break;
                default:
                    break;
            }
            // Pushed for every element, also one of an unlisted type, which goes in as NULL, so
            // positions match the script's array.
            q->params.push_back(std::move(p));
        }
    }
    if (!context->pDatabase->QueueQuery(sql, SqlCallback(q, &SQuery::Bind), SqlRowCallback(q, &SQuery::Row),
                                        SqlDoneCallback(q, &SQuery::Done))) {
        // A refused query gets no callbacks, so the record is still ours to free.
        delete q;
        return SQLITE_BUSY;
    }
    std::vector<std::vector<SQuery::SCell>> rows;
    int code;
    {
        std::unique_lock<std::mutex> hold(q->lock);
        if (!q->wake.wait_for(hold, std::chrono::milliseconds(kQueryWaitMs), [&] { return q->done; })) {
            q->abandoned = true;  // the worker frees it when it is done
            return SQLITE_BUSY;
        }
        // Moved out under the lock, so the script can be called below with neither the lock nor
        // the record held.
        rows = std::move(q->rows);
        code = q->code;
    }
    // Stands outside the block above because the guard there must release the record's mutex
    // before it is destroyed.
    delete q;
    // The row function runs here, where the movie runs, one row at a time.
    FlashKit::Movie* movie = m_pScriptMovie;
    if (movie && rowFunction.IsObject()) {
        // The code is not tested first: rows gathered before a failure still reach the script,
        // which learns of the failure from the answer.
        for (const auto& r : rows) {
            Value row;
            movie->CreateArray(&row);
            for (const SQuery::SCell& c : r) {
                Value cell;
                movie->CreateArray(&cell);
                // The order integer, number, text is the one the ColumnAs functions index by.
                cell.PushBack(Value::Int(c.i));
                cell.PushBack(Value(c.d));
                cell.PushBack(Value(c.s.c_str()));
                row.PushBack(cell);
            }
            // The function's own "call" method takes the this object first, here null, so the row
            // is the only argument the script's function sees.
            const Value callArgs[2] = {Value::Null(), row};
            rowFunction.Invoke("call", nullptr, callArgs, 2);
        }
    }
    return u32(code);
}
