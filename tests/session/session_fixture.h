/*
 * Gives session tests a fresh set of players and two observers: a log of named events and a
 * services object that notes calls made to it. The fixture installs its services before it creates
 * the time record and the players, and takes them down in the opposite order, so the players have
 * the services for as long as they exist. A test that wants to see events makes its own log, names
 * the events, acts on the players and then reads the entries.
 */
#pragma once
#include "core/event/event_manager.h"
#include "game/payload/player_payloads.h"
#include "game/session/game_time.h"
#include "game/session/player_services.h"
#include "game/session/players.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// Records the named events in the order they arrive, with the player each
// payload names.
class CEventLog {
public:
    // The delegate keeps this object's address, so a log must stay where it was built until its
    // destructor unsubscribes it. The number passed with each name is its position in m_names,
    // which comes back to Record as the context.
    explicit CEventLog(std::vector<std::string> names) : m_names(std::move(names)) {
        for (const std::string& n : m_names)
            EventManager::Instance().Subscribe(n.c_str(), EventDelegate(this, &CEventLog::Record), Hash(n));
    }
    ~CEventLog() {
        for (const std::string& n : m_names)
            EventManager::Instance().Unsubscribe(n.c_str(), EventDelegate(this, &CEventLog::Record));
    }
    struct SEntry {
        std::string name;
        // Stays at -2 unless a player payload fills it, so an event without one differs from a
        // payload whose index is -1.
        i32 index = -2;
        CPlayer* player = nullptr;
        f32 time = 0.0f;
        f32 scale = 0.0f;
        uptr value = 0;  // not to be followed once the post is over
        u32 kind = 0;    // the post's two integers
        u32 second = 0;
    };
    std::vector<SEntry> entries;
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const auto& e : entries) out.push_back(e.name);
        return out;
    }
    void Clear() { entries.clear(); }

private:
    u32 Hash(const std::string& n) {
        for (u32 i = 0; i < m_names.size(); ++i)
            if (m_names[i] == n) return i;
        return 0;
    }
    void Record(u32 context, u32 kind, u32 second, uptr value) {
        SEntry e;
        e.name = m_names[context];
        e.value = value;
        e.kind = kind;
        e.second = second;
        // value may be a plain integer, so it is read as an object only for the two payload kinds
        // and when not null. The three type checks below are separate rather than else-if, so a
        // payload that is more than one of these types fills each matching field.
        if ((kind == kEventArgPayload || kind == kEventArgPayload2) && value) {
            const IObject* o = reinterpret_cast<const IObject*>(value);
            if (o->GetTypeInfo()->IsKindOf(CEventDataPlayer::s_TypeInfo.NameHash())) {
                const auto* p = static_cast<const CEventDataPlayer*>(o);
                e.index = p->m_iPlayerIndex;
                e.player = p->m_pPlayer;
            }
            if (o->GetTypeInfo()->IsKindOf(CEventDataHighwayScrollSpeedOverridePercentage::s_TypeInfo.NameHash()))
                e.scale = static_cast<const CEventDataHighwayScrollSpeedOverridePercentage*>(o)->m_fScale;
            if (o->GetTypeInfo()->IsKindOf(CEventDataSetActivationTime::s_TypeInfo.NameHash()))
                e.time = static_cast<const CEventDataSetActivationTime*>(o)->m_fActivationTime;
        }
        entries.push_back(e);
    }
    std::vector<std::string> m_names;
};

// The built-in keeper with translations, guitar users and a record of the
// set-up calls the players make.
class CTestServices : public CPlayerServices {
public:
    std::map<std::string, std::string> texts;
    u32 guitarUsers[kSlots] = {kNoUser, kNoUser, kNoUser};
    std::vector<std::string> guests;
    std::vector<std::string> calls;

    // A user set in guitarUsers wins; kNoUser falls through to the built-in answer. slot must be
    // below kSlots.
    u32 GetPlayerUser(u32 slot) override {
        return guitarUsers[slot] != kNoUser ? guitarUsers[slot] : CPlayerServices::GetPlayerUser(slot);
    }
    const char* Translate(const char* key) override {
        auto it = texts.find(key);
        return it == texts.end() ? nullptr : it->second.c_str();
    }
    u32 AddGuestUser(const char* name) override {
        guests.push_back(name);
        return CPlayerServices::AddGuestUser(name);
    }
    bool AssignPendingController() override {
        calls.push_back("AssignPendingController");
        return true;
    }
    void AttachMicrophone(u32 slot) override { calls.push_back("AttachMicrophone " + std::to_string(slot)); }
    void SetGuitarTemplateLayout(u32 slot, i32 layout) override {
        calls.push_back("Layout " + std::to_string(slot) + " " + std::to_string(layout));
    }
    i32 GetDefaultGuitarType(u32 position) override { return i32(position) + 1; }
};

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The event manager is shared by the tests in a process and TearDown leaves it running, so
        // it is initialised only when no earlier test has done so.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        CPlayerServices::Install(&services);
        CGameTimeRecord::Create();
        players = CGamePlayers::Create();
    }
    void TearDown() override {
        CGamePlayers::Destroy();
        CGameTimeRecord::Destroy();
        CPlayerServices::Install(nullptr);
    }
    static constexpr u32 kGuitar = 1u << kRoleGuitar;
    static constexpr u32 kVocals = 1u << kRoleVocals;
    static constexpr u32 kCompanion = 1u << kRoleCompanion;

    CTestServices services;
    CGamePlayers* players = nullptr;
};
