// farpack: makes the FAR archives and compiled entity files the engine reads.
//
//   farpack far [--version N] [--zlib] [--store EXT]... OUTPUT FOLDER
//       Every file below FOLDER becomes one entry, named by its path relative
//       to FOLDER with forward slashes, in byte order of the names. Entries are
//       stored as is, or as zlib streams with --zlib (except the extensions
//       given with --store). A "NAME.centsrc" file becomes the compiled
//       entity entry "NAME.cent".
//   farpack cent INPUT.centsrc OUTPUT
//       Compiles one entity source file.
#include "core/string/utf8_case.h"
#include "storage/archive/far_writer.h"
#include "storage/asset/cent_format.h"
#include "tools/farpack/entity_source.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kEntitySuffix = ".centsrc";

// Returns 2, so a wrong command line can be told from failed work, which returns 1.
int Usage() {
    std::fprintf(stderr,
                 "usage: farpack far [--version N] [--zlib] [--store EXT]... OUTPUT FOLDER\n"
                 "       farpack cent INPUT.centsrc OUTPUT\n");
    return 2;
}

bool ReadFile(const fs::path& path, std::vector<u8>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Writes next to the target and renames, so a failed run never leaves a
// half-written archive that the build would take as up to date.
bool WriteFile(const fs::path& path, const std::vector<u8>& bytes) {
    std::error_code ec;
    // The error code is not looked at here: if the folder could not be made, opening the temporary
    // file below fails instead.
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    fs::path temp = path;
    // Appends to the whole file name, so out.far becomes out.far.tmp in the same folder and the
    // rename stays within one file system.
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) return false;
    }
    // The stream's scope has ended, so the file is closed before it is renamed. An existing target
    // is replaced.
    fs::rename(temp, path, ec);
    return !ec;
}

// The size test comes first because the subtraction would wrap round for a text shorter than the
// tail.
bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Changes ASCII letters alone, whatever the locale. Applied to both the --store arguments and the
// entry extensions, so the two match in any case.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Prints its own message on failure, so callers just return 1. Zero bytes in the source survive
// the copy into the string, which lets the parser refuse them.
bool CompileEntity(const fs::path& source, std::vector<u8>& out) {
    std::vector<u8> text;
    if (!ReadFile(source, text)) {
        std::fprintf(stderr, "farpack: cannot read %s\n", source.c_str());
        return false;
    }
    Cent::SSourceNode root;
    std::string error;
    if (!ParseEntitySource(std::string(text.begin(), text.end()), root, error)) {
        std::fprintf(stderr, "farpack: %s: %s\n", source.c_str(), error.c_str());
        return false;
    }
    out.clear();
    Cent::Encode(root, out);
    return true;
}

