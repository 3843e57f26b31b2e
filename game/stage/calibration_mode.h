#pragma once
// The calibration mode: a named set list played on the guitar with a small
// set of gameponents (no scoring, singing, rock meter, vanta power or
// dynamic difficulty), driven by a song state machine of its own.
#include "core/string/string.h"
#include "game/session/game_mode_qb.h"

class CSongStateMachine;
class CStandInGameponent;
class CGameponentSetlist;

class CGameModeCalibration : public CGameModeQB {
    ENGINE_TYPE(CGameModeCalibration)
public:
    CGameModeCalibration() = default;
    explicit CGameModeCalibration(const char* setlistName);
    ~CGameModeCalibration() override;

    // The base's, the gameponents, then the song state machine.
    void Initialise() override;
    // The media player's hold released and the session started before the
    // common activation, so the mode-started event finds the session running.
    void Start() override;
    void UpdateMode(f32 step) override;
    void ResetGameponents() override;
    u32 Deactivate() override;
    void SubmitRenderLayers() override;
    // Only the media player stops: the restart stays subscribed.
    void Pause() override;
    void Resume() override;
    void Shutdown() override;
    // A fresh mode; the set-list name is not copied.
    CGameModeQB* Clone() const override { return new CGameModeCalibration(); }
    virtual void CreateGameponents();

    const char* GetSetlistName() const { return m_szSetlistName.c_str(); }
    void SetSetlistName(const char* name) { m_szSetlistName.Assign(name ? name : ""); }
    CSongStateMachine* GetSongStateMachine() const { return m_pMachine; }
    CGameponentSetlist* GetSetlist() const { return m_pSetlist; }
    CStandInGameponent* FindStandIn(const char* standsFor) const;
    bool CreatedGameTimeRecord() const { return m_bOwnsGameTime; }
    const std::vector<CGameponent_Base*>& GetGameponents() const { return m_gameponents; }

private:
    void ReleaseGameTimeRecord();

    CFixedString<32> m_szSetlistName;
    CSongStateMachine* m_pMachine = nullptr;
    CGameponentSetlist* m_pSetlist = nullptr;
    bool m_bOwnsGameTime = false;
};
