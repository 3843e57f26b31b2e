#pragma once
// Builds FAR archive images: the packer's output and the tests' fixtures.
#include "storage/archive/far_format.h"

#include <string>
#include <vector>

namespace Far {

struct SWriterEntry {
    std::string name;  // path inside the archive, at most 255 characters
    std::vector<u8> data;
    bool compressed = false;  // one zlib stream instead of the bytes as is
};

// Header tag written by our packer; readers do not examine it.
constexpr u32 kPackerTag = 0x46415200u;  // "FAR\0"

// Header, table of contents in the given order, then every entry's data in
// the same order. Returns false with a message when a name does not fit or
// compression fails.
bool BuildArchive(const std::vector<SWriterEntry>& entries, std::vector<u8>& out,
                  std::string* error = nullptr, u32 version = kVersion);

}  // namespace Far
