// flashc: builds movie files from their sources.
//
//   flashc OUTPUT_FOLDER SOURCE_FOLDER
//       Every "*.js" file below SOURCE_FOLDER whose first lines hold
//         // @movie file=PATH width=W height=H fps=F
//         // @font NAME ENGINE_FONT        (any number, for font movies)
//       becomes the movie file OUTPUT_FOLDER/path (names in lower case): its script must compile
//       and its first frame must run. Every other file is copied to the
//       same relative path. Exit status 1 names the file and the problem.
#include "platform/flash/flash_kit.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The engine's file systems look names up in lower case.
fs::path Lower(const fs::path& p) {
    // Folder names are folded too, so "Art/Menu.JS" becomes "art/menu.js" and generic_string gives
    // forward slashes on any platform. The cast matters: tolower is undefined for negative char
    // values, which bytes above 127 can be.
    std::string s = p.generic_string();
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

struct SSource {
    std::string file;
    u32 width = 0, height = 0, fps = 0;
    std::vector<std::pair<std::string, std::string>> fonts;
};

// Binary mode keeps line ends as they are, so a copied file matches its source. An empty file
// succeeds with empty text.
bool ReadAll(const fs::path& p, std::string& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteAll(const fs::path& p, const std::vector<u8>& bytes) {
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    // The bytes go to a neighbouring name first, so an earlier output stays in place until the
    // rename swaps it. A folder that could not be created shows up when the stream fails to open.
    // The inner block closes the stream before the rename.
    const fs::path temp = p.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) return false;
    }
    fs::rename(temp, p, ec);
    return !ec;
}

// The directives; false when the file is not a movie source.
bool ParseDirectives(const std::string& text, SSource& s, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    bool movie = false;
    while (std::getline(lines, line)) {
        // A match at position 0 is a prefix test, and 9 is the length of "// @movie".
        if (line.rfind("// @movie", 0) == 0) {
            movie = true;
            std::istringstream words(line.substr(9));
            std::string w;
            while (words >> w) {
                // A word without "=" is skipped and an unknown key is ignored. Values end at white
                // space, so a path here cannot hold a space.
                const size_t eq = w.find('=');
                if (eq == std::string::npos) continue;
                const std::string k = w.substr(0, eq), v = w.substr(eq + 1);
                if (k == "file") s.file = v;
                else if (k == "width") s.width = u32(std::strtoul(v.c_str(), nullptr, 10));
                else if (k == "height") s.height = u32(std::strtoul(v.c_str(), nullptr, 10));
                else if (k == "fps") s.fps = u32(std::strtoul(v.c_str(), nullptr, 10));
            }
        } else if (line.rfind("// @font", 0) == 0) {
            std::istringstream words(line.substr(8));
            std::string name, engine;
            words >> name >> engine;
            // The false returned here means an error only because error is filled in; main tells
            // it from a plain file by that text.
            if (name.empty() || engine.empty()) {
                error = "a font line needs a name and an engine font";
                return false;
            }
            s.fonts.emplace_back(name, engine);
        } else if (line.rfind("//", 0) != 0) {
            // Only the opening run of "//" lines is searched. An empty line ends it as well, so a
            // directive further down the script has no effect.
            break;
        }
    }
    // A number that strtoul cannot read comes back as 0, so this one test catches both missing and
    // non-numeric sizes.
    if (movie && (s.file.empty() || !s.width || !s.height || !s.fps)) {
        error = "the movie line needs file, width, height and fps";
        return false;
    }
    return movie;
}

