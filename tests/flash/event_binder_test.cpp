// The event binder on a real movie: callbacks registered by event name and
// called with the event's payload as an object, events the movie posts,
// and the limits of the registration table.
#include "binder_movie_fixture.h"
#include "core/type/field_descriptor.h"
#include "core/type/type_info.h"
#include "ui/flash/event_binder.h"

#include <cstring>
#include <string>
#include <vector>

using flashtest::BinderMovieFixture;
using FlashKit::Value;

namespace {

// A payload of every field kind the binder reads, and one it does not.
class TBinderEventPayload : public IObject {
    ENGINE_TYPE(TBinderEventPayload)
public:
    bool m_bEnabled = false;
    f32 m_fTime = 0.0f;
    i32 m_iCount = 0;
    u32 m_uMask = 0;
    // This holds only the pointer, so text put here has to outlive the payload; the test assigns a
    // literal.
    const char* m_pszName = nullptr;
    FieldFixedText m_szTitle;
    // The binder has no reading for this kind. The member still shows up in the object, but as
    // undefined, whatever number is stored here.
    i64 m_iStamp = 0;
    // The strings given here, not the C++ names, become the member names in the movie: m_bEnabled
    // arrives as "Enabled". The expected text in the object test lists them alphabetically, not in
    // this order.
    static void Declare(FieldList& f) {
        Fields::Value(f, "Enabled", &TBinderEventPayload::m_bEnabled);
        Fields::Value(f, "Time", &TBinderEventPayload::m_fTime);
        Fields::Value(f, "Count", &TBinderEventPayload::m_iCount);
        Fields::Value(f, "Mask", &TBinderEventPayload::m_uMask);
        Fields::Value(f, "Name", &TBinderEventPayload::m_pszName);
        Fields::Value(f, "Title", &TBinderEventPayload::m_szTitle);
        Fields::Value(f, "Stamp", &TBinderEventPayload::m_iStamp);
    }
};
ENGINE_REGISTER_TYPE(TBinderEventPayload, nullptr, 0, &MakeInstance<TBinderEventPayload>,
                     &TBinderEventPayload::Declare);

// Its child declares nothing: the parent's fields are still every member.
class TBinderEventChild : public TBinderEventPayload {
    ENGINE_TYPE(TBinderEventChild)
};
// The second argument is the link to the parent's type info. DeclareNoFields adds nothing, so this
// link has to lead to all seven members that the object test expects.
ENGINE_REGISTER_TYPE(TBinderEventChild, &TBinderEventPayload::s_TypeInfo, 0, &MakeInstance<TBinderEventChild>,
                     &DeclareNoFields);

// Kit integers reach the movie as objects that keep their integer type.
class EventBinderTest : public BinderMovieFixture {
protected:
    // The base set-up has to run first, because Bind works on the movie that it prepares.
    void SetUp() override {
        BinderMovieFixture::SetUp();
        Bind("CScaleformEventDataBinder");
    }
    // Registration goes through the movie's own script call. Both strings are pasted between
    // single quotes, so neither may contain a quote mark.
    void Register(const std::string& event, const char* path = "root.take") {
        Run("root.target.ExtRegisterEventCallback('" + event + "', '" + path + "')");
    }
    // Post alone only queues the event. Dispatching here as well means the callbacks have run by
    // the time this returns, so a test can drain at once.
    void Post(const char* event, const SEventArg& arg) {
        EventManager::Instance().Post(CEventName(event), arg);
        EventManager::Instance().Dispatch();
    }
};

// Listeners of the name, whatever thread they wait on.
u32 Listeners(const char* name) { return EventManager::Instance().ListenerCount(name) & 0x7FFFFFFFu; }

struct SCount {
    u32 posts = 0;
    // Starts at a value that no test expects, so that a received kind of 0 can be told from no
    // call at all.
    u32 lastKind = 99;
    void On(u32, u32 kind, u32, uptr) {
        ++posts;
        lastKind = kind;
    }
};

TEST_F(EventBinderTest, TheCallbackGetsAnObjectBuiltFromThePayloadKind) {
    Register("EVENT_BINDER_PLAIN");
    Post("EVENT_BINDER_PLAIN", SEventArg{kEventArgInteger, 0, 7});
    EXPECT_EQ(Drain(), "uintValue:object=7") << "its only member";

    static const char kText[] = "hello";
    // In little-endian memory the bytes are 41 42 43 00, so the four bytes hold "ABC" with its
    // terminator.
    const u32 word = 0x00434241;  // "ABC"
    f32 f = 2.5f;
    u32 bits = 0;
    // Copies the bit pattern, 0x40200000 for 2.5f. A plain conversion to u32 would pass 2 instead.
    std::memcpy(&bits, &f, 4);
    // The first case widens -5 without its sign, as 0xFFFFFFFB, and the movie must still see -5,
    // so the value is read back as 32 signed bits. In the last case the callback is still called,
    // but gets undefined instead of an object.
    const struct {
        SEventArg arg;
        const char* seen;
    } cases[] = {
        {SEventArg{kEventArgNone, 0, uptr(u32(-5))}, "intValue:object=-5"},
        {SEventArg::Copied(kEventArgBlock, kText, sizeof kText), "stringValue:string=hello"},
        {SEventArg::Copied(kEventArgWord, &word, 4), "stringValue:string=ABC"},
        {SEventArg{6, 0, bits}, "numberValue:number=2.5"},
        {SEventArg{9, 0, 1}, "undefined"},
    };
    // Draining inside the loop keeps one case's output from running into the next.
    for (const auto& c : cases) {
        Post("EVENT_BINDER_PLAIN", c.arg);
        EXPECT_EQ(Drain(), c.seen) << c.seen;
    }
}

TEST_F(EventBinderTest, APayloadObjectGivesOneMemberPerDeclaredFieldOfItsClassAndParents) {
    Register("EVENT_BINDER_OBJECT");
    TBinderEventChild payload;
    payload.m_bEnabled = true;
    payload.m_fTime = 1.5f;
    payload.m_iCount = -3;
    // Above the signed 32-bit maximum of 2147483647: a signed read would show -294967296 in the
    // movie.
    payload.m_uMask = 4000000000u;
    payload.m_pszName = "name";
    payload.m_szTitle.Assign("title");
    payload.m_iStamp = 99;
    Post("EVENT_BINDER_OBJECT", SEventArg::Payload(&payload));
    EXPECT_EQ(Drain(),
              "Count:object=-3,Enabled:boolean=true,Mask:object=4000000000,Name:string=name,"
              "Stamp:undefined=undefined,Time:number=1.5,Title:string=title");

    // A class without fields gives an empty object.
    IObject* none = TypeRegistry::Create("CEventDataChannelChange");
    ASSERT_TRUE(none);
    Post("EVENT_BINDER_OBJECT", SEventArg::Payload(none, kEventArgPayload2));
    EXPECT_EQ(Drain(), "");
    // The created object belongs to the test. It can go only now, after the dispatch inside Post
    // has used it.
    delete none;
}

TEST_F(EventBinderTest, SendEventPostsTheNameWithTheDefaultPayloadAndTheMovieHearsIt) {
    Register("EVENT_BINDER_SENT");
    SCount count;
    // Kept in a variable because the same delegate is needed again to unsubscribe.
    const EventDelegate d(&count, &SCount::On);
    ASSERT_TRUE(EventManager::Instance().Subscribe("EVENT_BINDER_SENT", d));
    Run("root.target.ExtSendEvent('EVENT_BINDER_SENT')");
    // The movie's call only queues the event; the counter and the movie's callback both wait for
    // this dispatch.
    EventManager::Instance().Dispatch();
    EXPECT_EQ(count.posts, 1u);
    EXPECT_EQ(count.lastKind, 0u);
    EXPECT_EQ(Drain(), "intValue:object=0");

    // Not a String, or not one argument: nothing is posted.
    for (const char* call : {"root.target.ExtSendEvent(5)", "root.target.ExtSendEvent('EVENT_BINDER_SENT', 1)",
                             "root.target.ExtSendEvent()"})
        EXPECT_TRUE(Run(call).IsUndefined()) << call;
    EventManager::Instance().Dispatch();
    EXPECT_EQ(count.posts, 1u);
    EXPECT_EQ(Drain(), "");
    // The delegate points at the local counter, so it has to leave the event manager before this
    // function returns.
    EventManager::Instance().Unsubscribe("EVENT_BINDER_SENT", d);
}

TEST_F(EventBinderTest, RegistrationsNeedTwoArgumentsAndEachOneCallsItsOwnPath) {
    Run("root.target.ExtRegisterEventCallback('EVENT_BINDER_TWICE')");
    Run("root.target.ExtRegisterEventCallback('EVENT_BINDER_TWICE', 'root.take', 1)");
    EXPECT_EQ(Listeners("EVENT_BINDER_TWICE"), 0u);
    Post("EVENT_BINDER_TWICE", SEventArg{kEventArgInteger, 0, 1});
    EXPECT_EQ(Drain(), "");

    // Two registrations of one name: each delivery runs both paths once per
    // registration.
    Register("EVENT_BINDER_TWICE");
    Register("EVENT_BINDER_TWICE", "root.takeOther");
    Register("EVENT_BINDER_ELSE");
    Post("EVENT_BINDER_TWICE", SEventArg{kEventArgInteger, 0, 2});
    // Two registrations times two paths make four calls, alternating in the order of registration.
    // The third registration, under another name, adds none.
    EXPECT_EQ(Drain(), "uintValue:object=2|other uintValue:object=2|uintValue:object=2|other uintValue:object=2");
    // A path the movie lacks calls nothing.
    Register("EVENT_BINDER_MISSING", "root.nothing");
    Post("EVENT_BINDER_MISSING", SEventArg{kEventArgInteger, 0, 3});
    EXPECT_EQ(Drain(), "");
}

TEST_F(EventBinderTest, SixtyFourRegistrationsAreKeptAndTheSixtyFifthIsIgnored) {
    // Counting from 1 makes the number in the name equal the registration's place: N64 is the last
    // one kept and N65 the first one ignored.
    for (i32 i = 1; i <= 65; ++i) Register("EVENT_BINDER_N" + std::to_string(i));
    EXPECT_EQ(Listeners("EVENT_BINDER_N64"), 1u);
    EXPECT_EQ(Listeners("EVENT_BINDER_N65"), 0u) << "no subscription";
    Post("EVENT_BINDER_N64", SEventArg{kEventArgInteger, 0, 64});
    Post("EVENT_BINDER_N65", SEventArg{kEventArgInteger, 0, 65});
    EXPECT_EQ(Drain(), "uintValue:object=64");
}

TEST_F(EventBinderTest, ALongNameIsKeptAsItsFirstSixtyThreeCharacters) {
    const std::string name = "EVENT_" + std::string(64, 'L');  // 70 characters
    Register(name);
    Post(name.c_str(), SEventArg{kEventArgInteger, 0, 1});
    EXPECT_EQ(Drain(), "") << "the whole name no longer matches";
    // The kept part is "EVENT_" and 57 of the 64 letters, since 6 + 57 = 63.
    Post(name.substr(0, 63).c_str(), SEventArg{kEventArgInteger, 0, 2});
    EXPECT_EQ(Drain(), "uintValue:object=2");
}

TEST_F(EventBinderTest, TheMovieGoingEndsEverySubscription) {
    Register("EVENT_BINDER_GONE");
    Register("EVENT_BINDER_GONE2");
    // One handler lives per registration. The difference from the baseline leaves out handlers
    // that existed before.
    EXPECT_EQ(CScaleformFunctionHandler::LiveCount() - baseline, 2);
    // A delivery queued before the movie goes is dropped with it.
    EventManager::Instance().Post(CEventName("EVENT_BINDER_GONE"), SEventArg{kEventArgInteger, 0, 1});
    // Has to come between the post and the dispatch; dispatching first would empty the queue and
    // leave nothing to drop.
    Unload();
    EXPECT_EQ(CScaleformFunctionHandler::LiveCount(), baseline);
    EXPECT_EQ(Listeners("EVENT_BINDER_GONE"), 0u);
    EXPECT_EQ(Listeners("EVENT_BINDER_GONE2"), 0u);
    EXPECT_EQ(EventManager::Instance().QueuedCount("EVENT_BINDER_GONE"), 0u);
    // With the movie gone, a delivery left behind would now call into it.
    EventManager::Instance().Dispatch();
}

}  // namespace
