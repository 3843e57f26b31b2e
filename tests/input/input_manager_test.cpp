/*
 * Drives a live input manager and checks its ports, connection events, control maps, plug-ins and
 * listeners. A test changes state directly (connects, attaches or deletes something) and then
 * calls Frame, because connection events wait in a queue and control-map functions run only inside
 * the manager's update. Recorders keep what was delivered, in order: listeners collect events, and
 * RecordSources writes through g_pSeen into a local of the running test. What a test creates, it
 * takes down again before the fixture destroys the manager.
 */
#include "input_fixture.h"

#include <string>
#include <vector>

namespace {
class InputManagerTest : public InputFixture {};

// A control map whose function records the sources it was given.
struct SSeenSources {
    // One entry per call in call order, so calls[i] and targets[i] describe the same call.
    std::vector<std::vector<CPeripheral*>> calls;
    std::vector<CMapPeripheral*> targets;
};
// SetFunction is given a plain function with no context argument, so the recorder finds its
// results here. A test must point this at its own local before the first frame that runs the map;
// RecordSources does not check for null.
SSeenSources* g_pSeen = nullptr;
void RecordSources(f32, CInputList<CPeripheral>* sources, CMapPeripheral* target) {
    std::vector<CPeripheral*> v;
    // The pointers are copied out, so a test can still compare them after the ports have changed.
    for (CPeripheral* p : *sources) v.push_back(p);
    g_pSeen->calls.push_back(v);
    g_pSeen->targets.push_back(target);
}
}  // namespace

TEST_F(InputManagerTest, HardwarePortsAndTheirPeripherals) {
    ASSERT_EQ(m_pManager->GetPortCount(), 8u);
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(std::string(m_pManager->GetPort(i)->GetName()), "HW Port " + std::to_string(i));
    EXPECT_EQ(m_pManager->GetPort(8), nullptr);
    CInputList<CPeripheral>& port0 = m_pManager->GetPort(0)->GetPeripherals();
    ASSERT_EQ(port0.Count(), 3u);  // guitar 0, then keyboard and touch screen
    EXPECT_EQ(port0.At(0), Guitar(0));
    EXPECT_EQ(port0.At(1), Keyboard());
    EXPECT_EQ(port0.At(2), Touch());
    EXPECT_EQ(m_pManager->GetPort(1)->GetPeripherals().First(), Guitar(1));
    // Two guitars, the keyboard and the touch screen.
    EXPECT_EQ(m_pManager->GetHWPeripherals().Count(), 4u);
    // The keyboard is never connected; the touch screen connects itself.
    const u32 keyboard = InputType::kKeyboard, touch = InputType::kTouchscreenIOS;
    EXPECT_EQ(m_pManager->FindPeripheral(&touch, 0), nullptr);
    Frame();
    EXPECT_EQ(m_pManager->FindPeripheral(&touch, 0), Touch());
    EXPECT_EQ(m_pManager->FindPeripheral(&keyboard, 0), nullptr);
    // QueryPort finds a peripheral by port and type whether or not it is connected, while
    // FindPeripheral passes over an unconnected one. The same keyboard therefore gives null above
    // and a result here.
    EXPECT_EQ(m_pManager->QueryPort(&keyboard, 0), Keyboard());
    CInputList<CHWPeripheral> connected;
    m_pManager->CopyConnectedPeripherals(&connected);
    EXPECT_EQ(connected.Count(), 1u);
}

