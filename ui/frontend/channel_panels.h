#pragma once
// The owner of the channel mode's front-end panels that the game object
// makes at its boot, steps and destroys: the non-playing model and the
// rivals arena UI state. Game-loop thread only.
#include "game/front/channel_panels_host.h"

class CQBTVNonPlayingModel;
class CRivalsArenaUIState;

class CChannelPanels final : public IChannelPanelsOwner {
public:
    ~CChannelPanels() override { Destroy(); }
    void Create() override;
    void Update(f32 step) override;
    void Destroy() override;
    void StartRivalsListening() override;
    void StopRivalsListening() override;
    bool IsRivalsIntroActive() const override;

    CQBTVNonPlayingModel* GetNonPlayingModel() const { return m_pModel; }
    CRivalsArenaUIState* GetRivalsArena() const { return m_pArena; }

private:
    CQBTVNonPlayingModel* m_pModel = nullptr;
    CRivalsArenaUIState* m_pArena = nullptr;
};

namespace ChannelFrontEndPanels {
// The one owner, installed for the game object until Uninstall.
void Install();
void Uninstall();
CChannelPanels& Get();
}  // namespace ChannelFrontEndPanels
