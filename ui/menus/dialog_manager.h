#pragma once
// Dialogs: a request (texts, options, legend, callbacks, priority, player)
// is queued per player by priority; the head of a player's queue is shown
// through that player's dialog template of the request's panel, reads the
// player's navigation input, and reports the chosen option's id (or 256
// when cancelled) to the request's result callback. Game thread only.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/type/object.h"
#include "core/type/type_info.h"
#include "ui/menus/menu.h"
#include "ui/menus/menu_system.h"

#include <map>
#include <string>
#include <vector>

class CDialog;
class CDialogRequest;
class IDialogRenderData;

namespace DialogOptions {
// The standard option ids; the result 256 also stands for a cancelled dialog.
enum : u32 {
    kOk = 1,
    kSignIn = 2,
    kSelectStorage = 4,
    kOverwrite = 8,
    kDelete = 16,
    kCreateNewSave = 32,
    kClearSomeSpace = 64,
    kYes = 128,
    kCancel = 256,
    kContinue = 512,
    kNo = 1024,
    kRetry = 2048,
    kQuitGame = 4096,
    kReset = 8192,
    kApply = 16384,
    kSave = 32768,
    kCustom01 = 1u << 16,
    kCustom10 = 1u << 25,
};
constexpr u32 kCancelled = kCancel;
constexpr u32 kStandardCount = 26;
// "OK" ... "CUSTOM10" with their ids, as definition files name them.
const SEnumName* StandardNames();
}  // namespace DialogOptions

// One choice of a dialog.
class CDialogOption : public IObject {
    ENGINE_TYPE(CDialogOption)
public:
    CDialogOption() = default;
    explicit CDialogOption(u32 optionId) : id(optionId) {}
    ~CDialogOption() override = default;

    virtual void OnShown(i32 index, IDialogRenderData* renderData);
    virtual void OnHidden(i32 index, IDialogRenderData* renderData);
    virtual void Refresh(i32 index, IDialogRenderData* renderData);
    virtual void OnDialogLoaded(IDialogRenderData* renderData);
    virtual void HandleInput(CDialog* dialog, CDialogRequest* request, i32* code);
    virtual void Bind(IDialogRenderData* renderData, i32 index);
    virtual void Update(IDialogRenderData* renderData, i32 index);

    // At most 127 characters.
    void SetText(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool IsHighlightable() const { return visible && enabled; }

    u32 id = 0;
    CFixedString<128> text;
    u8 derivedFlag = 0;
    u8 visible = 1;
    u8 enabled = 1;
};

using DialogResultFn = Delegate<void(CDialogRequest* request, u32 result)>;
using DialogInputFn = Delegate<void(CDialogRequest* request, u32 code)>;

// What code fills and hands to the manager; copied by value into its queue.
class CDialogRequest {
public:
    static constexpr u32 kMaxOptions = 32;
    static constexpr u32 kMaxLegendItems = 8;
    static constexpr i32 kPortAll = -1;  // ports 0 to 7 in turn

    // A new option with that id, visible and enabled; none past 32.
    void AddOptionById(u32 optionId);
    // Appends a prepared option; dropped past 32 (the caller keeps it then).
    bool AddOption(CDialogOption* option);
    CDialogOption* FindOptionByName(const char* optionText) const;
    CDialogOption* FindOptionById(u32 optionId) const;
    i32 IndexOfOption(const CDialogOption* option) const;
    // At most eight; the id is cut to 15 characters, the text to 127.
    void AddLegendItem(const char* buttonId, const char* legendText);
    void ClearLegend() { legendCount = 0; }
    // Destroys the options when the request owns them; the count becomes 0.
    void ReleaseOptions();

    DialogResultFn resultCallback;
    DialogInputFn inputCallback;
    CFixedString<768> message;
    CFixedString<128> title;
    CFixedString<64> panel{"GenericDialog"};
    CFixedString<256> image;
    CDialogOption* options[kMaxOptions] = {};
    u32 optionCount = 0;
    u32 defaultOption = 0;  // 0: none
    u32 highlight = 0;
    u32 player = 0;
    i32 port = 0;
    u32 userWords[2] = {};  // the caller's; not read by the manager
    u32 closeOnSelect = 1;
    u32 flag = 1;  // not read by the manager
    u32 priority = 0;
    u32 word = 0;  // not read by the manager
    u32 cancelled = 0;
    u32 backAllowed = 1;
    u32 closing = 0;
    u32 hidden = 0;
    u32 ownsOptions = 1;
    // The caller's record that the template's render data reads (a song,
    // a played track, a subtitle); not read by the manager.
    const void* record = nullptr;
    u32 customLegend = 0;
    u32 popup = 0;
    SMenuLegendItem legend[kMaxLegendItems];
    u32 legendCount = 0;

