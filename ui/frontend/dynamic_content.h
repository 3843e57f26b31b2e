#pragma once
// Dynamic content: a Flash movie the channel's schedule brings up over the
// play, described by a small definition file that names the movie, its
// sound banks, the ActionScript objects of the movie that get data binders
// (its members) and files read into memory for those binders. The movie
// file is loaded and its binders bound on a worker thread of its own; the
// game thread polls for the end of that load and then drives the movie.
#include "core/base/delegate.h"
#include "core/containers/pod_array.h"
#include "core/ref/ref_counted.h"
#include "core/resource/resource.h"
#include "core/string/string.h"
#include "core/thread/lock.h"
#include "core/thread/thread.h"
#include "core/type/field_descriptor.h"
#include "core/type/object.h"
#include "core/type/type_info.h"
#include "platform/flash/flash_kit.h"

#include <vector>

class CScaleformDataBinder;
class CDynamicContentMovie;
class IAllocPool;

class CDynamicContentMember : public IObject {
    ENGINE_TYPE(CDynamicContentMember)
public:
    CDynamicContentMember() = default;
    // The binders belong to the movie, which deletes them.
    ~CDynamicContentMember() override = default;
    CDynamicContentMember(const CDynamicContentMember&) = delete;
    CDynamicContentMember& operator=(const CDynamicContentMember&) = delete;

    // ActionScript path of the member's object; empty: nothing is bound.
    CFixedString<128> fullMemberName;
    PodArray<FieldFixedText> dataBinders;  // binder class names
    std::vector<CScaleformDataBinder*> binders;
};

struct SDynamicContentBank {
    u32 nameHash = 0;
    CFixedString<260> name;
    Pointer<IResource> handle;
};

// Loads one movie file and binds the members' binders ("Generic Worker";
// its priority and cores come from the thread map under that name).
class CDynamicContentWorker final : public CThread {
public:
    static constexpr const char* kThreadName = "Generic Worker";
    explicit CDynamicContentWorker(const char* movieFile);
    // Waits for the run to return.
    ~CDynamicContentWorker() override;
    void Run() override;

    CFixedString<128> movieFile;
    u32 movieId = 0;
    std::vector<FlashKit::Value*> memberValues;
    CMutex* lock = nullptr;
    std::vector<CDynamicContentMember*> members;
    CDynamicContentMovie* movie = nullptr;
};

// The movie's "MovieEnded" function: tells its movie, then switches the
// video transitions' blur off. The movie lets go of it when it goes.
class CDynamicContentEndedHandler;

class CDynamicContentMovie : public IObject {
    ENGINE_TYPE(CDynamicContentMovie)
public:
    using Callback = Delegate<void(CDynamicContentMovie*)>;
    static constexpr i32 kDefaultRenderOrder = 4000;
    static constexpr u32 kMaxBanks = 2;
    static constexpr const char* kHeapName = "Dynamic Content";

    // Listens to the gameplay pauses until destroyed.
    CDynamicContentMovie();
    // Unloads the movie, its binders, members, buffers and banks.
    ~CDynamicContentMovie() override;
    CDynamicContentMovie(const CDynamicContentMovie&) = delete;
    CDynamicContentMovie& operator=(const CDynamicContentMovie&) = delete;

    // Loads the banks, starts the worker, makes the binders and reads the
    // custom data files. Once only.
    void Start(const Callback& loaded, const Callback& ended);
    // Game thread, each frame while loading: true once the worker has
    // finished and its result was taken over (the loaded callback has then
    // been called when the movie file loaded).
    bool PollLoad();
    // Calls the function on each member object that has it, in member
    // order; true at the first call that answers the Boolean true.
    bool InvokeOnMembers(const char* function);

    bool IsLoaded() const { return m_uMovieId != 0; }
    bool IsLoading() const { return m_pWorker != nullptr; }
    u32 GetMovieId() const { return m_uMovieId; }
    const u32* GetMovieIdRef() const { return &m_uMovieId; }
    CMutex& GetLock() { return m_lock; }
    u32 GetMemberValueCount() const { return u32(m_apMemberValues.size()); }
    const FlashKit::Value* GetMemberValue(u32 i) const {
        return i < m_apMemberValues.size() ? m_apMemberValues[i] : nullptr;
    }
    u32 GetBankCount() const { return m_uBankCount; }
    const SDynamicContentBank* GetBank(u32 i) const { return i < m_uBankCount ? &m_aBanks[i] : nullptr; }
    // The custom data files in list order, each ending in a zero byte.
    u32 GetCustomDataCount() const { return u32(m_aCustomData.size()); }
    const char* GetCustomData(u32 i) const { return i < m_aCustomData.size() ? m_aCustomData[i].data : nullptr; }
    u32 GetCustomDataSize(u32 i) const { return i < m_aCustomData.size() ? m_aCustomData[i].size : 0; }

    // The movie called "MovieEnded".
    void NotifyEnded();

    CFixedString<128> scaleformMovie;
    CFixedString<128> mainBank;
    CFixedString<128> voBank;
    PodArray<CDynamicContentMember*> movieMembers;  // owned
    i32 renderOrder = kDefaultRenderOrder;
    PodArray<FieldFixedText> customXmlData;

private:
    struct SBuffer {
        char* data = nullptr;
        u32 size = 0;
        IAllocPool* heap = nullptr;
    };
    void LoadBank(const char* name);
    void ReadCustomData(const char* path);
    void CompleteLoad();
    void OnPauseChanged(u32 context, u32 kind, u32 reserved, uptr value);

    CMutex m_lock;
    Callback m_loaded;
    Callback m_ended;
    u32 m_uMovieId = 0;
    std::vector<FlashKit::Value*> m_apMemberValues;
    SDynamicContentBank m_aBanks[kMaxBanks];
    u32 m_uBankCount = 0;
    std::vector<SBuffer> m_aCustomData;
    CDynamicContentWorker* m_pWorker = nullptr;
    FlashKit::Ptr<CDynamicContentEndedHandler> m_pEndedHandler;
    bool m_bStarted = false;
    bool m_bSubscribed = false;
};

namespace DynamicContent {
constexpr const char* kDefinitionFile = "dynamiccontent.xml";
constexpr u32 kMaxPath = 259;
// The definition file of an asset path: its last path component without
// the extension, then "/dynamiccontent.xml". False (out empty) for an empty
// base name, a base name that is "." or "..", holds a backslash or does not
// leave room for the file name: the base name becomes a folder of the path.
bool MakeDefinitionPath(const char* assetPath, CFixedString<260>& out);
// The content name of an asset name: backslashes as slashes, the last path
// component, without its extension.
void MakeContentName(const char* assetName, CFixedString<260>& out);
// The definition a file holds: the last object of class exactly
// CDynamicContentMovie under the root element. Null when the bytes are not
// XML or hold none; every other object read is deleted.
CDynamicContentMovie* ReadDefinition(const char* bytes, u32 size, const char* path);
}  // namespace DynamicContent
