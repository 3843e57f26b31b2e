/*
 * Runs movies from script text held in memory, with no files on disk. Load packs the script into
 * movie bytes, stores them in the opener's map under a name, and has the loader open that name and
 * create an instance. The fixture owns the instances and the player's memory block, while the
 * loader keeps the opener and log alive. Teardown releases them in turn and then checks that the
 * player has no memory in use.
 */
#pragma once
// The movie player started on a small block, a loader whose files are
// movies the test writes, and a log that keeps what it is told.
#include "platform/flash/flash_kit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace flashtest {

// Lays out a movie as header, font string pairs, then script. The header carries the font count
// and script size, so both must match what is appended. The frame rate is stored times 256: 30
// becomes 7680.
inline std::vector<u8> MakeMovie(const std::string& script, u32 w = 1280, u32 h = 720, u32 fps = 30,
                                 const std::vector<std::pair<std::string, std::string>>& fonts = {}) {
    FlashKit::MovieHeader hd;
    hd.uVersion = FlashKit::MovieHeader::kVersion;
    hd.uFontCount = u16(fonts.size());
    hd.uStageWidth = w;
    hd.uStageHeight = h;
    hd.uFrameRate256 = fps * 256;
    hd.uScriptSize = u32(script.size());
    std::vector<u8> out(FlashKit::MovieHeader::kSize);
    FlashKit::WriteMovieHeader(hd, out.data());
    for (const auto& f : fonts)
        for (const std::string* s : {&f.first, &f.second}) {
            // The length prefix is a single byte, so each font string must be at most 255 bytes
            // long.
            out.push_back(u8(s->size()));
            out.insert(out.end(), s->begin(), s->end());
        }
    out.insert(out.end(), script.begin(), script.end());
    return out;
}

class MapOpener : public FlashKit::FileOpener {
public:
    std::map<std::string, std::vector<u8>> files;
    std::vector<std::string> opened;
    FlashKit::File* OpenFile(const char* url) override {
        // Noted before the lookup, so requests for unknown names are recorded too.
        opened.push_back(url);
        auto it = files.find(url);
        if (it == files.end()) return nullptr;
        return new FlashKit::MemoryFile(url, it->second.data(), i32(it->second.size()));
    }
};

class KeepLog : public FlashKit::Log {
public:
    std::vector<std::string> lines;
    void LogMessage(EKind, const char* text) override { lines.push_back(text); }
    bool Has(const std::string& part) const {
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

class KitFixture : public ::testing::Test {
protected:
    static constexpr size_t kBlock = 24u << 20;
    void SetUp() override {
        m_block.reset(new (std::align_val_t(16)) u8[kBlock]);
        ASSERT_TRUE(FlashKit::InitSystem(m_block.get(), kBlock));
        m_loader = FlashKit::Ptr<FlashKit::Loader>::Adopt(new FlashKit::Loader());
        m_opener = new MapOpener();
        m_log = new KeepLog();
        m_loader->SetFileOpener(m_opener);
        m_loader->SetLog(m_log);
        // The loader's references keep both objects alive, so the raw members stay usable until
        // the loader is reset.
        m_opener->Release();
        m_log->Release();
    }
    void TearDown() override {
        // Movies and loader must be gone before the count is read, or their memory would show as a
        // leak.
        m_movies.clear();
        m_loader.Reset();
        const FlashKit::SMemoryCounts c = FlashKit::GetMemoryCounts();
        EXPECT_EQ(c.uBytesInUse, 0u) << "player memory left allocated";
        FlashKit::ShutdownSystem();
    }

    // Loads the script as a movie named name; fails the test on error.
    FlashKit::Movie* Load(const std::string& script, const char* name = "test.swf", u32 w = 1280, u32 h = 720,
                          u32 fps = 30) {
        m_opener->files[name] = MakeMovie(script, w, h, fps);
        FlashKit::Ptr<FlashKit::MovieDef> def = FlashKit::Ptr<FlashKit::MovieDef>::Adopt(m_loader->CreateMovie(name));
        EXPECT_TRUE(def) << m_loader->GetLastError();
        if (!def) return nullptr;
        FlashKit::Movie* m = def->CreateInstance(FlashKit::MovieDef::MemoryParams(), true);
        EXPECT_TRUE(m) << m_loader->GetLastError();
        if (!m) return nullptr;
        // The fixture holds the reference; the returned pointer is borrowed and lasts until
        // TearDown clears the list.
        m_movies.push_back(FlashKit::Ptr<FlashKit::Movie>::Adopt(m));
        return m;
    }

    // The block comes from aligned array new, which must be paired with the aligned form of
    // delete.
    struct AlignedDelete {
        void operator()(u8* p) const { ::operator delete[](p, std::align_val_t(16)); }
    };
    std::unique_ptr<u8[], AlignedDelete> m_block;
    FlashKit::Ptr<FlashKit::Loader> m_loader;
    MapOpener* m_opener = nullptr;
    KeepLog* m_log = nullptr;
    std::vector<FlashKit::Ptr<FlashKit::Movie>> m_movies;
};

}  // namespace flashtest
