// The device-information reader and the input service against simulated
// guitars: guitar type and id, pairing by report, bad values and errors.
#include "tests/ble/ble_fixture.h"

using namespace BleTest;

namespace {
const std::vector<u8> kId = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
}

// Every test here starts with the restriction to paired devices off, so that a guitar nobody has
// paired yet is still connected and read. Tests that call Shutdown and Boot must switch it off
// again themselves, because SetUp runs only once per test.
class ServicesTest : public BleFixture {
protected:
    // The base SetUp has to come first: the next line already goes through m_discovery.
    void SetUp() override {
        BleFixture::SetUp();
        m_discovery->SetRestrictToPairedDevices(0);
    }
    std::shared_ptr<Ble::CSimGuitar> MakeGuitar(const std::string& maker = "Guitar Maker") {
        return Ble::CSimGuitar::MakeGuitar("guitar", kId, maker);
    }
    // True only when the guitar has a descriptor, the simulated central holds a subscription for
    // it, and the service now attached is the input service. The cast tells that service from the
    // device-information reader, which can occupy the same reference earlier in the connection. A
    // missing descriptor gives false instead of a crash.
    bool IsSubscribedAndServed(const std::shared_ptr<Ble::CSimGuitar>& g) {
        BleDescriptorRef d = DescriptorOf(g);
        return d && m_central->IsSubscribed(g) && dynamic_cast<CBleService*>(d->ServiceRef()) != nullptr;
    }
    // Settling here lets the tests check the descriptor and the log straight after Add.
    void Add(const std::shared_ptr<Ble::CSimGuitar>& g) {
        m_central->AddGuitar(g);
        Settle();
    }
};

TEST_F(ServicesTest, ManufacturerNameGivesTheGuitarType) {
    // The reader compares the whole value. The second entry is built with an explicit length of
    // 12, so the terminating zero stays part of the string: eleven letters plus 00, which the
    // logged bytes show at the end. Different case, a missing letter and an empty value also give
    // type 0.
    struct {
        std::string maker;
        i32 type;
        const char* log;
    } cases[] = {
        {"StarterPack", 1, "DeviceInformationService characteristic was starter pack\n"},
        {std::string("StarterPack\0", 12), 0, "DeviceInformationService characteristic not starter pack: <53746172 74657250 61636b00>\n"},
        {"starterpack", 0, "not starter pack"},
        {"StarterPac", 0, "not starter pack"},
        {"", 0, "not starter pack: <>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maker);
        // A fresh boot per case is needed because all cases use the same name and id, and state
        // from the previous guitar would otherwise carry over.
        Shutdown();
        Boot();
        // The press at the end of each case pairs the guitar under kId. Without this clearing, the
        // next case would not log it as unpaired.
        m_discovery->ClearSavedDevices();
        m_discovery->SetRestrictToPairedDevices(0);
        m_lines.Clear();
        // Posted is compared as a whole list below, so events from the previous case must be gone.
        m_events.seen.clear();
        auto g = MakeGuitar(c.maker);
        Add(g);
        BleDescriptorRef d = DescriptorOf(g);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->m_eGuitarType, c.type);
        EXPECT_EQ(d->m_pGuitarID, kId);
        EXPECT_TRUE(m_lines.Has(c.log));
        EXPECT_TRUE(m_lines.Has("Found unpaired Guitar with ID: <01020304 05060708>\n"));
        EXPECT_EQ(Posted(), (std::vector<std::string>{"EVENT_IOS_GUITAR_FOUND=0"}));
        EXPECT_EQ(Press(g), 0);
        // The type is announced only once a press has paired the guitar; before it, the found
        // event stood alone.
        EXPECT_EQ(Posted().back(), "EVENT_IOS_PAIRED_GUITAR_OF_TYPE=" + std::to_string(c.type));
        EXPECT_EQ(m_discovery->IsAnyStarterPackGuitarAssigned(), c.type == 1);
    }
}

TEST_F(ServicesTest, EveryDeviceInformationCharacteristicIsReadInOrder) {
    auto g = MakeGuitar();
    // The extra characteristic goes in front of the two the simulated guitar already has, so the
    // reader must get past one it has no use for before it reaches the name and the id. That makes
    // the three counted below.
    g->services[0].characteristics.insert(g->services[0].characteristics.begin(),
                                          {Ble::SUuid::From16(0x2A24), {'M', '1'}});
    Add(g);
    EXPECT_TRUE(m_lines.Has("BleDIService : StartServices"));
    EXPECT_TRUE(m_lines.Has("BleDIService : didDiscoverServices found 1 services\n"));
    EXPECT_TRUE(m_lines.Has("BleDIService : didDiscoverCharacteristicsForService found 3 characteristics"));
    EXPECT_EQ(m_lines.Count("DeviceInformationService Characteristic: "), 3u);
    EXPECT_TRUE(m_lines.Has("UUID 2A24"));
    EXPECT_TRUE(m_lines.Has("LeService : StartServices"));
    EXPECT_TRUE(m_lines.Has("BleService : Valid ServiceUUID=533E1523-3ABE-F33F-CD00-594E8B0A8EA3"));
    EXPECT_TRUE(m_lines.Has("BleService : didDiscoverChar : Valid characteristic 533E1524-3ABE-F33F-CD00-594E8B0A8EA3"));
    EXPECT_TRUE(IsSubscribedAndServed(g));
}

