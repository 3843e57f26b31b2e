// The real-time sample stream between real sessions on the loopback
// interface: the game hosts, other devices join; the game's local samples go
// out as message 1 to every peer, byte for byte, at most every 0.1 s and only
// when they changed; the peers' samples of the current round land in the
// totem, which lists the session's players in its own order.
#include "tests/mpcontrol/multiplayer_world.h"

#include "game/payload/track_payloads.h"
#include "app/session_model_providers.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/zeruzevura_gameponents.h"
#include "multiplayer/options_model.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/score_state.h"
#include "game/rules/score/song_samples.h"
#include "game/rules/score/stats_payloads.h"
#include "game/session/game_time.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "multiplayer/matchmaking/match_agent_states.h"
#include "multiplayer/real_time_channel.h"
#include "multiplayer/real_time_standings.h"
#include "multiplayer/session/session_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace mpcontrol;
namespace Names = multiplayer::MatchAgentStates::Names;

constexpr u64 kBo = 0x0000000C00000002ull;
constexpr u64 kCy = 0x0000000C00000003ull;

// Message 1 as it arrives at any device: its sender and the bytes of the
// session message after the SDK's marker bit (header, then the payload).
class CSampleWire {
public:
    // A copy of one arrival. The bytes are held here by value, so they can be compared long after
    // the SDK's buffer has moved on.
    struct SSeen {
        u64 sender = 0;
        Bytes bytes;
    };
    // The subscription lasts as long as the object. The destructor builds the same delegate,
    // object and method, to take it off again, so the object must stay at one address between the
    // two.
    CSampleWire() {
        EventManager::Instance().Subscribe(SessionEvents::kUserMessage, EventDelegate(this, &CSampleWire::On));
    }
    ~CSampleWire() {
        EventManager::Instance().Unsubscribe(SessionEvents::kUserMessage, EventDelegate(this, &CSampleWire::On));
    }
    // Gives the arrivals from one sender in the order they came. One broadcast is recorded once
    // per receiving device, because the devices share this process: a sample from the game with
    // two peers gives two entries.
    std::vector<SSeen> From(u64 sender) const {
        std::vector<SSeen> out;
        for (const SSeen& s : seen)
            if (s.sender == sender) out.push_back(s);
        return out;
    }
    std::vector<SSeen> seen;

private:
    void On(u32, u32 kind, u32, uptr value) {
        const auto* u = PayloadAs<CEventDataSessionUserMessage>(kind, value);
        // Other session messages come through the same event, so anything that is not message 1,
        // or that lacks a reader or a sender, is passed over before the buffer is touched.
        if (!u || u->GetMessageId() != 1 || !u->GetReader() || !u->GetSender()) return;
        const lkReference<lkBitBuffer>& bits = u->GetReader()->GetBuffer();
        if (!bits) return;
        // The buffer belongs to the message's reader and is not copied, so the position found here
        // is put back after the read. Otherwise whoever reads the same message afterwards would
        // start at its end.
        const u32 at = bits->getReadPosition();
        SSeen s;
        s.sender = u->GetSender()->m_userId.m_uId;
        // Bit 0 is skipped, so every byte below is read one bit off the buffer's own byte
        // boundaries. Reading goes on only while eight whole bits are left, and a shorter tail is
        // not recorded.
        bits->setReadPosition(1);
        u8 byte = 0;
        while (bits->getReadPosition() + 8 <= bits->getBitSize() && bits->readBits(&byte, 8)) s.bytes.push_back(byte);
        bits->setReadPosition(at);
        seen.push_back(s);
    }
};

// A song session's sample source: the local user's guitar player in slot 0.
class CSource final : public CRealTimeSampleBase {
public:
    CSource() {
        m_uPlayerCount = 1;
        // The slot carries the guitar role as a bit mask, not as the role number, and the slot is
        // marked active on its own. The collector wants both before it takes a sample, and the
        // sampling test below changes them one at a time.
        m_aPlayers[0] = {1u << kRoleGuitar, kUser, 0};
        m_abActive[0] = true;
    }
    // The round reset carries a delegate to this method instead of a pointer to the source. What
    // it returns is the live object, so later calls to Set are seen without another reset.
    const IObject* Get() { return this; }
    // The first index of the value table is the kind of value and the second the player slot. Only
    // slot 0 is filled, in the argument order that RealTimeSamples::Make also takes, so both can
    // be written with the same numbers.
    void Set(f32 clock, u32 score, u32 streak, u32 hit, u32 result, bool flag) {
        m_fClock = clock;
        m_auValues[0][0] = score;
        m_auValues[1][0] = streak;
        m_auValues[2][0] = hit;
        m_auValues[3][0] = result;
        m_abFlags[0] = flag;
    }
};

// The stopwatch's clock, moved by the test.
class CStopwatchTicks final : public ITickSource {
public:
    u64 GetTicks() override { return now; }
    // A thousand ticks a second make one tick a millisecond, so Advance(150) is 0.15 s. Time
    // stands still between calls, which lets the tests stand exactly on the 0.1 s limit.
    u64 GetTicksPerSecond() override { return 1000; }
    void Advance(u32 ms) { now += ms; }
    u64 now = 1000;
};

// A round is known on the wire by the hash of its name. The numeric round id is a separate value,
// and RoundReset below uses 3 for it whatever the song.
u32 Crc(const char* name) { return HashName(name).Value(); }

// The message 1 of a sample, as the session layer carries it: every value
// most significant byte first.
Bytes SampleWire(u64 sender, u32 round, const SRealTimeSample& s) {
    Bytes b;
    // Writes the low bytes of v starting with the highest of them: put(1, 4) appends 00 00 00 01.
    // The result therefore does not depend on the byte order of the machine that runs the test.
    auto put = [&](u64 v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) b.push_back(u8(v >> (8 * i)));
    };
    // Copies the float's bit pattern. A cast would convert the value instead, turning 12.5 into
    // the integer 12.
    auto bits = [](f32 f) {
        u32 u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    put(CSessionBitMessage::kVersion, 4);
    put(1, 4);
    put(sender, 8);
    put(round, 4);
    // The entries' fields go out one by one, not as a memory copy of the structure, so padding
    // cannot enter the expected bytes. With two entries the payload is 8 + 4 + 2 * 12 + 1 = 37
    // bytes, after a header of 8.
    for (const SRealTimeSampleEntry& e : s.m_aEntries) {
        put(bits(e.m_fValue), 4);
        put(e.m_uFirst, 4);
        put(e.m_uSecond, 4);
    }
    put(s.m_uFlags, 1);
    return b;
}

