#pragma once
// The channel movie's online score totem: the local player's score and rank
// among other players (people and AI players), written into the totem's data
// members, and the totem's refresh time from the cloud configuration.
#include "hud/widgets/hud_flash_widget.h"
#include "storage/cloud/cloud_config.h"

// One row of the totem as the owning component hands it over.
struct STotemPlayerRecord {
    static constexpr u32 kNameSize = 64;
    char m_szName[kNameSize] = {};
    u32 m_uScore = 0;
    u32 m_uRank = 0;  // 1-based
    u8 m_bAheadOfLocalPlayer = 0;
    u8 m_bAIPlayer = 0;
};

struct STotemPlayerList {
    static constexpr u32 kMaxEntries = 9;
    STotemPlayerRecord m_aEntries[kMaxEntries];
    u32 m_uCount = 0;
};

class COnlineTotemWidget final : public CHUDFlashWidget {
public:
    static constexpr const char* kMovieFile = "Flash/Output/QBTV.swf";
    static constexpr const char* kTotemPath = "_root.myOnlineTotem";
    static constexpr const char* kActivatedEvent = "EVENT_TOTEM_ACTIVATED";
    static constexpr const char* kDeactivatedEvent = "EVENT_TOTEM_DEACTIVATED";

    void Attach(CHUDSystem&) override { Bind(); }
    void Activate() override;
    void Update(f32 timeStep) override;
    void Deactivate() override {
        Reset();
        Release();
    }
    void Shutdown() override { Release(); }
    void Reset() override;
    void Bind() override;
    void Release() override;
    void Show(bool immediate) override;
    void Hide(bool flag = false) override;
    void Conceal(bool immediate) override;
    void Reveal(bool immediate) override;

    void SetLocalPlayer(const STotemPlayerRecord& record);
    void SetOnlinePlayers(const STotemPlayerList& list);
    void OnboardingHighlight(f32 value);

    i32 GetMovieKey() const { return m_iMovie; }
    bool IsUpdatePending() const { return m_bUpdatePending; }
    void SetUpdatePending(bool on) { m_bUpdatePending = on; }

private:
    // Calls a function of the totem by path; nothing without the movie.
    void CallTotem(const char* function, const FlashKit::Value* args = nullptr, u32 count = 0) const;

    i32 m_iMovie = 0;
    FlashKit::Value m_totem;
    FlashKit::Value m_localPlayer;
    FlashKit::Value m_players;
    u32 m_uRowsWritten = 0;  // rows of the movie holding a player from the last list
    bool m_bUpdatePending = false;
};

// The totem's refresh time in seconds. A delivery whose "TotemRefreshTime"
// is missing, empty or not a positive number keeps the time it had: a time
// of 0 or below would refresh the movie every frame.
class CTotemRefreshTimeListener final : public ICloudConfigListener {
public:
    explicit CTotemRefreshTimeListener(f32 defaultTime) : m_fRefreshTime(defaultTime) {}
    ~CTotemRefreshTimeListener() override;
    CTotemRefreshTimeListener(const CTotemRefreshTimeListener&) = delete;
    CTotemRefreshTimeListener& operator=(const CTotemRefreshTimeListener&) = delete;

    // Registers with the CloudConfig feature under "HUD"; false without the
    // feature or when it refuses.
    bool Register();
    void OnCloudConfigChanged(const XmlElement* element) override;
    f32 GetRefreshTime() const { return m_fRefreshTime; }

private:
    f32 m_fRefreshTime;
    CloudConfig* m_pConfig = nullptr;
};
