// The options stream between the game's session and a second device on the
// loopback: what the host sends a joiner and what peers send the game, byte
// for byte in network order; the options kept as state and the one-shot
// kinds; the session states that send, reset or do nothing; the options
// reaching the options model; the data controller's limits and order; the
// session duplication's calls and the event log's session id.
#include "tests/mpcontrol/multiplayer_world.h"

#include "core/hash/hash_name.h"
#include "core/user/user_profile_registry.h"
#include "game/rules/score/stats_payloads.h"
#include "multiplayer/event_logger_multiplayer.h"
#include "multiplayer/options_channel.h"
#include "multiplayer/options_model.h"
#include "multiplayer/session/first_party_session_duplication.h"
#include "multiplayer/session/session_messages.h"
#include "multiplayer/session_duplication.h"
#include "telemetry/features/telemetry_features.h"
#include "telemetry/records/online_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace mpcontrol;

// The high half is non-zero on purpose of comparison: an id cut to 32 bits would read as 2 and
// match neither device.
constexpr u64 kOtherId = 0x0000000C00000002ull;

// Network-order bytes, built by hand.
struct BE {
    // The message built so far. Each appender returns the builder, so a whole message reads as one
    // chain in wire order, and b is taken at the end for comparing or sending.
    std::vector<u8> b;
    BE& u8_(u8 v) {
        b.push_back(v);
        return *this;
    }
    BE& u32_(u32 v) {
        // Highest byte first: 0x0A0B0C0D is appended as 0A 0B 0C 0D. The counter has to be signed,
        // because the loop ends when it drops below zero.
        for (int i = 3; i >= 0; --i) b.push_back(u8(v >> (8 * i)));
        return *this;
    }
    BE& u64_(u64 v) {
        for (int i = 7; i >= 0; --i) b.push_back(u8(v >> (8 * i)));
        return *this;
    }
    BE& f32_(f32 v) {
        // The bit pattern is copied, not the value converted, so 0.5f goes out as 3F 00 00 00 and
        // -2.0f as C0 00 00 00.
        u32 w;
        std::memcpy(&w, &v, 4);
        return u32_(w);
    }
    BE& str(const std::string& s) {
        // A string is its 32-bit length and then its characters, with no terminator: "Ada" takes
        // seven bytes, 00 00 00 03 41 64 61, and an empty string is just four zero bytes.
        u32_(u32(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // Every channel message starts with its sender and a zero header word.
    static BE Base(u64 sender) { return BE().u64_(sender).u32_(0); }
};

// A user message whose payload is the given bytes.
struct SRaw final : ISessionSerializable {
    explicit SRaw(std::vector<u8> bytes) : bytes(std::move(bytes)) {}
    // The bytes go out exactly as built, with no length added here, so a test can send messages
    // that the game's own classes would not produce.
    bool Serialize(ISessionSerializer& s) override { return s.SerializeBytes(bytes.data(), u32(bytes.size())); }
    std::vector<u8> bytes;
};

// An option's kind is the hash of its class name. The same number stands in a 205 message and keys
// the collector's stored options, so the tests use this for both.
u32 Kind(const char* className) { return HashName(className).Value(); }

// PostOption takes its option by non-const reference, so callers store the result in a named
// variable before posting it.
CEventDataVantaPowerChange Vanta(u64 owner, u32 id) {
    CEventDataVantaPowerChange v;
    v.m_uOnlinePlayerID = owner;
    v.VantaPowerID = id;
    return v;
}

// The events of the options stream, with what the test reads of them.
struct SOptionSeen {
    std::string event;
    // The kind of the event's argument. The tests expect 4 for an option and 5 for a snapshot or a
    // session id.
    u32 arg = 0;
    std::string type;
    u64 user = 0;
    bool flag = false;
    std::vector<SZeruzevuraId> entries;
    u32 stamp = 0;
    std::string text;
    u64 owner = 0;
    u32 vantaId = 0;
};
// Turns each payload into a plain SOptionSeen. The values are copied out because posted payloads
// are often locals of the poster and are gone by the time a test looks. Each class of payload
// fills its own fields and the others keep their defaults, so a zero or empty field can simply
// mean that the event was of another class.
class COptionEvents : public CEventsHeard<SOptionSeen> {
public:
    using SSeen = SOptionSeen;
    COptionEvents()
        : CEventsHeard({OptionsChannel::kOptionTransmitted, OptionsChannel::kOptionsUpdated, OptionsChannel::kRoundStart,
                        OptionsChannel::kFirstPartySessionIdReceived, OptionsChannel::kOptionReceived},
                       [](SSeen& s, u32 kind, uptr value) {
                           s.arg = kind;
                           // The value is read as an object pointer whatever its kind, so the
                           // events listed above have to carry an IObject or zero.
                           const auto* object = reinterpret_cast<const IObject*>(value);
                           if (object) s.type = object->GetTypeInfo()->Name();
                           if (const auto* o = PayloadAs<COptionsEvent>(kind, value)) {
                               s.user = o->m_userId.m_uId;
                               s.flag = o->m_bZeruzevuraIds != 0;
                               // Only the entries in use are copied; m_uCount is the number kept
                               // after reading, which can be lower than the number a message
                               // announced.
                               for (u32 i = 0; i < o->m_zeruzevuraIds.m_uCount; ++i)
                                   s.entries.push_back(o->m_zeruzevuraIds.m_aEntries[i]);
                               s.stamp = o->m_uTimeStamp;
                           }
                           if (const auto* f = PayloadAs<CFirstPartySessionIDAvailable>(kind, value))
                               s.text = f->m_szSessionId.c_str();
                           if (const auto* o = PayloadAs<COptionsEventData>(kind, value)) s.owner = o->m_uOnlinePlayerID;
                           if (const auto* v = PayloadAs<CEventDataVantaPowerChange>(kind, value)) s.vantaId = v->VantaPowerID;
                       }) {}
};

// The platform's duplication service as this test sees it: what it was told.
class CRecordedDuplication final : public IRegistered, public IFirstPartySessionDuplication {
public:
    void OnSessionPublished() override {}
    void OnSessionEnded() override {}
    void OnSessionIDAvailable() override {}
    // Calls are logged in order with the user pointer they were given, so a test can check both
    // the sequence and whose profile was passed.
    void SessionBegan(const SUserProfileEntry* user) override { calls.push_back({"began", user, ""}); }
    void SessionEnded(const SUserProfileEntry* user) override { calls.push_back({"ended", user, ""}); }
    void SessionIdReceived(const SUserProfileEntry* user, const char* id) override {
        // A null id is logged as an empty text, since a std::string cannot be built from a null
        // pointer.
        calls.push_back({"id", user, id ? id : ""});
    }
    struct SCall {
        std::string what;
        // Borrowed, and null when the registry does not know the user.
        const SUserProfileEntry* user;
        std::string id;
    };
    std::vector<SCall> calls;
};

// A user registry that knows the game's user.
class COneProfile final : public IUserProfileRegistry {
public:
    void Initialise(IAllocPool*) override {}
    void Update(f32) override {}
    void Shutdown() override {}
    bool IsInitialised() const override { return true; }
    // Knows kUser alone. Any other id gives null, which the duplication test uses by switching the
    // primary user to kUser + 1.
    const SUserProfileEntry* FindById(u32 user) const override { return user == kUser ? &entry : nullptr; }
    // Tests compare the address of this entry, not its contents.
    SUserProfileEntry entry;
};

// Adds the parts of the options stream to the multiplayer world. The parts are registered first,
// then wired together, and only then is the data controller started. Hosted and Joined bring up
// real sessions, while the Post helpers feed single events to the parts without needing a session
// change.
class OptionsStream : public MultiplayerWorld {
protected:
    void SetUp() override {
        MultiplayerWorld::SetUp();
        // A fatal failure in the base set-up only leaves that function, so it has to be checked
        // here before anything is built on a world that did not come up.
        if (HasFatalFailure()) return;
        data = Register<OptionsDataController>(OptionsDataController::kKey, false);
        collector = Register<OptionsCollector>(OptionsCollector::kKey, true);
        transmitter = Register<OptionsTransmitter>(OptionsTransmitter::kKey, false);
        receiver = Register<OptionsReceiver>(OptionsReceiver::kKey, false);
        model = Register<OptionsModel>(OptionsModel::kKey, false);
        // Registered under the real service's key, so the calls that SessionDuplication makes end
        // up in this recorder.
        duplication = Register<CRecordedDuplication>(CFirstPartySessionDuplication::kKey, true);
        mirror = Register<SessionDuplication>(SessionDuplication::kKey, false);
        // The registry holds the address of a fixture member, so TearDown has to clear it before
        // the fixture is destroyed.
        UserProfileRegistry::Set(&profiles);
        collector->Initialise(nullptr);
        model->Initialise(nullptr);
        // Wire returns how many channels it could connect. It has to run after the registrations
        // above, as it counts channels whose parts are present.
        ASSERT_EQ(MultiplayerDataChannels::Wire(), 1u) << "only the options stream has its parts";
        data->Start();
    }
    void TearDown() override {
        // The channel is taken apart before the base class ends the world that its parts work
        // with.
        MultiplayerDataChannels::Unwire();
        UserProfileRegistry::Set(nullptr);
        MultiplayerWorld::TearDown();
    }

    // Hosts a session from the game and waits until it ticks and lists one peer with a connection,
    // which is the game itself. It uses fatal assertions, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE; otherwise a test would carry on without a session.
    void Hosted() {
        controller->Activate();
        ASSERT_TRUE(controller->StartSession(Request(), kUser, Size(10), kKey));
        ASSERT_TRUE(StepUntil([&] { return Game() && Game()->GetState() == ESESSIONSTATE_TICKING; }));
        ASSERT_TRUE(StepUntil([&] { return Game()->GetPeers().Count() == 1 && Game()->GetPeers()[0].m_connection; }));
    }
    // The other device joins the hosted session; the game has heard it.
    CDevice& Joined() {
        // EXPECT is used here since the fatal ASSERT macros need a function that returns void. The
        // wait also asks for the model to know the new user, because an option whose owner has not
        // joined is dropped.
        CDevice& other = Add("Bo", kOtherId);
        EXPECT_TRUE(other.Start(Game()->GetSessionInfo(), 4, 0));
        EXPECT_TRUE(StepUntil([&] {
            return other.handler().GetState() == ESESSIONSTATE_TICKING && Game()->GetPeers().Count() == 2 &&
                   model->FindUser(kOtherId);
        }));
        return other;
    }
    // Sends raw payloads from the other device to the game.
    void FromOther(CDevice& other, u32 id, const BE& bytes) {
        // The game is looked up among the peers as the other device sees them, so the message
        // takes the session's normal path to the game.
        SSessionPlayer game;
        ASSERT_TRUE(SessionPlayers::FindByUserId(other.handler().GetPeers(), game, CCorventUserID(kOnlineId)));
        SRaw raw(bytes.b);
        // The message refers to raw by pointer, so raw has to live until SendToPeer has returned.
        CSessionUserMessage message(id, &raw);
        ASSERT_TRUE(other.controller->SendToPeer(&other.key, message, game, true));
    }
    // The user messages the other device received from the game.
    std::vector<CSessionEvents::SSeen> ToOther(u32 id) const {
        // Covers what was heard since the last events.Clear(), in the order heard. Tests that
        // count messages therefore clear the record first.
        std::vector<CSessionEvents::SSeen> out;
        for (const auto& s : events.From(kOnlineId))
            if (s.messageId == id) out.push_back(s);
        return out;
    }
    // Posts a state change without touching the session itself, so tests can go through any pair
    // of states. The payload is a local, and the callers check results right after posting, so
    // both rely on the event being handled within Post.
    void PostState(u32 from, u32 to) {
        CEventDataSessionStateChange change;
        change.m_oldState = from;
        change.m_newState = to;
        EventManager::Instance().Post(CEventName(SessionEvents::kStateUpdate), SEventArg::Payload(&change));
    }
    // Taken by reference so that the option keeps its own class; a copy as the base class would
    // lose the kind and the fields that come with it.
    void PostOption(COptionsEventData& option) {
        EventManager::Instance().Post(CEventName(OptionsChannel::kOptionChanged), SEventArg::Payload(&option));
    }
    void PostIds(std::initializer_list<SZeruzevuraId> entries) {
        CZeruzevuraIDsGeneratedEvent ids;
        for (const auto& e : entries) ids.m_zeruzevuraIds.Append(e);
        EventManager::Instance().Post(CEventName(OptionsChannel::kZeruzevuraIdsGenerated), SEventArg::Payload(&ids));
    }
    // The value becomes the entry's skill, which is the first field of an entry on the wire, ahead
    // of name and id.
    static SZeruzevuraId Entry(u64 id, f32 value, const char* name) {
        SZeruzevuraId e;
        e.m_userId = CCorventUserID(id);
        e.m_fSkill = value;
        e.m_szName.Assign(name);
        return e;
    }

    OptionsDataController* data = nullptr;
    OptionsCollector* collector = nullptr;
    OptionsTransmitter* transmitter = nullptr;
    OptionsReceiver* receiver = nullptr;
    OptionsModel* model = nullptr;
    CRecordedDuplication* duplication = nullptr;
    SessionDuplication* mirror = nullptr;
    COneProfile profiles;
};

// All the state is set up before anyone joins, so whatever the joiner receives has to come from
// what the collector kept and not from the original posts.
TEST_F(OptionsStream, TheHostSendsAJoinerItsSnapshotSessionIdRoundStartAndStoredOptionsByteExact) {
    ASSERT_NO_FATAL_FAILURE(Hosted());
    // The second entry has a negative skill and an empty name, so the byte comparison also covers
    // the sign bit and a string of length zero.
    PostIds({Entry(0x1122334455667788ull, 0.5f, "Ada"), Entry(7, -2.0f, "")});
    ASSERT_TRUE(collector->HasZeruzevuraIds());
    CEventDataVantaPowerChange vanta = Vanta(kOnlineId, 0x0A0B0C0D);
    PostOption(vanta);
    CFirstPartySessionIDGenerated generated;
    generated.m_id.Assign("FP-1");
    EventManager::Instance().Post(CEventName(OptionsChannel::kIdentifierGenerated), SEventArg::Payload(&generated));

    const auto* own = model->FindUserOption<CEventDataVantaPowerChange>(kOnlineId);
    ASSERT_NE(own, nullptr) << "a local change names its player into the model";
    EXPECT_EQ(own->VantaPowerID, 0x0A0B0C0Du);

    events.Clear();
    CDevice& other = Joined();
    // Message 203 is not part of the wait since the order check at the end expects it ahead of
    // 202. The extra steps give surplus messages time to arrive, so that the exact counts below
    // mean something.
    ASSERT_TRUE(StepUntil([&] { return !ToOther(202).empty() && !ToOther(205).empty() && !ToOther(200).empty(); }));
    Steps(10);

    // After the header come a flag byte, the entry count, the entries as skill, name and id, and
    // last the time stamp. Here that is 12 + 1 + 4 + 19 + 16 + 4 = 56 bytes. The stamp is asked of
    // the collector because it is not a fixed number.
    const std::vector<u8> snapshot = BE::Base(kOnlineId)
                                         .u8_(1)
                                         .u32_(2)
                                         .f32_(0.5f)
                                         .str("Ada")
                                         .u64_(0x1122334455667788ull)
                                         .f32_(-2.0f)
                                         .str("")
                                         .u64_(7)
                                         .u32_(collector->GetTimeStamp())
                                         .b;
    // The snapshot may reach the joiner more than once, so its number is left open, but every copy
    // has to be identical.
    for (const auto& s : ToOther(200)) EXPECT_EQ(s.payload, snapshot);
    const auto ids = ToOther(203);
    ASSERT_EQ(ids.size(), 1u) << "only a joiner is sent the session id, and only by the host";
    EXPECT_EQ(ids[0].payload, BE::Base(kOnlineId).str("FP-1").b);
    const auto starts = ToOther(202);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].payload, BE::Base(kOnlineId).b);
    // An option is its kind, its owner and then its own fields: 12 + 4 + 8 + 4 = 28 bytes here. As
    // with the snapshot, the number of copies is left open.
    for (const auto& s : ToOther(205))
        EXPECT_EQ(s.payload, BE::Base(kOnlineId)
                                 .u32_(Kind("CEventDataVantaPowerChange"))
                                 .u64_(kOnlineId)
                                 .u32_(0x0A0B0C0D)
                                 .b);

    // In the order the joiner's state went out: snapshot, id, round start,
    // then the options.
    std::vector<u32> order;
    // Only the two messages that are sent exactly once are compared, as their order is
    // unambiguous.
    for (const auto& s : events.From(kOnlineId))
        if (s.messageId == 203 || s.messageId == 202) order.push_back(s.messageId);
    EXPECT_EQ(order, (std::vector<u32>{203, 202}));
    (void)other;
}

// The other device sends hand-built messages, and the test follows each one to the event it
// raises, then to the model or the duplication. Posting and storing are separate steps: an option
// can be reported as received and still not be kept.
TEST_F(OptionsStream, PeersMessagesArePostedAndTheirOptionsReachTheModelUnderTheirOwner) {
    ASSERT_NO_FATAL_FAILURE(Hosted());
    CDevice& other = Joined();
    // What the host sent the joiner is over before the test listens: every
    // device here posts to the one event manager, so the game's controller
    // also hears the messages that the other device received.
    Steps(20);
    COptionEvents heard;
    // Hosting and joining already caused calls, which would otherwise mix with those made by the
    // messages below.
    duplication->calls.clear();

    // A snapshot that announces 12 entries: the first 9 are kept, the rest
    // read past, so the time stamp after them still arrives. The message
    // names another sender than the session does.
    BE twelve = BE::Base(0x99).u8_(1).u32_(12);
    // Entry i carries skill i, name "z" and i, and id 100 + i, so the last one kept, index 8, has
    // to show 8.0, "z8" and 108.
    for (u32 i = 0; i < 12; ++i) twelve.f32_(f32(i)).str("z" + std::to_string(i)).u64_(100 + i);
    // Shows whether the surplus entries were consumed. A reader that stopped after nine would take
    // the tenth entry's skill, 9.0f or 0x41100000, for the stamp.
    twelve.u32_(0xDEADBEEF);
    FromOther(other, 200, twelve);
    FromOther(other, 202, BE::Base(kOtherId));
    FromOther(other, 203, BE::Base(kOtherId).str("FP-OTHER"));
    FromOther(other, 205, BE::Base(kOtherId).u32_(Kind("CEventDataVantaPowerChange")).u64_(kOtherId).u32_(42));
    // An owner who never joined, an unknown kind and a one-shot kind.
    FromOther(other, 205, BE::Base(kOtherId).u32_(Kind("CEventDataVantaPowerChange")).u64_(0x777).u32_(5));
    // The body ends after the owner, as there is no class whose fields could follow.
    FromOther(other, 205, BE::Base(kOtherId).u32_(Kind("CNoSuchOption")).u64_(kOtherId));
    FromOther(other, 205,
              BE::Base(kOtherId).u32_(Kind("CEventDataRivalsPairList")).u64_(kOtherId).u64_(3).u32_(1).u64_(kOtherId));
    // Four options were sent and three are reported, since the unknown kind raises no event. The
    // option of the absent owner does count, because it is posted even though the model then drops
    // it. The one-shot was sent last, so reaching three means the others have been dealt with.
    ASSERT_TRUE(StepUntil([&] { return heard.Count(OptionsChannel::kOptionReceived) == 3; }));
    Steps(10);

    // The game's own snapshots are posted too as it sends them (every
    // device here posts its session states to the one event manager).
    std::vector<COptionEvents::SSeen> updated;
    // Filtered by sender so that the single snapshot from the other device can be counted exactly.
    for (const auto& s : heard.Of(OptionsChannel::kOptionsUpdated))
        if (s.user != kOnlineId) updated.push_back(s);
    ASSERT_EQ(updated.size(), 1u);
    EXPECT_EQ(updated[0].arg, 5u);
    EXPECT_EQ(updated[0].user, kOtherId) << "the sender as the session knows it";
    EXPECT_TRUE(updated[0].flag);
    ASSERT_EQ(updated[0].entries.size(), 9u);
    EXPECT_EQ(updated[0].entries[8].m_userId.m_uId, 108u);
    EXPECT_STREQ(updated[0].entries[8].m_szName.c_str(), "z8");
    EXPECT_EQ(updated[0].entries[8].m_fSkill, 8.0f);
    EXPECT_EQ(updated[0].stamp, 0xDEADBEEFu);
    ASSERT_EQ(heard.Count(OptionsChannel::kRoundStart), 1u);
    const auto id = heard.Of(OptionsChannel::kFirstPartySessionIdReceived);
    ASSERT_EQ(id.size(), 1u);
    EXPECT_EQ(id[0].text, "FP-OTHER");
    EXPECT_EQ(id[0].arg, 5u);

    const auto received = heard.Of(OptionsChannel::kOptionReceived);
    EXPECT_EQ(received[0].type, "CEventDataVantaPowerChange");
    EXPECT_EQ(received[0].arg, 4u);
    EXPECT_EQ(received[2].type, "CEventDataRivalsPairList") << "the unknown kind reported nothing";

    const auto* vanta = model->FindUserOption<CEventDataVantaPowerChange>(kOtherId);
    ASSERT_NE(vanta, nullptr);
    EXPECT_EQ(vanta->VantaPowerID, 42u);
    EXPECT_EQ(model->FindUserOption<CEventDataVantaPowerChange>(0x777), nullptr) << "not joined: dropped";
    EXPECT_EQ(model->FindUserOption<CEventDataRivalsPairList>(kOtherId), nullptr) << "one-shot: never stored";

    // The received id reached the first-party duplication for the game's user.
    std::vector<std::string> ids;
    // Session state changes are logged by the recorder as well, so only the id calls are picked
    // out.
    for (const auto& c : duplication->calls)
        if (c.what == "id") {
            ids.push_back(c.id);
            EXPECT_EQ(c.user, &profiles.entry);
        }
    EXPECT_EQ(ids, (std::vector<std::string>{"FP-OTHER"}));

    // The peer leaves: its options go with it.
    other.controller->LeaveSession(&other.key);
    ASSERT_TRUE(StepUntil([&] { return !model->FindUser(kOtherId); }));
    EXPECT_EQ(model->FindUserOption<CEventDataVantaPowerChange>(kOtherId), nullptr);
}

// Follows the number of transmitted events: 3 gives one, a second 3 still one, 4 gives two, and
// the same pair list posted twice gives four. The counts are read straight after each post, with
// no steps between.
TEST_F(OptionsStream, AnOptionThatDoesNotDifferIsNeitherStoredNorSentAndOneShotsAlwaysGo) {
    ASSERT_NO_FATAL_FAILURE(Hosted());
    COptionEvents heard;
    const u32 vantaKind = Kind("CEventDataVantaPowerChange");
    const u32 pairKind = Kind("CEventDataRivalsPairList");
    CEventDataVantaPowerChange first = Vanta(kOnlineId, 3), same = Vanta(kOnlineId, 3), changed = Vanta(kOnlineId, 4);
    PostOption(first);
    PostOption(same);
    EXPECT_EQ(heard.Count(OptionsChannel::kOptionTransmitted), 1u);
    PostOption(changed);
    ASSERT_EQ(heard.Count(OptionsChannel::kOptionTransmitted), 2u);
    EXPECT_EQ(heard.Of(OptionsChannel::kOptionTransmitted)[1].vantaId, 4u);
    EXPECT_EQ(heard.Of(OptionsChannel::kOptionTransmitted)[1].arg, 4u);
    // There is one stored option per kind, so the changed value replaced the first instead of
    // joining it.
    ASSERT_EQ(collector->GetOptions()->count(vantaKind), 1u);
    // The cast relies on the map's key, the hash of the class name, to tell which class the stored
    // object has.
    EXPECT_EQ(static_cast<const CEventDataVantaPowerChange*>(collector->GetOptions()->at(vantaKind).Get())->VantaPowerID,
              4u);

    CEventDataRivalsPairList pairs;
    pairs.m_uOnlinePlayerID = kOnlineId;
    PostOption(pairs);
    // The very same object again: a one-shot kind is not compared with anything, and neither
    // collector nor model keeps it.
    PostOption(pairs);
    EXPECT_EQ(heard.Count(OptionsChannel::kOptionTransmitted), 4u);
    EXPECT_EQ(collector->GetOptions()->count(pairKind), 0u);
    EXPECT_EQ(model->FindUserOption(pairKind, kOnlineId), nullptr);

    // With the transmitter off nothing goes, but the collector still keeps.
    transmitter->Deactivate();
    CEventDataVantaPowerChange later = Vanta(kOnlineId, 9);
    PostOption(later);
    EXPECT_EQ(heard.Count(OptionsChannel::kOptionTransmitted), 4u);
    EXPECT_EQ(static_cast<const CEventDataVantaPowerChange*>(collector->GetOptions()->at(vantaKind).Get())->VantaPowerID,
              9u);
}

// Feeds state changes to the collector and counts what it sends. In these cases the new state
// decides: 12 sends one snapshot and both stored options whether it follows 11 or 0, 20 clears the
// ids, and 15, 18 and 24 do neither.
TEST_F(OptionsStream, SessionStatesSendTheSnapshotAndEveryStoredOptionResetOrDoNothing) {
    ASSERT_NO_FATAL_FAILURE(Hosted());
    CEventDataVantaPowerChange vanta = Vanta(kOnlineId, 3);
    CEventDataSkillChange skill;
    skill.m_uOnlinePlayerID = kOnlineId;
    skill.PlayerSkill = 0.25f;
    PostOption(vanta);
    PostOption(skill);
    const struct {
        u32 from, to;
        size_t snapshots, options;
        bool reset;
    } cases[] = {
        {13, 15, 0, 0, false}, {11, 12, 1, 2, false}, {14, 20, 0, 0, true},
        {12, 18, 0, 0, false}, {19, 24, 0, 0, false}, {0, 12, 1, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        // Posted anew for every case because the reset in the third one empties the ids. It comes
        // before the listener is created, so only the state change is counted.
        PostIds({Entry(5, 1.0f, "z")});
        COptionEvents heard;
        PostState(c.from, c.to);
        EXPECT_EQ(collector->GetSessionState(), c.to);
        EXPECT_EQ(heard.Count(OptionsChannel::kOptionsUpdated), c.snapshots);
        EXPECT_EQ(heard.Count(OptionsChannel::kOptionTransmitted), c.options);
        EXPECT_EQ(collector->HasZeruzevuraIds(), !c.reset);
        EXPECT_EQ(collector->GetZeruzevuraIds().m_uCount, c.reset ? 0u : 1u);
        // Both options are still there after the reset, which is why the last case can send two
        // again.
        EXPECT_EQ(collector->GetOptions()->size(), 2u) << "a reset keeps the options";
        if (c.snapshots) {
            const auto s = heard.Of(OptionsChannel::kOptionsUpdated)[0];
            EXPECT_EQ(s.user, kOnlineId);
            EXPECT_TRUE(s.flag);
            EXPECT_EQ(s.entries.size(), 1u);
        }
    }
}

// Calls the transmitter directly, so the result shows what it did with one report: 1 when it acted
// on it, 0 when it passed it over.
TEST_F(OptionsStream, AJoinReportForTheLocalPlayerSendsNothingAndOneForAPeerSendsItsState) {
    ASSERT_NO_FATAL_FAILURE(Hosted());
    CDevice& other = Joined();
    SSessionPlayer local, peer;
    ASSERT_TRUE(controller->GetLocalPlayer(kKey, local));
    ASSERT_TRUE(controller->FindPlayerByUserId(peer, CCorventUserID(kOtherId), kKey));
    CMultiplayerEventDataPlayer self, joiner, stranger;
    self.m_tPlayer = local;
    joiner.m_tPlayer = peer;
    // Only an id is set, and nobody in the session has it, so there is no peer to send to.
    stranger.m_tPlayer.m_userId = CCorventUserID(0x4242);
    const OptionsChannel::SReport joined{OptionsChannel::kPlayerJoined, kKey};
    EXPECT_EQ(transmitter->OnData(collector, joined, &self), 0u);
    EXPECT_EQ(transmitter->OnData(collector, joined, &stranger), 0u);
    EXPECT_EQ(transmitter->OnData(collector, joined, &joiner), 1u);
    // The payload is the same as in the call before; the report's code alone makes the difference.
    EXPECT_EQ(transmitter->OnData(collector, {OptionsChannel::kDataReceived, kKey}, &joiner), 0u);
    transmitter->Deactivate();
    EXPECT_EQ(transmitter->OnData(collector, joined, &joiner), 0u) << "inactive";
    (void)other;
}

TEST_F(OptionsStream, TheRoundStartIsPostedAndSentToEveryPeer) {
    ASSERT_NO_FATAL_FAILURE(Hosted());
    Joined();
    COptionEvents heard;
    // Joining brings round starts of its own, so the earlier record is dropped before this one is
    // counted.
    events.Clear();
    CRoundStartEvent start;
    const OptionsChannel::SReport send{OptionsChannel::kDataToSend, kKey};
    EXPECT_EQ(transmitter->OnData(collector, send, &start), 1u);
    // Read before any further step: the event is raised on the sending side at once, without
    // waiting for the message to travel.
    EXPECT_EQ(heard.Count(OptionsChannel::kRoundStart), 1u);
    ASSERT_TRUE(StepUntil([&] { return ToOther(202).size() == 1; }));
    EXPECT_EQ(ToOther(202)[0].payload, BE::Base(kOnlineId).b);
    // The receiver ignores what is to be sent; the transmitter what arrived.
    EXPECT_EQ(receiver->OnData(collector, send, &start), 0u);
    // Sending and receiving are split by the report's code, so with both parts listening to one
    // collector, each report is taken up by just one of them.
    EXPECT_EQ(transmitter->OnData(collector, {OptionsChannel::kDataReceived, kKey}, &start), 0u);
}

// ---- the data controller and the collector's registration

TEST_F(OptionsStream, TheDataControllerKeepsEightCollectorsAndSixteenListenersInOrder) {
    // A hub of its own instead of the fixture's, which already holds a collector and listeners and
    // would reach the limits sooner.
    OptionsDataController hub;
    std::vector<std::unique_ptr<OptionsCollector>> many(9);
    for (auto& c : many) c = std::make_unique<OptionsCollector>();
    for (u32 i = 0; i < 8; ++i) EXPECT_TRUE(hub.AddCollector(i, many[i].get()));
    EXPECT_FALSE(hub.AddCollector(8, many[8].get())) << "a ninth";
    OptionsDataController second;
    // What has to be unique is the pair of key and collector, not the collector alone.
    EXPECT_TRUE(second.AddCollector(1, many[0].get()));
    EXPECT_FALSE(second.AddCollector(1, many[0].get())) << "the same pair";
    EXPECT_TRUE(second.AddCollector(2, many[0].get())) << "the same collector under a second key";

    // The count is compared with its earlier value, which shows that the refused removal did not
    // reset the collector.
    const u32 resets = many[8]->GetResetCount();
    EXPECT_FALSE(hub.RemoveCollector(8, many[8].get()));
    EXPECT_EQ(many[8]->GetResetCount(), resets) << "nothing is called on a collector not held";
    // Activated first, so that finding it inactive afterwards proves that the removal switched it
    // off.
    many[3]->Activate();
    EXPECT_TRUE(hub.RemoveCollector(3, many[3].get()));
    EXPECT_EQ(many[3]->GetState(), CDataChannelPart::kInactive);
    EXPECT_EQ(many[3]->GetResetCount(), 1u);
    EXPECT_EQ(hub.GetCollectorCount(), 7u);

    // The listeners write their ids to one shared log, so the log shows both who was called and in
    // which order. It is held by reference and has to outlive them.
    struct SListener final : IOptionsListener {
        SListener(std::vector<int>& log, int id) : log(log), id(id) {}
        u32 OnData(OptionsCollector*, const OptionsChannel::SReport& r, IObject*) override {
            log.push_back(id);
            EXPECT_EQ(r.m_uSessionKey, OptionsChannel::kSessionKey) << "whatever key the collector has";
            return 1;
        }
        void Activate() override {}
        void Deactivate() override {}
        std::vector<int>& log;
        int id;
    };
    std::vector<int> log;
    // With no listeners, a report is simply lost; it is not kept for those added later.
    hub.Report(many[0].get(), OptionsChannel::kCleared, nullptr);
    EXPECT_TRUE(log.empty());
    std::vector<std::unique_ptr<SListener>> listeners;
    for (int i = 0; i < 17; ++i) listeners.push_back(std::make_unique<SListener>(log, i));
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(hub.AddListener(listeners[i].get()));
    EXPECT_FALSE(hub.AddListener(listeners[16].get()));
    EXPECT_FALSE(hub.AddListener(listeners[0].get()));
    // Taking one out of the middle checks that the rest keep their order: the next report has to
    // log 0 and then 2 to 15, fifteen ids in all.
    EXPECT_TRUE(hub.RemoveListener(listeners[1].get()));
    EXPECT_FALSE(hub.RemoveListener(listeners[1].get()));
    hub.Report(many[0].get(), OptionsChannel::kCleared, nullptr);
    std::vector<int> expected{0};
    for (int i = 2; i < 16; ++i) expected.push_back(i);
    EXPECT_EQ(log, expected);

    // A collector reports through the controller it was added to.
    log.clear();
    // Reset is called on the collector itself, yet the hub's listeners hear of it just as they do
    // of a direct Report.
    many[5]->Reset();
    EXPECT_EQ(log, expected);
    hub.ClearListeners();
    log.clear();
    many[5]->Reset();
    EXPECT_TRUE(log.empty());
}

// The same join event is posted three times: after the collector was added to the hub, after a
// Deactivate and after an Activate. One logged code at the end means that being added does not
// activate a collector and that missed joins are not made up for later.
TEST_F(OptionsStream, APlayerJoinReachesTheListenersOnlyWhileTheCollectorIsActive) {
    OptionsDataController hub;
    OptionsCollector lone;
    struct SCodes final : IOptionsListener {
        u32 OnData(OptionsCollector*, const OptionsChannel::SReport& r, IObject* p) override {
            codes.push_back(r.m_uCode);
            // The report hands over a bare object, so it is put back into the form of an event
            // payload to let PayloadAs check its class before it is read.
            if (const auto* player = PayloadAs<CMultiplayerEventDataPlayer>(kEventArgPayload, uptr(p)))
                ids.push_back(player->GetPlayerID());
            return 1;
        }
        void Activate() override {}
        void Deactivate() override {}
        std::vector<u32> codes;
        std::vector<u64> ids;
    } listener;
    ASSERT_TRUE(hub.AddCollector(kKey, &lone));
    ASSERT_TRUE(hub.AddListener(&listener));
    CMultiplayerEventDataPlayer player;
    player.m_tPlayer.m_userId = CCorventUserID(kOtherId);
    const auto post = [&] {
        EventManager::Instance().Post(CEventName(OptionsChannel::kPlayerJoin), SEventArg::Payload(&player));
    };
    post();
    lone.Deactivate();
    post();
    EXPECT_TRUE(listener.codes.empty()) << "constructed, then deactivated";
    lone.Activate();
    post();
    EXPECT_EQ(listener.codes, (std::vector<u32>{OptionsChannel::kPlayerJoined}));
    EXPECT_EQ(listener.ids, (std::vector<u64>{kOtherId}));
}

// Attach registers the ids in turn and stops at the first one taken. Detach tries all four and
// returns true only if each was present, so false does not mean that handlers were left behind.
TEST_F(OptionsStream, TheCollectorTakesItsFourMessagesOnceAndGivesThemBack) {
    CSessionMessageHandlers session(16);
    OptionsCollector lone;
    EXPECT_TRUE(lone.Attach(session));
    EXPECT_EQ(session.Count(), 4u);
    for (u32 id : {200u, 202u, 203u, 205u}) EXPECT_NE(session.Find(id), nullptr) << id;
    OptionsCollector second;
    EXPECT_FALSE(second.Attach(session)) << "the first id is taken";
    EXPECT_EQ(session.Count(), 4u) << "it stopped at the first";
    EXPECT_TRUE(lone.Detach(session));
    EXPECT_EQ(session.Count(), 0u);
    EXPECT_FALSE(lone.Detach(session)) << "none was there";
    ASSERT_TRUE(lone.Attach(session));
    // Takes one handler away behind the collector's back, so that Detach meets a gap among its
    // four ids.
    ASSERT_TRUE(session.Unregister(203));
    EXPECT_FALSE(lone.Detach(session)) << "one of the four was missing";
    EXPECT_EQ(session.Count(), 0u) << "the others are removed all the same";
}

// ---- the first-party session id, its duplication and the event log

TEST_F(OptionsStream, TheFirstPartySessionIdGoesToEveryPeerAndIsKeptForLaterJoiners) {
    ASSERT_NO_FATAL_FAILURE(Hosted());
    Joined();
    // Lets the messages of the join itself pass, so that the single 203 counted below is the one
    // caused by the new id.
    Steps(20);
    events.Clear();
    CFirstPartySessionIDGenerated generated;
    const std::string longId(600, 'q');
    generated.m_id.Assign(longId.c_str());
    EventManager::Instance().Post(CEventName(OptionsChannel::kIdentifierGenerated), SEventArg::Payload(&generated));
    // The 600 characters are cut when the collector stores them, and the cut text is also what is
    // sent: its length prefix is 511, bytes 00 00 01 FF.
    const std::string kept(511, 'q');
    EXPECT_EQ(collector->GetFirstPartySessionId().m_szSessionId.c_str(), kept) << "511 characters at most";
    ASSERT_TRUE(StepUntil([&] { return ToOther(203).size() == 1; }));
    EXPECT_EQ(ToOther(203)[0].payload, BE::Base(kOnlineId).str(kept).b);
    // Another payload class under the event changes nothing.
    CRoundStartEvent wrong;
    EventManager::Instance().Post(CEventName(OptionsChannel::kIdentifierGenerated), SEventArg::Payload(&wrong));
    // Time for a wrongly sent message to arrive before the count is checked again.
    Steps(10);
    EXPECT_EQ(ToOther(203).size(), 1u);
}

// Needs no session, as the states are posted directly. The old state is 1 in every case, so only
// the new one can explain the calls. State 13 shows the order that matters: the previous session
// is ended before the next one begins.
TEST_F(OptionsStream, TheSessionDuplicationFollowsTheSessionStatesForTheCurrentUser) {
    const struct {
        u32 state;
        std::vector<std::string> calls;
    } cases[] = {
        {2, {"began"}}, {13, {"ended", "began"}}, {23, {"ended"}}, {12, {}}, {0, {}}, {22, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        duplication->calls.clear();
        PostState(1, c.state);
        std::vector<std::string> made;
        for (const auto& call : duplication->calls) {
            made.push_back(call.what);
            EXPECT_EQ(call.user, &profiles.entry);
        }
        EXPECT_EQ(made, c.calls);
    }
    duplication->calls.clear();
    // An object of another class under the state event; the handler has to check the class before
    // it reads any states from it.
    CEventDataSessionPeerAction other;
    EventManager::Instance().Post(CEventName(SessionEvents::kStateUpdate), SEventArg::Payload(&other));
    CRoundStartEvent notAnId;
    EventManager::Instance().Post(CEventName(SessionDuplication::kIdReceived), SEventArg::Payload(&notAnId));
    EXPECT_TRUE(duplication->calls.empty()) << "payloads of other classes are ignored";
    CFirstPartySessionIDAvailable id;
    id.m_szSessionId.Assign("FP-9");
    EventManager::Instance().Post(CEventName(SessionDuplication::kIdReceived), SEventArg::Payload(&id));
    ASSERT_EQ(duplication->calls.size(), 1u);
    EXPECT_EQ(duplication->calls[0].what, "id");
    EXPECT_EQ(duplication->calls[0].id, "FP-9");
    // A user the profile registry does not know is passed as none.
    CPlayerServices::Get().SetPrimaryUser(kUser + 1);
    duplication->calls.clear();
    PostState(1, 2);
    ASSERT_EQ(duplication->calls.size(), 1u);
    EXPECT_EQ(duplication->calls[0].user, nullptr);
}

// Checks the id text first with a real session and then with chosen bytes posted as an established
// session. The dispatcher holds the text, and the logger only writes to it while it is subscribed.
TEST_F(OptionsStream, TheEventLogTakesTheEstablishedSessionsIdAsBase64OfItsBytes) {
    auto* log = Register<CEventLogDispatcher>(CEventLogDispatcher::kKey, true);
    auto* logger = Register<EventLoggerMultiplayer>(EventLoggerMultiplayer::kKey, false);
    logger->Initialise(nullptr);
    ASSERT_TRUE(logger->IsSubscribed());
    EXPECT_EQ(log->GetMultiplayerSessionId(), "");

    // The hosted session's own id, as the controller spells it.
    ASSERT_NO_FATAL_FAILURE(Hosted());
    CFixedString<16> text;
    ASSERT_TRUE(controller->GetSessionIdText(text, kKey));
    EXPECT_EQ(log->GetMultiplayerSessionId(), text.c_str());
    // Eight bytes are 64 bits, which need eleven base64 characters of six bits each, and one "="
    // fills up the last group of four.
    EXPECT_EQ(log->GetMultiplayerSessionId().size(), 12u);

    const auto establish = [&](std::initializer_list<u8> bytes) {
        // Zero-filled, so a shorter list would leave the later bytes at zero; the copy has no
        // bound of its own, so a list may hold at most eight.
        u8 raw[8] = {};
        std::copy(bytes.begin(), bytes.end(), raw);
        CEventDataSessionProperties properties;
        properties.m_sessionId = lkSecurityId(raw);
        EventManager::Instance().Post(CEventName(SessionEvents::kEstablished), SEventArg::Payload(&properties));
    };
    // The bytes are encoded in memory order. 8, 7, 6 are the bits 000010 000000 011100 000110 and
    // give "CAcG". In the last case the final two bytes FF FF leave four bits, which are padded to
    // 111100 and give the "8" before the "=".
    const struct {
        std::initializer_list<u8> bytes;  // first byte lowest
        const char* text;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, "AAAAAAAAAAA="},
        {{1, 0, 0, 0, 0, 0, 0, 0}, "AQAAAAAAAAA="},
        {{8, 7, 6, 5, 4, 3, 2, 1}, "CAcGBQQDAgE="},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "//////////8="},
    };
    for (const auto& c : cases) {
        establish(c.bytes);
        EXPECT_EQ(log->GetMultiplayerSessionId(), c.text);
    }
    // Without data, or with another class, the text stays.
    EventManager::Instance().Post(CEventName(SessionEvents::kEstablished), SEventArg{});
    CRoundStartEvent wrong;
    EventManager::Instance().Post(CEventName(SessionEvents::kEstablished), SEventArg::Payload(&wrong));
    EXPECT_EQ(log->GetMultiplayerSessionId(), "//////////8=");
    // After the feature's shutdown an established session changes nothing.
    logger->Shutdown();
    EXPECT_FALSE(logger->IsSubscribed());
    // While subscribed, these bytes gave "AQAAAAAAAAA=", so an unchanged text shows that the event
    // no longer gets through.
    establish({1, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(log->GetMultiplayerSessionId(), "//////////8=");
    // The dispatcher keeps at most 13 characters of whatever it is given.
    log->SetMultiplayerSessionId("0123456789ABCDEF");
    EXPECT_EQ(log->GetMultiplayerSessionId(), "0123456789ABC");
    // Null is accepted and clears the text.
    log->SetMultiplayerSessionId(nullptr);
    EXPECT_EQ(log->GetMultiplayerSessionId(), "");
}

}  // namespace
