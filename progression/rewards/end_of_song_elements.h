#pragma once
// The reward cache elements that ask the online rewards service for a
// channel song's experience points and coins once the song has ended. Each
// fills its request from the song's start, what happens during the song,
// the end-of-song request and the service's session id for the song, hands
// it to the request's sender as soon as it is complete, and empties itself.
// They run on the game thread through event delivery.
#include "core/event/event_manager.h"
#include "game/rules/player_entries.h"
#include "game/rules/reward_cache.h"
#include "game/rules/vanta/booster.h"
#include "game/session/song_data.h"
#include "online/clients/reward_requests.h"

class CGameParameters;
class CPlayer;
class CPlayerRewardSystem;

namespace EndOfSongRewards {
// The booster slots each request reports: the XP boosters with the song's
// end, the coin boosters with its coins.
constexpr i32 kXpBoosters = 1;
constexpr i32 kCoinBoosters = 0;
constexpr const char* kTouchXpModifier = "TouchXpModifier";

// The game's local user (the primary user, -1 as all ones when none) and
// its player in the player container; null when there is none.
u32 LocalUser();
CPlayer* LocalPlayer();
// The entry of the local user's online id in a ruleset's player list, or -1.
i32 FindLocalEntry(const PlayerEntryList& players);
// Whether the player may earn rewards: a custom set list of kind 1 to 3 is
// playing, onboarding runs, or the device at the player's input port is
// connected while the player holds one of the roles 0 to 5.
bool MayEarnRewards(const CPlayer& player);
}  // namespace EndOfSongRewards

// The experience points of a song's end ("SongEnd"), sent as the premium
// record during a premium show.
class CEndOfSongXpElement final : public CRewardCacheElement {
public:
    static constexpr i32 kKind = 1;
    static constexpr const char* kRequested = "EVENT_REWARD_REQUESTED_END_OF_SONG_XP";

    // The owner gives the controller kind.
    explicit CEndOfSongXpElement(CPlayerRewardSystem& owner);
    ~CEndOfSongXpElement() override;
    CEndOfSongXpElement(const CEndOfSongXpElement&) = delete;
    CEndOfSongXpElement& operator=(const CEndOfSongXpElement&) = delete;

    void Send() override;
    bool TrySend() override;
    // Both records emptied and the element disarmed. The touch modifier
    // stays: it is the parameter store's, which tells it only when its
    // parameters load.
    void Reset() override;

    const CSongEndDetails& GetRecord() const { return m_record; }
    const CPremiumSongEndDetails& GetPremiumRecord() const { return m_premium; }
    const PlayerEntryList& GetRulesetPlayers() const { return m_players; }
    bool IsArmed() const { return m_bArmed != 0; }
    i32 GetTouchXpModifier() const { return m_iTouchXpModifier; }

    void OnRequested(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnSongBegin(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnBoostsReady(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnSessionId(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnDifficultyChanged(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnRulesetPublished(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnOnDemandStarted(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnResultsReady(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnBoosterPublished(u32 context, u32 kind, u32 reserved, uptr payload);
    // The parameter store's listener: "TouchXpModifier" when it is an
    // unsigned parameter, else none.
    void OnGameParameters(CGameParameters* parameters);

private:
    void Listen(bool on);
    void ListenToParameters(bool on);
    void SetDifficulty(u32 difficulty);

    CPlayerRewardSystem& m_owner;
    CSongEndDetails m_record;
    CPremiumSongEndDetails m_premium;
    PlayerEntryList m_players;
    CGameponentBoosterData m_boosters;
    u8 m_bArmed = 0;
    i32 m_iTouchXpModifier = -1;
    bool m_bListening = false;
    CGameParameters* m_pParameters = nullptr;
};

// The coins of a song's end ("CoinAward").
class CEndOfSongCoinsElement final : public CRewardCacheElement {
public:
    static constexpr i32 kKind = 2;
    static constexpr const char* kRequested = "EVENT_REWARD_REQUESTED_END_OF_SONG_COINS";
    static constexpr u32 kMaxStars = 5;
    static constexpr u32 kMaxNotesHitPercentage = 100;

    explicit CEndOfSongCoinsElement(CPlayerRewardSystem& owner);
    ~CEndOfSongCoinsElement() override;
    CEndOfSongCoinsElement(const CEndOfSongCoinsElement&) = delete;
    CEndOfSongCoinsElement& operator=(const CEndOfSongCoinsElement&) = delete;

    // Gathers the figures of the song's end first, then sends while sending.
    void Send() override;
    bool TrySend() override;
    void Reset() override;

    const CCoinAwardDetails& GetRecord() const { return m_record; }
    const PlayerEntryList& GetRulesetPlayers() const { return m_players; }
    const CGameponentDataActiveGameplay& GetActiveGameplay() const { return m_active; }

    void OnRequested(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnSongBegin(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnSessionId(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnActiveGameplayPublished(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnStrongFinish(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnHotStart(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnBoosterPublished(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnRulesetPublished(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnResultsReady(u32 context, u32 kind, u32 reserved, uptr payload);

private:
    void Listen(bool on);
    void GatherSongEnd();
    // Whether the local player played the scored section from its start to
    // its end.
    bool PlayedWholeSection(i32 playerIndex) const;

    CPlayerRewardSystem& m_owner;
    CCoinAwardDetails m_record;
    CGameponentDataActiveGameplay m_active;
    CGameponentBoosterData m_boosters;
    PlayerEntryList m_players;
    bool m_bListening = false;
};
