#pragma once
// One game UI read from a definition text, with one movie of it loaded
// through the real Flash kit: the elements the definition declares bind to
// the movie's objects as the game binds them. The movie's objects write
// down the calls they get (tests/menus/movie_calls.h).
#include "tests/flash/kit_fixture.h"
#include "tests/menus/movie_calls.h"
#include "ui/flash/data_binders.h"
#include "ui/frontend/game_ui.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class CGameUIElementMovie {
public:
    static constexpr size_t kBlock = 16u << 20;

    // A definition of one movie named movieName (file "Flash/<movieName>.swf")
    // holding the element XML given.
    static std::string Definition(const std::string& movieName, const std::string& elements) {
        return "<GameUI><Class Type=\"CGameUI\"><Property Name=\"Scaleform Movies\"><Value>"
               "<Class Type=\"CGameUIMovie\"><Property Name=\"Name\">" +
               movieName + "</Property><Property Name=\"Filename\">Flash/" + movieName +
               ".swf</Property><Property Name=\"UI Elements\">" + elements +
               "</Property></Class></Value></Property></Class></GameUI>";
    }

    void Start(const std::string& movieName, const std::string& script, const std::string& definition) {
        m_name = movieName;
        m_block.reset(new (std::align_val_t(16)) u8[kBlock]);
        ASSERT_TRUE(FlashKit::InitSystem(m_block.get(), kBlock));
        m_started = true;
        m_loader = FlashKit::Ptr<FlashKit::Loader>::Adopt(new FlashKit::Loader());
        m_opener = new flashtest::MapOpener();
        m_loader->SetFileOpener(m_opener);
        m_opener->Release();
        m_opener->files["Flash/" + movieName + ".swf"] = flashtest::MakeMovie(script);
        CScaleformManager::SetLoader(m_loader.Get());
        ui.reset(CGameUI::LoadFromBytes(definition.data(), u32(definition.size()), "GameUI.xml"));
        ASSERT_TRUE(ui);
        ASSERT_NO_FATAL_FAILURE(Load());
    }
    void Load() {
        ui->LoadMovie(m_name.c_str());
        u32 id = 0;
        ASSERT_TRUE(ui->GetMovieId(m_name.c_str(), &id));
        movie = CScaleformManager::FindMovie(id);
        ASSERT_TRUE(movie);
    }
    void Unload() {
        ui->UnloadMovie(m_name.c_str());
        movie = nullptr;
    }
    void Stop() {
        if (!m_started) return;
        m_started = false;
        if (ui) ui->UnloadMovie(m_name.c_str());
        ui.reset();
        CScaleformManager::SetLoader(nullptr);
        m_loader.Reset();
        EXPECT_EQ(FlashKit::GetMemoryCounts().uBytesInUse, 0u) << "player memory left allocated";
        FlashKit::ShutdownSystem();
    }
    ~CGameUIElementMovie() { Stop(); }

    template <class T>
    T* Element(const char* name) {
        return static_cast<T*>(ui->FindElement(m_name.c_str(), name));
    }
    // The calls written since the last read.
    std::vector<std::string> Calls() {
        if (!movie) return {};
        std::vector<std::string> out = MovieCallLog::Read(movie);
        MovieCallLog::Clear(movie);
        return out;
    }

    std::unique_ptr<CGameUI> ui;
    FlashKit::Movie* movie = nullptr;

private:
    struct AlignedDelete {
        void operator()(u8* p) const { ::operator delete[](p, std::align_val_t(16)); }
    };
    std::string m_name;
    bool m_started = false;
    std::unique_ptr<u8[], AlignedDelete> m_block;
    FlashKit::Ptr<FlashKit::Loader> m_loader;
    flashtest::MapOpener* m_opener = nullptr;
};
