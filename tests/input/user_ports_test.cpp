/*
 * Checks how users get ports and controllers as they sign in and out. Signed-in users take the
 * first free of 15 slots, each with a root port and a child reference port, and controllers move
 * between a user's port and the unassigned list. SetUp starts with users 100 and 101 in slots 0
 * and 1 and two control maps on the user ports. Sign-in and sign-out events are dispatched as they
 * are posted, so their effects show at once; Frame is needed only where a control map has to run.
 */
#include "input/user_ports.h"
#include "input_fixture.h"
#include "core/user/user_profile_registry.h"

#include <vector>

namespace {
// Only the list of active users matters here; the other overrides just satisfy the interface.
class CTestRegistry final : public IUserProfileRegistry {
public:
    void Initialise(IAllocPool*) override {}
    void Update(f32) override {}
    void Shutdown() override {}
    bool IsInitialised() const override { return true; }
    void GetActiveUsers(PodArray<u32>& handles) const override {
        for (u32 id : ids) handles.PushBack(id);
    }
    std::vector<u32> ids;
};

class UserPortsTest : public InputFixture {
protected:
    void SetUp() override {
        InputFixture::SetUp();
        m_registry.ids = {100, 101};
        // Has to come before Build, which takes the users who are already signed in from the
        // registry.
        UserProfileRegistry::Set(&m_registry);
        m_pPorts = new CUserPorts();
        m_pPorts->Build();
        const u32 menu = InputType::kDPADMenuControlMap, sticks = InputType::kHWAnalogueSticks;
        // Added after Build, yet the ports of users 100 and 101 get the maps too.
        m_pPorts->AddPortControlMap(&menu);
        m_pPorts->AddPortControlMap(&sticks);
    }
    // The fixture calls this while the input manager still exists, which the ports need in order
    // to be taken down. The registry pointer is cleared because it refers to a member of this
    // test.
    void BeforeDestroy() override {
        m_pPorts->Shutdown();
        delete m_pPorts;
        UserProfileRegistry::Set(nullptr);
    }
    static void Post(const char* name, u32 user) {
        // The user's number travels as the event's integer argument.
        EventManager::Instance().Post(CEventName(name), SEventArg{kEventArgInteger, 0, uptr(user)});
        EventManager::Instance().Dispatch();
    }
    static std::vector<CPeripheral*> Items(const CInputList<CPeripheral>& l) {
        std::vector<CPeripheral*> v;
        for (CPeripheral* p : l) v.push_back(p);
        return v;
    }
    static std::vector<CHWPeripheral*> Items(const CInputList<CHWPeripheral>& l) {
        std::vector<CHWPeripheral*> v;
        for (CHWPeripheral* p : l) v.push_back(p);
        return v;
    }

    CTestRegistry m_registry;
    CUserPorts* m_pPorts = nullptr;
};
}  // namespace

TEST_F(UserPortsTest, BuildMakesFifteenPortPairsAndTakesTheSignedInUsers) {
    for (u32 i = 0; i < CUserPorts::kSlots; ++i) EXPECT_EQ(m_pPorts->GetSlotUser(i), i < 2 ? 100 + i : CUserPorts::kNoUser);
    CRootPort* port = m_pPorts->GetUserPort(101);
    ASSERT_NE(port, nullptr);
    EXPECT_STREQ(port->GetName(), "UserPort1");
    EXPECT_STREQ(m_pPorts->GetUserPortRef(101)->GetName(), "UserPortRef1");
    EXPECT_EQ(m_pPorts->GetUserPortRef(101)->GetParent(), port);
    EXPECT_EQ(m_pPorts->GetUserPort(555), nullptr);
    EXPECT_EQ(m_pPorts->GetUserPort(CUserPorts::kNoUser), nullptr);  // not a free slot's port
    EXPECT_EQ(m_pPorts->GetUserPortRef(CUserPorts::kNoUser), nullptr);
    const u32 menu = InputType::kDPADMenuControlMap, sticks = InputType::kHWAnalogueSticks;
    EXPECT_NE(port->FindMapPeripheral(&menu), nullptr);
    EXPECT_NE(port->FindMapPeripheral(&sticks), nullptr);
    // Eight hardware ports and one root port per slot. The reference ports are children, so they
    // are not counted.
    EXPECT_EQ(m_pManager->GetRootPorts().Count(), 8u + 15u);
    // Every hardware peripheral starts unassigned.
    EXPECT_EQ(Items(m_pPorts->GetUnassigned()),
              (std::vector<CHWPeripheral*>{Guitar(0), Guitar(1), Keyboard(), Touch()}));
}