// Puts the whole real-time chain into the multiplayer world: the collector asks the source for
// samples, the transmitter sends them to the peers, and the totem keeps the latest sample of each
// player. The tests drive it by posting a round reset, moving the stopwatch and calling Sample or
// Update, then stepping the world until the messages have arrived. The stopwatch and the source
// are members of the fixture because the transmitter and the collector keep referring to them
// after the call that handed them over.
class RealTimeChannel : public MultiplayerWorld {
protected:
    void SetUp() override {
        MultiplayerWorld::SetUp();
        // A fatal failure in the base SetUp returns from that function only. Without this check
        // the registrations below would run on a world that is half set up.
        if (HasFatalFailure()) return;
        data = Register<RealTimeDataController>(RealTimeDataController::kKey, false);
        collector = Register<RealTimeSampleCollector>(RealTimeSampleCollector::kKey, true);
        transmitter = Register<RealTimeSampleTransmitter>(RealTimeSampleTransmitter::kKey, false);
        totem = Register<RealTimeTotem>(RealTimeTotem::kKey, false);
        collector->Initialise(nullptr);
        totem->Initialise(nullptr);
        // The tick source is replaced before Start, so no interval is measured partly with real
        // time and partly with the test's.
        transmitter->SetTickSource(&stopwatch);
        ASSERT_EQ(MultiplayerDataChannels::Wire(), 1u) << "the real-time stream alone is complete";
        data->Start();
    }

    // The ASSERT macros leave only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    // When it returns normally the session is ticking and the game is its one peer.
    void Hosted() {
        controller->Activate();
        ASSERT_TRUE(controller->StartSession(Request(), kUser, Size(10), kKey));
        ASSERT_TRUE(StepUntil([&] { return AgentState() == Names::kTicking; })) << AgentState().Value();
        ASSERT_TRUE(StepUntil([&] { return Game()->GetPeers().Count() == 1; }));
    }
    // The players argument is the peer count the game must reach, the game itself included: 2 for
    // the first device, 3 for the second. EXPECT is used because a fatal assertion cannot stand in
    // a function that returns a value.
    CDevice& Joined(const char* name, u64 id, u32 players) {
        CDevice& d = Add(name, id);
        EXPECT_TRUE(d.Start(Game()->GetSessionInfo(), 4, 0));
        // Waits for four things at once: the device ticks, the count is right, each peer has a
        // connection, and the totem lists the newcomer. The last matters because the totem ignores
        // a sample from a player it has not listed yet, so a test that sent too early would lose
        // it.
        EXPECT_TRUE(StepUntil([&] {
            if (d.handler().GetState() != ESESSIONSTATE_TICKING || Game()->GetPeers().Count() != players) return false;
            for (const SSessionPlayer& p : Game()->GetPeers())
                if (!p.m_connection) return false;
            return bool(totem->Find(CCorventUserID(id)));
        }));
        return d;
    }
    void RoundReset(const char* name, u32 id = 3) {
        CEventDataMultiplayerRoundReset r;
        r.m_uRoundId = id;
        r.m_szRoundName.Assign(name);
        r.m_sampleSource = CEventDataMultiplayerRoundReset::SampleSource(&source, &CSource::Get);
        // The payload points at a local object, and the tests read the collector's round as soon
        // as this returns. Both rely on the event being handled inside Post.
        EventManager::Instance().Post(CEventName(RealTimeSampleCollector::kRoundReset), SEventArg::Payload(&r));
    }
    // A device sends message 1 to the game.
    bool SendSample(CDevice& from, u32 round, const SRealTimeSample& sample) {
        CRealTimeSampleMessage message;
        message.m_sender = CCorventUserID(from.onlineId);
        message.m_uHeader = round;
        message.m_sample = sample;
        // The envelope is given the message's address, so the message has to live until SendToPeer
        // returns. The 1 is the message id that CSampleWire filters on.
        CSessionUserMessage envelope(1, &message);
        SSessionPlayer game;
        // The game is looked up in the device's own peer list, not in the game's. False here means
        // that this device does not know the game as a peer, and nothing is sent.
        if (!SessionPlayers::FindByUserId(from.handler().GetPeers(), game, CCorventUserID(kOnlineId))) return false;
        return from.controller->SendToPeer(&from.key, envelope, game, false);
    }
    SRealTimeSample SampleOf(u64 id) const {
        const auto entry = totem->Find(CCorventUserID(id));
        // A player who is not listed gives the same default sample as one who has sent nothing
        // yet. Where the difference matters, a test has to ask the totem itself with Find.
        return entry ? entry->m_sample : SRealTimeSample();
    }

    CSampleWire wire;
    CStopwatchTicks stopwatch;
    CSource source;
    RealTimeDataController* data = nullptr;
    RealTimeSampleCollector* collector = nullptr;
    RealTimeSampleTransmitter* transmitter = nullptr;
    RealTimeTotem* totem = nullptr;
};

