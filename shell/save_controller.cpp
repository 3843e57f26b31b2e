/*
 * Runs the save flow as a state machine, with 0 for no flow and 9 for ready. SetState sends the
 * requests of the state it enters: initialise the user (1), delete corrupt saves (4), load three
 * sections (7). The answers return as events, whose listeners store the records and count
 * m_uPending down. Update waits for zero, folds the records into flags, shows dialogs and picks
 * the next state. In 2, 5 and 8 the flow waits for the player, whose answer leads to deletion, a
 * reload or the end. Init comes before Start, which needs the manager and the listeners.
 */
#include "shell/save_controller.h"

#include "core/event/event_manager.h"
#include "online/time_provider.h"
#include "core/user/user_profile_registry.h"
#include "shell/data_tables.h"
#include "ui/menus/dialog_manager.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr i32 kPriority = 100;

using Listener = void (CSaveController::*)(u32, u32, u32, uptr);
struct SListener {
    const char* event;
    Listener listener;
};
// Init subscribes and Shutdown unsubscribes by walking this one table, so a listener added here is
// covered at both ends.
const SListener kListeners[] = {
    {"EVENT_SAVE_DATA_LOADED", &CSaveController::OnSaveDataLoaded},
    {"EVENT_SAVE_DATA_SAVED", &CSaveController::OnSaveDataSaved},
    {"EVENT_SAVE_DATA_INITIALISED", &CSaveController::OnSaveDataInitialised},
    {"EVENT_SAVE_DATA_DELETED", &CSaveController::OnSaveDataDeleted},
    {"EVENT_USER_SIGNED_OUT", &CSaveController::OnUserSignedOut},
};

// Closed and loaded in this order.
const CFixedString<32>* const kSections[] = {&SaveSection::kSettings, &SaveSection::kQBTV, &SaveSection::kQBLive};

// Gives null for a value of another kind, a zero value or an object of another class, so a
// listener can tell a usable record from the rest. The poster must have converted its object to
// IObject* before making it an integer, because the cast back assumes exactly that pointer.
template <class T>
const T* Payload(u32 kind, uptr value) {
    if ((kind != kEventArgPayload && kind != kEventArgPayload2) || value == 0) return nullptr;
    return dynamic_cast<const T*>(reinterpret_cast<const IObject*>(value));
}

// Uses the clock's converter when there is one and plain local time otherwise. The parts are
// signed in DateParts and unsigned in SDateTime, hence the casts in both directions.
void ToCalendar(u64 timeMs, SDateTime& out) {
    const CTimeValue t = CTimeValue::FromMs(i64(timeMs));
    Clock* clock = Clock::Get();
    IDateConverter* converter = clock ? clock->GetDateConverter() : nullptr;
    if (!converter) {
        t.ToLocalDateTime(out);
        return;
    }
    // Parts the converter leaves alone keep the record's.
    DateParts d{};
    d.milliseconds = i16(out.millisecond);
    d.seconds = i16(out.second);
    d.minutes = i16(out.minute);
    d.hours = i16(out.hour);
    d.day = i16(out.day);
    d.month = i16(out.month);
    d.year = i16(out.year);
    d.weekday = i16(out.weekday);
    d.dayOfYear = i16(out.dayOfYear);
    d.daylightSaving = out.daylightSaving;
    converter->ToDate(t, d);
    out.millisecond = u16(d.milliseconds);
    out.second = u16(d.seconds);
    out.minute = u16(d.minutes);
    out.hour = u16(d.hours);
    out.day = u16(d.day);
    out.month = u16(d.month);
    out.year = u16(d.year);
    out.weekday = u16(d.weekday);
    out.dayOfYear = u16(d.dayOfYear);
    out.daylightSaving = d.daylightSaving;
}
}  // namespace

CSaveController::~CSaveController() {
    Shutdown();
    // The dialog manager outlives us: a question left queued would answer
    // into a freed controller. Notices answer nothing and stay.
    CloseQuestions();
}

