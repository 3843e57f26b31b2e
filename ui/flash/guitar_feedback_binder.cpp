/*
 * Answers a movie's questions about a guitar player from copies of the tracker's counts. Each of
 * the three tracker handlers subscribes its own copy to the tracker's publications when built and
 * unsubscribes it when destroyed. A call turns the player slot into a guitar index, writes that
 * record into the result and, when its second argument is true, posts an event asking the tracker
 * to reset. ExtForceShowCatchers reads no counts and only posts an event.
 */
#include "ui/flash/guitar_feedback_binder.h"

#include "core/event/event_manager.h"
#include "game/payload/player_payloads.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "ui/flash/menu_binder.h"
#include "ui/menus/dialog_manager.h"

using FlashKit::CallParams;
using FlashKit::Value;

namespace {

constexpr u32 kButtons = SGuitarTrackerPlayerData::kButtons;

// A dialog over the movie: the notes and button figures are held back.
bool AnyDialogActive() { return CDialogManager::Exists() && CDialogManager::Get().IsAnyDialogActive(); }

class CNotesHitAndMissedHandler final : public CScaleformGuitarTrackerHandler {
public:
    CNotesHitAndMissedHandler() : CScaleformGuitarTrackerHandler("ExtGetGuitarNotesHitAndMissed") {}
    void Call(const CallParams& p) override {
        i32 guitar = -1;
        const SGuitarTrackerPlayerData* rec = RecordOfCall(p, &guitar);
        // The movie has to build the result object, so without a movie or a result the call ends
        // here and posts no reset either.
        if (!rec || !p.pResult || !p.pMovie) return;
        p.pMovie->CreateObject(p.pResult, GuitarFeedbackBinder::kNotesHitAndMissedClass);
        // The movie still gets an object, but with no figures set, and the early return also skips
        // the reset: counts the movie has not been given are not cleared by this call.
        if (AnyDialogActive()) return;
        p.pResult->SetMember("notesHit", Value::UInt(rec->m_uNotesHit));
        p.pResult->SetMember("notesMissed", Value::UInt(rec->m_uNotesMissed));
        if (p.pArgs[1].GetBool())
            PostReset(CGameponentGuitarTracker::kResetNotes, MenuBinder::IntOf(p.pArgs[0]), guitar);
    }
};

// Differs from the other two tracker functions: an open dialog holds nothing back, and a call
// without a result still posts the reset.
class CStrumCountHandler final : public CScaleformGuitarTrackerHandler {
public:
    CStrumCountHandler() : CScaleformGuitarTrackerHandler("ExtGetStrumCount") {}
    void Call(const CallParams& p) override {
        i32 guitar = -1;
        const SGuitarTrackerPlayerData* rec = RecordOfCall(p, &guitar);
        if (!rec) return;
        // The count before any reset: the tracker clears its own counter, and
        // the copy follows only with its next publication.
        if (p.pResult) p.pResult->SetUInt(rec->m_uStrumCount);
        if (p.pArgs[1].GetBool())
            PostReset(CGameponentGuitarTracker::kResetStrums, MenuBinder::IntOf(p.pArgs[0]), guitar);
    }
};

class CButtonPressInfoHandler final : public CScaleformGuitarTrackerHandler {
public:
    CButtonPressInfoHandler() : CScaleformGuitarTrackerHandler("ExtGetButtonPressInfo") {}
    void Call(const CallParams& p) override {
        i32 guitar = -1;
        const SGuitarTrackerPlayerData* rec = RecordOfCall(p, &guitar);
        if (!rec || !p.pResult || !p.pMovie) return;
        p.pMovie->CreateObject(p.pResult, GuitarFeedbackBinder::kButtonPressInfoClass);
        // As with the notes, the object goes back without figures and no reset is posted.
        if (AnyDialogActive()) return;
        // All eleven entries, whatever the lists count.
        Value counts;
        // Both arrays are filled by the same index, so element 3 of the counts and element 3 of
        // the times belong to the same button.
        p.pMovie->CreateArray(&counts);
        for (u32 i = 0; i < kButtons; ++i) counts.SetElement(i, Value::UInt(rec->m_auButtonPressCounts[i]));
        p.pResult->SetMember("buttonPressCounts", counts);
        Value times;
        p.pMovie->CreateArray(&times);
        for (u32 i = 0; i < kButtons; ++i) times.SetElement(i, Value(f64(rec->m_afButtonPressTime[i])));
        p.pResult->SetMember("buttonPressTime", times);
        p.pResult->SetMember("guitarTilted", Value(rec->m_bGuitarTilted != 0));
        if (p.pArgs[1].GetBool())
            PostReset(CGameponentGuitarTracker::kResetButtons, MenuBinder::IntOf(p.pArgs[0]), guitar);
    }
};

// True posts the entered event and false the exited one; neither carries a payload.
void ForceShowCatchers(const CallParams& p) {
    if (p.uArgCount != 1) return;
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    const char* name = p.pArgs[0].GetBool() ? GuitarFeedbackBinder::kCatcherEntered : GuitarFeedbackBinder::kCatcherExited;
    events.Post(CEventName(name), EventArgNone);
}

}  // namespace

