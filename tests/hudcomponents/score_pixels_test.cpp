// A frame of play captured on Mesa: the score and the multiplier the score
// state computed reach the HUD movie through the score display, and its
// display list draws them through the engine's sprites and bitmap font.
#include "tests/hudcomponents/score_play.h"
#include "tests/flash/flash_stage_fixture.h"

using namespace FlashKit;

namespace {

class CScoreJournal final : public Journal {
public:
    void Record(const JournalEntry& e) override {
        char line[512];
        lines.push_back(FormatJournalEntry(e, line, sizeof(line)));
    }
    size_t Count(const std::string& part) const {
        size_t n = 0;
        for (const std::string& l : lines) n += l.find(part) != std::string::npos;
        return n;
    }
    std::vector<std::string> lines;
};

class ScorePixels : public FlashStageFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        StartPlayer();
        if (HasFatalFailure()) return;
        play = std::make_unique<CScorePlay>();
        Loader* loader = play->Loader();
        ASSERT_NE(loader, nullptr);
        UseShippedFonts(loader);
    }
    void TearDown() override {
        m_journal.Reset();
        play.reset();
        StopPlayer();
        RenderFixture::TearDown();
    }

    std::unique_ptr<CScorePlay> play;
    Ptr<CScoreJournal> m_journal;
};

}  // namespace

TEST_F(ScorePixels, TheRulesScoreAndMultiplierAreDrawnInTheCapturedFrame) {
    Movie* movie = play->Start();
    ASSERT_NE(movie, nullptr);
    m_journal = Ptr<CScoreJournal>::Adopt(new CScoreJournal());
    movie->SetJournal(m_journal.Get());
    Viewport vp;
    vp.iWidth = vp.iBufferWidth = 256;
    vp.iHeight = vp.iBufferHeight = 256;
    movie->SetViewport(vp);
    movie->SetViewScaleMode(kScale_NoBorder);

    Pointer<CRenderLayer> clear =
        Layers().AddLayer("BackgroundClear", Target("Main"), Target("MainDepth"), 7, 0, CRenderLayer::DrawCallback(), 0);
    Pointer<CRenderLayer> osd =
        Layers().AddLayer("ScaleformLayerOSD", Target("Main"), nullptr, 0, 1000, CRenderLayer::DrawCallback(), 0);
    auto* target = new CFlashLayerRenderer(osd.Get());
    Ptr<Renderer2D> renderer = Ptr<Renderer2D>::Adopt(new Renderer2D(target));
    target->Release();

    auto frame = [&](std::vector<u8>& rgba, u32& w) {
        play->Frames();
        ASSERT_TRUE(renderer->Display(movie->GetDisplayHandle()));
        clear->Submit();
        osd->Submit();
        u32 h = 0;
        ASSERT_TRUE(CaptureFrame("hud_score", w, h, rgba));
    };
    // The score state's own arithmetic: 3 x 411 522 points.
    play->SetMultiplier(3);
    play->AddScore(411522);
    ASSERT_EQ(play->GetScore(), 1234566);
    std::vector<u8> a, b;
    u32 w = 0;
    frame(a, w);
    EXPECT_EQ(m_journal->Count("in set member text = String \"1,234,566\""), 1u);
    EXPECT_EQ(m_journal->Count("in call member updateMultiplier(UInt 3)"), 1u);
    // The multiplier's segments (stage x 400 + 80 i, y 260, 60 x 60) land at
    // screen x 43 + 28.4 i, y 92..114 (1280 x 720 on 256 x 256, no border);
    // the score's glyphs at stage (400, 60) from screen y 21 on, left of the
    // touch menu's pause button in the corner.
    const u32 cx[4] = {53, 82, 110, 139};
    for (u32 i = 0; i < 4; ++i) {
        const u8* px = &a[(size_t(103) * w + cx[i]) * 4];
        if (i < 3) EXPECT_GE(px[1], 200) << "segment " << i << " lit at multiplier 3";
        else EXPECT_LE(px[1], 80) << "segment 3 unlit at multiplier 3";
    }
    const u32 longText = Bright(a, w, 40, 18, 200, 50);
    EXPECT_GT(longText, 30u) << "the score's glyphs";

    // The streak breaks: the multiplier goes back to 1, the score stays and
    // nothing about it is sent again.
    m_journal->lines.clear();
    play->BreakStreak();
    ASSERT_EQ(play->GetMultiplier(), 1u);
    frame(b, w);
    // The broken streak mattered: the display shows the failed multiplier.
    EXPECT_EQ(m_journal->Count("in call member failMultiplier()") + m_journal->Count("in call member resetMultiplier()"), 1u);
    EXPECT_EQ(m_journal->Count("member text ="), 0u);
    EXPECT_LE(b[(size_t(103) * w + cx[1]) * 4 + 1], 80) << "segment 1 unlit at multiplier 1";
    EXPECT_GE(b[(size_t(103) * w + cx[0]) * 4 + 1], 200);
    EXPECT_EQ(Bright(b, w, 40, 18, 200, 50), longText) << "the same score draws the same glyphs";

    // A small score draws far fewer glyphs.
    play->SetScore(1);
    frame(b, w);
    EXPECT_EQ(m_journal->Count("in set member text = String \"1\""), 1u);
    const u32 shortText = Bright(b, w, 40, 18, 200, 50);
    EXPECT_GT(shortText, 0u);
    EXPECT_LT(shortText * 3, longText);
    play->Stop();
}
