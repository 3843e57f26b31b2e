// Popup banners: queued per render position up to sixteen, started one at a
// time and chained on the movie's completion callback, hidden with the
// results, and given up when the completion never comes.
#include "tests/hudcomponents/components_fixture.h"

#include <cmath>
#include <limits>

namespace {

// A class derived from the popup request: not a popup request itself.
class CDerivedPopupRequest : public CEventDataPopupMessageRequested {
    ENGINE_PAYLOAD(CDerivedPopupRequest)
};

}  // namespace

// The request's type info is passed as the parent, so an object of this class differs from a plain
// request by its registered type alone. That one difference is what the exact-class test depends
// on.
ENGINE_REGISTER_TYPE(CDerivedPopupRequest, &CEventDataPopupMessageRequested::s_TypeInfo, 1,
                     &MakeInstance<CDerivedPopupRequest>, &DeclareNoFields);

namespace {

using Strings = std::vector<std::string>;

class Popups : public HUDComponentsTest {
protected:
    CHUDPopupMessageComponent& Popup() { return Component<CHUDPopupMessageComponent>(); }
    CHUDMessageWidget& Widget() { return Popup().GetWidget(); }
    // The payload class and the event name are chosen separately, so a test can post a wrong class
    // under the right name or a request under another event's name. The position travels in
    // m_iHighwaySlot and is cast without a check, which lets a test send one that does not exist.
    template <class T = CEventDataPopupMessageRequested>
    void Request(u32 position, u32 kind, const char* title, const char* text = "", const char* event = "EVENT_POPUP_MESSAGE_REQUESTED") {
        T popup;
        popup.m_iHighwaySlot = i32(position);
        popup.m_uPopupType = kind;
        popup.SetTitle(title);
        popup.SetText(text);
        PostPayload(event, popup);
    }
    // The banners started so far, as "clip:kind:title".
    Strings Banners() {
        // Each entry is the journal's own text of one TriggerBanner call with its arguments. The
        // list reaches back to the last Journal().Clear(), so a test that does not clear in
        // between must look at index 1 for the second banner.
        Strings out;
        for (const std::string& c : Journal().CallsOf({"TriggerBanner"})) out.push_back(c);
        return out;
    }
    // Calls the movie's callback directly, so a banner can be ended without playing the movie. The
    // next banner of the position is looked for after another Update, not right after this call.
    void Complete(i32 position) {
        FlashKit::Value arg = FlashKit::Value::Int(position);
        HUDMovieCallbacks::Dispatch(Movie(), "PopupComplete", &arg, 1);
    }
};

}  // namespace

TEST_F(Popups, SixteenPerPositionAreQueuedAndTheSeventeenthIsDropped) {
    Activate();
    // The titles run from STREAK 0 to STREAK 16. Record 15 still reading STREAK 15 shows that the
    // newest request is refused, not that the oldest is pushed out. No Update runs in this test,
    // so the counts are of everything accepted.
    for (u32 i = 0; i < 17; ++i) Request(0, 3, ("STREAK " + std::to_string(i)).c_str());
    Request(1, 2, "FULL COMBO");
    Request(2, 2, "nowhere");       // no such position
    Request(0, 8, "no popup");      // kind 8 shows nothing
    EXPECT_EQ(Widget().GetQueue(0).count, 16u);
    EXPECT_STREQ(Widget().GetQueue(0).records[15].firstText, "STREAK 15");
    // A count of 1 also shows that the request for position 2 was not clamped or wrapped onto this
    // queue.
    EXPECT_EQ(Widget().GetQueue(1).count, 1u);
    EXPECT_EQ(Widget().GetQueue(1).records[0].kind, 2u);
    EXPECT_EQ(Widget().GetQueue(1).records[0].renderPosition, 1u);
}

