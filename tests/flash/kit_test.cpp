// The movie player: loading, values on paths, calls both ways, frames.
#include "tests/flash/kit_fixture.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <set>
#include <stdexcept>

using namespace FlashKit;
using flashtest::KitFixture;
using flashtest::MakeMovie;

namespace {

// Script shared by many tests. `kind` asks about Int and UInt before falling back to `typeof`,
// since the boxes are objects and `typeof` alone would call both 'object'. `bump` returns an Int
// box, so its result arrives as VT_Int and not VT_Number. `Thing` takes 7 only when its argument
// is undefined; an explicit 0 or null is kept.
const char* const kEcho =
    "root.echo = function (v) { return v; };\n"
    "root.kind = function (v) { return v instanceof Int ? 'int' : v instanceof UInt ? 'uint' : typeof v; };\n"
    "root.count = 0;\n"
    "root.bump = function () { root.count = root.count + 1; return Int(root.count); };\n"
    "defineClass('tdg.test.Thing', function Thing(a) { this.a = a === undefined ? 7 : a; });\n"
    "var Calls = defineClass('tdg.test.Calls', function Calls() {});\n";

// Records what a script call delivered. The kept copies are Values that hold references of their
// own, so a test must drop them before it counts live values or lets the movie go.
class CountingHandler : public FunctionHandler {
public:
    u32 calls = 0;
    Value lastThis;
    std::vector<Value> lastArgs;
    void Call(const CallParams& p) override {
        ++calls;
        lastThis = *p.pThis;
        lastArgs.assign(p.pArgs, p.pArgs + p.uArgCount);
        // `this` sits directly in front of the arguments in one array, so index 0 of the longer
        // view is `this` and index 1 is the first argument.
        EXPECT_EQ(p.pArgsWithThis + 1, p.pArgs);
        // The result encodes the argument count, so one check covers both directions: three
        // arguments come back as 30.
        p.pResult->SetInt(i32(p.uArgCount) * 10);
    }
};

// Keeps each method name but only the first argument, and that only for calls that have one, so
// the two lists can differ in length.
class KeepExternal : public ExternalInterface {
public:
    std::vector<std::string> methods;
    std::vector<Value> firstArgs;
    void Callback(Movie*, const char* method, const Value* args, u32 count) override {
        methods.push_back(method);
        // With no arguments there is no element 0 to read.
        if (count) firstArgs.push_back(args[0]);
    }
};

}  // namespace

// Sends one value of each type through the script and back, checking its type code, its equality
// with the input, the script's own view of it, and whether the returned value refers to the
// movie's heap.
TEST_F(KitFixture, EveryTypeCodeRoundTripsThroughAScript) {
    Movie* m = Load(kEcho);
    ASSERT_TRUE(m);
    Value obj;
    m->CreateObject(&obj, "tdg.test.Thing");
    ASSERT_EQ(obj.GetType(), u32(VT_Object));
    Value arr;
    m->CreateArray(&arr);
    Value root;
    ASSERT_TRUE(m->GetVariable(&root, "_root"));
    // The order matters: entries 3 and 4, the Int and the UInt, are picked by index after the
    // loop.
    struct Case {
        Value v;
        u32 type;
        const char* kind;
    } cases[] = {
        {Value(), VT_Undefined, "undefined"},  {Value::Null(), VT_Null, "object"},
        {Value(true), VT_Boolean, "boolean"},  {Value::Int(-5), VT_Int, "int"},
        {Value::UInt(0xFFFFFFFFu), VT_UInt, "uint"}, {Value(2.5), VT_Number, "number"},
        {Value("text é"), VT_String, "string"}, {obj, VT_Object, "object"},
        {root, VT_DisplayObject, "object"},    {arr, VT_Array, "object"},
    };
    for (const Case& c : cases) {
        Value out, kind;
        ASSERT_TRUE(m->Invoke("echo", &out, &c.v, 1)) << c.type;
        EXPECT_EQ(out.GetType(), c.type);
        // For the string this compares text made by the test with text held by the movie, so
        // equality has to go by content.
        EXPECT_TRUE(out == c.v) << c.type;
        ASSERT_TRUE(m->Invoke("kind", &kind, &c.v, 1));
        EXPECT_STREQ(kind.GetString(), c.kind) << c.type;
        // Strings and the codes from VT_Object upward are expected to be managed when they come
        // back; undefined, null, booleans and numbers carry their value themselves. The test leans
        // on VT_Object being the lowest of the object codes.
        const bool heap = c.type == VT_String || c.type >= VT_Object;
        EXPECT_EQ(out.IsManaged(), heap) << c.type;
    }
    Value n;
    // Entry 3 is Int(-5): a negative number has to keep its sign on the way through the script.
    m->Invoke("echo", &n, cases[3].v.IsSet() ? &cases[3].v : nullptr, 1);
    EXPECT_EQ(n.GetInt(), -5);
    Value u;
    // 0xFFFFFFFF lies above the signed 32-bit range, so a trip through a signed integer would show
    // here as a changed value.
    m->Invoke("echo", &u, &cases[4].v, 1);
    EXPECT_EQ(u.GetUInt(), 0xFFFFFFFFu);
}

TEST_F(KitFixture, ReleasedValuesLeaveNoReference) {
    Movie* m = Load(kEcho);
    ASSERT_TRUE(m);
    // Objects the script made for itself during loading do not count; only values held outside the
    // movie do.
    EXPECT_EQ(m->GetLiveValueCount(), 0u);
    {
        // The inner block makes the destructors run before the last count, so the zero at the end
        // shows that going out of scope is enough.
        Value a, b, s;
        m->CreateObject(&a, "tdg.test.Thing");
        b = a;                        // a copy holds its own reference
        m->GetVariable(&s, "root.stage");
        Value str("x");
        Value back;
        m->Invoke("echo", &back, &str, 1);  // a string from the heap
        // The four are a, b, s and back. `str` was made by the test from a literal and holds
        // nothing of the movie's.
        EXPECT_EQ(m->GetLiveValueCount(), 4u);
        // Only a's reference goes, 4 to 3. The object lives on through b, which the member read
        // below proves by finding the default 7.
        a.SetNull();
        EXPECT_EQ(m->GetLiveValueCount(), 3u);
        EXPECT_TRUE(b.IsObject());
        Value seven;
        ASSERT_TRUE(b.GetMember("a", &seven));
        EXPECT_EQ(seven.GetNumber(), 7.0);
    }
    EXPECT_EQ(m->GetLiveValueCount(), 0u);
}

// A Value may outlive its movie. It then reports itself orphaned and refuses member access instead
// of reaching into a heap that is gone.
TEST_F(KitFixture, ValuesOfAnUnloadedMovieAreOrphaned) {
    // Declared outside the inner block so that it survives the movie.
    Value obj;
    {
        Movie* m = Load(kEcho);
        ASSERT_TRUE(m);
        m->CreateObject(&obj, "tdg.test.Thing");
        EXPECT_FALSE(obj.IsOrphaned());
        // Drops the fixture's reference, which ends the movie while obj still refers to it; `m`
        // must not be used after this line.
        m_movies.clear();
    }
    EXPECT_TRUE(m_log->Has("test.swf: 1 values still held at unload")) << "the leak count at teardown";
    EXPECT_TRUE(obj.IsOrphaned());
    Value out;
    // Both directions fail with false, and neither needs the movie to find that out.
    EXPECT_FALSE(obj.GetMember("a", &out));
    EXPECT_FALSE(obj.SetMember("a", Value(1.0)));
    // Releasing explicitly covers letting go of a reference whose movie has already ended.
    obj.Release();
}