TEST_F(InputManagerTest, ChildPortNames) {
    CRootPort* root = m_pManager->CreateRootPort("Root");
    CChildPort* named = m_pManager->CreateChildPort(root, "Named");
    CChildPort* derived = m_pManager->CreateChildPort(root, nullptr);
    EXPECT_STREQ(named->GetName(), "Named");
    // A null name is built from the parent's name with " (r)" added.
    EXPECT_STREQ(derived->GetName(), "Root (r)");
    EXPECT_EQ(derived->GetParent(), root);
    // Names are cut to 63 characters. The 70-character root name loses 7, and the child derived
    // from it has no room left for the suffix, so both end up with the same 63 characters.
    const std::string longName(70, 'x');
    CRootPort* longRoot = m_pManager->CreateRootPort(longName.c_str());
    EXPECT_EQ(std::string(longRoot->GetName()), std::string(63, 'x'));
    CChildPort* longChild = m_pManager->CreateChildPort(longRoot, nullptr);
    EXPECT_EQ(std::string(longChild->GetName()), std::string(63, 'x'));
    EXPECT_EQ(root->GetChildren().Count(), 2u);
    // The children go before their parents, and deleting one takes it out of its parent's list, as
    // the count of 0 below shows.
    delete named;
    delete derived;
    delete longChild;
    EXPECT_EQ(root->GetChildren().Count(), 0u);
    delete root;
    delete longRoot;
}

TEST_F(InputManagerTest, RefusedDisconnectStaysConnected) {
    CTestPad pad(InputType::kPS3Pad, 3);
    EXPECT_EQ(pad.Connect(), 1u);
    // The pad may veto its own disconnection. The manager then keeps it in the connected list and
    // queues no event, so state and events stay in step.
    pad.m_bAcceptDisconnect = false;
    EXPECT_FALSE(pad.Disconnect());
    EXPECT_TRUE(pad.IsConnected());
    EXPECT_TRUE(m_pManager->GetConnected().Contains(&pad));
    EXPECT_EQ(m_pManager->GetPendingEventCount(), 1u);  // only the connection
    pad.m_bAcceptDisconnect = true;
    EXPECT_TRUE(pad.Disconnect());
    EXPECT_FALSE(m_pManager->GetConnected().Contains(&pad));
    // A refused connection queues nothing.
    pad.m_bAcceptConnect = false;
    EXPECT_EQ(pad.Connect(), 0u);
    // One connection and one disconnection. No frame runs in this test, so nothing has been taken
    // from the queue and the count is the total so far.
    EXPECT_EQ(m_pManager->GetPendingEventCount(), 2u);
}

TEST_F(InputManagerTest, DestroyingAConnectedPeripheralQueuesOneDisconnection) {
    struct CRecorder : CPeripheralEventListener {
        std::vector<u32> types;
        void OnPeripheralEvent(const SPeripheralEvent* e) override { types.push_back(e->m_uType); }
    } recorder;
    // The first frame delivers the touch screen's own connection; clearing afterwards leaves only
    // the pad's events to compare.
    Frame();
    recorder.types.clear();
    CTestPad* pad = new CTestPad(InputType::kX360Pad, 2);
    pad->Connect();
    // The pad is gone before the frame delivers its two events. The recorder therefore keeps event
    // types only and never follows the peripheral pointer.
    delete pad;
    Frame();
    EXPECT_EQ(recorder.types, (std::vector<u32>{PERIPHERAL_CONNECTED, PERIPHERAL_DISCONNECTED}));
    EXPECT_EQ(m_pManager->GetHWPeripherals().Count(), 4u);
    EXPECT_TRUE(m_pManager->GetPort(2)->GetPeripherals().IsEmpty());
}

TEST_F(InputManagerTest, ListenerWithACallbackNeverGetsItsHandler) {
    // Static, so that the lambda can count without a capture. It outlives the test, which is why
    // it is set back to 0 before use in case the test is repeated in one process.
    static u32 s_calls = 0;
    struct CWithCallback : CPeripheralEventListener {
        u32 handled = 0;
        void OnPeripheralEvent(const SPeripheralEvent*) override { ++handled; }
    } listener;
    listener.m_pCallback = [](const SPeripheralEvent*) { ++s_calls; };
    s_calls = 0;
    Frame();  // the touch screen connects
    EXPECT_EQ(s_calls, 1u);
    EXPECT_EQ(listener.handled, 0u);
}