    // Priorities whose dialogs survive the closing of non-system dialogs.
    static constexpr u32 kSystemFirst = 100;
    static constexpr u32 kSystemLast = 102;
};

// How a dialog template draws (over Flash in the game).
class IDialogRenderData : public IRenderData {
    ENGINE_TYPE(IDialogRenderData)
public:
    ~IDialogRenderData() override = default;
    // False once the movie has finished closing the dialog's panel.
    virtual bool IsReady() = 0;
    virtual void Advance(f32 dt) = 0;
    virtual void Render() = 0;
    virtual void Activate(CDialogRequest* request, CDialog* dialog) = 0;
    virtual void Deactivate(CDialogRequest* request, CDialog* dialog) = 0;
    virtual void SetIntroFinished() = 0;
    virtual void Update(CDialogRequest* request, CDialog* dialog) = 0;
    virtual bool IsIntroFinished() = 0;
    virtual void HighlightOption(i32 index) = 0;
    virtual void Init() = 0;

    CFixedString<128> title;
    CFixedString<768> message;
    CFixedString<256> image;
    u32 defaultOption = 0;
};

// Navigation feedback of a dialog template.
class IDialogAudioData : public IAudioData {
    ENGINE_TYPE(IDialogAudioData)
public:
    ~IDialogAudioData() override = default;
    virtual void OnDialogShown(CDialogRequest* request) = 0;
    virtual void OnDialogHidden(CDialogRequest* request) = 0;
    // 1 previous, 2 next, 5 select, 8 back.
    virtual void OnNavigation(i32 code) = 0;
};

// A dialog template: one per player and template name.
class CDialog : public IObject {
    ENGINE_TYPE(CDialog)
public:
    static constexpr u32 kMaxOptions = CDialogRequest::kMaxOptions;

    CDialog() = default;
    ~CDialog() override;  // destroys the render and audio data
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    virtual void Show(CDialogRequest* request);
    virtual void Hide(CDialogRequest* request);
    virtual void Refresh(CDialogRequest* request);
    virtual void ClearOptions() { optionCount = 0; }
    virtual void OnIntroFinished();
    virtual void HandleInput(CDialogRequest* request, i32* code);

    // After loading: the default audio data when none was given, then the
    // render data's Init and each option's OnDialogLoaded.
    void OnLoaded();
    // Each takes the object; the one held before is destroyed.
    void SetRenderData(IDialogRenderData* render);
    void SetAudioData(IDialogAudioData* audio);
    IDialogRenderData* GetRenderData() const { return renderData; }
    IDialogAudioData* GetAudioData() const { return audioData; }
    // The adjusted highlight for a requested index: from min(count - 1,
    // requested) forward, wrapping, to the first visible and enabled option.
    u32 AdjustHighlight(const CDialogRequest& request, u32 requested) const;

    CFixedString<32> id;
    IDialogAudioData* audioData = nullptr;
    IDialogRenderData* renderData = nullptr;  // "Data"
    CDialogOption* options[kMaxOptions] = {};
    u32 optionCount = 0;

private:
    // Moves the highlight back (step -1) or forward (+1) to the next
    // highlightable option, without wrapping; false when there is none.
    bool Step(CDialogRequest* request, i32 step);
};

// A definition read from a dialog file that builds a template.
class ISerialisableDialog : public IObject {
    ENGINE_TYPE(ISerialisableDialog)
public:
    ~ISerialisableDialog() override = default;
    virtual CDialog* CreateDialog() = 0;
};

class CDialogManager {
public:
    static constexpr u32 kPlayers = kMenuPlayers;
    static constexpr u32 kQueueSize = 10;
    static constexpr u32 kMaxPathLength = 259;

    CDialogManager();
    // Closes everything (callbacks of the heads run) and frees the templates.
    ~CDialogManager();
    CDialogManager(const CDialogManager&) = delete;
    CDialogManager& operator=(const CDialogManager&) = delete;

    // The one manager, made on first use.
    static CDialogManager& Get();
    static bool Exists();
    static void Destroy();

    // The list file names template files; each is read for players 0 to 3.
    bool LoadDialogList(const char* path);
    // False when the file could not be read; templates it held are kept.
    bool LoadDialogFile(const char* path, i32 player);
    // The same from a dialog file's bytes; name is for the log.
    bool LoadDialogFileFromBytes(const char* bytes, u32 size, const char* name, i32 player);

