#pragma once
// The world the play components run in: the event manager, the players, the
// game clock and the guitar configuration, each made fresh per test.
#include "core/event/event_manager.h"
#include "game/config/guitar_config.h"
#include "game/session/game_time.h"
#include "game/session/player_data.h"
#include "game/session/players.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class PlayComponents : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        players = CGamePlayers::Create();
        clock = CreateGameTimeRecord();
        GuitarConfig::Destroy();
        config = GuitarConfig::Create();
    }
    void TearDown() override {
        DestroyGameTimeRecord();
        CGamePlayers::Destroy();
        GuitarConfig::Destroy();
    }
    // An activated guitar player in the slot, at a difficulty.
    CPlayer* Guitarist(i32 slot, i32 difficulty) {
        CPlayer* p = players->AddPlayer(slot, 1u << kRoleGuitar, u32(slot + 1));
        p->SetDifficulty(difficulty, true);
        p->Activate();
        return p;
    }
    template <class T>
    static void Post(const char* name, T& payload) {
        EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&payload));
    }
    static void Post(const char* name) { EventManager::Instance().Post(CEventName(name), EventArgNone); }

    CGamePlayers* players = nullptr;
    CGameTimeRecord* clock = nullptr;
    CGuitarConfig* config = nullptr;
};

// Collects what an event carries, as copies.
template <class T>
class CPayloadLog {
public:
    explicit CPayloadLog(const char* name) : m_name(name) {
        EventManager::Instance().Subscribe(m_name.c_str(), EventDelegate(this, &CPayloadLog::Record));
    }
    ~CPayloadLog() { EventManager::Instance().Unsubscribe(m_name.c_str(), EventDelegate(this, &CPayloadLog::Record)); }
    std::vector<T> seen;
    u32 count = 0;

private:
    void Record(u32, u32 kind, u32, uptr value) {
        ++count;
        if (kind == kEventArgPayload || kind == kEventArgPayload2) {
            if (value) seen.push_back(*reinterpret_cast<const T*>(value));
        }
    }
    std::string m_name;
};
