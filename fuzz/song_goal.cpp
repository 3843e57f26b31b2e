// Song goal notifications from the online service, as JSON text.
#include "game/payload/ui_payloads.h"

#include <json/reader.h>

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    Json::CharReaderBuilder builder;
    builder["stackLimit"] = 64;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value v;
    const char* text = reinterpret_cast<const char*>(data);
    // The reader throws past its nesting limit instead of answering false.
    try {
        if (!reader->parse(text, text + size, &v, nullptr)) return 0;
    } catch (const Json::Exception&) {
        return 0;
    }
    CEventDataSongGoalAchieved p;
    if (p.Read(v)) {
        if (p.m_uNewGoalCount > CEventDataSongGoalAchieved::kMaxGoals ||
            p.m_uSongGoalCount > CEventDataSongGoalAchieved::kMaxGoals)
            __builtin_trap();
    }
    return 0;
}
