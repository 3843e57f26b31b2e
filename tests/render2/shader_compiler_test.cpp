// The shader compiler run as the build runs it, on sources the test writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

// An array size is a whole number the table's 16-bit count holds, or the
// source is refused: cut to 16 bits 65538 was 2, "2x" was 2, and an empty
// size ended the tool with an uncaught exception.
TEST(ShaderCompiler, AnArraySizeThatIsNoWholeNumberOfTheCountIsRefused) {
    const struct {
        const char* size;
        bool builds;
    } cases[] = {
        {"2", true}, {"65535", true}, {"65538", false}, {"2x", false},
        {"", false}, {"-1", false}, {"0", false},  {"99999999999", false},
    };
    const std::string dir = ::testing::TempDir();
    const std::string src = dir + "/array.vert.glsl", out = dir + "/array.vert";
    // The count of the one variable of the one buffer, after the 12-byte
    // header, the buffer's 104 bytes and the variable's name and offset.
    constexpr size_t kCountAt = 12 + 104 + 1 + 97 + 2 + 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::ofstream(src, std::ios::binary) << "uniform vec4 values[" << c.size << "]; // cbuffer Block\n"
                                             << "void main() {}\n";
        std::remove(out.c_str());
        const std::string command =
            "'" ENGINE_BINARY_DIR "/tools/shaderc/shaderc' '" + src + "' '" + out + "' 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()) == 0, c.builds);
        const std::string bytes = ReadBytes(out);
        EXPECT_EQ(!bytes.empty(), c.builds) << "a refused source writes no shader";
        if (c.builds && bytes.size() >= kCountAt + 2) {
            const unsigned count = unsigned(u_char(bytes[kCountAt])) | unsigned(u_char(bytes[kCountAt + 1])) << 8;
            EXPECT_EQ(std::to_string(count), c.size);
        }
    }
}
