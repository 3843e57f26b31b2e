// Guitars found, admitted, paired, reconnected and dropped over a simulated
// radio, through the real discovery and service objects.
#include "tests/ble/ble_fixture.h"

#include <cstring>
#include <fstream>
#include <sstream>

using namespace BleTest;

namespace {
// Ids are plain byte strings compared whole. The eight bytes of this one appear as
// 1122334455667788 in the stored file and as <11223344 55667788> in the log. The third id is
// shorter, so nothing here may rely on a fixed length.
const std::vector<u8> kIdA = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
const std::vector<u8> kIdB = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8};
const std::vector<u8> kIdC = {0xC1, 0xC2, 0xC3};

// False covers two states, because dynamic_cast yields null both for a descriptor without a
// service and for a service of another type. The descriptor itself must not be null, so callers
// check it first where it may be missing.
bool IsBleService(const BleDescriptorRef& d) { return dynamic_cast<CBleService*>(d->ServiceRef()) != nullptr; }
}  // namespace

class DiscoveryTest : public BleFixture {};

// Each row plays one guitar through discovery. The advertised name decides whether a connection is
// made at all. Once the settings are read over that connection, the guitar stays only if its id is
// saved, pairing is open or an external display is in use.
TEST_F(DiscoveryTest, AdmitsOnlyWhatTheRulesAllow) {
    struct {
        const char* what;
        const char* name;  // null: no name advertised
        bool pairingOpen;
        bool paired;
        bool external;
        bool connects;
        bool admitted;
    } cases[] = {
        {"paired guitar, pairing closed", "Ble Guitar", false, true, false, true, true},
        {"unpaired guitar, pairing closed", "Ble Guitar", false, false, false, true, false},
        {"unpaired guitar, pairing open", "Ble Guitar", true, false, false, true, true},
        {"unpaired guitar, external display", "Ble Guitar", false, false, true, true, true},
        {"another name", "Ble Guitar 2", true, false, false, false, false},
        {"name in other letter case", "ble guitar", true, false, false, false, false},
        {"no name", nullptr, true, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All rows share one discovery object and the same id, so a saved entry left from the
        // first row would turn the unpaired guitar of the second into a paired one.
        m_defaults->Remove(CBleDiscovery::kStoredDevicesKey);
        if (c.paired) m_discovery->AddSavedDevice(kIdA);
        s_external = c.external;
        // The argument is the inverse of the column: 0 opens pairing, 1 limits it to saved
        // devices. An external display also counts as open, so the fourth row passes 1 here and
        // still expects BleIsPairingOpen to be true.
        m_discovery->SetRestrictToPairedDevices(c.pairingOpen ? 0 : 1);
        EXPECT_EQ(BleIsPairingOpen(), c.pairingOpen || c.external);

        auto g = Ble::CSimGuitar::MakeGuitar(std::string("guitar-") + c.what, kIdA);
        // A null name removes the field from the advertisement, which is a different input from
        // advertising an empty string.
        if (c.name)
            g->advertisement.localName = c.name;
        else
            g->advertisement.localName.reset();
        m_central->AddGuitar(g);
        Settle();
        BleDescriptorRef d = DescriptorOf(g);
        ASSERT_NE(d, nullptr);  // every discovered peripheral is kept
        // This follows connects, not admitted: the unpaired guitar in the second row is connected
        // and read before it can be refused, since the name alone passes. A wrong name is turned
        // away before any reading.
        EXPECT_EQ(d->IsDoneReadingSettings(), c.connects);
        EXPECT_EQ(d->IsConnected(), c.admitted);
        EXPECT_EQ(IsBleService(d), c.admitted);
        EXPECT_EQ(m_central->IsSubscribed(g), c.admitted);
        // A refused guitar must have its reconnect wish switched off, or the disconnection that
        // refuses it would lead straight to another connection request.
        if (c.connects && !c.admitted) {
            EXPECT_FALSE(d->WantsReconnectOnDisconnection());
            EXPECT_TRUE(m_lines.Has("LeDiscovery : dumping peripheral"));
        }
        // Admission gives no slot by itself. Until a press arrives the guitar counts as waiting.
        if (c.admitted) {
            EXPECT_TRUE(BleIsAnyGuitarWaiting());
        }
        m_central->SetInRange(g, false);  // out of the way of the next case
        m_discovery->DisconnectAllGuitars();
        Settle();
        s_external = false;
    }
}

TEST_F(DiscoveryTest, FirstPressPairsPostsInOrderAndIsRemembered) {
    auto g = AddGuitar("guitar-a", kIdA, "StarterPack");
    // Pairing was closed when the guitar first appeared, so it was refused then. After this call,
    // the trip out of range and back brings the link up under the open rule.
    m_discovery->ReconnectAllGuitars();  // pairing open
    m_central->SetInRange(g, false);
    Settle();
    m_central->SetInRange(g, true);
    Settle();
    BleDescriptorRef d = DescriptorOf(g);
    ASSERT_TRUE(d && IsBleService(d));
    // Being admitted saves nothing. The id is stored only when a press takes a slot, which the
    // same check shows after the second press.
    EXPECT_TRUE(BleIsAnyGuitarWaiting());
    EXPECT_FALSE(BleHasSavedDevices());
    m_events.seen.clear();
    m_output = CRecordingOutput();

    // Press returns the slot that took the report, or -1 when none did. The report 0x00 lacks the
    // 0x02 bit, so the guitar stays unassigned and nothing reaches the output.
    EXPECT_EQ(Press(g, 0x00), -1);  // no pairing bit: dropped
    EXPECT_TRUE(m_output.reports.empty());
    EXPECT_EQ(Press(g, 0x02), 0);
    EXPECT_TRUE(m_lines.Has("User Pressed 1, shifting to paired mode.  New ID: 0\n"));
    EXPECT_EQ(m_output.slotChanges, (std::vector<std::pair<i32, u32>>{{0, 1}}));
    // The press that pairs is not swallowed: the same report is also passed on to the output, so
    // one report is expected rather than none.
    ASSERT_EQ(m_output.reports.size(), 1u);
    EXPECT_EQ(m_output.reports[0].second, Report(0x02));
    // The vectors are compared element by element, so this fixes the order too: the connected
    // event comes before the type event.
    EXPECT_EQ(Posted(), (std::vector<std::string>{"EVENT_IOS_PAIRED_GUITAR_CONNECTED=0", "EVENT_IOS_PAIRED_GUITAR_OF_TYPE=1"}));
    EXPECT_TRUE(BleHasSavedDevices());
    EXPECT_TRUE(BleIsAnyGuitarAssigned());
    EXPECT_TRUE(BleIsAnyStarterPackGuitarAssigned());
    EXPECT_TRUE(GuitarStatus::IsAttached(0));

    // A later report with the same bit is a fret press, not a new pairing.
    m_events.seen.clear();
    // The guitar now holds slot 0, so the press is forwarded as the second report and no connected
    // event is posted again.
    EXPECT_EQ(Press(g, 0x02), 0);
    EXPECT_TRUE(m_events.seen.empty());
    EXPECT_EQ(m_output.reports.size(), 2u);

    // The file on disk holds the id; the next launch admits the guitar with
    // pairing closed and it takes its slot on its press.
    std::ifstream file(m_defaults->GetPath());
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("a StoredDevices 1122334455667788,"), std::string::npos) << text.str();

    // Pairing is closed after the restart, so the id read back from storage is the only thing that
    // can admit the guitar here.
    Restart();
    m_central->AddGuitar(g);
    Settle();
    d = DescriptorOf(g);
    ASSERT_TRUE(d);
    EXPECT_FALSE(BleIsPairingOpen());
    EXPECT_TRUE(IsBleService(d));
    EXPECT_TRUE(m_lines.Has("Found paired Guitar with ID: <11223344 55667788>\n"));
    EXPECT_EQ(Press(g), 0);
    EXPECT_TRUE(GuitarStatus::IsAttached(0));
}