// Checks how a path is resolved: `_root.`, `root.` and no prefix reach the same members, and a
// package made with `__ns` is found from its first name, though it is not a member of the root.
TEST_F(KitFixture, PathsReachDottedMembersRootAndBareNames) {
    Movie* m = Load(
        "root.hud = new Sprite(); root.hud.clip = new Sprite(); root.hud.clip.n = 3;\n"
        "root.f = function () { return 'root f'; };\n"
        "var pkg = __ns('a.b', true); pkg.g = function () { return 'global g'; };\n");
    ASSERT_TRUE(m);
    // The unavailable paths each break differently: a missing last member, a missing first one, an
    // empty path, an empty segment between two dots, and a member asked of the number 3.
    struct Case {
        const char* path;
        bool available;
    } cases[] = {{"_root.hud.clip.n", true}, {"root.hud.clip", true}, {"hud.clip.n", true}, {"f", true},
                 {"_root.f", true},          {"a.b.g", true},         {"hud.missing", false}, {"missing.x.y", false},
                 {"", false},                {"hud..clip", false},    {"_root.hud.clip.n.deeper", false}};
    for (const Case& c : cases) EXPECT_EQ(m->IsAvailable(c.path), c.available) << c.path;
    Value v;
    ASSERT_TRUE(m->GetVariable(&v, "hud.clip.n"));
    EXPECT_EQ(v.GetNumber(), 3.0);
    Value r;
    ASSERT_TRUE(m->Invoke("_root.f", &r));
    EXPECT_STREQ(r.GetString(), "root f");
    ASSERT_TRUE(m->Invoke("a.b.g", &r));
    EXPECT_STREQ(r.GetString(), "global g");
    // Normal writes need the parent; sticky ones make it.
    EXPECT_FALSE(m->SetVariable("scaleform.gfx.Extensions.enabled", Value(true)));
    // The same write failed just above because its parents did not exist. With the sticky flag the
    // chain down to `Extensions` is created, and the read below finds the value.
    EXPECT_TRUE(m->SetVariable("scaleform.gfx.Extensions.enabled", Value(true), kSV_Sticky));
    ASSERT_TRUE(m->GetVariable(&v, "scaleform.gfx.Extensions.enabled"));
    EXPECT_TRUE(v.GetBool());
    // A normal write is enough here because `hud.clip` exists. The script stored 3 as a plain
    // number; the new value brings its own type, so the member reads back as VT_Int.
    EXPECT_TRUE(m->SetVariable("hud.clip.n", Value::Int(9)));
    ASSERT_TRUE(m->GetVariable(&v, "hud.clip.n"));
    EXPECT_EQ(v.GetType(), u32(VT_Int));
    EXPECT_EQ(v.GetInt(), 9);
}

TEST_F(KitFixture, AnUnavailablePathMakesNoCall) {
    Movie* m = Load("root.calls = 0; root.hit = function () { root.calls = root.calls + 1; };");
    ASSERT_TRUE(m);
    // Starts as 1.0 so that a failed call leaving the result alone would be noticed: the failure
    // has to reset it to undefined.
    Value r = Value(1.0);
    EXPECT_FALSE(m->Invoke("_root.nothere", &r));
    EXPECT_TRUE(r.IsUndefined());
    // `calls` exists but holds a number, so being available is not the same as being callable. The
    // result is still undefined from the failed call before.
    EXPECT_FALSE(m->Invoke("calls", &r));  // not a function
    EXPECT_TRUE(m->Invoke("hit"));
    Value calls;
    m->GetVariable(&calls, "calls");
    // One, from `hit` alone: neither failed Invoke ran any script function.
    EXPECT_EQ(calls.GetNumber(), 1.0);
}

// Before a viewport is set the stage reports its authored size. With NoBorder the larger of the
// two scales is used, so the screen is filled and the overflow is cut from what the stage reports.
TEST_F(KitFixture, StageSizeBeforeAndAfterTheViewport) {
    // Fields are the authored size, the viewport size and the expected visible size. First row:
    // the scales are 1024/1280 = 0.8 and 768/720 = 1.0667; the larger wins, so 1024/1.0667 = 960
    // units are visible across and 768/1.0667 = 720 down. Last row: 1.25 beats 0.9375, giving 1024
    // by 576.
    struct Case {
        u32 aw, ah;
        i32 vw, vh;
        f64 sw, sh;
    } cases[] = {
        {1280, 720, 1024, 768, 960, 720},   // taller screen: the sides are cut
        {1280, 720, 1280, 720, 1280, 720},  // same shape
        {1280, 720, 2560, 1440, 1280, 720}, // larger never shows more than authored
        {1024, 768, 1280, 720, 1024, 576},  // wider screen: top and bottom are cut
    };
    for (const Case& c : cases) {
        Movie* m = Load("", "stage.swf", c.aw, c.ah);
        ASSERT_TRUE(m);
        Value w, h;
        ASSERT_TRUE(m->GetVariable(&w, "root.stage.stageWidth"));
        ASSERT_TRUE(m->GetVariable(&h, "root.stage.stageHeight"));
        EXPECT_EQ(w.GetNumeric(), c.aw);
        EXPECT_EQ(h.GetNumeric(), c.ah);
        Viewport vp;
        // Buffer and viewport get the same size, so the movie covers the whole buffer and no
        // offset enters the numbers.
        vp.iBufferWidth = vp.iWidth = c.vw;
        vp.iBufferHeight = vp.iHeight = c.vh;
        m->SetViewport(vp);
        m->SetViewScaleMode(kScale_NoBorder);
        m->SetViewAlignment(kAlign_Center);
        ASSERT_TRUE(m->GetVariable(&w, "root.stage.stageWidth"));
        ASSERT_TRUE(m->GetVariable(&h, "root.stage.stageHeight"));
        EXPECT_EQ(w.GetNumeric(), c.sw) << c.aw << "x" << c.ah << " on " << c.vw << "x" << c.vh;
        EXPECT_EQ(h.GetNumeric(), c.sh);
        // The rule behind the table: under NoBorder the visible part never exceeds the authored
        // stage on either axis.
        EXPECT_LE(w.GetNumeric(), c.aw);
        EXPECT_LE(h.GetNumeric(), c.ah);
    }
}

// A handler lives as long as a function object calls it: a long-lived movie
// whose functions are made again and again (a screen shown many times
// installs its functions afresh) lets each replaced one's handler go, and
// the one still installed keeps working.
class LiveHandler final : public FunctionHandler {
public:
    // Counts itself into the caller's variable, and the destructor counts itself out again, so the
    // number is that of handlers alive at this moment.
    explicit LiveHandler(u32& live) : m_live(live) { ++m_live; }
    ~LiveHandler() override { --m_live; }
    void Call(const CallParams& p) override { p.pResult->SetInt(7); }

private:
    // Refers to a variable of the test, which therefore has to outlive every handler. The test
    // ends the movie before that variable goes out of scope.
    u32& m_live;
};

TEST_F(KitFixture, AReplacedFunctionLetsItsHandlerGo) {
    Movie* m = Load("root.callIt = function () { return root.installed(); };\n");
    ASSERT_TRUE(m);
    u32 live = 0;
    // Taken after loading, so only what the loop leaves behind is measured.
    const FlashKit::SMemoryCounts before = FlashKit::GetMemoryCounts();
    for (u32 i = 0; i < 2000; ++i) {
        auto* h = new LiveHandler(live);
        // Declared inside the loop so that the test's own reference to each function ends with its
        // turn.
        Value fn;
        m->CreateFunction(&fn, h);
        h->Release();  // the function keeps its own reference
        ASSERT_TRUE(fn.IsObject());
        // Overwrites the function of the previous turn, which nothing refers to from then on; its
        // handler can go once that function is collected.
        ASSERT_TRUE(m->SetVariable("installed", fn));
    }
    // Replaced functions are garbage, not freed at once, so a collection has to run before the
    // handlers are counted.
    m->ForceCollectGarbage();
    EXPECT_EQ(live, 1u) << "only the installed function's handler is held";
    // The allowance is 16384 bytes over 2000 turns, about 8 bytes a turn, so even a small block
    // leaked each time would break the limit.
    EXPECT_LT(FlashKit::GetMemoryCounts().uBytesInUse, before.uBytesInUse + 16u * 1024u);
    Value r;
    ASSERT_TRUE(m->Invoke("callIt", &r)) << m->GetLastError();
    EXPECT_EQ(r.GetInt(), 7);
    // Has to happen while `live` is still in scope, because the last handler's destructor writes
    // to it.
    m_movies.clear();
    EXPECT_EQ(live, 0u) << "the movie's end lets the last one go";
}

