/*
 * Checks the records that carry song state, the links that deliver them and the helpers around
 * them. In the delivery tests a producer record is posted as the payload of the event it is named
 * after, the listener group hands it to a linked consumer, and the consumer's Receive copies it if
 * the class matches; a few tests call Receive directly. The fixture's group is subscribed before
 * any post, and a consumer's link must go before the consumer does if anything is published later.
 * Two closing tests, on packed gem words and on a record table, need no events.
 */
#include "core/event/event_manager.h"
#include "core/type/field_descriptor.h"
#include "game/session/song_data.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <memory>
#include <string>

namespace {

class SongData : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        set.Initialise(8, nullptr);
        set.GetListenerGroup().SubscribeAll();
    }
    void TearDown() override {
        set.GetListenerGroup().UnsubscribeAll();
        set.Shutdown();
    }
    // The payload travels as an IObject*, and the event is chosen by the record's own publish
    // name, so a record made without a name needs SetPublishName before it can reach a link.
    static void Publish(CGameponent_Data& data) {
        EventManager::Instance().Post(CEventName(data.GetPublishName()),
                                      SEventArg::Payload(static_cast<IObject*>(&data), kEventArgPayload2));
    }
    // The cast to CEnumField is unchecked, so name must belong to an enum field. An unknown name
    // gives null, which callers have to test before use.
    static const CEnumField* EnumField(const CTypeInfo& type, const char* name) {
        for (u32 i = 0; i < type.Fields().Count(); ++i)
            if (std::strcmp(type.Fields()[i]->Name(), name) == 0)
                return static_cast<const CEnumField*>(type.Fields()[i]);
        return nullptr;
    }
    CGameponentSet set;
};

class CSharedThing : public CRefCounted {
public:
    explicit CSharedThing(int* destroyed) : m_pDestroyed(destroyed) {}
    ~CSharedThing() override { ++*m_pDestroyed; }
    int* m_pDestroyed;
};

TEST_F(SongData, AFreshOrResetTrackReadsInvalidStatesAndKeepsItsName) {
    CGameponentDataTrack track(SongDataEvents::kTrack);
    const char* text = nullptr;
    const CEnumField* load = EnumField(CGameponentDataTrack::s_TypeInfo, "TrackLoadState");
    const CEnumField* play = EnumField(CGameponentDataTrack::s_TypeInfo, "TrackPlayState");
    ASSERT_NE(load, nullptr);
    ASSERT_NE(play, nullptr);
    ASSERT_TRUE(load->GetAsText(&track, text));
    EXPECT_STREQ(text, "Load_Invalid");
    ASSERT_TRUE(play->GetAsText(&track, text));
    EXPECT_STREQ(text, "Play_Invalid");
    EXPECT_EQ(track.m_iStartSyncSubstate, -1);

    // These fields are moved off their defaults first, so that each check after Reset proves a
    // write rather than an untouched value. The track name and the publish name are the two that
    // must survive.
    track.m_iLoadState = kLoadReady;
    track.m_iPlayState = kPlayPlaying;
    track.m_iStartSyncSubstate = 2;
    track.m_fEndGameTime = 99.0f;
    track.m_bTrackFinished = true;
    track.m_bEndFlag = true;
    track.m_auGemRange[3] = 7;
    track.m_szTrackName.Assign("opening song");
    EXPECT_EQ(track.Reset(), 0u);
    EXPECT_EQ(track.m_iLoadState, -1);
    EXPECT_EQ(track.m_iPlayState, -1);
    EXPECT_EQ(track.m_iStartSyncSubstate, -1);
    EXPECT_EQ(track.m_fEndGameTime, 0.0f);
    EXPECT_FALSE(track.m_bTrackFinished);
    EXPECT_FALSE(track.GetEndFlag());
    EXPECT_EQ(track.m_auGemRange[3], 0u);
    EXPECT_STREQ(track.m_szTrackName.c_str(), "opening song");
    EXPECT_STREQ(track.GetPublishName(), SongDataEvents::kTrack);
}