TEST_F(DiscoveryTest, ThirdGuitarStaysUnassignedWithTheLogLine) {
    m_discovery->SetRestrictToPairedDevices(0);
    auto a = AddGuitar("a", kIdA), b = AddGuitar("b", kIdB), c = AddGuitar("c", kIdC);
    // The lowest free slot is offered first, and there are two: the answer goes 0, then 1, then -1
    // once both are taken.
    EXPECT_EQ(m_discovery->GetFirstAvailableGuitarNum(), 0);
    EXPECT_EQ(Press(a), 0);
    EXPECT_EQ(m_discovery->GetFirstAvailableGuitarNum(), 1);
    EXPECT_EQ(Press(b), 1);
    EXPECT_EQ(m_discovery->GetFirstAvailableGuitarNum(), -1);
    m_output.reports.clear();
    EXPECT_EQ(Press(c), -1);
    EXPECT_TRUE(m_lines.Has("LeDiscovery : too many peripherals trying to connect"));
    // Failing to get a slot neither drops the link nor saves the id, so the third guitar remains a
    // connected, unpaired one that is still waiting.
    EXPECT_TRUE(DescriptorOf(c)->IsConnected());
    EXPECT_TRUE(m_output.reports.empty());
    EXPECT_FALSE(m_discovery->IsSavedDevice(kIdC));

    // Closing pairing drops the waiting one only.
    BleDisconnectPendingGuitars();
    Settle();
    EXPECT_FALSE(DescriptorOf(c)->IsConnected());
    EXPECT_TRUE(DescriptorOf(a)->IsConnected());
    EXPECT_TRUE(DescriptorOf(b)->IsConnected());
    EXPECT_FALSE(BleIsPairingOpen());

    // Resetting assignments frees the slots but keeps the links.
    m_events.seen.clear();
    BleResetGuitarAssignments();
    EXPECT_FALSE(BleIsAnyGuitarAssigned());
    EXPECT_TRUE(DescriptorOf(a)->IsConnected());
    // The events report the release of a slot, not the loss of a link: both are posted, in slot
    // order, while the guitars remain connected.
    EXPECT_EQ(Posted(), (std::vector<std::string>{"EVENT_IOS_PAIRED_GUITAR_DISCONNECTED=0",
                                                  "EVENT_IOS_PAIRED_GUITAR_DISCONNECTED=1"}));
}

