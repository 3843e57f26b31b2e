// imgpack: makes the packed file-system images the engine mounts.
//
//   imgpack OUTPUT FOLDER
//       Every file below FOLDER (names starting with "." left out) becomes
//       one entry, looked up by its path relative to FOLDER with forward
//       slashes, in any letter case. Two paths that hash alike (the same
//       path in two letter cases, say) are refused.
#include "core/string/utf8_case.h"
#include "storage/image/image_format.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "imgpack: %s\n", message.c_str());
    return 1;
}

// Written beside the target and renamed, so a failed run never leaves an
// image the build would take as up to date.
bool WriteImage(const fs::path& path, const std::vector<u8>& bytes) {
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    fs::path temp = path;
    temp += ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out.flush()) return false;
    }
    fs::rename(temp, path, ec);
    return !ec;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: imgpack OUTPUT FOLDER\n");
        return 2;
    }
    const fs::path output = argv[1];
    const fs::path folder = argv[2];
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return Fail(folder.string() + " is not a folder");

    std::vector<DiscImage::SSourceFile> files;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().front() == '.') {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file()) continue;
        DiscImage::SSourceFile f;
        f.path = fs::relative(it->path(), folder).generic_string();
        std::ifstream in(it->path(), std::ios::binary);
        f.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in && !in.eof()) return Fail("cannot read " + it->path().string());
        files.push_back(std::move(f));
    }
    if (ec) return Fail("cannot list " + folder.string() + ": " + ec.message());
    // The hashes fold ASCII letters only, but the engine asks for names with
    // Latin-1 and Cyrillic capitals folded too: of two paths alike under that
    // fold it would only ever find one.
    std::map<std::string, const std::string*> folded;
    for (const DiscImage::SSourceFile& f : files) {
        std::string key = f.path;
        Utf8Case::ToLower(reinterpret_cast<u8*>(key.data()), u32(key.size()));
        const auto [at, added] = folded.emplace(std::move(key), &f.path);
        if (!added) return Fail("\"" + *at->second + "\" and \"" + f.path + "\" differ only in letter case");
    }

    std::vector<u8> image;
    std::string error;
    if (!DiscImage::BuildImage(files, image, &error)) return Fail(error);
    if (!WriteImage(output, image)) return Fail("cannot write " + output.string());
    return 0;
}