TEST_F(ServicesTest, TheExplicitReadAfterSubscribingPairsLikeANotification) {
    auto g = MakeGuitar();
    // The value must be in place before Add, since the read that follows the subscription happens
    // while the guitar connects.
    m_central->SetValue(g, BleUuid::GuitarInput(), Report(0x02));  // held down while connecting
    Add(g);
    BleDescriptorRef d = DescriptorOf(g);
    ASSERT_TRUE(d);
    // Slot 0 is assigned although Press was never called; the value that was read did the pairing.
    EXPECT_EQ(d->m_iGuitarNum, 0);
    EXPECT_EQ(Posted(), (std::vector<std::string>{"EVENT_IOS_GUITAR_FOUND=0", "EVENT_IOS_PAIRED_GUITAR_CONNECTED=0",
                                                  "EVENT_IOS_PAIRED_GUITAR_OF_TYPE=0"}));
}

TEST_F(ServicesTest, LateDeviceInformationValuesAreNotSeen) {
    auto g = MakeGuitar();
    Add(g);
    BleDescriptorRef d = DescriptorOf(g);
    ASSERT_TRUE(d);
    // A device-information value arriving now goes to the input service,
    // which takes any value as a report: too short, so dropped.
    Ble::CService* dis = nullptr;
    // Searched by UUID because a guitar offers more than one service, and their order is no
    // concern of this test.
    for (const auto& s : d->m_pPeripheral->Services())
        if (s->Uuid() == BleUuid::DeviceInformation()) dis = s.get();
    ASSERT_NE(dis, nullptr);
    m_central->DeliverValue(d->m_pPeripheral, dis->Characteristics()[0]->Handle(), {'S', 't', 'a', 'r', 't', 'e', 'r', 'P', 'a', 'c', 'k'},
                            std::nullopt);
    Settle();
    // The eleven bytes spell the name that would have given type 1 during setup. The type stays 0
    // because the reader has already been replaced by the input service.
    EXPECT_EQ(d->m_eGuitarType, 0);
    EXPECT_TRUE(m_lines.Has("BleService : report of 11 bytes from"));
}

