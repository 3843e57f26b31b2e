// Menu systems and menus read from their XML files through the asset
// manager: the objects each file makes, what they hold, the limits of the
// collections, and who owns what once a file has been read.
#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "core/serial/property_serialiser.h"
#include "core/xml/xml_memory_parse.h"
#include "tests/storage/asset_fixture.h"
#include "ui/menus/menu.h"
#include "ui/menus/menu_definitions.h"
#include "ui/menus/menu_files.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Counts the live objects of a class, so a test sees what was freed.
template <typename Tag>
struct SCounted {
    // The copy constructor counts too: an implicit copy would leave the counter alone while its
    // destructor still took one off, and the count would sink below the number of live objects.
    SCounted() { ++live; }
    SCounted(const SCounted&) { ++live; }
    ~SCounted() { --live; }
    // Each Tag instantiates its own SCounted and so has its own counter. A class passes its own
    // name as Tag; two classes sharing a Tag would share one count.
    static inline int live = 0;
};

// A concrete definition for the test files to name. CSerialisableMenu itself cannot be made from a
// file, as the abstract definition case below shows, and counting this class shows when a
// definition is freed.
class CFileTestMenuDefinition final : public CSerialisableMenu, public SCounted<CFileTestMenuDefinition> {
    ENGINE_TYPE(CFileTestMenuDefinition)
};
// No fields are declared here, so the properties the files set, such as ID or Options, are found
// through the parent type given as the second argument. The factory is what lets a file make the
// class by name.
ENGINE_REGISTER_TYPE(CFileTestMenuDefinition, &CSerialisableMenu::s_TypeInfo, 0,
                     &MakeInstance<CFileTestMenuDefinition>, &DeclareNoFields);

// Unlike the menu definition, the base option definition can be made from a file and is the
// default type of Option(). This class is named where a test must also count the option
// definitions.
class CFileTestOptionDefinition final : public CSerialisableMenuOption, public SCounted<CFileTestOptionDefinition> {
    ENGINE_TYPE(CFileTestOptionDefinition)
};
ENGINE_REGISTER_TYPE(CFileTestOptionDefinition, &CSerialisableMenuOption::s_TypeInfo, 0,
                     &MakeInstance<CFileTestOptionDefinition>, &DeclareNoFields);

// Stands in for CMenu where a test counts menus. Plain CMenu objects are not counted, so a system
// full of them still gives LiveObjects() of 0.
class CFileTestMenu final : public CMenu, public SCounted<CFileTestMenu> {
    ENGINE_TYPE(CFileTestMenu)
};
ENGINE_REGISTER_TYPE(CFileTestMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CFileTestMenu>, &DeclareNoFields);

// Remembers the definition it was built from.
class CFileTestOption final : public CMenuOption, public SCounted<CFileTestOption> {
    ENGINE_TYPE(CFileTestOption)
public:
    // Copies the id's text instead of keeping the definition's pointer: the definitions are
    // already freed when a test looks at the finished menu, so a kept pointer would dangle.
    void OnMenuBuilt(const CSerialisableMenuOption* definition, CMenu* menu) override {
        builtFrom = definition ? definition->id.c_str() : "<none>";
        builtInto = menu;
    }
    std::string builtFrom;
    CMenu* builtInto = nullptr;
};
ENGINE_REGISTER_TYPE(CFileTestOption, &CMenuOption::s_TypeInfo, 0, &MakeInstance<CFileTestOption>, &DeclareNoFields);

// Does nothing beyond satisfying the interface. What the tests look at is its class, its owner,
// and how many are alive.
class CFileTestRenderData final : public IMenuRenderData, public SCounted<CFileTestRenderData> {
    ENGINE_TYPE(CFileTestRenderData)
public:
    void Update(f32) override {}
    void Render(i32) override {}
    void CreateMember() override {}
    void Enter(CMenu*, i32) override {}
    void Exit(CMenu*, i32) override {}
    void PlayIntro(CMenu*, i32) override {}
    void PlayOutro(CMenu*, i32) override {}
    void PlayPreviewIntro(CMenu*, i32) override {}
    void PlayPreviewOutro(CMenu*, i32) override {}
    void PopulateOptions(i32) override {}
    void ActivateHeaderAndLegend(i32) override {}
    void OnIntroComplete(CMenu*, i32) override {}
    void OnOutroComplete(CMenu*, i32) override {}
    void RemoveMember(CMenu*, i32) override {}
    void HighlightOption(i32, bool) override {}
    void OnOptionSelected(i32) override {}
    void UpdateOptions(i32) override {}
    bool IsIntroFinished() override { return true; }
    bool IsOutroFinished() override { return true; }
    void SetPreviewClosing(bool) override {}
    bool IsPreviewClosing() override { return false; }
    void SetVisible(bool) override {}
    bool IsVisible() override { return false; }
    bool GetAutoSetVisibility() override { return false; }
};
ENGINE_REGISTER_TYPE(CFileTestRenderData, &IMenuRenderData::s_TypeInfo, 0, &MakeInstance<CFileTestRenderData>,
                     &DeclareNoFields);

// Gives the tests a registered class of the audio interface. It also serves as the wrong kind of
// object when a RenderData property names it.
class CFileTestAudioData final : public IMenuAudioData, public SCounted<CFileTestAudioData> {
    ENGINE_TYPE(CFileTestAudioData)
public:
    void OnMenuEntered(CMenu*, i32) override {}
    void OnMenuExited(CMenu*, i32) override {}
    void OnIntroComplete() override {}
    void OnOutroComplete() override {}
    void OnNavigation(i32) override {}
};
ENGINE_REGISTER_TYPE(CFileTestAudioData, &IMenuAudioData::s_TypeInfo, 0, &MakeInstance<CFileTestAudioData>,
                     &DeclareNoFields);

