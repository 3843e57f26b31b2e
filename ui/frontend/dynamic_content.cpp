/*
 * Loads a Flash movie with its sound banks, data binders and custom data files, and reads the
 * small XML definition that describes them. Start hands the movie load to a worker thread while
 * the calling thread makes the binders and reads the files. PollLoad later takes over the movie
 * id, tells the binders and calls the loaded callback. After that, the movie's own "MovieEnded"
 * call comes back through the handler to the ended callback. Members and binders are shared with
 * the worker under one mutex, and the destructor waits for the worker before it frees them.
 */
#include "ui/frontend/dynamic_content.h"

#include "audio/game_audio.h"
#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "core/log/log.h"
#include "core/memory/heap_manager.h"
#include "core/memory/mem.h"
#include "core/serial/property_serialiser.h"
#include "core/xml/xml_memory_parse.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "storage/fs/file_stream.h"
#include "ui/flash/data_binders.h"

#include <cstring>

// ------------------------------------------------------------ "MovieEnded"

class CDynamicContentEndedHandler final : public CScaleformFunctionHandler {
public:
    explicit CDynamicContentEndedHandler(CDynamicContentMovie* movie)
        : CScaleformFunctionHandler("MovieEnded"), m_pMovie(movie) {}
    // The movie's function object may outlive the movie it ended.
    void Forget() { m_pMovie = nullptr; }
    // Runs when the movie's script calls "MovieEnded". After Forget the movie is no longer told,
    // but the blur event still goes out.
    void Call(const FlashKit::CallParams&) override {
        // The callback may delete the movie: nothing of it is read after.
        if (CDynamicContentMovie* movie = m_pMovie) movie->NotifyEnded();
        // From here on only locals and the event manager are used, because the callback above may
        // have destroyed the movie.
        CEventDataVideoTransitionChangeBlurState blur;
        blur.m_uState = 0;
        blur.m_uValue = 32;
        EventManager& events = EventManager::Instance();
        if (events.IsInitialised())
            events.Post(CEventName("EVENT_UI_CHANGE_TRANSITION_BLUR_STATE"), SEventArg::Payload(&blur));
    }

private:
    CDynamicContentMovie* m_pMovie;
};

// ------------------------------------------------------------ worker

CDynamicContentWorker::CDynamicContentWorker(const char* file) : CThread(kThreadName) {
    movieFile.Assign(file ? file : "");
}

// The thread has to be stopped here, while the vectors and strings that Run uses still exist; they
// are destroyed before the base class destructor runs.
CDynamicContentWorker::~CDynamicContentWorker() { Stop(); }

// The file is loaded without the lock, so Start can make the binders at the same time. The lock is
// taken only for binding, which therefore waits until Start has made them all.
void CDynamicContentWorker::Run() {
    u32 id = 0;
    CScaleformManager::LoadMovie(movieFile.c_str(), &id, false);
    movieId = id;
    // A failed load binds nothing. The thread still finishes normally, and PollLoad takes over an
    // id of 0.
    if (id == 0 || !lock) return;
    CScopedLock hold(*lock);
    // The two lists are parallel: value i belongs to member i. A skipped member keeps its place,
    // so the later pairs stay matched.
    for (size_t i = 0; i < members.size() && i < memberValues.size(); ++i) {
        CDynamicContentMember* member = members[i];
        if (!member || member->fullMemberName.IsEmpty()) continue;
        FlashKit::Value* value = memberValues[i];
        CScaleformManager::GetVariable(&movieId, value, member->fullMemberName.c_str());
        for (CScaleformDataBinder* binder : member->binders) {
            if (!binder) continue;
            // The owner is set first so that it is already in place while Bind runs.
            binder->SetOwner(movie);
            binder->Bind(&movieId, *value);
        }
    }
}

// ------------------------------------------------------------ movie

namespace {
// One list serves both subscribing and unsubscribing, so the two cannot drift apart.
const char* const kPauseEvents[] = {"EVENT_GAMEPLAY_HAS_PAUSED", "EVENT_GAMEPLAY_HAS_UNPAUSED"};
}

CDynamicContentMovie::CDynamicContentMovie() {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    for (const char* name : kPauseEvents)
        events.Subscribe(name, EventDelegate(this, &CDynamicContentMovie::OnPauseChanged));
    m_bSubscribed = true;
}