CScaleformGuitarTrackerHandler::CScaleformGuitarTrackerHandler(const char* function)
    : CScaleformFunctionHandler(function) {
    // The outcome is kept in m_bSubscribed, so the destructor undoes a subscription only if one
    // was made here.
    EventManager& events = EventManager::Instance();
    // No request: the copy stays at zeros until the tracker next publishes.
    if (events.IsInitialised())
        m_bSubscribed = events.Subscribe(CGameponentGuitarTrackerData::kPublishName, Delegate());
}

CScaleformGuitarTrackerHandler::~CScaleformGuitarTrackerHandler() {
    // A publication after the movie let the handler go must not reach it.
    if (m_bSubscribed && EventManager::Instance().IsInitialised())
        EventManager::Instance().Unsubscribe(CGameponentGuitarTrackerData::kPublishName, Delegate());
}

const SGuitarTrackerPlayerData* CScaleformGuitarTrackerHandler::RecordOfCall(const CallParams& p,
                                                                            i32* guitarIndex) const {
    if (p.uArgCount != 2 || !p.pArgs) return nullptr;
    // Records are ordered by guitar index, not by player slot. With guitarists {2, 0}, a call for
    // slot 0 reads record 1.
    const i32 index = GuitarFeedbackBinder::GuitarIndexOfSlot(MenuBinder::IntOf(p.pArgs[0]));
    // The index comes from the current player list but the records from the last publication, so
    // it is checked against the published count as well as the fixed limit.
    if (index < 0 || index >= i32(CGameponentGuitarTrackerData::kRecords) || u32(index) >= m_data.m_PlayerData.Count())
        return nullptr;
    if (guitarIndex) *guitarIndex = index;
    // Points into this handler's own copy, so the values behind it change with the tracker's next
    // publication.
    return &m_data.m_PlayerData[u32(index)];
}

// Names the player by slot and by guitar index and leaves the player pointer null. The request is
// dropped while the event manager is not initialised.
void CScaleformGuitarTrackerHandler::PostReset(const char* event, i32 slot, i32 guitarIndex) {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    CEventDataGuitarPlayer payload;
    payload.m_iPlayerIndex = slot;
    payload.m_pPlayer = nullptr;
    payload.m_iGuitarIndex = guitarIndex;
    events.Post(CEventName(event), SEventArg::Payload(&payload, kEventArgPayload2));
}

i32 GuitarFeedbackBinder::GuitarIndexOfSlot(i32 slot) {
    const CGamePlayers* players = CGamePlayers::Get();
    if (!players) return -1;
    const PodArray<u32>& guitarists = players->GetRoleList(kRoleGuitar);
    // The position in the list is the result, not the slot stored there: with {2, 0}, slot 2 gives
    // 0, slot 0 gives 1 and slot 1 gives -1.
    for (u32 i = 0; i < guitarists.Count(); ++i)
        if (i32(guitarists[i]) == slot) return i32(i);
    return -1;
}

// Every call makes new handlers, so two movies never share a copy of the tracker's data. No
// pointer to them is kept here.
void GuitarFeedbackBinder::Bind(const u32* movieId, const Value& target) {
    CScaleformDataBinder::Install(movieId, target, "ExtGetGuitarNotesHitAndMissed", new CNotesHitAndMissedHandler());
    CScaleformDataBinder::Install(movieId, target, "ExtGetStrumCount", new CStrumCountHandler());
    CScaleformDataBinder::Install(movieId, target, "ExtGetButtonPressInfo", new CButtonPressInfoHandler());
    CScaleformDataBinder::Install(movieId, target, "ExtForceShowCatchers",
                                  new CScaleformPlainHandler("ExtForceShowCatchers", &ForceShowCatchers));
}
