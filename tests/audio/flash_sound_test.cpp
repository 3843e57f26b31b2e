// The movies' sound calls: a real movie calls "gfxProcessSound" and the
// events, parameters and switches land on the sound object's game object
// or the one the call names, heard on rendered samples.
#include "audio/flash_sound.h"
#include "tests/audio/audio_fixture.h"
#include "tests/flash/kit_fixture.h"

namespace {

using flashtest::KeepLog;
using flashtest::MakeMovie;
using flashtest::MapOpener;

const char* const kBank = R"(
bank FlashSounds
param Bright default=0 min=0 max=100
tone lo freq=440 ms=300 amp=0.5
tone hi freq=880 ms=300 amp=0.5
sound Lo media=lo
sound Hi media=hi
switch Pick group=Size default=Small Small=Lo Large=Hi
event Menu_Select play=Pick
)";

constexpr u32 kOther = 55;  // a game object a movie names itself
constexpr u32 kRate = 48000;

class FlashSound : public AudioFixture {
protected:
    void SetUp() override {
        AudioFixture::SetUp();
        StartAudio({{"flash.bnk", kBank}});
        ASSERT_EQ(Snd::RegisterGameObj(kOther), Snd::RESULT_SUCCESS);
        ASSERT_EQ(Snd::SetSwitch(Snd::HashName("Size"), Snd::HashName("Large"), kOther), Snd::RESULT_SUCCESS);
        m_block.reset(new (std::align_val_t(16)) u8[kBlock]);
        ASSERT_TRUE(FlashKit::InitSystem(m_block.get(), kBlock));
        m_loader = FlashKit::Ptr<FlashKit::Loader>::Adopt(new FlashKit::Loader());
        m_opener = new MapOpener();
        m_log = new KeepLog();
        m_loader->SetFileOpener(m_opener);
        m_loader->SetLog(m_log);
        m_opener->Release();
        m_log->Release();
    }
    void TearDown() override {
        m_movies.clear();
        m_slot.ClearSoundObject();
        m_loader.Reset();
        EXPECT_EQ(FlashKit::GetMemoryCounts().uBytesInUse, 0u) << "player memory left allocated";
        FlashKit::ShutdownSystem();
        AudioFixture::TearDown();
    }

    // A movie whose functions f0, f1, ... each make one call.
    FlashKit::Movie* Load(const std::vector<std::string>& calls, const char* name = "menu.swf") {
        std::string script = "defineClass('scaleform.gfx.Extensions', function Extensions() {});\n";
        for (size_t i = 0; i < calls.size(); ++i)
            script += "root.f" + std::to_string(i) + " = function () { scaleform.gfx.Extensions.gfxProcessSound(" +
                      calls[i] + "); };\n";
        m_opener->files[name] = MakeMovie(script);
        auto def = FlashKit::Ptr<FlashKit::MovieDef>::Adopt(m_loader->CreateMovie(name));
        EXPECT_TRUE(def) << m_loader->GetLastError();
        if (!def) return nullptr;
        FlashKit::Movie* m = def->CreateInstance(FlashKit::MovieDef::MemoryParams(), true);
        EXPECT_TRUE(m);
        if (m) m_movies.push_back(FlashKit::Ptr<FlashKit::Movie>::Adopt(m));
        return m;
    }

    // Runs call i, then gives the frequency heard (0: silence) and lets the
    // sound end.
    f64 Heard(FlashKit::Movie* m, size_t i) {
        EXPECT_TRUE(m->Invoke(("f" + std::to_string(i)).c_str())) << m->GetLastError();
        const std::vector<f32> out = Render(9600);
        Render(kRate / 2);
        return Peak(out) < 0.05f ? 0.0 : Frequency(out, kRate);
    }

    f32 Bright(u32 object) {
        f32 v = -1;
        Snd::GetRTPCValue(Snd::HashName("Bright"), object, v);
        return v;
    }