TEST_F(InputManagerTest, MoreEventsThanRecordsAreAllDeliveredInOrder) {
    struct CRecorder : CPeripheralEventListener {
        std::vector<CHWPeripheral*> seen;
        void OnPeripheralEvent(const SPeripheralEvent* e) override { seen.push_back(e->m_pPeripheral); }
    } recorder;
    Frame();
    recorder.seen.clear();
    std::vector<CTestPad*> pads;
    // With 32 event records, 40 connections before a single frame go 8 past what the records hold.
    for (u32 i = 0; i < 40; ++i) {
        pads.push_back(new CTestPad(InputType::kPS4Pad, 4));
        pads.back()->Connect();
    }
    Frame();
    ASSERT_EQ(recorder.seen.size(), 40u);
    for (u32 i = 0; i < 40; ++i) EXPECT_EQ(recorder.seen[i], pads[i]);
    for (CTestPad* p : pads) {
        p->Disconnect();
        // The pads were disconnected first, so deleting them adds no second disconnection: 40
        // connections and 40 disconnections make the 80 events below.
        delete p;
    }
    Frame();
    EXPECT_EQ(recorder.seen.size(), 80u);
}

TEST_F(InputManagerTest, APortIsProcessedOnceMoreAfterItsLastPeripheralLeaves) {
    SSeenSources seen;
    g_pSeen = &seen;
    const u32 id = InputType::MakeId(2, "RecordingMap");
    CControlMap* map = new CControlMap(&id);
    map->SetFunction(&RecordSources);
    map->SetFeatureCounts(1, 0, 0, 0);
    map->Register();
    CRootPort* user = m_pManager->CreateRootPort("User");
    CMapPeripheral* mp = user->CreateMapPeripheral(&id);
    ASSERT_NE(mp, nullptr);
    Frame();
    Frame();
    EXPECT_TRUE(seen.calls.empty());  // never processed while empty

    // The pad is never connected. Being attached to the port is enough to have its maps processed.
    CTestPad pad(InputType::kDRC, 5);
    user->AddPeripheral(&pad);
    Frame();
    ASSERT_EQ(seen.calls.size(), 1u);
    EXPECT_EQ(seen.calls[0], std::vector<CPeripheral*>{&pad});
    user->RemovePeripheral(&pad);
    Frame();
    Frame();
    // The extra pass gives the map a chance to let go of what the pad was holding. The second of
    // these two frames adds no call.
    ASSERT_EQ(seen.calls.size(), 2u);  // exactly once more, with no sources
    EXPECT_TRUE(seen.calls[1].empty());
    // Map peripherals first, then their port, then the control map they were made from.
    user->DestroyAllMapPeripherals();
    delete user;
    delete map;
    g_pSeen = nullptr;
}

TEST_F(InputManagerTest, ChildPortMapsSeeAncestorMapsButNotTheirSiblings) {
    SSeenSources seen;
    g_pSeen = &seen;
    const u32 id = InputType::MakeId(2, "RecordingMap");
    CControlMap* map = new CControlMap(&id);
    map->SetFunction(&RecordSources);
    map->Register();
    CRootPort* root = m_pManager->CreateRootPort("Root");
    CChildPort* child = m_pManager->CreateChildPort(root, nullptr);
    CChildPort* grandchild = m_pManager->CreateChildPort(child, nullptr);
    CMapPeripheral* rootMap = root->CreateMapPeripheral(&id);
    CMapPeripheral* childA = child->CreateMapPeripheral(&id);
    CMapPeripheral* childB = child->CreateMapPeripheral(&id);
    CMapPeripheral* leaf = grandchild->CreateMapPeripheral(&id);
    CTestPad pad(InputType::kPS3Pad, 6);
    child->AddPeripheral(&pad);  // acts on the root
    EXPECT_EQ(root->GetPeripherals().First(), &pad);
    Frame();
    ASSERT_EQ(seen.calls.size(), 4u);
    // Parents run before children, and map peripherals on one port run in creation order, so a
    // child's map reads its ancestors' results from the same frame.
    EXPECT_EQ(seen.targets, (std::vector<CMapPeripheral*>{rootMap, childA, childB, leaf}));
    EXPECT_EQ(seen.calls[0], (std::vector<CPeripheral*>{&pad}));
    EXPECT_EQ(seen.calls[1], (std::vector<CPeripheral*>{rootMap, &pad}));
    EXPECT_EQ(seen.calls[2], (std::vector<CPeripheral*>{rootMap, &pad}));
    // Sources go from the nearest ancestor outwards, with the hardware last: the leaf gets both
    // maps of its parent, then the root's map, then the pad. childB above gets rootMap and the pad
    // but not childA, which shares its port.
    EXPECT_EQ(seen.calls[3], (std::vector<CPeripheral*>{childA, childB, rootMap, &pad}));
    root->RemoveAllPeripherals();
    EXPECT_EQ(pad.GetPorts().Count(), 1u);  // still on its hardware port
    grandchild->DestroyAllMapPeripherals();
    child->DestroyAllMapPeripherals();
    root->DestroyAllMapPeripherals();
    // Deepest port first, so that no port is deleted while it still has a child.
    delete grandchild;
    delete child;
    delete root;
    delete map;
    g_pSeen = nullptr;
}