// One function object is installed first on a class and then on an instance. The handler must see
// the object it was called on as `this`, not the one it was first attached to.
TEST_F(KitFixture, FunctionObjectsGetThisAndArguments) {
    Movie* m = Load(std::string(kEcho) +
                    "root.callIt = function () { return tdg.test.Calls.ExtCount(Int(1), 'two', 3.5); };\n"
                    "root.callOn = function (o) { return o.method(UInt(4)); };\n");
    ASSERT_TRUE(m);
    auto* h = new CountingHandler();
    Value cls, fn;
    Value name("tdg.test.Calls");
    // Fetches the class object itself. Setting a member on it gives the class a static function,
    // which the script then calls as `tdg.test.Calls.ExtCount`.
    ASSERT_TRUE(m->Invoke("flash.utils.getDefinitionByName", &cls, &name, 1));
    ASSERT_TRUE(cls.IsObject());
    m->CreateFunction(&fn, h);
    ASSERT_TRUE(cls.SetMember("ExtCount", fn));
    Value r;
    ASSERT_TRUE(m->Invoke("callIt", &r));
    EXPECT_EQ(h->calls, 1u);
    EXPECT_EQ(r.GetType(), u32(VT_Int));
    // Three arguments times ten, from the handler's SetInt.
    EXPECT_EQ(r.GetInt(), 30);
    ASSERT_EQ(h->lastArgs.size(), 3u);
    EXPECT_EQ(h->lastArgs[0].GetType(), u32(VT_Int));
    EXPECT_STREQ(h->lastArgs[1].GetString(), "two");
    // 3.5 is not boxed by the script, so it arrives as a plain number, while the Int box before it
    // kept its integer type.
    EXPECT_EQ(h->lastArgs[2].GetType(), u32(VT_Number));
    EXPECT_TRUE(h->lastThis == cls);

    Value obj;
    m->CreateObject(&obj, "tdg.test.Thing");
    ASSERT_TRUE(obj.SetMember("method", fn));
    // `callOn` calls `o.method`, so `this` is the Thing passed in, and the single UInt(4) replaces
    // the three arguments recorded earlier.
    ASSERT_TRUE(m->Invoke("callOn", &r, &obj, 1));
    EXPECT_TRUE(h->lastThis == obj);
    ASSERT_EQ(h->lastArgs.size(), 1u);
    EXPECT_EQ(h->lastArgs[0].GetType(), u32(VT_UInt));
    // The movie's function keeps the handler alive beyond this test body, so the Values the
    // handler recorded are dropped here; otherwise they would still refer to the movie while it
    // ends.
    h->lastThis.Release();
    h->lastArgs.clear();
    h->Release();  // the function keeps it
}

TEST_F(KitFixture, ExternalInterfaceReachesTheLoadersHandler) {
    // The test keeps its creating reference until the end because it reads the handler's lists
    // after the call.
    auto* ext = new KeepExternal();
    // Set on the loader before loading; the movie made afterwards sends its external calls there.
    m_loader->SetExternalInterface(ext);
    Movie* m = Load("root.tap = function (i) { ExternalInterface.call('UC_OptionClicked', Int(i)); };");
    ASSERT_TRUE(m);
    Value three = Value::Int(3);
    // The result pointer may be null when the caller does not want an answer.
    ASSERT_TRUE(m->Invoke("tap", nullptr, &three, 1));
    ASSERT_EQ(ext->methods.size(), 1u);
    EXPECT_EQ(ext->methods[0], "UC_OptionClicked");
    EXPECT_EQ(ext->firstArgs[0].GetType(), u32(VT_Int));
    EXPECT_EQ(ext->firstArgs[0].GetInt(), 3);
    ext->firstArgs.clear();
    ext->Release();
}

TEST_F(KitFixture, CreateObjectOfUnknownClassIsUndefined) {
    Movie* m = Load(kEcho);
    ASSERT_TRUE(m);
    Value v;
    // An unknown class is no error to the caller beyond the result: the value is simply undefined.
    m->CreateObject(&v, "tdg.nothing.Here");
    EXPECT_TRUE(v.IsUndefined());
    // A typed vector name produces an ordinary array. Its element class is not defined by this
    // script, and the elements pushed below, an integer and a string, are not checked against it.
    m->CreateObject(&v, "Vector.<tdg.ui.menusystem::MenuOption>");
    ASSERT_EQ(v.GetType(), u32(VT_Array));
    Value one = Value::Int(1), two("2");
    EXPECT_TRUE(v.PushBack(one));
    EXPECT_TRUE(v.PushBack(two));
    EXPECT_EQ(v.GetArraySize(), 2u);
    EXPECT_TRUE(v.RemoveElements());
    EXPECT_EQ(v.GetArraySize(), 0u);
    // Constructor arguments are passed along: with 5 given, Thing does not fall back to its
    // default 7.
    Value arg = Value(5.0), t;
    m->CreateObject(&t, "tdg.test.Thing", &arg, 1);
    Value a;
    ASSERT_TRUE(t.GetMember("a", &a));
    EXPECT_EQ(a.GetNumber(), 5.0);
}

// The movie runs at 10 frames a second, so one frame is 0.1 s. Time short of a frame is carried to
// the next Advance, and a single Advance runs at most one frame plus the catch-up count.
TEST_F(KitFixture, AdvanceRunsFramesWithCatchUpPauseAndPlayState) {
    Movie* m = Load("root.frames = 0; root.addEventListener('enterFrame', function () { root.frames++; });",
                    "frames.swf", 100, 100, 10);
    ASSERT_TRUE(m);
    // The steps build on each other, since each one starts with the time left by the one before.
    // 0.35 s is 3.5 frames: three run, total 4, and the half remains, so the next 0.05 s completes
    // frame 5. 10 s is 100 frames due, but only 1 + 2 run, total 8; the backlog is gone, which is
    // why the following 0.05 s runs none.
    struct Step {
        f32 delta;
        u32 catchUp;
        f64 frames;  // total after the step
    } steps[] = {
        {0.0f, 0, 0},    // no time, no frame
        {0.05f, 2, 0},   // half a frame
        {0.05f, 2, 1},   // the rest of it
        {0.35f, 2, 4},   // three and a half frames: three run
        {0.05f, 2, 5},   // the half left over completes one more
        {10.0f, 2, 8},   // a long stall: at most 1 + 2 frames, the rest dropped
        {0.05f, 2, 8},
        {1.0f, 0, 9},    // no catch-up: one frame
    };
    for (const Step& s : steps) {
        m->Advance(s.delta, s.catchUp, false);
        Value f;
        m->GetVariable(&f, "frames");
        EXPECT_EQ(f.GetNumber(), s.frames) << "after " << s.delta;
    }
    m->SetPause(true);
    // A whole second passes while paused, ten frames' worth, and the count stays at 9.
    m->Advance(1.0f, 2, false);
    Value f;
    m->GetVariable(&f, "frames");
    EXPECT_EQ(f.GetNumber(), 9.0);
    m->SetPause(false);
    EXPECT_EQ(m->GetPlayState(), kState_Playing);
    m->SetPlayState(kState_Stopped);
    // The position is read on both sides of the same Advance, so only that step can account for a
    // difference.
    Value cf0, cf1;
    m->GetVariable(&cf0, "currentFrame");
    m->Advance(0.1f, 0, false);
    m->GetVariable(&cf1, "currentFrame");
    m->GetVariable(&f, "frames");
    EXPECT_EQ(f.GetNumber(), 10.0) << "a stopped timeline still runs its frame handlers";
    EXPECT_EQ(cf1.GetNumber(), cf0.GetNumber()) << "but does not move";
}