TEST_F(RealTimeChannel, LocalSamplesReachEveryPeerByteForByteAndPeersSamplesOfTheRoundLandInTheTotem) {
    ASSERT_NO_FATAL_FAILURE(Hosted());
    CDevice& bo = Joined("Bo", kBo, 2);
    CDevice& cy = Joined("Cy", kCy, 3);

    RoundReset("Song A");
    EXPECT_EQ(collector->GetRoundValue(), Crc("Song A"));
    EXPECT_TRUE(collector->IsSampling());
    source.Set(12.5f, 4200, 17, 93, 2, true);
    // The round reset restarts the transmitter's stopwatch, so these 150 ms are what carries the
    // first sample past the 0.1 s limit.
    stopwatch.Advance(150);
    // The return value counts the slots a sample was taken from, here slot 0 alone. It does not
    // tell whether anything was sent; GetLastSent shows that.
    ASSERT_EQ(collector->Sample(), 1u);
    const SRealTimeSample sent = RealTimeSamples::Make(12.5f, 4200, 17, 93, 2, true);
    EXPECT_EQ(transmitter->GetLastSent(), sent);
    // Two arrivals are awaited for one send, since Bo and Cy each receive their own copy. Both
    // must then match the expected bytes.
    ASSERT_TRUE(StepUntil([&] { return wire.From(kOnlineId).size() >= 2; }));
    const Bytes expected = SampleWire(kOnlineId, Crc("Song A"), sent);
    ASSERT_EQ(expected.size(), 8u + 37u);
    for (const auto& seen : wire.From(kOnlineId)) EXPECT_EQ(seen.bytes, expected);

    // The peers' samples: Bo's of this round is kept, Cy's of the last song
    // is dropped.
    const SRealTimeSample fromBo = RealTimeSamples::Make(11.0f, 3900, 4, 88, 1, false, 0.25f);
    ASSERT_TRUE(SendSample(bo, Crc("Song A"), fromBo));
    ASSERT_TRUE(SendSample(cy, Crc("Song Z"), RealTimeSamples::Make(11.0f, 9999, 4, 88, 1, false)));
    // A dropped sample leaves no trace in the totem, so its arrival is watched on the wire. Only
    // when both messages are known to have come in does Cy's unchanged entry prove that the other
    // round was refused.
    ASSERT_TRUE(StepUntil([&] { return wire.From(kBo).size() == 1 && wire.From(kCy).size() == 1; }));
    Steps(2);
    EXPECT_EQ(SampleOf(kBo), fromBo);
    EXPECT_EQ(SampleOf(kCy), SRealTimeSample()) << "another round's sample";
    // The same sender is accepted again as soon as the round matches, so the refusal concerned
    // that one message and not the player.
    ASSERT_TRUE(SendSample(cy, Crc("Song A"), RealTimeSamples::Make(11.5f, 5000, 9, 95, 3, false)));
    ASSERT_TRUE(StepUntil([&] { return RealTimeSamples::Value(SampleOf(kCy), 0) == 5000; }));
    EXPECT_EQ(totem->GetRound().m_uValue, Crc("Song A")) << "the round followed the first sample";
    EXPECT_STREQ(totem->GetRound().m_szName.c_str(), "Song A");

    // The list the HUD's ranking and the finish position read.
    std::vector<STotemSourceEntry> listed;
    totem->GetPlayerList(listed);
    std::vector<std::pair<u64, u32>> scores;
    for (const STotemSourceEntry& e : listed) scores.emplace_back(e.m_tOnlineId.m_uId, e.m_uScore);
    // Map order: bucket (low ^ high) % 10 = 4 for Bo (14), 5 for Cy (15).
    const std::vector<std::pair<u64, u32>> bucketed = [&] {
        std::vector<std::pair<u64, u32>> out;
        // Walks the same players through the iterator, the second way of reading the totem. The
        // comparison below holds the two ways to one order and one set of scores.
        for (RealTimeTotemIterator it = totem->FirstPlayer(); it.IsValid(); it.Next())
            out.emplace_back(it.GetPlayerEntry().m_playerId.m_uId, u32(it.GetPlayerEntry().Score()));
        return out;
    }();
    EXPECT_EQ(scores, bucketed);
    const auto at = [&](u64 id) { return std::find_if(scores.begin(), scores.end(), [&](auto& p) { return p.first == id; }); };
    ASSERT_NE(at(kBo), scores.end());
    ASSERT_NE(at(kCy), scores.end());
    EXPECT_LT(at(kBo), at(kCy));
    EXPECT_EQ(at(kBo)->second, 3900u);
    EXPECT_EQ(at(kCy)->second, 5000u);
    FinishPositionHooks::SStanding standings[10];
    const u32 n = RealTimeStandings::Read(standings, 10);
    // The standings must have as many rows as the list and begin with the same player, so a
    // position worked out from them refers to the same row of the list.
    ASSERT_EQ(n, listed.size());
    EXPECT_EQ(standings[0].userId, listed[0].m_tOnlineId.m_uId);

    // Bo's entry as a player entry.
    PlayerEntry bos;
    // The entry is copied out of the iterator, so the checks below do not depend on an iterator
    // that has moved on.
    for (RealTimeTotemIterator it = totem->FirstPlayer(); it.IsValid(); it.Next())
        if (it.GetPlayerEntry().m_playerId.m_uId == kBo) bos = it.GetPlayerEntry();
    EXPECT_STREQ(bos.m_szName.c_str(), "Bo");
    EXPECT_EQ(bos.m_iUserIndex, 0) << "the index Bo's device announced";
    EXPECT_EQ(bos.m_aiValues[1], 4);
    EXPECT_EQ(bos.m_aiValues[2], 88);
    EXPECT_EQ(bos.m_aiValues[3], 1);
    EXPECT_FLOAT_EQ(bos.m_fSampleClock, 11.0f);
    EXPECT_FLOAT_EQ(bos.m_fSampleReserved, 0.25f);
    // No options are set for Bo in this test, so the card and the highway are the customisation
    // defaults.
    EXPECT_EQ(bos.m_iPlayerCardId, i32(CustomisationDefaults::kPlayerCard));
    EXPECT_EQ(bos.m_iHighwayId, i32(CustomisationDefaults::kHighway));
    // A real player carries -1 here. The session model test further down shows a zeruzevura with
    // its place in the record list instead.
    EXPECT_EQ(bos.m_iZeruzevuraIndex, -1);

    // Bo leaves: out of the totem.
    bo.controller->LeaveSession(&bo.key);
    ASSERT_TRUE(StepUntil([&] { return !totem->Find(CCorventUserID(kBo)); }));
    EXPECT_TRUE(totem->Find(CCorventUserID(kCy)));
}

// Each case: the stopwatch moved since the last send, then the sample set;
// whether it goes out.
TEST_F(RealTimeChannel, TheTransmitterSendsAtMostEveryTenthOfASecondAndOnlyWhatChanged) {
    ASSERT_NO_FATAL_FAILURE(Hosted());
    Joined("Bo", kBo, 2);
    RoundReset("Song A");
    struct SCase {
        const char* what;
        u32 ms;
        f32 clock;
        u32 score;
        bool flag;
        u32 sent;
    } cases[] = {
        {"the first, after 0.15 s", 150, 1.0f, 100, false, 1},
        {"50 ms later, changed: too soon", 50, 1.5f, 200, false, 0},
        {"0.1 s exactly after the last send: still too soon", 50, 1.6f, 200, false, 0},
        {"later, changed, clock 0.5 on", 10, 1.5f, 300, false, 1},
        {"same flag, clock 0.05 on, values differ: not sent", 200, 1.55f, 400, false, 0},
        {"same flag, clock well on, same values: not sent", 200, 9.0f, 300, false, 0},
        {"flag changed, same values: sent", 200, 1.55f, 300, true, 1},
        {"flag changed back 0.11 s later, same clock: sent", 110, 1.55f, 300, false, 1},
    };
    // Adds up to 4 over the table: the first, fourth, seventh and eighth cases. With Bo as the
    // only peer each send is one arrival, so this is also the number of messages to wait for.
    u32 expectedSends = 0;
    for (const SCase& c : cases) {
        // The time in a case is added to what has already passed, and a refused sample does not
        // restart the stopwatch. Cases two to four follow the first send by 50, 100 and 110 ms,
        // and only the last of these is over the limit.
        stopwatch.Advance(c.ms);
        // Changes are measured against the last sample sent, not the last one offered. The fourth
        // case has clock 1.5, behind the 1.6 offered just before it, and still goes out because
        // the last one sent had 1.0.
        source.Set(c.clock, c.score, 0, 0, 0, c.flag);
        // Copied before sampling, so a refused case can show that the transmitter's record of its
        // last send was left alone too.
        const SRealTimeSample before = transmitter->GetLastSent();
        collector->Sample();
        expectedSends += c.sent;
        if (c.sent)
            EXPECT_EQ(transmitter->GetLastSent(), RealTimeSamples::Make(c.clock, c.score, 0, 0, 0, c.flag)) << c.what;
        else
            EXPECT_EQ(transmitter->GetLastSent(), before) << c.what;
    }
    ASSERT_TRUE(StepUntil([&] { return wire.From(kOnlineId).size() >= expectedSends; }));

    // A round reset forgets the last sample: the same values go out again.
    RoundReset("Song B");
    EXPECT_EQ(transmitter->GetLastSent(), SRealTimeSample());
    stopwatch.Advance(50);
    // These are exactly the values of the last case in the table. They would be held back as
    // unchanged if the reset had not cleared the last sample.
    source.Set(1.55f, 300, 0, 0, 0, false);
    collector->Sample();
    EXPECT_EQ(transmitter->GetLastSent(), SRealTimeSample()) << "the stopwatch restarted at the reset";
    // 50 + 60 = 110 ms since the reset, now over the limit, and the same call that was refused a
    // moment ago sends.
    stopwatch.Advance(60);
    collector->Sample();
    EXPECT_EQ(transmitter->GetLastSent(), RealTimeSamples::Make(1.55f, 300, 0, 0, 0, false));
    ASSERT_TRUE(StepUntil([&] { return wire.From(kOnlineId).size() >= expectedSends + 1; }));
    EXPECT_EQ(wire.From(kOnlineId).back().bytes, SampleWire(kOnlineId, Crc("Song B"), transmitter->GetLastSent()));
}

