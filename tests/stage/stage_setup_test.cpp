/*
 * Builds the concert's game mode for several kinds of launch and checks which gameponents come
 * out, in what order, with what values, and how data passes between them. Each test constructs a
 * mode from a launch, runs the base class's Initialise, then CreateGameponents, and searches the
 * mode's list by type for what it examines. Creation order matters because the set's Update lets a
 * consumer made after its producer see data of the same frame. The links carry nothing until the
 * set's listener group is subscribed, directly or through Activate, and a test that subscribes
 * them undoes it before its mode goes. The event manager, player services, game data and game-time
 * record are reached through global accessors, so what a test installs there must be in place
 * before the mode is set up.
 */
#include "game/rules/vanta/vanta_power.h"
#include "game/rules/drop_in_drop_out.h"
#include "game/rules/live_calibration.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "game/rules/score/dynamic_difficulty.h"
#include "game/component/gameponent_set.h"
#include "game/payload/track_payloads.h"
#include "game/rules/autoplay.h"
#include "game/rules/channel_gameponents.h"
#include "game/rules/rock_meter.h"
#include "game/session/active_gameplay.h"
#include "game/session/game_to_hud.h"
#include "game/session/hud_gameponents.h"
#include "game/session/player_services.h"
#include "game/track/track_events.h"
#include "game/setlist/setlist_gameponent.h"
#include "game/stage/time_stretch_sources.h"
#include "stage_fixture.h"

namespace {

// The concert's gameponents in creation order, for a quick-play tutorial
// launch (every optional gameponent present).
const std::vector<std::string> kFullOrder = {
    "CGameponentGameTime",
    "CHUDToGameGameponent",
    "CScaleformGameponent",
    "CGameponentAsynchronousDateTime",
    "CGameponentTutorialAssetTimelineProvider",
    "CGameponentAssetTimeline",
    "CGameponentGuitarTracker",
    "CSetlistPopulatorGameponent",
    "CGameponentSetlist",
    "CGameponentVideoTransition",
    "CGameponentGuitarLocalPlay",
    "CAutoPlayGuitarGameponent",
    "CTimeStretchGameponent",
    "CGameponentActiveGameplay",
    "CRulesetGameponent",
    "CGuitarGameponent",
    "CGuitarStyleDetectorComponent",
    "CAudioControlGameponent",
    "CGameponentVantaPower",
    "CHUDVisibilityGameponent",
    "CGameponentLiveCalibration",
    "CGameponentCyberSing",
    "CGameponentSinging_Logic",
    "CGameponentSinging_Scoring",
    "CScoringGameponent",
    "CGameponentGameToHUD",
    "CGameponentLocalTotem",
    "CGameponentRadio",
    "CGameponentDynamicDifficulty",
    "CGameponentQuickplayLeaderboard",
    "CGameponentDropInDropOut",
    "CGameponentRockMeter",
};

// Filters kFullOrder and keeps its order, so one list serves every launch. From its 32 names a
// launch without the tutorial loses four and one that isn't quick play loses one more: neither
// gives 32 - 4 - 1 = 27, quick play alone 28, the tutorial alone 31.
std::vector<std::string> Expected(bool quickPlay, bool tutorial) {
    std::vector<std::string> out;
    for (const std::string& n : kFullOrder) {
        // These four exist for a tutorial alone. They sit together near the front, so leaving them
        // out moves every later gameponent four places forward without changing the relative
        // order.
        if (!tutorial && (n == "CGameponentAsynchronousDateTime" || n == "CGameponentTutorialAssetTimelineProvider" ||
                          n == "CGameponentAssetTimeline" || n == "CGameponentGuitarTracker"))
            continue;
        if (!quickPlay && n == "CGameponentDropInDropOut") continue;
        out.push_back(n);
    }
    return out;
}

}  // namespace

class StageSetup : public StageTest {};