// Render data of the plain interface, not a menu's.
class CFileTestPlainRenderData final : public IRenderData, public SCounted<CFileTestPlainRenderData> {
    // Derives from IRenderData directly, so it is registered and can be made, yet it is no
    // IMenuRenderData. It tells a failed interface check apart from an unknown class name.
    ENGINE_TYPE(CFileTestPlainRenderData)
};
ENGINE_REGISTER_TYPE(CFileTestPlainRenderData, &IRenderData::s_TypeInfo, 0, &MakeInstance<CFileTestPlainRenderData>,
                     &DeclareNoFields);

class CFileTestParticle final : public IUIParticleSystemInstance, public SCounted<CFileTestParticle> {
    ENGINE_TYPE(CFileTestParticle)
public:
    void Create() override { ++created; }
    // Appends instead of overwriting, so comparing with a list of one pointer proves both the
    // target and that the call came exactly once.
    void AttachToRenderData(IMenuRenderData* renderData) override { attachedTo.push_back(renderData); }
    int created = 0;
    std::vector<IMenuRenderData*> attachedTo;
};
ENGINE_REGISTER_TYPE(CFileTestParticle, &IUIParticleSystemInstance::s_TypeInfo, 0,
                     &MakeInstance<CFileTestParticle>, &DeclareNoFields);

// Sums the counters of the classes above. A new counted class has to be added here too, or its
// leaks go unnoticed by TearDown and by the checks inside the tests. Engine classes such as CMenu,
// CMenuOption and CMenuSystem are not included.
int LiveObjects() {
    return SCounted<CFileTestMenuDefinition>::live + SCounted<CFileTestOptionDefinition>::live +
           SCounted<CFileTestMenu>::live + SCounted<CFileTestOption>::live + SCounted<CFileTestRenderData>::live +
           SCounted<CFileTestAudioData>::live + SCounted<CFileTestPlainRenderData>::live +
           SCounted<CFileTestParticle>::live;
}

// ------------------------------------------------------------ file texts

std::string Prop(const std::string& name, const std::string& value) {
    // The value goes in unescaped, which lets it hold nested elements such as an Object() or a
    // list of values. Plain text passed here must therefore not contain XML's special characters.
    return "<Property Name=\"" + name + "\">" + value + "</Property>";
}
// Object("CMenu") gives <Class Type="CMenu"></Class>. The properties are the joined results of
// Prop(), and their order in the string is the order in which they are read.
std::string Object(const std::string& type, const std::string& properties = "") {
    return "<Class Type=\"" + type + "\">" + properties + "</Class>";
}
// One entry of an Options list. Several are joined with + inside a single Prop("Options", ...); a
// second Prop of that name would be a second list, which overwrites the first from its start.
std::string Option(const std::string& properties, const std::string& type = "CSerialisableMenuOption") {
    return "<Value>" + Object(type, properties) + "</Value>";
}
// Values({"A", "B"}) gives <Value>A</Value><Value>B</Value>. An empty vector gives an empty string
// and so an empty property.
std::string Values(const std::vector<std::string>& texts) {
    std::string s;
    for (const std::string& t : texts) s += "<Value>" + t + "</Value>";
    return s;
}
// The default type is the counted definition, so a test built on this helper notices when a menu
// definition is not freed after reading.
std::string MenuFile(const std::string& properties, const std::string& type = "CFileTestMenuDefinition") {
    return "<Menu>" + Object(type, properties) + "</Menu>";
}
// A menu with its live class first, as menu files put it.
std::string PlainMenu(const std::string& id, const std::string& more = "") {
    // Class and ID come ahead of the caller's properties. Reading stops at a property that fails,
    // so the limit tests below still get a menu, and can find it by its id, when a later list is
    // refused.
    return MenuFile(Prop("Class", Object("CMenu")) + Prop("ID", id) + more);
}
// The strings are asset names of menu files, not menu texts. The system reads those files itself,
// so they have to be written before it is loaded.
std::string SystemFile(const std::vector<std::string>& menuFiles) {
    return "<MenuSystem>" + Object("CMenuSystem", Prop("Menus", Values(menuFiles))) + "</MenuSystem>";
}

// Takes over log channel 1 while it lives. The sink holds this object's address, so it must not be
// moved or copied, and two must not overlap: the destructor clears the channel whichever object
// set it. Create it before the load whose messages are wanted.
struct SLogLines {
    SLogLines() { Log::SetChannelSink(1, LogSink(this, &SLogLines::On)); }
    ~SLogLines() { Log::ClearChannelSink(1); }
    void On(const char*, const char* text) { lines.emplace_back(text); }
    // Matches part of a line, so a test can name the file and the class without fixing the rest of
    // the wording.
    bool Has(const std::string& part) const {
        for (const std::string& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;
};

// LoadFromFile hands the system to its caller. Deleting it also frees its menus and what they
// hold, which the ownership test checks through the counters.
struct SSystemDelete {
    void operator()(CMenuSystem* s) const { delete s; }
};
using SystemPtr = std::unique_ptr<CMenuSystem, SSystemDelete>;

class MenuFilesTest : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        // The event manager is one instance for the whole process, so an earlier test may already
        // have initialised it.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        // Starts from zero, so that a count later in the test speaks for this test alone and not
        // for something left by an earlier one.
        ASSERT_EQ(LiveObjects(), 0);
    }
    // Runs after the test body has ended, when its local SystemPtr objects are already destroyed.
    // A counter that is not zero here means something was not freed with its system.
    void TearDown() override {
        EXPECT_EQ(LiveObjects(), 0) << "objects outlived their system";
        AssetTest::TearDown();
    }
    // The files are written with lower-case names while the loads ask for names like
    // "UI/System.xml", so the tests also rely on the asset lookup not minding letter case.
    void Write(const std::string& rel, const std::string& text) {
        WriteFile(rel, std::vector<u8>(text.begin(), text.end()));
    }
    // The system of "ui/system.xml" naming the menu files given.
    SystemPtr LoadSystemOf(const std::vector<std::string>& menuFiles) {
        // The same file is overwritten on each call, so a test looping over cases gets a fresh
        // system file each time. The menu files named must be written before this call, since
        // loading reads them at once.
        Write("ui/system.xml", SystemFile(menuFiles));
        return SystemPtr(CMenuSystem::LoadFromFile("UI/System.xml"));
    }
    // A system of one menu file.
    SystemPtr LoadMenu(const std::string& menuText) {
        Write("ui/menu.xml", menuText);
        return LoadSystemOf({"UI/Menu.xml"});
    }
};