// The order matters: the callbacks are cut off first, then the worker is waited for, then the
// binders go, and the movie they were bound to is unloaded after them.
CDynamicContentMovie::~CDynamicContentMovie() {
    if (m_bSubscribed && EventManager::Instance().IsInitialised())
        for (const char* name : kPauseEvents)
            EventManager::Instance().Unsubscribe(name, EventDelegate(this, &CDynamicContentMovie::OnPauseChanged));
    // Flash may still hold a reference to the handler, so dropping ours is not enough: a
    // "MovieEnded" call during the unload below must find no movie.
    if (m_pEndedHandler) m_pEndedHandler->Forget();
    m_pEndedHandler.Reset();
    // Each buffer goes back to where it came from. A null heap means the named heap was not found
    // when that file was read.
    for (SBuffer& b : m_aCustomData) {
        if (b.heap)
            Mem::FreeFromHeap(b.data, b.heap);
        else
            Mem::FreeArray(b.data);
    }
    m_aCustomData.clear();
    // A worker still loading uses the members and their binders: it is
    // waited for first, and a movie it loaded that was never taken over is
    // unloaded below with the rest.
    if (m_pWorker) {
        m_pWorker->Stop();
        if (m_uMovieId == 0) m_uMovieId = m_pWorker->movieId;
        m_pWorker->members.clear();
        delete m_pWorker;
        m_pWorker = nullptr;
    }
    {
        CScopedLock hold(m_lock);
        for (CDynamicContentMember* member : movieMembers) {
            if (!member) continue;
            for (CScaleformDataBinder* binder : member->binders) delete binder;
            member->binders.clear();
            delete member;
        }
        movieMembers.Release();
    }
    if (m_uMovieId != 0) {
        // A movie that never went through CompleteLoad has not had its capture thread set since
        // the worker loaded it, so it is set here before the unload.
        CScaleformManager::SetCaptureThread(m_uMovieId);
        CScaleformManager::UnloadMovie(m_uMovieId);
        m_uMovieId = 0;
    }
    // The worker had only copies of these pointers, so this is the one place where the values are
    // deleted.
    for (FlashKit::Value* v : m_apMemberValues) delete v;
    m_apMemberValues.clear();
    CScaleformManager::ReleaseMovieFile(scaleformMovie.c_str());
    for (u32 i = 0; i < m_uBankCount; ++i) m_aBanks[i].handle.Reset();
    m_uBankCount = 0;
}

// Banks fill the array in the order they load. If mainBank fails, the bank from voBank gets index
// 0, so a bank is told by its name or hash, not by its index.
void CDynamicContentMovie::LoadBank(const char* name) {
    Pointer<IResource> handle;
    if (!LoadSoundBankAsset(name, handle) || !handle) return;
    if (m_uBankCount >= kMaxBanks) return;
    SDynamicContentBank& bank = m_aBanks[m_uBankCount++];
    bank.nameHash = HashName(name).Value();
    bank.name.Assign(name);
    bank.handle = handle;
}

// A path that is empty or cannot be opened adds no entry, so the index of a buffer counts the
// files actually read, not the paths listed in the definition.
void CDynamicContentMovie::ReadCustomData(const char* path) {
    CFileStream file;
    if (!path || !*path || !file.Open(path, 0)) return;
    const u64 size = file.GetSize();
    // The buffer's size is a 32-bit count with room for the zero byte.
    if (size >= 0xFFFFFFFFull) return;
    IAllocPool* heap = HeapManager::Instance() ? HeapManager::Instance()->FindHeap(kHeapName) : nullptr;
    char* data = static_cast<char*>(Mem::AllocArray(size_t(size) + 1, heap));
    if (!data) return;
    u64 read = 0;
    if (size) file.Read(data, size, &read);
    // The zero byte follows what was really read. If 60 bytes of a 100-byte file arrive, it goes
    // to index 60 and the recorded size is 60; an empty file gives a one-byte buffer of size 0.
    data[read < size ? read : size] = '\0';
    file.Close();
    m_aCustomData.push_back(SBuffer{data, u32(read < size ? read : size), heap});
}