// Each case takes a well-formed movie and breaks one thing, so the error must come from that
// check. The message has to carry both the movie's name and the reason.
TEST_F(KitFixture, BadMoviesFailToLoadWithNameAndReason) {
    struct Case {
        const char* name;
        std::vector<u8> bytes;
        const char* reason;
    };
    std::vector<u8> badMagic = MakeMovie("1;");
    // Only the first byte changes; everything after it stays well formed.
    badMagic[0] = 'X';
    std::vector<u8> badVersion = MakeMovie("1;");
    badVersion[4] = 9;
    std::vector<u8> shortScript = MakeMovie("var a = 1;");
    // Drops one byte from the end, so the script is one byte shorter than the file says.
    shortScript.pop_back();
    std::vector<u8> noStage = MakeMovie("1;", 0, 720);
    std::vector<u8> noRate = MakeMovie("1;", 1280, 720, 0);
    std::vector<u8> fontPast = MakeMovie("", 10, 10, 30, {{"Normal", "small"}});
    // Cuts the file off before its font table is complete; the header in front of it is still
    // intact.
    fontPast.resize(27);
    Case cases[] = {
        {"magic.swf", badMagic, "bad magic"},
        {"version.swf", badVersion, "version"},
        {"size.swf", shortScript, "script size"},
        {"stage.swf", noStage, "stage size"},
        {"rate.swf", noRate, "frame rate"},
        {"fonts.swf", fontPast, "font table"},
        {"tiny.swf", {1, 2, 3}, "shorter"},
        {"syntax.swf", MakeMovie("function ( {"), "SyntaxError"},
    };
    for (const Case& c : cases) {
        // The opener serves these bytes under the case's name, and that name is what the error
        // text must repeat.
        m_opener->files[c.name] = c.bytes;
        // The syntax case fails here too, so a script is compiled when the movie is created and
        // not when an instance first runs.
        MovieDef* d = m_loader->CreateMovie(c.name);
        EXPECT_EQ(d, nullptr) << c.name;
        // Reached only if a broken movie loads after all; the reference is let go so that one
        // failed check does not also leave a leak.
        if (d) d->Release();
        const std::string err = m_loader->GetLastError();
        EXPECT_NE(err.find(c.name), std::string::npos) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    }
    MovieDef* d = m_loader->CreateMovie("missing.swf");
    EXPECT_EQ(d, nullptr);
    EXPECT_NE(std::string(m_loader->GetLastError()).find("missing.swf"), std::string::npos);

    // A first frame that throws fails the instance, with the script's line.
    m_opener->files["throws.swf"] = MakeMovie("var a = 1;\nthrow new Error('boom');");
    // This script is valid, so creating the movie succeeds. It throws only when CreateInstance
    // runs the first frame.
    Ptr<MovieDef> def = Ptr<MovieDef>::Adopt(m_loader->CreateMovie("throws.swf"));
    ASSERT_TRUE(def);
    EXPECT_EQ(def->CreateInstance(MovieDef::MemoryParams(), true), nullptr);
    const std::string err = m_loader->GetLastError();
    EXPECT_NE(err.find("throws.swf:2"), std::string::npos) << err;
    EXPECT_NE(err.find("boom"), std::string::npos) << err;
}

TEST_F(KitFixture, AThrowingCallFailsAndTheMovieStaysUsable) {
    Movie* m = Load("root.ok = function () { return 'fine'; };\nroot.bad = function () {\n  null.x = 1;\n};");
    ASSERT_TRUE(m);
    Value r(1.0);
    EXPECT_FALSE(m->Invoke("bad", &r));
    EXPECT_TRUE(r.IsUndefined());
    // The fault is on the third line: `ok` takes the first, the head of `bad` the second and
    // `null.x = 1` the third. The same place must appear in the log and in the movie's last error.
    EXPECT_TRUE(m_log->Has("test.swf:3")) << "logged with file and line";
    EXPECT_NE(std::string(m->GetLastError()).find("test.swf:3"), std::string::npos);
    // The earlier exception must leave nothing pending that would make this call fail.
    ASSERT_TRUE(m->Invoke("ok", &r));
    EXPECT_STREQ(r.GetString(), "fine");
}

// A script that never returns is stopped from outside, and the stop affects only the call that
// overran: after each one `ok` has to run normally.
TEST_F(KitFixture, ARunawayScriptIsStoppedByTheTimeBudget) {
    m_loader->SetScriptTimeBudget(50);
    // `stubborn` loops again in its catch and its finally, so it ends only if the stop cannot be
    // held up by script code. The frame handler does nothing until `spinFrames` is set.
    Movie* m = Load("root.spin = function () { for (;;) {} };\nroot.ok = function () { return Int(1); };\n"
                    "root.stubborn = function () { for (;;) { try { for (;;) {} } catch (e) {} finally { for (;;) {} } } };\n"
                    "root.addEventListener('enterFrame', function () { if (root.spinFrames) for (;;) {} });");
    ASSERT_TRUE(m);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(m->Invoke("spin"));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    // A wide limit: it tells a stopped script from an endless one and does not measure how exactly
    // the budget is kept.
    EXPECT_LT(ms.count(), 5000);
    EXPECT_TRUE(m_log->Has("timeout") || m_log->Has("RangeError")) << m_log->lines.back();
    Value r;
    ASSERT_TRUE(m->Invoke("ok", &r));
    EXPECT_EQ(r.GetInt(), 1);
    // Catching the time-out does not keep a script running.
    EXPECT_FALSE(m->Invoke("stubborn"));
    ASSERT_TRUE(m->Invoke("ok", &r));
    // A frame handler that never ends is stopped the same way.
    m->SetVariable("spinFrames", Value(true));
    m->Advance(1.0f, 0, false);
    // The frame counts as run although its handler was cut off.
    EXPECT_EQ(m->GetFrameCount(), 1u);
    ASSERT_TRUE(m->Invoke("ok", &r));
}

TEST_F(KitFixture, EverythingComesFromTheOneBlock) {
    // Taken with no movie loaded by this test, so it is the level the block has to return to.
    const SMemoryCounts before = GetMemoryCounts();
    Movie* m = Load(kEcho);
    ASSERT_TRUE(m);
    const SMemoryCounts during = GetMemoryCounts();
    EXPECT_GT(during.uAllocations, before.uAllocations);
    EXPECT_GT(during.uBytesInUse, before.uBytesInUse);
    // The peak is measured within the block handed over at the start, so it can never pass the
    // block's size.
    EXPECT_LE(during.uPeakBytes, during.uBlockSize);
    m_movies.clear();
    // Exact equality: whatever loading and running took from the block is returned with the movie,
    // with no remainder kept for later loads.
    EXPECT_EQ(GetMemoryCounts().uBytesInUse, before.uBytesInUse);
}

// Runs without the fixture because it starts and stops the player's memory itself, on a block
// small enough to fill.
TEST(FlashKitMemory, BlockIsUsedAloneAndRefusesWhenFull) {
    alignas(16) static u8 block[64 * 1024];
    ASSERT_TRUE(StartMemory(block, sizeof(block)));
    EXPECT_FALSE(StartMemory(block, sizeof(block))) << "once";
    std::vector<void*> got;
    // Alloc reports a full block by returning null, and that is what ends the loop.
    for (void* p; (p = Alloc(1000)) != nullptr;) {
        EXPECT_GE(static_cast<u8*>(p), block);
        EXPECT_LT(static_cast<u8*>(p) + 1000, block + sizeof(block));
        // Every piece starts on a 16-byte boundary although 1000 is not a multiple of 16, so the
        // allocator has to round sizes up.
        EXPECT_EQ(reinterpret_cast<uptr>(p) & 15, 0u);
        got.push_back(p);
    }
    // 65536 bytes hold at most 65 pieces of 1000. Asking for more than 50 leaves room for the
    // allocator's own bookkeeping and rounding.
    EXPECT_GT(got.size(), 50u);
    // The refusal that ended the loop is counted as a failed allocation.
    EXPECT_GE(GetMemoryCounts().uFailed, 1u);
    for (void* p : got) Free(p);
    EXPECT_EQ(GetMemoryCounts().uBytesInUse, 0u);
    // Freed neighbours merge back into one block.
    EXPECT_GT(LargestFree(), sizeof(block) - 256);
    // Half the block is 32768 bytes, far more than any one of the freed pieces, so it can be
    // served only from merged space.
    void* big = Alloc(sizeof(block) / 2);
    EXPECT_NE(big, nullptr);
    Free(big);
    StopMemory();
    // Once stopped, Alloc answers null instead of handing out memory from the old block.
    EXPECT_EQ(Alloc(16), nullptr);
}

