#pragma once
// The game's side of saving on this platform: initialises the user's saves,
// loads the three sections, deletes corrupt saves on request and tells the
// player about failures through dialogs. Driven once per frame by its owner.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/containers/pod_array.h"
#include "core/string/string.h"
#include "storage/save_data.h"

class CDialogRequest;

class CSaveController {
public:
    using Translator = Delegate<const char*(const char* key)>;
    using SaveCallback = Delegate<void(u32 result)>;

    enum : u32 {
        kFlagCorrupt = 0x01,
        kFlagNoSpace = 0x04,
        kFlagInvalidUser = 0x08,
        kFlagStopped = 0x10,
        kFlagLoadError = 0x20,
        kFlagRetry = 0x40,
        kFlagConflict = 0x80,
    };
    enum : u32 { kOptionYes = 0x80, kOptionThisDevice = 0x10000, kOptionOnline = 0x20000 };

    CSaveController() = default;
    ~CSaveController();
    CSaveController(const CSaveController&) = delete;
    CSaveController& operator=(const CSaveController&) = delete;

    void Init(CSaveDataManager* manager);
    void Shutdown();
    void Start(u32 user);
    void Reset() { SetState(0); }
    void Update();
    // 0 ready, 2 no flow, 1 busy.
    u32 GetStatus() const;

    void SetSaveCallback(const SaveCallback& callback) { m_saveCallback = callback; }
    void SetTranslator(const Translator& translator) { m_translator = translator; }
    void SetStorageValue(u32 value) { m_uStorageValue = value; }
    void SetAbort(bool abort) { m_bAbort = abort ? 1 : 0; }
    void SetHold(bool hold) { m_bHold = hold ? 1 : 0; }

    u32 GetState() const { return m_uState; }
    u32 GetUser() const { return m_uUser; }
    u32 GetPending() const { return m_uPending; }
    u32 GetDialogId() const { return m_uDialogId; }
    u32 GetDeleteCount() const { return m_deleteList.Count(); }

    // Event listeners (immediate).
    void OnSaveDataLoaded(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSaveDataSaved(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSaveDataInitialised(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSaveDataDeleted(u32 context, u32 kind, u32 reserved, uptr value);
    void OnUserSignedOut(u32 context, u32 kind, u32 reserved, uptr value);

    // Dialog answers.
    void OnInvalidUserChoice(CDialogRequest* request, u32 option);
    void OnCorruptSaveChoice(CDialogRequest* request, u32 option);
    void OnSaveConflictChoice(CDialogRequest* request, u32 option);

    // The conflict message: format is a translation and so is only data.
    // Its conversions must match the arguments in order (%s, then integers
    // with %d, %i, %u, %x or %X, optional flags, width and precision);
    // anything else makes it unusable (false).
    static bool FormatConflictMessage(const char* format, const char* deviceText, const SSaveHeader& device,
                                      const char* onlineText, const SSaveHeader& online, CString& out);

private:
    void SetState(u32 state);
    void CloseOpenSections();
    void AddToDeleteList(const char* name);
    u32 ShowDialog(const char* panel, const char* title, const char* message, const u32* options, u32 count,
                   void (CSaveController::*answer)(CDialogRequest*, u32));
    void ShowConflictDialog(const CSaveFinishedEventData& record);
    // Remembers a shown dialog whose answer calls back into us.
    void KeepQuestion(u32 handle);
    // Closes the kept questions (one already gone is left alone).
    void CloseQuestions();
    // Takes a dialog back unanswered; false when it is no longer queued.
    static bool Withdraw(u32 handle);

    CSaveDataManager* m_pManager = nullptr;
    bool m_bSubscribed = false;
    PodArray<CFixedString<32>> m_deleteList;
    PodArray<CSaveFinishedEventData> m_loaded;
    PodArray<CSaveInitialisedEventData> m_initialised;
    u32 m_uUser = u32(-1);
    u32 m_uPending = 0;
    // Answers still to come for requests of a flow that ended before they
    // came. The manager answers in the order it was asked, so they are the
    // next ones of their kind, and no later flow's.
    u32 m_uStaleInitialisations = 0;
    u32 m_uStaleLoads = 0;
    u32 m_uState = 0;
    u8 m_bAbort = 0;
    u8 m_bHold = 0;
    SaveCallback m_saveCallback;
    Translator m_translator;
    u32 m_uStorageValue = 0;
    // Dialog ids are the dialog manager's tickets.
    u32 m_uDialogId = 0;
    // The dialogs still queued that answer into us.
    PodArray<u32> m_questions;
};
