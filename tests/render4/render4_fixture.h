/*
 * Gives a test a temporary folder whose files the engine can open by asset name, and turns a
 * captured frame into pixels addressed by x and y. WriteScratch calls Scratch, which makes and
 * mounts the folder on first use, so no set-up call is needed and a test that writes nothing
 * creates nothing. The folder's name joins the process id and the test's name, which keeps
 * processes running side by side apart.
 */
#pragma once
// The render system fixture with a scratch folder mounted before the bundle
// for files a test makes, and helpers that read pixels of a saved frame.
#include "tests/render2/render_fixture.h"

#include <filesystem>
#include <fstream>

class Render4Fixture : public RenderFixture {
protected:
    void TearDown() override {
        RenderFixture::TearDown();
        // Deleted after the base fixture has shut down, so the files stay in place until then.
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir);
    }
    // The scratch folder, mounted once.
    const std::string& Scratch() {
        if (m_dir.empty()) {
            m_dir = std::string(::testing::TempDir()) + "/render4_" + std::to_string(getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name();
            std::filesystem::create_directories(m_dir);
            SNativeFilesystemDesc desc;
            desc.tBasePath.Assign(m_dir.c_str());
            CNativeFilesystem::Create(m_fsm.get(), "/", desc, 50, nullptr);
        }
        return m_dir;
    }
    void WriteScratch(const std::string& name, const std::vector<u8>& bytes) {
        const std::string path = Scratch() + "/" + name;
        // An output stream creates no folders, so "art/red.img" needs "art" made first.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    static std::vector<u8> ReadBundle(const char* name) {
        std::ifstream in(std::string(ENGINE_BINARY_DIR) + "/bundle/" + name, std::ios::binary);
        return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    struct SFrame {
        u32 w = 0, h = 0;
        std::vector<u8> rgba;
        // Rows are stored one after another, four bytes to a pixel: in a frame 256 wide, (2, 1)
        // starts at byte (256 + 2) * 4 = 1032. The caller keeps x and y inside the frame.
        const u8* At(u32 x, u32 y) const { return &rgba[(size_t(y) * w + x) * 4]; }
    };
    SFrame Capture(const char* name) {
        SFrame f;
        EXPECT_TRUE(CaptureFrame(name, f.w, f.h, f.rgba));
        if (f.rgba.size() < size_t(f.w) * f.h * 4) f.rgba.assign(size_t(256) * 256 * 4, 0), f.w = f.h = 256;
        return f;
    }

    std::string m_dir;
};
