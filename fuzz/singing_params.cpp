// Singing-analyser parameter files: any text, read into the shared values.
#include "input/singing/singing_params.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    std::string error;
    SingingParams::LoadText(reinterpret_cast<const char*>(data), size, &error);
    SingingParams::Reset();
    return 0;
}
