#pragma once
// The latest option of each kind that each player of the session announced:
// the local game's own options as they change and the peers' as they
// arrive. Gameplay and the rivals code ask it for a player's option of a
// kind when they build the picture of a remote player. Everything runs on
// the thread that pumps the events.
#include "core/service/service_registry.h"
#include "multiplayer/multiplayer_event_data.h"
#include "multiplayer/session_player_events.h"

#include <map>
#include <memory>
#include <unordered_map>

// One player's options, shared by reference between records.
class UserOptions {
public:
    using Option = std::shared_ptr<const COptionsEventData>;
    using OptionMap = std::map<u32, Option>;

    UserOptions() = default;
    explicit UserOptions(std::shared_ptr<OptionMap> set) : m_set(std::move(set)) {}

    const std::shared_ptr<OptionMap>& GetSet() const { return m_set; }
    // The stored option of the kind, or null.
    Option Find(u32 kind) const;
    void Clear() {
        if (m_set) m_set->clear();
    }
    // Both records then share one set.
    void Assign(const UserOptions& other) { m_set = other.m_set; }
    // The class names of the options, each followed by the separator, in
    // text of the capacity (including its terminator); a name that would
    // pass the limit ends the text with "...".
    void Describe(char* text, u32 capacity, const char* separator, u32 limit) const;

private:
    std::shared_ptr<OptionMap> m_set;
};

class OptionsModel final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;
    static constexpr const char* kPlayerJoin = SessionPlayerEvents::kJoin;
    static constexpr const char* kPlayerLeave = SessionPlayerEvents::kLeave;
    static constexpr const char* kOptionChanged = "EVENT_MULTIPLAYER_OPTION_CHANGED";
    static constexpr const char* kOptionReceived = "EVENT_MULTIPLAYER_OPTION_RECEIVED";

    OptionsModel() = default;
    ~OptionsModel() override;
    OptionsModel(const OptionsModel&) = delete;
    OptionsModel& operator=(const OptionsModel&) = delete;

    void Initialise(IAllocPool* heap) override;
    void Update(f32) override {}
    void Shutdown() override;
    bool IsInitialised() const { return m_bInitialised; }

    // A new reference to the player's option of the kind, or null.
    UserOptions::Option FindEntry(u32 kind, u64 playerId) const;
    // The same option; the model keeps it alive until it is replaced or the
    // player leaves.
    const COptionsEventData* FindUserOption(u32 kind, u64 playerId) const;
    template <typename T>
    const T* FindUserOption(u64 playerId) const {
        return static_cast<const T*>(FindUserOption(T::s_TypeInfo.NameHash().Value(), playerId));
    }
    // True when the player is there afterwards.
    bool AddUser(u64 playerId);
    // Stores a copy of the option; false for an unknown player or an option
    // that cannot be copied.
    bool SetOption(u64 playerId, u32 kind, const COptionsEventData& option);
    // The player's record, or null.
    const UserOptions* FindUser(u64 playerId) const;

private:
    void OnPlayerJoin(u32, u32 kind, u32, uptr value);
    void OnPlayerLeave(u32, u32 kind, u32, uptr value);
    void OnOptionChanged(u32, u32 kind, u32, uptr value);
    void OnOptionReceived(u32, u32 kind, u32, uptr value);
    void Unsubscribe();

    IAllocPool* m_pHeap = nullptr;
    bool m_bInitialised = false;
    std::unordered_map<u64, UserOptions> m_users;
};
