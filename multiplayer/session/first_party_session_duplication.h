#pragma once
// The service that would mirror the game's multiplayer session into a
// session of the platform's own service. This platform has none, so the
// notifications do nothing; the service still takes part in the registry's
// life cycle under its key.
#include "core/base/types.h"
#include "core/service/service_registry.h"

class IAllocPool;
struct SUserProfileEntry;

class IFirstPartySessionDuplication {
public:
    virtual ~IFirstPartySessionDuplication() = default;
    // A join handler published its session (or published it again).
    virtual void OnSessionPublished() = 0;
    // A join handler's session ended, or is about to be published again.
    virtual void OnSessionEnded() = 0;
    // The platform gave the session an id of its own.
    virtual void OnSessionIDAvailable() = 0;
    // The game's multiplayer session began, ended, or its first-party id
    // arrived from the host, for the user's profile entry (null when the
    // registry does not know the user).
    virtual void SessionBegan(const SUserProfileEntry* user) = 0;
    virtual void SessionEnded(const SUserProfileEntry* user) = 0;
    virtual void SessionIdReceived(const SUserProfileEntry* user, const char* sessionId) = 0;
};

class CFirstPartySessionDuplication final : public IRegistered,
                                            public IUpdatable,
                                            public IFirstPartySessionDuplication {
public:
    static const RegistryTypeInfo kKey;

    CFirstPartySessionDuplication() = default;
    ~CFirstPartySessionDuplication() override;
    CFirstPartySessionDuplication(const CFirstPartySessionDuplication&) = delete;
    CFirstPartySessionDuplication& operator=(const CFirstPartySessionDuplication&) = delete;

    // Keeps the heap and makes the service's record from it.
    void Initialise(IAllocPool* heap) override;
    void Update(f32 timeStep) override;
    // Frees the record; nothing when there is none.
    void Shutdown() override;

    void OnSessionPublished() override {}
    void OnSessionEnded() override {}
    void OnSessionIDAvailable() override {}
    void SessionBegan(const SUserProfileEntry*) override {}
    void SessionEnded(const SUserProfileEntry*) override {}
    void SessionIdReceived(const SUserProfileEntry*, const char*) override {}

    IAllocPool* GetHeap() const { return m_pHeap; }
    bool HasRecord() const { return m_pRecord != nullptr; }

private:
    struct SRecord {
        IAllocPool* m_pHeap = nullptr;
    };
    void FreeRecord();

    IAllocPool* m_pHeap = nullptr;
    SRecord* m_pRecord = nullptr;
};
