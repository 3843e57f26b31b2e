// The presence event set: binding subscribes the non-empty slots once,
// unbinding removes exactly those and leaves other listeners alone.
#include "tests/hudcomponents/components_fixture.h"

namespace {

// Records every call as its tag followed by the context number or the word other, so a0 is
// listener a called through On with context 0. The tag keeps two listeners apart and the suffix
// tells which handler ran.
struct SCounter {
    std::vector<std::string> seen;
    std::string tag;
    void On(u32 context, u32, u32, uptr) { seen.push_back(tag + std::to_string(context)); }
    void Other(u32, u32, u32, uptr) { seen.push_back(tag + "other"); }
};

// Posts each event of the table once and in table order, so the order of the recorded calls
// follows the slot numbers.
void PostAll() {
    for (const char* n : HUDComponentEvents::kPresence) EventManager::Instance().Post(CEventName(n), EventArgNone);
}

class PresenceSet : public HUDEventsTest {};

}  // namespace

TEST_F(PresenceSet, OnlyTheSlotsWithHandlersAreSubscribedAndRemoved) {
    SCounter a{{}, "a"};
    EventDelegate handlers[CHUDPresenceEventSet::kSlots];
    handlers[0] = EventDelegate(&a, &SCounter::On);
    handlers[5] = EventDelegate(&a, &SCounter::On);
    handlers[13] = EventDelegate(&a, &SCounter::Other);
    CHUDPresenceEventSet set;
    set.Unbind();  // unbound: nothing
    set.Bind(&a, handlers);
    ASSERT_TRUE(set.IsBound());
    PostAll();
    // Slots 0, 5 and 13 are filled, in that order On, On and Other. The other slots hold empty
    // delegates and add nothing.
    EXPECT_EQ(a.seen, (std::vector<std::string>{"a0", "a0", "aother"}));

    // A second bind with other handlers changes nothing.
    SCounter b{{}, "b"};
    EventDelegate more[CHUDPresenceEventSet::kSlots];
    for (EventDelegate& d : more) d = EventDelegate(&b, &SCounter::On);
    // This array fills every slot, so if the set took it even in part, b would record calls. The
    // three calls of a also show that its handlers were not subscribed twice.
    set.Bind(&b, more);
    a.seen.clear();
    PostAll();
    EXPECT_EQ(a.seen.size(), 3u);
    EXPECT_TRUE(b.seen.empty());

    // Another listener of the same event stays when the set lets go.
    EventManager::Instance().Subscribe(HUDComponentEvents::kPresence[0], EventDelegate(&b, &SCounter::Other));
    set.Unbind();
    EXPECT_FALSE(set.IsBound());
    a.seen.clear();
    PostAll();
    EXPECT_TRUE(a.seen.empty());
    EXPECT_EQ(b.seen, std::vector<std::string>{"bother"});
    // The manager is shared and outlives this test while b is a local, so the subscription has to
    // go before b does.
    EventManager::Instance().Unsubscribe(HUDComponentEvents::kPresence[0], EventDelegate(&b, &SCounter::Other));
    set.Unbind();
}

TEST_F(PresenceSet, TheDestructorUnbinds) {
    SCounter a{{}, "a"};
    {
        EventDelegate handlers[CHUDPresenceEventSet::kSlots];
        handlers[2] = EventDelegate(&a, &SCounter::On);
        CHUDPresenceEventSet set;
        set.Bind(&a, handlers);
    }
    // The counter is declared outside the inner block, so it is still alive here to show a call if
    // the destructor had left the subscription behind.
    PostAll();
    EXPECT_TRUE(a.seen.empty());
}

namespace {
class FreeSlots : public HUDComponentsTest {};
}  // namespace

TEST_F(FreeSlots, WithBothRenderSlotsFreeEveryPerPlayerHandlerIgnoresItsEvent) {
    CPlayer* p = AddScoredGuitarist(0);
    Activate();
    PostNothing("EVENT_GUITAR_HUD_APPEAR_WINDOW_ENTER");
    Frames(2);
    // The rest of the test means something only if the player holds no render slot, so this is
    // checked before the events are posted.
    ASSERT_EQ(hud->GetRenderSlots().CountHeld(), 0u);
    Journal().Clear();
    const char* events[] = {"EVENT_PLAYER_ACTIVATED",        "EVENT_PLAYER_DEACTIVATED",     "EVENT_PLAYER_SENT_TO_SLEEP",
                            "EVENT_PLAYER_WOKEN_UP",         "EVENT_GUITAR_HIDE_NOTE_ENTER", "EVENT_GUITAR_HIDE_NOTE_EXIT",
                            "EVENT_VANTAPOWER_READY",        "EVENT_VANTAPOWER_ACTIVATED",   "EVENT_VANTAPOWER_UNREADY",
                            "EVENT_VANTAPOWER_COUNTDOWN_BEGUN", "EVENT_GAMEPLAY_HAS_PAUSED", "EVENT_STATS_MULTIPLIER_RESET"};
    for (const char* e : events) PostPlayerEvent(e, p);
    CEventDataPopupMessageRequested popup;
    popup.m_pPlayer = p;
    popup.m_iHighwaySlot = 0;
    popup.m_uPopupType = 3;
    PostPayload("EVENT_POPUP_MESSAGE_REQUESTED", popup);
    CEventDataGuitarPlayerVantaPower enabled;
    enabled.m_pPlayer = p;
    enabled.m_tSlotInfo.m_iIcon = 3;
    PostPayload("EVENT_VANTAPOWER_ENABLED", enabled);
    Frames(2);
    EXPECT_TRUE(Journal().CallsOf({"showHUD", "hideHUD", "SetupIcon", "ShowIcon", "HideIcon", "TriggerVantaPower",
                                   "ReadyVantaPower", "resetStreak", "hideStreakCounter", "DeactivateIcon"})
                    .empty());
    // An ignored event must also leave no pending state, which could otherwise show up later when
    // a player takes the slot.
    EXPECT_FALSE(Component<CHUDVantaPowerSlotsComponent>().IsPending(0));
    EXPECT_EQ(Score().GetWidget().GetBlock(0).multiplierResetPending, 0);
}