    static constexpr size_t kBlock = 24u << 20;
    struct AlignedDelete {
        void operator()(u8* p) const { ::operator delete[](p, std::align_val_t(16)); }
    };
    std::unique_ptr<u8[], AlignedDelete> m_block;
    FlashKit::Ptr<FlashKit::Loader> m_loader;
    MapOpener* m_opener = nullptr;
    KeepLog* m_log = nullptr;
    std::vector<FlashKit::Ptr<FlashKit::Movie>> m_movies;
    CFlashSoundSlot m_slot;
};

TEST_F(FlashSound, EventsPlayOnTheSoundObjectOrOnTheGameObjectACallNames) {
    ASSERT_TRUE(m_slot.SetSoundObject(CFlashSoundSlot::kFrontEndObject, true));
    struct Case {
        const char* args;
        f64 hz;  // 440 on object 103 (switch Small), 880 on object 55 (Large), 0 nothing
    };
    const Case cases[] = {
        {"'Menu_Select'", 440},
        {"UInt(0), 'Menu_Select'", 440},
        {"UInt(0), 'Menu_Select', UInt(55)", 880},
        {"UInt(0), 'Menu_Select', UInt(55), 'more'", 440},  // only three arguments name an object
        {"UInt(0), 'Menu_Select', Int(55)", 440},          // not a UInt: the sound object
        {"UInt(3), 'Menu_Select'", 0},
        {"UInt(0), Int(5)", 0},
        {"UInt(0)", 0},
        {"Int(0), 'Menu_Select'", 0},
        {"", 0},
        {"UInt(0), 'No_Such_Event'", 0},
    };
    std::vector<std::string> calls;
    for (const Case& c : cases) calls.push_back(c.args);
    FlashKit::Movie* m = Load(calls);
    ASSERT_TRUE(m);
    ASSERT_TRUE(m_slot.Install(m));
    for (size_t i = 0; i < calls.size(); ++i) {
        const f64 hz = Heard(m, i);
        if (cases[i].hz == 0) {
            EXPECT_EQ(hz, 0.0) << cases[i].args;
        }
        else EXPECT_NEAR(hz, cases[i].hz, 15.0) << cases[i].args;
    }
    // The kit's answer is kept as it came: 0 for the unknown event.
    EXPECT_EQ(m_slot.GetSoundObject()->GetLastPlayingId(), 0u);
    EXPECT_TRUE(m->Invoke("f0"));
    EXPECT_NE(m_slot.GetSoundObject()->GetLastPlayingId(), 0u);
}

TEST_F(FlashSound, ParametersAndSwitchesGoToTheSoundObjectUnlessAFourthArgumentNamesAnObject) {
    ASSERT_TRUE(m_slot.SetSoundObject(CFlashSoundSlot::kFrontEndObject, true));
    FlashKit::Movie* m = Load({"UInt(1), 'Bright', 40", "UInt(1), 'Bright', 60, UInt(55)", "UInt(1), 'Bright'",
                               "UInt(1), 'Bright', 'loud'", "UInt(1), Int(1), 10", "UInt(1), 'Bright', 70.5, 'x'",
                               "UInt(2), 'Size', 'Large'", "UInt(2), 'Size', 'Small', UInt(55)", "UInt(2), 'Size'",
                               "UInt(2), 'Size', UInt(1)", "'Menu_Select'", "UInt(0), 'Menu_Select', UInt(55)"});
    ASSERT_TRUE(m);
    ASSERT_TRUE(m_slot.Install(m));
    auto run = [&](size_t i) { ASSERT_TRUE(m->Invoke(("f" + std::to_string(i)).c_str())) << m->GetLastError(); };
    run(0);
    EXPECT_EQ(Bright(103), 40.0f);
    EXPECT_EQ(Bright(kOther), 0.0f);
    run(1);
    EXPECT_EQ(Bright(kOther), 60.0f);
    EXPECT_EQ(Bright(103), 40.0f);
    for (size_t i : {2u, 3u, 4u}) run(i);  // too few arguments, or not a name or a number
    EXPECT_EQ(Bright(103), 40.0f);
    EXPECT_EQ(Bright(kOther), 60.0f);
    run(5);  // a fourth argument that is no UInt: the sound object
    EXPECT_EQ(Bright(103), 70.5f);

    // The switches swap which tone each object plays.
    run(6);
    run(7);
    run(8);  // no state
    run(9);  // a state that is not a name
    EXPECT_NEAR(Heard(m, 10), 880.0, 15.0);
    EXPECT_NEAR(Heard(m, 11), 440.0, 15.0);
}