TEST_F(RealTimeChannel, SamplingStopsAtTheEndOfTheTrackUntilTheNextRoundReset) {
    ASSERT_NO_FATAL_FAILURE(Hosted());
    EXPECT_EQ(collector->Sample(), 0u) << "no round yet";
    RoundReset("Song A");
    source.Set(1.0f, 10, 0, 0, 0, false);
    // The stopwatch is never moved in this test. The 1 therefore means that a slot was sampled,
    // whatever the transmitter then does with it.
    EXPECT_EQ(collector->Sample(), 1u);
    EventManager::Instance().Post(CEventName(RealTimeSampleCollector::kEndOfTrack), SEventArg{});
    EXPECT_FALSE(collector->IsSampling());
    EXPECT_EQ(collector->Sample(), 0u);
    RoundReset("Song B");
    EXPECT_EQ(collector->Sample(), 1u);

    // Multiplayer shutting down forgets the source.
    EventManager::Instance().Post(CEventName(RealTimeSampleCollector::kShuttingDown), SEventArg{});
    // The end of the track only stops the sampling, while shutting down drops the source as well.
    // A further round reset brings a new one in either case.
    EXPECT_FALSE(collector->HasSampleSource());
    EXPECT_EQ(collector->Sample(), 0u);

    // A source for another instrument's players takes nothing.
    RoundReset("Song C");
    source.m_aPlayers[0].m_uRoles = 1u << kRoleVocals;
    EXPECT_EQ(collector->Sample(), 0u);
    source.m_aPlayers[0].m_uRoles = 1u;
    EXPECT_EQ(collector->Sample(), 0u) << "bit 0 is not the guitar's";
    // The role is put right again before the slot is switched off, so the zero that follows can
    // only come from the inactive slot.
    source.m_aPlayers[0].m_uRoles = 1u << kRoleGuitar;
    source.m_abActive[0] = false;
    EXPECT_EQ(collector->Sample(), 0u) << "an inactive slot";
}

TEST_F(RealTimeChannel, TheLocalSampleSetUpdatesTheLocalPlayersEntryAndRoundResetsRestoreTheDefaults) {
    ASSERT_NO_FATAL_FAILURE(Hosted());
    CDevice& bo = Joined("Bo", kBo, 2);
    // The local player joined as its peers saw it; the game's own record
    // (local role) goes in through the join of the local player.
    SSessionPlayer local;
    ASSERT_TRUE(controller->GetLocalPlayer(kKey, local));
    ASSERT_EQ(SSessionPlayer::GetRole(local), SESSION_PLAYER_ROLE_LOCAL);
    // The totem takes reports only from a collector, so the leave and the join below are told in
    // the collector's name. Both codes carry the same payload class, and one object serves for
    // both.
    const IObject* owner = static_cast<const CRealTimeSampleCollector*>(collector);
    CMultiplayerEventDataPlayer left;
    left.m_tPlayer = local;
    // A join of a player already listed keeps what the entry holds. Leaving first makes the join
    // build a fresh entry from the game's own record, the one with the local role.
    totem->OnData(owner, {RealTimeCodes::kPlayerLeft, kKey}, &left);
    totem->OnData(owner, {RealTimeCodes::kPlayerJoined, kKey}, &left);

    RoundReset("Song A");
    source.Set(3.0f, 777, 5, 50, 1, true);
    stopwatch.Advance(200);
    ASSERT_EQ(collector->Sample(), 1u);
    // The local sample reaches the totem directly from the collector, so no stepping of the world
    // is needed. Bo's sample below comes over the network and has to be waited for.
    EXPECT_EQ(SampleOf(kOnlineId), RealTimeSamples::Make(3.0f, 777, 5, 50, 1, true));
    ASSERT_TRUE(SendSample(bo, Crc("Song A"), RealTimeSamples::Make(2.0f, 500, 1, 2, 3, false)));
    ASSERT_TRUE(StepUntil([&] { return RealTimeSamples::Value(SampleOf(kBo), 0) == 500; }));
    PlayerEntry mine;
    for (RealTimeTotemIterator it = totem->FirstPlayer(); it.IsValid(); it.Next())
        if (it.GetPlayerEntry().m_playerId.m_uId == kOnlineId) mine = it.GetPlayerEntry();
    EXPECT_EQ(mine.m_bLocal, 1);
    EXPECT_EQ(mine.m_bSampleFlag, 1);
    EXPECT_EQ(mine.m_iUserIndex, i32(kUser)) << "its slot value";
    std::vector<STotemSourceEntry> listed;
    totem->GetPlayerList(listed);
    u32 own = 0;
    // Adds the comparison as 0 or 1, so a second entry for the local player would show up as 2.
    for (const STotemSourceEntry& e : listed) own += e.m_tOnlineId.m_uId == kOnlineId;
    EXPECT_EQ(own, 1u) << "the local player is listed once";

    // The next song: every player still there, each with the default sample.
    RoundReset("Song B");
    // A round reset clears the samples and keeps the players. The new session request further down
    // removes the players too and sets the round back to zero.
    EXPECT_EQ(totem->GetCount(), 2u);
    EXPECT_EQ(SampleOf(kOnlineId), SRealTimeSample());
    EXPECT_EQ(SampleOf(kBo), SRealTimeSample());
    // A new request clears the collector: the totem is emptied.
    ASSERT_TRUE(controller->StartSession(Request(), kUser, Size(10), kKey));
    EXPECT_EQ(totem->GetCount(), 0u);
    EXPECT_EQ(totem->GetRound().m_uValue, 0u);
}

// ---- the totem alone, told by a collector

