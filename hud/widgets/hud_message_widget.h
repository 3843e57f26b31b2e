#pragma once
// The banners of play (full combo, note streak, hot start, strong finish):
// one common banner clip for one guitar player, one per player for two.
// Banners of a position follow each other: the next starts when the movie
// reports the previous one complete, or when that report is overdue.
#include "hud/hud_movie.h"
#include "hud/widgets/hud_flash_widget.h"

struct SQueuedPopup {
    static constexpr u32 kTextSize = 128;
    u32 renderPosition = 2;
    char firstText[kTextSize] = {};
    char secondText[kTextSize] = {};
    u32 kind = 8;
};

class CHUDMessageWidget final : public IHUDMovieCallbackListener, public CHUDFlashWidget {
public:
    static constexpr u32 kQueueCapacity = 16;
    static constexpr u32 kPositions = 2;
    // A banner whose completion has not come after this long is given up,
    // so its position does not wait for the next reset.
    static constexpr f32 kCompletionTimeout = 10.0f;
    static constexpr const char* kClipPaths[3] = {"_root.myHudMessage", "_root.myHudMessagePlayer1",
                                                  "_root.myHudMessagePlayer2"};

    struct SQueue {
        SQueuedPopup records[kQueueCapacity];
        u32 count = 0;
    };

    CHUDMessageWidget();
    ~CHUDMessageWidget() override;

    void Activate() override {
        Bind();
        Reset();
    }
    void Update(f32 timeStep) override;
    void Deactivate() override { Release(); }
    void Reset() override;
    void Bind() override;
    void Release() override;

    void SetPlayerCount(i32 mode);
    void OnCallback(FlashKit::Movie* caller, const char* name, const FlashKit::Value* args, u32 count) override;

    // Appends a record to a position's queue; false when the queue is full
    // or the position is not 0 or 1.
    bool Append(u32 position, const SQueuedPopup& record);
    const SQueue& GetQueue(u32 q) const { return m_aQueues[q < kPositions ? q : 0]; }
    bool IsIdle(u32 q) const { return q < kPositions && m_auIdle[q] != 0; }
    bool IsBusy() const { return m_uBusy != 0; }
    i32 GetDisplayMode() const { return m_iDisplayMode; }
    const FlashKit::Value& GetClip(u32 i) const { return m_aClips[i < 3 ? i : 0]; }
    u32 GetTimedOutCount() const { return m_uTimedOut; }

private:
    void RemoveHead(u32 q);
    void RecomputeBusy();

    SQueue m_aQueues[kPositions];
    u32 m_auIdle[kPositions] = {1, 1};
    u32 m_uBusy = 0;
    i32 m_iDisplayMode = 1;
    FlashKit::Value m_aClips[3];
    f32 m_afWaiting[kPositions] = {};
    u32 m_uTimedOut = 0;
    bool m_bListening = false;
};