// Sends the player's log to the console, except plain messages, which are dropped. The text is
// printed as it arrives, with no line end added.
class StderrLog : public FlashKit::Log {
public:
    void LogMessage(EKind kind, const char* text) override {
        if (kind != kMessage) std::fprintf(stderr, "flashc: %s", text);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: flashc OUTPUT_FOLDER SOURCE_FOLDER\n");
        return 2;
    }
    const fs::path out = argv[1], src = argv[2];
    // aligned_alloc wants a size that is a multiple of the alignment; 64 << 20 is 67108864 bytes,
    // a multiple of 16.
    static constexpr size_t kBlock = 64u << 20;
    void* block = std::aligned_alloc(16, kBlock);
    if (!block || !FlashKit::InitSystem(block, kBlock)) {
        std::fprintf(stderr, "flashc: could not start the player\n");
        return 1;
    }
    int status = 0;
    {
        // The enclosing block makes the loader go away before ShutdownSystem runs and before the
        // memory handed to InitSystem is freed. Keep player objects inside it.
        FlashKit::Ptr<FlashKit::Loader> loader = FlashKit::Ptr<FlashKit::Loader>::Adopt(new FlashKit::Loader());
        StderrLog* log = new StderrLog();
        loader->SetLog(log);
        log->Release();
        std::vector<fs::path> files;
        for (const auto& e : fs::recursive_directory_iterator(src))
            if (e.is_regular_file()) files.push_back(e.path());
        // Directory iteration has no defined order; sorting makes the order of work and of
        // messages repeatable.
        std::sort(files.begin(), files.end());
        for (const fs::path& p : files) {
            const fs::path rel = fs::relative(p, src);
            std::string text;
            if (!ReadAll(p, text)) {
                std::fprintf(stderr, "flashc: %s: cannot read\n", p.c_str());
                // One bad file does not stop the run: the rest are still built, and the exit
                // status reports the failure at the end.
                status = 1;
                continue;
            }
            SSource s;
            std::string error;
            // A ".js" file without a movie line leaves error empty and movie false, so it is
            // copied like any other file.
            const bool movie = p.extension() == ".js" && ParseDirectives(text, s, error);
            if (!error.empty()) {
                std::fprintf(stderr, "flashc: %s: %s\n", p.c_str(), error.c_str());
                status = 1;
                continue;
            }
            if (!movie) {
                if (!WriteAll(out / Lower(rel), std::vector<u8>(text.begin(), text.end()))) status = 1;
                continue;
            }
            FlashKit::MovieHeader h;
            h.uVersion = FlashKit::MovieHeader::kVersion;
            h.uFontCount = u16(s.fonts.size());
            h.uStageWidth = s.width;
            h.uStageHeight = s.height;
            // The rate is stored in 1/256 frames per second: fps=30 gives 7680.
            h.uFrameRate256 = s.fps * 256;
            h.uScriptSize = u32(text.size());
            std::vector<u8> bytes(FlashKit::MovieHeader::kSize);
            FlashKit::WriteMovieHeader(h, bytes.data());
            for (const auto& f : s.fonts)
                for (const std::string* t : {&f.first, &f.second}) {
                    // A font entry is two strings, the movie's name and then the engine font, each
                    // a length byte followed by its characters without a terminator. "Body" is
                    // written as 4 and four bytes.
                    bytes.push_back(u8(t->size()));
                    bytes.insert(bytes.end(), t->begin(), t->end());
                }
            bytes.insert(bytes.end(), text.begin(), text.end());
            // The finished bytes, header, fonts and script, are loaded from memory before anything
            // is written. A script that fails here therefore leaves no new output file.
            FlashKit::MovieDef* def = loader->CreateMovieFromMemory(s.file.c_str(), bytes.data(), bytes.size());
            FlashKit::Movie* m = def ? def->CreateInstance(FlashKit::MovieDef::MemoryParams(), true) : nullptr;
            if (!m) {
                std::fprintf(stderr, "flashc: %s: %s\n", p.c_str(), loader->GetLastError());
                status = 1;
            } else if (!WriteAll(out / Lower(s.file), bytes)) {
                std::fprintf(stderr, "flashc: %s: cannot write\n", (out / s.file).c_str());
                status = 1;
            }
            // The instance goes before the definition it was created from. Either may be null
            // after a failed load.
            if (m) m->Release();
            if (def) def->Release();
        }
    }
    FlashKit::ShutdownSystem();
    std::free(block);
    return status;
}