// Gives null both for a null system and for an id that is not there, so callers assert on the one
// result. The search is by the hash of the id, not by its text.
CMenu* MenuOf(const SystemPtr& system, const char* id) { return system ? system->FindMenu(HashName(id)) : nullptr; }

// A null menu gives an empty list, as the loop condition tests the pointer before asking for the
// count.
std::vector<std::string> OptionTexts(const CMenu* menu) {
    std::vector<std::string> out;
    for (u32 i = 0; menu && i < menu->GetOptionCount(); ++i) out.push_back(menu->GetOption(i)->text.c_str());
    return out;
}

// ------------------------------------------------------------ tests

TEST_F(MenuFilesTest, ASystemReadsEachMenuFileItNamesInOrderAndSkipsTheMissing) {
    const std::string main = PlainMenu(
        "Main", Prop("Title", "STR_MAIN") + Prop("SubTitle", "STR_MAIN_SUB") + Prop("CrumbHeader", "STR_HEAD") +
                    Prop("CrumbText", "STR_CRUMB") + Prop("PremiumWatermark", "TRUE") +
                    Prop("RenderData", "CFileTestRenderData") + Prop("AudioData", "CFileTestAudioData") +
                    Prop("Transitions", Values({"Options", "Shop"})) +
                    Prop("Options", Option(Prop("ID", "Play") + Prop("Text", "STR_PLAY"))));
    Write("ui/menus/main.xml", "\xEF\xBB\xBF" + main);  // a byte-order mark, as editors write
    Write("ui/menus/options.xml", PlainMenu("Options", Prop("Title", "STR_OPTIONS")));
    // Gone.xml is never written and stands between the other two, so finding Options afterwards
    // shows that a missing file does not end the reading of the list.
    SystemPtr system = LoadSystemOf({"UI/Menus/Main.xml", "UI/Menus/Gone.xml", "UI/Menus/Options.xml"});
    ASSERT_TRUE(system);

    // Three names and two files give two menus with no gap: Options, third in the list, is menu 1.
    ASSERT_EQ(system->GetMenuCount(), 2u);
    CMenu* m = system->GetMenu(0);
    EXPECT_STREQ(m->id.c_str(), "Main");
    EXPECT_EQ(m->idHash, HashName("Main"));
    EXPECT_STREQ(m->title.c_str(), "STR_MAIN");
    EXPECT_STREQ(m->subTitle.c_str(), "STR_MAIN_SUB");
    EXPECT_STREQ(m->crumbHeader.c_str(), "STR_HEAD");
    EXPECT_STREQ(m->crumbText.c_str(), "STR_CRUMB");
    EXPECT_EQ(m->premiumWatermark, 1);
    // Holds the raw pointer of the system, so the menu must not be used after the system is
    // deleted.
    EXPECT_EQ(m->owner, system.get());
    ASSERT_NE(dynamic_cast<CFileTestRenderData*>(m->GetRenderData()), nullptr);
    EXPECT_EQ(m->GetRenderData()->owner, m) << "the menu is bound once read";
    EXPECT_NE(dynamic_cast<CFileTestAudioData*>(m->GetAudioData()), nullptr);
    for (const char* t : {"Options", "Shop"}) {
        SCOPED_TRACE(t);
        const SMenuReference* r = m->FindTransition(HashName(t));
        // The fatal check comes before the fields are read, since FindTransition returns null for
        // a name that is not in the list.
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->name, HashName(t));
        // A Transitions entry is only a name, so push and type come from defaults: 1 and kNormal.
        EXPECT_EQ(r->push, 1);
        EXPECT_EQ(r->type, u32(SMenuReference::kNormal));
    }
    // Main is the menu's own id and not in its Transitions, so this fails if the lookup matched
    // menus in general instead of the list.
    EXPECT_EQ(m->FindTransition(HashName("Main")), nullptr);
    EXPECT_EQ(OptionTexts(m), std::vector<std::string>{"STR_PLAY"});

    CMenu* o = system->GetMenu(1);
    EXPECT_STREQ(o->id.c_str(), "Options");
    EXPECT_EQ(o->premiumWatermark, 0);
    EXPECT_EQ(o->GetRenderData(), nullptr);
    EXPECT_EQ(o->GetAudioData(), nullptr);
    EXPECT_EQ(system->FindMenu(HashName("Options")), o);
    // The file names pointed into the system file, which is gone.
    EXPECT_EQ(system->menuFileCount, 0u);
}

TEST_F(MenuFilesTest, AMissingOrForeignSystemFileGivesNoSystem) {
    // This file is never written, so the case covers a failed load, while the table below covers
    // files that load but hold no usable system.
    EXPECT_EQ(CMenuSystem::LoadFromFile("UI/Nothing.xml"), nullptr);
    struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"not XML", "<MenuSystem><Class Type=\"CMenuSystem\">"},
        {"no element", "<!-- nothing -->"},
        {"another class last", "<S>" + Object("CMenuSystem") + Object("CFileTestMenu") + "</S>"},
        {"an unknown class", "<S>" + Object("CNoSuchMenuSystem") + "</S>"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write("ui/bad.xml", c.text);
        CMenuSystem* system = CMenuSystem::LoadFromFile("UI/Bad.xml");
        EXPECT_EQ(system, nullptr);
        // Deleting null does nothing. If the expectation above fails, this frees the unexpected
        // system, so that the count below still judges only what the reader left behind.
        delete system;
        EXPECT_EQ(LiveObjects(), 0);
    }
    // The last of several objects is the one taken.
    Write("ui/two.xml", "<S>" + Object("CFileTestMenu") + Object("CMenuSystem") + "</S>");
    SystemPtr system(CMenuSystem::LoadFromFile("UI/Two.xml"));
    EXPECT_TRUE(system);
    // The CFileTestMenu ahead of the system was really made, so zero shows that objects passed
    // over are freed and not merely ignored.
    EXPECT_EQ(LiveObjects(), 0);
}