TEST_F(InputManagerTest, MarkerAndPeripheralLeavingItsPorts) {
    const u32 wii = InputType::kWiiURemote;
    CTestPad* remote = new CTestPad(wii, 2);
    CRootPort* extra = m_pManager->CreateRootPort("Extra");
    extra->AddPeripheral(remote);
    m_pManager->MarkPeripheralsOfType(&wii);
    EXPECT_EQ(remote->GetMarker(), 1u);
    // The constructor put it on hardware port 2, and AddPeripheral added the extra port without
    // taking it off the first.
    EXPECT_EQ(remote->GetPorts().Count(), 2u);
    delete remote;  // leaves both ports
    EXPECT_TRUE(extra->GetPeripherals().IsEmpty());
    EXPECT_TRUE(m_pManager->GetPort(2)->GetPeripherals().IsEmpty());
    delete extra;
}

TEST_F(InputManagerTest, LatePluginIsCreatedAtTheNextUpdate) {
    // Constructing the plug-in after InitialisePlugins is enough to make the manager pick it up;
    // the test makes no registering call.
    struct CLatePlugin : CTemplatePlugin {
        u32 creates = 0, updates = 0;
        void Create() override {
            ++creates;
            m_uCreated = 1;
        }
        void Destroy() override { m_uCreated = 0; }
        void Update(f32) override { ++updates; }
    } late;
    EXPECT_FALSE(late.IsCreated());
    Frame();
    Frame();
    EXPECT_EQ(late.creates, 1u);
    // Two updates in two frames: the frame that creates the plug-in also updates it.
    EXPECT_EQ(late.updates, 2u);
}

TEST_F(InputManagerTest, ListenersMayGoAwayWhileEventsAreDelivered) {
    struct CRecorder : CPeripheralEventListener {
        std::vector<CHWPeripheral*> seen;
        CPeripheralEventListener* dropOther = nullptr;
        bool dropSelf = false;
        void OnPeripheralEvent(const SPeripheralEvent* e) override {
            seen.push_back(e->m_pPeripheral);
            if (dropOther) {
                // Cleared after the delete, because this recorder gets a second event and would
                // otherwise delete the same listener again.
                delete dropOther;
                dropOther = nullptr;
            }
            // Has to stay the last statement, as no member may be touched after it.
            if (dropSelf) delete this;
        }
    };
    // Delivers the touch screen's connection before the recorders exist, so they see pad events
    // only.
    Frame();
    // In list order: one that leaves on its first event, one that drops the
    // listener after it, that one, and one that must still get every event.
    auto* once = new CRecorder;
    once->dropSelf = true;
    CRecorder dropper;
    auto* dropped = new CRecorder;
    dropper.dropOther = dropped;
    CRecorder last;
    CTestPad a(InputType::kPS4Pad, 4), b(InputType::kPS4Pad, 5);
    a.Connect();
    b.Connect();
    Frame();
    EXPECT_EQ(dropper.seen, (std::vector<CHWPeripheral*>{&a, &b}));
    // Two listeners ahead of this one vanish during the first event, yet it misses neither event.
    EXPECT_EQ(last.seen, (std::vector<CHWPeripheral*>{&a, &b}));
    a.Disconnect();
    b.Disconnect();
    Frame();
    EXPECT_EQ(last.seen.size(), 4u);
}
