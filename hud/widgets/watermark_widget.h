#pragma once
// The channel watermark of the channel-mode movie: the logo of the channel
// that plays and the title and artist of the programme item. Its owner (the
// track-information component) drives it and calls some of the watermark's
// functions itself through Call, keeping the flags below up to date.
#include "game/session/programme_session.h"
#include "hud/widgets/hud_flash_widget.h"

class CWatermarkWidget final : public CHUDFlashWidget {
public:
    static constexpr const char* kMovieFile = "Flash/Output/QBTV.swf";
    static constexpr const char* kPath = "_root.myWatermark";
    // The channel without a watermark: handing it over hides the watermark.
    static constexpr i32 kHiddenChannel = 33;
    static constexpr u32 kLogoKind = 5;
    static constexpr u32 kLogoLocation = 14;
    static constexpr u32 kFlaggedLogoLocation = 28;

    ~CWatermarkWidget() override { Release(); }
    void Attach(CHUDSystem& /*hud*/) override { Bind(); }
    void Activate() override;
    void Deactivate() override;
    void Shutdown() override { Release(); }
    void Reset() override { Show(true); }
    void Bind() override;
    void Release() override;
    bool IsReady() override;
    void Show(bool immediate) override;
    void Hide(bool flag = false) override;

    void SetTrackInfo(const SProgrammeTrackInfo& track, bool disable, bool permission);
    void SetChannel(i32 channelId);
    void SetChannelInfo(i32 channelId, const char* imagePath);

    // Calls a function of the watermark while ready; false otherwise or
    // when the call fails.
    bool Call(const char* name, const FlashKit::Value* args = nullptr, u32 count = 0);

    const FlashKit::Value& GetValue() const { return m_value; }
    bool IsWatermarkShown() const { return m_bWatermarkShown; }
    bool IsTrackInfoShown() const { return m_bTrackInfoShown; }
    bool IsTrackInfoEnabled() const { return m_bTrackInfoEnabled; }
    bool IsTrackChanged() const { return m_bTrackChanged; }
    i32 GetLastTrackId() const { return m_iLastTrackId; }
    void SetTrackInfoShown(bool on) { m_bTrackInfoShown = on; }
    void SetTrackInfoEnabled(bool on) { m_bTrackInfoEnabled = on; }
    void SetTrackChanged(bool on) { m_bTrackChanged = on; }

private:
    FlashKit::Value m_value;
    bool m_bWatermarkShown = false;
    bool m_bTrackInfoShown = false;
    bool m_bTrackInfoEnabled = true;
    bool m_bTrackChanged = false;
    i32 m_iLastTrackId = -1;
};
