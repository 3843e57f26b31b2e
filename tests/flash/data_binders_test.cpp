// Data binders made by class name and bound to a real movie: the functions
// they install, where they install them, the handlers' lifetimes and the
// state the date-time handlers keep.
#include "core/event/event_manager.h"
#include "game/session/game_clock.h"
#include "kit_fixture.h"
#include "ui/flash/data_binders.h"

#include <memory>
#include <set>

using namespace FlashKit;
using flashtest::KitFixture;

namespace {

const char* const kScript =
    "root.target = {};\n"
    "root.other = {};\n"
    "defineClass('tdg.common.callbacks.CommonCallbacks', function CommonCallbacks() {});\n"
    "root.myContent = { initialized: 0, onInitialized: function () { root.myContent.initialized += 1; } };\n"
    "root.callOn = function (o, name) { return o[name](); };\n"
    "root.has = function (o, name) { return typeof o[name] === 'function'; };\n";

class DataBinderTest : public KitFixture {
protected:
    void SetUp() override {
        KitFixture::SetUp();
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        baseline = CScaleformFunctionHandler::LiveCount();
        movie = Load(kScript);
        ASSERT_TRUE(movie);
        id = CScaleformManager::AddMovie(movie);
        ASSERT_TRUE(movie->GetVariable(&target, "root.target"));
    }
    void TearDown() override {
        target = Value();
        CScaleformManager::RemoveMovie(id);
        CScaleformFunctionHandler::ClearBehaviours();
        KitFixture::TearDown();
    }
    bool Has(const char* objectPath, const char* name) {
        Value o, n(name), r;
        if (!movie->GetVariable(&o, objectPath)) return false;
        Value args[2] = {o, n};
        return movie->Invoke("root.has", &r, args, 2) && r.GetType() == u32(VT_Boolean) && r.GetBool();
    }
    Value CallOn(const char* objectPath, const char* name) {
        Value o, n(name), r;
        movie->GetVariable(&o, objectPath);
        Value args[2] = {o, n};
        movie->Invoke("root.callOn", &r, args, 2);
        return r;
    }
    std::unique_ptr<CScaleformDataBinder> Make(const char* name) {
        auto made = DataBinders::CreateByName({name});
        EXPECT_EQ(made.size(), 1u) << name;
        return std::unique_ptr<CScaleformDataBinder>(made.empty() ? nullptr : made[0]);
    }
    i32 baseline = 0;
    Movie* movie = nullptr;
    u32 id = 0;
    Value target;
};

TEST_F(DataBinderTest, EveryTableClassIsACreatableBinderAndOtherNamesMakeNothing) {
    std::set<std::string> seen;
    for (const DataBinders::SBinderRow& row : DataBinders::Table()) {
        EXPECT_TRUE(seen.insert(row.className).second) << row.className;
        auto b = Make(row.className);
        ASSERT_TRUE(b) << row.className;
        EXPECT_STREQ(b->GetTypeInfo()->Name(), row.className);
        EXPECT_EQ(b->GetOwner(), nullptr);
    }
    EXPECT_EQ(seen.size(), 41u);
    EXPECT_EQ(TypeRegistry::Create("CScaleformDataBinder"), nullptr) << "the base makes nothing";

    // Twice the same class gives two binders; unknown and non-binder
    // classes are skipped.
    auto made = DataBinders::CreateByName(
        {"CScaleformBlurDataBinder", "NoSuchBinder", "CGameponentDateTimeData", "CScaleformBlurDataBinder"});
    ASSERT_EQ(made.size(), 2u);
    EXPECT_NE(made[0], made[1]);
    for (CScaleformDataBinder* b : made) delete b;
}

TEST_F(DataBinderTest, BindInstallsTheRowOnTheTargetAndTheMovieKeepsTheHandlers) {
    auto b = Make("CScaleformGuitarFeedbackDataBinder");
    b->Bind(&id, target);
    for (const char* fn : {"ExtGetGuitarNotesHitAndMissed", "ExtGetStrumCount", "ExtGetButtonPressInfo",
                           "ExtForceShowCatchers"})
        EXPECT_TRUE(Has("root.target", fn)) << fn;
    EXPECT_FALSE(Has("root.other", "ExtGetStrumCount"));
    EXPECT_EQ(CScaleformFunctionHandler::LiveCount() - baseline, 4) << "one handler per function, held by the movie";
    b.reset();
    EXPECT_EQ(CScaleformFunctionHandler::LiveCount() - baseline, 4) << "the binder holds none of them";

    // A table function with no behaviour: undefined. With one: what it
    // writes, and it sees its handler.
    Make("CScaleformRivalsDataBinder")->Bind(&id, target);
    EXPECT_TRUE(CallOn("root.target", "ExtRivalsIsLocalWin").IsUndefined());
    std::string called;
    CScaleformFunctionHandler::SetBehaviour("ExtRivalsIsLocalWin",
                                            [&](const CallParams& p, const CScaleformFunctionHandler& h) {
                                                called = h.GetFunctionName();
                                                p.pResult->SetInt(42);
                                            });
    const Value r = CallOn("root.target", "ExtRivalsIsLocalWin");
    EXPECT_EQ(r.GetType(), u32(VT_Int));
    EXPECT_EQ(r.GetInt(), 42);
    EXPECT_EQ(called, "ExtRivalsIsLocalWin");

    // An unknown movie id installs nothing.
    const u32 none = id + 1000;
    const i32 live = CScaleformFunctionHandler::LiveCount();
    Make("CScaleformBlurDataBinder")->Bind(&none, target);
    EXPECT_FALSE(Has("root.target", "ExtSetBlur"));
    EXPECT_EQ(CScaleformFunctionHandler::LiveCount(), live) << "the refused handler was freed";
}

TEST_F(DataBinderTest, EmptyBindersTranslateAndTelemetryInstallWhereTheyShould) {
    for (const char* name : {"CScaleformRivalsLeaderboardDataBinder", "CScaleformRivalsArenaResultsDataBinder"}) {
        const i32 live = CScaleformFunctionHandler::LiveCount();
        Make(name)->Bind(&id, target);
        EXPECT_EQ(CScaleformFunctionHandler::LiveCount(), live) << name;
    }

    Make("CScaleformSetTranslateBinder")->Bind(&id, target);
    EXPECT_FALSE(Has("root.target", "ExtTranslate")) << "the target is ignored";
    Value cls, name("tdg.common.callbacks.CommonCallbacks");
    ASSERT_TRUE(movie->Invoke("flash.utils.getDefinitionByName", &cls, &name, 1));
    EXPECT_TRUE(cls.HasMember("ExtTranslate"));

    Make("CScaleformTelemetryDataBinder")->Bind(&id, target);
    u32 found = 0;
    for (const char* base : {"ExtGetTelemetryData", "ExtGetMainUserTelemetryData", "ExtGetPlayerTelemetryData"})
        for (const char* ending : {"Int", "UInt", "Number", "Boolean", "String"})
            found += Has("root.target", (std::string(base) + ending).c_str()) ? 1 : 0;
    EXPECT_EQ(found, 15u);
}

TEST_F(DataBinderTest, OnboardingTellsItsMovieOnlyThroughTheLoadedCall) {
    Value initialized;
    auto b = Make("CScaleformOnboardingDataBinder");
    IObject* element = b.get();  // any holder: the binder keeps it as owner
    std::vector<IObject*> bound = {b.get()};
    DataBinders::BindElement(bound, element, &id, target);
    EXPECT_EQ(b->GetOwner(), element);
    EXPECT_TRUE(Has("root.target", "ExtActivateAutoplay"));
    ASSERT_TRUE(movie->GetVariable(&initialized, "root.myContent.initialized"));
    EXPECT_EQ(initialized.GetNumber(), 0.0) << "binding does not call it";
    b->OnMovieLoaded(&id);
    ASSERT_TRUE(movie->GetVariable(&initialized, "root.myContent.initialized"));
    EXPECT_EQ(initialized.GetNumber(), 1.0);
}

struct SCountPosts {
    u32 posts = 0;
    void On(u32, u32, u32, uptr) { ++posts; }
};

TEST_F(DataBinderTest, APathIsCalledWithArgumentsOnlyWhereItExistsAndObjectsAreMadeByClassName) {
    Movie* other = Load("root.got = [];\nroot.take = function (a, b) { root.got = [+a, String(b)]; };\n"
                        "defineClass('a.b.Card', function Card() { this.kind = 4; });\n",
                        "other.swf");
    ASSERT_TRUE(other);
    const u32 otherId = CScaleformManager::AddMovie(other);
    const Value args[2] = {Value::Int(3), Value("three")};
    EXPECT_TRUE(CScaleformManager::Invoke(&otherId, "root.take", args, 2));
    Value got, first, text;
    ASSERT_TRUE(other->GetVariable(&got, "root.got"));
    ASSERT_TRUE(got.GetElement(0, &first) && got.GetElement(1, &text));
    EXPECT_EQ(first.GetNumeric(), 3.0);
    EXPECT_STREQ(text.GetString(), "three");
    EXPECT_FALSE(CScaleformManager::Invoke(&otherId, "root.missing", args, 2));
    EXPECT_FALSE(CScaleformManager::Invoke(&id, "root.take", args, 2)) << "another movie's path";
    Value card, kind;
    EXPECT_TRUE(CScaleformManager::CreateObject(&otherId, &card, "a.b.Card"));
    EXPECT_TRUE(card.GetMember("kind", &kind));
    EXPECT_EQ(kind.GetNumeric(), 4.0);
    EXPECT_FALSE(CScaleformManager::CreateObject(&otherId, &card, "a.b.None"));
    EXPECT_TRUE(card.IsUndefined());
    CScaleformManager::RemoveMovie(otherId);
    EXPECT_FALSE(CScaleformManager::Invoke(&otherId, "root.take", args, 2)) << "the movie has gone";
    EXPECT_FALSE(CScaleformManager::CreateObject(&otherId, &card, "a.b.Card"));
}

TEST_F(DataBinderTest, ChannelDateTimeHandlersKeepTheLastPublishedDateTime) {
    SCountPosts requests;
    EventManager& events = EventManager::Instance();
    const EventDelegate d(&requests, &SCountPosts::On);
    ASSERT_TRUE(events.Subscribe(DateTimeEvents::kForcePublish, d));
    Make("CScaleformChannelBinder")->Bind(&id, target);
    events.Unsubscribe(DateTimeEvents::kForcePublish, d);
    EXPECT_EQ(requests.posts, 4u) << "each date-time handler asks for the data at once";
    EXPECT_TRUE(Has("root.target", "ExtGetChannel"));

    CGameponentDateTimeData now;
    now.m_iCurrent = 987654;
    events.Post(CEventName(kDateTimePublishName), SEventArg::Payload(static_cast<IObject*>(&now), kEventArgPayload2));
    i64 seen = -1;
    CScaleformFunctionHandler::SetBehaviour("ExtGetTimeRemaining",
                                            [&](const CallParams&, const CScaleformFunctionHandler& h) {
                                                if (auto* r = dynamic_cast<const TScaleformRecordHandler<
                                                        CGameponentDateTimeData>*>(&h))
                                                    seen = r->GetRecord().m_iCurrent;
                                            });
    CallOn("root.target", "ExtGetTimeRemaining");
    EXPECT_EQ(seen, 987654);

    // The movie going frees the handlers, and their subscriptions with them.
    target = Value();
    CScaleformManager::RemoveMovie(id);
    m_movies.clear();
    EXPECT_EQ(CScaleformFunctionHandler::LiveCount(), baseline);
    events.Post(CEventName(kDateTimePublishName), SEventArg::Payload(static_cast<IObject*>(&now), kEventArgPayload2));
    movie = nullptr;
}

}  // namespace