TEST_F(SongData, LoadStateTextsSetKnownValuesOnly) {
    CGameponentDataTrack track;
    const CEnumField* load = EnumField(CGameponentDataTrack::s_TypeInfo, "TrackLoadState");
    ASSERT_NE(load, nullptr);
    EXPECT_TRUE(load->SetFromText(&track, "Load_Ready"));
    EXPECT_EQ(track.m_iLoadState, 3);
    EXPECT_TRUE(load->SetFromText(&track, "Missing video"));
    EXPECT_EQ(track.m_iLoadState, 7);
    // An unknown text and a text in the wrong case are both refused, and the refusal leaves the
    // earlier 7 in place.
    EXPECT_FALSE(load->SetFromText(&track, "Load_Done"));
    EXPECT_FALSE(load->SetFromText(&track, "load_ready"));
    EXPECT_EQ(track.m_iLoadState, 7);
    // A value beyond the table has no text.
    track.m_iLoadState = 8;
    const char* text = nullptr;
    EXPECT_FALSE(load->GetAsText(&track, text));
}

TEST_F(SongData, ReceiveCopiesItsOwnClassAndIgnoresOthers) {
    CGameponentDataTrack producer(SongDataEvents::kTrack), consumer;
    producer.m_iLoadState = kLoadBuffering;
    producer.m_fLeadInDuration = 2.5f;
    producer.m_szTrackName.Assign("song");
    // The setlist record carries the track event's name, so it does reach the consumer and has to
    // be turned away by its class.
    CGameponentDataSetlist wrong(SongDataEvents::kTrack);
    wrong.m_uTrackCount = 4;
    CTrackLinkRequest request(&consumer);
    ASSERT_EQ(request.Link(set.GetListenerGroup()), 0u);
    Publish(wrong);
    EXPECT_EQ(consumer.m_iLoadState, -1);
    Publish(producer);
    EXPECT_EQ(consumer.m_iLoadState, kLoadBuffering);
    EXPECT_FLOAT_EQ(consumer.m_fLeadInDuration, 2.5f);
    EXPECT_STREQ(consumer.m_szTrackName.c_str(), "song");
    // The consumer keeps its own (empty) publish name.
    EXPECT_FALSE(consumer.HasPublishName());
}

TEST_F(SongData, SetlistRecordsCopyAndResetTheirFourValues) {
    CGameponentDataSetlist a(SongDataEvents::kSetlist), b;
    a.m_iCurrentIndex = 2;
    a.m_iNextIndex = 3;
    a.m_uTrackCount = 5;
    // Assignment copies the data but not the identity: b was built without a publish name and
    // still has none.
    b = a;
    EXPECT_EQ(b.m_iCurrentIndex, 2);
    EXPECT_EQ(b.m_iNextIndex, 3);
    EXPECT_EQ(b.m_uTrackCount, 5u);
    EXPECT_FALSE(b.HasPublishName());
    b.Reset();
    EXPECT_EQ(b.m_iCurrentIndex, -1);
    EXPECT_EQ(b.m_iNextIndex, -1);
    EXPECT_EQ(b.m_uTrackCount, 0u);
}

TEST_F(SongData, TransitionCopiesHoldReferencesOfTheirOwn) {
    int destroyed = 0;
    auto* shared = new CSharedThing(&destroyed);
    CGameponentDataTransition* copy = nullptr;
    {
        CGameponentDataTransition producer(SongDataEvents::kTransition), consumer;
        producer.m_pOutput = shared;
        producer.m_uTransition = 4;
        CTransitionLinkRequest request(&consumer);
        ASSERT_EQ(request.Link(set.GetListenerGroup()), 0u);
        Publish(producer);
        EXPECT_EQ(consumer.m_uTransition, 4u);
        // One reference belongs to the producer and one to the consumer, whose copy took its own;
        // the clone makes it three.
        EXPECT_EQ(shared->GetRefCount(), 2);
        copy = static_cast<CGameponentDataTransition*>(producer.Clone());
        EXPECT_EQ(shared->GetRefCount(), 3);
        EXPECT_EQ(consumer.Reset(), 0u);
        EXPECT_EQ(consumer.m_pOutput.Get(), shared);
        // The link is described again by its event name and delegate: the consumer as a
        // CGameponent_Data* with its Receive. Without the removal the group would keep a link to a
        // consumer that dies at the closing brace.
        set.GetListenerGroup().Remove(
            CGameponent_DataLink(SongDataEvents::kTransition,
                                 EventDelegate(static_cast<CGameponent_Data*>(&consumer), &CGameponent_Data::Receive)));
    }
    // Producer and consumer are gone and have dropped two of the three references; the clone holds
    // the last, so deleting it destroys the object.
    EXPECT_EQ(destroyed, 0);
    delete copy;
    EXPECT_EQ(destroyed, 1);
}

