// The shipped guitar charts as the highway draws them and the play rules
// judge them: every gem is struck on a button of the lane it is drawn in,
// in the row its kind shows, and at Easy on a button a local player can
// hold.
#include "game/chart/xmk_file.h"
#include "game/rules/guitar/gem_stream.h"
#include "game/track/track_events.h"
#include "hud/highway/custom_guitar_highway_view.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using K = GemKinds::EKind;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ShippedGuitarCharts, EveryGemIsJudgedOnTheLaneAndRowItIsDrawnIn) {
    // With beginner flipping, a local player's buttons fold onto the first
    // row at Easy, so an Easy gem on the second row could never be held.
    const bool easyFolds = ReadAll(std::string(ENGINE_SOURCE_DIR) + "/data/bundle/configs/config_guitar.xml")
                               .find("<AllowBeginnerButtonFlipping>1</AllowBeginnerButtonFlipping>") != std::string::npos;
    for (const char* song : {"warmup", "encore"}) {
        const std::string path = std::string(ENGINE_BINARY_DIR) + "/bundle/tracks/viredarozaz/" + song + "/guitar_3x2.xmk";
        const std::string text = ReadAll(path);
        std::vector<u8> bytes(text.begin(), text.end());
        SXmkHeaderBlock header;
        ASSERT_EQ(XmkFixup(bytes.data(), bytes.size(), header).m_eStatus, EXmkStatus::OK) << path;
        u32 gems = 0, secondRow = 0;
        for (u32 i = 0; i < header.EventCount(); ++i) {
            const SXmkEvent& e = header.m_pEvents[i];
            const u32 id = e.m_uDescriptor & 0x7FFu;
            if (GuitarQueueOf(id) != i32(CTrackEventQueues::kGems)) continue;
            GemRecord g;
            g.m_uFlags = e.m_uDescriptor;
            const i32 button = GemTypes::LaneOf(g, 0, false);
            const i32 drawn = GemKinds::NoteLaneOf(g);
            const u32 kind = GemKinds::KindOf(id, 0, 0, false);
            ASSERT_TRUE(button >= 0 && button < 6) << song << " gem " << id << " at " << e.m_fStart << " is off the 3x2";
            EXPECT_EQ(button % 3, drawn) << song << " gem " << id << " at " << e.m_fStart;
            EXPECT_EQ(button >= 3, kind == K::kDown) << song << " gem " << id << " at " << e.m_fStart;
            if (easyFolds && GemTypes::DifficultyOf(g) == 1) {
                EXPECT_LT(button, 3) << song << " Easy gem " << id << " at " << e.m_fStart;
            }
            ++gems;
            secondRow += button >= 3;
        }
        EXPECT_GT(gems, 0u) << song;
        EXPECT_GT(secondRow, 0u) << song << ": the charts play both rows";
    }
}

}  // namespace