TEST(FlashKitStrings, HashAndTable) {
    // The hash starts from 5381 and folds in each character as hash * 33 + character, so empty
    // text returns the start value itself.
    EXPECT_EQ(StringHash(""), 5381u);
    EXPECT_EQ(StringHash("a"), 5381u * 33u + 97u);
    // A second argument replaces the start value. From 7: 7 * 33 + 97 = 328 after 'a', then 328 *
    // 33 + 98 = 10922 after 'b'.
    EXPECT_EQ(StringHash("ab", 7), (7u * 33u + 97u) * 33u + 98u);
    alignas(16) static u8 block[256 * 1024];
    ASSERT_TRUE(StartMemory(block, sizeof(block)));
    {
        // Lives in an inner block so that the table and its references are gone before the memory
        // count is checked for zero.
        StringHashTable<Ptr<RefCounted>> defs;
        struct Obj : RefCounted {};
        Ptr<RefCounted> a = Ptr<RefCounted>::Adopt(new Obj());
        EXPECT_TRUE(defs.Add("Flash/Output/HUD.swf", a));
        EXPECT_FALSE(defs.Add("Flash/Output/HUD.swf", a)) << "the first entry stays";
        // One reference is `a`, the other the table's entry. The refused second Add must not have
        // taken a third.
        EXPECT_EQ(a->GetRefCount(), 2);
        // A hundred more entries make the table hold 101 in all, and the lookups below have to
        // work at that size. A null value is still an entry: it is counted and found.
        for (int i = 0; i < 100; ++i) EXPECT_TRUE(defs.Add(("movie" + std::to_string(i)).c_str(), nullptr));
        EXPECT_EQ(defs.GetCount(), 101u);
        ASSERT_NE(defs.Find("Flash/Output/HUD.swf"), nullptr);
        EXPECT_EQ(defs.Find("Flash/Output/HUD.swf")->Get(), a.Get());
        EXPECT_EQ(defs.Find("flash/output/hud.swf"), nullptr) << "names match exactly";
        EXPECT_NE(defs.Find("movie57"), nullptr);
        EXPECT_TRUE(defs.Remove("Flash/Output/HUD.swf"));
        EXPECT_FALSE(defs.Remove("Flash/Output/HUD.swf"));
        // Removing the entry released the table's reference, leaving only `a`; the second, failed
        // Remove released nothing.
        EXPECT_EQ(a->GetRefCount(), 1);
    }
    EXPECT_EQ(GetMemoryCounts().uBytesInUse, 0u);
    StopMemory();
}

TEST_F(KitFixture, MemoryFileReadsSeeksAndSkips) {
    const u8 bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    Ptr<File> f = Ptr<File>::Adopt(new MemoryFile("/mem", bytes, 10));
    ASSERT_TRUE(f->IsValid());
    u8 buf[4];
    EXPECT_EQ(f->Read(buf, 4), 4);
    EXPECT_EQ(buf[3], 3);
    // Four of the ten bytes were read, so six are left, and the return value is the distance
    // really moved, not the 100 asked for.
    EXPECT_EQ(f->SkipBytes(100), 6) << "skipping past the end stops at it";
    EXPECT_EQ(f->BytesAvailable(), 0);
    // Reading at the end returns 0, a plain end of data, while the refused write below returns -1.
    EXPECT_EQ(f->Read(buf, 4), 0);
    // Origin 2 counts from the end, as in the C library: 10 - 2 = 8.
    EXPECT_EQ(f->Seek32(-2, 2), 8);
    EXPECT_TRUE(f->SeekToBegin());
    EXPECT_EQ(f->Tell32(), 0);
    EXPECT_FALSE(f->IsWritable());
    EXPECT_EQ(f->Write(buf, 1), -1);
    Ptr<File> empty = Ptr<File>::Adopt(new MemoryFile("/empty", bytes, 0));
    EXPECT_FALSE(empty->IsValid()) << "a zero-length file is not valid";
}

TEST_F(KitFixture, ThrowingGettersAndSettersFailOnlyTheirCall) {
    // Every access the test makes to `x` or `y` runs script that throws. The last line does the
    // same to unboxing: if reading an Int called `valueOf`, the result of `fine` could not arrive.
    Movie* m = Load(
        "root.trap = {}; Object.defineProperty(root.trap, 'x', { get: function () { throw new Error('get x'); },\n"
        "  set: function () { throw new Error('set x'); } });\n"
        "root.shape = root.addChild(new Shape(10, 10));\n"
        "Object.defineProperty(root.shape, 'y', { get: function () { throw new Error('get y'); } });\n"
        "root.fine = function () { return Int(5); };\n"
        "Int.prototype.valueOf = function () { throw new Error('boxed'); };\n");
    ASSERT_TRUE(m);
    Value v;
    EXPECT_FALSE(m->GetVariable(&v, "trap.x"));
    EXPECT_FALSE(m->SetVariable("trap.x", Value(1.0)));
    // Walking a path reads each member on the way, so the getter runs even though only the part
    // after it is being asked about.
    EXPECT_FALSE(m->IsAvailable("trap.x.deeper"));
    EXPECT_FALSE(m->Invoke("trap.x.f"));
    Value trap;
    ASSERT_TRUE(m->GetVariable(&trap, "trap"));
    // The same failures through a Value that holds the object, which does not pass through the
    // movie's path lookup.
    EXPECT_FALSE(trap.GetMember("x", &v));
    EXPECT_FALSE(trap.SetMember("x", Value(2.0)));
    EXPECT_FALSE(trap.Invoke("x"));
    Value shape;
    ASSERT_TRUE(m->GetVariable(&shape, "shape"));
    DisplayInfo info;
    // Collecting the display properties reads `y`, so one throwing getter makes the whole query
    // fail.
    EXPECT_FALSE(shape.GetDisplayInfo(&info));
    // A capture that meets the throwing getter keeps the previous snapshot.
    m->Advance(0, 0, true);
    EXPECT_TRUE(m_log->Has("get y"));
    // Integer boxes are recognised without running the script's code.
    Value r;
    ASSERT_TRUE(m->Invoke("fine", &r));
    EXPECT_EQ(r.GetType(), u32(VT_Int));
    EXPECT_EQ(r.GetInt(), 5);
}

TEST_F(KitFixture, IntegerBoxesAScriptMakesItselfArriveAsTheScriptsOwnIntegers) {
    // A box built on Int's or UInt's prototype by the script itself may hold
    // any number, or none: it arrives as Int()/UInt() would have made it
    // from that number (none: 0).
    auto* ext = new KeepExternal();
    m_loader->SetExternalInterface(ext);
    // `forge` builds a box by hand on the real prototype, with `none` leaving out its value, and
    // `made` builds the same number the regular way. The test compares the two instead of spelling
    // out each expected integer.
    Movie* m = Load(
        "root.forge = function (kind, v, none) {\n"
        "  var p = kind ? UInt.prototype : Int.prototype;\n"
        "  return none ? Object.create(p) : Object.create(p, { value: { value: v } });\n"
        "};\n"
        "root.made = function (kind, v, none) { return none ? (kind ? UInt(0) : Int(0)) : kind ? UInt(v) : Int(v); };\n"
        "root.tell = function (kind, v, none) { ExternalInterface.call('Forged', 'text', root.forge(kind, v, none)); };\n");
    ASSERT_TRUE(m);
    const f64 inf = std::numeric_limits<f64>::infinity();
    // The numbers sit around the edges of 32 bits: 4294967301 is 2^32 + 5 and fits neither type,
    // 2.5e9 fits unsigned but not signed, and the infinities and NaN have no integer form at all.
    const struct {
        f64 v;
        bool none;
    } numbers[] = {{7, false},   {-7, false},  {1e12, false},  {-1e12, false}, {4294967301.0, false},
                   {2.5e9, false}, {1e300, false}, {-inf, false}, {inf, false},   {std::nan(""), false},
                   {0, true}};
    for (u32 kind = 0; kind < 2; ++kind)
        for (const auto& n : numbers) {
            // `kind` goes over as the number 0 or 1 and the script uses it as a condition; the C++
            // side picks VT_Int or VT_UInt from the same number.
            const Value args[3] = {Value(f64(kind)), Value(n.v), Value(n.none)};
            Value forged, made;
            ASSERT_TRUE(m->Invoke("forge", &forged, args, 3)) << kind << " " << n.v << m->GetLastError();
            ASSERT_TRUE(m->Invoke("made", &made, args, 3));
            EXPECT_EQ(forged.GetType(), u32(kind ? VT_UInt : VT_Int)) << n.v;
            EXPECT_TRUE(forged == made) << kind << " " << n.v << ": " << forged.GetInt() << " vs " << made.GetInt();
            // The same box as an ExternalInterface argument, after a text.
            ext->methods.clear();
            // Emptied each round so that the size check below sees exactly this round's call.
            ext->firstArgs.clear();
            ASSERT_TRUE(m->Invoke("tell", nullptr, args, 3)) << m->GetLastError();
            ASSERT_EQ(ext->methods.size(), 1u) << kind << " " << n.v;
            // The handler keeps the first argument, so this checks that the text in front of the
            // box arrives whole.
            EXPECT_STREQ(ext->firstArgs[0].GetString(), "text");
        }
    // The last round's kept text would still count as a live value, so it goes before the count.
    ext->firstArgs.clear();
    EXPECT_EQ(m->GetLiveValueCount(), 0u) << "every value handed out was let go";
    ext->Release();
}

