// Chart buffers and decoded images come from the heaps they are given.
#include "chart_files_fixture.h"
#include "chart_fixture.h"
#include "core/memory/heap.h"
#include "game/chart/buffered_file_reader.h"
#include "game/chart/png_image.h"
#include "png_fixture.h"

#include <gtest/gtest.h>

using namespace chart_test;
using namespace png_test;

namespace {

using NamedHeaps = ChartFiles;

TEST_F(NamedHeaps, ChartBufferComesFromTheChartHeap) {
    CHeap heap(static_cast<IAllocPool*>(nullptr), 1 << 20, "XMK");
    const std::string path = Write("heap.xmk", Compile(kSampleSource));
    Pointer<CXMKFileResource> chart = CXMKFileResource::Load(path.c_str(), &heap);
    ASSERT_TRUE(chart);
    EXPECT_TRUE(heap.Owns(chart->GetBuffer()));
    // The finished chart leaves exactly one block here, its buffer, so a helper block the load
    // took from this heap and did not return would show as a second one.
    EXPECT_EQ(heap.GetLiveAllocations(), 1u);
    chart->ReleaseBuffer();
    EXPECT_EQ(heap.GetLiveAllocations(), 0u);

    // A refused chart gives its buffer back.
    std::vector<u8> bytes = Compile(kSampleSource);
    // Patched after compiling, so the file keeps its size and differs from the chart that loaded
    // above in this word alone.
    PatchBE32(bytes, 20, 9);
    const std::string bad = Write("bad.xmk", bytes);
    EXPECT_FALSE(CXMKFileResource::Load(bad.c_str(), &heap));
    EXPECT_EQ(heap.GetLiveAllocations(), 0u);
}

TEST_F(NamedHeaps, ImageAndReaderBlocksComeFromTheDecodeHeap) {
    SPngSpec s;
    s.width = 300; s.height = 300; s.colourType = PNG_COLOR_TYPE_GRAY; s.bitDepth = 8;
    s.rows.assign(300, std::vector<u8>(300, 9));
    const std::string path = Write("grey.png", WritePng(s));
    {
        // Two heaps keep the lifetimes apart: scratch blocks end with the decode, while the pixels
        // stay until Free.
        CHeap scratch(static_cast<IAllocPool*>(nullptr), 1 << 20, "Temp (Hi)");
        CHeap pixels(static_cast<IAllocPool*>(nullptr), 1 << 20, "Pixels");
        CImageRGBA8 image;
        ASSERT_EQ(image.DecodeFile(path.c_str(), &scratch, &pixels), EPngStatus::OK);
        EXPECT_TRUE(pixels.Owns(image.GetPixels()));
        EXPECT_EQ(pixels.GetLiveAllocations(), 1u);
        EXPECT_EQ(scratch.GetLiveAllocations(), 0u);  // reader block and row table already gone
        // The live count is back at zero, so only the peak still proves that the reader's block
        // came from this heap.
        EXPECT_GT(scratch.GetPeakUsedBytes(), size_t(CBufferedFileReader::kBlockSize));
        image.Free();
        EXPECT_EQ(pixels.GetLiveAllocations(), 0u);
    }
    {
        // Room for the reader's block but not for 300 x 300 x 4 pixels.
        CHeap heap(static_cast<IAllocPool*>(nullptr), 512 << 10, "Temp (Hi)");
        // The pixels take 360,000 bytes of the heap's 524,288 and would fit alone; they fail
        // because the scratch blocks share the heap with them.
        CImageRGBA8 image;
        EXPECT_EQ(image.DecodeFile(path.c_str(), &heap, &heap), EPngStatus::OUT_OF_MEMORY);
        EXPECT_TRUE(image.IsEmpty());
        EXPECT_EQ(heap.GetLiveAllocations(), 0u);
    }
}

}  // namespace
