/*
 * Gets the textures that movie pictures ask for loaded and puts them into the images, spread over
 * events and repeated passes. The event handlers copy each record into one of two bounded queues
 * and, where a load is needed, attach an asset batch that several requests share.
 * ProcessImageBatches submits the open batch and drops those nobody waits for, while
 * ProcessPreloads and ProcessLoadedImages poll the batch states and put unfinished records back.
 * The batch reference in a queued record is what keeps that batch wanted.
 */
#include "ui/flash/flash_images.h"

#include "core/event/event_manager.h"
#include "core/thread/lock.h"
#include "core/type/field_descriptor.h"
#include "core/type/type_info.h"
#include "game/config/config_lists.h"
#include "game/payload/payload_cast.h"
#include "render/asset/texture_asset.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/flash_engine.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using FlashKit::Movie;
using FlashKit::Value;

CFlashTextureImage::CFlashTextureImage(const Pointer<CTexture>& texture, u32 width, u32 height, u32 format)
    : m_pTexture(texture) {
    uWidth = width;
    uHeight = height;
    uFormat = format;
    uUseFlags = kUseFlags;
}

void CFlashTextureImage::SetContent(const Pointer<CTexture>& texture, u32 width, u32 height, u32 format) {
    m_pTexture = texture;
    uWidth = width;
    uHeight = height;
    uFormat = format;
}

u32 FlashImages::KitFormatOf(const CTexture& texture) {
    return texture.GetFormat() == 0xFFFFFFFFu ? kFormatPlatform : kFormatDefault;
}

void FlashImages::TextureNameOf(const char* url, bool protocol, CFixedString<260>& out) {
    out.Assign(FlashImageTextureName(url, protocol).c_str());
}

namespace {

// The file names stay beside their batch so that a later request for the same file can be answered
// with this batch instead of a second load.
struct SSubmitted {
    CBatchPtr batch;
    std::vector<std::string> files;
};

// The images' shared state: the two queues, and under the image-request
// lock the open batch and the submitted ones with the files they ask for.
struct SImages {
    // Both queues synchronise themselves, so pushes and pops take no lock; requestLock covers only
    // the three members after it.
    TImageQueue<CEventDataScaleformImageLoaded> loaded;
    TImageQueue<CEventDataScaleformImagePreloading> preloads;
    CMutex requestLock;
    CBatchPtr current;
    std::vector<std::string> currentFiles;
    std::vector<SSubmitted> submitted;

    void OnImageLoaded(u32, u32 kind, u32, uptr value);
    void OnPreloadRequested(u32, u32 kind, u32, uptr value);
    void OnPreloadCancelled(u32, u32 kind, u32, uptr value);
};

SImages& Images() {
    static SImages* images = new SImages();  // outlives every thread's last use
    return *images;
}

// Callers pass the address of a local record. Without an initialised event manager nothing is
// posted and the request ends here.
void Post(const char* name, IObject* payload) {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName(name), SEventArg::Payload(payload, 5));
}

// Hands the open batch to the loading thread; listed while there is room.
// Under the image-request lock.
void SubmitCurrent(SImages& s) {
    CAssetManager* manager = CAssetManager::Get();
    if (manager && s.current->GetState() == CAssetManager::STATE_CREATED) manager->SubmitBatch(s.current);
    if (s.submitted.size() < FlashImages::kMaxSubmittedBatches)
        s.submitted.push_back(SSubmitted{s.current, std::move(s.currentFiles)});
    s.current.Reset();
    // The names were either moved out or, with a full list, are still there; the next batch has to
    // start with none.
    s.currentFiles.clear();
}

void SImages::OnImageLoaded(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataScaleformImageLoaded>(kind, value);
    if (!e) return;
    CEventDataScaleformImageLoaded copy(*e);
    // The event is const, so the batch goes into a copy. With m_bNotFound false no load is
    // requested here.
    if (copy.m_bNotFound) copy.m_pBatch = CScaleformManager::GetOrCreateImageBatch(copy.m_szTextureName.c_str());
    loaded.Push(copy);
}

void SImages::OnPreloadRequested(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataScaleformImagePreloading>(kind, value);
    if (!e) return;
    CEventDataScaleformImagePreloading copy(*e);
    if (copy.m_bNeedsLoading) copy.m_pBatch = CScaleformManager::GetOrCreateImageBatch(copy.m_szTextureName.c_str());
    preloads.Push(copy);
}

