#pragma once
// The data objects that describe the song being played: the track, the set
// list, transitions and their queued video commands, the active-gameplay
// flags and the HUD's per-player data. Producers publish them each frame;
// consumers link copies of their own, or keep one in a data listener when
// they are not gameponents.
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "core/thread/lock.h"
#include "game/component/gameponent.h"
#include "game/component/gameponent_set.h"
#include "game/payload/track_payloads.h"

// What the session reaches of a track's loaded objects through its data.
class ITrackAudioObject {
public:
    virtual ~ITrackAudioObject() = default;
    // The music has played to its end.
    virtual bool HasReachedEnd() const = 0;
    virtual bool IsLeadInComplete() const = 0;
};

class ITrackVideoObject {
public:
    virtual ~ITrackVideoObject() = default;
    virtual void Start() = 0;
    virtual void Render() = 0;
};

// The track's beat map: beats as fractional positions in song time.
class ITrackMarkup {
public:
    virtual ~ITrackMarkup() = default;
    virtual f32 GetBeatAtTime(f32 seconds) const = 0;
    // The count-in's length in beats.
    virtual f32 GetCountInBeats() const = 0;
};

// The event names of the song records.
namespace SongDataEvents {
constexpr const char* kTrack = "EVENT_GAMEPONENT_DATA_PUBLISH_TRACK";
constexpr const char* kSetlist = "EVENT_GAMEPONENT_DATA_PUBLISH_SETLIST";
constexpr const char* kTransition = "EVENT_GAMEPONENT_DATA_PUBLISH_TRANSITION";
constexpr const char* kTransitionCommands = "EVENT_GAMEPONENT_DATA_PUBLISH_TRANSITION_COMMANDS";
constexpr const char* kActiveGameplay = "EVENT_GAMEPONENT_DATA_PUBLISH_ACTIVE_GAMEPLAY";
constexpr const char* kFromHUD = "EVENT_GAMEPONENT_DATA_PUBLISH_FROM_HUD";
}  // namespace SongDataEvents

enum ETrackLoadState : i32 {
    kLoadInvalid = -1,
    kLoadLoading = 0,
    kLoadBuffering = 1,
    kLoadSyncedWaiting = 2,
    kLoadReady = 3,
    kLoadUnloading = 4,
    kLoadMissingAudio = 5,
    kLoadMissingArchive = 6,
    kLoadMissingVideo = 7,
};

enum ETrackPlayState : i32 {
    kPlayInvalid = -1,
    kPlayStopped = 0,
    kPlayPlaying = 1,
    kPlayPaused = 2,
};

class CGameponentDataTrack : public CGameponent_Data {
    ENGINE_TYPE(CGameponentDataTrack)
public:
    static constexpr u32 kObjectWords = 10;

    CGameponentDataTrack() = default;
    explicit CGameponentDataTrack(const char* publishName) { SetPublishName(publishName); }

    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    CGameponent_Data* Clone() const override;
    // Every value to its default except the track name.
    u32 Reset() override;
    // Every value but the publish name.
    void CopyValuesFrom(const CGameponentDataTrack& from);

    ITrackAudioObject* GetAudioObject() const { return m_pAudio; }
    const void* GetSectionTiming() const { return m_pSectionTiming; }
    bool GetEndFlag() const { return m_bEndFlag; }

    i32 m_iLoadState = kLoadInvalid;
    i32 m_iPlayState = kPlayInvalid;
    i32 m_iStartSyncSubstate = -1;
    u32 m_uGemReservation = 0;
    f32 m_fOriginalTimeOffset = 0.0f;
    f32 m_fLeadInDuration = 0.0f;
    f32 m_fVideoLeadInDuration = 0.0f;
    f32 m_fStartGameTime = 0.0f;
    f32 m_fEndGameTime = 0.0f;
    f32 m_afTiming[2] = {};
    f32 m_fPreviousSwitchTime = 0.0f;
    bool m_bTrackFinished = false;
    u32 m_uTrackValue = 0;
    ITrackAudioObject* m_pAudio = nullptr;  // null when the audio asset failed
    CFixedString<32> m_szTrackName;
    ITrackMarkup* m_pMarkup = nullptr;
    ITrackVideoObject* m_pVideo = nullptr;
    const void* m_pAsset = nullptr;
    const void* m_pGemTableOwner = nullptr;
    const void* m_pScheduledTrack = nullptr;  // null for concert tracks
    const void* m_pSectionTiming = nullptr;   // null when the audio asset failed
    u32 m_auGemRange[4] = {};
    bool m_bEndFlag = false;
};

