#pragma once
// Puts the whole process under a locale whose decimal mark is a comma, as a
// host's setlocale(LC_ALL, "") does for such a user; back to "C" at the
// end. The locale is compiled here with localedef (part of the C library's
// tools), so the test needs no generated system locales.
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class CDecimalCommaLocale {
public:
    CDecimalCommaLocale() {
        const std::string root = LocaleRoot();
        if (root.empty()) return;
        const char* old = std::getenv("LOCPATH");
        const std::string previous = old ? old : "";
        setenv("LOCPATH", root.c_str(), 1);
        // setlocale, not newlocale: this C library's newlocale keeps a copy
        // of LOCPATH it never frees, which the leak checker reports.
        m_bActive = std::setlocale(LC_ALL, kName) != nullptr;
        if (old)
            setenv("LOCPATH", previous.c_str(), 1);
        else
            unsetenv("LOCPATH");
    }
    ~CDecimalCommaLocale() {
        if (m_bActive) std::setlocale(LC_ALL, "C");
    }
    CDecimalCommaLocale(const CDecimalCommaLocale&) = delete;
    CDecimalCommaLocale& operator=(const CDecimalCommaLocale&) = delete;

    // True once printf writes 1.5 as "1,5" in this process.
    bool Active() const {
        if (!m_bActive) return false;
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 1.5);
        return std::string(text) == "1,5";
    }

private:
    static constexpr const char* kName = "engine_test_comma";

    // One compiled copy per user, shared by the test processes: each builds
    // in a folder of its own and renames it into place.
    static std::string LocaleRoot() {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path root = fs::temp_directory_path(ec) / ("engine-test-locales-" + std::to_string(getuid()));
        if (ec) return {};
        const fs::path target = root / kName;
        if (fs::exists(target / "LC_NUMERIC", ec)) return root.string();
        fs::create_directories(root, ec);
        const fs::path work = root / ("build-" + std::to_string(getpid()));
        fs::remove_all(work, ec);
        fs::create_directories(work, ec);
        {
            std::ofstream def(work / "comma.def");
            def << "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\ngrouping 3;3\nEND LC_NUMERIC\n";
        }
        // -c: the other categories are left at their defaults, which
        // localedef warns of (and exits non-zero for) but writes.
        const std::string command = "localedef -c -i '" + (work / "comma.def").string() + "' '" +
                                    (work / kName).string() + "' >/dev/null 2>&1";
        (void)std::system(command.c_str());
        if (fs::exists(work / kName / "LC_NUMERIC", ec)) fs::rename(work / kName, target, ec);
        fs::remove_all(work, ec);
        return fs::exists(target / "LC_NUMERIC", ec) ? root.string() : std::string();
    }

    bool m_bActive = false;
};

// Fails the test (not skips it) when the locale could not be set up.
#define ASSERT_DECIMAL_COMMA(locale) \
    ASSERT_TRUE((locale).Active()) << "no decimal-comma locale: is localedef installed?"
