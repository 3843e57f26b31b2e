#include "game/session/player_services.h"

#include "core/user/user_profile_registry.h"
#include "game/config/game_config.h"
#include "game/game.h"
#include "game/rules/player_reward_system.h"
#include "game/util/game_utils.h"
#include "storage/localisation.h"

#include <atomic>
#include <cstdio>

namespace {
CPlayerServices* g_pInstalled = nullptr;

CPlayerServices& DefaultServices() {
    static CPlayerServices s;
    return s;
}
}  // namespace

CPlayerServices::CPlayerServices() {
    for (u32 i = 0; i < kSlots; ++i) {
        m_aiDifficulty[i] = 2;
        m_auBound[i] = kNoUser;
    }
}

CPlayerServices& CPlayerServices::Get() { return g_pInstalled ? *g_pInstalled : DefaultServices(); }
void CPlayerServices::Install(CPlayerServices* services) { g_pInstalled = services; }

namespace {
std::atomic<CPlayerServices::OnlineIdQuery> g_onlineIdQuery{nullptr};
}

void CPlayerServices::SetOnlineIdQuery(OnlineIdQuery query) { g_onlineIdQuery.store(query); }

u64 CPlayerServices::GetOnlineUserId(u32 user) {
    const OnlineIdQuery query = g_onlineIdQuery.load();
    return query ? query(user) : 0;
}

i32 CPlayerServices::GetSavedDifficulty(u32 slot) {
    std::lock_guard<std::recursive_mutex> guard(m_settingsLock);
    return slot < kSlots ? m_aiDifficulty[slot] : 2;
}

void CPlayerServices::SetSavedDifficulty(u32 slot, i32 difficulty) {
    std::lock_guard<std::recursive_mutex> guard(m_settingsLock);
    if (slot >= kSlots) return;
    m_aiDifficulty[slot] = difficulty;
    ++m_uDirty;
}

i32 CPlayerServices::IsLeftyFlip(u32 slot) {
    std::lock_guard<std::recursive_mutex> guard(m_settingsLock);
    return (m_bSettingsLoaded && slot < kSlots) ? m_aiLefty[slot] : 0;
}

i32 CPlayerServices::IsLeftyFlipActive(u32 slot) {
    std::lock_guard<std::recursive_mutex> guard(m_settingsLock);
    return (slot < kSlots && m_abGuitarConnected[slot]) ? IsLeftyFlip(slot) : 0;
}

void CPlayerServices::SetLeftyFlip(u32 slot, i32 lefty, bool guitarConnected) {
    std::lock_guard<std::recursive_mutex> guard(m_settingsLock);
    if (slot >= kSlots) return;
    m_aiLefty[slot] = lefty;
    m_abGuitarConnected[slot] = guitarConnected;
}

void CPlayerServices::AssignUserToPlayer(u32 slot, u32 user) {
    if (slot < kSlots && m_auBound[slot] == kNoUser && user != kNoUser) m_auBound[slot] = user;
}

void CPlayerServices::ReleasePlayerUser(u32 slot) {
    if (slot < kSlots) m_auBound[slot] = kNoUser;
}

u32 CPlayerServices::GetBoundUser(u32 slot) { return slot < kSlots ? m_auBound[slot] : kNoUser; }

u32 CPlayerServices::GetPlayerUser(u32 slot) {
    const u32 bound = GetBoundUser(slot);
    if (bound == kNoUser && slot == 0) return GetPrimaryUser();
    return bound;
}

u32 CPlayerServices::AddGuestUser(const char* name) {
    // With the device's user registry installed the guest is a named user
    // of it; without one this keeper hands out one local handle per slot.
    if (IUserProfileRegistry* users = UserProfileRegistry::Installed()) return users->AddUser(name);
    if (!name || m_uGuests >= kSlots) return kNoUser;
    return 0x100u + m_uGuests++;
}

bool CPlayerServices::IsProfileUser(u32 user) {
    if (const IUserProfileRegistry* users = UserProfileRegistry::Installed()) return users->IsProfileUser(user);
    return user != kNoUser;
}

// The game's "no primary user" is the players' no-user handle.
static_assert(u32(CGame::kNoPrimaryUser) == CPlayerServices::kNoUser);

u32 CPlayerServices::GetPrimaryUser() {
    // Player 0 is made for the game's primary user, so every comparison
    // with it must read the same value.
    if (const CGame* game = CGame::GetInstance()) {
        return game->GetPrimaryUserHandle();
    }
    return m_uPrimaryUser;
}

CPlayerData* CPlayerServices::CreateRewardSystem(CPlayer* owner) { return CPlayerRewardSystem::Create(owner); }

i32 CPlayerServices::GetDefaultGuitarType(u32 position) {
    if (position > 2) return 0;
    const CGameConfig* config = GameConfig::Get();
    if (!config) config = GameConfig::Create();
    return config->GetPlayerGuitarType(position);
}

const char* CPlayerServices::Translate(const char* key) {
    // A copy per thread, kept until its next translation: the loading
    // thread replaces or unloads tables while the game thread reads them.
    thread_local std::string buffer;
    return CLocalisation::Get().TranslateInto(key, buffer);
}

namespace PlayerText {

bool FormatWithNumber(CString& out, const char* text, i32 number) {
    if (!text) {
        out.Assign("");
        return false;
    }
    u32 count = 0;
    if (!GameUtils::CountIntegerConversions(text, false, count) || count > 1) {
        out.Assign(text);
        return false;
    }
    // The text was checked above: at most one integer conversion.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    out.Format(text, number);
#pragma GCC diagnostic pop
    return true;
}

}  // namespace PlayerText