// Checks the created list in two ways: against a count written out by hand for each case, and
// against the filtered names. A gameponent added to the mode therefore needs its name in
// kFullOrder at the right place and a new count in each case it appears in.
TEST_F(StageSetup, CreatesItsGameponentsInDataFlowOrderForEachPlayKind) {
    const struct {
        u32 playKind;
        bool tutorial;
        // Play kind 2 expects the same 27 as play kind 0, because only play kind 1 adds the
        // drop-in/drop-out gameponent.
        size_t count;
    } cases[] = {{0, false, 27}, {1, false, 28}, {0, true, 31}, {1, true, 32}, {2, false, 27}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "play kind " << c.playKind << " tutorial " << c.tutorial);
        CGameModeViredArozaz mode(Launch(c.playKind, c.tutorial));
        // The qualified name calls the base class's Initialise without virtual dispatch, so an
        // override in the concert's mode would not run here. Creation is the separate call that
        // follows.
        mode.CGameModeBase::Initialise();
        mode.CreateGameponents();
        // This has to be an ASSERT: it leaves the test on a mismatch, so the slot loop below never
        // indexes past the end of the gameponent list.
        ASSERT_EQ(mode.GetGameponentCount(), c.count);
        std::vector<std::string> names;
        for (const CGameponent_Base* g : mode.GetGameponents()) names.push_back(NameOf(g));
        EXPECT_EQ(names, Expected(c.playKind == 1, c.tutorial));
        // Every one of them is in the set, in the same slots.
        const auto& table = mode.GetGameponentSet()->GetTable();
        // Compares addresses, so slot i must hold the very object at place i of the mode's list,
        // not merely one of the same type.
        for (u32 i = 0; i < c.count; ++i) EXPECT_EQ(table.m_apSlots[i], mode.GetGameponents()[i]) << i;
    }
}

// Follows values from the launch into the gameponents built from it. The set list's name and first
// track index are given here; the other expectations are what the set-up itself chooses for a
// launch of play kind 0.
TEST_F(StageSetup, TheSetUpHandsItsConstructionValues) {
    SViredArozazLaunchData launch = Launch(0, false, "Seven");
    // Any value other than the default would do to trace the path: this 2 has to come out as the
    // populator's first parameter below.
    launch.m_iFirstTrackIndex = 2;
    CGameModeViredArozaz mode(launch);
    mode.CGameModeBase::Initialise();
    mode.CreateGameponents();
    CGameponentSetlist* setlist = mode.GetSetlist();
    ASSERT_NE(setlist, nullptr);
    EXPECT_EQ(setlist->GetKind(), 2);
    EXPECT_STREQ(setlist->GetManager()->GetSetlist().m_szName.c_str(), "Seven");
    const CSetlistPopulatorGameponent* populator = nullptr;
    // The search pattern used throughout: the cast gives null for every other type, so the pointer
    // stays null when there is no match, and the ASSERT after the loop stops the test before it is
    // dereferenced.
    for (const CGameponent_Base* g : mode.GetGameponents())
        if (const auto* p = dynamic_cast<const CSetlistPopulatorGameponent*>(g)) populator = p;
    ASSERT_NE(populator, nullptr);
    EXPECT_EQ(populator->GetSetup().m_iKind, 1);
    EXPECT_EQ(populator->GetSetup().m_uTrackId, 0u);
    EXPECT_EQ(populator->GetSetup().m_aiParams[0], 2);
    EXPECT_EQ(populator->GetSetup().m_aiParams[3], -1);
    EXPECT_EQ(populator->GetSetup().m_iExtra, -1);
    EXPECT_NE(CGameTimeRecord::Get(), nullptr);  // made right after the game-time gameponent
    const CGameponentVantaPower* vanta = nullptr;
    for (const CGameponent_Base* g : mode.GetGameponents())
        if (const auto* v = dynamic_cast<const CGameponentVantaPower*>(g)) vanta = v;
    ASSERT_NE(vanta, nullptr);
    EXPECT_FALSE(vanta->DeactivatesWhenAsleep());
    EXPECT_TRUE(vanta->IsBuiltIn());
    const CGameponentLiveCalibration* calibration = nullptr;
    for (const CGameponent_Base* g : mode.GetGameponents())
        if (const auto* c = dynamic_cast<const CGameponentLiveCalibration*>(g)) calibration = c;
    ASSERT_NE(calibration, nullptr);
    EXPECT_TRUE(calibration->IsOpeningSet());
    const CGameponentQuickplayLeaderboard* leaderboard = nullptr;
    for (const CGameponent_Base* g : mode.GetGameponents())
        if (const auto* q = dynamic_cast<const CGameponentQuickplayLeaderboard*>(g)) leaderboard = q;
    ASSERT_NE(leaderboard, nullptr);
    EXPECT_EQ(leaderboard->GetScoreMode(), 0u) << "a set scores from the per-track results";
    const CHUDVisibilityGameponent* visibility = nullptr;
    for (const CGameponent_Base* g : mode.GetGameponents())
        if (const auto* v = dynamic_cast<const CHUDVisibilityGameponent*>(g)) visibility = v;
    ASSERT_NE(visibility, nullptr);
    // The same record object the global accessor returns, not a copy of it. That is why the record
    // has to exist before this gameponent is constructed.
    EXPECT_EQ(visibility->GetTimeRecord(), CGameTimeRecord::Get());
    EXPECT_TRUE(visibility->IsSuspended()) << "it waits for the song's lead-in";
    const CTimeStretchGameponent* stretch = nullptr;
    for (const CGameponent_Base* g : mode.GetGameponents())
        if (const auto* t = dynamic_cast<const CTimeStretchGameponent*>(g)) stretch = t;
    ASSERT_NE(stretch, nullptr);
    // Both checks compare addresses: the gameponent must refer to the shared source objects
    // themselves.
    EXPECT_EQ(stretch->GetPlayback(), &TimeStretchSources::Playback()) << "the current track and the speed parameter";
    EXPECT_EQ(stretch->GetControls(), &TimeStretchSources::Controls()) << "the players' debug control maps";
}

