#pragma once
// What the multiplayer layer needs of the event-log dispatcher, which sits
// above it: the session id that the dispatcher writes into the header of
// its records. The dispatcher is found in the registry under its key.
#include "core/service/service_registry.h"

#include <string>

class IEventLogSessionId {
public:
    // The id as the header carries it: at most 13 characters.
    static constexpr u32 kMaxLength = 13;
    static constexpr const char* kDispatcherKey = "CEventLogDispatcherRef_serviceTypeInfo";
    virtual ~IEventLogSessionId() = default;
    // Replaces the id until the next call; null is taken as empty.
    virtual void SetMultiplayerSessionId(const char* text) = 0;
    virtual std::string GetMultiplayerSessionId() const = 0;
};