TEST_F(FlashSound, MoviesKeepTheSoundObjectTheyWereGivenUntilTheyGo) {
    // Not registered by anybody else: the object registers its game object.
    ASSERT_TRUE(m_slot.SetSoundObject(77, false));
    EXPECT_TRUE(Snd::IsGameObjRegistered(77));
    ASSERT_EQ(Snd::SetSwitch(Snd::HashName("Size"), Snd::HashName("Large"), 77), Snd::RESULT_SUCCESS);
    FlashKit::Movie* first = Load({"'Menu_Select'"}, "first.swf");
    ASSERT_TRUE(first);
    ASSERT_TRUE(m_slot.Install(first));

    // A replacement reaches only the movies installed after it.
    ASSERT_TRUE(m_slot.SetSoundObject(CFlashSoundSlot::kFrontEndObject, true));
    FlashKit::Movie* second = Load({"'Menu_Select'"}, "second.swf");
    ASSERT_TRUE(second);
    ASSERT_TRUE(m_slot.Install(second));
    EXPECT_NEAR(Heard(first, 0), 880.0, 15.0);
    EXPECT_NEAR(Heard(second, 0), 440.0, 15.0);
    EXPECT_TRUE(Snd::IsGameObjRegistered(77));

    // The manager's reference goes; the first movie still holds its object.
    m_slot.ClearSoundObject();
    EXPECT_EQ(m_slot.GetSoundObject(), nullptr);
    EXPECT_FALSE(m_slot.Install(second));
    EXPECT_NEAR(Heard(second, 0), 440.0, 15.0);
    EXPECT_TRUE(Snd::IsGameObjRegistered(77));

    // Unloading sets the function to null: the call reaches nothing.
    ASSERT_TRUE(CFlashSoundSlot::Uninstall(first));
    EXPECT_FALSE(first->Invoke("f0"));
    EXPECT_EQ(Peak(Render(9600)), 0.0f);
    first->ForceCollectGarbage();
    m_movies.erase(m_movies.begin());
    // The last handler went with the movie: the object unregistered its game
    // object, and an externally registered one leaves its object alone.
    EXPECT_FALSE(Snd::IsGameObjRegistered(77));
    m_movies.clear();
    EXPECT_TRUE(Snd::IsGameObjRegistered(CFlashSoundSlot::kFrontEndObject));
}

TEST_F(FlashSound, AMovieWithoutTheExtensionsClassGetsNoFunction) {
    ASSERT_TRUE(m_slot.SetSoundObject(CFlashSoundSlot::kFrontEndObject, true));
    m_opener->files["bare.swf"] = MakeMovie("root.x = 1;");
    auto def = FlashKit::Ptr<FlashKit::MovieDef>::Adopt(m_loader->CreateMovie("bare.swf"));
    ASSERT_TRUE(def);
    FlashKit::Movie* m = def->CreateInstance(FlashKit::MovieDef::MemoryParams(), true);
    ASSERT_TRUE(m);
    m_movies.push_back(FlashKit::Ptr<FlashKit::Movie>::Adopt(m));
    EXPECT_FALSE(m_slot.Install(m));
    EXPECT_FALSE(m_slot.Install(nullptr));
}

}  // namespace