TEST_F(DiscoveryTest, RadioStatesFollowTheTable) {
    struct {
        Ble::ECentralState state;
        const char* log;
        bool clears;
    } cases[] = {
        {Ble::ECentralState::Unknown, "LeDiscovery : CBCentralManagerStateUnknown", false},
        {Ble::ECentralState::Resetting, "LeDiscovery : CBCentralManagerStateResetting", true},
        {Ble::ECentralState::Unsupported, "LeDiscovery : CBCentralManagerStateUnsupported", false},
        {Ble::ECentralState::Unauthorized, "LeDiscovery : CBCentralManagerStateUnauthorized", false},
        {Ble::ECentralState::PoweredOff, "LeDiscovery : CBCentralManagerStatePoweredOff", true},
        {Ble::ECentralState::PoweredOn, "LeDiscovery : CBCentralManagerStatePoweredOn", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        // A fresh peripheral list with one descriptor in it.
        m_central->SetRadio(Ble::ECentralState::PoweredOn);
        Settle();
        m_discovery->SetRestrictToPairedDevices(1);
        auto g = Ble::CSimGuitar::MakeGuitar(std::string("g-") + c.log, kIdA);
        // A name that is not accepted leaves a descriptor in the list without a connection, so no
        // link traffic mixes with the state handling under test.
        g->advertisement.localName = "Not A Guitar";
        m_central->AddGuitar(g);
        Settle();
        ASSERT_FALSE(m_discovery->Descriptors().empty());
        // Switching the radio on during setup can log the same lines the row looks for, so they
        // are cleared before the state is delivered.
        m_lines.Clear();
        // The simulated radio reports the state without acting on it.
        m_central->DeliverState(c.state);
        Settle();
        EXPECT_TRUE(m_lines.Has("LeDiscovery : centralManagerDidUpdateState"));
        EXPECT_TRUE(m_lines.Has(c.log));
        EXPECT_EQ(m_lines.Has("LeDiscovery : clearDevices"), c.clears);
        // Powered on clears the list as well, but the new scan finds the simulated guitar again
        // before the check. An empty list can't be expected there, so the scan's log line stands
        // in for it.
        if (c.state == Ble::ECentralState::PoweredOn)
            EXPECT_TRUE(m_lines.Has("LeDiscovery : startScanning With Services UUID : 1523\n"));  // and rediscovers
        else
            EXPECT_EQ(m_discovery->Descriptors().empty(), c.clears);
        EXPECT_EQ(m_discovery->PreviousCentralState(), i32(c.state));
    }
}

TEST_F(DiscoveryTest, PowerOffAlertsOnlyAfterTheFirstCallbackAndReleasesEverySlot) {
    // A launch with the radio already off: no alert.
    Shutdown();
    Boot(false);
    m_central->SetRadio(Ble::ECentralState::PoweredOff);
    Settle();
    // The first state callback only tells how things stood at launch. The later power off, which
    // follows a powered-on state, is the one that raises the count to 1.
    EXPECT_EQ(m_output.poweredOff, 0);
    m_central->SetRadio(Ble::ECentralState::PoweredOn);
    Settle();
    EXPECT_TRUE(m_central->IsScanning());  // scanning was allowed before: resumed

    m_discovery->SetRestrictToPairedDevices(0);
    auto a = AddGuitar("a", kIdA), b = AddGuitar("b", kIdB);
    EXPECT_EQ(Press(a), 0);
    EXPECT_EQ(Press(b), 1);
    m_events.seen.clear();
    m_central->SetRadio(Ble::ECentralState::PoweredOff);
    Settle();
    EXPECT_EQ(m_output.poweredOff, 1);
    // No press or query comes between the power off and this check beyond settling, so handling
    // the state must itself release both slots and post their events.
    EXPECT_EQ(Posted(), (std::vector<std::string>{"EVENT_IOS_PAIRED_GUITAR_DISCONNECTED=0",
                                                  "EVENT_IOS_PAIRED_GUITAR_DISCONNECTED=1"}));
    // The descriptors are gone, not just disconnected. Any held from before are stale, which is
    // why the guitar is looked up again after the radio returns.
    EXPECT_TRUE(m_discovery->Descriptors().empty());
    EXPECT_FALSE(GuitarStatus::IsAnyAttached());

    // On again: rediscovered and reconnected (both are paired now).
    m_central->SetRadio(Ble::ECentralState::PoweredOn);
    Settle();
    EXPECT_EQ(m_discovery->Descriptors().size(), 2u);
    EXPECT_TRUE(IsBleService(DescriptorOf(a)));
}

TEST_F(DiscoveryTest, PowerOffBeforeAnyGuitarStillTellsTheDelegate) {
    // The fixture's normal start has already had its first state callback, so this power off
    // counts as a change and is reported although no guitar was ever found.
    m_central->SetRadio(Ble::ECentralState::PoweredOff);
    Settle();
    EXPECT_EQ(m_output.poweredOff, 1);
}

TEST_F(DiscoveryTest, DroppedLinkReleasesTheSlotAndReconnectsWithoutRereading) {
    m_discovery->SetRestrictToPairedDevices(0);
    auto g = AddGuitar("a", kIdA);
    EXPECT_EQ(Press(g), 0);
    BleDescriptorRef d = DescriptorOf(g);
    m_events.seen.clear();
    m_lines.Clear();
    // Taken while the guitar is connected, so the later comparison counts just the requests caused
    // by the drop.
    const u32 connects = m_central->ConnectRequests();

    m_central->SetInRange(g, false);
    // The link is gone before its callback: the slot goes at the first look.
    EXPECT_FALSE(d->IsConnected());
    EXPECT_FALSE(d->IsAssigned());
    EXPECT_EQ(Posted(), (std::vector<std::string>{"EVENT_IOS_PAIRED_GUITAR_DISCONNECTED=0"}));
    Settle();
    EXPECT_TRUE(m_lines.Has("BleDiscovery : didDisconnectPeripheral : Error"));
    // The request stays pending while the guitar is out of range and completes when it returns,
    // without waiting for another discovery.
    EXPECT_EQ(m_central->ConnectRequests(), connects + 1);  // asked again at once
    EXPECT_EQ(d->ServiceRef(), nullptr);

    m_central->SetInRange(g, true);
    Settle();
    EXPECT_TRUE(d->IsConnected());
    EXPECT_TRUE(IsBleService(d));
    // The log was cleared before the drop, so a missing line proves that the settings read the
    // first time were kept. Only the service object, null after the drop, is made anew.
    EXPECT_FALSE(m_lines.Has("BleDIService : StartServices"));
    EXPECT_EQ(Press(g), 0);
}

TEST_F(DiscoveryTest, RepeatDiscoveryConnectsNothing) {
    auto g = AddGuitar("a", kIdA);  // unpaired: dropped
    BleDescriptorRef d = DescriptorOf(g);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->IsDisconnected());
    const u32 connects = m_central->ConnectRequests();
    // The second advertisement matches the descriptor already held, so it adds no entry and makes
    // no request. Otherwise a refused guitar would be connected and dropped each time it
    // advertised.
    m_central->Advertise(g);
    Settle();
    EXPECT_TRUE(m_lines.Has("BleDiscovery : didDiscoverPeripheral: Repeat <"));
    EXPECT_EQ(m_central->ConnectRequests(), connects);
    EXPECT_EQ(m_discovery->Descriptors().size(), 1u);
    // A refused guitar keeps its descriptor after being disconnected, and that is enough for it to
    // be reported as detected.
    EXPECT_TRUE(BleIsAnyUnpairedGuitarDetected());
}