TEST_F(ServicesTest, MissingDeviceInformationFinishesWithDefaults) {
    // Each case removes one characteristic and checks that the other is still used. Without a
    // system id, the id becomes the bytes of the guitar's name, here the six letters of "guitar";
    // without a manufacturer name, the type falls back to 0.
    struct {
        const char* what;
        u16 missing;
        i32 type;
        std::vector<u8> id;
    } cases[] = {
        {"no manufacturer name", 0x2A29, 0, kId},
        {"no system id", 0x2A23, 1, std::vector<u8>{'g', 'u', 'i', 't', 'a', 'r'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Shutdown();
        Boot();
        m_discovery->ClearSavedDevices();
        m_discovery->SetRestrictToPairedDevices(0);
        m_lines.Clear();
        auto g = MakeGuitar("StarterPack");
        g->RemoveCharacteristic(Ble::SUuid::From16(c.missing));
        Add(g);
        BleDescriptorRef d = DescriptorOf(g);
        ASSERT_TRUE(d);
        EXPECT_TRUE(m_lines.Has("BleDIService : device information incomplete, using defaults"));
        // Reading counts as done even with a value missing; the guitar would otherwise never move
        // on to the input service.
        EXPECT_TRUE(d->IsDoneReadingSettings());
        EXPECT_EQ(d->m_eGuitarType, c.type);
        EXPECT_EQ(d->m_pGuitarID, c.id);
        EXPECT_TRUE(IsSubscribedAndServed(g));
        EXPECT_EQ(Press(g), 0);
        // The fallback id is also the key under which the pairing is saved.
        EXPECT_TRUE(m_discovery->IsSavedDevice(c.id));
    }
}

TEST_F(ServicesTest, AFailedStepIsRetriedOnce) {
    // One failure is absorbed by the retry, two use it up and the guitar never gets its input
    // service. The failure count therefore decides admission, while the log line is the same in
    // both cases.
    struct {
        Ble::ESimOp op;
        u32 failures;
        bool admitted;
        const char* log;
    } cases[] = {
        {Ble::ESimOp::DiscoverServices, 1, true, "BleDIService : didDiscoverServices : Error Code=10"},
        {Ble::ESimOp::DiscoverServices, 2, false, "BleDIService : didDiscoverServices : Error Code=10"},
        {Ble::ESimOp::DiscoverCharacteristics, 1, true, "BleDIService : didDiscoverCharacteristicsForService : Error"},
        {Ble::ESimOp::DiscoverCharacteristics, 2, false, "BleDIService : didDiscoverCharacteristicsForService : Error"},
        {Ble::ESimOp::Read, 1, true, "BleDIService : didUpdateValueForCharacteristic : Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.log) + " x" + std::to_string(c.failures));
        Shutdown();
        Boot();
        m_discovery->SetRestrictToPairedDevices(0);
        m_lines.Clear();
        auto g = MakeGuitar();
        // Armed before Add, so that the very first attempt at the step fails.
        m_central->FailNext(g, c.op, c.failures);
        Add(g);
        EXPECT_TRUE(m_lines.Has(c.log));
        EXPECT_EQ(IsSubscribedAndServed(g), c.admitted);
        EXPECT_TRUE(DescriptorOf(g)->IsConnected());  // left connected either way
    }
}

TEST_F(ServicesTest, InputServiceErrorsAreLoggedAndRetriedOnce) {
    auto g = MakeGuitar();
    Add(g);
    ASSERT_TRUE(IsSubscribedAndServed(g));
    BleDescriptorRef d = DescriptorOf(g);
    // Reconnected with settings read: a new input service at once, whose
    // discovery fails once.
    m_central->SetInRange(g, false);
    Settle();
    // Armed while the guitar is out of range, so the failure can only hit the reconnection. The
    // "BleService" prefix in the log shows that the input service met it, not the
    // device-information reader.
    m_central->FailNext(g, Ble::ESimOp::DiscoverServices, 1);
    m_central->SetInRange(g, true);
    Settle();
    EXPECT_TRUE(m_lines.Has("BleService : didDiscoverServices : Error Code=10"));
    EXPECT_TRUE(IsSubscribedAndServed(g));
}

TEST_F(ServicesTest, BadValuesAreLoggedAndNothingIsStored) {
    auto g = MakeGuitar();
    Add(g);
    // Paired first, so that slot 0 has a button state that a bad report could overwrite.
    ASSERT_EQ(Press(g), 0);
    BleDescriptorRef d = DescriptorOf(g);
    const u32 stored = GuitarStatus::Get(0)->m_iButtonState.load();
    // The sizes cover nothing at all, a lone byte and a longer value that is still refused. The
    // last is filled with ones so that a partial decode would be likely to show in the stored
    // state.
    struct {
        const char* what;
        std::vector<u8> value;
    } cases[] = {
        {"empty", {}},
        {"one byte", {0x02}},
        {"nineteen bytes", std::vector<u8>(19, 0xFF)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_lines.Clear();
        m_output.reports.clear();
        // Notify succeeds even for a value that is dropped: delivery worked, and the input service
        // did the refusing.
        EXPECT_TRUE(m_central->Notify(g, c.value));
        Settle();
        EXPECT_TRUE(m_lines.Has("BleService : report of " + std::to_string(c.value.size()) + " bytes from"));
        EXPECT_TRUE(m_output.reports.empty());
        EXPECT_EQ(GuitarStatus::Get(0)->m_iButtonState.load(), stored);
    }
    // A value for a characteristic that was never discovered.
    m_lines.Clear();
    m_central->NotifyUnknown(g, Report(0x01));
    Settle();
    EXPECT_TRUE(m_lines.Has("Ble : value of unknown characteristic"));
    EXPECT_TRUE(m_output.reports.empty());
    // A notified error.
    m_central->DeliverValue(d->m_pPeripheral, d->m_pPeripheral->Services()[0]->Characteristics()[0]->Handle(), Report(1),
                            Ble::SError{5, "Insufficient authentication"});
    Settle();
    EXPECT_TRUE(m_lines.Has("didUpdateValueForCharacteristic : Error Code=5 \"Insufficient authentication\"\n"));
    // The error came together with a usable report, so the empty list shows that an error
    // outweighs the value delivered with it.
    EXPECT_TRUE(m_output.reports.empty());
    // A good one still goes through.
    EXPECT_TRUE(m_central->Notify(g, Report(0x01)));
    Settle();
    // Exactly one report: the refused values were neither queued nor replayed, and the earlier
    // error did not end the subscription.
    EXPECT_EQ(m_output.reports.size(), 1u);
}

TEST_F(ServicesTest, DisconnectMidReadLeavesNoSettings) {
    auto g = MakeGuitar();
    m_central->DropLinkOnNextRead(g);
    Add(g);
    BleDescriptorRef d = DescriptorOf(g);
    ASSERT_TRUE(d);
    // This log line is the only proof that the link dropped, because the state checked below looks
    // just like that of an undisturbed connection.
    EXPECT_TRUE(m_lines.Has("BleDiscovery : didDisconnectPeripheral : Error Code=7"));
    // It was asked to reconnect at once, and has read everything since.
    EXPECT_TRUE(d->IsConnected());
    EXPECT_TRUE(d->IsDoneReadingSettings());
    EXPECT_TRUE(IsSubscribedAndServed(g));
}
