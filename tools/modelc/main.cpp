// modelc SOURCE OUTPUT: compiles a model source into a model file.
#include "storage/blocks/block_container.h"
#include "tools/modelc/model_source.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: modelc SOURCE OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "modelc: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<uint8_t> model;
    std::string error;
    // The source is compiled before the output is opened, so an error in it leaves an earlier
    // output file as it was.
    if (!ModelSource::Compile(text.str(), model, error)) {
        std::fprintf(stderr, "modelc: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    // The compiled model is the only block in the container.
    const std::vector<uint8_t> file = CBlockContainer::Build({{6, model}}, false);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    // A failed open also ends up here, since writing to a failed stream keeps it failed.
    if (!out) {
        std::fprintf(stderr, "modelc: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
