#include "game/rules/external_logger.h"

namespace {
IExternalLoggerServices* g_pServices = nullptr;
}

namespace ExternalLoggerHooks {
void SetServices(IExternalLoggerServices* services) { g_pServices = services; }
IExternalLoggerServices* GetServices() { return g_pServices; }
}  // namespace ExternalLoggerHooks

CGameponentQBTVExternalLogger::~CGameponentQBTVExternalLogger() = default;
u32 CGameponentQBTVExternalLogger::Initialise(IAllocPool* heap) { return CGameModeGameponentBase::Initialise(heap); }
u32 CGameponentQBTVExternalLogger::Shutdown() { return CGameModeGameponentBase::Shutdown(); }
u32 CGameponentQBTVExternalLogger::Update(f32 timeStep) { return CGameModeGameponentBase::Update(timeStep); }
void CGameponentQBTVExternalLogger::OnSongEnd(u32, u32, u32, uptr) {}
void CGameponentQBTVExternalLogger::OnOnlineError(u32, u32, u32, uptr) {}
void CGameponentQBTVExternalLogger::LogSessionStart() {}
void CGameponentQBTVExternalLogger::LogFrame(f32) {}
void CGameponentQBTVExternalLogger::LogSongEnd() {}
void CGameponentQBTVExternalLogger::LogOnlineInfo() {}
void CGameponentQBTVExternalLogger::LogSuperstarStatus(bool) {}
void CGameponentQBTVExternalLogger::UpdateInventoryLog(bool) {}
void CGameponentQBTVExternalLogger::LogVideoResolution() {}
void CGameponentQBTVExternalLogger::LogDifficulty() {}
void CGameponentQBTVExternalLogger::LogEquippedItems() {}
void CGameponentQBTVExternalLogger::RequestInventoryPage() {}
i32 CGameponentQBTVExternalLogger::BindInventoryQuery(SqlStatement*) { return 0; }
bool CGameponentQBTVExternalLogger::OnInventoryRow(SqlStatement*) { return false; }
void CGameponentQBTVExternalLogger::OnInventoryQueryDone(i32) {}
const char* CGameponentQBTVExternalLogger::GameModeName(i32) { return "Unknown"; }
const char* CGameponentQBTVExternalLogger::GripName(i32) { return "Unknown"; }
const char* CGameponentQBTVExternalLogger::OnlineErrorName(i32) { return "Unknown"; }
const char* CGameponentQBTVExternalLogger::LodName(i32) { return "Unknown"; }
const char* CGameponentQBTVExternalLogger::DifficultyName(i32) { return "Unknown"; }
void CGameponentQBTVExternalLogger::ClearSongStatistics() {}
