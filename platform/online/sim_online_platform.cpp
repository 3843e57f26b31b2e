/*
 * Plays the platform for tests: setters store the answers, and the IOnlinePlatform methods return
 * them and count or record some of the requests. A friends request waits in a single slot until
 * FinishFriendLoad, while achievement requests go straight to Answer or, while held, into a queue
 * that FinishAchievementRequest empties from the front. One mutex guards all the state. It is not
 * recursive, so callbacks run only after it is released, with copies of the data they are given.
 */
#include "platform/online/sim_online_platform.h"

CSimOnlinePlatform::CSimOnlinePlatform() { OnlinePlatform::Install(this); }
CSimOnlinePlatform::~CSimOnlinePlatform() {
    // Leaves service before the remaining answers run, so a callback that asks OnlinePlatform::Get
    // does not get the object being destroyed. The members are still alive here, as they are
    // destroyed only after this body.
    OnlinePlatform::Remove(this);
    // A request still waiting gets its one answer.
    FinishFriendLoad(false);
    // Runs until the queue is empty, so a request that an answer adds to the queue is answered
    // too.
    while (FinishAchievementRequest()) {
    }
}

// No value and 0 differ: without a value the read itself fails, while 0 is a successful read that
// says unreachable.
void CSimOnlinePlatform::SetReachability(std::optional<u32> flags) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_flags = flags;
}

void CSimOnlinePlatform::SetRadioTechnology(i32 technology) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_iRadio = technology;
}

// Only null means nobody is authenticated. An empty string is stored as an id, and
// GetLocalPlayerId then returns true with it.
void CSimOnlinePlatform::SetLocalPlayer(const char* id) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (id)
        m_player = id;
    else
        m_player.reset();
}

void CSimOnlinePlatform::SetEnterpriseBuild(bool enterprise) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bEnterprise = enterprise;
}

u32 CSimOnlinePlatform::GetReachabilityReads() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_uReads;
}

bool CSimOnlinePlatform::GetReachabilityFlags(u32& flags) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Counted before the check, so failed reads are included.
    ++m_uReads;
    if (!m_flags) return false;
    flags = *m_flags;
    return true;
}

i32 CSimOnlinePlatform::GetRadioAccessTechnology() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_iRadio;
}

bool CSimOnlinePlatform::GetLocalPlayerId(std::string& out) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_player) return false;
    out = *m_player;
    return true;
}

bool CSimOnlinePlatform::IsEnterpriseBuild() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bEnterprise;
}

void CSimOnlinePlatform::SetInfoDictionaryKeys(std::vector<std::string> keys) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_aInfoKeys = std::move(keys);
}

void CSimOnlinePlatform::SetPresented(bool presented) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bPresented = presented;
}

bool CSimOnlinePlatform::HasInfoDictionaryKey(const char* key) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Comparing a std::string with a null pointer is undefined, so null is turned away first.
    if (!key) return false;
    for (const std::string& k : m_aInfoKeys)
        if (k == key) return true;
    return false;
}

bool CSimOnlinePlatform::IsNothingPresented() {
    std::lock_guard<std::mutex> guard(m_lock);
    return !m_bPresented;
}

void CSimOnlinePlatform::SetFriends(std::vector<SPlatformFriend> friends) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_aFriends = std::move(friends);
}

u32 CSimOnlinePlatform::GetFriendLoads() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_uFriendLoads;
}

bool CSimOnlinePlatform::IsFriendLoadWaiting() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pFriendsDone != nullptr;
}

// Puts the new request in the slot and takes out the one it displaces in one locked step, so
// neither can be lost or answered twice. A null done is counted as a load but leaves nothing
// waiting.
void CSimOnlinePlatform::LoadFriendPlayers(PlatformFriendsDone done, uptr context) {
    PlatformFriendsDone earlier = nullptr;
    uptr earlierContext = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_uFriendLoads;
        earlier = m_pFriendsDone;
        earlierContext = m_uFriendsContext;
        m_pFriendsDone = done;
        m_uFriendsContext = context;
    }
    // Every request is answered once.
    if (earlier) earlier(earlierContext, nullptr, 0, false);
}