class TotemReports : public ::testing::Test {
protected:
    // This totem is active but has no session behind it. Players and samples exist only as far as
    // a test reports them.
    void SetUp() override {
        totem.Initialise(nullptr);
        totem.Activate();
    }
    // Calls OnData as the collector would and hands back its result, which the tests read as 1 for
    // a report that was taken and 0 for one that was ignored.
    u32 Tell(u32 code, const IObject* payload, const IObject* from = nullptr) {
        return totem.OnData(from ? from : Owner(), {code, kKey}, payload);
    }
    const IObject* Owner() const { return static_cast<const CRealTimeSampleCollector*>(&collector); }
    u32 Join(u64 id, const char* name = "") {
        CMultiplayerEventDataPlayer p;
        p.m_tPlayer.m_userId = CCorventUserID(id);
        p.m_tPlayer.SetName(name);
        return Tell(RealTimeCodes::kPlayerJoined, &p);
    }
    // The report names no round. Messages of another round are sorted out before this point, so
    // the totem takes any sample it is given for a listed player.
    u32 Received(u64 id, u32 score) {
        CMultiplayerEventDataRealTimeSample s;
        s.m_sender = CCorventUserID(id);
        s.m_sample = RealTimeSamples::Make(1.0f, score, 0, 0, 0, false);
        return Tell(RealTimeCodes::kDataReceived, &s);
    }
    // An unknown player gives 0, the same as the default sample, so the tests check GetCount as
    // well when the presence of a player matters.
    u32 Score(u64 id) const {
        const auto e = totem.Find(CCorventUserID(id));
        return e ? RealTimeSamples::Value(e->m_sample, 0) : 0;
    }
    RealTimeSampleCollector collector;
    RealTimeTotem totem;
};

TEST_F(TotemReports, PlayersEnterOnlyByJoiningAndASecondJoinKeepsTheirSample) {
    EXPECT_EQ(Received(7, 100), 0u) << "not joined yet";
    EXPECT_EQ(totem.GetCount(), 0u);
    EXPECT_EQ(Join(7, "Ana"), 1u);
    EXPECT_EQ(Score(7), 0u) << "the default sample";
    EXPECT_EQ(Received(7, 100), 1u);
    EXPECT_EQ(Score(7), 100u);
    EXPECT_EQ(Join(7, "Ana"), 1u);
    EXPECT_EQ(Score(7), 100u);
    EXPECT_EQ(totem.GetCount(), 1u);

    // Ids whose halves give the same exclusive or are one player.
    const u64 a = (u64(1) << 32) | 3, b = (u64(3) << 32) | 1;
    ASSERT_EQ(RealTimeTotem::Hash(CCorventUserID(a)), RealTimeTotem::Hash(CCorventUserID(b)));
    EXPECT_EQ(Join(a), 1u);
    EXPECT_EQ(Join(b), 1u);
    EXPECT_EQ(totem.GetCount(), 2u);
    EXPECT_EQ(Received(b, 55), 1u);
    EXPECT_EQ(Score(a), 55u);

    CMultiplayerEventDataPlayer gone;
    gone.m_tPlayer.m_userId = CCorventUserID(7);
    // The result of Find shares ownership of the entry. It is taken before the player leaves, so
    // the sample and the name can still be read after the totem has let go of the entry.
    const auto held = totem.Find(CCorventUserID(7));
    EXPECT_EQ(Tell(RealTimeCodes::kPlayerLeft, &gone), 1u);
    EXPECT_EQ(Tell(RealTimeCodes::kPlayerLeft, &gone), 0u) << "gone already";
    ASSERT_TRUE(held);
    EXPECT_EQ(RealTimeSamples::Value(held->m_sample, 0), 100u) << "a reader's entry outlives the removal";
    CFixedString<128> text;
    held->Describe(text);
    EXPECT_STREQ(text.c_str(), "Ana id=7 (none)");
}

TEST_F(TotemReports, ClearedEmptiesItAndTheNextSampleTakesTheCollectorsRound) {
    // This fixture does not go through the multiplayer world's SetUp, so the event manager may not
    // have been started yet when this test runs.
    if (!EventManager::Instance().IsInitialised()) EventManager::Instance().Init(nullptr);
    collector.Initialise(nullptr);
    CEventDataMultiplayerRoundReset r;
    // No sample source is given. The collector still takes the round's name and id, which is all
    // this test needs.
    r.m_uRoundId = 9;
    r.m_szRoundName.Assign("Song A");
    EventManager::Instance().Post(CEventName(RealTimeSampleCollector::kRoundReset), SEventArg::Payload(&r));
    ASSERT_EQ(collector.GetRoundValue(), Crc("Song A"));
    Join(1);
    Join(2);
    EXPECT_EQ(Tell(RealTimeCodes::kCleared, nullptr), 1u);
    EXPECT_EQ(totem.GetCount(), 0u);
    EXPECT_EQ(totem.GetRound().m_uValue, 0u);
    EXPECT_EQ(totem.GetRound().m_uId, 0xFFFFFFFFu);
    Join(1);
    // The totem does not take the collector's round while it is empty or when a player joins. The
    // first sample it accepts brings in the value, the id and the set mark together.
    EXPECT_EQ(Received(1, 10), 1u);
    EXPECT_EQ(totem.GetRound().m_uValue, Crc("Song A"));
    EXPECT_EQ(totem.GetRound().m_uId, 9u);
    EXPECT_EQ(totem.GetRound().m_bSet, 1u);
    // Pairs with the Initialise above. The fixture has no TearDown that would do it.
    collector.Shutdown();
}

TEST_F(TotemReports, NothingChangesItWhileDeactivatedOrFromAnotherCollector) {
    Join(1);
    Received(1, 10);
    totem.Deactivate();
    const struct {
        u32 code;
    } codes[] = {{RealTimeCodes::kCleared}, {RealTimeCodes::kRoundReset}, {RealTimeCodes::kPlayerJoined},
                 {RealTimeCodes::kDataReceived}};
    CMultiplayerEventDataPlayer two;
    two.m_tPlayer.m_userId = CCorventUserID(2);
    // The same player payload is used for each code. The report after the loop covers a received
    // sample with a payload of its own class.
    for (const auto& c : codes) EXPECT_EQ(Tell(c.code, &two), 0u) << c.code;
    EXPECT_EQ(Received(1, 99), 0u);
    EXPECT_EQ(totem.GetCount(), 1u);
    EXPECT_EQ(Score(1), 10u);
    totem.Activate();
    EXPECT_EQ(Received(1, 99), 1u) << "resumes with its entries";
    EXPECT_EQ(Score(1), 99u);

    CMultiplayerEventDataRealTimeSample s;
    s.m_sender = CCorventUserID(1);
    // An object of an unrelated class stands in as the reporter. The payload is right, so the
    // refusal can only come from who is reporting.
    CMultiplayerEventDataPlayer notTheCollector;
    EXPECT_EQ(Tell(RealTimeCodes::kDataReceived, &s, &notTheCollector), 0u);
    EXPECT_EQ(Tell(RealTimeCodes::kDataReceived, &two), 0u) << "a payload of another class";
    EXPECT_EQ(Tell(RealTimeCodes::kPlayerJoined, &s), 0u);

    // A sample set of a player who is not local changes nothing.
    CMultiplayerEventDataRealTimeSampleSet set;
    CMultiplayerEventDataRealTimeSampleSet::SEntry entry;
    // Player 1 joined without the local role. A sample set speaks for local players only, so the
    // entry keeps the 99 it received from the network.
    entry.m_sender = CCorventUserID(1);
    entry.m_sample = RealTimeSamples::Make(5.0f, 1, 1, 1, 1, true);
    set.m_samples.PushBack(entry);
    EXPECT_EQ(Tell(RealTimeCodes::kSampleSet, &set), 0u);
    EXPECT_EQ(Score(1), 99u);
}