namespace {
// Lets go of every outside reference to the movies (an unload) from inside
// the movie's own call, then answers.
class UnloadingHandler : public FunctionHandler {
public:
    // Borrowed from the fixture and set by the test before the function can be called.
    std::vector<Ptr<Movie>>* owners = nullptr;
    u32 calls = 0;
    void Call(const CallParams& p) override {
        ++calls;
        // Drops the last outside reference while the movie's own call is still running further up
        // the stack. Everything after this line depends on the call itself keeping the movie alive
        // until it returns.
        owners->clear();
        // Written after the unload, so the movie must still be able to take a result and carry it
        // to the script.
        p.pResult->SetString("after");
    }
};
}  // namespace

// Tries the unload from each way into a script: a call by path, a frame, an input event and a call
// on a held object. In all four the running script finishes first and the movie ends afterwards.
TEST_F(KitFixture, AHandlerThatUnloadsItsOwnMovieLetsTheCallFinishFirst) {
    const char* const kScript =
        "root.go = function () { var r = root.unload(); root.after = r; return r + '!'; };\n"
        "root.addEventListener('enterFrame', function () { if (root.inFrame) root.unload(); });\n"
        "root.addEventListener('mouseDown', function () { root.unload(); });\n"
        "root.obj = { m: function () { return root.unload() + '?'; } };\n";
    enum EPath { kInvoke, kFrame, kEvent, kMember };
    for (const EPath path : {kInvoke, kFrame, kEvent, kMember}) {
        Movie* m = Load(kScript);
        ASSERT_TRUE(m);
        auto* h = new UnloadingHandler();
        h->owners = &m_movies;
        Value fn, r, obj;
        m->CreateFunction(&fn, h);
        ASSERT_TRUE(m->SetVariable("unload", fn));
        // The movie's `unload` member keeps the function from here on.
        fn.Release();
        // Fetched before the unload because it is the one means left afterwards to see whether the
        // movie ended; `m` may not be touched then.
        ASSERT_TRUE(m->GetVariable(&obj, "obj"));
        switch (path) {
        case kInvoke:
            EXPECT_TRUE(m->Invoke("go", &r));
            // By now the call is over and the movie with it, so the text in r has to stay readable
            // after its movie is gone. The '!' is added by script that ran after the handler
            // returned.
            EXPECT_STREQ(r.GetString(), "after!") << "the script ran on after the unload";
            break;
        case kFrame:
            ASSERT_TRUE(m->SetVariable("inFrame", Value(true)));
            m->Advance(1.0f, 2, true);  // three frames, each calling it
            break;
        case kEvent: {
            InputEvent e;
            e.uKind = InputEvent::kMouseDown;
            m->HandleEvent(e);
            break;
        }
        case kMember:
            // Entered through the Value, so keeping the movie alive cannot depend on
            // Movie::Invoke.
            EXPECT_TRUE(obj.Invoke("m", &r));
            EXPECT_STREQ(r.GetString(), "after?");
            break;
        }
        // At least one, because the frame path may call the handler once for each of its frames.
        EXPECT_GE(h->calls, 1u) << path;
        EXPECT_TRUE(m_movies.empty());
        EXPECT_TRUE(obj.IsOrphaned()) << path << ": the movie went once the call was over";
        h->Release();
    }
}

TEST_F(KitFixture, AThrownValueWhoseReportThrowsOrNeverEndsStillFailsOnlyItsCall) {
    // The error's file, line and text are read to report it: what the
    // script threw may run more script there.
    m_loader->SetScriptTimeBudget(50);
    // Each function throws an object that strikes back when the error is described: reading its
    // file name throws, its line number never ends, its text conversion never ends or throws, and
    // the Proxy throws on any property read.
    Movie* m = Load(
        "root.throwers = [\n"
        "  function () { throw { get fileName() { throw new Error('file'); } }; },\n"
        "  function () { throw { fileName: 'f.as', get lineNumber() { for (;;) {} } }; },\n"
        "  function () { throw { toString: function () { for (;;) {} } }; },\n"
        "  function () { throw { toString: function () { throw new Error('text'); } }; },\n"
        "  function () { throw new Proxy({}, { get: function () { throw new Error('trap'); } }); },\n"
        "];\n"
        "root.ok = function () { return Int(2); };\n");
    ASSERT_TRUE(m);
    Value throwers;
    ASSERT_TRUE(m->GetVariable(&throwers, "throwers"));
    for (u32 i = 0; i < throwers.GetArraySize(); ++i) {
        Value fn;
        ASSERT_TRUE(throwers.GetElement(i, &fn));
        ASSERT_TRUE(m->SetVariable("thrower", fn));
        // Noted before the call so that the failure can be shown to add exactly one line, even
        // when building the report itself fails.
        const size_t logged = m_log->lines.size();
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(m->Invoke("thrower")) << i;
        // Covers the time spent on the report as well as the call, so the endless getter and
        // `toString` must be stopped too.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5)) << i;
        EXPECT_EQ(m_log->lines.size(), logged + 1) << i << ": logged once";
        Value r;
        ASSERT_TRUE(m->Invoke("ok", &r)) << i;
        EXPECT_EQ(r.GetInt(), 2);
    }
}

namespace {
// Engine code that throws from inside a script's call, each kind its own way.
class ThrowingHandler : public FunctionHandler {
public:
    u32 calls = 0;
    void Call(const CallParams&) override {
        // Odd calls throw runtime_error and even ones bad_alloc. One handler serves all cases of
        // the test, so its first case meets the one kind and its second the other.
        if (++calls % 2) throw std::runtime_error("handler");
        throw std::bad_alloc();
    }
};
class ThrowingExternal : public ExternalInterface {
public:
    void Callback(Movie*, const char*, const Value*, u32) override { throw std::out_of_range("external"); }
};
class ThrowingTranslator : public Translator {
public:
    bool Translate(const char*, char*, u32) override { throw std::runtime_error("translate"); }
};
class ThrowingImages : public ImageCreator {
public:
    // Shows that the creator was really asked, so a failed capture can be put down to its
    // exception.
    u32 asked = 0;
    Image* CreateImage(const char*, bool, Movie*) override {
        ++asked;
        throw std::bad_alloc();
    }
};
class ThrowingLog : public Log {
public:
    void LogMessage(EKind, const char*) override { throw std::runtime_error("log"); }
};
}  // namespace