namespace {
// The request joins player 0's queue: its ticket, or 0 when the queue is full.
u32 Queue(CDialogRequest& r) {
    CDialogManager& manager = CDialogManager::Get();
    CDialogRequest* stored = manager.ShowDialog(r);
    if (stored) return manager.GetTicket(stored);
    // A request that was not stored still holds its options, so they are released here.
    r.ReleaseOptions();
    return 0;
}
}  // namespace

bool CSaveController::Withdraw(u32 handle) {
    CDialogRequest* stored = CDialogManager::Exists() ? CDialogManager::Get().FindByTicket(handle) : nullptr;
    if (!stored) return false;
    // The callback goes first, so that closing the dialog cannot call an answer method and drive
    // the flow.
    stored->resultCallback.Reset();
    CDialogManager::Get().CloseDialog(stored);
    return true;
}

void CSaveController::CloseQuestions() {
    for (u32 i = 0; i < m_questions.Count(); ++i) Withdraw(m_questions[i]);
    m_questions.Clear();
}

void CSaveController::KeepQuestion(u32 handle) {
    const CDialogManager* manager = CDialogManager::Exists() ? &CDialogManager::Get() : nullptr;
    // Tickets of dialogs that have been answered or closed are dropped here, so the list does not
    // grow with each question. Walking from the end keeps EraseAt from shifting an unvisited
    // ticket past the index.
    for (u32 i = m_questions.Count(); i-- > 0;)
        if (!manager || !manager->FindByTicket(m_questions[i])) m_questions.EraseAt(i);
    if (handle) m_questions.PushBack(handle);
}

void CSaveController::Init(CSaveDataManager* manager) {
    // Answers still due from another manager never come from this one.
    if (manager != m_pManager) m_uStaleInitialisations = m_uStaleLoads = 0;
    m_pManager = manager;
    // A value given through SetStorageValue before Init is lost; it has to be set after Init and
    // before Start.
    m_uStorageValue = 0;
    // Once only: a listener subscribed twice would count each result twice.
    if (m_bSubscribed) return;
    for (const SListener& l : kListeners) EventManager::Instance().Subscribe(l.event, EventDelegate(this, l.listener));
    m_bSubscribed = true;
}

void CSaveController::Shutdown() {
    // Also without a manager: Init subscribed all the same.
    if (m_bSubscribed)
        for (const SListener& l : kListeners)
            EventManager::Instance().Unsubscribe(l.event, EventDelegate(this, l.listener));
    m_bSubscribed = false;
    m_pManager = nullptr;
}

void CSaveController::Start(u32 user) {
    // What an earlier flow gathered (one ended by a sign-out, perhaps of
    // another user) is not this flow's: acted on, it would delete this
    // user's saves of those names.
    m_initialised.Clear();
    m_loaded.Clear();
    m_deleteList.Clear();
    // Nor are its questions still on screen: their answers would drive this flow.
    CloseQuestions();
    // Cleared before SetState, which turns each requested state into 0 while the abort flag is up.
    m_bAbort = 0;
    m_uUser = user;
    // An invalid user goes straight to 9: GetStatus reports ready, and nothing is initialised or
    // loaded.
    SetState(SaveStorage::IsUserValid(user) == 1 ? 1 : 9);
}

u32 CSaveController::GetStatus() const {
    if (m_uState == 9) return 0;
    if (m_uState == 0) return 2;
    return 1;
}

void CSaveController::CloseOpenSections() {
    if (!m_pManager) return;
    for (const CFixedString<32>* s : kSections)
        if (m_pManager->IsSectionOpen(m_uUser, *s)) m_pManager->CloseSection(m_uUser, *s);
}

