/*
 * Loads dialog templates from XML and runs a queue of dialog requests for each player. ShowDialog
 * copies a request into a fixed slot by priority, and ShowHead pairs the head request with the
 * template named by its panel. Update then drives the template's render data, feeds it input and
 * closes the head on a selection. Closing takes two steps: CloseHead reports the result and starts
 * the hiding, and a later Update sees the render data no longer ready and shows the next head.
 * Requests own the options, while templates only borrow them during a showing.
 */
#include "ui/menus/dialog_manager.h"

#include "core/type/object_cast.h"
#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "core/platformhooks/platform_hooks.h"
#include "core/serial/property_serialiser.h"
#include "core/thread/thread.h"
#include "core/xml/xml_parse.h"
#include "platform/display_host.h"
#include "storage/asset/asset_manager.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// One bit per option, in rising order, so "CUSTOM01" (1 << 16 = 65536) follows "STR_SAVE" (32768).
// The strings are the names a definition file uses for "Default Option", so changing one changes
// what existing files mean.
const SEnumName kStandardOptions[DialogOptions::kStandardCount] = {
    {"OK", 1},
    {"STR_SIGNIN", 2},
    {"STR_SELECTSTORAGE", 4},
    {"STR_OVERWRITE", 8},
    {"STR_DELETE", 16},
    {"STR_CREATENEWSAVE", 32},
    {"STR_CLEARSOMESPACE", 64},
    {"STR_YES", 128},
    {"STR_CANCEL", 256},
    {"STR_CONTINUE", 512},
    {"STR_NO", 1024},
    {"STR_RETRY", 2048},
    {"STR_QUITGAME", 4096},
    {"STR_RESET", 8192},
    {"STR_APPLY", 16384},
    {"STR_SAVE", 32768},
    {"CUSTOM01", 1u << 16},
    {"CUSTOM02", 1u << 17},
    {"CUSTOM03", 1u << 18},
    {"CUSTOM04", 1u << 19},
    {"CUSTOM05", 1u << 20},
    {"CUSTOM06", 1u << 21},
    {"CUSTOM07", 1u << 22},
    {"CUSTOM08", 1u << 23},
    {"CUSTOM09", 1u << 24},
    {"CUSTOM10", 1u << 25},
};

// The quoted names are the keys of the definition file. The object read under "Data" becomes the
// dialog's render data, which the dialog then owns and deletes.
void DeclareDialog(FieldList& f) {
    Fields::Text(f, "ID", &CDialog::id);
    Fields::Object(f, "Data", &CDialog::renderData);
}

// Title and message here are only the template's starting values: ShowHead and Refresh write the
// request's own texts over them.
void DeclareDialogRenderData(FieldList& f) {
    Fields::Text(f, "Title", &IDialogRenderData::title);
    Fields::Text(f, "Message", &IDialogRenderData::message);
    Fields::Text(f, "Image", &IDialogRenderData::image);
    Fields::Enum(f, "Default Option", &IDialogRenderData::defaultOption, kStandardOptions,
                 DialogOptions::kStandardCount);
}

// Both ends of the range count as system priorities. CloseNonSystemDialogs relies on this to
// decide what survives.
bool IsSystemPriority(u32 priority) {
    return priority >= CDialogRequest::kSystemFirst && priority <= CDialogRequest::kSystemLast;
}

// The whole text of a file read through the asset manager, terminated; a
// leading UTF-8 byte-order mark is left out. Empty when there is none.
// The bytes as parser text: without a byte-order mark, terminated; empty
// for no bytes.
std::vector<char> TextOf(const char* begin, const char* end) {
    std::vector<char> text;
    // No bytes give a vector with no elements, not one holding just a terminator, because the
    // callers test empty() to tell a missing file from a readable one.
    if (!begin || end <= begin) return text;
    // Text made of the three mark bytes alone still yields one terminator, so it is not empty
    // here; Parse then turns it down because the document has no node.
    if (end - begin >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0) begin += 3;
    text.assign(begin, end);
    text.push_back('\0');
    return text;
}

// A missing asset manager, a missing file, a null buffer and a zero size all give the same empty
// result, so callers have one failure to handle.
std::vector<char> ReadText(const char* path) {
    CAssetManager* assets = CAssetManager::Exists() ? CAssetManager::Get() : nullptr;
    Pointer<CGenericFileContainer> file = assets ? assets->GetGenericFile(path) : Pointer<CGenericFileContainer>();
    if (!file || !file->GetBuffer() || file->GetSize() == 0) return std::vector<char>();
    return TextOf(file->GetBuffer(), file->GetBuffer() + file->GetSize());
}

// rapidxml keeps pointers into the text instead of copying names and values, so the vector must
// outlive the document and must not be resized while nodes are in use. A text that parses but
// holds no node also counts as a failure, which lets callers use first_node() without a test.
bool Parse(XmlDocument& doc, std::vector<char>& text, const char* path) {
    try {
        Xml::Parse(doc, text.data());
    } catch (const rapidxml::parse_error& e) {
        Log::Print(1, "Dialogs", "%s: not well-formed XML: %s\n", path, e.what());
        return false;
    }
    return doc.first_node() != nullptr;
}

}  // namespace