TEST_F(UserPortsTest, SignInAfterBootTakesTheFirstFreeSlotWithItsMaps) {
    Post("EVENT_USER_SIGNED_OUT", 100);
    EXPECT_EQ(m_pPorts->GetSlotUser(0), CUserPorts::kNoUser);
    Post("EVENT_USER_SIGNED_IN", 7);
    EXPECT_EQ(m_pPorts->GetSlotUser(0), 7u);
    CRootPort* port = m_pPorts->GetUserPort(7);
    ASSERT_NE(port, nullptr);
    // The maps were added once, before user 7 existed; the slot gives them to each new user in the
    // order they were added.
    ASSERT_EQ(port->GetMapPeripherals().Count(), 2u);
    EXPECT_EQ(port->GetMapPeripherals().At(0)->GetTypeId(), InputType::kDPADMenuControlMap);
    EXPECT_EQ(port->GetMapPeripherals().At(1)->GetTypeId(), InputType::kHWAnalogueSticks);
}

TEST_F(UserPortsTest, TheSixteenthUserGetsNoPortAndIsTold) {
    // Users 202 to 214 fill slots 2 to 14, which leaves no slot free.
    for (u32 i = 2; i < 15; ++i) EXPECT_TRUE(m_pPorts->OnUserSignedIn(200 + i));
    EXPECT_FALSE(m_pPorts->OnUserSignedIn(999));
    EXPECT_EQ(m_pPorts->GetUserPort(999), nullptr);
    // With no port to attach to, the call fails before the guitar leaves the unassigned list.
    EXPECT_FALSE(m_pPorts->AssignController(999, Guitar(0)));
    EXPECT_TRUE(m_pPorts->GetUnassigned().Contains(Guitar(0)));
    m_pPorts->OnUserSignedOut(999);  // ignored
    for (u32 i = 0; i < CUserPorts::kSlots; ++i) EXPECT_NE(m_pPorts->GetSlotUser(i), CUserPorts::kNoUser);
    Post("EVENT_USER_SIGNED_IN", 1000);  // through the event as well
    EXPECT_EQ(m_pPorts->GetUserPort(1000), nullptr);
}

TEST_F(UserPortsTest, AssignAndSignOutReturnControllersInAttachOrder) {
    CHWPeripheral* stray = new CTestPad(InputType::kPS3Pad, 5);  // made after Build: not in the list
    EXPECT_TRUE(m_pPorts->AssignController(100, Keyboard()));
    EXPECT_TRUE(m_pPorts->AssignController(100, Guitar(1)));
    EXPECT_TRUE(m_pPorts->AssignController(100, stray));
    EXPECT_EQ(Items(m_pPorts->GetUserPort(100)->GetPeripherals()),
              (std::vector<CPeripheral*>{Keyboard(), Guitar(1), stray}));
    EXPECT_EQ(m_pPorts->FindUserOfController(Guitar(1)), 100u);
    EXPECT_EQ(m_pPorts->FindUserOfController(Guitar(0)), CUserPorts::kNoUser);
    EXPECT_EQ(Items(m_pPorts->GetUnassigned()), (std::vector<CHWPeripheral*>{Guitar(0), Touch()}));

    Post("EVENT_USER_SIGNED_OUT", 100);
    // Returned controllers go to the end of the list in the order they were attached, behind those
    // that were never assigned. The stray pad joins the list here for the first time.
    EXPECT_EQ(Items(m_pPorts->GetUnassigned()),
              (std::vector<CHWPeripheral*>{Guitar(0), Touch(), Keyboard(), Guitar(1), stray}));
    // Root ports 0 to 7 are the hardware ports, so index 8 is the first user port.
    CRootPort* port = m_pManager->GetRootPorts().At(8);  // UserPort0
    EXPECT_TRUE(port->GetPeripherals().IsEmpty());
    EXPECT_TRUE(port->GetMapPeripherals().IsEmpty());
    // The next user in the slot starts with no controllers.
    Post("EVENT_USER_SIGNED_IN", 300);
    EXPECT_EQ(m_pPorts->GetUserPort(300), port);
    EXPECT_TRUE(port->GetPeripherals().IsEmpty());
    EXPECT_EQ(port->GetMapPeripherals().Count(), 2u);

    m_pPorts->UnassignControllerFromAnyUser(stray);  // nobody holds it: nothing
    EXPECT_TRUE(m_pPorts->AssignController(101, stray));
    m_pPorts->UnassignControllerFromAnyUser(stray);
    EXPECT_EQ(m_pPorts->FindUserOfController(stray), CUserPorts::kNoUser);
    EXPECT_TRUE(m_pPorts->AssignController(101, stray));
    EXPECT_TRUE(m_pPorts->UnassignController(101, stray));
    // The four plug-in peripherals and the stray pad. It has been handed back several times by now
    // and is still listed once.
    EXPECT_EQ(m_pPorts->GetUnassigned().Count(), 5u);
    EXPECT_EQ(m_pPorts->GetUnassigned().At(4), stray);
    delete stray;
}

