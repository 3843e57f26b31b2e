// Texts the shell reads from its settings (the environment) and the
// addresses the movies ask it to open: the first byte picks which settings
// are present, the rest is their values, one a line. Every language read is
// a non-empty code (trimmed, from the list); an address is logged with no
// user name, password, path (after a slash or a backslash), query or fragment.
#include "platform/settings.h"
#include "shell/app_delegate.h"
#include "shell/platform_info.h"
#include "shell/platform_queries.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
const char* const kNames[] = {"ENGINE_LANGUAGES", "LANGUAGE",         "LC_ALL", "LC_MESSAGES", "LANG",
                              "ENGINE_INFO_KEYS", "ENGINE_RADIO_TECHNOLOGY", "ENGINE_ACCELEROMETER"};
constexpr size_t kCount = sizeof kNames / sizeof kNames[0];

void CheckLanguage(const std::string& l, bool fromList) {
    if (l.empty()) std::abort();
    if (fromList && (l.front() == ' ' || l.back() == ' ' || l.find(',') != std::string::npos)) std::abort();
    if (!fromList && l.find_first_of("_.@") != std::string::npos) std::abort();
}

void CheckAddress(const std::string& url) {
    const std::string shown = Platform::UrlSchemeAndHost(url.c_str());
    if (shown.empty()) return;
    const size_t colon = shown.find(':');
    if (colon == std::string::npos || colon == 0 || url.compare(0, colon + 1, shown, 0, colon + 1) != 0) std::abort();
    if (shown.size() == colon + 1) return;
    if (shown.compare(colon + 1, 2, "//") != 0) std::abort();
    if (shown.find_first_of("@/?#\\", colon + 3) != std::string::npos) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_clean = [] {
        for (const char* n : kNames) unsetenv(n);
        return true;
    }();
    (void)s_clean;
    if (size == 0) return 0;
    const u8 present = data[0];
    std::vector<std::string> values;
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t start = 0;
    while (values.size() < kCount) {
        const size_t end = rest.find('\n', start);
        values.push_back(rest.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    values.resize(kCount);
    // The environment holds C strings.
    for (std::string& v : values) v.resize(std::strlen(v.c_str()));
    for (size_t i = 0; i < kCount; ++i)
        Platform::SetSetting(kNames[i], (present >> i) & 1 ? values[i].c_str() : nullptr);

    const bool fromList = (present & 1) != 0;
    // No more languages than the settings have bytes.
    std::string language;
    u32 i = 0;
    for (; i <= size && Platform::GetPreferredLanguageAt(i, language); ++i) CheckLanguage(language, fromList);
    if (i > size) std::abort();
    if (!Platform::PreferredAlertLanguage()) std::abort();

    // A key the list names is found; the list's own separators never are.
    if (Platform::HasInfoPlistKey(",") || Platform::HasInfoPlistKey("")) std::abort();
    if ((present >> 5) & 1) {
        const std::string& keys = values[5];
        const size_t comma = keys.find(',');
        std::string first = keys.substr(0, comma);
        while (!first.empty() && first.front() == ' ') first.erase(first.begin());
        while (!first.empty() && first.back() == ' ') first.pop_back();
        if (!first.empty() && !Platform::HasInfoPlistKey(first.c_str())) std::abort();
    }
    const i32 radio = Platform::GetRadioAccessTechnology();
    if (radio < Platform::kRadioNone || radio > Platform::kRadioOther) std::abort();

    CMotionManager motion;
    motion.StartAccelerometerUpdates();
    f32 x = 0, y = 0, z = 0;
    motion.GetAcceleration(x, y, z);

    CheckAddress(rest);
    return 0;
}
