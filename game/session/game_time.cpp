#include "game/session/game_time.h"

namespace {
CGameTimeRecord* g_pGameTime = nullptr;
}

CGameTimeRecord* CGameTimeRecord::Get() { return g_pGameTime; }

CGameTimeRecord* CGameTimeRecord::Create() {
    delete g_pGameTime;
    g_pGameTime = new CGameTimeRecord();
    return g_pGameTime;
}

void CGameTimeRecord::Destroy() {
    delete g_pGameTime;
    g_pGameTime = nullptr;
}
