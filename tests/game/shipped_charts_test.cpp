// The charts the engine ships: built from data/charts by the chart tool.
#include "game/chart/tempo_map.h"

#include "chart_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace chart_test;

namespace {

// A path that can't be opened gives an empty string, not an error: the failed stream's iterator
// equals the end iterator at once. The ASSERT_FALSE checks on both texts depend on this.
std::string ReadFile(const std::string& path) {
    // Binary mode keeps line endings untranslated; the built chart is compared byte for byte.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ShippedCharts, BuiltFromTheirSourcesAndLoad) {
    const char* charts[][2] = {{"Guitar_3X2", "guitar_3x2"}, {"TouchGuitar", "touchguitar"}, {"Control", "control"}};
    for (const auto& c : charts) {
        SCOPED_TRACE(c[0]);
        const std::string source = ReadFile(std::string(ENGINE_SOURCE_DIR) + "/data/charts/warmup/" + c[0] + ".xmks");
        const std::string built =
            ReadFile(std::string(ENGINE_BINARY_DIR) + "/bundle/tracks/viredarozaz/warmup/" + c[1] + ".xmk");
        ASSERT_FALSE(source.empty());
        ASSERT_FALSE(built.empty()) << "the bundle is built by the engine_data target";
        const std::vector<u8> bytes = Compile(source);
        // Compared while bytes is as the compiler gave it; the fixup below converts its own buffer
        // in place.
        EXPECT_EQ(std::vector<u8>(built.begin(), built.end()), bytes);

        SExactBuffer buf(bytes);
        SXmkHeaderBlock h;
        const SXmkFixupResult r = XmkFixup(buf.data.get(), buf.size, h);
        ASSERT_EQ(r.m_eStatus, EXmkStatus::OK);
        EXPECT_TRUE(r.m_bChecksumMatches);
        // Stops the test before m_pEvents[0] is read from an empty table.
        ASSERT_GT(h.EventCount(), 0u);
        EXPECT_STREQ(h.GetText(h.m_pEvents[0]), "Intro");
        // Starts at 1 so that i - 1 stays in range. Equal starts pass, so events may share a time.
        for (u32 i = 1; i < h.EventCount(); ++i)
            EXPECT_LE(h.m_pEvents[i - 1].m_fStart, h.m_pEvents[i].m_fStart);

        CTempoMap map;
        map.SetTempoTable(h.m_pTempos, h.TempoCount());
        map.SetTimeSignatureTable(h.m_pTimeSignatures, h.TimeSignatureCount());
        EXPECT_FLOAT_EQ(map.TimeToMeasure(16.0f), 9.0f);  // 8 measures of 4/4 at 120 bpm from measure 1
    }
}

}  // namespace