bool CSimOnlinePlatform::FinishFriendLoad(bool listed) {
    PlatformFriendsDone done = nullptr;
    uptr context = 0;
    std::vector<SPlatformFriend> friends;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        done = m_pFriendsDone;
        context = m_uFriendsContext;
        // Emptied before the callback runs: a second caller finds nothing to answer, and a new
        // request made from within the callback is kept rather than wiped.
        m_pFriendsDone = nullptr;
        // Copied, so the pointer given to the callback stays valid for the call even if SetFriends
        // replaces the list meanwhile.
        if (listed) friends = m_aFriends;
    }
    if (!done) return false;
    // Outside the lock: the answer may ask the platform again.
    done(context, friends.data(), u32(friends.size()), listed);
    return true;
}

void CSimOnlinePlatform::SetAchievements(std::vector<SPlatformAchievementState> achievements) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_aAchievements = std::move(achievements);
}

std::vector<SPlatformAchievementState> CSimOnlinePlatform::GetAchievements() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_aAchievements;
}

// Looked up when a request is answered, not when it is made, so a held load gets the error set at
// the time of its release.
void CSimOnlinePlatform::SetAchievementLoadError(const char* error) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (error)
        m_loadError = error;
    else
        m_loadError.reset();
}

void CSimOnlinePlatform::SetAchievementReportError(const char* error) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (error)
        m_reportError = error;
    else
        m_reportError.reset();
}

// Affects only requests made from now on. After letting go, a new request is answered at once,
// ahead of older ones still in the queue.
void CSimOnlinePlatform::HoldAchievementRequests(bool hold) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bHoldAchievements = hold;
}

u32 CSimOnlinePlatform::GetAchievementLoads() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_uAchievementLoads;
}

std::vector<CSimOnlinePlatform::SReport> CSimOnlinePlatform::GetAchievementReports() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_aReports;
}

u32 CSimOnlinePlatform::GetWaitingAchievementRequests() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return u32(m_waiting.size());
}

void CSimOnlinePlatform::LoadAchievements(PlatformAchievementsLoaded done, uptr context) {
    SAchievementRequest request;
    request.loaded = done;
    request.context = context;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_uAchievementLoads;
        if (m_bHoldAchievements) {
            m_waiting.push_back(request);
            return;
        }
    }
    // Called with the lock released, since Answer takes it again and would otherwise deadlock.
    Answer(request);
}

void CSimOnlinePlatform::ReportAchievement(const char* identifier, f64 percentComplete, bool showsCompletionBanner,
                                           PlatformAchievementReported done, uptr context) {
    SAchievementRequest request;
    request.reported = done;
    request.context = context;
    // A std::string cannot be built from null, so a null identifier becomes an empty one.
    request.identifier = identifier ? identifier : "";
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Recorded on arrival, so the list also shows reports that are still held or that end in
        // an error.
        m_aReports.push_back({request.identifier, percentComplete, showsCompletionBanner});
        if (m_bHoldAchievements) {
            m_waiting.push_back(request);
            return;
        }
    }
    Answer(request);
}

bool CSimOnlinePlatform::FinishAchievementRequest() {
    SAchievementRequest request;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_waiting.empty()) return false;
        // Copied out before the pop, which destroys the queue's own element; Answer then works on
        // the local copy.
        request = m_waiting.front();
        m_waiting.pop_front();
    }
    Answer(request);
    return true;
}

// A request with loaded set is handled as a load, any other as a report. The outcome is settled
// under the lock from the state at this moment. With "a" and "b" reported while held, releasing
// the first marks only "a" completed, and a load answered next does not yet show "b" as completed
// by its report.
void CSimOnlinePlatform::Answer(const SAchievementRequest& request) {
    std::vector<SPlatformAchievementState> list;
    std::optional<std::string> error;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (request.loaded) {
            error = m_loadError;
            if (!error) list = m_aAchievements;
        } else {
            error = m_reportError;
            if (!error) {
                bool found = false;
                for (SPlatformAchievementState& a : m_aAchievements)
                    if (a.identifier == request.identifier) {
                        // The percentage plays no part: an accepted report of 50 completes the
                        // achievement just as 100 does. The loop does not stop at the first match,
                        // so duplicates are all marked.
                        a.completed = true;
                        found = true;
                    }
                // An identifier not yet known is added as completed, so an accepted report of "a"
                // on an empty list makes later loads return "a". A refused report changes nothing.
                if (!found) m_aAchievements.push_back({request.identifier, true});
            }
        }
    }
    // Outside the lock: the answer may ask the platform again.
    if (request.loaded)
        request.loaded(request.context, list.data(), u32(list.size()), error ? error->c_str() : nullptr);
    else if (request.reported)
        request.reported(request.context, error ? error->c_str() : nullptr);
}