// Consumers made after their producer read its data of the same frame;
// those made before read the previous frame's.
TEST_F(StageSetup, ConsumersReadTheirProducersInCreationOrder) {
    CGameModeViredArozaz mode(Launch(1, false));
    mode.CGameModeBase::Initialise();
    mode.CreateGameponents();
    CGameponentSet* set = mode.GetGameponentSet();
    // Without this the links would stay silent during the updates below. The result is 0 even
    // though the microphone input checked at the end finds no publisher, so an unconnected input
    // doesn't show up in it.
    ASSERT_EQ(set->GetListenerGroup().SubscribeAll(), 0u);
    for (int i = 0; i < 3; ++i) set->Update(1.0f / 60.0f);
    using namespace StageDataEvents;
    // Live calibration (21) after the guitar (16): the real guitar's data
    // reaches it in the frame it is published.
    CGameponentLiveCalibration* calibration = nullptr;
    CGuitarGameponent* guitar = nullptr;
    // The numbers in these comments are places in kFullOrder. This launch has no tutorial, so each
    // gameponent really stands four places earlier, the guitar 12th and live calibration 17th;
    // only their relative order matters.
    for (CGameponent_Base* g : mode.GetGameponents()) {
        if (auto* c = dynamic_cast<CGameponentLiveCalibration*>(g)) calibration = c;
        if (auto* c = dynamic_cast<CGuitarGameponent*>(g)) guitar = c;
    }
    ASSERT_NE(calibration, nullptr);
    ASSERT_NE(guitar, nullptr);
    EXPECT_EQ(calibration->GetGuitarInput().count, guitar->GetGuitarData().count);
    // The game-to-HUD bridge (26) and dynamic difficulty (29) before the
    // rock meter (32): the meter's data of each frame arrives after their
    // updates, three in all.
    const CGameponentGameToHUD* toHUD = nullptr;
    CGameponentRockMeter* meter = nullptr;
    for (CGameponent_Base* g : mode.GetGameponents()) {
        if (const auto* b = dynamic_cast<const CGameponentGameToHUD*>(g)) toHUD = b;
        if (auto* m = dynamic_cast<CGameponentRockMeter*>(g)) meter = m;
    }
    ASSERT_NE(toHUD, nullptr);
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(toHUD->m_rockMeter.m_fValue, meter->GetOutput().m_fValue);
    // The real bridge is linked to every producer by name: a meter value
    // published now reaches it.
    meter->SetMeter(0.25f);
    // One Update is enough for the whole trip: the meter publishes 0.25 in its turn, and the
    // bridge holds it when Update returns, although the bridge was made earlier and had its own
    // turn before the meter's.
    set->Update(1.0f / 60.0f);
    EXPECT_EQ(meter->GetOutput().m_fValue, 0.25f);
    // Exact comparison is sound here because 0.25 has an exact binary form and is only passed
    // along, not computed with.
    EXPECT_EQ(toHUD->m_rockMeter.m_fValue, 0.25f);
    // Dynamic difficulty is linked to the meter's name and reads the real
    // meter's value.
    const CGameponentDynamicDifficulty* dynamic = nullptr;
    for (const CGameponent_Base* g : mode.GetGameponents())
        if (const auto* d = dynamic_cast<const CGameponentDynamicDifficulty*>(g)) dynamic = d;
    ASSERT_NE(dynamic, nullptr);
    EXPECT_TRUE(dynamic->m_rockMeter.m_bReceived);
    // Drop-in/drop-out reads the microphone information nobody here
    // publishes: it stays unconnected.
    const CGameponentDropInDropOut* dropInOut = nullptr;
    for (const CGameponent_Base* g : mode.GetGameponents())
        if (const auto* d = dynamic_cast<const CGameponentDropInDropOut*>(g)) dropInOut = d;
    ASSERT_NE(dropInOut, nullptr);
    // Subscribing alone doesn't connect an input; a publisher of that name must exist too.
    EXPECT_FALSE(dropInOut->m_microphone.IsConnected());
    EXPECT_FALSE(dropInOut->m_bSetupFlag);
    // The links point into the mode's gameponents, so they are taken down while the mode is still
    // alive.
    set->GetListenerGroup().UnsubscribeAll();
}