// Menu files that yield no menu; the system is read all the same.
TEST_F(MenuFilesTest, AFileThatYieldsNoMenuIsSkippedAndFreesWhatItRead) {
    // One each of render data, option definition, option and particle. Each kind is counted, so a
    // rejected file that frees its menu but forgets one of these shows up as a count above zero.
    const std::string heavy = Prop("RenderData", "CFileTestRenderData") +
                              Prop("Options", Option(Prop("Class", Object("CFileTestOption")) + Prop("ID", "A"),
                                                     "CFileTestOptionDefinition")) +
                              Prop("Particles", "<Value>" + Object("CFileTestParticle") + "</Value>");
    struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"debug only", MenuFile(Prop("Class", Object("CFileTestMenu")) + Prop("ID", "X") + heavy +
                                Prop("DebugOnly", "true"))},
        {"debug only, any letter case", MenuFile(Prop("DebugOnly", "True") + Prop("Class", Object("CFileTestMenu")))},
        {"no Class", MenuFile(Prop("ID", "X") + heavy)},
        {"a Class that is not a menu", MenuFile(Prop("Class", Object("CFileTestOption")) + Prop("ID", "X") + heavy)},
        {"no menu definition", "<Menu>" + Object("CFileTestMenu") + Object("CMenuOption") + "</Menu>"},
        {"the abstract definition class", MenuFile(Prop("Class", Object("CMenu")), "CSerialisableMenu")},
        {"not XML", "<Menu><Class Type=\"CFileTestMenuDefinition\">"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write("ui/menus/a.xml", c.text);
        // B follows the rejected file in the list, so finding it proves that the reading went on.
        Write("ui/menus/b.xml", PlainMenu("B"));
        SystemPtr system = LoadSystemOf({"UI/Menus/A.xml", "UI/Menus/B.xml"});
        ASSERT_TRUE(system);
        ASSERT_EQ(system->GetMenuCount(), 1u);
        EXPECT_STREQ(system->GetMenu(0)->id.c_str(), "B");
        // Checked while the system is still alive. Menu B is a plain CMenu and not counted, so
        // zero means that both the rejected objects and B's own definition are gone.
        EXPECT_EQ(LiveObjects(), 0);
    }
}

// Everything but the definitions belongs to the menu; the definitions go.
TEST_F(MenuFilesTest, TheMenuOwnsWhatItWasBuiltFromAndTheDefinitionsGo) {
    // Class comes last here, the reverse of PlainMenu, so the options, data objects and particles
    // are read before the menu that will own them exists. The result must not depend on that
    // order.
    const std::string text = MenuFile(
        Prop("ID", "Main") + Prop("RenderData", "CFileTestRenderData") + Prop("AudioData", "CFileTestAudioData") +
        Prop("Options", Option(Prop("Class", Object("CFileTestOption")) + Prop("ID", "A"), "CFileTestOptionDefinition") +
                            Option(Prop("ID", "B"), "CFileTestOptionDefinition") +
                            Option(Prop("Class", Object("CFileTestOption")) + Prop("ID", "Dev") + Prop("DevOnly", "true"),
                                   "CFileTestOptionDefinition")) +
        Prop("Particles", "<Value>" + Object("CFileTestParticle") + "</Value><Value>" + Object("CFileTestParticle") +
                              "</Value>") +
        Prop("Class", Object("CFileTestMenu")));
    SystemPtr system = LoadMenu(text);
    ASSERT_TRUE(system);
    ASSERT_EQ(system->GetMenuCount(), 1u);
    CMenu* menu = system->GetMenu(0);
    EXPECT_NE(dynamic_cast<CFileTestMenu*>(menu), nullptr);
    // The system still lives at this point, so the definitions were freed at the end of reading
    // and not along with the menu.
    EXPECT_EQ(SCounted<CFileTestMenuDefinition>::live, 0);
    EXPECT_EQ(SCounted<CFileTestOptionDefinition>::live, 0);
    EXPECT_EQ(SCounted<CFileTestMenu>::live, 1);
    // Of the three options, A and Dev name CFileTestOption and B falls back to the uncounted
    // CMenuOption. Two counted options are made, Dev is left out, and one remains.
    EXPECT_EQ(SCounted<CFileTestOption>::live, 1) << "the development option's object is freed";
    EXPECT_EQ(SCounted<CFileTestRenderData>::live, 1);
    EXPECT_EQ(SCounted<CFileTestAudioData>::live, 1);
    ASSERT_EQ(menu->GetParticleCount(), 2u);
    for (u32 i = 0; i < 2; ++i) {
        auto* p = dynamic_cast<CFileTestParticle*>(menu->GetParticle(i));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->created, 1);
        // The particle is attached to the menu's own render data, and once only, as the list has a
        // single entry.
        EXPECT_EQ(p->attachedTo, std::vector<IMenuRenderData*>{menu->GetRenderData()});
    }
    // Deletes the system inside the test, so that the next check measures what its destructor
    // freed.
    system.reset();
    EXPECT_EQ(LiveObjects(), 0);
}