TEST_F(KitFixture, EngineCodeThatThrowsFailsOnlyTheScriptsCall) {
    // What the engine throws comes back to the script as an error it can
    // catch; it never unwinds the interpreter.
    const struct {
        const char* what;
        const char* call;
    } cases[] = {
        {"a function handler (runtime_error)", "root.fn(Int(1), 'two')"},
        {"a function handler (bad_alloc)", "root.fn(Int(1), 'two')"},
        {"the external interface", "ExternalInterface.call('Tap', Int(1), {})"},
        {"the translator", "new TextField().text = 'STR_KEY'"},
        {"the log", "trace('hello')"},
    };
    const Ptr<Log> keepLog(m_log);  // the loader lets go of it while the throwing log stands in
    auto* handler = new ThrowingHandler();
    auto* ext = new ThrowingExternal();
    auto* tr = new ThrowingTranslator();
    m_loader->SetExternalInterface(ext);
    m_loader->SetTranslator(tr);
    // The loader holds its own references now, so the test gives up the creating ones.
    ext->Release();
    tr->Release();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Returning different words tells the outcomes apart: 'returned' would mean the exception
        // was swallowed on its way to the script.
        Movie* m = Load(std::string("root.run = function () {\n"
                                    "  try { ") + c.call + "; return 'returned'; } catch (e) { return 'caught'; }\n"
                        "};\nroot.ok = function () { return Int(2); };\n");
        ASSERT_TRUE(m);
        Value fn;
        m->CreateFunction(&fn, handler);
        ASSERT_TRUE(m->SetVariable("fn", fn));
        fn.Release();
        // Only the trace case needs the throwing log. It is installed after loading, so messages
        // logged during the load still go to the normal one.
        const bool throwingLog = std::strcmp(c.call, "trace('hello')") == 0;
        if (throwingLog) {
            auto* log = new ThrowingLog();
            m_loader->SetLog(log);
            log->Release();
        }
        Value r;
        ASSERT_TRUE(m->Invoke("run", &r)) << m->GetLastError();
        EXPECT_STREQ(r.GetString(), "caught");
        // Put back before the next call, so the check that the movie still works does not run with
        // a log that throws.
        if (throwingLog) m_loader->SetLog(m_log);
        ASSERT_TRUE(m->Invoke("ok", &r)) << "the movie stays usable";
        EXPECT_EQ(r.GetInt(), 2);
        r.Release();
        // `fn` was released before and `r` just now, so anything still counted would be left over
        // from the call that threw.
        EXPECT_EQ(m->GetLiveValueCount(), 0u) << "the call's values were let go";
        m_movies.clear();
    }
    // Only the first two cases call `root.fn`, one for each kind of exception.
    EXPECT_EQ(handler->calls, 2u);
    handler->Release();
}

TEST_F(KitFixture, AnImageCreatorThatThrowsCutsOnlyThatCaptureShort) {
    auto* images = new ThrowingImages();
    m_loader->SetImageCreator(images);
    images->Release();
    // The shape comes before the bitmap, so a capture already has content when the image creator
    // throws.
    Movie* m = Load("root.addChild(new Shape(10, 10));\nroot.pic = root.addChild(new Bitmap('img://art/x.png'));\n"
                    "root.ok = function () { return Int(2); };\n");
    ASSERT_TRUE(m) << "the first capture failed, the movie loads";
    EXPECT_GE(images->asked, 1u);
    const size_t logged = m_log->lines.size();
    // No time passes; this only captures again, and the image is still visible, so the capture
    // fails once more.
    m->Advance(0, 0, true);
    EXPECT_GT(m_log->lines.size(), logged) << "the failed capture is reported";
    EXPECT_FALSE(m->GetDisplayHandle()->HasCapture()) << "nothing half-built was published";
    // With the bitmap hidden, the capture has no need of its image and the creator is not in the
    // way.
    ASSERT_TRUE(m->SetVariable("pic.visible", Value(false)));
    m->Advance(0, 0, true);
    EXPECT_TRUE(m->GetDisplayHandle()->HasCapture()) << "the next capture without the image is whole";
    Value r;
    ASSERT_TRUE(m->Invoke("ok", &r));
    EXPECT_EQ(r.GetInt(), 2);
}

TEST_F(KitFixture, ArgumentsThatFailToReadLeaveNoValuesBehind) {
    // An integer box whose value a getter holds: reading it runs the
    // script's Object.prototype.value, which throws after the earlier
    // arguments were already made into engine values.
    auto* ext = new KeepExternal();
    m_loader->SetExternalInterface(ext);
    ext->Release();
    auto* handler = new CountingHandler();
    // The order is needed: Object.create looks for `value` on its descriptor, inherited members
    // included, so once Object.prototype has its throwing `value`, making `bad` that way would
    // fail too. In both calls `bad` stands last, after an object and a text that have already been
    // read.
    Movie* m = Load(
        "root.bad = Object.create(Int.prototype, { value: { get: function () { return 1; } } });\n"
        "Object.defineProperty(Object.prototype, 'value', { get: function () { throw new Error('read'); } });\n"
        "root.obj = {};\n"
        "root.viaHandler = function () { try { root.fn(root.obj, 'text', root.bad); } catch (e) { return 'caught'; } };\n"
        "root.viaExternal = function () {\n"
        "  try { ExternalInterface.call('Tap', root.obj, 'text', root.bad); } catch (e) { return 'caught'; }\n"
        "};\n");
    ASSERT_TRUE(m);
    Value fn;
    m->CreateFunction(&fn, handler);
    ASSERT_TRUE(m->SetVariable("fn", fn));
    fn.Release();
    // Both routes out of the script read arguments, the function handler and the external
    // interface, and both must clean up after a failed read.
    for (const char* path : {"viaHandler", "viaExternal"}) {
        Value r;
        ASSERT_TRUE(m->Invoke(path, &r)) << path << ": " << m->GetLastError();
        EXPECT_STREQ(r.GetString(), "caught") << path;
        // The word 'caught' is itself a string of the movie and would be counted.
        r.Release();
        EXPECT_EQ(m->GetLiveValueCount(), 0u) << path << ": every argument read was let go";
    }
    EXPECT_EQ(handler->calls, 0u) << "a call whose arguments failed is not made";
    EXPECT_TRUE(ext->methods.empty());
    handler->Release();
}

namespace {
// Takes the player's block until it refuses even a small allocation, then
// gives back the smallest pieces until about leave bytes are free again.
class BlockFiller {
public:
    // Asks for each size until it is refused and then halves it, from 1 MB down to 16 bytes, so
    // the pieces end up sorted from largest to smallest. The second loop frees from the back until
    // the sizes add up to `leave`: with 32, 16 and 16 at the end, a `leave` of 64 frees all three,
    // and 0 frees none.
    explicit BlockFiller(size_t leave) {
        for (size_t size = size_t(1) << 20; size >= 16;) {
            if (void* p = Alloc(size)) pieces.push_back({p, size});
            else size /= 2;
        }
        size_t freed = 0;
        while (freed < leave && !pieces.empty()) {
            freed += pieces.back().second;
            Free(pieces.back().first);
            pieces.pop_back();
        }
    }
    // Gives the memory back at the end of the scope, even when a check inside it returns early.
    ~BlockFiller() {
        for (const auto& p : pieces) Free(p.first);
    }
    // A copy would own the same pieces and free them a second time.
    BlockFiller(const BlockFiller&) = delete;
    BlockFiller& operator=(const BlockFiller&) = delete;

private:
    // Each piece with the size asked for; the order of the entries is what lets the constructor
    // find the smallest at the back.
    std::vector<std::pair<void*, size_t>> pieces;
};
}  // namespace

TEST_F(KitFixture, AFullBlockFailsTheEnginesCallsInsteadOfEndingTheProgram) {
    // With the block full the interpreter's allocations fail: each call of
    // the engine fails its own way and the program goes on.
    Movie* m = Load(std::string(kEcho) + "root.make = function () { return root.fn(); };\n");
    ASSERT_TRUE(m);
    auto* handler = new CountingHandler();
    Value fn, obj;
    m->CreateFunction(&fn, handler);
    ASSERT_TRUE(m->SetVariable("fn", fn));
    m->CreateObject(&obj, "tdg.test.Thing");
    ASSERT_TRUE(obj.IsObject());
    // Collected before the block is filled, so memory held only by garbage goes to the filler too.
    m->ForceCollectGarbage(0);
    // From nothing free to 4 KB, so that the calls fail at different points and some may succeed.
    for (size_t leave : {size_t(0), size_t(64), size_t(256), size_t(1024), size_t(4096)}) {
        SCOPED_TRACE(leave);
        BlockFiller full(leave);
        // Declared after the filler and so destroyed before it: these values are let go while the
        // block is still full. Copying an object needs room as well, so `copy` may be undefined.
        Value arr, made, copy(obj), r;
        EXPECT_TRUE(copy.IsUndefined() || copy == obj);
        m->CreateArray(&arr);
        EXPECT_TRUE(arr.IsUndefined() || arr.GetType() == u32(VT_Array));
        m->CreateFunction(&made, handler);
        EXPECT_TRUE(made.IsUndefined() || made.IsObject());
        // Whether this succeeds depends on the room left, so only surviving the call is tested.
        m->Invoke("make", &r);
        m->Advance(1.0f, 0, true);
    }
    // `fn` and `obj`. Calls that failed half-way in the loop must not have left values counted.
    EXPECT_EQ(m->GetLiveValueCount(), 2u) << "only the test's own values are held";
    Value r;
    ASSERT_TRUE(m->Invoke("bump", &r)) << "the movie is usable once memory is back";
    fn.Release();
    handler->Release();
}