    // The stored copy (valid while it is queued), or null when the player's
    // queue is full or the player is out of range.
    CDialogRequest* ShowDialog(const CDialogRequest& request);
    void CloseDialog(CDialogRequest* stored);
    void UpdateDialog(CDialogRequest* stored, const CDialogRequest& changed);
    CDialog* GetDialog(const char* templateName, i32 player) const;
    // Enters a built template in the player's map under its ID (what a file
    // read does for each template); a template without render data is
    // refused and destroyed. Takes the template; false when it is destroyed.
    bool AddDialog(i32 player, CDialog* dialog);

    void CloseAllDialogs(i32 player);
    void CloseAllDialogsForAllPlayers();
    // True while any player has a dialog queued or showing.
    bool IsAnyDialogActive() const;
    void CloseNonSystemDialogs(i32 player);
    void CloseNonSystemDialogsForAllPlayers();
    void RemoveQueuedDialogs(i32 player);

    void Update(f32 dt);
    void Render();
    // The movie finished closing the player's dialog ("AS_DialogClosed").
    void OnDialogClosed(i32 player);
    void OnDialogIntroFinished(i32 player);
    bool IsWaitingForPortrait() const { return m_bWaitingForPortrait != 0; }
    void Shutdown();

    // The sources dialogs read input from (kept by the caller).
    void AddInputSource(CMenuInputSource* source) { CMenuSystem::AddInputSource(m_inputSources, source); }
    void RemoveInputSource(CMenuInputSource* source) { CMenuSystem::RemoveInputSource(m_inputSources, source); }
    const SMenuInputSourceList& GetInputSources() const { return m_inputSources; }

    // A stored copy's address is reused once it leaves its queue; callers
    // that keep a dialog across frames keep its ticket instead: non-zero,
    // never given twice, and found again only while the request is queued.
    u32 GetTicket(const CDialogRequest* stored) const;
    CDialogRequest* FindByTicket(u32 ticket) const;
    bool IsQueued(const CDialogRequest* stored) const { return FindEntry(stored) != nullptr; }

    // The queue in order, from the head (null past the end).
    CDialogRequest* GetQueued(i32 player, u32 position) const;
    u32 GetQueuedCount(i32 player) const;
    // Every player's.
    u32 GetTotalQueuedCount() const;
    CDialogRequest* GetShownRequest(i32 player) const { return InRange(player) ? m_shownRequest[player] : nullptr; }
    CDialog* GetShownDialog(i32 player) const { return InRange(player) ? m_shownDialog[player] : nullptr; }
    // The input the head entry takes before the sources are polled.
    bool InjectInput(i32 player, const SMenuInput& input);

private:
    // Parses the text in place and keeps the templates it holds.
    bool LoadDialogText(std::vector<char>& text, const char* path, i32 player);

    struct SEntry {
        i32 next = -1;
        i32 previous = -1;
        u8 inUse = 0;
        u32 index = 0;
        u32 ticket = 0;
        CDialogRequest request;
        SMenuInput injected;
    };
    struct SPlayer {
        SEntry entries[kQueueSize];
        i32 head = -1;
        i32 tail = -1;
        u32 freeIndices[kQueueSize] = {};
        u32 freeCount = 0;
        u32 count = 0;
        std::map<std::string, CDialog*> templates;
    };

    static bool InRange(i32 player) { return player >= 0 && player < i32(kPlayers); }
    SEntry* FindEntry(const CDialogRequest* stored) const;
    SEntry* Head(i32 player) const;
    i32 PlayerOf(const SEntry* entry) const;
    SEntry* Allocate(i32 player);
    // Unlinks the entry; its owned options go, and a dialog showing them
    // lets them go first.
    void Release(i32 player, SEntry* entry);
    void Unlink(i32 player, SEntry* entry);
    void ShowHead(i32 player);
    void CloseHead(i32 player);
    // Removes a queued entry without a callback.
    void RemoveEntry(i32 player, SEntry* entry);
    bool TakeInput(i32 player, SEntry* head, SMenuInput& out);
    bool MustWaitForPortrait() const;
    void Subscribe();
    void OnScreenRotating(u32 context, u32 kind, u32 reserved, uptr value);

    SPlayer m_players[kPlayers];
    CDialogRequest* m_shownRequest[kPlayers] = {};
    CDialog* m_shownDialog[kPlayers] = {};
    SMenuInputSourceList m_inputSources;
    u8 m_bSkipInput = 0;
    u8 m_bWaitingForPortrait = 0;
    u8 m_bSubscribed = 0;
    u32 m_uNextTicket = 1;
};
