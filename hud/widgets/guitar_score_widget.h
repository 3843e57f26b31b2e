#pragma once
// The guitar score display of the HUD movie: each guitar player's score,
// multiplier, streak, stars and note-streak ring in one of three clips
// (single player, two players, single player without score). Every value
// sent is kept, so the movie hears only of changes.
#include "hud/widgets/hud_flash_widget.h"
#include "hud/widgets/hud_render_slot_reader.h"

class CHUDView;

namespace GuitarScoreText {
// The score with a "," before every group of three digits; the sign stays
// in front ("-1,234"). The text holds at most 15 characters and a NUL.
void Format(i32 score, char (&out)[16]);
}  // namespace GuitarScoreText

namespace GuitarScoreHooks {
// Whether the game object's start-up track is set (the concert without a
// score shows the no-score clip); none installed answers false.
using StartupTrackQuery = bool (*)();
void SetStartupTrackQuery(StartupTrackQuery query);
bool IsStartupTrackSet();
}  // namespace GuitarScoreHooks

class CGuitarScoreWidget final : public CHUDFlashWidget {
public:
    enum ELayout : i32 { kLayoutNone = -1, kLayoutSingle = 0, kLayoutTwo = 1, kLayoutNoScore = 2 };
    static constexpr u32 kColourFirst = 0x44FFFD;
    static constexpr u32 kColourSecond = 0x01F586;
    static constexpr const char* kClipPaths[3] = {"_root.myGuitarSinglePlayer", "_root.myGuitarTwoPlayers",
                                                  "_root.myGuitarNoScorePlayer"};

    struct SBlock {
        FlashKit::Value playerClip;
        FlashKit::Value noteStreakSegment;
        FlashKit::Value multiplier;
        FlashKit::Value stars;
        FlashKit::Value score;
        FlashKit::Value streak;
        FlashKit::Value sectionFlag;
        FlashKit::Value rankingPosition;
        FlashKit::Value multiplierFactor;
        FlashKit::Value ring;
        FlashKit::Value noteStreakFill;
        FlashKit::Value scoreText;
        u32 colour = 0;
        u8 multiplierResetPending = 0;
        u8 streakDroppedPending = 0;
        u8 shown = 0;
        void ResetValues();
    };

    CGuitarScoreWidget();

    void Attach(CHUDSystem& hud) override;
    void Activate() override;
    void Update(f32) override {}
    void Deactivate() override { Release(); }
    void Reset() override;
    void Bind() override;
    void Release() override;
    bool IsReady() override;
    void Show(bool immediate) override;
    void Hide(bool flag = false) override;

    void SetPlayers(i32 firstPlayer, i32 secondPlayer, bool showNow);
    bool UpdateNoteStreak(i32 segment, u32 limit, i32 block);
    bool UpdateScore(i32 score, i32 block);
    bool UpdateMultiplier(u32 multiplier, i32 block);
    bool UpdateStreak(i32 streak, i32 block);
    bool UpdateStars(i32 stars, i32 block);
    void RefreshRing(bool due);
    bool SendUpdate(i32 block);
    bool SendNoScoreUpdate(i32 block);
    void ShowHUDOnLayout(i32 hudCode, i32 layout);
    void HidePlayerHUD(i32 player);
    void ShowPlayers();

    // The no-score condition: the concert, with the start-up track set.
    static bool IsNoScore();

    SBlock& GetBlock(i32 b) { return m_aBlocks[b == 1 ? 1 : 0]; }
    const SBlock& GetBlock(i32 b) const { return m_aBlocks[b == 1 ? 1 : 0]; }
    i32 GetLayout() const { return m_iLayout; }
    i32 GetFirstPlayer() const { return m_iFirstPlayer; }
    i32 GetSecondPlayer() const { return m_iSecondPlayer; }
    u32 GetShownSlotCount() const { return m_uShownSlotCount; }
    const FlashKit::Value& GetClip(u32 i) const { return m_aClips[i < 3 ? i : 0]; }
    const CHUDRenderSlotReader& GetSlots() const { return m_slots; }
    CHUDView* GetBaseView() const { return m_pBaseView; }
    CHUDView* GetCustomGuitarView() const { return m_pCustomGuitarView; }

private:
    static bool ValidBlock(i32 b) { return b == 0 || b == 1; }
    void CallClip(u32 clip, const char* fn, i32 code);
    void BindLayoutMembers();
    void BindTwoPlayerMembers();
    void BindSingleFrom(u32 clip);
    void BindScoreText(SBlock& b);
    bool PlayerAwake(u32 containerSlot) const;

    CHUDView* m_pRenderSlotView = nullptr;
    CHUDView* m_pBaseView = nullptr;
    CHUDView* m_pCustomGuitarView = nullptr;
    CHUDRenderSlotReader m_slots;
    u32 m_uShownSlotCount = 0;
    i32 m_iFirstPlayer = -1;
    i32 m_iSecondPlayer = -1;
    SBlock m_aBlocks[2];
    f32 m_afLastRingFill[2] = {-1.0f, -1.0f};
    u32 m_auLastRingMultiplier[2] = {0, 0};
    i32 m_iLayout = kLayoutNone;
    FlashKit::Value m_aClips[3];
};
