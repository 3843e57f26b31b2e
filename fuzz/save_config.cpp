// The save configuration: any bytes as the slots and sections the save
// manager keeps. What it takes has plain file names within their limits;
// what it refuses leaves the configuration before it in place.
#include "storage/save/save_manager.h"
#include "storage/save/save_package.h"

#include <cstdlib>
#include <cstring>

namespace {
bool Plain(const std::string& name) {
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            return false;
    return !name.empty() && name.size() <= 31;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SaveManager* manager = new SaveManager(nullptr, nullptr, 1);
    static const char kBase[] = "<SaveConfig><Save Name=\"Base\"><Section Name=\"S\"/></Save></SaveConfig>";
    if (!manager->LoadConfigText(kBase, std::strlen(kBase))) std::abort();
    if (!manager->LoadConfigText(reinterpret_cast<const char*>(data), size)) {
        if (manager->GetSlots().size() != 1 || manager->GetSlots()[0].name != "Base") std::abort();
        return 0;
    }
    if (manager->GetSlots().empty()) std::abort();
    for (const SaveManager::SSlot& slot : manager->GetSlots()) {
        if (!Plain(slot.name)) std::abort();
        for (const std::string& section : slot.sections)
            if (section.empty() || section.size() > SavePackage::kMaxSectionName) std::abort();
    }
    return 0;
}
