/*
 * Turns the argument list into an SProgramOptions and gets the directories it names ready.
 * ParseProgramOptions goes through the arguments once, checks values as it meets them and stops at
 * the first mistake with a message. PrepareDirectories then works on its result, looking for the
 * bundle and creating the documents directory. User text quoted in the messages passes through
 * Printable, so an error stays on one line.
 */
#include "app/options.h"
#include "game/config/config_overrides.h"

#include "core/string/paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {
// Any stat failure, such as a missing path or no permission to search it, counts as not a
// directory; a link to a directory counts as one.
bool IsDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Arguments are echoed in one-line messages: control characters would break
// the line.
std::string Printable(const std::string& text) {
    std::string out = text;
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
    // wrongly count as below 0x20.
    for (char& c : out)
        if (u8(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

// The options that take a value, and the flags.
constexpr const char* kValueOptions[] = {"--bundle",         "--documents", "--frames",     "--device-model", "--audio-wav",
                                         "--microphone-wav", "--set",       "--song-frame", "--input-script"};
constexpr const char* kFlags[] = {"--headless", "--until-results"};

template <size_t N>
bool IsOneOf(const std::string& text, const char* const (&names)[N]) {
    for (const char* name : names)
        if (text == name) return true;
    return false;
}

bool TakesValue(const std::string& arg) { return IsOneOf(arg, kValueOptions); }

// An option where a value should be: the value was left out, and taking the
// option as one would silently drop what the user asked for.
bool IsOption(const std::string& text) { return TakesValue(text) || IsOneOf(text, kFlags); }

bool ParseCount(const char* text, u32& out) {
    // strtoull takes a sign itself and would wrap a negative number, so signs are refused before
    // it runs.
    if (!text || !*text || *text == '-' || *text == '+') return false;
    // strtoull sets errno on overflow but does not clear it on success, so an old error would look
    // like a new one.
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    // "12x" fails because end stops at the x, 4294967296 because it does not fit a u32, and 0
    // because zero frames means no limit.
    if (errno != 0 || *end != '\0' || v == 0 || v > 0xFFFFFFFFull) return false;
    out = u32(v);
    return true;
}
}  // namespace

bool ParseProgramOptions(int argc, char** argv, SProgramOptions& out, std::string& error) {
    out = SProgramOptions{};
    bool haveBundle = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--headless") {
            out.headless = true;
            continue;
        }
        if (arg == "--until-results") {
            out.untilResults = true;
            continue;
        }
        if (!TakesValue(arg)) {
            error = "unknown option '" + Printable(arg) +
                    "' (use --bundle DIR, --documents DIR, --frames N, --device-model NAME, --audio-wav FILE, "
                    "--microphone-wav FILE, --set KEY=VALUE, --headless, --until-results, --song-frame FILE, "
                    "--input-script FILE)";
            return false;
        }
        // With "--bundle --headless" this reports the missing value. Only exact option names are
        // caught: a directory called "--other" is taken as a value.
        if (i + 1 >= argc || IsOption(argv[i + 1])) {
            error = "option " + Printable(arg) + " needs a value";
            return false;
        }
        const char* value = argv[++i];
        if (arg == "--bundle") {
            out.bundle = value;
            haveBundle = true;
        } else if (arg == "--documents") {
            out.documents = value;
        } else if (arg == "--device-model") {
            out.deviceModel = value;
            if (out.deviceModel.empty() || out.deviceModel.size() > 63) {
                error = "--device-model needs a name of 1 to 63 characters";
                return false;
            }
        } else if (arg == "--audio-wav" || arg == "--microphone-wav" || arg == "--song-frame" || arg == "--input-script") {
            (arg == "--audio-wav"      ? out.audioWav
             : arg == "--song-frame"   ? out.songFrame
             : arg == "--input-script" ? out.inputScript
                                       : out.microphoneWav) = value;
            if (!*value) {
                error = arg + " needs a file name";
                return false;
            }
        } else if (arg == "--set") {
            if (!ConfigOverrides::Check(value, error)) {
                error = Printable(error);  // the refused text is the user's, and may hold line breaks
                return false;
            }
            // Repeated settings pile up in the order given, while for the other options that take
            // a value the last one wins.
            out.settings.push_back(value);
        } else if (!ParseCount(value, out.frames)) {
            error = std::string("--frames needs a positive whole number, not '") + Printable(value) + "'";
            return false;
        }
    }
    if (!haveBundle || out.bundle.empty()) {
        error = "no bundle directory given (--bundle DIR)";
        return false;
    }
    if (out.documents.empty()) out.documents = ".";
    if (out.bundle.size() >= Platform::kMaxDirectoryPath || out.documents.size() >= Platform::kMaxDirectoryPath) {
        error = "directory paths hold at most " + std::to_string(Platform::kMaxDirectoryPath - 1) + " characters";
        return false;
    }
    return true;
}

bool PrepareDirectories(SProgramOptions& out, std::string& error) {
    if (!IsDirectory(out.bundle)) {
        error = "bundle directory '" + Printable(out.bundle) + "' does not exist";
        return false;
    }
    // mkdir makes only the last part of the path, so its parent must exist; a plain file of that
    // name makes it fail.
    if (!IsDirectory(out.documents) && mkdir(out.documents.c_str(), 0755) != 0) {
        error = "cannot create documents directory '" + Printable(out.documents) + "': " + std::strerror(errno);
        return false;
    }
    return true;
}