TEST_F(DiscoveryTest, ReconnectOperationsChooseByPairing) {
    // Saved before the guitars appear, because pairing is closed: the first is admitted by its id,
    // while the second is read and refused.
    m_discovery->AddSavedDevice(kIdA);
    auto paired = AddGuitar("paired", kIdA), stranger = AddGuitar("stranger", kIdB);
    BleDisconnectAllGuitars();
    Settle();
    EXPECT_TRUE(DescriptorOf(paired)->IsDisconnected());

    // Saved devices exist: only paired guitars (and unread ones) are tried.
    BleReconnectGuitars();
    Settle();
    EXPECT_TRUE(DescriptorOf(paired)->IsConnected());
    EXPECT_TRUE(DescriptorOf(stranger)->IsDisconnected());
    EXPECT_FALSE(BleIsPairingOpen());

    // With the list empty, the same reconnect call takes its other branch. The stranger, passed
    // over a moment ago, is now tried and admitted.
    BleClearSavedDevices();
    EXPECT_FALSE(BleHasSavedDevices());
    BleReconnectGuitars();  // none saved: pairing opens and every guitar is tried
    Settle();
    EXPECT_TRUE(BleIsPairingOpen());
    EXPECT_TRUE(m_lines.Has("LeDiscovery : trying"));
    EXPECT_TRUE(DescriptorOf(stranger)->IsConnected());
    EXPECT_TRUE(IsBleService(DescriptorOf(stranger)));
}

