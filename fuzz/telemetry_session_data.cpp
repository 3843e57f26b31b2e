// Stored session data as save storage hands it back: parsed, and restored
// into a session's values of every kind.
#include "telemetry/directory/telemetry_values.h"
#include "telemetry/sessions/game_value_bridge.h"
#include "telemetry/sessions/session_context.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Parses the input into entries, then loads each entry's bytes into every value whose type matches
// and saves that value again. The values live across the whole entry loop, so a later entry loads
// over what an earlier one left. Input that does not parse ends the run early.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<TelemetrySessionData::SEntry> entries;
    if (!TelemetrySessionData::Parse(data, size, entries)) return 0;
    TelemetryValue<u32> u;
    TelemetryValue<bool> b;
    TelemetryValue<u64> q;
    TelemetryString<32> s;
    TelemetryIntList l;
    TelemetryCleverEnum e(STelemetryEnumTable{});
    // The game layer's values, loadable or not, and its arrays of a few capacities.
    CGameTelemetryValueBridge bridge;
    std::vector<std::unique_ptr<IGameTelemetryValue>> game;
    for (const EGameValueKind kind : {EGameValueKind::Bool, EGameValueKind::Int, EGameValueKind::Unsigned,
                                      EGameValueKind::Float, EGameValueKind::Text})
        for (const bool loadable : {true, false}) {
            game.emplace_back(bridge.MakeValue(kind, loadable));
            // With the single value above, this makes 4 objects per kind and loadable flag, 40 in
            // all.
            for (const u32 capacity : {1u, 3u, 5u}) game.emplace_back(bridge.MakeArray(kind, capacity, loadable));
        }
    // Holds plain pointers; the locals and the game vector own the values and must outlive it.
    std::vector<TelemetryProvider*> all = {&u, &b, &q, &s, &l, &e};
    for (const auto& v : game)
        if (TelemetryProvider* p = v ? CGameTelemetryValueBridge::ProviderOf(*v) : nullptr) all.push_back(p);
    for (const auto& entry : entries)
        for (TelemetryProvider* p : all)
            if (p->GetType() == entry.m_uType) {
                // The load's outcome is not looked at: saving must work from whatever state it
                // leaves.
                p->LoadStored(reinterpret_cast<const u8*>(entry.m_bytes.data()), u32(entry.m_bytes.size()));
                std::string saved;
                p->SaveStored(saved);
            }
    std::string again;
    TelemetrySessionData::Write(entries, again);
    return 0;
}
