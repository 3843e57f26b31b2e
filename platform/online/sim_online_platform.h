#pragma once
// A stand-in online platform that a test drives: the reachability flags it
// answers (or that they cannot be read), the radio technology, the
// authenticated local player, the enterprise answer, the information
// dictionary's keys and whether a sheet is presented. Installs itself for
// its lifetime.
#include "platform/online/online_platform.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CSimOnlinePlatform final : public IOnlinePlatform {
public:
    CSimOnlinePlatform();
    ~CSimOnlinePlatform() override;
    CSimOnlinePlatform(const CSimOnlinePlatform&) = delete;
    CSimOnlinePlatform& operator=(const CSimOnlinePlatform&) = delete;

    // No value: the flags cannot be read. Unreadable at construction.
    void SetReachability(std::optional<u32> flags);
    void SetRadioTechnology(i32 technology);
    // Null: no player is authenticated (the start).
    void SetLocalPlayer(const char* id);
    void SetEnterpriseBuild(bool enterprise);
    // The keys the information dictionary has values for (none at the start).
    void SetInfoDictionaryKeys(std::vector<std::string> keys);
    // Whether a view controller is presented over the game's view (none at
    // the start).
    void SetPresented(bool presented);
    u32 GetReachabilityReads() const;

    bool GetReachabilityFlags(u32& flags) override;
    i32 GetRadioAccessTechnology() override;
    bool GetLocalPlayerId(std::string& out) override;
    bool IsEnterpriseBuild() override;
    bool HasInfoDictionaryKey(const char* key) override;
    bool IsNothingPresented() override;

private:
    mutable std::mutex m_lock;
    std::optional<u32> m_flags;
    i32 m_iRadio = Platform::kRadioNone;
    std::optional<std::string> m_player;
    bool m_bEnterprise = false;
    std::vector<std::string> m_aInfoKeys;
    bool m_bPresented = false;
    u32 m_uReads = 0;
};
