#include "platform/online/sim_online_platform.h"

CSimOnlinePlatform::CSimOnlinePlatform() { OnlinePlatform::Install(this); }
CSimOnlinePlatform::~CSimOnlinePlatform() { OnlinePlatform::Remove(this); }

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
