/*
 * Builds raw guitar reports, hands them to GuitarStatus::ReceiveReport and checks what the
 * readers, the stored button word, the strum counter and the disconnection event make of them.
 * Storing and attaching are independent: a report is accepted for a slot that is not attached, but
 * the state and fret readers pass its contents on only after SetConnected has marked the slot.
 * Slots 0 and 1 exist; -1 and 2 are refused. The records are static and outlive a single test.
 */
#include "core/event/event_manager.h"
#include "input/guitar_status.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {
// The button word goes in low byte first, so 0x4000 becomes r[0] = 0x00 and r[1] = 0x40. Tilt sits
// in byte 19, which is why 20 bytes is the shortest complete report. Bytes not set here stay 0.
std::vector<u8> MakeReport(u16 buttons, u8 hat, u8 extra, u8 strum, u8 whammy, u8 tilt) {
    std::vector<u8> r(20, 0);
    r[0] = u8(buttons);
    r[1] = u8(buttons >> 8);
    r[2] = hat;
    r[3] = extra;
    r[4] = strum;
    r[5] = 0xEE;  // never read
    r[6] = whammy;
    r[19] = tilt;
    return r;
}

// Clears the shared records on both sides of a test, because an attached flag or a held strum left
// behind would change what the next one reads.
class GuitarReportTest : public ::testing::Test {
protected:
    void SetUp() override { GuitarStatus::ResetAll(); }
    void TearDown() override { GuitarStatus::ResetAll(); }
};
}  // namespace

TEST_F(GuitarReportTest, UnpacksEveryFieldByTheTable) {
    struct {
        const char* what;
        u16 buttons;
        // Zero is not neutral for two of these: hat 0 means up and strum 0x00 is a strum. Rows
        // that test something else therefore pass hat 8 and strum 0x80.
        u8 hat, extra, strum, whammy, tilt;
        // In order: frets, buttons, direction pad, strum, whammy, tilt. In the strum value, 4
        // marks a strum of either kind, 1 comes from word bit 14 and 2 from bit 15; bit 14
        // together with byte 0xFF, which counts as bit 15, gives 4 + 1 + 2 = 7. Whammy is doubled
        // and cut to 8 bits: 0x7F gives 0xFE, but 0x80 gives 0x100 and so 0.
        SGuitarState expected;
    } cases[] = {
        {"fret bit 0", 0x0001, 8, 0, 0x80, 0, 0, {0x01, 0, 0, 0, 0, 0}},
        {"fret bit 1", 0x0002, 8, 0, 0x80, 0, 0, {0x08, 0, 0, 0, 0, 0}},
        {"fret bit 2", 0x0004, 8, 0, 0x80, 0, 0, {0x10, 0, 0, 0, 0, 0}},
        {"fret bit 3", 0x0008, 8, 0, 0x80, 0, 0, {0x20, 0, 0, 0, 0, 0}},
        {"fret bit 4", 0x0010, 8, 0, 0x80, 0, 0, {0x02, 0, 0, 0, 0, 0}},
        {"fret bit 5", 0x0020, 8, 0, 0x80, 0, 0, {0x04, 0, 0, 0, 0, 0}},
        {"hat up", 0, 0, 0, 0x80, 0, 0, {0, 0, 0x01, 0, 0, 0}},
        {"hat up-right", 0, 1, 0, 0x80, 0, 0, {0, 0, 0x09, 0, 0, 0}},
        {"hat right", 0, 2, 0, 0x80, 0, 0, {0, 0, 0x08, 0, 0, 0}},
        {"hat down-right", 0, 3, 0, 0x80, 0, 0, {0, 0, 0x0A, 0, 0, 0}},
        {"hat down", 0, 4, 0, 0x80, 0, 0, {0, 0, 0x02, 0, 0, 0}},
        {"hat down-left", 0, 5, 0, 0x80, 0, 0, {0, 0, 0x06, 0, 0, 0}},
        {"hat left", 0, 6, 0, 0x80, 0, 0, {0, 0, 0x04, 0, 0, 0}},
        {"hat up-left", 0, 7, 0, 0x80, 0, 0, {0, 0, 0x05, 0, 0, 0}},
        {"hat 8 centred", 0, 8, 0, 0x80, 0, 0, {0, 0, 0, 0, 0, 0}},
        {"hat 15 centred", 0, 15, 0, 0x80, 0, 0, {0, 0, 0, 0, 0, 0}},
        {"hat 255 centred", 0, 255, 0, 0x80, 0, 0, {0, 0, 0, 0, 0, 0}},
        {"dpad buttons", 0x0F00, 8, 0, 0x80, 0, 0, {0, 0, 0xF0, 0, 0, 0}},
        {"extra buttons", 0, 8, 0xFF, 0x80, 0, 0, {0, 0x1F, 0, 0, 0, 0}},
        {"strum 0x00", 0, 8, 0, 0x00, 0, 0, {0, 0, 0, 5, 0, 0}},
        {"strum 0xFF", 0, 8, 0, 0xFF, 0, 0, {0, 0, 0, 6, 0, 0}},
        {"strum at rest", 0, 8, 0, 0x80, 0, 0, {0, 0, 0, 0, 0, 0}},
        {"device bit 14", 0x4000, 8, 0, 0x80, 0, 0, {0, 0, 0, 5, 0, 0}},
        {"device bit 15", 0x8000, 8, 0, 0x01, 0, 0, {0, 0, 0, 6, 0, 0}},
        {"device bits and byte", 0x4000, 8, 0, 0xFF, 0, 0, {0, 0, 0, 7, 0, 0}},
        {"whammy 0x7F", 0, 8, 0, 0x80, 0x7F, 0, {0, 0, 0, 0, 0xFE, 0}},
        {"whammy 0x80", 0, 8, 0, 0x80, 0x80, 0, {0, 0, 0, 0, 0x00, 0}},
        {"tilt", 0, 8, 0, 0x80, 0, 0xA5, {0, 0, 0, 0, 0, 0xA5}},
    };
    GuitarStatus::SetConnected(1, 0);
    for (const auto& c : cases) {
        const std::vector<u8> r = MakeReport(c.buttons, c.hat, c.extra, c.strum, c.whammy, c.tilt);
        ASSERT_TRUE(GuitarStatus::ReceiveReport(r.data(), r.size(), 0)) << c.what;
        SGuitarState s;
        ASSERT_TRUE(GetBleGuitarState(0, s)) << c.what;
        EXPECT_EQ(s.m_uFrets, c.expected.m_uFrets) << c.what;
        EXPECT_EQ(s.m_uButtons, c.expected.m_uButtons) << c.what;
        EXPECT_EQ(s.m_uDPad, c.expected.m_uDPad) << c.what;
        EXPECT_EQ(s.m_uStrum, c.expected.m_uStrum) << c.what;
        EXPECT_EQ(s.m_uWhammy, c.expected.m_uWhammy) << c.what;
        EXPECT_EQ(s.m_uTilt, c.expected.m_uTilt) << c.what;
    }
}