TEST_F(DataBinderTest, AMovieIsFoundByItsFileWhateverTheCaseAndTheFirstAddedWins) {
    u32 found = 0;
    EXPECT_TRUE(CScaleformManager::FindMovieByFile("TEST.SWF", &found));
    EXPECT_EQ(found, id);
    Movie* channel = Load("", "Flash/Output/QBTV.swf");
    Movie* again = Load("", "flash/output/qbtv.swf");
    ASSERT_TRUE(channel && again);
    const u32 second = CScaleformManager::AddMovie(again);
    const u32 first = CScaleformManager::AddMovie(channel);
    EXPECT_TRUE(CScaleformManager::FindMovieByFile("Flash/Output/QBTV.swf", &found));
    EXPECT_EQ(found, second);
    CScaleformManager::RemoveMovie(second);
    EXPECT_TRUE(CScaleformManager::FindMovieByFile("Flash/Output/QBTV.swf", &found));
    EXPECT_EQ(found, first);
    CScaleformManager::RemoveMovie(first);
    found = 77;
    EXPECT_FALSE(CScaleformManager::FindMovieByFile("Flash/Output/QBTV.swf", &found));
    EXPECT_EQ(found, 77u);
    EXPECT_FALSE(CScaleformManager::FindMovieByFile(nullptr, &found));
}

