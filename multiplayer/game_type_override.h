#pragma once
// The matchmaking test grouping ("MatchmakingTestGrouping") that the game
// leaves at 0 unless its configuration sets one: once the online service is
// ready, it is taken from the player's key archive (key 400), so that a
// player the service puts in a test group is matched, and picks algorithms,
// within that group. And the multiplayer logging feature, which only keeps
// the word it is started with.
#include "core/base/types.h"
#include "core/containers/pod_array.h"
#include "core/ref/ref_counted.h"
#include "core/service/service_registry.h"
#include "online/clients/key_archive_reads.h"

class IAllocPool;

class GameTypeOverride final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;
    static constexpr u16 kGroupingKey = 400;
    static constexpr const char* kOnlineReady = "EVENT_CORVENT_READY";

    GameTypeOverride() = default;
    ~GameTypeOverride() override;
    GameTypeOverride(const GameTypeOverride&) = delete;
    GameTypeOverride& operator=(const GameTypeOverride&) = delete;

    // Keeps the key record {400, 0} (made on the heap) and listens for the
    // online service becoming ready.
    void Initialise(IAllocPool* heap) override;
    // Takes the grouping from a read that succeeded; any ended read is let go.
    void Update(f32 timeStep) override;
    // Stops listening; a read still running is cancelled.
    void Shutdown() override;

    bool IsReadPending() const { return bool(m_pRead); }
    const PodArray<SKeyArchiveItem>& GetKeys() const { return m_aKeys; }

    // The configuration's grouping (0 without a configuration), and the
    // matchmaking game type made of it: the grouping plus 1.
    static u32 GetTestGrouping();
    static u32 GetGameType() { return GetTestGrouping() + 1; }

private:
    void OnOnlineReady(u32 context, u32 kind, u32 reserved, uptr value);
    void Subscribe(bool on);

    Pointer<CKeyArchiveRead> m_pRead;
    PodArray<SKeyArchiveItem> m_aKeys;
    bool m_bSubscribed = false;
};

// Registered with the others; it holds one word, the one the registry
// starts it with, and has nothing else to do.
class MultiplayerLogging final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;

    void Initialise(IAllocPool* heap) override { SetValue(reinterpret_cast<uptr>(heap)); }
    void Update(f32) override {}
    void Shutdown() override {}

    void SetValue(uptr word) { m_uWord = word; }
    uptr GetValue() const { return m_uWord; }

private:
    uptr m_uWord = 0;
};
