#pragma once
// Menus and their options: a menu owns its options, named transitions to
// other menus, a button legend, a render data object (drawing) and an audio
// data object (navigation feedback), and turns navigation input into
// highlight changes, selections and pending transitions. A menu stack
// (menu_system.h) drives it through enter, intro, idle, outro and exit.
// Everything here runs on the game thread, for players 0 to 3.
#include "core/base/types.h"
#include "core/containers/pod_array.h"
#include "core/hash/hash_name.h"
#include "core/string/string.h"
#include "core/type/object.h"
#include "core/type/type_info.h"
#include "platform/flash/flash_kit.h"

#include <map>
#include <memory>
#include <vector>

class CMenu;
class CMenuSystem;
class CSerialisableMenu;
class CSerialisableMenuOption;
class IMenuRenderData;

namespace MenuNames {
// The hash of "Invalid": no option, transition or stack target.
inline constexpr HashName kInvalid = HashName("Invalid");
}  // namespace MenuNames

constexpr u32 kMenuPlayers = 4;
// A player index a menu stack exists for.
inline bool IsMenuPlayer(i32 player) { return player >= 0 && u32(player) < kMenuPlayers; }

// A named link to a menu.
struct SMenuReference {
    enum ETransitionType : u32 {
        kNormal = 0,
        kSubMenu = 1,  // drawn over the menu below it, which stays visible
    };
    HashName name = MenuNames::kInvalid;
    u8 push = 1;  // following it pushes the current menu
    u32 type = kNormal;
};

// One navigation input from an input source.
struct SMenuInput {
    enum ECode : u32 {
        kNone = 0,
        kPrevious = 1,
        kNext = 2,
        kSecondaryPrevious = 3,
        kSecondaryNext = 4,
        kSelect = 5,
        kSelectAndBack = 6,
        kLocked = 7,
        kBack = 8,
        kPointerNext = 9,
        kPointer10 = 10,
        kPointerPrevious = 11,
        kPointerHighlight = 12,
        kPointer13 = 13,
        kPointerSelect = 14,
        kCodeCount = 18,
    };
    u32 code = kNone;
    u32 words[2] = {};  // passed on unread
    u32 option = 0;     // codes 12 and 14
};

// One button of a legend.
struct SMenuLegendItem {
    CFixedString<16> button;  // a button id ("1") or a "Header_" glyph name
    CFixedString<128> text;   // string-table key
    u32 flags = 0;
};

// Bases of the data objects menus and dialogs are given by class name.
class IRenderData : public IObject {
    ENGINE_TYPE(IRenderData)
public:
    ~IRenderData() override = default;
};
class IAudioData : public IObject {
    ENGINE_TYPE(IAudioData)
public:
    ~IAudioData() override = default;
};
class IRenderPlugin : public IObject {
    ENGINE_TYPE(IRenderPlugin)
public:
    ~IRenderPlugin() override = default;
};

// What a menu draws with (over Flash in the game).
class IMenuRenderData : public IRenderData {
    ENGINE_TYPE(IMenuRenderData)
public:
    ~IMenuRenderData() override = default;
    virtual void Update(f32 dt) = 0;
    virtual void Render(i32 player) = 0;
    virtual void CreateMember() = 0;
    virtual void Enter(CMenu* fromMenu, i32 player) = 0;
    virtual void Exit(CMenu* toMenu, i32 player) = 0;
    virtual void PlayIntro(CMenu* fromMenu, i32 player) = 0;
    virtual void PlayOutro(CMenu* toMenu, i32 player) = 0;
    virtual void PlayPreviewIntro(CMenu* previewingMenu, i32 player) = 0;
    virtual void PlayPreviewOutro(CMenu* previewingMenu, i32 player) = 0;
    virtual void PopulateOptions(i32 player) = 0;
    virtual void ActivateHeaderAndLegend(i32 player) = 0;
    virtual void OnIntroComplete(CMenu* menu, i32 player) = 0;
    virtual void OnOutroComplete(CMenu* nextMenu, i32 player) = 0;
    // Takes the member away; clears the preview-closing flag.
    virtual void RemoveMember(CMenu* previewingMenu, i32 player) = 0;
    virtual void HighlightOption(i32 index, bool touch) = 0;
    virtual void OnOptionSelected(i32 index) = 0;
    virtual void UpdateOptions(i32 player) = 0;
    virtual bool IsIntroFinished() = 0;
    virtual bool IsOutroFinished() = 0;
    virtual void SetPreviewClosing(bool closing) = 0;
    virtual bool IsPreviewClosing() = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual bool IsVisible() = 0;
    virtual bool GetAutoSetVisibility() = 0;
    // The action of the option was cancelled.
    virtual void CancelOption(i32 index) { (void)index; }

    CMenu* owner = nullptr;  // set by the menu's BindData
};

// Navigation feedback of a menu.
class IMenuAudioData : public IAudioData {
    ENGINE_TYPE(IMenuAudioData)
public:
    ~IMenuAudioData() override = default;
    virtual void OnMenuEntered(CMenu* fromMenu, i32 player) = 0;
    virtual void OnMenuExited(CMenu* toMenu, i32 player) = 0;
    virtual void OnIntroComplete() = 0;
    virtual void OnOutroComplete() = 0;
    // The input code after navigation.
    virtual void OnNavigation(i32 code) = 0;
};