TEST_F(TotemReports, ReadersGetThePlayersInMapOrderUpToTheLimit) {
    // Buckets by hash % 10: 21 and 1 share bucket 1 (1 first), 30 is in 0,
    // 5 in 5.
    for (u64 id : {21, 5, 1, 30}) {
        // The join has to come first, as a sample for an unlisted player is ignored. Each score is
        // ten times the id, so a mixed-up entry would be noticed.
        Join(id);
        Received(id, u32(id) * 10);
    }
    std::vector<u64> order;
    for (RealTimeTotemIterator it = totem.FirstPlayer(); it.IsValid(); it.Next())
        order.push_back(it.GetPlayerEntry().m_playerId.m_uId);
    // The order does not follow the joins, which were 21, 5, 1, 30. These ids have an empty upper
    // half, so the hash is the id itself.
    EXPECT_EQ(order, (std::vector<u64>{30, 1, 21, 5}));
    RealTimeTotemIterator end = totem.FirstPlayer();
    for (int i = 0; i < 4; ++i) end.Next();
    EXPECT_FALSE(end.IsValid());
    end.Next();
    EXPECT_FALSE(end.IsValid()) << "stays at the end";

    struct SCase {
        const char* what;
        u32 before, limit, appended;
        std::vector<u64> ids;
    } cases[] = {
        {"all", 0, 4, 4, {30, 1, 21, 5}},
        {"a limit below the count", 0, 2, 2, {30, 1}},
        {"a list holding two grows by at most the count", 2, 100, 4, {0, 0, 30, 1, 21, 5}},
        {"a limit at the list's count appends nothing", 3, 3, 0, {0, 0, 0}},
    };
    for (const SCase& c : cases) {
        // The list starts with default entries, whose id is 0; these are the zeros in the expected
        // ids. They must stay in front, as players are appended and never overwrite.
        PlayerEntryVector list(c.before);
        // The limit is the size the whole list may reach, not the number to add. With three
        // entries held and a limit of 3 nothing fits, and with two held and a limit of 100 all
        // four players are added.
        EXPECT_EQ(totem.GetTotemPlayers(list, c.limit), c.appended) << c.what;
        std::vector<u64> ids;
        for (const PlayerEntry& e : list) ids.push_back(e.m_playerId.m_uId);
        EXPECT_EQ(ids, c.ids) << c.what;
    }
    PlayerEntryVector one;
    totem.GetTotemPlayers(one, 1);
    ASSERT_EQ(one.size(), 1u);
    // The first player in map order is 30, with 30 * 10 = 300. The checks below show what an entry
    // holds when no options were published for its player.
    EXPECT_EQ(one[0].Score(), 300);
    EXPECT_EQ(one[0].m_uSuperstarStatus, 0u);
    EXPECT_EQ(one[0].m_aiGuitarModifiers[3], 1);
    EXPECT_EQ(one[0].m_bZeruzevura, 0);
    EXPECT_FLOAT_EQ(one[0].m_fRating, 0.0f);

    totem.Shutdown();
    EXPECT_FALSE(totem.FirstPlayer().IsValid());
    EXPECT_EQ(totem.GetCount(), 0u);
}

// The song session's own source: the local guitar player's statistics go
// out to the peers as the round's samples; a second local player without a
// session record and a player who is not activated send nothing.
TEST_F(RealTimeChannel, APlayedSongsStatisticsReachThePeersThroughTheSongSessionsSource) {
    ASSERT_NO_FATAL_FAILURE(Hosted());
    Joined("Bo", kBo, 2);
    CGamePlayers* players = CGamePlayers::Create();
    ASSERT_NE(players, nullptr);
    CPlayer* local = players->AddPlayer(0, 1u << kRoleGuitar, kUser);
    // The guest is active and plays guitar too, so neither its role nor its state keeps it out.
    // Its score of 99 must still not turn up in the sample.
    CPlayer* guest = players->AddPlayer(1, 1u << kRoleGuitar, kUser + 1);
    ASSERT_TRUE(local && guest);
    local->Activate();
    guest->Activate();
    CGameTimeRecord* clock = CGameTimeRecord::Create();
    // The statistics must exist before the song begins, because the begin event is what attaches
    // their records. The assertion after the event makes sure of that before a record is written.
    auto stats = std::make_unique<CPlayerStatistics>(local);
    auto guestStats = std::make_unique<CPlayerStatistics>(guest);
    // The song begins: the statistics attach their records to it.
    CEventDataSongBegin begin;
    begin.m_szTrackName = "TST0001";
    begin.m_bStageSong = true;
    EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&begin));
    ASSERT_TRUE(stats->GetGuitarStatistics()->IsAttached());
    IGuitarStatsRecord& record = stats->GetGuitarStatistics()->Record();
    record.SetScore(6400);
    record.SetHighestStreak(21);
    // 30 hit and 10 missed make 30 / 40 = 75 percent, the third value of the sample.
    record.SetNotesHit(30);
    record.SetNotesMissed(10);
    record.SetStars(3);
    guestStats->GetGuitarStatistics()->Record().SetScore(99);

    // The round reset as the song session posts it.
    CEventDataMultiplayerRoundReset r;
    r.m_uRoundId = 42;
    // The name is the text 42, and its hash is what the message carries. The numeric id beside it
    // does not appear on the wire.
    r.m_szRoundName.Assign("42");
    r.m_sampleSource = CSongSampleSource::Delegate();
    EventManager::Instance().Post(CEventName(RealTimeSampleCollector::kRoundReset), SEventArg::Payload(&r));
    // The game time becomes the sample's clock. It is separate from the stopwatch, which only
    // limits how often samples go out, so a test has to move both.
    clock->SetTime(3.5f);
    stopwatch.Advance(150);
    collector->Update(1.0f / 60.0f);  // the registry's per-frame update
    const u32 hit = stats->GetGuitarStatistics()->GetNotesHitPercentage();
    EXPECT_EQ(hit, 75u);
    const bool flag = stats->GetGuitarStatistics()->IsActive();
    const SRealTimeSample sent = RealTimeSamples::Make(3.5f, 6400, 21, hit, 3, flag);
    EXPECT_EQ(transmitter->GetLastSent(), sent) << "the frame's update sampled the local player";
    ASSERT_TRUE(StepUntil([&] { return !wire.From(kOnlineId).empty(); }));
    EXPECT_EQ(wire.From(kOnlineId).back().bytes, SampleWire(kOnlineId, Crc("42"), sent));

    // A later frame with a new score; then the player is no longer activated.
    record.SetScore(7000);
    // The clock has to move along with the score: with the same flag, a sample whose clock has
    // hardly moved is held back even when its values differ.
    clock->SetTime(4.0f);
    stopwatch.Advance(150);
    collector->Update(1.0f / 60.0f);  // the registry's per-frame update
    EXPECT_EQ(RealTimeSamples::Value(transmitter->GetLastSent(), 0), 7000u);
    // Score, clock and stopwatch all move on after this, so everything else would allow a send.
    // The old 7000 can only be explained by the deactivated player.
    local->Deactivate();
    record.SetScore(8000);
    clock->SetTime(4.5f);
    stopwatch.Advance(150);
    collector->Update(1.0f / 60.0f);  // the registry's per-frame update
    EXPECT_EQ(RealTimeSamples::Value(transmitter->GetLastSent(), 0), 7000u) << "an inactive slot takes nothing";

    // The statistics were built on the players, so they are released before the players are
    // destroyed.
    guestStats.reset();
    stats.reset();
    CGameTimeRecord::Destroy();
    CGamePlayers::Destroy();
}

