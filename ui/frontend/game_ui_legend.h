#pragma once
// The legend bar: the button glyphs with their labels that menus and
// dialogs publish by event, up to four layers for each of three players,
// the topmost non-empty layer shown through the movie's legend object.
#include "game/payload/payload_records.h"
#include "ui/frontend/game_ui_element.h"

class CGameUILegend final : public CGameUIElement {
    ENGINE_TYPE(CGameUILegend)
public:
    static constexpr u32 kPlayers = 3;
    static constexpr u32 kLayers = 4;
    static constexpr const char* kHeaderGlyph = "Header_";

    CGameUILegend();
    ~CGameUILegend() override;
    // The movie's object goes with the movie: the next load adds it again.
    void OnUnbind() override { m_bMemberAdded = false; }

    i32 GetActiveLayer(u32 player) const { return player < kPlayers ? m_aiActive[player] : -1; }
    const SMenuLegendRecord& GetLayer(u32 player, u32 layer) const { return m_aLayers[player][layer]; }
    bool IsMemberAdded() const { return m_bMemberAdded; }
    bool HandlesGuitarEvents() const { return m_bGuitarEvents; }

private:
    void OnActivated(u32 context, u32 kind, u32 reserved, uptr value);
    void OnDeactivated(u32 context, u32 kind, u32 reserved, uptr value);
    void OnBlocked(u32 context, u32 kind, u32 reserved, uptr value);
    void OnForgetGuitars(u32 context, u32 kind, u32 reserved, uptr value);
    void OnGuitarConnected(u32 context, u32 kind, u32 reserved, uptr value);
    void OnGuitarDisconnected(u32 context, u32 kind, u32 reserved, uptr value);
    void Subscribe(bool on);

    void Refresh(u32 player);
    bool AddMember();
    void RemoveMember();

    SMenuLegendRecord m_aLayers[kPlayers][kLayers];
    i32 m_aiActive[kPlayers] = {-1, -1, -1};
    bool m_bMemberAdded = false;
    bool m_bGuitarEvents = false;
};