// The quick-play leaderboard scores by the play kind, keeps its best for
// the game's primary user, and reads the set list's position and the
// current track through links by name.
TEST_F(StageSetup, TheQuickplayLeaderboardScoresByThePlayKindAndReadsTheSetListAndTrack) {
    CPlayerServices services;
    // An arbitrary user that the leaderboard's adapter must report below. It is set and installed
    // before the modes are made, since the adapter is checked straight after creation.
    services.SetPrimaryUser(2);
    CPlayerServices::Install(&services);
    // Uninstalls the services on every way out, including the early return of a failed ASSERT. It
    // is declared after the services, so it is destroyed first and the global pointer is cleared
    // before the object it points to goes.
    struct SRestore {
        ~SRestore() { CPlayerServices::Install(nullptr); }
    } restore;
    const struct {
        u32 playKind;
        // The expected mode equals the play kind in all three cases; the table still spells out
        // both so that a change to either side shows.
        u32 scoreMode;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "play kind " << c.playKind);
        CGameModeViredArozaz mode(Launch(c.playKind, false, "Seven"));
        mode.CGameModeBase::Initialise();
        mode.CreateGameponents();
        CGameponentQuickplayLeaderboard* leaderboard = nullptr;
        for (CGameponent_Base* g : mode.GetGameponents())
            if (auto* q = dynamic_cast<CGameponentQuickplayLeaderboard*>(g)) leaderboard = q;
        ASSERT_NE(leaderboard, nullptr);
        EXPECT_EQ(leaderboard->GetScoreMode(), c.scoreMode);
        EXPECT_EQ(leaderboard->GetAdapter().GetActiveUser(), 2);
        EXPECT_EQ(leaderboard->GetAdapter().GetMaxRetries(), 0u);
        EXPECT_EQ(leaderboard->GetState(), u32(CGameponentQuickplayLeaderboard::kIdle));

        CGameponentSet* set = mode.GetGameponentSet();
        ASSERT_EQ(set->GetListenerGroup().SubscribeAll(), 0u);
        // Null before the first update, which proves that the pointer found afterwards came
        // through the link and was not there from construction.
        ASSERT_EQ(leaderboard->SetlistInput().m_pSetlist, nullptr);
        set->Update(1.0f / 60.0f);
        // The real set list's data of the same frame: made after it.
        const CGameponentDataSetlist& published = mode.GetSetlist()->GetSetlistData();
        // Without this guard the comparison below could succeed with null on both sides.
        ASSERT_NE(published.m_pSetlist, nullptr);
        EXPECT_EQ(leaderboard->SetlistInput().m_pSetlist, published.m_pSetlist);
        EXPECT_EQ(leaderboard->SetlistInput().m_iCurrentIndex, published.m_iCurrentIndex);
        // Track data published under its name reaches the track input.
        CGameponentDataTrack track(SongDataEvents::kTrack);
        // The track data is a free-standing object made under the track's publish name, so the
        // input is tested without a song being loaded. Links match by name and don't care who
        // publishes.
        track.m_szTrackName.Assign("Opening Number");
        track.m_iLoadState = kLoadReady;
        track.PostPublished(EventManager::Instance());
        EventManager::Instance().Dispatch();
        EXPECT_STREQ(leaderboard->TrackInput().m_szTrackName.c_str(), "Opening Number");
        EXPECT_EQ(leaderboard->TrackInput().m_iLoadState, kLoadReady);
        set->GetListenerGroup().UnsubscribeAll();
        // Unlinked, it hears no more.
        track.m_szTrackName.Assign("Encore");
        track.PostPublished(EventManager::Instance());
        EventManager::Instance().Dispatch();
        // Unsubscribing stops delivery but doesn't clear the input: it keeps the last value
        // received, not "Encore" and not an empty name.
        EXPECT_STREQ(leaderboard->TrackInput().m_szTrackName.c_str(), "Opening Number");
    }
}

