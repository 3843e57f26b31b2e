/*
 * Checks a buffered reader's seeking, filling and failure paths against a known 600,000-byte
 * pattern. The same bytes are reachable as a plain file and through a worker filesystem mounted at
 * /async, which also counts the reads it is given. Tests seek first, then ask Ensure for a number
 * of bytes and look at the cursor, or let Read copy them out. Ensure's false means "not yet" when
 * it does not block and "can't be had" when it does.
 */
#include "game/chart/buffered_file_reader.h"

#include "chart_files_fixture.h"
#include "short_file_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

std::vector<u8> Pattern(size_t n) {
    std::vector<u8> v(n);
    // The first term runs through all 256 byte values, and the second changes it every 512 bytes,
    // so data from a neighbouring block shows up: byte 0 is 0, byte 512 is 1.
    for (size_t i = 0; i < n; ++i) v[i] = u8((i * 131) ^ (i >> 9));
    return v;
}

class BufferedReader : public ChartFiles {
protected:
    void SetUp() override {
        ChartFiles::SetUp();
        m_bytes = Pattern(600000);
        m_path = Write("data.bin", m_bytes);
        m_worker = Pointer<IFilesystem>(new CWorkerFilesystem(m_bytes, m_bytes.size()));
        ASSERT_EQ(m_fsm.Mount("/async", m_worker.Get(), 99, nullptr), 0u);
    }
    CWorkerFilesystem* Worker() { return static_cast<CWorkerFilesystem*>(m_worker.Get()); }

    std::vector<u8> m_bytes;
    std::string m_path;
    Pointer<IFilesystem> m_worker;
};

TEST_F(BufferedReader, SeekAlignsTheRefillAndPlacesTheCursor) {
    CBufferedFileReader reader(m_path.c_str(), nullptr);
    reader.Seek(300, true);
    // Refills start on a multiple of 256: 300 rounds down to 256, and the cursor makes up the
    // other 44.
    EXPECT_EQ(reader.GetBufferOffset(), 256u);
    EXPECT_EQ(reader.GetCursorOffset(), 44u);
    EXPECT_EQ(reader.GetPosition(), 300u);
    ASSERT_TRUE(reader.Ensure(4, true, true));
    EXPECT_EQ(std::vector<u8>(reader.GetCursor(), reader.GetCursor() + 4),
              std::vector<u8>(m_bytes.begin() + 300, m_bytes.begin() + 304));
}

TEST_F(BufferedReader, SeekingPastTheEndStopsAtTheEnd) {
    CBufferedFileReader reader(m_path.c_str(), nullptr);
    reader.Seek(0, true);
    // Going too far is not an error: the position is held at the file's size, where only a request
    // for 0 bytes can be met.
    EXPECT_TRUE(reader.SeekTo(m_bytes.size() + 100, true));
    EXPECT_EQ(reader.GetPosition(), m_bytes.size());
    EXPECT_FALSE(reader.Ensure(1, true, true));
    EXPECT_TRUE(reader.Ensure(0, true, true));
}

TEST_F(BufferedReader, SequentialReadsGiveTheFile) {
    for (const char* path : {m_path.c_str(), "/async/data.bin"}) {
        SCOPED_TRACE(path);
        CBufferedFileReader reader(path, nullptr);
        reader.Seek(0, true);
        std::vector<u8> got;
        const size_t pieces[] = {1, 7, 4096, 65536, 70000, 13, 65535, 2, 200000};
        size_t at = 0, k = 0;
        while (at < m_bytes.size()) {
            // The nine sizes add up to 405,190, so the list starts over, and the last piece is cut
            // from 65,535 to the 55,157 bytes left.
            const size_t n = std::min(pieces[k++ % 9], m_bytes.size() - at);
            std::vector<u8> piece(n);
            ASSERT_TRUE(reader.Read(piece.data(), n)) << "at " << at;
            got.insert(got.end(), piece.begin(), piece.end());
            at += n;
        }
        EXPECT_EQ(got, m_bytes);
        u8 extra;
        EXPECT_FALSE(reader.Read(&extra, 1));
    }
}

TEST_F(BufferedReader, MovesInsideBufferedDataWithoutReading) {
    CBufferedFileReader reader("/async/data.bin", nullptr);
    reader.Seek(1000, true);
    // Fills from 768, the aligned start, to at least 61,000, so both positions visited next are
    // already in memory.
    ASSERT_TRUE(reader.Ensure(60000, true, true));
    const u32 reads = Worker()->ReadsIssued();
    ASSERT_TRUE(reader.SeekTo(5000, true));
    ASSERT_TRUE(reader.Ensure(16, true, true));
    EXPECT_EQ(reader.GetCursor()[0], m_bytes[5000]);
    ASSERT_TRUE(reader.SeekTo(1000, true));
    EXPECT_EQ(reader.GetCursor()[0], m_bytes[1000]);
    EXPECT_EQ(Worker()->ReadsIssued(), reads);  // no read went back to the file
    // Far away: a new run of reads from the aligned position.
    ASSERT_TRUE(reader.SeekTo(400123, true));
    // 400,123 rounds down to 399,872, with the cursor 251 bytes in.
    EXPECT_EQ(reader.GetBufferOffset(), 400123u & ~255u);
    ASSERT_TRUE(reader.Ensure(8, true, true));
    EXPECT_EQ(reader.GetCursor()[0], m_bytes[400123]);
}

TEST_F(BufferedReader, WorksWithoutBlocking) {
    CBufferedFileReader reader("/async/data.bin", nullptr);
    reader.Seek(70000, false);  // may be remembered until the size is known
    // The deadline turns a reader that never becomes ready into a failed test instead of a hang.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool ready = false;
    while (!ready && std::chrono::steady_clock::now() < give_up) {
        ready = reader.Ensure(1000, false, true);
        if (!ready) std::this_thread::yield();
    }
    ASSERT_TRUE(ready);
    EXPECT_EQ(reader.GetPosition(), 70000u);
    EXPECT_EQ(std::vector<u8>(reader.GetCursor(), reader.GetCursor() + 1000),
              std::vector<u8>(m_bytes.begin() + 70000, m_bytes.begin() + 71000));
}

TEST_F(BufferedReader, MissingAndShortFiles) {
    CBufferedFileReader missing("/no_such_file.bin", nullptr);
    missing.Seek(0, true);
    EXPECT_FALSE(missing.Ensure(1, true, true));
    EXPECT_FALSE(missing.IsOpen());

    // The file says it is 1,000 bytes longer than it is.
    Pointer<IFilesystem> liar(new CWorkerFilesystem(m_bytes, m_bytes.size() + 1000));
    ASSERT_EQ(m_fsm.Mount("/liar", liar.Get(), 99, nullptr), 0u);
    CBufferedFileReader reader("/liar/data.bin", nullptr);
    // Ten real bytes are left here though the reported size promises 1,010. Asking for the
    // eleventh must fail, not wait for it.
    reader.Seek(m_bytes.size() - 10, true);
    EXPECT_TRUE(reader.Ensure(10, true, true));
    EXPECT_FALSE(reader.Ensure(11, true, true));
}

TEST_F(BufferedReader, CloseStopsReading) {
    CBufferedFileReader reader("/async/data.bin", nullptr);
    reader.Seek(0, true);
    reader.Close(true);
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_FALSE(reader.Ensure(1, true, true));
}

}  // namespace
