#pragma once
// The reward system of the primary user's player: its reward request parts
// (each an element with the records its request sends), the list of parts
// the reward code walks, and the telemetry value that tells which
// instrument the last track's rewards were earned on.
#include "core/string/string.h"
#include "game/rules/reward_cache.h"
#include "game/rules/score/score_telemetry.h"
#include "game/session/player_data.h"

namespace RewardInstrument {
enum : u32 { kInvalid = 0, kGuitar = 1, kMic = 2, kTouchGuitar = 3, kTouchMic = 4, kDrums = 5, kMax = 6 };
// The name of the one table row with the value; null for none.
const char* Name(u32 value);
}  // namespace RewardInstrument

// A part the reward code can ask to send its request.
class IRewardListEntry {
public:
    virtual ~IRewardListEntry() = default;
    virtual void Request() = 0;
};

// What one reward request carries by name.
struct SRewardRequestRecord {
    CFixedString<32> m_szName;
    SRewardRequest m_data;
};

// A reward request part: the element (its request event, flags, kind) and
// the records it sends. With an event it requests when the event arrives.
class CRewardRequestElement final : public CRewardCacheElement, public IRewardListEntry {
public:
    static constexpr u32 kMaxRecords = 2;
    CRewardRequestElement() = default;
    ~CRewardRequestElement() override;
    CRewardRequestElement(const CRewardRequestElement&) = delete;
    CRewardRequestElement& operator=(const CRewardRequestElement&) = delete;

    // The element base (event name hashed, or none; flags false; the kind)
    // and its records by name.
    void Build(const char* event, i32 kind, const char* const* records, u32 recordCount);
    // The element's own start, run after its records are built and again
    // whenever the reward system re-initialises its elements.
    virtual void Initialise() {}
    // Listens to its request event; nothing for an element without one.
    void Subscribe();
    void Unsubscribe();

    void Request() override { ++m_uRequests; }
    // A new channel session: every record's request back to its defaults.
    void Reset() override;

    const char* GetEvent() const { return m_pEvent; }
    bool IsSubscribed() const { return m_bSubscribed; }
    u32 GetRecordCount() const { return m_uRecordCount; }
    const SRewardRequestRecord& GetRecord(u32 i) const { return m_aRecords[i]; }
    SRewardRequestRecord& GetRecord(u32 i) { return m_aRecords[i]; }
    u32 GetRequestCount() const { return m_uRequests; }

    // The match-result part's own word.
    u16 m_uValue = 0;

private:
    const char* m_pEvent = nullptr;
    SRewardRequestRecord m_aRecords[kMaxRecords];
    u32 m_uRecordCount = 0;
    u32 m_uRequests = 0;
    bool m_bSubscribed = false;
};

// The rivals arena's season-end reward request ("RivalsArenaSeasonEnd");
// the online layer sends it. It needs no clean-up.
class CRivalsSeasonEndRequest final {
public:
    static constexpr const char* kName = "RivalsArenaSeasonEnd";
    void Send() { ++m_uRequests; }
    u32 GetRequestCount() const { return m_uRequests; }
    const CFixedString<32>& GetName() const { return m_szName; }

private:
    CFixedString<32> m_szName{kName};
    u32 m_uRequests = 0;
};

// The season-end element: listens for the season-end request from the
// moment it is made until its destructor, and sends its request then.
class CRivalsArenaSeasonEndCacheElement final : public CRewardCacheElement, public IRewardListEntry {
public:
    static constexpr const char* kSeasonEndRequested = "EVENT_RIVALS_ARENA_REQUEST_SEASON_END_FROM_CVN";
    CRivalsArenaSeasonEndCacheElement();
    ~CRivalsArenaSeasonEndCacheElement() override;
    CRivalsArenaSeasonEndCacheElement(const CRivalsArenaSeasonEndCacheElement&) = delete;
    CRivalsArenaSeasonEndCacheElement& operator=(const CRivalsArenaSeasonEndCacheElement&) = delete;

    void Request() override { m_request.Send(); }
    void OnSeasonEndRequested(u32 context, u32 kind, u32 reserved, uptr payload);

    bool IsSubscribed() const { return m_bSubscribed; }
    u32 GetRequestCount() const { return m_request.GetRequestCount(); }
    const CRivalsSeasonEndRequest& GetRequest() const { return m_request; }

private:
    CRivalsSeasonEndRequest m_request;
    bool m_bSubscribed = false;
};

