// The network library is in the process only once a transfer (or the
// shell, when start-up is over) asks for it; the curl functions storage
// calls reach it through the engine's own definitions.
#include "storage/download/curl_global.h"
#include "storage/download/download_queue.h"
#include "tests/hperf/in_process.h"

#include <gtest/gtest.h>

#include <curl/curl.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Set once the test below has made the process's opening fail.
bool g_bOpenedWithout = false;

size_t Append(char* p, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(p, size * n);
    return size * n;
}

TEST(LazyNetworkLibrary, OpensWithTheFirstTransferAndForwardsEveryArgumentKind) {
    // A library once opened stays for the process: only the first run of
    // this test in it can see it absent.
    if (g_bOpenedWithout) GTEST_SKIP() << "the test below decided this process's opening without the library";
    static bool ranBefore = false;
    if (!ranBefore) EXPECT_FALSE(InProcess(CurlGlobal::kLibraryName)) << "loaded at start";
    {
        CFileDownloadQueue queue;
        if (!ranBefore) EXPECT_FALSE(InProcess(CurlGlobal::kLibraryName)) << "loaded by a download queue's creation";
    }
    ranBefore = true;

    const fs::path file = fs::temp_directory_path() / ("engine_lazy_network_" + std::to_string(getpid()));
    const std::string body(3000, 'b');
    std::ofstream(file, std::ios::binary) << body;

    CURL* h = curl_easy_init();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(InProcess(CurlGlobal::kLibraryName));
    EXPECT_TRUE(CurlGlobal::EnsureReady());
    std::string got;
    const std::string url = "file://" + file.string();
    // One option of each argument kind: pointer, long, function, off_t.
    ASSERT_EQ(curl_easy_setopt(h, CURLOPT_URL, url.c_str()), CURLE_OK);
    ASSERT_EQ(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L), CURLE_OK);
    ASSERT_EQ(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Append), CURLE_OK);
    ASSERT_EQ(curl_easy_setopt(h, CURLOPT_WRITEDATA, &got), CURLE_OK);
    ASSERT_EQ(curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(1 << 20)), CURLE_OK);
    ASSERT_EQ(curl_easy_perform(h), CURLE_OK);
    EXPECT_EQ(got, body);
    curl_off_t size = 0;
    ASSERT_EQ(curl_easy_getinfo(h, CURLINFO_SIZE_DOWNLOAD_T, &size), CURLE_OK);
    EXPECT_EQ(size, curl_off_t(body.size()));

    // A long and an off_t reach the library with their values: resumed from
    // each, the transfer brings the rest of the file.
    got.clear();
    ASSERT_EQ(curl_easy_setopt(h, CURLOPT_RESUME_FROM, 1000L), CURLE_OK);
    ASSERT_EQ(curl_easy_perform(h), CURLE_OK);
    EXPECT_EQ(got, body.substr(1000));
    got.clear();
    ASSERT_EQ(curl_easy_setopt(h, CURLOPT_RESUME_FROM_LARGE, curl_off_t(2900)), CURLE_OK);
    ASSERT_EQ(curl_easy_perform(h), CURLE_OK);
    EXPECT_EQ(got, body.substr(2900));
    curl_easy_cleanup(h);

    char* escaped = curl_easy_escape(nullptr, "a b/c", 5);
    ASSERT_NE(escaped, nullptr);
    EXPECT_STREQ(escaped, "a%20b%2Fc");
    curl_free(escaped);
    fs::remove(file);
}

TEST(LazyNetworkLibrary, WithoutTheLibraryEveryCallFailsAsAHandleThatCouldNotBeMade) {
    // Each test runs in a process of its own; run together, the one above
    // has opened the library already.
    if (InProcess(CurlGlobal::kLibraryName)) GTEST_SKIP() << "the library was opened earlier in this process";
    std::string error;
    g_bOpenedWithout = true;
    EXPECT_FALSE(CurlGlobal::Open("libengine-no-such-network.so.0", error));
    EXPECT_NE(error.find("libengine-no-such-network.so.0"), std::string::npos) << error;
    // The first opening decides for the process.
    EXPECT_FALSE(CurlGlobal::EnsureReady());
    EXPECT_FALSE(InProcess(CurlGlobal::kLibraryName));

    EXPECT_EQ(curl_easy_init(), nullptr);
    EXPECT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_FAILED_INIT);
    EXPECT_EQ(curl_easy_setopt(nullptr, CURLOPT_URL, "file:///"), CURLE_FAILED_INIT);
    EXPECT_EQ(curl_easy_perform(nullptr), CURLE_FAILED_INIT);
    long code = 0;
    EXPECT_EQ(curl_easy_getinfo(nullptr, CURLINFO_RESPONSE_CODE, &code), CURLE_FAILED_INIT);
    EXPECT_EQ(curl_easy_escape(nullptr, "a b", 3), nullptr);
    curl_easy_cleanup(nullptr);
    curl_free(nullptr);
}

}  // namespace
