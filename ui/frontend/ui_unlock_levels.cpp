/*
 * Holds one unlock level per front end feature and fills the table from two sources. Update
 * watches the inventory and calls Load when it becomes ready; OnRow then gathers rows into a side
 * buffer and OnDone copies them into the table that Get reads. The rivals entry is also written
 * directly by OnParameters whenever the game parameters report in.
 */
#include "ui/frontend/ui_unlock_levels.h"

#include "game/game.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/superstar_stats.h"
#include "game/services/game_data.h"
#include "game/services/game_parameters.h"
#include "game/session/players.h"
#include "storage/sql/sql_statement.h"

CUIUnlockLevels::CUIUnlockLevels() {
    // Must come before AddListener, which may call OnParameters at once; filling afterwards would
    // wipe the rivals level it had just set.
    for (u8& level : m_auLevels) level = kNoLevel;
    if (CGameData* data = CGameData::Get()) {
        // Called at once when the parameters are already in.
        m_bListening = true;
        data->GetParameters().AddListener(CGameParameters::Listener(this, &CUIUnlockLevels::OnParameters));
    }
}

CUIUnlockLevels::~CUIUnlockLevels() {
    if (m_bListening)
        if (CGameData* data = CGameData::Get())
            data->GetParameters().RemoveListener(CGameParameters::Listener(this, &CUIUnlockLevels::OnParameters));
    // Its rows and completion would reach a table that is gone.
    if (m_pQuery && InventoryCache::IsInventoryReady()) CancelQuery();
}

void CUIUnlockLevels::OnParameters(CGameParameters* parameters) {
    const auto p = parameters ? parameters->Find(kRivalsParameter) : nullptr;
    // Type code 1 is the unsigned kind.
    m_auLevels[kRivalsFeature] = p && p->GetType() == CGameParameter::kInt ? u8(u32(p->GetInt())) : kNoLevel;
}

void CUIUnlockLevels::Load() {
    if (m_pQuery) return;
    for (u32 i = 0; i < kFeatures; ++i) {
        m_auLevels[i] = kNoLevel;
        // Clearing the flags keeps rows of an earlier query from being taken for new ones in
        // OnDone.
        m_abRead[i] = false;
    }
    IInventory* inventory = InventoryCache::GetInventory();
    if (!inventory) return;
    Pointer<SqlRequest> request(new SqlRequest());
    request->SetText(kStatement);
    request->SetCallbacks(SqlRequest::Bind(), SqlRequest::Row(this, &CUIUnlockLevels::OnRow),
                          SqlRequest::Done(this, &CUIUnlockLevels::OnDone));
    inventory->SubmitRequest(m_pQuery, request);
}

u32 CUIUnlockLevels::OnRow(SqlStatement* row) {
    // Columns count from 0 in the order of kStatement, so 2 is Id and 1 is UnlockLevel; changing
    // the SELECT list means changing these indexes.
    const i32 id = row->GetInt(2);
    // An id past the table has no entry to write.
    if (id >= 0 && id < i32(kFeatures)) {
        m_auReading[id] = u8(u32(row->GetInt(1)));
        m_abRead[id] = true;
    }
    return 1;
}

void CUIUnlockLevels::OnDone() {
    // Features without a row keep what they had, and m_auReading is read only where a row has
    // filled it. A row with Id 5 and level 12 turns Get(5) from 255 into 12.
    for (u32 i = 0; i < kFeatures; ++i)
        if (m_abRead[i]) m_auLevels[i] = m_auReading[i];
    m_bLoaded = true;
    m_pQuery = Pointer<SqlRequest>();
}

void CUIUnlockLevels::CancelQuery() {
    if (IInventory* inventory = InventoryCache::GetInventory())
        inventory->CancelRequest(m_pQuery);
    else if (m_pQuery)
        // With no inventory to cancel it the request may still run on the
        // worker: emptied, its rows and completion reach nothing of ours.
        m_pQuery->Reset();
    m_pQuery = Pointer<SqlRequest>();
}

// Acts only when readiness changes, so a ready inventory is not queried again each frame. When it
// goes, the levels themselves stay readable until the next Load resets them; only IsLoaded turns
// false.
void CUIUnlockLevels::Update() {
    const bool ready = InventoryCache::IsInventoryReady();
    if (ready && !m_bInventoryWasReady) {
        Load();
    } else if (!ready && m_bInventoryWasReady) {
        if (m_pQuery) CancelQuery();
        m_bLoaded = false;
    }
    m_bInventoryWasReady = ready;
}

bool CUIUnlockLevels::IsPrimaryPlayerLevelAtLeast(u32 level) {
    CGame* game = CGame::GetInstance();
    CGamePlayers* players = CGamePlayers::Get();
    if (!game || !players || !game->HasPrimaryUser()) return false;
    CPlayer* player = players->FindPlayerByUserID(game->GetPrimaryUserHandle());
    CPlayerStatistics* stats = player ? CPlayerStatistics::Of(player) : nullptr;
    const CSuperstarStats* superstar = stats ? stats->GetSuperstarStats() : nullptr;
    // Level 0 also needs a received status, so the answer is false until the player's level has
    // arrived.
    return superstar && superstar->IsLevelReceived() && superstar->GetStatus() >= level;
}