class CSetlistRecord;

class CGameponentDataSetlist : public CGameponent_Data {
    ENGINE_TYPE(CGameponentDataSetlist)
public:
    CGameponentDataSetlist() = default;
    explicit CGameponentDataSetlist(const char* publishName) { SetPublishName(publishName); }
    CGameponentDataSetlist(const CGameponentDataSetlist& o) : CGameponent_Data() { *this = o; }
    // Copies the four values (the publish name stays).
    CGameponentDataSetlist& operator=(const CGameponentDataSetlist& o);

    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    CGameponent_Data* Clone() const override;
    u32 Reset() override;

    const CSetlistRecord* m_pSetlist = nullptr;
    i32 m_iCurrentIndex = -1;
    i32 m_iNextIndex = -1;
    u32 m_uTrackCount = 0;
};

class CGameponentDataTransition : public CGameponent_Data {
    ENGINE_TYPE(CGameponentDataTransition)
public:
    CGameponentDataTransition() = default;
    explicit CGameponentDataTransition(const char* publishName) { SetPublishName(publishName); }

    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    CGameponent_Data* Clone() const override;
    // Changes nothing.
    u32 Reset() override { return 0; }

    // The controller's current timeline, its owner (a copy holds a
    // reference of its own) and how far the timeline has run (0 to 1).
    u32 m_uTransition = 0;
    Pointer<CRefCounted> m_pOutput;
    f32 m_fProgress = 0.0f;
};

class CGameponentDataTransitionCommands : public CGameponent_Data {
    ENGINE_TYPE(CGameponentDataTransitionCommands)
public:
    static constexpr u32 kCapacity = 16;

    CGameponentDataTransitionCommands() = default;
    explicit CGameponentDataTransitionCommands(const char* publishName) { SetPublishName(publishName); }
    ~CGameponentDataTransitionCommands() override;

    // Appends the payload's commands after its own while fewer than 16 are
    // held; later ones are dropped.
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    CGameponent_Data* Clone() const override;
    u32 Reset() override;

    // False when the list is full. Producers queue from event handlers.
    bool Append(const CEventDataVideoTransition& command);
    u32 GetCount() const;
    // A copy of command i (a default one when i is out of range).
    CEventDataVideoTransition GetCommand(u32 i) const;

private:
    mutable CMutex m_lock;
    CEventDataVideoTransition m_aCommands[kCapacity];
    u32 m_uCount = 0;
};

// A fixed array of three per-player flags with its count.
struct SPerPlayerFlags {
    bool m_abFlags[3] = {};
    u32 m_uCount = 3;
};

class CGameponentDataActiveGameplay : public CGameponent_Data {
    ENGINE_TYPE(CGameponentDataActiveGameplay)
public:
    CGameponentDataActiveGameplay() = default;
    explicit CGameponentDataActiveGameplay(const char* publishName) { SetPublishName(publishName); }

    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    CGameponent_Data* Clone() const override;
    u32 Reset() override;

    SPerPlayerFlags m_notesInView;
    SPerPlayerFlags m_gameplayActive;
    SPerPlayerFlags m_firstLatched;
    SPerPlayerFlags m_secondLatched;
    SPerPlayerFlags m_insideSection;
};

// The HUD's data for each of the three players.
class CGameponentPerPlayerBase : public CGameponent_Data {
    ENGINE_TYPE(CGameponentPerPlayerBase)
public:
    static constexpr u32 kPlayers = 3;
    static constexpr u32 kValues = 20;
    struct SBlock {
        SBlock();
        f32 m_fWindowStart;
        f32 m_fWindowEnd;
        u32 m_auWords[2];
        i32 m_iIndex;
        u8 m_uFlag;
        u32 m_uValueCount;
        f32 m_afValues[kValues];
    };