TEST_F(GuitarReportTest, StrumByteFoldsIntoTheStoredButtonWord) {
    const struct {
        u8 strum;
        u32 word;
    } cases[] = {{0x00, 0x4000}, {0xFF, 0x8000}, {0x80, 0}, {0x01, 0}, {0xFE, 0}};
    for (const auto& c : cases) {
        const std::vector<u8> r = MakeReport(0x0001, 8, 0, c.strum, 0, 0);
        // Slot 1 is never attached here, yet the report is accepted and stored.
        ASSERT_TRUE(GuitarStatus::ReceiveReport(r.data(), r.size(), 1));
        EXPECT_EQ(GuitarStatus::Get(1)->m_iButtonState.load(), 0x0001u | c.word) << int(c.strum);
    }
    // Storing never touches the attached flag.
    EXPECT_EQ(GuitarStatus::Get(1)->m_bBLEAttached.load(), 0u);
}

TEST_F(GuitarReportTest, ShortReportIsRefusedAndNothingIsStored) {
    GuitarStatus::SetConnected(1, 0);
    const std::vector<u8> good = MakeReport(0x0001, 2, 1, 0x00, 9, 7);
    ASSERT_TRUE(GuitarStatus::ReceiveReport(good.data(), good.size(), 0));
    // A heap block of exactly 19 bytes: a read of byte 19 would leave it.
    for (size_t n : {size_t(0), size_t(1), size_t(5), size_t(19)}) {
        // For n = 0 one byte is still allocated, so the call gets a pointer to real storage and
        // the refusal comes from the size.
        std::unique_ptr<u8[]> shortReport(new u8[n ? n : 1]);
        // The filler differs from the good report, so a partial store would show: frets would read
        // 0x3F instead of 0x01.
        for (size_t i = 0; i < n; ++i) shortReport[i] = 0x3F;
        EXPECT_FALSE(GuitarStatus::ReceiveReport(shortReport.get(), n, 0)) << n;
    }
    EXPECT_FALSE(GuitarStatus::ReceiveReport(nullptr, 20, 0));
    SGuitarState s;
    ASSERT_TRUE(GetBleGuitarState(0, s));
    EXPECT_EQ(s.m_uFrets, 0x01);
    EXPECT_EQ(s.m_uDPad, 0x08);
    EXPECT_EQ(s.m_uTilt, 7);
    // A longer report is read by its first 20 bytes.
    std::vector<u8> longer = MakeReport(0x0002, 8, 0, 0x80, 0, 0);
    longer.resize(64, 0xFF);
    EXPECT_TRUE(GuitarStatus::ReceiveReport(longer.data(), longer.size(), 0));
    EXPECT_FALSE(GuitarStatus::ReceiveReport(good.data(), good.size(), 2));
    EXPECT_FALSE(GuitarStatus::ReceiveReport(good.data(), good.size(), -1));
}