TEST_F(DiscoveryTest, FailedConnectionIsOnlyLogged) {
    auto g = Ble::CSimGuitar::MakeGuitar("a", kIdA);
    // The failure has to be armed before the guitar is added, since discovery asks for the
    // connection as soon as it sees it.
    m_central->FailNext(g, Ble::ESimOp::Connect, 1, 3, "Peer refused");
    m_central->AddGuitar(g);
    Settle();
    EXPECT_TRUE(m_lines.Has("LeDiscovery : Attempted connection to peripheral Ble Guitar failed: Peer refused"));
    EXPECT_TRUE(DescriptorOf(g)->IsDisconnected());
    // Nothing retries a failed connection by itself. This call does, and it also opens pairing,
    // without which the unsaved guitar would be read and dropped again.
    BleReconnectAllGuitars();
    Settle();
    EXPECT_TRUE(DescriptorOf(g)->IsConnected());
}

TEST_F(DiscoveryTest, StoredDevicesOfAnotherTypeCountAsNoneAndAreReplaced) {
    m_defaults->SetString(CBleDiscovery::kStoredDevicesKey, "not an array");
    EXPECT_FALSE(m_discovery->IsSavedDevice(kIdA));
    EXPECT_FALSE(m_discovery->HasSavedDevices());
    m_discovery->AddSavedDevice(kIdA);
    std::vector<std::vector<u8>> stored;
    ASSERT_TRUE(m_defaults->GetDataArray(CBleDiscovery::kStoredDevicesKey, stored));
    EXPECT_EQ(stored, (std::vector<std::vector<u8>>{kIdA}));

    // Adding A twice, then B, then removing A must leave just B. A duplicate entry could survive
    // the single removal and keep A paired.
    m_discovery->AddSavedDevice(kIdA);  // already there
    m_discovery->AddSavedDevice(kIdB);
    m_discovery->RemoveSavedDevice(kIdA);
    ASSERT_TRUE(m_defaults->GetDataArray(CBleDiscovery::kStoredDevicesKey, stored));
    EXPECT_EQ(stored, (std::vector<std::vector<u8>>{kIdB}));

    // An empty id is a byte string like any other.
    m_discovery->AddSavedDevice({});
    EXPECT_TRUE(m_discovery->IsSavedDevice({}));
}

TEST_F(DiscoveryTest, BackgroundSwitchesNotificationsOfAdmittedGuitars) {
    m_discovery->SetRestrictToPairedDevices(0);
    auto g = AddGuitar("a", kIdA);
    EXPECT_TRUE(m_central->IsSubscribed(g));
    BleDiscovery::SharedInstance().HandleAppBackgrounded();
    Settle();
    EXPECT_FALSE(m_central->IsSubscribed(g));
    // Without a subscription the simulated notification is refused, so no report gets through
    // while the app is in the background. The link is not what changes here, only the
    // subscription.
    EXPECT_FALSE(m_central->Notify(g, Report(2)));
    BleDiscovery::SharedInstance().HandleAppForegrounded();
    Settle();
    EXPECT_TRUE(m_central->IsSubscribed(g));
}