    CGameponentPerPlayerBase() = default;
    explicit CGameponentPerPlayerBase(const char* publishName) { SetPublishName(publishName); }

    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    CGameponent_Data* Clone() const override;
    u32 Reset() override;

    // Null for a slot out of range.
    const SBlock* GetBlock(i32 slot) const { return slot >= 0 && u32(slot) < kPlayers ? &m_aBlocks[slot] : nullptr; }

    SBlock m_aBlocks[kPlayers];
    u32 m_uWord = 0;
};

// A named copy of one data class for code that is not a gameponent, linked
// into a set's listener group for as long as it lives.
class CDataListenerBase {
public:
    static constexpr u32 kNameCapacity = 60;

    CDataListenerBase(const char* name, CGameponentSet& set);
    virtual ~CDataListenerBase();
    CDataListenerBase(const CDataListenerBase&) = delete;
    CDataListenerBase& operator=(const CDataListenerBase&) = delete;

    const char* GetName() const { return m_szName; }
    // 0 when the listener's link was added to the group.
    u32 GetLinkResult() const { return m_uLinkResult; }
    // The group went with its set (and the link with it): the destructor
    // must not touch it.
    void ForgetGroup() {
        m_pGroup = nullptr;
        m_bLinked = false;
    }

protected:
    virtual void OnData(const CGameponent_Data& data) = 0;
    // Linked once the derived object is whole.
    void Link();

private:
    void Handle(u32, u32, u32, uptr payload);
    EventDelegate Delegate() { return EventDelegate(this, &CDataListenerBase::Handle); }

    char m_szName[kNameCapacity];
    CEventListenerGroup* m_pGroup;
    u32 m_uLinkResult = 1;
    bool m_bLinked = false;
};

class CTrackDataListener final : public CDataListenerBase {
public:
    CTrackDataListener(const char* name, CGameponentSet& set);
    ~CTrackDataListener() override = default;

    i32 GetLoadState() const { return m_iLoadState; }
    bool IsLoaded() const { return m_iLoadState == kLoadReady; }
    bool IsFinished() const { return m_bTrackFinished; }
    ITrackAudioObject* GetAudioObject() const { return m_pAudio; }
    ITrackMarkup* GetMarkup() const { return m_pMarkup; }
    ITrackVideoObject* GetVideo() const { return m_pVideo; }
    const void* GetGemTableOwner() const { return m_pGemTableOwner; }
    const void* GetScheduledTrack() const { return m_pScheduledTrack; }
    u32 GetFirstGemRange() const { return m_auGemRange[0]; }
    f32 GetEndGameTime() const { return m_fEndGameTime; }

private:
    void OnData(const CGameponent_Data& data) override;

    i32 m_iLoadState = kLoadInvalid;
    i32 m_iPlayState = kPlayInvalid;
    i32 m_iStartSyncSubstate = -1;
    u32 m_uGemReservation = 0;
    f32 m_fOriginalTimeOffset = 0.0f;
    f32 m_fLeadInDuration = 0.0f;
    f32 m_fVideoLeadInDuration = 0.0f;
    f32 m_fStartGameTime = 0.0f;
    f32 m_fEndGameTime = 0.0f;
    f32 m_fTiming = 0.0f;
    f32 m_fPreviousSwitchTime = 0.0f;
    bool m_bTrackFinished = false;
    u32 m_uTrackValue = 0;
    ITrackAudioObject* m_pAudio = nullptr;
    ITrackMarkup* m_pMarkup = nullptr;
    ITrackVideoObject* m_pVideo = nullptr;
    const void* m_pAsset = nullptr;
    const void* m_pGemTableOwner = nullptr;
    const void* m_pScheduledTrack = nullptr;
    const void* m_pSectionTiming = nullptr;
    u32 m_auGemRange[4] = {};
};

class CSetlistDataListener final : public CDataListenerBase {
public:
    CSetlistDataListener(const char* name, CGameponentSet& set);
    ~CSetlistDataListener() override = default;