// The player session model with the providers the application installs,
// over this game's hosted session with Bo and Cy: the local player once
// (from the totem), the session's players with their latest samples and
// options, a leaver kept with its last values, a late joiner left out until
// the next song, and the zeruzevuras with their final scores.
constexpr u64 kDy = 0x0000000C00000004ull;

TEST_F(RealTimeChannel, TheSessionModelListsTheSessionsPlayersTheLocalPlayerOnceAndTheZeruzevuras) {
    // The providers are installed before the model is initialised, and taken off again only after
    // it has been shut down.
    AppSessionModelProviders::Install();
    auto* options = Register<OptionsModel>(OptionsModel::kKey, false);
    options->Initialise(nullptr);
    ASSERT_NO_FATAL_FAILURE(Hosted());
    CDevice& bo = Joined("Bo", kBo, 2);
    CDevice& cy = Joined("Cy", kCy, 3);
    SSessionPlayer own;
    ASSERT_TRUE(controller->GetLocalPlayer(kKey, own));
    const IObject* owner = static_cast<const CRealTimeSampleCollector*>(collector);
    CMultiplayerEventDataPlayer joined;
    joined.m_tPlayer = own;
    totem->OnData(owner, {RealTimeCodes::kPlayerJoined, kKey}, &joined);

    CGamePlayers* players = CGamePlayers::Create();
    CPlayer* local = players->AddPlayer(0, 1u << kRoleGuitar, kUser);
    ASSERT_NE(local, nullptr);
    local->SetOnlineUserID(kOnlineId);
    local->Activate();
    CGameTimeRecord::Create();
    // Bo announced its skill and customisation.
    ASSERT_TRUE(options->AddUser(kBo));
    CEventDataSkillChange skill;
    skill.m_uOnlinePlayerID = kBo;
    skill.PlayerSkill = 0.75f;
    skill.SuperstarStatus = 12;
    ASSERT_TRUE(options->SetOption(kBo, skill.s_TypeInfo.NameHash().Value(), skill));

    // Two zeruzevuras: one made from Bo, one of the game's own.
    ZeruzevuraRecordList records;
    CZeruzevuraRecord fromBo, own2;
    fromBo.m_userId = CCorventUserID(kBo);
    // The count says how many places of the timeline are in use. This record has one sample; the
    // other has two, so its final score is the second, 900.
    fromBo.m_auTimeline[0] = 100;
    fromBo.m_uTimelineCount = 1;
    own2.m_userId = CCorventUserID(CCorventUserID::kInvalid);
    own2.m_szName.Assign("Zed");
    own2.m_auTimeline[0] = 300;
    own2.m_auTimeline[1] = 900;
    own2.m_uTimelineCount = 2;
    own2.m_uLevel = 7;
    records.Add(fromBo);
    records.Add(own2);

    CGameponentPlayerSessionModel model(u16(1u << 8));  // the session permits multiplayer play
    ASSERT_EQ(model.Initialise(nullptr), 0u);
    // The model is given a pointer to the list, not a copy. The records are declared before the
    // model and so outlive it.
    model.m_zeruzevura.m_pRecords = &records;
    model.m_track.m_fEndGameTime = 60.0f;
    // Initialise only brings the model to the checking state. The permission is looked at in the
    // first Update, and the provider count is read after that.
    EXPECT_EQ(model.GetState(), u32(CGameponentPlayerSessionModel::kChecking));
    model.Update(0.016f);
    ASSERT_EQ(model.GetState(), u32(CGameponentPlayerSessionModel::kPermitted));
    EXPECT_EQ(model.GetProviderCount(), 3u) << "remote players, the local player, the zeruzevuras";
    EXPECT_EQ(model.m_output.m_pPlayers, &model.GetList());
    EXPECT_EQ(model.m_output.m_auValues[CGameponentPlayerSessionModelData::kStageWord], 2u);

    CEventDataSongBegin begin;
    begin.m_bStageSong = true;
    // The song begin fixes who takes part. Bo and Cy are in the session by now, while Dy, who
    // joins later, stays out of the list for the whole song.
    EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&begin));
    RoundReset("Song A");
    ASSERT_TRUE(SendSample(bo, Crc("Song A"), RealTimeSamples::Make(2.0f, 500, 4, 80, 2, false)));
    ASSERT_TRUE(SendSample(cy, Crc("Song A"), RealTimeSamples::Make(2.0f, 400, 3, 70, 1, false)));
    ASSERT_TRUE(StepUntil([&] { return RealTimeSamples::Value(SampleOf(kCy), 0) == 400 &&
                                       RealTimeSamples::Value(SampleOf(kBo), 0) == 500; }));
    // The model takes the totem's values only in Update. The wait above makes sure that both
    // samples are there before it looks.
    model.Update(0.016f);
    // Reads through the published pointer, which is null once the model has shut down, so this is
    // only for use before that. The entry is looked up afresh each time because an Update may
    // change the list.
    auto find = [&](u64 id) -> const PlayerEntry* {
        const SessionPlayerEntryList& list = *model.m_output.m_pPlayers;
        for (u32 i = 0; i < list.Count(); ++i)
            if (list[i].m_playerId.m_uId == id) return &list[i];
        return nullptr;
    };
    auto count = [&](u64 id) {
        u32 n = 0;
        const SessionPlayerEntryList& list = model.GetList();
        for (u32 i = 0; i < list.Count(); ++i) n += list[i].m_playerId.m_uId == id;
        return n;
    };
    EXPECT_EQ(count(kOnlineId), 1u) << "the local player once, from the totem";
    ASSERT_NE(find(kBo), nullptr);
    EXPECT_EQ(find(kBo)->Score(), 500);
    EXPECT_EQ(find(kBo)->m_aiValues[2], 80);
    EXPECT_FLOAT_EQ(find(kBo)->m_fRating, 0.75f) << "from Bo's options";
    EXPECT_EQ(find(kBo)->m_uSuperstarStatus, 12u);
    ASSERT_NE(find(kCy), nullptr);
    EXPECT_EQ(find(kCy)->Score(), 400);
    EXPECT_EQ(model.GetList().Count(), 3u) << "no zeruzevura before its next sample is due";

    // Cy leaves with 400; Dy joins during the song.
    cy.controller->LeaveSession(&cy.key);
    ASSERT_TRUE(StepUntil([&] { return !totem->Find(CCorventUserID(kCy)); }));
    // The count is 3 again: the game, Bo and Dy. Cy must be gone before this, which is why the
    // totem is watched first.
    Joined("Dy", kDy, 3);
    ASSERT_TRUE(SendSample(bo, Crc("Song A"), RealTimeSamples::Make(3.0f, 650, 5, 81, 2, false)));
    ASSERT_TRUE(StepUntil([&] { return RealTimeSamples::Value(SampleOf(kBo), 0) == 650; }));
    model.Update(0.016f);
    EXPECT_EQ(find(kBo)->Score(), 650) << "Bo is still updated";
    ASSERT_NE(find(kCy), nullptr) << "the leaver stays";
    EXPECT_EQ(find(kCy)->Score(), 400) << "with the values last taken";
    EXPECT_EQ(find(kDy), nullptr) << "joined after the song began";

    // The song ends: the zeruzevuras keep their final scores; the one made
    // from Bo, who is listed, is not added again.
    CEventDataSongEnd end;
    end.m_bStageSong = true;
    EventManager::Instance().Post(CEventName("EVENT_SONG_END"), SEventArg::Payload(&end));
    model.Update(0.016f);
    const SessionPlayerEntryList& list = model.GetList();
    const PlayerEntry* zed = nullptr;
    u32 zeruzevuras = 0;
    for (u32 i = 0; i < list.Count(); ++i)
        if (list[i].m_bZeruzevura) {
            // The pointer goes into the model's list and holds as long as no further Update is
            // made. If several were found it would be the last, so the count is asserted before it
            // is used.
            ++zeruzevuras;
            zed = &list[i];
        }
    ASSERT_EQ(zeruzevuras, 1u);
    EXPECT_STREQ(zed->m_szName.c_str(), "Zed");
    EXPECT_EQ(zed->Score(), 900) << "its last sample";
    EXPECT_EQ(zed->m_uSuperstarStatus, 7u);
    // Counted over the records as given: Bo's is 0 and this one is 1. Leaving Bo's out of the list
    // does not shift the numbering.
    EXPECT_EQ(zed->m_iZeruzevuraIndex, 1);

    // The model is shut down before the options, the clock, the players and the providers are
    // taken away, so it never outlives what it was reading from.
    model.Shutdown();
    EXPECT_EQ(model.m_output.m_pPlayers, nullptr);
    options->Shutdown();
    CGameTimeRecord::Destroy();
    CGamePlayers::Destroy();
    AppSessionModelProviders::Uninstall();
}

