/*
 * Checks built data files through the same classes that read them at run time. The fixture mounts
 * the build's bundle folder at the root, and each test then opens its file by a path inside that
 * mount. The expected plain text and the key file come straight from the source tree, so a build
 * step that damages its output shows up as a difference.
 */
#include "storage/crypt/encrypted_filesystem.h"
#include "storage/crypt/key_store.h"
#include "storage/fs/file_stream.h"
#include "storage/localisation.h"
#include "tests/storage2/storage_fixture.h"

#include <fstream>

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ShippedDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        SNativeFilesystemDesc d;
        d.tBasePath.Assign(ENGINE_BINARY_DIR "/bundle");
        ASSERT_EQ(CNativeFilesystem::Create(&fsm, "/", d, 99, nullptr), 0u);
    }
    // Only the root mount exists after SetUp; the encrypted test adds its own on top.
    FileSystemManager fsm{nullptr};
};

}  // namespace

TEST_F(ShippedDataTest, TheBuiltStringTableTranslates) {
    // The table is a process-wide object, so it is dropped on both sides of the test.
    CLocalisation::Destroy();
    CLocalisation& loc = CLocalisation::Get();
    ASSERT_EQ(loc.LoadTable("localisation/000_game_locs_en.lie"), LOC_OK);
    EXPECT_STREQ(loc.Translate("STR_BLUETOOTH_OFF_TITLE"), "Bluetooth is off");
    EXPECT_STREQ(loc.Translate("PLT_BACK"), "Back");
    CLocalisation::Destroy();
}

TEST_F(ShippedDataTest, TheBuiltEncipheredFileReadsWithItsKeyFile) {
    EncryptionKeyStore keys;
    keys.SetHeap(nullptr);
    const std::string keyFile = Slurp(ENGINE_SOURCE_DIR "/data/enciphered/sample.keys");
    const size_t k = keyFile.find("key="), c = keyFile.find("counter=");
    ASSERT_NE(k, std::string::npos);
    ASSERT_NE(c, std::string::npos);
    u8 key[16], counter[16];
    // The value starts after the four characters of "key=", and 32 hex digits give the 16 bytes;
    // "counter=" is skipped by eight in the same way.
    ASSERT_TRUE(EncryptionKeyStore::ParseHex16(keyFile.substr(k + 4, 32).c_str(), key));
    ASSERT_TRUE(EncryptionKeyStore::ParseHex16(keyFile.substr(c + 8, 32).c_str(), counter));
    ASSERT_TRUE(keys.AddKey("sample", key, counter));
    SEncryptedFilesystemDesc e;
    e.pManager = &fsm;
    e.pKeyStore = &keys;
    e.tPath.Assign("/enciphered");
    ASSERT_EQ(fsm.MountEncrypted("/secret", e, 0, nullptr), 0u);
    Pointer<IFileHandle> h;
    fsm.ResolveOpen(0, h, "/secret/sample.bin?keyname=sample", 0);
    ASSERT_TRUE(h);
    const std::string plain = Slurp(ENGINE_SOURCE_DIR "/data/enciphered/sample.txt");
    // Ten spare bytes let a read that returns too much show up, since the string is then cut to
    // the transferred count before comparing.
    std::string got(plain.size() + 10, '\0');
    Pointer<IFileRequest> r;
    h->Read(r, SFileBuffer{got.data(), got.size()}, 0, 0, got.size());
    r->Wait();
    ASSERT_EQ(r->GetStatus(), u32(FILE_OK));
    got.resize(size_t(r->GetTransferred()));
    EXPECT_EQ(got, plain);
}