TEST_F(Popups, OnlyTheExactRequestClassQueues) {
    Activate();
    // The event name is the right one here and only the class differs; the award below is a
    // different class under its own event. Neither may reach the queue, since the payload's exact
    // type decides.
    Request<CDerivedPopupRequest>(0, 3, "derived");
    CEventDataAwardCompleted award;
    award.m_iGuitarIndex = 0;
    PostPayload("EVENT_AWARD_COMPLETED", award);
    EXPECT_EQ(Widget().GetQueue(0).count, 0u);
    Request(0, 6, "HOT START", "", "EVENT_AWARD_COMPLETED");
    EXPECT_EQ(Widget().GetQueue(0).count, 1u) << "a request class on the award event queues";
}

TEST_F(Popups, BannersOfAPositionChainOnTheirOwnCompletion) {
    CPlayer* p = AddScoredGuitarist(0);
    Activate();
    BringOnScreen({p});
    Request(0, 3, "ONE", "50 NOTE");
    Request(0, 6, "TWO");
    Request(0, 7, "THREE");
    Journal().Clear();
    // A step of zero seconds starts what is due without moving the time-out forward, so only
    // completions can chain banners in this part of the test.
    Popup().Update(0.0f);
    EXPECT_EQ(Banners(), Strings{"TriggerBanner(Int 3, String \"ONE\", String \"50 NOTE\", Boolean false)"});
    EXPECT_TRUE(Widget().IsBusy());
    Popup().Update(0.0f);
    EXPECT_EQ(Banners().size(), 1u) << "waiting for the first to complete";
    Complete(1);
    Popup().Update(0.0f);
    EXPECT_EQ(Banners().size(), 1u) << "another position's completion does not chain position 0";
    Complete(2);
    Popup().Update(0.0f);
    EXPECT_EQ(Banners().size(), 1u);
    Complete(0);
    Popup().Update(0.0f);
    ASSERT_EQ(Banners().size(), 2u);
    EXPECT_NE(Banners()[1].find("\"TWO\""), std::string::npos);
    // The movie's own completion, two seconds of play later, starts the third.
    Journal().Clear();
    // 75 steps of 1/30 s are 2.5 s, enough for the movie to finish TWO by itself and well under
    // the ten seconds of the time-out. The loop stops at the first new banner, so just THREE is in
    // the journal.
    for (u32 i = 0; i < 75 && Banners().empty(); ++i) hud->Update(1.0f / 30);
    ASSERT_EQ(Banners().size(), 1u);
    EXPECT_NE(Banners()[0].find("\"THREE\""), std::string::npos);
    EXPECT_EQ(ReadText("_root.myHudMessage.title.text"), "THREE");
    EXPECT_EQ(Read("_root.myHudMessage.triggered").GetNumeric(), 3.0);
}

TEST_F(Popups, ACompletionNamingNoPositionChainsNothing) {
    Activate();
    Request(0, 3, "ONE");
    Request(0, 3, "TWO");
    Journal().Clear();
    Popup().Update(0.0f);
    ASSERT_EQ(Banners().size(), 1u);
    // What a movie may send instead of a position: none of them is 0 or 1.
    const f64 inf = std::numeric_limits<f64>::infinity();
    // Each value is a trap for a careless conversion: 4294967296 is 2^32 and wraps to 0 in 32
    // bits, 0.5 and -0.5 truncate to 0, 1.5 truncates to 1, and NaN, the infinities and 1e10 fit
    // no i32. 2.0 is whole but past the last position.
    for (const f64 v : {std::nan(""), inf, -inf, 1e10, -1e10, 4294967296.0, 0.5, -0.5, 1.5, 2.0}) {
        const FlashKit::Value arg(v);
        HUDMovieCallbacks::Dispatch(Movie(), "PopupComplete", &arg, 1);
        Popup().Update(0.0f);
        EXPECT_EQ(Banners().size(), 1u) << v;
    }
    // A position as a plain number counts as the boxed one does.
    const FlashKit::Value zero(0.0);
    HUDMovieCallbacks::Dispatch(Movie(), "PopupComplete", &zero, 1);
    Popup().Update(0.0f);
    EXPECT_EQ(Banners().size(), 2u);
}

