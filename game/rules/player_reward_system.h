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

// What one reward request carries by name.
struct SRewardRequestRecord {
    CFixedString<32> m_szName;
    SRewardRequest m_data;
};

// A reward request part without the progression layer's element (no maker
// installed): the element base (its request event, flags, kind) and the
// names of the records its request carries. With an event it sends when the
// event arrives; it only counts the sends it is asked for.
class CRewardRequestElement final : public CRewardCacheElement {
public:
    static constexpr u32 kMaxRecords = 2;
    CRewardRequestElement() = default;
    ~CRewardRequestElement() override;
    CRewardRequestElement(const CRewardRequestElement&) = delete;
    CRewardRequestElement& operator=(const CRewardRequestElement&) = delete;

    // The element base (event name hashed, or none; flags false; the kind)
    // and its records by name.
    void Build(const char* event, i32 kind, const char* const* records, u32 recordCount);
    // Listens to its request event; nothing for an element without one.
    void Subscribe();
    void Unsubscribe();

    void Send() override { ++m_uRequests; }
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

// The rivals arena's season-end reward request ("RivalsArenaSeasonEnd")
// of a reward system the progression layer does not equip; it only counts.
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

// The season-end part without the progression layer: listens for the
// season-end request from the moment it is made until its destructor.
class CRivalsArenaSeasonEndCacheElement final : public CRewardCacheElement {
public:
    static constexpr const char* kSeasonEndRequested = "EVENT_RIVALS_ARENA_REQUEST_SEASON_END_FROM_CVN";
    CRivalsArenaSeasonEndCacheElement();
    ~CRivalsArenaSeasonEndCacheElement() override;
    CRivalsArenaSeasonEndCacheElement(const CRivalsArenaSeasonEndCacheElement&) = delete;
    CRivalsArenaSeasonEndCacheElement& operator=(const CRivalsArenaSeasonEndCacheElement&) = delete;

    void Send() override { m_request.Send(); }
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
    CRewardTelemetryProvider() : TScoreTelemetryItem<u32, 11>(kName, RewardInstrument::kInvalid) {
        // Its readers take it as an enumeration: the instrument's name.
        SetValueNames(&RewardInstrument::Name);
    }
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
    static constexpr const char* kBoostPrimeMessage = "EVENT_SEND_BOOST_PRIME_MESSAGE";
    // Room for every part the construction offers, so none is lost.
    static constexpr u32 kListSlots = 6;
    // The seven parts, in construction order.
    enum EPart : u32 {
        kPartEndOfSongXp = 0,
        kPartEndOfSongCoins = 1,
        kPartSongStart = 2,
        kPartPremiumShowStart = 3,
        kPartSeasonEnd = 4,
        kPartOpenVipPack = 5,
        kPartMatchResult = 6,
        kElements = 7,
    };
    // Builds the element of a part for a new reward system (null: the bare
    // part of this layer). The reward requests live above the game, whose
    // layer installs it. Elements come from the "Game Players" heap and are
    // deleted by the system.
    using ElementMaker = CRewardCacheElement* (*)(u32 part, CPlayerRewardSystem& owner);
    static void SetElementMaker(ElementMaker maker);
    static ElementMaker GetElementMaker();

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
    void Offer(CRewardCacheElement* entry);
    u32 GetListSlots() const { return kListSlots; }
    CRewardCacheElement* GetListEntry(u32 i) const { return i < kListSlots ? m_apList[i] : nullptr; }
    CRewardCacheElement* const* GetList() const { return m_apList; }

    // Each frame: the touch guitar's instrument, and in the rivals arena the
    // boost prime message once a fifth of the channel's song has played.
    void Update(f32 time) override;

    // EVENT_SONG_BEGIN: the registered instrument value back to "Guitar"
    // (every listener told), and the boost prime message may go again.
    void OnSongBegin(u32 context, u32 kind, u32 reserved, uptr payload);
    // EVENT_GAMEMODE_QBTV_STARTED and _ONDEMAND_STARTED: the seven elements
    // drop what they hold, then what a song start does.
    void OnQBTVStarted(u32 context, u32 kind, u32 reserved, uptr payload);
    // EVENT_REWARD_REQUESTED_OPEN_VIP_PACK for a bare open-VIP-pack part,
    // which has no listener of its own.
    void OnOpenVipPackRequested(u32 context, u32 kind, u32 reserved, uptr payload);

    bool HasTrackRewardsContext() const { return m_bTrackRewardsContext; }
    bool IsListeningForVipPacks() const { return m_bVipPackListening; }
    bool IsBoostPrimeSent() const { return m_bBoostPrimeMessageSent; }
    // The per-frame update's mark once it has posted the boost prime message.
    void MarkBoostPrimeMessageSent() { m_bBoostPrimeMessageSent = true; }
    // The seven elements in part order.
    CRewardCacheElement* GetElement(u32 i) const { return i < kElements ? m_apParts[i] : nullptr; }
    template <class T>
    T* GetPart(u32 part) const {
        return dynamic_cast<T*>(GetElement(part));
    }
    CRewardTelemetryProvider& Telemetry() { return m_telemetry; }
    // The player's controller kind (RewardInstrument), kept in the value.
    u32 GetControllerKind() const { return m_telemetry.Get(); }
    CPremiumShowRewardState& PremiumShowState() { return m_premiumShow; }

private:
    // The instrument value set, every listed reader told, the boost prime
    // free to go again.
    void RestartTrack();
    void Listen(bool on);
    void ListenForVipPacks(bool on);
    // Closes the open track-rewards session of the owner's user.
    void CloseTrackRewardsContext();

    // The list the reward code walks; it comes before the parts.
    CRewardCacheElement* m_apList[kListSlots] = {};
    CRewardCacheElement* m_apParts[kElements] = {};
    bool m_bTrackRewardsContext = false;
    bool m_bBoostPrimeMessageSent = false;
    bool m_bListening = false;
    bool m_bVipPackListening = false;
    CRewardTelemetryProvider m_telemetry;
    CPremiumShowRewardState m_premiumShow;
};