// The one place where the state changes. Entering a state sends its requests, so setting the same
// state again sends them again. An abort takes effect at the next change, not at once.
void CSaveController::SetState(u32 state) {
    if (m_bAbort) state = 0;
    // Leaving a wait with answers outstanding: they belong to this flow.
    if (m_uPending != 0 && m_pManager) {
        // Example: three loads are asked for, one is answered and the user signs out. m_uPending
        // is 2, so m_uStaleLoads grows by 2 and OnSaveDataLoaded drops the next two answers
        // instead of giving them to a new flow.
        if (m_uState == 1) m_uStaleInitialisations += m_uPending;
        if (m_uState == 7) m_uStaleLoads += m_uPending;
        m_uPending = 0;
    }
    switch (state) {
    case 0:
        CloseOpenSections();
        // Must follow CloseOpenSections, which closes the sections of m_uUser.
        m_uUser = u32(-1);
        m_uPending = 0;
        break;
    case 1:
        if (m_pManager) {
            m_pManager->SetStorageValue(m_uStorageValue);
            // The manager says how many answers to expect. With 0, the next Update finds no
            // records and no flags and goes on to state 7.
            m_uPending = m_pManager->InitialiseUser(m_uUser);
        }
        break;
    case 4:
        CloseOpenSections();
        if (m_pManager)
            for (const CFixedString<32>& name : m_deleteList) m_pManager->DeleteSave(m_uUser, name);
        break;
    case 6: CloseOpenSections(); break;
    case 7:
        if (m_pManager)
            for (const CFixedString<32>* s : kSections) m_pManager->LoadSection(m_uUser, *s);
        // One answer for each entry of kSections; the two must change together, or state 7 ends
        // too early or waits for an answer that never comes.
        m_uPending = 3;
        break;
    default: break;
    }
    m_uState = state;
}

// A name is kept once although several records, from initialising or loading, may report it. State
// 4 sends one deletion per entry and ends when the list is empty.
void CSaveController::AddToDeleteList(const char* name) {
    for (const CFixedString<32>& n : m_deleteList)
        if (std::strcmp(n.c_str(), name) == 0) return;
    m_deleteList.PushBack(CFixedString<32>(name));
}

// Without an answer method the dialog is a notice: it is not kept as a question and cannot move
// the flow. m_uDialogId always holds the latest dialog, or 0 when the queue was full.
u32 CSaveController::ShowDialog(const char* panel, const char* title, const char* message, const u32* options,
                                u32 count, void (CSaveController::*answer)(CDialogRequest*, u32)) {
    CDialogRequest r;
    r.priority = kPriority;
    r.panel = panel;
    r.title = title;
    r.message = message;
    for (u32 i = 0; i < count; ++i) r.AddOptionById(options[i]);
    if (answer) r.resultCallback = DialogResultFn(this, answer);
    m_uDialogId = Queue(r);
    if (answer) KeepQuestion(m_uDialogId);
    return m_uDialogId;
}

