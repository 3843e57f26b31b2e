#pragma once
// The rivals' own records: the options a rivals round sends (the host's
// pair list, a machine's aborted round) and the telemetry lines of the
// pairing module (its log, its state changes, each pairing). Each is a
// registered class whose declared field names are the keys of its
// serialised and logged form.
#include "core/base/types.h"
#include "core/containers/fixed_array.h"
#include "core/string/string.h"
#include "core/type/attribute_binder.h"
#include "core/type/object.h"
#include "game/payload/option_payloads.h"

class CRivalsPairingMessage : public IObject {
    ENGINE_TYPE(CRivalsPairingMessage)
public:
    u64 m_uRoundID = 0;
    u32 m_uPlayersFound = 0;
    u32 m_uPlayersConsidered = 0;
    CFixedString<32> m_szRivalsMode;
    CFixedArray<u64, 10> m_players;
};

class CEventDataRivalsPairList : public COptionsEventData {
    ENGINE_TYPE(CEventDataRivalsPairList)
public:
    // A pairing round's list is sent once and never remembered.
    bool KeepAsState() const override { return false; }
    u64 m_uRoundId = 0;
    CFixedArray<u64, 10> m_playerIds;
};

// A machine left its rivals round before the end; its rival is told.
class CEventRivalAbortedGameplay : public COptionsEventData {
    ENGINE_TYPE(CEventRivalAbortedGameplay)
public:
    bool KeepAsState() const override { return false; }
    u64 m_uRoundId = 0;
};

class CRivalsChangeModuleLogDebugMessage : public IObject {
    ENGINE_TYPE(CRivalsChangeModuleLogDebugMessage)
public:
    CFixedString<2048> m_szLog;
};

class CRivalsChangeStateMessage : public IObject {
    ENGINE_TYPE(CRivalsChangeStateMessage)
public:
    CFixedString<16> m_szFrom;
    CFixedString<16> m_szTo;
};

namespace RivalsTelemetry {
constexpr const char* kProvider = "CRivals";
// Hands the heap record to the telemetry under its class name; false, the
// record freed, when nothing takes records or the record is null.
bool Post(IObject* record);
}  // namespace RivalsTelemetry
