// The engine's main job draws its scene layer every frame: a frame saved
// from a headless run shows the game's scene.
#include "tests/app/run_engine.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs the engine headless on its own copy of the bundle, has it save a frame as a PNG, and checks
// the top-left pixel against the scene's background colour. The fixture gives the test a fresh
// temporary directory, and the saved file is decoded there into packed RGBA bytes.
struct SImage {
    u_int32_t width = 0, height = 0;
    std::vector<unsigned char> rgba;
    // Four bytes per pixel, no row padding: at width 10, pixel (3, 2) starts at byte (2 * 10 + 3)
    // * 4 = 92. Coordinates are not range-checked.
    const unsigned char* At(u_int32_t x, u_int32_t y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

bool ReadPng(const std::string& path, SImage& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Must precede PNG_IMAGE_SIZE, which sizes the buffer from this format.
    image.format = PNG_FORMAT_RGBA;
    out.width = image.width;
    out.height = image.height;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

class FrameCaptureRun : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X's in place.
        char dir[] = "/tmp/engine_frame_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        root = dir;
        bundle = root + "/bundle";
        documents = root + "/documents";
        ASSERT_EQ(mkdir(bundle.c_str(), 0755), 0);
        // The "/." copies the contents into the directory just made instead of nesting another
        // bundle inside it.
        ASSERT_EQ(std::system(("cp -r '" + std::string(ENGINE_BINARY_DIR) + "/bundle/.' '" + bundle + "'").c_str()), 0);
    }
    void TearDown() override { std::system(("rm -rf '" + root + "'").c_str()); }
    std::string root, bundle, documents;
};

TEST_F(FrameCaptureRun, ASavedFrameShowsTheGameScene) {
    const std::string png = root + "/frame.png";
    const SRun run = RunEngine({"--headless", "--bundle", bundle, "--documents", documents, "--frames", "20"},
                               {{"ENGINE_FRAME_PNG", png}, {"ENGINE_FRAME_PNG_AT", "10"}});
    ASSERT_EQ(run.status, 0) << run.err;
    SImage image;
    ASSERT_TRUE(ReadPng(png, image)) << run.err;
    // An empty image would leave At(0, 0) nothing to point to.
    ASSERT_GT(image.width, 0u);
    ASSERT_GT(image.height, 0u);
    // The scene layer cleared the main screen to its background.
    const unsigned char* corner = image.At(0, 0);
    EXPECT_EQ(corner[0], 0);
    EXPECT_EQ(corner[1], 0);
    EXPECT_NEAR(corner[2], 64, 1);
    EXPECT_EQ(corner[3], 255);
}

}  // namespace