void SImages::OnPreloadCancelled(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataScaleformCancelImageLoad>(kind, value);
    if (!e) return;
    // The count is taken once and each entry goes back to the end, so with A, B and C queued,
    // three turns visit each one and leave them in the same order.
    for (u32 n = preloads.Count(); n > 0; --n) {
        CEventDataScaleformImagePreloading entry;
        if (!preloads.Pop(entry)) break;
        // The entry loses its batch instead of being removed, which makes ProcessPreloads discard
        // it. Giving up the reference also lets ProcessImageBatches cancel the load if no other
        // request shares it.
        if (entry.m_pMovie.Get() == e->m_pMovie.Get() && entry.m_userData == e->m_userData) entry.m_pBatch.Reset();
        preloads.Push(entry);
    }
}

// preloadTDGImage(urlOrUrls, listener, userDataOrUserDatas)
class CPreloadFunction : public FlashKit::FunctionHandler {
public:
    explicit CPreloadFunction(Movie* movie) : m_pMovie(movie) {}
    // Answers with an array of booleans: true means the texture is there already and no callback
    // follows, false means it was requested or the arguments did not fit. Two URLs with two user
    // values, only the first texture being loaded, give [true, false]; two URLs with one user
    // value give just [false].
    void Call(const FlashKit::CallParams& p) override {
        if (!p.pResult) return;
        Movie* movie = p.pMovie ? p.pMovie : m_pMovie;
        if (!movie) return;
        movie->CreateArray(p.pResult);
        const Value none;
        const Value& first = p.uArgCount > 0 ? p.pArgs[0] : none;
        if (first.GetType() != FlashKit::VT_String && first.GetType() != FlashKit::VT_Array) {
            p.pResult->PushBack(Value(false));
            return;
        }
        // Kept for this call only: a listener held past it would keep its
        // movie's heap alive through the movie's own function object.
        m_listener = p.uArgCount > 1 ? p.pArgs[1] : none;
        const Value& users = p.uArgCount > 2 ? p.pArgs[2] : none;
        if (first.GetType() == FlashKit::VT_String) {
            p.pResult->PushBack(Value(RequestImagePreload(movie, first, users)));
        } else {
            const u32 n = first.GetArraySize();
            if (n == 0 || users.GetType() != FlashKit::VT_Array || users.GetArraySize() != n) {
                p.pResult->PushBack(Value(false));
            } else {
                for (u32 i = 0; i < n; ++i) {
                    Value url, user;
                    first.GetElement(i, &url);
                    users.GetElement(i, &user);
                    p.pResult->PushBack(Value(RequestImagePreload(movie, url, user)));
                }
            }
        }
        // The branches above all reach this line; an early return added there would leave the
        // listener held.
        m_listener = Value();
    }

private:
    bool RequestImagePreload(Movie* movie, const Value& url, const Value& user) {
        CFixedString<260> name;
        FlashImages::TextureNameOf(url.GetType() == FlashKit::VT_String ? url.GetString() : "", true, name);
        if (TextureAsset::FindDirect(name.c_str())) return true;
        CEventDataScaleformImagePreloading e;
        e.m_listener = m_listener;
        e.m_userData = user;
        e.m_szTextureName = name;
        e.m_pMovie = FlashKit::Ptr<Movie>(movie);
        e.m_bNeedsLoading = true;
        Post("EVENT_SCALEFORM_IMAGE_PRELOAD_REQUESTED", &e);
        return false;
    }

    Movie* m_pMovie;  // the movie holds this handler
    Value m_listener;
};

// cancelTDGImageLoad(userData)
class CCancelFunction : public FlashKit::FunctionHandler {
public:
    explicit CCancelFunction(Movie* movie) : m_pMovie(movie) {}
    void Call(const FlashKit::CallParams& p) override {
        CEventDataScaleformCancelImageLoad e;
        if (p.uArgCount > 0 && p.pArgs) e.m_userData = p.pArgs[0];
        e.m_pMovie = FlashKit::Ptr<Movie>(p.pMovie ? p.pMovie : m_pMovie);
        Post("EVENT_SCALEFORM_IMAGE_PRELOAD_CANCELLED", &e);
    }

private:
    // Not counted: the movie holds this handler, so a counted pointer would form a cycle that
    // keeps both alive.
    Movie* m_pMovie;
};

void InstallSticky(Movie* movie, const char* path, FlashKit::FunctionHandler* handler) {
    Value fn;
    movie->CreateFunction(&fn, handler);
    movie->SetVariable(path, fn, FlashKit::kSV_Sticky);
}

}  // namespace