    const CSetlistRecord* GetSetlist() const { return m_pSetlist; }
    u32 GetTrackCount() const { return m_uTrackCount; }

private:
    void OnData(const CGameponent_Data& data) override;

    const CSetlistRecord* m_pSetlist = nullptr;
    u32 m_uTrackCount = 0;
};

// How a mode's set-up links a consumer's data object to a producer's data.
class CLinkRequest {
public:
    explicit CLinkRequest(CGameponent_Data* consumer) : m_pData(consumer) {}
    virtual ~CLinkRequest() = default;
    // CEventListenerGroup::Add's answer; 1 without a consumer.
    virtual u32 Link(CEventListenerGroup& group) = 0;

protected:
    u32 LinkNamed(CEventListenerGroup& group, const char* eventName);
    CGameponent_Data* m_pData;
};

class CTrackLinkRequest final : public CLinkRequest {
public:
    using CLinkRequest::CLinkRequest;
    u32 Link(CEventListenerGroup& group) override { return LinkNamed(group, SongDataEvents::kTrack); }
};

class CTransitionLinkRequest final : public CLinkRequest {
public:
    using CLinkRequest::CLinkRequest;
    u32 Link(CEventListenerGroup& group) override { return LinkNamed(group, SongDataEvents::kTransition); }
};

class CTransitionCommandsLinkRequest final : public CLinkRequest {
public:
    using CLinkRequest::CLinkRequest;
    u32 Link(CEventListenerGroup& group) override { return LinkNamed(group, SongDataEvents::kTransitionCommands); }
};

class CGenericLinkRequest final : public CLinkRequest {
public:
    CGenericLinkRequest(CGameponent_Data* consumer, const char* eventName);
    u32 Link(CEventListenerGroup& group) override { return LinkNamed(group, m_szEventName); }
    // With an event name of the caller's (cut to 59 characters).
    u32 Link(CEventListenerGroup& group, const char* eventName);

private:
    char m_szEventName[CGameponent_Data::kNameCapacity];
};

// A gem's packed word as chart and scoring code read it.
namespace GemWord {
constexpr u32 kUngroupedNote = 81;
inline u32 GetNoteId(u32 w) { return w & 0x7FFu; }
inline u32 SetNoteId(u32 w, u32 id) { return (w & ~0x7FFu) | (id & 0x7FFu); }
inline u32 GetDifficulty(u32 w) { return (w >> 11) & 0x7u; }
inline bool IsHeld(u32 w) { return ((w >> 14) & 1u) != 0; }
// Bits 15 and 17 read false while touch control is on.
bool GetFlag(u32 w);
inline u32 GetTwoBit(u32 w) { return (w >> 15) & 0x3u; }
inline u32 SetTwoBit(u32 w, u32 v) { return (w & ~(0x3u << 15)) | ((v & 0x3u) << 15); }
bool IsDouble(u32 w);
inline u32 GetThreeBit(u32 w) { return (w >> 29) & 0x7u; }
inline u32 SetThreeBit(u32 w, u32 v) { return (w & 0x1FFFFFFFu) | ((v & 0x7u) << 29); }
// The game configuration's touch-control option, as its reader sets it.
void SetTouchControl(bool on);
bool IsTouchControl();
}  // namespace GemWord

// Records of four words kept by an owner after two words of its own.
struct SFourWordRecord {
    u32 m_auWords[4] = {};
};

struct SRecordTableOwner {
    u32 m_auHead[2] = {};
    const SFourWordRecord* m_pRecords = nullptr;
    u32 m_uCount = 0;
    // Null for an index past the table.
    const SFourWordRecord* GetRecord(u32 i) const { return i < m_uCount ? &m_pRecords[i] : nullptr; }
};

// The two-word record of a set-list progression policy.
class CSetlistPolicyRecord {
public:
    CSetlistPolicyRecord(u32 first, u32 second) : m_auWords{first, second} {}
    virtual ~CSetlistPolicyRecord() = default;
    u32 m_auWords[2];
};