TEST_F(MenuFilesTest, OptionsTakeTheirDefinitionAndDevelopmentOnesAreLeftOut) {
    // Four definitions, with the development one third, so that the options after it have an index
    // differing from that of their definition.
    const std::string options =
        Option(Prop("Class", Object("CFileTestOption")) + Prop("ID", "First") + Prop("Text", "STR_FIRST") +
               Prop("SubText", "STR_FIRST_SUB") + Prop("DefaultTransition", "Shop") +
               Prop("Transition Type", "Sub Menu") + Prop("CustomData", "free text") + Prop("Locked", "true") +
               Prop("Show Preview", "true")) +
        Option(Prop("Class", Object("CFileTestOption")) + Prop("ID", "Dev") + Prop("Text", "STR_DEV") +
               Prop("DevOnly", "true")) +
        Option(Prop("ID", "Plain") + Prop("Text", "STR_PLAIN") + Prop("Visible", "false") + Prop("Available", "FALSE")) +
        Option(Prop("Class", Object("CFileTestOption")) + Prop("ID", "Last") + Prop("Text", "STR_LAST"));
    SystemPtr system = LoadMenu(PlainMenu("Main", Prop("Transitions", Values({"Shop"})) + Prop("Options", options)));
    CMenu* menu = MenuOf(system, "Main");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(OptionTexts(menu), (std::vector<std::string>{"STR_FIRST", "STR_PLAIN", "STR_LAST"}));

    const CMenuOption* first = menu->GetOption(0);
    EXPECT_EQ(first->id, HashName("First"));
    EXPECT_STREQ(first->subText.c_str(), "STR_FIRST_SUB");
    EXPECT_EQ(first->transition.name, HashName("Shop"));
    // The type comes from the option's own "Transition Type"; the entry for Shop in the menu's
    // Transitions has no type to give.
    EXPECT_EQ(first->transition.type, u32(SMenuReference::kSubMenu));
    EXPECT_EQ(first->transition.push, 1);
    ASSERT_NE(first->GetCustomData(), nullptr);
    EXPECT_STREQ(first->GetCustomData(), "free text");
    // Visible and Available are not in the file and come from the definition's defaults. Locked
    // and Show Preview are set there, and kOwnsCustomData appears because the option has custom
    // data; the plain option below has neither text nor bit.
    EXPECT_EQ(first->flags, CMenuOption::kVisible | CMenuOption::kAvailable | CMenuOption::kLocked |
                                CMenuOption::kOwnsCustomData | CMenuOption::kShowPreview);

    const CMenuOption* plain = menu->GetOption(1);
    EXPECT_EQ(dynamic_cast<const CFileTestOption*>(plain), nullptr) << "a plain option without a Class";
    // Compares the exact type, so a class derived from CMenuOption would fail here too.
    EXPECT_EQ(plain->GetTypeInfo(), &CMenuOption::s_TypeInfo);
    EXPECT_EQ(plain->transition.name, MenuNames::kInvalid);
    EXPECT_EQ(plain->transition.type, u32(SMenuReference::kNormal));
    EXPECT_EQ(plain->GetCustomData(), nullptr);
    // Turning off Visible and Available removes the two bits that are on by default, and nothing
    // else sets one.
    EXPECT_EQ(plain->flags, 0);

    // Each option is told of its own definition, past the left-out one.
    for (u32 i : {0u, 2u}) {
        // Index 2 is the telling case: it was built from the fourth definition, as Dev held the
        // third place. Pairing options with definitions by index would give "Dev" here instead of
        // "Last".
        const auto* built = dynamic_cast<const CFileTestOption*>(menu->GetOption(i));
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(built->builtFrom, i == 0 ? "First" : "Last");
        EXPECT_EQ(built->builtInto, menu);
    }
}

// Particles have no limit: more than the first blocks of the list hold.
TEST_F(MenuFilesTest, EveryParticleIsKeptAndCreated) {
    std::string particles;
    for (int i = 0; i < 40; ++i) particles += "<Value>" + Object("CFileTestParticle") + "</Value>";
    SystemPtr system = LoadMenu(PlainMenu("Main", Prop("Particles", particles)));
    CMenu* menu = MenuOf(system, "Main");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetParticleCount(), 40u);
    // The count agrees with the list's length, so no particle was lost or made twice while the
    // list grew.
    EXPECT_EQ(SCounted<CFileTestParticle>::live, 40);
    for (u32 i = 0; i < 40; ++i) EXPECT_EQ(dynamic_cast<CFileTestParticle*>(menu->GetParticle(i))->created, 1) << i;
}