void CSaveController::Update() {
    static const u32 kOk[] = {1};
    static const u32 kYesNo[] = {kOptionYes, 0x400};
    auto showLoadErrors = [&](u32 flags) {
        if (flags & kFlagCorrupt)
            ShowDialog("GenericDialog", "STR_SAVE_CORRUPT_TITLE", "STR_SAVE_CORRUPT_DELETE_MESSAGE", kYesNo, 2,
                       &CSaveController::OnCorruptSaveChoice);
        if (flags & kFlagLoadError)
            ShowDialog("GenericDialog", "STR_SAVE_GENERIC_LOAD_ERROR_TITLE", "STR_SAVE_GENERIC_LOAD_ERROR_MESSAGE", kOk, 1,
                       nullptr);
    };
    switch (m_uState) {
    case 1: {
        // The results are judged together, once the last answer is in, so that one pass sees all
        // problems and chooses one next state.
        if (m_uPending != 0) return;
        u32 flags = 0;
        for (const CSaveInitialisedEventData& r : m_initialised) {
            switch (r.result) {
            case 0:
            case 8: break;
            case 2: flags |= kFlagInvalidUser; break;
            case 3: flags |= kFlagNoSpace; break;
            case 5:
            case 6:
                flags |= kFlagCorrupt;
                AddToDeleteList(r.saveName.c_str());
                break;
            case 14: flags |= kFlagStopped; break;
            default: flags |= kFlagLoadError; break;
            }
        }
        if (flags & kFlagNoSpace)
            ShowDialog("GenericDialog", "STR_SAVE_NO_SPACE_TITLE", "STR_SAVE_NO_SPACE_MESSAGE", kOk, 1, nullptr);
        if (flags & kFlagInvalidUser)
            ShowDialog("GenericDialog", "STR_SAVE_INVALID_USER_TITLE", "STR_SAVE_INVALID_USER_MESSAGE", kYesNo, 2,
                       &CSaveController::OnInvalidUserChoice);
        showLoadErrors(flags);
        m_initialised.Clear();
        // The order of these tests is the priority. Results 0 and 5 give only kFlagCorrupt, so the
        // flow waits in 2 for the answer; results 0 and 8 give no flag and lead to loading.
        if (flags & kFlagStopped)
            SetState(3);
        else if (flags & (kFlagNoSpace | kFlagLoadError))
            SetState(0);
        else if (flags & (kFlagCorrupt | kFlagInvalidUser))
            SetState(2);
        else
            SetState(7);
        break;
    }
    case 4:
        // OnSaveDataDeleted takes the names out one by one. When the last is gone the user is
        // initialised again, so the loads that follow start from the saves that are left.
        if (m_deleteList.IsEmpty()) SetState(1);
        break;
    // Reached after a retry result or a conflict choice. The sections were closed on entering 6,
    // and the new round starts one Update later.
    case 6: SetState(1); break;
    case 7: {
        if (m_uPending != 0 || m_bHold) return;
        u32 flags = 0;
        const CSaveFinishedEventData* conflict = nullptr;
        for (const CSaveFinishedEventData& r : m_loaded) {
            switch (r.result) {
            case 0:
            case 1:
            case 2:
            case 8: break;
            case 5:
            case 6:
                flags |= kFlagCorrupt;
                AddToDeleteList(r.saveName.c_str());
                break;
            case 16: flags |= kFlagRetry; break;
            case 17:
                flags |= kFlagConflict;
                // Points into m_loaded, so ShowConflictDialog has to run before the Clear below.
                // The first conflict is the one shown.
                if (!conflict) conflict = &r;
                break;
            default: flags |= kFlagLoadError; break;
            }
        }
        showLoadErrors(flags);
        const bool asked = conflict && UserProfileRegistry::Get().GetSaveChoice(m_uUser) == 0;
        if (asked) ShowConflictDialog(*conflict);
        m_loaded.Clear();
        // Corruption outranks a retry, which outranks a conflict. Results 0, 5 and 16 give flags
        // 0x41 and lead to 8, where the player is asked about the corrupt save before anything is
        // loaded again.
        if (flags & kFlagCorrupt)
            SetState(8);
        else if (flags & kFlagRetry)
            SetState(6);
        else if (flags & kFlagConflict)
            // A user who has already chosen gets no dialog, so no answer
            // would ever end the wait: the flow ends instead.
            SetState(asked ? 5 : 0);
        else if (flags == 0)
            SetState(9);
        else
            SetState(0);
        break;
    }
    // The waiting states have no case here: a dialog answer, a sign-out, Start or Reset moves them
    // on.
    default: break;
    }
}

