#pragma once
// The rival players' guitar components of the channel session: remote play
// for an online rival and zeruzevura play for an avatar rival. Both read
// the local guitar judgement per guitar role: its note window, chord states
// and gem states. Which rival each one serves, and when, is the rivals
// code's.
#include "game/session/game_mode_base.h"

class CGemStream;
class CChordStateTable;
class CGemStateTable;

// One guitar role's part of the judgement: the stream is read through
// note window m_uRole.
struct SGuitarRoleRecord {
    const CGemStream* m_pStream = nullptr;
    u32 m_uRole = 0;
    const CChordStateTable* m_pChordStates = nullptr;
    const CGemStateTable* m_pGemStates = nullptr;
};

namespace GuitarRoleRecords {
constexpr u32 kRoles = 2;
using Table = SGuitarRoleRecord[kRoles];
}  // namespace GuitarRoleRecords

class CGameponentGuitarRemotePlay : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentGuitarRemotePlay)
public:
    // The records of both roles, as the set-up builds them.
    void SetRoleRecords(const GuitarRoleRecords::Table& records);
    const SGuitarRoleRecord& GetRoleRecord(u32 r) const { return m_aRecords[r < GuitarRoleRecords::kRoles ? r : 0]; }
    const GuitarRoleRecords::Table& GetRoleRecords() const { return m_aRecords; }

private:
    GuitarRoleRecords::Table m_aRecords{};
};

class CGameponentZeruzevuraPlay : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentZeruzevuraPlay)
public:
    // Its own copy of remote play's records.
    void CopyRoleRecords(const CGameponentGuitarRemotePlay& from);
    const SGuitarRoleRecord& GetRoleRecord(u32 r) const { return m_aRecords[r < GuitarRoleRecords::kRoles ? r : 0]; }

private:
    GuitarRoleRecords::Table m_aRecords{};
};