namespace {
// Fills the player's block but for about room bytes, left in one piece.
class BlockRoom {
public:
    // Fills the block like BlockFiller, then swaps the first piece for a smaller one. With room
    // 4096 it retakes 1048576 - 4096 = 1044480 bytes, leaving about 4 KB in one stretch. It needs
    // a free stretch of 1 MB at the start and a room below 1 MB.
    explicit BlockRoom(size_t room) {
        for (size_t size = size_t(1) << 20; size >= 16;) {
            if (void* p = Alloc(size)) pieces.push_back(p);
            else size /= 2;
        }
        // The first piece is the largest: given back, most of it is taken again.
        Free(pieces.front());
        pieces.front() = Alloc((size_t(1) << 20) - room);
    }
    ~BlockRoom() {
        for (void* p : pieces) Free(p);
    }
    BlockRoom(const BlockRoom&) = delete;
    BlockRoom& operator=(const BlockRoom&) = delete;

private:
    std::vector<void*> pieces;
};
}  // namespace

// A movie started with less and less room fails at each step of its start
// in turn (the first frame, the runtime, the natives before them): each
// failure names the movie instead of ending the program through the
// interpreter's fatal handler.
TEST_F(KitFixture, AStartThatRunsOutOfRoomFailsInsteadOfEndingTheProgram) {
    m_opener->files["start.swf"] = MakeMovie(std::string(kEcho));
    Ptr<MovieDef> def = Ptr<MovieDef>::Adopt(m_loader->CreateMovie("start.swf"));
    ASSERT_TRUE(def) << m_loader->GetLastError();
    // Read after the definition is loaded, so the difference below is what one running instance
    // takes.
    const u64 before = GetMemoryCounts().uBytesInUse;
    Movie* whole = def->CreateInstance(MovieDef::MemoryParams(), true);
    ASSERT_TRUE(whole) << m_loader->GetLastError();
    const size_t used = size_t(GetMemoryCounts().uBytesInUse - before);
    whole->Release();

    std::set<std::string> steps;
    bool setUpFailed = false;
    // Begins 8 KB above what a whole instance needs and goes down 128 bytes at a time, so each
    // stage of the start gets its turn to fail. The min keeps the unsigned subtraction from
    // wrapping: from 100 it goes to 0 and the loop ends.
    for (size_t room = used + (size_t(8) << 10); room > 0 && !setUpFailed; room -= std::min<size_t>(room, 128)) {
        SCOPED_TRACE(room);
        Movie* m = nullptr;
        {
            // The filler ends with this inner block, so releasing the movie or reading the error
            // below happens with memory available again.
            BlockRoom full(room);
            m = def->CreateInstance(MovieDef::MemoryParams(), true);
        }
        if (m) {
            m->Release();
            continue;
        }
        const std::string error = m_loader->GetLastError();
        // rfind from position 0 can match only at the very start, so the message must begin with
        // the movie's name.
        EXPECT_EQ(error.rfind("start.swf: ", 0), 0u) << error;
        // Many sizes fail at the same stage, so the stages are kept as a set. For the first frame,
        // the search from position 10 skips the leading name and finds a second mention of the
        // file, the one with the script's position.
        if (error.find("player runtime") != std::string::npos) steps.insert("runtime");
        else if (error.find("start.swf:", 10) != std::string::npos) steps.insert("first frame");
        // The earliest stage: with still less room nothing new would be seen, so the loop ends
        // here.
        setUpFailed = error.find("out of player memory") != std::string::npos;
    }
    EXPECT_TRUE(setUpFailed) << "the start never ran out of room before its runtime";
    EXPECT_EQ(steps.count("runtime"), 1u);
    Ptr<Movie> m = Ptr<Movie>::Adopt(def->CreateInstance(MovieDef::MemoryParams(), true));
    ASSERT_TRUE(m) << m_loader->GetLastError();
    Value r;
    EXPECT_TRUE(m->Invoke("bump", &r)) << "the movie starts once memory is back";
}

// A value that is both the call's result and its argument, or the object it
// is called on, is read before the result replaces it.
TEST_F(KitFixture, AResultMayBeTheCallsOwnArgumentOrObject) {
    Movie* m = Load(std::string(kEcho) +
                    "var Link = defineClass('tdg.test.Link', function Link(n) { this.n = n; });\n"
                    "Link.prototype.next = function () { return new Link(this.n + 1); };\n"
                    "Link.prototype.plus = function (v) { return this.n + v; };\n");
    ASSERT_TRUE(m);
    {
        Value v(2.5);
        // The same Value goes in as argument and result, so clearing the result before reading the
        // arguments would send undefined to the script.
        ASSERT_TRUE(m->Invoke("echo", &v, &v, 1));
        EXPECT_EQ(v.GetType(), u32(VT_Number));
        EXPECT_EQ(v.GetNumber(), 2.5);

        // The movie's string, held by nothing but the argument.
        Value s;
        Value text("kept");
        ASSERT_TRUE(m->Invoke("echo", &s, &text, 1));
        // The string now belongs to the movie and `s` holds its only outside reference, unlike the
        // literal in `text`. Releasing `s` first would let go of the very text being passed.
        ASSERT_TRUE(s.IsManaged());
        ASSERT_TRUE(m->Invoke("echo", &s, &s, 1));
        EXPECT_STREQ(s.GetString(), "kept");

        Value one = Value::Int(1);
        Value link, other;
        m->CreateObject(&link, "tdg.test.Link", &one, 1);
        m->CreateObject(&other, "tdg.test.Link", &one, 1);
        ASSERT_TRUE(link.IsObject() && other.IsObject());
        Value n;
        // The object being called is replaced by the result. `next` reads `this.n`, 1, and returns
        // a new Link with 2, so the old object must stay held until the call is over.
        EXPECT_TRUE(link.Invoke("next", &link));
        EXPECT_TRUE(link.GetMember("n", &n) && n.GetNumeric() == 2.0);

        Value arg = Value::Int(40);
        // 1 + 40 = 41: the 40 has to be read before the sum overwrites it.
        EXPECT_TRUE(other.Invoke("plus", &arg, &arg, 1));
        EXPECT_EQ(arg.GetNumeric(), 41.0);

        // A new object made from the value it replaces.
        Value seed = Value::Int(5);
        // The constructor gets the 5 from the same Value that then holds the new object.
        m->CreateObject(&seed, "tdg.test.Link", &seed, 1);
        EXPECT_TRUE(seed.GetMember("n", &n) && n.GetNumeric() == 5.0);
    }
    EXPECT_EQ(m->GetLiveValueCount(), 0u);
}

// A movie's string set to its own text, or to a tail of it, keeps that text
// after the record it came from is let go.
TEST_F(KitFixture, AStringSetToItsOwnTextKeepsIt) {
    Movie* m = Load(kEcho);
    ASSERT_TRUE(m);
    // `skip` moves into "kept text", nine characters long: 5 leaves "text" and 8 leaves the last
    // letter alone.
    struct Case {
        u32 skip;
        const char* kept;
    } cases[] = {{0, "kept text"}, {5, "text"}, {8, "t"}};
    for (const Case& c : cases) {
        Value s;
        {
            Value text("kept text");
            ASSERT_TRUE(m->Invoke("echo", &s, &text, 1));
        }
        ASSERT_TRUE(s.IsManaged());
        // The pointer leads into the record `s` itself holds, so the text has to be copied before
        // that record is released.
        s.SetString(s.GetString() + c.skip);
        // Strings made now take the room a freed record left.
        Value others[4];
        // The filler text is nine characters as well, the length of "kept text", so it is likely
        // to land in a freed record of that size, and `s` would then show z's.
        for (Value& o : others) {
            Value text("zzzzzzzzz");
            ASSERT_TRUE(m->Invoke("echo", &o, &text, 1));
        }
        EXPECT_EQ(s.GetType(), u32(VT_String)) << c.skip;
        EXPECT_STREQ(s.GetString(), c.kept) << c.skip;
    }
    EXPECT_EQ(m->GetLiveValueCount(), 0u);
}