// Each conversion takes the next argument: text, number, hour, minute, second, day, month, year,
// first for the device and then for the online save. "%s %d %02d:%02d" with number 12 at 9:05
// gives the device text and "12 09:05"; the other arguments go unused. out is written only on
// success.
bool CSaveController::FormatConflictMessage(const char* format, const char* deviceText, const SSaveHeader& device,
                                            const char* onlineText, const SSaveHeader& online, CString& out) {
    if (!format) return false;
    struct SArg {
        const char* text;
        long long number;
    };
    SDateTime d{}, o{};
    ToCalendar(device.time, d);
    ToCalendar(online.time, o);
    const SArg args[] = {
        {deviceText, 0},  {nullptr, device.number}, {nullptr, d.hour}, {nullptr, d.minute}, {nullptr, d.second},
        {nullptr, d.day}, {nullptr, d.month},       {nullptr, d.year}, {onlineText, 0},     {nullptr, online.number},
        {nullptr, o.hour}, {nullptr, o.minute},     {nullptr, o.second}, {nullptr, o.day},  {nullptr, o.month},
        {nullptr, o.year},
    };
    constexpr size_t kArgs = sizeof(args) / sizeof(args[0]);
    char result[768];
    size_t used = 0, next = 0;
    auto append = [&](const char* text, size_t n) {
        // Cuts the text so that one byte stays free for the terminator. With used at 760 and 20
        // bytes to add, 780 is past 768, so 7 are copied and used stops at 767; later pieces add
        // nothing.
        if (used + n >= sizeof(result)) n = sizeof(result) - 1 - used;
        std::memcpy(result + used, text, n);
        used += n;
    };
    for (const char* p = format; *p;) {
        if (*p != '%') {
            append(p++, 1);
            continue;
        }
        if (p[1] == '%') {
            append("%", 1);
            p += 2;
            continue;
        }
        // One conversion: % [flags] [width] [.precision] conversion. The
        // longest allowed, "%" five flags, three digits, "." three digits,
        // "ll" and the letter, takes 17 bytes with its terminator.
        char spec[17] = "%";
        size_t n = 1;
        const char* q = p + 1;
        while (*q && std::strchr("-+ #0", *q) && n < 6) spec[n++] = *q++;
        // Three digits fit in spec; a fourth makes the format unusable. The precision below has
        // the same limit.
        for (int digits = 0; *q >= '0' && *q <= '9'; ++digits, ++q) {
            if (digits == 3) return false;
            spec[n++] = *q;
        }
        if (*q == '.') {
            spec[n++] = *q++;
            for (int digits = 0; *q >= '0' && *q <= '9'; ++digits, ++q) {
                if (digits == 3) return false;
                spec[n++] = *q;
            }
        }
        const char conv = *q;
        // The end of the string must be caught before strchr, which would find a zero byte at the
        // end of "diuxX" and accept it.
        if (next >= kArgs || !conv) return false;
        const SArg& a = args[next++];
        const bool isText = a.text != nullptr;
        // The argument decides which letters are allowed, so snprintf never reads a number as a
        // pointer. "%*d" and "%ld" fail here as well, since '*' and 'l' are in neither set.
        if (isText ? conv != 's' : !std::strchr("diuxX", conv)) return false;
        // The numbers are passed as long long, so the length is added here and not taken from the
        // format.
        if (!isText) spec[n++] = 'l', spec[n++] = 'l';
        spec[n++] = conv;
        spec[n] = 0;
        char piece[768];
        const int len = isText ? std::snprintf(piece, sizeof(piece), spec, a.text)
                               : std::snprintf(piece, sizeof(piece), spec, a.number);
        if (len < 0) return false;
        // Measures what piece holds, not len, which is the length before cutting: "%999d" returns
        // 999 while piece holds 767 characters.
        append(piece, std::strlen(piece));
        p = q + 1;
    }
    result[used] = 0;
    out.Assign(result);
    return true;
}

void CSaveController::ShowConflictDialog(const CSaveFinishedEventData& record) {
    CDialogRequest r;
    r.priority = kPriority;
    r.panel = "SaveConflictDialog";
    r.title = "STR_REMOTESAVE_CONFLICTINGSAVES";
    const char* select = m_translator ? m_translator("STR_REMOTESAVE_SELECTSAVE") : nullptr;
    const char* device = m_translator ? m_translator("STR_REMOTESAVE_SAVE1_THISDEVICE") : nullptr;
    const char* online = m_translator ? m_translator("STR_REMOTESAVE_SAVE2_ONLINE") : nullptr;
    CFixedString<768> message;
    if (!select || !device || !online ||
        !FormatConflictMessage(select, device, record.device, online, record.online, message))
        message = "STR_REMOTESAVE_SELECTSAVE";
    r.message = message.c_str();
    // The options are handed to the request; Queue releases them when the dialog manager does not
    // take it.
    CDialogOption* thisDevice = new CDialogOption(kOptionThisDevice);
    thisDevice->text = "STR_REMOTESAVE_SAVE1_THISDEVICE";
    CDialogOption* onlineOption = new CDialogOption(kOptionOnline);
    onlineOption->text = "STR_REMOTESAVE_SAVE2_ONLINE";
    r.AddOption(thisDevice);
    r.AddOption(onlineOption);
    r.defaultOption = kOptionThisDevice;
    // OnSaveConflictChoice records any option but kOptionThisDevice as the online save, so leaving
    // the dialog without a choice must not be possible.
    r.backAllowed = 0;
    r.resultCallback = DialogResultFn(this, &CSaveController::OnSaveConflictChoice);
    m_uDialogId = Queue(r);
    KeepQuestion(m_uDialogId);
}