ENGINE_REGISTER_TYPE(CDialog, nullptr, 0, &MakeInstance<CDialog>, &DeclareDialog);
ENGINE_REGISTER_TYPE(CDialogOption, nullptr, 0, &MakeInstance<CDialogOption>, &DeclareNoFields);
// The interface and the two data bases get MakeNothing because only types derived from them can be
// instances. They are registered for their type info, which ObjectAs needs when loaded or created
// objects are tested against them.
ENGINE_REGISTER_TYPE(ISerialisableDialog, nullptr, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(IDialogAudioData, &IAudioData::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(IDialogRenderData, &IRenderData::s_TypeInfo, 1, &MakeNothing, &DeclareDialogRenderData);

const SEnumName* DialogOptions::StandardNames() { return kStandardOptions; }

// ---- options ----

void CDialogOption::OnShown(i32, IDialogRenderData*) {}
// An option made by AddOptionById is just an id and a text, so it has nothing to do when the
// dialog or the manager calls these hooks.
void CDialogOption::OnHidden(i32, IDialogRenderData*) {}
void CDialogOption::Refresh(i32, IDialogRenderData*) {}
void CDialogOption::OnDialogLoaded(IDialogRenderData*) {}
void CDialogOption::HandleInput(CDialog*, CDialogRequest*, i32*) {}
void CDialogOption::Bind(IDialogRenderData*, i32) {}
void CDialogOption::Update(IDialogRenderData*, i32) {}

// The formatted text is cut at 127 characters plus the terminator. The format is read as a printf
// format, so a text that may hold a percent sign must be passed as an argument to "%s".
void CDialogOption::SetText(const char* format, ...) {
    char buffer[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    text.Assign(buffer);
}

// ---- requests ----

void CDialogRequest::AddOptionById(u32 optionId) {
    // A full request drops the option without telling the caller. The option is made with new
    // here, and ReleaseOptions deletes it when the request owns its options.
    if (optionCount >= kMaxOptions) return;
    options[optionCount++] = new CDialogOption(optionId);
}

// On false the request has not stored the pointer, so the option stays with the caller.
bool CDialogRequest::AddOption(CDialogOption* option) {
    if (!option || optionCount >= kMaxOptions) return false;
    options[optionCount++] = option;
    return true;
}

// The comparison is exact and case-sensitive, and the first of several options with equal texts
// wins.
CDialogOption* CDialogRequest::FindOptionByName(const char* optionText) const {
    if (!optionText) return nullptr;
    for (u32 i = 0; i < optionCount; ++i)
        if (std::strcmp(options[i]->text.c_str(), optionText) == 0) return options[i];
    return nullptr;
}

CDialogOption* CDialogRequest::FindOptionById(u32 optionId) const {
    for (u32 i = 0; i < optionCount; ++i)
        if (options[i]->id == optionId) return options[i];
    return nullptr;
}

// Compares addresses, not ids, so two options with the same id still have their own indices. An
// option of another request gives -1.
i32 CDialogRequest::IndexOfOption(const CDialogOption* option) const {
    for (u32 i = 0; i < optionCount; ++i)
        if (options[i] == option) return i32(i);
    return -1;
}

void CDialogRequest::AddLegendItem(const char* buttonId, const char* legendText) {
    if (legendCount >= kMaxLegendItems) return;
    SMenuLegendItem& item = legend[legendCount++];
    item.button.Assign(buttonId ? buttonId : "");
    item.text.Assign(legendText ? legendText : "");
    item.flags = 0;
}

// The pointers are cleared whether or not the options were owned, so a reused slot cannot reach
// options of its previous request. Calling this twice does no harm, since the count is then 0.
void CDialogRequest::ReleaseOptions() {
    if (ownsOptions)
        for (u32 i = 0; i < optionCount; ++i) delete options[i];
    for (u32 i = 0; i < optionCount; ++i) options[i] = nullptr;
    optionCount = 0;
}

// ---- templates ----

CDialog::~CDialog() {
    delete renderData;
    delete audioData;
}

// The dialog takes ownership and deletes what it held. Setting the same pointer again must do
// nothing, or the object would be deleted and then kept; SetAudioData follows the same rule.
void CDialog::SetRenderData(IDialogRenderData* render) {
    if (render == renderData) return;
    delete renderData;
    renderData = render;
}

void CDialog::SetAudioData(IDialogAudioData* audio) {
    if (audio == audioData) return;
    delete audioData;
    audioData = audio;
}

// Called once the fields have been read, so render data from the file is already in place. Options
// are told last, after Init, because they receive the render data.
void CDialog::OnLoaded() {
    if (!audioData) {
        // The default audio is made by its registered name, so this file needs no knowledge of the
        // class. An object of another kind is deleted, and the dialog then runs silent: each use
        // of audioData tests for null.
        IObject* made = TypeRegistry::Create("CDialogEventAudioData");
        audioData = ObjectAs<IDialogAudioData>(made);
        if (!audioData) delete made;
    }
    if (renderData) renderData->Init();
    for (u32 i = 0; i < optionCount; ++i) options[i]->OnDialogLoaded(renderData);
}

// Finds the first highlightable option at or after the requested index, wrapping round at the end.
// With 3 options and a request for 7, the start is clamped to 2; if option 2 cannot be
// highlighted, 0 and then 1 are tried. If none can, the clamped start is returned; without options
// the request comes back unchanged.
u32 CDialog::AdjustHighlight(const CDialogRequest& request, u32 requested) const {
    const u32 count = request.optionCount;
    if (count == 0) return requested;
    const u32 start = requested < count - 1 ? requested : count - 1;
    for (u32 n = 0; n < count; ++n) {
        const u32 at = (start + n) % count;
        if (request.options[at]->IsHighlightable()) return at;
    }
    return start;
}

// Binds the template to one request. The request must stay in its slot for the whole showing,
// since the template copies its option pointers, not the options.
void CDialog::Show(CDialogRequest* request) {
    optionCount = 0;
    request->highlight = 0;
    for (u32 u = 0; u < request->optionCount; ++u) {
        // Bind comes before OnShown for each option, so an option has its place in the render data
        // before it reacts to being shown.
        request->options[u]->Bind(renderData, i32(u));
        request->options[u]->OnShown(i32(u), renderData);
        if (optionCount < kMaxOptions) options[optionCount++] = request->options[u];
    }
    // Without a default option the last one is highlighted. With a default, the first is the
    // fallback when no id matches, and the last match wins when several do: ids 1, 256, 1 with
    // default 1 give index 2.
    u32 initial = request->optionCount ? request->optionCount - 1 : 0;
    if (request->defaultOption != 0) {
        initial = 0;
        for (u32 u = 0; u < request->optionCount; ++u)
            if (request->options[u]->id == request->defaultOption) initial = u;
    }
    // The chosen option may not be highlightable, so the index is adjusted before the render data
    // hears of it.
    request->highlight = AdjustHighlight(*request, initial);
    if (renderData) renderData->HighlightOption(i32(request->highlight));
    if (audioData) audioData->OnDialogShown(request);
    if (renderData) renderData->Activate(request, this);
    Refresh(request);
}

// A template serves many requests in turn, so its texts are copied from the request each time.
// Options refresh before the render data updates, so that the update sees what they changed.
void CDialog::Refresh(CDialogRequest* request) {
    if (renderData) {
        renderData->title.Assign(request->title.c_str());
        renderData->message.Assign(request->message.c_str());
    }
    for (u32 u = 0; u < request->optionCount; ++u) request->options[u]->Refresh(i32(u), renderData);
    if (renderData) renderData->Update(request, this);
}

// Starts the closing only: the manager keeps the dialog as shown until its render data stops being
// ready. The options told are the template's borrowed ones, and none are told once Release has set
// the count to 0.
void CDialog::Hide(CDialogRequest* request) {
    if (audioData) audioData->OnDialogHidden(request);
    if (renderData) renderData->Deactivate(request, this);
    for (u32 u = 0; u < optionCount; ++u) options[u]->OnHidden(i32(u), renderData);
}

void CDialog::OnIntroFinished() {
    if (renderData) renderData->SetIntroFinished();
}

// Moves in one direction past options that cannot be highlighted and stops at the ends without
// wrapping. With highlight 0 of 3 and option 1 not highlightable, a step of +1 lands on 2; another
// +1 returns false and leaves the highlight at 2.
bool CDialog::Step(CDialogRequest* request, i32 step) {
    const i32 count = i32(request->optionCount);
    for (i32 at = i32(request->highlight) + step; at >= 0 && at < count; at += step) {
        if (!request->options[at]->IsHighlightable()) continue;
        request->highlight = AdjustHighlight(*request, u32(at));
        if (renderData) renderData->HighlightOption(i32(request->highlight));
        return true;
    }
    return false;
}

// The highlighted option sees the code first and may change it through the pointer; the switch
// acts on what is left. The caller reads the final code to decide about closing, so a code set
// here has effect beyond this method.
void CDialog::HandleInput(CDialogRequest* request, i32* code) {
    if (optionCount != 0 && request->highlight < optionCount)
        options[request->highlight]->HandleInput(this, request, code);
    switch (*code) {
        case SMenuInput::kPrevious:
        case SMenuInput::kSecondaryPrevious:
            // The sound is played only when the highlight really moved, so pressing against the
            // end of the list stays silent.
            if (Step(request, -1) && audioData) audioData->OnNavigation(SMenuInput::kPrevious);
            break;
        case SMenuInput::kNext:
        case SMenuInput::kSecondaryNext:
            if (Step(request, +1) && audioData) audioData->OnNavigation(SMenuInput::kNext);
            break;
        case SMenuInput::kBack:
            // Clearing the code is what keeps the dialog open: Update closes on kBack whenever
            // closeOnSelect is set and does not look at backAllowed itself.
            if (!request->backAllowed) {
                *code = SMenuInput::kNone;
                break;
            }
            if (audioData) audioData->OnNavigation(SMenuInput::kBack);
            // Makes CloseHead report kCancelled in place of the highlighted option's id.
            request->cancelled = 1;
            break;
        case SMenuInput::kSelect:
            if (optionCount != 0 && audioData) audioData->OnNavigation(SMenuInput::kSelect);
            break;
        default:
            break;
    }
}

// ---- the manager ----

namespace {
CDialogManager* g_pManager = nullptr;
}

// Creates the manager on first use, also after Destroy. Code that only wants to ask about dialogs
// should test Exists first, or the question itself creates one.
CDialogManager& CDialogManager::Get() {
    if (!g_pManager) g_pManager = new CDialogManager();
    return *g_pManager;
}

bool CDialogManager::Exists() { return g_pManager != nullptr; }

// The global is cleared before the delete, so Exists already answers false while the destructor
// runs.
void CDialogManager::Destroy() {
    CDialogManager* m = g_pManager;
    g_pManager = nullptr;
    delete m;
}

// Each player's free list is a stack filled in reverse, so the first Allocate pops slot 0, the
// next slot 1, and so on. The index stored in an entry never changes; it is how Release knows what
// to push back.
CDialogManager::CDialogManager() {
    for (SPlayer& p : m_players) {
        for (u32 i = 0; i < kQueueSize; ++i) {
            p.entries[i].index = i;
            p.freeIndices[i] = kQueueSize - 1 - i;
        }
        p.freeCount = kQueueSize;
    }
    Subscribe();
}

CDialogManager::~CDialogManager() {
    if (m_bSubscribed)
        EventManager::Instance().Unsubscribe("EVENT_GAME_SCREEN_ROTATING",
                                             EventDelegate(this, &CDialogManager::OnScreenRotating));
    // Nobody is told at destruction: the owners of callbacks may be gone.
    for (i32 p = 0; p < i32(kPlayers); ++p)
        while (SEntry* e = Head(p)) RemoveEntry(p, e);
    // Templates go after the queues, because removing an entry may still touch the shown dialog's
    // option count.
    for (SPlayer& p : m_players) {
        for (auto& [name, dialog] : p.templates) delete dialog;
        p.templates.clear();
    }
    if (g_pManager == this) g_pManager = nullptr;
}

// The constructor may run before the event manager is initialised, so Update calls this each
// frame. Once subscribed, it returns at once.
void CDialogManager::Subscribe() {
    EventManager& events = EventManager::Instance();
    if (m_bSubscribed || !events.IsInitialised()) return;
    // The shell posts the rotation from its own thread: it is delivered here
    // when the game thread pumps the events.
    if (events.SubscribeEx("EVENT_GAME_SCREEN_ROTATING", EventDelegate(this, &CDialogManager::OnScreenRotating),
                           Thread::GetCurrentId()))
        m_bSubscribed = 1;
}

// ---- loading ----

bool CDialogManager::LoadDialogList(const char* path) {
    std::vector<char> text = ReadText(path ? path : "");
    if (text.empty()) {
        Log::Print(1, "Dialogs", "%s: no such dialog list\n", path ? path : "");
        return false;
    }
    // The document is declared after the text it points into, so it is destroyed first.
    XmlDocument doc;
    if (!Parse(doc, text, path)) return false;
    for (const XmlElement* e = doc.first_node()->first_node("Dialog"); e; e = e->next_sibling("Dialog")) {
        CFixedString<kMaxPathLength + 1> file;
        // The value is taken by its length, since a rapidxml value need not end in a terminator.
        file.Assign(e->value(), u32(e->value_size()));
        // Each player gets an own copy of every template, because a template holds the state of
        // its current showing. One list of 10 files is therefore read as 10 files for each player.
        for (i32 p = 0; p < i32(kPlayers); ++p) LoadDialogFile(file.c_str(), p);
    }
    return true;
}

// Reads one definition file into the templates of a single player. An index out of range fails
// before the file is looked for.
bool CDialogManager::LoadDialogFile(const char* path, i32 player) {
    if (!InRange(player)) return false;
    std::vector<char> text = ReadText(path ? path : "");
    if (text.empty()) {
        Log::Print(1, "Dialogs", "%s: no such dialog file\n", path ? path : "");
        return false;
    }
    return LoadDialogText(text, path, player);
}

// The same as LoadDialogFile for bytes already in memory; the name is used only in log messages.
// The bytes are copied, so the caller may free them afterwards.
bool CDialogManager::LoadDialogFileFromBytes(const char* bytes, u32 size, const char* name, i32 player) {
    if (!InRange(player)) return false;
    std::vector<char> text = TextOf(bytes, bytes ? bytes + size : nullptr);
    if (text.empty()) return false;
    return LoadDialogText(text, name ? name : "", player);
}

// Turns the parsed objects into templates and passes each on or deletes it. True means that the
// text was parsed, not that every dialog in it was kept; those failures are only logged.
bool CDialogManager::LoadDialogText(std::vector<char>& text, const char* path, i32 player) {
    XmlDocument doc;
    if (!Parse(doc, text, path)) return false;
    ObjectList created;
    const i32 read =
        PropertySerialiser::ReadObject(created, doc.first_node(), PropertySerialiser::kModeTopLevel, SerialErrorFn());
    // A partial read is logged but not fatal: the objects that were created are still handled
    // below.
    if (read != 1) Log::Print(1, "Dialogs", "%s: the objects could not all be read\n", path);
    for (u32 i = 0; i < created.Count(); ++i) {
        IObject* o = created[i];
        CDialog* dialog = nullptr;
        // A definition builds its dialog and is then done with, so it is deleted. OnLoaded is
        // called here only for a dialog read directly from the file.
        if (ISerialisableDialog* definition = ObjectAs<ISerialisableDialog>(o)) {
            dialog = definition->CreateDialog();
            delete definition;
        } else if ((dialog = ObjectAs<CDialog>(o)) != nullptr) {
            dialog->OnLoaded();
        } else {
            delete o;
            continue;
        }
        if (!dialog) continue;
        // The name is copied first because AddDialog deletes a dialog it turns down, and the log
        // message still needs it.
        const CFixedString<32> name(dialog->id);
        if (!AddDialog(player, dialog))
            Log::Print(1, "Dialogs", "%s: the dialog \"%s\" was not kept\n", path, name.c_str());
    }
    return true;
}

// Takes ownership in every case: on false the dialog has been deleted, so the caller must not use
// it again.
bool CDialogManager::AddDialog(i32 player, CDialog* dialog) {
    if (!dialog) return false;
    // A template draws through its render data: without one it shows nothing.
    if (!InRange(player) || !dialog->renderData) {
        delete dialog;
        return false;
    }
    auto [it, added] = m_players[player].templates.emplace(dialog->id.c_str(), dialog);
    // When the name is already taken, emplace leaves the old template in place and returns its
    // position, which the lines below use to compare and replace.
    if (added) return true;
    // A later template replaces one of the same name, unless that is on screen.
    if (it->second == m_shownDialog[player]) {
        delete dialog;
        return false;
    }
    delete it->second;
    it->second = dialog;
    return true;
}

// Null for an unknown name, which ShowHead treats as nothing to show. A template found here can be
// replaced by a later load, so callers should not keep the pointer.
CDialog* CDialogManager::GetDialog(const char* templateName, i32 player) const {
    if (!InRange(player) || !templateName) return nullptr;
    auto it = m_players[player].templates.find(templateName);
    return it == m_players[player].templates.end() ? nullptr : it->second;
}

// ---- the queues ----

CDialogManager::SEntry* CDialogManager::Head(i32 player) const {
    // Links are slot indices, not pointers, and -1 means none. The head is the request to be
    // shown, and the order is by falling priority.
    const SPlayer& q = m_players[player];
    return q.head < 0 ? nullptr : const_cast<SEntry*>(&q.entries[q.head]);
}

// Compares the address with the queued entries and never reads through it, so a pointer to a
// request that has since left the queue can be passed. Once its slot is reused, however, the same
// address finds the new request; the ticket tells the two apart.
CDialogManager::SEntry* CDialogManager::FindEntry(const CDialogRequest* stored) const {
    if (!stored) return nullptr;
    for (const SPlayer& q : m_players)
        for (i32 at = q.head; at >= 0; at = q.entries[at].next)
            if (&q.entries[at].request == stored) return const_cast<SEntry*>(&q.entries[at]);
    return nullptr;
}

// The slots of a player form one array, so the address range gives the owner without a field in
// the entry.
i32 CDialogManager::PlayerOf(const SEntry* entry) const {
    for (i32 p = 0; p < i32(kPlayers); ++p) {
        const SEntry* first = m_players[p].entries;
        if (entry >= first && entry < first + kQueueSize) return p;
    }
    return -1;
}

// A caller that wants to hold on to a request for longer should keep this number and use
// FindByTicket, which returns null once the request is gone. 0 means not queued.
u32 CDialogManager::GetTicket(const CDialogRequest* stored) const {
    const SEntry* e = FindEntry(stored);
    return e ? e->ticket : 0;
}

CDialogRequest* CDialogManager::FindByTicket(u32 ticket) const {
    if (ticket == 0) return nullptr;
    for (const SPlayer& q : m_players)
        for (i32 at = q.head; at >= 0; at = q.entries[at].next)
            if (q.entries[at].ticket == ticket) return const_cast<CDialogRequest*>(&q.entries[at].request);
    return nullptr;
}

// Counts the position down along the links: for 2, the head and its successor are passed and the
// third entry is returned. A position past the end gives null.
CDialogRequest* CDialogManager::GetQueued(i32 player, u32 position) const {
    if (!InRange(player)) return nullptr;
    const SPlayer& q = m_players[player];
    for (i32 at = q.head; at >= 0; at = q.entries[at].next, --position)
        if (position == 0) return const_cast<CDialogRequest*>(&q.entries[at].request);
    return nullptr;
}

u32 CDialogManager::GetQueuedCount(i32 player) const { return InRange(player) ? m_players[player].count : 0; }

u32 CDialogManager::GetTotalQueuedCount() const {
    u32 n = 0;
    for (const SPlayer& q : m_players) n += q.count;
    return n;
}

// Stores the input on the head's entry, where TakeInput prefers it to the input sources. It stays
// there until the dialog is ready for input, and a second call before that replaces the first.
bool CDialogManager::InjectInput(i32 player, const SMenuInput& input) {
    SEntry* head = InRange(player) ? Head(player) : nullptr;
    if (!head) return false;
    head->injected = input;
    return true;
}

// Pops a slot but does not link it; ShowDialog must do that. Tickets skip 0 when the counter
// wraps, because 0 stands for no request.
CDialogManager::SEntry* CDialogManager::Allocate(i32 player) {
    SPlayer& q = m_players[player];
    if (q.freeCount == 0) return nullptr;
    SEntry& e = q.entries[q.freeIndices[--q.freeCount]];
    e.inUse = 1;
    e.next = e.previous = -1;
    e.injected = SMenuInput();
    e.ticket = m_uNextTicket++;
    if (m_uNextTicket == 0) m_uNextTicket = 1;
    return &e;
}

// Takes the entry out of the order but leaves the slot in use, so the request can still be read.
// CloseHead depends on this gap between Unlink and Release.
void CDialogManager::Unlink(i32 player, SEntry* entry) {
    SPlayer& q = m_players[player];
    if (entry->previous >= 0)
        q.entries[entry->previous].next = entry->next;
    else
        q.head = entry->next;
    if (entry->next >= 0)
        q.entries[entry->next].previous = entry->previous;
    else
        q.tail = entry->previous;
    entry->next = entry->previous = -1;
    --q.count;
}

// Frees the slot after Unlink. The options are deleted here if the request owns them, so any
// pointer to them must be dropped first.
void CDialogManager::Release(i32 player, SEntry* entry) {
    CDialogRequest& r = entry->request;
    // The shown dialog may still be closing in the movie: it keeps going
    // without a request, and stops pointing at options that are about to go.
    if (m_shownRequest[player] == &r) m_shownRequest[player] = nullptr;
    CDialog* shown = m_shownDialog[player];
    // Show copied the option pointers in order, so an equal first pointer means the dialog still
    // borrows this request's options.
    if (shown && r.optionCount && shown->optionCount && shown->options[0] == r.options[0]) shown->optionCount = 0;
    r.ReleaseOptions();
    entry->inUse = 0;
    entry->ticket = 0;
    SPlayer& q = m_players[player];
    q.freeIndices[q.freeCount++] = entry->index;
}

// Removes a request without calling its result callback. Whoever needs the callback must go
// through CloseHead.
void CDialogManager::RemoveEntry(i32 player, SEntry* entry) {
    Unlink(player, entry);
    Release(player, entry);
}

bool CDialogManager::MustWaitForPortrait() const {
    // The shell's functions may be missing: without them the idiom counts as 0 and no external
    // display is assumed.
    const SPlatformShell& shell = Platform::GetShell();
    const i32 idiom = shell.getUserInterfaceIdiom ? shell.getUserInterfaceIdiom() : 0;
    const bool external = shell.isExternalDisplayActive && shell.isExternalDisplayActive();
    const i32 o = DisplayHost::GetStatusBarOrientation();
    // A screen that cannot be turned upright would keep the dialog waiting
    // for ever.
    return idiom == 0 && !external && (o == Orientation::kLandscapeRight || o == Orientation::kLandscapeLeft) &&
           DisplayHost::CanTurnToPortrait();
}

// Queues a copy and returns its address, which stays valid until the request is released. Null
// means a bad player or no free slot, and then nothing has changed.
CDialogRequest* CDialogManager::ShowDialog(const CDialogRequest& request) {
    const i32 p = i32(request.player);
    if (!InRange(p)) return nullptr;
    SPlayer& q = m_players[p];
    if (q.count >= kQueueSize) return nullptr;
    SEntry* e = Allocate(p);
    if (!e) return nullptr;  // the queue's last entry is still telling its caller
    e->request = request;
    for (i32 at = q.head; at >= 0; at = q.entries[at].next) {
        SEntry& before = q.entries[at];
        // Equal priorities keep their order of arrival. With 5, 3, 3 queued, a new 4 goes in front
        // of the first 3, and a new 3 goes to the end.
        if (before.request.priority >= request.priority) continue;
        if (at == q.head && m_shownRequest[p] == &before.request) {
            // Pushed back: it closes now and is shown again later. A head
            // that was never shown has nothing to close, and must not hold
            // up the queue as if it were closing.
            before.request.closing = 1;
            if (m_shownDialog[p]) m_shownDialog[p]->Hide(&before.request);
        }
        e->next = at;
        e->previous = before.previous;
        if (before.previous >= 0)
            q.entries[before.previous].next = e->index;
        else
            q.head = i32(e->index);
        before.previous = i32(e->index);
        ++q.count;
        // A head that was never on screen leaves nothing to wait for.
        if (i32(e->index) == q.head && !m_shownDialog[p] && !m_bWaitingForPortrait) ShowHead(p);
        return &e->request;
    }
    e->previous = q.tail;
    if (q.tail >= 0)
        q.entries[q.tail].next = i32(e->index);
    else
        q.head = i32(e->index);
    q.tail = i32(e->index);
    ++q.count;
    // Only a request that is alone in the queue can start at once. If a dialog is still closing on
    // screen, OnDialogClosed shows the new head when that is done.
    if (q.count == 1 && !m_shownDialog[p]) {
        if (MustWaitForPortrait()) {
            // The flag is shared by all players, so the event is posted once however many requests
            // arrive while waiting. OnScreenRotating clears it and shows the waiting heads.
            if (!m_bWaitingForPortrait) {
                EventManager::Instance().Post(CEventName("EVENT_FORCE_TO_UI_ORIENTATION"), EventArgNone);
                m_bWaitingForPortrait = 1;
            }
        } else if (!m_bWaitingForPortrait) {
            ShowHead(p);
        }
    }
    return &e->request;
}

// Puts the head on screen, or changes nothing when its template is not loaded.
void CDialogManager::ShowHead(i32 player) {
    SEntry* head = Head(player);
    if (!head) return;
    CDialog* dialog = GetDialog(head->request.panel.c_str(), player);
    if (!dialog || !dialog->renderData) return;
    CDialogRequest& r = head->request;
    dialog->renderData->title.Assign(r.title.c_str());
    dialog->renderData->message.Assign(r.message.c_str());
    // The press that led to this dialog may still be pending; Update takes and drops the input of
    // this frame so that it cannot answer the new dialog.
    m_bSkipInput = 1;
    // A request that was pushed back still carries both flags from its first showing. Left set,
    // closing would make Update skip it for input.
    r.closing = 0;
    r.hidden = 0;
    m_shownDialog[player] = dialog;
    m_shownRequest[player] = &r;
    dialog->Show(&r);
}

// Ends the head request: hide, unlink, tell the caller, release. The shown dialog stays set until
// its render data has finished closing, so the next head does not appear yet.
void CDialogManager::CloseHead(i32 player) {
    SEntry* head = Head(player);
    if (!head) return;
    CDialogRequest& r = head->request;
    r.closing = 1;
    if (m_shownRequest[player] == &r && m_shownDialog[player]) m_shownDialog[player]->Hide(&r);
    // Out of the queue, but its slot is not reused until the callback has
    // seen the stored request.
    Unlink(player, head);
    // The result is kCancelled for a cancelled request, otherwise the highlighted option's id, and
    // 0 when there is no such option.
    u32 result = 0;
    if (r.cancelled)
        result = DialogOptions::kCancelled;
    else if (r.optionCount && r.highlight < r.optionCount)
        result = r.options[r.highlight]->id;
    // The request is already unlinked, so a callback that closes it again finds nothing, and one
    // that shows a new dialog sees a queue without it. The stored request and its options are
    // released right after, so the callback must not keep pointers to them.
    if (r.resultCallback) r.resultCallback(&r, result);
    Release(player, head);
}

// A closed head reports kCancelled to its result callback. An address that is not in a queue is
// ignored.
void CDialogManager::CloseDialog(CDialogRequest* stored) {
    SEntry* e = FindEntry(stored);
    if (!e) return;
    const i32 p = PlayerOf(e);
    if (e == Head(p)) {
        e->request.cancelled = 1;
        CloseHead(p);
        return;
    }
    // Behind the head: it goes without a callback. One still closing in the
    // movie (pushed back) goes too, or it would come back once the movie is
    // done although its caller closed it.
    RemoveEntry(p, e);
}

// Takes over only the default option, message and title; options, priority and callbacks stay as
// queued. The highlight does not move either, since the default option is read only in Show.
void CDialogManager::UpdateDialog(CDialogRequest* stored, const CDialogRequest& changed) {
    SEntry* e = FindEntry(stored);
    if (!e) return;
    const i32 p = PlayerOf(e);
    stored->defaultOption = changed.defaultOption;
    stored->message = changed.message;
    stored->title = changed.title;
    // Only the request on screen is drawn: refreshing the template for a
    // request queued behind would put its texts over the shown one's.
    if (m_shownRequest[p] == stored && m_shownDialog[p]) m_shownDialog[p]->Refresh(stored);
}

// Removes everything behind the head without callbacks. The head stays, shown or not.
void CDialogManager::RemoveQueuedDialogs(i32 player) {
    if (!InRange(player)) return;
    SEntry* head = Head(player);
    while (head && head->next >= 0) RemoveEntry(player, &m_players[player].entries[head->next]);
}

void CDialogManager::CloseAllDialogs(i32 player) {
    if (!InRange(player)) return;
    // The queue is emptied before the head closes, so a dialog that the head's callback asks for
    // is kept and shown next.
    RemoveQueuedDialogs(player);
    if (SEntry* head = Head(player)) {
        head->request.cancelled = 1;
        CloseHead(player);
    }
}

void CDialogManager::CloseAllDialogsForAllPlayers() {
    for (i32 p = 0; p < i32(kPlayers); ++p) CloseAllDialogs(p);
}

// Counts requests that are only waiting, not just those on screen. A dialog whose request is gone
// but which is still closing does not count.
bool CDialogManager::IsAnyDialogActive() const {
    for (u32 p = 0; p < kPlayers; ++p) {
        if (m_shownRequest[p]) return true;
        const SPlayer& q = m_players[p];
        // A damaged link never walks more than the queue holds.
        u32 walked = 0;
        for (i32 at = q.head; at >= 0 && at < i32(kQueueSize) && walked < kQueueSize; ++walked) {
            if (q.entries[at].inUse) return true;
            at = q.entries[at].next;
        }
    }
    return false;
}

// Behind the head, requests of priority kSystemLast all stay, and of the other system priorities
// only the first does. The head is judged last and by itself: it stays if it has any system
// priority, and otherwise closes as cancelled with its callback.
void CDialogManager::CloseNonSystemDialogs(i32 player) {
    if (!InRange(player)) return;
    SPlayer& q = m_players[player];
    SEntry* head = Head(player);
    if (!head) return;
    bool keptFirstSystem = false;
    for (i32 at = head->next; at >= 0;) {
        SEntry& e = q.entries[at];
        // The next index is read before the entry can be removed, because Unlink resets it to -1
        // and the walk would end early.
        at = e.next;
        const u32 priority = e.request.priority;
        bool keep = priority == CDialogRequest::kSystemLast;
        if (!keep && IsSystemPriority(priority)) {
            keep = !keptFirstSystem;
            keptFirstSystem = true;
        }
        if (keep) continue;
        if (m_shownRequest[player] == &e.request && !e.request.closing) {
            e.request.closing = 1;
            if (m_shownDialog[player]) m_shownDialog[player]->Hide(&e.request);
        }
        RemoveEntry(player, &e);
    }
    if (!IsSystemPriority(head->request.priority)) {
        head->request.cancelled = 1;
        CloseHead(player);
    }
}

void CDialogManager::CloseNonSystemDialogsForAllPlayers() {
    for (i32 p = 0; p < i32(kPlayers); ++p) CloseNonSystemDialogs(p);
}

// ---- each frame ----

bool CDialogManager::TakeInput(i32 player, SEntry* head, SMenuInput& out) {
    (void)player;
    // Injected input is taken once and goes before any device, whatever port the request names.
    if (head->injected.code != SMenuInput::kNone) {
        out = head->injected;
        head->injected = SMenuInput();
        return true;
    }
    // Takes the first pending input in source order and clears it there, so the same press is not
    // delivered twice. Empty places in the source list are skipped.
    const auto take = [&]() {
        for (u32 i = 0; i < m_inputSources.count; ++i) {
            CMenuInputSource* s = m_inputSources.sources[i];
            if (s && s->pending.code != SMenuInput::kNone) {
                out = s->pending;
                s->pending = SMenuInput();
                return true;
            }
        }
        return false;
    };
    const auto poll = [&](i32 port) {
        for (u32 i = 0; i < m_inputSources.count; ++i)
            if (m_inputSources.sources[i]) m_inputSources.sources[i]->Poll(port, nullptr);
    };
    const i32 port = head->request.port;
    // A request open to all ports polls 0 to 7 in turn and stops at the first one that gives
    // input, so a lower port wins when two press in the same frame.
    if (port == CDialogRequest::kPortAll) {
        for (i32 p = 0; p < 8; ++p) {
            poll(p);
            if (take()) return true;
        }
        return false;
    }
    poll(port);
    return take();
}

// Runs one frame for each player: finish a closing dialog, show the next, then advance the shown
// one and handle at most one input. The order matters, since a dialog shown by the first step is
// already advanced in the same frame.
void CDialogManager::Update(f32 dt) {
    Subscribe();
    for (i32 p = 0; p < i32(kPlayers); ++p) {
        CDialog* shown = m_shownDialog[p];
        // Render data that is no longer ready marks the end of the closing that Hide began.
        if (shown && (!shown->renderData || !shown->renderData->IsReady())) OnDialogClosed(p);
        SEntry* head = Head(p);
        if (!head || head->request.closing || m_bWaitingForPortrait || !m_shownDialog[p]) continue;
        // Input waits while another request is still leaving the screen, and
        // never reaches a head that the shown dialog is not showing.
        if (m_shownRequest[p] != &head->request) continue;
        // A request that was pushed back is closing but not yet hidden; OnDialogClosed sets hidden
        // once the screen is free.
        bool leaving = false;
        for (i32 at = head->next; at >= 0; at = m_players[p].entries[at].next) {
            const CDialogRequest& r = m_players[p].entries[at].request;
            if (r.closing && !r.hidden) leaving = true;
        }
        if (leaving) continue;
        // Read again because OnDialogClosed may have put another dialog on screen since the start
        // of the loop.
        shown = m_shownDialog[p];
        IDialogRenderData* render = shown->renderData;
        for (u32 u = 0; u < shown->optionCount; ++u) shown->options[u]->Update(render, i32(u));
        render->Advance(dt);
        // Input is not even taken during the intro, so an injected one waits on its entry until
        // the intro is over.
        if (!render->IsIntroFinished()) continue;
        SMenuInput input;
        if (!TakeInput(p, head, input)) continue;
        // The test comes after TakeInput on purpose: the input must be consumed, or it would be
        // delivered in the next frame.
        if (m_bSkipInput) continue;
        CDialogRequest& r = head->request;
        i32 code = i32(input.code);
        // A pointer names its option directly, so the highlight moves there first and the rest is
        // handled as a normal select.
        if (code == SMenuInput::kPointerSelect) {
            r.highlight = shown->AdjustHighlight(r, input.option);
            render->HighlightOption(i32(r.highlight));
            code = SMenuInput::kSelect;
        }
        // The entry's address alone cannot show that the request changed. The free list is a
        // stack, so a callback that closes this dialog and shows another gets the same slot back;
        // only the ticket differs.
        const u32 ticket = head->ticket;
        // The callback gets the code by value and before the dialog acts on it, so it sees a back
        // press even when the request does not allow one.
        if (r.inputCallback) r.inputCallback(&r, u32(code));
        // The callback may have closed it (its slot may hold another request now).
        if (Head(p) != head || head->ticket != ticket) continue;
        shown->HandleInput(&r, &code);
        // Tests the code as HandleInput left it, so a refused back no longer closes. With
        // closeOnSelect off the dialog stays open until someone calls CloseDialog.
        if ((code == SMenuInput::kSelect || code == SMenuInput::kBack) && r.closeOnSelect) CloseHead(p);
    }
    // Only the frame a dialog was shown in drops its input: a flag left for a
    // later frame would swallow the player's first real press.
    m_bSkipInput = 0;
}

// Draws whatever is set as shown, including a dialog that is still closing after its request has
// been released.
void CDialogManager::Render() {
    for (CDialog* d : m_shownDialog)
        if (d && d->renderData) d->renderData->Render();
}

// Clears the screen state of a dialog that has finished closing and shows the head. This is the
// step that brings up the next request, or one that was pushed back.
void CDialogManager::OnDialogClosed(i32 player) {
    if (!InRange(player)) return;
    SPlayer& q = m_players[player];
    // Update holds back input while any queued request is closing but not hidden, so all of them
    // are marked here.
    for (i32 at = q.head; at >= 0; at = q.entries[at].next)
        if (q.entries[at].request.closing) q.entries[at].request.hidden = 1;
    if (m_shownRequest[player]) m_shownRequest[player]->hidden = 1;
    if (m_shownDialog[player]) m_shownDialog[player]->ClearOptions();
    // Both pointers are cleared first, so that the player is left with nothing shown if ShowHead
    // finds no template for the head.
    m_shownRequest[player] = nullptr;
    m_shownDialog[player] = nullptr;
    if (q.head >= 0) ShowHead(player);
}

void CDialogManager::OnDialogIntroFinished(i32 player) {
    if (InRange(player) && m_shownDialog[player]) m_shownDialog[player]->OnIntroFinished();
}

// Called when the game thread pumps the events. It matters only while a dialog waits for portrait;
// either portrait orientation will do, and any other keeps the wait going.
void CDialogManager::OnScreenRotating(u32, u32, u32, uptr) {
    if (!m_bWaitingForPortrait) return;
    const i32 o = DisplayHost::GetStatusBarOrientation();
    if (o != Orientation::kPortrait && o != Orientation::kPortraitUpsideDown) return;
    m_bWaitingForPortrait = 0;
    // Every player's waiting head: while the flag was set none was shown.
    for (i32 p = 0; p < i32(kPlayers); ++p)
        if (Head(p) && !m_shownDialog[p]) ShowHead(p);
}

// Unlike the destructor, this tells each player's head request that it was cancelled. The requests
// behind it, and any that its callback adds to the same queue, are removed silently. The manager
// itself remains and can load templates again.
void CDialogManager::Shutdown() {
    for (i32 p = 0; p < i32(kPlayers); ++p) {
        if (SEntry* head = Head(p)) {
            head->request.cancelled = 1;
            CloseHead(p);
        }
        while (SEntry* e = Head(p)) RemoveEntry(p, e);
    }
    // Templates are deleted in a second loop, because closing the heads above still calls Hide on
    // the shown ones.
    for (i32 p = 0; p < i32(kPlayers); ++p) {
        m_shownRequest[p] = nullptr;
        m_shownDialog[p] = nullptr;
        for (auto& [name, dialog] : m_players[p].templates) delete dialog;
        m_players[p].templates.clear();
    }
    m_bWaitingForPortrait = 0;
}

// ---- what the menu stacks ask ----

bool MenuDialogs::HasQueuedDialog(i32 player) {
    // Testing Exists first keeps a mere question from creating the manager. A request counts from
    // the moment it is queued, even if nothing is on screen yet.
    return CDialogManager::Exists() && CDialogManager::Get().GetQueuedCount(player) != 0;
}

bool MenuDialogs::HasShownDialog(i32 player) {
    // This can be true with an empty queue: a dialog stays shown while it closes, after its
    // request is gone.
    return CDialogManager::Exists() && CDialogManager::Get().GetShownDialog(player) != nullptr;
}