TEST_F(SongData, TransitionCommandsAccumulateUpToSixteen) {
    CGameponentDataTransitionCommands first(SongDataEvents::kTransitionCommands), second, consumer;
    // c is reused for both lists and overwritten each round, so Append has to store a copy: first
    // ends with 100 to 109 and second with 200 to 209.
    for (u32 i = 0; i < 10; ++i) {
        CEventDataVideoTransition c;
        c.m_uTransition = 100 + i;
        ASSERT_TRUE(first.Append(c));
        c.m_uTransition = 200 + i;
        ASSERT_TRUE(second.Append(c));
    }
    second.SetPublishName(SongDataEvents::kTransitionCommands);
    CTransitionCommandsLinkRequest request(&consumer);
    ASSERT_EQ(request.Link(set.GetListenerGroup()), 0u);
    Publish(first);
    Publish(second);
    // Receiving adds to what is there instead of replacing it. Ten commands from first leave six
    // of the sixteen places, so second contributes 200 to 205 and its last four are dropped.
    ASSERT_EQ(consumer.GetCount(), 16u);
    for (u32 i = 0; i < 10; ++i) EXPECT_EQ(consumer.GetCommand(i).m_uTransition, 100 + i);
    for (u32 i = 10; i < 16; ++i) EXPECT_EQ(consumer.GetCommand(i).m_uTransition, 200 + i - 10);
    CEventDataVideoTransition extra;
    EXPECT_FALSE(consumer.Append(extra));
    std::unique_ptr<CGameponent_Data> clone(consumer.Clone());
    EXPECT_EQ(static_cast<CGameponentDataTransitionCommands*>(clone.get())->GetCount(), 16u);
    consumer.Reset();
    EXPECT_EQ(consumer.GetCount(), 0u);
    EXPECT_EQ(consumer.GetCommand(0).m_uTransition, 0u);
    Publish(first);
    EXPECT_EQ(consumer.GetCount(), 10u);
}

TEST_F(SongData, ActiveGameplayAndPerPlayerDefaults) {
    CGameponentDataActiveGameplay active(SongDataEvents::kActiveGameplay), copy;
    active.m_gameplayActive.m_abFlags[1] = true;
    active.m_insideSection.m_abFlags[2] = true;
    copy.Receive(0, kEventArgPayload2, 0, reinterpret_cast<uptr>(static_cast<IObject*>(&active)));
    EXPECT_TRUE(copy.m_gameplayActive.m_abFlags[1]);
    EXPECT_TRUE(copy.m_insideSection.m_abFlags[2]);
    EXPECT_EQ(copy.m_insideSection.m_uCount, 3u);
    copy.Reset();
    EXPECT_FALSE(copy.m_gameplayActive.m_abFlags[1]);
    EXPECT_FALSE(copy.m_insideSection.m_abFlags[2]);

    CGameponentPerPlayerBase hud(SongDataEvents::kFromHUD);
    const auto* b = hud.GetBlock(2);
    ASSERT_NE(b, nullptr);
    // The window starts inverted, with its start above its end, so no time lies inside it until
    // real bounds are written.
    EXPECT_EQ(b->m_fWindowStart, FLT_MAX);
    EXPECT_EQ(b->m_fWindowEnd, -FLT_MAX);
    EXPECT_EQ(b->m_iIndex, -1);
    EXPECT_EQ(b->m_uValueCount, 3u);
    const f32 expected[12] = {0, 0, 0, 1, 1, 1, 1, 1, 0.5f, 0.5f, 0.5f, 0.5f};
    for (u32 i = 0; i < 12; ++i) EXPECT_EQ(b->m_afValues[i], expected[i]) << i;
    // Three blocks exist, 0 to 2. The index is signed, and both the first one past the end and a
    // negative one give null.
    EXPECT_EQ(hud.GetBlock(3), nullptr);
    EXPECT_EQ(hud.GetBlock(-1), nullptr);
}

