#pragma once
// The game object the application creates and updates every frame. This
// least form plays no game: its active update goes on until an optional
// frame limit is reached, and its inactive update has no work left.
// The game core derives the real game from it. With a frame pass running
// it shows the smallest scene: the shipped triangle model and one "sparks"
// particle system, drawn every frame.
#include "core/base/types.h"
#include "core/memory/mem.h"
#include "core/resource/resource.h"
#include "core/type/type_info.h"
#include "core/user/single_active_user.h"

#include <atomic>

// A resource: it is listed among the live objects of its class and its last
// release goes through the resource registry.
class CGame : public IResource {
    ENGINE_TYPE(CGame)
public:
    CGame();
    ~CGame() override;
    CGame(const CGame&) = delete;
    CGame& operator=(const CGame&) = delete;
    // The registry frees what it destroys through the allocator stack: a
    // game made with new comes from there too.
    static void* operator new(size_t size) { return Mem::Alloc(size); }
    static void* operator new(size_t, void* at) noexcept { return at; }
    static void operator delete(void* p) { Mem::Free(p); }

    // First start-up step, right after creation.
    virtual void OnCreated() {}
    // Second start-up step; records is the application's record table.
    // Brings the active-user tracker up to date.
    virtual void Initialise(void* records);
    SingleActiveUser& GetActiveUser() { return m_activeUser; }
    // 1 to go on.
    virtual u32 UpdateActive(f32 step);
    // Nonzero while there is still work to do after a stop request.
    virtual u32 UpdateInactive(f32 step);

    // Active updates that go on; the next one answers 0. 0 means no limit.
    static void SetFrameLimit(u32 frames);
    static u32 GetFrameLimit();

    // The default game object, made through the resource registry.
    static Pointer<CGame> Create();

    // After Initialise: the first bundle file the scene needed and could not
    // load, with what went wrong; false when it has everything.
    bool GetStartupProblem(const char*& file, const char*& problem) const;

private:
    SingleActiveUser m_activeUser;
    u32 m_uActiveFrames = 0;
    struct SScene;
    SScene* m_pScene = nullptr;
    const char* m_pszProblemFile = nullptr;
    const char* m_pszProblem = nullptr;

    void NoteProblem(const char* file, const char* problem);
};