void FlashImages::InstallImageCache(Movie* movie) {
    if (!movie) return;
    // Adopt takes over the reference the new object starts with. It is released on return, so from
    // then on the movie's function objects keep the handlers alive.
    auto preload = FlashKit::Ptr<FlashKit::FunctionHandler>::Adopt(new CPreloadFunction(movie));
    auto cancel = FlashKit::Ptr<FlashKit::FunctionHandler>::Adopt(new CCancelFunction(movie));
    InstallSticky(movie, kPreloadPath, preload.Get());
    InstallSticky(movie, kCancelPath, cancel.Get());
}

CMutex& CScaleformManager::GetFlashLock() {
    static CMutex* lock = new CMutex();
    return *lock;
}

// Looks for the file in the submitted batches, then in the open one, and only then queues it. The
// caller must keep the returned reference for as long as it wants the file, because
// ProcessImageBatches judges interest by the count. The result is empty if no batch could be made.
CBatchPtr CScaleformManager::GetOrCreateImageBatch(const char* textureName) {
    SImages& s = Images();
    const std::string file = textureName ? textureName : "";
    CScopedLock hold(s.requestLock);
    for (const SSubmitted& b : s.submitted)
        if (std::find(b.files.begin(), b.files.end(), file) != b.files.end()) return b.batch;
    // A second request for a file of the open batch would only load it twice.
    if (s.current && std::find(s.currentFiles.begin(), s.currentFiles.end(), file) != s.currentFiles.end())
        return s.current;
    // An open batch takes new files until it has three items. With one item per file, the request
    // for a fourth file submits it and opens the next batch.
    if (s.current && s.current->GetItemCount() >= 3) SubmitCurrent(s);
    if (!s.current) CAssetManager::NewBatch(s.current, nullptr);
    if (!s.current) return CBatchPtr();
    if (ConfigLists::QueueFileRequest(*s.current, file.c_str())) s.currentFiles.push_back(file);
    return s.current;
}

void CScaleformManager::ProcessImageBatches() {
    SImages& s = Images();
    CScopedLock hold(s.requestLock);
    if (s.current && s.submitted.size() < FlashImages::kMaxSubmittedBatches) {
        // The manager's own reference is the one in s.current.
        if (s.current->GetRefCount() > 1) SubmitCurrent(s);
        // After SubmitCurrent both are empty already. These lines matter for a batch with a count
        // of 1, which no request holds any more and which is dropped without being loaded.
        s.current.Reset();
        s.currentFiles.clear();
    }
    for (size_t i = 0; i < s.submitted.size();) {
        CBatchPtr b = s.submitted[i].batch;
        // The list, this check and the loading thread: nobody waits for it.
        if (b->GetRefCount() <= 3) {
            // One waiting queue entry makes the count 4 and the batch stays; once that entry is
            // cancelled the count is 3 and the load is called off.
            b->Cancel();
            s.submitted.erase(s.submitted.begin() + i);
        } else if (b->GetState() == CAssetManager::STATE_SUBMITTED) {
            ++i;
        } else {
            s.submitted.erase(s.submitted.begin() + i);
        }
    }
}

void CScaleformManager::ProcessPreloads() {
    SImages& s = Images();
    // Counting once leaves entries that are put back to the next pass; otherwise a batch still
    // loading would keep this loop turning.
    for (u32 n = s.preloads.Count(); n > 0; --n) {
        CEventDataScaleformImagePreloading e;
        if (!s.preloads.Pop(e)) break;
        if (!e.m_pBatch) continue;
        const i32 state = e.m_pBatch->GetState();
        if (state == CAssetManager::STATE_CREATED || state == CAssetManager::STATE_SUBMITTED) {
            s.preloads.Push(e);
        } else if (state == CAssetManager::STATE_LOADED && !e.m_bNotified) {
            // The entry goes round once more and so keeps its batch referenced past the callback.
            // The next pass finds m_bNotified set and drops it, so the listener is called at most
            // once.
            e.m_bNotified = true;
            s.preloads.Push(e);
            if (TextureAsset::FindDirect(e.m_szTextureName.c_str())) {
                CScopedLock flash(GetFlashLock());
                e.m_listener.Invoke("loadTDGImage", nullptr, &e.m_userData, 1);
            }
        }
    }
}

