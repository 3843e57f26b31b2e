// liec SOURCE.xml OUT.lie : an XML string table (<String id="KEY">text</String>
// under one root) into the ".lie" form the engine reads.
#include "storage/localisation.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: liec SOURCE.xml OUT.lie\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "liec: cannot read %s\n", argv[1]);
        return 1;
    }
    // The empty braces stand for the end-of-stream iterator, so the whole file is read.
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    CLocalisation::Entries entries;
    // Parsing finishes before the output is opened, so a source with errors leaves an existing
    // output file untouched.
    const u32 status = CLocalisation::ParseXml(text.data(), text.size(), entries);
    if (status != LOC_OK) {
        std::fprintf(stderr, "liec: %s: %s\n", argv[1], LocalisationStatusText(status));
        return 1;
    }
    const std::vector<u8> bytes = CLocalisation::WriteLie(entries);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // If the open failed, the write does nothing and the stream stays failed, so this single test
    // covers both opening and writing.
    if (!out) {
        std::fprintf(stderr, "liec: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
