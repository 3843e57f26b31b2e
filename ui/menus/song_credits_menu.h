#pragma once
// The credits of one song: the scrolling text of the song's
// "Trackconfig.xml", and on large screens the song's band, title and icon.
// The song menu hands over the batch that loads the song's files and the
// texts before it switches here; the menu waits for the batch, reads the
// configuration once and offers the text until the movie takes it.
// Game thread only; the batch's state is shared with the loading thread.
#include "core/string/string.h"
#include "storage/asset/asset_manager.h"
#include "ui/menus/menu.h"

class CTrackListing;
struct STrackRecord;

class CSongCreditsMenu : public CMenu {
    ENGINE_TYPE(CSongCreditsMenu)
public:
    using BatchPtr = Pointer<CAssetManager::CArchiveBatch>;
    static constexpr const char* kConfigName = "Trackconfig.xml";
    static constexpr const char* kErrorText = "STR_CREDITS_ERROR";

    CSongCreditsMenu() = default;
    ~CSongCreditsMenu() override;

    void Update(f32 dt, i32 player) override;
    void PopulateOptions(i32 player) override;
    void SetupLegend(i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    // What the song menu hands over: the song's batch, the texts and the
    // "img://" path of its image; the text is offered again from scratch.
    void SetTrack(const BatchPtr& batch, const char* bandName, const char* songTitle, const char* icon);
    // The movie's answer becomes the shown state; nothing without a movie.
    void SetCreditsText(const char* text);

    const STrackRecord* GetTrackConfig() const { return m_pTrackConfig; }

    BatchPtr m_pSongBatch;
    CFixedString<128> m_szBandName;
    CFixedString<128> m_szSongTitle;
    CFixedString<260> m_szIcon;
    u8 m_bCreditsShown = 0;

private:
    void DestroyTrackConfig();
    // The path of the batch's "Trackconfig.xml", empty when it has none.
    CFixedString<260> FindConfigPath();
    STrackRecord* ReadTrackConfig(const char* path);

    STrackRecord* m_pTrackConfig = nullptr;  // owned
    CTrackListing* m_pTrackListing = nullptr;  // owned, made on first use
};
