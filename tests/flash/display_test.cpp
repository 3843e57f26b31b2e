// Display lists captured into display handles, the shipped movies' script
// contracts, and rendering shutdown.
#include "tests/flash/kit_fixture.h"

#include <rapidxml/rapidxml.hpp>

#include <cctype>
#include <fstream>
#include <iterator>

using namespace FlashKit;
using flashtest::KitFixture;

namespace {

// Stands in for the game's string table. Keys need the STR_ prefix, and what follows it comes back
// in angle brackets, so STR_HELLO gives <HELLO>. The brackets let a test tell translated text from
// text passed through unchanged.
class UpperTranslator : public Translator {
public:
    bool Translate(const char* key, char* out, u32 cap) override {
        // A miss returns false and leaves out unwritten, so the caller must not read the buffer
        // after false. On a hit, snprintf cuts the result to cap bytes with its terminating NUL,
        // so a long key is shortened and cannot overrun.
        if (std::strncmp(key, "STR_", 4) != 0) return false;
        std::snprintf(out, cap, "<%s>", key + 4);
        return true;
    }
};

class FakeImage : public Image {
public:
    void* GetEngineObject() override { return this; }
};

class FakeImages : public ImageCreator {
public:
    // One entry per CreateImage call, in call order. The length therefore shows how often images
    // were requested as well as which ones.
    std::vector<std::string> asked;
    Image* CreateImage(const char* url, bool protocol, Movie*) override {
        asked.push_back(std::string(protocol ? "P:" : "F:") + url);
        auto* i = new FakeImage();
        i->uWidth = 32;
        i->uHeight = 16;
        return i;
    }
};

// A renderer that draws nothing and copies the snapshot out for inspection. Each draw replaces the
// previous copy, so the vectors describe the latest draw, and a draw of an empty list leaves them
// empty.
class KeepSnapshot : public SnapshotRenderer {
public:
    std::vector<DisplayItem> items;
    // Run parallel to items: texts[i] and fonts[i] belong to items[i]. Tests read these instead of
    // pText and pFont in the copied items, because copying a DisplayItem there copies just the
    // pointers, which need not outlive the snapshot.
    std::vector<std::string> texts, fonts;
    void DrawSnapshot(const DisplaySnapshot& s) override {
        items.assign(s.pItems, s.pItems + s.uCount);
        texts.clear();
        fonts.clear();
        for (u32 i = 0; i < s.uCount; ++i) {
            // A null pointer becomes an empty string, since building a std::string from null is
            // undefined. Items without text still get an entry, which keeps the indexes aligned.
            texts.push_back(s.pItems[i].pText ? s.pItems[i].pText : "");
            fonts.push_back(s.pItems[i].pFont ? s.pItems[i].pFont : "");
        }
    }
};

class EndedHandler : public FunctionHandler {
public:
    u32 calls = 0;
    void Call(const CallParams&) override { ++calls; }
};

// Reads a built movie from the flash_stage directory as raw bytes. A file that cannot be opened
// gives an empty vector rather than an error, so a missing movie shows up later, when the loader
// is asked to create it.
std::vector<u8> ShippedMovie(const char* rel) {
    std::string lower = rel;
    // The path is lower-cased before opening, so the staged files are expected under lower-case
    // names: Flash/Output/HUD.swf is read from flash/output/hud.swf. The cast to unsigned char
    // matters because std::tolower is undefined for negative char values.
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    std::ifstream in(std::string(ENGINE_BINARY_DIR) + "/flash_stage/" + lower, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST_F(KitFixture, CaptureFreezesTheVisibleDisplayListInScreenPixels) {
    auto* tr = new UpperTranslator();
    auto* images = new FakeImages();
    auto* map = new FontMap();
    ASSERT_TRUE(map->MapFont("$Normal", "Normal"));
    auto* lib = new FontLib();
    // The movie exports the font Normal with the engine font small behind it. With the map entry
    // above, that makes a two-step lookup: $Normal to Normal in the map, then Normal to small in
    // the library.
    m_opener->files["fonts.swf"] = flashtest::MakeMovie("", 16, 16, 30, {{"Normal", "small"}});
    Ptr<MovieDef> fonts = Ptr<MovieDef>::Adopt(m_loader->CreateMovie("fonts.swf"));
    ASSERT_TRUE(fonts);
    ASSERT_TRUE(lib->AddFontsFrom(fonts.Get(), true));
    m_loader->SetTranslator(tr);
    m_loader->SetImageCreator(images);
    m_loader->SetFontMap(map);
    m_loader->SetFontLib(lib);
    // Drops the test's own references now that the loader has been given the objects. The images
    // pointer is still read further down, so this depends on the loader holding a reference of its
    // own until the test ends.
    for (RefCounted* r : std::initializer_list<RefCounted*>{tr, images, map, lib}) r->Release();

    Movie* m = Load(
        "var a = root.addChild(new Shape(100, 50, 0xFF0000)); a.x = 200; a.y = 100;\n"
        "var hidden = root.addChild(new Shape(10, 10)); hidden.visible = false;\n"
        "var group = root.addChild(new Sprite()); group.x = 300; group.alpha = 0.5; group.scaleX = 2;\n"
        "var t = group.addChild(new TextField()); t.text = 'STR_HELLO'; t.x = 10;\n"
        "var raw = root.addChild(new TextField()); raw.text = 'plain'; raw.font = 'Unmapped';\n"
        "var img = root.addChild(new Bitmap('img://art/x.png'));\n",
        "display.swf", 1280, 720);
    ASSERT_TRUE(m);
    Viewport vp;
    // The movie is 1280 by 720 and the viewport is 640 by 360, the same shape at half the size.
    // The scale is 0.5 on both axes, so nothing is cropped or shifted and each expected position
    // is the script's number halved.
    vp.iWidth = vp.iBufferWidth = 640;
    vp.iHeight = vp.iBufferHeight = 360;
    m->SetViewport(vp);
    m->SetViewScaleMode(kScale_NoBorder);
    DisplayHandle* h = m->GetDisplayHandle();
    auto* keep = new KeepSnapshot();
    Renderer2D r(keep);
    // The renderer holds its own reference, so this gives up the creating one. From here keep is
    // valid for as long as r lives, which covers the checks below.
    keep->Release();
    // The last argument asks for a capture. The time step is zero, so the display list is captured
    // without moving the movie on.
    m->Advance(0, 0, true);
    ASSERT_TRUE(r.Display(h));
    ASSERT_EQ(keep->items.size(), 4u) << "the hidden shape is left out";
    const DisplayItem& rect = keep->items[0];
    EXPECT_EQ(rect.uKind, u32(DisplayItem::kRect));
    EXPECT_FLOAT_EQ(rect.fX, 100.0f);  // half scale
    EXPECT_FLOAT_EQ(rect.fY, 50.0f);
    EXPECT_FLOAT_EQ(rect.fWidth, 50.0f);
    EXPECT_EQ(rect.uColour, 0xFFFF0000u);
    EXPECT_EQ(keep->items[1].uKind, u32(DisplayItem::kText));
    EXPECT_EQ(keep->texts[1], "<HELLO>") << "keys go through the translator";
    EXPECT_EQ(keep->fonts[1], "small") << "$Normal -> Normal -> the engine font";
    // Position goes through the parent before the viewport: group.x 300 plus scaleX 2 times t.x 10
    // is 320, and halving that gives 160.
    EXPECT_FLOAT_EQ(keep->items[1].fX, (300 + 2 * 10) / 2.0f);
    // The text field sets no alpha itself; the 0.5 comes from its group.
    EXPECT_FLOAT_EQ(keep->items[1].fAlpha, 0.5f);
    EXPECT_EQ(keep->texts[2], "plain");
    EXPECT_EQ(keep->fonts[2], "Unmapped");
    EXPECT_EQ(keep->items[3].uKind, u32(DisplayItem::kImage));
    EXPECT_FLOAT_EQ(keep->items[3].fWidth, 16.0f) << "the image's own size";
    ASSERT_EQ(images->asked.size(), 1u);
    EXPECT_EQ(images->asked[0], "P:img://art/x.png");
    m->Advance(0, 0, true);
    EXPECT_EQ(images->asked.size(), 1u) << "an image is made once";
    // Makes the next capture ask the image creator again, which is why the count goes from 1 to 2
    // after one more Advance and not at this call.
    m->ForceUpdateImages();
    m->Advance(0, 0, true);
    EXPECT_EQ(images->asked.size(), 2u);

    // Without capture the handle keeps the last snapshot.
    m->SetVariable("hidden.visible", Value(true));
    Value hv;
    m->Invoke("root.removeChildren");
    // The children are gone from the script's list, but this Advance does not capture, so the
    // handle still draws the four old items. The capture a few lines down is what publishes the
    // empty list.
    m->Advance(1, 0, false);
    r.Display(h);
    EXPECT_EQ(keep->items.size(), 4u);
    m->Advance(0, 0, true);
    r.Display(h);
    EXPECT_EQ(keep->items.size(), 0u);
}

TEST_F(KitFixture, ScriptWrittenColoursAndKindsOfAnySizeAreDrawnAsTheScriptsIntegers) {
    // A colour is the script's 32-bit integer of the number written (as
    // `c | 0` or `c >>> 0` gives it); a kind the player does not know draws
    // nothing, whatever number it is.
    struct Case {
        const char* colour;
        u32 rgb;
    } cases[] = {
        {"0x00FF00", 0x00FF00}, {"0xFFFF0000 | 0", 0xFF0000}, {"-1", 0xFFFFFF},
        {"4294967296 + 0x0000FF", 0x0000FF}, {"2.5e9", 0x02F900},  // 0x9502F900
        {"1e20", 0x100000},                                         // 1e20 mod 2^32 is 0x63100000
        {"-1e20", 0xF00000},                                        // 0x9CF00000
        {"NaN", 0xFFFFFF}, {"-0.5", 0x000000},  // not a number: the default white
    };
    // These six shapes carry kind numbers chosen to catch careless conversion. For instance
    // 4294967298 is 2^32 + 2, which would turn into 2 if it were cut to 32 bits before the check.
    std::string script = "root.kinds = [-1, 1e12, -1e300, 4294967298, 5, 2.5e9];\n"
                         "for (var k = 0; k < root.kinds.length; ++k) {\n"
                         "  var odd = root.addChild(new Shape(5, 5)); odd.__kind = root.kinds[k];\n"
                         "}\n";
    // The colour is pasted in as a script expression, so the script engine does the arithmetic.
    // Shapes are added in table order, which lets item i be checked against case i.
    for (const Case& c : cases) script += "root.addChild(new Shape(10, 10, " + std::string(c.colour) + "));\n";
    Movie* m = Load(script);
    ASSERT_TRUE(m);
    auto* keep = new KeepSnapshot();
    Renderer2D r(keep);
    keep->Release();
    m->Advance(0, 0, true);
    ASSERT_TRUE(r.Display(m->GetDisplayHandle()));
    // Must be an ASSERT: the odd shapes were added before the nine coloured ones, so a single one
    // drawn would shift the indexes used in the loop below.
    ASSERT_EQ(keep->items.size(), std::size(cases)) << "no unknown kind is drawn";
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(keep->items[i].uKind, u32(DisplayItem::kRect)) << cases[i].colour;
        // Just the low 24 bits of the script's integer are kept and the top byte is set to opaque.
        // For 2.5e9 the integer is 0x9502F900, so 0x02F900 remains and 0xFF02F900 is drawn.
        EXPECT_EQ(keep->items[i].uColour, 0xFF000000u | cases[i].rgb) << cases[i].colour;
    }
}

TEST_F(KitFixture, OnlyAWholeTextIsTranslatedAsAKey) {
    auto* tr = new UpperTranslator();
    m_loader->SetTranslator(tr);
    tr->Release();
    // What each text shows, written in the script: a text with a NUL inside
    // is shown as it is, not as the text of the key before the NUL.
    Movie* m = Load(
        "function shown(text) { var t = new TextField(); t.text = text; return t.__shown; }\n"
        "root.results = [shown('STR_HELLO') === '<HELLO>', shown('NOT_A_KEY') === 'NOT_A_KEY',\n"
        "                shown('STR_HELLO\\u0000 and more') === 'STR_HELLO\\u0000 and more'];\n");
    ASSERT_TRUE(m);
    Value results, r;
    ASSERT_TRUE(m->GetVariable(&results, "results"));
    ASSERT_EQ(results.GetArraySize(), 3u);
    // The comparisons are made inside the script with ===, which sees the whole string. Comparing
    // C strings here would stop at the NUL and could not tell the third text from a shorter one.
    for (u32 i = 0; i < 3; ++i) {
        ASSERT_TRUE(results.GetElement(i, &r));
        EXPECT_TRUE(r.GetBool()) << i;
    }
}

// The handle is made directly, with no movie behind it, so no snapshot was ever published to it.
// Display must report false and leave the draw count alone, where a captured but empty list would
// still be drawn.
TEST_F(KitFixture, AHandleWithNoCaptureIsNotDrawn) {
    auto* keep = new KeepSnapshot();
    Renderer2D r(keep);
    keep->Release();
    Ptr<DisplayHandle> h = Ptr<DisplayHandle>::Adopt(new DisplayHandle());
    EXPECT_FALSE(r.Display(h.Get()));
    EXPECT_EQ(r.GetDrawCount(), 0u);
}

TEST_F(KitFixture, RenderingShutdownCompletesWithoutADraw) {
    Movie* m = Load("root.addChild(new Shape(10, 10));");
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->IsShutdownRenderingComplete()) << "not asked yet";
    // A render list that still holds the handle keeps the shutdown open...
    Ptr<DisplayHandle> queued(m->GetDisplayHandle());
    // The queued pointer above was built from a raw pointer and not through Adopt, so it adds a
    // reference to the handle beside the movie's own. That extra reference is what keeps the
    // shutdown pending here.
    m->ShutdownRendering(false);
    EXPECT_FALSE(m->IsShutdownRenderingComplete());
    // ...and letting go completes it, though no draw ever happened (headless,
    // or rendering disabled).
    queued.Reset();
    EXPECT_TRUE(m->IsShutdownRenderingComplete());
}

TEST_F(KitFixture, DisplayInfoAndUserDataOnDisplayObjects) {
    Movie* m = Load("root.clip = root.addChild(new Sprite()); root.plain = {};");
    ASSERT_TRUE(m);
    Value clip, plain;
    ASSERT_TRUE(m->GetVariable(&clip, "clip"));
    ASSERT_TRUE(m->GetVariable(&plain, "plain"));
    ASSERT_TRUE(clip.IsDisplayObject());
    DisplayInfo info;
    info.SetVisible(false);
    EXPECT_TRUE(clip.SetDisplayInfo(info));
    EXPECT_FALSE(plain.SetDisplayInfo(info)) << "only display objects";
    DisplayInfo back;
    ASSERT_TRUE(clip.GetDisplayInfo(&back));
    EXPECT_FALSE(back.bVisible);
    // Scale in DisplayInfo is a percentage, so an unscaled sprite reads 100, whereas the script
    // property uses 1 for the same size. Setting just the visibility must leave it as it was.
    EXPECT_DOUBLE_EQ(back.fScaleX, 100.0);

    class Note : public UserData {
    public:
        int* destroyed;
        explicit Note(int* d) : destroyed(d) {}
        void OnDestroy(Movie*) override { ++*destroyed; }
    };
    int destroyed = 0;
    auto* note = new Note(&destroyed);
    EXPECT_TRUE(clip.SetUserData(note));
    EXPECT_EQ(clip.GetUserData(), note);
    Value again;
    m->GetVariable(&again, "clip");
    // The second Value was fetched separately but names the same clip, so it sees the data set
    // through the first one, and below it sees the data removed as well.
    EXPECT_EQ(again.GetUserData(), note) << "the data is on the object, not the value";
    EXPECT_TRUE(clip.SetUserData(nullptr));
    EXPECT_EQ(again.GetUserData(), nullptr);
    EXPECT_TRUE(clip.SetUserData(note));
    note->Release();
    clip.Release();
    plain.Release();
    again.Release();
    // Destroys the movie, after which m is dangling. The Values were released first so that none
    // of them refers to an object of a movie that is gone. The final count of 1 also shows that
    // the earlier SetUserData(nullptr) did not call OnDestroy.
    m_movies.clear();
    EXPECT_EQ(destroyed, 1) << "told when its movie goes";
}

TEST_F(KitFixture, UserDataSetAgainOnItsObjectStaysAlive) {
    Movie* m = Load("root.clip = root.addChild(new Sprite()); root.other = root.addChild(new Sprite());");
    ASSERT_TRUE(m);
    Value clip, other;
    ASSERT_TRUE(m->GetVariable(&clip, "clip"));
    ASSERT_TRUE(m->GetVariable(&other, "other"));

    class Counted : public UserData {
    public:
        int* deleted;
        explicit Counted(int* d) : deleted(d) {}
        ~Counted() override { ++*deleted; }
    };
    int deleted = 0;
    auto* data = new Counted(&deleted);
    ASSERT_TRUE(clip.SetUserData(data));
    // From here the object's reference is the only one.
    data->Release();
    // Checks the precondition for the next step: with a count of exactly 1, any release made
    // before the new reference is taken would delete the data.
    ASSERT_EQ(data->GetRefCount(), 1);

    // Set again to what it already holds: the object keeps it.
    EXPECT_TRUE(clip.SetUserData(clip.GetUserData()));
    // Passing the object its own data means the old and new pointers are equal. Dropping the old
    // reference first would take the count from 1 to 0 and run the destructor, leaving the object
    // with a dead pointer.
    ASSERT_EQ(deleted, 0) << "freed while it was being set";
    EXPECT_EQ(clip.GetUserData(), data);
    EXPECT_EQ(data->GetRefCount(), 1);

    // Shared with a second object, then dropped by the first.
    EXPECT_TRUE(other.SetUserData(clip.GetUserData()));
    EXPECT_EQ(data->GetRefCount(), 2);
    EXPECT_TRUE(clip.SetUserData(nullptr));
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(other.GetUserData(), data);
    EXPECT_TRUE(other.SetUserData(nullptr));
    EXPECT_EQ(deleted, 1) << "the last reference let go";

    clip.Release();
    other.Release();
    m_movies.clear();
    // The data was already deleted, so the movie's teardown must not touch it again; a second
    // release would show as 2.
    EXPECT_EQ(deleted, 1);
}

TEST_F(KitFixture, UserDataThatDetachesItselfWhenItsMovieGoesIsLetGoOnce) {
    Movie* m = Load("root.clip = root.addChild(new Sprite());");
    ASSERT_TRUE(m);

    // Keeps its object and takes itself off it when told the movie goes.
    class SelfDetaching : public UserData {
    public:
        Value object;
        int* told;
        int* deleted;
        SelfDetaching(int* t, int* d) : told(t), deleted(d) {}
        ~SelfDetaching() override { ++*deleted; }
        // Runs while the movie is being torn down. The data holds a Value to the clip and the clip
        // holds the data, so the two keep each other alive until this breaks the cycle from both
        // ends.
        void OnDestroy(Movie*) override {
            ++*told;
            // Takes away the clip's reference, which was the last one the test left in place. The
            // next line still uses a member, so the code that calls OnDestroy has to hold a
            // reference for the length of the call.
            object.SetUserData(nullptr);
            object.Release();
        }
    };
    int told = 0, deleted = 0;
    auto* data = new SelfDetaching(&told, &deleted);
    ASSERT_TRUE(m->GetVariable(&data->object, "clip"));
    ASSERT_TRUE(data->object.SetUserData(data));
    data->Release();

    m_movies.clear();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(deleted, 1);
}

TEST_F(KitFixture, ShippedSplashEndsItsScreenAfterATimeOrAPress) {
    m_opener->files["Flash/Output/PreFE.swf"] = ShippedMovie("Flash/Output/PreFE.swf");
    struct Case {
        f32 seconds;   // advanced in steps of 0.5
        // Sends a key press after the timed steps, so the 0.5 second case must end through input
        // well before the time limit.
        bool press;
        u32 ended;
    } cases[] = {{2.5f, false, 0}, {3.0f, false, 1}, {0.5f, true, 1}, {6.0f, false, 1}};
    for (const Case& c : cases) {
        // A new movie is made for each case, so the splash timer and the call count start from
        // zero each time.
        Ptr<MovieDef> def = Ptr<MovieDef>::Adopt(m_loader->CreateMovie("Flash/Output/PreFE.swf"));
        ASSERT_TRUE(def) << m_loader->GetLastError();
        Ptr<Movie> m = Ptr<Movie>::Adopt(def->CreateInstance(MovieDef::MemoryParams(), true));
        ASSERT_TRUE(m);
        Value member, fn;
        ASSERT_TRUE(m->GetVariable(&member, "Splash"));
        auto* ended = new EndedHandler();
        m->CreateFunction(&fn, ended);
        // The handler has to be in place before showTitleCard starts the screen, as this member is
        // what the splash calls at its end.
        ASSERT_TRUE(member.SetMember("ExtSplashScreenEnded", fn));
        ASSERT_TRUE(member.Invoke("showTitleCard"));
        // Comparing with t + 0.25, half a step, gives exactly seconds / 0.5 steps: five for 2.5,
        // six for 3.0. The 6.0 case goes on for another three seconds past the end and still
        // expects one call, so the screen must not end twice.
        for (f32 t = 0; t + 0.25f < c.seconds; t += 0.5f) m->Advance(0.5f, 2, true);
        if (c.press) m->HandleEvent(InputEvent{InputEvent::kKeyDown, 13, 0, 0});
        EXPECT_EQ(ended->calls, c.ended) << c.seconds << (c.press ? " with a press" : "");
        ended->Release();
    }
}

TEST_F(KitFixture, ShippedMoviesLoadAndFontMovieExportsFonts) {
    for (const char* f : {"Flash/Output/HUD.swf", "Flash/Output/PreFE.swf", "Flash/Output/Persistent.swf",
                          "Flash/Output/Spinner.swf", "fonts_en.swf"}) {
        // The opener is keyed by the same string that is passed to CreateMovie, with its capitals;
        // the lower-casing applies just to the path on disk.
        m_opener->files[f] = ShippedMovie(f);
        Ptr<MovieDef> def = Ptr<MovieDef>::Adopt(m_loader->CreateMovie(f));
        ASSERT_TRUE(def) << m_loader->GetLastError();
        Ptr<Movie> m = Ptr<Movie>::Adopt(def->CreateInstance(MovieDef::MemoryParams(), true));
        ASSERT_TRUE(m) << m_loader->GetLastError();
        m->Advance(1.0f, 2, true);
        EXPECT_STREQ(m->GetLastError(), "") << f;
        if (std::strcmp(f, "fonts_en.swf") == 0) {
            ASSERT_EQ(def->GetExportedFontCount(), 2u);
            EXPECT_STREQ(def->GetExportedFontName(0), "Normal");
            EXPECT_STREQ(def->GetExportedFontEngineName(0), "small");
        }
    }
    // The HUD's contract: clips, their members and functions.
    Ptr<MovieDef> def = Ptr<MovieDef>::Adopt(m_loader->CreateMovie("Flash/Output/HUD.swf"));
    Ptr<Movie> hud = Ptr<Movie>::Adopt(def->CreateInstance(MovieDef::MemoryParams(), true));
    for (const char* path :
         {"_root.myGuitarSinglePlayer.showHUDDY", "_root.myGuitarTwoPlayers.hideHUD",
          "_root.myGuitarNoScorePlayer.showHUD", "_root.myGuitarSinglePlayer.m_SinglePlayer.update",
          "_root.myGuitarTwoPlayers.m_P1Player.m_Ring.update", "_root.myGuitarTwoPlayers.m_P2Player.updateStreak",
          "_root.myGuitarNoScorePlayer.m_SinglePlayer.updateNoScore",
          "_root.myGuitarSinglePlayer.m_SinglePlayer.m_scoreValue.myTextTF",
          "_root.myGuitarSinglePlayer.m_SinglePlayer.failMultiplier",
          "_root.myGuitarSinglePlayer.m_SinglePlayer.resetMultiplier",
          "_root.myGuitarSinglePlayer.m_SinglePlayer.updateMultiplier",
          "_root.myGuitarSinglePlayer.m_SinglePlayer.updateStars",
          "_root.myGuitarSinglePlayer.m_SinglePlayer.updateNoteStreak",
          "_root.myGuitarSinglePlayer.m_SinglePlayer.onHUDReset", "_root.showTouchMenu", "_root.hideTouchMenu"})
        EXPECT_TRUE(hud->IsAvailable(path)) << path;
    // The arguments are matched by position. The first, 1234, is read back as m_currentScore and
    // the third, 17, as the text of streakText. Both are read straight after the call, with no
    // Advance between, so update must write them at once.
    Value args[] = {Value::Int(1234), Value::Int(2), Value::Int(17), Value(true), Value::UInt(4),
                    Value::Int(3),    Value(0.4),   Value::UInt(0x44FFFD)};
    ASSERT_TRUE(hud->Invoke("_root.myGuitarSinglePlayer.m_SinglePlayer.update", nullptr, args, 8));
    Value v;
    ASSERT_TRUE(hud->GetVariable(&v, "_root.myGuitarSinglePlayer.m_SinglePlayer.m_currentScore"));
    EXPECT_EQ(v.GetNumeric(), 1234);
    ASSERT_TRUE(hud->GetVariable(&v, "_root.myGuitarSinglePlayer.m_SinglePlayer.streakText.text"));
    EXPECT_STREQ(v.GetString(), "17");
}


TEST_F(KitFixture, ShippedLocalesNameFontMoviesWhoseFontsTheMapsReach) {
    std::string xml;
    {
        std::ifstream in(std::string(ENGINE_BINARY_DIR) + "/flash_stage/ui/locales.xml", std::ios::binary);
        xml.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_FALSE(xml.empty());
    rapidxml::xml_document<> doc;
    // rapidxml parses in place: it writes terminators into the xml string, and node names and
    // values point into that buffer. The string must stay alive and unchanged for as long as doc
    // is used.
    doc.parse<0>(xml.data());
    rapidxml::xml_node<>* root = doc.first_node();
    ASSERT_TRUE(root);
    std::vector<std::string> languages;
    for (auto* loc = root->first_node("Locale"); loc; loc = loc->next_sibling("Locale")) {
        auto* lang = loc->first_attribute("language");
        ASSERT_TRUE(lang);
        languages.push_back(lang->value());
        // Each locale gets an empty library and map, so a font missing from one locale cannot be
        // covered by an entry left over from another.
        Ptr<FontLib> lib = Ptr<FontLib>::Adopt(new FontLib());
        Ptr<FontMap> map = Ptr<FontMap>::Adopt(new FontMap());
        for (auto* child = loc->first_node(); child; child = child->next_sibling()) {
            const std::string name = child->name();
            if (name == "FontLib") {
                const char* file = child->first_attribute("file")->value();
                m_opener->files[file] = ShippedMovie(file);
                Ptr<MovieDef> def = Ptr<MovieDef>::Adopt(m_loader->CreateMovie(file));
                ASSERT_TRUE(def) << m_loader->GetLastError();
                // The local def is released at the end of this block, before FindFont runs, so the
                // library has to keep what it needs without the test's reference.
                EXPECT_TRUE(lib->AddFontsFrom(def.Get(), true)) << file;
            } else {
                ASSERT_EQ(name, "FontMap") << "a locale holds only font libraries and maps";
                EXPECT_TRUE(map->MapFont(child->first_attribute("font_name")->value(),
                                         child->first_attribute("new_font_name")->value()));
            }
        }
        // Follows the same path a text field's font takes: the movie's font name through the map,
        // then the mapped name through the library to an engine font. A break in either step would
        // leave the locale without that font.
        for (const char* movieFont : {"$Normal", "$Bold"}) {
            const char* mapped = map->Find(movieFont);
            ASSERT_NE(mapped, nullptr) << lang->value() << " " << movieFont;
            EXPECT_STREQ(lib->FindFont(mapped), "small") << lang->value() << " " << movieFont;
        }
    }
    // Compares the whole list, so adding, dropping or reordering a Locale element in the XML needs
    // a matching change here.
    EXPECT_EQ(languages, (std::vector<std::string>{"en", "de", "es", "fr", "it"}));
}

namespace {
class KeepMethods : public ExternalInterface {
public:
    std::vector<std::string> methods;
    void Callback(Movie*, const char* method, const Value*, u32) override { methods.push_back(method); }
};

// Captures the movie as it stands, with a zero time step, and counts the drawn items. The result
// of Display is ignored: if nothing is drawn, keep stays empty and the count is 0.
u32 ItemsShown(Movie* m) {
    auto* keep = new KeepSnapshot();
    Renderer2D r(keep);
    m->Advance(0, 0, true);
    r.Display(m->GetDisplayHandle());
    const u32 n = u32(keep->items.size());
    keep->Release();
    return n;
}
}  // namespace

TEST_F(KitFixture, ShippedMoviesShowAndHideWhatTheirFunctionsName) {
    auto* ext = new KeepMethods();
    m_loader->SetExternalInterface(ext);
    ext->Release();
    struct Case {
        const char* file;
        const char* show;
        const char* hide;
        u32 shown;  // items the call adds
    } cases[] = {
        {"Flash/Output/HUD.swf", "_root.showTouchMenu", "_root.hideTouchMenu", 1},
        {"Flash/Output/Persistent.swf", "_root.showSave", "_root.hideSave", 1},
    };
    for (const Case& c : cases) {
        m_opener->files[c.file] = ShippedMovie(c.file);
        Ptr<MovieDef> def = Ptr<MovieDef>::Adopt(m_loader->CreateMovie(c.file));
        ASSERT_TRUE(def) << m_loader->GetLastError();
        Ptr<Movie> m = Ptr<Movie>::Adopt(def->CreateInstance(MovieDef::MemoryParams(), true));
        ASSERT_TRUE(m);
        // Counts are compared with this starting value, so the test does not depend on how many
        // items the movie shows by itself.
        const u32 base = ItemsShown(m.Get());
        ASSERT_TRUE(m->Invoke(c.show)) << c.show;
        EXPECT_EQ(ItemsShown(m.Get()), base + c.shown) << c.show;
        ASSERT_TRUE(m->Invoke(c.hide)) << c.hide;
        EXPECT_EQ(ItemsShown(m.Get()), base) << c.hide;
    }
    // The connecting spinner: a member of the persistent movie whose four
    // blocks and text show once it is built, lit in turn as it plays, and go
    // with the member.
    {
        auto* tr = new UpperTranslator();
        m_loader->SetTranslator(tr);
        tr->Release();
        Ptr<MovieDef> pdef = Ptr<MovieDef>::Adopt(m_loader->CreateMovie("Flash/Output/Persistent.swf"));
        Ptr<Movie> p = Ptr<Movie>::Adopt(pdef->CreateInstance(MovieDef::MemoryParams(), true));
        const u32 base = ItemsShown(p.Get());
        Value name("_root.mySpinner"), member, text("STR_CONNECTING");
        ASSERT_TRUE(p->Invoke("_root.AddMember", &member, &name, 1));
        ASSERT_TRUE(member.Invoke("buildConnecting", nullptr, &text, 1));
        auto* keep = new KeepSnapshot();
        Renderer2D r(keep);
        // The lit block (white) moves on as the movie plays.
        i32 lit[2] = {-1, -1};
        for (i32& l : lit) {
            // Two steps of an eighth of a second, each followed by a draw. Each pass stores the
            // index of the white rectangle it finds, or leaves -1, and the two indexes must differ
            // for the light to have moved.
            p->Advance(0.125f, 2, true);
            r.Display(p->GetDisplayHandle());
            // The five extra items are the four blocks and the text. The search below starts at
            // base, which takes the member's items to come after those already in the list.
            ASSERT_EQ(keep->items.size(), base + 5u);
            for (size_t i = base; i < keep->items.size(); ++i)
                if (keep->items[i].uKind == DisplayItem::kRect && keep->items[i].uColour == 0xFFFFFFFFu) l = i32(i);
        }
        EXPECT_NE(lit[0], -1);
        EXPECT_NE(lit[0], lit[1]);
        EXPECT_NE(std::find(keep->texts.begin(), keep->texts.end(), "<CONNECTING>"), keep->texts.end());
        keep->Release();
        ASSERT_TRUE(member.Invoke("connected"));
        ASSERT_TRUE(p->Invoke("_root.RemoveMember", nullptr, &member, 1));
        EXPECT_EQ(ItemsShown(p.Get()), base);
    }

    // A tap on the HUD's pause button while the touch menu shows.
    Ptr<MovieDef> def = Ptr<MovieDef>::Adopt(m_loader->CreateMovie("Flash/Output/HUD.swf"));
    Ptr<Movie> hud = Ptr<Movie>::Adopt(def->CreateInstance(MovieDef::MemoryParams(), true));
    hud->HandleEvent(InputEvent{InputEvent::kMouseDown, 0, 920, 40});
    // The interface is shared through the loader by the movies made in this test, so an empty list
    // also means that none of the earlier ones called out.
    EXPECT_TRUE(ext->methods.empty()) << "hidden: no tap";
    hud->Invoke("_root.showTouchMenu");
    // A tap away from the button while the menu is showing. The single entry expected below proves
    // that this one was ignored and the next one counted.
    hud->HandleEvent(InputEvent{InputEvent::kMouseDown, 0, 100, 400});
    hud->HandleEvent(InputEvent{InputEvent::kMouseDown, 0, 920, 40});
    EXPECT_EQ(ext->methods, std::vector<std::string>{"HUD_PauseTouched"});

    // Members added at run time and removed again.
    m_opener->files["Flash/Output/Persistent.swf"] = ShippedMovie("Flash/Output/Persistent.swf");
    Ptr<MovieDef> pdef = Ptr<MovieDef>::Adopt(m_loader->CreateMovie("Flash/Output/Persistent.swf"));
    Ptr<Movie> p = Ptr<Movie>::Adopt(pdef->CreateInstance(MovieDef::MemoryParams(), true));
    Value name("MainMenu"), member;
    ASSERT_TRUE(p->Invoke("_root.AddMember", &member, &name, 1));
    EXPECT_TRUE(member.IsDisplayObject());
    EXPECT_TRUE(p->IsAvailable("MainMenu"));
    ASSERT_TRUE(p->Invoke("_root.RemoveMember", nullptr, &member, 1));
    Value after;
    // Looking up a removed member still succeeds and yields null, so the return value alone does
    // not tell whether the member exists.
    ASSERT_TRUE(p->GetVariable(&after, "MainMenu"));
    EXPECT_TRUE(after.IsNull());
}

namespace {
// Advances its movie (once) from inside a call of the movie's.
class AdvancingHandler : public FunctionHandler {
public:
    Movie* movie = nullptr;
    u32 calls = 0;
    void Call(const CallParams&) override {
        // The count goes up before Advance is called. The nested capture reads the same valueOf
        // and comes back here, finds the count at 1 and returns; counting afterwards would recurse
        // without end.
        if (calls++ == 0) movie->Advance(0, 0, true);
    }
};
}  // namespace

TEST_F(KitFixture, ACaptureEnteredAgainFromItsOwnWalkStillPublishesTheWholeList) {
    // A display value's valueOf calls the engine, which advances the movie
    // and so captures again while the first capture walks the list.
    Movie* m = Load(
        "root.addChild(new Shape(10, 10, 0xFF0000));\n"
        "var s = root.addChild(new Shape(10, 10, 0x00FF00));\n"
        "s.x = { valueOf: function () { root.tick(); return 5; } };\n"
        "root.addChild(new Shape(10, 10, 0x0000FF));\n");
    ASSERT_TRUE(m);
    auto* h = new AdvancingHandler();
    h->movie = m;
    Value fn;
    m->CreateFunction(&fn, h);
    // Puts the function on the root, where the script's root.tick() looks for it. This has to
    // happen before the first capture, as that is when valueOf runs.
    ASSERT_TRUE(m->SetVariable("tick", fn));
    auto* keep = new KeepSnapshot();
    Renderer2D r(keep);
    keep->Release();
    m->Advance(0, 0, true);
    // Proves that the walk was really entered again, without which the checks below would show
    // nothing. The exact number is left open, because it depends on how often a capture reads s.x.
    EXPECT_GE(h->calls, 1u);
    ASSERT_TRUE(r.Display(m->GetDisplayHandle()));
    // The nested capture runs when the outer walk has reached the second shape. Checking the
    // first, middle and last items shows that the outer walk neither lost what it had gathered nor
    // gained the nested walk's items.
    ASSERT_EQ(keep->items.size(), 3u);
    EXPECT_EQ(keep->items[0].uColour, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(keep->items[1].fX, 5.0f);
    EXPECT_EQ(keep->items[2].uColour, 0xFF0000FFu);
    h->Release();
}
