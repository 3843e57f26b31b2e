#pragma once
// The two menus between a festival and playing one of its acts: the band
// selection lists the current festival's acts with its header and stages;
// the set list shows the chosen act's songs, lets the first player change
// handedness and difficulty, and on "Ready" keeps the players who can play
// and leaves the front end for the concert. Both feed their movie member
// with objects of the festival data classes, which the builders below make
// for any festival menu. Game thread only.
#include "core/base/types.h"
#include "core/string/string.h"
#include "game/session/song_states.h"
#include "platform/flash/flash_kit.h"
#include "ui/frontend/qblive_menu_option.h"
#include "ui/menus/menu.h"

class CAct;
class CDialogRequest;
class CFestival;
class CFestivalStage;
class CMenuScaleformData;
class CPlayer;

namespace FestivalMenus {
inline constexpr const char* kBandOptionClass = "tdg.frontend.menus.data.BandOption";
inline constexpr const char* kStageDataClass = "tdg.frontend.menus.data.StageData";
inline constexpr const char* kHeaderDataClass = "tdg.frontend.menus.data.HeaderData";
inline constexpr const char* kSetListDataClass = "tdg.frontend.menus.data.SetListData";
inline constexpr const char* kStringVectorClass = "Vector.<String>";
inline constexpr const char* kUIntVectorClass = "Vector.<uint>";
inline constexpr f32 kFadeSeconds = 0.3f;
// The front-end target the band selection sets, with the festival's presence.
inline constexpr u32 kBandSelectTarget = 3;

// The act's awesomeness rating as its progress keeps it; 0 without one.
u32 AwesomenessRating(const CAct& act);
// The stage an act plays on, or null.
CFestivalStage* StageOfAct(const CFestival& festival, const CAct& act);
// The act's position among the festival's acts, -1 when it is not one.
i32 ActPosition(const CFestival& festival, const CAct* act);

// Objects of the data classes in the member's movie; undefined without one.
// A stage object of the band selection's list also gets the visible,
// available and locked members.
FlashKit::Value MakeStageData(const CMenuScaleformData* flash, const CFestivalStage& stage);
FlashKit::Value MakeStageListEntry(const CMenuScaleformData* flash, const CFestivalStage& stage, bool available);
FlashKit::Value MakeHeaderData(const CMenuScaleformData* flash, const CFestival& festival);
// The act's set list: per playable track (listed and not a tutorial) its
// artist, title, intensity and best star count at any difficulty.
FlashKit::Value MakeSetListData(const CMenuScaleformData* flash, const CAct& act, const CFestivalStage* stage);
}  // namespace FestivalMenus

// One act of the band selection.
class CFestivalBandOption : public CQBLiveMenuOption {
    ENGINE_TYPE(CFestivalBandOption)
public:
    // The common members, then the act's.
    void FillASObject(CMenuScaleformData* renderData, i32 player) override;
};

class CFestivalBandSelectMenu : public CMenu {
    ENGINE_TYPE(CFestivalBandSelectMenu)
public:
    void PopulateOptions(i32 player) override;
    void UpdateOptions(i32 player) override;
    void SetupLegend(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    // "Setlist": the menu every act leads to; "FestivalGuide": the menu
    // the guide button (input 15) leads to while the gallery is enabled.
    CFixedString<128> m_szSetlist;
    CFixedString<128> m_szFestivalGuide;
};

class CFestivalSetlistMenu : public CMenu {
    ENGINE_TYPE(CFestivalSetlistMenu)
public:
    // The guitar and microphone handlers listen for the menu's whole life.
    CFestivalSetlistMenu();
    ~CFestivalSetlistMenu() override;

    void Update(f32 dt, i32 player) override;
    void UpdateOptions(i32 player) override;
    void CreateRenderMember() override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;

    void OnGuitarDisconnected(u32 context, u32 kind, u32 reserved, uptr value);
    void OnGuitarConnected(u32 context, u32 kind, u32 reserved, uptr value);
    void OnOfflineWarningAnswer(CDialogRequest* dialog, u32 answer);
    void OnDifficultyAnswer(CDialogRequest* dialog, u32 answer);

    // Each builds its object from the selected act (the header from the
    // current festival) and hands it to the member.
    void BuildSetListData(i32 player);
    void BuildHeaderData(i32 player);
    void BuildStageData(i32 player);

    u32 GetDifficultyDialogId() const { return m_uDifficultyDialogId; }
    u32 GetOfflineDialogId() const { return m_uOfflineDialogId; }
    const CGameponentMicMicrophoneData& GetMicrophoneData() const { return m_MicrophoneData; }

    // The dialog manager's ticket of the difficulty dialog while it is
    // shown, 0 otherwise.
    u32 m_uDifficultyDialogId = 0;
    // The last published microphone information.
    CGameponentMicMicrophoneData m_MicrophoneData;

private:
    void OnMicrophoneInfo(u32 context, u32 kind, u32 reserved, uptr value);
    void Subscribe(bool on);
    // The player on the stack's input port, or null.
    CPlayer* StackPlayer(i32 player) const;
    void SetDifficultyText(const CPlayer* player);
    void RefreshLeftyFlipFlags();
    void KeepPlayablePlayers();
    void ShowOfflineWarning();
    void ShowDifficultyDialog(i32 player);
    void CloseDifficultyDialog();
    void Leave();
    void CallMember(const char* function, const FlashKit::Value* args = nullptr, u32 count = 0) const;

    u32 m_uOfflineDialogId = 0;
    bool m_bSubscribed = false;
};
