#pragma once
// The set-list populator: every frame it asks a strategy chosen by the game
// mode for the next few tracks and publishes them, at most four at a time,
// for the set-list gameponent to append to its set list.
#include "game/component/gameponent.h"
#include "game/component/gameponent_set.h"
#include "game/session/game_clock.h"
#include "game/session/song_data.h"
#include "game/setlist/setlist_record.h"

class CSetlistTable;

namespace SetlistEvents {
constexpr const char* kPublishSetlistTracks = "EVENT_GAMEPONENT_DATA_PUBLISH_SETLIST_TRACKS";
constexpr const char* kChannelRequestedIdSet = "EVENT_QBTV_CHANNEL_REQUESTED_CHANNEL_ID_SET";
constexpr const char* kChannelChangeResetCompleted = "EVENT_QBTV_CHANNEL_CHANGE_RESET_COMPLETED";
constexpr const char* kPopulatorBlock = "EVENT_SCHEDULED_POPULATOR_REQUEST_BLOCK";
constexpr const char* kPopulatorUnblock = "EVENT_SCHEDULED_POPULATOR_REQUEST_UNBLOCK";
}  // namespace SetlistEvents

// Up to four tracks handed on in one frame.
class CSetlistPopulatorGameponentData : public CGameponent_Data {
    ENGINE_TYPE(CSetlistPopulatorGameponentData)
public:
    static constexpr u32 kCapacity = 4;

    CSetlistPopulatorGameponentData() = default;
    explicit CSetlistPopulatorGameponentData(const char* publishName) { SetPublishName(publishName); }
    ~CSetlistPopulatorGameponentData() override { Release(); }

    // Copies the records and count of a payload of this class.
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    CGameponent_Data* Clone() const override;
    u32 Reset() override { return 0; }

    // False once four are held.
    bool Append(const SSetlistEntry& entry);
    void CopyFrom(const CSetlistPopulatorGameponentData& from);
    // Releases the records' content handles; the list is empty afterwards.
    void Release();

    SSetlistEntry m_aEntries[kCapacity];
    u32 m_uCount = 0;
};

// The game mode's choice of what fills the set list.
struct SSetlistPopulatorSetup {
    static constexpr u32 kMaxTrackIds = 20;
    // 1 concert set list, 2-4 a channel's track list, 5 the programme schedule.
    i32 m_iKind = 0;
    // Concert: not 0 publishes the first listed track id alone.
    u32 m_uTrackId = 0;
    CFixedString<32> m_szSetlistName;
    // The first is the concert list's first index; the others start unset.
    i32 m_aiParams[4] = {0, -1, -1, -1};
    i32 m_iExtra = -1;
    u32 m_auTrackIds[kMaxTrackIds] = {};
    u32 m_uTrackIdCount = 0;
};

class ISetlistPopulator {
public:
    virtual ~ISetlistPopulator() = default;
    // Appends what is new to the list, never beyond four.
    virtual void Fill(CSetlistPopulatorGameponentData& list) = 0;
};

class CConcertSetlistPopulator final : public ISetlistPopulator {
public:
    CConcertSetlistPopulator(const SSetlistPopulatorSetup& setup);
    void Fill(CSetlistPopulatorGameponentData& list) override;
    bool IsDone() const { return m_bDone; }
    i32 GetNextIndex() const { return m_iNext; }

    // The game's set lists; the concert kind finds its list there by name.
    static void SetSetlistTable(const CSetlistTable* table);
    static const CSetlistTable* GetSetlistTable();

private:
    u32 m_uTrackId;
    CFixedString<32> m_szSetlistName;
    u32 m_uFirstTrackId;
    bool m_bDone = false;
    bool m_bReported = false;
    i32 m_iNext;
};

class CChannelListPopulator final : public ISetlistPopulator {
public:
    CChannelListPopulator(const SSetlistPopulatorSetup& setup, const CGameponentDateTimeData* dateTime);
    void Fill(CSetlistPopulatorGameponentData& list) override;
    u32 GetNextIndex() const { return m_uNext; }

private:
    i32 m_aiKept[3] = {};
    u32 m_uNext = 0;
    const CGameponentDateTimeData* m_pDateTime;
};

class CScheduledSetlistPopulator final : public ISetlistPopulator {
public:
    enum : u32 {
        kWaitingForChannelMode = 1,
        kChannelChangePending = 2,
        kQueueFilled = 4,
        kBlocked = 8,
    };
    // Items ending sooner than this after now are never handed out.
    static constexpr i64 kMinRemainingMs = 10000;

    explicit CScheduledSetlistPopulator(const CGameponentDateTimeData* dateTime);
    ~CScheduledSetlistPopulator() override;
    void Fill(CSetlistPopulatorGameponentData& list) override;

    u32 GetFlags() const { return m_uFlags; }
    u32 GetQueueCount() const { return m_uQueued; }
    const SSetlistEntry& GetQueued(u32 i) const { return m_aQueue[i]; }

private:
    void OnSongBegin(u32, u32 kind, u32, uptr value);
    void OnRequestedChannelSet(u32, u32, u32, uptr) { m_uFlags |= kChannelChangePending; }
    void OnChannelChange(u32, u32, u32, uptr);
    void OnChangeResetCompleted(u32, u32, u32, uptr) { m_uFlags &= ~(kChannelChangePending | kQueueFilled); }
    void OnChannelLoaded(u32, u32, u32, uptr) { m_uFlags &= ~kWaitingForChannelMode; }
    void OnBlock(u32, u32, u32, uptr) { m_uFlags |= kBlocked; }
    void OnUnblock(u32, u32, u32, uptr) { m_uFlags &= ~kBlocked; }
    void Subscribe(bool on);

    SSetlistEntry m_aQueue[CSetlistPopulatorGameponentData::kCapacity];
    u32 m_uQueued = 0;
    i32 m_iReserved = -1;
    u32 m_uFlags = kWaitingForChannelMode | kChannelChangePending;
    const CGameponentDateTimeData* m_pDateTime;
    bool m_bSubscribed = false;
};

class CSetlistPopulatorGameponent : public CGameponent_Base {
    ENGINE_TYPE(CSetlistPopulatorGameponent)
public:
    CSetlistPopulatorGameponent() = default;
    explicit CSetlistPopulatorGameponent(const SSetlistPopulatorSetup& setup) : m_setup(setup) {}
    ~CSetlistPopulatorGameponent() override;

    u32 Initialise(IAllocPool* heap) override;
    u32 Update(f32 frameTime) override;
    u32 Shutdown() override;

    const SSetlistPopulatorSetup& GetSetup() const { return m_setup; }
    ISetlistPopulator* GetStrategy() const { return m_pStrategy; }
    CGameponentDateTimeData& GetDateTimeInput() { return m_dateTime; }
    const CSetlistPopulatorGameponentData& GetOutput() const { return m_output; }

    // Links a consumer's track list to the published tracks.
    class LinkSetlistTracks final : public CLinkRequest {
    public:
        using CLinkRequest::CLinkRequest;
        u32 Link(CEventListenerGroup& group) override { return LinkNamed(group, SetlistEvents::kPublishSetlistTracks); }
    };

private:
    SSetlistPopulatorSetup m_setup;
    ISetlistPopulator* m_pStrategy = nullptr;
    CGameponentDateTimeData m_dateTime;
    CSetlistPopulatorGameponentData m_output;
};