// Contrasts two ways of listening. The audio control hears its event as soon as it has been
// constructed, while the radio's input is one of the set's links and hears nothing until the mode
// is activated.
TEST_F(StageSetup, TheAudioControlListensFromConstructionOnAndLinksWaitForActivation) {
    CGameModeViredArozaz mode(Launch(0, false));
    mode.CGameModeBase::Initialise();
    mode.CreateGameponents();
    CAudioControlGameponent* audio = nullptr;
    for (CGameponent_Base* g : mode.GetGameponents())
        if (auto* a = dynamic_cast<CAudioControlGameponent*>(g)) audio = a;
    ASSERT_NE(audio, nullptr);
    CTrackEventQueues queues;
    CEventDataPostMarkupLoaded loaded;
    loaded.m_apMarkup[0] = &queues;
    // Neither an Update nor a Dispatch stands between this post and the check, so the audio
    // control must have handled the event by the time Post returns.
    EventManager::Instance().Post(CEventName(StageDataEvents::kTrackPostMarkupLoaded), SEventArg::Payload(&loaded));
    EXPECT_TRUE(audio->HasMarkup());
    // Receiving the markup doesn't select anything: the index remains -1.
    EXPECT_EQ(audio->GetIndex(), -1);
    // The mode's links are not subscribed yet: publishing reaches nobody.
    CGameponentSet* set = mode.GetGameponentSet();
    EXPECT_FALSE(set->GetListenerGroup().IsActive());
    CGameponentRadio* radio = nullptr;
    for (CGameponent_Base* g : mode.GetGameponents())
        if (auto* r = dynamic_cast<CGameponentRadio*>(g)) radio = r;
    ASSERT_NE(radio, nullptr);
    // A copy of the sheet would unassign the line.
    radio->m_scoring.GetScoreData(0).SetField(CScoreData::kPlayerSlot, 9);
    set->Update(1.0f / 60.0f);
    EventManager::Instance().Dispatch();
    // The text after the check is printed only on failure, so it names what went wrong: the marker
    // was overwritten before activation.
    EXPECT_EQ(radio->m_scoring.GetScoreData(0).GetPlayerSlot(), 9) << "the score sheet's publication reached the radio";
    // Once active, the same publication does reach it.
    mode.Activate();
    set->Update(1.0f / 60.0f);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(radio->m_scoring.GetScoreData(0).GetPlayerSlot(), -1);
    mode.Deactivate();
}