TEST_F(SongData, PerPlayerDataReportsItsOwnTypeSoOtherDataFailsTheTest) {
    // The HUD data names its own class: a data object of another class
    // published on the same event must not pass for it.
    CGameponentPerPlayerBase hud;
    EXPECT_EQ(hud.GetTypeInfo(), &CGameponentPerPlayerBase::s_TypeInfo);
    CGameponent_ExampleData other;
    other.m_iSimpleInt = 5;
    hud.Receive(0, kEventArgPayload2, 0, reinterpret_cast<uptr>(static_cast<IObject*>(&other)));
    EXPECT_EQ(hud.m_aBlocks[0].m_iIndex, -1);
    CGameponentPerPlayerBase from;
    from.m_aBlocks[1].m_uFlag = 1;
    from.m_aBlocks[1].m_fWindowStart = 3.0f;
    hud.Receive(0, kEventArgPayload2, 0, reinterpret_cast<uptr>(static_cast<IObject*>(&from)));
    EXPECT_EQ(hud.m_aBlocks[1].m_uFlag, 1);
    EXPECT_EQ(hud.m_aBlocks[1].m_fWindowStart, 3.0f);
}

class CAudio final : public ITrackAudioObject {
public:
    bool HasReachedEnd() const override { return false; }
    bool IsLeadInComplete() const override { return true; }
};

TEST_F(SongData, TrackListenerKeepsACopyUntilItIsDestroyed) {
    CGameponentDataTrack producer(SongDataEvents::kTrack);
    CAudio audio;
    int gems = 0;
    producer.m_iLoadState = kLoadReady;
    producer.m_bTrackFinished = true;
    producer.m_pAudio = &audio;
    producer.m_pGemTableOwner = &gems;
    producer.m_auGemRange[0] = 12;
    const u32 before = set.GetListenerGroup().GetCount();
    {
        // The listener links itself on construction and unlinks in its destructor; the inner scope
        // makes that visible through the group's count, which rises by one and then returns to
        // before.
        CTrackDataListener listener(SongDataEvents::kTrack, set);
        EXPECT_EQ(listener.GetLinkResult(), 0u);
        EXPECT_EQ(listener.GetLoadState(), -1);
        EXPECT_FALSE(listener.IsLoaded());
        Publish(producer);
        EXPECT_TRUE(listener.IsLoaded());
        EXPECT_TRUE(listener.IsFinished());
        EXPECT_EQ(listener.GetAudioObject(), &audio);
        EXPECT_EQ(listener.GetGemTableOwner(), &gems);
        EXPECT_EQ(listener.GetFirstGemRange(), 12u);
        EXPECT_EQ(set.GetListenerGroup().GetCount(), before + 1);
    }
    // Its link went with it: a later publish reaches nothing (ASan would
    // catch a delivery into the destroyed listener).
    EXPECT_EQ(set.GetListenerGroup().GetCount(), before);
    Publish(producer);
}

TEST_F(SongData, SetlistListenerCopiesTheListAndItsCount) {
    CGameponentDataSetlist producer(SongDataEvents::kSetlist);
    // Only the address matters: the test compares the pointer and never reads a setlist through
    // it.
    producer.m_pSetlist = reinterpret_cast<const CSetlistRecord*>(&producer);
    producer.m_uTrackCount = 6;
    producer.m_iCurrentIndex = 1;
    CSetlistDataListener listener(SongDataEvents::kSetlist, set);
    EXPECT_EQ(listener.GetTrackCount(), 0u);
    Publish(producer);
    EXPECT_EQ(listener.GetTrackCount(), 6u);
    EXPECT_EQ(listener.GetSetlist(), producer.m_pSetlist);
}