// Without the session's permission the local player comes from its own
// statistics, rebuilt while the song runs and kept after it.
TEST_F(RealTimeChannel, OutsideASessionTheLocalPlayerIsListedFromItsStatistics) {
    AppSessionModelProviders::Install();
    CGamePlayers* players = CGamePlayers::Create();
    CPlayer* local = players->AddPlayer(0, 1u << kRoleGuitar, kUser);
    ASSERT_NE(local, nullptr);
    local->SetOnlineUserID(kOnlineId);
    local->Activate();
    // Created before the song begin event, which attaches the record written to below.
    auto stats = std::make_unique<CPlayerStatistics>(local);
    // The lowest bit leaves out the provider of remote players, so two of the three providers
    // remain. No session is hosted in this test.
    CGameponentPlayerSessionModel model(u16(1u << 8) | 1u);  // remote players suppressed
    ASSERT_EQ(model.Initialise(nullptr), 0u);
    model.Update(0.016f);
    EXPECT_EQ(model.GetState(), u32(CGameponentPlayerSessionModel::kPermitted));
    EXPECT_EQ(model.GetProviderCount(), 2u) << "no remote players";
    EXPECT_EQ(model.GetList().Count(), 0u) << "nothing before the first song";
    CEventDataSongBegin begin;
    begin.m_szTrackName = "TST0001";
    begin.m_bStageSong = true;
    EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&begin));
    IGuitarStatsRecord& record = stats->GetGuitarStatistics()->Record();
    record.SetScore(1200);
    record.SetHighestStreak(8);
    record.SetNotesHit(3);
    record.SetNotesMissed(1);
    record.SetStars(2);
    model.Update(0.016f);
    ASSERT_EQ(model.GetList().Count(), 1u);
    const PlayerEntry& me = model.GetList()[0];
    EXPECT_EQ(me.m_playerId.m_uId, kOnlineId);
    EXPECT_EQ(me.m_iUserIndex, i32(kUser));
    EXPECT_EQ(me.m_bLocal, 1);
    // Score, streak, percentage hit and stars, in the order of the sample values. The third is 3 /
    // (3 + 1) = 75 percent.
    const i32 expected[4] = {1200, 8, 75, 2};
    for (u32 v = 0; v < 4; ++v) EXPECT_EQ(me.m_aiValues[v], expected[v]) << v;
    for (i32 m : me.m_aiGuitarModifiers) EXPECT_EQ(m, 1) << "none published";
    EXPECT_EQ(me.m_iPlayerCardId, -1);
    CEventDataSongEnd end;
    end.m_bStageSong = true;
    EventManager::Instance().Post(CEventName("EVENT_SONG_END"), SEventArg::Payload(&end));
    // The record is changed after the song has ended. An Update that still read it would show 5,
    // so the 1200 proves that the entry is no longer rebuilt.
    record.SetScore(5);
    model.Update(0.016f);
    ASSERT_EQ(model.GetList().Count(), 1u);
    EXPECT_EQ(model.GetList()[0].Score(), 1200) << "kept from the song";
    model.Shutdown();
    stats.reset();
    CGamePlayers::Destroy();
    AppSessionModelProviders::Uninstall();
}

}  // namespace
