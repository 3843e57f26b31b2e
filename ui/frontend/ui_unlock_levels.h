#pragma once
// The player level at which each numbered part of the front end opens,
// read from the inventory database's UIUnlockLevel table once the inventory
// is ready. 255 is no level known: the part stays closed below level 255.
// The rivals mode (feature 21) follows the game parameter as well.
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "game/rules/inventory.h"

class CGameParameters;
class SqlStatement;

class CUIUnlockLevels {
public:
    static constexpr u32 kFeatures = 22;
    static constexpr u32 kRivalsFeature = 21;
    static constexpr u8 kNoLevel = 255;
    static constexpr const char* kStatement = "SELECT UIName, UnlockLevel, Id FROM UIUnlockLevel;";
    static constexpr const char* kRivalsParameter = "Rivals.UnlockLevel";

    CUIUnlockLevels();
    ~CUIUnlockLevels();
    CUIUnlockLevels(const CUIUnlockLevels&) = delete;
    CUIUnlockLevels& operator=(const CUIUnlockLevels&) = delete;

    // Starts the query unless one is running; every entry is 255 until its
    // rows are in.
    void Load();
    // Once a frame: the query starts when the inventory becomes ready, and
    // is dropped (the table no longer loaded) when it goes.
    void Update();

    u8 Get(u32 feature) const { return feature < kFeatures ? m_auLevels[feature] : kNoLevel; }
    bool IsLoaded() const { return m_bLoaded; }
    bool IsQueryPending() const { return bool(m_pQuery); }
    const Pointer<SqlRequest>& GetQuery() const { return m_pQuery; }

    // The primary user's superstar level is at least the one given.
    static bool IsPrimaryPlayerLevelAtLeast(u32 level);

private:
    void OnParameters(CGameParameters* parameters);
    u32 OnRow(SqlStatement* row);
    void OnDone();
    void CancelQuery();

    u8 m_auLevels[kFeatures];
    // Rows arrive on the database's worker: they fill this, and the table
    // takes it on the game thread when the query completes.
    u8 m_auReading[kFeatures];
    bool m_abRead[kFeatures];
    bool m_bLoaded = false;
    Pointer<SqlRequest> m_pQuery;
    bool m_bInventoryWasReady = false;
    bool m_bListening = false;
};
