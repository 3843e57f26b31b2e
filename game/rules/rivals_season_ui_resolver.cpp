/*
 * Keeps track of whether an arena rivals round is running and rewrites scheduled asset records to
 * match. The four event handlers only set two flags, and Resolve reads them when the timeline
 * requests an asset. Load submits one query whose rows fill a fixed array; the atomic load state
 * keeps FindBinding from reading that array until the query is done. Before a swap, the record's
 * own item is saved in a map under the record's address, and the next request outside a round
 * writes it back through SetUp.
 */
#include "game/rules/rivals_season_ui_resolver.h"

#include "game/payload/payload_records.h"
#include "game/services/game_storage.h"
#include "game/util/event_table.h"
#include "storage/crypt/key_store.h"
#include "storage/sql/sql_statement.h"

namespace {

// The constructor and destructor pass this same table, so what is subscribed and what is removed
// cannot drift apart.
const SEventHandler<RivalsSeasonUIResolver> kEvents[] = {
    {"EVENT_RIVALS_ARENA_STARTED", &RivalsSeasonUIResolver::OnArenaStarted},
    {"EVENT_RIVALS_ARENA_STOPPED", &RivalsSeasonUIResolver::OnArenaStopped},
    {"EVENT_RIVALS_START", &RivalsSeasonUIResolver::OnRivalsStart},
    {"EVENT_RIVALS_STOP", &RivalsSeasonUIResolver::OnRivalsStop},
};

}  // namespace

RivalsSeasonUIResolver::RivalsSeasonUIResolver() { EventTable::Subscribe(this, kEvents, true, m_bSubscribed); }

// Events are detached first, then the pending request, because both hold delegates that point at
// this object.
RivalsSeasonUIResolver::~RivalsSeasonUIResolver() {
    EventTable::Subscribe(this, kEvents, false, m_bSubscribed);
    if (m_Request) {
        if (InventoryCache::IsInventoryReady())
            InventoryCache::GetInventory()->CancelRequest(m_Request);
        else
            // Still queued on a connection no inventory answers for: its
            // delegates name this resolver, so empty them anyway.
            m_Request->Reset();
        m_Request = Pointer<SqlRequest>();
    }
    m_uBindingCount = 0;
}

// The comparison and the && bind before the ?:, so 1 needs both conditions. A finished load still
// reports 0 while the inventory is not ready.
u32 RivalsSeasonUIResolver::IsReady() {
    return InventoryCache::IsInventoryReady() && GetLoadState() == kLoaded ? 1 : 0;
}

void RivalsSeasonUIResolver::Load() {
    if (GetLoadState() != kNotLoaded || !InventoryCache::IsInventoryReady()) return;
    IInventory* inventory = InventoryCache::GetInventory();
    if (!inventory) return;
    Pointer<SqlRequest> request(new SqlRequest());
    request->SetText(kBindingQuery);
    request->SetCallbacks(SqlRequest::Bind(), SqlRequest::Row(this, &RivalsSeasonUIResolver::OnBindingRow),
                          SqlRequest::Done(this, &RivalsSeasonUIResolver::OnBindingsLoaded));
    // Count and state are set before the submit, since rows may arrive on the database worker as
    // soon as the request is queued.
    m_uBindingCount = 0;
    m_uLoadState.store(kQueryRunning);
    inventory->SubmitRequest(m_Request, request);
    // An empty m_Request after the submit means nothing was queued. The local request drops its
    // delegates and the state returns to kNotLoaded, which lets the next Update try again.
    if (!m_Request) {
        request->Reset();
        m_uLoadState.store(kNotLoaded);
    }
}

// Writes the array without a lock: the state is still kQueryRunning, so FindBinding answers null
// meanwhile. Column numbers follow the SELECT order of kBindingQuery, and the two must change
// together.
u32 RivalsSeasonUIResolver::OnBindingRow(SqlStatement* statement) {
    const u32 console = u32(statement->GetInt(0));
    // Uses FindBindingSlot because FindBinding would find nothing before kLoaded. A repeated
    // Console id, or a 33rd distinct one, is skipped and still returns 1.
    if (FindBindingSlot(console) || m_uBindingCount >= kBindingCapacity) return 1;
    SBinding& b = m_aBindings[m_uBindingCount];
    b.m_uConsoleItemId = console;
    b.m_uSeasonItemId = u32(statement->GetInt(1));
    b.m_szEncryptionKey.Assign(statement->GetTextOrEmpty(2));
    b.m_szEncryptionCounter.Assign(statement->GetTextOrEmpty(3));
    b.m_uItemType = u32(statement->GetInt(4));
    b.m_uDataAssetRevision = u32(statement->GetInt(5));
    ++m_uBindingCount;
    return 1;
}

void RivalsSeasonUIResolver::OnBindingsLoaded() {
    // Opens the bindings to FindBinding. Even with no row stored the state becomes kLoaded, so
    // Load does not query again.
    m_uLoadState.store(kLoaded);
    m_Request = Pointer<SqlRequest>();
}