TEST_F(UserPortsTest, ReleasedUserPortShowsHeldButtonsReleasedOnce) {
    GuitarStatus::SetConnected(1, 0);
    m_pPorts->AssignController(100, Guitar(0));
    const u32 menu = InputType::kDPADMenuControlMap;
    // Stays valid to the end of the test: releasing the controllers leaves the user's port and its
    // maps in place.
    CMapPeripheral* m = m_pPorts->GetUserPort(100)->FindMapPeripheral(&menu);
    Report(0, 0x0002);
    Frame();
    EXPECT_TRUE(m->m_aButtons[MENU_CONFIRM].IsPressed());
    // Takes the guitar off the port while its button is still down. The next frame runs the maps
    // once more without sources, which turns pressed into released; after that the port is idle
    // and the flag stays as it was.
    EXPECT_TRUE(m_pPorts->ReleaseUserControllers(100));
    Frame();
    EXPECT_TRUE(m->m_aButtons[MENU_CONFIRM].IsReleased());
    Frame();
    EXPECT_TRUE(m->m_aButtons[MENU_CONFIRM].IsReleased());  // not processed again
    EXPECT_FALSE(m_pPorts->ReleaseUserControllers(4242));
}

namespace {
std::vector<CPeripheral*>* g_pRefSources = nullptr;
void RecordRefSources(f32, CInputList<CPeripheral>* sources, CMapPeripheral*) {
    // Each call replaces the sources of the one before, so only the latest call can be compared.
    g_pRefSources->clear();
    for (CPeripheral* p : *sources) g_pRefSources->push_back(p);
}
}  // namespace

TEST_F(UserPortsTest, ReferencePortSeesTheGuitarAndTheUserMenuMap) {
    std::vector<CPeripheral*> sources;
    g_pRefSources = &sources;
    const u32 id = InputType::MakeId(2, "RefRecorder");
    CControlMap* recorder = new CControlMap(&id);
    recorder->SetFunction(&RecordRefSources);
    recorder->Register();
    m_pPorts->AddReferenceControlMap(&id);
    // User 100 holds no controller, so that port is not processed and cannot overwrite what this
    // one records.
    m_pPorts->AssignController(101, Guitar(1));
    Frame();
    const u32 menu = InputType::kDPADMenuControlMap, sticks = InputType::kHWAnalogueSticks;
    CRootPort* port = m_pPorts->GetUserPort(101);
    // The reference port's map gets the parent port's maps in the order they were added, then the
    // hardware.
    EXPECT_EQ(sources, (std::vector<CPeripheral*>{port->FindMapPeripheral(&menu), port->FindMapPeripheral(&sticks),
                                                  Guitar(1)}));
    // The reference ports hold map peripherals made from the recorder, so they have to go before
    // it is deleted. BeforeDestroy calls Shutdown again, so a second call must do no harm.
    m_pPorts->Shutdown();
    delete recorder;
    g_pRefSources = nullptr;
}