void CDynamicContentMovie::Start(const Callback& loaded, const Callback& ended) {
    if (m_bStarted) return;
    m_bStarted = true;
    if (!mainBank.IsEmpty()) LoadBank(mainBank.c_str());
    if (!voBank.IsEmpty()) LoadBank(voBank.c_str());

    m_pWorker = new CDynamicContentWorker(scaleformMovie.c_str());
    u32 count = 0;
    {
        CScopedLock hold(m_lock);
        count = movieMembers.Count();
    }
    // One value is made for each entry of movieMembers, null entries included, because the worker
    // pairs the two lists by index.
    for (u32 i = 0; i < count; ++i) m_apMemberValues.push_back(new FlashKit::Value());
    m_pWorker->memberValues = m_apMemberValues;
    m_pWorker->movie = this;
    // The lock is held from before the thread starts until every binder
    // exists: the worker binds only under it.
    {
        CScopedLock hold(m_lock);
        // The worker gets its own list, but the member objects in it are still the movie's. Their
        // binders are filled in below, before the lock is released.
        m_pWorker->members.assign(movieMembers.begin(), movieMembers.end());
        m_pWorker->lock = &m_lock;
        m_pWorker->Start();
        m_loaded = loaded;
        m_ended = ended;
        for (CDynamicContentMember* member : movieMembers) {
            if (!member) continue;
            std::vector<std::string> names;
            for (const FieldFixedText& n : member->dataBinders) names.emplace_back(n.c_str());
            member->binders = DataBinders::CreateByName(names);
        }
    }
    // PollLoad belongs to this same thread, so these buffers are in memory before any binder gets
    // OnMovieLoaded. The worker's Bind calls, however, may run while the files are still being
    // read.
    for (const FieldFixedText& path : customXmlData) ReadCustomData(path.c_str());
}

// Returns true once at most: taking over the result deletes the worker, and without a worker the
// answer is false.
bool CDynamicContentMovie::PollLoad() {
    if (!m_pWorker || !m_pWorker->IsFinished()) return false;
    m_pWorker->Stop();
    m_apMemberValues = m_pWorker->memberValues;
    m_uMovieId = m_pWorker->movieId;
    m_pWorker->members.clear();
    // The worker is gone before CompleteLoad runs, so IsLoading is already false inside the loaded
    // callback, and a movie deleted there has no thread left to wait for.
    delete m_pWorker;
    m_pWorker = nullptr;
    CompleteLoad();
    return true;
}

void CDynamicContentMovie::CompleteLoad() {
    // After a failed load the loaded callback is not called, and IsLoaded stays false.
    if (m_uMovieId == 0) return;
    CScaleformManager::SetCaptureThread(m_uMovieId);
    {
        // The block ends before the loaded callback is called, since that callback may destroy the
        // movie and this mutex with it.
        CScopedLock hold(m_lock);
        for (CDynamicContentMember* member : movieMembers) {
            if (!member || member->fullMemberName.IsEmpty()) continue;
            for (CScaleformDataBinder* binder : member->binders)
                if (binder) binder->OnMovieLoaded(&m_uMovieId);
        }
    }
    if (!m_pEndedHandler) {
        m_pEndedHandler = FlashKit::Ptr<CDynamicContentEndedHandler>::Adopt(new CDynamicContentEndedHandler(this));
        if (m_pEndedHandler) CScaleformManager::InstallFunctionOnRoot(&m_uMovieId, "MovieEnded", m_pEndedHandler.Get());
    }
    // Last: the callback may delete the movie.
    if (m_loaded) m_loaded(this);
}

// Only a Boolean true ends the walk; a number or no result counts as not handled. With three
// members of which the second answers true, the third is not called.
bool CDynamicContentMovie::InvokeOnMembers(const char* function) {
    if (!function) return false;
    for (FlashKit::Value* value : m_apMemberValues) {
        if (!value || !value->HasMember(function)) continue;
        FlashKit::Value result;
        if (value->Invoke(function, &result) && result.GetType() == FlashKit::VT_Boolean && result.GetBool())
            return true;
    }
    return false;
}

void CDynamicContentMovie::NotifyEnded() {
    if (m_ended) m_ended(this);
}

// Both pause events arrive here, and the payload's flag decides, not the event's name. Without a
// setlist, or with a pause context other than 0, the movie is left as it is.
void CDynamicContentMovie::OnPauseChanged(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataGameplayHasPaused>(kind, value);
    if (!e || m_uMovieId == 0) return;
    if (!e->m_bHasSetlist || e->m_uPauseContext != 0) return;
    if (e->m_bPaused == 1)
        CScaleformManager::PauseMovie(m_uMovieId, true);
    else if (e->m_bPaused == 0)
        CScaleformManager::PauseMovie(m_uMovieId, false);
}

// ------------------------------------------------------------ definitions