// Only the names exactly as written are transition types.
TEST_F(MenuFilesTest, TransitionTypeNamesMustMatchExactly) {
    struct {
        const char* text;
        bool kept;
        u32 type;
    } cases[] = {
        {"Normal", true, SMenuReference::kNormal},
        {"Sub Menu", true, SMenuReference::kSubMenu},
        {"sub menu", false, 0},
        {"SUB MENU", false, 0},
        {"SubMenu", false, 0},
        {"Sub Menu ", false, 0},
        {"1", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Made anew for each case and before the load, so a message from an earlier case cannot
        // satisfy the check below.
        SLogLines log;
        SystemPtr system = LoadMenu(PlainMenu(
            "Main", Prop("Options", Option(Prop("ID", "Before")) +
                                        Option(Prop("ID", "Typed") + Prop("Transition Type", c.text)))));
        CMenu* menu = MenuOf(system, "Main");
        ASSERT_NE(menu, nullptr);
        // A refused type drops its whole option and does not fall back to kNormal. "Before" was
        // already stored and stays, so the menu has one option instead of two.
        ASSERT_EQ(menu->GetOptionCount(), c.kept ? 2u : 1u);
        EXPECT_EQ(menu->GetOption(0)->id, HashName("Before"));
        if (c.kept) {
            EXPECT_EQ(menu->GetOption(1)->transition.type, c.type);
        }
        // Compares two truth values, so an accepted name must also leave no such message. The
        // message names the menu definition although the bad value is in an option: a failure
        // inside a list entry fails the object that holds the list.
        EXPECT_EQ(log.Has("UI/Menu.xml: Failed to deserialise properties of object with class "
                          "\"CFileTestMenuDefinition\""),
                  !c.kept);
    }
}

TEST_F(MenuFilesTest, LongTextsAreCutToTheirFields) {
    const std::string longText(300, 'x');
    // Of the 300 characters, 127 are kept. The cut is silent: the menu and its option are still
    // made.
    const std::string cut(127, 'x');
    SystemPtr system = LoadMenu(MenuFile(
        Prop("Class", Object("CMenu")) + Prop("ID", longText) + Prop("Title", longText) + Prop("SubTitle", longText) +
        Prop("CrumbHeader", longText) + Prop("CrumbText", longText) +
        Prop("Options", Option(Prop("ID", longText) + Prop("Text", longText) + Prop("SubText", longText) +
                               Prop("DefaultTransition", longText) + Prop("CustomData", longText)))));
    ASSERT_TRUE(system);
    ASSERT_EQ(system->GetMenuCount(), 1u);
    // Taken by index because MenuOf with the full text would fail: the stored hash is that of the
    // 127 characters left.
    CMenu* menu = system->GetMenu(0);
    EXPECT_EQ(menu->id.c_str(), cut);
    // The hash is taken after the cut. Two ids that differ only past character 127 would therefore
    // count as the same id.
    EXPECT_EQ(menu->idHash, HashName(cut.c_str()));
    for (const CString* s : {&menu->title, &menu->subTitle, &menu->crumbHeader, &menu->crumbText})
        EXPECT_EQ(s->c_str(), cut);
    ASSERT_EQ(menu->GetOptionCount(), 1u);
    const CMenuOption* option = menu->GetOption(0);
    EXPECT_EQ(option->id, HashName(cut.c_str()));
    EXPECT_EQ(option->text.c_str(), cut);
    EXPECT_EQ(option->subText.c_str(), cut);
    // Cut to the same length as a menu's id before hashing, so a long id and a transition naming
    // it still give equal hashes.
    EXPECT_EQ(option->transition.name, HashName(cut.c_str()));
    EXPECT_EQ(std::string(option->GetCustomData()), cut);
}

// Data objects are kept only when their class is registered and of the
// menu's interface; the others are freed.
TEST_F(MenuFilesTest, DataClassesOfAnotherInterfaceOrUnknownAreNotKept) {
    struct {
        const char* property;
        const char* className;
        bool kept;
    } cases[] = {
        {"RenderData", "CFileTestRenderData", true},
        {"RenderData", "CNoSuchRenderData", false},
        {"RenderData", "CFileTestAudioData", false},
        {"RenderData", "CFileTestPlainRenderData", false},
        {"RenderData", "IMenuRenderData", false},
        {"RenderData", "", false},
        {"AudioData", "CFileTestAudioData", true},
        {"AudioData", "CNoSuchAudioData", false},
        {"AudioData", "CFileTestRenderData", false},
        {"AudioData", "IMenuAudioData", false},
        {"AudioData", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.property) + " " + c.className);
        SystemPtr system = LoadMenu(PlainMenu("Main", Prop(c.property, c.className)));
        CMenu* menu = MenuOf(system, "Main");
        ASSERT_NE(menu, nullptr);
        const bool render = std::string(c.property) == "RenderData";
        // The cast gives both branches one pointer type, as the two interfaces have no conversion
        // to each other.
        const IObject* held = render ? static_cast<const IObject*>(menu->GetRenderData()) : menu->GetAudioData();
        EXPECT_EQ(held != nullptr, c.kept);
        // The other slot has to stay empty: an audio class named under RenderData must not end up
        // as the menu's audio data.
        EXPECT_EQ(render ? static_cast<const IObject*>(menu->GetAudioData()) : menu->GetRenderData(), nullptr);
        // The menu is an uncounted CMenu, so a kept object gives 1. For a wrong but registered
        // class, such as CFileTestAudioData under RenderData, 0 means that no object of it is left
        // alive.
        EXPECT_EQ(LiveObjects(), c.kept ? 1 : 0);
    }
}

// An option whose target is not among the menu's transitions leads nowhere.
TEST_F(MenuFilesTest, ADefaultTransitionOutsideTheTransitionsSetsNoPendingTransition) {
    SystemPtr system = LoadMenu(PlainMenu(
        "Main", Prop("Transitions", Values({"Options"})) +
                    Prop("Options", Option(Prop("ID", "ToOptions") + Prop("DefaultTransition", "Options")) +
                                        Option(Prop("ID", "ToShop") + Prop("DefaultTransition", "Shop")))));
    CMenu* menu = MenuOf(system, "Main");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetOptionCount(), 2u);
    // The option keeps its target even though the menu does not list Shop. The list comes into
    // play when the option is selected.
    EXPECT_EQ(menu->GetOption(1)->transition.name, HashName("Shop"));

    // The option that leads nowhere is selected first. In the other order the pending transition
    // set by ToOptions would still be there and hide the result.
    menu->SetHighlightedOption(0, 1, false);
    SMenuInput select;
    select.code = SMenuInput::kSelect;
    menu->HandleInput(&select, 0, false);
    EXPECT_EQ(menu->GetPendingTransition(0), MenuNames::kInvalid);

    menu->SetHighlightedOption(0, 0, false);
    // The code is set again so that this selection does not depend on what the first HandleInput
    // left in the object.
    select.code = SMenuInput::kSelect;
    menu->HandleInput(&select, 0, false);
    EXPECT_EQ(menu->GetPendingTransition(0), HashName("Options"));
}

