#pragma once
// The guitar-feedback binder: tutorial and coaching movies read how a
// guitar player plays (notes hit and missed, strums, button presses and
// hold times, a tilt) from the guitar tracker's published counts, ask the
// tracker to count again, and mark note-catcher sections.
#include "game/rules/guitar_tracker.h"
#include "ui/flash/data_binders.h"

// One of the three tracker functions. Each keeps its own copy of the
// tracker's last publication, so a movie reads it without the tracker
// being reachable; the copy starts at zeros and changes only when the
// tracker publishes.
class CScaleformGuitarTrackerHandler : public CScaleformFunctionHandler {
public:
    explicit CScaleformGuitarTrackerHandler(const char* function);
    ~CScaleformGuitarTrackerHandler() override;
    CScaleformGuitarTrackerHandler(const CScaleformGuitarTrackerHandler&) = delete;
    CScaleformGuitarTrackerHandler& operator=(const CScaleformGuitarTrackerHandler&) = delete;

    const CGameponentGuitarTrackerData& GetData() const { return m_data; }

protected:
    // The record of the movie's player slot (first argument), or null when
    // the call has not exactly two arguments, the slot holds no guitar
    // player or its guitar index has no record. guitarIndex is set with it.
    const SGuitarTrackerPlayerData* RecordOfCall(const FlashKit::CallParams& p, i32* guitarIndex) const;
    // The reset request the tracker listens to, for the slot's player.
    static void PostReset(const char* event, i32 slot, i32 guitarIndex);

private:
    EventDelegate Delegate() { return EventDelegate(&m_data, &CGameponentGuitarTrackerData::ReceiveData); }

    CGameponentGuitarTrackerData m_data;
    bool m_bSubscribed = false;
};

namespace GuitarFeedbackBinder {
constexpr const char* kNotesHitAndMissedClass = "tdg.dynamiccontentlive.tracking.NotesHitAndMissed";
constexpr const char* kButtonPressInfoClass = "tdg.dynamiccontentlive.tracking.ButtonPressInfo";
constexpr const char* kCatcherEntered = "EVENT_TUTORIAL_FLASH_CATCHER_SECTION_ENTERED";
constexpr const char* kCatcherExited = "EVENT_TUTORIAL_FLASH_CATCHER_SECTION_EXITED";

// The slot's position in the guitar-role list of the player container, -1
// when no guitar player is in the slot (or there is no container).
i32 GuitarIndexOfSlot(i32 slot);
void Bind(const u32* movieId, const FlashKit::Value& target);
}  // namespace GuitarFeedbackBinder