TEST_F(GuitarReportTest, ReadersCheckTheSlotAndTheAttachedFlag) {
    const std::vector<u8> r = MakeReport(0x0021, 0, 3, 0x00, 0x40, 0x10);
    ASSERT_TRUE(GuitarStatus::ReceiveReport(r.data(), r.size(), 0));
    u8 f = 0xAA, b = 0xAA, d = 0xAA, s = 0xAA, w = 0xAA, t = 0xAA;
    EXPECT_FALSE(GetBleGuitarState(2, &f, &b, &d, &s, &w, &t));
    // Not attached: true, and the outputs keep their values.
    EXPECT_TRUE(GetBleGuitarState(0, &f, &b, &d, &s, &w, &t));
    EXPECT_EQ(f, 0xAA);
    EXPECT_EQ(t, 0xAA);
    u8 frets = 0x55;
    // Unlike the state reader, this one overwrites its output, giving 0 for a slot that is
    // detached or out of range.
    GetBleGuitarFrets(0, &frets);
    EXPECT_EQ(frets, 0);
    GetBleGuitarFrets(7, &frets);
    EXPECT_EQ(frets, 0);

    GuitarStatus::SetConnected(1, 0);
    GetBleGuitarFrets(0, &frets);
    // Word 0x0021 has bits 0 and 5 set, which map to 0x01 and 0x04.
    EXPECT_EQ(frets, 0x05);
    // The outputs are or-ed into, not replaced.
    f = 0x40;
    b = d = s = w = t = 0;
    EXPECT_TRUE(GetBleGuitarState(0, &f, &b, &d, &s, &w, &t));
    EXPECT_EQ(f, 0x45);

    GuitarStatus::SetConnected(0, 0);
    GetBleGuitarFrets(0, &frets);
    EXPECT_EQ(frets, 0);
    // The mask leaves out 0x4000, which this report's strum byte of 0x00 added to the word.
    EXPECT_EQ(GuitarStatus::Get(0)->m_iButtonState.load() & 0x21u, 0x21u);  // the record keeps the report
    GuitarStatus::SetConnected(1, -1);  // nothing
    EXPECT_FALSE(GuitarStatus::IsAnyAttached());
}

TEST_F(GuitarReportTest, DisconnectionPostsTheSlot) {
    EventManager& events = EventManager::Instance();
    ASSERT_TRUE(events.Init(nullptr));
    struct CSeen {
        std::vector<uptr> values;
        void On(u32, u32, u32, uptr value) { values.push_back(value); }
    } seen;
    ASSERT_TRUE(events.Subscribe("EVENT_IOS_PAIRED_GUITAR_DISCONNECTED", EventDelegate(&seen, &CSeen::On)));
    GuitarStatus::SetConnected(1, 1);
    EXPECT_TRUE(seen.values.empty());
    GuitarStatus::SetConnected(0, 1);
    // Slot 0 was not attached in this test, yet its event is expected too: the post follows the
    // call, not a change of the flag. The listener has run by the time SetConnected returns.
    GuitarStatus::SetConnected(0, 0);
    EXPECT_EQ(seen.values, (std::vector<uptr>{1, 0}));
    // The delegate was made from the address of the local seen, so the events are shut down before
    // it goes out of scope.
    events.Shutdown();
}

TEST_F(GuitarReportTest, EachStrumDownEdgeIsCountedOnce) {
    auto send = [](u8 strum) {
        const std::vector<u8> r = MakeReport(0, 8, 0, strum, 0, 0);
        ASSERT_TRUE(GuitarStatus::ReceiveReport(r.data(), r.size(), 0));
    };
    send(0x00);
    send(0x00);  // still the same strum
    send(0x80);
    send(0x00);
    send(0xFF);  // the bar went straight the other way
    // Strums by 0x00 are counted in the low 16 bits and those by 0xFF in the high 16. The five
    // reports give two of the first, since the repeat adds nothing, and one of the second, which
    // needs no rest report before it. Counting works without attaching the slot, and taking the
    // counts clears them.
    EXPECT_EQ(GuitarStatus::TakeStrumEdges(0), 2u | (1u << 16));
    EXPECT_EQ(GuitarStatus::TakeStrumEdges(0), 0u);
}