TEST_F(Popups, InSinglePlayerModeBothPositionsUseTheCommonClip) {
    Activate();
    Widget().SetPlayerCount(1);
    Request(0, 3, "ZERO");
    Request(1, 3, "ONE");
    // Each position has its own queue, so one Update starts a banner for both. They land on the
    // same clip, whose counter therefore reads 2.
    Popup().Update(0.0f);
    EXPECT_EQ(Read("_root.myHudMessage.triggered").GetNumeric(), 2.0);
    EXPECT_EQ(Read("_root.myHudMessagePlayer1.triggered").GetNumeric(), 0.0);
    Widget().SetPlayerCount(2);
    Request(1, 3, "TWO");
    // Banner ONE is still running at position 1, so without this completion TWO would stay queued
    // and the clip of player 2 would not be triggered.
    Complete(1);
    Popup().Update(0.0f);
    EXPECT_EQ(Read("_root.myHudMessagePlayer2.triggered").GetNumeric(), 1.0) << "two players: the player's own clip";
    EXPECT_TRUE(Read("_root.myHudMessagePlayer1.visible").GetBool());
    EXPECT_FALSE(Read("_root.myHudMessage.visible").GetBool());
}

TEST_F(Popups, TheHUDsActivityAndTheResultsSetTheDisplayMode) {
    CPlayer* p = AddScoredGuitarist(0);
    Activate();
    BringOnScreen({p});
    PostNothing(HUDSystemEvents::kDeactivated);
    EXPECT_EQ(Widget().GetDisplayMode(), 1) << "one player still in a slot";
    EXPECT_TRUE(Read("_root.myHudMessage.visible").GetBool());
    Request(0, 3, "QUEUED");
    Request(0, 3, "QUEUED TOO");
    PostNothing("EVENT_STATE_RESULTS_ENTER");
    EXPECT_EQ(Widget().GetDisplayMode(), 0);
    for (const char* clip : {"_root.myHudMessage.visible", "_root.myHudMessagePlayer1.visible", "_root.myHudMessagePlayer2.visible"})
        EXPECT_FALSE(Read(clip).GetBool()) << clip;
    // Hiding changes the display mode only. No Update ran after the two requests, so neither had
    // left the queue.
    EXPECT_EQ(Widget().GetQueue(0).count, 2u) << "the queued records stay";
}

TEST_F(Popups, ACompletionThatNeverComesIsTimedOutAndLogged) {
    Activate();
    Request(0, 3, "FIRST");
    Request(0, 3, "SECOND");
    Journal().Clear();
    Popup().Update(0.0f);
    ASSERT_EQ(Banners().size(), 1u);
    // The movie is not advanced: its completion never comes.
    for (u32 i = 0; i < 9; ++i) Popup().Update(1.0f);
    EXPECT_EQ(Banners().size(), 1u) << "still waiting within the time-out";
    // The nine steps before this one add up to 9 s and the tenth reaches 10 s. The same Update
    // both counts the time-out and starts the next banner.
    Popup().Update(1.0f);
    EXPECT_EQ(Widget().GetTimedOutCount(), 1u);
    ASSERT_EQ(Banners().size(), 2u) << "the position goes on with its next banner";
    EXPECT_NE(Banners()[1].find("SECOND"), std::string::npos);
}

TEST_F(Popups, ResetEmptiesTheQueuesAndUnresolvedClipsStartNothing) {
    Activate();
    Request(0, 3, "A");
    Request(1, 3, "B");
    Widget().Reset();
    EXPECT_EQ(Widget().GetQueue(0).count, 0u);
    EXPECT_EQ(Widget().GetQueue(1).count, 0u);
    EXPECT_TRUE(Widget().IsIdle(0));
    Widget().Release();
    // A request is still accepted after Release. The Update that follows must leave the record in
    // the queue, because taking it out with no clip to show it on would lose the banner.
    Request(0, 3, "C");
    Journal().Clear();
    Popup().Update(0.0f);
    EXPECT_TRUE(Banners().empty());
    EXPECT_EQ(Widget().GetQueue(0).count, 1u) << "kept for when the clips resolve";
}
