#pragma once
// The render data of a menu drawn by Flash: the menu's member object inside
// a loaded movie, driven through named ActionScript functions as the menu
// is entered, shown and left. The movie reports its intro and outro through
// four functions installed on the member, and may move the highlight itself
// through the static "ExtMenuSetSelection" of its menu class. The legend
// and header bars hear of the menu's legend by events; the paired guitar's
// connection events are passed on to the member while the menu is entered.
// Everything runs on the game thread.
#include "core/base/types.h"
#include "platform/flash/flash_kit.h"
#include "ui/menus/menu.h"

#include <string>

class CMenuSystem;

class CMenuScaleformData : public IMenuRenderData {
    ENGINE_TYPE(CMenuScaleformData)
public:
    static constexpr const char* kMenuClass = "tdg.ui.menusystem.Menu";
    static constexpr const char* kOptionsVectorClass = "Vector.<tdg.ui.menusystem::MenuOption>";
    static constexpr u32 kLegendLayer = 1;

    // The intro and outro progress the movie reports, attached to the
    // member object while the menu is entered.
    class CProgress : public FlashKit::UserData {
    public:
        explicit CProgress(CMenuScaleformData* owner) : m_pOwner(owner) {}
        CMenuScaleformData* m_pOwner;
        bool m_bIntroFinished = false;
        bool m_bOutroFinished = false;
    };

    // The menu systems "ExtMenuSetSelection" names, by name; installed by
    // the owner of the named menu systems.
    using MenuSystemFinder = CMenuSystem* (*)(const char* name);
    static void SetMenuSystemFinder(MenuSystemFinder finder);
    // The menu's render data when it is of this class and its member holds
    // a live object; null otherwise (no menu, no movie, a member not found).
    static CMenuScaleformData* LiveOf(const CMenu* menu);

    CMenuScaleformData();
    ~CMenuScaleformData() override;
    CMenuScaleformData(const CMenuScaleformData&) = delete;
    CMenuScaleformData& operator=(const CMenuScaleformData&) = delete;

    // Binds the menu to its movie and member, once, right after the menu is
    // made. An empty member name only finds (or loads) the movie: the menu
    // then has no member and makes no ActionScript call.
    void Bind(const char* movieFile, const char* memberName);

    void Update(f32 dt) override;
    void Render(i32 player) override;
    void CreateMember() override;
    void Enter(CMenu* fromMenu, i32 player) override;
    void Exit(CMenu* toMenu, i32 player) override;
    void PlayIntro(CMenu* fromMenu, i32 player) override;
    void PlayOutro(CMenu* toMenu, i32 player) override;
    void PlayPreviewIntro(CMenu* previewingMenu, i32 player) override;
    void PlayPreviewOutro(CMenu* previewingMenu, i32 player) override;
    void PopulateOptions(i32 player) override;
    void ActivateHeaderAndLegend(i32 player) override;
    void OnIntroComplete(CMenu* menu, i32 player) override;
    void OnOutroComplete(CMenu* nextMenu, i32 player) override;
    void RemoveMember(CMenu* previewingMenu, i32 player) override;
    void HighlightOption(i32 index, bool touch) override;
    void OnOptionSelected(i32 index) override;
    void UpdateOptions(i32 player) override;
    bool IsIntroFinished() override;
    bool IsOutroFinished() override;
    void SetPreviewClosing(bool closing) override { m_bPreviewClosing = closing; }
    bool IsPreviewClosing() override { return m_bPreviewClosing; }
    void SetVisible(bool visible) override;
    bool IsVisible() override;
    bool GetAutoSetVisibility() override;
    void CancelOption(i32 index) override;

    // Members of the member object; false, and no call, while it is not a
    // valid object.
    bool HasMember(const char* name) const;
    bool GetMember(const char* name, FlashKit::Value* out) const;
    bool SetMember(const char* name, const FlashKit::Value& value) const;
    // The member's "clearOptions", then the options vector emptied.
    void ClearOptions();

    // For menus that make calls of their own on the member.
    const FlashKit::Value& GetMemberObject() const { return m_member; }
    const FlashKit::Value& GetOptionsVector() const { return m_options; }
    u32 GetMovieId() const { return m_uMovieId; }
    const std::string& GetMovieFile() const { return m_sMovieFile; }
    const std::string& GetMemberName() const { return m_sMemberName; }
    // Neither undefined nor null, and its movie still there.
    bool IsMemberValid() const;
    bool IsDynamicMember() const { return m_bDynamicMember; }
    bool IsMemberAdded() const { return m_bMemberAdded; }
    bool GetReleaseAfterOutro() const { return m_bReleaseAfterOutro; }
    const CProgress& GetProgress() const { return *m_pProgress; }

private:
    void InstallCallbacks();
    void DestroyMember();
    void CallMember(const char* function, const FlashKit::Value* args = nullptr, u32 count = 0);
    void FillOptions(i32 player);
    void ShowMember(bool visible);
    void UnsubscribeGuitar();
    void OnGuitarConnected(u32 context, u32 kind, u32 reserved, uptr value);
    void OnGuitarDisconnected(u32 context, u32 kind, u32 reserved, uptr value);

    std::string m_sMovieFile;
    u32 m_uMovieId = 0;
    std::string m_sMemberName;
    FlashKit::Value m_member = FlashKit::Value::Null();
    FlashKit::Value m_options = FlashKit::Value::Null();
    FlashKit::DisplayInfo m_displayInfo;
    CProgress* m_pProgress;  // one reference held
    bool m_bDynamicMember = false;
    bool m_bMemberAdded = false;
    bool m_bReleaseAfterOutro = true;
    bool m_bPreviewClosing = false;
    bool m_bGuitarSubscribed = false;
};

// A function of the menu's member object, for callers outside the menu's
// own render data. False, and no call, without render data or while the
// member is undefined, null or orphaned; otherwise the call's own answer.
bool InvokeMemberFunction(const CMenuScaleformData* renderData, const char* functionName, const FlashKit::Value* args,
                          u32 argCount, FlashKit::Value* result);
bool InvokeMemberFunctionNoArgs(const CMenuScaleformData* renderData, const char* functionName,
                                FlashKit::Value* result);
