#pragma once
// The header bar at the top of the front-end and channel screens: the
// glyph set of the highest level that menus publish, one set kept aside
// while a dialog shows its own, the connection status, and the TV glyph
// while a live channel rests between songs with no dialog open.
#include "game/payload/payload_records.h"
#include "ui/frontend/game_ui_element.h"

class CGameUIHeader final : public CGameUIElement {
    ENGINE_TYPE(CGameUIHeader)
public:
    static constexpr i32 kTVLevel = 3;

    CGameUIHeader();
    ~CGameUIHeader() override;

    void Update(f32 deltaSeconds) override;
    void OnBound() override;

    i32 GetConnectionCode() const { return m_iConnection; }
    i32 GetCurrentLevel() const { return m_iLevel; }
    bool IsPushed() const { return m_bPushed; }
    bool IsTVGlyphShown() const { return m_bTVGlyph; }

private:
    void OnActivated(u32 context, u32 kind, u32 reserved, uptr value);
    void OnDeactivated(u32 context, u32 kind, u32 reserved, uptr value);
    void OnExited(u32 context, u32 kind, u32 reserved, uptr value);
    void OnPush(u32 context, u32 kind, u32 reserved, uptr value);
    void OnPop(u32 context, u32 kind, u32 reserved, uptr value);
    void Subscribe(bool on);

    void Activate(i32 level, const SMenuHeaderRecord& glyphs);
    void AddGlyphs(const SMenuHeaderRecord& glyphs);
    void Clear();

    i32 m_iConnection = 0;
    i32 m_iLevel = -1;
    SMenuHeaderRecord m_saved;
    i32 m_iSavedLevel = -1;
    bool m_bPushed = false;
    bool m_bTVGlyph = false;
};