// The collections' limits: what is past them is not stored, the read of
// that object stops there, and the failure is logged with the file.
TEST_F(MenuFilesTest, TransitionsAndOptionsPastTheirLimitsAreNotStored) {
    std::vector<std::string> names;
    // T0 to T16 are seventeen names for sixteen places, so T15 is the last stored and T16 the
    // first refused.
    for (int i = 0; i < 17; ++i) names.push_back("T" + std::to_string(i));
    {
        // The block ends this log's life before the next one is made, as both use the same
        // channel.
        SLogLines log;
        SystemPtr system = LoadMenu(PlainMenu("Main", Prop("Transitions", Values(names))));
        CMenu* menu = MenuOf(system, "Main");
        // The failed list does not cost the menu: Class and ID were read before it, and what was
        // stored up to the limit is used.
        ASSERT_NE(menu, nullptr);
        EXPECT_NE(menu->FindTransition(HashName("T15")), nullptr);
        EXPECT_EQ(menu->FindTransition(HashName("T16")), nullptr);
        EXPECT_TRUE(log.Has("UI/Menu.xml: Failed to deserialise properties of object with class "
                            "\"CFileTestMenuDefinition\""));
    }
    {
        std::string options;
        // The texts are the indices 0 to 512, so the text of an option tells which definition it
        // came from.
        for (int i = 0; i < 513; ++i)
            options += Option(Prop("Class", Object("CFileTestOption")) + Prop("Text", std::to_string(i)));
        SLogLines log;
        SystemPtr system = LoadMenu(PlainMenu("Main", Prop("Options", options)));
        CMenu* menu = MenuOf(system, "Main");
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->GetOptionCount(), 512u);
        // The last place holds the 512th option, text "511", so the surplus entry did not
        // overwrite the end of the list.
        EXPECT_STREQ(menu->GetOption(511)->text.c_str(), "511");
        EXPECT_EQ(SCounted<CFileTestOption>::live, 512) << "the 513th option's object is freed";
        EXPECT_TRUE(log.Has("UI/Menu.xml: Failed to deserialise properties"));
    }
}

TEST_F(MenuFilesTest, ASixtyFifthMenuFileIsNotRead) {
    std::vector<std::string> files;
    // Ids m0 to m64 make sixty-five files. All of them exist, so m64 can be absent only because of
    // the limit, not because its file is missing.
    for (int i = 0; i < 65; ++i) {
        const std::string name = "m" + std::to_string(i);
        Write("ui/menus/" + name + ".xml", PlainMenu(name));
        files.push_back("UI/Menus/" + name + ".xml");
    }
    SLogLines log;
    SystemPtr system = LoadSystemOf(files);
    ASSERT_TRUE(system);
    EXPECT_EQ(system->GetMenuCount(), 64u);
    EXPECT_NE(MenuOf(system, "m63"), nullptr);
    EXPECT_EQ(MenuOf(system, "m64"), nullptr);
    // The failure is logged against the system file and CMenuSystem, as it is the list of file
    // names that overflows; the last menu file is not at fault.
    EXPECT_TRUE(log.Has("UI/System.xml: Failed to deserialise properties of object with class \"CMenuSystem\""));
}

// A full system refuses a further menu and frees it with all it holds.
TEST_F(MenuFilesTest, AMenuReadIntoAFullSystemIsFreed) {
    std::vector<std::string> files;
    // Exactly 64 files fill the system without any entry being refused.
    for (int i = 0; i < 64; ++i) {
        const std::string name = "m" + std::to_string(i);
        Write("ui/menus/" + name + ".xml", PlainMenu(name));
        files.push_back("UI/Menus/" + name + ".xml");
    }
    SystemPtr system = LoadSystemOf(files);
    ASSERT_TRUE(system);
    ASSERT_EQ(system->GetMenuCount(), 64u);
    const std::string extra =
        MenuFile(Prop("Class", Object("CFileTestMenu")) + Prop("ID", "Extra") + Prop("RenderData", "CFileTestRenderData") +
                 Prop("Options", Option(Prop("Class", Object("CFileTestOption")))) +
                 Prop("Particles", "<Value>" + Object("CFileTestParticle") + "</Value>"));
    SLogLines log;
    // The menu is read directly from memory because a system file cannot get this far: its list
    // already stops at 64 names. Null is returned, so the caller has nothing to free.
    EXPECT_EQ(MenuFiles::ReadMenu(*system, extra.data(), u32(extra.size()), "UI/Extra.xml"), nullptr);
    EXPECT_EQ(system->GetMenuCount(), 64u);
    EXPECT_EQ(MenuOf(system, "Extra"), nullptr);
    // The 64 menus in the system are uncounted CMenu objects, so zero here speaks for the refused
    // menu, its render data, option, particle and definitions.
    EXPECT_EQ(LiveObjects(), 0);
    EXPECT_TRUE(log.Has("UI/Extra.xml"));
}

// A property given twice keeps its last value and frees what it replaced.
TEST_F(MenuFilesTest, APropertyGivenTwiceFreesWhatItReplaced) {
    const std::string particle = "<Value>" + Object("CFileTestParticle") + "</Value>";
    // The repeats come at three levels: a Class within the menu, a Class within an option, and
    // whole lists given a second time.
    const std::string text = MenuFile(
        Prop("Class", Object("CFileTestMenu")) + Prop("Class", Object("CMenu")) + Prop("ID", "Main") +
        Prop("Options", Option(Prop("Class", Object("CFileTestOption")) + Prop("Class", Object("CMenuOption")) +
                               Prop("Text", "one")) +
                            Option(Prop("Class", Object("CFileTestOption")) + Prop("Text", "two"))) +
        Prop("Options", Option(Prop("Class", Object("CFileTestOption")) + Prop("Text", "three"))) +
        Prop("Particles", particle) + Prop("Particles", particle));
    SystemPtr system = LoadMenu(text);
    CMenu* menu = MenuOf(system, "Main");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetTypeInfo(), &CMenu::s_TypeInfo);
    EXPECT_EQ(SCounted<CFileTestMenu>::live, 0);
    // A second list is written from its first entry again.
    EXPECT_EQ(OptionTexts(menu), (std::vector<std::string>{"three", "two"}));
    // Three counted options were made. The first was replaced by a CMenuOption through its second
    // Class, which leaves those of "two" and "three".
    EXPECT_EQ(SCounted<CFileTestOption>::live, 2);
    // The second list's particle takes the place of the first one's instead of joining it, and the
    // replaced object is freed.
    EXPECT_EQ(menu->GetParticleCount(), 1u);
    EXPECT_EQ(SCounted<CFileTestParticle>::live, 1);
}

