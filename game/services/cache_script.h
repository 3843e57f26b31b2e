#pragma once
// Tells the stream-cache policy when the channel-mode movie, which holds the
// cache eviction script, is there and when it has gone.
#include "core/base/delegate.h"
#include "core/service/service_registry.h"

#include <functional>
#include <vector>

namespace FlashKit {
class Movie;
}

class CCacheScript final : public IRegistered {
public:
    static const RegistryTypeInfo kKey;  // "CCacheScriptRef_featureTypeInfo"
    static constexpr const char* kMovieName = "QBTV";
    using Listener = Delegate<void(FlashKit::Movie*)>;
    // The front end's answer for a loaded movie by name (null when not loaded).
    using MovieFinder = std::function<FlashKit::Movie*(const char* name)>;

    ~CCacheScript() override;
    static CCacheScript* Find();

    // A delegate already present is not added again.
    void AddScriptLoadedListener(const Listener& listener);
    void AddScriptUnloadedListener(const Listener& listener);
    void RemoveScriptLoadedListener(const Listener& listener);
    void RemoveScriptUnloadedListener(const Listener& listener);
    u32 GetLoadedListenerCount() const { return u32(m_aLoaded.size()); }
    u32 GetUnloadedListenerCount() const { return u32(m_aUnloaded.size()); }

    void SetMovieFinder(MovieFinder finder) { m_tFinder = std::move(finder); }
    // Subscribes NotifyScriptLoaded to EVENT_GAMEMODE_QBTV_STARTED.
    void SubscribeEvents();
    void UnsubscribeEvents();
    // With the "QBTV" movie loaded, hands it to every loaded listener in
    // order; without it nothing happens.
    void NotifyScriptLoaded();
    // The shutdown's step: every unloaded listener in order.
    void NotifyScriptUnloaded();
    // The movie handed out is no longer the loaded "QBTV" one (leaving the
    // channel modes unloads it): every unloaded listener hears it went, so
    // nobody calls into a destroyed movie. On the movie's thread.
    void NotifyIfScriptGone();
    FlashKit::Movie* GetMovie() const { return m_pMovie; }

private:
    void OnQbtvStarted(u32, u32, u32, uptr) { NotifyScriptLoaded(); }
    static void Add(std::vector<Listener>& list, const Listener& l);
    std::vector<Listener> m_aLoaded, m_aUnloaded;
    MovieFinder m_tFinder;
    FlashKit::Movie* m_pMovie = nullptr;
    bool m_bSubscribed = false;
};