// A particle effect of a menu.
class IUIParticleSystemInstance : public IObject {
    ENGINE_TYPE(IUIParticleSystemInstance)
public:
    ~IUIParticleSystemInstance() override = default;
    virtual void AttachToRenderData(IMenuRenderData* renderData) = 0;
    // The same binding for an owner that knows only a movie and the path of
    // the member object.
    virtual void AttachToMember(u32 /*movieId*/, const char* /*memberPath*/) {}
    virtual void Create() = 0;
};

// A selectable entry of a menu.
class CMenuOption : public IObject {
    ENGINE_TYPE(CMenuOption)
public:
    enum EFlags : u8 {
        kVisible = 1u << 0,
        kAvailable = 1u << 1,
        kLocked = 1u << 2,
        kOwnsCustomData = 1u << 4,
        kShowPreview = 1u << 5,
    };

    CMenuOption() = default;
    ~CMenuOption() override;  // frees owned custom data
    CMenuOption(const CMenuOption&) = delete;
    CMenuOption& operator=(const CMenuOption&) = delete;

    virtual void InitFromDefinition(const CSerialisableMenuOption* definition);
    virtual void OnMenuBuilt(const CSerialisableMenuOption* definition, CMenu* menu);
    virtual void HandleInput(SMenuInput* input, i32 player, bool touch);

    // copy: a fresh copy the option owns; else the pointer is borrowed.
    void SetCustomData(const char* text, bool copy);
    const char* GetCustomData() const { return m_pCustomData; }

    // Visible and available.
    bool IsSelectable() const { return (flags & (kVisible | kAvailable)) == (kVisible | kAvailable); }
    bool HasFlag(u8 flag) const { return (flags & flag) != 0; }

    u8 flags = kVisible | kAvailable;
    SMenuReference transition;
    HashName id = MenuNames::kInvalid;
    CFixedString<128> text;
    CFixedString<128> subText;
    u32 word = 0;  // for derived options

private:
    char* m_pCustomData = nullptr;
};

// The base of every menu; a plain CMenu is a complete menu.
class CMenu : public IObject {
    ENGINE_TYPE(CMenu)
public:
    static constexpr u32 kMaxLegendItems = 8;

    CMenu() = default;
    ~CMenu() override;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    virtual void InitOptions(const CSerialisableMenu* definition);
    virtual void BindData();
    virtual void Update(f32 dt, i32 player);
    virtual void Render(i32 player);
    virtual void PopulateOptions(i32 player);
    virtual void UpdateOptions(i32 player);
    virtual void SetupLegend(i32 player);
    virtual void CreateRenderMember();
    virtual void OnPreviewHidden(i32 player);
    virtual void OnEnter(CMenu* fromMenu, i32 player);
    virtual void OnExit(CMenu* toMenu, i32 player);
    virtual void PlayIntro(CMenu* fromMenu, i32 player);
    virtual void PlayOutro(CMenu* toMenu, i32 player);
    virtual void OnOptionSelected(i32 index, i32 player);
    virtual void OnOptionHighlighted(i32 index, i32 player, bool touch);
    virtual void OnIntroComplete(CMenu* menu, i32 player);
    virtual void OnOutroComplete(CMenu* nextMenu, i32 player);
    virtual bool IsIntroFinished();
    virtual bool IsOutroFinished(i32 player);
    virtual void ForceHighlightedOption(i32 player, i32 index);
    virtual void HandleInput(SMenuInput* input, i32 player, bool touch);
    // "Invalid" when the menu sends no stack elsewhere.
    virtual SMenuReference GetRedirectTransition();
    virtual void UpdateAlways(f32 dt, i32 player);
    virtual void UpdatePreview(f32 dt, i32 player);

    void ClearOptions();
    // Destroys the options from that index on.
    void TruncateOptions(u32 count);
    // Takes the options from that index on out of the menu, in order, into
    // out, whose owner destroys them.
    void DetachOptions(u32 count, PodArray<CMenuOption*>& out);
    // At most eight; the button id is cut to 15 characters, the text to 127.
    void AddLegendItem(const char* buttonId, const char* text);
    void ClearLegend() { m_uLegendCount = 0; }
    const SMenuLegendItem* GetLegendItems() const { return m_legend; }
    u32 GetLegendCount() const { return m_uLegendCount; }
    void ActivateHeaderAndLegend(i32 player);
    void RefreshHighlight(i32 player, bool touch);
    void SetHighlightedOption(i32 player, i32 index, bool touch);
    void SetHighlightedOptionById(i32 player, const char* optionId);
    // The option whose id hashes as the name, or the last option when none
    // does; then the first selectable one from there, wrapping.
    void SetHighlightedOptionByName(i32 player, const char* name) { SetHighlightedOptionById(player, name); }
    // An index not below the option count changes nothing.
    void SetHighlightedOptionByIndex(i32 player, i32 index);
    bool TrySetHighlightedOption(i32 player, i32 index, bool touch);