void CSaveController::OnSaveDataLoaded(u32, u32 kind, u32, uptr value) {
    if (m_uStaleLoads) {
        --m_uStaleLoads;
        return;
    }
    if (const auto* p = Payload<CSaveFinishedEventData>(kind, value)) m_loaded.PushBack(*p);
    // Counted even when the payload was unusable, or state 7 would wait for ever. The test keeps
    // an unexpected answer from wrapping the count below zero.
    if (m_uPending) --m_uPending;
}

void CSaveController::OnSaveDataInitialised(u32, u32 kind, u32, uptr value) {
    if (m_uStaleInitialisations) {
        --m_uStaleInitialisations;
        return;
    }
    if (const auto* p = Payload<CSaveInitialisedEventData>(kind, value)) m_initialised.PushBack(*p);
    if (m_uPending) --m_uPending;
}

void CSaveController::OnSaveDataSaved(u32, u32 kind, u32, uptr value) {
    const auto* p = Payload<CSaveFinishedEventData>(kind, value);
    if (!p) return;
    // These results pass without a dialog. Saving stands apart from the flow: no result here
    // changes the state.
    if (p->result == 0 || p->result == 3 || p->result == 8 || p->result == 15) return;
    static const u32 kOk[] = {1};
    ShowDialog("GenericDialog", "STR_SAVE_GENERIC_SAVE_ERROR_TITLE", "STR_SAVE_GENERIC_SAVE_ERROR_MESSAGE", kOk, 1,
               nullptr);
}

void CSaveController::OnSaveDataDeleted(u32, u32 kind, u32, uptr value) {
    const auto* p = Payload<CSaveDeletedEventData>(kind, value);
    if (!p) return;
    for (u32 i = 0; i < m_deleteList.Count(); ++i) {
        const CFixedString<32>& n = m_deleteList[i];
        if (n.Length() == p->saveName.Length() && std::strcmp(n.c_str(), p->saveName.c_str()) == 0) {
            // n refers into the array and is not valid after this, so the method returns at once.
            // One match is enough, as AddToDeleteList keeps names unique.
            m_deleteList.EraseAt(i);
            return;
        }
    }
}

void CSaveController::OnUserSignedOut(u32, u32, u32, uptr value) {
    // The event carries the user who signed out. Another user's sign-out, or one with no flow or a
    // finished flow, changes nothing.
    if (u32(value) != m_uUser || m_uState == 0 || m_uState == 9) return;
    SetState(0);
    // Every question of the ended flow goes, not only the last dialog: an
    // answer to one left queued would drive the next flow.
    CloseQuestions();
    // The last dialog may be a notice, which CloseQuestions does not cover.
    if (m_uDialogId && Withdraw(m_uDialogId)) m_uDialogId = 0;
}

void CSaveController::OnInvalidUserChoice(CDialogRequest*, u32 option) {
    if (m_uState == 0) return;
    // Yes goes on to loading without initialising again; any other option ends the flow.
    SetState(option == kOptionYes ? 7 : 0);
}

void CSaveController::OnCorruptSaveChoice(CDialogRequest*, u32 option) {
    if (m_uState == 0) return;
    if (option == kOptionYes) {
        SetState(4);
    } else {
        // The player kept the saves, so their names must not stay listed for deletion.
        m_deleteList.Clear();
        SetState(0);
    }
}

void CSaveController::OnSaveConflictChoice(CDialogRequest*, u32 option) {
    if (m_uState == 0) return;
    // The choice is stored before the reload. If the reload still reports a conflict, Update finds
    // a choice already made and ends the flow instead of asking again.
    UserProfileRegistry::Get().SetSaveChoice(m_uUser, option == kOptionThisDevice ? 1 : 2);
    SetState(6);
}
