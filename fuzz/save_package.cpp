// Saves are read back from the device: the package reader must stay inside
// the bytes and refuse damage.
#include "storage/save/save_package.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    SavePackage::SPackage p;
    if (SavePackage::Read(data, size, p) == SavePackage::OK) {
        // What reads must write back to the same bytes.
        const std::vector<u8> again = SavePackage::Write(p);
        if (again.size() != size || std::memcmp(again.data(), data, size) != 0) std::abort();
    }
    return 0;
}