TEST_F(SongData, ListenerAndLinkNamesAreCutTo59Characters) {
    const std::string longName(80, 'N');
    CTrackDataListener listener(longName.c_str(), set);
    EXPECT_EQ(std::strlen(listener.GetName()), 59u);
    CGameponentDataTrack consumer;
    CGenericLinkRequest request(&consumer, longName.c_str());
    ASSERT_EQ(request.Link(set.GetListenerGroup()), 0u);
    const CGameponent_DataLink* last = set.GetListenerGroup().Get(set.GetListenerGroup().GetCount() - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(std::strlen(last->GetEventName()), 59u);
    EXPECT_EQ(last->GetHashCount(), 1u);
    // A name passed to Link replaces the request's own for that link.
    ASSERT_EQ(request.Link(set.GetListenerGroup(), "EVENT_OTHER"), 0u);
    EXPECT_STREQ(set.GetListenerGroup().Get(set.GetListenerGroup().GetCount() - 1)->GetEventName(), "EVENT_OTHER");
    // Without a consumer nothing is linked.
    CTrackLinkRequest empty(nullptr);
    EXPECT_EQ(empty.Link(set.GetListenerGroup()), 1u);
}

TEST_F(SongData, LinkRequestsAnswerTheGroupsRefusalWhenFull) {
    CEventListenerGroup group;
    CGameponentDataTrack consumer;
    CTrackLinkRequest request(&consumer);
    // The same request is linked again and again: duplicates are not merged, so each call uses up
    // a place in this separate group, and the call after the last place is refused with 1.
    for (u32 i = 0; i < CEventListenerGroup::kCapacity; ++i) ASSERT_EQ(request.Link(group), 0u);
    EXPECT_EQ(request.Link(group), 1u);
}

TEST(GemWordTest, FieldsAndTheTouchControlRule) {
    u32 w = 0;
    w = GemWord::SetNoteId(w, GemWord::kUngroupedNote);
    // The note id fills the low 11 bits, so a shift of 11 puts 4 into the difficulty field above
    // it, and GetDifficulty brings it back down as 4.
    w |= 4u << 11;  // Expert
    w |= 1u << 14;
    w = GemWord::SetTwoBit(w, 3);
    w |= 1u << 17;
    w = GemWord::SetThreeBit(w, 5);
    EXPECT_EQ(GemWord::GetNoteId(w), 81u);
    EXPECT_EQ(GemWord::GetDifficulty(w), 4u);
    EXPECT_TRUE(GemWord::IsHeld(w));
    EXPECT_EQ(GemWord::GetTwoBit(w), 3u);
    EXPECT_EQ(GemWord::GetThreeBit(w), 5u);
    EXPECT_TRUE(GemWord::GetFlag(w));
    EXPECT_TRUE(GemWord::IsDouble(w));
    // Setters leave the other fields alone.
    EXPECT_EQ(GemWord::GetNoteId(GemWord::SetNoteId(w, 0x7FF)), 0x7FFu);
    EXPECT_EQ(GemWord::GetThreeBit(GemWord::SetNoteId(w, 0x7FF)), 5u);
    EXPECT_EQ(GemWord::GetNoteId(GemWord::SetThreeBit(w, 0)), 81u);
    // The switch is kept outside the word: w does not change, yet the flag and the double mark
    // read false while the two-bit field still reads 3.
    GemWord::SetTouchControl(true);
    EXPECT_FALSE(GemWord::GetFlag(w));
    EXPECT_FALSE(GemWord::IsDouble(w));
    EXPECT_EQ(GemWord::GetTwoBit(w), 3u);
    // Has to be switched back, or later tests in the process would read with touch control on. The
    // flag reading true again shows that its bit was never cleared.
    GemWord::SetTouchControl(false);
    EXPECT_TRUE(GemWord::GetFlag(w));
}

TEST(RecordTableTest, RecordsPastTheTableAreRefused) {
    const SFourWordRecord records[2] = {{{1, 2, 3, 4}}, {{5, 6, 7, 8}}};
    // The owner is given the array's address, with m_uCount as the limit: at 2, indexes 0 and 1
    // are good and 2 gives null. Word 2 of record 1 is 7, the third of 5, 6, 7, 8.
    SRecordTableOwner owner;
    owner.m_pRecords = records;
    owner.m_uCount = 2;
    ASSERT_NE(owner.GetRecord(1), nullptr);
    EXPECT_EQ(owner.GetRecord(1)->m_auWords[2], 7u);
    EXPECT_EQ(owner.GetRecord(2), nullptr);
    const CSetlistPolicyRecord policy(3, 9);
    EXPECT_EQ(policy.m_auWords[0], 3u);
    EXPECT_EQ(policy.m_auWords[1], 9u);
}

}  // namespace