TEST_F(DiscoveryTest, GameThreadCallsMeetCallbacksUnderTheLock) {
    m_discovery->SetRestrictToPairedDevices(0);
    std::vector<std::shared_ptr<Ble::CSimGuitar>> guitars;
    std::atomic<bool> stop{false};
    // This thread repeats the game's queries and reconnects while the main thread drives
    // discovery. The results are ignored, since they depend on timing; what matters is that both
    // sides can touch the descriptor list at once.
    std::thread game([&] {
        while (!stop.load()) {
            BleIsAnyGuitarWaiting();
            BleIsAnyGuitarAssigned();
            BleIsAnyUnpairedGuitarDetected();
            BleReconnectGuitars();
        }
    });
    for (int i = 0; i < 40; ++i) {
        auto g = Ble::CSimGuitar::MakeGuitar("g" + std::to_string(i), {u8(i)});
        m_central->AddGuitar(g);
        guitars.push_back(g);
        Settle();
        // True at 9, 19, 29 and 39, giving four power cycles that empty the list under the running
        // queries. The last falls after the final guitar, so the closing check sees only what was
        // rediscovered.
        if (i % 10 == 9) {
            m_central->SetRadio(Ble::ECentralState::PoweredOff);
            Settle();
            m_central->SetRadio(Ble::ECentralState::PoweredOn);
            Settle();
        }
    }
    // The flag must be set before the join, or the loop would never end. The join must come before
    // the locals go away, because the thread uses them by reference.
    stop = true;
    game.join();
    Settle();
    EXPECT_FALSE(m_discovery->Descriptors().empty());
}

TEST(StoredDevicesFile, ArrayLinesByTable) {
    // Each entry ends with a comma, so a lone comma is one empty entry, while nothing after the
    // key is an array with no entries. The two must stay distinct for empty ids to survive
    // storage.
    struct {
        const char* line;
        bool read;
        std::vector<std::vector<u8>> entries;
    } cases[] = {
        {"a StoredDevices 0102,a1b2c3,\n", true, {{1, 2}, {0xA1, 0xB2, 0xC3}}},
        {"a StoredDevices ,\n", true, {{}}},
        {"a StoredDevices \n", true, {}},
        {"a StoredDevices 0102\n", false, {}},     // no closing comma
        {"a StoredDevices 01,zz,\n", false, {}},   // not hex
        {"a StoredDevices 012,\n", false, {}},     // odd digits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        CUserDefaults d;
        // Parse returns how many lines it accepted. A malformed entry rejects its whole line: in
        // "01,zz," the valid 01 is not kept either.
        EXPECT_EQ(d.Parse(c.line, std::strlen(c.line)), c.read ? 1u : 0u);
        std::vector<std::vector<u8>> got;
        // Success depends on the key being present, not on the array having entries: the third row
        // returns true with an empty result, the rejected rows false.
        EXPECT_EQ(d.GetDataArray("StoredDevices", got), c.read);
        EXPECT_EQ(got, c.entries);
        if (c.read) {
            EXPECT_EQ(d.Serialise(), std::string(c.line));  // written back as read
        }
    }
}

// Both guitars drop out mid-song (the radio, say) and come back in the other
// order: each player gets their own guitar's slot again.
TEST_F(DiscoveryTest, GuitarsBackFromADroppedLinkTakeTheirOwnSlotsAgain) {
    m_discovery->SetRestrictToPairedDevices(0);
    auto a = AddGuitar("a", kIdA), b = AddGuitar("b", kIdB);
    ASSERT_EQ(Press(a), 0);
    ASSERT_EQ(Press(b), 1);
    m_central->SetInRange(a, false);
    m_central->SetInRange(b, false);
    Settle();
    EXPECT_FALSE(BleIsAnyGuitarAssigned());
    m_central->SetInRange(b, true);
    m_central->SetInRange(a, true);
    Settle();
    // Guitar b both returns and presses first, so a plain lowest-free-slot rule would give it 0.
    // Getting 1 shows that its earlier slot is remembered across the drop.
    EXPECT_EQ(Press(b), 1);
    EXPECT_EQ(Press(a), 0);

    // Slots freed on purpose go to the first guitar that asks.
    BleResetGuitarAssignments();
    EXPECT_EQ(Press(b), 0);
    EXPECT_EQ(Press(a), 1);
}