// The serialiser's own report of what the definitions refuse.
TEST(MenuDefinitionFields, TheSerialiserReportsWhatCannotBeStored) {
    // Collects the serialiser's messages directly, so these tests need neither the asset files nor
    // the log channel.
    struct SReports {
        i32 On(const char* message) {
            messages.emplace_back(message);
            return 1;
        }
        std::vector<std::string> messages;
    };
    std::string options;
    for (int i = 0; i < 513; ++i) options += Option("");
    // The casts give null for an object of another class, so a check may be paired only with a
    // case whose object has the matching definition class.
    auto menu = [](const IObject* o) { return dynamic_cast<const CSerialisableMenu*>(o); };
    auto option = [](const IObject* o) { return dynamic_cast<const CSerialisableMenuOption*>(o); };
    struct {
        const char* what;
        std::string object;
        const char* report;  // null: read whole
        // Run on the object after reading, also when a failure was reported, to show what was
        // stored up to the point of refusal.
        std::function<void(const IObject*)> check;
    } cases[] = {
        {"16 transitions", Object("CFileTestMenuDefinition", Prop("Transitions", Values(std::vector<std::string>(16, "T")))),
         nullptr, [&](const IObject* o) { EXPECT_EQ(menu(o)->transitionCount, 16u); }},
        {"17 transitions", Object("CFileTestMenuDefinition", Prop("Transitions", Values(std::vector<std::string>(17, "T")))),
         "class \"CFileTestMenuDefinition\"", [&](const IObject* o) { EXPECT_EQ(menu(o)->transitionCount, 16u); }},
        {"513 options", Object("CFileTestMenuDefinition", Prop("Options", options)), "class \"CFileTestMenuDefinition\"",
         [&](const IObject* o) { EXPECT_EQ(menu(o)->optionCount, 512u); }},
        {"an option that is not one",
         Object("CFileTestMenuDefinition", Prop("Options", "<Value>" + Object("CMenu") + "</Value>")),
         "class \"CFileTestMenuDefinition\"", [&](const IObject* o) { EXPECT_EQ(menu(o)->optionCount, 0u); }},
        {"sub menu", Object("CSerialisableMenuOption", Prop("Transition Type", "sub menu")),
         "class \"CSerialisableMenuOption\"",
         [&](const IObject* o) { EXPECT_EQ(option(o)->transitionType, u32(SMenuReference::kNormal)); }},
        {"Sub Menu", Object("CSerialisableMenuOption", Prop("Transition Type", "Sub Menu")), nullptr,
         [&](const IObject* o) { EXPECT_EQ(option(o)->transitionType, u32(SMenuReference::kSubMenu)); }},
        {"a boolean of another word", Object("CSerialisableMenuOption", Prop("Visible", "yes")),
         "class \"CSerialisableMenuOption\"", [&](const IObject* o) { EXPECT_TRUE(option(o)->visible); }},
        {"booleans in any letter case",
         Object("CSerialisableMenuOption", Prop("Visible", "FaLsE") + Prop("Locked", "TRUE")), nullptr,
         [&](const IObject* o) {
             // Visible is true and Locked false by default, so both expectations differ from the
             // defaults and prove that the words were really read.
             EXPECT_FALSE(option(o)->visible);
             EXPECT_TRUE(option(o)->locked);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The object needs an enclosing element, as the reader is given the root and makes the
        // objects found inside it. The text is declared before the document and so outlives it.
        std::string text = "<R>" + c.object + "</R>";
        XmlDocument doc;
        ASSERT_EQ(ParseXmlFromMemory(doc, text.data(), u32(text.size())), 1u);
        SReports reports;
        ObjectList created;
        const i32 r = PropertySerialiser::ReadObject(created, doc.first_node(), PropertySerialiser::kModeTopLevel,
                                                     SerialErrorFn(&reports, &SReports::On));
        // The result is 1 in the failing cases too. A refused value is learned from the reports,
        // not from this return value.
        EXPECT_EQ(r, 1);
        ASSERT_EQ(created.Count(), 1u);
        if (c.report) {
            // A single message is expected: reading the object ends at the first failure. With 17
            // transitions, that is the one entry past the limit.
            ASSERT_EQ(reports.messages.size(), 1u);
            EXPECT_NE(reports.messages[0].find(c.report), std::string::npos) << reports.messages[0];
        } else {
            EXPECT_TRUE(reports.messages.empty());
        }
        c.check(created[0]);
        // The list does not keep these objects past this point; the test deletes them itself,
        // after the check has used the first.
        for (IObject* o : created) delete o;
    }
    // These tests have no MenuFilesTest fixture and so no TearDown to look for leaks, so the count
    // is checked here.
    EXPECT_EQ(LiveObjects(), 0);
}

// The defaults of a definition read from an empty element.
TEST(MenuDefinitionFields, AnEmptyOptionDefinitionMakesTheDefaultOption) {
    CSerialisableMenuOption definition;
    // CreateOption gives a new option that the caller owns; inside a menu, the menu would free it.
    std::unique_ptr<CMenuOption> option(definition.CreateOption());
    ASSERT_TRUE(option);
    option->InitFromDefinition(&definition);
    // Comparing the whole value also shows that kLocked, kShowPreview and kOwnsCustomData are off.
    EXPECT_EQ(option->flags, CMenuOption::kVisible | CMenuOption::kAvailable);
    EXPECT_EQ(option->transition.name, MenuNames::kInvalid);
    EXPECT_EQ(option->transition.type, u32(SMenuReference::kNormal));
    EXPECT_EQ(option->GetCustomData(), nullptr);
    EXPECT_STREQ(option->text.c_str(), "");

    // Bits the definition does not describe are kept.
    CMenuOption marked;
    // Bits 3 and 6 stand for state outside the definition, while kLocked is a bit that the
    // definition does describe.
    marked.flags = u8(1u << 3 | 1u << 6 | CMenuOption::kLocked);
    marked.InitFromDefinition(&definition);
    // Bits 3 and 6 survive, kLocked is cleared because the definition is not locked, and the two
    // default bits are added. Assigning the flags outright would lose the first two; merely adding
    // bits would leave the option locked.
    EXPECT_EQ(marked.flags, u8(1u << 3 | 1u << 6 | CMenuOption::kVisible | CMenuOption::kAvailable));
}

}  // namespace
