#pragma once
// A user registry that knows one signed-in user, whose pool counts what is
// allocated from it.
#include "core/containers/pod_array.h"
#include "core/memory/system_pool.h"
#include "core/user/user_profile_registry.h"

class COneUserRegistry final : public IUserProfileRegistry {
public:
    explicit COneUserRegistry(u32 user) : m_uUser(user) {}
    void Initialise(IAllocPool*) override {}
    void Update(f32) override {}
    void Shutdown() override {}
    bool IsInitialised() const override { return true; }
    const SUserProfileEntry* FindById(u32 id) const override { return id == m_uUser ? &m_entry : nullptr; }
    void GetActiveUsers(PodArray<u32>& handles) const override {
        handles.Clear();
        handles.PushBack(m_uUser);
    }
    u32 GetUser() const { return m_uUser; }
    CSystemPool m_pool;

private:
    u32 m_uUser;
    SUserProfileEntry m_entry{&m_pool};
};
