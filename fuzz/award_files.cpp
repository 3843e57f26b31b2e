// Award definition files read from their bytes into a fresh awards manager:
// the records are taken or dropped, their derived lists built, and the
// evaluators made and destroyed.
#include "core/event/event_manager.h"
#include "core/xml/xml_memory_parse.h"
#include "progression/awards/awards_manager.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    static const bool s_events = EventManager::Instance().IsInitialised() || EventManager::Instance().Init(nullptr);
    (void)s_events;
    if (size == 0 || size > 1u << 16) return 0;
    // The parser writes into its text.
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    XmlDocument doc;
    if (!ParseXmlFromMemory(doc, text.data(), u32(size))) return 0;
    IAwardsManager* manager = CAwardsManager::Create(nullptr);
    if (!manager) return 0;
    auto* awards = static_cast<CAwardsManager*>(manager);
    if (const XmlElement* root = doc.first_node()) awards->LoadDefinitions(root);
    awards->Initialise();
    awards->EvaluateAwards(0);
    awards->Shutdown();
    CAwardsManager::Destroy(manager, nullptr);
    return 0;
}
