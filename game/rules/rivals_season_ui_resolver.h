#pragma once
// The asset timeline's rivals-aware request hook: while an arena rivals
// round runs, a scheduled interface item bound to a rivals season is loaded
// as that season's own item, and put back once the round is over. The
// bindings come from one query of the inventory's database.
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "game/rules/asset_timeline.h"
#include "game/rules/inventory.h"

#include <atomic>
#include <map>

class SqlStatement;

class RivalsSeasonUIResolver final : public IScheduledAssetLoader {
public:
    static constexpr u32 kBindingCapacity = 32;
    static constexpr const char* kBindingQuery =
        "SELECT UIScopeBinding.Console, UIScopeBinding.RivalsSeason, UIItem.EncryptionKey, "
        "UIItem.EncryptionCounter, UIItem.Type, UIItem.DataAssetRevision FROM UIScopeBinding INNER JOIN UIItem ON "
        "UIScopeBinding.RivalsSeason=UIItem.Id WHERE UIScopeBinding.Console != UIScopeBinding.RivalsSeason; ";
    enum ELoadState : u32 { kNotLoaded = 0, kQueryRunning = 1, kLoaded = 2 };

    struct SBinding {
        u32 m_uConsoleItemId = 0;
        u32 m_uSeasonItemId = 0;
        CFixedString<20> m_szEncryptionKey;
        CFixedString<20> m_szEncryptionCounter;
        u32 m_uItemType = 0;
        u32 m_uDataAssetRevision = 0;
    };

    RivalsSeasonUIResolver();
    ~RivalsSeasonUIResolver() override;
    RivalsSeasonUIResolver(const RivalsSeasonUIResolver&) = delete;
    RivalsSeasonUIResolver& operator=(const RivalsSeasonUIResolver&) = delete;

    // The timeline's hook: each update loads, each request resolves, and it
    // may go on once the inventory is ready and the bindings have loaded.
    void Update() override { Load(); }
    void Request(CScheduledContentRecord& asset) override { Resolve(asset); }
    u32 IsReady() override;

    // Starts the bindings' query once, when the inventory's database is
    // ready; a query that cannot be queued is asked for again next time.
    void Load();
    // Swaps a bound asset for its season's item while an arena round runs,
    // and restores a swapped one otherwise.
    void Resolve(CScheduledContentRecord& asset);

    u32 GetLoadState() const { return m_uLoadState.load(); }
    u32 GetBindingCount() const { return GetLoadState() == kLoaded ? m_uBindingCount : 0; }
    // The binding of a Console item id; none before the bindings loaded.
    const SBinding* FindBinding(u32 consoleItemId) const;
    bool IsArenaRunning() const { return m_bArenaRunning; }
    bool IsRivalsStarted() const { return m_bRivalsStarted; }
    const Pointer<SqlRequest>& GetPendingRequest() const { return m_Request; }

    void OnArenaStarted(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnArenaStopped(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnRivalsStart(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnRivalsStop(u32 context, u32 kind, u32 reserved, uptr payload);

private:
    // What puts a swapped asset back as it was.
    struct SOwnItem {
        u32 m_uItemId = 0;
        u32 m_uItemType = 0;
        u32 m_uDataAssetRevision = 0;
        CFixedString<32> m_szKeyName;
        CFixedString<20> m_szEncryptionKey;
        CFixedString<20> m_szEncryptionCounter;
    };

    // Database worker: one binding per row, the first of a Console id wins.
    u32 OnBindingRow(SqlStatement* statement);
    // Game thread, from the inventory's walk of its finished requests.
    void OnBindingsLoaded();
    SBinding* FindBindingSlot(u32 consoleItemId);
    // Loads the asset again as the given item; an empty key name takes the
    // item's own content key name.
    static void SetUp(CScheduledContentRecord& asset, u32 itemId, u32 type, u32 revision, const char* keyName,
                      const char* key, const char* counter);

    std::atomic<u32> m_uLoadState{kNotLoaded};
    Pointer<SqlRequest> m_Request;
    SBinding m_aBindings[kBindingCapacity];
    u32 m_uBindingCount = 0;
    std::map<const CScheduledContentRecord*, SOwnItem> m_ownItems;
    bool m_bArenaRunning = false;
    bool m_bRivalsStarted = false;
    bool m_bSubscribed = false;
};
