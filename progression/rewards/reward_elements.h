#pragma once
// The reward cache elements of the player's reward system that ask the
// online rewards service for a song's start (its boosters and royalty
// proof), a premium show's start, the opening of a VIP pack, a rivals
// match's result and a rivals season's end. Each fills its request from
// events and hands it to the request's sender as soon as it is complete,
// then empties itself. Every element answers the CRewardCacheElement type
// record; they run on the game thread through event delivery.
#include "core/event/event_manager.h"
#include "game/rules/reward_cache.h"
#include "game/rules/vanta/booster.h"
#include "online/clients/reward_requests.h"

class CPlayerRewardSystem;

// The song-start request ("SongStart", sent as "BoostPriming").
class CBoostPrimingElement final : public CRewardCacheElement {
public:
    static constexpr i32 kKind = 3;
    // The consumed item whose marketplace answer proves a play-token play.
    static constexpr u32 kPlayTokenItemId = 1;
    enum ERoyaltyMode : u32 { kRoyaltyNone = 0, kRoyaltyPlayPass = 1, kRoyaltyPlayToken = 2, kRoyaltyHeldByGame = 3 };
    enum EPremiumState : u32 { kPremiumChannel = 0, kPremiumSent = 1, kPremiumStarted = 2 };

    // The owner gives the controller kind and the premium-show state.
    explicit CBoostPrimingElement(CPlayerRewardSystem& owner);
    ~CBoostPrimingElement() override;
    CBoostPrimingElement(const CBoostPrimingElement&) = delete;
    CBoostPrimingElement& operator=(const CBoostPrimingElement&) = delete;

    void Send() override;
    bool TrySend() override;
    void Reset() override;

    const CBoostPrimingDetails& GetRecord() const { return m_record; }
    u32 GetRoyaltyMode() const { return m_uRoyaltyMode; }
    bool AreBoostsReady() const { return m_bBoostsReady != 0; }
    bool IsRivalsPaired() const { return m_bRivalsPaired != 0; }
    bool IsSent() const { return m_bSent != 0; }
    u32 GetPremiumState() const;

    void OnSongBegin(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnLeadOut(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnBoosterPublished(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnRoyaltyModeSet(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnMarketplaceConsumed(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnPlayPassAuditLog(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnBoostsReady(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnRivalsPaired(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnRivalsStop(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnBoostPrimeMessage(u32 context, u32 kind, u32 reserved, uptr payload);

private:
    void Listen(bool on);
    // The premium-show end a song-start request that may not go leads to.
    static void EndPremiumShow();

    CPlayerRewardSystem& m_owner;
    CBoostPrimingDetails m_record;
    CGameponentBoosterData m_boosters;
    u32 m_uRoyaltyMode = kRoyaltyNone;
    u8 m_bBoostsReady = 0;
    u8 m_bRivalsPaired = 0;
    u8 m_bSent = 0;
    bool m_bListening = false;
};

// A premium show's start ("StartPremiumShow"), with or without skips.
class CPremiumShowStartElement final : public CRewardCacheElement {
public:
    static constexpr i32 kKind = 4;
    CPremiumShowStartElement();
    ~CPremiumShowStartElement() override;
    CPremiumShowStartElement(const CPremiumShowStartElement&) = delete;
    CPremiumShowStartElement& operator=(const CPremiumShowStartElement&) = delete;

    void Send() override;
    bool TrySend() override;
    virtual bool TrySendWithoutSkips();
    void Reset() override;

    const CPremiumShowStartDetails& GetRecord() const { return m_start; }
    const CPremiumShowStartDetailsNoSkips& GetNoSkipsRecord() const { return m_noSkips; }

    void OnRequested(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnShowUnlocked(u32 context, u32 kind, u32 reserved, uptr payload);

private:
    void Listen(bool on);
    // Sends, then empties the element.
    void Dispatch();

    CPremiumShowStartDetails m_start;
    CPremiumShowStartDetailsNoSkips m_noSkips;
    bool m_bListening = false;
};

// The opening of a VIP pack ("OpenVIPPack").
class COpenVipPackElement final : public CRewardCacheElement {
public:
    static constexpr i32 kKind = 5;
    COpenVipPackElement();
    ~COpenVipPackElement() override;
    COpenVipPackElement(const COpenVipPackElement&) = delete;
    COpenVipPackElement& operator=(const COpenVipPackElement&) = delete;

    void Send() override;
    bool TrySend() override;
    void Reset() override;

    const CRequestOpenVipPackDetails& GetRecord() const { return m_record; }

    void OnRequested(u32 context, u32 kind, u32 reserved, uptr payload);

private:
    void Listen(bool on);

    CRequestOpenVipPackDetails m_record;
    bool m_bListening = false;
};

// A rivals-arena match's result ("RivalsArenaMatchResult"): armed by the
// arena's start and a pairing, it fires on the result or when the player
// leaves the match.
class CRivalsMatchResultElement final : public CRewardCacheElement {
public:
    static constexpr i32 kKind = -1;
    static constexpr u32 kAbandoned = 2;
    CRivalsMatchResultElement();
    ~CRivalsMatchResultElement() override;
    CRivalsMatchResultElement(const CRivalsMatchResultElement&) = delete;
    CRivalsMatchResultElement& operator=(const CRivalsMatchResultElement&) = delete;

    void Send() override;
    bool TrySend() override;
    void Reset() override;

    const CRivalsSeasonMatchResult& GetRecord() const { return m_record; }
    bool IsArenaActive() const { return m_bArenaActive != 0; }
    bool IsPaired() const { return m_bPaired != 0; }

    void OnArenaStarted(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnArenaStopped(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnPaired(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnLeft(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnResultsReady(u32 context, u32 kind, u32 reserved, uptr payload);

private:
    void Listen(bool on);

    CRivalsSeasonMatchResult m_record;
    u8 m_bArenaActive = 0;
    u8 m_bPaired = 0;
    bool m_bListening = false;
};

// A rivals season's end ("RivalsArenaSeasonEnd"), sent the moment it is asked for.
class CRivalsSeasonEndElement final : public CRewardCacheElement {
public:
    static constexpr const char* kRequested = "EVENT_RIVALS_ARENA_REQUEST_SEASON_END_FROM_CVN";
    CRivalsSeasonEndElement();
    ~CRivalsSeasonEndElement() override;
    CRivalsSeasonEndElement(const CRivalsSeasonEndElement&) = delete;
    CRivalsSeasonEndElement& operator=(const CRivalsSeasonEndElement&) = delete;

    void Send() override;
    void OnRequested(u32 context, u32 kind, u32 reserved, uptr payload);

private:
    CRivalsSeasonSeasonEnd m_record;
    bool m_bListening = false;
};

class CQBTVPremiumShowChannel;

namespace RewardElements {
// The element of each of a reward system's parts, from the "Game Players"
// heap.
CRewardCacheElement* Make(u32 part, CPlayerRewardSystem& owner);
// Installs Make as the reward system's element maker; Uninstall removes it.
void Install();
void Uninstall();

// What the elements share: the name of a controller kind (empty for a kind
// without its one row), whether the channel plays a premium show, and the
// schedule's premium-show channel (null without a schedule).
const char* ControllerName(u32 kind);
bool IsPremiumShowPlaying();
CQBTVPremiumShowChannel* PremiumShowChannel();
}  // namespace RewardElements