RivalsSeasonUIResolver::SBinding* RivalsSeasonUIResolver::FindBindingSlot(u32 consoleItemId) {
    for (u32 i = 0; i < m_uBindingCount; ++i)
        if (m_aBindings[i].m_uConsoleItemId == consoleItemId) return &m_aBindings[i];
    return nullptr;
}

const RivalsSeasonUIResolver::SBinding* RivalsSeasonUIResolver::FindBinding(u32 consoleItemId) const {
    if (GetLoadState() != kLoaded) return nullptr;
    return const_cast<RivalsSeasonUIResolver*>(this)->FindBindingSlot(consoleItemId);
}

// Feeds the record's own kind, times, title and checksums back into Init, so only the item, its
// type, revision and key data change.
void RivalsSeasonUIResolver::SetUp(CScheduledContentRecord& asset, u32 itemId, u32 type, u32 revision,
                                   const char* keyName, const char* key, const char* counter) {
    asset.Init(asset.m_uKind, asset.m_tStart, asset.m_tEnd, itemId, asset.m_uItemId, asset.m_szTitle.c_str(),
               asset.m_uChecksumLow, asset.m_uChecksumHigh, keyName, type, revision, nullptr, nullptr,
               asset.m_bLocalOnly != 0);
    asset.m_szDecryptionKey.Assign(key);
    asset.m_szDecryptionCounter.Assign(counter);
    // The streamed file is deciphered with the texts under its key name.
    EncryptionKeyStore* store = CEncryptionKeyStoreFeature::Find();
    // The key name is read back from the record after Init because the keyName argument may be
    // null. If either text is empty, nothing is registered in the store.
    if (store && key[0] && counter[0]) store->SetContentKeyTexts(asset.m_szKeyName.c_str(), key, counter);
}

// m_bResolverFlag tells a swapped record from an untouched one. With Console item 10 bound to
// season item 20, a request during a round loads 20 and sets the flag; the first request after the
// round loads 10 and clears it.
void RivalsSeasonUIResolver::Resolve(CScheduledContentRecord& asset) {
    const bool round = m_bArenaRunning && m_bRivalsStarted;
    if (asset.m_bResolverFlag) {
        // Already the season's item: asked again during the round (a local
        // fallback) it stays so; afterwards it goes back to its own.
        if (round) return;
        auto own = m_ownItems.find(&asset);
        if (own != m_ownItems.end()) {
            const SOwnItem& o = own->second;
            SetUp(asset, o.m_uItemId, o.m_uItemType, o.m_uDataAssetRevision, o.m_szKeyName.c_str(),
                  o.m_szEncryptionKey.c_str(), o.m_szEncryptionCounter.c_str());
            // Erased only after SetUp, because o and the strings passed from it live inside this
            // map entry.
            m_ownItems.erase(own);
        }
        asset.m_bResolverFlag = 0;
        return;
    }
    const SBinding* binding = round ? FindBinding(asset.m_uPlatformItemId) : nullptr;
    if (!binding) return;
    SOwnItem& own = m_ownItems[&asset];
    // The platform item id is saved, not m_uItemId: it is the id that SetUp replaces, while
    // m_uItemId is handed through unchanged.
    own.m_uItemId = asset.m_uPlatformItemId;
    own.m_uItemType = asset.m_uItemType;
    own.m_uDataAssetRevision = asset.m_uDataAssetRevision;
    own.m_szKeyName = asset.m_szKeyName;
    own.m_szEncryptionKey.Assign("");
    own.m_szEncryptionCounter.Assign("");
    // The texts are looked up under the current key name, so this must come before SetUp renames
    // the record. Without a store, or after a failed lookup, both stay empty.
    if (const EncryptionKeyStore* store = CEncryptionKeyStoreFeature::Find())
        if (!store->GetContentKeyTexts(asset.m_szKeyName.c_str(), own.m_szEncryptionKey, own.m_szEncryptionCounter)) {
            own.m_szEncryptionKey.Assign("");
            own.m_szEncryptionCounter.Assign("");
        }
    SetUp(asset, binding->m_uSeasonItemId, binding->m_uItemType, binding->m_uDataAssetRevision, nullptr,
          binding->m_szEncryptionKey.c_str(), binding->m_szEncryptionCounter.c_str());
    asset.m_bResolverFlag = 1;
}

// These handlers touch no asset. A record swapped during the round keeps the season's item until
// it is requested again.
void RivalsSeasonUIResolver::OnArenaStarted(u32, u32, u32, uptr) { m_bArenaRunning = true; }
void RivalsSeasonUIResolver::OnArenaStopped(u32, u32, u32, uptr) { m_bArenaRunning = false; }
void RivalsSeasonUIResolver::OnRivalsStart(u32, u32, u32, uptr) { m_bRivalsStarted = true; }
void RivalsSeasonUIResolver::OnRivalsStop(u32, u32, u32, uptr) { m_bRivalsStarted = false; }