void CScaleformManager::ProcessLoadedImages() {
    SImages& s = Images();
    CScopedLock flash(GetFlashLock());
    std::vector<FlashKit::Ptr<Movie>> refresh;
    for (u32 n = s.loaded.Count(); n > 0; --n) {
        CEventDataScaleformImageLoaded e;
        if (!s.loaded.Pop(e)) break;
        const bool known = std::any_of(refresh.begin(), refresh.end(),
                                       [&](const FlashKit::Ptr<Movie>& m) { return m.Get() == e.m_pMovie.Get(); });
        // Noted before the batch state is checked, so a movie whose image is still loading is
        // refreshed as well.
        if (e.m_pMovie && !known && refresh.size() < FlashImages::kMaxRefreshMovies) refresh.push_back(e.m_pMovie);
        const i32 state = e.m_pBatch ? e.m_pBatch->GetState() : -1;
        if (state == CAssetManager::STATE_CREATED || state == CAssetManager::STATE_SUBMITTED) {
            s.loaded.Push(e);
            continue;
        }
        Pointer<CTexture> texture;
        if (state == CAssetManager::STATE_LOADED) texture = TextureAsset::FindDirect(e.m_szTextureName.c_str());
        // A batch that failed, or loaded without this texture, falls back to the texture sent with
        // the event; with neither, the image keeps what it shows.
        if (!texture) texture = e.m_pTexture;
        if (!texture || !e.m_pImage) continue;
        // Each zero is filled in on its own: width 128, height 0 and format 0 on a 256 by 64
        // texture whose format is 0xFFFFFFFF give 128 by 64 in format 50.
        const u32 w = e.m_uWidth ? e.m_uWidth : texture->GetWidth();
        const u32 h = e.m_uHeight ? e.m_uHeight : texture->GetHeight();
        const u32 f = e.m_uFormat ? e.m_uFormat : FlashImages::KitFormatOf(*texture);
        e.m_pImage->SetContent(texture, w, h, f);
    }
    for (const auto& m : refresh) m->RefreshImages();
}

void CScaleformManager::SubscribeImageEvents() {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    SImages& s = Images();
    events.Subscribe("EVENT_SCALEFORM_IMAGE_LOADED", EventDelegate(&s, &SImages::OnImageLoaded));
    events.Subscribe("EVENT_SCALEFORM_IMAGE_PRELOAD_REQUESTED", EventDelegate(&s, &SImages::OnPreloadRequested));
    events.Subscribe("EVENT_SCALEFORM_IMAGE_PRELOAD_CANCELLED", EventDelegate(&s, &SImages::OnPreloadCancelled));
}

void CScaleformManager::UnsubscribeImageEvents() {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    SImages& s = Images();
    // Each delegate must name the same object and method as in SubscribeImageEvents to match its
    // subscription.
    events.Unsubscribe("EVENT_SCALEFORM_IMAGE_LOADED", EventDelegate(&s, &SImages::OnImageLoaded));
    events.Unsubscribe("EVENT_SCALEFORM_IMAGE_PRELOAD_REQUESTED", EventDelegate(&s, &SImages::OnPreloadRequested));
    events.Unsubscribe("EVENT_SCALEFORM_IMAGE_PRELOAD_CANCELLED", EventDelegate(&s, &SImages::OnPreloadCancelled));
}

// Emptying the queues gives up their references to batches, movies and listeners. Unsubscribe from
// the events first, since a late event would fill the queues again.
void CScaleformManager::ShutdownImages() {
    SImages& s = Images();
    CEventDataScaleformImageLoaded loaded;
    while (s.loaded.Pop(loaded)) {
    }
    CEventDataScaleformImagePreloading preload;
    while (s.preloads.Pop(preload)) {
    }
    CScopedLock hold(s.requestLock);
    s.current.Reset();
    s.currentFiles.clear();
    s.submitted.clear();
}

// Copied whole, so a listener on another thread gets the record too.
#define REGISTER_IMAGE_EVENT(T)                                                                            \
    CTypeInfo T::s_TypeInfo;                                                                               \
    static CTypeInfo* const s_register##T = [] {                                                           \
        CTypeInfo* r = RegisterType(T::s_TypeInfo, #T, nullptr, 0, &MakeInstance<T>, &DeclareNoFields); \
        r->SetCopyFunction(&CopyInstance<T>);                                                              \
        return r;                                                                                          \
    }();
// Runs during static initialisation. The macro defines s_TypeInfo ahead of the pointer that
// registers it, and within one source file that is also the order of their initialisation.
REGISTER_IMAGE_EVENT(CEventDataScaleformImageLoaded)
REGISTER_IMAGE_EVENT(CEventDataScaleformImagePreloading)
REGISTER_IMAGE_EVENT(CEventDataScaleformCancelImageLoad)