    // The options (owned) in definition order.
    u32 GetOptionCount() const { return m_options.Count(); }
    CMenuOption* GetOption(u32 index) const { return index < m_options.Count() ? m_options[index] : nullptr; }
    // The option whose id is the name's hash, or null.
    CMenuOption* FindOption(const char* name) const;
    // Takes the option (appended).
    void AddOption(CMenuOption* option);
    // The same options in a new order; false (nothing changed) unless the
    // list holds each of the menu's options once.
    bool ReorderOptions(CMenuOption* const* order, u32 count);
    // The transition record of a name hash, or null. The records are the
    // menu's and keep their address while the menu lives.
    SMenuReference* FindTransition(HashName name);
    // Takes the record, entered under its name (replacing one of that name).
    void AddTransition(SMenuReference* record);
    // The records in the order they were first added (the definition's).
    u32 GetTransitionCount() const { return u32(m_transitionOrder.size()); }
    SMenuReference* GetTransition(u32 index);
    // The first of them, or null.
    SMenuReference* GetFirstTransition() { return GetTransition(0); }
    // Takes the instance.
    void AddParticle(IUIParticleSystemInstance* particle);
    u32 GetParticleCount() const { return m_particles.Count(); }
    IUIParticleSystemInstance* GetParticle(u32 index) const {
        return index < m_particles.Count() ? m_particles[index] : nullptr;
    }
    // Each takes the object; the one held before is destroyed.
    void SetAudioData(IMenuAudioData* audio);
    void SetRenderData(IMenuRenderData* render);
    IMenuAudioData* GetAudioData() const { return m_pAudioData; }
    IMenuRenderData* GetRenderData() const { return m_pRenderData; }

    // The menu of the owner that an option's transition names, or null.
    CMenu* FindMenuOfOption(const CMenuOption* option) const;

    // Per-player state.
    u32 GetHighlight(i32 player) const { return highlight[player]; }
    i32 GetPreviousHighlight(i32 player) const { return previousHighlight[player]; }
    HashName GetPendingTransition(i32 player) const { return pendingTransition[player]; }
    void SetPendingTransition(i32 player, HashName name) { pendingTransition[player] = name; }

    // The movie a menu shows and a Flash object per option index, for the
    // menus that fill their options through the movie's "populateOption".
    void SetMovie(FlashKit::Movie* movie) { m_pMovie = movie; }
    FlashKit::Movie* GetMovie() const { return m_pMovie; }
    virtual bool IsMovieReady() const { return m_pMovie != nullptr; }
    // False, and no call, while the movie is not ready or the call fails.
    bool CallMovieFunction(const char* name, const FlashKit::Value* args, u32 count);
    // An index past the last grows the list.
    void SetOptionObject(u32 index, const FlashKit::Value& object);
    const FlashKit::Value* GetOptionObject(u32 index) const;

    CMenuSystem* owner = nullptr;
    HashName idHash = MenuNames::kInvalid;
    CFixedString<128> id;
    CFixedString<128> title;
    CFixedString<128> subTitle;
    CFixedString<128> crumbHeader;
    CFixedString<128> crumbText;
    u8 premiumWatermark = 0;
    u8 postEvents = 1;  // cleared only while a stack replays a path
    u32 highlight[kMenuPlayers] = {};
    i32 previousHighlight[kMenuPlayers] = {-1, -1, -1, -1};
    HashName pendingTransition[kMenuPlayers] = {MenuNames::kInvalid, MenuNames::kInvalid, MenuNames::kInvalid,
                                                MenuNames::kInvalid};
    u8 overlay = 0;  // entered as a "Sub Menu"
    i32 entryValue = -1;
    CMenu* enteredFrom = nullptr;
    u32 busy = 0;  // a busy menu is not shown as a preview

protected:
    // The adjusted highlight for a requested index.
    u32 AdjustHighlight(u32 requested) const;

private:
    PodArray<CMenuOption*> m_options;
    std::map<u32, std::unique_ptr<SMenuReference>> m_transitions;
    std::vector<u32> m_transitionOrder;
    PodArray<IUIParticleSystemInstance*> m_particles;
    IMenuAudioData* m_pAudioData = nullptr;
    IMenuRenderData* m_pRenderData = nullptr;
    SMenuLegendItem m_legend[kMaxLegendItems];
    u32 m_uLegendCount = 0;

    FlashKit::Movie* m_pMovie = nullptr;
    std::vector<FlashKit::Value> m_optionObjects;
};

// The option definition the menu's option i was made from, or null (the
// definition files' reader answers it). Not simply the definition's option
// i: development-only definitions make no option.
const CSerialisableMenuOption* GetMenuDefinitionOption(const CSerialisableMenu* definition, u32 index);

// Shows an option: its Flash object's "m_szText" and "m_available" take the
// text and the availability, then the movie's "populateOption" is called
// with the index and the object. False when the option has no object or
// the movie could not be called.
bool PopulateMenuOption(CMenu& menu, u32 option, const char* text, bool available);
