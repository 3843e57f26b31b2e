/*
 * Hands the "QBTV" movie to registered listeners when it loads and tells them when it goes. The
 * subscribed event leads to NotifyScriptLoaded, which asks the finder for the movie, keeps the
 * pointer in m_pMovie and calls the loaded listeners. The unload path compares that pointer with
 * the finder's present answer and passes it on. Without a finder set before the event, the load
 * goes unannounced.
 */
#include "game/services/cache_script.h"

#include "core/event/event_manager.h"

#include <algorithm>

const RegistryTypeInfo CCacheScript::kKey{"CCacheScriptRef_featureTypeInfo"};

CCacheScript::~CCacheScript() { UnsubscribeEvents(); }

CCacheScript* CCacheScript::Find() {
    ServiceRegistry* registry = ServiceRegistry::Instance();
    return registry ? dynamic_cast<CCacheScript*>(registry->GetFeature(kKey)) : nullptr;
}

// Growth example: a full list of 16 reserves 32, a full list of 48 reserves 72.
void CCacheScript::Add(std::vector<Listener>& list, const Listener& l) {
    if (!l.IsBound() || std::find(list.begin(), list.end(), l) != list.end()) return;
    // First 16 entries, then by max(n / 2, 16).
    if (list.size() == list.capacity()) list.reserve(list.empty() ? 16 : list.size() + std::max<size_t>(list.size() / 2, 16));
    list.push_back(l);
}

void CCacheScript::AddScriptLoadedListener(const Listener& listener) { Add(m_aLoaded, listener); }
void CCacheScript::AddScriptUnloadedListener(const Listener& listener) { Add(m_aUnloaded, listener); }

void CCacheScript::RemoveScriptLoadedListener(const Listener& listener) {
    m_aLoaded.erase(std::remove(m_aLoaded.begin(), m_aLoaded.end(), listener), m_aLoaded.end());
}
void CCacheScript::RemoveScriptUnloadedListener(const Listener& listener) {
    m_aUnloaded.erase(std::remove(m_aUnloaded.begin(), m_aUnloaded.end(), listener), m_aUnloaded.end());
}

void CCacheScript::SubscribeEvents() {
    if (m_bSubscribed) return;
    // The flag takes Subscribe's result, so after a false one a later call tries again.
    m_bSubscribed = EventManager::Instance().Subscribe("EVENT_GAMEMODE_QBTV_STARTED",
                                                       EventDelegate(this, &CCacheScript::OnQbtvStarted));
}

void CCacheScript::UnsubscribeEvents() {
    if (!m_bSubscribed) return;
    EventManager::Instance().Unsubscribe("EVENT_GAMEMODE_QBTV_STARTED",
                                         EventDelegate(this, &CCacheScript::OnQbtvStarted));
    m_bSubscribed = false;
}

void CCacheScript::NotifyScriptLoaded() {
    FlashKit::Movie* movie = m_tFinder ? m_tFinder(kMovieName) : nullptr;
    if (!movie) return;
    // Stored before the calls, so GetMovie already answers inside a listener.
    m_pMovie = movie;
    // A listener may add or remove listeners: walk a copy, calling each one
    // only while it is still listed (one removed may be gone).
    const std::vector<Listener> list = m_aLoaded;
    for (const Listener& l : list)
        if (std::find(m_aLoaded.begin(), m_aLoaded.end(), l) != m_aLoaded.end()) l(movie);
}

void CCacheScript::NotifyScriptUnloaded() {
    const std::vector<Listener> list = m_aUnloaded;
    for (const Listener& l : list)
        if (std::find(m_aUnloaded.begin(), m_aUnloaded.end(), l) != m_aUnloaded.end()) l(m_pMovie);
    // Cleared only after the calls, which still pass the old pointer; NotifyIfScriptGone then
    // stays quiet until the next load.
    m_pMovie = nullptr;
}

void CCacheScript::NotifyIfScriptGone() {
    // Only the addresses are compared, so the old movie is not dereferenced here.
    if (!m_pMovie || !m_tFinder || m_tFinder(kMovieName) == m_pMovie) return;
    NotifyScriptUnloaded();
}
