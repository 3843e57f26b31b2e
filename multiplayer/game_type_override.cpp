/*
 * Fills in the matchmaking test grouping from the player's key archive when the configuration has
 * none. The ready event starts a read, Update polls it and copies a successful result into the
 * configuration, and Shutdown or the destructor cancels one still running. m_pRead is set exactly
 * while a read is outstanding.
 */
#include "multiplayer/game_type_override.h"

#include "core/event/event_manager.h"
#include "game/config/game_config.h"

const RegistryTypeInfo GameTypeOverride::kKey{"GameTypeOverrideRef_featureTypeInfo"};
const RegistryTypeInfo MultiplayerLogging::kKey{"MultiplayerLoggingRef_featureTypeInfo"};

GameTypeOverride::~GameTypeOverride() {
    Subscribe(false);
    if (m_pRead) m_pRead->Cancel();
}

u32 GameTypeOverride::GetTestGrouping() {
    const CGameConfig* config = GameConfig::Get();
    return config ? config->MatchmakingTestGrouping : 0;
}

void GameTypeOverride::Initialise(IAllocPool* heap) {
    // The one key is kept once, however often the feature is started.
    if (m_aKeys.IsEmpty()) {
        m_aKeys = PodArray<SKeyArchiveItem>(heap);
        SKeyArchiveItem grouping;
        grouping.m_uKey = kGroupingKey;
        m_aKeys.PushBack(grouping);
    }
    Subscribe(true);
}

void GameTypeOverride::Shutdown() {
    Subscribe(false);
    if (m_pRead) {
        m_pRead->Cancel();
        m_pRead.Reset();
    }
}

void GameTypeOverride::Subscribe(bool on) {
    // Without a running event manager nothing happens and the flag keeps its value.
    if (on == m_bSubscribed || !EventManager::Instance().IsInitialised()) return;
    const EventDelegate handler(this, &GameTypeOverride::OnOnlineReady);
    if (on)
        EventManager::Instance().Subscribe(kOnlineReady, handler);
    else
        EventManager::Instance().Unsubscribe(kOnlineReady, handler);
    m_bSubscribed = on;
}

void GameTypeOverride::OnOnlineReady(u32, u32, u32, uptr) {
    // A grouping the configuration sets, or one read before, is kept.
    if (GetTestGrouping() != 0 || m_aKeys.IsEmpty()) return;
    // A read still running is let go for the new one.
    if (m_pRead) m_pRead->Cancel();
    // The read is given m_aKeys' own storage and Update picks the value up from there, so the
    // array must stay unchanged until the read ends.
    m_pRead = CKeyArchiveRead::Start(m_aKeys.Data(), m_aKeys.Count());
}

void GameTypeOverride::Update(f32) {
    if (!m_pRead || !m_pRead->IsFinished()) return;
    if (m_pRead->GetState() == CKeyArchiveRead::kSucceeded) {
        CGameConfig* config = GameConfig::Create();
        // A stored value of 3 makes the grouping 3, and GetGameType then answers 4.
        for (u32 i = 0; i < m_aKeys.Count(); ++i)
            if (m_aKeys[i].m_uKey == kGroupingKey) config->MatchmakingTestGrouping = u32(u64(m_aKeys[i].m_iValue));
    }
    // A failed read is let go too, so the next ready event can start another.
    m_pRead.Reset();
}