namespace {
// The quoted names are the ones the definition file uses, so changing one stops existing
// definitions from filling that field.
void DeclareMemberFields(FieldList& f) {
    using C = CDynamicContentMember;
    Fields::Text(f, "FullMemberName", &C::fullMemberName);
    Fields::Array(f, "DataBinders", &C::dataBinders);
}

void DeclareMovieFields(FieldList& f) {
    using C = CDynamicContentMovie;
    Fields::Text(f, "ScaleformMovie", &C::scaleformMovie);
    Fields::Text(f, "MainBank", &C::mainBank);
    Fields::Text(f, "VoBank", &C::voBank);
    Fields::ObjectArray(f, "MovieMembers", &C::movieMembers);
    Fields::Value(f, "RenderOrder", &C::renderOrder);
    Fields::Array(f, "CustomXMLData", &C::customXmlData);
}

// The part after the last "/" (or the whole text), cut at its last ".".
void BaseName(const char* text, CFixedString<260>& out) {
    out.Assign("");
    if (!text) return;
    const char* slash = std::strrchr(text, '/');
    const char* from = slash ? slash + 1 : text;
    const char* dot = std::strrchr(from, '.');
    const size_t n = dot ? size_t(dot - from) : std::strlen(from);
    if (n > DynamicContent::kMaxPath) return;
    out.Assign(from, u32(n));
}

// Lives on the stack of ReadDefinition and only borrows the path, so it must not be used after the
// read.
struct SReadReport {
    const char* path;
    i32 Report(const char* message) {
        // Properties the runtime does not know are passed over.
        Log::Print(1, "DynamicContent", "%s: %s\n", path, message);
        return 1;
    }
};
}  // namespace

ENGINE_REGISTER_TYPE(CDynamicContentMember, nullptr, 0, &MakeInstance<CDynamicContentMember>, &DeclareMemberFields);
ENGINE_REGISTER_TYPE(CDynamicContentMovie, nullptr, 0, &MakeInstance<CDynamicContentMovie>, &DeclareMovieFields);

// For "packs/promo.zip" the base is "promo" and the result "promo/dynamiccontent.xml": 5 + 1 + 18
// = 24 characters. A base name may have up to 240 characters before the limit of 259 is passed.
bool DynamicContent::MakeDefinitionPath(const char* assetPath, CFixedString<260>& out) {
    out.Assign("");
    const char* slash = assetPath ? std::strrchr(assetPath, '/') : nullptr;
    const char* from = slash ? slash + 1 : assetPath;
    if (!from) return false;
    const char* dot = std::strrchr(from, '.');
    const size_t n = dot ? size_t(dot - from) : std::strlen(from);
    const size_t total = n + 1 + std::strlen(kDefinitionFile);
    if (n == 0 || total > kMaxPath) return false;
    // The dot names can come from cutting the extension: "..." loses its last dot and leaves "..",
    // which would lead out of the folder.
    const std::string base(from, n);
    // The asset manager reads a backslash as a separator.
    if (base == "." || base == ".." || base.find('\\') != std::string::npos) return false;
    out.Assign((base + "/" + kDefinitionFile).c_str());
    return true;
}

// Slashes are made uniform first because BaseName splits only at "/": "shows\promo.v2.swf" gives
// "promo.v2".
void DynamicContent::MakeContentName(const char* assetName, CFixedString<260>& out) {
    std::string name(assetName ? assetName : "");
    for (char& c : name)
        if (c == '\\') c = '/';
    BaseName(name.c_str(), out);
}

CDynamicContentMovie* DynamicContent::ReadDefinition(const char* bytes, u32 size, const char* path) {
    path = path ? path : "";
    if (!bytes || !size) return nullptr;
    XmlDocument doc;
    // The parse works on its own copy of the bytes.
    if (!ParseXmlFromMemory(doc, const_cast<char*>(bytes), size)) return nullptr;
    const XmlElement* root = nullptr;
    // Takes the first element node and passes over declarations or comments that stand before it.
    for (const XmlElement* c = doc.first_node(); c && !root; c = c->next_sibling())
        if (c->type() == rapidxml::node_element) root = c;
    if (!root) return nullptr;
    ObjectList created;
    SReadReport report{path};
    PropertySerialiser::ReadObject(created, root, PropertySerialiser::kModeTopLevel,
                                   SerialErrorFn(&report, &SReadReport::Report));
    CDynamicContentMovie* chosen = nullptr;
    // Walks backwards so that the last movie wins, and compares the type info itself, so an object
    // of a derived class does not count.
    for (u32 i = created.Count(); i > 0 && !chosen; --i)
        if (created[i - 1] && created[i - 1]->GetTypeInfo() == &CDynamicContentMovie::s_TypeInfo)
            chosen = static_cast<CDynamicContentMovie*>(created[i - 1]);
    for (u32 i = 0; i < created.Count(); ++i)
        if (created[i] != chosen) delete created[i];
    // The list gives up its pointers here; the caller now owns the chosen movie.
    created.Release();
    return chosen;
}
