#include "game/rules/remote_guitar_play.h"

void CGameponentGuitarRemotePlay::SetRoleRecords(const GuitarRoleRecords::Table& records) {
    for (u32 r = 0; r < GuitarRoleRecords::kRoles; ++r) m_aRecords[r] = records[r];
}

void CGameponentZeruzevuraPlay::CopyRoleRecords(const CGameponentGuitarRemotePlay& from) {
    for (u32 r = 0; r < GuitarRoleRecords::kRoles; ++r) m_aRecords[r] = from.GetRoleRecord(r);
}