// Gets the arguments after "far". Everything is gathered, checked and built in memory first, so
// any failure before the final write leaves an existing output untouched.
int PackFolder(int argc, char** argv) {
    u32 version = Far::kVersion;
    bool zlib = false;
    std::set<std::string> stored;
    std::vector<std::string> positional;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        // With no value after it, --version or --store falls through to the "--" test below and
        // ends in the usage text.
        if (a == "--version" && i + 1 < argc) {
            char* end = nullptr;
            unsigned long v = std::strtoul(argv[++i], &end, 10);
            if (*end != '\0' || v > 0xFFFFFFFFul) return Usage();
            version = u32(v);
        } else if (a == "--zlib") {
            zlib = true;
        } else if (a == "--store" && i + 1 < argc) {
            stored.insert(Lower(argv[++i]));
        } else if (a.rfind("--", 0) == 0) {
            return Usage();
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2) return Usage();
    const fs::path output = positional[0];
    const fs::path folder = positional[1];
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        std::fprintf(stderr, "farpack: %s is not a folder\n", folder.c_str());
        return 1;
    }

    std::vector<fs::path> files;
    // Both the constructor and increment report through ec. On an error the loop stops, and the
    // test after it turns a partial listing into a failure rather than a smaller archive.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().front() == '.') {
            // Skipping a dot folder's own entry is not enough: the walk would still go into it,
            // and .cache/a.png has a file name without a leading dot.
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        // Folders give no entry of their own, so an empty folder leaves no trace in the archive.
        if (it->is_regular_file()) files.push_back(it->path());
    }
    if (ec) {
        std::fprintf(stderr, "farpack: cannot list %s: %s\n", folder.c_str(), ec.message().c_str());
        return 1;
    }

    std::vector<Far::SWriterEntry> entries;
    for (const fs::path& file : files) {
        Far::SWriterEntry e;
        e.name = fs::relative(file, folder).generic_string();
        if (EndsWith(e.name, kEntitySuffix)) {
            // units/tank.centsrc has 18 characters; dropping the suffix's 8 leaves units/tank,
            // which becomes units/tank.cent.
            e.name = e.name.substr(0, e.name.size() - std::strlen(kEntitySuffix)) + ".cent";
            if (!CompileEntity(file, e.data)) return 1;
        } else if (!ReadFile(file, e.data)) {
            std::fprintf(stderr, "farpack: cannot read %s\n", file.c_str());
            return 1;
        }
        size_t extLength = 0;
        // Looks at the entry name after the change above, so a compiled entity is matched by its
        // new extension and not by that of its source. An entry without an extension is looked up
        // as the empty string.
        const char* ext = Far::FindExtension(e.name.c_str(), extLength);
        std::string extension = ext != nullptr ? Lower(std::string(ext, extLength)) : "";
        e.compressed = zlib && stored.count(extension) == 0;
        entries.push_back(std::move(e));
    }
    // A directory walk has no fixed order, so sorting makes the result independent of it. It also
    // puts equal names side by side, which the next loop relies on.
    std::sort(entries.begin(), entries.end(),
              [](const Far::SWriterEntry& a, const Far::SWriterEntry& b) { return a.name < b.name; });
    for (size_t i = 1; i < entries.size(); ++i) {
        // Happens when a folder holds both a.cent and a.centsrc, since both end up as a.cent.
        if (entries[i].name == entries[i - 1].name) {
            std::fprintf(stderr, "farpack: two files give the entry %s\n", entries[i].name.c_str());
            return 1;
        }
    }
    // The engine finds entries in any letter case: of two names that differ
    // in case alone, it would only ever find one.
    std::map<std::string, const std::string*> folded;
    // The map keeps pointers to the names, so entries must not be changed or reordered during this
    // loop. Exact duplicates were refused above, so two names meeting under one key here do differ
    // in case.
    for (const Far::SWriterEntry& e : entries) {
        std::string key = e.name;
        Utf8Case::ToLower(reinterpret_cast<u8*>(key.data()), u32(key.size()));
        const auto [at, added] = folded.emplace(std::move(key), &e.name);
        if (!added) {
            std::fprintf(stderr, "farpack: the entries %s and %s differ only in letter case\n", at->second->c_str(),
                         e.name.c_str());
            return 1;
        }
    }

    std::vector<u8> image;
    std::string error;
    if (!Far::BuildArchive(entries, image, &error, version)) {
        std::fprintf(stderr, "farpack: %s\n", error.c_str());
        return 1;
    }
    if (!WriteFile(output, image)) {
        std::fprintf(stderr, "farpack: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}

// Gets the arguments after "cent": the source, then the output. Nothing is written unless the
// source compiles.
int CompileOne(int argc, char** argv) {
    if (argc != 2) return Usage();
    std::vector<u8> bytes;
    if (!CompileEntity(argv[0], bytes)) return 1;
    if (!WriteFile(argv[1], bytes)) {
        std::fprintf(stderr, "farpack: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    // Drops the program name and the subcommand, so both handlers count their own arguments from
    // 0.
    if (std::strcmp(argv[1], "far") == 0) return PackFolder(argc - 2, argv + 2);
    if (std::strcmp(argv[1], "cent") == 0) return CompileOne(argc - 2, argv + 2);
    return Usage();
}