// Every role has a brain even when there is nobody to play for; such a brain has a null player and
// a time step of zero. Wiring one role by hand then must not touch the others.
TEST_F(StageSetup, WithoutGuitarPlayersNoAutoplayBrainIsWired) {
    CGameModeViredArozaz mode(Launch(1, false));
    mode.CGameModeBase::Initialise();
    mode.CreateGameponents();
    CAutoPlayGuitarGameponent* autoplay = nullptr;
    for (CGameponent_Base* g : mode.GetGameponents())
        if (auto* a = dynamic_cast<CAutoPlayGuitarGameponent*>(g)) autoplay = a;
    ASSERT_NE(autoplay, nullptr);
    for (u32 i = 0; i < CAutoPlayGuitarGameponent::kRoles; ++i) {
        ASSERT_NE(autoplay->GetBrain(i), nullptr);
        EXPECT_EQ(autoplay->GetBrain(i)->GetPlayer(), nullptr);
        EXPECT_EQ(autoplay->GetTimeStep(i), 0.0f);
    }
    // The address is a marker and not a real player, so Wire may keep it but must not read through
    // it. The step is one frame at 60 per second, and the brain's lead time must come out equal to
    // it.
    autoplay->Wire(0, reinterpret_cast<CPlayer*>(uptr(0x10)), 0.016666668f);
    EXPECT_FLOAT_EQ(autoplay->GetTimeStep(0), 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(autoplay->GetBrain(0)->GetLeadTime(), 1.0f / 60.0f);
    EXPECT_EQ(autoplay->GetBrain(1)->GetPlayer(), nullptr);
}

// The set list writes its type's name into the persistent game data's
// gameplay data each publish; without game data the set list has none.
TEST_F(StageSetup, TheSetListsTypeReachesThePersistentGameplayData) {
    {
        CGameModeViredArozaz mode(Launch(0, false, "Seven"));
        mode.CGameModeBase::Initialise();
        mode.CreateGameponents();
        // The block around this part destroys the mode before any game data is created, so this
        // mode never has gameplay data. Publishing must cope with that.
        EXPECT_EQ(mode.GetGameplayData(), nullptr);
        mode.GetSetlist()->PublishOutputData();  // nothing to write into
    }
    auto data = std::make_unique<CGameData>();
    // Constructing the object is enough to make it the global instance, which is how the modes
    // below find it.
    ASSERT_EQ(CGameData::Get(), data.get());
    ASSERT_NE(data->GetGameDataBlock(), nullptr);
    const struct {
        u32 playKind;
        const char* name;
    } cases[] = {{0, "ESETLISTTYPE_SET"}, {1, "ESETLISTTYPE_QUICKPLAY"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.playKind);
        CGameplayData& gameplay = data->GetGameDataBlock()->GetGameplay();
        // Wipes the name the previous case wrote, so that a mode which writes nothing can't pass
        // on old text.
        gameplay.m_tSetlistType.Set("");
        CGameModeViredArozaz mode(Launch(c.playKind, false, "Seven"));
        mode.CGameModeBase::Initialise();
        mode.CreateGameponents();
        // The mode refers to the block's own gameplay data, so what the set list writes is visible
        // through the reference held here.
        EXPECT_EQ(mode.GetGameplayData(), &gameplay);
        EXPECT_STREQ(gameplay.m_tSetlistType.Get().c_str(), "");  // written when the set list publishes
        mode.GetSetlist()->PublishOutputData();
        EXPECT_STREQ(gameplay.m_tSetlistType.Get().c_str(), c.name);
    }
    // A type without a name leaves the text empty.
    CGameplaySetlistTarget target;
    target.Bind(&data->GetGameDataBlock()->GetGameplay());
    // The text still holds "ESETLISTTYPE_QUICKPLAY" from the last case, so finding it empty
    // afterwards shows that an unnamed type overwrites the old name and doesn't leave it standing.
    target.SetSetlistType(7, CGameponentSetlist::SetlistTypeName(7));
    EXPECT_STREQ(data->GetGameDataBlock()->GetGameplay().m_tSetlistType.Get().c_str(), "");
}

// The radio is told the play kind and whether onboarding is still to be
// done, read from the mode's onboarding record when the set-up runs.
TEST_F(StageSetup, TheRadioIsToldWhetherOnboardingIsStillToBeDone) {
    const struct {
        u32 playKind;
        bool complete;
        const char* setlist;
    } cases[] = {{1, false, "Warm-up Set"}, {1, true, "Warm-up Set"}, {0, false, "Seven"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.playKind << " " << c.complete << " " << c.setlist);
        CGameModeViredArozaz mode(Launch(c.playKind, false, c.setlist));
        // The record is prepared before CreateGameponents because the radio is given its flag
        // during set-up; a change made later would not show in the checks below.
        mode.GetOnboardingRecord().tDone.SetReady(true);
        if (c.complete) COnboardingProgress::MarkComplete(mode.GetOnboardingRecord());
        ASSERT_EQ(COnboardingProgress::IsComplete(mode.GetOnboardingRecord()), c.complete);
        mode.CGameModeBase::Initialise();
        mode.CreateGameponents();
        // The real radio, with the set list's name, the play kind and the flag.
        CGameponentRadio* radio = nullptr;
        for (CGameponent_Base* g : mode.GetGameponents())
            if (auto* r = dynamic_cast<CGameponentRadio*>(g)) radio = r;
        ASSERT_NE(radio, nullptr);
        EXPECT_EQ(mode.FindStandIn("CGameponentRadio"), nullptr);
        EXPECT_STREQ(radio->GetRecord().m_szName.c_str(), c.setlist);
        EXPECT_EQ(radio->GetRecord().m_uValue, c.playKind);
        // The flag is the opposite of completion: it is true while onboarding is still to be done.
        EXPECT_EQ(radio->GetRecord().m_bFlag, !c.complete);
        // Its scoring input follows the score sheet's publication.
        mode.Activate();
        CScoringGameponentData sheet;
        sheet.SetPublishName("EVENT_GAMEPONENT_DATA_PUBLISH_SCORING");
        // A recognisable score in a sheet posted by hand under the scoring publish name, so
        // finding 4321 in the radio can only come from this post.
        sheet.GetScoreData(0).SetScore(4321);
        sheet.count = 1;
        EventManager::Instance().Post(CEventName("EVENT_GAMEPONENT_DATA_PUBLISH_SCORING"),
                                      SEventArg::Payload(&sheet, kEventArgPayload2));
        EventManager::Instance().Dispatch();
        EXPECT_EQ(radio->m_scoring.GetScoreData(0).GetScore(), 4321u);
        mode.Deactivate();
    }
}

// The tutorial's asset timeline is the real one, made by its add
// operation, and the tutorial's clock reaches it once the mode is active.
TEST_F(StageSetup, TheTutorialsAssetTimelineIsTheRealOneAndHearsTheClock) {
    CGameModeViredArozaz mode(Launch(0, true));
    mode.CGameModeBase::Initialise();
    mode.CreateGameponents();
    CGameponentAssetTimeline* timeline = nullptr;
    for (CGameponent_Base* g : mode.GetGameponents())
        if (auto* t = dynamic_cast<CGameponentAssetTimeline*>(g)) timeline = t;
    ASSERT_NE(timeline, nullptr);
    EXPECT_EQ(mode.FindStandIn("CGameponentAssetTimeline"), nullptr);
    EXPECT_EQ(timeline->m_CloudSettings.m_uLoadToleranceMs, 15000u);
    // Zero until something is delivered, which gives the greater-than-zero check after the update
    // its meaning.
    EXPECT_EQ(timeline->m_DateTimeInput.m_iCurrent, 0);
    mode.Activate();
    mode.GetGameponentSet()->Update(1.0f / 60.0f);
    EventManager::Instance().Dispatch();
    EXPECT_GT(timeline->m_DateTimeInput.m_iCurrent, 0) << "the date-time's publication reached the timeline";
    mode.Deactivate();
}

// The tutorial's asset timeline reads the game data's scheduled-content
// overrides, and none without game data.
TEST_F(StageSetup, TheTutorialsAssetTimelineIsHandedTheGameDatasContentOverrides) {
    for (const bool withData : {false, true}) {
        SCOPED_TRACE(withData ? "game data" : "no game data");
        // Declared before the mode, so it is destroyed after it and the overrides handed to the
        // timeline outlive their user. It must also be filled before the mode is set up, which is
        // when they are handed over.
        std::unique_ptr<CGameData> data;
        if (withData) data = std::make_unique<CGameData>();
        CGameModeViredArozaz mode(Launch(0, true));
        mode.CGameModeBase::Initialise();
        mode.CreateGameponents();
        CGameponentAssetTimeline* timeline = nullptr;
        for (CGameponent_Base* g : mode.GetGameponents())
            if (auto* t = dynamic_cast<CGameponentAssetTimeline*>(g)) timeline = t;
        ASSERT_NE(timeline, nullptr);
        // Converting to the interface pointer first makes this an address comparison of the same
        // object seen through the same type.
        IObject* expected = withData ? &data->GetGameDataBlock()->GetScheduledContentOverrides() : nullptr;
        EXPECT_EQ(timeline->GetModeContext(), expected);
    }
}

// The concert runs the real HUD-to-game gameponent: what the HUD reports of
// a highway reaches the concert's consumers of the from-HUD data within the
// frame. Its movie gameponent keeps the "Live" movie by name.
TEST_F(StageSetup, TheHUDsHighwayReportsReachTheConcertsConsumersAndLiveIsKeptByName) {
    CGameModeViredArozaz mode(Launch(1, false));
    mode.CGameModeBase::Initialise();
    mode.CreateGameponents();
    CGameponentVantaPower* vanta = nullptr;
    CGameponentActiveGameplay* active = nullptr;
    const CScaleformGameponent* live = nullptr;
    for (CGameponent_Base* g : mode.GetGameponents()) {
        if (auto* v = dynamic_cast<CGameponentVantaPower*>(g)) vanta = v;
        if (auto* a = dynamic_cast<CGameponentActiveGameplay*>(g)) active = a;
        if (const auto* s = dynamic_cast<const CScaleformGameponent*>(g)) live = s;
    }
    ASSERT_NE(vanta, nullptr);
    ASSERT_NE(active, nullptr);
    ASSERT_NE(live, nullptr);
    EXPECT_STREQ(live->GetMovieName(), "Live");
    CGameponentSet* set = mode.GetGameponentSet();
    ASSERT_EQ(set->GetListenerGroup().SubscribeAll(), 0u);
    CEventDataGuitarPlayerHighwayViewData view;
    view.m_iPlayerIndex = 0;
    view.m_fWindowStart = 12.0f;
    view.m_fWindowEnd = 14.5f;
    view.m_fLookAheadTime = 2.0f;
    view.m_fLookBehindTime = 0.5f;
    // Posted before Update so that the HUD-to-game gameponent, second in creation order, can pass
    // it on in its turn. Vanta power and active gameplay were both made later and so see it in the
    // same frame.
    EventManager::Instance().Post(CEventName("EVENT_HUD_GUITAR_HIGHWAY_HIGHWAY_VIEW_UPDATED"),
                                  SEventArg::Payload(&view));
    set->Update(1.0f / 60.0f);
    const SHUDPlayerHighwayState& seen = vanta->GetHUDInput().players[0];
    // The four view values all have exact binary forms and are copied unchanged, so exact
    // comparison works. Window start and end become viewStart and viewEnd, look-ahead and
    // look-behind become timeAhead and timeBehind.
    EXPECT_EQ(seen.viewStart, 12.0f);
    EXPECT_EQ(seen.viewEnd, 14.5f);
    EXPECT_EQ(seen.timeAhead, 2.0f);
    EXPECT_EQ(seen.timeBehind, 0.5f);
    // The active-gameplay checks see the same window.
    const CGameponentPerPlayerBase::SBlock* window = active->GetHUDInput().GetBlock(0);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->m_fWindowStart, 12.0f);
    EXPECT_EQ(window->m_fWindowEnd, 14.5f);
    set->GetListenerGroup().UnsubscribeAll();
}