TEST_F(DataBinderTest, LoadMovieNeedsALoaderAndAReadableFile) {
    u32 got = 0;
    EXPECT_FALSE(CScaleformManager::LoadMovie("UI/Loaded.swf", &got, true)) << "no loader";
    m_opener->files["UI/Loaded.swf"] = flashtest::MakeMovie("root.answer = 42;");
    CScaleformManager::SetLoader(m_loader.Get());
    EXPECT_FALSE(CScaleformManager::LoadMovie("UI/Missing.swf", &got, true));
    EXPECT_EQ(got, 0u) << "the id is written only on success";
    ASSERT_TRUE(CScaleformManager::LoadMovie("UI/Loaded.swf", &got, true));
    EXPECT_NE(got, id);
    u32 found = 0;
    EXPECT_TRUE(CScaleformManager::FindMovieByFile("UI/Loaded.swf", &found));
    EXPECT_EQ(found, got);
    Value answer;
    ASSERT_TRUE(CScaleformManager::GetVariable(&got, &answer, "root.answer"));
    EXPECT_EQ(answer.GetNumeric(), 42.0) << "the first frame ran";
    ASSERT_TRUE(CScaleformManager::SetVariable(&got, "root.answer", Value("set")));
    ASSERT_TRUE(CScaleformManager::GetVariable(&got, &answer, "root.answer"));
    EXPECT_STREQ(answer.GetString(), "set");
    CScaleformManager::RemoveMovie(got);
    CScaleformManager::SetLoader(nullptr);
}

TEST_F(DataBinderTest, InvokeWithResultHandsBackTheValueAndLeavesItWhenNothingIsCalled) {
    Value args[2] = {Value("has"), Value("x")};
    Value result("untouched");
    EXPECT_FALSE(CScaleformManager::InvokeWithResult(&id, "root.nothere", &result, args, 2));
    EXPECT_STREQ(result.GetString(), "untouched");
    const u32 none = id + 1000;
    EXPECT_FALSE(CScaleformManager::InvokeWithResult(&none, "root.has", &result, args, 2));
    EXPECT_STREQ(result.GetString(), "untouched");
    Value callArgs[2] = {target, Value("SetMember")};
    ASSERT_TRUE(CScaleformManager::InvokeWithResult(&id, "root.has", &result, callArgs, 2));
    EXPECT_EQ(result.GetType(), u32(VT_Boolean));
    EXPECT_FALSE(result.GetBool());
}
