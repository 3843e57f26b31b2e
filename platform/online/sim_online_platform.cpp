#include "platform/online/sim_online_platform.h"

CSimOnlinePlatform::CSimOnlinePlatform() { OnlinePlatform::Install(this); }
CSimOnlinePlatform::~CSimOnlinePlatform() {
    OnlinePlatform::Remove(this);
    // A request still waiting gets its one answer.
    FinishFriendLoad(false);
}

void CSimOnlinePlatform::SetReachability(std::optional<u32> flags) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_flags = flags;
}

void CSimOnlinePlatform::SetRadioTechnology(i32 technology) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_iRadio = technology;
}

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
        m_pFriendsDone = nullptr;
        if (listed) friends = m_aFriends;
    }
    if (!done) return false;
    // Outside the lock: the answer may ask the platform again.
    done(context, friends.data(), u32(friends.size()), listed);
    return true;
}