// The instrument of the last track's rewards, under the directory's type
// code 11.
class CRewardTelemetryProvider final : public TScoreTelemetryItem<u32, 11> {
public:
    static constexpr const char* kName = "TELEMETRY_LAST_TRACK_REWARDS_PRIMARY_INSTRUMENT";
    CRewardTelemetryProvider() : TScoreTelemetryItem<u32, 11>(kName, RewardInstrument::kInvalid) {}
    // Cleared and out of the directory: nothing reads a value that is gone.
    ~CRewardTelemetryProvider() { Release(); }
    CRewardTelemetryProvider(const CRewardTelemetryProvider&) = delete;
    CRewardTelemetryProvider& operator=(const CRewardTelemetryProvider&) = delete;
    // True when the reader is listed with its flag set.
    bool TestFlag(u32 id) const {
        for (u32 i = 0; i < GetReaderCount(); ++i)
            if (GetReader(i).id == id) return GetReader(i).flag != 0;
        return false;
    }
    // Stores the value, then registers it in the user's session.
    void SetValueAndRegister(u32 value, u32 user, const char* session) {
        m_uUser = user;
        m_pSession = session;
        Register(user, session, value);
    }
    // Takes the value out of the session it was registered in; nothing when
    // it is not registered.
    void Unregister() {
        if (m_pSession) TScoreTelemetryItem<u32, 11>::Unregister(m_uUser, m_pSession);
    }
    // Clears the value and unregisters it.
    void Release() {
        Set(RewardInstrument::kInvalid);
        Unregister();
    }
    const char* GetValueName() const { return RewardInstrument::Name(Get()); }

private:
    u32 m_uUser = u32(-1);
    const char* m_pSession = nullptr;  // a literal
};

class CPlayerRewardSystem : public CPlayerData {
    ENGINE_TYPE(CPlayerRewardSystem)
public:
    static constexpr const char* kTrackRewardsSession = "SESSION_TRACK_REWARDS";
    // Room for every part the construction offers, so none is lost.
    static constexpr u32 kListSlots = 6;

    // Builds the parts, offers them to the list, opens the track-rewards
    // context and listens to the song and channel-mode starts.
    explicit CPlayerRewardSystem(CPlayer* owner);
    ~CPlayerRewardSystem() override;
    CPlayerRewardSystem(const CPlayerRewardSystem&) = delete;
    CPlayerRewardSystem& operator=(const CPlayerRewardSystem&) = delete;

    // A reward system for the player from the "Game Players" heap.
    static CPlayerRewardSystem* Create(CPlayer* owner);

    // Once: for the game's primary user's player, a fresh track-rewards
    // session with the instrument value registered in it.
    void OpenTrackRewardsContext();

    // Fills the first empty slot; when every slot is taken the last one is
    // replaced.
    void Offer(IRewardListEntry* entry);
    u32 GetListSlots() const { return kListSlots; }
    IRewardListEntry* GetListEntry(u32 i) const { return i < kListSlots ? m_apList[i] : nullptr; }
    IRewardListEntry* const* GetList() const { return m_apList; }

    // EVENT_SONG_BEGIN: the registered instrument value back to "Guitar"
    // (every listener told), and the boost prime message may go again.
    void OnSongBegin(u32 context, u32 kind, u32 reserved, uptr payload);
    // EVENT_GAMEMODE_QBTV_STARTED and _ONDEMAND_STARTED: the seven elements
    // drop what they hold, then what a song start does.
    void OnQBTVStarted(u32 context, u32 kind, u32 reserved, uptr payload);
    // EVENT_REWARD_REQUESTED_OPEN_VIP_PACK: the open-VIP-pack part sends
    // its request.
    void OnOpenVipPackRequested(u32 context, u32 kind, u32 reserved, uptr payload);

    bool HasTrackRewardsContext() const { return m_bTrackRewardsContext; }
    bool IsListeningForVipPacks() const { return m_bVipPackListening; }
    bool IsBoostPrimeSent() const { return m_bBoostPrimeMessageSent; }
    // The per-frame update's mark once it has posted the boost prime message.
    void MarkBoostPrimeMessageSent() { m_bBoostPrimeMessageSent = true; }
    // The seven elements in member order.
    static constexpr u32 kElements = 7;
    CRewardCacheElement* GetElement(u32 i);
    CRewardTelemetryProvider& Telemetry() { return m_telemetry; }
    CPremiumShowRewardState& PremiumShowState() { return m_premiumShow; }

private:
    // The list the reward code walks; it comes before the parts.
    IRewardListEntry* m_apList[kListSlots] = {};

public:
    // The parts, in construction order.
    CRewardRequestElement m_songEnd;
    CRewardRequestElement m_coinAward;
    CRewardRequestElement m_songStart;
    CRewardRequestElement m_startPremiumShow;
    CRivalsArenaSeasonEndCacheElement m_seasonEnd;
    CRewardRequestElement m_openVipPack;
    CRewardRequestElement m_arenaMatchResult;

private:
    // The instrument value set, every listed reader told, the boost prime
    // free to go again.
    void RestartTrack();
    void Listen(bool on);
    void ListenForVipPacks(bool on);
    // Closes the open track-rewards session of the owner's user.
    void CloseTrackRewardsContext();

    bool m_bTrackRewardsContext = false;
    bool m_bBoostPrimeMessageSent = false;
    bool m_bListening = false;
    bool m_bVipPackListening = false;
    CRewardTelemetryProvider m_telemetry;
    CPremiumShowRewardState m_premiumShow;
};
